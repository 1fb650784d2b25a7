// The magnetic group table: the shipped file read, every group built by number compared with the
// file's own operator lists read independently, groups by symbol, identification by hand, the
// reader's location rules and its refusal of malformed files.
#include "magnetic/QZTV_Magnetic_Database.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/tests/test_support.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace magnetic_table_test {

using namespace QZTV_Magnetic_Symmetry;
namespace DB = QZTV_Magnetic_Database;
namespace mt = magnetic_test;

namespace {

std::vector<mt::Operator> operators_of(const Magnetic_Space_Group_Type& g) {
  std::vector<mt::Operator> list;
  for (std::size_t k = 0; k < g.Operators.size(); ++k) {
    mt::Operator o;
    o.rotation = g.Operators[k].Rotation;
    for (int i = 0; i < 3; ++i) o.twentyfourths[i] = mt::Twentyfourths(g.Operators[k].Translation[i]);
    o.time_inversion = int(g.Moment_Operators[k].Phase);
    list.push_back(o);
  }
  std::sort(list.begin(), list.end());
  return list;
}

// The file's operator list times its centring vectors.
std::vector<mt::Operator> reference_operators(const mt::Table& t, const mt::Group& g) {
  const bool hex = g.bns1 >= 143 && g.bns1 <= 194;
  std::vector<mt::Operator> list;
  for (std::size_t c = 2; c < g.bns.lattice.size(); ++c) {
    const auto& L = g.bns.lattice[c];
    for (const auto& op : g.bns.operators) {
      mt::Operator o;
      o.rotation = hex ? t.hex[std::size_t(op[0] - 1)] : t.nonhex[std::size_t(op[0] - 1)];
      for (int i = 0; i < 3; ++i)
        o.twentyfourths[i] = c == 2 ? mt::Twentyfourths(float(op[1 + i]) / float(op[4]))
                                    : mt::Twentyfourths(float(op[1 + i]) / float(op[4]) + float(L[i]) / float(L[3]));
      // Moments are forbidden in a grey group: its general site lists each spatial operator
      // once, with a zero moment matrix, which the time-inversion rule reads as primed.
      o.time_inversion = g.type == 2 ? -1 : op[5];
      list.push_back(o);
    }
  }
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// The crystal system of a space-group type as the space-group constructor names it.
std::string system_of_parent(int n) {
  static std::map<int, std::string> known;
  auto it = known.find(n);
  if (it != known.end()) return it->second;
  QZTV_Symmetry::SpaceGroup_Type spg;
  QZTV_Symmetry::Set_SpaceGroup(std::to_string(n), spg);
  return known[n] = spg.Crystal_System;
}

}  // namespace

// Every group of the shipped table, built by number, against the file read independently.
TEST(MagneticTable, EveryGroupAgreesWithTheFile) {
  const mt::Table table = mt::Read_Table(mt::Table_Path());
  std::array<int, 5> types{};
  std::map<std::string, int> bns_owner;
  for (std::size_t i = 0; i < table.groups.size(); ++i) {
    ++types[std::size_t(table.groups[i].type)];
    bns_owner.emplace(table.groups[i].bns_symbol, int(i + 1));
    if (i > 0) {
      const auto& a = table.groups[i - 1];
      const auto& b = table.groups[i];
      EXPECT_TRUE(a.bns1 < b.bns1 || (a.bns1 == b.bns1 && a.bns2 < b.bns2)) << b.bns_symbol;
    }
  }
  EXPECT_EQ(types[1], 230);
  EXPECT_EQ(types[2], 230);
  EXPECT_EQ(types[3], 674);
  EXPECT_EQ(types[4], 517);

  Magnetic_Space_Group_Type g;
  for (int t = 1; t <= 1651; ++t) {
    const mt::Group& ref = table.groups[std::size_t(t - 1)];
    Set_Magnetic_Space_Group(std::to_string(t), "", g);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << t << " " << Magnetic_Symmetry_Error_Message;
    ASSERT_EQ(g.BNS_Symbol_Text, ref.bns_symbol);
    EXPECT_EQ(g.OG_Symbol_Text, ref.og_symbol);
    EXPECT_EQ(g.Group_Type, ref.type);
    const int centrings = int(ref.bns.lattice.size()) - 2;
    EXPECT_EQ(g.Lattice_Point_Count, centrings);
    const auto expected = reference_operators(table, ref);
    EXPECT_EQ(g.General_Multiplicity, int(ref.bns.operators.size()) * centrings / (ref.type == 2 ? 2 : 1))
        << ref.bns_symbol;
    EXPECT_EQ(operators_of(g), expected) << ref.bns_symbol;
    EXPECT_EQ(g.Parent_Group_Number, ref.type == 4 ? ref.og1 : ref.bns1) << ref.bns_symbol;
    EXPECT_EQ(g.Crystal_System, system_of_parent(ref.og1)) << ref.bns_symbol;
    EXPECT_EQ(g.Anti_Translation_Count, int(g.Anti_Centring_Vectors.size()));
    if (ref.type != 4) {
      EXPECT_EQ(g.Anti_Translation_Count, 0) << ref.bns_symbol;
    } else {
      EXPECT_GT(g.Anti_Translation_Count, 0) << ref.bns_symbol;
    }
  }
  // By symbol: every BNS symbol finds its own group; an OG symbol finds its group unless it is
  // also the BNS symbol of another one, which comes first.
  for (int t = 1; t <= 1651; ++t) {
    const mt::Group& ref = table.groups[std::size_t(t - 1)];
    Set_Magnetic_Space_Group(ref.bns_symbol, "", g);
    EXPECT_EQ(g.Shubnikov_Number, t);
    Set_Magnetic_Space_Group(ref.og_symbol, "a,b,c;0,0,0", g);
    const auto owner = bns_owner.find(ref.og_symbol);
    EXPECT_EQ(g.Shubnikov_Number, owner == bns_owner.end() ? t : owner->second) << ref.og_symbol;
    EXPECT_TRUE(g.Is_Standard_Setting);
  }
}

// P_a2_1/c (BNS 14.80): the operators and fields worked out by hand.
TEST(MagneticTable, TypeFourGroupByHand) {
  Magnetic_Space_Group_Type g;
  Set_Magnetic_Space_Group("P_a2_1/c", "", g);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag);
  EXPECT_EQ(g.Shubnikov_Number, 87);
  EXPECT_EQ(g.BNS_Number_Text, "14.80");
  EXPECT_EQ(g.OG_Symbol_Text, "P_2a2_1/c");
  EXPECT_EQ(g.Group_Type, 4);
  EXPECT_EQ(g.Point_Group_Symbol, "2/m1'");
  EXPECT_EQ(g.Parent_Group_Number, 14);
  EXPECT_EQ(g.Parent_Group_Symbol, "P2_1/c");
  EXPECT_EQ(g.Crystal_System, "Monoclinic");
  EXPECT_EQ(g.Lattice_Type, "P_a");
  EXPECT_EQ(g.Lattice_Type_Symbol, "P_a");
  EXPECT_EQ(g.Lattice_Point_Count, 1);
  EXPECT_EQ(g.Transform_To_Standard, "a,b,c;0,0,0");
  EXPECT_TRUE(g.Magnetic_Cell_Given);
  const std::vector<std::string> ops = {"x,y,z",      "-x,y+1/2,-z+1/2",     "-x,-y,-z",      "x,-y+1/2,z+1/2",
                                        "x+1/2,y,z", "-x+1/2,y+1/2,-z+1/2", "-x+1/2,-y,-z", "x+1/2,-y+1/2,z+1/2"};
  const std::vector<std::string> moments = {"u,v,w", "-u,v,-w", "u,v,w", "-u,v,-w", "-u,-v,-w", "u,-v,w", "-u,-v,-w", "u,-v,w"};
  EXPECT_EQ(g.Operator_Texts, ops);
  EXPECT_EQ(g.Moment_Operator_Texts, moments);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(g.Moment_Operators[std::size_t(k)].Phase, k < 4 ? 1.0f : -1.0f);
  ASSERT_EQ(g.Anti_Translation_Count, 1);
  EXPECT_EQ(g.Anti_Centring_Vectors[0], (Vec3{0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(g.Centre_Code, 2);
  EXPECT_EQ(g.Centrosymmetry_Text, "Centrosymmetric, -1@the origin");
  EXPECT_EQ(g.Reduced_Operator_Count, 4);
  EXPECT_EQ(g.Centre_Position, (Vec3{0, 0, 0}));

  // The magnetic-CIF texts of the same group.
  Set_Magnetic_Space_Group("87", "", g, std::nullopt, true);
  EXPECT_TRUE(g.Magnetic_CIF_Texts);
  EXPECT_EQ(g.Operator_Texts[5], "-x+1/2,y+1/2,-z+1/2");
  EXPECT_EQ(g.Moment_Operator_Texts[5], "mx,-my,mz");
}

TEST(MagneticTable, GreyCentredAndParentTexts) {
  Magnetic_Space_Group_Type g;
  Set_Magnetic_Space_Group("P2_1/c1'", "", g);
  EXPECT_EQ(g.Group_Type, 2);
  EXPECT_EQ(g.Point_Group_Symbol, "2/m1'");
  EXPECT_EQ(g.Parent_Group_Symbol, "P2_1/c");
  EXPECT_EQ(g.Anti_Translation_Count, 0);
  EXPECT_TRUE(g.Anti_Centring_Vectors.empty());

  // C2/c: one centring copy of every general position, translations brought into the cell.
  Set_Magnetic_Space_Group("C2/c", "", g);
  ASSERT_EQ(g.Lattice_Point_Count, 2);
  EXPECT_EQ(g.Centring_Vectors[1], (Vec3{0.5f, 0.5f, 0.0f}));
  ASSERT_EQ(g.General_Multiplicity, 8);
  EXPECT_EQ(g.Operator_Texts[4], "x+1/2,y+1/2,z");
  EXPECT_EQ(g.Operator_Texts[5], "-x+1/2,y+1/2,-z+1/2");
  EXPECT_EQ(g.Reduced_Operator_Count, 2);
  EXPECT_EQ(g.Lattice_Type, "C");

  // A parent given as symbol and transformation, and as symbol, number and transformation.
  Set_Magnetic_Space_Group("P2'", "", g, "P2 a,b,c;1/2,0,0");
  EXPECT_EQ(g.Parent_Group_Symbol, "P2");
  EXPECT_EQ(g.Parent_Group_Number, 0);
  EXPECT_EQ(g.Transform_From_Parent, "a,b,c;1/2,0,0");
  Set_Magnetic_Space_Group("P2'", "", g, "  P2   3  2a,b,c;0,0,0");
  EXPECT_EQ(g.Parent_Group_Symbol, "P2");
  EXPECT_EQ(g.Parent_Group_Number, 3);
  EXPECT_EQ(g.Transform_From_Parent, "2a,b,c;0,0,0");
  EXPECT_EQ(g.Point_Group_Symbol, "2'");
  // The last group of the table and a number followed by other words.
  Set_Magnetic_Space_Group("1651", "", g);
  EXPECT_EQ(g.BNS_Symbol_Text, "Ia'-3'd'");
  EXPECT_EQ(g.Crystal_System, "Cubic");
  Set_Magnetic_Space_Group("4 and more", "", g);
  EXPECT_EQ(g.BNS_Symbol_Text, "P-1");
  EXPECT_EQ(g.Centre_Code, 2);
}

TEST(MagneticTable, UnknownNamesAndNumbers) {
  struct Case {
    const char* symbol;
    const char* message;
  };
  const Case cases[] = {
      {"0", " => The number of the Shubnikov group:    0 is illegal!"},
      {"1652", " => The number of the Shubnikov group: 1652 is illegal!"},
      {" P-1", " => The BNS symbol:  P-1 is illegal!"},
      {"p-1", " => The BNS symbol: p-1 is illegal!"},
  };
  for (const Case& c : cases) {
    Magnetic_Space_Group_Type g;
    g.Shubnikov_Number = 99;
    Set_Magnetic_Space_Group(c.symbol, "", g);
    EXPECT_TRUE(Magnetic_Symmetry_Error_Flag) << c.symbol;
    EXPECT_EQ(Magnetic_Symmetry_Error_Message, std::string(c.message).substr(0, std::string(c.message).find_last_not_of(' ') + 1));
    EXPECT_EQ(g.Shubnikov_Number, 0);
    EXPECT_TRUE(g.Operators.empty());
  }
}

// ---------------------------------------------------------------- the reader

namespace {

// The first lines of the shipped file: the point operators and group 1 (P1) complete.
std::vector<std::string> head_of_table(int lines) {
  std::ifstream in(mt::Table_Path());
  std::vector<std::string> out;
  std::string line;
  while (int(out.size()) < lines && std::getline(in, line)) out.push_back(line);
  return out;
}

std::string write_docs(const std::string& root, const std::vector<std::string>& lines) {
  std::filesystem::create_directories(root + "/Docs");
  std::ofstream out(root + "/Docs/magnetic_data.txt");
  for (const auto& l : lines) out << l << '\n';
  return root;
}

}  // namespace

TEST(MagneticTableReader, Location) {
  const std::string dir = test_scratch::Path("install");
  std::filesystem::create_directories(dir + "/Docs");
  std::filesystem::copy_file(mt::Table_Path(), dir + "/Docs/magnetic_data.txt");
  for (const std::string& value : {dir, dir + "/"}) {
    mt::Helvorin_Variable helvorin(value);
    EXPECT_EQ(DB::Magnetic_Database_File(), dir + "/Docs/magnetic_data.txt");
    DB::Deallocate_Magnetic_Database();
    DB::Read_Magnetic_Database();
    EXPECT_FALSE(DB::Magnetic_Database_Error_Flag) << DB::Magnetic_Database_Error_Message;
    EXPECT_TRUE(DB::Magnetic_Database_Loaded());
  }
  {
    // Unset or blank: the project's own copy.
    mt::Helvorin_Variable unset;
    EXPECT_EQ(std::filesystem::weakly_canonical(DB::Magnetic_Database_File()),
              std::filesystem::weakly_canonical(mt::Table_Path()));
    mt::Helvorin_Variable blank("   ");
    EXPECT_EQ(std::filesystem::weakly_canonical(DB::Magnetic_Database_File()),
              std::filesystem::weakly_canonical(mt::Table_Path()));
  }
  {
    mt::Helvorin_Variable missing(test_scratch::Path("nowhere"));
    DB::Read_Magnetic_Database();
    EXPECT_TRUE(DB::Magnetic_Database_Error_Flag);
    EXPECT_EQ(DB::Magnetic_Database_Error_Message,
              "     Error opening the data base: " + test_scratch::Path("nowhere") + "/Docs/magnetic_data.txt");
    // The table read before stays in use, and a construction reports the failure of a new read.
    EXPECT_TRUE(DB::Magnetic_Database_Loaded());
    DB::Deallocate_Magnetic_Database();
    Magnetic_Space_Group_Type g;
    Set_Magnetic_Space_Group("P-1", "", g);
    EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
    EXPECT_EQ(Magnetic_Symmetry_Error_Message, DB::Magnetic_Database_Error_Message.substr(0, 150));
    EXPECT_FALSE(DB::Magnetic_Database_Loaded());
  }
}

TEST(MagneticTableReader, MalformedFilesAreRefused) {
  // Lines 1-72 are the point operators; group 1 (P1) takes lines 73-83.
  const std::vector<std::string> head = head_of_table(83);
  ASSERT_EQ(head[72], " 1  1 \"1.1\" \"P1\"  1  1  1 \"1.1.1\" \"P1\"");
  ASSERT_EQ(head[74], " 1");   // the operator count
  struct Case {
    const char* name;
    int line;             // from 0; -1 keeps the lines
    const char* text;
    int keep;             // lines kept
    std::string expected;  // the message after the path
  };
  const std::string file = "/Docs/magnetic_data.txt";
  const Case cases[] = {
      {"sequence", 5, " 7 \"3xyz-1\" \"y,z,x\" 0 0 1 1 0 0 0 1 0", 83, ""},
      {"hexsequence", 50, " 1 \"1\" \"x,y,z\" 1 0 0 0 1 0 0 0 1", 83, ""},
      {"capacity", 74, "97", 83, ", line 75, group 1: operator count 97 outside 0 to 96"},
      {"integer", 75, "  1  0  0  0  1  x", 83, ", line 76, group 1: \"x\" is not an integer"},
      {"short", -1, "", 83, ", line 83, group 2: end of file"},
      {"sites", 80, "28", 83, ", line 81, group 1: Wyckoff site count 28 outside 0 to 27"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines(head.begin(), head.begin() + c.keep);
    if (c.line >= 0) lines[std::size_t(c.line)] = c.text;
    const std::string root = write_docs(test_scratch::Path(c.name), lines);
    mt::Helvorin_Variable helvorin(root);
    DB::Deallocate_Magnetic_Database();
    DB::Read_Magnetic_Database();
    EXPECT_TRUE(DB::Magnetic_Database_Error_Flag) << c.name;
    EXPECT_FALSE(DB::Magnetic_Database_Loaded()) << c.name;
    std::string expected = "     Error reading the data base: " + root + file + c.expected;
    if (std::string(c.name) == "sequence") expected = "Error in numbering of nonhexagonal point operators";
    if (std::string(c.name) == "hexsequence") expected = "Error in numbering of hexagonal point operators";
    EXPECT_EQ(DB::Magnetic_Database_Error_Message, expected) << c.name;
  }
}

}  // namespace magnetic_table_test

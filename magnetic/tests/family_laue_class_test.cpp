// The Laue class and the reflection multiplicities of a magnetic group are those of its nuclear
// part, against cctbx (the fixture written by tools/magnetic_reference/laue_classes.py: the Laue
// class and multiplicities of each of the 230 space groups): every group of the table, whose BNS
// number begins with the number of that space group, and groups over the tetragonal, trigonal,
// hexagonal and cubic families built on the other routes, from their operator lines and from a
// magnetic CIF.
#include "magnetic/QZTV_Magnetic_Family.h"
#include "magnetic/QZTV_Reflections_Magnetic.h"
#include "symmetry/QZTV_Symmetry_Laue.h"
#include "magnetic/tests/mcif_support.h"
#include "platform/format.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace family_laue_class_test {

using namespace QZTV_Magnetic_Symmetry;

namespace {

struct Nuclear_Class {
  std::string laue;
  std::vector<int> multiplicities;  // of the fixture's reflections, in its order
};

struct Nuclear_Classes {
  std::vector<QZTV_Reflections::Vec3I> reflections;
  std::map<int, Nuclear_Class> by_number;
};

const Nuclear_Classes& Reference() {
  static const Nuclear_Classes ref = [] {
    Nuclear_Classes r;
    std::ifstream in(mcif_test::Fixture("nuclear_laue_classes.txt"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string tag;
      words >> tag;
      if (tag == "H") {
        for (QZTV_Reflections::Vec3I h; words >> h[0] >> h[1] >> h[2];) r.reflections.push_back(h);
      } else if (tag == "L") {
        int number = 0;
        Nuclear_Class c;
        words >> number >> c.laue;
        for (int m; words >> m;) c.multiplicities.push_back(m);
        r.by_number[number] = c;
      }
    }
    return r;
  }();
  return ref;
}

int Fedorov_Number(const Magnetic_Space_Group_Type& g) { return std::stoi(g.BNS_Number_Text); }

void Expect_Nuclear_Class(const Magnetic_Space_Group_Type& g, int number) {
  const auto& ref = Reference();
  ASSERT_EQ(ref.by_number.count(number), 1u) << number;
  const Nuclear_Class& c = ref.by_number.at(number);
  EXPECT_EQ(Family_Laue_Class(g), c.laue);
  ASSERT_EQ(c.multiplicities.size(), ref.reflections.size());
  for (std::size_t k = 0; k < ref.reflections.size(); ++k) {
    const auto& h = ref.reflections[k];
    EXPECT_EQ(QZTV_Reflections::Hkl_Multiplicity_MGroup(h, g), c.multiplicities[k])
        << "(" << h[0] << " " << h[1] << " " << h[2] << ")";
  }
}

}  // namespace

TEST(FamilyLaueClass, EveryTableGroupHasTheClassAndMultiplicitiesOfItsNuclearSpaceGroup) {
  ASSERT_EQ(Reference().by_number.size(), 230u);
  for (int t = 1; t <= 1651; ++t) {
    Magnetic_Space_Group_Type g;
    Set_Magnetic_Space_Group(std::to_string(t), "", g);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << t << ": " << Magnetic_Symmetry_Error_Message;
    SCOPED_TRACE(std::to_string(t) + " " + g.BNS_Symbol_Text + " (" + g.BNS_Number_Text + ")");
    Expect_Nuclear_Class(g, Fedorov_Number(g));
  }
}

TEST(FamilyLaueClass, UniqueAxisAndSetsThatAreNoGroupOrLieOnOtherAxes) {
  Magnetic_Space_Group_Type g;
  Set_Magnetic_Space_Group("P2_1'/c", "", g);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  EXPECT_EQ(Family_Laue_Class(g), "2/m");
  EXPECT_EQ(Family_Unique_Axis(g), 'b');
  Set_Magnetic_Space_Group("P4/m'm'm'", "", g);
  EXPECT_EQ(Family_Unique_Axis(g), ' ');
  // A four-fold rotation alone is no group: no class rather than a wrong one.
  using M = QZTV_Symmetry::Mat3I;
  const M four{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, one{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  EXPECT_EQ(QZTV_Symmetry::Laue_Class_From_Rotations(std::vector<M>{one, four}), "");
  EXPECT_EQ(QZTV_Symmetry::Laue_Class_From_Rotations(std::vector<M>{}), "");
  // The groups the generators make, in the conventional orientation and on other axes: the
  // cell ties of the class hold only in the first, so the others get none.
  const auto group = [](std::vector<M> made) {
    for (std::size_t i = 0; i < made.size(); ++i)
      for (std::size_t j = 0; j <= i; ++j)
        for (const auto& [a, b] : {std::pair{made[i], made[j]}, std::pair{made[j], made[i]}}) {
          M c{};
          for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q)
              for (int k = 0; k < 3; ++k) c[r][q] += a[r][k] * b[k][q];
          if (std::find(made.begin(), made.end(), c) == made.end()) made.push_back(c);
        }
    return made;
  };
  const M two_z{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, two_x{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  const M two_110{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, four_x{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
  const M three_111{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}, three_11m1{{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}};
  struct Set {
    const char* name;
    std::vector<M> generators;
    const char* laue;
  };
  for (const Set& c : {Set{"4 along c", {four}, "4/m"}, Set{"4 along a", {four_x}, ""},
                       Set{"422 along c", {four, two_x}, "4/mmm"}, Set{"222 along the edges", {two_z, two_x}, "mmm"},
                       Set{"222 along [110], [1-10], c", {two_z, two_110}, ""},
                       Set{"3 along a+b+c", {three_111}, "-3 R"}, Set{"3 along a+b-c", {three_11m1}, ""},
                       Set{"23", {three_111, two_z}, "m-3"}}) {
    const std::vector<M> rotations = group(c.generators);
    EXPECT_EQ(QZTV_Symmetry::Laue_Class_From_Rotations(rotations), c.laue)
        << c.name << " (" << rotations.size() << " rotations)";
  }
}

// Groups over the families whose cell the Laue class ties: built from the table by symbol, by
// their operators written as control-file lines, and read from the magnetic CIF they give; each
// route must keep the class and the multiplicities of the nuclear group.
TEST(FamilyLaueClass, OperatorLinesAndMagneticCifKeepTheNuclearClass) {
  const char* const symbols[] = {"P4_1'2_12'", "P4/m'm'm'", "I4_1/a'", "P_C4_2/ncm", "R-3m'", "R-3'",
                                 "P-3'1m",     "P6_3'/m'", "P6_3/m'c'm'", "Fd-3m'", "Ia-3d'", "P_Im-3m", "R_I-3c", "P_c6_3/mmc"};
  Cell_Type cell;
  for (const char* symbol : symbols) {
    SCOPED_TRACE(symbol);
    Magnetic_Space_Group_Type table;
    Set_Magnetic_Space_Group(symbol, "", table, std::nullopt, true);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
    const int number = Fedorov_Number(table);
    Expect_Nuclear_Class(table, number);
    const std::string laue = Family_Laue_Class(table);
    const bool hexagonal = laue == "-3" || laue == "-3m1" || laue == "-31m" || laue == "6/m" || laue == "6/mmm";
    QZTV_Cell_Metrics::Set_Cell_Record({6.0f, 6.0f, hexagonal ? 9.0f : 6.0f}, {90.0f, 90.0f, hexagonal ? 120.0f : 90.0f}, cell);

    // Operator lines: the representatives with their time inversion, the centring and
    // anti-centring vectors given apart, as a user writes them.
    const int points = table.Lattice_Point_Count + table.Anti_Translation_Count;
    const int representatives = table.General_Multiplicity / std::max(points, 1);
    std::vector<std::string> lines = {std::string(symbol) + "  number: " + table.BNS_Number_Text +
                                          "  <--Magnetic Space Group (operators below)",
                                      "N_Clat",
                                      platform::Format("(4I4)", representatives, 0, table.Lattice_Point_Count - 1,
                                                       table.Anti_Translation_Count)};
    if (table.Lattice_Point_Count > 1) lines.push_back("Centring vectors");
    for (int c = 1; c < table.Lattice_Point_Count; ++c) {
      const auto& v = table.Centring_Vectors[std::size_t(c)];
      lines.push_back(platform::Format("(3F10.5)", v[0], v[1], v[2]));
    }
    if (table.Anti_Translation_Count > 0) lines.push_back("Anti-Centring vectors");
    for (const auto& v : table.Anti_Centring_Vectors) lines.push_back(platform::Format("(3F10.5)", v[0], v[1], v[2]));
    for (int k = 0; k < representatives; ++k)
      lines.push_back("SYMM " + table.Operator_Texts[std::size_t(k)] + "," +
                      (table.Moment_Operators[std::size_t(k)].Phase < 0.0f ? "-1" : "+1"));
    Magnetic_Space_Group_Type listed;
    Read_Magnetic_Group_PCR(lines, 1, int(lines.size()), listed, "PCR", "uvw");
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
    EXPECT_EQ(listed.General_Multiplicity, table.General_Multiplicity);
    Expect_Nuclear_Class(listed, number);

    const std::string path = test_scratch::Path("family.mcif");
    platform::Open_Options options;
    options.status = platform::File_Status::Replace;
    options.action = platform::File_Action::Write;
    ASSERT_EQ(platform::Open_Unit(61, path, options), 0);
    Write_Magnetic_CIF(61, cell, table, Magnetic_Atom_Set_Type{});
    platform::Close_Unit(61);
    const auto read = mcif_test::Read(path);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
    Expect_Nuclear_Class(read.group, number);
  }
}

}  // namespace family_laue_class_test

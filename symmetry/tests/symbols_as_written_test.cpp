// Space-group symbols as users and structure files write them: compact Hermann-Mauguin
// spellings, malformed Hall texts, symbols that describe no group, and the settings that are
// always built from their Hall symbols.  Group orders are those of the International Tables;
// operator lists are checked for closure by the independent triplet reader of the tests.
#include "numerics/QZTV_Math_General.h"
#include "symmetry/QZTV_Symmetry.h"
#include "symmetry/QZTV_Symmetry_Tables.h"
#include "symmetry/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace symbols_as_written_test {

using namespace QZTV_Symmetry;
namespace T = QZTV_Symmetry_Tables;

namespace {

SpaceGroup_Type Build(std::string_view symbol, std::optional<std::string_view> mode = std::nullopt) {
  SpaceGroup_Type g;
  Set_SpaceGroup(symbol, g, std::nullopt, std::nullopt, mode);
  return g;
}

std::set<std::string> Texts(const SpaceGroup_Type& g) {
  return std::set<std::string>(g.Operator_Texts.begin(), g.Operator_Texts.end());
}

// The record's operators are distinct and close into a group (integer translations aside),
// by the triplet reader's own multiplication.
void Expect_Group(const SpaceGroup_Type& g, const std::string& what) {
  std::set<triplet_reader::Op> listed;
  for (const std::string& text : g.Operator_Texts) {
    const auto tr = triplet_reader::Read_Triplet(text);
    ASSERT_TRUE(tr.has_value()) << what << ": " << text;
    listed.insert(triplet_reader::To_Op(*tr));
  }
  EXPECT_EQ(int(listed.size()), g.Multiplicity) << what << ": an operator is listed twice";
  const std::vector<triplet_reader::Op> closed =
      triplet_reader::Closure(std::vector<triplet_reader::Op>(listed.begin(), listed.end()));
  EXPECT_EQ(std::set<triplet_reader::Op>(closed.begin(), closed.end()), listed) << what << ": not closed";
}

// Operator texts as a set of operators, translations reduced into the cell.
std::set<triplet_reader::Op> Op_Set(const std::vector<std::string>& texts) {
  std::set<triplet_reader::Op> ops;
  for (const std::string& text : texts) {
    const auto tr = triplet_reader::Read_Triplet(text);
    if (tr) ops.insert(triplet_reader::To_Op(*tr));
    else ADD_FAILURE() << "unreadable operator " << text;
  }
  return ops;
}

// The intrinsic (screw or glide) part of an operator of order two, (t + R t) / 2.
Vec3 Intrinsic_Part(const Symmetry_Operator_Type& op) {
  Vec3 w{};
  for (int i = 0; i < 3; ++i) {
    float rt = 0.0f;
    for (int j = 0; j < 3; ++j) rt += float(op.Rotation[i][j]) * op.Translation[j];
    w[i] = 0.5f * (op.Translation[i] + rt);
  }
  return w;
}

bool Is_Lattice_Vector(const SpaceGroup_Type& g, const Vec3& v) {
  for (int L = 0; L < g.Lattice_Count; ++L) {
    bool same = true;
    for (int q = 0; q < 3; ++q) {
      const float d = v[q] - g.Centring_Vectors[L][q];
      same = same && std::abs(d - std::round(d)) < 1e-4f;
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

TEST(SymbolsAsWritten, CompactSpellingsBuildTheirSetting) {
  struct Case {
    const char* symbol;
    const char* table_symbol;  // the setting it must build
    int number;
    int multiplicity;
  };
  for (const Case& c : std::vector<Case>{
           {"P21/c", "P 21/c", 14, 4},
           {"p21/c", "P 21/c", 14, 4},
           {"P2/m", "P 2/m", 10, 4},
           {"C2/c", "C 2/c", 15, 8},
           {"Pnma", "P n m a", 62, 8},
           {"Fm-3m", "F m -3 m", 225, 192},
           {"P 63/mmc", "P 63/m m c", 194, 24},
           {"P63/mmc", "P 63/m m c", 194, 24},
           {"R-3m", "R -3 m", 166, 36},
           {"R-3m:H", "R -3 m", 166, 36},
           {"R-3m:R", "R -3 m:R", 166, 12},
           {"R3c", "R 3 c", 161, 18},
           {"Ia-3d", "I a -3 d", 230, 96},
           {"Fd-3m", "F d -3 m", 227, 192},
           {"Fd-3m:2", "F d -3 m", 227, 192},
           {"Fd-3m:1", "F d -3 m:1", 227, 192},
           {"P4/nbm:1", "P 4/n b m:1", 125, 16},
           {"P 4/n b m:2", "P 4/n b m", 125, 16},
           {"I41/amd", "I 41/a m d", 141, 32},
           {"Pm-3m", "P m -3 m", 221, 48},
           {"P-1", "P -1", 2, 2},
           {"P1", "P 1", 1, 1},
           // Screw axes written with "_" or parentheses, the e glide of the current symbols
           // (the table writes one of its two glides), the setting of R as a last word.
           {"P2_1/c", "P 21/c", 14, 4},
           {"P2(1)/c", "P 21/c", 14, 4},
           {"P 2_1 2_1 2_1", "P 21 21 21", 19, 4},
           {"P6_3/mmc", "P 63/m m c", 194, 24},
           {"P4_2/mnm", "P 42/m n m", 136, 16},
           {"C m c e", "C m c a", 64, 16},
           {"Cmce", "C m c a", 64, 16},
           {"Aem2", "A b m 2", 39, 8},
           {"Aea2", "A b a 2", 41, 8},
           {"Cmme", "C m m a", 67, 16},
           {"Ccce", "C c c a", 68, 16},
           {"R -3 c H", "R -3 c", 167, 36},
           {"R -3 m R", "R -3 m:R", 166, 12},
       }) {
    SCOPED_TRACE(c.symbol);
    const SpaceGroup_Type g = Build(c.symbol);
    ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
    const SpaceGroup_Type reference = Build(c.table_symbol);
    ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
    EXPECT_EQ(g.Number, c.number);
    EXPECT_EQ(g.Multiplicity, c.multiplicity);
    EXPECT_EQ(g.HM_Symbol, reference.HM_Symbol);
    EXPECT_EQ(g.Setting_Choice, reference.Setting_Choice);
    EXPECT_EQ(Texts(g), Texts(reference));
    Expect_Group(g, c.symbol);
    // The same in mode "HMS".
    EXPECT_EQ(Texts(Build(c.symbol, "HMS")), Texts(reference));
  }

  // The origin choices of F d -3 m by hand: choice 2 has its centre at the origin, choice 1 at
  // (1/8,1/8,1/8).
  EXPECT_TRUE(Texts(Build("Fd-3m:2")).count("-x,-y,-z"));
  EXPECT_FALSE(Texts(Build("Fd-3m:1")).count("-x,-y,-z"));
  EXPECT_TRUE(Texts(Build("Fd-3m:1")).count("-x+1/4,-y+1/4,-z+1/4"));
  // Hexagonal axes: three lattice points; rhombohedral axes: primitive.
  EXPECT_EQ(Build("R-3m:H").Lattice_Count, 3);
  EXPECT_EQ(Build("R-3m:R").Lattice_Count, 1);
  // The setting letter keeps its case in the symbol the record shows.
  EXPECT_EQ(Build("R-3m:R").HM_Symbol, "R -3 m:R");
  EXPECT_EQ(Build("R 3:R").HM_Symbol, "R 3:R");
}

TEST(SymbolsAsWritten, EveryTableSymbolWithoutBlanks) {
  T::Set_SpaceGroup_Info_Table();
  for (const auto& rec : T::SpaceGroup_Info_Table) {
    std::string compact;
    for (char ch : rec.HM_Symbol)
      if (ch != ' ') compact += ch;
    const SpaceGroup_Type spaced = Build(rec.HM_Symbol);
    const SpaceGroup_Type written = Build(compact);
    ASSERT_FALSE(Symmetry_Error) << compact << ": " << Symmetry_Error_Message;
    EXPECT_EQ(written.Number, spaced.Number) << compact;
    EXPECT_EQ(written.HM_Symbol, spaced.HM_Symbol) << compact;
    EXPECT_TRUE(Same_Space_Group(written, spaced)) << compact;
  }
}

TEST(SymbolsAsWritten, TextsThatAreNoSymbolAreErrors) {
  struct Case {
    const char* symbol;
    const char* mode;  // nullptr: no mode
  };
  for (const Case& c : std::vector<Case>{
           {"-F 4c 2Q 3", nullptr},       // unknown character in a rotation symbol
           {"P 4n-1n", nullptr},          // "-1" inside a term
           {"P21/c", "HAL"},              // not a Hall symbol: was read as P 1
           {"Fm-3m", "HAL"},
           {"P 2xy", "HAL"},              // two axes in one rotation symbol
           {"P 412", "HAL"},              // two screw digits
           {"P 44", "HAL"},               // a screw part of a whole turn
           {"P 31 2c (0 0 1", "HAL"},     // unclosed origin shift
           {"P 31 2c (0 0 x)", "HAL"},    // a shift that is no whole number
           {"P 31 2c (0 0 1/2)", "HAL"},
           {"P 31 2c (0 0)", "HAL"},      // two components
           {"P 31 2c (0 0 1)x", "HAL"},   // text after the shift
           {"P 2 -1nQ", "HAL"},
           {"xyz", nullptr},
           {"P 21/q", nullptr},
           {"Pnma2", nullptr},
           {"Fm-3m:3", nullptr},          // no such setting
           {"R-3m:Q", nullptr},
           {"P 21/c 1 1 1", "HMS"},       // a fourth position
           {"I A -3 I A -3", "HMS"},
           {"P 21/cc", "HMS"},            // a position of five characters
           {"B A M B", "HMS"},            // a glide a normal to a: no such group symbol
           {"P", "HMS"},                  // no symmetry direction
           {"P -4 P -4", "HMS"},
           {"I m -3 m:3", "HMS"},         // no such setting
           {"P21/c:3", "HMS"},
           {"1e5", nullptr},              // numbers that are no whole group number
           {"3.5", nullptr},
           {"230.0000001", nullptr},
           {"P 31 2c (0 0 1) 1/2", nullptr},  // text after a change of origin
           {"P 31 2c (0 0 1) 1/2", "HAL"},
           {"P 2 2 (1 0 0) (1 0 0)", "HAL"},  // two changes of origin
           {"P 2 2(1 0 0)", "HAL"},       // the change of origin not set off
           {"C -4 2", "HMS"},             // a tetragonal symbol of two directions
           {"P 61 61", "HMS"},
           {"A -2", "HMS"},               // the mirror is written m
           {"P 1 -2 1", "HMS"},
           {"C C:", nullptr},             // a ":" that names no setting
           {"P 21/c:", nullptr},
           {"12 13", "ITC"},              // two numbers
           {"14 x", "ITC"},
       }) {
    const SpaceGroup_Type g = Build(c.symbol, c.mode ? std::optional<std::string_view>(c.mode) : std::nullopt);
    EXPECT_TRUE(Symmetry_Error) << c.symbol;
    EXPECT_FALSE(Symmetry_Error_Message.empty()) << c.symbol;
    EXPECT_EQ(g.Multiplicity, 0) << c.symbol;
    EXPECT_TRUE(g.Operators.empty()) << c.symbol;
  }
  // The reason is named, with the symbol.
  Build("-F 4c 2Q 3");
  EXPECT_NE(Symmetry_Error_Message.find("-F 4c 2Q 3"), std::string::npos) << Symmetry_Error_Message;
  EXPECT_NE(Symmetry_Error_Message.find("the character \"Q\" is not part of a rotation symbol"), std::string::npos)
      << Symmetry_Error_Message;
  // A text read as a Hall symbol only because nothing else fits says what was tried.
  Build("P2_1/q");
  EXPECT_EQ(Symmetry_Error_Message,
            " The symbol \"P2_1/q\" is no Hermann-Mauguin symbol of the table, no space group number and no Hall "
            "symbol (as a Hall symbol: a blank must follow the lattice letter)");
  Build("B A M B", "HMS");
  EXPECT_EQ(Symmetry_Error_Message,
            " The Hermann-Mauguin symbol \"B A M B\" cannot be read: a glide a cannot lie in the plane normal to a");
  Build("3.5");
  EXPECT_EQ(Symmetry_Error_Message, " The space group number \"3.5\" is not a whole number from 1 to 230");
  // Numbers written whole still read.
  for (const char* number : {"14", " 14", "14."}) EXPECT_EQ(Build(number).Number, 14) << number;
  EXPECT_EQ(Build("14", "ITC").Number, 14);
  // A construction that succeeds leaves no message of an earlier failure behind, also when its
  // special positions were read on the way.
  Build("12 13", "ITC");
  ASSERT_TRUE(Symmetry_Error);
  for (const char* good : {"P 21/c", "F d -3 m", "-P 2ybc (3 0 0)"}) {
    Build("xyz");
    const SpaceGroup_Type g = Build(good);
    EXPECT_FALSE(Symmetry_Error) << good;
    EXPECT_EQ(Symmetry_Error_Message, "") << good;
  }

  // Well-formed Hall texts still read: case, origin shifts, an off-origin centre, runs of blanks
  // and texts longer than the 16 characters of the table's column.
  for (const char* hall : {"-p 2ybc", "P 61 2 (0 0 -1)", "P 31 2c (0 0 1)", "P 2 2 -1n", "-I 4bd 2c 3",
                           "P 2yb           2x", "-I 4bd  2c   3", "-F 4vw 2vw 3 (-3 -3 -3)"}) {
    const SpaceGroup_Type g = Build(hall, "HAL");
    EXPECT_FALSE(Symmetry_Error) << hall << ": " << Symmetry_Error_Message;
    Expect_Group(g, hall);
  }
}

// A change of origin V moves every operator of a Hall symbol, the inversion included:
// (W, w) becomes (W, w + (I - W) V), so the inversion -x becomes -x + 2V.  The full operator
// sets below are worked out by hand from that rule (centring translations added), and the
// symbols are read with and without the Hall mode.
TEST(SymbolsAsWritten, HallSymbolsWithAChangeOfOrigin) {
  struct Case {
    const char* hall;
    std::vector<std::string> operators;
  };
  for (const Case& c : std::vector<Case>{
           // Centrosymmetric: the shifted inversion -x + 2V.
           {"-P 2ybc (3 0 0)", {"x,y,z", "-x+1/2,y+1/2,-z+1/2", "-x+1/2,-y,-z", "x,-y+1/2,z+1/2"}},
           {"-P 1 (1 2 3)", {"x,y,z", "-x+1/6,-y+1/3,-z+1/2"}},
           // 4 and 2 keep their translations (a + (I - 4z) V = 1, b + (I - 2x) V = 1); the
           // inversion moves to (1/4, 1/4, 0): P 4/n b m, origin choice 1.
           {"-P 4a 2b (3 3 0)",
            {"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z", "x,-y,-z", "-x,y,-z", "y,x,-z", "-y,-x,-z",
             "-x+1/2,-y+1/2,-z", "y+1/2,-x+1/2,-z", "x+1/2,y+1/2,-z", "-y+1/2,x+1/2,-z", "-x+1/2,y+1/2,z",
             "x+1/2,-y+1/2,z", "-y+1/2,-x+1/2,z", "y+1/2,x+1/2,z"}},
           // 2V = (1/2, 1/2, 0) is the C centring: an inversion stays at the origin.
           {"-C 2y (3 3 0)",
            {"x,y,z", "-x+1/2,y,-z", "-x+1/2,-y+1/2,-z", "x,-y+1/2,z", "x+1/2,y+1/2,z", "-x,y+1/2,-z", "-x,-y,-z",
             "x+1/2,-y,z"}},
           // The inversion written as a generator with its own translation, then shifted.
           {"P 2 -1n (0 0 1)", {"x,y,z", "-x,-y,z", "-x+1/2,-y+1/2,-z+2/3", "x+1/2,y+1/2,-z+2/3"}},
           // Non-centrosymmetric.
           {"P 2yb (3 0 2)", {"x,y,z", "-x+1/2,y+1/2,-z+1/3"}},
           {"P 4 (1 1 0)", {"x,y,z", "-y+1/6,x,z", "-x+1/6,-y+1/6,z", "y,-x+1/6,z"}},
       }) {
    for (const bool hal : {true, false}) {
      const SpaceGroup_Type g = Build(c.hall, hal ? std::optional<std::string_view>("HAL") : std::nullopt);
      ASSERT_FALSE(Symmetry_Error) << c.hall << ": " << Symmetry_Error_Message;
      EXPECT_EQ(g.Multiplicity, int(c.operators.size())) << c.hall;
      EXPECT_EQ(Op_Set(g.Operator_Texts), Op_Set(c.operators)) << c.hall;
      Expect_Group(g, c.hall);
    }
  }
  // The two origin choices of P 4/n b m are one change of origin apart, both ways; the second
  // text is longer than the table's 16 characters.
  EXPECT_EQ(Op_Set(Build("-P 4a 2b (3 3 0)").Operator_Texts), Op_Set(Build("P 4 2 -1ab", "HAL").Operator_Texts));
  EXPECT_EQ(Op_Set(Build("P 4 2 -1ab (3 3 0)").Operator_Texts), Op_Set(Build("-P 4a 2b", "HAL").Operator_Texts));
  EXPECT_EQ(Build("P 4 2 -1ab (3 3 0)").Hall_Symbol, "P 4 2 -1AB (3 3 0)");

  // Any whole number of twelfths is a change of origin: twelve of them are a lattice
  // translation, so a component of 6 or more, or below -5, is the same change as its
  // remainder modulo 12 (-P 1 (6 0 0) moves the inversion by a whole cell edge).
  struct Same_Change {
    const char* large;
    const char* reduced;
  };
  for (const Same_Change& c : std::vector<Same_Change>{{"-P 1 (6 0 0)", "-P 1"},
                                                       {"P 4 (13 1 0)", "P 4 (1 1 0)"},
                                                       {"-P 1 (-7 0 0)", "-P 1 (5 0 0)"},
                                                       {"-P 2ybc (15 0 0)", "-P 2ybc (3 0 0)"},
                                                       {"-P 1 (1200000000007 0 0)", "-P 1 (7 0 0)"}}) {
    for (const bool hal : {true, false}) {
      const std::optional<std::string_view> mode = hal ? std::optional<std::string_view>("HAL") : std::nullopt;
      const SpaceGroup_Type g = Build(c.large, mode);
      ASSERT_FALSE(Symmetry_Error) << c.large << ": " << Symmetry_Error_Message;
      EXPECT_EQ(Op_Set(g.Operator_Texts), Op_Set(Build(c.reduced, "HAL").Operator_Texts)) << c.large;
      Expect_Group(g, c.large);
    }
  }
  EXPECT_EQ(Op_Set(Build("-P 1 (7 0 0)").Operator_Texts), Op_Set({"x,y,z", "-x+1/6,-y,-z"}));
}

// A text that is no space-group symbol is refused with the text quoted whole, in words a user
// reads, not by the name of the lattice variable; so are refusals of texts longer than the 20
// characters the symbol is otherwise looked up by.
TEST(SymbolsAsWritten, RefusalsQuoteTheWholeText) {
  struct Case {
    const char* text;
    const char* mode;
    std::string message;
  };
  const std::string no_symbol = "\" is not a space-group symbol (no table symbol, group number or Hall symbol)";
  const std::string no_hall = "\" is not a Hall symbol: no lattice letter (P A B C I R F) leads it";
  for (const Case& c : std::vector<Case>{
           {"X Y Z", nullptr, " The symbol \"X Y Z" + no_symbol},
           {"12 13", nullptr, " The symbol \"12 13" + no_symbol},
           {"x,y,z", nullptr, " The symbol \"X,Y,Z" + no_symbol},
           {"222", "HAL", " The text \"222" + no_hall},
           {"Q 2 2", "HAL", " The text \"Q 2 2" + no_hall},
           {"-Q 2 2", "HAL", " The text \"-Q 2 2" + no_hall},
           {"P 31 2c (0 0 1) and more", nullptr,
            " The Hall symbol \"P 31 2C (0 0 1) AND MORE\" cannot be read: text follows its change of origin"},
           {"P 31 2c (0 0 1) and more", "HAL",
            " The Hall symbol \"P 31 2C (0 0 1) AND MORE\" cannot be read: text follows its change of origin"},
           {"12 13 14 15 16 17 18 19", "ITC",
            " The space group number \"12 13 14 15 16 17 18 19\" is not a whole number from 1 to 230"},
           {"P 21/c:3 is the setting", "HMS",
            " The Hermann-Mauguin symbol \"P 21/C:3 IS THE SETTING\" cannot be read: the setting \":3 IS THE SETTING\" is "
            "not one of the table"},
       }) {
    Build(c.text, c.mode ? std::optional<std::string_view>(c.mode) : std::nullopt);
    EXPECT_TRUE(Symmetry_Error) << c.text;
    EXPECT_EQ(Symmetry_Error_Message, c.message) << c.text;
  }
}

TEST(SymbolsAsWritten, NoOperatorTwiceAndOnlyGroups) {
  // Hall symbols that write the inversion, or a rotation, twice: each operator once.
  struct Case {
    const char* hall;
    const char* same_as;  // a Hall symbol of the same group
    int multiplicity;
  };
  for (const Case& c : std::vector<Case>{
           {"A 2 2 -1", "-A 2 2", 16},
           {"P 2 -1", "-P 2", 4},
           {"P 2x 2y 2z 2z", "P 2 2", 4},
           {"-P 2 -1", "-P 2", 4},
       }) {
    const SpaceGroup_Type g = Build(c.hall, "HAL");
    ASSERT_FALSE(Symmetry_Error) << c.hall << ": " << Symmetry_Error_Message;
    EXPECT_EQ(g.Multiplicity, c.multiplicity) << c.hall;
    EXPECT_EQ(Texts(g), Texts(Build(c.same_as, "HAL"))) << c.hall;
    Expect_Group(g, c.hall);
  }

  // Generators whose inversion arises as a product (4 and m give 4/m, order 8).
  const std::vector<std::string> four_over_m{"-y,x,z", "x,y,-z"};
  SpaceGroup_Type g;
  Set_SpaceGroup(" ", g, std::span<const std::string>(four_over_m), 2, "GEN");
  ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
  EXPECT_EQ(g.Multiplicity, 8);
  EXPECT_EQ(Texts(g), Texts(Build("-P 4", "HAL")));
  Expect_Group(g, "4/m");

  // A centring in fifths (no whole 24ths) with a centre: 2/m over five lattice points.
  const std::vector<std::string> fifths{"-x,-y,z", "x+1/5,y+2/5,z", "-x,-y,-z"};
  Set_SpaceGroup(" ", g, std::span<const std::string>(fifths), 3, "GEN");
  ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
  EXPECT_EQ(g.Lattice_Count, 5);
  EXPECT_EQ(g.Multiplicity, 20);
  EXPECT_EQ(Texts(g).size(), 20u);

  // Lists that do not close: a rotation that does not keep the R centring, and Hermann-Mauguin
  // texts whose generators are no group.
  for (const auto& [symbol, mode] : std::vector<std::pair<const char*, const char*>>{
           {"R 3 2", "HAL"}, {"P 2 2", "HMS"}}) {
    const SpaceGroup_Type bad = Build(symbol, mode);
    EXPECT_TRUE(Symmetry_Error) << symbol;
    EXPECT_NE(Symmetry_Error_Message.find("do not form a group"), std::string::npos) << Symmetry_Error_Message;
    EXPECT_EQ(bad.Multiplicity, 0) << symbol;
  }
}

TEST(SymbolsAsWritten, SettingsAlwaysBuiltFromTheirHallSymbols) {
  T::Set_SpaceGroup_Info_Table();
  for (int record : {211, 213, 215, 375, 429, 457, 463}) {
    const auto& rec = T::SpaceGroup_Info_Table[record - 1];
    SCOPED_TRACE(rec.HM_Symbol);
    const SpaceGroup_Type hms = Build(rec.HM_Symbol, "HMS");
    ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
    EXPECT_EQ(hms.Setting_Text, "Generated from Hall symbol");
    EXPECT_EQ(hms.Number, rec.Group_Number);
    EXPECT_EQ(Texts(hms), Texts(Build(rec.Hall_Symbol, "HAL")));
    EXPECT_EQ(Texts(hms), Texts(Build(rec.HM_Symbol)));
    Expect_Group(hms, rec.HM_Symbol);
  }

  // P n m 21 (type 31, setting ba-c of P m n 21) by hand from the standard setting: the 21 axis
  // at (0,1/4,z).
  EXPECT_EQ(Texts(Build("P N M 21", "HMS")),
            (std::set<std::string>{"x,y,z", "-x,-y+1/2,z+1/2", "-x,y+1/2,z+1/2", "x,-y,z"}));

  // C 4 2 21 is type 90 (P 4 21 2): the two-folds along the diagonals of the C cell (the axes
  // of the P cell) are screws, half the repeat (1/2,1/2,0); type 89 would have pure rotations.
  // C -4 b 2 is type 117 (P -4 b 2): the planes normal to [110] are glides, not the mirrors of
  // type 111.  F -4 d 2 is type 122 (I -4 2 d): the planes normal to a are d glides, not the
  // mirrors of type 121.
  struct Element_Case {
    const char* symbol;
    Mat3I rotation;
    Vec3 intrinsic;  // the screw or glide part, up to its signs and lattice vectors
  };
  for (const Element_Case& c : std::vector<Element_Case>{
           {"C 4 2 21", Mat3I{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}}, Vec3{0.25f, 0.25f, 0.0f}},
           {"C -4 B 2", Mat3I{{{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}}, Vec3{0.25f, 0.25f, 0.0f}},
           {"F -4 D 2", Mat3I{{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, Vec3{0.0f, 0.25f, 0.25f}},
       }) {
    const SpaceGroup_Type g = Build(c.symbol, "HMS");
    int seen = 0;
    for (const auto& op : g.Operators) {
      if (op.Rotation != c.rotation) continue;
      ++seen;
      const Vec3 w = Intrinsic_Part(op);
      EXPECT_FALSE(Is_Lattice_Vector(g, w)) << c.symbol << ": a pure element";
      // Either sense along either diagonal: the centring relates them.
      bool matches = false;
      for (int signs = 0; signs < 8; ++signs) {
        Vec3 d{};
        for (int q = 0; q < 3; ++q) d[q] = w[q] - ((signs >> q) & 1 ? -1.0f : 1.0f) * c.intrinsic[q];
        matches = matches || Is_Lattice_Vector(g, d);
      }
      EXPECT_TRUE(matches) << c.symbol << " " << w[0] << " " << w[1] << " " << w[2];
    }
    EXPECT_EQ(seen, g.Lattice_Count) << c.symbol;
  }
}

TEST(SymbolsAsWritten, FractionTextsFollowTheTolerance) {
  // Fraction texts are kept between calls; a text must still follow the tolerance in force.
  const float saved = QZTV_Math_General::eps;
  const std::string strict = detail::Fraction_Text(0.3334f);
  QZTV_Math_General::eps = 0.001f;
  const std::string loose = detail::Fraction_Text(0.3334f);
  QZTV_Math_General::eps = saved;
  EXPECT_EQ(loose, "+1/3");
  EXPECT_NE(strict, loose);
  EXPECT_EQ(detail::Fraction_Text(0.3334f), strict);
  EXPECT_EQ(detail::Fraction_Text(-0.5f), "-1/2");
}

TEST(SymbolsAsWritten, TablesRemovedAreFilledAgain) {
  // The constructor fills its constant tables once; after a removal it fills them again.
  T::Remove_SpaceGroup_Info_Table();
  T::Remove_Wyckoff_Table();
  const SpaceGroup_Type g = Build("P 21/c");
  ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
  EXPECT_EQ(g.Number, 14);
  EXPECT_EQ(g.Wyckoff.Orbit_Count, 4);
  EXPECT_EQ(T::SpaceGroup_Info_Table.size(), 612u);
  EXPECT_EQ(T::Wyckoff_Table.size(), 273u);
}

TEST(SymbolsAsWritten, EveryTableSettingIsAGroup) {
  // Closure of every tabulated setting, from its Hermann-Mauguin and its Hall symbol, by the
  // triplet reader's multiplication: the constructor's own group test is not the judge here.
  T::Set_SpaceGroup_Info_Table();
  for (const auto& rec : T::SpaceGroup_Info_Table) {
    Expect_Group(Build(rec.HM_Symbol), rec.HM_Symbol);
    Expect_Group(Build(rec.Hall_Symbol, "HAL"), rec.Hall_Symbol);
  }
}

}  // namespace symbols_as_written_test

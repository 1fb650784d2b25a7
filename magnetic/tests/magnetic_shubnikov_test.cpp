// Shubnikov groups from primed Hermann-Mauguin symbols: the operators that the primes mark are
// checked against the magnetic group table (the same group by its BNS symbol), the rules of the
// symbol's case, lattice subscript and inversion; the report of a Shubnikov group line by line.
#include "magnetic/tests/model_support.h"

#include "platform/format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace magnetic_shubnikov_test {

using namespace QZTV_Magnetic_Symmetry;
using namespace model_test;

namespace {

std::vector<int> marked(const Shubnikov_Group_Type& g) {
  std::vector<int> ops;
  for (int j = 1; j <= g.Space_Group.Multiplicity; ++j)
    if (g.Time_Inversion_Codes[std::size_t(j - 1)] == -1) ops.push_back(j);
  return ops;
}

// The time inversion that the table group gives the operator (rotation and translation modulo
// the lattice); 0 when the group has no such operator.
int table_time_inversion(const Magnetic_Space_Group_Type& g, const QZTV_Symmetry::Symmetry_Operator_Type& op) {
  for (std::size_t i = 0; i < g.Operators.size(); ++i) {
    if (g.Operators[i].Rotation != op.Rotation) continue;
    bool same = true;
    for (std::size_t c = 0; c < 3; ++c) {
      const float d = g.Operators[i].Translation[c] - op.Translation[c];
      same = same && std::abs(d - std::round(d)) < 1e-4f;
    }
    if (same) return int(g.Moment_Operators[i].Phase);
  }
  return 0;
}

Shubnikov_Group_Type shubnikov(const std::string& symbol) {
  Shubnikov_Group_Type g;
  Magnetic_Model_Type m;
  Set_Shubnikov_Group(symbol, g, m, int(symbol.size()));
  return g;
}

std::string pad(std::string s, std::size_t n) {
  s.resize(std::max(n, s.size()), ' ');
  return s;
}

}  // namespace

// Each primed element marks one operator (the first after the identity that its rule accepts),
// and that operator is one the magnetic group of the same symbol combines with time inversion.
TEST(ShubnikovGroup, PrimesMarkTimeReversedOperatorsOfTheTableGroup) {
  const struct {
    const char* symbol;
    const char* bns;
    std::vector<int> operators;
  } cases[] = {
      {"P -1'", "P-1'", {2}},                    // triclinic: the inversion, operator n + 1
      {"P 21/m'", "P2_1/m'", {4}},               // monoclinic
      {"P n m' a", "Pnm'a", {7}},                // orthorhombic, mirror of the second direction
      {"P m' m' m", "Pm'm'm", {6, 7}},           // two primes of the same kind, two operators
      {"P 4/m' m m", "P4/m'mm", {11}},           // tetragonal
      {"P 4'/m m' m", "P4'/mm'm", {2, 5}},
      {"P -6' m' 2", "P-6'm'2", {6}},            // hexagonal: no mirror of the second kind
      {"P 63/m' m' c'", "P6_3/m'm'c'", {8, 16}},
      {"F m' -3' m", "Fm'-3'm", {28, 33}},       // cubic
  };
  for (const auto& c : cases) {
    const Shubnikov_Group_Type g = shubnikov(c.symbol);
    ASSERT_FALSE(QZTV_Symmetry::Symmetry_Error) << c.symbol << QZTV_Symmetry::Symmetry_Error_Message;
    EXPECT_EQ(marked(g), c.operators) << c.symbol;
    Magnetic_Space_Group_Type table;
    Set_Magnetic_Space_Group(c.bns, "", table);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << c.bns << Magnetic_Symmetry_Error_Message;
    for (int j : marked(g))
      EXPECT_EQ(table_time_inversion(table, g.Space_Group.Operators[std::size_t(j - 1)]), -1)
          << c.symbol << " operator " << j << " " << g.Space_Group.Operator_Texts[std::size_t(j - 1)];
    for (int j = g.Space_Group.Multiplicity + 1; j <= Max_Shubnikov_Operators; ++j)
      ASSERT_EQ(g.Time_Inversion_Codes[std::size_t(j - 1)], 1);
  }
}

TEST(ShubnikovGroup, SymbolCaseSubscriptAndModel) {
  // No primes: the group of the plain symbol, every code +1.
  const Shubnikov_Group_Type plain = shubnikov("P n m a");
  QZTV_Symmetry::SpaceGroup_Type pnma;
  QZTV_Symmetry::Set_SpaceGroup("P n m a", pnma);
  EXPECT_TRUE(marked(plain).empty());
  EXPECT_EQ(plain.Space_Group.Operator_Texts, pnma.Operator_Texts);
  EXPECT_EQ(plain.Shubnikov_Symbol, "P n m a");

  // Everything after the lattice symbol in lower case; the lattice letter keeps its case.
  const Shubnikov_Group_Type upper = shubnikov("   P N M' A");
  EXPECT_EQ(upper.Shubnikov_Symbol, "P n m' a");
  EXPECT_EQ(marked(upper), std::vector<int>{7});
  EXPECT_EQ(shubnikov("p n m' a").Shubnikov_Symbol, "p n m' a");

  // A lattice subscript stands for the letter alone.
  const Shubnikov_Group_Type sub = shubnikov("P_c 2 2 2");
  EXPECT_EQ(sub.Shubnikov_Symbol, "P_c 2 2 2");
  EXPECT_EQ(sub.Space_Group.Number, 16);

  // Only `length` characters count.
  Shubnikov_Group_Type cut;
  Magnetic_Model_Type model;
  model.Model_Name = "kept?";
  model.Lattice_Letter = "F";
  model.Propagation_Vector_Count = 3;
  model.Operator_Texts = {"x,y,z"};
  Set_Shubnikov_Group("P n m' a extra", cut, model, 8);
  EXPECT_EQ(cut.Shubnikov_Symbol, "P n m' a");
  // The model is reset whatever it held, its lists apart.
  EXPECT_EQ(model.Model_Name, "Unnamed Model");
  EXPECT_EQ(model.Lattice_Letter, "P");
  EXPECT_EQ(model.Propagation_Vector_Count, 0);
  EXPECT_EQ(model.Operator_Texts, std::vector<std::string>{"x,y,z"});

  // A symbol the space-group constructor rejects leaves its error state, and no marks.
  const Shubnikov_Group_Type bad = shubnikov("Q 9' 9");
  EXPECT_TRUE(QZTV_Symmetry::Symmetry_Error);
  EXPECT_TRUE(marked(bad).empty());
}

TEST(ShubnikovGroup, Report) {
  const Shubnikov_Group_Type g = shubnikov("P n m' a");
  const auto& s = g.Space_Group;
  const auto label = [](const char* l, const std::string& v, std::size_t w) { return l + pad(v.substr(0, w), w); };
  std::vector<std::string> expected{
      "",
      "",
      "        Information on Space Group: ",
      "        --------------------------- ",
      "",
      " =>       Shubnikov Symbol: " + pad("P n m' a", 50),
      " =>  Number of Space group:  62",
      label(" => Hermann-Mauguin Symbol: ", "P n m a", 20),
      label(" =>            Hall Symbol: ", s.Hall_Symbol, 16),
      label(" =>   Table Setting Choice: ", s.Setting_Choice, 5),
      label(" =>           Setting Type: ", s.Setting_Text, 90),
      label(" =>         Crystal System: ", "Orthorhombic", 12),
      label(" =>             Laue Class: ", "mmm", 5),
      label(" =>            Point Group: ", "mmm", 5),
      label(" =>        Bravais Lattice: ", "P", 1),
      label(" =>         Lattice Symbol: ", s.Bravais_Symbol, 2),
      " => Reduced Number of S.O.:   4",
      " =>   General multiplicity:   8",
      label(" =>         Centrosymmetry: ", s.Centro_Text, 80),
      platform::Format("(A,I3)", " => Generators (exc. -1&L): ", s.Generator_Count),
      platform::Format("(A,F6.3,A,F6.3)", " =>        Asymmetric unit: ", s.Asym_Min[0], " <= x <= ", s.Asym_Max[0]),
      platform::Format("(A,F6.3,A,F6.3)", std::string(28, ' '), s.Asym_Min[1], " <= y <= ", s.Asym_Max[1]),
      platform::Format("(A,F6.3,A,F6.3)", std::string(28, ' '), s.Asym_Min[2], " <= z <= ", s.Asym_Max[2]),
      " => Centring vectors:  0",
      std::string(100, ' '),
      "",
      " => List of all Symmetry Operators and Symmetry Symbols",
      "",
  };
  const char* symbols[] = {"1",
                           "2 (1/2,0,0) x,1/4,1/4",
                           "2 (0,1/2,0) 0,y,0",
                           "2 (0,0,1/2) 1/4,0,z",
                           "-1 0,0,0",
                           "n (0,1/2,1/2) 1/4,y,z",
                           "m x,1/4,z",
                           "a x,y,1/4"};
  for (int i = 1; i <= 8; ++i)
    expected.push_back(pad(platform::Format("(A,I3,A,A)", " => SYMM(", i, "): ", s.Operator_Texts[std::size_t(i - 1)]), 49) +
                       "Symbol: " + symbols[i - 1]);
  EXPECT_EQ(Written_Lines([&](int unit) { Report_Shubnikov_Group(g, unit); }), expected);

  // Without a unit the report goes to the standard output.
  testing::internal::CaptureStdout();
  Report_Shubnikov_Group(g);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" =>       Shubnikov Symbol: P n m' a"), std::string::npos);
}

TEST(ShubnikovGroup, ReportCentringAndCentre) {
  const auto centring = [](const std::string& symbol) {
    const auto lines = Written_Lines([&](int unit) { Report_Shubnikov_Group(shubnikov(symbol), unit); });
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.find("Centr") != std::string::npos || l.find("Latt(") != std::string::npos || l == std::string(100, ' '))
        out.push_back(l);
    return out;
  };
  EXPECT_EQ(centring("I m' m a"),
            (std::vector<std::string>{
                " =>         Centrosymmetry: " + pad(shubnikov("I m m a").Space_Group.Centro_Text, 80),
                " => Centring vectors:  1", pad(" => Latt( 1): (1/2,1/2,1/2)", 100)}));
  const auto f = centring("F m' -3' m");
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[1], " => Centring vectors:  3");
  EXPECT_EQ(f[2], pad(pad(" => Latt( 1): (1/2,1/2,0)", 50) + " => Latt( 2): (1/2,0,1/2)", 100));
  EXPECT_EQ(f[3], pad(" => Latt( 3): (0,1/2,1/2)", 100));
  // A centre off the origin is placed; other groups have no such line.
  const auto n = centring("P 4/n:1");
  ASSERT_GE(n.size(), 2u);
  EXPECT_EQ(n[1], " =>              Centre at: (1/4,1/4,0)");
}

}  // namespace magnetic_shubnikov_test

// Setting changes of magnetic space groups: operators against W' = P^-1 W P, w' = P^-1 (w + W p - p)
// computed here, round trips, the lattice of a larger cell, the inversion moved off the origin,
// and the refused settings.
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace magnetic_setting_test {

using namespace QZTV_Magnetic_Symmetry;
namespace mt = magnetic_test;

namespace {

using D3 = std::array<std::array<double, 3>, 3>;

// Inverse by cofactors over the determinant. There is no check for a zero determinant, so callers
// must pass independent axes, as every matrix in the case table below is.
D3 inverse(const D3& a) {
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  D3 b{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Taking the indices cyclically builds the cofactor sign in, so no separate alternating
      // factor is needed. For i=0, j=1 the term is a[2][1]*a[0][2] - a[2][2]*a[0][1], already the
      // negated minor.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      b[i][j] = (a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1]) / det;
    }
  return b;
}

// A set makes the comparison independent of operator order, which a setting change may alter. It
// also merges duplicates, so a caller that cares about repeats must compare its size with the
// multiplicity.
std::set<mt::Operator> operator_set(const Magnetic_Space_Group_Type& g) {
  std::set<mt::Operator> s;
  for (std::size_t k = 0; k < g.Operators.size(); ++k) {
    mt::Operator o;
    o.rotation = g.Operators[k].Rotation;
    for (int i = 0; i < 3; ++i) o.twentyfourths[i] = mt::Twentyfourths(g.Operators[k].Translation[i]);
    o.time_inversion = int(g.Moment_Operators[k].Phase);
    s.insert(o);
  }
  return s;
}

// The operators of `g` in the setting with axes P (columns: new axes in the old ones) and origin
// p, every old lattice translation within two cells included.
std::set<mt::Operator> transformed_set(const Magnetic_Space_Group_Type& g, const D3& P, const std::array<double, 3>& p) {
  // P takes new coordinates to old ones, so Q takes old to new: rotations become Q W P and shifts
  // are multiplied by Q.
  const D3 Q = inverse(P);
  std::set<mt::Operator> s;
  for (std::size_t k = 0; k < g.Operators.size(); ++k) {
    const auto& W = g.Operators[k].Rotation;
    mt::Operator o;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double v = 0;
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) v += Q[i][a] * W[a][b] * P[b][j];
        // Axes with thirds leave small floating-point errors, so the sum is rounded to the nearest
        // integer; truncating could turn 0.9999 into 0.
        o.rotation[i][j] = int(std::lround(v));
      }
    o.time_inversion = int(g.Moment_Operators[k].Phase);
    // The old lattice translations matter when the cell changes size. With axes 2a,b,c a shift of
    // 1 along a becomes 1/2, a distinct operator, while a shift of 2 becomes a whole cell and
    // merges with the unshifted one. That is how the 8 operators of Pn'ma become 16. In a smaller
    // cell the old centring turns into whole translations and operators merge instead.
    for (int l1 = -2; l1 <= 2; ++l1)
      for (int l2 = -2; l2 <= 2; ++l2)
        for (int l3 = -2; l3 <= 2; ++l3) {
          const std::array<double, 3> L{double(l1), double(l2), double(l3)};
          std::array<double, 3> u{};
          // This is w + L + W p - p, still in the old axes; Q is applied only afterwards, when the
          // result is stored in 24ths.
          for (int i = 0; i < 3; ++i)
            u[i] = g.Operators[k].Translation[i] + L[i] + W[i][0] * p[0] + W[i][1] * p[1] + W[i][2] * p[2] - p[i];
          for (int i = 0; i < 3; ++i)
            o.twentyfourths[i] = mt::Twentyfourths(float(Q[i][0] * u[0] + Q[i][1] * u[1] + Q[i][2] * u[2]));
          s.insert(o);
        }
  }
  return s;
}

// Drops the determinant note, so "2a,b,c;0,0,0 -> det:   2.0000" becomes "2a,b,c;0,0,0". A text
// without the note comes back whole, since substr then runs to the end.
std::string without_determinant(const std::string& text) { return text.substr(0, text.find(" -> det:")); }

}  // namespace

TEST(MagneticSetting, OperatorsAgreeWithTheTransformationAndGoBack) {
  struct Case {
    const char* symbol;
    const char* setting;
    D3 P;   // columns: the new axes
    std::array<double, 3> p;
    int multiplicity;
  };
  // The text and the matrix state the same setting twice and must be edited together. Each axis in
  // the text is a column of P: 1/2a+1/2b is the column (0.5, 0.5, 0), which reads down the nested
  // rows, not across. The multiplicity scales with the determinant, so doubling a takes 8 to 16.
  const Case cases[] = {
      {"C2/c", "1/2a+1/2b,-1/2a+1/2b,c;0,0,0", {{{0.5, -0.5, 0}, {0.5, 0.5, 0}, {0, 0, 1}}}, {0, 0, 0}, 4},
      {"P_a2_1/c", "b,c,a;1/4,0,0", {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}, {0.25, 0, 0}, 8},
      {"Pn'ma", "2a,b,c;0,1/4,0", {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0.25, 0}, 16},
      {"R-3m'", "2/3a+1/3b+1/3c,-1/3a+1/3b+1/3c,-1/3a-2/3b+1/3c;0,0,0",
       {{{2.0 / 3, -1.0 / 3, -1.0 / 3}, {1.0 / 3, 1.0 / 3, -2.0 / 3}, {1.0 / 3, 1.0 / 3, 1.0 / 3}}}, {0, 0, 0}, 12},
      {"Fm'-3'm", "a,b,c;1/2,1/2,1/2", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0.5, 0.5, 0.5}, 192},
  };
  for (const Case& c : cases) {
    Magnetic_Space_Group_Type standard, changed, back;
    Set_Magnetic_Space_Group(c.symbol, "", standard);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << c.symbol;
    Set_Magnetic_Space_Group(c.symbol, c.setting, changed);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << c.symbol << Magnetic_Symmetry_Error_Message;
    EXPECT_EQ(changed.General_Multiplicity, c.multiplicity) << c.symbol;
    EXPECT_FALSE(changed.Is_Standard_Setting);
    EXPECT_EQ(changed.BNS_Symbol_Text, standard.BNS_Symbol_Text);
    EXPECT_TRUE(changed.Transform_From_Standard.empty());
    EXPECT_EQ(operator_set(changed), transformed_set(standard, c.P, c.p)) << c.symbol;
    // The set comparison above cannot see repeated operators; an equal count shows there are none.
    EXPECT_EQ(changed.General_Multiplicity, int(operator_set(changed).size())) << c.symbol;
    // The inverse text stored with the group takes it back.
    Magnetic_Setting_Change(without_determinant(changed.Transform_To_Standard), changed, back);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << c.symbol << " " << changed.Transform_To_Standard;
    EXPECT_EQ(operator_set(back), operator_set(standard)) << c.symbol;
    EXPECT_EQ(back.Lattice_Point_Count, standard.Lattice_Point_Count) << c.symbol;
    EXPECT_EQ(back.Anti_Translation_Count, standard.Anti_Translation_Count) << c.symbol;
  }
}

TEST(MagneticSetting, TextsLatticeAndCentre) {
  Magnetic_Space_Group_Type standard, g;
  Set_Magnetic_Space_Group("P-1", "", standard);
  // The identity: the same operators, the texts with their determinant.
  Magnetic_Setting_Change("a,b,c;0,0,0", standard, g, false);
  EXPECT_EQ(g.Operators.size(), standard.Operators.size());
  for (std::size_t k = 0; k < g.Operators.size(); ++k) {
    EXPECT_EQ(g.Operators[k].Rotation, standard.Operators[k].Rotation);
    EXPECT_EQ(g.Operators[k].Translation, standard.Operators[k].Translation);
    EXPECT_EQ(g.Moment_Operators[k], standard.Moment_Operators[k]);
  }
  EXPECT_EQ(g.Transform_From_Standard, "a,b,c;0,0,0 -> det:   1.0000");
  EXPECT_EQ(g.Transform_To_Standard, "a,b,c;0,0,0 -> det:   1.0000");
  EXPECT_FALSE(g.Is_Standard_Setting);
  EXPECT_EQ(g.Centre_Code, 2);

  // An origin shift moves the inversion off the origin.
  Magnetic_Setting_Change("a,b,c;1/4,1/4,1/4", standard, g);
  // Code 2 stands for an inversion at the origin and 1 for one elsewhere.
  EXPECT_EQ(g.Centre_Code, 1);
  EXPECT_EQ(g.Centrosymmetry_Text, "Centrosymmetric, -1 not @the origin");
  EXPECT_EQ(g.Centre_Position, (Vec3{0.25f, 0.25f, 0.25f}));
  // With p = 1/4 the inversion's translation is W p - p = -1/4 - 1/4 = -1/2, which reduces to 1/2.
  // The point it fixes solves x = 1/2 - x, giving the centre at 1/4.
  EXPECT_EQ(g.Operator_Texts[1], "-x+1/2,-y+1/2,-z+1/2");
  EXPECT_EQ(g.Transform_To_Standard, "a,b,c;-1/4,-1/4,-1/4 -> det:   1.0000");
  EXPECT_EQ(g.Reduced_Operator_Count, 2);

  // A doubled cell gains the centring (1/2,0,0); with To_Standard the text is the way back.
  Set_Magnetic_Space_Group("P-1", "2a,b,c;0,0,0", g, std::nullopt, std::nullopt, std::nullopt, false);
  // Asserted, not just expected, because entry 1 of the centring list is read next.
  ASSERT_EQ(g.Lattice_Point_Count, 2);
  EXPECT_EQ(g.Centring_Vectors[1], (Vec3{0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(g.General_Multiplicity, 4);
  EXPECT_EQ(g.Lattice_Type, "Z");
  EXPECT_EQ(g.Transform_From_Standard, "2a,b,c;0,0,0 -> det:   2.0000");
  EXPECT_EQ(g.Transform_To_Standard, "a/2,b,c;0,0,0 -> det:   0.5000");
  // With the last argument true the text leads to the standard setting, so its inverse is what
  // gets applied. a/2 here therefore yields the same doubled cell as 2a did with false, again with
  // multiplicity 4.
  Set_Magnetic_Space_Group("P-1", "a/2,b,c;0,0,0", g, std::nullopt, std::nullopt, std::nullopt, true);
  EXPECT_EQ(g.General_Multiplicity, 4);
  EXPECT_EQ(g.Transform_To_Standard, "a/2,b,c;0,0,0 -> det:   0.5000");
  EXPECT_EQ(g.Transform_From_Standard, "2a,b,c;0,0,0 -> det:   2.0000");

  // The same record as given and new group.
  Magnetic_Space_Group_Type same = standard;
  Magnetic_Setting_Change("2a,b,c;0,0,0", same, same);
  // The result doubles from 2 to 4 only if the input operators are read before the output record
  // is cleared or overwritten.
  EXPECT_EQ(same.General_Multiplicity, 4);

  // A primed lattice translation stays an anti-translation.
  Set_Magnetic_Space_Group("P_a2_1/c", "", standard);
  Magnetic_Setting_Change("a,b,c;0,0,0", standard, g);
  ASSERT_EQ(g.Anti_Translation_Count, 1);
  EXPECT_EQ(g.Anti_Centring_Vectors[0], (Vec3{0.5f, 0.0f, 0.0f}));
}

TEST(MagneticSetting, RefusedSettings) {
  Magnetic_Space_Group_Type standard, g;
  Set_Magnetic_Space_Group("P2/m", "", standard);
  struct Case {
    const char* setting;
    const char* message;
  };
  // Swapping a and b gives determinant -1, while repeating a gives 0, and the two have separate
  // messages. The last two fail while the text is read: one has no semicolon, the other gives two
  // origin components instead of three. Messages are compared in full, spacing included.
  const Case cases[] = {
      {"  ", " => The string containing the setting change is empty!"},
      {"b,a,c;0,0,0", " => The transformation matrix should have a positive determinant!"},
      {"a,b,a;0,0,0", " => Wrong setting! Inversion Matrix Failed in Set_Magnetic_Space_Group!"},
      {"a,b,c", " => Wrong setting text: No appropriate separator (;) is present in the input string:a,b,c in: a,b,c"},
      {"a,b,c;1/2,0", " => Wrong setting text: Bad origin setting...: 1/2,0 in: a,b,c;1/2,0"},
  };
  for (const Case& c : cases) {
    Magnetic_Setting_Change(c.setting, standard, g);
    EXPECT_TRUE(Magnetic_Symmetry_Error_Flag) << c.setting;
    EXPECT_EQ(Magnetic_Symmetry_Error_Message, c.message);
    // A refused change must leave no operators in the result, so a caller that misses the flag
    // does not find a half-built group.
    EXPECT_TRUE(g.Operators.empty());
  }
}

}  // namespace magnetic_setting_test

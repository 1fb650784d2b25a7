#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/parameters/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cell_constraints_test {

using namespace Refinement_Codes;
using namespace Engine_State;
using namespace param_test;

namespace {

constexpr std::array<float, 6> Cell_All_Different = {5.1f, 6.2f, 7.3f, 81.0f, 95.0f, 101.0f};
constexpr std::array<float, 6> Codes_All_Different = {11.0f, 21.0f, 31.0f, 41.0f, 51.0f, 61.0f};

void Set_Cell_Codes(int n, int p, const std::array<float, 6>& codes) {
  for (int i = 0; i < 6; ++i) Phase_Code(n, p, 6 + i) = codes[std::size_t(i)];
}
std::array<float, 6> Cell_Codes(int n, int p) {
  std::array<float, 6> c{};
  for (int i = 0; i < 6; ++i) c[std::size_t(i)] = Phase_Code(n, p, 6 + i);
  return c;
}

}  // namespace

// Metric conditions of every Laue class on a cell whose six values all differ.
TEST(CellConst, EveryLaueClass) {
  struct Case {
    int laue;
    const char* setting;
    std::array<float, 6> cell;
    std::array<float, 6> codes;
  };
  const float a = 5.1f, b = 6.2f, c = 7.3f, al = 81.0f, be = 95.0f, ga = 101.0f;
  const Case cases[] = {
      {1, "", Cell_All_Different, Codes_All_Different},
      {2, "b", {a, b, c, 90, be, 90}, {11, 21, 31, 0, 51, 0}},
      {2, "c", {a, b, c, 90, 90, ga}, {11, 21, 31, 0, 0, 61}},
      {2, "-c", {a, b, c, 90, 90, ga}, {11, 21, 31, 0, 0, 61}},
      {2, "a", {a, b, c, al, 90, 90}, {11, 21, 31, 41, 0, 0}},
      {2, "x", Cell_All_Different, Codes_All_Different},
      {3, "", {a, b, c, 90, 90, 90}, {11, 21, 31, 0, 0, 0}},
      {4, "", {a, a, c, 90, 90, 90}, {11, 11, 31, 0, 0, 0}},
      {5, "", {a, a, c, 90, 90, 90}, {11, 11, 31, 0, 0, 0}},
      {6, "", {a, a, a, al, al, al}, {11, 11, 11, 41, 41, 41}},
      {7, "", {a, a, a, al, al, al}, {11, 11, 11, 41, 41, 41}},
      {8, "", {a, a, c, 90, 90, 120}, {11, 11, 31, 0, 0, 0}},
      {12, "", {a, a, c, 90, 90, 120}, {11, 11, 31, 0, 0, 0}},
      {13, "", {a, a, a, 90, 90, 90}, {11, 11, 11, 0, 0, 0}},
      {14, "", {a, a, a, 90, 90, 90}, {11, 11, 11, 0, 0, 0}},
      {0, "", Cell_All_Different, Codes_All_Different},
  };
  for (const Case& k : cases) {
    Fresh_Job(1, 1);
    Phase(1).Phase_Laue_Class = k.laue;
    Phase(1).Phase_Space_Group.Setting_Choice = k.setting;
    Set_Cell_Codes(1, 1, Codes_All_Different);
    Working_Cell = Cell_All_Different;
    int counter = 7;
    CELL_const(1, 1, &counter);
    EXPECT_EQ(Working_Cell, k.cell) << "class " << k.laue << " " << k.setting;
    EXPECT_EQ(Cell_Codes(1, 1), k.codes) << "class " << k.laue << " " << k.setting;
    EXPECT_EQ(counter, 7);
  }
}

// Numbered by hand, each of the six cell parameters coded with a number of its own: the numbers
// that the lattice's ties and fixed angles leave to no slot are released once the file is read,
// those above them moving down (worked by hand), so that the normal matrix has no hole.
TEST(CellConst, NumbersTheLatticeTakesOverAreReleased) {
  struct Case {
    int laue;
    std::array<float, 6> codes;
    int refined;
  };
  const Case cases[] = {
      {3, {11, 21, 31, 0, 0, 0}, 3},     // orthorhombic: the three angles
      {4, {11, 11, 21, 0, 0, 0}, 2},     // tetragonal: b follows a, c moves from 3 to 2
      {8, {11, 11, 21, 0, 0, 0}, 2},     // hexagonal: gamma fixed at 120 as well
      {6, {11, 11, 11, 21, 21, 21}, 2},  // rhombohedral: b, c follow a, beta, gamma alpha
      {13, {11, 11, 11, 0, 0, 0}, 1},    // cubic
      {1, {11, 21, 31, 41, 51, 61}, 6},  // triclinic: nothing taken over
  };
  for (const Case& k : cases) {
    Fresh_Job(1, 1);
    Phase(1).Phase_Laue_Class = k.laue;
    Job.N_Refined_Par = 6;
    Set_Cell_Codes(1, 1, Codes_All_Different);
    Working_Cell = Cell_All_Different;
    CELL_const(1, 1);
    Hold_Lattice_Fixed_Cell_Codes();
    EXPECT_EQ(Cell_Codes(1, 1), k.codes) << "class " << k.laue;
    EXPECT_EQ(Job.N_Refined_Par, k.refined) << "class " << k.laue;
  }
  // With automatic numbering the numbers are the numbering's to close: none is released.
  Fresh_Job(1, 1);
  Phase(1).Phase_Laue_Class = 4;
  Job.Aut = true;
  Job.N_Refined_Par = 6;
  Set_Cell_Codes(1, 1, Codes_All_Different);
  Working_Cell = Cell_All_Different;
  CELL_const(1, 1);
  Hold_Lattice_Fixed_Cell_Codes();
  EXPECT_EQ(Cell_Codes(1, 1), (std::array<float, 6>{11, 11, 31, 0, 0, 0}));
  EXPECT_EQ(Job.N_Refined_Par, 6);
}

TEST(CellConst, CounterNumbersFreeMultipliers) {
  Fresh_Job(1, 1);
  Phase(1).Phase_Laue_Class = 14;
  Working_Cell = {5.43f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Set_Cell_Codes(1, 1, {-1.0f, 0, 0, 0, 0, 0});
  int counter = 4;
  CELL_const(1, 1, &counter);
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(Cell_Codes(1, 1), (std::array<float, 6>{51, 51, 51, 0, 0, 0}));
  EXPECT_EQ(Working_Cell, (std::array<float, 6>{5.43f, 5.43f, 5.43f, 90, 90, 90}));
  Set_Cell_Codes(1, 1, {0.005f, 0, 0, 0, 0, 0});
  CELL_const(1, 1, &counter);
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(Phase_Code(1, 1, 6), 0.005f);

  // Rhombohedral axes number alpha too.
  Phase(1).Phase_Laue_Class = 6;
  Working_Cell = {5.0f, 0.0f, 0.0f, 89.5f, 0.0f, 0.0f};
  Set_Cell_Codes(1, 1, {1.0f, 0, 0, 0.5f, 0, 0});
  CELL_const(1, 1, &counter);
  EXPECT_EQ(counter, 7);
  EXPECT_EQ(Cell_Codes(1, 1), (std::array<float, 6>{61, 61, 61, 71, 71, 71}));
  EXPECT_EQ(Working_Cell, (std::array<float, 6>{5.0f, 5.0f, 5.0f, 89.5f, 89.5f, 89.5f}));
}

TEST(CellConst, CellRecordAndReciprocalForm) {
  Fresh_Job(2, 1);
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) Engine_State::Phase(n).Phase_Cell_Stored = false;
  Phase(1).Phase_Laue_Class = 12;
  Working_Cell = {3.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f};
  Set_Cell_Codes(1, 1, {21.0f, 0, 31.0f, 0, 0, 41.0f});
  CELL_const(1, 1);
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 0);
  EXPECT_EQ(Phase_Code(1, 1, 8), 31.0f);
  EXPECT_EQ(Phase_Code(1, 1, 11), 0.0f);
  // Hexagonal: 1/d^2 = 4/(3a^2) (h^2 + k^2 + hk) + l^2/c^2.
  const float g = 4.0f / (3.0f * 9.0f);
  EXPECT_NEAR(Reciprocal_Form[0][0], g, 1e-6);
  EXPECT_NEAR(Reciprocal_Form[1][1], g, 1e-6);
  EXPECT_NEAR(Reciprocal_Form[0][1], g, 1e-6);
  EXPECT_NEAR(Reciprocal_Form[2][2], 1.0f / 25.0f, 1e-7);
  EXPECT_NEAR(Reciprocal_Form[0][2], 0.0f, 1e-7);
  EXPECT_EQ(Reciprocal_Form[1][0], 0.0f);
  EXPECT_TRUE(Engine_State::Phase(1).Phase_Cell_Stored);
  EXPECT_FLOAT_EQ(Engine_State::Phase(1).Phase_Cell_Record.Cell_Volume, 9.0f * 5.0f * std::sqrt(3.0f) / 2.0f);

  // The second pattern's cell changes the form, not the phase's record.
  Working_Cell = {4.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f};
  CELL_const(1, 2);
  EXPECT_NEAR(Reciprocal_Form[0][0], 4.0f / (3.0f * 16.0f), 1e-6);
  EXPECT_FLOAT_EQ(Engine_State::Phase(1).Phase_Cell_Record.Cell_Volume, 9.0f * 5.0f * std::sqrt(3.0f) / 2.0f);

  // A cell whose metric has no inverse is an error of the control file and is kept nowhere.
  Phase(1).Phase_Laue_Class = 1;
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) Engine_State::Phase(n).Phase_Cell_Stored = false;
  const auto form = Reciprocal_Form;
  Working_Cell = {4.0f, 4.0f, 5.0f, 90.0f, 90.0f, 180.0f};
  CELL_const(1, 1);
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 100);
  EXPECT_EQ(QZTV_Strings::FindFMT_Report.lines[0], " Bad cell parameters");
  EXPECT_EQ(QZTV_Strings::FindFMT_Report.lines[1], "    Cell of phase  1 in pattern  1");
  EXPECT_FALSE(Engine_State::Phase(1).Phase_Cell_Stored);
  EXPECT_EQ(Reciprocal_Form, form);
}

namespace {

// Phase 1 in pattern 1 read with cell w in Laue class laue (unique axis b when monoclinic): its
// reciprocal-metric terms in the slots, edge i refined as parameter i + 1 unless held_edges[i],
// angle k as 4 + k where refined[k].
void Read_Cell(int laue, const std::array<float, 6>& w, const std::array<bool, 3>& refined,
               const std::array<bool, 3>& held_edges = {false, false, false}) {
  Fresh_Job(1, 1);
  Phase(1).Phase_Laue_Class = laue;
  Phase(1).Phase_Space_Group.Setting_Choice = laue == 2 ? "b" : "";
  Working_Cell = w;
  CELL_const(1, 1);
  auto& pp = Phase_Pattern(1, 1);
  pp.Phase_Pattern_Cell = w;
  const auto& r = Reciprocal_Form;
  const std::array<float, 6> form{r[0][0], r[1][1], r[2][2], r[1][2], r[0][2], r[0][1]};
  for (std::size_t c = 0; c < 6; ++c) {
    pp.Slots.Value[5 + c] = form[c];
    pp.Slots.Lcode[5 + c] = c < 3 ? (held_edges[c] ? 0 : int(c) + 1) : refined[c - 3] ? int(c) + 1 : 0;
    pp.Slots.Mult[5 + c] = pp.Slots.Lcode[5 + c] != 0 ? 1.0f : 0.0f;
  }
  Tie_Metric_Terms();
}

// The direct angles of the six terms by the textbook relations between the angles of the
// reciprocal and the direct cell: cos alpha = (cos beta* cos gamma* - cos alpha*) / (sin beta* sin gamma*).
std::array<double, 3> Direct_Angles(const Engine_State::Phase_Pattern_Record& pp) {
  const auto& v = pp.Slots.Value;
  const double as = std::sqrt(double(v[5])), bs = std::sqrt(double(v[6])), cs = std::sqrt(double(v[7]));
  const double ca = v[8] / (2.0 * bs * cs), cb = v[9] / (2.0 * as * cs), cg = v[10] / (2.0 * as * bs);
  const auto angle = [](double c1, double c2, double c3) {
    return std::acos((c2 * c3 - c1) / std::sqrt((1.0 - c2 * c2) * (1.0 - c3 * c3))) * 180.0 / M_PI;
  };
  return {angle(ca, cb, cg), angle(cb, ca, cg), angle(cg, ca, cb)};
}

}  // namespace

// A held beta of a monoclinic cell: E = 2 cos(beta*) sqrt(A C) with beta* = 180 - beta, so E
// moves by E / 2A with A and by E / 2C with C, and a cycle's shifts of A and C leave beta where
// it was once E is solved again; alpha and gamma (D = F = 0) stay right angles.
TEST(HeldCell, MonoclinicBetaFollowsAAndC) {
  Read_Cell(2, {5.6f, 7.1f, 8.3f, 90.0f, 104.5f, 90.0f}, {false, false, false});
  float beta = 0.0f;
  ASSERT_TRUE(Held_Cell_Value(1, 1, 4, beta));
  EXPECT_EQ(beta, 104.5f);
  auto& v = Phase_Pattern(1, 1).Slots.Value;
  const double A = v[5], C = v[7], E = v[9];
  const auto T = Metric_Term_Dependence(1, 1);
  EXPECT_NEAR(T[4][0], E / (2.0 * A), 1e-6 * std::fabs(E / A));
  EXPECT_NEAR(T[4][2], E / (2.0 * C), 1e-6 * std::fabs(E / C));
  EXPECT_NEAR(T[4][1], 0.0, 1e-9);
  for (std::size_t c = 0; c < 6; ++c) {
    EXPECT_EQ(T[3][c], c == 3 ? 1.0 : 0.0) << c;
    EXPECT_EQ(T[5][c], c == 5 ? 1.0 : 0.0) << c;
  }
  // The derivative of the position of 1 0 1 by A takes E's share: h^2 + hl E / 2A.
  const float hk[6] = {1, 0, 1, 0, 1, 0};
  EXPECT_NEAR(Metric_Term_Factor(1, 1, 0, hk), 1.0 + E / (2.0 * A), 1e-6);

  const float D = v[8], F = v[10];  // zero to the rounding of cos 90 in the cell record
  v[5] *= 1.01f;
  v[7] *= 0.995f;
  Keep_Held_Cell(1, 1);
  const double cos_beta_star = -std::cos(104.5 * M_PI / 180.0);
  EXPECT_NEAR(v[9], 2.0 * cos_beta_star * std::sqrt(double(v[5]) * double(v[7])), 1e-6 * std::fabs(E));
  EXPECT_EQ(v[8], D);
  EXPECT_EQ(v[10], F);
}

// A triclinic cell with alpha held and beta, gamma refined: after every term moves, D is solved
// so that alpha is back on its value, while beta and gamma go where the shifts took them.
TEST(HeldCell, TriclinicAlphaKeptWhileTheOthersMove) {
  Read_Cell(1, Cell_All_Different, {false, true, true});
  float alpha = 0.0f;
  EXPECT_TRUE(Held_Cell_Value(1, 1, 3, alpha));
  EXPECT_FALSE(Held_Cell_Value(1, 1, 4, alpha));
  EXPECT_FALSE(Held_Cell_Value(1, 1, 0, alpha));
  auto& pp = Phase_Pattern(1, 1);
  auto& v = pp.Slots.Value;
  const std::array<float, 6> factor{1.02f, 0.99f, 1.01f, 1.1f, 1.03f, 0.97f};
  for (std::size_t c = 0; c < 6; ++c) v[5 + c] *= factor[c];
  const auto before = Direct_Angles(pp);
  EXPECT_GT(std::fabs(before[0] - 81.0), 0.1);
  Keep_Held_Cell(1, 1);
  const auto after = Direct_Angles(pp);
  EXPECT_NEAR(after[0], 81.0, 1e-4);
  // The dependence is the derivative of the solved D: a small move of A moves D by T[3][0] dA.
  const auto T = Metric_Term_Dependence(1, 1);
  const float D0 = v[8], dA = 1.0e-3f * v[5];
  v[5] += dA;
  Keep_Held_Cell(1, 1);
  EXPECT_NEAR(v[8] - D0, T[3][0] * dA, 3e-3 * std::fabs(T[3][0] * dA));
}

// Nothing is held where the lattice fixes the angles, nor where no term is refined.
TEST(HeldCell, OnlyFreeLatticesWithRefinedTerms) {
  float angle = 0.0f;
  Read_Cell(3, {5.1f, 6.2f, 7.3f, 90.0f, 90.0f, 90.0f}, {false, false, false});
  EXPECT_FALSE(Held_Cell_Value(1, 1, 3, angle));
  Read_Cell(1, Cell_All_Different, {true, true, true});
  EXPECT_FALSE(Held_Cell_Value(1, 1, 3, angle));
  // Monoclinic: the right angles are the lattice's, not held.
  Read_Cell(2, {5.6f, 7.1f, 8.3f, 90.0f, 104.5f, 90.0f}, {false, true, false});
  EXPECT_FALSE(Held_Cell_Value(1, 1, 3, angle));
  EXPECT_FALSE(Held_Cell_Value(1, 1, 4, angle));
}

// A held edge of a monoclinic cell whose beta is refined: a = 1 / (a* sin beta*), so A must
// follow the refined E and C for a to stay.
TEST(HeldCell, MonoclinicEdgeHeldWhileBetaMoves) {
  Read_Cell(2, {5.6f, 7.1f, 8.3f, 90.0f, 104.5f, 90.0f}, {false, true, false}, {true, false, false});
  float a = 0.0f;
  ASSERT_TRUE(Held_Cell_Value(1, 1, 0, a));
  auto& v = Phase_Pattern(1, 1).Slots.Value;
  v[7] *= 1.01f;
  v[9] *= 1.05f;
  Keep_Held_Cell(1, 1);
  const double cos_beta_star = v[9] / (2.0 * std::sqrt(double(v[5]) * double(v[7])));
  const double a_now = 1.0 / (std::sqrt(double(v[5])) * std::sqrt(1.0 - cos_beta_star * cos_beta_star));
  EXPECT_NEAR(a_now, 5.6, 2e-6);
  EXPECT_GT(std::fabs(std::acos(cos_beta_star) * 180.0 / M_PI - 75.5), 0.1);  // beta did move
}

}  // namespace cell_constraints_test

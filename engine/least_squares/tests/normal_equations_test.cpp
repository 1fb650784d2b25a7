// The solution of the normal equations: inversion of an ill-scaled matrix, the condition
// number by hand, the covariance scaling, the two singular ends with their messages, the
// damping of reversing shifts and the dumps of the matrix.
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/tests/test_support.h"
#include "platform/format.h"
#include "platform/threads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace normal_equations_test {

namespace {

using namespace lsq_test;
using Least_Squares::Solution_Outcome;
using Run_Dimensions::NAMPAR;
using Run_Dimensions::RJAC;
using Run_Dimensions::VX;

struct Stop_Call {
  std::string text;
  int flag;
};
std::vector<Stop_Call>& Stops() {
  static std::vector<Stop_Call> s;
  return s;
}
Lines& Messages() {
  static Lines m;
  return m;
}

class Normal_Equations_Test : public Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Stops().clear();
    Messages().clear();
    Run_IO::Stop_Form = [](std::string_view t, int flag) { Stops().push_back({std::string(t), flag}); };
    Run_IO::Message_Value_Form = [](std::string_view t, int i, float, int kind, std::string_view) {
      Messages().push_back(std::string(t) + "|" + std::to_string(i) + "|" + std::to_string(kind));
    };
    Least_Squares::Reset_Prev_Shift(20);
  }
  void TearDown() override {
    Run_IO::Stop_Form = nullptr;
    Run_IO::Message_Value_Form = nullptr;
    Job_Test::TearDown();
  }
  // The upper triangle of a symmetric matrix, as the accumulation leaves it.
  static void Load(const std::vector<std::vector<double>>& m, const std::vector<double>& b) {
    const int n = int(m.size());
    for (int i = 1; i <= n; ++i) {
      VX(i) = float(b[std::size_t(i - 1)]);
      for (int j = 1; j <= n; ++j) RJAC(i, j) = j >= i ? float(m[std::size_t(i - 1)][std::size_t(j - 1)]) : 0.0f;
    }
  }
};

TEST_F(Normal_Equations_Test, InverseOfIllScaledMatrixTimesMatrixIsIdentity) {
  // N = D M D, D from 1e-6 to 1e6; M symmetric with large off-diagonal terms, so that the
  // pivots are not taken in row order.
  const std::vector<double> d = {1e-6, 1e-3, 1.0, 1e3, 1e6};
  const std::vector<std::vector<double>> M = {{1.0, 3.0, 0.5, 0.2, 0.1},
                                              {3.0, 2.0, 4.0, 0.3, 0.2},
                                              {0.5, 4.0, 1.5, 2.5, 0.7},
                                              {0.2, 0.3, 2.5, 3.0, 5.0},
                                              {0.1, 0.2, 0.7, 5.0, 2.0}};
  const int n = 5;
  std::vector<std::vector<double>> N(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) N[i][j] = double(float(d[i] * M[i][j] * d[j]));
  // Right-hand side of the known solution x_i = (i + 1) / d_i.
  std::vector<double> x(n), b(n, 0.0);
  for (int i = 0; i < n; ++i) x[i] = double(i + 1) / d[i];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) b[i] += N[i][j] * x[j];
  Load(N, b);
  const auto r = Least_Squares::Solve_Normal_Equations(n, 0, 1, 0.5f);
  ASSERT_EQ(r.outcome, Solution_Outcome::Solved);
  // (N^-1 N)_ij d_i / d_j is the identity whatever the scales when every element of the
  // inverse is right to its own precision.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += double(RJAC(i + 1, k + 1)) * N[k][j];
      EXPECT_NEAR(s * d[i] / d[j], i == j ? 1.0 : 0.0, 2e-5) << i << "," << j;
    }
    // The inverse comes back symmetric, and the solution is the known one.
    for (int j = 0; j < n; ++j) EXPECT_NEAR(RJAC(i + 1, j + 1), RJAC(j + 1, i + 1), 1e-5 * std::abs(RJAC(i + 1, j + 1)));
    EXPECT_NEAR(VX(i + 1) / x[i], 1.0, 2e-5) << i;
  }
}

// A matrix as a cycle makes it, the sum of the outer products of many derivative vectors, of 23
// parameters (rows updated four at a time, with the tails before and after each pivot column of
// every length): the inverse times the matrix is the identity, and the solution the known one.
TEST_F(Normal_Equations_Test, InverseOfAnAccumulatedMatrixTimesMatrixIsIdentity) {
  const int n = 23;
  Fresh(n);
  Least_Squares::Reset_Prev_Shift(n);
  unsigned seed = 31u;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
  };
  std::vector<std::vector<double>> N(n, std::vector<double>(n, 0.0));
  for (int o = 0; o < 3 * n; ++o) {
    std::vector<double> g(n);
    for (double& v : g) v = next();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) N[i][j] += g[i] * g[j];
  }
  for (auto& row : N)
    for (double& v : row) v = double(float(v));
  std::vector<double> x(n), b(n, 0.0);
  for (int i = 0; i < n; ++i) x[i] = double(i - 11);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) b[i] += N[i][j] * x[j];
  Load(N, b);
  ASSERT_EQ(Least_Squares::Solve_Normal_Equations(n, 0, 1, 0.5f).outcome, Solution_Outcome::Solved);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += double(RJAC(i + 1, k + 1)) * N[k][j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-4) << i << "," << j;
    }
    EXPECT_NEAR(VX(i + 1), x[i], 1e-3) << i;
  }
}

TEST_F(Normal_Equations_Test, TwoByTwoConditionNumberCovarianceAndSolutionByHand) {
  // N = [[4, 1], [1, 3]]: |N| = 5, N^-1 = [[3, -1], [-1, 4]] / 11 with |N^-1| = 5/11, so the
  // condition number is 25/11; b = (1, 2) gives x = (1, 7) / 11.  chi2 2 doubles the inverse.
  Load({{4, 1}, {1, 3}}, {1, 2});
  ASSERT_EQ(Least_Squares::Solve_Normal_Equations(2, 0, 1, 2.0f).outcome, Solution_Outcome::Solved);
  EXPECT_NEAR(Job.Condition_Number, 25.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(RJAC(1, 1), 6.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(RJAC(1, 2), -2.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(RJAC(2, 1), -2.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(RJAC(2, 2), 8.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(VX(1), 1.0f / 11.0f, 1e-7f);
  EXPECT_NEAR(VX(2), 7.0f / 11.0f, 1e-7f);

  // One parameter: the reciprocal, condition number 1; chi2 below 1 leaves the plain inverse.
  Load({{8}}, {2});
  ASSERT_EQ(Least_Squares::Solve_Normal_Equations(1, 0, 2, 0.25f).outcome, Solution_Outcome::Solved);
  EXPECT_EQ(Job.Condition_Number, 1.0f);
  EXPECT_EQ(RJAC(1, 1), 0.125f);
  EXPECT_EQ(VX(1), 0.25f);

  // No parameter: nothing changes.
  Job.Condition_Number = 7.0f;
  RJAC(1, 1) = 3.0f;
  VX(1) = 4.0f;
  ASSERT_EQ(Least_Squares::Solve_Normal_Equations(0, 0, 3, 5.0f).outcome, Solution_Outcome::Solved);
  EXPECT_EQ(Job.Condition_Number, 7.0f);
  EXPECT_EQ(RJAC(1, 1), 3.0f);
  EXPECT_EQ(VX(1), 4.0f);
}

// A step damped to follow the gradient (every diagonal raised by d times itself) is the damped
// solution, but its deviations are those of the matrix undamped: the covariance is the curvature
// of chi2 at the point, which the damping does not change.  Worked by hand, N = [[4, 1], [1, 3]],
// b = (1, 2), chi2 2: the damped matrix [[4 e, 1], [1, 3 e]] with e = 1 + d has determinant
// 12 e^2 - 1 and gives x = (3 e - 2, 8 e - 1) / (12 e^2 - 1); the covariance stays
// 2 N^-1 = [[6, -2], [-2, 8]] / 11 at every damping (the damped inverse gave 6 / 23 at d 1).
TEST_F(Normal_Equations_Test, DampedStepKeepsTheDeviationsOfTheUndampedMatrix) {
  struct Restore_Damping {
    ~Restore_Damping() { Least_Squares::Marquardt_Damping = 0.0f; }
  } restore;
  for (const float d : {0.0f, 1.0f, 100.0f, 1.0e4f}) {
    SCOPED_TRACE(d);
    Least_Squares::Marquardt_Damping = d;
    Load({{4, 1}, {1, 3}}, {1, 2});
    ASSERT_EQ(Least_Squares::Solve_Normal_Equations(2, 0, 1, 2.0f).outcome, Solution_Outcome::Solved);
    const double e = 1.0 + double(d), det = 12.0 * e * e - 1.0;
    EXPECT_NEAR(VX(1), (3.0 * e - 2.0) / det, 1e-6 / e);
    EXPECT_NEAR(VX(2), (8.0 * e - 1.0) / det, 1e-6 / e);
    EXPECT_NEAR(RJAC(1, 1), 6.0f / 11.0f, 1e-6f);
    EXPECT_NEAR(RJAC(1, 2), -2.0f / 11.0f, 1e-6f);
    EXPECT_NEAR(RJAC(2, 1), -2.0f / 11.0f, 1e-6f);
    EXPECT_NEAR(RJAC(2, 2), 8.0f / 11.0f, 1e-6f);
  }
  // One parameter: the step 2 / (8 e), the variance 1 / 8 times the chi2.
  Least_Squares::Marquardt_Damping = 100.0f;
  Load({{8}}, {2});
  ASSERT_EQ(Least_Squares::Solve_Normal_Equations(1, 0, 2, 3.0f).outcome, Solution_Outcome::Solved);
  EXPECT_NEAR(VX(1), 2.0f / 808.0f, 1e-8f);
  EXPECT_FLOAT_EQ(RJAC(1, 1), 3.0f / 8.0f);
}

TEST_F(Normal_Equations_Test, ZeroOrNegativeDiagonalEndsTheCyclesNamingTheParameter) {
  for (const float diagonal : {0.0f, -2.0f, 1.0e-31f}) {
    Stops().clear();
    Messages().clear();
    Load({{4, 1, 0}, {1, 3, 0}, {0, 0, 1}}, {1, 1, 1});
    RJAC(2, 2) = diagonal;
    RJAC(3, 3) = 0.0f;  // only the first is reported
    NAMPAR(2) = "Bover_1_ph1         ";
    const auto r = Least_Squares::Solve_Normal_Equations(3, 0, 1, 1.0f);
    EXPECT_EQ(r.outcome, Solution_Outcome::Zero_Diagonal) << diagonal;
    EXPECT_EQ(r.parameter, 2);
    EXPECT_EQ(Messages(), Lines{" ==> Singular matrix!!, problem with Bover_1_ph1 no.:|2|1"});
    ASSERT_EQ(Stops().size(), 1u);
    EXPECT_EQ(Stops()[0].text, " Singular Matrix!! ");
    EXPECT_EQ(Stops()[0].flag, 0);
  }
  const Lines out = Read(7);
  EXPECT_EQ(std::count(out.begin(), out.end(), " ==> Singular matrix!!, problem with parameter no.:    2 ->Bover_1_ph1"), 3);
  // The cause is said: the parameter has no derivative, or one too small to refine.
  EXPECT_EQ(std::count(out.begin(), out.end(),
                       "  -> Its derivatives are zero or too small to refine (the sum of their weighted squares is below"
                       " 1E-30): no calculated value depends on it, or hardly any"),
            3);
}

// Two parameters with the same derivative (a zero of the pattern and one of the phase) make the
// matrix singular.  The run goes on: their rows are damped, with a line naming them, and the
// shifts are those of the damped equations: the combination the data see (their sum, whose
// equation gives 2 for both together) moves, their difference stays at 0.
TEST_F(Normal_Equations_Test, ParametersThatCannotBeToldApartAreDampedNotStopped) {
  Load({{1, 1}, {1, 1}}, {2, 2});
  NAMPAR(1) = "Zero_pat1";
  NAMPAR(2) = "Zero_ph1_pat1";
  const auto r = Least_Squares::Solve_Normal_Equations(2, 0, 1, 1.0f);
  EXPECT_EQ(r.outcome, Solution_Outcome::Solved);
  const std::string pair =
      " WARNING, Zero_pat1 and Zero_ph1_pat1 cannot be told apart by the data here (correlation 1.00000): their rows "
      "damped in this cycle";
  EXPECT_TRUE(Has(Read(7), pair));
  EXPECT_TRUE(Has(Screen(), pair));
  EXPECT_TRUE(Stops().empty());
  // (1.01 1; 1 1.01) x = (2, 2): x = 2 / 2.01 each.
  EXPECT_NEAR(VX(1), 2.0f / 2.01f, 1e-5f);
  EXPECT_NEAR(VX(2), 2.0f / 2.01f, 1e-5f);
  ASSERT_EQ(Least_Squares::Damped_Pairs().size(), 1u);
  EXPECT_EQ(Least_Squares::Damped_Pairs()[0].first, 1);
  EXPECT_EQ(Least_Squares::Damped_Pairs()[0].second, 2);
  // Opposite derivatives are a pair as well; a pair within the data's reach is left alone.
  Load({{1, -1}, {-1, 1}}, {1, -1});
  EXPECT_EQ(Least_Squares::Solve_Normal_Equations(2, 0, 1, 1.0f).outcome, Solution_Outcome::Solved);
  EXPECT_EQ(Least_Squares::Damped_Pairs().size(), 1u);
  Load({{1, 0.999f}, {0.999f, 1}}, {1, 1});
  EXPECT_EQ(Least_Squares::Solve_Normal_Equations(2, 0, 1, 1.0f).outcome, Solution_Outcome::Solved);
  EXPECT_TRUE(Least_Squares::Damped_Pairs().empty());
  EXPECT_NEAR(VX(1), 1.0f / 1.999f, 1e-4f);
}

// S_L and D_L of one phase (slots 41, 42 of an axial-divergence peak) that act nearly alike
// are damped by the same amount, a hundredth of the larger diagonal, so that the step of the
// combination goes to the width that shows most; undamped (or each row by its own diagonal) it
// went to the one that shows least.  Worked by hand: A = [[1, 9.95], [9.95, 100]] (correlation
// 0.995), b = (1, 10): plain x = (0.5/0.9975, 0.05/0.9975); damped (A + I) x = b,
// x = (1.5, 10.05) / 102.9975.
TEST_F(Normal_Equations_Test, AxialWidthsActingAlikeAreDampedByTheLargerDiagonal) {
  struct Case {
    const char* what;
    int npr, slot2;
    float r12;
    bool damped;
    double x1, x2;
  };
  const Case cases[] = {
      {"alike", 7, 42, 9.95f, true, 1.5 / 102.9975, 10.05 / 102.9975},
      {"alike, Npr 12", 12, 42, 9.95f, true, 1.5 / 102.9975, 10.05 / 102.9975},
      {"told apart", 7, 42, 9.8f, false, (100.0 - 98.0) / 3.96, (10.0 - 9.8) / 3.96},
      {"not the pair", 7, 15, 9.95f, false, 0.5 / 0.9975, 0.05 / 0.9975},
      {"no axial divergence", 5, 42, 9.95f, false, 0.5 / 0.9975, 0.05 / 0.9975},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(20);
    Least_Squares::Reset_Prev_Shift(20);
    Messages().clear();
    Engine_State::Pattern(1).Pattern_Flag = 1;
    auto& pp = Engine_State::Phase_Pattern(1, 1);
    pp.Phase_Contrib = 1;
    pp.Npr = c.npr;
    pp.Slots.Lcode[40] = 1;
    pp.Slots.Mult[40] = 1.0f;
    pp.Slots.Value[40] = 1.0f;  // far from 0: no step held to its size
    pp.Slots.Lcode[std::size_t(c.slot2 - 1)] = 2;
    pp.Slots.Mult[std::size_t(c.slot2 - 1)] = 1.0f;
    pp.Slots.Value[std::size_t(c.slot2 - 1)] = 1.0f;
    NAMPAR(1) = "SL_asym_ph1_pat1";
    NAMPAR(2) = "DL_asym_ph1_pat1";
    Load({{1, c.r12}, {c.r12, 100}}, {1, 10});
    EXPECT_EQ(Least_Squares::Solve_Normal_Equations(2, 0, 1, 1.0f).outcome, Solution_Outcome::Solved);
    EXPECT_EQ(Least_Squares::Damped_Pairs().size(), c.damped ? 1u : 0u);
    EXPECT_EQ(Least_Squares::Step_Constrained(), c.damped);
    EXPECT_EQ(Has(Screen(), " WARNING, SL_asym_ph1_pat1 and DL_asym_ph1_pat1 act nearly alike here (correlation 0.99500): "
                            "their rows damped in this cycle"),
              c.damped);
    EXPECT_NEAR(VX(1), c.x1, 2e-4 * std::fabs(c.x1));
    EXPECT_NEAR(VX(2), c.x2, 2e-4 * std::fabs(c.x2));
  }
}

// That damping is eased tenfold after each full step that lowered chi2 (of a solution it damped)
// and off below a ten-thousandth of the diagonal; a step taken back raises it tenfold (from off,
// to the ten-thousandth), once until the next easing.  Derivatives alike to the rounding are
// damped whole whatever it is.  At a point whose shifts are small it is eased (the run goes on),
// unless raised since the last easing.  Worked by hand with A = [[1, 9.95], [9.95, 100]], b =
// (1, 10) and the damping d a fraction of 100: (A + 100 d I) x = b.
TEST_F(Normal_Equations_Test, AlikeAxialWidthsAreDampedLessAfterEachStepThatLowersChi2) {
  struct Case {
    const char* what;
    int eased;
    bool raised;
    float r12;  // of the last matrix, whose diagonal is 1 and 100
    bool line, eases_at_convergence;
    double x1, x2;
  };
  const Case cases[] = {
      {"whole", 0, false, 9.95f, true, true, 1.5 / 102.9975, 10.05 / 102.9975},
      {"eased once: a thousandth", 1, false, 9.95f, true, true, 0.6 / 11.1075, 1.05 / 11.1075},
      {"eased twice: a ten-thousandth", 2, false, 9.95f, true, true, 0.51 / 2.0076, 0.15 / 2.0076},
      {"eased three times: off", 3, false, 9.95f, false, false, 0.5 / 0.9975, 0.05 / 0.9975},
      {"off, then a step taken back", 3, true, 9.95f, true, false, 0.51 / 2.0076, 0.15 / 2.0076},
      {"once, then a step taken back: whole", 1, true, 9.95f, true, false, 1.5 / 102.9975, 10.05 / 102.9975},
      // (A + I) x = b with A12 = 10: x = (1, 10) / 102.
      {"alike to the rounding, eased off: whole", 3, false, 10.0f, true, false, 1.0 / 102.0, 10.0 / 102.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(20);
    Least_Squares::Reset_Prev_Shift(20);
    Least_Squares::Restore_Axial_Width_Damping();
    Engine_State::Pattern(1).Pattern_Flag = 1;
    auto& pp = Engine_State::Phase_Pattern(1, 1);
    pp.Phase_Contrib = 1;
    pp.Npr = 7;
    for (std::size_t s : {40u, 41u}) {
      pp.Slots.Lcode[s] = int(s) - 39;
      pp.Slots.Mult[s] = 1.0f;
      pp.Slots.Value[s] = 1.0f;
    }
    NAMPAR(1) = "SL_asym_ph1_pat1";
    NAMPAR(2) = "DL_asym_ph1_pat1";
    for (int k = 0; k < c.eased; ++k) {
      Load({{1, 9.95f}, {9.95f, 100}}, {1, 10});
      ASSERT_EQ(Least_Squares::Solve_Normal_Equations(2, 0, 1, 1.0f).outcome, Solution_Outcome::Solved);
      Least_Squares::Ease_Axial_Width_Damping(false);
    }
    if (c.raised) Least_Squares::Raise_Axial_Width_Damping();
    Messages().clear();
    Screen().clear();
    Load({{1, c.r12}, {c.r12, 100}}, {1, 10});
    EXPECT_EQ(Least_Squares::Solve_Normal_Equations(2, 0, 1, 1.0f).outcome, Solution_Outcome::Solved);
    // Eased or not, the pair's step is not the plain one.
    EXPECT_EQ(Least_Squares::Damped_Pairs().size(), 1u);
    EXPECT_TRUE(Least_Squares::Step_Constrained());
    bool said = false;
    for (const std::string& l : Screen()) said = said || l.find("SL_asym_ph1_pat1 and DL_asym_ph1_pat1 act nearly alike here") != std::string::npos;
    EXPECT_EQ(said, c.line);
    EXPECT_NEAR(VX(1), c.x1, 2e-4 * std::fabs(c.x1));
    EXPECT_NEAR(VX(2), c.x2, 2e-4 * std::fabs(c.x2));
    EXPECT_EQ(Least_Squares::Ease_Axial_Width_Damping(true), c.eases_at_convergence);
  }
  Least_Squares::Restore_Axial_Width_Damping();
}

// Three parameters dependent together, no two of them alike (the third the sum of the others):
// every row is damped once and the cycle goes on.
TEST_F(Normal_Equations_Test, DependentSetWithoutAPairIsDampedWhole) {
  Load({{1, 0, 1}, {0, 1, 1}, {1, 1, 2}}, {1, 1, 2});
  const auto r = Least_Squares::Solve_Normal_Equations(3, 0, 1, 1.0f);
  EXPECT_EQ(r.outcome, Solution_Outcome::Solved);
  EXPECT_TRUE(Has(Screen(), " WARNING, the normal matrix is singular: every row damped in this cycle"));
  EXPECT_TRUE(Stops().empty());
}

TEST_F(Normal_Equations_Test, DampingHalvesLargeReversalsOnly) {
  struct Case {
    float shift, previous, damped, kept;
  };
  const std::vector<Case> cases = {
      {1.0f, 0.0f, 1.0f, 1.0f},      // no accepted shift yet: accepted whatever its sign
      {-1.0f, 0.0f, -1.0f, -1.0f},   //
      {3.0f, 1.0f, 3.0f, 3.0f},      // same direction
      {-1.0f, 2.0f, -1.0f, -1.0f},   // reversal below 0.75 of the last one
      {-1.5f, 2.0f, -0.75f, 2.0f},   // reversal of exactly 0.75: halved, the last one kept
      {2.0f, -2.0f, 1.0f, -2.0f},    //
      {0.0f, -1.0f, 0.0f, 0.0f},     // 0 counts as positive but is small
      {-4.0f, -1.0f, -4.0f, -4.0f},  //
  };
  const int n = int(cases.size());
  for (int i = 1; i <= n; ++i) {
    VX(i) = cases[std::size_t(i - 1)].shift;
    Least_Squares::Prev_Shift(i) = cases[std::size_t(i - 1)].previous;
  }
  Least_Squares::Damp_Oscillating_Shifts(n);
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(VX(i), cases[std::size_t(i - 1)].damped) << i;
    EXPECT_EQ(Least_Squares::Prev_Shift(i), cases[std::size_t(i - 1)].kept) << i;
  }
  // A negative shift of a parameter with none accepted is not halved cycle after cycle.
  Least_Squares::Reset_Prev_Shift(1);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    VX(1) = -1.0f;
    Least_Squares::Damp_Oscillating_Shifts(1);
    EXPECT_EQ(VX(1), -1.0f) << cycle;
  }
}

TEST_F(Normal_Equations_Test, DumpsOfMatrixAndDiagonal) {
  Load({{4, 1}, {1, 3}}, {1, 2});
  Least_Squares::Dump_Normal_Matrix_Before_Restraints(2, 2, 1);  // not asked: nothing
  Least_Squares::Dump_Normal_Matrix_Before_Restraints(2, 3, 1);
  ASSERT_EQ(Least_Squares::Solve_Normal_Equations(2, 3, 1, 1.0f).outcome, Solution_Outcome::Solved);
  // The before-inversion rows still show the lower triangle as accumulated (0).
  const Lines expected = {
      "",
      " => LSQ matrix and vector before applying restraints and inversion at cycle:    1",
      "",
      "  4.00      1.00          1.00    ",
      "  0.00      3.00          2.00    ",
      "",
      " => LSQ matrix and vector before inversion at cycle:    1",
      "",
      "  4.00      1.00          1.00    ",
      "  0.00      3.00          2.00    ",
  };
  EXPECT_EQ(Read(7), expected);
}

TEST_F(Normal_Equations_Test, DiagonalDumpHasEightEntriesALine) {
  for (int i = 1; i <= 9; ++i) RJAC(i, i) = float(i);
  ASSERT_EQ(Least_Squares::Solve_Normal_Equations(9, 2, 12, 1.0f).outcome, Solution_Outcome::Solved);
  const Lines diagonal = {
      "",
      " => Diagonal of LSQ matrix before inversion at cycle:   12",
      "",
      "  1:  1.0      2:  2.0      3:  3.0      4:  4.0      5:  5.0      6:  6.0      7:  7.0      8:  8.0    ",
      "  9:  9.0    ",
  };
  EXPECT_EQ(Read(7), diagonal);
}

TEST_F(Normal_Equations_Test, RowFormatHoldsCountsAbove999) {
  EXPECT_EQ(Least_Squares::Matrix_Row_Format(7), "(  7g10.3,g14.3)");
  EXPECT_EQ(Least_Squares::Matrix_Row_Format(999), "(999g10.3,g14.3)");
  EXPECT_EQ(Least_Squares::Matrix_Row_Format(1234), "(1234g10.3,g14.3)");
  // A row of 1001 values and the vector element is one line.
  const std::vector<float> row(1001, 2.0f);
  const std::string line = platform::Format(Least_Squares::Matrix_Row_Format(1001), row, 1.0f);
  EXPECT_EQ(line.size(), 1001u * 10u + 14u);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.substr(line.size() - 14), "      1.00    ");
}


// Gauss-Jordan elimination with implicit row scaling and partial pivoting written plainly, one
// row after the other: the inverse, the solution and the condition number any thread count must
// give to the bit.  swaps counts the pivots taken from another row than the step's own.
struct Plain_Inverse {
  bool solved = false;
  std::vector<float> inverse, solution;
  float condition = 0.0f;
  int swaps = 0;
};
Plain_Inverse Plain_Gauss_Jordan(const std::vector<float>& m, const std::vector<float>& v, int n) {
  Plain_Inverse out;
  std::vector<double> a(std::size_t(n) * std::size_t(n), 0.0), b(std::size_t(n), 0.0), s(std::size_t(n), 0.0);
  std::vector<int> p(std::size_t(n), 0);
  const auto A = [&](int i, int j) -> double& { return a[std::size_t(i) * n + std::size_t(j)]; };
  float norm = 0.0f;
  for (int i = 0; i < n; ++i) {
    b[std::size_t(i)] = v[std::size_t(i)];
    double big = 0.0, row_sum = 0.0;
    for (int j = 0; j < n; ++j) {
      A(i, j) = m[std::size_t(i) * n + std::size_t(j)];
      big = std::max(big, std::abs(A(i, j)));
      row_sum += std::abs(A(i, j));
    }
    if (row_sum > double(norm)) norm = float(row_sum);
    s[std::size_t(i)] = big;
    p[std::size_t(i)] = i;
    b[std::size_t(i)] /= big;
    for (int j = 0; j < n; ++j) A(i, j) /= big;
  }
  for (int k = 0; k < n; ++k) {
    float largest = 0.0f;
    int row = k;
    for (int r = k; r < n; ++r) {
      const double x = std::abs(A(p[std::size_t(r)], k));
      if (x > double(largest)) {
        largest = float(x);
        row = r;
      }
    }
    out.swaps += row != k;
    std::swap(p[std::size_t(row)], p[std::size_t(k)]);
    const int pk = p[std::size_t(k)];
    const double q = A(pk, k);
    if (std::abs(q) < 1.0e-40) return out;
    A(pk, k) = 1.0 / q;
    b[std::size_t(pk)] /= q;
    for (int j = 0; j < n; ++j)
      if (j != k) A(pk, j) /= q;
    for (int r = 0; r < n; ++r) {
      if (r == k) continue;
      const int pr = p[std::size_t(r)];
      const double f = A(pr, k);
      b[std::size_t(pr)] -= b[std::size_t(pk)] * f;
      A(pr, k) = -f / q;
      for (int j = 0; j < n; ++j)
        if (j != k) A(pr, j) -= A(pk, j) * f;
    }
  }
  out.solved = true;
  out.inverse.assign(std::size_t(n) * n, 0.0f);
  float inverse_norm = 0.0f;
  for (int i = 0; i < n; ++i) {
    out.solution.push_back(float(b[std::size_t(p[std::size_t(i)])]));
    for (int k = 0; k < n; ++k)
      out.inverse[std::size_t(i) * n + std::size_t(p[std::size_t(k)])] =
          float(A(p[std::size_t(i)], k) / s[std::size_t(p[std::size_t(k)])]);
  }
  for (int i = 0; i < n; ++i) {
    float row_sum = 0.0f;
    for (int j = 0; j < n; ++j) row_sum += std::abs(out.inverse[std::size_t(i) * n + std::size_t(j)]);
    inverse_norm = std::max(inverse_norm, row_sum);
  }
  out.condition = norm * inverse_norm;
  return out;
}

// Matrices around the size from which the elimination is shared over the threads and well
// above it: an accumulated normal matrix (symmetric, positive definite), one whose small
// diagonal makes most steps take their pivot from another row, and a singular one (two equal
// rows) that fails at the same step.  At 1, 2, 3 and 8 threads the inverse, the solution and
// the condition number are the plain elimination's to the bit; a failure leaves the matrix and
// the vector as they were.
TEST_F(Normal_Equations_Test, InverseIsThePlainEliminationsToTheBitOnAnyThreadCount) {
  enum class Kind { Accumulated, Small_Diagonal, Two_Equal_Rows };
  struct Case {
    int n;
    Kind kind;
  };
  const int t = Least_Squares::Parallel_Inversion_Size;
  const Case cases[] = {{t - 1, Kind::Accumulated},     {t, Kind::Accumulated},       {217, Kind::Accumulated},
                        {218, Kind::Accumulated},       {300, Kind::Accumulated},     {t, Kind::Small_Diagonal},
                        {218, Kind::Small_Diagonal},    {218, Kind::Two_Equal_Rows},  {t - 1, Kind::Two_Equal_Rows}};
  for (const Case& c : cases) {
    const int n = c.n;
    Fresh(n);
    unsigned seed = 17u + unsigned(n);
    const auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return double((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
    };
    std::vector<double> m(std::size_t(n) * n, 0.0);
    if (c.kind == Kind::Accumulated) {
      std::vector<double> g(std::size_t(n), 0.0);
      for (int o = 0; o < 3 * n; ++o) {
        for (double& x : g) x = next();
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) m[std::size_t(i) * n + std::size_t(j)] += g[std::size_t(i)] * g[std::size_t(j)];
      }
    } else {
      for (double& x : m) x = next();
      for (int i = 0; i < n; ++i) m[std::size_t(i) * n + std::size_t(i)] *= 0.01;
    }
    if (c.kind == Kind::Two_Equal_Rows) {
      // Row 1 takes the first pivot (1 once scaled): row 2, equal to it, is then exactly 0.
      m[0] = 10.0;
      for (int j = 0; j < n; ++j) m[std::size_t(n) + std::size_t(j)] = m[std::size_t(j)];
    }
    std::vector<float> mf(m.size(), 0.0f), vf(std::size_t(n), 0.0f);
    for (std::size_t k = 0; k < m.size(); ++k) mf[k] = float(m[k]);
    for (int i = 0; i < n; ++i) vf[std::size_t(i)] = float(i - n / 2) * 0.25f;
    const Plain_Inverse plain = Plain_Gauss_Jordan(mf, vf, n);
    EXPECT_EQ(plain.solved, c.kind != Kind::Two_Equal_Rows) << n;
    if (c.kind == Kind::Small_Diagonal) {
      EXPECT_GT(plain.swaps, n / 2) << n;
    }
    for (int threads : {1, 2, 3, 8}) {
      platform::Set_Thread_Count(threads);
      for (int i = 1; i <= n; ++i) {
        VX(i) = vf[std::size_t(i - 1)];
        for (int j = 1; j <= n; ++j) RJAC(i, j) = mf[std::size_t(i - 1) * n + std::size_t(j - 1)];
      }
      Job.Condition_Number = -1.0f;
      const bool solved = Least_Squares::Invert_Normal_Matrix(n);
      ASSERT_EQ(solved, plain.solved) << n << " on " << threads;
      const std::vector<float>& want_m = solved ? plain.inverse : mf;
      const std::vector<float>& want_v = solved ? plain.solution : vf;
      int differ = 0;
      for (int i = 1; i <= n; ++i) {
        differ += std::memcmp(&VX(i), &want_v[std::size_t(i - 1)], sizeof(float)) != 0;
        for (int j = 1; j <= n; ++j)
          differ += std::memcmp(&RJAC(i, j), &want_m[std::size_t(i - 1) * n + std::size_t(j - 1)], sizeof(float)) != 0;
      }
      EXPECT_EQ(differ, 0) << n << " on " << threads;
      EXPECT_EQ(Job.Condition_Number, solved ? plain.condition : -1.0f) << n << " on " << threads;
    }
  }
  platform::Set_Thread_Count(1);
}

}  // namespace

}  // namespace normal_equations_test

// Soft constraints in a monoclinic cell: the terms of a distance, an angle and a moment
// constraint against derivatives of independent Cartesian formulas, a constraint-only step
// that meets the target to first order, the constraints that cannot be applied, the listing.
#include "engine/least_squares/Least_Squares.h"
#include "engine/least_squares/tests/test_support.h"

#include <cmath>
#include <functional>

namespace soft_constraints_test {

namespace {

using namespace Run_Dimensions;
using Engine_State::Angle_Constraint;
using Engine_State::Distance_Constraint;
using V = std::array<double, 3>;
using lsq_test::Job;

// These repeat in double precision the cell that SetUp passes to Cell(); change both together, or
// the reference formulas below describe another lattice than the code under test.
constexpr double A = 5.0, B = 6.0, C = 7.0, Beta = 100.0;
// Radians per degree: multiplying converts Beta for cos and sin, dividing turns an acos result
// into degrees.
constexpr double Rad = 3.141592653589793 / 180.0;

// Cartesian coordinates in the monoclinic cell (x along a, y along b).
V Cart(const V& f) {
  // c lies in the x-z plane at Beta from a. With Beta = 100 its cosine is negative, so a step
  // along c also lowers x.
  return {A * f[0] + C * std::cos(Beta * Rad) * f[2], B * f[1], C * std::sin(Beta * Rad) * f[2]};
}
double Norm(const V& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
V Minus(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The operators used below, written out: code -3 is (x, -y, z), +3 is (-x, y, -z), -1 is
// (-x, -y, -z).
V Op(int code, const V& x, const V& t) {
  // A code not listed here leaves the rotation as the identity. The translation is added after the
  // rotation: code 3 with t = (1, 0, 1) takes (0.25, 0.10, 0.20) to (0.75, 0.10, 0.80).
  V r = x;
  if (code == -3) r = {x[0], -x[1], x[2]};
  if (code == 3) r = {-x[0], x[1], -x[2]};
  if (code == -1) r = {-x[0], -x[1], -x[2]};
  return {r[0] + t[0], r[1] + t[1], r[2] + t[2]};
}

// Central-difference gradient of f with respect to the three coordinates of one atom.
V Gradient(const std::function<double(const V&)>& f, const V& x) {
  V g{};
  // The step is in fractional units, so the gradient is per unit of the stored coordinate. The
  // truncation error goes as h squared, and in double precision the rounding error stays far below
  // the tolerances of Check_Block.
  const double h = 1e-6;
  for (int k = 0; k < 3; ++k) {
    V p = x, m = x;
    p[std::size_t(k)] += h;
    m[std::size_t(k)] -= h;
    g[std::size_t(k)] = (f(p) - f(m)) / (2 * h);
  }
  return g;
}

// Reads the stored floats afresh at each call, so a distance or angle computed after a step sees
// the moved atom.
V Pos(int n) {
  const auto& v = lsq_test::Atom(n).Slots.Value;
  return {v[0], v[1], v[2]};
}

class Soft_Constraints : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Cell(5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f);
    // Twelve parameters cover the highest code in these tests, the 10 to 12 of the moment
    // components.
    Job.N_Refined_Par = 12;
  }
  // Adds a distance constraint to phase 1. An atom index of 0 stands for an unresolved atom; the
  // max() lets an a1 of 0 borrow the label of atom 1. Dis is set from the vector size so that
  // count and list agree.
  static void Distance(int a1, int a2, int code, std::array<float, 3> t, float target, float sigma) {
    auto& ph = lsq_test::Phase(1);
    Distance_Constraint c;
    c.Labels = {lsq_test::Atom(std::max(a1, 1)).Atom_Label, "Fe2"};
    c.Atoms = {a1, a2};
    c.Sym_Op = code;
    c.Translation = t;
    c.Distance = target;
    c.Sigma = sigma;
    ph.Distance_Constraints.push_back(c);
    ph.Dis = int(ph.Distance_Constraints.size());
  }
  // Compares one atom's part of the normal equations with w * diff * gi in VX and w * gi * gj in
  // RJAC, where diff is target minus calculated. Each g is scaled by its slot multiplier, since a
  // parameter shift p moves the value by mult * p. The three codes must be distinct and used by no
  // other term, or sums would be compared with single products.
  static void Check_Block(int n, const V& g, const std::array<int, 3>& codes, const std::array<double, 3>& mults,
                          double w, double diff) {
    for (int i = 0; i < 3; ++i) {
      const double gi = mults[std::size_t(i)] * g[std::size_t(i)];
      // The second part of the tolerance does not shrink with gi, so a derivative near zero is not
      // held to a vanishing error.
      EXPECT_NEAR(VX(codes[std::size_t(i)]), w * diff * gi, 1e-4 * std::fabs(w * diff * gi) + 1e-5 * std::fabs(w * diff)) << "atom " << n << " value " << i;
      for (int j = 0; j < 3; ++j) {
        const double gj = mults[std::size_t(j)] * g[std::size_t(j)];
        EXPECT_NEAR(RJAC(codes[std::size_t(i)], codes[std::size_t(j)]), w * gi * gj, 1e-4 * std::fabs(w * gi * gj) + 1e-5 * w);
      }
    }
  }
};

TEST_F(Soft_Constraints, DistanceTermsAreOneAtomBlocksOfTheGradient) {
  const int a1 = Put("O1", {0.10f, 0.20f, 0.30f}, {1, 2, 3});
  // Multipliers other than 1, one of them negative, show that the chain rule enters both VX and
  // RJAC, sign included.
  const int a2 = Put("Fe2", {0.15f, 0.35f, 0.40f}, {4, 5, 6}, {1.0f, 0.5f, -1.0f});
  const V t = {0, 1, 0};
  Distance(a1, a2, -3, {0.0f, 1.0f, 0.0f}, 2.9f, 0.02f);
  const float chi2 = 2.0f;
  Least_Squares::Apply_Soft_Constraints(chi2);

  // The image of atom 2 is (0.15, 0.65, 0.40), which gives d of about 2.790 and a diff of about
  // 0.110.
  auto dist = [&](const V& x1, const V& x2) { return Norm(Cart(Minus(x1, Op(-3, x2, t)))); };
  const double d = dist(Pos(a1), Pos(a2));
  const auto& c = lsq_test::Phase(1).Distance_Constraints[0];
  EXPECT_NEAR(c.Calculated, d, 1e-5);
  // The weight is chi2 / sigma squared, here 2 / 0.0004 = 5000. With a single constraint the
  // expected Mean is therefore 5000 * 0.110 squared, about 61.
  const double w = 2.0 / (0.02 * 0.02), diff = 2.9 - d;
  Check_Block(a1, Gradient([&](const V& x) { return dist(x, Pos(a2)); }, Pos(a1)), {1, 2, 3}, {1, 1, 1}, w, diff);
  Check_Block(a2, Gradient([&](const V& x) { return dist(Pos(a1), x); }, Pos(a2)), {4, 5, 6}, {1, 0.5, -1}, w, diff);
  for (int i = 1; i <= 3; ++i)
    for (int j = 4; j <= 6; ++j) EXPECT_EQ(RJAC(i, j), 0.0f) << "no terms between two atoms";
  const auto& st = lsq_test::Phase(1).Restraint_Stats[0];
  EXPECT_EQ(st.Applied, 1);
  EXPECT_NEAR(st.Mean, w * diff * diff, 1e-3 * w * diff * diff);
  EXPECT_NEAR(st.Rms, std::fabs(diff), 1e-5);
}

TEST_F(Soft_Constraints, AngleTermsAreInDegreesLikeTheResidual) {
  const int a1 = Put("O1", {0.10f, 0.20f, 0.30f}, {1, 2, 3});
  const int a2 = Put("Fe2", {0.25f, 0.10f, 0.20f}, {4, 5, 6});
  const int a3 = Put("O3", {0.30f, 0.40f, 0.10f}, {7, 8, 9}, {2.0f, 1.0f, 1.0f});
  const V t2 = {1, 0, 1}, t3 = {1, 1, 1};
  // The angle is at atom 2. Its image p2 enters both bond vectors, so moving that atom changes
  // both arms; atom 1 is used without an operator.
  auto angle = [&](const V& x1, const V& x2, const V& x3) {
    const V p2 = Op(3, x2, t2), b1 = Cart(Minus(x1, p2)), b2 = Cart(Minus(Op(-1, x3, t3), p2));
    return std::acos((b1[0] * b2[0] + b1[1] * b2[1] + b1[2] * b2[2]) / (Norm(b1) * Norm(b2))) / Rad;
  };
  const double a0 = angle(Pos(a1), Pos(a2), Pos(a3));
  Angle_Constraint c;
  c.Labels = {"O1", "Fe2", "O3"};
  c.Atoms = {a1, a2, a3};
  c.Sym_Op = {3, -1};
  c.Translation = {{{1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}}};
  // The target is 2 degrees above the present angle, so the residual is not zero and VX has
  // something to show. With sigma 1 and chi2 1 the weight is 1.
  c.Angle = float(a0 + 2.0);
  c.Sigma = 1.0f;
  lsq_test::Phase(1).Angle_Constraints.push_back(c);
  lsq_test::Phase(1).Ang = 1;
  Least_Squares::Apply_Soft_Constraints(1.0f);

  EXPECT_NEAR(lsq_test::Phase(1).Angle_Constraints[0].Calculated, a0, 1e-3);
  // Taken back from the stored float and not written as 2.0, because the conversion rounds the
  // target.
  const double diff = double(c.Angle) - a0;
  Check_Block(a1, Gradient([&](const V& x) { return angle(x, Pos(a2), Pos(a3)); }, Pos(a1)), {1, 2, 3}, {1, 1, 1}, 1.0, diff);
  Check_Block(a2, Gradient([&](const V& x) { return angle(Pos(a1), x, Pos(a3)); }, Pos(a2)), {4, 5, 6}, {1, 1, 1}, 1.0, diff);
  Check_Block(a3, Gradient([&](const V& x) { return angle(Pos(a1), Pos(a2), x); }, Pos(a3)), {7, 8, 9}, {2, 1, 1}, 1.0, diff);
}

// One refined coordinate and one constraint: the Gauss-Newton step VX/RJAC moves the value so
// that the restrained quantity meets its target to first order.
TEST_F(Soft_Constraints, ConstraintOnlyStepMeetsTheTarget) {
  Job.N_Refined_Par = 1;
  const int a1 = Put("O1", {0.10f, 0.20f, 0.30f}, {1, 0, 0});
  const int a2 = Put("Fe2", {0.35f, 0.25f, 0.45f});
  const int a3 = Put("O3", {0.20f, 0.50f, 0.10f});
  auto dist = [&]() { return Norm(Cart(Minus(Pos(a1), Pos(a2)))); };
  auto angle = [&]() {
    const V b1 = Cart(Minus(Pos(a1), Pos(a2))), b2 = Cart(Minus(Pos(a3), Pos(a2)));
    return std::acos((b1[0] * b2[0] + b1[1] * b2[1] + b1[2] * b2[2]) / (Norm(b1) * Norm(b2))) / Rad;
  };
  // Both arrays are cleared first so that no terms of an earlier step enter the quotient. VX /
  // RJAC is (w * diff * g) / (w * g * g) = diff / g, so the weight cancels and sigma does not
  // affect the step.
  auto step = [&] {
    RJAC.fill(0.0f);
    VX.fill(0.0f);
    Least_Squares::Apply_Soft_Constraints(1.0f);
    lsq_test::Atom(a1).Slots.Value[0] += VX(1) / RJAC(1, 1);
  };

  const double d0 = dist(), target_d = d0 + 0.05;
  Distance(a1, a2, 1, {0.0f, 0.0f, 0.0f}, float(target_d), 0.01f);
  step();
  EXPECT_LT(std::fabs(dist() - target_d), 0.02 * 0.05);

  // The distance constraint and its count go together, leaving the angle alone to determine the
  // second step. The starting angle is measured after this, from the atom as already moved.
  lsq_test::Phase(1).Distance_Constraints.clear();
  lsq_test::Phase(1).Dis = 0;
  const double a0 = angle(), target_a = a0 - 1.5;
  Angle_Constraint c;
  c.Atoms = {a1, a2, a3};
  c.Sym_Op = {1, 1};
  c.Angle = float(target_a);
  c.Sigma = 0.5f;
  lsq_test::Phase(1).Angle_Constraints = {c};
  lsq_test::Phase(1).Ang = 1;
  step();
  // What is left is second order: a step in radians would leave most of the 1.5 degrees.
  EXPECT_LT(std::fabs(angle() - target_a), 0.05 * 1.5);
}

TEST_F(Soft_Constraints, MomentTermsOfComponentsAndOfAMagnitude) {
  auto& ph = lsq_test::Phase(1);
  ph.Jbt = 1;
  const int a = Put("Fe1", {0.0f, 0.0f, 0.0f});
  auto& s = lsq_test::Atom(a).Slots;
  lsq_test::Atom(a).Mag = 1;
  const V m = {1.5, 0.5, 2.0};
  for (int k = 0; k < 3; ++k) {
    // The moment components sit in slots 5 to 7, after the coordinates in slots 0 to 2.
    s.Value[std::size_t(5 + k)] = float(m[std::size_t(k)]);
    s.Lcode[std::size_t(5 + k)] = 10 + k;
    s.Mult[std::size_t(5 + k)] = 1.0f;
  }
  ph.Moment_Constraints = {{"Fe1", 3.0f, 0.1f}};
  ph.Mom = 1;
  // Components along the unit cell axes: c-hat = (cos beta, 0, sin beta).
  auto magnitude = [](const V& x) {
    // The components are already lengths along unit axes, so A, B and C do not enter as they do in
    // Cart. For (1.5, 0.5, 2.0) the magnitude is about 2.336, not the 2.55 of orthogonal axes.
    const V v = {x[0] + x[2] * std::cos(Beta * Rad), x[1], x[2] * std::sin(Beta * Rad)};
    return Norm(v);
  };
  Least_Squares::Apply_Soft_Constraints(1.0f);
  Check_Block(a, Gradient(magnitude, m), {10, 11, 12}, {1, 1, 1}, 100.0, 3.0 - magnitude(m));
  EXPECT_EQ(ph.Restraint_Stats[2].Applied, 1);

  // Moments given as a magnitude: the first value alone, derivative 1.
  RJAC.fill(0.0f);
  VX.fill(0.0f);
  ph.Jbt = -1;
  s.Mult[5] = 0.5f;
  Least_Squares::Apply_Soft_Constraints(1.0f);
  // With the value 1.5, target 3.0 and multiplier 0.5 this is 100 * 1.5 * 0.5 = 75, and RJAC is
  // 100 * 0.5 squared = 25. Slot 6 still carries code 11, yet must contribute nothing.
  EXPECT_NEAR(VX(10), 100.0 * (3.0 - 1.5) * 0.5, 1e-3);
  EXPECT_NEAR(RJAC(10, 10), 100.0 * 0.25, 1e-3);
  EXPECT_EQ(VX(11), 0.0f);
}

TEST_F(Soft_Constraints, UnresolvedAtomsAndCodesWithoutRotationAreNotApplied) {
  const int a1 = Put("O1", {0.1f, 0.2f, 0.3f}, {1, 2, 3});
  const int a2 = Put("Fe2", {0.2f, 0.2f, 0.3f}, {4, 5, 6});
  // Three reasons for refusal in turn: an atom index of 0, code 37 and code 0. The atoms are 0.5
  // apart against a target of 2.0, so a term applied by mistake would show in VX.
  Distance(a1, 0, 1, {}, 2.0f, 0.01f);
  Distance(a1, a2, 37, {}, 2.0f, 0.01f);
  Distance(a1, a2, 0, {}, 2.0f, 0.01f);
  Least_Squares::Apply_Soft_Constraints(1.0f);
  EXPECT_EQ(lsq_test::Screen(), (lsq_test::Lines{" => Warning distance constraint:   1 not applied!",
                                                  " => Warning distance constraint:   2 not applied!",
                                                  " => Warning distance constraint:   3 not applied!"}));
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(VX(n), 0.0f);
  const auto& st = lsq_test::Phase(1).Restraint_Stats[0];
  // With nothing applied the averages must be plain zeros; a division by the count would give NaN,
  // which fails these comparisons.
  EXPECT_EQ(st.Applied, 0);
  EXPECT_EQ(st.Mean, 0.0f);
  EXPECT_EQ(st.Rms, 0.0f);
}

TEST_F(Soft_Constraints, OperatorTableMovesPositionsAsWritten) {
  const std::array<float, 3> x = {0.1f, 0.2f, 0.3f}, t = {1.0f, 0.0f, 0.0f};
  struct Case {
    int code;
    std::array<float, 3> moved;
  };
  // The three coordinates differ so that a permutation can be told from its inverse: code 5 gives
  // (z, x, y) + t = (1.3, 0.1, 0.2), while (y, z, x) + t would be (1.2, 0.3, 0.1).
  for (const Case& c : {Case{1, {1.1f, 0.2f, 0.3f}}, Case{-1, {0.9f, -0.2f, -0.3f}}, Case{2, {0.9f, -0.2f, 0.3f}},
                        Case{5, {1.3f, 0.1f, 0.2f}}, Case{26, {0.8f, -0.1f, 0.3f}}, Case{-36, {0.9f, 0.1f, 0.3f}}}) {
    const auto p = Least_Squares::Restraint_Position(c.code, x, t);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[std::size_t(k)], c.moved[std::size_t(k)], 1e-6f) << "code " << c.code;
  }
}

TEST_F(Soft_Constraints, ListingBlocks) {
  auto& ph = lsq_test::Phase(1);
  Distance_Constraint d;
  d.Labels = {"O1", "Fe2"};
  d.Distance = 2.75f;
  d.Sigma = 0.125f;
  d.Calculated = 2.5f;
  ph.Distance_Constraints = {d};
  ph.Dis = 1;
  Angle_Constraint a;
  a.Labels = {"O1", "Fe2", "O3"};
  a.Angle = 109.5f;
  a.Sigma = 0.5f;
  a.Calculated = 108.25f;
  ph.Angle_Constraints = {a};
  ph.Ang = 1;
  // The statistics are filled in by hand, as applied count, mean and rms, so the listing is tested
  // without running the constraints.
  ph.Restraint_Stats[0] = {1, 12.5f, 0.05f};
  ph.Restraint_Stats[1] = {1, 6.25f, 1.25f};
  Job.Global_Chi2_Bragg = 2.0f;
  Job.Weighted_Residual_Sum = 100.0f;
  Least_Squares::Write_Distance_Restraints(1, true, false);
  Least_Squares::Write_Angle_Restraints(1, false, true);
  // Diff/sigma is (2.75 - 2.5) / 0.125 = 2, SM is 2 * 12.5 = 25 and SM/S2 is 25 / 100 = 0.25.
  // Whole lines are compared, so trailing blanks count.
  EXPECT_EQ(Read(7), (lsq_test::Lines{"",
                                      " => Distance  restraints:      Dobs     Dcalc  diff/sigma",
                                      "",
                                      "    (O1     - Fe2   ):          2.75000   2.50000     2.00000",
                                      "",
                                      " => Restraints(dist):",
                                      "         Sum{W(Dobs-Dcal)**2}/  1 =    12.5         SM/S2 =     0.25000",
                                      "    SM= Chi2*Sum{W(Dobs-Dcal)**2} =    25.0    ",
                                      "    S2=      Sum{w(yobs-ycal)**2} =    100.    ",
                                      "   Rms=Sqrt{Sum[Dobs-Dcal]**2/  1}=    0.0500"}));
  // Here diff/sigma is (109.5 - 108.25) / 0.5 = 2.5 and SM is 2 * 6.25 = 12.5. The flags are
  // swapped against the distance call, so each unit holds just one of the two blocks.
  EXPECT_EQ(Read(8), (lsq_test::Lines{"",
                                      " => Angle restraints:       Ang_obs  Ang_calc  diff/sigma    ",
                                      "",
                                      "    (O1     - Fe2    - O3    ):    109.50    108.25     2.50000",
                                      "",
                                      " => Restraints(Angles):",
                                      "         Sum{W(Angobs-Angcal)**2}/  1 =    6.25         SM/S2 =     0.12500",
                                      "    SM= Chi2*Sum{W(Angobs-Angcal)**2} =    12.5    ",
                                      "    S2=      Sum{w(yobs-ycal)**2}     =    100.    ",
                                      "   Rms=Sqrt{Sum[Angobs-Angcal]**2/  1}=    1.2500"}));
}

}  // namespace

}  // namespace soft_constraints_test

// The widths kept at or above 0 by the shifts of a cycle: the shift of the width stops at 0 and
// the other shifts become those of the normal equations solved with that shift imposed.
#include "engine/least_squares/tests/test_support.h"
#include "engine/least_squares/Normal_Equations.h"

#include <array>
#include <cmath>
#include <tuple>
#include <vector>

namespace bounded_widths_test {

namespace {

using namespace Run_Dimensions;
using namespace Engine_State;

class Bounded_Widths : public lsq_test::Job_Test {
 protected:
  // Phase 1 in a time-of-flight pattern without a resolution file: gamma-1 (slot 47) refined as
  // parameter 1 from `value`, a second parameter driving Gam-2 (slot 46).
  static void Tof_Job(float value, float mult, float relax) {
    Job.N_Refined_Par = 2;
    Pattern(1).Uni = 1;
    Pattern(1).Res = 0;
    Refinement_Controls.R_pr = relax;
    auto& pp = Phase_Pattern(1, 1);
    pp.Phase_Contrib = 1;
    pp.Npr = 9;
    pp.Slots.Value[46] = value;
    pp.Slots.Lcode[46] = 1;
    pp.Slots.Mult[46] = mult;
    pp.Slots.Lcode[45] = 2;
    pp.Slots.Mult[45] = 1.0f;
  }
  // The inverse matrix C = [[4, 2], [2, 2]] (a normal matrix A = [[0.5, -0.5], [-0.5, 1]]).
  static void Inverse(float vx1, float vx2) {
    RJAC(1, 1) = 4.0f;
    RJAC(1, 2) = RJAC(2, 1) = 2.0f;
    RJAC(2, 2) = 2.0f;
    VX(1) = vx1;
    VX(2) = vx2;
  }
};

TEST_F(Bounded_Widths, OtherShiftsFollowTheImposedOne) {
  // Worked by hand from the normal equations A x = b, b = A (-3, 1) = (-2, 2.5): with x1 held
  // at the shift that ends at 0, A22 x2 = b2 - A21 x1.
  struct Case {
    float value, mult, relax, vx1, vx2;
    bool stopped;
    float x1, x2;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1.0f, -3.0f, 1.0f, true, -1.0f, 2.5f - 0.5f},         // x2 = (2.5 + 0.5 x1) / 1
      {0.0f, 1.0f, 1.0f, -3.0f, 1.0f, true, 0.0f, 2.5f},                 // held at 0: x2 = b2 / A22
      {1.0f, 0.5f, 0.5f, -5.0f, 1.0f, true, -4.0f, 3.5f - 2.0f},         // b = (-3, 3.5), x1 = -1 / (0.5 x 0.5)
      {1.0f, 1.0f, 0.5f, -1.5f, 1.0f, false, -1.5f, 1.0f},              // 1 - 0.75 stays above 0
      {1.0f, 1.0f, 1.0f, -0.5f, 1.0f, false, -0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    Fresh(20);
    Tof_Job(c.value, c.mult, c.relax);
    Inverse(c.vx1, c.vx2);
    Least_Squares::Keep_Widths_In_Range(2);
    EXPECT_EQ(Least_Squares::Width_Stopped_At_Zero(1, 1, 47), c.stopped) << c.value << " " << c.vx1;
    EXPECT_NEAR(VX(1), c.x1, 1e-6) << c.value << " " << c.vx1;
    EXPECT_NEAR(VX(2), c.x2, 1e-6) << c.value << " " << c.vx1;
    // A stopped width ends on 0 after the relaxation, not short of it.
    EXPECT_GE(c.value + c.relax * c.mult * VX(1), 0.0f);
    if (c.stopped) {
      EXPECT_NEAR(c.value + c.relax * c.mult * VX(1), 0.0f, 1e-6f);
    }
    EXPECT_FLOAT_EQ(RJAC(1, 2), 2.0f);  // the listed deviations keep the whole matrix
  }
}

TEST_F(Bounded_Widths, OnlyTheBoundedWidthsOfTheirPatterns) {
  struct Case {
    int slot, uni, res, npr, nre;
    bool stopped;
    float box_low = 0.0f;  // of parameter 1, with nre (0..10 keeps it at or above 0)
  };
  const Case cases[] = {
      {47, 1, 0, 9, 0, true},  {47, 1, 1, 9, 0, false},                            // a resolution file
      // Sigma-1 may be below 0: the Gaussian variance it is a term of is kept at or above 0.
      {4, 1, 0, 9, 0, false},
      {41, 0, 0, 7, 0, true},  {42, 0, 0, 12, 0, true}, {41, 0, 0, 5, 0, false},  // no axial divergence
      {41, 1, 0, 9, 0, false},                                                      // absorption, repaired apart
      {47, 1, 0, 9, 1, false},                                                      // kept in its box
      {47, 1, 0, 9, 1, true, -5.0f},                                                // a box reaching below 0
  };
  for (const Case& c : cases) {
    Fresh(20);
    Tof_Job(1.0f, 1.0f, 1.0f);
    auto& pp = Phase_Pattern(1, 1);
    pp.Slots.Lcode[46] = 0;
    pp.Slots.Value[std::size_t(c.slot - 1)] = 1.0f;
    pp.Slots.Lcode[std::size_t(c.slot - 1)] = 1;
    pp.Slots.Mult[std::size_t(c.slot - 1)] = 1.0f;
    pp.Npr = c.npr;
    Pattern(1).Uni = c.uni;
    Pattern(1).Res = c.res;
    Job.Nre = c.nre;
    if (c.nre != 0) {
      NUMPAR(1) = 1;
      VLIM1(1) = c.box_low;
      VLIM2(1) = 10.0f;
    }
    Inverse(-3.0f, 1.0f);
    Least_Squares::Keep_Widths_In_Range(2);
    EXPECT_EQ(Least_Squares::Width_Stopped_At_Zero(1, 1, c.slot), c.stopped) << c.slot << " npr " << c.npr;
    EXPECT_NEAR(VX(2), c.stopped ? 2.0f : 1.0f, 1e-6) << c.slot << " npr " << c.npr;
  }
}

TEST_F(Bounded_Widths, FractionStopsAtEitherEnd) {
  // The preferred-orientation fraction (slot 13) refined as parameter 1 with the inverse
  // matrix of Inverse: x2 follows by C21 / C11 = 1/2 of the change of x1 (worked by hand).
  struct Case {
    float value, vx1;
    bool stopped;
    float x1, x2;
  };
  const Case cases[] = {
      {0.5f, 3.0f, true, 0.5f, 1.0f + 0.5f * (0.5f - 3.0f)},    // stops at 1
      {0.5f, -3.0f, true, -0.5f, 1.0f + 0.5f * (-0.5f + 3.0f)}, // stops at 0
      {0.5f, 0.25f, false, 0.25f, 1.0f},
      {1.0f, 0.5f, true, 0.0f, 1.0f - 0.25f},                    // held at 1
  };
  for (const Case& c : cases) {
    Fresh(20);
    Tof_Job(1.0f, 1.0f, 1.0f);
    auto& pp = Phase_Pattern(1, 1);
    pp.Slots.Lcode[46] = 0;
    pp.Slots.Value[12] = c.value;
    pp.Slots.Lcode[12] = 1;
    pp.Slots.Mult[12] = 1.0f;
    Inverse(c.vx1, 1.0f);
    Least_Squares::Keep_Widths_In_Range(2);
    EXPECT_EQ(Least_Squares::Width_Stopped_At_Zero(1, 1, 13), c.stopped) << c.value << " " << c.vx1;
    EXPECT_NEAR(VX(1), c.x1, 1e-6) << c.value << " " << c.vx1;
    EXPECT_NEAR(VX(2), c.x2, 1e-6) << c.value << " " << c.vx1;
  }
}

// The axial-divergence shape is even in S_L and D_L, so a step of either is held to the size of
// its value (or 0.002, the distance a width at 0 is tried at) and the other shifts follow by
// C21 / C11 = 1/2 of its change; a step to below 0 still stops at 0.  From 0.0003 the first step
// of the joint NaC/CaF2 job went to 0.057.
TEST_F(Bounded_Widths, AxialWidthStepHeldToItsSize) {
  struct Case {
    int slot, npr, uni;
    float value, mult, relax, vx1;
    bool limited, stopped;
    float x1;
  };
  const Case cases[] = {
      {41, 7, 0, 0.0003f, 1.0f, 1.0f, 0.057f, true, false, 0.002f},    // from near 0: 0.002 at most
      {42, 7, 0, 0.0003f, 1.0f, 1.0f, -0.0002f, false, false, -0.0002f},
      {42, 12, 0, 0.02f, 1.0f, 1.0f, 0.05f, true, false, 0.02f},       // doubles at most
      {41, 7, 0, 0.02f, 1.0f, 1.0f, 0.019f, false, false, 0.019f},
      {41, 7, 0, 0.02f, 1.0f, 1.0f, -0.015f, false, false, -0.015f},
      {41, 7, 0, 0.02f, 1.0f, 1.0f, -0.03f, false, true, -0.02f},      // stops at 0
      {41, 7, 0, 0.01f, 0.5f, 0.5f, 0.2f, true, false, 0.04f},         // 0.01 after the relaxation: 0.01 / 0.25
      {41, 5, 0, 0.0003f, 1.0f, 1.0f, 0.057f, false, false, 0.057f},   // no axial divergence
      {41, 9, 1, 0.0003f, 1.0f, 1.0f, 0.057f, false, false, 0.057f},   // the time-of-flight absorption
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " npr " << c.npr << " value " << c.value << " shift " << c.vx1);
    Fresh(20);
    Tof_Job(1.0f, 1.0f, c.relax);
    Pattern(1).Uni = c.uni;
    auto& pp = Phase_Pattern(1, 1);
    pp.Npr = c.npr;
    pp.Slots.Lcode[46] = 0;
    pp.Slots.Value[std::size_t(c.slot - 1)] = c.value;
    pp.Slots.Lcode[std::size_t(c.slot - 1)] = 1;
    pp.Slots.Mult[std::size_t(c.slot - 1)] = c.mult;
    Inverse(c.vx1, 1.0f);
    Least_Squares::Keep_Widths_In_Range(2);
    EXPECT_EQ(Least_Squares::Width_Stopped_At_Zero(1, 1, c.slot), c.stopped);
    EXPECT_EQ(Least_Squares::Shifts_Kept_In_Range(), c.limited || c.stopped);
    EXPECT_NEAR(VX(1), c.x1, 1e-6);
    EXPECT_NEAR(VX(2), 1.0f + 0.5f * (c.x1 - c.vx1), 1e-6);
  }
}

// One phase of pattern 1 with axial-divergence peaks, S_L 0.03 and D_L 0.04 on parameters 1
// and 2 (multipliers `mult`), of `npar` refined, relaxation `relax`.
void One_Phase_Axial_Pair(int npar, float relax, float mult) {
  Job.N_Refined_Par = npar;
  Pattern(1).Uni = 0;
  Refinement_Controls.R_pr = relax;
  auto& pp = Phase_Pattern(1, 1);
  pp.Phase_Contrib = 1;
  pp.Npr = 7;
  pp.Slots.Value[40] = 0.03f;
  pp.Slots.Value[41] = 0.04f;
  pp.Slots.Lcode[40] = 1;
  pp.Slots.Lcode[41] = 2;
  pp.Slots.Mult[40] = pp.Slots.Mult[41] = mult;
}

// The step of S_L and D_L acting alike is taken round the circle of their root sum of squares:
// its part across the circle changes the radius, its part along it (an arc) the angle.  Worked
// by hand from (0.03, 0.04), radius 0.05, cos 0.6 and sin 0.8 of its angle: an arc of 0.005
// (shifts -0.004, 0.003) turns it by 0.1 rad, to 0.05 (0.6 cos 0.1 - 0.8 sin 0.1) =
// 0.0258568 and 0.05 (0.8 cos 0.1 + 0.6 sin 0.1) = 0.0427952, where the straight step leaves
// the circle at radius 0.05025.  The angle stays within the quarter where both are at or above 0.
TEST_F(Bounded_Widths, AlikeAxialWidthStepsTurnRoundTheirCircle) {
  struct Case {
    const char* what;
    float mult, relax, ds, dd;  // ds, dd: the shifts of the widths (multiplier and relaxation applied)
    bool alike;
    double s, d;  // the widths after the step
  };
  const Case cases[] = {
      {"along the circle", 1.0f, 1.0f, -0.004f, 0.003f, true, 0.0258568, 0.0427952},
      {"along it, the other way", 1.0f, 1.0f, 0.004f, -0.003f, true, 0.05 * (0.6 * std::cos(0.1) + 0.8 * std::sin(0.1)),
       0.05 * (0.8 * std::cos(0.1) - 0.6 * std::sin(0.1))},
      {"across it", 1.0f, 1.0f, 0.006f, 0.008f, true, 0.036, 0.048},
      {"multiplier and relaxation", 2.0f, 0.25f, -0.004f, 0.003f, true, 0.0258568, 0.0427952},
      {"past the axis of D_L", 1.0f, 1.0f, -0.08f, 0.06f, true, 0.0, 0.05},
      {"past the axis of S_L", 1.0f, 1.0f, 0.08f, -0.06f, true, 0.05, 0.0},
      {"radius below 0: as solved", 1.0f, 1.0f, -0.06f, -0.09f, true, -0.03, -0.05},
      {"not alike: as solved", 1.0f, 1.0f, -0.004f, 0.003f, false, 0.026, 0.043},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(20);
    One_Phase_Axial_Pair(2, c.relax, c.mult);
    VX(1) = c.ds / (c.mult * c.relax);
    VX(2) = c.dd / (c.mult * c.relax);
    Least_Squares::Bend_Axial_Width_Steps(c.alike ? std::vector<std::array<int, 2>>{{1, 2}} : std::vector<std::array<int, 2>>{});
    EXPECT_NEAR(0.03 + c.mult * c.relax * VX(1), c.s, 1e-7);
    EXPECT_NEAR(0.04 + c.mult * c.relax * VX(2), c.d, 1e-7);
  }
}

// A fraction of such a step is that fraction of the solved step taken round the circle: its arc
// and its part across both cut by the fraction, so that a short one goes where the solution
// does.  From the hand-worked step above (arc 0.005, a turn of 0.1 rad at radius 0.05), a
// fraction f turns by 0.1 f: at a half to 0.05 (0.6 cos 0.05 - 0.8 sin 0.05) and 0.05 (0.8 cos
// 0.05 + 0.6 sin 0.05); the whole bent step scaled by a half ends at (0.0279284, 0.0413976),
// inside the circle, and its first part leads 0.1/2 rad off the solved direction, uphill where
// the solution's leads down.  At a thousandth, the step is the solution's times the fraction.
// Across the circle, a fraction cuts the radius's change alike.  Other shifts stay as they are.
TEST_F(Bounded_Widths, FractionsOfBentAxialWidthStepsFollowTheSolution) {
  struct Case {
    const char* what;
    float ds, dd, fraction;  // the solved shifts, the fraction of the step
    double s, d;             // the widths after it
    double tolerance;
  };
  const Case cases[] = {
      {"along, whole", -0.004f, 0.003f, 1.0f, 0.0258568, 0.0427952, 1e-7},
      {"along, a half", -0.004f, 0.003f, 0.5f, 0.05 * (0.6 * std::cos(0.05) - 0.8 * std::sin(0.05)),
       0.05 * (0.8 * std::cos(0.05) + 0.6 * std::sin(0.05)), 1e-7},
      {"along, a thousandth", -0.004f, 0.003f, 0.001f, 0.03 - 0.000004, 0.04 + 0.000003, 1e-8},
      {"along, the other way, a tenth", 0.004f, -0.003f, 0.1f, 0.05 * (0.6 * std::cos(0.01) + 0.8 * std::sin(0.01)),
       0.05 * (0.8 * std::cos(0.01) - 0.6 * std::sin(0.01)), 1e-7},
      {"across, a half", 0.006f, 0.008f, 0.5f, 0.033, 0.044, 1e-7},
      {"nothing", -0.004f, 0.003f, 0.0f, 0.03, 0.04, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(20);
    One_Phase_Axial_Pair(3, 1.0f, 1.0f);
    const Least_Squares::Bent_Axial_Step bent{{{1, 2}}, {c.ds, c.dd, 0.7f}};
    VX(1) = VX(2) = 1.0f;
    VX(3) = 0.25f;
    Least_Squares::Bend_Axial_Step_Fraction(bent, c.fraction);
    EXPECT_NEAR(0.03 + double(VX(1)), c.s, c.tolerance);
    EXPECT_NEAR(0.04 + double(VX(2)), c.d, c.tolerance);
    EXPECT_EQ(VX(3), 0.25f);
  }
}

// One pair of codes for the widths of two phases of a pattern, or of one phase in two patterns:
// the step of the pair is taken round its circle once, as for one phase (the hand-worked step
// above), and a second phase on the same codes at half the widths (multipliers 0.5) stays at
// half.  Bent again for the second place, the arc was taken twice.
TEST_F(Bounded_Widths, AlikeAxialWidthsOnOnePairOfCodesTurnOnce) {
  struct Case {
    const char* what;
    int pattern, phase;  // the second place of the pair
    float mult;          // its multipliers (its widths that times the first's)
  };
  const Case cases[] = {
      {"two phases of a pattern", 1, 2, 1.0f},
      {"two phases, the second at half", 1, 2, 0.5f},
      {"one phase in two patterns", 2, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh(20);
    Engine_State::Pattern(2) = Engine_State::Pattern_Record{};
    Phase_Pattern(1, 2) = Engine_State::Phase_Pattern_Record{};
    NPATT = 2;
    Job.Nph = 2;
    Job.N_Refined_Par = 2;
    Refinement_Controls.R_pr = 1.0f;
    for (const auto& [pattern, phase, mult] : {std::tuple{1, 1, 1.0f}, std::tuple{c.pattern, c.phase, c.mult}}) {
      Pattern(pattern).Uni = 0;
      Pattern(pattern).Pattern_Flag = 1;
      auto& pp = Phase_Pattern(phase, pattern);
      pp.Phase_Contrib = 1;
      pp.Npr = 7;
      pp.Slots.Value[40] = 0.03f * mult;
      pp.Slots.Value[41] = 0.04f * mult;
      pp.Slots.Lcode[40] = 1;
      pp.Slots.Lcode[41] = 2;
      pp.Slots.Mult[40] = pp.Slots.Mult[41] = mult;
    }
    VX(1) = -0.004f;
    VX(2) = 0.003f;
    Least_Squares::Bend_Axial_Width_Steps({{1, 2}});
    EXPECT_NEAR(0.03 + VX(1), 0.0258568, 1e-7);
    EXPECT_NEAR(0.04 + VX(2), 0.0427952, 1e-7);
  }
  Engine_State::Pattern(2) = Engine_State::Pattern_Record{};
  Phase_Pattern(1, 2) = Engine_State::Phase_Pattern_Record{};
}

}  // namespace

}  // namespace bounded_widths_test

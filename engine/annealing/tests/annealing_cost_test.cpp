// The observation side of the annealing cost on small hand tables: observations closed walking
// the reflections down, the R-factor and the chi-square by weighting scheme, the grouped
// profile points with their weights in reverse order, the scale refresh and the plot points;
// and the refined-parameter count of a phase.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/annealing/Annealing_Cost.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/tests/test_support.h"

namespace annealing_cost_test {

namespace {

using Engine_State::Job;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;

class Annealing_Cost_Test : public testing::Test {
 protected:
  void SetUp() override {
    sf_test::Fresh_Job();
    Engine_State::Pattern(1) = Engine_State::Pattern_Record{};
    Phase_Pattern(1, 1).Slots.Value[0] = 1.0f;
  }
  // Reflections from MaxREFLX down: FOBS, calculated contribution (FF with CORR 1), ICOD 1.
  void Table(const std::vector<std::array<float, 2>>& rows) {
    int r = MaxREFLX;
    for (const auto& [obs, calc] : rows) {
      FOBS(r, 1) = obs;
      FF(r, 1) = calc;
      CORR(r, 1) = 1.0f;
      SIGM(r, 1) = 2.0f;
      ICOD(r, 1) = 1;
      REFS(r, 4, 1) = 0.5f;
      --r;
    }
  }
  float Cost(int count, float obs_sum, bool plot = false) {
    return Annealing::Observation_Cost(1, 1, MaxREFLX, MaxREFLX - count + 1, obs_sum, plot);
  }
};

TEST_F(Annealing_Cost_Test, ObservationsClosedWalkingDown) {
  // FOBS -1, -1, 50 with contributions 10, 20, 15: one observation, |50 - 45|.
  Table({{-1, 10}, {-1, 20}, {50, 15}, {8, 10}});
  EXPECT_FLOAT_EQ(Cost(4, 100.0f), 100.0f * (5.0f + 2.0f) / 100.0f);
  // ICOD 0 inside the group neither adds nor closes.
  ICOD(MaxREFLX - 1, 1) = 0;
  FOBS(MaxREFLX - 1, 1) = 7.0f;
  EXPECT_FLOAT_EQ(Cost(4, 100.0f), 100.0f * (25.0f + 2.0f) / 100.0f);
  // The domain's scale slot and the correction weigh the contribution (ICOD 6: slot 12).
  ICOD(MaxREFLX - 3, 1) = -6;
  Phase_Pattern(1, 1).Slots.Value[11] = 0.5f;
  CORR(MaxREFLX - 3, 1) = 2.0f;
  EXPECT_FLOAT_EQ(Cost(4, 100.0f), 100.0f * (25.0f + 2.0f) / 100.0f);  // 0.5 x 2 x 10 = 10
  Phase_Pattern(1, 1).Slots.Value[11] = 0.25f;
  EXPECT_FLOAT_EQ(Cost(4, 100.0f), 100.0f * (25.0f + 3.0f) / 100.0f);
  // The plot points: one per observation, abscissa sin(theta)/lambda.
  Cost(4, 100.0f, true);
  ASSERT_EQ(Engine_State::Pattern(1).NPTS, 2);
  EXPECT_EQ(Y(1, 1), 50.0f);
  EXPECT_EQ(YC(1, 1), 25.0f);
  EXPECT_EQ(Y(2, 1), 8.0f);
  EXPECT_EQ(YC(2, 1), 5.0f);
  EXPECT_EQ(TXV(2, 1), 0.5f);
}

// The chi-square: sum q (Fobs - Icalc)^2 / V over the observations, divided by the
// observations less the phase's refined atom parameters.
TEST_F(Annealing_Cost_Test, ChiSquareByWeightingScheme) {
  Table({{10, 12}, {20, 17}});
  Job.Accept_Negative = true;
  auto& data = Phase_Pattern(1, 1).Integrated;
  data.Nobserv = 2;
  data.MeanVariance = 3.0f;
  Engine_State::Atom(1).Slots.Lcode[0] = 5;
  Engine_State::Phase(1).Nat = 1;
  ASSERT_EQ(Annealing::Phase_Refined_Count(1), 1);
  const double s = 0.5, sig2 = 4.0;
  auto& w = WGHT(1).Coeff;  // w2 .. w7
  w = {0.1f, 0.2f, 0.0f, 0.5f, 0.3f, 0.25f};
  struct Case {
    int iwg;
    float w4;
    std::function<double(double, double)> V;
    std::function<double()> q;
  };
  const std::vector<Case> cases = {
      {0, 0.0f, [&](double, double) { return sig2; }, [] { return 1.0; }},
      {1, 0.0f, [](double, double) { return 3.0; }, [] { return 1.0; }},
      {2, 0.0f, [&](double o, double c) { return sig2 + 0.04 * std::pow((o + 2 * c) / 3, 2); }, [] { return 1.0; }},
      {3, 0.0f,
       [&](double o, double c) {
         const double v = 0.25 * o + 0.75 * c;
         return sig2 + 0.5 + 0.3 * s + std::pow(0.1 * v, 2) + 0.2 * v;
       },
       [] { return 1.0; }},
      {3, 2.0f, nullptr, [&] { return std::exp(2.0 * s * s); }},
      {3, -2.0f, nullptr, [&] { return 1.0 - std::exp(-2.0 * s * s); }},
  };
  for (const auto& c : cases) {
    Engine_State::Pattern(1).Iwg = c.iwg;
    w[2] = c.w4;
    const auto V = c.V ? c.V : cases[3].V;
    const double want = c.q() * (4.0 / V(10, 12) + 9.0 / V(20, 17)) / (2 - 1);
    EXPECT_NEAR(Cost(2, 30.0f), want, 1e-5 * want) << c.iwg << " " << c.w4;
  }
}

// Profile points of a .spr file: members f .. f+m-1 with the weights of the file reversed.
TEST_F(Annealing_Cost_Test, GroupedProfilePoints) {
  Job.Ipr[0] = -1;
  for (int r = MaxREFLX - 2; r <= MaxREFLX; ++r) FF(r, 1) = float(r - MaxREFLX + 3);  // 1, 2, 3
  Engine_State::Spr_Point_Record g1, g2;
  g1.yobs = 10.0f;
  g1.x = 20.0f;
  g1.count = 2;
  g1.Rev_NRef2 = MaxREFLX - 1;
  g1.contributions = {0.25f, 0.75f};  // MaxREFLX takes 0.25, MaxREFLX - 1 takes 0.75
  g2.yobs = 4.0f;
  g2.x = 21.0f;
  g2.count = 1;
  g2.Rev_NRef2 = MaxREFLX - 2;
  g2.contributions = {2.0f};
  g2.sigma2 = 2.0f;
  g1.sigma2 = 5.0f;
  Job.Spr_Points = {g1, g2};
  Job.Spr_Point_Count = 2;
  Job.Spr_Sum_Yobs = 14.0f;
  Phase_Pattern(1, 1).Slots.Value[0] = 2.0f;
  const float I1 = 2.0f * (0.25f * 3.0f + 0.75f * 2.0f), I2 = 2.0f * 2.0f * 1.0f;  // 4.5, 4
  EXPECT_FLOAT_EQ(Cost(3, 0.0f), 100.0f * (std::abs(10.0f - I1) + std::abs(4.0f - I2)) / 14.0f);
  EXPECT_FLOAT_EQ(Job.Spr_Points[0].ycal, I1);
  Job.Accept_Negative = true;
  Job.Nre = 1;
  EXPECT_FLOAT_EQ(Cost(3, 0.0f), (std::pow(10.0f - I1, 2.0f) / 5.0f + 0.0f) / 1.0f);
  Engine_State::Pattern(1).Iwg = 1;
  Job.Spr_Mean_Sigma2 = 4.0f;
  EXPECT_FLOAT_EQ(Cost(3, 0.0f), std::pow(10.0f - I1, 2.0f) / 4.0f);
  // The scale refresh brings the calculated sum to the observed one.
  Job.Nscalef = 1;
  Job.Accept_Negative = false;
  Cost(3, 0.0f, true);
  EXPECT_FLOAT_EQ(Phase_Pattern(1, 1).Slots.Value[0], 2.0f * 14.0f / (I1 + I2));
  EXPECT_NEAR(Job.Spr_Points[0].ycal + Job.Spr_Points[1].ycal, 14.0f, 1e-5f);
  ASSERT_EQ(Engine_State::Pattern(1).NPTS, 2);
  EXPECT_EQ(TXV(2, 1), 21.0f);
  EXPECT_EQ(Y(1, 1), 10.0f);
}

// Nscalef: every one of the 24 scale slots by the same factor, so their ratios stay.
TEST_F(Annealing_Cost_Test, ScaleRefreshKeepsTheRatios) {
  Table({{30, 10}, {30, 20}});
  ICOD(MaxREFLX - 1, 1) = 24;  // slot 38
  auto& v = Phase_Pattern(1, 1).Slots.Value;
  const std::vector<int> slots = {1, 2, 3, 4, 5, 12, 20, 27, 34, 36, 37, 38};
  for (std::size_t i = 0; i < slots.size(); ++i) v[std::size_t(slots[i] - 1)] = float(i + 1);
  v[5] = 7.0f;  // a reciprocal-metric slot is no scale
  Job.Nscalef = 1;
  // T = 1 x 10 + 12 x 20 = 250; the observed sum 60 gives the factor 0.24.
  const float cost = Cost(2, 60.0f);
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_FLOAT_EQ(v[std::size_t(slots[i] - 1)], float(i + 1) * 60.0f / 250.0f);
  EXPECT_EQ(v[5], 7.0f);
  EXPECT_NEAR(cost, 100.0f * (std::abs(30.0f - 2.4f) + std::abs(30.0f - 57.6f)) / 60.0f, 1e-3f);
  // A calculated sum of 0 leaves the scales as they are.
  FF(MaxREFLX, 1) = FF(MaxREFLX - 1, 1) = 0.0f;
  Cost(2, 60.0f);
  EXPECT_FLOAT_EQ(v[0], 60.0f / 250.0f);
}

// Parameters that drive atom slots and no phase slot, each once.
TEST_F(Annealing_Cost_Test, RefinedCountOfAPhase) {
  Engine_State::Phase(1).Nat = 2;
  Engine_State::Phase(2).Nat = 1;
  Engine_State::Atom(1).Slots.Lcode[0] = 3;
  Engine_State::Atom(2).Slots.Lcode[1] = 3;  // counted once
  Engine_State::Atom(2).Slots.Lcode[2] = 4;
  Engine_State::Atom(2).Slots.Lcode[3] = 9;  // also a phase slot's code
  Phase_Pattern(1, 1).Slots.Lcode[0] = 9;
  Engine_State::Atom(3).Slots.Lcode[0] = 5;  // phase 2's atom
  EXPECT_EQ(Annealing::Phase_Refined_Count(1), 2);
  EXPECT_EQ(Annealing::Phase_Refined_Count(2), 1);
}

}  // namespace

}  // namespace annealing_cost_test

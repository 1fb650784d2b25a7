// The Fourier-filtered background, and the out-of-line derivative routines against the point
// routine's own rules.
#include "engine/profiles/pattern/tests/test_support.h"

#include "engine/profiles/Peak_Shapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fourier_background_test {

namespace {

using namespace cw_test;

void Fourier_Pattern(float residual) {
  New_Pattern(0, 10.0f, 109.5f, 0.5f);
  auto& pt = Pattern(1);
  pt.Nba = 2;
  pt.Nba_Sign = -1;
  pt.Fourier_Window = 10.0f;
  for (int i = 1; i <= pt.NPTS; ++i) {
    rd::BK(i, 1) = 50.0f + 0.1f * float(i);
    rd::YC(i, 1) = 30.0f * std::exp(-0.01f * float((i - 80) * (i - 80)));
    rd::Y(i, 1) = rd::YC(i, 1) + rd::BK(i, 1) + residual;
  }
}

std::vector<float> Background() {
  std::vector<float> b;
  for (int i = 1; i <= Pattern(1).NPTS; ++i) b.push_back(rd::BK(i, 1));
  return b;
}

TEST(FourierBackground, PerfectFitAndNoPointsLeaveTheBackground) {
  Fourier_Pattern(0.0f);
  const auto before = Background();
  const int w = 10, n = Pattern(1).NPTS;
  Peak_Profiles::Fourier_Filtered_Background(1, 4 * (w + n));
  const auto after = Background();
  for (std::size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(after[i], before[i], 1.0e-4f) << i;
  Fourier_Pattern(3.0f);
  Pattern(1).NPTS = 0;
  Peak_Profiles::Fourier_Filtered_Background(1, 4 * w);
  Pattern(1).NPTS = n;
  EXPECT_EQ(Background(), before);
}

// A constant residual raises the background by about that constant away from the ends; an
// excluded point takes the low-pass value its neighbours spread into it, not its own residual.
TEST(FourierBackground, ExcludedPointTakesItsNeighboursLowPassValue) {
  Fourier_Pattern(4.0f);
  auto& pt = Pattern(1);
  rd::Y(100, 1) += 500.0f;  // x = 59.5, inside the excluded region
  pt.Nex = 1;
  pt.Excluded_Regions[0] = {59.2f, 59.8f};
  const auto before = Background();
  Peak_Profiles::Fourier_Filtered_Background(1, 4 * (10 + pt.NPTS));
  const auto after = Background();
  for (int i : {60, 140}) EXPECT_NEAR(after[std::size_t(i - 1)] - before[std::size_t(i - 1)], 4.0f, 0.6f) << i;
  // Points 99 to 101 are excluded: their residual counts as 0 (not 4, nor 504 at point 100),
  // and the low-pass filter fills the hole partly from both sides.
  const float hole = after[99] - before[99];
  EXPECT_GT(hole, 0.5f);
  EXPECT_LT(hole, 3.5f);
  EXPECT_NEAR(after[98] - before[98], after[100] - before[100], 0.3f);
}

// The out-of-line routines add what the point routine adds for the same reflection and point,
// and nothing when Omega A is below their threshold.
TEST(PointDerivativeRoutines, AgreeWithThePointRoutine) {
  for (int code : {7, 12}) {
    SCOPED_TRACE(code);
    New_Pattern(code, 18.0f, 26.0f, 0.05f, 4.0f, 100.0f, {{1, 0, 0, 10.0f, 100.0f}});
    Slot(5) = 0.03f;
    Slot(3) = 0.01f;
    Slot(16) = 0.05f;
    Slot(17) = 0.4f;
    Slot(41) = 0.02f;
    Slot(42) = 0.02f;
    for (int q = 1; q <= 5; ++q) Code(std::array<int, 5>{1, 3, 5, 16, 17}[std::size_t(q - 1)]) = q;
    Glb_Code(1) = 6;
    Code(6) = 7;
    Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    const Pass pass = Run_Pass(7);
    const int i = 90;  // near the peak
    // Run the point again to leave its state in the shared record.
    Peak_Profiles::Current_First_Reflection = Peak_Profiles::Current_Last_Reflection = 1;
    Peak_Profiles::Calc_Yi_Point(i, 1, rd::TXV(i, 1));
    const auto& st = Peak_Profiles::Profile_Point_State;
    const float omega = pass.y[std::size_t(i - 1)] / (10.0f * 100.0f * rd::CORR(1, 1));
    const float a_k = omega * 10.0f;
    std::vector<float> direct(8, 0.0f);
    for (int q = 1; q <= 7; ++q) rd::DERIV(q) = 0.0f;
    const int j = Peak_Profiles::Overlap_Slot(1);
    if (code == 7)
      Peak_Profiles::Yi_Derivatives_TCH(1, 1, j, 0, a_k, omega, 0.0f, 0.0f, 1.0f, 0);
    else
      Peak_Profiles::Yi_Derivatives(1, j, 0, a_k, omega, 0.0f, 0.0f, 1.0f);
    for (int q = 1; q <= 7; ++q)
      EXPECT_NEAR(rd::DERIV(q), pass.deriv[std::size_t(i - 1)][std::size_t(q)],
                  1.0e-3f * std::abs(pass.deriv[std::size_t(i - 1)][std::size_t(q)]) + 1.0e-3f)
          << q;
    (void)st;
    for (int q = 1; q <= 7; ++q) rd::DERIV(q) = 0.0f;
    if (code == 7)
      Peak_Profiles::Yi_Derivatives_TCH(1, 1, j, 0, a_k, 1.0e-7f, 0.0f, 0.0f, 1.0f, 0);
    else
      Peak_Profiles::Yi_Derivatives(1, j, 0, a_k, 1.0e-11f, 0.0f, 0.0f, 1.0f);
    for (int q = 1; q <= 7; ++q) EXPECT_EQ(rd::DERIV(q), 0.0f) << q;
  }
}

}  // namespace

}  // namespace fourier_background_test

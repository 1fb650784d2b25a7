// The cut of the pseudo-Voigt's Gaussian tail: a pattern of peaks whose intensities span six
// decades, with asymmetry and a window of 40 widths, evaluated with the full sum (no observed
// counts, no cut) and with the cut of an observed maximum M: at every point the two differ by
// less than half a unit of the last digit the .prf prints (1e-6 M), and the cut does drop terms,
// in the general pass and in the fast pass; a profile-matching phase is not cut.
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pattern/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gaussian_tail_cut_test {

namespace {

using namespace cw_test;
namespace PP = Peak_Profiles;

// The calculated counts of one pass of the fast routines.
std::vector<float> Fast_Pass() { return Routine_Pass(&PP::Calc_Reflection_Terms_Fast, &PP::Calc_Yi_Point_Fast); }

class GaussianTailCut : public testing::TestWithParam<bool> {};

TEST_P(GaussianTailCut, StaysBelowHalfTheLastPrintedDigit) {
  const bool fast = GetParam();
  const std::vector<Reflection> refs = {{1, 0, 0, 10.0f, 1.0e4f}, {1, 1, 0, 8.0f, 3.0f},     {1, 1, 1, 6.0f, 2.0e3f},
                                        {2, 0, 0, 5.0f, 0.05f},   {2, 1, 0, 5.0f, 7.0e4f},   {2, 1, 1, 4.0f, 40.0f},
                                        {2, 2, 0, 4.0f, 1.0e3f},  {2, 2, 1, 3.0f, 0.5f},     {3, 1, 0, 3.0f, 5.0e3f},
                                        {3, 1, 1, 3.0f, 9.0e2f},  {2, 2, 2, 2.0f, 1.2e4f},   {3, 2, 0, 2.0f, 0.2f}};
  for (float eta : {0.0f, 0.3f, 0.8f}) {
    SCOPED_TRACE(eta);
    const auto full_and_cut = [&](float ymax) {
      New_Pattern(5, 10.0f, 150.0f, 0.02f, 5.0f, 40.0f, refs);
      Phase(1).Jbt = 3;  // given intensities, kept as they are (Jbt 2 would take them from the partition)
      Slot(3) = 0.02f;
      Slot(4) = -0.01f;
      Slot(5) = 0.03f;
      Slot(17) = eta;   // Shape1
      Slot(14) = 0.1f;  // Asy1
      Pattern(1).Ymax = ymax;
      PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
      return fast ? Fast_Pass() : Run_Pass(0).y;
    };
    const std::vector<float> full = full_and_cut(0.0f);
    const float M = *std::max_element(full.begin(), full.end());
    ASSERT_GT(M, 1.0e5f);
    const std::vector<float> cut = full_and_cut(M);
    ASSERT_EQ(cut.size(), full.size());
    float worst = 0.0f;
    int changed = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
      worst = std::max(worst, std::abs(cut[i] - full[i]));
      if (cut[i] != full[i]) ++changed;
    }
    EXPECT_LT(worst, 0.5e-6f * M);
    EXPECT_GT(changed, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(GeneralAndFastPasses, GaussianTailCut, testing::Bool());

// A profile-matching phase takes its intensities from the partition every cycle: its peaks
// are summed whole.
TEST(GaussianTailCutOff, NoneForProfileMatching) {
  const auto pass = [](float ymax) {
    New_Pattern(5, 10.0f, 80.0f, 0.02f, 5.0f, 40.0f);
    Slot(17) = 0.2f;
    Pattern(1).Ymax = ymax;
    PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    return Run_Pass(0).y;
  };
  EXPECT_EQ(pass(0.0f), pass(1.0e4f));
}

}  // namespace

}  // namespace gaussian_tail_cut_test

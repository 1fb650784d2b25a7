// What a values pass of a loaded job (the contributing reflections ordered, the backgrounds,
// the pattern pass) carries to the next one.  The ordering finds each reflection's window from
// the width and position its terms last stored: the set-up's before the first pass, then those
// of the pass before.  A pass after a pass at other values (another cell, narrower widths,
// another zero) may therefore reach other points than the first one at the same values, and
// its counts differ there, at those points only; the pass after it, at the same values again,
// gives the first pass's counts to the bit: no other state (tail cuts, ring records, kept peak
// values, background) outlives a pass.  On one thread and several, in the general, fast and
// Thompson-Cox-Hastings routes, with one phase and with two.
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/results/tests/cycle_job_support.h"
#include "engine/state/Calculation_Modes.h"
#include "platform/threads.h"

#include <cstring>
#include <ostream>

namespace pass_state_test {

namespace {

using namespace cycle_test;
using namespace Run_Dimensions;

struct Pass {
  std::vector<float> y;          // YC, calculated counts without background
  std::vector<std::int64_t> kr;  // the reflections reaching each point
};

// A values pass at the job's current values.
Pass Values_Pass() {
  const int refined = Job.N_Refined_Par;
  Job.N_Refined_Par = 0;
  Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  Least_Squares::Recompute_Backgrounds();
  Least_Squares::Powder_Pattern_Pass(1);
  Job.N_Refined_Par = refined;
  Pass p;
  for (int i = 1; i <= Pattern(1).NPTS; ++i) {
    p.y.push_back(YC(i, 1));
    p.kr.push_back(KR(i, 1));
  }
  return p;
}

// The points whose counts differ in any bit.
std::vector<int> Points_Differing(const Pass& a, const Pass& b) {
  std::vector<int> points;
  for (std::size_t i = 0; i < std::min(a.y.size(), b.y.size()); ++i)
    if (std::memcmp(&a.y[i], &b.y[i], sizeof(float)) != 0) points.push_back(int(i) + 1);
  return points;
}

struct Route {
  const char* name;
  int opt, npr, mode;  // mode: the calculation mode the set-up chooses
};
// As the test's name gives it, not as bytes.
void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

class PassState : public testing::TestWithParam<Route> {
 protected:
  void TearDown() override {
    Close_Listings();
    platform::Set_Thread_Count(1);
  }
  setup_test::Scratch_Working_Directory cwd_;
};

TEST_P(PassState, OnlyTheWindowsOfThePassBeforeCarryOver) {
  const Route route = GetParam();
  for (bool two_phases : {false, true}) {
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(std::string(two_phases ? "two phases, " : "one phase, ") + std::to_string(threads) + " threads");
      platform::Set_Thread_Count(threads);
      Model m;
      m.second_phase = two_phases;
      m.opt = route.opt;
      m.npr = route.npr;
      Simulate_Then_Load(m, m, true);
      ASSERT_EQ(Engine_State::Calculation_Mode[0], route.mode);
      Least_Squares::Set_Recompute_Background();
      const Pass first = Values_Pass();
      EXPECT_EQ(Points_Differing(first, Values_Pass()), std::vector<int>{});
      auto& pp = Engine_State::Phase_Pattern(1, 1).Slots.Value;
      // The cell's slots hold the reciprocal metric: A and B (a = b) together move the peaks.
      float& A = pp[std::size_t(Peak_Profiles::Phase_Slots::Cell_A - 1)];
      float& B = pp[std::size_t(Peak_Profiles::Phase_Slots::Cell_A)];
      float& U = pp[std::size_t(Peak_Profiles::Phase_Slots::U - 1)];
      float& zero = Pattern(1).Global.Value[std::size_t(Peak_Profiles::Global_Slots::Zero - 1)];
      const float A0 = A, B0 = B, U0 = U, zero0 = zero;
      // Peaks farther down (past those of the other phase), narrower, shifted; then back.
      A = A0 * 0.999f;
      B = B0 * 0.999f;
      Values_Pass();
      U = U0 - 0.1f;
      Values_Pass();
      zero = zero0 + 0.05f;
      Values_Pass();
      A = A0;
      B = B0;
      U = U0;
      zero = zero0;
      // The pass after: the windows of the narrower, moved peaks; the counts differ where the
      // reflections reaching a point differ, and nowhere else.
      const Pass after = Values_Pass();
      const std::vector<int> differing = Points_Differing(first, after);
      EXPECT_FALSE(differing.empty());
      for (int i : differing) EXPECT_NE(after.kr[std::size_t(i - 1)], first.kr[std::size_t(i - 1)]) << "point " << i;
      // The pass after that: the first pass to the bit.
      const Pass again = Values_Pass();
      EXPECT_EQ(again.kr, first.kr);
      EXPECT_EQ(Points_Differing(first, again), std::vector<int>{});
      Close_Listings();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, PassState,
                         testing::Values(Route{"general", 0, 5, 0}, Route{"fast", 1, 5, 1},
                                         Route{"thompson_cox_hastings", 1, 7, 11}),
                         [](const testing::TestParamInfo<Route>& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace pass_state_test

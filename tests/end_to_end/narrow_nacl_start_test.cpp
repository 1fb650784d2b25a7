// The bundled NaCl job (step 0.1 deg) started from Gaussian widths far below one step, U V W,
// Eta, the cell, the scale and the background refined, 80 cycles.  Spike-like peaks fit the
// data worse than none: the first step takes the scale below 0, where it stops at its floor.
// From W 0.0005 the run printed "Convergence reached" at cycle 3 (status 0) at chi2 70 against
// the bundled job's 1.07: the parameters of a phase whose scale had once been at its floor stayed
// held after it rose to a fifth of its start; the cycle whose step put the scale on the floor
// converged on the chi2 of the values before that step; every shortened step put the scale on
// the floor again; and a step that took the phase out of the pattern (its widths held with it)
// ended the run as the minimum when no fraction of it lowered chi2.  From U V W 0.1, -0.05,
// 0.0005 the Gaussian variance was below 0 at the end of the pattern, which left the reflection
// just beyond it out of the run, and the run converged at 1.53.  From U V W 0.1, -0.05, 0.0005
// (the bundled U and V) the Gaussian variance sits next to 0 at the strongest peak (2theta
// 31.8): a positive variance there below one step squared drew a spike, one below 0 a peak one
// step wide, chi2 jumped across 0 and the run ended "converged" at chi2 27.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/width_start_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace narrow_nacl_start_test {

namespace {

using end_to_end::Replaced;

struct Start {
  const char* name;
  double U, V, W;
  // Thompson-Cox-Hastings peaks (7, Y refined from 0.01 with the codeword of the mixing) end at
  // their own minimum, 1.668.
  int npr = 5;
  double minimum = 1.658;
  // A start that does not reach the minimum yet, and why: reported skipped, not passed.
  const char* open = nullptr;
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

std::string Narrow_Start(const Start& s) {
  std::string pcr = width_start::Control_File("nacl", " 10  0.10  1.00", " 80  0.10  1.00", "   0.100000  -0.050000   0.060000",
                                              {s.name, s.U, s.V, s.W});
  const auto replace = [&](const std::string& from, const std::string& to) {
    EXPECT_NE(pcr.find(from), std::string::npos) << from;
    pcr = Replaced(pcr, from, to);
  };
  if (s.npr == 7) {
    replace("   0   5   1   0   0   0   0   0   0", "   0   7   1   0   0   0   0   0   0");
    replace("233.770   0   5   0", "233.770   0   7   0");
    replace("     11.00000    71.000", "     11.00000     0.000");
    replace("   0.000000   0.000000   0.000000   0.000000    0\n     31.000     41.000     51.000      0.000      0.000",
            "   0.000000   0.010000   0.000000   0.000000    0\n     31.000     41.000     51.000      0.000     71.000");
  }
  return pcr;
}

class NarrowNaclStart : public ::testing::TestWithParam<Start> {};

TEST_P(NarrowNaclStart, EndsAtTheMinimumOfTheBundledJob) {
  const Start& s = GetParam();
  if (s.open != nullptr) GTEST_SKIP() << s.open;
  const std::string dir = test_scratch::Path("narrow_nacl");
  std::filesystem::create_directories(dir);
  console_test::Write_File(dir + "/narrow.pcr", Narrow_Start(s));
  const auto o = minimum_check::Check_Job({dir, "narrow", "nacl.dat", {}, EXAMPLES_DIR});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  ASSERT_FALSE(o.cycle_chi2.empty());
  // The bundled job ends at a global chi2 of 1.658 (its pattern's chi2 1.07, as the screen
  // gives it; 1.668 with Thompson-Cox-Hastings peaks); to the last digit from every start, the
  // shift test stopping within a tenth of a deviation.
  EXPECT_NEAR(o.cycle_chi2.back(), s.minimum, 0.001) << seen;
  EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Nacl, NarrowNaclStart,
    ::testing::Values(Start{"w_only", 0.0, 0.0, 0.0005}, Start{"w_tenth_step", 0.0, 0.0, 0.001},
                      Start{"w_smaller", 0.0, 0.0, 0.0002}, Start{"w_fifth_step", 0.0, 0.0, 0.002},
                      Start{"u_v_w", 0.05, -0.02, 0.0005},
                      // The Gaussian variance below 0 from about 2theta 28 to the end.
                      Start{"below_zero_high_angles", 0.0, -0.02, 0.005},
                      Start{"bundled_u_v", 0.1, -0.05, 0.0005},
                      Start{"tch_w_only", 0.0, 0.0, 0.0005, 7, 1.668}, Start{"tch_bundled_u_v", 0.1, -0.05, 0.0005, 7, 1.668}),
    [](const ::testing::TestParamInfo<Start>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace narrow_nacl_start_test

// The bundled PbSO4 neutron job (step 0.05 deg) started from Gaussian widths below one step, 80
// cycles, everything the job refines refined.  From W 0.001 (U V 0) its peaks, 0.03 deg wide,
// fell between the points or onto one: the scale had no derivative worth the name and the first
// cycle stopped on a singular matrix; from W 0.002 and from U V W whose variance is below 0 over
// most of the pattern the same.  The reflections are generated up to a margin beyond the end of
// the pattern of a few widths of the start's peaks: a narrow start had 203 of the 216 that the
// widths at the end give, and ended a little above the minimum (4.005 from W 0.001 against
// 3.987).  At convergence the list is made the one the widths reached give, and the run goes on
// with it: each start ends at a minimum by the minimum check, at the bundled job's minimum, and
// so does the same job run again from where it ended.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace narrow_pbso4_neutron_start_test {

namespace {

using end_to_end::Replaced;

struct Start {
  const char* name;
  int npr;
  double U, V, W;
  double minimum;  // the chi2 of the bundled job's end with the start's shape
  // A start that does not reach the minimum yet, and why: reported skipped, not passed.
  const char* open = nullptr;
  double Y = 0.01;  // the Lorentzian Y of the Thompson-Cox-Hastings shape
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

// The bundled job with the start's widths and shape, 80 cycles.  The Thompson-Cox-Hastings
// shape refines Y with the codeword of the pseudo-Voigt mixing.
std::string Narrow_Start(const Start& s) {
  std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/pbso4_cwn.pcr");
  const auto replace = [&](const std::string& from, const std::string& to) {
    EXPECT_NE(pcr.find(from), std::string::npos) << from;
    pcr = Replaced(pcr, from, to);
  };
  replace(" 20  0.10  1.00", " 80  0.10  1.00");
  char widths[160];
  std::snprintf(widths, sizeof widths, "%11.6f%11.6f%11.6f   0.000000%11.6f%s", s.U, s.V, s.W, s.npr == 7 ? s.Y : 0.0,
                s.npr == 7 ? "   0.000000   0.000000    0\n    231.000    241.000    251.000      0.000    221.000"
                           : "   0.000000   0.000000    0\n    231.000    241.000    251.000      0.000      0.000");
  replace("   0.200000  -0.300000   0.200000   0.000000   0.000000   0.000000   0.000000    0\n"
          "    231.000    241.000    251.000      0.000      0.000",
          widths);
  if (s.npr == 7) {
    replace("   1   5   1   0   0   0   0   0   0", "   1   7   1   0   0   0   0   0   0");
    replace("1213.040   0   5   0", "1213.040   0   7   0");
    replace("     11.00000   221.000", "     11.00000     0.000");
  }
  return pcr;
}

class NarrowPbso4NeutronStart : public ::testing::TestWithParam<Start> {};

// The minimum check of the job in dir; its chi2 at the end.
double Checked_End(const std::string& dir) {
  const auto o = minimum_check::Check_Job({dir, "narrow", "PBSO4.CWN", {}, EXAMPLES_DIR});
  EXPECT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  EXPECT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
  return o.cycle_chi2.empty() ? 0.0 : o.cycle_chi2.back();
}

TEST_P(NarrowPbso4NeutronStart, EndsAtTheMinimumOfTheBundledJob) {
  const Start& s = GetParam();
  if (s.open != nullptr) GTEST_SKIP() << s.open;
  const std::string dir = test_scratch::Path("narrow_pbso4_neutron");
  std::filesystem::create_directories(dir);
  console_test::Write_File(dir + "/narrow.pcr", Narrow_Start(s));
  // At the bundled job's minimum (the shift test stops within a tenth of a deviation: the
  // printed digits).
  const double first = Checked_End(dir);
  EXPECT_NEAR(first, s.minimum, 0.0015);
  // The program rewrites the control file with the values it ends at; from them the job ends at
  // the bundled job's minimum.
  end_to_end::Copy_Example("PBSO4.CWN");
  console_test::Write_File(test_scratch::Path("narrow.pcr"), Narrow_Start(s));
  const auto run = console_test::Run_Console(test_scratch::Dir(), {"narrow", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  std::filesystem::copy_file(test_scratch::Path("narrow.pcr"), dir + "/narrow.pcr",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_NEAR(Checked_End(dir), s.minimum, 0.0015);
}

INSTANTIATE_TEST_SUITE_P(
    PbSO4Neutron, NarrowPbso4NeutronStart,
    ::testing::Values(Start{"w_fiftieth_step", 5, 0.0, 0.0, 0.001, 3.987}, Start{"w_smaller", 5, 0.0, 0.0, 0.0005, 3.987},
                      Start{"w_larger", 5, 0.0, 0.0, 0.002, 3.987},
                      // The Gaussian variance below 0 from 2theta 8 to 110, lowest -0.009 at 2theta 73.
                      Start{"below_zero", 5, 0.02, -0.03, 0.002, 3.987},
                      // The bundled job with this shape ends at 3.987 + 0.233.
                      Start{"tch_w_only", 7, 0.0, 0.0, 0.001, 4.220},
                      Start{"tch_below_zero", 7, 0.02, -0.03, 0.002, 4.220},
                      // The Lorentzian part two steps wide or more at every reflection: the variance
                      // below 0 at most of them is lifted to the small floor, not to a resolved width.
                      // It was once said to converge at 4.2180, below where the run from what it wrote
                      // ended.  Its cycle before its last windows were found is at 4.2189 over 2862
                      // Bragg points, one more than its peaks reach at the end: 0.0015 of chi2 with the
                      // residual the same; over 2861 it ends at 4.2203, where that run does.
                      Start{"tch_below_zero_lorentzian_two_steps", 7, 0.02, -0.03, 0.002, 4.220, nullptr,
                            0.1}),
    [](const ::testing::TestParamInfo<Start>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace narrow_pbso4_neutron_start_test

// Profile matching takes each intensity from the counts under its peak, in proportion to the
// intensity it has.  An intensity that drops to nothing in one cycle (here: a background that
// starts far too high, so every weak peak stands below it at first) must grow back once the
// background is right; before, the ratio of a reflection without calculated counts stayed 1
// and its peak was left unfitted for good (the LaB6 example ended at chi2 25 that way).
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace profile_matching_recovery_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

TEST(ProfileMatching, IntensitiesThatFellToNothingGrowBack) {
  simulated::Job job = simulated::Hexagonal_Job();
  job.refined = 3;
  job.cycles = 30;
  job.background_values = "    3000.000       0.000       0.000       0.000       0.000       0.000";
  job.background_codes = "       31.00        0.00        0.00        0.00        0.00        0.00";
  Write_File(test_scratch::Path("sim.dat"), simulated::Hexagonal_Data(job.scan));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  // Every reflection of the pattern's range ends with an intensity of its peak, none at the
  // floor.  The list also holds the reflections of the margin beyond the end, whose tails reach
  // the last points; the simulation puts no peak more than 2 degrees beyond the end, so those
  // beyond are rightly fitted to nothing.
  const auto lines = File_Lines(test_scratch::Path("sim1.hkl"));
  const auto intensities = simulated::Hkl_Intensities(lines);
  ASSERT_GT(intensities.size(), 20u);
  int in_range = 0;
  for (std::size_t i = 0; i < intensities.size(); ++i) {
    std::istringstream in(lines[i + 2]);
    int h = 0, k = 0, l = 0, m = 0;
    double intensity = 0.0, sigma = 0.0, tth = 0.0;
    in >> h >> k >> l >> m >> intensity >> sigma >> tth;
    if (tth > job.scan.last) continue;
    ++in_range;
    EXPECT_GT(intensities[i], 1.0) << "reflection " << i + 1;
  }
  EXPECT_GT(in_range, 20);
  // And the fit is that of the simulation (chi2 near 0 without noise).
  const double chi2 = simulated::Final_Chi2(File_Lines(test_scratch::Path("sim.out")));
  EXPECT_GE(chi2, 0.0);
  EXPECT_LT(chi2, 0.1);
}

}  // namespace

}  // namespace profile_matching_recovery_test

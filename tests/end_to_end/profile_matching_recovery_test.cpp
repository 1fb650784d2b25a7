// Profile matching takes each intensity from the counts under its peak, in proportion to the
// intensity it has.  An intensity that drops to nothing in one cycle (here: a background that
// starts far too high, so every weak peak stands below it at first) must grow back once the
// background is right; before, the ratio of a reflection without calculated counts stayed 1
// and its peak was left unfitted for good (the LaB6 example ended at chi2 25 that way).
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// CaF2 by Cu K-alpha X-rays (simulated with counting noise, 20-64 deg), matched from the widths
// of its Rietveld refinement with the background started far above the counts: the first cycle
// takes every peak below the background to its floor.  The (2 2 2), weak beside the (3 1 1)
// 2.7 deg below it, then had its share taken only over the points of its neighbour's tails (its
// own peak's calculated counts under the floor), a factor times nothing: it stayed at its floor
// for good under 1100 counts, and the run "converged" at chi2 11.6.  Each start ends where the
// background started below the peak does, passing the minimum check (which names an intensity
// at its floor under counts well above the calculated pattern), within the job's 30 cycles.
struct Floor_Start {
  const char* name;
  std::vector<std::pair<const char*, const char*>> changes;  // of the fixture's control file
  double minimum;
};

void PrintTo(const Floor_Start& s, std::ostream* os) { *os << s.name; }

class MatchingIntensityAtFloor : public ::testing::TestWithParam<Floor_Start> {};

constexpr const char* Background_Far_Above = "     2500.000     -300.000      100.000";

minimum_check::Outcome Check_Start(const Floor_Start& s, const std::vector<std::array<int, 3>>& at_floor = {}) {
  std::string pcr = console_test::File_Text(std::string(TESTDATA_DIR) + "/caf2_matching.pcr");
  for (const auto& [from, to] : s.changes) {
    EXPECT_NE(pcr.find(from), std::string::npos) << from;
    pcr = end_to_end::Replaced(pcr, from, to);
  }
  const std::string dir = test_scratch::Path(std::string("caf2_floor_") + s.name);
  std::filesystem::create_directories(dir);
  console_test::Write_File(dir + "/caf2_matching.pcr", pcr);
  minimum_check::Job_Files files{dir, "caf2_matching", "caf2_xray_to64.dat", {}, TESTDATA_DIR};
  files.at_floor = at_floor;
  return minimum_check::Check_Job(files);
}

TEST_P(MatchingIntensityAtFloor, LeavesItsFloorAndEndsAtTheMinimum) {
  const Floor_Start& s = GetParam();
  const auto o = Check_Start(s);
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  ASSERT_FALSE(o.cycle_chi2.empty());
  EXPECT_NEAR(o.cycle_chi2.back(), s.minimum, 0.0015) << seen;
  EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
}

INSTANTIATE_TEST_SUITE_P(
    CaF2, MatchingIntensityAtFloor,
    ::testing::Values(Floor_Start{"background_far_above", {}, 2.733},
                      Floor_Start{"background_below_the_peaks",
                                  {{Background_Far_Above, "      500.000     -300.000      100.000"}}, 2.733},
                      Floor_Start{"background_at_the_counts",
                                  {{Background_Far_Above, "       30.000        0.000        0.000"}}, 2.733}),
    [](const ::testing::TestParamInfo<Floor_Start>& i) { return std::string(i.param.name); });

// The check itself: the end of the first start with the (2 2 2) put back at its floor is named
// by that intensity (the moves of the parameters see it at most in the background, which the
// unfitted peak lifts), and by no other intensity.
TEST(MatchingIntensityAtFloor, TheMinimumCheckNamesAnIntensityHeldAtItsFloor) {
  const auto o = Check_Start(Floor_Start{"put_at_floor", {}, 0.0}, {{2, 2, 2}});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  const auto flagged = minimum_check::Flagged_Names(o);
  EXPECT_NE(std::find(flagged.begin(), flagged.end(), "I(2 2 2) ph1 pat1"), flagged.end()) << seen;
  EXPECT_NE(seen.find("I(2 2 2) ph1 pat1 at its floor under counts"), std::string::npos) << seen;
  int floor_points = 0;
  for (const auto& p : o.lower) {
    if (!p.floor_intensity) continue;
    ++floor_points;  // each line of the doublet
    EXPECT_EQ(p.name, "I(2 2 2) ph1 pat1") << seen;
    // Its peak stands out of the misfit by far, and fitted it lowers chi2 by whole units.
    EXPECT_GT(p.steps, 10.0) << seen;
    EXPECT_LT(p.chi2, o.end_chi2 - 1.0) << seen;
  }
  EXPECT_EQ(floor_points, 2) << seen;
}

}  // namespace

}  // namespace profile_matching_recovery_test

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

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

TEST(ProfileMatching, IntensitiesThatFellToNothingGrowBack) {
  const simulated::Cell truth{9.40, 9.40, 6.88, 90.0, 90.0, 120.0};
  const auto absent = [](int h, int k, int l) { return h == 0 && k == 0 && l % 2 != 0; };
  simulated::Job job;
  job.space_group = "P 63/m";
  job.start = truth;
  job.cell_codes = {11, 11, 21, 0, 0, 0};
  job.refined = 3;
  job.cycles = 30;
  job.background_values = "    3000.000       0.000       0.000       0.000       0.000       0.000";
  job.background_codes = "       31.00        0.00        0.00        0.00        0.00        0.00";
  Write_File(test_scratch::Path("sim.dat"), simulated::Data_File(job.scan, simulated::Counts(truth, job.scan, absent)));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  // Every reflection of the list ends with an intensity of its peak, none at the floor.
  const auto hkl = File_Lines(test_scratch::Path("sim1.hkl"));
  ASSERT_GT(hkl.size(), 20u);
  for (std::size_t i = 2; i < hkl.size(); ++i) {
    std::istringstream in(hkl[i]);
    int h = 0, k = 0, l = 0, m = 0;
    double intensity = 0.0;
    if (!(in >> h >> k >> l >> m >> intensity)) continue;
    EXPECT_GT(intensity, 1.0) << hkl[i];
  }
  // And the fit is that of the simulation (chi2 near 0 without noise).
  double chi2 = -1.0;
  for (const auto& line : File_Lines(test_scratch::Path("sim.out")))
    if (line.find("=> Conventional Rietveld Rp,Rwp,Re and Chi2:") != std::string::npos)
      chi2 = std::stod(line.substr(line.rfind(' ', line.find_last_not_of(' ')) + 1));
  EXPECT_GE(chi2, 0.0);
  EXPECT_LT(chi2, 0.1);
}

}  // namespace

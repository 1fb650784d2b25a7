// Profile matching of the PbSO4 neutron pattern with the polynomial background, the zero, U V W,
// eta and the cell refined from the first cycle, the intensities starting all equal.  Fitted to
// those, the first cycle sends the pseudo-Voigt mixing eta from 0.1 to 1.13, a peak with a
// negative Gaussian weight; the next cycle's chi2 was then 1150 against 506, and the path
// swung for a dozen cycles (background 211 -> 151 -> 204 -> 176 ...).  A mixing parameter outside
// 0..1 now goes back to its value before the shift with a listed warning and its multiplier
// halved, and the fit descends.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace profile_matching_background_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;

TEST(ProfileMatchingBackground, MixingOutsideItsRangeIsRepairedAndTheFitDescends) {
  end_to_end::Copy_Example("PBSO4.CWN");
  end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/pbso4_lebail.pcr", "pbso4_lebail.pcr");
  const auto run = Run_Console(test_scratch::Dir(), {"pbso4_lebail", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto out = File_Lines(test_scratch::Path("pbso4_lebail.out"));
  // The chi2 of each cycle (the first of the two listings of the cycle: all points) and eta.
  std::vector<double> chi2, eta;
  bool second = false;
  int repairs = 0;
  for (const auto& line : out) {
    if (line.rfind(" => Conventional Rietveld Rp,Rwp,Re and Chi2:", 0) == 0) {
      if (!second) chi2.push_back(std::stod(end_to_end::Words(line).back()));
      second = !second;
    }
    if (line.rfind(" => Eta(p-Voigt) or m(Pearson VII):", 0) == 0) eta.push_back(std::stod(end_to_end::Words(line)[5]));
    if (line == " WARNING, pseudo-Voigt mixing parameter Eta outside 0..1: the shift of this cycle is withdrawn")
      ++repairs;
  }
  ASSERT_GE(chi2.size(), 15u) << run.text;
  EXPECT_GE(repairs, 1);
  for (double e : eta) {
    EXPECT_GE(e, 0.0);
    EXPECT_LE(e, 1.0);
  }
  // No cycle climbs above the start, none swings up as the unrepaired path did (1150 after
  // 506, 196, 175), and the fit ends far below.  From intensities all alike the shifts of a
  // cycle and the intensities carried to the next both take up part of the same misfit, so
  // the first cycles overshoot a little (38 after 33) before they settle.
  for (std::size_t n = 1; n < chi2.size(); ++n) {
    EXPECT_LT(chi2[n], chi2[0]) << "cycle " << n + 1;
    EXPECT_LT(chi2[n], 1.25 * chi2[n - 1]) << "cycle " << n + 1;
  }
  EXPECT_LT(chi2.back(), 10.0);
}

}  // namespace

}  // namespace profile_matching_background_test

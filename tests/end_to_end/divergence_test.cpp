// A refinement whose chi2 is no longer a finite number in its first cycle stops at once, names
// the parameter to blame, ends with an error status and leaves the control file as it was.  The
// NaCl example started with a scale factor of 2.5e36 overflows the derivatives of the scale in
// the first cycle.  Later, a step whose chi2 rises is taken back instead: the time-of-flight
// example started with Sig-1 = 1200 (held there) sent beta0 from 0.2 to -5.6e7 in three cycles,
// after which the peak shape overflowed and the run stopped with nothing refined; now its
// rising steps are shortened and it ends normally at the lowest chi2 it reached.  (It said
// "Convergence reached" at chi2 560.8 with beta0 0.45, after cycles at 532.4: followed down the
// gradient, chi2 falls to 177 as beta0 grows without bound, the peaks' decay going to nothing
// beside the Gaussian width Sig-1 holds, and the run ends not converged on that slope.)
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace divergence_test {

namespace {

namespace fs = std::filesystem;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

TEST(Divergence, NonFiniteChi2StopsAtOnceAndNamesTheParameter) {
  end_to_end::Copy_Example("nacl.dat");
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string scale = "  0.25000E-02   0.50000";
  ASSERT_NE(pcr.find(scale), std::string::npos);
  pcr.replace(pcr.find(scale), scale.size(), "  0.25000E+37   0.50000");
  Write_File(test_scratch::Path("nacl.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"nacl", "nacl.dat"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.text.find(" ==> Chi2 is not a finite number at cycle no.:  1, parameter Scale_ph1_pat1 (no. 1)"),
            std::string::npos)
      << run.text;
  EXPECT_EQ(run.text.find(">>> CYCLE:       2"), std::string::npos) << run.text;
  EXPECT_EQ(File_Text(test_scratch::Path("nacl.pcr")), pcr);
  EXPECT_NE(run.text.find("The derivatives of Scale_ph1_pat1 (no. 1) are not finite numbers"), std::string::npos);
  EXPECT_NE(File_Text(test_scratch::Path("nacl.out")).find("  -> The refinement is stopped; the control file is kept as it was"),
            std::string::npos);
}

TEST(Divergence, StepsThatWouldRunAwayAreTakenBack) {
  end_to_end::Copy_Example("PG3_22048.gsa");
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nac_caf2_tof.pcr");
  const std::string widths = "    240.000      0.000      0.000", wide = "    240.000   1200.000      0.000";
  for (int phase = 0; phase < 2; ++phase) {
    ASSERT_NE(pcr.find(widths), std::string::npos);
    pcr.replace(pcr.find(widths), widths.size(), wide);
  }
  Write_File(test_scratch::Path("tof.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"tof", "PG3_22048.gsa"});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(run.text.find("is not a finite number"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("ran away"), std::string::npos) << run.text;
  EXPECT_NE(File_Text(test_scratch::Path("tof.out")).find("its values taken back and its shifts applied again"),
            std::string::npos);
  EXPECT_TRUE(run.text.find(" => Convergence reached at this CYCLE !!!!") != std::string::npos ||
              run.text.find("Convergence NOT reached in the 60 cycles allowed") != std::string::npos)
      << run.text;
  const auto chi2 = end_to_end::Cycle_Chi2(run.text);
  ASSERT_GE(chi2.size(), 2u);
  // (The peak windows found again as the widths settle move chi2 at the same values by some
  // per cent, so the end is compared with the start loosely: the runaway reached no number.)
  EXPECT_LT(chi2.back(), 1.1 * chi2.front());
  // The end is the lowest chi2 listed (the steps taken back are listed too, above it), within
  // the rounding of the steps.
  EXPECT_LE(chi2.back(), 1.005 * *std::min_element(chi2.begin(), chi2.end()));
  // beta0 stays a decay constant of the peaks (it went to -5.6e7).
  const auto [beta0, sigma] = end_to_end::Final_Value(test_scratch::Path("tof.out"), "Beta0_ph1_pat1");
  EXPECT_GT(beta0, 0.0);
  EXPECT_GT(sigma, 0.0);
}

}  // namespace

}  // namespace divergence_test

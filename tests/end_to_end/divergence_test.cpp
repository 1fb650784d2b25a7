// A refinement whose chi2 is no longer a finite number stops at once, names the parameter to
// blame, ends with an error status and leaves the control file as it was (its values are the
// last finite ones).  The NaCl example started with a scale factor of 2.5e36 overflows the
// derivatives of the scale in the first cycle; the time-of-flight example started with
// Sig-1 = 1200 sends beta0 from 0.2 to -5.6e7 in three cycles, after which the exponential
// of the peak shape overflows: every sum of the normal equations then holds a NaN, and the
// parameter named is the one that ran away, not parameter number 1.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST(Divergence, ParameterThatRanAwayIsNamed) {
  end_to_end::Copy_Example("PG3_22048.gsa");
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nac_caf2_tof.pcr");
  const std::string widths = "    240.000      0.000      0.000", wide = "    240.000   1200.000      0.000";
  for (int phase = 0; phase < 2; ++phase) {
    ASSERT_NE(pcr.find(widths), std::string::npos);
    pcr.replace(pcr.find(widths), widths.size(), wide);
  }
  Write_File(test_scratch::Path("tof.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"tof", "PG3_22048.gsa"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.text.find("is not a finite number at cycle no.:"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find(", parameter Beta0_ph1_pat1 (no. 14)"), std::string::npos)
      << run.text;
  EXPECT_NE(run.text.find("==> Beta0_ph1_pat1 (no. 14) ran away from 2.0000E-01 to -"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("(no. 1)"), std::string::npos) << run.text;
  EXPECT_EQ(File_Text(test_scratch::Path("tof.pcr")), pcr);
  EXPECT_NE(File_Text(test_scratch::Path("tof.out")).find("  -> The refinement is stopped; the control file is kept as it was"),
            std::string::npos);
}

}  // namespace

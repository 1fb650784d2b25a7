// A refinement whose chi2 is no longer a finite number stops at once: the NaCl example started
// with a scale factor of 2.5e36 overflows the calculated counts in the first cycle.  The run
// names the parameter, ends with an error status, does not go on to a second cycle and leaves
// the control file as it was (its values are the last finite ones).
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
  EXPECT_NE(File_Text(test_scratch::Path("nacl.out")).find("the control file is not rewritten"), std::string::npos);
}

}  // namespace

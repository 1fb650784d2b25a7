// A codeword numbered above "Number of refined parameters" is never shifted: the run says so,
// naming the parameter and its codeword, instead of passing over it in silence.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace codewords_beyond_count_test {

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

TEST(CodewordsBeyondCount, AreNamedWithTheirCodeword) {
  simulated::Job job = simulated::Hexagonal_Job();
  job.cycles = 2;
  job.background_codes = "       31.00        0.00        0.00        0.00        0.00      -41.50";
  Write_File(test_scratch::Path("sim.dat"), simulated::Hexagonal_Data(job.scan));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const std::string first =
      " => WARNING: Bck_0_pat1 has codeword 31.00, numbered above the 2 refined parameters: it is not refined";
  const std::string second =
      " => WARNING: Bck_5_pat1 has codeword -41.50, numbered above the 2 refined parameters: it is not refined";
  for (const std::string& line : {first, second}) {
    EXPECT_NE(run.text.find(line), std::string::npos) << run.text;
    EXPECT_NE(File_Text(test_scratch::Path("sim.out")).find(line), std::string::npos);
  }
}

}  // namespace

}  // namespace codewords_beyond_count_test

// A profile-matching run leaves Irf 2 behind with the reflection list of its range; a later run
// over a wider range reads that list as it stands.  It must say that the list ends short of the
// pattern, on the screen and in the listing, and say nothing when the list covers the range.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

const std::string Warning = " => WARNING: the reflection list of phase 1 ends at d = ";

TEST(StoredReflections, AListShortOfTheRangeIsReported) {
  simulated::Job job = simulated::Hexagonal_Job();
  job.cycles = 3;
  job.scan.last = 40.0;
  Write_File(test_scratch::Path("sim.dat"), simulated::Hexagonal_Data(job.scan));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  const auto narrow = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(narrow.status, 0) << narrow.text;
  EXPECT_EQ(narrow.text.find(Warning), std::string::npos);
  const std::string rewritten = File_Text(test_scratch::Path("sim.pcr"));
  ASSERT_NE(rewritten.find("   0   0   0 0.0 0.0 1.0   2   2"), std::string::npos) << rewritten;

  // The same job again over the same range: the list covers it.
  const auto again = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(again.status, 0) << again.text;
  EXPECT_EQ(again.text.find(Warning), std::string::npos) << again.text;

  // Over 10 to 80 degrees.
  simulated::Scan wide = job.scan;
  wide.last = 80.0;
  Write_File(test_scratch::Path("sim.dat"), simulated::Hexagonal_Data(wide));
  std::string pcr = rewritten;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"   40.0000   0.000", "   80.0000   0.000"},
                                 {"     40.000       1", "     80.000       1"}}) {
    const auto at = pcr.find(from);
    if (at != std::string::npos) pcr.replace(at, from.size(), to);
  }
  Write_File(test_scratch::Path("sim.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find(Warning), std::string::npos) << run.text;
  EXPECT_NE(File_Text(test_scratch::Path("sim.out")).find(Warning), std::string::npos);
}

}  // namespace

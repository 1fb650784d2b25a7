// A profile-matching run leaves Irf 2 behind with the reflection list of its range; a later run
// over a wider range reads that list as it stands.  It must say that the list ends short of the
// observed points, on the screen and in the listing, and say nothing when the list covers them.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace stored_reflections_test {

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

const std::string Warning = " => WARNING: the reflection list of phase 1 ends at d = ";

// A list written over 10 to 40 degrees, read by runs over 10 to 80 degrees: the run warns only
// when included points lie beyond the list; excluded points need no peaks. The short wavelength
// puts the range's end below 1 A, written with its leading zero.
TEST(StoredReflections, AListShortOfTheIncludedPointsIsReported) {
  simulated::Job job = simulated::Hexagonal_Job();
  job.cycles = 3;
  job.scan.lambda = 0.7;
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

  // The list ends at its last reflection, d = 0.9159 A (44.93 degrees: the list holds the
  // reflections of the generation's margin beyond 40 degrees, whose tails reach the last points,
  // and the rerun over the same range reads them all back; 1.0256 A without them); the range at
  // the last included point,
  // lambda / (2 sin(theta)): 80 degrees gives 0.5445 A, 59.96875 degrees 0.7003 A.
  struct Case {
    const char* name;
    std::vector<std::array<double, 2>> excluded;
    const char* range_d;  // nullptr: no warning
  };
  const Case cases[] = {
      {"no region", {}, "0.5445"},
      {"everything beyond the list excluded", {{39.9, 85.0}}, nullptr},
      {"the end excluded, included points left beyond the list", {{60.0, 85.0}}, "0.7003"},
      {"a region inside the list, the rest beyond it", {{20.0, 25.0}}, "0.5445"},
  };
  simulated::Job wide = job;
  wide.scan.last = 80.0;
  wide.irf = 2;
  Write_File(test_scratch::Path("sim.dat"), simulated::Hexagonal_Data(wide.scan));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wide.excluded = c.excluded;
    Write_File(test_scratch::Path("wide.pcr"), simulated::Control_File(wide));
    std::filesystem::copy_file(test_scratch::Path("sim1.hkl"), test_scratch::Path("wide1.hkl"),
                               std::filesystem::copy_options::overwrite_existing);
    const auto run = Run_Console(test_scratch::Dir(), {"wide", "sim.dat"});
    ASSERT_EQ(run.status, 0) << run.text;
    const bool warned = c.range_d != nullptr;
    EXPECT_EQ(run.text.find(Warning) != std::string::npos, warned) << run.text;
    EXPECT_EQ(File_Text(test_scratch::Path("wide.out")).find(Warning) != std::string::npos, warned);
    if (warned) {
      EXPECT_NE(run.text.find(Warning + "0.9159 A, short of the pattern's range (d = " + c.range_d + " A)"), std::string::npos)
          << run.text;
    }
  }
}

}  // namespace

}  // namespace stored_reflections_test

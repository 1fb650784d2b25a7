// The calculated-pattern file: both forms of the tiny pattern against files written by hand,
// the first index of the block form, the width of large values, a range between two points, a
// range beyond the pattern, and a file that cannot be created.
#include <gtest/gtest.h>

#include "engine/plotfiles/Profile_Files.h"
#include "engine/plotfiles/tests/test_support.h"

namespace calc_pattern_test {

namespace pf = Plot_Files;
using namespace prf_test;

namespace {

std::vector<std::string> Calc_Lines() {
  pf::Write_Calc_Pattern(1, Tiny_Plot_Maximum);
  return Lines(Run_IO::Data_File_Names(1) + ".calc");
}

void Calc_Job() {
  Tiny_Job();
  Run_IO::Data_File_Names(1) = test_scratch::Path("tinydata");
}

// The fixture with the data-file name and the job code of this run in place of @DATA@ and @CODE@.
std::vector<std::string> Expected(const std::string& name) {
  auto lines = Fixture(name);
  for (auto& l : lines) {
    if (const auto at = l.find("@DATA@"); at != std::string::npos) l.replace(at, 6, Run_IO::Data_File_Names(1));
    if (const auto at = l.find("@CODE@"); at != std::string::npos) l.replace(at, 6, Run_IO::Job_Code);
  }
  return lines;
}

}  // namespace

TEST(CalcPattern, BothFormsMatchHandWrittenFiles) {
  Calc_Job();
  Expect_Lines(Calc_Lines(), Expected("tiny_block.calc"));
  Pattern(1).Constant_Step = 0;
  Expect_Lines(Calc_Lines(), Expected("tiny_xy.calc"));
}

TEST(CalcPattern, FirstIndexOfTheBlockForm) {
  // Thmin 10, Step 0.02: int((x1 - 10)/0.02 + 1.05) is 1 for 10.0 and 10.018, 2 for 10.02.
  for (const auto& [x1, first] : {std::pair{10.0f, 11.0f}, std::pair{10.018f, 11.0f}, std::pair{10.02f, 18.5f}}) {
    Calc_Job();
    auto& pt = Pattern(1);
    pt.Step = 0.02f;
    pt.Plot_Low = x1;
    pt.Plot_High = 10.06f;
    const auto lines = Calc_Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(0, 7), platform::Format("(F7.4)", first)) << x1;
  }
}

TEST(CalcPattern, LargeValuesTakeNineColumnsWithoutDecimals) {
  Calc_Job();
  rd::YC(1, 1) = 150000.0f;
  rd::YC(2, 1) = 18.25f;
  pf::Write_Calc_Pattern(1, 150000.0f);
  EXPECT_EQ(Lines(Run_IO::Data_File_Names(1) + ".calc")[3], "  150000.       18.       42.       29.       15.       10.");
}

TEST(CalcPattern, RangesBetweenPointsAndBeyondThePattern) {
  // Between two points: one pair, or one value.
  Calc_Job();
  Pattern(1).Plot_Low = 10.12f;
  Pattern(1).Plot_High = 10.15f;
  EXPECT_EQ(Calc_Lines().back(), "18.5000");
  Pattern(1).Constant_Step = 0;
  auto lines = Calc_Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[6], "       10.1000       18.5000");
  // A plot range wider than the pattern writes the pattern's points, no more.
  Calc_Job();
  Pattern(1).Plot_Low = 9.0f;
  Pattern(1).Plot_High = 12.0f;
  EXPECT_EQ(Calc_Lines().back(), "11.0000 18.5000 42.0000 29.0000 15.0000 10.0000");
}

TEST(CalcPattern, UncreatableFileSetsTheErrorState) {
  Calc_Job();
  Run_IO::Data_File_Names(1) = test_scratch::Path("missing/tinydata");
  pf::Write_Calc_Pattern(1, Tiny_Plot_Maximum);
  EXPECT_TRUE(Run_IO::IO_Error_Flag);
  EXPECT_NE(Run_IO::IO_Error_Message.find("tinydata.calc"), std::string::npos);
}

}  // namespace calc_pattern_test

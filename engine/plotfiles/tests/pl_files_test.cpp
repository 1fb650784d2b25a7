// The .pl1/.pl2 pairs: codes 5 and 6 of the tiny pattern against files written by hand; code 4
// around an excluded region (the zeroed points in the file only, the region edges, ticks just
// at and just inside the region); the names; the .rpa file left alone; a file that cannot be
// created.
#include <gtest/gtest.h>

#include "engine/plotfiles/Profile_Files.h"
#include "engine/plotfiles/tests/test_support.h"
#include "platform/format.h"

#include <array>

namespace pl_files_test {

namespace pf = Plot_Files;
using namespace prf_test;

namespace {

// The name is built at the time of the call from the global job code and pattern count, so both
// must still be as they were when the pair was written.
std::vector<std::string> File(const char* extension) { return Lines(pf::Pl_File_Name(1, extension)); }

// The reals of a free-form record.
std::vector<float> Values(const std::string& line, int n) {
  // The size of the vector sets how many reals are read from the record. A failed read is reported
  // but does not stop the test.
  std::vector<float> v(static_cast<std::size_t>(n));
  EXPECT_EQ(platform::List_Read_Text(line, platform::Make_In_List(v)), 0) << line;
  return v;
}

}  // namespace

TEST(PlFiles, CodesFiveAndSixMatchHandWrittenFiles) {
  Tiny_Job();
  pf::Write_Pl_Files_Prf5(1, Tiny_Reflection_Count, Tiny_Background_Minimum, Tiny_Plot_Maximum);
  Expect_Lines(File(".pl1"), Fixture("tiny5.pl1"));
  Expect_Lines(File(".pl2"), Fixture("tiny5.pl2"));
  // Code 6 writes to the same two names as code 5, so the first pair has to be compared before
  // this call replaces it.
  pf::Write_Pl_Files_Prf6(1, Tiny_Reflection_Count, Tiny_Background_Minimum, Tiny_Plot_Maximum);
  Expect_Lines(File(".pl1"), Fixture("tiny6.pl1"));
  Expect_Lines(File(".pl2"), Fixture("tiny6.pl2"));
  EXPECT_FALSE(Run_IO::IO_Error_Flag);
}

TEST(PlFiles, NamesOfOneAndOfSeveralPatterns) {
  Tiny_Job();
  // Trailing blanks of the job code are dropped before the extension is added. The pattern number
  // joins the name only when there are several patterns, and without padding: _3 and _12.
  Run_IO::Job_Code = "abc   ";
  EXPECT_EQ(pf::Pl_File_Name(1, ".pl1"), "abc.pl1");
  rd::NPATT = 12;
  EXPECT_EQ(pf::Pl_File_Name(12, ".pl2"), "abc_12.pl2");
  EXPECT_EQ(pf::Pl_File_Name(3, ".pl1"), "abc_3.pl1");
  // The count is global and decides whether names get a number; left at 12, it could reach a later
  // test that does not set it.
  rd::NPATT = 1;
}

TEST(PlFiles, CodeFourZeroesTheRegionInTheFileOnly) {
  New_Arrays(1, 9, 20, 10);
  Run_IO::Job_Code = test_scratch::Path("four");
  auto& pt = Pattern(1);
  pt.Thmin = 34.9f;
  pt.Step = 0.1f;
  pt.NPTS = 13;  // 34.9 .. 36.1
  pt.Constant_Step = 1;
  pt.Nex = 1;
  // Points 2 to 12, at 35.0 to 36.0, fall in the region with both edges included; only points 1
  // and 13 keep their intensities.
  pt.Excluded_Regions[0] = {35.0f, 36.0f};
  for (int i = 1; i <= 13; ++i) {
    rd::TXV(i, 1) = 34.9f + 0.1f * float(i - 1);
    rd::Y(i, 1) = 100.0f + float(i);
    rd::YC(i, 1) = 90.0f + float(i);
  }
  // Ticks at 34.5 (phase 9, row 1), 35.05 (at the lower edge: written) and 35.15 (inside: left out).
  const std::array<float, 3> at = {34.5f, 35.05f, 35.15f};
  // The rows run against the phase numbers: with the nine phases allocated here, phase 9 is drawn
  // at 1 and phase 1 at 9.
  for (int j = 1; j <= 3; ++j) {
    rd::IREFS(j, 1) = Reflection_Input::Pack_Irefs(1, 1, 1, 1, j == 1 ? 9 : 1);
    rd::REFS(j, 2, 1) = at[std::size_t(j - 1)];
  }
  pf::Write_Pl_Files_Prf4(1, 3, 50.0f, 120.0f);

  const auto pl1 = File(".pl1");
  // Each edge of the region adds one zero record a step outside it, so the curves drop to zero
  // there instead of sloping across the gap. Order: point 1, added record, points 2 to 12, added
  // record, point 13.
  ASSERT_EQ(pl1.size(), 13u + 2u);  // a record after 34.9 and one after 36.0
  EXPECT_EQ(Values(pl1[0], 4), (std::vector<float>{34.9f, 101.0f, 91.0f, 10.0f}));
  EXPECT_EQ(Values(pl1[1], 4), (std::vector<float>{34.9f, 0.0f, 0.0f, 0.0f}));  // 35.0 - Step
  EXPECT_EQ(Values(pl1[2], 4), (std::vector<float>{rd::TXV(2, 1), 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Values(pl1[12], 4), (std::vector<float>{rd::TXV(12, 1), 0.0f, 0.0f, 0.0f}));  // 36.0
  // The sum 36.0 + 0.1 in single precision need not equal the nearest float to 36.1, hence a
  // tolerance here and exact comparison for the stored abscissae.
  EXPECT_NEAR(Values(pl1[13], 4)[0], 36.1f, 1.0e-5f);                                    // 36.0 + Step
  EXPECT_EQ(Values(pl1[14], 4), (std::vector<float>{rd::TXV(13, 1), 113.0f, 103.0f, 10.0f}));
  // Point 5, at 35.3, is zero in the file, yet its stored values must survive for whatever uses
  // the profile after the plot.
  EXPECT_EQ(rd::Y(5, 1), 105.0f);  // the global profile keeps its values
  EXPECT_EQ(rd::YC(5, 1), 95.0f);

  const auto pl2 = File(".pl2");
  // The tick at 35.05 is half a step past the lower edge and is kept; the one at 35.15 is one and
  // a half steps in and is dropped.
  ASSERT_EQ(pl2.size(), 2u);
  EXPECT_EQ(Values(pl2[0], 3), (std::vector<float>{34.5f, 1.0f, 0.8f}));
  EXPECT_EQ(Values(pl2[1], 3), (std::vector<float>{35.05f, 9.0f, 0.8f}));
}

TEST(PlFiles, CodeFourWithoutRangeWritesNothing) {
  Tiny_Job();
  // Equal background minimum and plot maximum leave no height to scale by, so neither file is even
  // created. The checks need a job name under which no earlier pair exists.
  pf::Write_Pl_Files_Prf4(1, Tiny_Reflection_Count, 42.0f, 42.0f);
  EXPECT_FALSE(platform::File_Exists(pf::Pl_File_Name(1, ".pl1")));
  EXPECT_FALSE(platform::File_Exists(pf::Pl_File_Name(1, ".pl2")));
}

TEST(PlFiles, RpaFileOnUnitTwoKeepsItsRecords) {
  Tiny_Job();
  const std::string rpa = test_scratch::Path("tiny.rpa");
  // Unit 2 stays connected to the .rpa file during the plot. A writer that took this unit for its
  // own output, or closed it, would lose the second line or put it elsewhere.
  platform::Open_Unit(2, rpa, {platform::File_Status::Replace, platform::File_Action::Write});
  platform::Write_Line(2, "before the plot");
  pf::Write_Pl_Files_Prf5(1, Tiny_Reflection_Count, Tiny_Background_Minimum, Tiny_Plot_Maximum);
  platform::Write_Line(2, "after the plot");
  platform::Close_Unit(2);
  EXPECT_EQ(Lines(rpa), (std::vector<std::string>{"before the plot", "after the plot"}));
  EXPECT_EQ(File(".pl2").size(), 5u);
  // Unit_Of_File gives -1 for a file no unit is connected to.
  EXPECT_EQ(platform::Unit_Of_File(pf::Pl_File_Name(1, ".pl1")), -1);  // both files closed
  EXPECT_EQ(platform::Unit_Of_File(pf::Pl_File_Name(1, ".pl2")), -1);
}

TEST(PlFiles, UncreatableFileSetsTheErrorState) {
  for (const int code : {4, 5, 6}) {
    Tiny_Job();
    // This must follow Tiny_Job, which sets up the job anew in each round. The directory does not
    // exist, so opening the first file, .pl1, fails for each code, and that is the name the
    // message must carry.
    Run_IO::Job_Code = test_scratch::Path("missing/dir/tiny");
    if (code == 4) pf::Write_Pl_Files_Prf4(1, Tiny_Reflection_Count, Tiny_Background_Minimum, Tiny_Plot_Maximum);
    if (code == 5) pf::Write_Pl_Files_Prf5(1, Tiny_Reflection_Count, Tiny_Background_Minimum, Tiny_Plot_Maximum);
    if (code == 6) pf::Write_Pl_Files_Prf6(1, Tiny_Reflection_Count, Tiny_Background_Minimum, Tiny_Plot_Maximum);
    EXPECT_TRUE(Run_IO::IO_Error_Flag) << code;
    EXPECT_NE(Run_IO::IO_Error_Message.find(" => Error opening file: "), std::string::npos) << code;
    EXPECT_NE(Run_IO::IO_Error_Message.find("tiny.pl1"), std::string::npos) << code;
  }
}

}  // namespace pl_files_test

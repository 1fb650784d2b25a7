// Numbered run files: the fixed 400-point scan (code 2) and the counted pairs (code 3).
#include "engine/data/tests/profile_support.h"

#include "platform/format.h"

namespace profile_numor_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

// Forty lines of ten counts follow five heading lines, and the counts run from 1 to 400, so a
// value tells its own position. The leading 5.000 differs from the 99.000 of the other lines,
// which shows that the first line alone sets the start angle.
std::string Q3J_File() {
  std::string text = "12-Mar-86\nNaCl room temperature\n   7 12345\nsecond title\nthird title\n";
  for (int l = 0; l < 40; ++l) {
    text += platform::Format("(F7.3)", l == 0 ? 5.0f : 99.0f);
    for (int k = 1; k <= 10; ++k) text += platform::Format("(I6)", 10 * l + k);
    text += "\n";
  }
  return text;
}

TEST(ProfileNumor, FixedScanOfTheTwoAxisDiffractometer) {
  New_Job(1, 2);
  const std::string rpa = Open_Rpa();
  const std::string sum = test_scratch::Path("job.sum");
  platform::Open_Unit(8, sum, {platform::File_Status::Replace, platform::File_Action::Write});
  Data_File("a.dat", Q3J_File());
  pdi::Read_Profile_Data(1);
  // Both units are closed before their files are read back, since text still buffered in an open
  // unit could be missing from them.
  platform::Close_Unit(2);
  platform::Close_Unit(8);
  const auto& p = Pattern(1);
  ASSERT_EQ(p.NPTS, 400);
  EXPECT_FLOAT_EQ(p.Thmin, 10.0f);
  // The start of 10.0 is twice the 5.000 in the file, and 399 steps of 0.2 lead to 89.8.
  EXPECT_FLOAT_EQ(p.Thmax, 89.8f);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 2.0f);  // end cells take their neighbours
  EXPECT_FLOAT_EQ(rd::Y(400, 1), 399.0f);
  EXPECT_FLOAT_EQ(rd::Y(11, 1), 11.0f);
  EXPECT_FLOAT_EQ(rd::VAR(11, 1), 11.0f);
  EXPECT_EQ(p.Numor, 12345);
  // The two fields are written without a blank between them: 12345, then 12345.00.
  EXPECT_EQ(data_test::File_Lines(sum), std::vector<std::string>{" -> Numor & Tsample:  1234512345.00"});
  EXPECT_EQ(data_test::File_Lines(rpa), std::vector<std::string>{"DATT    12345   1    12345.00"});
  const auto out = Listing();
  // Nine characters of date and 71 blanks make a field of 80.
  EXPECT_TRUE(Has_Line(out, "=> Date of experiment: 12-Mar-86" + std::string(71, ' ')));
}

// The heading announces points, while the body holds ten pairs on each of its lines, so surplus
// pairs may follow the last point. The tail line carries the data set number.
std::string Q7Z_File(int points, int lines, bool tail) {
  std::string text = "    3\n text-of-18-chars--ten-chars- rest of line\n  11  4321\n";
  // The values differ from one another, so one taken from the wrong column would fail the checks
  // on start (10), step (0.05) or temperature (4.5).
  text += platform::Format("(F13.0,F9.0,1X,10(F8.3,1X))", 1.0f, 2.0f, 10.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 0.05f,
                           0.1f, 0.2f, 4.5f) + "\n";
  text += platform::Format("(I4,A)", points, " monitor text") + "\n";
  for (int l = 0; l < lines; ++l) {
    for (int k = 1; k <= 10; ++k) text += platform::Format("(I2,F8.0)", k == 1 ? 0 : 2, float(10 * l + k));
    text += "\n";
  }
  return tail ? text + "         7\n" : text;
}

TEST(ProfileNumor, CountedPairsOfTheTwoDiffractometers) {
  // Rounding up gives 41 lines for both: (404 + 9)/10 and (405 + 9)/10. The six or five pairs left
  // over on the last line must not become points.
  for (int points : {404, 405}) {
    SCOPED_TRACE(points);
    New_Job(1, 3);
    Data_File("a.dat", Q7Z_File(points, (points + 9) / 10, true));
    pdi::Read_Profile_Data(1);
    const auto& p = Pattern(1);
    ASSERT_EQ(p.NPTS, points);
    EXPECT_EQ(pdi::Data_Set_Number, 7);
    EXPECT_FLOAT_EQ(p.Thmin, 10.0f);
    EXPECT_FLOAT_EQ(p.Step, 0.05f);
    EXPECT_FLOAT_EQ(p.Tsample, 4.5f);
    EXPECT_EQ(p.Numor, 4321);
    EXPECT_FLOAT_EQ(rd::VAR(1, 1), 1.0f);  // count number 0 taken as 1
    EXPECT_FLOAT_EQ(rd::VAR(2, 1), 1.0f);  // 2 counts over count number 2
    EXPECT_FLOAT_EQ(rd::Y(points, 1), float(points));
    EXPECT_TRUE(Has_Line(Listing(), " => Number of data lines:    41"));
  }
  New_Job(1, 3);
  // Five heading lines and 41 data lines make 46; all points are there, but without the tail line
  // the file is still refused, at its last line.
  const std::string file = Data_File("b.dat", Q7Z_File(404, 41, false));
  Expect_Refusal(file, ", line 46:", " Error on Intensity file, check your instr parameter!");
}

}  // namespace

}  // namespace profile_numor_test

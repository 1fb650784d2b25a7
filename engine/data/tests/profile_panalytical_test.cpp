// PANalytical files chosen by extension: CSV, UDF, JCP and XRDML.
#include "engine/data/tests/profile_support.h"

#include "platform/format.h"

namespace profile_panalytical_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

// The announced count and the rows written are separate, so they can disagree. Odd rows use a
// comma and even rows a blank; text_line puts words in place of row 51.
std::string Csv(int announced, int lines, bool text_line) {
  std::string s = "Title 1,My scan\nK-Alpha1 wavelength,1.54060\nData angle range,10.000,20.000\n"
                  "Scan step size,0.01\nNo. of points," + std::to_string(announced) + "\n[Scan points]\nAngle,Counts\n";
  for (int i = 1; i <= lines; ++i) {
    if (text_line && i == 51) {
      s += "end of data\n";
      continue;
    }
    s += platform::Format("(F6.3)", 10.0f + 0.01f * float(i - 1)) + (i % 2 ? "," : " ") + std::to_string(i % 7) + "\n";
  }
  return s;
}

// The extension is matched by particular spellings, not in any mix of cases: CSV, Csv and csv
// reach the reader, while cSv is refused.
TEST(ProfilePANalytical, CsvFiles) {
  New_Job(1, 13);
  Data_File("a.CSV", Csv(100, 100, false));
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 100);
  EXPECT_EQ(Pattern(1).Constant_Step, 0);
  EXPECT_FLOAT_EQ(rd::TXV(2, 1), 10.01f);  // a line separated by a blank reads as one with a comma
  EXPECT_FLOAT_EQ(rd::Y(2, 1), 2.0f);
  EXPECT_FLOAT_EQ(rd::Y(7, 1), 0.0f);  // an intensity of 0 stays, with variance 0 for the set-up
  EXPECT_FLOAT_EQ(rd::VAR(7, 1), 0.0f);
  EXPECT_FLOAT_EQ(rd::VAR(3, 1), 3.0f);
  auto out = Listing();
  // The title is what follows the keyword, with its comma kept.
  EXPECT_TRUE(Has_Line(out, " -> Title of data file: ,My scan"));
  EXPECT_TRUE(Has_Line(out, " -> Data angle range:   10.00000  20.00000"));

  New_Job(1, 13);
  const std::string file = Data_File("b.Csv", Csv(100, 100, true));
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 50);
  out = Listing();
  EXPECT_TRUE(Has_Line(out, " => Data of file " + file + " end at line     58:     50 points kept"));

  New_Job(1, 13);
  Expect_Refusal(Data_File("c.cSv", Csv(3, 3, false)), ":", "selects no PANalytical format");
  New_Job(1, 13);
  // The missing count is reported at the [Scan points] line, where the heading ends.
  Expect_Refusal(Data_File("d.csv", "Title 1,x\n[Scan points]\n"), ", line 2:", "gives no number of points");
}

// The file announces no number of points; it follows from the range and step: (80 - 5)/0.02 + 1 =
// 3751. With eight values to a line, 468 lines hold 3744 points and a short line holds the last
// seven, hence the checks at 3744 and 3751.
TEST(ProfilePANalytical, UdfFile) {
  New_Job(1, 13);
  std::string s = "SampleIdent,Sample5 ,/\nDataAngleRange,   5.0000,  80.0000,/\nScanStepSize,    0.020,/\nRawScan\n";
  for (int i = 1; i <= 3751; ++i) s += platform::Format("(I8)", i % 1000) + (i % 8 == 0 || i == 3751 ? "\n" : " ");
  Data_File("a.udf", s);
  pdi::Read_Profile_Data(1);
  ASSERT_EQ(Pattern(1).NPTS, 3751);
  EXPECT_FLOAT_EQ(rd::Y(3751, 1), 751.0f);
  EXPECT_FLOAT_EQ(rd::Y(3744, 1), 744.0f);
  EXPECT_NEAR(rd::TXV(3751, 1), 80.0f, 1e-3);
  EXPECT_TRUE(Has_Line(Listing(), " -> No. of points:  3751"));
}

// A data line gives the angle of its first point and then five intensities, also when fewer points
// remain: for 1001 points the last line carries 1001 to 1005. LASTX stays at 30.0 whatever the
// count.
std::string Jcp(int points) {
  std::string s = "## TITLE= scan\n## FIRSTX= 10.0\n## LASTX= 30.0\n## DELTAX= 0.02\n## NPOINTS= " +
                  std::to_string(points) + "\n## XYDATA= X++<Y..Y>\n";
  for (int k = 1; k <= points; k += 5) {
    s += platform::Format("(F9.3,1X)", 10.0f + 0.02f * float(k - 1));
    for (int j = 0; j < 5; ++j) s += platform::Format("(F11.3)", float(k + j));
    s += "\n";
  }
  return s + "## END=\n";
}

TEST(ProfilePANalytical, JcpFiles) {
  // 1000 points fill their last line, while 1001 use one value of the next. The range 10 to 30
  // would give 1001 in both cases, so the result shows that NPOINTS decides.
  for (int points : {1000, 1001}) {
    New_Job(1, 13, 1001);
    Data_File("a.jcp", Jcp(points));
    pdi::Read_Profile_Data(1);
    ASSERT_EQ(Pattern(1).NPTS, points);
    EXPECT_FLOAT_EQ(rd::Y(points, 1), float(points));
    EXPECT_NEAR(rd::TXV(points, 1), 10.0f + 0.02f * float(points - 1), 1e-3);
  }
}

// The heading's step places the points of every line after its first angle: a step that the
// angles of the lines contradict is refused at the first line that shows it; a step the angles
// give to their three decimals is read.
TEST(ProfilePANalytical, JcpStepAgainstTheAnglesOfItsLines) {
  // A line spans five steps, so 0.0200004 leads to 10.100002, which is 10.100 to three decimals
  // and is accepted. A step of 0.019 leads to 10.095 against the 10.100 written and is refused.
  const struct {
    const char* deltax;
    bool refused;
  } cases[] = {{"0.02", false}, {"0.0200004", false}, {"0.025", true}, {"0.019", true}, {"0.04", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deltax);
    std::string text = Jcp(20);
    const std::string from = "## DELTAX= 0.02\n";
    // The text in from must match the line Jcp writes; if it were not found, replace would throw
    // out_of_range.
    text.replace(text.find(from), from.size(), std::string("## DELTAX= ") + c.deltax + "\n");
    New_Job(1, 13);
    const std::string file = Data_File("a.jcp", text);
    if (c.refused) {
      // Heading lines 1-6, the first data line 7: the second one, at 10.1, shows the step.
      Expect_Refusal(file, ", line 8:", " The angle of this data line (10.1000) is not the angle of the line before (10.0000)");
      continue;
    }
    pdi::Read_Profile_Data(1);
    ASSERT_EQ(Pattern(1).NPTS, 20);
    // Nineteen steps of 0.02 after 10.0; the slightly larger accepted step moves this by less than
    // 1e-5.
    EXPECT_NEAR(rd::TXV(20, 1), 10.38f, 1e-4);
  }
}

// The two equal scans are added point by point, so the fourth intensity is 4 + 4 = 8. The step
// comes from the end positions and the number of intensities: 0.4 over 4 intervals.
TEST(ProfilePANalytical, XrdmlScansSummed) {
  New_Job(1, 13);
  const std::string scan =
      "<scan>\n<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10.00</startPosition>\n"
      "<endPosition>10.40</endPosition>\n</positions>\n<intensities unit=\"counts\">1 2 3 4 0</intensities>\n</scan>\n";
  Data_File("a.xrdml", "<?xml version=\"1.0\"?>\n<xrdMeasurement>\n" + scan + scan + "</xrdMeasurement>\n");
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  ASSERT_EQ(p.NPTS, 5);
  EXPECT_FLOAT_EQ(p.Step, (10.4f - 10.0f) / 4.0f);
  EXPECT_FLOAT_EQ(rd::Y(4, 1), 8.0f);
  EXPECT_FLOAT_EQ(rd::VAR(5, 1), 0.0f);  // no counts in either scan
  EXPECT_EQ(p.Constant_Step, 1);

  New_Job(1, 13);
  // A start position with no scan around it and no intensities is refused, not read as an empty
  // pattern.
  Expect_Refusal(Data_File("b.xrdml", "<startPosition>1</startPosition>\n"), ", line 1:", " Program interrupted");
  EXPECT_EQ(pdi::Count_Words("  a  b c "), 3);
  // A blank string counts as one word, so a result of 1 does not prove that there is a word.
  EXPECT_EQ(pdi::Count_Words("   "), 1);
}

}  // namespace

}  // namespace profile_panalytical_test

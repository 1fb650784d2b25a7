// The profile data reader's frame (opening, dispatch, point limit, thinning, the tail) and
// the X, Y, sigma files: hand-worked fixtures and the measured patterns as published.
#include "engine/data/tests/profile_support.h"

#include <cmath>

namespace profile_xy_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

const std::string Six_Comments = "c1\nc2\nc3\nc4\nc5\nc6\n";

// Point i, counted from 0, has intensity 100 + i and deviation 10, so an expected intensity tells
// which input point landed in a row.
std::string Ramp(int points, float first, float step) {
  std::string text = Six_Comments;
  for (int i = 0; i < points; ++i) text += std::to_string(first + float(i) * step) + " " + std::to_string(100 + i) + " 10\n";
  return text;
}

TEST(ProfileXY, HeadinglessThreePoints) {
  New_Job(1, 10);
  Data_File("a.dat", Six_Comments + "10.0 100 10\n10.1 121 11\n10.2 144 12\n");
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  EXPECT_EQ(p.NPTS, 3);
  EXPECT_FLOAT_EQ(p.Thmin, 10.0f);
  EXPECT_FLOAT_EQ(p.Thmax, 10.2f);
  EXPECT_NEAR(p.Step, 0.1f, 1e-6);
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), 100.0f);
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 121.0f);
  EXPECT_FLOAT_EQ(rd::VAR(3, 1), 144.0f);
  EXPECT_FLOAT_EQ(p.Cnorm, 1.0f);
  EXPECT_EQ(p.Constant_Step, 0);
  EXPECT_FLOAT_EQ(p.Ymax, 144.0f);
  EXPECT_NEAR(rd::TXV(4, 1), 10.3f, 1e-5);  // one step beyond the last point
  EXPECT_FALSE(pdi::Data_Unit_Kept_Open);
  const auto out = Listing();
  EXPECT_TRUE(Has_Line(out, " => Reading Intensity data  =>>"));
  EXPECT_TRUE(Has_Line(out, " -> No recognizable heading in input data file X,Y,sigma"));
  EXPECT_TRUE(Has_Line(out, "    First 6 lines are considered as COMMENTS (except for TSAMP keyword)"));
  // The comment is listed padded to 132 columns, and Has_Line compares whole lines, so the 130
  // blanks after the two characters count.
  EXPECT_TRUE(Has_Line(out, " -> COMMENT: c1" + std::string(130, ' ')));
}

// Without XYDATA the first six lines are a heading: a file that starts with its data loses those
// points, so a heading line that holds only numbers is named in a warning (still skipped).
TEST(ProfileXY, NumericHeadingLinesAreWarnedOf) {
  const std::string points = "10.0 100 10\n10.1 121 11\n10.2 144 12\n";
  struct Case {
    std::string heading;
    std::string lines;  // the numeric heading lines named, blank for no warning
  };
  const Case cases[] = {
      {Six_Comments, ""},
      {"c1\n1 2 3\nc3\n\nc5\nTSAMP 295 K\n", " 2"},
      {"9.6 81 9\n9.7 1e2 10\n9.8,-4,0.5\n9.9 +3 .5\n# c5\n-\n", " 1 2 3 4"},
  };
  for (const Case& c : cases) {
    New_Job(1, 10);
    Data_File("a.dat", c.heading + points);
    pdi::Read_Profile_Data(1);
    EXPECT_EQ(Pattern(1).NPTS, 3) << c.heading;
    const auto out = Listing();
    // The file is named as it was opened, here with its folder.
    const std::string warning = "a.dat: heading line(s)" + c.lines + " hold only numbers and are skipped";
    bool warned = false;
    for (const auto& l : out) warned |= l.rfind(" => Warning! Data file ", 0) == 0 && l.ends_with(warning);
    EXPECT_EQ(warned, !c.lines.empty()) << c.heading;
    EXPECT_EQ(Has_Line(out, "    (without XYDATA the first six lines of an x, y, sigma file are its heading)"), !c.lines.empty());
  }
}

TEST(ProfileXY, WithoutDeviationsVarianceIsIntensity) {
  New_Job(1, 10);
  // The deviations are zero or absent throughout, so the variance falls back to the intensity. The
  // point at 10.2 has no counts but a non-zero angle and is kept, while the line of three zeros is
  // dropped, so five lines give four points.
  Data_File("a.dat", Six_Comments + "10.0 100 0\n10.1 121 0\n10.2 0 0\n0.0 0.0 0.0\n10.3 5\n");
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 4);  // the line of zeros is no point
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 121.0f);
  EXPECT_FLOAT_EQ(rd::Y(3, 1), 0.0f);  // no counts and no deviation: variance 0 for the set-up
  EXPECT_FLOAT_EQ(rd::VAR(3, 1), 0.0f);
  EXPECT_FLOAT_EQ(rd::VAR(4, 1), 5.0f);  // a line of two numbers has no deviation
  EXPECT_FLOAT_EQ(Pattern(1).Cnorm, 1.0f);
}

TEST(ProfileXY, TsampInComments) {
  struct Case { std::string line; float t; };
  for (const Case& c : {Case{"run TSAMP 295.5 K", 295.5f}, Case{"TSAMP warm", 0.0f}, Case{"no keyword", 7.0f}}) {
    New_Job(1, 10);
    // A start value of 7 tells two outcomes apart: the keyword without a readable number sets 0, a
    // missing keyword leaves the 7.
    Pattern(1).Tsample = 7.0f;
    Data_File("a.dat", c.line + "\nc2\nc3\nc4\nc5\nc6\n10 1 1\n");
    pdi::Read_Profile_Data(1);
    EXPECT_FLOAT_EQ(Pattern(1).Tsample, c.t) << c.line;
  }
}

TEST(ProfileXY, HeadingScalesAndGivesTemperature) {
  New_Job(1, 10);
  const std::string rpa = Open_Rpa();
  // The INTER line gives the factor of x, the factor of intensity and deviation, the interpolation
  // switch and its step. Deviations are scaled before they are squared, so 10 gives (10 * 0.5)^2 =
  // 25 and 11 gives 30.25. The two text lines after the six heading lines neither become points
  // nor stop the read.
  Data_File("a.dat", "XYDATA\nINTER 2.0 0.5 0 0.0\nTEMP 4.2\nt3\nt4\nt5\nsome text\n!\n10.0 100 10\n10.1 121 11\n");
  pdi::Read_Profile_Data(1);
  // The unit is closed first so that its text has reached the file when it is read back below.
  platform::Close_Unit(2);
  const auto& p = Pattern(1);
  EXPECT_EQ(p.NPTS, 2);
  EXPECT_FLOAT_EQ(rd::TXV(1, 1), 20.0f);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 50.0f);
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), 25.0f);
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 30.25f);
  EXPECT_FLOAT_EQ(p.Tsample, 4.2f);
  EXPECT_EQ(p.Numor, 1);
  EXPECT_EQ(pdi::Data_Set_Number, 1);
  EXPECT_EQ(data_test::File_Lines(rpa), std::vector<std::string>{"DATT        1   1        4.20"});
  const auto out = Listing();
  EXPECT_TRUE(Has_Line(out, " -> Input X-values multiplied internally by       2.0000"));
  EXPECT_TRUE(Has_Line(out, " -> Input Y & Sigma-values multiplied internally by       0.5000"));
}

TEST(ProfileXY, InterpolationOntoConstantStep) {
  New_Job(1, 10);
  // A linear ramp at irregular spacing: the natural spline reproduces it exactly.
  std::string text = "XYDATA\nINTER 1.0 1.0 1 0.05\nt2\nt3\nt4\nt5\n";
  // Seven irregular points span 10 to 11; at a step of 0.05 they become (11 - 10) / 0.05 + 1 = 21
  // points. The deviation is 2 at each input point, so the variance must come out as 4 on the
  // whole new grid.
  for (float x : {10.0f, 10.13f, 10.2f, 10.41f, 10.5f, 10.77f, 11.0f})
    text += std::to_string(x) + " " + std::to_string(100.0f + 50.0f * (x - 10.0f)) + " 2\n";
  Data_File("a.dat", text);
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  ASSERT_EQ(p.NPTS, 21);
  EXPECT_EQ(p.Constant_Step, 1);
  EXPECT_FLOAT_EQ(p.Step, 0.05f);
  for (int j = 1; j <= 21; ++j) {
    const float x = 10.0f + float(j - 1) * 0.05f;
    EXPECT_FLOAT_EQ(rd::TXV(j, 1), x);
    EXPECT_NEAR(rd::Y(j, 1), 100.0f + 50.0f * (x - 10.0f), 1e-3) << j;
    EXPECT_NEAR(rd::VAR(j, 1), 4.0f, 1e-4);
    EXPECT_EQ(rd::BK(j, 1), 0.0f);
  }
  EXPECT_NEAR(p.Thmax, 11.0f, 1e-5);
  EXPECT_TRUE(Has_Line(Listing(), " -> Internal interpolation for constant STEP =  0.05000"));
}

TEST(ProfileXY, TimeOfFlightWindow) {
  New_Job(1, 10);
  Pattern(1).TOF_Range_Min = 2000.0f;
  Pattern(1).TOF_Range_Max = 20000.0f;
  // Both ends of the window belong to it: 2000 and 20000 are kept, 1500 and 25000 are dropped.
  Data_File("a.dat", Six_Comments + "1500 10 1\n2000 20 1\n20000 30 1\n25000 40 1\n");
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 2);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 20.0f);
  EXPECT_FLOAT_EQ(rd::Y(2, 1), 30.0f);
}

TEST(ProfileXY, MeasuredPatterns) {
  New_Job(1, 10);
  Real_File("x3lactos.xye");  // three columns; the first six lines are taken as comments
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 4770);
  EXPECT_FLOAT_EQ(Pattern(1).Thmin, 3.03f);
  EXPECT_FLOAT_EQ(Pattern(1).Thmax, 26.875f);
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), 12.7f * 12.7f);
  EXPECT_FLOAT_EQ(Pattern(1).Ymax, 47896.0f);

  New_Job(1, 10);
  Real_File("Ba6Co6.xye");  // two columns: the variance is the intensity
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 3114);
  EXPECT_FLOAT_EQ(rd::TXV(1, 1), 4.30f);
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), 81.0f);
  EXPECT_FLOAT_EQ(Pattern(1).Thmax, 159.95f);
  EXPECT_FLOAT_EQ(Pattern(1).Ymax, 2545.0f);
  EXPECT_FLOAT_EQ(Pattern(1).Cnorm, 1.0f);
}

TEST(ProfileFrame, ThinningPicksEveryThirdPoint) {
  New_Job(1, 10);
  // Thinned point j is input point 3(j - 1) + 1, and 100 / 3 is cut down to 33 points. Point 33 is
  // therefore input point 97, at 10 + 96 * 0.5 = 58 with intensity 196; the input points after it,
  // up to intensity 199, must not reach Ymax.
  Pattern(1).Ste = 3;
  Data_File("a.dat", Ramp(100, 10.0f, 0.5f));
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  EXPECT_EQ(p.NPTS, 33);
  EXPECT_FLOAT_EQ(p.Step, 1.5f);
  EXPECT_FLOAT_EQ(p.Thmax, 10.0f + 32 * 1.5f);
  EXPECT_FLOAT_EQ(rd::Y(2, 1), 103.0f);
  EXPECT_FLOAT_EQ(rd::Y(33, 1), 196.0f);
  EXPECT_FLOAT_EQ(p.Ymax, 196.0f);  // not the dropped points left in the column
  EXPECT_FLOAT_EQ(rd::TXV(34, 1), 10.0f + 33 * 1.5f);
}

TEST(ProfileFrame, PointLimit) {
  New_Job(1, 10, 50);
  Data_File("a.dat", Ramp(50, 10.0f, 0.1f));
  pdi::Read_Profile_Data(1);  // exactly MaxPOINT points
  EXPECT_EQ(Pattern(1).NPTS, 50);

  New_Job(1, 10, 50);
  const std::string file = Data_File("b.dat", Ramp(51, 10.0f, 0.1f));
  const auto screen = Stopped_Screen([] { pdi::Read_Profile_Data(1); });
  const std::string all = Joined(screen);
  EXPECT_NE(all.find(" => Program can handle   50 points,    51 points were input"), std::string::npos) << all;
  EXPECT_NE(all.find("Data file " + file + ", line 57:"), std::string::npos) << all;
  EXPECT_NE(all.find(" Too many points"), std::string::npos) << all;
  const auto out = Listing();
  EXPECT_TRUE(Has_Line(out, " => Program can handle   50 points, "));
  EXPECT_TRUE(Has_Line(out, "                         51 points were input"));

  // Counts too wide for five columns keep a blank before them and all their digits.
  New_Job(1, 12, 70000);
  // The file holds nothing but the BANK record, so the count of 123456 in it has to be enough for
  // the refusal, before any point is read.
  const std::string big = Data_File("big.gsas", Record("BANK 1 123456 12346 CONST 1000 2 0 0"));
  const std::string wide = Joined(Stopped_Screen([] { pdi::Read_Profile_Data(1); }));
  EXPECT_NE(wide.find(" => Program can handle 70000 points,  123456 points were input"), std::string::npos) << wide;
  EXPECT_TRUE(Has_Line(Listing(), "                       123456 points were input"));
}

TEST(ProfileFrame, Refusals) {
  struct Case {
    const char* name;
    int ins;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"negative code", -1, "", {" Invalid INSTR parameter"}},
      {"code 15", 15, "", {" Invalid INSTR parameter"}},
      {"bad data line", 10, Six_Comments + "10 1 1\n10.1 x 1\n",
       {" Error reading a profile DATA file:", ", line 8:", " Program interrupted"}},
      {"no point", 10, Six_Comments + "0 0 0\n", {" The data file gives no point"}},
      {"heading ends", 10, "c1\nc2\n", {", line 2:", " The data file ends inside its heading"}},
      {"zero INTER step", 10, "XYDATA\nINTER 1 1 1 0\nt\nt\nt\nt\n10 1 1\n",
       {", line 6:", " The interpolation step of the INTER line must be above 0"}},
      {"bad TEMP", 10, "XYDATA\nTEMP hot\n", {", line 2:", " The temperature of the TEMP line cannot be read"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(1, c.ins);
    const std::string file = Data_File("bad.dat", c.text);
    const std::string all = Joined(Stopped_Screen([] { pdi::Read_Profile_Data(1); }));
    for (const auto& e : c.expected) EXPECT_NE(all.find(e), std::string::npos) << all;
    // The two cases with an invalid code are not asked for the file name; the five others use code
    // 10 and must name it.
    if (c.ins == 10) {
      EXPECT_NE(all.find("Data file " + file), std::string::npos) << all;
    }
  }
}

TEST(ProfileFrame, MissingFile) {
  New_Job(1, 10);
  Run_IO::Data_File_Names(1) = test_scratch::Path("none");
  const std::string all = Joined(Stopped_Screen([] { pdi::Read_Profile_Data(1); }));
  EXPECT_NE(all.find(" ==> Error opening file CODEFIL.DAT(UXD,ACQ,CSV,UDF,JCP,XRDML) with CODEFIL="), std::string::npos)
      << all;
}

}  // namespace

}  // namespace profile_xy_test

// Heading layouts: the general two-axis layout (code 5), summed data with an end marker
// (code 6), triplets (code 7) and two titles with intensity and deviation blocks (code 8).
#include "engine/data/tests/profile_support.h"

#include "platform/format.h"

namespace profile_heading_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

// The fourth number of the parameter line decides where variances come from. With 0, the two
// monitors give the factor 10000/5000 = 2, so the third intensity, 300, gets variance 600. With 1,
// a block of deviations follows the intensities and is squared.
TEST(ProfileHeading, TwoAxisMonitorsAndDeviations) {
  New_Job(1, 5);
  // The three angle values and the three intensities each run over two lines, so the reader has to
  // go on across line ends until it has enough numbers.
  Data_File("a.dat", "h1\nh2\nh3\n   ! comment\n3 4.2 4.0 0 10000 5000\n10 0.1\n10.2\n100 200\n300\n");
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 3);
  EXPECT_FLOAT_EQ(Pattern(1).Cnorm, 2.0f);
  EXPECT_FLOAT_EQ(rd::VAR(3, 1), 600.0f);
  EXPECT_FLOAT_EQ(Pattern(1).Tsample, 4.2f);
  const auto out = Listing();
  EXPECT_TRUE(Has_Line(out, "   -> NPTS:     3 Temperature (Sample & Regul):     4.20    4.00"));
  EXPECT_TRUE(Has_Line(out, "   -> Standard deviations of Yi assumed SQRT(Yi*Cnorm/Monitor) "));

  New_Job(1, 5);
  Data_File("b.dat", "h1\nh2\nh3\n2 4.2 4.0 1 1 1\n10 0.1 10.1\n0 100\n3 0\n");
  pdi::Read_Profile_Data(1);
  // The intensity of 0 is raised to 1.0e-4, which keeps its variance/intensity ratio finite for
  // Cnorm below.
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 1.0e-4f);
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), 9.0f);
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 1.0f);  // a deviation of 0 gives variance 1.0
  // Mean of variance over intensity: (9/0.0001 + 1/100)/2 = 45000.005.
  EXPECT_FLOAT_EQ(Pattern(1).Cnorm, (9.0f / 1.0e-4f + 1.0f / 100.0f) / 2.0f);
}

// Gives marker_line - 1 full lines of ten pairs (count number 2, intensity k) after four heading
// lines, then the end marker as data line marker_line.
std::string Summed_File(int marker_line) {
  std::string text = "title TSAMP 1.5\n" + std::string(16, ' ') + "   0.050\n  10.000\n    1000     500\n";
  for (int j = 1; j < marker_line; ++j) {
    for (int k = 1; k <= 10; ++k) text += platform::Format("(I2,F6.0)", 2, float(k));
    text += "\n";
  }
  // The text "-1000." takes all six columns of F6.0; a longer marker would not fit the field.
  return text + platform::Format("(I2,F6.0)", 1, -1000.0f) + "\n";
}

TEST(ProfileHeading, SummedDataWithEndMarker) {
  New_Job(1, 6, 2000);
  Data_File("a.dat", Summed_File(101));
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  EXPECT_EQ(p.NPTS, 990);
  EXPECT_FLOAT_EQ(p.Cnorm, 2.0f);
  EXPECT_FLOAT_EQ(p.Tsample, 1.5f);
  EXPECT_FLOAT_EQ(rd::VAR(3, 1), 3.0f);  // Y Cnorm / count number
  EXPECT_NEAR(p.Thmax, 10.0f + 989 * 0.05f, 1e-3);
  EXPECT_TRUE(Has_Line(Listing(), "   -> Monitors:    1000.    500."));
}

TEST(ProfileHeading, Triplets) {
  New_Job(1, 7);
  std::string text = platform::Format("(I5,1X,F5.0,1X,A)", 6, 300.0f, "title") + "\n";
  for (int l = 0; l < 2; ++l) {
    // Five triplets fill a line, so the second bound leaves one triplet, the sixth, on line two.
    for (int k = 0; k < 5 && 5 * l + k < 6; ++k)
      text += platform::Format("(F7.2,1X,F8.1,1X,F5.1,1X)", 10.0f + 0.25f * float(5 * l + k), 100.0f, 10.0f);
    text += "\n";
  }
  Data_File("a.dat", text);
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  EXPECT_EQ(p.NPTS, 6);
  EXPECT_EQ(p.Constant_Step, 0);
  EXPECT_FLOAT_EQ(rd::VAR(6, 1), 50.0f);  // half the square of the deviation
  EXPECT_FLOAT_EQ(p.Step, 0.25f);
  EXPECT_FLOAT_EQ(p.Thmax, 11.25f);
  EXPECT_FLOAT_EQ(p.Tsample, 300.0f);
  // Again the mean of variance over intensity, here 50/100 at each point.
  EXPECT_FLOAT_EQ(p.Cnorm, 0.5f);
}

// The heading's last angle and the two block lengths are set apart from each other, so a case can
// make them disagree. Agreement needs points = (thmax - 10)/0.1 + 1, as 11.9 gives 20.
std::string Two_Title_File(float thmax, int points, int deviations) {
  std::string text = "first TSAMP 20\nsecond\n10 0.1 " + platform::Format("(F5.1)", thmax) + "\n";
  auto block = [&](int count, float value) {
    // A line ends after ten values or after the last one, so each block starts on a line of its
    // own.
    for (int i = 1; i <= count; ++i) text += platform::Format("(F8.0)", value) + (i % 10 == 0 || i == count ? "\n" : "");
  };
  block(points, 100.0f);
  block(deviations, 5.0f);
  return text;
}

TEST(ProfileHeading, TwoTitlesAndBlocks) {
  New_Job(1, 8);
  Data_File("a.dat", Two_Title_File(11.9f, 20, 20));
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 20);
  EXPECT_FLOAT_EQ(rd::VAR(20, 1), 25.0f);
  EXPECT_FLOAT_EQ(Pattern(1).Cnorm, 0.25f);
  EXPECT_FLOAT_EQ(Pattern(1).Tsample, 20.0f);

  struct Case {
    const char* name;
    std::string text, line;
  };
  const std::vector<Case> cases = {
      {"16 points", Two_Title_File(11.5f, 16, 16), ", line 3:"},
      {"deviations end", Two_Title_File(11.9f, 20, 10), ", line 6:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(1, 8);
    const std::string file = Data_File("bad.dat", c.text);
    Expect_Refusal(file, c.line, " Error on Intensity file, check your instr parameter!");
  }
}

TEST(ProfileHeading, Refusals) {
  struct Case {
    const char* name;
    int ins;
    std::string text, line;
  };
  // A file that ends too soon is reported at the last line it has: 4 for the summed heading
  // without data, 2 for one triplet of the six announced.
  const std::vector<Case> cases = {
      {"summed data end early", 6, "t\n" + std::string(16, ' ') + "   0.050\n  10.000\n    1000     500\n", ", line 4:"},
      {"bad parameter line", 5, "h\nh\nh\nthree 1 1 0 1 1\n", ", line 4:"},
      {"triplets end", 7, "    6   300 title\n  10.00    100.0  10.0\n", ", line 2:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(1, c.ins);
    const std::string file = Data_File("bad.dat", c.text);
    Expect_Refusal(file, c.line, " Error on Intensity file, check your instr parameter!");
  }
}

}  // namespace

}  // namespace profile_heading_test

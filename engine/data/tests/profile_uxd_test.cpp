// UXD files: heading values, the four kinds of data block, separators, the end of the data.
#include "engine/data/tests/profile_support.h"

namespace profile_uxd_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

TEST(ProfileUXD, CountsOnTheHeadingGrid) {
  New_Job(1, 9);
  std::string text = "; comment\n_START = 10.000\n_STEPSIZE = 0.020\n_2THETA=99\n2THETA = \n_COUNTS\n";
  for (int l = 0; l < 5; ++l) {
    for (int c = 0; c < 10; ++c) text += " " + std::to_string(l * 10 + c);
    text += "\n";
  }
  Data_File("a.uxd", text);
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  ASSERT_EQ(p.NPTS, 50);
  EXPECT_FLOAT_EQ(p.Thmin, 10.0f);  // "_2THETA=" is no heading value, a blank value keeps Thmin
  EXPECT_FLOAT_EQ(p.Thmax, 10.98f);
  EXPECT_FLOAT_EQ(rd::TXV(50, 1), 10.0f + 49 * 0.02f);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 0.0f);  // Y keeps a zero count, its variance is 0 for the set-up
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(rd::Y(50, 1), 49.0f);
  EXPECT_TRUE(Has_Line(Listing(), "    _STEPSIZE = 0.020"));
}

TEST(ProfileUXD, AngleColumnAndRates) {
  struct Case {
    std::string keyword;
    float factor;
  };
  for (const Case& c : {Case{"_2THETACPS", 2.0f}, Case{"_2THETACOUNTS", 1.0f}}) {
    SCOPED_TRACE(c.keyword);
    New_Job(1, 9);
    Data_File("a.uxd", "2THETA = 20\n_STEPSIZE=0.5\n_STEPTIME = 2.0\nTSAMP 77\n" + c.keyword +
                           " = x\nskipped line\n55.0 10\n55.5 11.5\n56.0 12\n");
    pdi::Read_Profile_Data(1);
    ASSERT_EQ(Pattern(1).NPTS, 3);
    EXPECT_FLOAT_EQ(rd::Y(2, 1), 11.5f * c.factor);
    EXPECT_FLOAT_EQ(rd::TXV(2, 1), 20.5f);  // the angle column is not used
    EXPECT_FLOAT_EQ(Pattern(1).Tsample, 77.0f);
  }
  New_Job(1, 9);
  Data_File("b.uxd", "_START=1\n_STEPSIZE=1\n_2THETACPS\n1 3\n");  // no _STEPTIME: the rate as read
  pdi::Read_Profile_Data(1);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 3.0f);
}

TEST(ProfileUXD, SeparatorsAndEndOfData) {
  New_Job(1, 9);
  Data_File("a.uxd", "_START=1\n_STEPSIZE=1\n_CPS\n1;2;3\n4;5;6\n7\nx;8;9\n10;11;12\n");
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 7);  // three, three, one; the data end at the line starting "x"
  EXPECT_FLOAT_EQ(rd::Y(7, 1), 7.0f);
  const auto out = Listing();
  bool said = false;
  for (const auto& l : out) said |= l.find("end at line      7:      7 points kept") != std::string::npos;
  EXPECT_TRUE(said) << Joined(out);
}

TEST(ProfileUXD, Refusals) {
  struct Case {
    const char* name;
    std::string text, line, message;
  };
  const std::vector<Case> cases = {
      {"no data keyword", "_START=1\n", ", line 1:", " Error on Socabim UXD Intensity file"},
      {"bad value", "_STEPSIZE = fine\n", ", line 1:", " Error on Socabim UXD Intensity file"},
      {"no data line", "_COUNTS\n", ", line 1:", " Error on Socabim UXD Intensity file"},
      {"step count", "_STEPCOUNT = 21\n", ", line 1:", " Too many points"},
      {"too many lines", "_COUNTS\n1 2 3 4 5 6 7 8 9 10\n1 2 3 4 5 6 7 8 9 10\n1\n", ", line 4:", " Too many points"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(1, 9, 20);
    const std::string file = Data_File("bad.uxd", c.text);
    Expect_Refusal(file, c.line, c.message);
  }
}

}  // namespace

}  // namespace profile_uxd_test

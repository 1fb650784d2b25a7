// Variable counting-time files (codes 11 and -11).
#include "engine/data/tests/profile_support.h"

namespace profile_time_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

// Five pairs of a counting time and a count, sixteen columns a pair. The mean time is (10 + 20 +
// 10 + 20 + 40) / 5 = 20, so count 100 in time 10 becomes 100 * 20 / 10 = 200, and count 400 in
// time 40 becomes 200 as well.
const std::string Pairs = "    10       100    20       100    10        50    20       200    40       400\n";

TEST(ProfileVariableTime, CountsBroughtToTheMeanTime) {
  for (int ins : {11, -11}) {
    New_Job(1, ins);
    // The end of the grid stands on a line of its own, so the three grid numbers may be spread
    // over lines.
    Data_File("a.dat", "title TSAMP 10.5\nTSAMP 3\nthird\nfourth\n10.0 0.5\n12.0\n" + Pairs);
    pdi::Read_Profile_Data(1);
    const auto& p = Pattern(1);
    ASSERT_EQ(p.NPTS, 5);
    EXPECT_FLOAT_EQ(p.Tsample, 10.5f);  // line 2 is not looked at
    const float y[] = {200, 100, 100, 200, 200};
    for (int i = 1; i <= 5; ++i) {
      EXPECT_FLOAT_EQ(rd::Y(i, 1), y[i - 1]);
      EXPECT_FLOAT_EQ(rd::VAR(i, 1), y[i - 1]);
      EXPECT_FLOAT_EQ(rd::TXV(i, 1), 10.0f + 0.5f * float(i - 1));
      EXPECT_EQ(rd::BK(i, 1), 0.0f);
    }
    const auto out = Listing();
    EXPECT_TRUE(Has_Line(out, "   -> THMIN,STEP,THMAX, NPTS:    10.0000    0.5000   12.0000       5"));
    EXPECT_TRUE(Has_Line(out, " => Variable time data collection, Normalizing Time:    20.0000"));
  }
}

TEST(ProfileVariableTime, Refusals) {
  struct Case {
    std::string text, line, message;
  };
  const std::vector<Case> cases = {
      {"t\nt\nt\nt\n10.0 0.5 12.0\n    10       100     0       100\n", "", " Zero time in *.DAT"},
      {"t\nt\nt\n", ", line 3:", " Error on Intensity file, check your instr parameter!"},
      {"t\nt\nt\nt\n10.0 0.5 14.5\n" + Pairs, ", line 6:", " Error on Intensity file, check your instr parameter!"},
      {"t\nt\nt\nt\n10.0 0 12.0\n", ", line 5:", " The scan step must be above 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    New_Job(1, 11);
    const std::string file = Data_File("bad.dat", c.text);
    Expect_Refusal(file, c.line, c.message);
  }
}

}  // namespace

}  // namespace profile_time_test

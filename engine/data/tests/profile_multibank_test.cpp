// Multi-bank time-of-flight text files: the heading, banks taken by consecutive patterns,
// the RALF transformation, banks without deviations, refusals.
#include "engine/data/tests/profile_support.h"

namespace profile_multibank_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

// The title holds the temperature, and the run number stands on two lines, once with more text
// after it. fac_y 1.0 replaces the factor of 1000 that the banks without such a line show below.
const std::string Heading =
    "Sample at T=295.3K in can\nRun number : GEM 12345 before the instrument\nInstrument: GEM\n"
    "Run number : GEM 12345\nfac_y 1.0\n";

// The three reads share one file and must run in this order, since each goes on where the one
// before stopped. The zeros inside BANK 2 split it, so pattern 3 gets the single point at 2030 and
// BANK 3 is not reached.
TEST(ProfileMultibank, ThreeBanksForThreePatterns) {
  New_Job(3, 14);
  Data_File("three.dat", Heading + "BANK 1\n1000 10 1\n1010 20 2\n! comment\nBANK 2\n2000 30 3\n2010 40 4\n"
                                   "2020 50 5\n0 0 0\n2030 60 6\nBANK 3\n3000 5 1\n",
            {1, 2, 3});
  pdi::Read_Profile_Data(1);
  EXPECT_FLOAT_EQ(Pattern(1).Tsample, 295.3f);
  EXPECT_EQ(Pattern(1).Numor, 12345);
  EXPECT_EQ(Pattern(1).NPTS, 2);
  EXPECT_EQ(Pattern(1).Constant_Step, 0);
  EXPECT_FLOAT_EQ(rd::Y(2, 1), 20.0f);  // fac_y 1.0 keeps the intensities
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 4.0f);
  EXPECT_EQ(rd::IWW(2, 1), 5);
  pdi::Read_Profile_Data(2);
  EXPECT_EQ(Pattern(2).NPTS, 3);  // the line of zeros ends the bank
  EXPECT_FLOAT_EQ(Pattern(2).Thmin, 2000.0f);
  EXPECT_FLOAT_EQ(Pattern(2).Step, 10.0f);
  pdi::Read_Profile_Data(3);
  EXPECT_EQ(Pattern(3).NPTS, 1);  // from the line after the zeros up to the next BANK line
  EXPECT_FLOAT_EQ(rd::Y(1, 3), 60.0f);
  const auto out = Listing();
  EXPECT_TRUE(Has_Line(out, " -> Temperature read in Kelvin:  295.30"));
  int titles = 0;
  // rfind with position 0 tests for a prefix, and each match adds 1: the title is listed once for
  // the file, not once for each pattern.
  for (const auto& l : out) titles += l.rfind(" -> Title: ", 0) == 0;
  EXPECT_EQ(titles, 1);
}

// Each intensity and deviation is multiplied by 1000 and divided by the time to the next point:
// 10*1000/10 and 20*1000/20 both give 1000, with variances (1*1000/10)^2 and (2*1000/20)^2. The
// third point has no next time, so two remain.
TEST(ProfileMultibank, RalfBank) {
  New_Job(1, -14);
  Data_File("ralf.dat", "title\nBANK 1 3 1 RALF\n100 10 1\n110 20 2\n130 30 3\n");
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  ASSERT_EQ(p.NPTS, 2);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 1000.0f);
  EXPECT_FLOAT_EQ(rd::Y(2, 1), 1000.0f);
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), 10000.0f);
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 10000.0f);
  EXPECT_EQ(rd::IWW(1, 1), 1);
  EXPECT_FLOAT_EQ(p.Thmin, 100.0f);
  EXPECT_FLOAT_EQ(p.Thmax, 110.0f);
  EXPECT_FLOAT_EQ(p.Step, 10.0f);
  const auto out = Listing();
  // Both points have a deviation of 100 on an intensity of 1000, which is 10 percent.
  EXPECT_TRUE(Has_Line(out, "    Maximum R-expected:      10.0000"));
  EXPECT_TRUE(Has_Line(out, " => Input Data for RALF binning type are internally modified"));

  // A new file follows its own BANK line.
  New_Job(1, 14);
  Data_File("plain.dat", "title\nBANK 1\n100 10 1\n110 20 2\n");
  pdi::Read_Profile_Data(1);
  // The flag belongs to the reader's namespace and outlives a read; left set by the RALF file, it
  // would drop the last point here and divide by the time steps.
  EXPECT_FALSE(pdi::Ralf_Binning);
  EXPECT_EQ(Pattern(1).NPTS, 2);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 10000.0f);
}

// Deviations that add up to zero count as absent: each variance becomes the scaled intensity,
// 20000 for the second point, and so Cnorm is 1. The sum listed is the one before this
// replacement.
TEST(ProfileMultibank, NoDeviations) {
  New_Job(1, 14);
  Data_File("a.dat", "title\nBANK 1\n100 10 0\n110 20 0\n");
  pdi::Read_Profile_Data(1);
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), rd::Y(2, 1));
  EXPECT_FLOAT_EQ(Pattern(1).Cnorm, 1.0f);
  const auto out = Listing();
  EXPECT_TRUE(Has_Line(out, "    Sum of variances:   0.000000E+00"));
  EXPECT_TRUE(Has_Line(out, "    Warning! Problem reading variances! => Variance assumed to be equal to Intensity "));
}

TEST(ProfileMultibank, Refusals) {
  struct Case {
    // The field line holds what follows the file name in the message; a bare ":" stands for a
    // refusal that names no line, as when the fault shows in the bank as a whole.
    std::string text, line, message;
  };
  // Equal times in a RALF bank would give a bin width of 0 to divide by. In the last case the
  // zeros end the bank before its first point.
  const std::vector<Case> cases = {
      {"title\nno bank\n", ", line 2:", " The data file ends before its first BANK line"},
      {"title\nfac_y many\nBANK\n", ", line 2:", " The value after fac_y cannot be read"},
      {"title\nBANK\n100 1 1\n100 x 1\n", ", line 4:", " Program interrupted"},
      {"title\nBANK RALF\n100 1 1\n100 2 1\n", ":", " Two equal times of flight in a RALF bank"},
      {"title\nBANK\n0 0 0\n", ":", " The bank gives no point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    New_Job(1, 14);
    const std::string file = Data_File("bad.dat", c.text);
    Expect_Refusal(file, c.line, c.message);
  }
}

}  // namespace

}  // namespace profile_multibank_test

// Free-format (code 0, with its BANK and .mdi variants) and fixed-format (code 1) files.
#include "engine/data/tests/profile_support.h"

namespace profile_free_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

// Writes the whole numbers from 1 to points, seven to a line, so that intensity i is i itself and
// a shifted or lost value shows at once. The last line may end in a comma: 1801 is 7 * 257 + 2,
// which leaves "1800, 1801, " before the final line end.
std::string Counts(int points) {
  std::string text;
  for (int i = 1; i <= points; ++i) text += std::to_string(i) + (i % 7 == 0 ? "\n" : ", ");
  return text + "\n";
}

// The range 10 to 100 in steps of 0.05 gives 90 / 0.05 + 1 = 1801 points, so the reading has to
// stop at the last count and leave the trailing text alone.
TEST(ProfileFree, HeadingAfterCommentsAndTitle) {
  New_Job(1, 0);
  const std::string rpa = Open_Rpa();
  // The DATT line expected at the end carries this number beside the temperature written after
  // TSAMP.
  Pattern(1).Numor = 42;
  Data_File("a.dat", "! one\n# two\nSome title\n10.0 0.05 100.0 TSAMP 295.5\n" + Counts(1801) + "trailing text\n");
  pdi::Read_Profile_Data(1);
  platform::Close_Unit(2);
  const auto& p = Pattern(1);
  EXPECT_EQ(p.NPTS, 1801);
  EXPECT_FLOAT_EQ(p.Tsample, 295.5f);
  EXPECT_FLOAT_EQ(rd::Y(1801, 1), 1801.0f);
  EXPECT_FLOAT_EQ(rd::VAR(7, 1), 7.0f);
  // A tolerance, because 0.05 has no exact single precision value and the error can grow over 1800
  // steps.
  EXPECT_NEAR(rd::TXV(1801, 1), 100.0f, 1e-3);
  EXPECT_EQ(p.Constant_Step, 1);
  EXPECT_FLOAT_EQ(p.Cnorm, 1.0f);
  EXPECT_EQ(data_test::File_Lines(rpa), std::vector<std::string>{"DATT       42   0      295.50"});
}

TEST(ProfileFree, SevenTitlesAcceptedEightRefused) {
  std::string titles;
  for (int k = 1; k <= 7; ++k) titles += "title " + std::to_string(k) + "\n";
  New_Job(1, 0);
  Data_File("a.dat", titles + "1 1 3\n5 6 7\n");
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 3);
  EXPECT_FLOAT_EQ(rd::Y(3, 1), 7.0f);

  New_Job(1, 0);
  const std::string file = Data_File("b.dat", titles + "eighth\n1 1 3\n5 6 7\n");
  Expect_Refusal(file, ", line 8:", " Error on Intensity file, check your instr parameter!");
}

TEST(ProfileFree, BankAndMdiVariants) {
  New_Job(1, 0);
  // Padding to column 41 and five filler characters put the 20.0 in column 47. The end of the
  // range follows from the count: 20 + 3 * 0.5 = 21.5.
  std::string bank = "BANK 3 4";
  bank.resize(41, ' ');
  Data_File("a.dat", bank + "xxxxx20.0 0.5  TSAMP 9\n1 2\n3 4\n");  // columns 5-41, 42-46 skipped, 47-90
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(pdi::Data_Set_Number, 3);
  EXPECT_EQ(Pattern(1).NPTS, 4);
  EXPECT_FLOAT_EQ(Pattern(1).Thmin, 20.0f);
  EXPECT_FLOAT_EQ(Pattern(1).Thmax, 21.5f);
  EXPECT_FLOAT_EQ(Pattern(1).Tsample, 0.0f);  // no TSAMP in this variant

  New_Job(1, 0);
  std::string range = "5.0 0.25 ignored words";
  // Padding to column 32 makes the 6.0 start in column 33; the words after the step are passed
  // over.
  range.resize(32, ' ');
  Data_File("b.MDI", "any 1 2 3 title\n" + range + "6.0 5\n1 2 3 4 5\n");  // Thmax and NPTS from column 33
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 5);
  EXPECT_FLOAT_EQ(Pattern(1).Step, 0.25f);
  EXPECT_FLOAT_EQ(Pattern(1).Thmax, 6.0f);
  EXPECT_FLOAT_EQ(rd::Y(5, 1), 5.0f);
}

// Intensities as people and programs write them: Fortran exponents (D, Q, the sign alone), a
// leading '+', a point at either end, commas, tabs, a repeat count, and numbers that single
// precision only rounds to.
TEST(ProfileFree, NumbersInEveryWrittenForm) {
  New_Job(1, 0);
  Data_File("a.dat", "1 1 14\n1.0d3, 1+3\t+5 .5 5. -2.5E-1\n 3*2.5 1.5q2 16777217\n 0.1,,1.25-1 2.5D+1 123456789 2E0\n");
  pdi::Read_Profile_Data(1);
  ASSERT_EQ(Pattern(1).NPTS, 14);
  // The repeat 3*2.5 yields one value, and the empty place between two commas takes none. A bare
  // sign opens an exponent: 1+3 is 1000 and 1.25-1 is 0.125. 16777217 is 2^24 + 1, which rounds to
  // 16777216; near 123456789 singles lie 8 apart, hence 123456792.
  const std::vector<float> expected = {1000.0f, 1000.0f,     5.0f, 0.5f,   5.0f,         -0.25f, 2.5f,
                                       150.0f,  16777216.0f, 0.1f, 0.125f, 25.0f, 123456792.0f, 2.0f};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rd::Y(int(i) + 1, 1), expected[i]) << i;
}

// A record is read to column 132: a number across it is cut there, and what follows (even a
// word that is no number) is not read.
TEST(ProfileFree, ValuesEndAtColumn132) {
  New_Job(1, 0);
  // The 7 is in column 129 and 123456 starts in column 131, so only its digits 12 are read. On the
  // next line the 8 falls exactly in column 132 and still counts.
  Data_File("a.dat", "1 1 4\n" + std::string(128, ' ') + "7 123456 x\n9 " + std::string(129, ' ') + "8 bad\n");
  pdi::Read_Profile_Data(1);
  ASSERT_EQ(Pattern(1).NPTS, 4);
  const std::vector<float> expected = {7.0f, 12.0f, 9.0f, 8.0f};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rd::Y(int(i) + 1, 1), expected[i]) << i;
}

TEST(ProfileFixed, PairsOfCountNumberAndIntensity) {
  New_Job(1, 1);
  Data_File("a.dat", "5 0.1 5.04\n 2   100\n");  // 0.4 + 1.5 truncated: one point
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 1);
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), 50.0f);

  New_Job(1, 1);
  // The end of the range stands on a line of its own and is still read: 10 to 11 by 0.1 gives 11
  // points. Each pair fills eight columns, two for the count number and six for the intensity, so
  // "0-1" splits by column without a blank. Ten pairs fill a record, and the eleventh comes from
  // the next one.
  Data_File("b.dat", "10 0.1\n11\n 2   100 0     0-1    40 1    10 1    10 1    10 1    10 1    10 1    10 1    10\n 3    90\n");
  pdi::Read_Profile_Data(1);
  EXPECT_EQ(Pattern(1).NPTS, 11);
  EXPECT_FLOAT_EQ(rd::Y(2, 1), 1.0f);    // no intensity: 1.0
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 0.0f);  // no counts: the set-up gives the point its weight
  EXPECT_FLOAT_EQ(rd::VAR(3, 1), 40.0f);  // a negative count number is taken as 1
  // The variance is the intensity over its count number: 90 / 3 = 30.
  EXPECT_FLOAT_EQ(rd::VAR(11, 1), 30.0f);
  EXPECT_EQ(rd::IWW(11, 1), 3);
}

TEST(ProfileFree, Refusals) {
  struct Case {
    const char* name;
    int ins;
    std::string text, line, message;
  };
  const std::vector<Case> cases = {
      {"no heading", 0, "! only comments\n", ", line 1:", " End of file *.DAT"},
      {"zero step", 0, "10 0 20\n1 2\n", ", line 1:", " The scan step must be above 0"},
      {"backward range", 1, "20 0.1 10\n", ", line 1:", " The scan range and step give no point"},
      {"too few intensities", 0, "1 1 5\n1 2 3\n", ", line 2:", " Error on Intensity file, check your instr parameter!"},
      {"bad intensity", 0, "1 1 5\n1 2 x 4 5\n", ", line 2:", " Error on Intensity file, check your instr parameter!"},
      {"exponent without digits", 0, "1 1 3\n1 2e 3\n", ", line 2:", " Error on Intensity file, check your instr parameter!"},
      {"two points", 0, "1 1 3\n1 2..5 3\n", ", line 2:", " Error on Intensity file, check your instr parameter!"},
      {"zero repeat count", 0, "1 1 3\n1 0*2 3\n", ", line 2:", " Error on Intensity file, check your instr parameter!"},
      {"pairs end", 1, "1 1 12\n 1     1 1     1 1     1 1     1 1     1 1     1 1     1 1     1 1     1 1     1\n",
       ", line 2:", " Error on Intensity file, check your instr parameter!"},
      {"bad BANK line", 0, "BANK one\n", ", line 1:", " Error on Intensity file, check your instr parameter!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    New_Job(1, c.ins);
    const std::string file = Data_File("bad.dat", c.text);
    Expect_Refusal(file, c.line, c.message);
  }
}

}  // namespace

}  // namespace profile_free_test

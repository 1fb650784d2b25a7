// Starting backgrounds of every model against an independent evaluation (the polynomial
// written out, the Debye-like sum, the cosine series, the Chebychev recurrence, linear
// interpolation worked by hand, a spline through a straight line), the background listings,
// the .bac files and the additional background profiles.
#include "engine/data/Profile_Data_Lines.h"
#include "engine/setup/Background_Models.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/tests/setup_run_support.h"

#include "engine/state/Background_Arrays.h"

#include <cmath>

namespace background_test {

namespace {

using namespace setup_test;
using Engine_State::Pattern;
namespace rd = Run_Dimensions;

// Checks the backgrounds that Compute_Backgrounds leaves in BK for pattern 1 of a one-pattern job.
// A test picks the model with Kind, lays out the abscissae, fills coefficients or heights through
// Slot, runs the stage and compares BK with values worked out separately, in double precision
// where a series is summed. The order matters: points and coefficients must be set before the run,
// and tests that run the stage twice carry the pattern's state and BK over from the first run.
// File tests write small .bac files first and also check the messages of the stops.
const double Pi = 3.14159265358979323846;

// SetUp gives every test a fresh job, so settings do not leak from one test to the next; within a
// test they stay until overwritten.
class Background : public testing::Test {
 protected:
  void SetUp() override { Fresh_Job(1); }
  // Constant-step points from `first` by `step`, n of them.
  static void Points(float first, float step, int n) {
    auto& pt = Pattern(1);
    pt.Thmin = first;
    pt.Step = step;
    pt.NPTS = n;
    // Thmax is derived from the last point, so a test that wants another range must set Thmin or
    // Thmax after this call.
    pt.Thmax = first + float(n - 1) * step;
    pt.Constant_Step = 1;
    for (int i = 1; i <= n; ++i) rd::TXV(i, 1) = first + float(i - 1) * step;
  }
  // Slots count from 1 while Value is indexed from 0: Slot(14, v) writes Value[13], the first
  // background coefficient or height.
  static void Slot(int slot, float value) { Pattern(1).Global.Value[std::size_t(slot - 1)] = value; }
  // The model depends on both numbers: 3 with sign -1 is the twelve-term polynomial, 3 with sign 1
  // is linear interpolation between three points.
  static void Kind(int nba, int sign) {
    Pattern(1).Nba = nba;
    Pattern(1).Nba_Sign = sign;
  }
  static float At(float x) {
    // The comparison is exact, so x must be a value that the float grid represents exactly, such
    // as a whole number. A missing point records a failure and the test goes on with 0.
    for (int i = 1; i <= Pattern(1).NPTS; ++i)
      if (rd::TXV(i, 1) == x) return rd::BK(i, 1);
    ADD_FAILURE() << "no point at " << x;
    return 0.0f;
  }
  static void Compute() { Run_Listed(Setup_Run::Compute_Backgrounds); }
};

TEST_F(Background, TwelveTermPolynomialAtAndAwayFromItsOrigin) {
  Kind(3, -1);
  Pattern(1).Bkpos = 40.0f;
  Points(20.0f, 20.0f, 3);  // 20, 40, 60
  // Slots 14 to 25 take 0.5, 1.0, ... 6.0, all different, so a term that uses its neighbour's slot
  // changes the result.
  for (int k = 0; k < 12; ++k) Slot(14 + k, 0.5f * float(k + 1));
  Compute();
  // At Bkpos t = 0: slot 14 plus slots 23-25 over 40, 40^2 and 40^3.
  EXPECT_FLOAT_EQ(At(40.0f), float(0.5 + 5.0 / 40 + 5.5 / 1600 + 6.0 / 64000));
  // The points on either side of the origin give t = -0.5 and t = 0.5, which tells odd powers from
  // even ones.
  for (double x : {20.0, 60.0}) {
    const double t = x / 40.0 - 1.0;
    double want = 0.0;
    // Powers 0 to 8 of t use slots 14 to 22; the three inverse powers of x that follow use slots
    // 23 to 25.
    for (int k = 0; k <= 8; ++k) want += 0.5 * (k + 1) * std::pow(t, k);
    want += 5.0 / x + 5.5 / (x * x) + 6.0 / (x * x * x);
    EXPECT_NEAR(At(float(x)), want, 1e-5 * std::abs(want)) << x;
  }
}

// The polynomial's terms are the products of x^n by repeated squaring (Int_Power) to the bit,
// which the refined backgrounds of stored jobs carry: 4001 abscissae over both signs of t.
TEST_F(Background, PolynomialTermsAreThoseOfRepeatedSquaringToTheBit) {
  // Polynomial is called directly here, so neither Kind nor a grid is needed, only the origin and
  // the coefficients.
  Pattern(1).Bkpos = 37.3f;
  for (int k = 0; k < 12; ++k) Slot(14 + k, (k % 2 ? -1.0f : 1.0f) * (0.37f + 1.9f * float(k)) / float(k + 1));
  int differ = 0;
  for (int i = 0; i <= 4000; ++i) {
    // x runs from 0.1 to about 160.1: it starts above 0 because of the inverse powers, and t
    // changes sign at 37.3.
    const float x = 0.1f + 0.04f * float(i), t = x / 37.3f - 1.0f;
    float want = 0.0f;
    // The sum is kept in float and in this order, powers of t first and then inverse powers of x.
    // Rounding depends on the order, so rearranging the terms would break the exact comparison.
    for (int k = 0; k <= 8; ++k) want += Pattern(1).Global.Value[std::size_t(13 + k)] * Setup_Run::Int_Power(t, k);
    for (int k = 1; k <= 3; ++k) want += Pattern(1).Global.Value[std::size_t(21 + k)] / Setup_Run::Int_Power(x, k);
    // Mismatches are counted so that a change of rounding gives one failure and not thousands.
    differ += Background_Models::Polynomial(1, x) != want;
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(Background, DebyeLikeTermsIncludingQZero) {
  Kind(1, -1);
  Pattern(1).Bkpos = 40.0f;
  Pattern(1).Lambda1 = 1.54f;
  Points(0.0f, 30.0f, 3);  // 0, 30, 60
  // Slot 14 is the only polynomial coefficient set, so that part contributes a constant 10 and the
  // rest comes from the Debye-like terms.
  Slot(14, 10.0f);
  for (int k = 1; k <= 6; ++k) {
    // The amplitudes 1 to 6 go to slots 26 to 31 and the distances 0.5 to 3.0 to slots 32 to 37.
    // At Q = 0 the sum is 10 + (1 + 2 + ... + 6) = 31.
    Slot(25 + k, float(k));         // Bc(k)
    Slot(31 + k, 0.5f * float(k));  // D(k)
  }
  Compute();
  // At 2theta 0 (Q = 0) every term adds its Bc, never 0/0.
  EXPECT_FLOAT_EQ(At(0.0f), 31.0f);
  for (double x : {30.0, 60.0}) {
    // The abscissa is 2theta in degrees, so it is halved and turned into radians; at 30 degrees Q
    // is about 2.112.
    const double q = 4.0 * Pi * std::sin(x / 2.0 * Pi / 180.0) / 1.54;
    double want = 10.0;
    for (int k = 1; k <= 6; ++k) want += k * std::sin(q * 0.5 * k) / (q * 0.5 * k);
    EXPECT_NEAR(At(float(x)), want, 1e-4) << x;
  }
}

TEST_F(Background, CosineSeriesOfAnglesAndTimeOfFlight) {
  Kind(4, -1);
  Points(10.0f, 10.0f, 3);
  // Eighteen coefficients, 1, 1/2, ... 1/18, fill slots 14 to 31; the first is the constant term.
  for (int j = 0; j <= 17; ++j) Slot(14 + j, 1.0f / float(j + 1));
  for (int uni : {0, 1}) {
    Pattern(1).Uni = uni;
    // Thmax is set by hand for both passes, because for time of flight it scales the argument of
    // the cosines: Thmax corresponds to 180 degrees, so with 2000 the point 10 becomes 0.9
    // degrees. For angles the abscissa is used as it is.
    Pattern(1).Thmax = uni == 1 ? 2000.0f : 30.0f;
    Compute();
    const double c = uni == 1 ? 180.0 / 2000.0 : 1.0;
    for (double x : {10.0, 20.0, 30.0}) {
      double want = 1.0;
      for (int j = 1; j <= 17; ++j) want += 1.0 / (j + 1) * std::cos(j * x * c * Pi / 180.0);
      EXPECT_NEAR(At(float(x)), want, 2e-5) << uni << " " << x;
    }
  }
}

TEST_F(Background, ChebychevSeriesAgainstTheRecurrenceAndClamped) {
  Kind(5, -1);
  Points(10.0f, 5.0f, 5);  // 10..30
  // Twenty-four coefficients, 1/2, 1/3, ... 1/25, one for each order from 0 to 23.
  for (int k = 0; k <= 23; ++k) Slot(14 + k, 1.0f / float(k + 2));
  // Thmin and Thmax narrower than the points: the outer points are clamped to u = -1 and +1.
  Pattern(1).Thmin = 15.0f;
  Pattern(1).Thmax = 25.0f;
  Compute();
  // The sum starts with orders 0 and 1 already in it, 1/2 and u/3, and the loop adds orders 2 to
  // 23 by T(k) = 2u T(k-1) - T(k-2). At u = 1 every T is 1 and the sum is about 2.816; at u = -1
  // the signs alternate and it is about 0.287.
  auto series = [](double u) {
    double t0 = 1.0, t1 = u, sum = 0.5 + t1 / 3.0;
    for (int k = 2; k <= 23; ++k) {
      const double t2 = 2.0 * u * t1 - t0;
      sum += t2 / (k + 2);
      t0 = t1;
      t1 = t2;
    }
    return sum;
  };
  EXPECT_NEAR(At(10.0f), series(-1.0), 1e-5);
  EXPECT_NEAR(At(15.0f), series(-1.0), 1e-5);
  // 20 is the middle of the range 15 to 25, hence u = 0.
  EXPECT_NEAR(At(20.0f), series(0.0), 1e-5);
  EXPECT_NEAR(At(25.0f), series(1.0), 1e-5);
  EXPECT_NEAR(At(30.0f), series(1.0), 1e-5);
}

// Points 10, 20, 30 with heights 100, 200, 150; the pattern from 5 to 30 by 5.  Worked by
// hand: 5 and 10 below or at the first point take 100; 15 is 150; 20 is 200; 25 is 175; 30
// (on the appended point at Thmax) keeps nothing of its own and repeats 175.
TEST_F(Background, LinearInterpolationWorkedByHand) {
  Kind(3, 1);
  Points(5.0f, 5.0f, 6);
  const float positions[] = {10.0f, 20.0f, 30.0f}, heights[] = {100.0f, 200.0f, 150.0f};
  // Positions have their own array; the heights share the coefficient slots from 14 on.
  for (int k = 0; k < 3; ++k) {
    Pattern(1).Background_Positions[std::size_t(k)] = positions[k];
    Slot(14 + k, heights[k]);
  }
  Compute();
  const float want[] = {100.0f, 100.0f, 150.0f, 200.0f, 175.0f, 175.0f};
  for (int i = 1; i <= 6; ++i) EXPECT_FLOAT_EQ(rd::BK(i, 1), want[i - 1]) << i;
  // The appended point lives in fields of its own, at Thmax with the last height, so the
  // coefficient slots after the heights stay as they were.
  EXPECT_TRUE(Pattern(1).Background_Point_Appended);
  EXPECT_EQ(Pattern(1).Appended_Background_Position, 30.0f);
  EXPECT_EQ(Pattern(1).Appended_Background_Value, 150.0f);
  EXPECT_EQ(Pattern(1).Global.Value[290], 0.0f);  // the first profile coefficient is untouched
}

TEST_F(Background, LinearInterpolationOfPointsCloserThanTheTolerance) {
  Kind(3, 1);
  auto& pt = Pattern(1);
  // The grid is written by hand because Points makes only even steps, and the second abscissa has
  // to fall inside the narrow gap between the first two positions.
  pt.Constant_Step = 0;
  pt.NPTS = 4;
  pt.Thmin = 5.0f;
  pt.Thmax = 30.0f;
  const float x[] = {5.0f, 10.00002f, 20.0f, 30.0f};
  for (int i = 1; i <= 4; ++i) rd::TXV(i, 1) = x[i - 1];
  // The first two positions are 0.00005 apart, yet distinct as floats. Interpolating between them
  // would give the point 10.00002 a height well above 100, as the heights there jump from 100 to
  // 300.
  const float positions[] = {10.0f, 10.00005f, 30.0f}, heights[] = {100.0f, 300.0f, 500.0f};
  for (int k = 0; k < 3; ++k) {
    pt.Background_Positions[std::size_t(k)] = positions[k];
    Slot(14 + k, heights[k]);
  }
  Compute();
  // Between the two close points the slope is 0: the first height holds.
  EXPECT_EQ(rd::BK(1, 1), 100.0f);
  EXPECT_EQ(rd::BK(2, 1), 100.0f);
  // The next interval starts from the second height as usual: 300 + 9.99995 * 200 / 19.99995,
  // about 399.9998.
  EXPECT_NEAR(rd::BK(3, 1), 300.0 + (20.0 - 10.00005) * 200.0 / (30.0 - 10.00005), 1e-3);
  EXPECT_EQ(rd::BK(4, 1), rd::BK(3, 1));
}

TEST_F(Background, FullTableWithItsLastPointBelowThmax) {
  // 277 heights fill slots 14 to 290, so the next slot, 291, already belongs to the first
  // additional profile. A point appended into that array would overwrite its coefficient.
  Kind(277, 1);
  Points(0.0f, 0.5f, 201);  // 0..100
  for (int k = 1; k <= 277; ++k) {
    Pattern(1).Background_Positions[std::size_t(k - 1)] = 0.25f * float(k);  // last at 69.25
    Slot(13 + k, 10.0f);
  }
  // The 7 is a marker: it must survive the run, although the last position, 69.25, lies below
  // Thmax = 100 and a point has to be appended.
  Slot(291, 7.0f);
  Compute();
  EXPECT_EQ(Pattern(1).Global.Value[290], 7.0f);
  EXPECT_EQ(Pattern(1).Appended_Background_Position, 100.0f);
  EXPECT_EQ(At(80.0f), 10.0f);
  // The same full table again with the sign of the spline model; equal heights make the expected
  // value 10 there too.
  Kind(277, -1);
  Compute();
  EXPECT_NEAR(At(80.0f), 10.0f, 1e-4);
}

TEST_F(Background, SplineThroughAStraightLineIsTheLine) {
  Kind(6, -1);
  Points(10.0f, 1.0f, 51);  // 10..60
  for (int k = 1; k <= 6; ++k) {
    Pattern(1).Background_Positions[std::size_t(k - 1)] = 10.0f * float(k);
    // The heights are 2x + 1 at 10, 20, ... 60, that is 21, 41, ... 121. A straight line has no
    // curvature, so the spline must give it back between the positions as well.
    Slot(13 + k, 2.0f * 10.0f * float(k) + 1.0f);
  }
  Compute();
  EXPECT_FALSE(Pattern(1).Background_Point_Appended);  // the last point is at Thmax
  for (int i = 1; i <= 51; ++i) EXPECT_NEAR(rd::BK(i, 1), 2.0 * rd::TXV(i, 1) + 1.0, 1e-3) << i;
  // Points below the first position take its height.
  Pattern(1).Background_Positions[0] = 12.0f;
  // The first position is now 12 but its height is still 21, so the point at 11 lies below the
  // table.
  Compute();
  EXPECT_EQ(At(11.0f), 21.0f);
}

// ---------------------------------------------------------------------------------------
// Listings
// ---------------------------------------------------------------------------------------

TEST_F(Background, ParameterListings) {
  // The sign again decides what is listed: Nba 1 prints the Debye-like blocks with -1 and the a,
  // b, c, d of the file transformation with 1. In the twelve-term case slot 20 is the seventh
  // coefficient, so its value opens the second row of six. The interpolation case names a heading
  // that must not appear.
  const std::vector<Edge_Case> cases = {
      {"cosine", [] { Kind(4, -1); }, {" => Background parameters and codes for cosine Fourier series ==>"}, {}},
      {"Chebychev", [] { Kind(5, -1); Slot(14, 1.5f); },
       {" => Background parameters and codes for Chebychev polynomials ==>",
        "     1.50000     0.00000     0.00000     0.00000     0.00000     0.00000"},
       {}},
      {"Debye-like", [] { Kind(1, -1); },
       {" => Background Polynomial parameters and codes ==>", " => Background Bc(i) parameters and codes ==>",
        " => Background D(i) parameters and codes ==>"},
       {}},
      {"read from file", [] { Kind(1, 1); Slot(14, 1.0f); },
       {" => Background read from file and transformed according to:", "    Back(2q) = a * BackRead[ (1+c)*2q+d ] + b",
        " => Background coefficients a,b,c,d and codes ==>", "              1.000000    0.000000    0.000000    0.000000",
        "                  0.00        0.00        0.00        0.00"},
       {}},
      {"twelve terms", [] { Kind(3, -1); Slot(20, -2.5e-3f); },
       {"  -0.250000E-02   0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00   0.000000E+00"}, {}},
      {"interpolation: nothing", [] { Kind(8, 1); }, {}, {" => Background parameters and codes ==>"}},
  };
  Check_Cases(cases, [] { Fresh_Job(1); }, [] { Setup_Run::Write_Background_Parameters(1); });
}

// ---------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------

class Background_Files : public Background {
 protected:
  // As a member it is constructed before SetUp and the test body run, and destroyed after them.
  Scratch_Working_Directory cwd_;
};

TEST_F(Background_Files, BacFileOfAConstantStepPattern) {
  Kind(1, 1);
  Points(10.0f, 1.0f, 5);
  Write_File(test_scratch::Path("job.bac"), "Background of the job\n 1.0 2.0 3.0\n4.0\n5.0 6.0\n");
  // The first line is a title. The values run on over the records without regard to how many stand
  // on a line, and the sixth is left over because the pattern has five points.
  Compute();
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(rd::BK(i, 1), float(i));
  // A word that is not a number ends the reading with the values read so far.
  Write_File(test_scratch::Path("job.bac"), "Background of the job\n 7.0 8.0 end 9.0\n");
  Compute();
  EXPECT_EQ(rd::BK(2, 1), 8.0f);
  // Point 3 still has 3 from the run before, since the reading ended at the word "end" before
  // reaching it. This check therefore depends on the first Compute.
  EXPECT_EQ(rd::BK(3, 1), 3.0f);
  Write_File(test_scratch::Path("job.bac"), "Background of the job\n");
  // Unlike a word that does not read, running out of values is a stop, both with none at all and,
  // below, with two for five points.
  Expect_Stop(Setup_Run::Compute_Backgrounds, {"End of file *.BAC"});
  Write_File(test_scratch::Path("job.bac"), "Background of the job\n1.0 2.0\n");
  Expect_Stop(Setup_Run::Compute_Backgrounds, {"End of file *.BAC"});
  // A line longer than any file holds (an endless stream) stops at the bound, with its line.
  Write_File(test_scratch::Path("job.bac"), "Background of the job\n" + std::string(Profile_Data_Input::Data_Lines::Longest_Line() + 1, '1') + "\n");
  Expect_Stop(Setup_Run::Compute_Backgrounds, {"job.bac, line 2:", "The line is longer than"});
  std::remove(test_scratch::Path("job.bac").c_str());
  Expect_Stop(Setup_Run::Compute_Backgrounds, {"Error opening a BAC-file:"});
}

TEST_F(Background_Files, BacFileOfAVariableStepPattern) {
  Kind(2, -1);
  Points(10.0f, 1.0f, 3);
  // A variable-step pattern takes its file as one abscissa and one height per line, not as a run
  // of values.
  Pattern(1).Constant_Step = 0;
  // Named after the data file when the job has none.
  Write_File(test_scratch::Path("pat1.bac"), "Title\n! a comment\n10.0 1.5\n   ! indented comment\n11.0 2.5\n12.0 3.5\n");
  // Both comment lines, flush and indented, must be passed over, or the three heights would not
  // match the three points.
  Compute();
  EXPECT_EQ(rd::BK(1, 1), 1.5f);
  EXPECT_EQ(rd::BK(3, 1), 3.5f);
  Write_File(test_scratch::Path("pat1.bac"), "Title\n10.0 1.5\n11.0 2.5\n12.0 3.5\n13.0 4.5\n");
  Expect_Stop(Setup_Run::Compute_Backgrounds, {"pat1.bac, line 5:", "More background values"});
}

TEST_F(Background_Files, AdditionalProfilesNamedAndAdded) {
  auto& pt = Pattern(1);
  Run_IO::Data_File_Names(1) = "ni300";
  Points(10.0f, 1.0f, 3);
  Kind(0, 1);
  Slot(14, 1.0f);
  pt.MORE = 2;
  pt.N_Back_Profiles = 2;
  // A blank code makes the name from the data file and the number of the profile, ni300_1.bac; a
  // given code is the file name itself.
  pt.Back_Profile_Codes = {"", "bgcell"};
  // Slots 291 and 292 hold the factors of the two profiles. With the constant 1 from slot 14, the
  // first point is 1 + 0.5 * 10 + 2 * 1 = 8 and the third 1 + 0.5 * 30 + 2 * 3 = 22.
  Slot(291, 0.5f);
  Slot(292, 2.0f);
  Write_File("ni300_1.bac", "Profile one\n10 20 30\n");
  Write_File("bgcell.bac", "Profile two\n1\n2\n3\n");
  const std::int64_t memory = rd::Array_Memory;
  const auto& profiles = Engine_State::Bkg_Profiles;
  // The array may not be allocated yet, in which case its bounds mean nothing and the count is 0.
  auto entries = [&] {
    return profiles.allocated() ? std::int64_t(profiles.ubound(1)) * profiles.ubound(2) * profiles.ubound(3) : 0;
  };
  const std::int64_t before = entries();
  const Listings l = Run_Listed([] {
    // The profiles must be read first, because Compute_Backgrounds adds them to the background it
    // has just filled.
    Setup_Run::Read_Background_Profiles();
    Setup_Run::Compute_Backgrounds();
  });
  Expect_Lines(l.out, {"",
                       " => Additional background profiles read :  2",
                       "    Coefficients of the linear combination and codes : ",
                       "      0.5000      2.0000",
                       "      0.0000      0.0000",
                       "",
                       "    Background profile #1 read from file: ni300_1.bac",
                       "    Background profile #2 read from file: bgcell.bac",
                       ""});
  EXPECT_EQ(rd::BK(1, 1), 1.0f + 0.5f * 10.0f + 2.0f * 1.0f);
  EXPECT_EQ(rd::BK(3, 1), 1.0f + 0.5f * 30.0f + 2.0f * 3.0f);
  // The profiles' bytes are counted with the engine's arrays.
  EXPECT_GE(entries(), 3 * 2);
  // Four bytes an entry. Differences are compared because the array may already have had a size
  // before this read.
  EXPECT_EQ(rd::Array_Memory - memory, 4 * (entries() - before));

  // A blank code for profile 2 names ni300_2.bac, which is not there.
  pt.Back_Profile_Codes = {"", ""};
  Expect_Stop(Setup_Run::Read_Background_Profiles,
              {"Error opening the file: ni300_2.bac", "Error opening additional background file: ni300_2.bac"});
  Write_File("ni300_2.bac", "Profile\n1 x 3\n");
  // In an additional profile a word that does not read stops the run, whereas the starting
  // background of a constant-step pattern keeps the values read so far.
  Expect_Stop(Setup_Run::Read_Background_Profiles, {"Error reading background profile in the file: ni300_2.bac"});
}

TEST_F(Background_Files, TwoColumnProfilesNullifyAPointThatDoesNotRead) {
  auto& pt = Pattern(1);
  Points(10.0f, 1.0f, 3);
  pt.Ins = 10;
  pt.MORE = 3;
  pt.N_Back_Profiles = 1;
  pt.Back_Profile_Codes = {"prof"};
  // Six lines come before the data. The text line stands in the place of the second point, so that
  // point becomes 0 and the reading goes on with the third.
  Write_File("prof.bac", "1\n2\n3\n4\n5\n6\n10 5.0\ntext line\n12 7.0\n");
  const std::string screen = Joined(Screen_Lines([] { Run_Listed(Setup_Run::Read_Background_Profiles); }));
  EXPECT_NE(screen.find(" Read background has been nullified at point:      2\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("point:      1"), std::string::npos) << screen;
  // The indices are point, profile and pattern, in that order.
  EXPECT_EQ(Engine_State::Bkg_Profiles(1, 1, 1), 5.0f);
  EXPECT_EQ(Engine_State::Bkg_Profiles(2, 1, 1), 0.0f);
  EXPECT_EQ(Engine_State::Bkg_Profiles(3, 1, 1), 7.0f);
  // The tenth profile is named with its whole number.
  pt.N_Back_Profiles = 10;
  pt.Back_Profile_Codes = {};
  Run_IO::Data_File_Names(1) = "pat";
  // The numbers in the names are not padded: pat_1.bac to pat_10.bac.
  for (int k = 1; k <= 10; ++k) Write_File("pat_" + std::to_string(k) + ".bac", "1\n2\n3\n4\n5\n6\n10 1\n11 1\n12 1\n");
  const Lines out = Run_Listed([] { Setup_Run::Read_Background_Profiles(); }).out;
  EXPECT_TRUE(Has_Line(out, "    Background profile #10 read from file: pat_10.bac"));
  EXPECT_GE(Engine_State::Bkg_Profiles.ubound(2), 10);
}

}  // namespace

}  // namespace background_test

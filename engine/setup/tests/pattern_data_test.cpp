// Pattern data: generated abscissae of a pattern calculation, data read through the reader,
// the refined wavelength, the intensity corrections against values worked by hand, the point
// limits, the sample temperature, the anomalous-dispersion columns, and the single-crystal and
// Laue models with their histogram file.
#include "engine/setup/tests/setup_run_support.h"

#include "engine/state/Background_Arrays.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace pattern_data_test {

namespace {

using namespace setup_test;
using Engine_State::Job;
using Engine_State::Pattern;
namespace rd = Run_Dimensions;

// Fixture for one pattern. A test fills the shared engine state, runs the stage through Data() and
// checks both the state and the captured listings. Nothing is passed as an argument, so the order
// matters: a fresh job first, then the settings, then the run.
class Pattern_Data : public testing::Test {
 protected:
  void SetUp() override { Fresh_Job(1); }
  // The temperature file's flag and name live in Run_IO, outside the job. They are cleared here so
  // that a test which sets them does not hand its file to the next one in the same process.
  void TearDown() override {
    Run_IO::Temperature_File_Given = false;
    Run_IO::Temperature_File.clear();
  }
  // Runs the stage on the state as it stands now and returns its text, `out` for the main listing
  // and `sum` for the summary. Tests may call it again after changing a field, and the second run
  // then starts from what the first one left.
  static Listings Data() { return Run_Listed(Setup_Run::Setup_Pattern_Data); }
  // A calculated pattern from `first` to `last` by `step`.
  static void Calculation(float first, float step, float last) {
    auto& pt = Pattern(1);
    // Job 2 is one of the calculated kinds: the stage builds the abscissae from the three numbers
    // below, so these tests need no data file.
    pt.Job = 2;
    pt.Thmin = first;
    pt.Step = step;
    pt.Thmax = last;
  }
  // An X, Y, sigma data file (six comment lines) for pattern 1.
  static void Xy_File(const std::vector<std::array<float, 3>>& points) {
    std::string text;
    // The reader for Ins 10 is given its six heading lines before the first point; the points
    // follow as three columns with six decimals.
    for (int k = 0; k < 6; ++k) text += "! comment\n";
    for (const auto& xy : points)
      text += std::to_string(xy[0]) + " " + std::to_string(xy[1]) + " " + std::to_string(xy[2]) + "\n";
    Write_File(test_scratch::Path("pat1.xy"), text);
    // The extension must agree with the name the file was just written under, and Ins with its
    // layout. A second call overwrites the same pat1.xy.
    Run_IO::Data_File_Ext(1) = ".xy";
    Pattern(1).Ins = 10;
  }
};

TEST_F(Pattern_Data, PatternCalculationGeneratesItsAbscissae) {
  Calculation(10.0f, 0.05f, 20.0f);
  const Listings l = Data();
  const auto& pt = Pattern(1);
  // Both ends count: (20 - 10) / 0.05 + 1 = 201.
  EXPECT_EQ(pt.NPTS, 201);
  EXPECT_EQ(pt.Constant_Step, 1);
  // TXV takes the point first and the pattern second, both counted from 1.
  EXPECT_FLOAT_EQ(rd::TXV(1, 1), 10.0f);
  EXPECT_FLOAT_EQ(rd::TXV(2, 1), 10.05f);
  // The last abscissa is compared with a tolerance because 0.05 has no exact float. Near 20
  // neighbouring floats lie about 2e-6 apart, so 1e-5 allows a few units of rounding.
  EXPECT_NEAR(rd::TXV(201, 1), 20.0f, 1e-5f);
  // For a calculated pattern the listing goes from the global parameters straight to the peak
  // shifts, with no line about reading intensities. The zero-point and background entries are zero
  // since the test sets none of them.
  Expect_Lines(l.out, {"",
                       " =>--------------------------->",
                       " =>------->  PATTERN number:  1",
                       " =>--------------------------->",
                       " => Global parameters and codes ==>",
                       " => Zero-point:     0.0000    0.0000",
                       " => Background parameters and codes ==>",
                       " => Origin of polynomial at 2theta/TOF/E(KeV):   40.000  ",
                       " 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00 0.00000E+00",
                       "        0.00        0.00        0.00        0.00        0.00        0.00",
                       " => Displacement peak-shift parameter and code:     0.00    0.00",
                       " => Transparency peak-shift parameter and code:     0.00    0.00"});
  EXPECT_TRUE(l.sum.empty());
}

TEST_F(Pattern_Data, OriginOfABackgroundInMicrosecondsFitsItsColumns) {
  // Eight columns: three decimals while they fit, fewer for a time of flight.
  const std::pair<float, const char*> cases[] = {{40.0f, "  40.000"}, {50000.0f, "50000.00"}, {-5000.0f, "-5000.00"},
                                                 {123456.0f, "123456.0"}};
  // With three decimals 50000.000 and -5000.000 would take nine characters, so one decimal is
  // dropped; 123456 has room for just one. The minus sign uses up a column like a digit.
  for (const auto& [origin, text] : cases) {
    Fresh_Job(1);
    Calculation(10.0f, 0.05f, 20.0f);
    Pattern(1).Bkpos = origin;
    const Listings l = Data();
    // The two blanks after the number belong to the line. The search compares whole lines, so
    // leaving them out would make it fail.
    const std::string line = std::string(" => Origin of polynomial at 2theta/TOF/E(KeV): ") + text + "  ";
    EXPECT_NE(std::find(l.out.begin(), l.out.end(), line), l.out.end()) << line;
  }
}

TEST_F(Pattern_Data, VariableStepDataRangeAndUnitWeights) {
  // The gaps are 0.1 and 0.2, which makes the step variable: Constant_Step must come out as 0, and
  // the step listed is the mean, (10.3 - 10.0) / 2 = 0.15.
  Xy_File({{10.0f, 100.0f, 10.0f}, {10.1f, 120.0f, 11.0f}, {10.3f, 90.0f, 9.0f}});
  auto& pt = Pattern(1);
  pt.Job = 1;
  // Iwg 2 asks for unit weights, so the variance of the second point is expected to be 1 although
  // the file gives it a sigma of 11.
  pt.Iwg = 2;
  pt.Pattern_Kind_Mark = true;
  const Listings l = Data();
  EXPECT_EQ(pt.NPTS, 3);
  EXPECT_EQ(pt.Constant_Step, 0);
  EXPECT_EQ(pt.Prf, -3);
  EXPECT_EQ(rd::VAR(2, 1), 1.0f);
  const Lines range = {" ==> Angular range, step and number of points:",
                       "     2Thmin:      10.000000  2Thmax:      10.300000  Step:       0.150000  No. of points:      3"};
  Expect_Lines(From(l.out, " => Perpendicular Displacement parameter and code:     0.00    0.00", 4),
               {" => Perpendicular Displacement parameter and code:     0.00    0.00",
                " => Parallel      Displacement parameter and code:     0.00    0.00", "",
                " => Reading Intensity data  =>>"});
  Expect_Lines(From(l.out, range[0], 3), range);
  // The summary gets the same two range lines as the main listing and nothing else.
  Expect_Lines(l.sum, range);
  // Data reduced by the reader are said so before the range.
  pt.Ste = 2;
  // The file is read again on the same job. The reduction line has to stand directly above the
  // range heading, which is why two lines are taken from it.
  const Lines reduced = Data().out;
  Expect_Lines(From(reduced, " => The number of data points has been reduced by a factor of  2", 2),
               {" => The number of data points has been reduced by a factor of  2", range[0]});
}

// Uni picks the wording, 1 for time of flight and 2 for energy. Unlike the angular form, these
// range lines give no step, just the two ends and the number of points.
TEST_F(Pattern_Data, RangeLinesOfTimeOfFlightAndEnergy) {
  Xy_File({{1000.0f, 100.0f, 10.0f}, {1010.0f, 120.0f, 11.0f}});
  Pattern(1).Job = -1;
  Pattern(1).Uni = 1;
  Expect_Lines(Data().sum, {" ==> T.O.F. range, and number of points:", "    TOFmin:    1000.000000  TOFmax:    1010.000000",
                            "    No. of points:      2"});
  // A fresh job in the middle of the test, so that the energy pattern does not inherit Uni, Job or
  // the range of the time-of-flight one.
  SetUp();
  Xy_File({{20.0f, 100.0f, 10.0f}, {21.0f, 120.0f, 11.0f}});
  Pattern(1).Job = 0;
  Pattern(1).Uni = 2;
  Expect_Lines(Data().sum, {" ==> Energy range, and number of points:", "   Emin:      20.000000  Emax:      21.000000",
                            "    No. of points:      2"});
}

TEST_F(Pattern_Data, RefinedWavelengthReplacesBothOnlyForAnglePatterns) {
  // The same wavelength and code are given to an angle pattern (Uni 0) and a time-of-flight
  // pattern (Uni 1); Uni alone decides whether they are used.
  for (int uni : {0, 1}) {
    SetUp();
    Calculation(10.0f, 0.5f, 20.0f);
    auto& pt = Pattern(1);
    pt.Uni = uni;
    pt.Lambda1 = 1.54056f;
    pt.Lambda2 = 1.54439f;
    pt.Global.Value[8] = 1.5406f;
    // Mult holds the refinement code that belongs to the Value of the same index. A code other
    // than zero is what marks the wavelength as refined.
    pt.Global.Mult[8] = 11.0f;
    const Listings l = Data();
    if (uni == 0) {
      // Exact comparison is right here, because the value is taken over as it is, without
      // arithmetic. Lambda2 loses its own 1.54439 and becomes equal to Lambda1.
      EXPECT_EQ(pt.Lambda1, 1.5406f);
      EXPECT_EQ(pt.Lambda2, 1.5406f);
      EXPECT_TRUE(Has_Line(l.out, " => Refined Wavelength:  1.540600   11.00"));
      Expect_Lines(l.sum, {" => Wavelength is refined"});
    } else {
      EXPECT_EQ(pt.Lambda1, 1.54056f);
      EXPECT_EQ(pt.Lambda2, 1.54439f);
      EXPECT_TRUE(l.sum.empty());
    }
  }
}

// Shows where the numbers of a time-of-flight listing come from: dtt1 is printed from Dtt1_Total
// but its code from Mult[1], the microabsorption P0 from Value[9] with Mult[9], and the cross-over
// position from Value[6].
TEST_F(Pattern_Data, MicroabsorptionAndTimeOfFlightCoefficients) {
  Calculation(1000.0f, 10.0f, 2000.0f);
  auto& pt = Pattern(1);
  pt.Uni = 1;
  pt.Npr = 10;
  pt.MORE = 1;
  pt.Dtt1_Total = 6000.0f;
  // With Npr 10 this value is still listed, but on a line that says it is not used and that
  // carries no code.
  pt.Dtt2_Total = -1.5f;
  pt.TwoThetaBank = 145.0f;
  pt.Global.Value[9] = 0.5f;
  pt.Global.Mult[9] = 21.0f;
  pt.Global.Mult[1] = 31.0f;
  pt.Global.Value[6] = 0.3f;
  const Listings l = Data();
  // The code 31 of dtt1 is not zero either, yet it puts no line in the summary; microabsorption is
  // the one refinement announced there.
  Expect_Lines(l.sum, {" => Microabsorption is refined"});
  Expect_Lines(From(l.out, " => Microabsorption parameters P0,Cp,Tau:   0.5000   21.00  0.0000    0.00  0.0000    0.00", 1),
               {" => Microabsorption parameters P0,Cp,Tau:   0.5000   21.00  0.0000    0.00  0.0000    0.00"});
  Expect_Lines(From(l.out, " => D-spacing to T.O.F. coefficient dtt1 and code:   6000.000    31.000", 8),
               {" => D-spacing to T.O.F. coefficient dtt1 and code:   6000.000    31.000",
                " => D-spacing to T.O.F. coefficient dtt2, not used by Npr 10:     -1.500",
                " => T.O.F. 2theta average detector angle      :    145.000",
                " => T.O.F. Zero for Thermal spectrum and code :      0.000     0.000",
                " => D-spacing to T.O.F. coefficient 1 and code:      0.000     0.000",
                " => D-spacing to T.O.F. coefficient 2 and code:      0.000     0.000",
                " => Cross-over position in s=1/d      and code:      0.300     0.000",
                " => Width of the cross-over region    and code:      0.000     0.000"});
}

// The corrections worked by hand, at x = 2 with Y 30 and VAR 9:
//   polynomial a = (2, 0.5), s = (0.1, 0.02): c = 2 + 0.5 x = 3, v = 0.01 + 0.0004 x^2 = 0.0116,
//     Y = 10, VAR = 9 / 9 + 0.0116 / 30;
//   spectrum a = (1, 4, 2, 0.5, 0.25), s = (0.1, 0.2, 0.1, 0.05, 0): E = exp(-2/4) = 0.60653066,
//     m = 1, g = exp(-0.25 * 4) = 0.36787944; c = 1 + 4 E / 32 + 0.5 g = 1.25975605,
//     v = 0.01 + (E/32)^2 (0.04 - 0.01 * 16 / 4) + g^2 (0.0025 - 0.25 * 4) = 0.01 - 0.13499...
TEST_F(Pattern_Data, IntensityCorrectionsAgainstValuesWorkedByHand) {
  auto& pt = Pattern(1);
  pt.Cor = 2;
  // The correction is called directly, without the stage that would count the points, so NPTS has
  // to be set by hand to cover the two points below.
  pt.NPTS = 2;
  auto& c = pt.Intensity_Correction;
  c.Kind = 2;
  // Function 1 is the polynomial and 2, further down, the spectrum. Count says how many entries of
  // Coeff and Sigma take part, and has to change along with the function.
  c.Function = 1;
  c.Count = 2;
  c.Coeff[0] = 2.0f;
  c.Coeff[1] = 0.5f;
  c.Sigma[0] = 0.1f;
  c.Sigma[1] = 0.02f;
  // The correction overwrites Y and VAR in place. The points are therefore set anew before each
  // call; otherwise the second function would work on data already divided by 3.
  auto points = [] {
    rd::TXV(1, 1) = 2.0f;
    rd::Y(1, 1) = 30.0f;
    rd::VAR(1, 1) = 9.0f;
    rd::TXV(2, 1) = 2.0f;
    rd::Y(2, 1) = 0.0f;  // observed at 0: the term v / y is left out
    rd::VAR(2, 1) = 9.0f;
  };
  points();
  Setup_Run::Apply_Intensity_Correction(1);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), 10.0f);
  // The variance is divided by the square of the correction, 9 / 3^2 = 1, and the coefficients add
  // 0.0116 / 30. That divisor is the intensity before the correction, 30 and not 10.
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), float(1.0 + 0.0116 / 30.0));
  EXPECT_FLOAT_EQ(rd::Y(2, 1), 0.0f);
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 1.0f);

  c.Function = 2;
  c.Count = 5;
  const float a[] = {1.0f, 4.0f, 2.0f, 0.5f, 0.25f}, s[] = {0.1f, 0.2f, 0.1f, 0.05f, 0.0f};
  for (int k = 0; k < 5; ++k) {
    c.Coeff[std::size_t(k)] = a[k];
    c.Sigma[std::size_t(k)] = s[k];
  }
  points();
  Setup_Run::Apply_Intensity_Correction(1);
  const double e = std::exp(-0.5), g = std::exp(-1.0);
  // In numbers 1 + 0.0758 + 0.1839 = 1.2598, so the intensity of 30 becomes about 23.81.
  const double corr = 1.0 + 4.0 * e / 32.0 + 0.5 * g;
  const double v = 0.01 + (e / 32.0) * (e / 32.0) * (0.04 - 0.01 * 16.0 / 4.0) + g * g * (0.0025 - 0.25 * 4.0);
  // Ties the value worked out in the comment above the test to the expression used here, so the
  // two cannot drift apart unnoticed.
  EXPECT_NEAR(corr, 1.25975605, 1e-8);
  EXPECT_FLOAT_EQ(rd::Y(1, 1), float(30.0 / corr));
  EXPECT_FLOAT_EQ(rd::VAR(1, 1), float(9.0 / (corr * corr) + v / 30.0));
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), float(9.0 / (corr * corr)));

  // Kind 1 coefficients and another function leave the data alone.
  points();
  c.Kind = 1;
  Setup_Run::Apply_Intensity_Correction(1);
  EXPECT_EQ(rd::Y(1, 1), 30.0f);
}

TEST_F(Pattern_Data, PointLimits) {
  // The second argument is the largest number of points the job allows. The limit is inclusive:
  // 201 points fit into 201 and stop the run at 200.
  Fresh_Job(1, 201);
  Calculation(10.0f, 0.05f, 20.0f);
  Data();
  EXPECT_EQ(Pattern(1).NPTS, 201);
  Fresh_Job(1, 200);
  Calculation(10.0f, 0.05f, 20.0f);
  Expect_Stop(Setup_Run::Setup_Pattern_Data, {"Too many data points NPTS>MaxPOINT!", "Too many data points"});
  // The screen message does not say how many points there were; the count is looked for in the
  // output file of the stopped run.
  EXPECT_TRUE(Has_Line(File_Lines(test_scratch::Path("stopped.out")), "       201 points were input"));
  // 5000 points and a window of 100: the transform takes 16384 points.
  for (int max_point : {10000, 70000}) {
    // The filter needs a power of 2 above 2 * (5000 + 100) = 10200. 8192 is too small, so it takes
    // 16384. A limit of 10000 holds the 5000 points but not the transform, and the run stops;
    // 70000 holds both.
    Fresh_Job(1, max_point);
    Calculation(0.0f, 1.0f, 4999.0f);
    // Nba, its sign and the window together ask for Fourier filtering. Without them the 5000
    // points would pass under the smaller limit as well.
    Pattern(1).Nba = 2;
    Pattern(1).Nba_Sign = -1;
    Pattern(1).Fourier_Window = 100.0f;
    if (max_point == 10000) {
      Expect_Stop(Setup_Run::Setup_Pattern_Data,
                  {" Too many data points for Fourier filtering, NPTS=    5000",
                   " Power of 2 higher than 2*(NPTS+FWINDOW)-> M(2^k)=   16384",
                   " M(2^k) should be less than   10000", " You should diminish your maximum 2Theta/TOF/En !"});
    } else {
      const Listings l = Data();
      EXPECT_EQ(Pattern(1).NPTS, 5000);
      Expect_Lines(l.sum, {" => Window for Fourier filtering :  100.00"});
    }
  }
}

TEST_F(Pattern_Data, SampleTemperatureFromTheRunsFile) {
  // Each case is the text of a temperature file, the line expected in the listing and the
  // resulting Tsample. A line that has the name but no TSAMP is passed over, an exponent is read
  // (-12.25e1 is -122.5), and the name may stand after the temperature. In the last case the
  // search has to go on past nacl.dat2 to find the whole name later in the same line.
  struct Case {
    const char* text;
    const char* line;
    float t;
  } cases[] = {
      {"nacl.dat measured\nnacl.dat TSAMP 295.5\n", " => The temperature of pattern   1 is   295.50", 295.5f},
      {"other.dat TSAMP 100\nnacl.dat TSAMP -12.25e1\n", " => The temperature of pattern   1 is  -122.50", -122.5f},
      // A file for other data files gives this one no temperature, and says so.
      {"other.dat TSAMP 100\n", " => Unable to read the temperature of pattern   1:  TEMPFILE", 0.0f},
      // Only the name standing whole names the file: not one it begins or ends, nor the name
      // without its extension; a folder before it, blanks, tabs, quotes and commas bound it.
      {"xnacl.dat TSAMP 1\nnacl.dat.bak TSAMP 2\nnacl.dat2 TSAMP 3\nnacl.dat TSAMP 4\n",
       " => The temperature of pattern   1 is     4.00", 4.0f},
      {"nacl TSAMP 7\nnacl.datx TSAMP 8\nmy_nacl.dat TSAMP 9\n",
       " => Unable to read the temperature of pattern   1:  TEMPFILE", 0.0f},
      {"old/nacl.dat TSAMP 5\n", " => The temperature of pattern   1 is     5.00", 5.0f},
      {"\"nacl.dat\", TSAMP 6\n", " => The temperature of pattern   1 is     6.00", 6.0f},
      {"nacl.dat\tTSAMP 7.5\n", " => The temperature of pattern   1 is     7.50", 7.5f},
      {"TSAMP 11 nacl.dat\n", " => The temperature of pattern   1 is    11.00", 11.0f},
      {"nacl.dat2 nacl.dat TSAMP 12\n", " => The temperature of pattern   1 is    12.00", 12.0f},
  };
  const std::string file = test_scratch::Path("temps.txt");
  for (const auto& c : cases) {
    // Starts again for each case, so a temperature read in one case cannot make the next one pass.
    SetUp();
    Calculation(10.0f, 1.0f, 12.0f);
    // The name is given without an extension, while the lines of the file must carry nacl.dat to
    // match.
    Run_IO::Data_File_Names(1) = "nacl";
    Write_File(file, c.text);
    Run_IO::Temperature_File_Given = true;
    Run_IO::Temperature_File = file;
    const Lines out = Data().out;
    std::string want = c.line;
    // The path is known only at run time, so the table writes TEMPFILE where it belongs. The 8 is
    // the length of that word; renaming it means changing both.
    if (const auto at = want.find("TEMPFILE"); at != std::string::npos) want.replace(at, 8, file);
    EXPECT_TRUE(Has_Line(out, " => Trying to read temperature in the external file: " + file));
    EXPECT_TRUE(Has_Line(out, want)) << c.text;
    // The temperatures in the table are whole or end in a half, which a float holds exactly, so no
    // tolerance is needed. An unread temperature leaves 0.
    EXPECT_EQ(Pattern(1).Tsample, c.t);
  }
  // A file that gives no temperature to any pattern, or a temperature that is not a number,
  // stops the run with the file, the line and why: a series would tabulate 0 K or NaN.
  struct Refusal {
    const char* text;  // nullptr: no file at all
    std::vector<std::string> screen;
  };
  const std::string none = test_scratch::Path("none.txt");
  const std::vector<Refusal> refusals = {
      {"other.dat TSAMP 100\nnacl.dat TSAMP abc\nnacl.dat TSAMP 10\n",
       {" File " + file + ", line 2:", " The temperature after TSAMP is not a finite number"}},
      {"nacl.dat TSAMP nan\n", {" File " + file + ", line 1:", " The temperature after TSAMP is not a finite number"}},
      {"nacl.dat TSAMP inf\n", {" File " + file + ", line 1:", " The temperature after TSAMP is not a finite number"}},
      {"nacl.dat TSAMP\n", {" File " + file + ", line 1:", " The temperature after TSAMP is not a finite number"}},
      {"nothing here\n", {" File " + file + ":", " The temperature file holds no line with TSAMP and a temperature"}},
      {nullptr, {" File " + none + ":", " The temperature file does not exist"}},
  };
  for (const auto& r : refusals) {
    SetUp();
    Calculation(10.0f, 1.0f, 12.0f);
    Run_IO::Data_File_Names(1) = "nacl";
    Run_IO::Temperature_File_Given = true;
    // Without a text the name points to none.txt, which this test does not write, so the missing
    // file is what stops the run.
    Run_IO::Temperature_File = r.text ? file : none;
    if (r.text) Write_File(file, r.text);
    Expect_Stop(Setup_Run::Setup_Pattern_Data, r.screen);
  }
}

TEST_F(Pattern_Data, AnomalousDispersionColumns) {
  // From long to short wavelengths the columns run 1 to 5: 2.29 gives 1, 1.9 gives 2, 1.5406 gives
  // 3, 0.71 gives 4 and 0.6 gives 5. A much shorter 0.0251 stays in column 5. Jobs 1 and 3 get
  // column 0 whatever their wavelength.
  struct Case {
    int job;
    float lambda;
    int column;
  } cases[] = {{0, 1.5406f, 3}, {0, 0.6f, 5}, {0, 2.29f, 1}, {2, 1.9f, 2}, {4, 0.0251f, 5}, {-4, 0.71f, 4},
               {1, 1.5406f, 0}, {3, 2.29f, 0}};
  Fresh_Job(int(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Pattern(int(i) + 1).Job = cases[i].job;
    Pattern(int(i) + 1).Lambda1 = cases[i].lambda;
    // 9 is not a valid answer for these cases, so an expected 0 proves that the column was written
    // and not just left as it was.
    Pattern(int(i) + 1).Anomalous_Column = 9;
  }
  // One call deals with the whole job, which is why the cases are laid out as eight patterns
  // instead of eight runs.
  Setup_Run::Choose_Anomalous_Columns();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Pattern(int(i) + 1).Anomalous_Column, cases[i].column) << cases[i].job << " " << cases[i].lambda;
}

// ---------------------------------------------------------------------------------------
// Single-crystal and Laue patterns
// ---------------------------------------------------------------------------------------

class Laue_Pattern : public Pattern_Data {
 protected:
  // Replaces the base SetUp instead of adding to it, so it makes the fresh job itself. The models
  // for spectrum, absorption and efficiency are left unset; the tests below switch them on one by
  // one.
  void SetUp() override {
    Fresh_Job(1);
    auto& pt = Pattern(1);
    pt.Uni = 10;
    pt.Job = 1;
    pt.Integrated_Pattern = true;
    pt.Laue_Sets = 2;
    // The blanks after the second name are deliberate: the listing is expected to show it without
    // them.
    pt.Intensity_Files = {"first.int", "second.int  "};
    pt.Thmin = 0.05f;
    pt.Thmax = 0.6f;
    pt.Delta_Stl = 0.002f;
  }
};

TEST_F(Laue_Pattern, FilesRangeAndConstantModels) {
  const Listings l = Data();
  Expect_Lines(From(l.out, " =>------->  PATTERN number:  1", 16),
               {" =>------->  PATTERN number:  1",
                " =>--------------------------->",
                "",
                " => Number of Integrated intensity files to be read:    2",
                "      -> File #   1:first.int",
                "      -> File #   2:second.int",
                "",
                " => Calculated intensities to be generated in the sinTheta/Lambda range:   0.05000  0.60000 reciprocal "
                "angstroms",
                " => The width for indexing is Delta(sinTheta/Lambda):   0.00200 reciprocal angstroms",
                "",
                " => Incident spectrum assumed to be constant and equal to 1.0 for all wavelegths",
                "",
                " => No absorption correction (Transmission factor A=1)",
                "",
                " => No Efficiency correction (just use 1/cos(Nu))"});
}

TEST_F(Laue_Pattern, HistogramFileWithTitleXyAndComments) {
  auto& pt = Pattern(1);
  // Inc_Spect 2 takes the incident spectrum from the file named below. Title, XY heading and
  // comments, indented ones included, must not count as points, which leaves three.
  pt.Inc_Spect = 2;
  pt.Histogram_File = test_scratch::Path("spectrum.his");
  Write_File(pt.Histogram_File, "TITLE of the spectrum\n! comment\nXY data\n  0.80  10.0\n 1.00 20.0\n ! indented comment\n1.20 15.0\n");
  const Lines out = Data().out;
  EXPECT_EQ(pt.Histogram_Points, 3);
  EXPECT_FLOAT_EQ(pt.Lambda_min, 0.8f);
  EXPECT_FLOAT_EQ(pt.Lambda_max, 1.2f);
  EXPECT_FLOAT_EQ(pt.Lambda_norm, 1.0f);
  EXPECT_FLOAT_EQ(Engine_State::Hist_Lambda(2, 1), 1.0f);
  // The flux of the histogram is kept in BK, indexed by point and pattern, while its wavelengths
  // go to Hist_Lambda.
  EXPECT_FLOAT_EQ(rd::BK(3, 1), 15.0f);
  Expect_Lines(From(out, " => Modelling of incident spectrum with FIXED Histogram", 3),
               {" => Modelling of incident spectrum with FIXED Histogram",
                "    The histogram is stored in file: " + pt.Histogram_File,
                "    It contains     3 points between Lambda_min =   0.80000 and lambda_max =   1.20000 angstroms"});
  // A later job with a longer file: the wavelengths grow with it.
  std::string longer;
  // Twelve points from 0.6 to 1.7, this time with no title or heading, so those lines are
  // optional.
  for (int j = 1; j <= 12; ++j) longer += std::to_string(0.5 + 0.1 * j) + " 1.0\n";
  Write_File(pt.Histogram_File, longer);
  Data();
  EXPECT_EQ(pt.Histogram_Points, 12);
  EXPECT_FLOAT_EQ(pt.Lambda_max, 1.7f);
  // A file that is not there stops the run with its name.
  pt.Histogram_File = test_scratch::Path("none.his");
  Expect_Stop(Setup_Run::Setup_Pattern_Data, {"none.his"});
}

TEST_F(Laue_Pattern, HistogramInTheControlFileAbsorptionAndEfficiency) {
  auto& pt = Pattern(1);
  pt.Inc_Spect = 5;
  for (int j = 1; j <= 5; ++j) {
    // Inc_Spect 5 takes the spectrum from the control data: wavelengths 0.75 to 1.75 from
    // Background_Positions, counted from 0, and the flux from Global.Value[40] to [44].
    pt.Background_Positions[std::size_t(j - 1)] = 0.5f + 0.25f * float(j);
    pt.Global.Value[std::size_t(39 + j)] = 100.0f * float(j);
  }
  pt.Abs_Model = 2;
  pt.Det_Eff = 1;
  pt.Job = 0;
  pt.Global.Value[0] = 0.95f;
  const Lines out = Data().out;
  Expect_Lines(From(out, "=> Histogram coefficients for interpolating the incident spectrum ", 7),
               {"=> Histogram coefficients for interpolating the incident spectrum ",
                "    Wavelength       Flux             Code ",
                "        0.75000      100.00000           0.00",
                "        1.00000      200.00000           0.00",
                "        1.25000      300.00000           0.00",
                "        1.50000      400.00000           0.00",
                "        1.75000      500.00000           0.00"});
  EXPECT_FLOAT_EQ(pt.Lambda_min, 0.75f);
  EXPECT_FLOAT_EQ(pt.Lambda_max, 1.75f);
  // The normalising wavelength lies halfway along the range, (0.75 + 1.75) / 2 = 1.25, and not at
  // the highest flux, which is at 1.75.
  EXPECT_FLOAT_EQ(pt.Lambda_norm, 1.25f);
  Expect_Lines(From(out, " =>  Absorption Coefficients for pseudo-spherical correction ", 3),
               {" =>  Absorption Coefficients for pseudo-spherical correction ",
                "     0.00000     0.00000     0.00000     0.00000     0.00000     0.00000",
                "        0.00        0.00        0.00        0.00        0.00        0.00"});
  // Value[0] is listed as the first efficiency coefficient. With Job 0 a line explains it as the
  // polarisation.
  Expect_Lines(From(out, " => Detector Efficiency correction coefficients and codes", 3),
               {" => Detector Efficiency correction coefficients and codes",
                " -> The First coefficient is the synchrotron polarisation: rho ",
                "     0.95000     0.00000     0.00000     0.00000     0.00000     0.00000"});
  // A neutron Laue pattern has no polarisation line.
  pt.Job = 1;
  EXPECT_FALSE(Has_Line(Data().out, " -> The First coefficient is the synchrotron polarisation: rho "));
}

}  // namespace

}  // namespace pattern_data_test

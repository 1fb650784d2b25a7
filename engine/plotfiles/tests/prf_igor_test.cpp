// The IGOR layout of the .prf file: the tiny pattern against a script written by hand (the date
// and time of the run masked), the calculation forms, the levels of the ticks, bars and
// difference curve, and the names of regions and phases from 10 on.
#include <gtest/gtest.h>

#include "engine/plotfiles/Profile_Files.h"
#include "engine/plotfiles/tests/test_support.h"

#include <algorithm>
#include <regex>

namespace prf_igor_test {

namespace pf = Plot_Files;
using namespace prf_test;

namespace {

// The script of pattern 1, with the run's date and time masked as dd/mm/yyyy and hh:mm:ss.s.
std::vector<std::string> Igor_Lines() {
  const std::string path = Open_Prf();
  pf::Write_Prf_Igor(1, Tiny_Reflection_Count, Job.Nph, Pattern(1).NPTS);
  EXPECT_FALSE(platform::Unit_Connected(17));  // the writer closes the file
  auto lines = Prf_Lines(path);
  for (auto& l : lines) {
    l = std::regex_replace(l, std::regex(R"(\d\d/\d\d/\d\d\d\d)"), "dd/mm/yyyy");
    l = std::regex_replace(l, std::regex(R"(\d\d:\d\d:\d\d\.\d)"), "hh:mm:ss.s");
  }
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void Igor_Job() {
  Tiny_Job();
  Run_IO::Job_Code = "tiny";
  Pattern(1).Pattern_Chi2 = 1.23f;
  Phase(1).Phase_Name = "Silicon";
  Phase(2).Phase_Name = "Magnetic phase of a long name beyond thirty";
  Phase(10).Phase_Name = "Impurity";
}

}  // namespace

TEST(PrfIgor, FitOfTheTinyPatternMatchesHandWrittenScript) {
  Igor_Job();
  Expect_Lines(Igor_Lines(), Fixture("tiny_igor.prf"));
}

TEST(PrfIgor, CalculationForms) {
  Igor_Job();
  Job.Nph = 2;
  Pattern(1).Job = 2;
  auto lines = Igor_Lines();
  EXPECT_EQ(lines[1], "WAVES     TwoTheta,       Icalc");
  EXPECT_EQ(lines[3], "      10.000       11.00");
  EXPECT_TRUE(Has(lines, "X Display Icalc vs TwoTheta"));
  EXPECT_TRUE(Has(lines, "X TextBox /F=2/S=3/A=RT \"File:tiny   \\rPattern calculation: \\Z09 dd/mm/yyyy/ "
                         "hh:mm:ss.s\\Z12\\rSilicon\\rMagnetic phase of a long name\""));
  EXPECT_FALSE(Has(lines, "X Modify lsize(Iobs)=2"));
  // A calculated time-of-flight pattern, randomised with Poisson noise.
  Pattern(1).Job = -2;
  Job.Dum = 1;
  lines = Igor_Lines();
  EXPECT_EQ(lines[1], "WAVES     TOF,       Icalc");
  EXPECT_TRUE(Has(lines, "X Display Icalc vs TOF"));
  EXPECT_TRUE(Has(lines, "X TextBox /F=2/S=3/A=RT \"File:tiny\\rPattern calculation: \\Z09 dd/mm/yyyy/ "
                         "hh:mm:ss.s\\Z12\\rRandomized with Poisson noise\\rSilicon\\rMagnetic phase of a long name\""));
  EXPECT_TRUE(Has(lines, "X Label bottom \"\\Z14 TOF(in micro-seconds)\""));
}

// The bottom axis of a fit spans Thmin to Thmax: times of flight beyond 1e5 microseconds keep
// their digits (an angle keeps the eight characters of its field).
TEST(PrfIgor, AxisRangeOfATimeOfFlightFit) {
  struct Case {
    int job;
    float low, high;
    const char* axis;
  };
  for (const Case& c : {Case{-1, 6777.0815f, 103772.4844f, "X SetAxis bottom    6777.08,  103772.48"},
                        Case{-1, 1000.0f, 9999999.0f, "X SetAxis bottom    1000.00, 9999999.00"},
                        Case{1, 10.0f, 150.5f, "X SetAxis bottom    10.00,   150.50"}}) {
    Igor_Job();
    Pattern(1).Job = c.job;
    Pattern(1).Thmin = c.low;
    Pattern(1).Thmax = c.high;
    const auto lines = Igor_Lines();
    EXPECT_TRUE(Has(lines, c.axis)) << c.axis;
  }
}

TEST(PrfIgor, LevelsFollowTheLargestIntensity) {
  struct Case {
    float ymax;
    const char *tick, *offset2, *bar, *diff;
  };
  // Ymax 29.9: T = 0, Q = 0; 3000: T = 100, Q = 25.  Two phases; the largest difference 1.5.
  for (const Case& c : {Case{29.9f, "      10.130          0", "X Modify offset(tik2)={0,     0}", "       10.45          0",
                             "X Modify offset(Diff)={0,     -1}"},
                        Case{3000.0f, "      10.130       -100", "X Modify offset(tik2)={0,  -125}", "       10.45       -225",
                             "X Modify offset(Diff)={0,   -251}"}}) {
    Igor_Job();
    Job.Nph = 2;
    for (int i = 1; i <= 6; ++i) rd::Y(i, 1) = rd::YC(i, 1) = 1.0f;
    rd::Y(2, 1) = 2.5f;
    rd::Y(3, 1) = rd::YC(3, 1) = c.ymax;
    const auto lines = Igor_Lines();
    SCOPED_TRACE(c.ymax);
    EXPECT_TRUE(Has(lines, c.tick));
    EXPECT_TRUE(Has(lines, c.offset2));
    EXPECT_TRUE(Has(lines, c.bar));
    EXPECT_TRUE(Has(lines, c.diff));
  }
}

TEST(PrfIgor, TenRegionsOutsidePointsAndRangeCut) {
  Igor_Job();
  Job.Nph = 1;
  auto& pt = Pattern(1);
  pt.Nex = 10;
  for (int r = 0; r < 10; ++r) pt.Excluded_Regions[std::size_t(r)] = {9.0f + 0.1f * float(r), 10.6f};
  pt.Thmax = 10.4f;  // point 6 lies outside the range of the fit
  const auto lines = Igor_Lines();
  EXPECT_EQ(lines[8], "      10.500        9.00       10.00        0.00");
  EXPECT_TRUE(Has(lines, "WAVES Excrg10, excl10"));
  EXPECT_TRUE(Has(lines, "X Append excl10 vs Excrg10"));
  EXPECT_TRUE(Has(lines, "X Modify mode(excl10)=7, hbFill(excl10)=4"));
  EXPECT_TRUE(Has(lines, "X Modify rgb(excl10)=(6421,62320,64794)"));
  // Region 1 begins below Thmin and ends above Thmax: its bar runs from 10.00 to 10.40.
  const auto w = std::find(lines.begin(), lines.end(), "WAVES Excrg1, excl1");
  ASSERT_NE(w, lines.end());
  EXPECT_EQ(*(w + 2), "       10.00         -1");
  EXPECT_EQ(*(w + 3), "       10.40         -1");
}

}  // namespace prf_igor_test

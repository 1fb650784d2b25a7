// Where background points and excluded regions may lie.  Points given out of order are put in
// increasing order of position, each with its height and codeword, and the run says so: the
// background is then the line through them that the test interpolates itself.  A region written
// high-low, a region wholly outside the pattern and a point outside it are refused at their
// line, naming the pattern, also when they are the numbers of another pattern's block read in
// the wrong place.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace background_point_places_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

// The background through the points (position, height) sorted by position: linear between
// neighbours, the first height below the first point and the last above the last.
double Interpolated(std::vector<std::array<double, 3>> points, double x) {
  std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  if (x <= points.front()[0]) return points.front()[1];
  for (std::size_t k = 1; k < points.size(); ++k)
    if (x <= points[k][0]) {
      const double t = (x - points[k - 1][0]) / (points[k][0] - points[k - 1][0]);
      return points[k - 1][1] + t * (points[k][1] - points[k - 1][1]);
    }
  return points.back()[1];
}

struct Prf_Row {
  double x, yobs, ycal;
};
std::vector<Prf_Row> Prf_Rows(const std::string& path) {
  std::vector<Prf_Row> rows;
  bool data = false;
  for (const auto& line : File_Lines(path)) {
    if (!data) {
      data = line.find("Yobs") != std::string::npos && line.find("Ycal") != std::string::npos;
      continue;
    }
    std::istringstream in(line);
    Prf_Row r{};
    if (in >> r.x >> r.yobs >> r.ycal) rows.push_back(r);
  }
  return rows;
}

// The background points of a control file: position and codeword, in the order written.
std::vector<std::array<double, 2>> Written_Points(const std::string& path, std::size_t count) {
  std::vector<std::array<double, 2>> points;
  const auto pcr = File_Lines(path);
  for (std::size_t i = 0; i < pcr.size(); ++i)
    if (pcr[i].rfind("!2Theta/TOF/E(Kev)   Background", 0) == 0)
      for (std::size_t k = 1; k <= count && i + k < pcr.size(); ++k) {
        std::istringstream in(pcr[i + k]);
        double x = 0.0, y = 0.0, code = 0.0;
        in >> x >> y >> code;
        points.push_back({x, code});
      }
  return points;
}

TEST(BackgroundPointPlaces, PointsOutOfOrderAreSortedWithTheirCodewords) {
  // The simulated counts over a background that is the line through these points; the point at
  // 30 is refined (codeword 31, parameter 3 after the cell's two), the others held.
  const std::vector<std::array<double, 3>> given = {
      {10.0, 200.0, 0.0}, {50.0, 260.0, 0.0}, {30.0, 150.0, 31.0}, {65.0, 230.0, 0.0}, {80.0, 180.0, 0.0}};
  simulated::Job job = simulated::Hexagonal_Job();
  job.cycles = 10;
  job.prf = 3;
  job.nba = int(given.size());
  job.refined = 3;
  simulated::Scan& s = job.scan;
  s.background = 0.0;
  std::vector<long> counts = simulated::Counts(simulated::Hexagonal_Truth, s, simulated::Screw_63_Absent);
  for (std::size_t i = 0; i < counts.size(); ++i)
    counts[i] += std::lround(Interpolated(given, s.first + double(i) * s.step));
  Write_File(test_scratch::Path("sim.dat"), simulated::Data_File(s, counts));

  const auto sorted = [&] {
    auto points = given;
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
    return points;
  }();
  std::vector<double> chi2;
  for (const auto* points : {&given, &sorted}) {
    const std::string name = points == &given ? "shuffled" : "ordered";
    SCOPED_TRACE(name);
    job.points = *points;
    Write_File(test_scratch::Path(name + ".pcr"), simulated::Control_File(job));
    const auto run = Run_Console(test_scratch::Dir(), {name, "sim.dat"});
    ASSERT_EQ(run.status, 0) << run.text;
    const std::string said =
        " => The background points of pattern 1 were not in increasing order of position: sorted, each with its height "
        "and codeword";
    const auto out = File_Lines(test_scratch::Path(name + ".out"));
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), said), points == &given ? 1 : 0) << run.text;
    EXPECT_EQ(std::count(out.begin(), out.end(), said), points == &given ? 1 : 0);
    chi2.push_back(simulated::Final_Chi2(out));

    // Between the peaks the calculated counts are the observed ones: the background there is
    // the line the counts were made with (the line through the points in the order given
    // would miss them by tens of counts from 30 to 65 degrees).
    const auto peaks = simulated::Positions(simulated::Hexagonal_Truth, s, simulated::Screw_63_Absent);
    int seen = 0;
    for (const Prf_Row& r : Prf_Rows(test_scratch::Path(name + ".prf"))) {
      bool clear = true;
      for (const auto& [key, p] : peaks) clear = clear && std::fabs(r.x - p.first) > 0.5;
      // The last point takes the background of the one before it.
      if (!clear || r.x > s.last - 0.5 * s.step) continue;
      ++seen;
      EXPECT_NEAR(r.ycal, r.yobs, 0.01 * r.yobs + 2.0) << "at " << r.x;
    }
    EXPECT_GT(seen, 10);

    // The rewritten file lists the points in order, the codeword still with the point at 30.
    const auto written = Written_Points(test_scratch::Path(name + ".pcr"), given.size());
    ASSERT_EQ(written.size(), given.size());
    for (std::size_t k = 0; k < written.size(); ++k) {
      EXPECT_NEAR(written[k][0], sorted[k][0], 1e-4);
      EXPECT_EQ(written[k][1] != 0.0, sorted[k][0] == 30.0) << written[k][0];
    }
  }
  ASSERT_EQ(chi2.size(), 2u);
  EXPECT_GT(chi2[0], 0.0);
  EXPECT_EQ(chi2[0], chi2[1]);
}

struct Refusal {
  const char* name;
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<double, 2>> excluded;
  std::string said;            // empty: the job runs
  std::array<double, 2> at{};  // the first two numbers of the line refused
  bool warned_only = false;    // said, with its line, and the job runs
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class BackgroundPlaceRefusals : public ::testing::TestWithParam<Refusal> {};

// The simulated scan runs from 10 to 80 degrees.
TEST_P(BackgroundPlaceRefusals, AtTheLineNamingThePattern) {
  const Refusal& c = GetParam();
  simulated::Job job = simulated::Hexagonal_Job();
  job.cycles = 2;
  job.points = c.points;
  job.nba = int(c.points.size());
  job.excluded = c.excluded;
  Write_File(test_scratch::Path("sim.dat"), simulated::Hexagonal_Data(job.scan));
  const std::string pcr = simulated::Control_File(job);
  Write_File(test_scratch::Path("sim.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  if (c.said.empty()) {
    EXPECT_EQ(run.status, 0) << run.text;
    return;
  }
  EXPECT_EQ(run.status, c.warned_only ? 0 : 1) << run.text;
  EXPECT_NE(std::find(run.output.begin(), run.output.end(), c.said), run.output.end()) << c.said << "\n" << run.text;
  // The line named is the one that holds the numbers refused.
  const auto lines = File_Lines(test_scratch::Path("sim.pcr"));
  int line = 0;
  for (std::size_t i = 0; i < lines.size() && line == 0; ++i) {
    std::istringstream in(lines[i]);
    double a = 0.0, b = 0.0;
    if (in >> a >> b && a == c.at[0] && b == c.at[1]) line = int(i + 1);
  }
  ASSERT_GT(line, 0);
  char place[80];
  std::snprintf(place, sizeof place, " => Please check your input file at line: %6d !", line);
  EXPECT_NE(std::find(run.output.begin(), run.output.end(), std::string(place)), run.output.end()) << place << "\n" << run.text;
  EXPECT_NE(run.text.find("/sim.pcr\n"), std::string::npos) << run.text;
  if (!c.warned_only) {
    EXPECT_EQ(File_Text(test_scratch::Path("sim.pcr")), pcr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, BackgroundPlaceRefusals,
    ::testing::Values(
        Refusal{"region_high_low", {}, {{60.0, 50.0}},
                " => Excluded region 1 of pattern 1 runs from 60.0000 down to 50.0000: give its lower limit first", {60.0, 50.0}},
        Refusal{"second_region_high_low", {}, {{20.0, 22.0}, {60.0, 50.0}},
                " => Excluded region 2 of pattern 1 runs from 60.0000 down to 50.0000: give its lower limit first", {60.0, 50.0}},
        // A region wholly outside excludes nothing: a warning at its line, and the job runs.
        Refusal{"region_beyond_the_pattern", {}, {{85.0, 90.0}},
                " => Warning! Excluded region 1 of pattern 1 (85.0000 to 90.0000) lies outside the range of the pattern, 10.0000 "
                "to 80.0000: it excludes nothing",
                {85.0, 90.0}, true},
        Refusal{"region_below_the_pattern", {}, {{1.0, 5.0}},
                " => Warning! Excluded region 1 of pattern 1 (1.0000 to 5.0000) lies outside the range of the pattern, 10.0000 "
                "to 80.0000: it excludes nothing",
                {1.0, 5.0}, true},
        // The nearest point beyond an end shapes the background up to it; one beyond that does not.
        Refusal{"point_beyond_the_nearest_outside", {{10.0, 200.0, 0.0}, {50.0, 200.0, 0.0}, {85.0, 200.0, 0.0}, {95.0, 200.0, 0.0}},
                {}, " => A background point of pattern 1 at 95.0000 lies outside the range of the pattern, 10.0000 to 80.0000",
                {95.0, 200.0}},
        Refusal{"point_below_the_nearest_outside", {{2.0, 200.0, 0.0}, {5.0, 200.0, 0.0}, {50.0, 200.0, 0.0}, {80.0, 200.0, 0.0}},
                {}, " => A background point of pattern 1 at 2.0000 lies outside the range of the pattern, 10.0000 to 80.0000",
                {2.0, 200.0}},
        // A position farther from the end than the pattern is long: the number of another kind.
        Refusal{"point_far_beyond_the_pattern", {{10.0, 200.0, 0.0}, {50.0, 200.0, 0.0}, {4893.36, 1109.66, 0.0}}, {},
                " => A background point of pattern 1 at 4893.3599 lies outside the range of the pattern, 10.0000 to 80.0000",
                {4893.36, 1109.66}},
        // Regions that reach beyond an end, points at the ends and the nearest point beyond an end
        // are the usual way to write them.
        Refusal{"region_over_an_end", {{10.0, 200.0, 0.0}, {80.0, 200.0, 0.0}}, {{0.0, 12.0}, {75.0, 90.0}}, "", {}},
        Refusal{"nearest_points_beyond_the_ends", {{6.0, 200.0, 0.0}, {50.0, 200.0, 0.0}, {83.0, 200.0, 0.0}}, {}, "", {}}),
    [](const ::testing::TestParamInfo<Refusal>& param_info) { return std::string(param_info.param.name); });

// Two patterns whose blocks of points and regions come in the wrong order: pattern 2's points
// first, then pattern 1's region.  Pattern 1 takes the first point line, position and height,
// for its region, which runs downwards: refused there, naming pattern 1, before any hole in the
// normal matrix could be the only word.
TEST(BackgroundPointPlaces, BlocksOfTwoPatternsInTheWrongOrder) {
  end_to_end::Copy_Example("nacl.dat", "nacl.dat");
  end_to_end::Copy_Example("nacl.dat", "nacl_copy.dat");
  std::string pcr;
  int edited = 0;
  for (const auto& line : File_Lines(std::string(TESTDATA_DIR) + "/nacl_double_shared.pcr")) {
    std::string l = line;
    if (l.rfind("   0   5   0   0", 0) == 0 && l.find("Patt#: 1") != std::string::npos) l.replace(0, 16, "   0   5   0   1"), ++edited;
    if (l.rfind("   0   5   0   0", 0) == 0 && l.find("Patt#: 2") != std::string::npos) l.replace(0, 16, "   0   5   3   0"), ++edited;
    if (l == "       8    !Number of refined parameters") {
      pcr += "!2Theta/TOF/E(Kev)   Background  for Pattern#  2\n"
             "    25.0000       10.0000        0.00\n"
             "    50.0000       10.0000        0.00\n"
             "    75.0000       10.0000        0.00\n"
             "!  Excluded regions (LowT  HighT) for Pattern#  1\n"
             "    40.00000    45.00000\n!\n";
      ++edited;
    }
    pcr += l + "\n";
  }
  ASSERT_EQ(edited, 3);
  Write_File(test_scratch::Path("blocks.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"blocks"});
  EXPECT_EQ(run.status, 1) << run.text;
  const std::string said = " => Excluded region 1 of pattern 1 runs from 25.0000 down to 10.0000: give its lower limit first";
  EXPECT_NE(std::find(run.output.begin(), run.output.end(), said), run.output.end()) << run.text;
  const auto lines = File_Lines(test_scratch::Path("blocks.pcr"));
  const int line = int(std::find(lines.begin(), lines.end(), "    25.0000       10.0000        0.00") - lines.begin()) + 1;
  char place[80];
  std::snprintf(place, sizeof place, " => Please check your input file at line: %6d !", line);
  EXPECT_NE(std::find(run.output.begin(), run.output.end(), std::string(place)), run.output.end()) << place << "\n" << run.text;
  EXPECT_EQ(run.text.find("Hole in the matrix"), std::string::npos) << run.text;
}

}  // namespace

}  // namespace background_point_places_test

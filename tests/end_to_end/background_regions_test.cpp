// Background points and excluded regions on a simulated pattern: a point that stands on the
// limit of an excluded region still shapes the included data on its other side and stays
// refined; a point whose whole reach is excluded is fixed, named, and gives its parameter
// number back, so the run goes on without a hole in the normal matrix.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace background_regions_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

struct Case {
  const char* name;
  std::vector<double> points;
  std::array<double, 2> excluded;
  std::vector<bool> refined_after;  // per point
  int refined_total;
};

// The codeword column of the background points of the rewritten control file.
std::vector<double> Point_Codes(const std::vector<std::string>& pcr, std::size_t count) {
  std::vector<double> codes;
  for (std::size_t i = 0; i < pcr.size(); ++i)
    if (pcr[i].rfind("!2Theta/TOF/E(Kev)   Background", 0) == 0)
      for (std::size_t k = 1; k <= count && i + k < pcr.size(); ++k) {
        std::istringstream in(pcr[i + k]);
        double x = 0.0, y = 0.0, code = -1.0;
        in >> x >> y >> code;
        codes.push_back(code);
      }
  return codes;
}

// Cases print as their names in test listings.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BackgroundRegions : public ::testing::TestWithParam<Case> {};

TEST_P(BackgroundRegions, PointsThatShapeIncludedDataStayRefined) {
  const Case& c = GetParam();
  simulated::Job job = simulated::Hexagonal_Job();
  job.cycles = 5;
  job.nba = int(c.points.size());
  for (std::size_t k = 0; k < c.points.size(); ++k) job.points.push_back({c.points[k], 200.0, 10.0 * double(k + 3) + 1.0});
  job.excluded = {c.excluded};
  job.refined = 2 + int(c.points.size());
  Write_File(test_scratch::Path("sim.dat"), simulated::Hexagonal_Data(job.scan));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(run.text.find("Hole"), std::string::npos) << run.text;
  const auto pcr = File_Lines(test_scratch::Path("sim.pcr"));
  const auto codes = Point_Codes(pcr, c.points.size());
  ASSERT_EQ(codes.size(), c.points.size());
  for (std::size_t k = 0; k < codes.size(); ++k)
    EXPECT_EQ(codes[k] != 0.0, c.refined_after[k]) << "point at " << c.points[k] << " code " << codes[k];
  bool counted = false;
  for (const auto& line : pcr)
    if (line.find("!Number of refined parameters") != std::string::npos) {
      EXPECT_EQ(std::stoi(line), c.refined_total);
      counted = true;
    }
  EXPECT_TRUE(counted);
  // A fixed point is named on the screen by its position and the codeword the control file gave
  // it (the parameter numbers move down as points are fixed: a number would name another one).
  for (std::size_t k = 0; k < codes.size(); ++k) {
    if (!c.refined_after[k]) {
      std::ostringstream line;
      line << " => Background point Bck_" << k << " at " << std::fixed << std::setprecision(2) << c.points[k]
           << " (codeword " << job.points[k][2] << ") shapes no included point: not refined";
      EXPECT_NE(run.text.find(line.str()), std::string::npos) << line.str() << "\n" << run.text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BackgroundRegions,
    ::testing::Values(
        // The last included data end at 24: the point there shapes 20..24; the one at 30 nothing.
        Case{"point_on_lower_limit", {10, 15, 20, 24, 30}, {24, 80}, {true, true, true, true, false}, 6},
        // Three points fixed in turn, each named by its own codeword (71, 81, 91).
        Case{"several_points_fixed", {10, 15, 20, 24, 30, 40, 50}, {24, 80},
             {true, true, true, true, false, false, false}, 6},
        // A region from below the range up to 12 with a point on its upper limit.
        Case{"point_on_upper_limit", {12, 20, 40, 60, 80}, {0, 12}, {true, true, true, true, true}, 7},
        // A region inside the range with a point in its middle: its neighbours enclose included data.
        Case{"point_inside_a_short_region", {10, 30, 33, 36, 80}, {32, 34}, {true, true, true, true, true}, 7}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace background_regions_test

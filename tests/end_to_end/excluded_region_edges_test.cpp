// The points next to an excluded region: a region whose bounds fall between two points, closer
// to the outer one, leaves that point observed. It must then be calculated as observed too,
// with the peaks that reach it, by every pass: the reflections that reach each point, the
// agreement factors and the plot files. The simulated pattern is noise-free and refined from
// the truth, so an observed point is calculated to its counts; one taken for excluded by the
// pass that finds the reflections is calculated as background alone.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace excluded_region_edges_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

struct Prf_Point {
  double x = 0.0, yobs = 0.0, ycal = 0.0;
};

// The rows of the plot file after its column heading: 2theta, observed, calculated, ...
std::vector<Prf_Point> Prf_Points(const std::vector<std::string>& prf) {
  std::vector<Prf_Point> rows;
  bool data = false;
  for (const auto& line : prf) {
    if (!data) {
      data = line.find("Yobs") != std::string::npos && line.find("Ycal") != std::string::npos;
      continue;
    }
    std::istringstream in(line);
    Prf_Point p;
    if (in >> p.x >> p.yobs >> p.ycal) rows.push_back(p);
  }
  return rows;
}

class ExcludedRegionEdges : public ::testing::TestWithParam<int> {};

TEST_P(ExcludedRegionEdges, PointsJustOutsideCarryTheirPeaks) {
  simulated::Job job = simulated::Hexagonal_Job();
  job.format = GetParam();
  job.cycles = 10;
  job.prf = 3;
  const simulated::Scan& s = job.scan;
  // Two peaks about 1.5 degrees apart: the region starts 0.01 degree above the point just past
  // the first maximum and ends 0.01 degree below the point just before the second, both
  // points standing high on their peaks.
  const auto peaks = simulated::Positions(simulated::Hexagonal_Truth, s, simulated::Screw_63_Absent);
  double first = 0.0, second = 0.0;
  for (auto it = peaks.begin(); std::next(it) != peaks.end(); ++it) {
    const double a = it->second.first, b = std::next(it)->second.first;
    if (a > 30.0 && b - a > 1.5) {
      first = a;
      second = b;
      break;
    }
  }
  ASSERT_GT(first, 0.0);
  const double x_low = s.first + std::ceil((first - s.first) / s.step) * s.step;
  const double x_high = s.first + std::floor((second - s.first) / s.step) * s.step;
  job.excluded = {{x_low + 0.01, x_high - 0.01}};
  Write_File(test_scratch::Path("sim.dat"), simulated::Data_File(s, simulated::Counts(simulated::Hexagonal_Truth, s, simulated::Screw_63_Absent), job.format));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto rows = Prf_Points(File_Lines(test_scratch::Path("sim.prf")));
  ASSERT_FALSE(rows.empty());
  int seen = 0;
  for (const Prf_Point& p : rows) {
    if (std::fabs(p.x - x_low) > 1e-3 && std::fabs(p.x - x_high) > 1e-3) continue;
    ++seen;
    EXPECT_GT(p.yobs, 2.0 * s.background) << "at " << p.x;
    EXPECT_NEAR(p.ycal, p.yobs, 0.01 * p.yobs) << "at " << p.x;
  }
  EXPECT_EQ(seen, 2);
  // The agreement factors take the same points: the fit is exact on every one of them.
  const double chi2 = simulated::Final_Chi2(File_Lines(test_scratch::Path("sim.out")));
  EXPECT_GE(chi2, 0.0);
  EXPECT_LT(chi2, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExcludedRegionEdges, ::testing::Values(0, 10),
                         [](const ::testing::TestParamInfo<int>& param_info) { return "format_" + std::to_string(param_info.param); });

}  // namespace

}  // namespace excluded_region_edges_test

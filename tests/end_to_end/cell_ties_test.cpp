// The lattice ties of a refined cell on simulated patterns: the cell is refined through the
// coefficients of the reciprocal metric, and the angles that the lattice fixes must stay fixed
// while a moves: gamma = 120 on hexagonal axes, the three equal angles on rhombohedral axes
// (alpha not refined), the right angles of a tetragonal cell; and an angle the job holds where
// the lattice would let it move: beta of a monoclinic cell, alpha of a triclinic one. Each job
// starts with a 0.3 % off and must end on the simulated cell within three standard deviations,
// every held angle on its value to the last written digit.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace cell_ties_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

struct Refined_Cell {
  std::array<double, 6> value{}, sigma{};
  std::string control_line;  // the cell line of the rewritten control file
};

// The last "Cell parameters" block of the listing (value, shift, standard deviation per line)
// and the cell line that the run wrote back into the control file.
Refined_Cell Read_Result(const std::string& job) {
  Refined_Cell r;
  const auto out = File_Lines(test_scratch::Path(job + ".out"));
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i].find("=> Cell parameters:") != std::string::npos && i + 6 < out.size())
      for (std::size_t k = 0; k < 6; ++k) {
        std::istringstream in(out[i + 1 + k]);
        double shift = 0.0;
        in >> r.value[k] >> shift >> r.sigma[k];
      }
  const auto pcr = File_Lines(test_scratch::Path(job + ".pcr"));
  for (std::size_t i = 0; i + 1 < pcr.size(); ++i)
    if (pcr[i].rfind("!     a ", 0) == 0) r.control_line = pcr[i + 1];
  return r;
}

struct Case {
  const char* name;
  std::string space_group;
  simulated::Cell truth;
  std::array<double, 6> codes;
  int refined;
  bool (*absent)(int, int, int);
};

bool None(int, int, int) { return false; }

// Cases print as their names in test listings.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CellTies : public ::testing::TestWithParam<Case> {};

// Refines the cell of the simulated pattern of `truth`, read in data format `format`, from a
// start with a (and the edges equal to it) multiplied by `start_factor`.
Refined_Cell Refine(const std::string& space_group, const simulated::Cell& truth, bool (*absent)(int, int, int),
                    const std::array<double, 6>& codes, int refined, double start_factor, int format) {
  simulated::Job job;
  job.format = format;
  job.space_group = space_group;
  job.start = truth;
  job.start.a *= start_factor;
  if (truth.b == truth.a) job.start.b = job.start.a;
  if (truth.c == truth.a) job.start.c = job.start.a;
  job.cell_codes = codes;
  job.refined = refined;
  Write_File(test_scratch::Path("sim.dat"), simulated::Data_File(job.scan, simulated::Counts(truth, job.scan, absent), format));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  EXPECT_EQ(run.status, 0) << run.text;
  return Read_Result("sim");
}

TEST_P(CellTies, AngleFixedByTheLatticeStaysAndTheCellReturns) {
  const Case& c = GetParam();
  const Refined_Cell r = Refine(c.space_group, c.truth, c.absent, c.codes, c.refined, 1.003, 0);
  const std::array<double, 6> truth{c.truth.a, c.truth.b, c.truth.c, c.truth.alpha, c.truth.beta, c.truth.gamma};
  for (std::size_t k = 3; k < 6; ++k) {
    if (c.codes[k] != 0.0) {
      EXPECT_NEAR(r.value[k], truth[k], 2.0 * r.sigma[k]) << "refined angle " << k;
      continue;
    }
    char expected[16];
    std::snprintf(expected, sizeof expected, "%11.6f", truth[k]);
    EXPECT_EQ(r.control_line.substr(11 * k, 11), expected) << "angle " << k << " written back: " << r.control_line;
    EXPECT_EQ(r.value[k], truth[k]) << "angle " << k;
    EXPECT_EQ(r.sigma[k], 0.0) << "angle " << k;
  }
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_GT(r.sigma[k], 0.0);
    // The simulation is noise-free, so the standard deviation is that of counting statistics
    // alone; what the program's float arithmetic and the extracted intensities, still
    // settling at the job's 40 cycles, leave is below three of them (an untied metric misses
    // by hundreds).
    EXPECT_NEAR(r.value[k], truth[k], 3.0 * r.sigma[k]) << "edge " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lattices, CellTies,
    ::testing::Values(Case{"hexagonal", "P 63/m", {9.40, 9.40, 6.88, 90.0, 90.0, 120.0}, {11, 11, 21, 0, 0, 0}, 2, simulated::Screw_63_Absent},
                      Case{"rhombohedral", "R -3:R", {6.10, 6.10, 6.10, 77.5, 77.5, 77.5}, {11, 11, 11, 0, 0, 0}, 1, None},
                      Case{"tetragonal", "P 4/m", {5.20, 5.20, 7.10, 90.0, 90.0, 90.0}, {11, 11, 21, 0, 0, 0}, 2, None},
                      Case{"monoclinic", "P 1 2/m 1", {5.60, 7.10, 8.30, 90.0, 104.5, 90.0}, {11, 21, 31, 0, 0, 0}, 3, None},
                      Case{"triclinic", "P -1", {4.10, 4.60, 5.30, 81.0, 95.0, 101.0}, {11, 21, 31, 0, 41, 51}, 5, None}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

// The ties do not depend on how the counts were read: the same simulated pattern as free-format
// counts (0), one point a line with its deviation (10) and a GSAS bank (12), with a alone
// refined from 0.1 % off. The angle the lattice fixes (gamma on hexagonal axes) or the job
// holds (alpha on rhombohedral axes) stays, and a returns to the simulated value.
struct Format_Case {
  const char* name;
  int format;
  std::string space_group;
  simulated::Cell truth;
  std::array<double, 6> codes;
  std::size_t held_angle;
};

void PrintTo(const Format_Case& c, std::ostream* os) { *os << c.name; }

class CellTiesAcrossFormats : public ::testing::TestWithParam<Format_Case> {};

TEST_P(CellTiesAcrossFormats, OnlyARefinedKeepsTheHeldAngle) {
  const Format_Case& c = GetParam();
  const Refined_Cell r = Refine(c.space_group, c.truth, None, c.codes, 1, 1.001, c.format);
  const std::array<double, 6> truth{c.truth.a, c.truth.b, c.truth.c, c.truth.alpha, c.truth.beta, c.truth.gamma};
  EXPECT_NEAR(r.value[c.held_angle], truth[c.held_angle], 1e-6) << r.control_line;
  EXPECT_NEAR(std::stod(r.control_line.substr(11 * c.held_angle, 11)), truth[c.held_angle], 1e-6) << r.control_line;
  ASSERT_GT(r.sigma[0], 0.0);
  EXPECT_NEAR(r.value[0], truth[0], 3.0 * r.sigma[0]) << "a, esd " << r.sigma[0];
}

const simulated::Cell Cdi2{4.24, 4.24, 6.84, 90.0, 90.0, 120.0};
const simulated::Cell Rhombohedral_Axes{5.128, 5.128, 5.128, 55.2874, 55.2874, 55.2874};

INSTANTIATE_TEST_SUITE_P(
    Formats, CellTiesAcrossFormats,
    ::testing::Values(Format_Case{"hexagonal_free", 0, "P -3 m 1", Cdi2, {11, 11, 0, 0, 0, 0}, 5},
                      Format_Case{"hexagonal_xy_sigma", 10, "P -3 m 1", Cdi2, {11, 11, 0, 0, 0, 0}, 5},
                      Format_Case{"hexagonal_gsas", 12, "P -3 m 1", Cdi2, {11, 11, 0, 0, 0, 0}, 5},
                      Format_Case{"rhombohedral_free", 0, "R -3 m:R", Rhombohedral_Axes, {11, 11, 11, 0, 0, 0}, 3},
                      Format_Case{"rhombohedral_xy_sigma", 10, "R -3 m:R", Rhombohedral_Axes, {11, 11, 11, 0, 0, 0}, 3},
                      Format_Case{"rhombohedral_gsas", 12, "R -3 m:R", Rhombohedral_Axes, {11, 11, 11, 0, 0, 0}, 3}),
    [](const ::testing::TestParamInfo<Format_Case>& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace cell_ties_test

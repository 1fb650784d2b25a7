// The reflections just beyond the end of a pattern in profile matching: a phase without atoms
// takes the margin of a phase with atoms, so a peak centred a little above Thmax reaches the
// last points with its tail as it does in the counts.  The simulated pattern ends among peaks;
// the reflections generated are counted independently by cctbx over the d range of the
// pattern widened by the margin, and the list a rerun reads keeps those beyond the end.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace profile_matching_margin_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Run_Program;
using console_test::Write_File;

constexpr double Pi = 3.14159265358979323846;

// The margin beyond Thmax that the generation gives a phase with atoms of constant wavelength
// (between 0.5 and 2.5 A, no propagation vector): 3 Wdt H, H the Gaussian width of U, V, W at
// tan of half the Bragg angle of Thmax.
double Margin(const simulated::Scan& s, double wdt) {
  const double t = std::tan(s.last * Pi / 720.0);
  return 3.0 * wdt * std::sqrt((s.U * t + s.V) * t + s.W);
}

// The number of unique reflections of P 63/m (absences removed) between two d values, by cctbx.
int Cctbx_Count(const simulated::Cell& c, double d_min, double d_max) {
  std::ostringstream script;
  script.precision(10);
  script << "from cctbx import crystal, miller\n"
         << "cs = crystal.symmetry(unit_cell=(" << c.a << "," << c.b << "," << c.c << "," << c.alpha << "," << c.beta << ","
         << c.gamma << "), space_group_symbol='P 63/m')\n"
         << "ms = miller.build_set(cs, anomalous_flag=False, d_min=" << d_min << ")\n"
         << "print(sum(1 for d in ms.d_spacings().data() if d <= " << d_max << "))\n";
  const auto run = Run_Program(DEBIAN_PYTHON, test_scratch::Dir(), {"-c", script.str()});
  EXPECT_EQ(run.status, 0) << run.text;
  return run.output.empty() ? -1 : std::stoi(run.output.back());
}

TEST(ProfileMatchingMargin, ReflectionsJustBeyondThmaxAreGeneratedAndKeptForARerun) {
  simulated::Job job = simulated::Hexagonal_Job();
  simulated::Scan& s = job.scan;
  const double wdt = 12.0;  // the control file's
  // End the scan 0.25 degree below a peak above 70 degrees, with no reflection within 0.05
  // degree of the end of the margin, where a rounding could move it across.
  const auto all = simulated::Positions(simulated::Hexagonal_Truth, [] {
    simulated::Scan wide;
    wide.last = 100.0;
    return wide;
  }(), simulated::Screw_63_Absent);
  double peak = 0.0;
  for (const auto& [key, p] : all) {
    if (p.first < 70.0) continue;
    simulated::Scan trial = s;
    trial.last = s.first + std::floor((p.first - 0.25 - s.first) / s.step) * s.step;
    const double end = trial.last + Margin(trial, wdt);
    bool clear = true;
    for (const auto& [k2, q] : all) clear = clear && std::fabs(q.first - end) > 0.05;
    if (clear) {
      peak = p.first;
      s.last = trial.last;
      break;
    }
  }
  ASSERT_GT(peak, 0.0);
  job.cycles = 20;
  job.prf = 3;
  Write_File(test_scratch::Path("sim.dat"), simulated::Hexagonal_Data(s));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto out = File_Lines(test_scratch::Path("sim.out"));

  // Every reflection from Thmin to Thmax plus the margin, the one just beyond the end among them.
  const std::string head = " => The number of reflections generated is: ";
  int generated = -1;
  for (const auto& line : out)
    if (line.rfind(head, 0) == 0) generated = std::stoi(line.substr(head.size()));
  const double d_min = s.lambda / (2.0 * std::sin((s.last + Margin(s, wdt)) * Pi / 360.0));
  const double d_max = s.lambda / (2.0 * std::sin(s.first * Pi / 360.0));
  const double d_end = s.lambda / (2.0 * std::sin(s.last * Pi / 360.0));
  EXPECT_EQ(generated, Cctbx_Count(simulated::Hexagonal_Truth, d_min, d_max));
  EXPECT_GT(generated, Cctbx_Count(simulated::Hexagonal_Truth, d_end, d_max));

  // The list a rerun reads (Irf 2) keeps the reflections beyond the end with the intensities
  // fitted to the tails they put on the last points; the rerun reads them back and takes them
  // into its pattern.
  // Their peaks lie beyond the data, which never measured them: a structure refined from the
  // list must not take them as exact, and they carry the deviation of no measurement, while
  // every reflection whose peak the data cover keeps the deviation of its counts.
  const auto hkl = File_Lines(test_scratch::Path("sim1.hkl"));
  int beyond = 0, within = 0;
  for (std::size_t i = 2; i < hkl.size(); ++i) {
    std::istringstream in(hkl[i]);
    int h = 0, k = 0, l = 0, m = 0;
    double intensity = 0.0, sigma = 0.0, tth = 0.0;
    if (!(in >> h >> k >> l >> m >> intensity >> sigma >> tth)) continue;
    if (tth <= s.last) {
      ++within;
      EXPECT_LT(sigma, 1.0e6) << hkl[i];
      continue;
    }
    ++beyond;
    EXPECT_GE(sigma, 1.0e8) << hkl[i];
    EXPECT_GT(intensity, 0.0) << hkl[i];
    if (std::fabs(tth - peak) < 1e-3) {
      EXPECT_GT(intensity, 1.0) << hkl[i];
    }
  }
  EXPECT_GT(beyond, 0);
  EXPECT_GT(within, 20);
  const auto rerun = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(rerun.status, 0) << rerun.text;
  bool read_beyond = false;
  for (const auto& line : File_Lines(test_scratch::Path("sim.prf"))) {
    std::istringstream in(line);
    double x = 0.0;
    // The reflection rows of the plot file: position, then its indices in parentheses.
    read_beyond = read_beyond || (line.find('(') != std::string::npos && in >> x && std::fabs(x - peak) < 1e-3);
  }
  EXPECT_TRUE(read_beyond) << "the reflection at " << peak << " is not among the rerun's reflections";
}

}  // namespace

}  // namespace profile_matching_margin_test

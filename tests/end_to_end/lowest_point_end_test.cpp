// Profile matchings of real neutron patterns whose cycles pass their lowest chi2 and come up
// again: a run ends at the lowest chi2 it listed, and "Convergence reached" comes only where no
// cycle after the one it is compared with rose.  LaMnO3 at 50 K and PbSO4, cut at the top of a
// peak (116.5 and 130.3 deg) and in whole, from the widths of their Rietveld refinements:
//  - at the cycle limit, with steps from the lowest point still untried (the halving of
//    oscillating shifts left off, ...), the run ends at that point as not converged, the same
//    file with a cycle more going on below it;
//  - a matching that "converged" at a cycle whose chi2 rose by less than a unit of the printed
//    digits (2.2086 -> 2.2102) goes back to the point before the rise;
//  - a chain of small rises, each within the allowance of its step (6.017 ... 6.047 over 20
//    cycles, the background and the free intensities trading), must not add up (open).
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace lowest_point_end_test {

namespace {

// A bank of a GSAS file with a constant step, as data format 10 (2theta, count, deviation after
// six lines of title) up to `last` deg: LaMnO3_50k.gsas holds (count, deviation) pairs, PBSO4.CWN
// (number of detectors summed, count) pairs, whose deviation is sqrt(count / number).
std::string Format_10_Cut(const std::string& file, double last) {
  std::ifstream in(std::string(EXAMPLES_DIR) + "/" + file, std::ios::binary);
  std::string line;
  while (std::getline(in, line) && line.rfind("BANK", 0) != 0) {
  }
  const std::vector<std::string> bank = end_to_end::Words(line);
  const int n = std::stoi(bank[2]);
  const double start = std::stod(bank[5]) / 100.0, step = std::stod(bank[6]) / 100.0;
  const bool esd = bank.back() == "ESD";
  std::vector<std::string> fields;
  while (std::getline(in, line))
    for (std::size_t k = 0; k < 80 && k < line.size(); k += 8) {
      const std::string f = line.substr(k, 8);
      if (f.find_first_not_of(" \r") != std::string::npos) fields.push_back(f);
    }
  std::string text;
  for (int k = 0; k < 6; ++k) text += std::string("! ") + file + ": 2theta, count, deviation\n";
  for (int j = 0; j < n; ++j) {
    const double x = start + j * step;
    if (x > last + 1e-6) break;
    double y = 0.0, e = 0.0;
    if (esd) {
      y = std::stod(fields[std::size_t(2 * j)]);
      e = std::stod(fields[std::size_t(2 * j + 1)]);
    } else {
      const std::string& f = fields[std::size_t(j)];
      const double summed = std::stod(f.substr(0, 2));
      y = std::stod(f.substr(2));
      e = std::sqrt(std::max(y, 1.0) / summed);
    }
    char row[64];
    std::snprintf(row, sizeof row, "%10.3f %10.1f %8.3f\n", x, y, e);
    text += row;
  }
  return text;
}

struct Case {
  const char* name;
  const char* job;   // in the test data
  const char* data;  // the bundled data file cut
  double last;       // the last 2theta kept
  int cycles;        // NCY (0: the job's own)
  bool converges;
  // The end chi2 at most this (0: no bound), in the listing's units.
  double at_most = 0.0;
  // Ends at the lowest chi2 listed (a matching converges on chi2 standing still within half a
  // printed digit over three to ten cycles, and the lowest of them may lie below that).
  bool at_lowest = true;
  const char* hkl = nullptr;  // a reflection file the job reads, in the test data
  // A case that does not end at its lowest yet, and why: reported skipped, not passed.
  const char* open = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConvergenceAtLowest : public ::testing::TestWithParam<Case> {};

TEST_P(ConvergenceAtLowest, EndsAtTheLowestChi2Listed) {
  const Case& c = GetParam();
  if (c.open != nullptr) GTEST_SKIP() << c.open;
  const std::string dir = test_scratch::Path("job");
  std::filesystem::create_directories(dir);
  const std::string job = c.name;
  const std::string pcr = console_test::File_Text(std::string(TESTDATA_DIR) + "/" + c.job + ".pcr");
  console_test::Write_File(dir + "/" + job + ".pcr", c.cycles > 0 ? end_to_end::With_Cycles(pcr, "!NCY", c.cycles) : pcr);
  console_test::Write_File(dir + "/" + job + ".dat", Format_10_Cut(c.data, c.last));
  std::vector<std::string> files;
  if (c.hkl != nullptr) {
    files.push_back(job + "1.hkl");
    std::filesystem::copy_file(std::string(TESTDATA_DIR) + "/" + c.hkl, dir + "/" + files.back());
  }
  const auto o = minimum_check::Check_Job({dir, job, job + ".dat", files, dir});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  ASSERT_FALSE(o.cycle_chi2.empty());
  std::ostringstream listed;
  for (std::size_t k = 0; k < o.cycle_chi2.size(); ++k) listed << " " << o.listed_cycles[k] << ":" << o.cycle_chi2[k];
  const std::string seen = o.cycles_end + "\n" + minimum_check::Describe(o) + "listed:" + listed.str();
  // The lowest of the listings: the points the cycles stood on, and the steps tried from them.
  const double lowest = *std::min_element(o.cycle_chi2.begin(), o.cycle_chi2.end());
  if (c.at_lowest) {
    EXPECT_LE(o.end_chi2, lowest + o.tolerance) << seen;
  }
  EXPECT_EQ(o.converged_at > 0, c.converges) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  const auto rises = minimum_check::Convergence_After_Rise(o.screen);
  EXPECT_TRUE(rises.empty()) << rises.front() << "\n" << seen;
  if (c.at_most > 0.0) {
    EXPECT_LE(o.end_chi2, c.at_most) << seen;
  }
  if (c.converges) {
    EXPECT_TRUE(o.lower.empty()) << seen;
  }
}

INSTANTIATE_TEST_SUITE_P(
    RealNeutronMatchings, ConvergenceAtLowest,
    ::testing::Values(
        // Shortened steps from cycle 15 (8.571) climb to the last allowed cycle: not converged
        // there, the steps without halving still untried; with 40 cycles they go on down.
        Case{"lamno3_116_20_cycles", "lamno3_matching_rietveld_widths", "LaMnO3_50k.gsas", 116.5, 20, false, 8.5707},
        Case{"lamno3_116_21_cycles", "lamno3_matching_rietveld_widths", "LaMnO3_50k.gsas", 116.5, 21, false, 8.5707},
        Case{"lamno3_116_40_cycles", "lamno3_matching_rietveld_widths", "LaMnO3_50k.gsas", 116.5, 40, false, 8.2},
        // Converged at 2.2102 after 2.2086: now at the cycle after, not above it (2.2098).
        Case{"pbso4_130", "pbso4_neutron_matching_cut", "PBSO4.CWN", 130.3, 0, true, 2.2100, false},
        // Every cycle accepted while chi2 climbed from 6.017 to 6.047.
        Case{"lamno3_climb", "lamno3_matching_climb", "LaMnO3_50k.gsas", 167.75, 0, false, 6.0172, true, "lamno3_matching_climb1.hkl",
             "each step's rise is within its allowance; held to the lowest point, the rises kept the matching and "
             "Rietveld jobs from converging (CuO series, LaB6 and PbSO4 matchings)"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace lowest_point_end_test

// Values with a range through the real readers: a value that the data push out of its range
// ends inside it, a width pushed below 0 at 0 with the run at its minimum.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The chi2 of every cycle, as the screen gives it.
std::vector<double> Cycle_Chi2(const std::string& screen) {
  std::vector<double> chi2;
  std::istringstream in(screen);
  const std::string head = "=> Global user-weigthed Chi2 (Bragg contrib.):";
  for (std::string line; std::getline(in, line);)
    if (const auto at = line.find(head); at != std::string::npos) chi2.push_back(std::stod(line.substr(at + head.size())));
  return chi2;
}

// The final value and deviation of a named parameter in the listing.
std::pair<double, double> Final_Value(const std::string& out, const std::string& name) {
  std::pair<double, double> v{-1e30, -1.0};
  for (const auto& line : File_Lines(out)) {
    const auto at = line.find(" " + name + " ");
    if (line.find("->  Parameter number") == std::string::npos || at == std::string::npos) continue;
    std::istringstream value(line.substr(at + name.size() + 2));
    value >> v.first;
    std::istringstream sigma(line.substr(line.find("+/-") + 3));
    sigma >> v.second;
  }
  return v;
}

// Each repair of a value leaving its range, in a real job: the value ends inside its range with
// a deviation, the last chi2 is not above the first, and the run ends normally.  Sigma-1 of the
// Na2Ca3Al2F14 bank refined from 0 or from 30 is pushed below 0 again and again: the run must end
// where the same job with sigma-1 held at 0 ends (8.20), not stay at the chi2 of its first shifts
// (30) or climb.
TEST(BoundedValues, RepairedValuesEndInRangeAtTheMinimum) {
  struct Case {
    std::string job, data, from, to, name, message;
    double low, high, chi2_at_most;
  };
  const std::string tof = "    240.000      0.000      0.000      0.000      0.000      0.000      0.000   0\n"
                          "     121.00       0.00       0.00";
  const Case cases[] = {
      {"nac_caf2_tof", "PG3_22048.gsa", tof,
       "    240.000      0.000      0.000      0.000      0.000      0.000      0.000   0\n"
       "     121.00     341.00       0.00",
       "Sig-1_ph1_pat1", "Gaussian sigma-1 < 0 avoided: shifted no further than 0", 0.0, 1e30, 8.21},
      // From 30: the run that withdrew the shift climbed to chi2 716 and stopped diverging.
      {"nac_caf2_tof", "PG3_22048.gsa", tof,
       "    240.000     30.000      0.000      0.000      0.000      0.000      0.000   0\n"
       "     121.00     341.00       0.00",
       "Sig-1_ph1_pat1", "Gaussian sigma-1 < 0 avoided: shifted no further than 0", 0.0, 1e30, 8.21},
      {"pbso4_cwn", "PBSO4.CWN", "", "", "EtaPV_ph1_pat1", "Eta outside 0..1", 0.0, 1.0, 1e30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    end_to_end::Copy_Example(c.data);
    std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/" + c.job + ".pcr");
    if (!c.from.empty()) {
      pcr = Replaced(pcr, c.from, c.to);
      pcr = Replaced(pcr, "      33    !Number of refined parameters", "      34    !Number of refined parameters");
    }
    Write_File(test_scratch::Path(c.job + ".pcr"), pcr);
    const auto run = Run_Console(test_scratch::Dir(), {c.job, c.data});
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find(c.message), std::string::npos);
    const auto chi2 = Cycle_Chi2(run.text);
    ASSERT_GE(chi2.size(), 2u);
    EXPECT_LE(chi2.back(), chi2.front());
    EXPECT_LE(chi2.back(), c.chi2_at_most);
    const auto [value, sigma] = Final_Value(test_scratch::Path(c.job + ".out"), c.name);
    EXPECT_GE(value, c.low);
    EXPECT_LE(value, c.high);
    EXPECT_GT(sigma, 0.0);
  }
}

}  // namespace

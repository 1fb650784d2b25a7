// Values with a range through the real readers: a value that the data push out of its range
// ends inside it, a width pushed below 0 at 0 with the run at its minimum.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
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

// The count of refined parameters raised by `added` (the control file's own field).
std::string Refined_Count_Raised(const std::string& pcr, int added) {
  const std::string tail = "    !Number of refined parameters";
  const auto at = pcr.find(tail);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos || added == 0) return pcr;
  const auto begin = pcr.rfind('\n', at) + 1;
  const int count = std::stoi(pcr.substr(begin, at - begin)) + added;
  std::string field = std::to_string(count);
  field.insert(0, at - begin > field.size() ? at - begin - field.size() : 0, ' ');
  return pcr.substr(0, begin) + field + pcr.substr(at);
}

// Each repair of a value leaving its range, in a real job: the value ends inside its range with
// a deviation, the last chi2 is not above the first nor above that of the job the range allows
// (where one is known), and the run ends normally.  Sigma-1 of the Na2Ca3Al2F14 bank refined
// from 0 or from 30 is pushed below 0 again and again: the run must end where the same job with
// sigma-1 held at 0 ends (8.20), not stay at the chi2 of its first shifts (30) or climb.
TEST(BoundedValues, RepairedValuesEndInRangeAtTheMinimum) {
  using Edits = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string what, job;
    std::vector<std::string> data;  // one file: given on the command line
    Edits edits;
    int added;  // refined parameters the edits add
    std::string name, message;
    double low, high, chi2_at_most;
  };
  const std::string tof = "    240.000      0.000      0.000      0.000      0.000      0.000      0.000   0\n"
                          "     121.00       0.00       0.00";
  const std::string sig1 = "    240.000      0.000      0.000      0.000      0.000      0.000      0.000   0\n"
                           "     121.00     341.00       0.00";
  const std::string sig1_30 = "    240.000     30.000      0.000      0.000      0.000      0.000      0.000   0\n"
                              "     121.00     341.00       0.00";
  const std::string gam = "     0.000    12.500     0.000     0.000     0.000\n      0.00    331.00";
  const std::string pref = "    0.000000    0.000000    0.000000    0.200000    0.500000    0.000000\n"
                           "        0.00        0.00        0.00      141.00";
  const std::string pref_fraction = "    0.300000    0.100000    0.000000    0.200000    0.500000    0.000000\n"
                                    "        0.00      341.00        0.00      141.00";
  // The simulated X-ray pattern of the joint job has no asymmetry; with the axial-divergence
  // shape switched on (AsyLim 60) and one of S_L, D_L held at 0.01, the other is pushed to 0.
  const std::pair<std::string, std::string> asylim{
      " 0.709300 0.709300  0.00000   25.000 20.0000  1.0000  0.0000    0.00",
      " 0.709300 0.709300  0.00000   25.000 20.0000  1.0000  0.0000   60.00"};
  const std::string no_asy = "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                             "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00";
  const std::string sl = "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.03000  0.01000\n"
                         "     0.00     0.00     0.00     0.00     0.00     0.00   431.00     0.00";
  const std::string dl = "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.01000  0.03000\n"
                         "     0.00     0.00     0.00     0.00     0.00     0.00     0.00   431.00";
  const std::vector<std::string> bank{"PG3_22048.gsa"}, joint{"PG3_22048.gsa", "nac_caf2_xray.dat"};
  const std::string width_text = " < 0 avoided: shifted no further than 0";
  const Case cases[] = {
      {"sigma-1 from 0", "nac_caf2_tof", bank, {{tof, sig1}}, 1, "Sig-1_ph1_pat1", "Gaussian sigma-1" + width_text, 0.0,
       1e30, 8.21},
      // From 30: the run that withdrew the shift climbed to chi2 716 and stopped diverging.
      {"sigma-1 from 30", "nac_caf2_tof", bank, {{tof, sig1_30}}, 1, "Sig-1_ph1_pat1", "Gaussian sigma-1" + width_text,
       0.0, 1e30, 8.21},
      {"eta", "pbso4_cwn", {"PBSO4.CWN"}, {}, 0, "EtaPV_ph1_pat1", "Eta outside 0..1", 0.0, 1.0, 1e30},
      // Gamma-1 of the first phase from 30 under the codeword it shares with the second at
      // 12.5: the shared shift takes the second below 0, which is held at 0 from then on.
      {"gamma-1 shared", "nac_caf2_tof", bank, {{"     0.000    12.500     0.000", "     0.000    30.000     0.000"}}, 0,
       "Gam-1_ph1_pat1", "Lorentzian gamma-1" + width_text, 0.0, 1e30, 1e30},
      // Gamma-1 refined from 0 with no other Lorentzian term: with the Lorentzian part off at a
      // width of 0 its derivative was 0 and the run stopped on a singular matrix.
      {"gamma-1 from 0", "nac_caf2_tof", bank,
       {{gam, "     0.000     0.000     0.000     0.000     0.000\n      0.00    341.00"}}, 1, "Gam-1_ph1_pat1", "", 0.0,
       1e30, 8.21},
      // A fraction pushed above 1 ends at 1, which is the job without preferred orientation (8.20):
      // fixed at 1 with its multiplier halved at every cycle, it climbed to 9.0 over 60 cycles.
      {"preferred-orientation fraction", "nac_caf2_tof", bank, {{pref, pref_fraction}}, 1, "Or2_ph1_pat1",
       "Pref. Or. fraction outside 0..1 avoided", 0.0, 1.0, 8.21},
      // The job with S_L held at 0 (and D_L at 0.01) ends at 5.42.
      {"S_L", "nac_caf2_joint", joint, {asylim, {no_asy, sl}}, 1, "SL_asym_ph1_pat2", "S_L" + width_text, 0.0, 1e30,
       5.42},
      {"D_L", "nac_caf2_joint", joint, {asylim, {no_asy, dl}}, 1, "DL_asym_ph1_pat2", "D_L" + width_text, 0.0, 1e30,
       5.42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& file : c.data) end_to_end::Copy_Example(file);
    std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/" + c.job + ".pcr");
    for (const auto& [from, to] : c.edits) pcr = Replaced(pcr, from, to);
    Write_File(test_scratch::Path(c.job + ".pcr"), Refined_Count_Raised(pcr, c.added));
    std::vector<std::string> args{c.job};
    if (c.data.size() == 1) args.push_back(c.data.front());
    const auto run = Run_Console(test_scratch::Dir(), args);
    ASSERT_EQ(run.status, 0) << run.text;
    if (!c.message.empty()) {
      EXPECT_NE(run.text.find(c.message), std::string::npos);
    }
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

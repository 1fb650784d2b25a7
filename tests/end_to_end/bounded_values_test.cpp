// Values with a range through the real readers: a value that the data push out of its range
// ends inside it, a width pushed below 0 at 0 with the run at its minimum.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bounded_values_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Cycle_Chi2;
using end_to_end::Final_Value;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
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

// A textured PbSO4 pattern: the program's own calculation of the neutron job with a March-Dollase
// texture of Pref1 0.3 along c (one cycle, nothing rewritten), written as a free-format data file.
void Write_Textured_Pbso4(const std::string& name) {
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/pbso4_cwn.pcr");
  pcr = Replaced(pcr, "   1   5   1   0   0   0   0   0", "   1   5   1   0   0   0   1   0");
  pcr = Replaced(pcr, "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n     0.00     0.00   291.00",
                 "  0.30000  0.00000  0.00000  0.00000  0.00000  0.00000\n     0.00     0.00   291.00");
  pcr = Replaced(pcr, "   0   0   1   0   1   0   0   0   0   1  12", "   0   0   1   0   0   0   0   0   0   3  12");
  pcr = Replaced(pcr, " 20  0.10  1.00", "  1  0.10  1.00");
  end_to_end::Copy_Example("PBSO4.CWN");
  Write_File(test_scratch::Path("textured.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"textured", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  std::vector<std::pair<double, double>> points;
  bool data = false;
  for (const auto& line : File_Lines(test_scratch::Path("textured.prf"))) {
    std::istringstream in(line);
    double x = 0.0, yobs = 0.0, ycal = 0.0;
    if (data && in >> x >> yobs >> ycal) points.emplace_back(x, ycal);
    data = data || line.find("Ycal") != std::string::npos;
  }
  ASSERT_GT(points.size(), 2u);
  char text[64];
  std::snprintf(text, sizeof text, "%10.4f%10.4f%10.4f\n", points.front().first, points[1].first - points[0].first,
                points.back().first);
  std::string file = std::string("! PbSO4 with a texture, calculated\n! counts\n") + text;
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::snprintf(text, sizeof text, "%8ld", std::lround(points[i].second));
    file += text;
    if (i % 10 == 9 || i + 1 == points.size()) file += '\n';
  }
  Write_File(test_scratch::Path(name), file);
}

// The single-crystal CuO intensities with every fifth reflection moved to a second batch (scale
// factor 2) whose measured intensity is a little below 0: a batch with nothing in it.
void Write_Empty_Batch(const std::string& name) {
  const auto lines = File_Lines(std::string(EXAMPLES_DIR) + "/cuo_sxtal.int");
  ASSERT_GT(lines.size(), 10u);
  std::string file;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k < 3 || lines[k].size() < 41 || (k - 2) % 5 != 0) {
      file += lines[k] + '\n';
      continue;
    }
    const double sigma = std::stod(lines[k].substr(24, 12));
    char text[64];
    std::snprintf(text, sizeof text, "%12.3f%12.3f%5d", -0.3 * sigma, sigma, 2);
    file += lines[k].substr(0, 12) + text + '\n';
  }
  Write_File(test_scratch::Path(name), file);
}

using Edits = std::vector<std::pair<std::string, std::string>>;

struct Case {
  std::string what, job;
  std::vector<std::string> data;  // one file: given on the command line
  Edits edits;
  int added;  // refined parameters the edits add
  std::string name, message;
  double low, high, chi2_at_most;
  std::string also_said = {};
  // Held at its bound from the first cycle, where it has no derivative: no deviation is known.
  bool held_without_derivative = false;
};

// The data files that are written for a case, not copied from the examples.
const std::string Textured_Data = "pbso4_textured.dat", Empty_Batch_Data = "cuo_sxtal.int";

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// The case's name as the test's: its words run together, each begun with a capital
// ("sigma-1 from 0" -> Sigma1From0).
std::string Test_Name(const std::string& what) {
  std::string name;
  bool word = false;
  for (const char c : what) {
    const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (alnum) name += word ? c : char(std::toupper(static_cast<unsigned char>(c)));
    word = alnum;
  }
  return name;
}

std::vector<Case> Cases() {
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
  // S_L of the first phase's pseudo-Voigt peaks with axial divergence (Npr 12), whose S_L and
  // D_L are read from a line of their own.
  const Edits sl_npr12{
      asylim,
      {"   0   7    0      0      0", "   0  12    0      0      0"},
      {"!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L\n" + no_asy,
       "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
       "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n     0.00     0.00     0.00     0.00     0.00     0.00\n"
       "!Additional asymmetry parameters (S_L, D_L)\n"
       "   0.03000  431.00   0.01000    0.00            Shape: Shp1 CShp1 & Shp2 CShp2"}};
  // The Lorentzian X and Y of the Thompson-Cox-Hastings peaks of the X-ray pattern (simulated
  // with X 0, Y 0.012): one refined with the other held too large is pushed below 0.
  const std::string tch = "   0.010000  -0.005000   0.005000   0.000000   0.010000   0.000000   0.000000    0\n"
                          "    381.000    421.000    391.000      0.000    401.000      0.000      0.000";
  const std::string x_refined = "   0.010000  -0.005000   0.005000   0.000000   0.030000   0.000000   0.000000    0\n"
                                "    381.000    421.000    391.000    431.000      0.000      0.000      0.000";
  const std::string y_refined = "   0.010000  -0.005000   0.005000   0.100000   0.010000   0.000000   0.000000    0\n"
                                "    381.000    421.000    391.000      0.000    401.000      0.000      0.000";
  // The time-of-flight absorption (Iabscor 4) refined with the extinction held too large, and the
  // extinction refined with the absorption held too large, are each pushed below 0.
  const std::pair<std::string, std::string> iabscor4{"  50000.000    8.00     0", "  50000.000    8.00     4"};
  const std::string absorption = "!  Absorption correction parameters\n    0.00000    0.00    0.00000    0.00";
  const std::string scale = "  0.3000E+04   0.0000   0.0000   0.0000   0.0000   0.0000       0\n    71.00000     0.00     0.00";
  const Edits absorption_refined{
      iabscor4,
      {absorption, "!  Absorption correction parameters\n    0.00000  341.00    0.00000    0.00"},
      {scale, "  0.3000E+04 300.0000   0.0000   0.0000   0.0000   0.0000       0\n    71.00000     0.00     0.00"}};
  const Edits extinction_refined{
      iabscor4,
      {absorption, "!  Absorption correction parameters\n    0.10000    0.00    0.00000    0.00"},
      {scale, "  0.3000E+04  10.0000   0.0000   0.0000   0.0000   0.0000       0\n    71.00000   341.00     0.00"}};
  // The same with box limits on the extinction (Nre 1) that reach below 0.
  Edits extinction_in_box = extinction_refined;
  extinction_in_box.push_back({"  -1   9   2   0   2   0   0   0   0   0   0   0   0   0   0   1   0   0   0",
                               "  -1   9   2   0   2   0   0   0   0   0   0   0   0   1   0   1   0   0   0"});
  extinction_in_box.push_back({"!  2Th1/TOF1    2Th2/TOF2  Pattern to plot",
                               "! Limits for selected parameters :\n"
                               "  34   -100.0000    100.0000      0.0000   0  ExtTOF_ph1_pat1\n"
                               "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot"});
  // The preferred orientation of PbSO4 refined from Pref1 0.5 and a fraction of 0.1.
  const std::pair<std::string, std::string> pbso4_texture{
      "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n     0.00     0.00   291.00",
      "  0.50000  0.10000  0.00000  0.00000  0.00000  0.00000\n   311.00   321.00   291.00"};
  // On the textured pattern (free format): a March-Dollase Pref1 refined from 1 (no texture), whose
  // first shift overshoots below 0, and the fraction of the other model with its Pref1 held at
  // -0.3, which the data push below 0.
  const std::pair<std::string, std::string> free_format{"   0   0   1   0   1   0   0   0   0   1  12",
                                                        "   0   0   1   0   1   0   0   0   0   1   0"};
  const std::pair<std::string, std::string> march_dollase{"   1   5   1   0   0   0   0   0",
                                                          "   1   5   1   0   0   0   1   0"};
  const std::string no_texture = "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n     0.00     0.00   291.00";
  const Edits md_refined{free_format, march_dollase,
                         {no_texture, "  1.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n   311.00     0.00   291.00"}};
  const Edits fraction_refined{
      free_format, {no_texture, " -0.30000  0.50000  0.00000  0.00000  0.00000  0.00000\n     0.00   311.00   291.00"}};
  // The multi-axial March-Dollase model (Nor 2) on the textured pattern: r of (001) refined from
  // 0.5 with its fraction from 0.5, (100) held at r 1 (no texture) with the rest.
  const Edits multi_axial{
      free_format,
      {"   1   5   1   0   0   0   0   0", "   1   5   1   0   0   0   2   0"},
      {"     0.00     0.00   291.00     0.00     0.00     0.00\n",
       "     0.00     0.00   291.00     0.00     0.00     0.00\n   2   0\n"
       "   0.0   0.0   1.0   0.5000  311.00   0.5000  321.00\n   1.0   0.0   0.0   1.0000    0.00   0.5000    0.00\n"}};
  const std::vector<std::string> textured{Textured_Data};
  const Edits second_scale{{"   50.0        0.0         0.0         0.0         0.0         0.0\n    1.00       0.00",
                            "   50.0        5.0         0.0         0.0         0.0         0.0\n    1.00       1.00"}};
  const std::vector<std::string> bank{"PG3_22048.gsa"}, joint{"PG3_22048.gsa", "nac_caf2_xray.dat"};
  const std::string width_text = " < 0 avoided: shifted no further than 0";
  return {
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
      // The job with S_L held at 0 (and D_L at 0.01) ends at 5.418, that with D_L held at 0 (and
      // S_L at 0.01) too; stopped short of 0, either bounced near 0 for 60 cycles.
      {"S_L", "nac_caf2_joint", joint, {asylim, {no_asy, sl}}, 1, "SL_asym_ph1_pat2", "S_L" + width_text, 0.0, 1e30,
       5.43},
      // At 0, D_L switches the divergence to that of S_L alone, where it has no derivative.
      {"D_L", "nac_caf2_joint", joint, {asylim, {no_asy, dl}}, 1, "DL_asym_ph1_pat2", "D_L" + width_text, 0.0, 1e30,
       5.43, " WARNING, DL_asym_ph1_pat2 has no derivative at the bound of its range, where it sits: held there"},
      // The same job with S_L held at 0 ends at 7.449.  Stopped short of 0 by the relaxation, S_L
      // came to 0 by halves into the values where the peak shape is least smooth and bounced there
      // for 60 cycles (chi2 7.2 to 7.3, at a shape that S_L held at 0 does not give).
      {"S_L of Npr 12", "nac_caf2_joint", joint, sl_npr12, 1, "SL_asym_ph1_pat2", "S_L" + width_text, 0.0, 1e30, 7.46},
      // X of the first phase with its Y held at 0.03: the job with X held at 0 ends at 9.39; fixed
      // at 0.0001 with the other shifts left as they were, X held the run at 14.5 with a
      // deviation of 1.
      {"X", "nac_caf2_joint", joint, {{tch, x_refined}}, 1, "X-tan_ph1_pat2", "parameter X < 0 avoided", 0.0, 1e30, 9.40},
      // The job with the absorption held at 0.0001 ends at 8.451; fixed there with the other
      // shifts left as they were, it ended at 8.475 with a deviation of 1.
      {"absorption", "nac_caf2_tof", bank, absorption_refined, 1, "TOF_Abs1_ph1_pat1",
       "Absorption parameter < 0 avoided", 0.0, 1e30, 8.46},
      // The job with the extinction held at 0.0001 ends at 8.99; fixed there with its multiplier
      // halved at every cycle, its derivative vanished and the run stopped on a singular matrix.
      {"extinction", "nac_caf2_tof", bank, extinction_refined, 1, "ExtTOF_ph1_pat1", "Extinction < 0 avoided", 0.0,
       1e30, 9.00},
      // In a box that does not keep it at or above 0: fixed at 0.0001 with its multiplier halved at
      // every cycle, it stayed there at chi2 9.377 until the vanished multiplier stopped the run on
      // a singular matrix at cycle 50.
      {"extinction in a box", "nac_caf2_tof", bank, extinction_in_box, 1, "ExtTOF_ph1_pat1", "Extinction < 0 avoided",
       0.0, 1e30, 9.00},
      // Refined from 0, where the extinction has no derivative, it stopped the run on a singular
      // matrix; held there, the rest refined to the job without it (8.20).  Tried a little
      // inside its range once the rest has converged, it is pulled in by the data and refines
      // to about 70, below the job without it.
      {"extinction from 0", "nac_caf2_tof", bank, {{scale, "  0.3000E+04   0.0000   0.0000   0.0000   0.0000   0.0000       0\n"
                                                           "    71.00000   341.00     0.00"}},
       1, "ExtTOF_ph1_pat1", " WARNING, ExtTOF_ph1_pat1 has no derivative at the bound of its range, where it sits: held there",
       1.0, 1e30, 8.19, "ExtTOF_ph1_pat1 sits at the bound of its range without derivative: tried a little inside it"},
      // The data hold no texture: the fraction goes to 1, where Pref1 has no derivative; refined
      // on, it stopped the run on a singular matrix.  Held while the fraction sits at 1, the run
      // ends where the job without texture does (3.987).
      {"preferred-orientation fraction with Pref1", "pbso4_cwn", {"PBSO4.CWN"}, {pbso4_texture}, 2, "Or2_ph1_pat1",
       "Pref1 held at its value while it stays there", 0.0, 1.0, 4.00},
      // The March-Dollase Pref1 set back to 1 and its multiplier halved comes to the texture of the
      // data, 0.3, at the chi2 of a noise-free fit.
      {"March-Dollase Pref1 below 0", "pbso4_cwn", textured, md_refined, 1, "Or1_ph1_pat1",
       "M-D Pref. Or. parameter < 0, fixed to 1.0", 0.299, 0.301, 0.01},
      // The job with the fraction held at 0 ends at 79.31 (the models differ).
      {"preferred-orientation fraction below 0", "pbso4_cwn", textured, fraction_refined, 1, "Or2_ph1_pat1",
       "Pref. Or. fraction outside 0..1 avoided", 0.0, 1.0, 79.4},
      // The first shift takes r below 0 and the fraction above 1; r set back to its value before
      // the shift with its multiplier halved stayed at 0.5 for 20 cycles, the run climbing from
      // chi2 80.9 to 90.6, and was written held.  Now r comes to the texture of the data, 0.3,
      // with the fraction at 1, at the chi2 of a noise-free fit.
      {"multi-axial March-Dollase", "pbso4_cwn", textured, multi_axial, 2, "PO_MDol_1_ph1_pat1",
       "March-Dollase parameter outside 0..3 avoided", 0.299, 0.301, 0.01,
       "Multi-axial MD fraction parameter outside 0..1 avoided"},
      // The scale factor of the empty batch: fixed at 1.E-10 with its multiplier halved, it was
      // pushed below 0 again at every cycle, the run did not converge in 20 cycles and the scale
      // was written held.  (The job with it held at 0 ends at 0.9744 with one parameter less.)
      {"integrated scale factor", "cuo_sxtal", {}, second_scale, 0, "Scale2",
       " WARNING, Scale factor number 2 < 0 avoided: shifted no further than 1.E-10", 0.0, 1e-9, 0.99},
      // Y, shared by both phases, with their X held at 0.1.
      {"Y", "nac_caf2_joint", joint, {{tch, y_refined}, {tch, y_refined}}, 0, "Y-cos_ph1_pat2", "parameter Y < 0 avoided",
       0.0, 1e30, 1e30},
  };
}

class BoundedValues : public ::testing::TestWithParam<Case> {};

// Each repair of a value leaving its range, in a real job: the run converges, the value ends
// inside its range with a deviation, the last chi2 is not above the first nor above that of the
// job the range allows (where one is known), and the run ends normally.  (Sigma-1 of the
// Na2Ca3Al2F14 bank refined from 0 or 30 was such a case, kept at or above 0 and ending where the
// job with it held at 0 ends, 8.20; it may be below 0 as long as the Gaussian variance is not,
// and refines to -48.9 at chi2 6.81, the variance at its floor at the bank's shortest d:
// GaussianVariance.NegativeSigma1RefinesWithTheVarianceAboveZero.)
TEST_P(BoundedValues, RepairedValuesEndInRangeAtTheMinimum) {
  const Case& c = GetParam();
  if (c.job == "cuo_sxtal") Write_Empty_Batch(Empty_Batch_Data);
  for (const auto& file : c.data) {
    if (file == Textured_Data)
      Write_Textured_Pbso4(file);
    else if (!std::filesystem::exists(test_scratch::Path(file)))
      end_to_end::Copy_Example(file);
  }
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/" + c.job + ".pcr");
  for (const auto& [from, to] : c.edits) pcr = Replaced(pcr, from, to);
  Write_File(test_scratch::Path(c.job + ".pcr"), Refined_Count_Raised(pcr, c.added));
  std::vector<std::string> args{c.job};
  if (c.data.size() == 1) args.push_back(c.data.front());
  const auto run = Run_Console(test_scratch::Dir(), args);
  ASSERT_EQ(run.status, 0) << run.text;
  for (const std::string& said : {c.message, c.also_said}) {
    if (said.empty()) continue;
    EXPECT_NE(run.text.find(said), std::string::npos) << said;
  }
  EXPECT_NE(run.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos);
  const auto chi2 = Cycle_Chi2(run.text);
  ASSERT_GE(chi2.size(), 2u);
  EXPECT_LE(chi2.back(), chi2.front());
  EXPECT_LE(chi2.back(), c.chi2_at_most);
  const auto [value, sigma] = Final_Value(test_scratch::Path(c.job + ".out"), c.name);
  EXPECT_GE(value, c.low);
  EXPECT_LE(value, c.high);
  if (c.held_without_derivative) {
    EXPECT_EQ(sigma, 0.0);
  } else {
    EXPECT_GT(sigma, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Repairs, BoundedValues, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param_info) { return Test_Name(param_info.param.what); });

}  // namespace

}  // namespace bounded_values_test

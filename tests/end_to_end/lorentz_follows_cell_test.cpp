// The Lorentz factor of every reflection follows the refined cell through the cycles.  Kept from
// the set-up, the intensities of a refined cell stayed those of the cell the run started from: a
// noise-free NaCl pattern started with its cell 0.05 % off ended with its scale 1.2e-3 high (the
// scale made up for the factors of the wrong angles), and a rerun of the rewritten control file
// with nothing refined found another residual than the run had ended at.
//
// Each route makes its pattern with the program itself at known values (scale, cell), then
// refines the scale and the cell from a cell 0.05 % off: noise-free, the scale must come back to
// the value the pattern was made with; with counting noise of a fixed seed, the values the run
// writes, run again with nothing refined, must give the residual sum the run ended with.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace lorentz_follows_cell_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

std::string Replaced_Once(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A job as the test varies it: the scale's and the cell's lines (values and codes) and the count
// of refined parameters.
struct Variant {
  std::string scale_codes, cell, cell_codes, refined;
};

struct Route {
  const char* name;
  // The control file of the route at the variant's values.
  std::string (*job)(const Variant&);
  // The values the pattern is made at; the start of the refinement of the noise-free pattern
  // (scale and cell) and of the noisy one (the cell alone: the scale is written with five
  // digits, which in time of flight move the residual by more than its printed digit).
  Variant made, start, noisy_start;
  double scale;         // the scale of `made`
  double first_x, step;
  int points;
  double background;  // the job's fixed background
  // The noisy pattern's peaks `gain` times as strong as the calculated ones, and the scale's
  // value as the job has it and `gain` times as large: counts at which the factors of the
  // starting cell moved the residual in its printed digits, and the positions of a single
  // precision cell (one unit in its last place) did not.
  double gain;
  const char* scale_line;
  const char* scale_line_gain;
};

// The NaCl example (X-rays, pseudo-Voigt), its background and widths fixed, read as x, y, sigma.
std::string Nacl_Job(const Variant& v) {
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  // Ias 1: the reflections under each point found again every cycle, so that the end's listing
  // has the windows of the end's values (with Ias 0 a rerun may find others, within 0.1 % of chi2).
  pcr = Replaced_Once(pcr, "   0   5   1   0   0   0   0   0   0   0   0   0", "   0   5   1   0   0   0   0   0   0   0   1   0");
  pcr = Replaced_Once(pcr, "   0   0   1   0   1   0   0   0   0   1   0", "   0   0   1   0   1   0   0   0   0   1  10");
  pcr = Replaced_Once(pcr, " 10  0.10", " 30  0.01");
  pcr = Replaced_Once(pcr, "       7    !Number", v.refined + "    !Number");
  pcr = Replaced_Once(pcr, "       21.00        0.00", "        0.00        0.00");
  pcr = Replaced_Once(pcr, "     11.00000    71.000", v.scale_codes);
  pcr = Replaced_Once(pcr, "     31.000     41.000     51.000", "      0.000      0.000      0.000");
  pcr = Replaced_Once(pcr, "   5.640200   5.640200   5.640200", v.cell);
  pcr = Replaced_Once(pcr, "   61.00000   61.00000   61.00000", v.cell_codes);
  return pcr;
}

// NaCl in one time-of-flight bank at 90 degrees, back-to-back exponentials.
std::string Tof_Job(const Variant& v) {
  return "COMM NaCl, one time-of-flight bank at 90 degrees\n"
         "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
         "   1   9   1   0   0   0   0   0   0   0   1   0   0   0   0   1   0   0   0\n"
         "!\n"
         "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
         "   0   0   1   0   1   0   0   0   0   1  10   0   0   0   0   0   0\n"
         "!\n"
         "!  Bkpos        Wdt    Iabscor for Pattern#  1\n"
         "  40000.000    8.00     0\n"
         "!NCY  Eps  R_at  R_an  R_pr  R_gl    TOF-min      <Step>       TOF-max\n"
         " 30  0.01  1.00  1.00  1.00  1.00  24000.0000     5.0000  60000.0000\n"
         "!\n"
         "!\n" +
         v.refined +
         "    !Number of refined parameters\n"
         "!\n"
         "!    Zero    Code      Dtt1    Code      Dtt2    Code   2ThetaBank  -> Patt# 1\n"
         "     0.000    0.00 22585.800    0.00     0.000    0.00    90.000\n"
         "!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)\n"
         "     200.000       0.000       0.000       0.000       0.000       0.000\n"
         "        0.00        0.00        0.00        0.00        0.00        0.00\n"
         "!-------------------------------------------------------------------------------\n"
         "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00\n"
         "!-------------------------------------------------------------------------------\n"
         "NaCl\n"
         "!\n"
         "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
         "   2   0   0 0.0 0.0 1.0   0   0   0   0   0        233.770   0   9   0\n"
         "!\n"
         "F m -3 m                 <--Space group symbol\n"
         "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
         "Na     NA       0.00000  0.00000  0.00000  1.00000   0.02083   0   0   0    0\n"
         "                   0.00     0.00     0.00     0.00      0.00\n"
         "Cl     CL       0.50000  0.50000  0.50000  1.00000   0.02083   0   0   0    0\n"
         "                   0.00     0.00     0.00     0.00      0.00\n"
         "!-------> Profile Parameters for Pattern #  1\n"
         "!  Scale       Extinc      Bov     Str1     Str2     Str3    Strain-Model\n" +
         "   1000.0000   0.0000   0.0000   0.0000   0.0000   0.0000       0\n" +
         v.scale_codes +
         "     0.00     0.00     0.00     0.00\n"
         "!     Sig-2      Sig-1      Sig-0        Xt         Yt         Z1      Z0      Size-Model\n"
         "      0.000    200.000      0.000      0.000      0.000      0.000      0.000   0\n"
         "       0.00       0.00       0.00       0.00       0.00       0.00       0.00\n"
         "!    Gam-2     Gam-1     Gam-0     LStr       LSiz\n"
         "     0.000      0.000     0.000     0.000     0.000\n"
         "      0.00       0.00      0.00      0.00      0.00\n"
         "!     a          b         c        alpha      beta       gamma      #Cell Info\n" +
         v.cell + "  90.000000  90.000000  90.000000\n" + v.cell_codes +
         "    0.00000    0.00000    0.00000\n"
         "!      Pref1      Pref2        alph0       beta0       alph1       beta1\n"
         "    0.000000    0.000000    0.020000    0.030000    0.060000    0.004000\n"
         "        0.00        0.00        0.00        0.00        0.00        0.00\n"
         "!  Absorption correction parameters\n"
         "    0.00000    0.00    0.00000    0.00\n"
         "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n"
         "   24000.000    60000.000       1\n";
}

const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {"ConstantWavelength", &Nacl_Job,
       {"      0.00000     0.000", "   5.640200   5.640200   5.640200", "    0.00000    0.00000    0.00000", "       0"},
       {"     11.00000     0.000", "   5.643020   5.643020   5.643020", "   21.00000   21.00000   21.00000", "       2"},
       {"      0.00000     0.000", "   5.643020   5.643020   5.643020", "   11.00000   11.00000   11.00000", "       1"},
       0.0025, 25.0, 0.1, 501, 60.0, 100.0, "  0.25000E-02", "  0.25000    "},
      {"TimeOfFlight", &Tof_Job,
       {"      0.00000     0.00", "   5.640200   5.640200   5.640200", "    0.00000    0.00000    0.00000", "       0"},
       {"     11.00000     0.00", "   5.643020   5.643020   5.643020", "   21.00000   21.00000   21.00000", "       2"},
       {"      0.00000     0.00", "   5.643020   5.643020   5.643020", "   11.00000   11.00000   11.00000", "       1"},
       1000.0, 24000.0, 5.0, 7201, 200.0, 10.0, "   1000.0000   0.0000", "   10000.000   0.0000"},
  };
  return routes;
}

// Data format 10 (x, y, sigma after six comment lines), sigma the root of the count.
std::string Xy_Sigma_File(const Route& r, const std::vector<double>& y) {
  std::string file = "! NaCl calculated\n!\n!\n!\n!\n!\n";
  char line[96];
  for (std::size_t i = 0; i < y.size(); ++i) {
    std::snprintf(line, sizeof line, "%14.4f %16.4f %12.4f\n", r.first_x + double(i) * r.step, y[i],
                  std::sqrt(std::max(y[i], 1.0)));
    file += line;
  }
  return file;
}

// The pattern the program calculates at the route's `made` values.
std::vector<double> Calculated(const Route& r) {
  Write_File(test_scratch::Path("flat.dat"), Xy_Sigma_File(r, std::vector<double>(std::size_t(r.points), 9000.0)));
  Write_File(test_scratch::Path("calc.pcr"), r.job(r.made));
  const auto run = Run_Console(test_scratch::Dir(), {"calc", "flat.dat"});
  EXPECT_EQ(run.status, 0) << run.text;
  return end_to_end::Plot_Calculated_Column("calc");
}

// The peaks `gain` times as strong over the same background, with Gaussian counting noise of a
// fixed seed (a linear congruential generator and Box-Muller).
std::vector<double> With_Noise(std::vector<double> y, double background, double gain) {
  unsigned long state = 12345;
  const auto uniform = [&state] {
    state = (state * 1103515245UL + 12345UL) % 2147483648UL;
    return (double(state) + 0.5) / 2147483648.0;
  };
  for (double& c : y) {
    c = background + gain * (c - background);
    const double g = std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    c = std::max(0.0, std::round(c + g * std::sqrt(c)));
  }
  return y;
}

// The weighted residual sum of the last profile listing of the job's .out file, as printed.
std::string Last_Residual(const std::string& job) {
  const auto lines = File_Lines(test_scratch::Path(job + ".out"));
  std::string residual;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].find("SumYdif") == std::string::npos || lines[i].find("Residual") == std::string::npos) continue;
    const auto words = end_to_end::Words(lines[i + 1]);
    if (words.size() >= 5) residual = words[4];
  }
  return residual;
}

// The control file with every codeword of the lines under the scale and cell headings at 0 and
// nothing refined.
std::string Nothing_Refined(const std::vector<std::string>& lines) {
  std::string text;
  const std::regex number("[0-9]+\\.[0-9]+");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (line.find("!Number of refined parameters") != std::string::npos) line = "       0    !Number of refined parameters";
    const bool codes = (i >= 2 && lines[i - 2].rfind("!  Scale ", 0) == 0) ||
                       (i >= 2 && lines[i - 2].find("#Cell Info") != std::string::npos);
    if (codes) line = std::regex_replace(line, number, "0.000");
    text += line + '\n';
  }
  return text;
}

class LorentzFollowsCell : public testing::TestWithParam<std::size_t> {};

TEST_P(LorentzFollowsCell, NoiseFreeScaleComesBackFromAnOffCell) {
  const Route& r = Routes()[GetParam()];
  const std::vector<double> y = Calculated(r);
  ASSERT_EQ(y.size(), std::size_t(r.points));
  Write_File(test_scratch::Path("exact.dat"), Xy_Sigma_File(r, y));
  Write_File(test_scratch::Path("exact.pcr"), r.job(r.start));
  const auto run = Run_Console(test_scratch::Dir(), {"exact", "exact.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const auto scale = end_to_end::Final_Value(test_scratch::Path("exact.out"), "Scale_ph1_pat1");
  const auto a = end_to_end::Final_Value(test_scratch::Path("exact.out"), "Cell_A_ph1_pat1");
  EXPECT_NEAR(scale.first / r.scale, 1.0, 1.0e-5) << run.text;
  EXPECT_NEAR(a.first, 5.6402, 2.0e-6);
}

TEST_P(LorentzFollowsCell, RerunWithNothingRefinedGivesTheResidualTheRunEndedWith) {
  const Route& r = Routes()[GetParam()];
  const std::vector<double> y = Calculated(r);
  ASSERT_EQ(y.size(), std::size_t(r.points));
  Write_File(test_scratch::Path("noisy.dat"), Xy_Sigma_File(r, With_Noise(y, r.background, r.gain)));
  Write_File(test_scratch::Path("start.pcr"), Replaced_Once(r.job(r.noisy_start), r.scale_line, r.scale_line_gain));
  const auto run = Run_Console(test_scratch::Dir(), {"start", "noisy.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  ASSERT_TRUE(end_to_end::Has_Line_Starting(run.output, " => Convergence reached at this CYCLE !!!!")) << run.text;

  Write_File(test_scratch::Path("again.pcr"), Nothing_Refined(File_Lines(test_scratch::Path("start.pcr"))));
  const auto again = Run_Console(test_scratch::Dir(), {"again", "noisy.dat"});
  ASSERT_EQ(again.status, 0) << again.text;
  // The chi2 of a run divides by the points less the parameters, which the rerun has none of:
  // what must be the same is the sum it divides.
  const std::string end = Last_Residual("start"), rerun = Last_Residual("again");
  ASSERT_FALSE(end.empty());
  ASSERT_FALSE(rerun.empty());
  // To the printed digit: one unit of the fourth significant digit, as a value that lies on the
  // rounding of that digit may print either way.
  const double e = std::stod(end), unit = std::pow(10.0, std::floor(std::log10(std::abs(e))) - 3.0);
  EXPECT_LE(std::abs(std::stod(rerun) - e), unit * 1.000001) << "the run ended at " << end << ", the rerun gives " << rerun;
}

INSTANTIATE_TEST_SUITE_P(Routes, LorentzFollowsCell, testing::Range(std::size_t(0), Routes().size()),
                         [](const testing::TestParamInfo<std::size_t>& p) { return Routes()[p.param].name; });

}  // namespace

}  // namespace lorentz_follows_cell_test

// A crystal-and-magnetic phase whose symmetry is a magnetic group named by its symbol takes its
// lattice from the group's nuclear part, as a phase named by its space group does: the listing
// names the Laue class that ties the cell, b (and c) follow a, the reflections of the tetragonal,
// trigonal, hexagonal and cubic groups carry the multiplicities of that class, and the rewritten
// control file, run again, generates the same reflections and starts at the chi2 it ended with.
// The pattern is one the program calculates from the same phase (Job 3), with its noise.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace magnetic_group_lattice_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

struct Case {
  const char* name;
  const char* symbol;
  const char* laue;  // as the listing names it
  double a, c, gamma;
  bool cubic;
  // Reflections with the multiplicity of the nuclear Laue class (cctbx's): the list names each
  // by one of its equivalents, found by its d-spacing.
  std::vector<std::pair<std::array<int, 3>, int>> multiplicities;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Control_File(const Case& k, bool simulation, double a, double c) {
  char line[256];
  std::string t = "COMM magnetic group by its symbol\n";
  t += "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n";
  t += simulation ? "   3   5   1   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0\n"
                  : "   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1\n";
  t += "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n";
  t += "   0   0   1   0   1   0   0   0   0   0   0   0   0   0   0   0   0\n";
  t += "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n";
  t += " 1.540800 1.540800  0.00000   80.000 12.0000  0.0000  0.0000    0.00    0.0000  0.0000\n";
  t += "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n";
  t += " 30  0.01  1.00  1.00  1.00  1.00    10.0000   0.040000   110.0000   0.000   0.000\n";
  t += "       0    !Number of refined parameters\n";
  t += "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n";
  t += "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n";
  t += "!   Background coefficients/codes\n";
  t += "     100.000       0.000       0.000       0.000       0.000       0.000\n";
  t += simulation ? "        0.00        0.00        0.00        0.00        0.00        0.00\n"
                  : "        1.00        0.00        0.00        0.00        0.00        0.00\n";
  t += "!-------------------------------------------------------------------------------\n";
  t += "Phase\n";
  t += "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n";
  t += "   1   0   0 0.0 0.0 1.0  10   0   2   0   0          0.000   0   5   0\n";
  t += "!\n";
  std::snprintf(line, sizeof line, "%-25s<--Magnetic Space Group symbol\n", k.symbol);
  t += line;
  t += "Transform to standard: a,b,c;0,0,0  <--Nonmagnetic basis transformation from current to Standard\n";
  t += "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n";
  // A general position, where the group leaves the moment free.
  t += "Mn     MMN3      1  0    0.13000   0.27000   0.41000   0.30000   1.00000    1\n";
  t += "                            0.00      0.00      0.00      0.00      0.00\n";
  t += "   2.00000   1.00000   0.50000   0.00000   0.00000   0.00000   0.00000 <-MagPar\n";
  t += "        0.00      0.00      0.00      0.00      0.00      0.00      0.00\n";
  t += "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n";
  t += "  0.10000E+02   0.50000   0.00000   0.00000   0.00000   0.00000       0\n";
  t += simulation ? "     0.00000     0.000     0.000     0.000     0.000     0.000\n"
                  : "     1.00000     0.000     0.000     0.000     0.000     0.000\n";
  t += "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n";
  t += "   0.020000  -0.010000   0.020000   0.000000   0.000000   0.000000   0.000000    0\n";
  t += "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n";
  t += "!     a          b         c        alpha      beta       gamma\n";
  std::snprintf(line, sizeof line, "%11.6f%11.6f%11.6f%11.6f%11.6f%11.6f\n", a, a, k.cubic ? a : c, 90.0, 90.0, k.gamma);
  t += line;
  // Each edge with a code of its own, as a user who does not know the ties writes them.
  t += simulation ? "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n"
                  : "    1.00000    1.00000    1.00000    0.00000    0.00000    0.00000\n";
  t += "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n";
  t += "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n";
  t += "     0.00     0.00     0.00     0.00     0.00     0.00\n";
  t += "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n";
  t += "     10.000      110.000       1\n";
  return t;
}

struct Run_Result {
  std::vector<double> chi2;  // of every cycle, from the screen
  int generated = -1;
  std::string laue_line;
  std::vector<std::string> cell_line;  // the rewritten control file's cell values
  std::vector<std::pair<double, int>> multiplicities;  // d-hkl and Mult of the final list
};

Run_Result Fit(const std::string& job) {
  const auto run = Run_Console(test_scratch::Dir(), {job, "sim.sim"});
  EXPECT_EQ(run.status, 0) << run.text;
  Run_Result r;
  r.chi2 = end_to_end::Cycle_Chi2(run.text);
  const auto out = File_Lines(test_scratch::Path(job + ".out"));
  for (const auto& l : out) {
    if (l.find("=> The number of reflections generated is:") != std::string::npos)
      r.generated = std::stoi(l.substr(l.find(':') + 1));
    if (l.find("Cell constraints according to Laue symmetry:") != std::string::npos) r.laue_line = l;
  }
  for (const auto& row : end_to_end::Listing_Reflections(out))
    r.multiplicities.push_back({row.Number("d-hkl"), int(row.Number("Mult"))});
  const auto pcr = File_Lines(test_scratch::Path(job + ".pcr"));
  for (std::size_t i = 0; i + 1 < pcr.size(); ++i)
    if (pcr[i].rfind("!     a ", 0) == 0) r.cell_line = end_to_end::Words(pcr[i + 1]);
  return r;
}

class MagneticGroupLattice : public ::testing::TestWithParam<Case> {};

TEST_P(MagneticGroupLattice, TheNuclearLaueClassTiesTheCellAndTheRerunStartsWhereItEnded) {
  const Case& k = GetParam();
  Write_File(test_scratch::Path("calc.pcr"), Control_File(k, true, k.a, k.c));
  const auto calc = Run_Console(test_scratch::Dir(), {"calc"});
  ASSERT_EQ(calc.status, 0) << calc.text;
  ASSERT_TRUE(std::filesystem::exists(test_scratch::Path("calc.sim")));
  std::filesystem::copy_file(test_scratch::Path("calc.sim"), test_scratch::Path("sim.sim"),
                             std::filesystem::copy_options::overwrite_existing);

  // From the cell of the calculation, each edge with a code of its own: the noise moves them,
  // and b (and c) must move with a. (A cell far off would end with the Lorentz factors of the
  // cell it started from, which a rerun works out from the refined one.)
  Write_File(test_scratch::Path("fit.pcr"), Control_File(k, false, k.a, k.c));
  const Run_Result first = Fit("fit");
  EXPECT_NE(first.laue_line.find(std::string(": ") + k.laue), std::string::npos) << first.laue_line;
  ASSERT_GE(first.cell_line.size(), 6u);
  EXPECT_EQ(first.cell_line[1], first.cell_line[0]) << "b follows a";
  if (k.cubic) {
    EXPECT_EQ(first.cell_line[2], first.cell_line[0]) << "c follows a";
  }
  EXPECT_NEAR(std::stod(first.cell_line[0]), k.a, 2e-5 * k.a);
  for (const auto& [h, m] : k.multiplicities) {
    const double a = std::stod(first.cell_line[0]), c = std::stod(first.cell_line[2]);
    const double inverse_d2 = k.gamma > 100.0 ? 4.0 / 3.0 * (h[0] * h[0] + h[0] * h[1] + h[1] * h[1]) / (a * a) + h[2] * h[2] / (c * c)
                                              : (h[0] * h[0] + h[1] * h[1]) / (a * a) + h[2] * h[2] / (c * c);
    const double d = 1.0 / std::sqrt(inverse_d2);
    int listed = 0;
    for (const auto& [d_listed, mult] : first.multiplicities)
      if (std::abs(d_listed - d) < 2e-4) {
        ++listed;
        EXPECT_EQ(mult, m) << h[0] << " " << h[1] << " " << h[2];
      }
    EXPECT_EQ(listed, 1) << h[0] << " " << h[1] << " " << h[2] << " (d " << d << ") is listed once";
  }
  ASSERT_FALSE(first.chi2.empty());

  const Run_Result again = Fit("fit");
  EXPECT_EQ(again.generated, first.generated);
  EXPECT_EQ(again.cell_line[1], again.cell_line[0]);
  ASSERT_FALSE(again.chi2.empty());
  EXPECT_NEAR(again.chi2.front(), first.chi2.back(), 2e-3 * first.chi2.back()) << "the rerun starts where the run ended";
}

INSTANTIATE_TEST_SUITE_P(
    Families, MagneticGroupLattice,
    ::testing::Values(
        Case{"tetragonal", "P4_1'2_12'", "4/mmm", 6.80, 12.30, 90.0, false, {{{1, 1, 0}, 4}, {{1, 1, 1}, 8}, {{1, 2, 3}, 16}}},
        Case{"trigonal", "P-3'm'1", "-3m1", 5.10, 7.40, 120.0, false, {{{1, 0, 0}, 6}, {{1, 1, 0}, 6}, {{2, 1, 0}, 12}}},
        Case{"rhombohedral", "R-3m'", "-3m1", 5.50, 13.70, 120.0, false, {{{1, 1, 0}, 6}, {{1, 0, 1}, 6}}},
        Case{"hexagonal", "P6_3'/m'", "6/m", 5.90, 6.60, 120.0, false, {{{1, 0, 0}, 6}, {{1, 0, 1}, 12}, {{1, 1, 0}, 6}}},
        Case{"cubic", "Fd-3m'", "m-3m", 10.10, 10.10, 90.0, true, {{{1, 1, 1}, 8}, {{2, 2, 0}, 12}, {{3, 1, 1}, 24}}}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace magnetic_group_lattice_test

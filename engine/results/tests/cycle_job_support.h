// A small least-squares job taken through the program itself: a constant-wavelength neutron
// pattern of rutile (TiO2, P 42/m n m, 401 points from 20 to 100 degrees), optionally with a
// second phase (rock salt), calculated by the cycle's own pattern pass from known parameters
// and written as the job's data file; the job is then read again from wrong starting values
// with refinement codes, set up, and refined by the cycles with the real cycle listing.
#pragma once

#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/results/Cycle_Results.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/setup/tests/setup_run_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>
#include <map>
#include <random>
#include <string>

namespace cycle_test {

using setup_test::Lines;
using Engine_State::Job;
using Engine_State::Pattern;

// The refinable values of the job by name, and the code of each refined one (0 fixed).
struct Model {
  std::map<std::string, float> value{
      {"Zero", 0.02f}, {"B0", 120.0f}, {"B1", -15.0f}, {"B2", 6.0f},   {"Scale", 2.0f},  {"U", 0.15f},
      {"V", -0.20f},   {"W", 0.15f},   {"a", 4.5937f}, {"c", 2.9581f}, {"Ox", 0.3049f}, {"BTi", 0.40f},
      {"BO", 0.50f},   {"Scale2", 0.5f}, {"a2", 5.6402f}};
  std::map<std::string, int> code{};
  bool second_phase = false;
  int job = 1;
  int ncy = 10;
  int dum = 0;
  int ias = 0;  // 1: the contributing reflections ordered again every cycle
  int sho = 0;
  int mat = 0;
  int opt = 0;  // 1: the calculation modes of routine tasks
  int npr = 5;  // the peak shape of every phase (5 pseudo-Voigt, 7 Thompson-Cox-Hastings)
  float eps = 0.1f;
};

inline std::string V(const Model& m, const char* name) { return platform::Format("(F12.6)", m.value.at(name)); }
inline std::string C(const Model& m, const char* name) {
  const auto it = m.code.find(name);
  const int n = it == m.code.end() ? 0 : it->second;
  return platform::Format("(F9.2)", n == 0 ? 0.0f : 10.0f * float(n) + 1.0f);
}
inline int Refined_Count(const Model& m) {
  int n = 0;
  for (const auto& [k, c] : m.code) n = std::max(n, c);
  return n;
}

inline std::string Control_Text(const Model& m) {
  std::string t;
  auto line = [&](const std::string& s) { t += s + "\n"; };
  line("COMM Rutile TiO2, neutrons: least-squares test job");
  line("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut");
  line(platform::Format("(19I4)", m.job, m.npr, m.second_phase ? 2 : 1, 0, 0, 0, 0, m.dum, 0, 0, m.ias, 0, 0, 0, 0, 0, 0, m.opt, 0));
  line("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana");
  line(platform::Format("(17I4)", 0, 0, 0, m.mat, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, m.sho, 0));
  line("! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1");
  line(" 1.594000 1.594000  0.00000   60.000 10.0000  0.0000  0.0000    0.00    0.0000  0.0000");
  line("!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0");
  line(platform::Format("(I4,F9.5,A)", m.ncy, m.eps, "  1.00  1.00  1.00  1.00    20.0000   0.200000   100.0000   0.000   0.000"));
  line(platform::Format("(I8,A)", Refined_Count(m), "    !Number of refined parameters"));
  line("!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1");
  line(V(m, "Zero") + C(m, "Zero") + "  0.00000    0.0  0.00000    0.0 0.000000    0.00   0");
  line("!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)");
  line(V(m, "B0") + V(m, "B1") + V(m, "B2") + "    0.000000    0.000000    0.000000");
  line(C(m, "B0") + C(m, "B1") + C(m, "B2") + "     0.00     0.00     0.00");
  auto phase_head = [&](const char* name, const char* group) {
    line("!-------------------------------------------------------------------------------");
    line(name);
    line("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More");
    line(platform::Format("(A,I4,A)", "   2   0   0 0.0 0.0 1.0   0   0   0   0   0          0.0   0", m.npr, "   0"));
    line(std::string(group) + "                 <--Space group symbol");
    line("!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes");
  };
  // The profile block of a phase: its scale, the shared widths (refined through the first
  // phase only) and its cell a, a, c.
  auto profile_block = [&](const char* scale, bool width_codes, const char* a, const char* c) {
    line("!-------> Profile Parameters for Pattern #  1");
    line("!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model");
    line(V(m, scale) + "   0.50000   0.00000   0.00000   0.00000   0.00000       0");
    line(C(m, scale) + "     0.000     0.000     0.000     0.000     0.000");
    line("!       U         V          W           X           Y        GauSiz   LorSiz Size-Model");
    line(V(m, "U") + V(m, "V") + V(m, "W") + "   0.000000   0.000000   0.000000   0.000000    0");
    line((width_codes ? C(m, "U") + C(m, "V") + C(m, "W") : "      0.000      0.000      0.000") +
         "      0.000      0.000      0.000      0.000");
    line("!     a          b         c        alpha      beta       gamma      #Cell Info");
    line(V(m, a) + V(m, a) + V(m, c) + "  90.000000  90.000000  90.000000");
    line(C(m, a) + C(m, a) + C(m, c) + "    0.00000    0.00000    0.00000");
    line("!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4");
    line("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000");
    line("     0.00     0.00     0.00     0.00     0.00     0.00");
  };
  phase_head("Rutile", "P 42/m n m");
  line("Ti     TI       0.00000  0.00000  0.00000" + V(m, "BTi") + "   0.12500   0   0   0    0");
  line("                   0.00     0.00     0.00" + C(m, "BTi") + "      0.00");
  line("O      O      " + V(m, "Ox") + V(m, "Ox") + "  0.00000" + V(m, "BO") + "   0.25000   0   0   0    0");
  line("          " + C(m, "Ox") + C(m, "Ox") + "     0.00" + C(m, "BO") + "      0.00");
  profile_block("Scale", true, "a", "c");
  if (m.second_phase) {
    phase_head("Rock salt", "F m -3 m");
    line("Na     NA       0.00000  0.00000  0.00000  1.00000   0.02083   0   0   0    0");
    line("                   0.00     0.00     0.00     0.00      0.00");
    line("Cl     CL       0.50000  0.50000  0.50000  1.00000   0.02083   0   0   0    0");
    line("                   0.00     0.00     0.00     0.00      0.00");
    profile_block("Scale2", false, "a2", "a2");
  }
  line("!  2Th1/TOF1    2Th2/TOF2  Pattern to plot");
  line("     20.000       100.000       1");
  return t;
}

// Reads and sets up the job of the model from "job.pcr" and "job.dat" in the working
// directory, with the .out and .sum on units 7 and 8 (left open).
inline void Load(const Model& m) {
  setup_test::Write_File("job.pcr", Control_Text(m));
  setup_test::Fresh_Job(1, 1000);
  Run_IO::Job_Code = "job";
  Run_IO::Data_File_Names(1) = "job";
  Run_IO::Data_File_Ext(1) = ".dat";
  const platform::Open_Options w{platform::File_Status::Replace, platform::File_Action::Write};
  platform::Open_Unit(7, "job.out", w);
  platform::Open_Unit(8, "job.sum", w);
  ASSERT_EQ(platform::Open_Unit(1, "job.pcr", {platform::File_Status::Old, platform::File_Action::Read}), 0);
  Control_File::Read_Control_File(std::nullopt);
  ASSERT_EQ(QZTV_Strings::FindFMT_Status, 0) << setup_test::Joined(setup_test::File_Lines("job.out"));
  Setup_Run::Setup_Run();
  ASSERT_EQ(QZTV_Strings::FindFMT_Status, 0);
}

// The calculated pattern (with background) of the loaded job at its current values.
inline std::vector<double> Calculated_Pattern() {
  using namespace Run_Dimensions;
  for (int i = 1; i <= MaxPARAM; ++i) {
    VX(i) = 0.0f;
    for (int j = 1; j <= MaxPARAM; ++j) RJAC(i, j) = 0.0f;
  }
  Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  Least_Squares::Set_Recompute_Background();
  Least_Squares::Recompute_Backgrounds();
  Least_Squares::Powder_Pattern_Pass(1);
  std::vector<double> y;
  for (int i = 1; i <= Pattern(1).NPTS; ++i) y.push_back(double(YC(i, 1)) + double(BK(i, 1)));
  return y;
}

// The data file of the pattern: counts in the layout of the bundled example (free format).
inline void Write_Data(const std::vector<double>& y) {
  std::string t = "! Simulated by the least-squares test job\n  20.000    0.200  100.000\n";
  for (std::size_t i = 0; i < y.size(); ++i) t += platform::Format("(F14.5)", float(y[i])) + ((i + 1) % 8 == 0 ? "\n" : "");
  setup_test::Write_File("job.dat", t + "\n");
}

// Simulates the data from `truth` (with Poisson counts from a fixed seed when `noise`), then
// loads the job of `start` on them.
inline void Simulate_Then_Load(const Model& truth, const Model& start, bool noise = false) {
  // Counts high enough that no background value is taken for an outlier and cleared.
  Write_Data(std::vector<double>(401, 1.0e6));
  // The calculation runs with the refinement codes of the start, so that the set-up chooses
  // the same calculation routines for both.
  Model calc = truth;
  calc.code = start.code;
  Load(calc);
  std::vector<double> y = Calculated_Pattern();
  if (noise) {
    std::mt19937 gen(20261217u);
    for (auto& v : y) v = double(std::poisson_distribution<int>(v)(gen));
  }
  for (int u : {1, 7, 8}) platform::Close_Unit(u);
  Write_Data(y);
  Load(start);
}

// Runs the cycles of the loaded job with the real listing; the abnormal-end flag.
inline int Run_Cycles() {
  Least_Squares::Write_Cycle_Results = &Cycle_Results::Write_Cycle_Results;
  int abnormal = 0;
  Least_Squares::Refinement_Cycles(abnormal, Job.N_Refined_Par);
  platform::Flush_Unit(7);
  platform::Flush_Unit(8);
  return abnormal;
}

inline void Close_Listings() {
  for (int u : {1, 7, 8}) platform::Close_Unit(u);
}

}  // namespace cycle_test

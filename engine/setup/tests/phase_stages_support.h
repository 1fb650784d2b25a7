// Phases for the per-phase set-up stages: a job read from a control file written in the
// test's scratch directory, or phases built directly in the job state from a space-group
// symbol; the .out, .sum and .sym listings of a stage read back as lines.
#pragma once

#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/setup/Setup_Phase_Stages.h"
#include "engine/setup/tests/setup_run_support.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace phase_test {

using setup_test::Lines;

// The job and pattern lines of a one-pattern X-ray refinement whose phase block follows.
inline std::string Job_Head(int sym = 1) {
  return "COMM test phase\n"
         "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
         "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
         "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
         "   0   0   1   0   1   0   0   0   0   1   0   0   " + std::to_string(sym) +
         "   0   0   0   0\n"
         "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR\n"
         " 1.540560 1.544390  0.00000   50.000 10.0000  0.0000  0.0000    0.00    0.0000  0.0000\n"
         "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0\n"
         " 10  0.10  1.00  1.00  1.00  1.00    25.0000   0.100000    75.0000   0.000   0.000\n"
         "       0    !Number of refined parameters\n"
         "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE\n"
         "  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0\n"
         "!   Background coefficients/codes\n"
         "      60.000       0.000       0.000       0.000       0.000       0.000\n"
         "        0.00        0.00        0.00        0.00        0.00        0.00\n"
         "!-------------------------------------------------------------------------------\n";
}

// The profile block of the phase for pattern 1 with a cubic cell of edge a.
inline std::string Profile_Block(const std::string& cell) {
  return "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
         "  0.25000E-02   0.50000   0.00000   0.00000   0.00000   0.00000       0\n"
         "      0.00000     0.000     0.000     0.000     0.000     0.000\n"
         "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n"
         "   0.100000  -0.050000   0.060000   0.000000   0.000000   0.000000   0.000000    0\n"
         "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n"
         "!     a          b         c        alpha      beta       gamma      #Cell Info\n" +
         cell +
         "\n"
         "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n"
         "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
         "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
         "     0.00     0.00     0.00     0.00     0.00     0.00\n"
         "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n"
         "     25.000       75.000       1\n";
}

// Rock salt, Na on 4a and Cl on 4b of F m -3 m with their occupations given as m/M.
inline std::string Nacl_Text() {
  return Job_Head() +
         "NaCl\n"
         "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
         "   2   0   0 0.0 0.0 1.0   0   0   0   0   0        233.770   0   5   0\n"
         "F m -3 m                 <--Space group symbol\n"
         "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
         "Na     NA       0.00000  0.00000  0.00000  1.00000   0.02083   0   0   0    0\n"
         "                   0.00     0.00     0.00     0.00      0.00\n"
         "Cl     CL       0.50000  0.50000  0.50000  1.00000   0.02083   0   0   0    0\n"
         "                   0.00     0.00     0.00    31.00      0.00\n" +
         Profile_Block("   5.640200   5.640200   5.640200  90.000000  90.000000  90.000000");
}

// Reads the control file text as job "job" in the test's scratch directory (made the current
// directory); false when the read failed.
inline bool Read_Job(const std::string& text) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(test_scratch::Path("job"));
  fs::create_directories(dir);
  fs::current_path(dir);
  setup_test::Write_File((dir / "job.pcr").string(), text);
  Run_IO::Job_Code = "job";
  Run_IO::Data_File_Names(1) = "job";
  Run_IO::Data_File_Ext(1) = ".dat";
  platform::Open_Options options;
  options.status = platform::File_Status::Old;
  options.action = platform::File_Action::Read;
  EXPECT_EQ(platform::Open_Unit(Control_File::Control_Unit, "job.pcr", options), 0);
  Control_File::Read_Control_File(std::nullopt);
  platform::Close_Unit(Control_File::Control_Unit);
  return QZTV_Strings::FindFMT_Status == 0 && !Run_IO::IO_Error_Flag;
}

// .out, .sum and .sym of a stage.
struct Listings {
  Lines out, sum, sym;
};
inline Listings Run_Stage(const std::function<void()>& stage) {
  const std::string out = test_scratch::Path("s.out"), sum = test_scratch::Path("s.sum"), sym = test_scratch::Path("s.sym");
  const platform::Open_Options w{platform::File_Status::Replace, platform::File_Action::Write};
  platform::Open_Unit(7, out, w);
  platform::Open_Unit(8, sum, w);
  platform::Open_Unit(3, sym, w);
  stage();
  platform::Close_Unit(7);
  platform::Close_Unit(8);
  platform::Close_Unit(3);
  return {setup_test::File_Lines(out), setup_test::File_Lines(sum), setup_test::File_Lines(sym)};
}

// A cleared job of npatt patterns whose phase `phase` has the space group of `symbol`
// (operators from the symbol), contributing to every pattern.
inline void Phase_From_Symbol(int phase, const std::string& symbol, int npatt = 1) {
  using namespace Engine_State;
  auto& ph = Phase(phase);
  ph.Phase_SpG_Symbol = symbol;
  QZTV_Symmetry::Set_SpaceGroup(symbol, ph.Phase_Space_Group);
  ph.Isy = 0;
  for (int p = 1; p <= npatt; ++p) Phase_Pattern(phase, p).Phase_Contrib = 1;
}

// Atom n: label, type, position and occupation.
inline void Set_Atom(int n, const std::string& label, const std::string& typ, float x, float y, float z, float occ = 1.0f,
                     int nt = 0) {
  auto& a = Engine_State::Atom(n);
  a.Atom_Label = label;
  a.Typ = typ;
  a.N_t = nt;
  a.Slots.Value[0] = x;
  a.Slots.Value[1] = y;
  a.Slots.Value[2] = z;
  a.Slots.Value[3] = 0.5f;
  a.Slots.Value[4] = occ;
}

inline int Count_Prefix(const Lines& lines, const std::string& prefix) {
  int n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace phase_test

// The refined structures handed to the writers of files for other programs at the end of a
// run: which writer is called for which phase and pattern, with which arguments and names.
#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Intensity_Exchange.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/exchange/Scene_Files.h"
#include "engine/exchange/Spin_Density_Map.h"
#include "engine/exchange/Viewer_Files.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/results/Cycle_Results.h"
#include "engine/results/End_Of_Run.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cstdlib>

namespace End_Of_Run {

using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

std::string Stem() { return Exchange_Files::Job_Stem(); }
int Fou(int p) { return Job.Fou[std::size_t(p - 1)]; }

}  // namespace

std::string Mcif_File_Name(int n) {
  // Two digits from phase 10 on, as the viewer files are named: one digit cannot hold them.
  return Stem() + std::to_string(n) + ".mcif";
}

bool Read_Multcell(const std::string& comment, std::array<int, 3>& triple) {
  const std::string text = QZTV_Strings::Upper_Case(QZTV_Strings::Field(comment, 80));
  const std::size_t at = text.find("MULTCELL");
  if (at == std::string::npos) return false;
  std::array<int, 3> t{};
  if (platform::List_Read(std::string_view(text).substr(at + 8), t[0], t[1], t[2]) == 0)
    triple = t;
  else
    triple = {1, 1, 1};
  return true;
}

void Write_Magnetic_Cif(int n) {
  const auto& ph = Phase(n);
  const int j = std::abs(ph.Jbt);
  const int offset = Control_File::Atom_Offset(n);
  if (ph.Shubnikov_Flag) {
    Scene_Files::Write_Vesta_File("p", n);
    Cif_Files::Write_Mcif(Mcif_File_Name(n), n, 1);
  } else if ((j == 1 || j == 10) && ph.Nvk <= 2) {
    if (Read_Multcell(ph.Cell_Info_Text, Multcell))
      Cif_Files::Write_Mcif_P1(n, offset, Multcell);
    else
      Cif_Files::Write_Mcif_P1(n, offset);
  }
}

void Write_Phase_Exchange_Files(int p) {
  (void)p;
  for (int n = 1; n <= Job.Nph; ++n) {
    Normalise_Weight_Fraction(n);
    Write_Magnetic_Cif(n);
    const int jvi = Phase(n).Jvi;
    if (jvi == 1 || jvi == 2) Viewer_Files::Write_Schakal_File(n);
  }
  // One file per phase on unit 130 + n, a magnetic phase drawn into the file of the phase
  // whose name holds "magph" and its number; phases drawn by SCHAKAL and profile-matching
  // phases get none.  The units are closed on return.
  Viewer_Files::Write_Phase_Viewer_Files(Viewer_Files::Viewer_Caller::End_Of_Run);
  for (int n = 1; n <= Job.Nph; ++n) {
    const int jdi = Phase(n).Jdi;
    if (jdi == 3 || jdi == 4) Scene_Files::Run_Distance_Bvs_Analysis(n);
  }
}

void Write_Pattern_Exchange_Files(int p) {
  const int f = std::abs(Fou(p));
  if (f >= 3) {
    if (f != 7) {
      // One template per phase beside its reflection file, for the phases that file is written for.
      for (int n = 1; n <= Job.Nph; ++n)
        if (Job.Nph == 1 || (!Phase(n).Phase_Excluded && Engine_State::Phase_Pattern(n, p).Phase_Contrib != 0))
          Outside_Inputs::Write_Fourier_Template(p, n);
    } else {
      Outside_Inputs::Write_Superflip_Input(p);
      Outside_Inputs::Write_Edma_Input(p);
    }
  }
  if (Job.Rpa == 2) Write_Sav_Header(p);
  if (f == 6) Intensity_Exchange::Write_MEM_Preferences(p);
}

void Write_Spin_And_Atom_Files(int p) {
  for (int n = 1; n <= Job.Nph; ++n) {
    const int offset = Control_File::Atom_Offset(n);
    if (Spin_Density_Map::Map_Written(p, n)) {
      Run_IO::Write_Screen_Line(" => Generating binary file with calculated spin density ...");
      Spin_Density_Map::Write_Spin_Density_Map(p, n, offset, Phase(n).Nat);
    }
    if (Phase(n).Jdi != 0 && p == 1) Viewer_Files::Write_Atm_File(n, offset);
  }
}

void Copy_Cif_Figures() {
  auto& f = Cif_Files::Figures;
  for (int p = 1; p <= Run_Dimensions::NPATT && p <= Engine_Limits::Max_Patterns; ++p) {
    const auto& s = Reliability_Factors::Pattern_Statistics[std::size_t(p)];
    f.Pattern[std::size_t(p)] = {s.Rp, s.Rwp, s.Rexp, s.Rp_Conv, s.Rwp_Conv, s.Rexp_Conv, s.Chi2, s.Chi2_B};
    for (int n = 1; n <= Job.Nph; ++n) {
      const auto& v = Cycle_Results::Phase_Volume_Stats(n, p);
      f.Volume[std::size_t(n)][std::size_t(p)] = {v[0], v[1]};
    }
  }
}

void Write_Cif_Family() {
  const int rpa = Job.Rpa;
  if ((rpa != -5 && rpa != -4 && rpa != -1) || Phase(1).Mag_Only) return;
  Copy_Cif_Figures();
  Scene_Files::Write_Vesta_File();
  const int npatt = Run_Dimensions::NPATT;
  auto data_name = [](int p) { return std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(p))); };
  const bool by_job = rpa == -1;
  if (Job.Cry != 0) {
    Cif_Files::Write_Full_Cif(Stem() + ".cif", Job.Nph, 1);
  } else if (npatt == 1) {
    Cif_Files::Write_Full_Cif((by_job ? Stem() : data_name(1)) + ".cif", Job.Nph, 1);
    if (!Engine_State::Pattern(1).Integrated_Pattern) Cif_Files::Write_Profile_Cif(data_name(1) + "_prof.cif", 1);
  } else {
    for (int p = 1; p <= npatt; ++p) {
      const std::string name = (by_job ? Stem() : data_name(p)) + "_" + std::to_string(p) + ".cif";
      if (!Engine_State::Pattern(p).Integrated_Pattern) Cif_Files::Write_Profile_Cif(data_name(p) + "_prof.cif", p);
      Cif_Files::Write_Full_Cif(name, Job.Nph, p);
    }
  }
}

}  // namespace End_Of_Run

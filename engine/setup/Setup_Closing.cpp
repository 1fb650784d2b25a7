// The closing checks of the set-up of a job that runs as a refinement or a search, and the
// choice of the calculation mode of every pattern: the contract with the profile pass of the
// cycles (1 and 5 its fast routines, 10 and above its pseudo-Voigt ones, others the general).
#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "engine/setup/Setup_Phase_Stages.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Calculation_Modes.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"
#include "platform/format.h"
#include "platform/units.h"
#include "scattering/QZTV_Element_Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Setup_Run {

using namespace Run_Dimensions;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Format;

const std::array<std::string_view, 19> Calculation_Mode_Names = {
    "CM_GENERAL     ", "CM_NEUTRONS_N  ", "CM_NEUTRONS_NM ", "CM_NEUTRONS_MIC", "CM_NEUTRONS_RB ",
    "CM_XRAYS       ", "CM_XRAYS_MIC   ", "CM_XRAYS_RB    ", "CM_PROFILEMATCH", "CM_GENERAL     ",
    "CM_PSEUDO_VOIGT", "PV_NEUTRONS_N  ", "PV_NEUTRONS_NM ", "PV_NEUTRONS_MIC", "PV_NEUTRONS_RB ",
    "PV_XRAYS       ", "PV_XRAYS_MIC   ", "PV_XRAYS_RB    ", "PV_PROFILEMATCH"};

std::array<int, Engine_Limits::NPHT> Phase_Class{};

namespace {

// Every refined parameter must drive some slot, or the normal matrix has an empty row and
// column.  All the slots are walked once and the numbers they carry marked.
void Hole_Check() {
  const int n = Job.N_Refined_Par;
  std::vector<bool> driven(std::size_t(std::max(n, 0)) + 1, false);
  const auto mark = [&](int code) {
    if (code >= 1 && code <= n) driven[std::size_t(code)] = true;
  };
  for (int p = 1; p <= NPATT; ++p)
    for (int code : Pattern(p).Global.Lcode) mark(code);
  for (int p = 1; p <= NPATT; ++p)
    for (int ph = 1; ph <= Job.Nph; ++ph)
      for (int code : Phase_Pattern(ph, p).Slots.Lcode) mark(code);
  int atoms = 0;
  for (int ph = 1; ph <= Job.Nph; ++ph) atoms += Phase(ph).Nat;
  for (int a = 1; a <= atoms; ++a)
    for (int code : Atom(a).Slots.Lcode) mark(code);
  for (int ph = 1; ph <= Job.Nph; ++ph) {
    const auto& phase = Phase(ph);
    for (int v = 0; v < phase.Nvk; ++v)
      for (int code : phase.Kvec_Lcode[std::size_t(v)]) mark(code);
    if (phase.Domain_Set_Index > 0) {
      const auto& set = Engine_State::Magnetic_Domain_Sets(phase.Domain_Set_Index);
      for (int d = 0; d < set.N_Dom; ++d)
        for (float code : set.Pop_Lcode[std::size_t(d)])
          if (code == std::round(code)) mark(int(code));
    }
  }
  bool hole = false;
  for (int k = 1; k <= n; ++k) {
    if (driven[std::size_t(k)]) continue;
    Run_IO::Write_Message_Value(" => Hole in the matrix!, missing element:", k, 0.0f, 1);
    Out(Format("(A,I3,A)", " => Hole in the matrix!, element ", k, "in the Normal matrix is missing"));
    hole = true;
  }
  if (!hole) return;
  // The count of refined parameters promised numbers that no codeword carries: the user's
  // mistake is in that count or in the codewords.  The place is the count's line; a line of
  // codewords left out higher up (an atom's, a value line's) gives the same holes, and the
  // message says so.
  const std::string cause =
      " => No codeword carries the number(s) above: the number of refined parameters is too large, or a line of"
      " codewords is missing or out of place (every atom line and value line is followed by its codewords)";
  Run_IO::Write_Screen_Line(cause);
  Out(cause);
  Run_IO::Write_Control_File_Place(Control_File::Refined_Count_Line);
  Stop(" Hole(s) in the Normal Matrix ");
}

// A point without counts would weigh infinitely: it is kept with a negligible weight.
void Repair_Zero_Counts() {
  for (int p = 1; p <= NPATT; ++p) {
    if (Pattern(p).Integrated_Pattern) continue;
    const int points = Pattern(p).NPTS;
    if (points < 1) continue;
    // The pattern's column is contiguous: the rare point to repair is sought along it a block
    // at a time, by a test without branches, and only a block that holds one is walked.
    const float* const variance = &VAR(1, p);
    constexpr int Block = 256;
    for (int first = 1; first <= points; first += Block) {
      const int last = std::min(points, first + Block - 1);
      bool any = false;
      for (int i = first; i <= last; ++i) any |= !(variance[i - 1] > 1.0e-6f);
      if (!any) continue;
      for (int i = first; i <= last; ++i) {
        if (variance[i - 1] > 1.0e-6f) continue;
        Out(Format("(A,I7,A,F14.4,A)", " => Zero counts at step no.", i, " at 2theta/TOF/E(KeV): ", TXV(i, p),
                   "  Intensity fixed to 1.0 and variance to 1E6"));
        Y(i, p) = 1.0f;
        VAR(i, p) = 1.0e6f;
      }
    }
  }
}

bool Is_Magnetic_Atom(int n) {
  const int m = Atom(n).Mag;
  return m == 1 || m == 3;
}

// A phase whose simulated flipping ratios are off by more than half is rescaled before the
// first cycle: through its moments when its scale is fixed, else through its scale factors.
void Rescale_Phase(int ph, int p, float x) {
  auto& phase = Phase(ph);
  auto& pp = Phase_Pattern(ph, p);
  if (pp.Slots.Lcode[0] == 0 && Job.N_Refined_Par != 0) {
    const float root = std::sqrt(x);
    const int first = Setup_Phase::First_Atom_Offset(ph);
    for (int n = first + 1; n <= first + phase.Nat; ++n) {
      if (!Is_Magnetic_Atom(n)) continue;
      auto& slots = Atom(n).Slots;
      if (phase.Jbt == 1 || phase.Jbt == 10) {
        for (int s = 6; s <= 11; ++s)
          if (slots.Lcode[std::size_t(s - 1)] != 0) slots.Value[std::size_t(s - 1)] *= root;
      } else if (phase.Jbt == -1 || phase.Jbt == -10) {
        for (int s : {6, 9})
          if (slots.Lcode[std::size_t(s - 1)] != 0) slots.Value[std::size_t(s - 1)] *= root;
      }
    }
  } else if (std::abs(phase.Jbt) != 1) {
    for (int k = 1; k <= 24; ++k) {
      const int s = Setup_Phase::Scale_Factor_Slot(k);
      if (pp.Slots.Lcode[std::size_t(s - 1)] != 0) pp.Slots.Value[std::size_t(s - 1)] *= x;
    }
  }
}

void Pattern_Checks(int p) {
  int observations = 0, reflections = 0;
  for (int ph = 1; ph <= Job.Nph; ++ph) {
    observations += Phase_Pattern(ph, p).Integrated.Nobs_Phase;
    reflections += Phase_Pattern(ph, p).NREF;
  }
  if (MaxPOINT - observations - reflections <= Pattern(p).NPTS) Stop(" Too many reflections or too many points! ");

  bool intensity_file = false;
  for (int ph = 1; ph <= Job.Nph; ++ph) {
    auto& pp = Phase_Pattern(ph, p);
    if (Engine_State::Phase_Kind(Phase(ph).Jbt).profile_matching_fixed_scale) pp.Irf = 2;
    if (pp.Irf == 4 && Job.Cry != 4) intensity_file = true;
  }
  if (!intensity_file) return;
  for (int ph = 1; ph <= Job.Nph; ++ph)
    if (Phase(ph).N_Domains != 0) return;
  if (NPATT != 1 || Pattern(p).Uni == 10) return;
  std::array<float, Engine_Limits::NPHT> factors{};
  Strfac_Dispatch::Simulate_Flipping_Ratios(p, factors);
  for (int ph = 1; ph <= Job.Nph; ++ph) {
    const float x = factors[std::size_t(ph - 1)];
    if (Phase_Pattern(ph, p).Irf == 4 && std::abs(x - 1.0f) * 100.0f > 50.0f) Rescale_Phase(ph, p, x);
  }
}

// The class a phase would need on its own in the pattern.
int Class_Of_Phase(int ph, int p) {
  const auto& phase = Phase(ph);
  const auto& pp = Phase_Pattern(ph, p);
  const int jtyp = Phase_Radiation(ph, p), jbt = phase.Jbt;
  // The fast pass forms no hkl-dependent shifts: a phase with a shift model is not simple, and
  // its pattern takes a pass that shifts its peaks.
  const bool simple = phase.Str == 0 && phase.IstrainModel == 0 && phase.Size_Model == 0 && phase.ModS == 0 &&
                      (pp.Npr == 5 || pp.Npr == 12 || (pp.Npr == 7 && Pattern(p).Uni == 0));
  const bool xrays = jtyp == 0 || jtyp == 2;
  if (jbt == 4) {
    if (xrays) return 7;
    return std::abs(jtyp) == 1 || std::abs(jtyp) == 3 ? 4 : 0;
  }
  if (jbt == 0 || std::abs(jbt) == 2 || std::abs(jbt) == 3) {
    if (xrays) return simple ? 5 : 6;
    if (jtyp == 1 || jtyp == 3) return simple ? 1 : 3;
    return 0;
  }
  return std::abs(jbt) == 1 ? 2 : 0;
}

}  // namespace

void Closing_Checks() {
  if (std::abs(Job.Cry) < 2) {
    Engine_State::Phase_Cycle_Work.fill(0.0f);
    Hole_Check();
    if (Job.Cry == 0) Repair_Zero_Counts();
  }
  for (int p = 1; p <= NPATT; ++p) Pattern_Checks(p);
  if (Job.Sym == 1) platform::Close_Unit(Sym_Unit);
  QZTV_Element_Tables::Free_Element_Table();
  QZTV_Element_Tables::Free_Anomalous_Table();
  QZTV_Element_Tables::Free_Magnetic_Form_Tables();
  QZTV_Element_Tables::Free_Xray_Form_Table();
}

void Choose_Calculation_Modes() {
  Out("");
  Phase_Class.fill(0);
  Engine_State::Calculation_Mode.fill(0);
  if (!Job.Opt) {
    Out(" => No optimization for routine tasks");
    return;
  }
  for (int p = 1; p <= NPATT; ++p) {
    bool all_tch = true, all_1 = true, all_5 = true, any = false;
    for (int ph = 1; ph <= Job.Nph; ++ph) {
      if (!Phase_Contributes(ph, p)) continue;
      any = true;
      if (!Engine_State::Profile_Kind(Phase_Pattern(ph, p).Npr).thompson_cox_hastings) all_tch = false;
      const int c = Class_Of_Phase(ph, p);
      Phase_Class[std::size_t(ph - 1)] = c;
      all_1 = all_1 && c == 1;
      all_5 = all_5 && c == 5;
    }
    int mode = all_tch ? 10 : 0;
    if (any && all_1) mode += 1;
    else if (any && all_5) mode += 5;
    Engine_State::Calculation_Mode[std::size_t(p - 1)] = mode;
  }
  Out(" => Optimizations for routine tasks applied:");
  for (int p = 1; p <= NPATT; ++p)
    Out(Format("(A,I3,2X,A)", " => Calculation mode for patter#: ", p,
               std::string(Calculation_Mode_Names[std::size_t(Engine_State::Calculation_Mode[std::size_t(p - 1)])])));
  Out("");
}

}  // namespace Setup_Run

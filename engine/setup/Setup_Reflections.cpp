// The last set-up of a phase, pattern by pattern: its current widths and metric, its
// reflections (generated, read from a list, or the observations of an intensity file), the
// calculation range, the scattering factors, the orbital magnetic form factors, the
// reflection list and the multiplicity in the Lorentz factor.
#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/orbital/Orbital_Models.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/scattering/Species_Scattering.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Phase_Stages.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Setup_Run {

using namespace Run_Dimensions;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Format;

bool Phase_Contributes(int phase, int pattern) {
  return NPATT == 1 || Phase_Pattern(phase, pattern).Phase_Contrib == 1;
}

int Phase_Radiation(int phase, int pattern) {
  return NPATT == 1 ? Pattern(1).Job : Phase_Pattern(phase, pattern).Jtyp;
}

void Fit_Calculation_Range(int p) {
  auto& pt = Pattern(p);
  float lo = pt.Thmin, hi = pt.Thmax;
  if (pt.Nex > 0) {
    const auto& first = pt.Excluded_Regions[0];
    const auto& last = pt.Excluded_Regions[std::size_t(pt.Nex - 1)];
    if (first[0] <= lo && first[1] > lo) lo = first[1];
    if (last[0] < hi && last[1] >= hi) hi = last[0];
  }
  if (0.01f * pt.Thmax > pt.Plot_High - pt.Plot_Low) {
    pt.Plot_Low = lo;
    pt.Plot_High = hi;
  }
  if (pt.Plot_Low <= 0.0f || pt.Plot_Low < lo) pt.Plot_Low = lo;
  if (pt.Plot_High <= 0.0f || pt.Plot_High > hi) pt.Plot_High = hi;
}

int Line_Index_Of_Wavelength(float lambda) {
  const float x = lambda + 0.1f;
  if (x > 2.28962f) return 1;
  if (x > 1.93597f) return 2;
  if (x > 1.54051f) return 3;
  if (x > 0.70926f) return 4;
  return 5;
}

namespace {

// The phase's widths, profile terms and cell of the pattern become the pattern's current ones.
void Load_Current_Widths(int j, int i) {
  auto& pt = Pattern(i);
  auto& pp = Phase_Pattern(j, i);
  const auto& v = pp.Slots.Value;
  pt.U_w = {v[2], v[2]};
  pt.V_w = {v[3], v[3]};
  pt.W_w = {v[4], v[4]};
  if (pt.Ratio_Negative != 0) {
    pt.U_w[1] = v[42];
    pt.V_w[1] = v[43];
    pt.W_w[1] = v[44];
  }
  if (Engine_State::Profile_Kind(pp.Npr).thompson_cox_hastings) {
    pt.X_c = v[14];
    pt.Y_c = v[15];
  }
  // A, B, C on the diagonal; F, E, D at (1,2), (1,3), (2,3).
  auto& G = Job.Reflection_Metric;
  G = {};
  G[0][0] = v[5];
  G[1][1] = v[6];
  G[2][2] = v[7];
  G[1][2] = v[8];
  G[0][2] = v[9];
  G[0][1] = v[10];
  pp.Phase_Cell_Volume = pp.Phase_Pattern_Volume;
}

// A simulation takes the header of its intensity file from the single-crystal lines of the
// control file, so that the calculated file can carry it.
void Simulation_Header(int j, int i) {
  const auto& pt1 = Pattern(1);
  auto& pp = Phase_Pattern(j, i);
  auto& data = pp.Integrated;
  data.Lambda = pt1.Sxtal_Lambda;
  data.Itypdata = pt1.itypd;
  pp.iPow = pt1.ipow;
  data.polarp = Job.Polarp;
  data.polarm = Job.Polarm;
  data.UB_mat = pt1.UB_Given ? 1 : 0;
  if (pt1.UB_Given) Phase(j).Phase_UB_Matrix = pt1.UB_matrix;
}

void Read_Or_Generate(int j, int i) {
  const auto& pt = Pattern(i);
  const int irf = Phase_Pattern(j, i).Irf;
  // Only a list generated here is made again by the cycles (the generator notes its window).
  Phase_Pattern(j, i).Generated_Window = {};
  const bool refined = pt.Pattern_Flag == 1;
  if (Job.Cry == 4) {
    Simulation_Header(j, i);
    const auto& data = Phase_Pattern(j, i).Integrated;
    const bool flipping = data.Itypdata == 2 && data.UB_mat == 1;
    Integrated_Intensities::Generate_Integrated_Reflections(MaxREFLX, j, flipping ? &Phase(j).Phase_UB_Matrix : nullptr);
  } else if (irf == 0 || irf == -1) {
    if (!refined) return;
    Run_IO::Write_Message_Value("Generating reflections for pattern: ", i, 0.0f, 1);
    Run_IO::Write_Message_Value("                      Phase number: ", j, 0.0f, 1);
    Reflection_Input::Generate_Reflections(i, MaxREFLX, j);
  } else if (std::abs(irf) == 2 || std::abs(irf) == 3 || irf == 1) {
    if (!refined) return;
    Run_IO::Write_Message_Value(" Reading reflections for pattern: ", i, 0.0f, 1);
    Run_IO::Write_Message_Value("                    Phase number: ", j, 0.0f, 1);
    Reflection_Input::Read_Reflection_File(i, MaxREFLX, j);
  } else if (std::abs(irf) == 4) {
    if (pt.Uni == 10)
      Laue_Data::Read_Laue_Intensities(i, j);
    else
      Integrated_Intensities::Read_Integrated_Intensities(i, j);
  } else {
    Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,I0,A,I0)", " => Irf = ", irf, " of phase ", j, " in pattern ", i));
    Run_IO::Write_Control_File_Place(Control_File::Irf_Line(j, i));
    Stop(" Illegal IRF value ");
  }
}

bool Is_Orbital_Model(const std::string& typ) {
  for (const char* m : {"MULT", "DIPO", "QUAD", "HXAP", "DISP", "MPOL"})
    if (typ == m) return true;
  return false;
}

// The form factor of every atom with a model of its magnetisation density, at
// sin(theta)/lambda = 0.01 to 1.00: the model as the job starts from.  The direction-dependent
// models are taken along the atom's local z axis.
void Orbital_Form_Factor_Tables(int j, int i) {
  const int first = Setup_Phase::First_Atom_Offset(j);
  for (int n = first + 1; n <= first + Phase(j).Nat; ++n) {
    const std::string typ(QZTV_Strings::Trim(Atom(n).Typ));
    if (!Is_Orbital_Model(typ)) continue;
    Out("");
    Out(" => Initial magnetic form-factor for atom: " + QZTV_Strings::Padded(Atom(n).Atom_Label, 6) + "  " +
        QZTV_Strings::Padded(typ, 4));
    Out("    100 values starting at sinTheta/Lambda=0.01 and ending at sinTheta/Lambda=1.00 (step=0.01): ");
    Out("");
    std::array<float, 100> f{};
    for (int k = 1; k <= 100; ++k) {
      const float s = 0.01f * float(k), s2 = s * s;
      float value = 0.0f, second = 0.0f;
      if (typ == "MPOL") {
        const int species = std::abs(Engine_State::Atom_Species(n)[std::size_t(i - 1)][1]);
        Orbital_Models::Radial_Integrals_Exp(i, species, n, s2, value, second);
      } else {
        Orbital_Models::Orbital_Model_Form_Factor(i, n, s2, {0.0f, 0.0f, 1.0f}, value, second);
      }
      f[std::size_t(k - 1)] = value;
    }
    for (int row = 0; row < 10; ++row) {
      std::array<float, 10> ten{};
      for (int c = 0; c < 10; ++c) ten[std::size_t(c)] = f[std::size_t(row * 10 + c)];
      Out(Format("(10F12.5)", ten));
    }
  }
}

}  // namespace

void Write_Reflection_List(int j, int i) {
  const bool tch = Engine_State::Profile_Kind(Phase_Pattern(j, i).Npr).thompson_cox_hastings, vectors = Phase(j).Nvk != 0;
  const char* header =
      tch ? (vectors ? "1No.  Code    H   K   L  IVK    Mult     Hw     2theta/TOF       L-factor       HwL       HwG     ETA "
                     : "1No.  Code    H   K   L   Mult      Hw    2theta/TOF       L-factor       HWL       HWG     ETA ")
          : (vectors ? "(1No.  Code    H   K   L  IVK    Mult      Hw      2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta"
                     : "1No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta");
  const int first = Reflection_Input::First_Row(i, j), count = Phase_Pattern(j, i).NREF;
  for (int line = 0; line < count; ++line) {
    if (line % 60 == 0) {
      Out(header);
      Out("");
    }
    const int n = first + line;
    const auto [h, k, l, code, packed_phase] = Reflection_Input::Decode_Irefs(IREFS(n, i));
    if (tch && vectors)
      Out(Format("(1X,2I4,3X,3I4,I5,I6,2F12.3,F14.4,3F8.3)", n, code, h, k, l, IHKL(n, i), MLT(n, i), REFS(n, 1, i),
                 REFS(n, 2, i), REFS(n, 3, i), HALFL(n, i), HALFG(n, i), GAM(n, i)));
    else if (tch)
      Out(Format("(1X,2I4,3X,3I4,I6,2F12.3,F14.4,3F8.3)", n, code, h, k, l, MLT(n, i), REFS(n, 1, i), REFS(n, 2, i),
                 REFS(n, 3, i), HALFL(n, i), HALFG(n, i), GAM(n, i)));
    else if (vectors)
      Out(Format("(1X,2I4,3X,3I4,I6,I5,2F12.3,4F14.4)", n, code, h, k, l, IHKL(n, i), MLT(n, i), REFS(n, 1, i),
                 REFS(n, 2, i), REFS(n, 3, i), REFS(n, 4, i), REFS(n, 5, i), REFS(n, 6, i)));
    else
      Out(Format("(1X,2I4,3X,3I4,I6,2F12.3,4F14.4)", n, code, h, k, l, MLT(n, i), REFS(n, 1, i), REFS(n, 2, i),
                 REFS(n, 3, i), REFS(n, 4, i), REFS(n, 5, i), REFS(n, 6, i)));
  }
}

namespace {

// The margin beyond the end over which phase j of pattern i is to be generated again: the
// margin the set-up gives the widths the cycles have reached, where the window it gives is not
// the one generated (0: none).  A rerun from the values reached generates its list so: a run
// that started from other widths ends with the reflections of that rerun.  Only a 2theta
// pattern's margin depends on the widths.
Reflection_Input::Generation_Ends Reached_Ends(int j, int i) {
  Reflection_Input::Generation_Ends ends;
  ends.listed = false;
  const auto& pt = Pattern(i);
  const auto& pp = Phase_Pattern(j, i);
  const auto window = pp.Generated_Window;
  if (pt.Uni != 0 || !(window[1] > 0.0f)) return ends;
  Load_Current_Widths(j, i);
  const float margin = Reflection_Input::Generation_Margin(i, j);
  if (!std::isfinite(margin) || !(margin > 0.0f)) return ends;
  if (std::fabs(Reflection_Input::Generated_Two_Theta_End(i, j, margin) - window[1]) > 1.0e-4f) ends.high = margin;
  return ends;
}

// A reflection's identity across lists: its code (indices, wavelength, phase) and its vector.
std::pair<int, int> Row_Key(int pattern, int n) { return {IREFS(n, pattern), IHKL(n, pattern)}; }

// Phase j of pattern i generated again over `ends`, its earlier rows in `before`.  Each new row
// that was a row before takes that row's state (of equal code and vector, the nearest in
// position); a row the new window does not hold is dropped.  True when rows were added or
// dropped.
bool Generate_Again(int j, int i, const Reflection_Input::Generation_Ends& ends,
                    const std::vector<Reflection_Input::Row_Values>& before) {
  Load_Current_Widths(j, i);
  Reflection_Input::Generate_Reflections(i, MaxREFLX, j, ends);
  auto& pp = Phase_Pattern(j, i);
  const int first = Reflection_Input::First_Row(i, j);
  std::map<std::pair<int, int>, std::vector<std::size_t>> by_key;
  for (std::size_t k = 0; k < before.size(); ++k) by_key[{before[k].irefs, before[k].ihkl}].push_back(k);
  // The new list: the rows it had, each with its state, in the order they had (a rerun orders
  // them at its starting positions, which are the positions reached), and the new rows put
  // among them by position.
  std::vector<char> taken(before.size(), 0);
  std::vector<Reflection_Input::Row_Values> fresh;
  for (int n = first; n < first + pp.NREF; ++n) {
    int best = -1;
    if (const auto found = by_key.find(Row_Key(i, n)); found != by_key.end())
      for (const std::size_t k : found->second) {
        if (taken[k]) continue;
        if (best < 0 ||
            std::fabs(before[k].refs[1] - REFS(n, 2, i)) < std::fabs(before[std::size_t(best)].refs[1] - REFS(n, 2, i)))
          best = int(k);
      }
    if (best >= 0) {
      taken[std::size_t(best)] = 1;
      continue;
    }
    // A new row: its Lorentz factor times its multiplicity, as the set-up leaves every row.
    REFS(n, 3, i) *= float(MLT(n, i));
    fresh.push_back(Reflection_Input::Take_Row(i, n));
  }
  const int added = int(fresh.size());
  int dropped = 0;
  std::size_t next = 0;  // fresh is in order of position, as the generator sorted it
  int n = first;
  const auto put = [&](const Reflection_Input::Row_Values& row) {
    if (n > MaxREFLX) Stop(" Too many reflections ");
    Reflection_Input::Put_Row(i, n++, row);
  };
  for (std::size_t k = 0; k < before.size(); ++k) {
    if (!taken[k]) {
      ++dropped;
      continue;
    }
    for (; next < fresh.size() && Reflection_Input::Position_Before(fresh[next].refs[1], before[k].refs[1]); ++next)
      put(fresh[next]);
    put(before[k]);
  }
  for (; next < fresh.size(); ++next) put(fresh[next]);
  pp.NREF = n - first;
  if (added == 0 && dropped == 0) return false;
  const std::string line = platform::Format(
      "(A,I0,A,I0,A,F0.3,A,F0.3,A,I0,A,I0,A,I0,A)", " => Phase ", j, " in pattern ", i,
      ": reflections generated again from the widths reached, 2theta ", pp.Generated_Window[0], " to ",
      pp.Generated_Window[1], " (", added, " more, ", dropped, " fewer, ", pp.NREF, " in all)");
  Run_IO::Write_Screen_Line(line);
  Out(line);
  return true;
}

}  // namespace

std::vector<char> Fit_Generated_Reflections() {
  std::vector<char> changed(std::size_t(std::max(NPATT, 0)) + 1, 0);
  if (Job.Cry != 0) return changed;
  for (int i = 1; i <= NPATT; ++i) {
    const auto& pt = Pattern(i);
    if (pt.Pattern_Flag == 0 || pt.Integrated_Pattern) continue;
    std::vector<Reflection_Input::Generation_Ends> ends(std::size_t(Job.Nph) + 1);
    bool any = false;
    for (int j = 1; j <= Job.Nph; ++j) {
      if (!Phase_Contributes(j, i)) continue;
      // A profile matching too: kept with the list of its starting widths, a start from narrow
      // peaks left out the reflections beyond the end whose tails the widths reached reach into
      // the pattern, and ended above the start from wide ones (PbSO4 neutrons from a tenth of
      // its widths 3.462, from its own 3.441; both 3.427 with the lists the widths give).  The
      // intensities of the new reflections are settled with the others at the next listing.
      ends[std::size_t(j)] = Reached_Ends(j, i);
      any = any || ends[std::size_t(j)].high > 0.0f;
    }
    if (!any) continue;
    // Every row of the pattern, by phase; the phases are then laid out again one after another,
    // as the set-up leaves them.
    int total = 0;
    for (int q = 1; q <= Job.Nph; ++q) total += Phase_Pattern(q, i).NREF;
    std::vector<Reflection_Input::Row_Values> all;
    std::vector<std::vector<Reflection_Input::Row_Values>> rows(std::size_t(Job.Nph) + 1);
    for (int n = 1; n <= total; ++n) {
      all.push_back(Reflection_Input::Take_Row(i, n));
      const int q = Reflection_Input::Decode_Irefs(all.back().irefs).phase;
      if (q < 1 || q > Job.Nph) Stop(" Reflection row of no phase ");
      rows[std::size_t(q)].push_back(all.back());
    }
    for (int q = 1; q <= Job.Nph; ++q) {
      auto& pp = Phase_Pattern(q, i);
      if (int(rows[std::size_t(q)].size()) != pp.NREF) Stop(" Reflection rows do not match their phases ");
      const auto& e = ends[std::size_t(q)];
      if (e.high > 0.0f) {
        if (Generate_Again(q, i, e, rows[std::size_t(q)])) changed[std::size_t(i)] = 1;
        continue;
      }
      const int first = Reflection_Input::First_Row(i, q);
      for (std::size_t k = 0; k < rows[std::size_t(q)].size(); ++k)
        Reflection_Input::Put_Row(i, first + int(k), rows[std::size_t(q)][k]);
    }
    // The same reflections: their rows as they were, in their order (a list generated again is
    // ordered by the positions the cycles have moved them to).
    if (!changed[std::size_t(i)])
      for (int n = 1; n <= total; ++n) Reflection_Input::Put_Row(i, n, all[std::size_t(n - 1)]);
  }
  return changed;
}

void Phase_Reflections_Stage(int j) {
  const auto& ph = Phase(j);
  for (int i = 1; i <= NPATT; ++i) {
    if (!Phase_Contributes(j, i)) continue;
    const auto& pt = Pattern(i);
    const auto& pp = Phase_Pattern(j, i);
    Load_Current_Widths(j, i);
    Read_Or_Generate(j, i);
    Fit_Calculation_Range(i);

    const int radiation = std::abs(Phase_Radiation(j, i));
    int line = pt.Anomalous_Column;
    float lambda = pt.Lambda1;
    if ((radiation == 0 || radiation == 2 || radiation == 4) && std::abs(pp.Irf) == 4) {
      line = Line_Index_Of_Wavelength(pp.Integrated.Lambda);
      lambda = pp.Integrated.Lambda;
    }
    line = std::min(line, 5);
    const int kind = std::abs(ph.Jbt);
    if ((kind != 2 && kind != 3) || (kind == 2 && ph.Nat != 0))
      Species_Scattering::Set_Scattering_Factors(i, j, ph.Nat, std::abs(Job.Nsc[std::size_t(i - 1)]), line, radiation,
                                                 lambda);

    Orbital_Form_Factor_Tables(j, i);
    if (Job.Ls1[std::size_t(i - 1)] == 1) Write_Reflection_List(j, i);
    const int first = Reflection_Input::First_Row(i, j);
    for (int n = first; n < first + pp.NREF; ++n) REFS(n, 3, i) *= float(MLT(n, i));
  }
}

}  // namespace Setup_Run

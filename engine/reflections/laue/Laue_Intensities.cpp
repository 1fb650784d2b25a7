// F^2 of the reflections of a Laue pattern and the observations in the normal equations.
#include "engine/reflections/laue/Laue_Intensities.h"

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Normal_Equations_Update.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "platform/format.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Laue_Intensities {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using Laue_Data::Laue;
namespace SF = Structure_Factors;
namespace SD = Strfac_Dispatch;

namespace {

// The moment member of a phase (helix, basis functions or magnetic matrices), evaluated for
// the reflection's own propagation vector.
SD::Magnetic_Member Moment_Member(int phase, int kvec, bool consult_hel) {
  return [member = SD::Moment_Member(phase, consult_hel), kvec](SF::Strfac_Arguments& a, const SF::Magnetic_Options& o,
                                                                  float& nuclear) {
    SF::Magnetic_Options opt = o;
    opt.Kvec_Number = kvec;
    member(a, opt, nuclear);
  };
}

// The refined-parameter number of the scale of data set `set` (the file an observation came
// from) of phase q in pattern p, 0 when it is not refined.
int Data_Set_Scale_Code(int p, int q, int set) {
  const int slot = Integrated_Intensities::Scale_Slot_Table[std::size_t(std::clamp(set, 0, 24))];
  return Phase_Pattern(q, p).Slots.Lcode[std::size_t(slot - 1)];
}
// Its multiplier, which the derivative by the scale carries to the parameter.
float Data_Set_Scale_Mult(int p, int q, int set) {
  const int slot = Integrated_Intensities::Scale_Slot_Table[std::size_t(std::clamp(set, 0, 24))];
  return Phase_Pattern(q, p).Slots.Mult[std::size_t(slot - 1)];
}

// The group an observation belongs to: the calculated intensities summed since the last
// observation that closed or dropped one, and their derivatives D(1..nref).
struct Group {
  float S = 0.0f;
  std::vector<float> D;
  explicit Group(int nref) : D(std::size_t(std::max(nref, 0)) + 1, 0.0f) {}
  void Clear() {
    S = 0.0f;
    std::fill(D.begin(), D.end(), 0.0f);
  }
};

// Observed and calculated intensities of the groups that a phase fits, for its scale ratio.
struct Ratio_Sums {
  float observed = 0.0f, calculated = 0.0f;
};

// Observation i of phase q ends its group when it is observed at nRMub sigma or above: the
// group goes into the normal equations with the weight factor `factor` over its variance, or
// into the ratio sums; an observation below the threshold drops the group, unless its
// intensity is negative: then the group goes on to the next observation, which carries it.
void Close_Group(int p, int q, int i, float factor, int nref, Group& g, Ratio_Sums* ratio) {
  const float Fobs = FOBS(i, p);
  if (Fobs >= Phase_Pattern(q, p).RMu[1] * SIGM(i, p)) {
    if (ratio != nullptr) {
      if (ICOD(i, p) != 0) {
        ratio->observed += Fobs;
        ratio->calculated += g.S;
      }
    } else {
      float u = 1.0f;
      const float v = Laue_Data::Intensity_Variance(p, q, i, Fobs, g.S, 0.01f, u);
      if (nref > 0) Run_Dimensions::Watch_Observation_Row(p, i, &g.D[1], nref);
      SD::Add_To_Normal_Equations(g.D, Fobs - g.S, u * factor / v, nref);
    }
    g.Clear();
  } else if (Fobs >= 0.0f) {
    g.Clear();
  }
}

void Clear_Deriv(int nref) {
  for (int n = 1; n <= nref; ++n) DERIV(n) = 0.0f;
}

// The pass of phases with crystal twin domains, observation by observation: F^2 from the
// observation's own indices and the cell's metric, the scale Scale1 times the fraction of its
// domain (a phase without domains takes the scale of the observation's data set), the
// single-crystal extinction and no pattern weight.  Without derivatives (ratios given) it
// gives each phase's ratio of observed to calculated intensities instead.
void Twin_Domain_Pass(int p, int nref, std::array<float, Engine_Limits::NPHT>* ratios) {
  if (ratios != nullptr) nref = 0;
  const int top = Laue_Data::Observation_Top(), bottom = Laue_Data::Observation_Bottom(p);
  Group g(nref);
  int first_atom = 0;
  for (int q = 1; q <= Job.Nph; first_atom += Phase(q).Nat, ++q) {
    const auto& pp = Phase_Pattern(q, p);
    if (std::abs(pp.Irf) != 4 && Job.Cry != 4) continue;
    const int nd = Phase(q).N_Domains;
    Ratio_Sums sums;
    g.Clear();
    for (int i = top; i >= bottom; --i) {
      if (Laue_Data::Observation_Phase(p, i) != q) continue;
      Clear_Deriv(nref);
      const int d = std::abs(ICOD(i, p));
      float F2 = 0.0f, I = 0.0f;
      if (d == 0) {
        CORR(i, p) = 1.0f;
      } else {
        if (nd > 0 && d > nd)
          Run_IO::Stop_With_Message(platform::Format("(A,I0,A,I0,A,I0,A,I3)", " => Domain number ", d, " of observation ",
                                                     MaxREFLX - i + 1, " outside 1 to ", nd, " -> Pattern#", p),
                                    1);
        const SD::Reflection_Vector rv = SD::Integrated_Reflection_Vector(i, p, q);
        SF::Strfac_Arguments a = SD::Integrated_Arguments(p, i, q, first_atom, rv);
        float magnetic = 0.0f;
        Intensity_Of_Reflection(a, rv.hkl, IHKL(i, p), magnetic);
        F2 = a.F2;
        FF(i, p) = F2;  // the extinction reads it
        const float scale = Integrated_Intensities::Observation_Scale(p, q, nd > 0 ? d : IWW(i, p));
        const float lambda = pp.Jtyp == -1 ? REFS(i, 5, p) : pp.Integrated.Lambda;
        Integrated_Intensities::Sxtal_Extinction_Factor(p, i, q, rv.H, rv.S2, lambda, nref);
        for (int n = 1; n <= nref; ++n) DERIV(n) *= scale;
        if (nd > 0) {
          SD::Twin_Domain_Scale_Derivatives(q, p, d, F2, nref);
        } else {
          const int qs = Data_Set_Scale_Code(p, q, IWW(i, p));
          if (qs >= 1 && qs <= nref) DERIV(qs) = Data_Set_Scale_Mult(p, q, IWW(i, p)) * F2;
        }
        for (int n = 1; n <= nref; ++n) g.D[std::size_t(n)] += DERIV(n) * CORR(i, p);
        I = scale * F2 * CORR(i, p);
      }
      g.S += I;
      FF(i, p) = F2;
      Close_Group(p, q, i, pp.RMu[0], nref, g, ratios != nullptr ? &sums : nullptr);
    }
    if (ratios != nullptr) (*ratios)[std::size_t(q - 1)] = sums.calculated > 0.0f ? sums.observed / sums.calculated : 0.0f;
  }
  if (Job.Ext_Warning_Flag) Run_IO::Write_Screen_Line(Job.Ext_Warning_Text);
}

}  // namespace

void Intensity_Of_Reflection(SF::Strfac_Arguments& args, const std::array<int, 3>& hkl, int kvec, float& magnetic,
                             bool store_tail) {
  auto& st = SD::Dispatch_State;
  st.Domain_Kind = 'N';
  const int p = args.Phase;
  const auto& ph = Phase(p);
  const bool derivatives = SF::Derivatives_Wanted(p);
  const auto* S = SD::Domain_Set_Of(p);
  SF::Strfac_Arguments a = args;
  a.F2 = 0.0f;
  float f2 = 0.0f;
  bool has_magnetic = false;
  magnetic = 0.0f;
  auto magnetic_part = [&] {
    has_magnetic = true;
    magnetic = SD::Magnetic_Procedure(st, Moment_Member(p, kvec, true), a, true, derivatives);
    return magnetic;
  };
  switch (Engine_State::Phase_Kind(ph.Jbt).structure_factor) {
    case Engine_State::Strfac_Member::Nuclear:
      SF::Nuclear_Strfac(a);
      f2 = a.F2;
      break;
    case Engine_State::Strfac_Member::Rigid_Body:
      Rigid_Bodies::Rigid_Body_Strfac(a);
      f2 = a.F2;
      break;
    case Engine_State::Strfac_Member::Symmetry_Modes:
    case Engine_State::Strfac_Member::Magnetic_Modes:
      SF::Symmetry_Mode_Strfac(a);
      f2 = a.F2;
      break;
    case Engine_State::Strfac_Member::Conical_Spiral:
      SF::Conical_Strfac(a, hkl, kvec);
      f2 = magnetic = a.F2;
      has_magnetic = true;
      break;
    case Engine_State::Strfac_Member::Magnetic_Moments:
      f2 = magnetic_part();
      break;
    case Engine_State::Strfac_Member::Crystal_And_Magnetic:
      if (kvec != 0) {
        f2 = magnetic_part();
        break;
      }
      {
        SF::Strfac_Arguments n = a;
        SF::Nuclear_Strfac(n);
        f2 = n.F2;
      }
      if (SD::Main_Reflection_Is_Magnetic(p)) {
        // Crystal and magnetic cells alike: the domains with their populations (not refined
        // here), no -k term.
        float unused = 0.0f;
        magnetic = SD::Domain_Or_Single(st, S, Moment_Member(p, kvec, false), a, true, derivatives, unused, false);
        has_magnetic = true;
        f2 += magnetic;
      }
      break;
    // Profile matching, the codes without a row and modulated phases compute nothing here.
    case Engine_State::Strfac_Member::None:
    case Engine_State::Strfac_Member::Modulated:
      break;
  }
  if (has_magnetic && store_tail) SD::Store_Magnetic_Part(args.Reflection, args.Pattern, magnetic);
  args.F2 = f2;
  if (S != nullptr) SD::Write_Domain_Row(st, args.Pattern, p, args.H, f2);
}

void Calc_Laue_Intensities(int p, int nref) {
  for (int i = 1; i <= MaxREFLX; ++i) FF(i, p) = 0.0f;
  const float wpat = Control_File::W_PAT[std::size_t(p - 1)];
  const int top = Laue_Data::Observation_Top(), bottom = Laue_Data::Observation_Bottom(p);
  Group g(nref);
  // The magnetic part of each observation, written to the BK tail once every phase is done:
  // the list entries share index ranges with the observations.
  std::vector<std::pair<int, float>> tails;
  int first_atom = 0, c = 0;
  for (int q = 1; q <= Job.Nph; first_atom += Phase(q).Nat, ++q) {
    const auto& pp = Phase_Pattern(q, p);
    const int nlist = Laue.Nref_Laue[std::size_t(q - 1)];
    const int k = Laue.Laue_Column[std::size_t(q - 1)];
    if (pp.Phase_Contrib == 0 || nlist <= 0 || k == 0) continue;
    c = 0;
    // F^2 and its derivatives once per active list entry (a table of the phase's own, apart
    // from the overlap store of the powder profiles).
    std::vector<float> dersto(std::size_t(nlist) * std::size_t(std::max(nref, 0)), 0.0f);
    std::vector<float> mag(std::size_t(nlist), 0.0f);
    for (int j = 1; j <= nlist; ++j) {
      if (!Laue.Laue_Active[Laue.At(j, k)]) continue;
      const auto& h = Laue.Laue_Hkl[Laue.At(j, k)];
      const int kv = Laue.Laue_Kvec[Laue.At(j, k)];
      SF::Strfac_Arguments a;
      a.Pattern = p;
      a.Reflection = j;
      a.Phase = q;
      a.Nsym = Phase(q).Nsym;
      a.Nat = Phase(q).Nat;
      a.First_Atom = first_atom;
      a.Cen = Phase(q).Cen;
      a.H = {float(h[0]), float(h[1]), float(h[2])};
      if (kv >= 1 && kv <= Phase(q).Nvk)
        for (int x = 0; x < 3; ++x) a.H[std::size_t(x)] += Phase(q).Kvec_Value[std::size_t(kv - 1)][std::size_t(x)];
      const float stl = Laue.Laue_Stl[Laue.At(j, k)];
      a.S2 = stl * stl;
      Clear_Deriv(nref);
      Intensity_Of_Reflection(a, h, kv, mag[std::size_t(j - 1)], false);
      for (int n = 1; n <= nref; ++n) dersto[std::size_t(j - 1) + std::size_t(nlist) * std::size_t(n - 1)] = DERIV(n);
      Laue.Laue_F2[Laue.At(j, k)] = a.F2;
    }
    g.Clear();
    for (int i = top; i >= bottom; --i) {
      if (Laue_Data::Observation_Phase(p, i) != q) continue;
      Clear_Deriv(nref);
      const int j = int(KR(i, p));
      if (j <= 0 || j > nlist) continue;
      float F2 = 0.0f, I = 0.0f;
      if (ICOD(i, p) != 0) {
        ++c;
        // The data-set scale of the file the observation came from.
        const int set = IWW(i, p);
        const float scale = Integrated_Intensities::Observation_Scale(p, q, set);
        const float lambda = REFS(i, 5, p);
        if (c <= int(Laue.Laue_Obs_Lambda.size())) Laue.Laue_Obs_Lambda[std::size_t(c - 1)] = lambda;
        const auto& h = Laue.Laue_Hkl[Laue.At(j, k)];
        const std::array<float, 3> H{float(h[0]), float(h[1]), float(h[2])};
        const float s = Laue.Laue_Stl[Laue.At(j, k)];
        F2 = Laue.Laue_F2[Laue.At(j, k)];
        for (int n = 1; n <= nref; ++n)
          DERIV(n) = F2 < 1.0e-10f ? 0.0f : dersto[std::size_t(j - 1) + std::size_t(nlist) * std::size_t(n - 1)] / F2;
        Laue_Data::Laue_Extinction_Correction(p, i, q, H, s, lambda, F2, c);
        I = CORR(i, p) * scale * F2;
        const int qs = Data_Set_Scale_Code(p, q, set);
        if (qs >= 1 && qs <= nref) DERIV(qs) = scale < 1.0e-15f ? 0.0f : Data_Set_Scale_Mult(p, q, set) / scale;
        for (int n = 1; n <= nref; ++n) g.D[std::size_t(n)] += I * DERIV(n);
        tails.push_back({i, mag[std::size_t(j - 1)]});
      } else {
        CORR(i, p) = 1.0f;
      }
      g.S += I;
      FF(i, p) = F2;
      Close_Group(p, q, i, pp.RMu[0] * wpat, nref, g, nullptr);
    }
  }
  Laue.Nobs_Laue = c;
  for (const auto& [i, m] : tails) SD::Store_Magnetic_Part(i, p, m);
  if (Job.Ext_Warning_Flag) Run_IO::Write_Screen_Line(Job.Ext_Warning_Text);
}

void Calc_Laue_Intensities_Domains(int p, int nref) { Twin_Domain_Pass(p, nref, nullptr); }

void Estimate_Phase_Scales(int p, std::array<float, Engine_Limits::NPHT>& ratios) { Twin_Domain_Pass(p, 0, &ratios); }

}  // namespace Laue_Intensities

// F^2 of the reflections of a Laue pattern and the observations in the normal equations.
#include "engine/reflections/laue/Laue_Intensities.h"

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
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
  const auto& ph = Phase(phase);
  const int kind = consult_hel && ph.Hel == 2 ? 2 : ph.Isy == -2 ? 1 : 0;
  return [kind, kvec](SF::Strfac_Arguments& a, const SF::Magnetic_Options& o, float&) {
    SF::Magnetic_Options opt = o;
    opt.Kvec_Number = kvec;
    if (kind == 2)
      SF::Helix_Strfac(a, opt);
    else if (kind == 1)
      SF::Magnetic_Strfac_Basis(a, opt);
    else
      SF::Magnetic_Strfac(a, opt);
  };
}

const Engine_State::Magnetic_Domain_Set* Domain_Set_Of(int phase) {
  const int s = Phase(phase).Domain_Set_Index;
  if (s < 1 || s > Engine_State::Magnetic_Domain_Sets.size()) return nullptr;
  return &Engine_State::Magnetic_Domain_Sets(s);
}

}  // namespace

void Intensity_Of_Reflection(SF::Strfac_Arguments& args, const std::array<int, 3>& hkl, int kvec, float& magnetic,
                             bool store_tail) {
  auto& st = SD::Dispatch_State;
  st.Domain_Kind = 'N';
  const int p = args.Phase;
  const auto& ph = Phase(p);
  const bool derivatives = SF::Derivatives_Wanted(p);
  const auto* S = Domain_Set_Of(p);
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
  switch (ph.Jbt) {
    case 0:
      SF::Nuclear_Strfac(a);
      f2 = a.F2;
      break;
    case 4:
      Rigid_Bodies::Rigid_Body_Strfac(a);
      f2 = a.F2;
      break;
    case 6:
    case -6:
      SF::Symmetry_Mode_Strfac(a);
      f2 = a.F2;
      break;
    case 5:
    case -5:
      SF::Conical_Strfac(a, hkl, kvec);
      f2 = magnetic = a.F2;
      has_magnetic = true;
      break;
    case 1:
    case -1:
      f2 = magnetic_part();
      break;
    case 10:
    case -10:
      if (kvec != 0) {
        f2 = magnetic_part();
        break;
      }
      {
        SF::Strfac_Arguments n = a;
        SF::Nuclear_Strfac(n);
        f2 = n.F2;
      }
      if ((ph.MagMat > 0 && ph.Nvk == 0) || ph.TimeRev_Flag == 1) {
        // Crystal and magnetic cells alike: the domains with their populations, no -k term.
        float unused = 0.0f;
        const auto member = Moment_Member(p, kvec, false);
        if (S != nullptr) {
          SD::Domain_Sum_Mode mode;
          mode.Translation = true;
          mode.Population_Derivatives = false;
          mode.Derivatives = derivatives;
          magnetic = SD::Domain_Sum(st, *S, member, a, mode, unused);
        } else {
          SF::Strfac_Arguments m = a;
          member(m, {}, unused);
          magnetic = m.F2;
        }
        has_magnetic = true;
        f2 += magnetic;
      }
      break;
    default:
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
  std::vector<float> D(std::size_t(std::max(nref, 0)) + 1, 0.0f);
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
      for (int n = 1; n <= nref; ++n) DERIV(n) = 0.0f;
      Intensity_Of_Reflection(a, h, kv, mag[std::size_t(j - 1)], false);
      for (int n = 1; n <= nref; ++n) dersto[std::size_t(j - 1) + std::size_t(nlist) * std::size_t(n - 1)] = DERIV(n);
      Laue.Laue_F2[Laue.At(j, k)] = a.F2;
    }
    float S = 0.0f;
    std::fill(D.begin(), D.end(), 0.0f);
    for (int i = top; i >= bottom; --i) {
      if (Laue_Data::Observation_Phase(p, i) != q) continue;
      for (int n = 1; n <= nref; ++n) DERIV(n) = 0.0f;
      const int j = int(KR(i, p));
      if (j <= 0 || j > nlist) continue;
      float F2 = 0.0f, I = 0.0f;
      if (ICOD(i, p) != 0) {
        ++c;
        // The data-set scale of the file the observation came from.
        const int set = IWW(i, p);
        const float g = Integrated_Intensities::Observation_Scale(p, q, set);
        const float lambda = REFS(i, 5, p);
        if (c <= int(Laue.Laue_Obs_Lambda.size())) Laue.Laue_Obs_Lambda[std::size_t(c - 1)] = lambda;
        const auto& h = Laue.Laue_Hkl[Laue.At(j, k)];
        const std::array<float, 3> H{float(h[0]), float(h[1]), float(h[2])};
        const float s = Laue.Laue_Stl[Laue.At(j, k)];
        F2 = Laue.Laue_F2[Laue.At(j, k)];
        for (int n = 1; n <= nref; ++n)
          DERIV(n) = F2 < 1.0e-10f ? 0.0f : dersto[std::size_t(j - 1) + std::size_t(nlist) * std::size_t(n - 1)] / F2;
        Laue_Data::Laue_Extinction_Correction(p, i, q, H, s, lambda, F2, c);
        I = CORR(i, p) * g * F2;
        const int qs = pp.Slots.Lcode[std::size_t(Integrated_Intensities::Scale_Slot_Table[std::size_t(std::clamp(set, 0, 24))] - 1)];
        if (qs >= 1 && qs <= nref) DERIV(qs) = g < 1.0e-15f ? 0.0f : 1.0f / g;
        for (int n = 1; n <= nref; ++n) D[std::size_t(n)] += I * DERIV(n);
        tails.push_back({i, mag[std::size_t(j - 1)]});
      } else {
        CORR(i, p) = 1.0f;
      }
      S += I;
      FF(i, p) = F2;
      const float Fobs = FOBS(i, p), sigma = SIGM(i, p);
      if (Fobs >= pp.RMu[1] * sigma) {
        const float r = Fobs - S;
        float u = 1.0f;
        const float v = Laue_Data::Laue_Variance(p, q, i, Fobs, S, 0.01f, u);
        const float w = u * pp.RMu[0] * wpat;
        for (int n = 1; n <= nref; ++n) {
          const float an = D[std::size_t(n)] * w / v;
          if (an == 0.0f) continue;
          VX(n) += r * an;
          for (int m = n; m <= nref; ++m) RJAC(n, m) += D[std::size_t(m)] * an;
        }
        S = 0.0f;
        std::fill(D.begin(), D.end(), 0.0f);
      } else if (Fobs >= 0.0f) {
        S = 0.0f;
        std::fill(D.begin(), D.end(), 0.0f);
      }
    }
  }
  Laue.Nobs_Laue = c;
  for (const auto& [i, m] : tails) SD::Store_Magnetic_Part(i, p, m);
  if (Job.Ext_Warning_Flag) Run_IO::Write_Screen_Line(Job.Ext_Warning_Text);
}

// The twin-domain pass is that of single-crystal data: F^2 per observation, Scale1 times the
// fraction of the observation's domain, the single-crystal extinction, no pattern weight.
void Calc_Laue_Intensities_Domains(int p, int nref) {
  // A domain number beyond the phase's domains would take no fraction at all.
  for (int q = 1; q <= Job.Nph; ++q) {
    const int nd = Phase(q).N_Domains;
    if (nd <= 0) continue;
    const int b = Laue_Data::Block_Base(p, q);
    for (int i = b + 1; i <= b + Phase_Pattern(q, p).Integrated.Nobs_Phase; ++i)
      if (std::abs(ICOD(i, p)) > nd)
        Run_IO::Stop_With_Message(platform::Format("(A,I0,A,I0,A,I0,A,I3)", " => Domain number ", std::abs(ICOD(i, p)),
                                                   " of observation ", MaxREFLX - i + 1, " outside 1 to ", nd,
                                                   " -> Pattern#", p),
                                  1);
  }
  SD::Calc_Sxtal_Intensities_Domains(p, nref);
}

void Estimate_Phase_Scales(int p, std::array<float, Engine_Limits::NPHT>& ratios) { SD::Simulate_Flipping_Ratios(p, ratios); }

}  // namespace Laue_Intensities

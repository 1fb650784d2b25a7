// The integrated-intensity pass of a refinement cycle: every reflection's F^2 through the
// dispatcher, its extinction, its scale and the lambda/2 harmonic, the sums of reflections
// that share one observation, and each observation folded into the normal equations.  The
// scale-ratio and flipping-ratio simulation runs the same body without derivatives.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Normal_Equations_Update.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "engine/state/Phase_Kinds.h"
#include "platform/format.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Strfac_Dispatch {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using Integrated_Intensities::Scale_Slot_Table;

namespace {

constexpr int Half_Lambda_Slot = 35;  // x-Lamb1_2

enum class Pass_Kind { Scales, Twin_Domains, Ratios };

float Slot_Value(int p, int n, int slot) { return Phase_Pattern(p, n).Slots.Value[std::size_t(slot - 1)]; }
int Slot_Code(int p, int n, int slot) { return Phase_Pattern(p, n).Slots.Lcode[std::size_t(slot - 1)]; }
// The multiplier of a slot, which its derivative carries into the derivative by its parameter.
float Slot_Mult(int p, int n, int slot) { return Phase_Pattern(p, n).Slots.Mult[std::size_t(slot - 1)]; }
int Scale_Slot(int s) { return Scale_Slot_Table[std::size_t(std::min(std::abs(s), 24))]; }

// The scale of a reflection of scale number (or twin domain) s, and how its refined
// parameters take the derivative of F^2 (f2 the reflection's or harmonic's F^2, already
// multiplied into DERIV by the scale).
struct Scale_Rule {
  Pass_Kind kind;
  int p, n;

  // Twin domains: D fractions, the last completing 1; a phase without domains is one domain
  // of fraction 1.
  int Domains() const { return std::max(1, Phase(p).N_Domains); }
  float Fraction(int d) const {
    const int D = Domains();
    if (d < 1 || d > D) return 0.0f;
    if (d < D) return Slot_Value(p, n, Scale_Slot(d + 1));
    float others = 0.0f;
    for (int i = 1; i < D; ++i) others += Slot_Value(p, n, Scale_Slot(i + 1));
    return 1.0f - others;
  }
  float Scale(int s) const {
    if (kind != Pass_Kind::Twin_Domains) return Slot_Value(p, n, Scale_Slot(s));
    return Slot_Value(p, n, 1) * Fraction(std::abs(s));
  }
  void Derivatives(int s, float f2, int nref) const {
    auto set = [&](int q, float v, bool add) {
      if (q < 1 || q > nref) return;
      DERIV(q) = add ? DERIV(q) + v : v;
    };
    if (kind != Pass_Kind::Twin_Domains) {
      set(Slot_Code(p, n, Scale_Slot(s)), Slot_Mult(p, n, Scale_Slot(s)) * f2, false);
      return;
    }
    Twin_Domain_Scale_Derivatives(p, n, std::abs(s), f2, nref);
  }
};

void Clear_Deriv(int nref) {
  for (int j = 1; j <= nref; ++j) DERIV(j) = 0.0f;
}

void Integrated_Pass(int n, int nref, Pass_Kind kind, std::array<float, Engine_Limits::NPHT>* ratios) {
  const bool derivatives = kind != Pass_Kind::Ratios;
  if (!derivatives) nref = 0;
  const bool simulate = Job.Cry == 4;
  const int nph = Job.Nph;
  int ntot = 0;
  for (int p = 1; p <= nph; ++p) ntot += Phase_Pattern(p, n).Integrated.Nobs_Phase;
  std::vector<float> W(std::size_t(std::max(nref, 0)) + 1, 0.0f);
  for (int p = 1; p <= nph; ++p) {
    const auto& pp = Phase_Pattern(p, n);
    const Phase_Block block = Integrated_Phase_Block(n, p);
    if (std::abs(pp.Irf) != 4 && !simulate) continue;
    const Scale_Rule rule{kind, p, n};
    std::fill(W.begin(), W.end(), 0.0f);
    float Icalc = 0.0f, sum_obs = 0.0f, sum_calc = 0.0f;
    int m = 0;
    const float lambda = pp.Integrated.Lambda;
    const float c_half = pp.Slots.Value[Half_Lambda_Slot - 1];
    const int q_half = pp.Slots.Lcode[Half_Lambda_Slot - 1];
    const bool L2 = q_half != 0 || c_half > 0.0001f;
    const bool flipping = Integrated_Intensities::Flipping_Ratio_Phase(n, p);
    for (int r = block.top; r >= block.bottom; --r) {
      const Reflection_Vector rv = Integrated_Reflection_Vector(r, n, p);
      SF::Strfac_Arguments args = Integrated_Arguments(n, r, p, block.first_atom, rv);
      Clear_Deriv(nref);
      float scale = 1.0f, A2 = 0.0f;
      const int icod = ICOD(r, n), iww = IWW(r, n);
      float lam = lambda;
      if (!L2 && icod == 0) {
        FF(r, n) = 0.0f;
        CORR(r, n) = 1.0f;
      } else {
        if (icod != 0) {
          // A flipping ratio keeps the correction its routine stores, 1 when it stores none
          // (no extinction model): never the value of an earlier cycle.
          if (flipping) CORR(r, n) = 1.0f;
          Phase_Strfac(args, rv.hkl);
          FF(r, n) = args.F2;
          if (flipping) {
            scale = 1.0f;
            if (kind == Pass_Kind::Ratios && simulate) FOBS(r, n) = FF(r, n);
          } else {
            scale = rule.Scale(icod);
            if (pp.Jtyp == -1) lam = REFS(r, 5, n);
            Integrated_Intensities::Sxtal_Extinction_Factor(n, r, p, rv.H, rv.S2, lam, nref);
            for (int j = 1; j <= nref; ++j) DERIV(j) *= scale;
            rule.Derivatives(icod, FF(r, n), nref);
          }
          for (int j = 1; j <= nref; ++j) W[std::size_t(j)] += DERIV(j) * CORR(r, n);
        } else {
          FF(r, n) = 0.0f;
          CORR(r, n) = 1.0f;
          scale = rule.Scale(iww);
        }
        if (L2 && iww != 0) {
          // The lambda/2 harmonic 2H, stored below the reflections of every phase.
          Reflection_Vector h2 = rv;
          for (int i = 0; i < 3; ++i) {
            h2.H[std::size_t(i)] *= 2.0f;
            h2.hkl[std::size_t(i)] *= 2;
          }
          h2.S2 = Metric_S2(n, p, h2.H);
          ++m;
          const int r2 = MaxREFLX - ntot - m;
          if (r2 < 1)
            Run_IO::Stop_With_Message(platform::Format("(A,I3)", " => No room for the lambda/2 reflections of pattern #", n), 1);
          Clear_Deriv(nref);
          SF::Strfac_Arguments a2 = args;
          a2.H = h2.H;
          a2.S2 = h2.S2;
          Phase_Strfac(a2, h2.hkl);
          const float f2h = a2.F2;
          FF(r2, n) = f2h;
          Integrated_Intensities::Sxtal_Extinction_Factor(n, r2, p, h2.H, h2.S2, 0.5f * lam, nref);
          const float y2 = CORR(r2, n);
          if (derivatives) {
            for (int j = 1; j <= nref; ++j) DERIV(j) *= scale;
            if (std::abs(icod) >= 1) rule.Derivatives(icod, f2h, nref);
            for (int j = 1; j <= nref; ++j) W[std::size_t(j)] += DERIV(j) * y2 * c_half;
            if (q_half >= 1 && q_half <= nref) W[std::size_t(q_half)] += f2h * scale * y2;
            A2 = c_half * f2h * y2;
          }
        }
        Icalc += scale * (A2 + FF(r, n) * CORR(r, n));
      }
      if (flipping && ICOD(r, n) == 0) {
        // A ratio the routine found without scattering (or one the reader excluded): no
        // observation, and nothing carried to the next reflection.
        std::fill(W.begin(), W.end(), 0.0f);
        Icalc = 0.0f;
        continue;
      }
      // The observation: dropped below the threshold, carried to the next lower index when
      // negative (a group), fitted otherwise.
      const float Iobs = FOBS(r, n), sigma = SIGM(r, n);
      if (Iobs < pp.RMu[1] * sigma && Iobs >= 0.0f) {
        std::fill(W.begin(), W.end(), 0.0f);
        Icalc = 0.0f;
      } else if (Iobs >= 0.0f) {
        if (!derivatives) {
          sum_obs += Iobs;
          sum_calc += Icalc;
        } else {
          float t = 1.0f;
          const float v = Laue_Data::Intensity_Variance(n, p, r, Iobs, Icalc, 0.01f, t);
          const float wpat = kind == Pass_Kind::Twin_Domains ? 1.0f : Control_File::W_PAT[std::size_t(n - 1)];
          const float w = wpat * pp.RMu[0] * t / v;
          if (nref > 0) Run_Dimensions::Watch_Observation_Row(n, r, &W[1], nref);
          Add_To_Normal_Equations(W, Iobs - Icalc, w, nref);
        }
        std::fill(W.begin(), W.end(), 0.0f);
        Icalc = 0.0f;
      }
    }
    if (ratios != nullptr) (*ratios)[std::size_t(p - 1)] = sum_calc > 0.0f ? sum_obs / sum_calc : 0.0f;
  }
  if (Job.Ext_Warning_Flag) Run_IO::Write_Screen_Line(Job.Ext_Warning_Text);
}

}  // namespace

void Twin_Domain_Scale_Derivatives(int p, int n, int d, float f2, int nref) {
  auto set = [&](int q, float v, bool add) {
    if (q < 1 || q > nref) return;
    DERIV(q) = add ? DERIV(q) + v : v;
  };
  const Scale_Rule rule{Pass_Kind::Twin_Domains, p, n};
  const int D = rule.Domains();
  const float scale1 = Slot_Value(p, n, 1);
  set(Slot_Code(p, n, 1), Slot_Mult(p, n, 1) * rule.Fraction(d) * f2, false);
  if (d < D) {
    set(Slot_Code(p, n, Scale_Slot(d + 1)), Slot_Mult(p, n, Scale_Slot(d + 1)) * scale1 * f2, true);
  } else if (d == D) {
    for (int i = 1; i < D; ++i)
      set(Slot_Code(p, n, Scale_Slot(i + 1)), -Slot_Mult(p, n, Scale_Slot(i + 1)) * scale1 * f2, true);
  }
}

void Add_To_Normal_Equations(const std::vector<float>& W, float residual, float weight, int nref) {
  if (nref <= 0 || W.size() <= std::size_t(nref)) return;
  Run_Dimensions::Add_Rank1_Normal_Equations(&W[1], weight, residual, nref);
}

float Metric_S2(int n, int phase, const Vec3& H) {
  const auto& v = Phase_Pattern(phase, n).Slots.Value;  // Cell_A .. Cell_F in slots 6..11
  const float h = H[0], k = H[1], l = H[2];
  return (v[5] * h * h + v[6] * k * k + v[7] * l * l + v[8] * k * l + v[9] * h * l + v[10] * h * k) / 4.0f;
}

Reflection_Vector Integrated_Reflection_Vector(int r, int n, int phase) {
  const auto f = Reflection_Input::Decode_Irefs(std::abs(IREFS(r, n)));
  Reflection_Vector rv;
  rv.hkl = {f.h, f.k, f.l};
  rv.H = {float(f.h), float(f.k), float(f.l)};
  // IHKL holds a vector number, except for a magnetic-space-group phase, where it is the
  // reflection's contribution code: only a vector the phase holds is added.
  const auto& ph = Phase(phase);
  const int j = IHKL(r, n);
  const bool group = ph.Isy == 2 && Engine_State::Phase_Kind(ph.Jbt).crystal_and_magnetic;
  if (!group && j >= 1 && j <= ph.Nvk)
    for (int i = 0; i < 3; ++i) rv.H[std::size_t(i)] += ph.Kvec_Value[std::size_t(j - 1)][std::size_t(i)];
  rv.S2 = Metric_S2(n, phase, rv.H);
  return rv;
}

Phase_Block Integrated_Phase_Block(int n, int p) {
  int above = 0;
  Phase_Block b;
  for (int q = 1; q < p; ++q) {
    above += Phase_Pattern(q, n).Integrated.Nobs_Phase;
    b.first_atom += Phase(q).Nat;
  }
  b.top = MaxREFLX - above;
  b.bottom = b.top - Phase_Pattern(p, n).Integrated.Nobs_Phase + 1;
  return b;
}

SF::Strfac_Arguments Integrated_Arguments(int n, int r, int p, int first_atom, const Reflection_Vector& rv) {
  const auto& ph = Phase(p);
  SF::Strfac_Arguments a;
  a.Pattern = n;
  a.Reflection = r;
  a.Phase = p;
  a.Nsym = ph.Nsym;
  a.Nat = ph.Nat;
  a.First_Atom = first_atom;
  a.Cen = ph.Cen;
  a.H = rv.H;
  a.S2 = rv.S2;
  return a;
}

void Calc_Sxtal_Intensities(int n, int nref) { Integrated_Pass(n, nref, Pass_Kind::Scales, nullptr); }
void Calc_Sxtal_Intensities_Domains(int n, int nref) { Integrated_Pass(n, nref, Pass_Kind::Twin_Domains, nullptr); }
void Simulate_Flipping_Ratios(int n, std::array<float, Engine_Limits::NPHT>& ratios) {
  Integrated_Pass(n, 0, Pass_Kind::Ratios, &ratios);
}

}  // namespace Strfac_Dispatch

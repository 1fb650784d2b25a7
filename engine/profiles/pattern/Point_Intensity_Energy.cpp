// The calculated intensity of one point of an energy-dispersive pattern: the peaks of the
// reflections that reach it through the peak-shape dispatcher, at energy positions, with
// their derivatives, the background and the normal equations.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

namespace S = Phase_Slots;

// Per refined parameter: 0 anything else, 1 position, 2 squared width, 3 eta of code 5.
enum Energy_Kind : unsigned char { Other = 0, Position = 1, Width = 2, Mixing_Kind = 3 };

// A kind of 255 means not yet marked, and the first mark wins: a parameter shared by a shift slot
// and a width slot counts as Position, because positions are marked first. Codes are 1-based,
// hence npar + 1 entries; a code of 0 or above npar is skipped.
void Classify_Energy(int n, int p, int npar, std::vector<unsigned char>& kind) {
  kind.assign(std::size_t(npar + 1), 255);
  const auto& pp = Phase_Pattern(p, n);
  const auto& ph = Phase(p);
  const auto mark = [&](int lcode, Energy_Kind k) {
    if (lcode > 0 && lcode <= npar && kind[std::size_t(lcode)] == 255) kind[std::size_t(lcode)] = k;
  };
  const auto run = [&](int first, int last, Energy_Kind k) {
    for (int s = first; s <= last; ++s) mark(pp.Slots.Lcode[std::size_t(s - 1)], k);
  };
  for (int g = 1; g <= 3; ++g) mark(Pattern(n).Global.Lcode[std::size_t(g - 1)], Position);
  run(S::First_Shift, S::First_Shift + 2, Position);
  run(S::Zero_ph, S::SySin_ph, Position);
  run(S::Cell_A, S::Cell_A + 5, Position);
  for (int v = 0; v < ph.Nvk && v < Engine_Limits::N_EQ; ++v)
    for (int c = 0; c < 3; ++c) mark(ph.Kvec_Lcode[std::size_t(v)][std::size_t(c)], Position);
  // The shift models of the 64..84 block move the peak as the others do.
  if (ph.ModS != 0) run(S::First_Shift_Block, S::Last_Shift_Block, Position);
  run(S::U, S::W, Width);
  run(S::First_Strain, S::First_Strain + 14, Width);
  run(S::GauSiz, S::GauSiz, Width);
  run(S::U2, S::U2 + 2, Width);
  // For code 5 eta is X * position + Shape1, as Energy_Peak_Omega computes it, so only then do
  // these two slots get eta's factor.
  if (pp.Npr == 5) {
    run(S::Shape1, S::Shape1, Mixing_Kind);
    run(S::X, S::X, Mixing_Kind);
  }
  // Parameters that no slot claimed become Other, whose factor is 1 in the caller. A leftover 255
  // would index far beyond the caller's four factors.
  for (auto& k : kind)
    if (k == 255) k = Other;
}

}  // namespace

// Fills Profile_Point_State on the way, and the caller reads phase, fwhm and delta from there, so
// they must be used before the next reflection's call overwrites them. An empty result means x
// lies outside the peak's window.
std::optional<float> Energy_Peak_Omega(int k, int n, float x) {
  const auto& pt = Pattern(n);
  auto& st = Profile_Point_State;
  const int p = Reflection_Input::Decode_Irefs(IREFS(k, n)).phase;
  const auto& pp = Phase_Pattern(p, n);
  const int c = pp.Npr;
  const auto pn = std::size_t(p - 1), nn = std::size_t(n - 1);
  st.phase = p;
  st.phase_profile_code[pn][nn] = c;
  st.tth_point = x;
  st.asym_on = false;
  st.s_l = st.d_l = 0.0f;
  // Eta of code 5 follows the stored position, not the shifted one.
  if (c == 5) st.eta_current[pn][nn] = pp.Slots.Value[S::X - 1] * REFS(k, 2, n) + pp.Slots.Value[S::Shape1 - 1];
  if (c == 7) st.eta_current[pn][nn] = GAM(k, n);
  const float d = REFS(k, 4, n);
  // With a zero of 0.1, a stored position of 20, Dtt2_Total 0.02 and d = 2, T = 0.1 + 20 + 0.02 /
  // 4 = 20.105.
  const float T = pt.Global.Value[0] + REFS(k, 2, n) + pt.Dtt2_Total / (d * d);
  const float H = REFS(k, 1, n);
  st.tth_peak = T;
  st.fwhm = H;
  st.delta = x - T;
  const float u = (st.delta / H) * (st.delta / H);
  const float Hw = Window_Width(k, n, IREFS(k, n), H);
  // Squaring both sides makes the sign of the offset irrelevant. With Wdt 8 and Hw 0.5, an offset
  // of 4 is still inside (64 > 64 fails) and 4.1 is cut (67.24 > 64).
  if ((st.delta / Hw) * (st.delta / Hw) > pt.Wdt * pt.Wdt) return std::nullopt;
  return Profile_Function_Value(n, c, u, T);
}

void Calc_Yi_Point_Energy(int i, int n, float x) {
  const int npar = Engine_State::Job.N_Refined_Par;
  // The reflections and the background add into this row, so it must start from zero at each
  // point.
  if (npar > 0) std::fill_n(&DERIV(1), npar, 0.0f);
  float* const deriv = npar > 0 ? &DERIV(1) - 1 : nullptr;  // the thread's own, looked up once
  const auto& pt = Pattern(n);
  const auto& st = Profile_Point_State;
  const bool refine = std::abs(pt.Job) <= 1;
  float sum = 0.0f;
  static thread_local std::vector<unsigned char> kind;  // reused from point to point
  const int first = Current_First_Reflection, last = Current_Last_Reflection;
  if (first > 0 && last >= first) {
    for (int k = first; k <= last; ++k) {
      const auto peak = Energy_Peak_Omega(k, n, x);
      if (!peak) continue;
      const float omega = *peak;
      const int p = st.phase;
      const auto& pp = Phase_Pattern(p, n);
      const int c = pp.Npr;
      const float V = pp.Slots.Value[S::Scale - 1] * omega * REFS(k, 3, n);
      sum += V * FF(k, n) * CORR(k, n);
      // The peak is already in the sum here, so a calculation without refinement still gets its
      // full intensity.
      if (!refine || npar == 0) continue;
      const int s = Overlap_Slot(k);
      // The Lorentz factor's change with the cell, an intensity term beside the position's.
      if (Has_Mixed_Kind_Parts(s)) Add_Mixed_Kind_Derivatives(s, V, Unit_Factors);
      if (c == 7) {
        const int model_flag = Phase(p).Size_Model == 0 && Phase(p).Str < 2 ? 1 : 0;
        Yi_Derivatives_TCH(n, k, s, 0, V, omega, 0.0f, 0.0f, 1.0f, model_flag);
        continue;
      }
      const float D = st.deriv_factor, H = st.fwhm, H2 = H * H, delta = st.delta, u = delta * delta / H2;
      // Slopes of ln(omega), indexed by Energy_Kind: by nothing, by position, by H squared, by
      // eta. With D = 2, delta = 0.1 and H = 0.5, u is 0.04, the position factor 0.4 / 0.25 = 1.6
      // and the width factor (0.16 - 1) / 0.5 = -1.68.
      float f[4] = {1.0f, 2.0f * D * delta / H2, (2.0f * u * D - 1.0f) / (2.0f * H2), 0.0f};
      if (c == 5) f[Mixing_Kind] = std::abs(omega) >= 1.0e-10f ? PV_Derivative_Eta(u) / (H * omega) : 0.0f;
      // Rebuilt for each reflection because slots and codes belong to its phase, and neighbouring
      // reflections may come from different phases.
      Classify_Energy(n, p, npar, kind);
      for (int q = 1; q <= npar; ++q) {
        const float coeff = DERSTO(s, q);
        if (coeff != 0.0f) deriv[q] += coeff * V * f[kind[std::size_t(q)]];
      }
    }
  }
  // The Debye argument needs a division by Dtt1_Total, so a zero constant passes 0 instead.
  Finish_Point(i, n, x, sum, pt.Dtt1_Total != 0.0f ? 6.28318548f * x / pt.Dtt1_Total : 0.0f, false);
}

}  // namespace Peak_Profiles

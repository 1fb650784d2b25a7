// The calculated intensity of one point of a constant-wavelength pattern: the peaks of the
// reflections that reach it, their derivatives by every refined parameter, the background
// and the point's share of the normal equations; and the peak of one reflection at one point
// for the output writers.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Background.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"

#include <array>
#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;

thread_local int Current_First_Reflection = 0, Current_Last_Reflection = 0;

namespace {

namespace S = Phase_Slots;

float Slot(int p, int n, int slot) { return Phase_Pattern(p, n).Slots.Value[std::size_t(slot - 1)]; }
float Global(int n, int slot) { return Pattern(n).Global.Value[std::size_t(slot - 1)]; }

// The cosine and sine factors of the displacement shifts at stored position `stored`: they depend
// on that angle and the pattern's kind mark only, and a reflection keeps its stored position
// over all the points it reaches, so they are kept per reflection (direct-mapped by k, tagged
// by the angle and the mark) instead of being formed again at every point.
struct Shift_Factors {
  bool filled = false, mark = false;
  std::uint32_t stored_bits = 0;  // the angle, compared bit for bit (-0 is not +0 for the sine)
  float C1 = 0.0f, S2 = 0.0f;
};
const Shift_Factors& Position_Shift_Factors(int k, float stored, bool mark) {
  static thread_local std::array<Shift_Factors, 1024> cache;
  Shift_Factors& e = cache[std::size_t(k) & (cache.size() - 1)];
  const auto bits = std::bit_cast<std::uint32_t>(stored);
  if (!e.filled || e.stored_bits != bits || e.mark != mark) {
    const float theta = stored / 2.0f / 57.2958f;
    e = {true, mark, bits, mark ? std::cos(2.0f * theta) : std::cos(theta), std::sin(2.0f * theta)};
  }
  return e;
}

// The peak position of reflection k at the point: the stored position with the zero and
// displacement shifts of the pattern and of its phase.
float Peak_Position(int k, int n, int p) {
  const float stored = REFS(k, 2, n);
  const Shift_Factors& f = Position_Shift_Factors(k, stored, Pattern(n).Pattern_Kind_Mark);
  return stored + Global(n, Global_Slots::Zero) + Slot(p, n, S::Zero_ph) +
         (Global(n, Global_Slots::SySin) + Slot(p, n, S::SySin_ph)) * f.S2 +
         (Global(n, Global_Slots::SyCos) + Slot(p, n, S::SyCos_ph)) * f.C1;
}

// The asymmetry factor A = 1 - Sa of a peak at z = delta/H (1.0e-4 when it would not be
// positive), with the Hermite terms and dSa/dz (0 once A is floored).
struct Asymmetry {
  float A = 1.0f, Fa = 0.0f, Fb = 0.0f, Sa = 0.0f, dSa_dz = 0.0f;
};
Asymmetry Asymmetry_Factor(int p, int n, float z, float T, float T2) {
  Asymmetry a;
  Asymmetry_Hermite_Terms(z, a.Fa, a.Fb);
  const float a1 = Slot(p, n, S::Asy1), a2 = Slot(p, n, S::Asy2), a3 = Slot(p, n, S::Asy3), a4 = Slot(p, n, S::Asy4);
  a.Sa = (a1 * a.Fa + a2 * a.Fb) / T + (a3 * a.Fa + a4 * a.Fb) / T2;
  a.A = 1.0f - a.Sa;
  if (a.A <= 0.0f) {
    a.A = 1.0e-4f;
    return a;
  }
  const float dFa = 2.0f * std::exp(-z * z) * (1.0f - 2.0f * z * z);
  const float dFb = dFa * (4.0f * z * z - 3.0f) + 8.0f * z * a.Fa;
  a.dSa_dz = (a1 * dFa + a2 * dFb) / T + (a3 * dFa + a4 * dFb) / T2;
  return a;
}

// The point values of one reflection shared by the intensity and the derivatives.
struct Peak_Point {
  int p = 0, code = 0, j = 0;
  float H = 0.0f, Hs = 0.0f, x = 0.0f, delta = 0.0f, tth_k = 0.0f, eta = 0.0f, eta_s = 0.0f, N = 0.0f;
  bool right = false;
  Asymmetry asym;
  float omega = 0.0f;
  float gaussian = 0.0f;  // code 5: the Gaussian at x that omega was formed with
};

// Eta (or m) of the reflection for its code, stored in the point record.
void Set_Mixing(Peak_Point& pk, int k, int n) {
  auto& st = Profile_Point_State;
  const int p = pk.p;
  const float pos = REFS(k, 2, n);
  float& eta = st.eta_current[std::size_t(p - 1)][std::size_t(n - 1)];
  switch (pk.code) {
    case 5:
    case 11:
    case 12:
      eta = Slot(p, n, S::Shape1) + Slot(p, n, S::X) * pos + Slot(p, n, S::Strain_Mix) * REFS(k, 1, n);
      if (pk.code == 11)
        st.eta_right_current[std::size_t(p - 1)][std::size_t(n - 1)] = Slot(p, n, S::Etar0) + Slot(p, n, S::Xr) * pos;
      break;
    case 6:
      eta = Slot(p, n, S::Shape1) + 100.0f * Slot(p, n, S::X) / pos + 10000.0f * Slot(p, n, S::Y) / (pos * pos);
      Pearson_VII_Setup(n);
      break;
    case 7:
      eta = GAM(k, n);
      break;
    case 4:
      eta = Slot(p, n, S::Shape1);
      break;
    default:
      break;
  }
  pk.eta = eta;
}

// The widths and x of the point; for code 11 the side the point lies on.
void Set_Side(Peak_Point& pk, int k, int n) {
  auto& st = Profile_Point_State;
  pk.Hs = pk.H;
  pk.eta_s = pk.eta;
  if (pk.code == 7 || pk.code == 12) {
    st.s_l = SL_I(k, n) + Slot(pk.p, n, S::S_L);
    st.d_l = DL_I(k, n) + Slot(pk.p, n, S::D_L);
    // The sum-and-difference form belongs to the pseudo-Voigt passes, which set it per
    // reflection: a pattern of the general modes must not inherit it from one of theirs.
    st.asym_option = false;
  } else if (pk.code == 11) {
    const float eta_r = st.eta_right_current[std::size_t(pk.p - 1)][std::size_t(n - 1)];
    st.fwhm_right = HALFL(k, n);
    pk.N = 0.25f * ((1.0126586f * pk.eta + 2.128934f) * pk.H + (1.0126586f * eta_r + 2.128934f) * HALFL(k, n));
    if (pk.delta > 0.0f) {
      pk.right = true;
      pk.Hs = HALFL(k, n);
      pk.eta_s = eta_r;
    }
  }
  pk.x = pk.delta * pk.delta / (pk.Hs * pk.Hs);
}

void Set_Tripled_Weights(int p, int n, float T) {
  auto& st = Profile_Point_State;
  st.trip_low_weight = Slot(p, n, S::X);
  st.trip_high_weight = Slot(p, n, S::Y) + Slot(p, n, S::D_L) * T;
  st.trip_shift = Slot(p, n, S::S_L) * 57.29578f * T;
}

// Everything of reflection k at the point x up to Omega; false when the point lies beyond the
// window of the peak.
// With stored_eta (the output writers) every code takes the stored eta of the reflection
// and no window applies.
bool Evaluate_Peak(Peak_Point& pk, int k, int n, float x, bool stored_eta, float T, float T2) {
  auto& st = Profile_Point_State;
  const auto f = Reflection_Input::Decode_Irefs(IREFS(k, n));
  pk.p = f.phase;
  st.phase = pk.p;
  pk.code = Phase_Pattern(pk.p, n).Npr;
  st.phase_profile_code[std::size_t(pk.p - 1)][std::size_t(n - 1)] = pk.code;
  if (stored_eta) {
    const auto pn = std::size_t(pk.p - 1), nn = std::size_t(n - 1);
    st.eta_current[pn][nn] = st.eta_right_current[pn][nn] = pk.eta = GAM(k, n);
    if (pk.code == 6) Pearson_VII_Setup(n);
  } else {
    Set_Mixing(pk, k, n);
  }
  pk.H = REFS(k, 1, n);
  st.fwhm = pk.H;
  st.asym_on = REFS(k, 2, n) <= Pattern(n).AsyLim;
  pk.tth_k = Peak_Position(k, n, pk.p);
  st.tth_point = x;
  st.tth_peak = pk.tth_k;
  pk.delta = x - pk.tth_k;
  st.delta = pk.delta;
  Set_Side(pk, k, n);
  if (!stored_eta) {
    const float wdt = Pattern(n).Wdt;
    if (pk.x > wdt * wdt) return false;
  }
  if (pk.code == 4) Set_Tripled_Weights(pk.p, n, T);
  pk.asym = st.asym_on ? Asymmetry_Factor(pk.p, n, pk.delta / pk.H, T, T2) : Asymmetry{};
  pk.omega = Profile_Function_Value(n, pk.code, pk.x, pk.tth_k);
  pk.gaussian = st.gaussian;
  return true;
}

// The factors of the peak shapes that carry their derivative factor (codes 0 to 6, 8, 11):
// widths, position and cell by the derivative factor and the asymmetry factor, the mixing
// parameters of codes 4, 5, 6 and 11.
Kind_Factors Shape_Factors(const Peak_Point& pk, int n, float T) {
  const auto& st = Profile_Point_State;
  Kind_Factors f;
  f.fill(1.0f);
  const float dfac = st.deriv_factor, H = pk.Hs, x = pk.x, delta = pk.delta;
  const Asymmetry& a = pk.asym;
  // d ln A / d(peak position) and d ln A / dH.
  const float lnA_pos = st.asym_on ? a.dSa_dz / (a.A * pk.H) : 0.0f;
  const float lnA_H = st.asym_on ? a.dSa_dz * (delta / pk.H) / (a.A * pk.H) : 0.0f;
  const float width = (2.0f * dfac * x - 1.0f) / (2.0f * H * H) + lnA_H / (2.0f * pk.H);
  for (Kind k : {Kind::UVW, Kind::UVW2, Kind::GauSiz, Kind::Strain, Kind::Gsel}) f[std::size_t(k)] = width;
  f[std::size_t(Kind::Position)] = 2.0f * dfac * delta / (H * H) + lnA_pos;
  f[std::size_t(Kind::Cell)] = 0.5f * f[std::size_t(Kind::Position)];
  f[std::size_t(Kind::AsyA)] = st.asym_on ? a.Fa / a.A : 0.0f;
  f[std::size_t(Kind::AsyB)] = st.asym_on ? a.Fb / a.A : 0.0f;
  f[std::size_t(Kind::SL)] = f[std::size_t(Kind::DL)] = 0.0f;
  const float omega = pk.omega;
  const bool usable = std::abs(omega) >= 1.0e-10f;
  switch (pk.code) {
    case 5: {
      const float m = usable ? PV_Derivative_Eta(x, pk.gaussian) / (H * omega) : 0.0f;
      for (Kind k : {Kind::Shape1, Kind::X, Kind::Z}) f[std::size_t(k)] = m;
      break;
    }
    case 6: {
      const auto& c = Pearson_VII_Constants[std::size_t(pk.p - 1)][std::size_t(n - 1)];
      const float u = 1.0f + c[5] * x;
      const float m = c[4] - std::log(u) + c[2] * x / u;
      for (Kind k : {Kind::Shape1, Kind::X, Kind::Y}) f[std::size_t(k)] = m;
      break;
    }
    case 4: {
      const float s = omega * pk.H;
      float v1 = 0.0f, v2 = 0.0f, v3 = 0.0f, v4 = 0.0f;
      PV_Value_And_Derivatives(n, 1, v1);
      PV_Value_And_Derivatives(n, 2, v2);
      PV_Value_And_Derivatives(n, 3, v3);
      PV_Value_And_Derivatives(n, 4, v4);
      const bool ok = std::abs(s) >= 1.0e-10f;
      f[std::size_t(Kind::Shape1)] = ok ? v1 / s : 0.0f;
      f[std::size_t(Kind::X)] = ok ? v2 / s : 0.0f;
      f[std::size_t(Kind::Y)] = ok ? v3 / s : 0.0f;
      f[std::size_t(Kind::SL)] = ok ? v4 * 57.29578f * T / s : 0.0f;
      f[std::size_t(Kind::DL)] = ok ? v3 * T / s : 0.0f;
      break;
    }
    case 11: {
      // The normalisation holds the widths and etas of both sides, so the values of either
      // side reach every point of the peak through it; the shape term only the points of
      // its own side.
      const float HL = pk.H, HR = Profile_Point_State.fwhm_right;
      const float eta_r = Profile_Point_State.eta_right_current[std::size_t(pk.p - 1)][std::size_t(n - 1)];
      const float NL = 0.25f * (2.128934f + 1.0126586f * pk.eta) * HL;
      const float NR = 0.25f * (2.128934f + 1.0126586f * eta_r) * HR;
      const float shape = 2.0f * dfac * x / (2.0f * H * H);
      const float left = (pk.right ? 0.0f : shape) - NL / pk.N / (2.0f * HL * HL) + lnA_H / (2.0f * pk.H);
      const float right = (pk.right ? shape : 0.0f) - NR / pk.N / (2.0f * HR * HR);
      f[std::size_t(Kind::UVW)] = f[std::size_t(Kind::Gsel)] = left;
      f[std::size_t(Kind::UVWr)] = right;
      f[std::size_t(Kind::UVW2)] = 0.0f;
      f[std::size_t(Kind::GauSiz)] = f[std::size_t(Kind::Strain)] = left + right;
      f[std::size_t(Kind::SL)] = pk.tth_k <= 90.0f ? left : 0.0f;
      f[std::size_t(Kind::DL)] = pk.tth_k > 90.0f ? right : 0.0f;
      const float lg = usable ? PV_Derivative_Eta_Unnormalised(x) / omega / pk.N : 0.0f;
      const float m_left = (pk.right ? 0.0f : lg) - 0.2531646f * HL / pk.N;
      const float m_right = (pk.right ? lg : 0.0f) - 0.2531646f * HR / pk.N;
      for (Kind k : {Kind::Shape1, Kind::X, Kind::Z}) f[std::size_t(k)] = m_left;
      f[std::size_t(Kind::MixR)] = m_right;
      break;
    }
    default:
      break;
  }
  return f;
}

}  // namespace

void Calc_Yi_Point(int i, int n, float x) {
  const int npar = Engine_State::Job.N_Refined_Par;
  // Only the refined parameters' entries are read at the point.
  if (npar > 0) std::fill_n(&DERIV(1), npar, 0.0f);
  const auto& pt = Pattern(n);
  const bool refine = std::abs(pt.Job) <= 1;
  float sum = 0.0f;
  static thread_local std::vector<Kind> kinds;  // reused from point to point
  int kinds_phase = 0, kinds_group = -1;
  const int first = Current_First_Reflection, last = Current_Last_Reflection;
  if (first > 0 && last >= first) {
    for (int k = first; k <= last; ++k) {
      const int j = Overlap_Slot(k);
      const float T = TANN(j), T2 = TANN2(j);
      Peak_Point pk;
      if (!Evaluate_Peak(pk, k, n, x, false, T, T2)) continue;
      const float a_k = pk.omega * pk.asym.A * REFS(k, 3, n) * Slot(pk.p, n, S::Scale);
      sum += a_k * FF(k, n) * CORR(k, n);
      if (!refine || npar == 0) continue;
      const int g = SPEC_REF(k, n) ? ICOD(k, n) : 0;
      const float fa_A = Profile_Point_State.asym_on ? pk.asym.Fa / pk.asym.A : 0.0f;
      const float fb_A = Profile_Point_State.asym_on ? pk.asym.Fb / pk.asym.A : 0.0f;
      Kind_Factors f;
      if (pk.code == 7) {
        f = TCH_Kind_Factors(HALFG(k, n), HALFL(k, n), HSS(j), T, Slot(pk.p, n, S::Strain_Mix), pk.omega * pk.asym.A, fa_A,
                             fb_A, true, 1.0e-10f);
      } else if (pk.code == 12) {
        f = Axial_Kind_Factors(pk.H, pk.omega * pk.asym.A, pk.delta, fa_A, fb_A, pk.asym.Sa / pk.asym.A,
                               Profile_Point_State.asym_on);
      } else {
        f = Shape_Factors(pk, n, T);
      }
      // The kinds depend on the phase and the selective group only.
      if (pk.p != kinds_phase || g != kinds_group) {
        Classify_Parameters(n, pk.p, g, npar, kinds);
        kinds_phase = pk.p;
        kinds_group = g;
      }
      Add_Point_Derivatives(j, a_k, kinds, f, npar);
    }
  }
  Finish_Point(i, n, x, sum, std::nullopt, true);
}

void Profile_Value_Cw(int i, int k, int n, float& value) {
  // tan(theta) and tan(2 theta) from the stored position, as the output writers have them.
  const float pos = REFS(k, 2, n);
  const float T = QZTV_Math_General::Sind_sp(pos / 2.0f) / QZTV_Math_General::Cosd_sp(pos / 2.0f);
  const float T2 = std::tan(2.0f * std::atan(T));
  Peak_Point pk;
  Evaluate_Peak(pk, k, n, TXV(i, n), true, T, T2);
  value = pk.asym.A * REFS(k, 3, n) * pk.omega * CORR(k, n);
}

}  // namespace Peak_Profiles

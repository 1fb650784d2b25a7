// The fast profile pass of constant-wavelength patterns of plain crystal structures and
// profile-matching phases (profiles 5, 7 and 12, no size, strain or shift models): the
// per-reflection terms without propagation vectors, instrumental Gaussian additions or
// per-reflection corrections, and the per-point derivative chain formed inline.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Slot_Ref.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "numerics/profiles/QZTV_CW_Profiles.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace SF = Structure_Factors;

namespace {

namespace S = Phase_Slots;
constexpr float Two_Deg_Per_Rad = 114.59155f;

thread_local Background_Cursor Fast_Cursor;  // per thread, as the points run in blocks

// The nuclear structure factor of the fast pass.  The nuclear member serves: unit and object
// scatterers are then treated as everywhere else.
void Calc_Reflection_Terms_Fast_Part(SF::Strfac_Arguments& args) { SF::Nuclear_Strfac(args); }

}  // namespace

void Calc_Reflection_Terms_Fast(int r, int n, int& hg_flag, int& hl_flag) {
  for (int q = 1; q <= MaxPARAM; ++q) DERIV(q) = 0.0f;
  const auto f = Reflection_Input::Decode_Irefs(IREFS(r, n));
  const int p = f.phase, w = f.wavelength;
  const auto& pp = Phase_Pattern(p, n);
  if (pp.Phase_Contrib == 0) return;
  const auto& ph = Phase(p);
  const auto& pt = Pattern(n);
  const int npar = Job.N_Refined_Par;
  const int q = Overlap_Slot(r);
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };

  const float h = float(f.h), k = float(f.k), l = float(f.l);
  const Pass_Metric m = Pass_Reciprocal_Metric(pp, h, k, l);
  const float s2 = m.s2;
  const Reflection_Input::Metric& G = m.G;
  const float lambda = w == 2 ? pt.Lambda2 : pt.Lambda1;
  const int uvw = (w == 2 && pt.Ratio_Negative == 1) ? S::U2 : S::U;
  const float U = value(uvw), V = value(uvw + 1), W = value(uvw + 2);
  const int npr = pp.Npr;

  const float sin2 = 0.25f * lambda * lambda * s2;
  if (sin2 > 1.0f) return;
  const Pass_Bragg_Angle b = Pass_Bragg_Terms(sin2, q);
  const float t = b.t, theta = b.theta, cos_t = b.cos_t, c2 = b.c2;
  REFS(r, 2, n) = Two_Deg_Per_Rad * theta;
  REFS(r, 4, n) = std::sqrt(1.0f / s2);
  const float pos = REFS(r, 2, n);
  const bool asym = pt.AsyLim >= pos;

  const float Hg2 = W + value(S::GauSiz) / c2 + (V + U * t) * t;
  // This pass's repair lines have their own spacing.
  const float Hg = Repaired_Gaussian_Width(Hg2, hg_flag, pos, p, "  Fixing to HG=1.0e-10");
  HALFG(r, n) = Hg;
  float dH_dHg = 1.0f, dH_dHl = 0.0f;
  if (npr == 7) {
    const float Hl = Repaired_Lorentzian_Width(value(S::X) * t + CCI(r, n) + value(S::Y) * std::sqrt(t * t + 1.0f),
                                               hl_flag, pos, p, " => Lorentzian FWHM <0 at 2theta: ",
                                               "  Fixing to HL=1.0e-10");
    HALFL(r, n) = Hl;
    float H = 0.0f, qr = 0.0f, eta = 0.0f;
    TCH_Width_Eta_Select(0, Hg, Hl, H, qr, &eta);
    GAM(r, n) = eta;
    REFS(r, 1, n) = H;
    if (npar > 0) TCH_Width_Eta_Select(1, Hg, Hl, H, qr, nullptr, &dH_dHg, &dH_dHl);
  } else {
    REFS(r, 1, n) = Hg;
  }

  float F2 = FF(r, n);
  if (ph.Jbt == 0) {
    SF::Strfac_Arguments a = SF::Phase_Arguments(n, r, p, {h, k, l}, s2 / 4.0f);
    Calc_Reflection_Terms_Fast_Part(a);
    F2 = a.F2;
  }
  FF(r, n) = F2;
  float R = F2;
  Reflection_Input::Vec3 v{h, k, l};
  Reflection_Input::Preferred_Orientation_Corr(n, w, r, p, s2, s2 / 4.0f, v, G, std::sqrt(sin2), R, npar > 0 ? 1 : 0);
  if (npar == 0) return;

  const auto add = [&](Engine_State::Slot_Ref s, float c) {
    if (s.Code > 0 && s.Code <= MaxPARAM) DERIV(s.Code) += s.Mult * c;
  };
  const auto code_of = [&](int slot) { return Engine_State::Slot_Of(pp.Slots, slot); };
  if (value(S::Scale) != 0.0f) add(code_of(S::Scale), R / value(S::Scale));
  const float Gc = 0.25f * lambda * lambda * Two_Deg_Per_Rad * R / (std::sqrt(sin2) * cos_t);
  const float hk[6] = {h * h, k * k, l * l, k * l, h * l, h * k};
  for (int c = 0; c < 6; ++c) add({code_of(S::Cell_A + c).Code, 1.0f}, Gc * Refinement_Codes::Metric_Term_Factor(p, n, c, hk));
  const float gw = npr == 7 ? dH_dHg : 1.0f;  // the Gaussian widths through H
  add(code_of(uvw), R * gw * t * t);
  add(code_of(uvw + 1), R * gw * t);
  add(code_of(uvw + 2), R * gw);
  add(code_of(S::GauSiz), R * gw / c2);
  if (npr == 7) {
    add(code_of(S::X), 2.0f * R * dH_dHl * t);
    add(code_of(S::Y), 2.0f * R * dH_dHl / cos_t);
  } else {
    add(code_of(S::X), R * pos);
    add(code_of(S::Shape1), R);
  }
  // S_L and D_L shape only the asymmetric profiles: the plain pseudo-Voigt does not read them.
  if (asym && npr != 5) {
    add(code_of(S::S_L), R);
    add(code_of(S::D_L), R);
  }
  Kind_Sorted_Derivatives unsorted;  // this pass's points give each parameter its factor by their own rules
  Pass_Position_Derivatives(pt, pp, q, R, b, pos, asym, unsorted);
}

void Calc_Yi_Point_Fast(int i, int n, float x) {
  const int npar = Job.N_Refined_Par;
  if (npar > 0) std::fill_n(&DERIV(1), npar, 0.0f);
  float* const deriv = npar > 0 ? &DERIV(1) - 1 : nullptr;  // the thread's own, looked up once
  auto& st = Profile_Point_State;
  st.tth_point = x;
  const auto& pt = Pattern(n);
  const bool refine = std::abs(pt.Job) <= 1 && npar > 0;
  const auto& glc = pt.Global.Lcode;
  float sum = 0.0f;
  const int first = Current_First_Reflection, last = Current_Last_Reflection;
  if (first > 0) Begin_Pass_Point(i, n);
  for (int r = first; first > 0 && r <= last; ++r) {
    const int p = Reflection_Input::Decode_Irefs(IREFS(r, n)).phase;
    const auto& pp = Phase_Pattern(p, n);
    const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };
    const int npr = pp.Npr;
    st.phase = p;
    const int q = Overlap_Slot(r);
    const float tth_k = REFS(r, 2, n);
    st.asym_on = pt.AsyLim >= tth_k;
    const float H = REFS(r, 1, n);
    const float P = Pass_Peak_Position(pt, tth_k);
    const float delta = x - P;
    const float eta = npr == 7 ? GAM(r, n) : value(S::X) * tth_k + value(S::Shape1);
    st.eta_current[std::size_t(p - 1)][std::size_t(n - 1)] = eta;
    st.s_l = SL_I(r, n) + value(S::S_L);
    st.d_l = DL_I(r, n) + value(S::D_L);
    st.asym_option = false;  // the values are S_L and D_L themselves
    st.delta = delta;
    st.fwhm = H;
    st.tth_peak = P;
    const float z = delta / H;
    if (z * z > pt.Wdt * pt.Wdt) continue;
    const float xr = z * z;
    float a = 1.0f, Fa = 0.0f, Fb = 0.0f, Sa = 0.0f, dSa_dz = 0.0f;
    if (st.asym_on) {
      const float e = Asymmetry_Hermite_Terms(z, Fa, Fb);
      Sa = (value(S::Asy1) * Fa + value(S::Asy2) * Fb) / TANN(q) + (value(S::Asy3) * Fa + value(S::Asy4) * Fb) / TANN2(q);
      a = 1.0f - Sa;
      if (a <= 0.0f)
        a = 1.0e-4f;
      else
        dSa_dz = Asymmetry_Sum_Slope(z, e, Fa, value(S::Asy1), value(S::Asy2), value(S::Asy3), value(S::Asy4), TANN(q),
                                     TANN2(q));
    }
    float v = 0.0f, dfac = 0.0f, G = 0.0f;
    if (npr == 5) {
      // One exponential for the value and both derivatives; none where the Gaussian term can no
      // longer show in the printed counts.
      const float cut = Pseudo_Voigt_Tail_Cut(r, n, p, value(S::Scale), eta, H, pp.Slots.Value.data(), TANN(q), TANN2(q),
                                              st.asym_on);
      G = 2.7725887f * xr >= cut ? 0.0f : Gaussian_Factor(xr);
      const float pv = PV_Value(eta, xr, G);
      v = pv / H;
      dfac = pv != 0.0f ? PV_Derivative_X(eta, xr, G) / pv : 0.0f;
    } else if (npr == 7 || npr == 12) {
      QZTV_CW_Profiles::Profile_Value_Asym(eta, H, st.s_l, st.d_l, x, P, st.dasym_dtth, st.dasym_dfwhm, st.dasym_deta,
                                           st.dasym_dsl, st.dasym_ddl, v, st.asym_on, st.asym_option);
    } else {
      Run_IO::Stop_With_Message(" Illegal profile function request", 1);
      return;
    }
    st.deriv_factor = dfac;
    Keep_Pass_Peak_Value(i, n, r, v * a);
    const float I_k = REFS(r, 3, n) * v * a * value(S::Scale);
    sum += FF(r, n) * CORR(r, n) * I_k;
    if (!refine) continue;
    if (npr == 12) {
      Yi_Derivatives(n, q, 0, I_k, v, Fb, Fa, Sa, a, dSa_dz);
      continue;
    }
    if (v <= 0.0f) continue;
    // The factor of each kind: the derivative of the point's intensity over the reflection's
    // stored coefficient and I_k.  Profile 7 takes the slopes that the asymmetric shape
    // returns (through H and eta); profile 5 those of the pseudo-Voigt.
    // The asymmetry factor by the peak position and by H (it follows z = delta/H).
    const float lnA_pos = dSa_dz / (a * H), lnA_H = dSa_dz * z / (a * H);
    float f_gauss = 0.0f, f_lorentz = 0.0f, f_pos = 0.0f, f_eta = 0.0f, f_sl = 0.0f, f_dl = 0.0f;
    if (npr == 5) {
      const float g = 2.0f * dfac * xr - 1.0f;
      f_gauss = g / (2.0f * H * H) + lnA_H / (2.0f * H);
      f_pos = 2.0f * dfac * delta / (H * H) + lnA_pos;
      f_eta = PV_Derivative_Eta(xr, G) / (H * v);
    } else {
      const float Hg = HALFG(r, n), Hl = HALFL(r, n);
      float Hs = H, qr = Hl / H, dq = 0.0f, dH_dHg = 0.0f, dH_dHl = 0.0f;
      TCH_Width_Eta_Select(2, Hg, Hl, Hs, qr, nullptr, nullptr, nullptr, &dq);
      TCH_Width_Eta_Select(1, Hg, Hl, Hs, qr, nullptr, &dH_dHg, &dH_dHl);
      const float deta_dHg = -dq * qr * dH_dHg / H, deta_dHl = dq * (1.0f - qr * dH_dHl) / H;
      // Coefficients hold R dH/dHg (Gaussian terms) and 2 R dH/dHl (X, Y).
      if (dH_dHg != 0.0f && Hg > 0.0f)
        f_gauss = (st.dasym_dfwhm * dH_dHg + st.dasym_deta * deta_dHg) / (dH_dHg * 2.0f * Hg * v) + lnA_H / (2.0f * Hg);
      if (dH_dHl != 0.0f)
        f_lorentz = (st.dasym_dfwhm * dH_dHl + st.dasym_deta * deta_dHl) / (2.0f * dH_dHl * v) + 0.5f * lnA_H;
      f_pos = st.dasym_dtth / v + lnA_pos;
      if (st.asym_on) {
        f_sl = st.dasym_dsl / v;
        f_dl = st.dasym_ddl / v;
      }
    }
    const auto factor_of = [&](int code, float f) {
      return code > 0 && code <= npar ? std::pair<int, float>{code, f} : std::pair<int, float>{0, 0.0f};
    };
    // Parameter j's factor: 1 unless one of the rules matches, a later match winning.
    std::array<std::pair<int, float>, 32> rules{};
    int nr = 0;
    const auto rule = [&](int code, float f) {
      const auto e = factor_of(code, f);
      if (e.first != 0 && nr < int(rules.size())) rules[std::size_t(nr++)] = e;
    };
    const auto code_of = [&](int slot) { return pp.Slots.Lcode[std::size_t(slot - 1)]; };
    for (int s : {S::U, S::U + 1, S::U + 2, S::U2, S::U2 + 1, S::U2 + 2, S::GauSiz}) rule(code_of(s), f_gauss);
    if (npr == 7) {
      rule(code_of(S::X), f_lorentz);
      rule(code_of(S::Y), f_lorentz);
      if (st.asym_on) {
        rule(code_of(S::S_L), f_sl);
        rule(code_of(S::D_L), f_dl);
      }
    }
    for (int s : {Global_Slots::Zero, Global_Slots::SyCos, Global_Slots::SySin, Global_Slots::Lambda}) rule(glc[std::size_t(s - 1)], f_pos);
    if (st.asym_on) {
      rule(code_of(S::Asy1), Fa / a);
      rule(code_of(S::Asy3), Fa / a);
      rule(code_of(S::Asy2), Fb / a);
      rule(code_of(S::Asy4), Fb / a);
    }
    for (int c = 0; c < 6; ++c) rule(code_of(S::Cell_A + c), 0.5f * f_pos);
    if (npr == 5) {
      rule(code_of(S::Shape1), f_eta);
      rule(code_of(S::X), f_eta);
    }
    for (int j = 1; j <= npar; ++j) {
      const float c = DERSTO(q, j);
      if (c == 0.0f) continue;
      float fj = 1.0f;
      for (int m = 0; m < nr; ++m)
        if (rules[std::size_t(m)].first == j) fj = rules[std::size_t(m)].second;
      deriv[j] += c * I_k * fj;
    }
  }
  if (npar > 0) Pass_Background_Derivatives(i, n, x, Fast_Cursor);
  YC(i, n) = sum;
  Pass_Normal_Equations(i, n, sum);
}

}  // namespace Peak_Profiles

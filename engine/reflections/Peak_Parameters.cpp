// Placement of a reflection and the starting peak parameters of its row, shared by the
// generator and the reflection-file reader.
#include <algorithm>
#include <cmath>
#include <span>

#include "engine/control_file/Profile_Block.h"
#include "engine/data/Resolution_Function.h"
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Current_Lorentz.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/profiles/QZTV_TOF_Profiles.h"
#include "platform/format.h"

using Engine_Units::Out_Unit;

namespace Reflection_Input {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

constexpr float Eight_Ln2 = 5.5451775f;
constexpr float Two_Pi = 6.2831855f;

float Slot(int pattern, int phase, int slot) {
  return Phase_Pattern(phase, pattern).Slots.Value[std::size_t(slot - 1)];
}
float Global(int pattern, int slot) { return Pattern(pattern).Global.Value[std::size_t(slot - 1)]; }

// Nearest integer, halves away from zero.
int Nearest(float x) { return int(std::lround(x)); }

// Broadening of a layered phase: the reflections with a component off the layer axis.
float Layer_Term(int phase, const Vec3& v, float d) {
  const auto& ph = Phase(phase);
  const int a = ph.Layer_Axis;
  if (a < 1 || a > 3) return 0.0f;
  const int i = a % 3, j = (a + 1) % 3;  // the two other components
  if (Nearest(v[std::size_t(i)]) == 0 && Nearest(v[std::size_t(j)]) == 0) return 0.0f;
  const float r = ph.Phase_Cell_Record.Rec_Lengths[std::size_t(a - 1)];
  return v[std::size_t(a - 1)] * r * r * d;
}

// The order N of the layer axis for a reflection along it whose index is a multiple of N.
float Layer_Factor(int phase, const Vec3& v) {
  const auto& ph = Phase(phase);
  const int a = ph.Layer_Axis;
  if (a < 1 || a > 3 || ph.Layer_Order == 0) return 1.0f;
  const int i = a % 3, j = (a + 1) % 3;
  if (Nearest(v[std::size_t(i)]) != 0 || Nearest(v[std::size_t(j)]) != 0) return 1.0f;
  return Nearest(v[std::size_t(a - 1)]) % ph.Layer_Order == 0 ? float(ph.Layer_Order) : 1.0f;
}

// The Thompson-Cox-Hastings widths of row n: Gaussian and Lorentzian FWHM, total width and
// mixing.
void Store_TCH_Widths(int pattern, int n, float HG, float HL) {
  float H = 0.0f, eta = 0.0f;
  HALFG(n, pattern) = HG;
  HALFL(n, pattern) = HL;
  Peak_Profiles::TCH_Width_Eta(HG, HL, H, eta);
  GAM(n, pattern) = eta;
  REFS(n, 1, pattern) = H;
}

}  // namespace

float Tof_Low_D(float d) { return std::max(0.1f, d - (d < 0.5f ? 0.05f : d < 0.6f ? 0.08f : d < 0.7f ? 0.1f : 0.15f)); }

float Peak_Density(int uni, float D, const Reflection_Geometry& g) {
  switch (uni) {
    case 0:
      return D * g.sin2 * g.cos_t;
    case 1:
      return D / (g.d * g.d * g.d * g.d);
    case 2:
      return D / (g.d * g.d);
    default:
      return 0.0f;  // Q and 1/d patterns have no density factor
  }
}

Peak_Profiles::Metric3 Full_Metric(const Metric& G) {
  Peak_Profiles::Metric3 m{};
  for (int i = 0; i < 3; ++i) m[std::size_t(i)][std::size_t(i)] = G[std::size_t(i)][std::size_t(i)];
  m[0][1] = m[1][0] = 0.5f * G[0][1];
  m[0][2] = m[2][0] = 0.5f * G[0][2];
  m[1][2] = m[2][1] = 0.5f * G[1][2];
  return m;
}

int Wavelength_Count(int pattern) {
  const auto& pt = Pattern(pattern);
  return std::abs(pt.Lambda2) < 0.001f || std::abs(pt.Lambda2 - pt.Lambda1) < 1.0e-6f ? 1 : 2;
}

float Mean_Step(int pattern) {
  const int n = Pattern(pattern).NPTS;
  if (n < 2) return 0.0f;
  return (TXV(n, pattern) - TXV(1, pattern)) / float(n - 1);
}

bool Place_Reflection(int pattern, int phase, int w, int row, const Vec3& v, float s, Reflection_Geometry& g) {
  const auto& pt = Pattern(pattern);
  const auto metric = Full_Metric(Engine_State::Job.Reflection_Metric);
  g = Reflection_Geometry{};
  g.v = v;
  g.s = s;
  g.q = 2.0f * s;
  g.d = 1.0f / g.q;
  const float q2 = 4.0f * s * s;
  const float Z0 = Global(pattern, 1) + pt.Zero_i;
  float delta = 0.0f, e = 0.0f, z = Z0;
  switch (pt.Uni) {
    case 0: {
      g.lambda = w == 2 ? pt.Lambda2 : pt.Lambda1;
      g.sin2 = s * s * g.lambda * g.lambda;
      if (g.sin2 < 1.0e-10f || g.sin2 >= 1.0f) return false;
      g.sin_t = std::sqrt(g.sin2);
      g.cos_t = std::sqrt(1.0f - g.sin2);
      g.tan_t = g.sin_t / g.cos_t;
      g.tan2 = g.tan_t * g.tan_t;
      const float theta = std::atan(g.tan_t);
      Peak_Profiles::Hkl_Peak_Shift(pattern, row, w, v[0], v[1], v[2], phase, g.tan_t, delta, q2, metric);
      g.x0 = 2.0f * theta / 0.017453292f + delta;
      const float sycos = Global(pattern, 2), sysin = Global(pattern, 3);
      e = (pt.Pattern_Kind_Mark ? sycos * (1.0f - 2.0f * g.sin2) : sycos * g.cos_t) + sysin * 2.0f * g.sin_t * g.cos_t;
      break;
    }
    case 1: {
      Peak_Profiles::Hkl_Peak_Shift(pattern, row, w, v[0], v[1], v[2], phase, g.d, delta, q2, metric);
      if (Engine_State::Profile_Kind(pt.Npr).two_regimes) {
        const float xcross = Global(pattern, 7) + pt.xcross_i, width = Global(pattern, 8) + pt.wcross_i;
        const float zerot = Global(pattern, 4) + pt.Zerot_i;
        g.ne = 0.5f * QZTV_TOF_Profiles::Erfc_Single((xcross - g.q) * width);
        g.x0 =
            (Z0 + pt.Dtt1_Total * g.d) * g.ne + (zerot + pt.Dtt1t_Total * g.d - pt.Dtt2t_Total / g.d) * (1.0f - g.ne);
        e = delta;
        z = 0.0f;
      } else {
        g.x0 = pt.Dtt1_Total * g.d;
        e = pt.Dtt2_Total * g.d * g.d + delta;
      }
      break;
    }
    case 2:
      Peak_Profiles::Hkl_Peak_Shift(pattern, row, w, v[0], v[1], v[2], phase, g.q, delta, q2, metric);
      g.x0 = pt.Dtt1_Total * g.q;
      e = pt.Dtt2_Total * g.q * g.q + delta;
      break;
    case 3:
      // The shift models are defined for angle, time and energy only: Q and 1/d patterns
      // place their reflections without one.
      g.x0 = Two_Pi * g.q;
      break;
    default:
      g.x0 = g.q;
      break;
  }
  g.x = z + e + g.x0;
  return true;
}

float Set_Peak_Parameters(int pattern, int phase, int n, int w, const Reflection_Geometry& g, const Peak_Options& o) {
  const auto& pt = Pattern(pattern);
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto metric = Full_Metric(Engine_State::Job.Reflection_Metric);
  const int wi = w == 2 ? 1 : 0;
  const float d = g.d, q2 = 4.0f * g.s * g.s;
  GGI(n, pattern) = CCI(n, pattern) = ALFI(n, pattern) = BETI(n, pattern) = 0.0f;

  float L = 0.0f;
  Lorentz_Factor(phase, pattern, pt.Uni == 0 ? g.sin2 : d, g.sin_t, g.cos_t, g.x0, L, w);
  if (pt.Res != 0) {
    if (pt.Uni == 0) {
      Resolution_Function::Instrumental_Widths(pattern, w, n, g.x0, g.tan2, g.tan_t, g.cos_t);
    } else if (pt.Uni == 2) {
      Resolution_Function::Instrumental_Widths(pattern, w, n, g.x0, g.x0 * g.x0, g.x0, 1.0f);
    } else if (pt.Uni == 1) {
      const auto& r = Resolution_Function::Resolution(pattern);
      if (r.IRF_Has_SigGam || r.IRF_Has_AlfBet) Resolution_Function::Interpolate_Resolution_Tables(pattern, n, d);
    }
  }
  float S = 0.0f, Z = 0.0f;
  Peak_Profiles::STRAIN(pattern, n, g.v[0], g.v[1], g.v[2], phase, S, q2, metric);
  Peak_Profiles::Size_Broadening(pattern, n, w, g.v[0], g.v[1], g.v[2], phase, Z, q2, metric);
  const float Lq = Layer_Term(phase, g.v, d);

  const float U = pt.U_w[std::size_t(wi)], V = pt.V_w[std::size_t(wi)], W = pt.W_w[std::size_t(wi)];
  const float gausiz = Slot(pattern, phase, 34), xi = Slot(pattern, phase, 33);
  const bool tch = Engine_State::Profile_Kind(pp.Npr).thompson_cox_hastings;
  // The anisotropic-strain mixing xi: always for time of flight; in 2theta and energy only for
  // the Thompson-Cox-Hastings widths of generated reflections (a file's strain goes wholly to
  // the Gaussian part).
  const bool mix = pt.Uni == 1 || (tch && !o.from_file);
  const float gauss_strain = mix ? (1.0f - xi) * (1.0f - xi) * S : S;
  // The Lorentzian part widens by the root of |S|, as in the cycles: strain coefficients of
  // mixed sign make S negative along some directions, and a root of S itself would give the
  // reflection a width (and so a window of points) that is not a number.
  const float lorentz_strain = mix ? xi * std::sqrt(std::abs(S)) : 0.0f;
  float H = 0.0f, eta = 0.0f;

  if (pt.Uni == 1) {
    // Time of flight: widths of the phase plus the instrumental parts.
    const bool exponentials = Engine_State::Profile_Kind(pp.Npr).time_of_flight;
    const auto prime = [&](int slot, float inst) { return exponentials ? Slot(pattern, phase, slot) + inst : 0.0f; };
    const float sig2 = Slot(pattern, phase, 3) + pt.Sig2_i, sig1 = Slot(pattern, phase, 4) + pt.Sig1_i;
    const float sig0 = Slot(pattern, phase, 5) + pt.Sig0_i;
    const float gam2 = Slot(pattern, phase, 46) + pt.Gamma2_i, gam1 = Slot(pattern, phase, 47) + pt.Gamma1_i;
    const float gam0 = Slot(pattern, phase, 48) + pt.Gamma0_i, lstr = Slot(pattern, phase, 49);
    float sigma2 = sig0 + (sig1 + gauss_strain + (sig2 + gausiz) * d * d) * d * d + GGI(n, pattern);
    if (tch || o.from_file) sigma2 += (Lq * pt.Dtt1_Total * d) * (Lq * pt.Dtt1_Total * d) / Eight_Ln2;
    const float gamma = (gam2 + Z) * d * d + gam0 + (lorentz_strain + gam1 + lstr) * d + CCI(n, pattern);
    // A negative variance or width (a width parameter below 0, which the cycles repair at the
    // reflection with a line) gives the reflection no width here: its root was not a number,
    // and a window of points worked out from it an index that was none.
    HALFG(n, pattern) = sigma2 > 0.0f ? sigma2 : 0.0f;
    HALFL(n, pattern) = gamma > 0.0f ? gamma : 0.0f;
    Peak_Profiles::TCH_Width_Eta(std::sqrt(Eight_Ln2 * HALFG(n, pattern)), HALFL(n, pattern), H, eta);
    GAM(n, pattern) = eta;
    REFS(n, 1, pattern) = H;
    if (tch) {
      REFS(n, 5, pattern) = REFS(n, 6, pattern) = 0.0f;
    } else {
      const float a0 = prime(14, pt.Alpha0_i), b0 = prime(35, pt.Beta0_i);
      const float a1 = prime(36, pt.Alpha1_i), b1 = prime(37, pt.Beta1_i);
      if (pt.Npr == 9) {
        REFS(n, 5, pattern) = a0 + a1 / d + ALFI(n, pattern);
        REFS(n, 6, pattern) = b0 + b1 / (d * d * d * d) + BETI(n, pattern);
      } else if (pt.Npr == 10) {
        const float a0t = prime(60, pt.Alpha0t_i), b0t = prime(61, pt.Beta0t_i);
        const float a1t = prime(62, pt.Alpha1t_i), b1t = prime(63, pt.Beta1t_i);
        REFS(n, 5, pattern) = 1.0f / ((a0 + a1 * d) * g.ne + (a0t - a1t / d) * (1.0f - g.ne));
        REFS(n, 6, pattern) = 1.0f / ((b0 + b1 * d) * g.ne + (b0t - b1t / d) * (1.0f - g.ne));
      } else if (pt.Npr == 13) {
        REFS(n, 5, pattern) = 1.0f / (a0 + a1 * Global(pattern, 9) * d) + ALFI(n, pattern);
        REFS(n, 6, pattern) = 1.0f / b0 + BETI(n, pattern);
      }
    }
  } else if (pt.Uni == 0) {
    const float c2 = g.cos_t * g.cos_t;
    const float layer = (Lq * 114.59156f * g.lambda) * (Lq * 114.59156f * g.lambda) / c2;
    if (tch) {
      float HG2 = gausiz / c2 + layer + V * g.tan_t + W + (gauss_strain + U) * g.tan2 + GGI(n, pattern);
      const float HG = HG2 < 0.0f ? 0.0f : std::sqrt(HG2);
      Store_TCH_Widths(pattern, n, HG, (Z + pt.Y_c) / g.cos_t + (pt.X_c + lorentz_strain) * g.tan_t + CCI(n, pattern));
    } else {
      float H2 = V * g.tan_t + W + gausiz / c2 + (S + U) * g.tan2;
      if (o.from_file) H2 += layer;
      if (Engine_State::Profile_Kind(pp.Npr).split) {
        // Split pseudo-Voigt: the left side takes S_L below 90 degrees, the right side D_L above.
        if (g.x <= 90.0f) H2 += Slot(pattern, phase, 41) / g.tan2;
        float HR2 = gausiz / c2 + (Slot(pattern, phase, 46) + S) * g.tan2 + Slot(pattern, phase, 47) * g.tan_t +
                    Slot(pattern, phase, 48);
        if (g.x > 90.0f) HR2 += Slot(pattern, phase, 42) / g.tan2;
        HALFL(n, pattern) = HR2 < 0.0f ? 0.0f : std::sqrt(HR2);
      }
      REFS(n, 1, pattern) = H2 < 0.0f ? 0.0f : std::sqrt(H2);
    }
  } else if (pt.Uni == 2) {
    const float E = g.x0;
    if (tch) {
      const float HG2 = W + gausiz + ((gauss_strain + U) * E + V) * E + GGI(n, pattern);
      const float HG = HG2 < 0.0f ? 0.0f : std::sqrt(HG2);
      Store_TCH_Widths(pattern, n, HG, Z + pt.Y_c + (lorentz_strain + pt.X_c) * E + CCI(n, pattern));
    } else {
      const float r = Z + gausiz + W + ((S + U) * E + V) * E;
      REFS(n, 1, pattern) = r < 0.0f ? 0.0f : std::sqrt(r);
    }
  } else if (!tch) {
    const float qq = g.q;
    REFS(n, 1, pattern) = pt.Uni == 3 ? std::abs(Two_Pi * (Z + gausiz + W + (U * qq + S + V) * qq))
                                      : std::abs(Z + gausiz + W + (S + V + U * qq) * qq);
  }
  // The split pseudo-Voigt's right side is defined for 2theta; elsewhere the peak is taken
  // symmetric, its right width the total width.
  if (Engine_State::Profile_Kind(pp.Npr).split && pt.Uni != 0) HALFL(n, pattern) = REFS(n, 1, pattern);

  REFS(n, 3, pattern) = L * (o.from_file ? 1.0f : o.mk) * Layer_Factor(phase, g.v);
  REFS(n, 4, pattern) = pt.Uni == 0 ? g.sin2 : d;
  // The passes move the factor with the row's angle (Q and 1/d patterns have no pass of theirs).
  if (pt.Uni >= 0 && pt.Uni <= 2) Note_Row_Lorentz(pattern, n, L, pt.Uni == 0 ? g.sin_t : d, g.x0);
  return L;
}

void Correct_Row(int pattern, int phase, int n, int w, const Reflection_Geometry& g) {
  const auto& G = Engine_State::Job.Reflection_Metric;
  const float q2 = g.q * g.q, s2 = g.s * g.s;
  float unused = 1.0f;
  switch (Pattern(pattern).Uni) {
    case 0:
      Preferred_Orientation_Corr(pattern, w, n, phase, q2, s2, g.v, G, g.sin_t, unused, 0);
      break;
    case 1:
      Preferred_Orientation_TOF(pattern, n, phase, q2, s2, g.v, G, unused, 0);
      break;
    case 2:
      Preferred_Orientation_Factor(pattern, n, phase, q2, s2, g.v, G, unused, 0);
      break;
    default:
      CORR(n, pattern) = 1.0f;
      break;
  }
}

int Nearest_Point(int pattern, float x) {
  const auto& pt = Pattern(pattern);
  const int npts = pt.NPTS;
  if (npts < 1) return 1;
  // A peak outside the observed range takes the nearest end of it.
  return std::clamp(Pattern_Points::Point_Index(pattern, npts, x), 1, npts);
}

float Observed_Peak_Estimate(int pattern, float x, float width, float density) {
  const int i = Nearest_Point(pattern, x);
  return std::max(std::abs(Y(i, pattern) - BK(i, pattern)) * width / std::max(1.0f, density), 0.001f);
}

void Mark_Special_Reflection(int pattern, int phase, int n, int h, int k, int l, int kvec) {
  const int count = Phase_Pattern(phase, pattern).Nsp_Ref;
  if (count <= 0 || Engine_State::Special_Reflections.Capacity == 0) return;
  for (int i = 1; i <= count; ++i) {
    const auto& e = Engine_State::Special_Reflections(phase, pattern, i);
    if (e.h == h && e.k == k && e.l == l && e.nvk == kvec) {
      SPEC_REF(n, pattern) = true;
      ICOD(n, pattern) = Control_File::Special_Reflection_Slot(phase, pattern, i);
    }
  }
}

void Stop_Too_Many_Reflections(int pattern, bool name_pattern) {
  platform::Write(Out_Unit, "(A,I0,A)", " ", MaxREFLX, "  Too many reflections");
  Run_IO::Write_Message_Value(" Too many reflections", MaxREFLX, 0.0f, 1);
  if (name_pattern) Run_IO::Write_Message_Value(" For pattern number: ", pattern, 0.0f, 1);
  Run_IO::Stop_With_Message(" Too many reflections ", 1);
  std::abort();  // not reached
}

void Clear_Row(int pattern, int n) {
  Forget_Row_Lorentz(pattern, n);
  for (int c = 1; c <= 6; ++c) REFS(n, c, pattern) = 0.0f;
  for (auto* a : {&HALFG, &HALFL, &GAM, &GGI, &CCI, &SL_I, &DL_I, &ALFI, &BETI, &FF, &CORR, &ASFA, &BSFA, &PHASEN})
    (*a)(n, pattern) = 0.0f;
  SPEC_REF(n, pattern) = false;
  ICOD(n, pattern) = 0;
  IHKL(n, pattern) = 0;
}

}  // namespace Reflection_Input

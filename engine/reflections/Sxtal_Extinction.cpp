// The extinction factor of one observed single-crystal reflection, by the phase's model:
// isotropic or anisotropic Shelx-like, or Becker-Coppens type I with a Gaussian or
// Lorentzian mosaic; with the derivatives of its refined parameters.
#include <algorithm>
#include <cmath>

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"

namespace Integrated_Intensities {

using namespace Run_Dimensions;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

constexpr int Ext1_Slot = 13;  // Ext1..Ext7 in slots 13..19

// A reflection beyond the sphere of reflection (a wrong cell) keeps the factor alone.
void Warn(const Vec3& H, float d, float& corr) {
  corr = d;
  Engine_State::Job.Ext_Warning_Flag = true;
  Engine_State::Job.Ext_Warning_Text =
      platform::Format("(A,3F8.2,A)", " ----> WARNING!: Extinction correction fixed to 1.0 for reflection: ", H,
                       "  Check cell parameters !!!");
}

}  // namespace

float BC_Gaussian_A(float c) { return 0.58f + 0.48f * c + 0.24f * c * c; }
float BC_Gaussian_B(float c) { return 0.02f - 0.025f * c; }
float BC_Lorentzian_A(float c) { return 0.025f + 0.285f * c; }
float BC_Lorentzian_B(float c) { return c > 0.0f ? 0.15f - 0.2f * (0.75f - c) * (0.75f - c) : -0.45f * c; }

void Sxtal_Extinction_Factor(int p, int K, int ph, const Vec3& H, float s2, float lambda, int nref) {
  auto& pp = Phase_Pattern(ph, p);
  const auto& phase = Phase(ph);
  auto& value = pp.Slots.Value;
  const auto& code = pp.Slots.Lcode;
  float& corr = CORR(K, p);
  const float F = FF(K, p);
  const float c0 = pp.Jtyp == 0 || pp.Jtyp == 2 ? 1.0e-6f : 1.0e-3f;

  float d = 1.0f;
  if (phase.Minus_K_Flag == "Y" && phase.Eff_Moment && IHKL(K, p) != 0) d = float(phase.Nvk);
  if (pp.Jtyp == -1 && REFS(K, 6, p) > 0.0f) d *= REFS(K, 6, p);
  if (std::abs(H[0]) + std::abs(H[1]) + std::abs(H[2]) <= 1.0e-5f) {
    corr = d;
    return;
  }
  if (std::abs(pp.iPow) >= 2) {
    corr = REFS(K, 1, p);
    return;
  }
  const float sin_t = std::sqrt(s2) * lambda;
  const int model = phase.Ext_Model;
  if (model < 1 || model > 4) {
    corr = d;
    return;
  }
  // The arcsine needs |sin(theta)| <= 1 in every model.
  if (std::abs(sin_t) > 1.0f) {
    Warn(H, d, corr);
    return;
  }
  const float theta = std::asin(sin_t), sin_2t = std::sin(2.0f * theta);
  const auto n = [&](int k) { return code[std::size_t(Ext1_Slot + k - 2)]; };
  // A derivative by Ext k reaches its parameter times the slot's multiplier.
  const auto m = [&](int k) { return pp.Slots.Mult[std::size_t(Ext1_Slot + k - 2)]; };
  // d(F y)/dF = y (1 + (F/y) dy/dF): the derivatives of F that DERIV holds are scaled by the
  // bracket, before the extinction parameters' own derivatives are set.
  const auto through_F = [&](float bracket) {
    for (int j = 1; j <= std::min(nref, MaxPARAM); ++j) DERIV(j) *= bracket;
  };
  if (model == 1) {
    const float Q = 0.001f * lambda * lambda * lambda * F / sin_2t;
    float& g = value[Ext1_Slot - 1];
    if (g < 0.0f) g = 1.0e-5f;  // kept for the rest of the job
    const float y = 1.0f / std::sqrt(1.0f + g * Q);
    corr = d * y;
    through_F(1.0f - 0.5f * g * Q * y * y);
    if (n(1) != 0) DERIV(n(1)) += m(1) * (-0.5f * Q * y * y * y * F / corr);
    return;
  }
  if (model == 4) {
    const float E = c0 * lambda * lambda * lambda * F / sin_2t * 0.25f / s2;
    const float t[6] = {H[0] * H[0], H[1] * H[1], H[2] * H[2], H[0] * H[1], H[0] * H[2], H[1] * H[2]};
    float S = 0.0f;
    for (int k = 1; k <= 6; ++k) S += value[std::size_t(Ext1_Slot + k - 2)] * t[k - 1];
    const float y = 1.0f / std::sqrt(1.0f + S * E);
    corr = d * y;
    through_F(1.0f - 0.5f * S * E * y * y);
    for (int k = 1; k <= 6; ++k)
      if (n(k) != 0) DERIV(n(k)) += m(k) * t[k - 1] * (-0.5f * E * y * y * y) * F / corr;
    return;
  }
  // Becker-Coppens, type I.
  const float X = REFS(K, 1, p), A = REFS(K, 2, p), B = REFS(K, 3, p);
  const float I = pp.Jtyp == -1 ? (lambda / sin_t) * (lambda / sin_t) : lambda / sin_2t;
  const float g = value[Ext1_Slot - 1], r = value[Ext1_Slot];
  const bool wanted = n(1) != 0 || n(2) != 0;
  if (g == 0.0f || r == 0.0f) {
    // No extinction (y = 1); the derivatives are the limits of the general forms there.
    corr = d;
    if (!wanted) return;
    const float slope = -1.0f;  // dy/dx at x = 0
    float d1 = 0.0f, d2 = 0.0f;
    if (g == 0.0f) {
      d1 = (F / d) * (X * F / I) * slope;  // x / g -> X F / I
    } else {
      d2 = (F / d) * (model == 2 ? X * F / 1.5f * std::sqrt(2.0f) : X * F) * slope;  // x / r
    }
    if (n(1) != 0) DERIV(n(1)) += m(1) * d1;
    if (n(2) != 0) DERIV(n(2)) += m(2) * d2;
    return;
  }
  const float S = 1.5f * g / I;
  const float W = model == 2 ? 1.0f / std::sqrt(1.0f + S * S / (2.0f * r * r)) : 1.0f / (1.0f + S / (1.5f * r));
  const float x = (X * F / 1.5f) * S * W;
  const float y = 1.0f / std::sqrt(1.0f + 2.0f * x + A * x * x / (1.0f + B * x));
  corr = d * y;
  if (!wanted && nref <= 0) return;
  // dy/dx of y = (1 + 2x + A x^2/(1 + Bx))^(-1/2).
  const float yp = -y * y * y * (1.0f + A * x * (1.0f + 0.5f * B * x) / ((1.0f + B * x) * (1.0f + B * x)));
  through_F(1.0f + x * yp / y);  // x is proportional to F
  if (!wanted) return;
  const float c = model == 2 ? S * W / (2.0f * r * r) : 1.0f / (1.5f * r);
  if (n(1) != 0) DERIV(n(1)) += m(1) * (F / d) * (1.0f - S * W * c) * x * yp / g;
  if (n(2) != 0) DERIV(n(2)) += m(2) * (F / d) * S * W * c * x * yp / r;
}

}  // namespace Integrated_Intensities

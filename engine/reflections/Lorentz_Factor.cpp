// The structure-independent intensity factor of a powder reflection: the Lorentz factor of
// the geometry with, for constant wavelength, absorption, polarisation, low-angle
// illumination and layer terms, and the pattern's optional correction curve.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"

namespace Reflection_Input {

using Engine_State::Pattern;
using Engine_State::Phase_Pattern;
using QZTV_Math_General::Sind_sp;
using QZTV_Math_General::Tand_sp;

namespace {

// The pattern's correction curve at x: the table interpolated linearly (beyond its last
// point along its last interval, the table having no point after it), or the polynomial
// series in x; 1 without a curve.
float Correction_Curve(const Engine_State::Pattern_Record& pt, float x) {
  const auto& c = pt.Intensity_Correction;
  if (pt.Cor == 1) {
    const int n = c.Table_Count;
    if (n <= 0) return 1.0f;
    if (n == 1) return c.Table[0][1];
    std::vector<float> xs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) xs[std::size_t(i)] = c.Table[std::size_t(i)][0];
    int k = QZTV_Math_General::Locate_R(std::span<const float>(xs), n, x);
    k = std::clamp(k, 1, n - 1);
    const auto& a = c.Table[std::size_t(k - 1)];
    const auto& b = c.Table[std::size_t(k)];
    return a[1] + (x - a[0]) * (b[1] - a[1]) / (b[0] - a[0]);
  }
  if (c.Kind == 1 && c.Count > 0) {
    float f = c.Coeff[0], power = 1.0f;
    for (int j = 2; j <= std::min(c.Count, int(c.Coeff.size())); ++j) {
      power *= x;
      f += c.Coeff[std::size_t(j - 1)] * power;
    }
    return f;
  }
  return 1.0f;
}

// Cylinder absorption of N. N. Lobanov and L. Alte da Veiga (6th European Powder
// Diffraction Conference, 1998) at mu R = t, sin(theta) = q, sin^2(theta) = u.
float Lobanov_Absorption(float t, float q, float u) {
  if (t < 3.0f) {
    const float b =
        0.109561f * std::sqrt(q) - 26.0456f + (25.99978f - 0.01911f * std::pow(q, 0.25f)) * std::exp(-0.024514f * q);
    const float p1 = ((0.871081f * q + 1.219077f) * std::sqrt(q) - 0.39499f - 0.2327f * q * q) * q - 0.02489f -
                     1.31268f * u + (0.003045f - 0.03305f * u + 0.018167f * q) * t;
    return std::exp(-(1.697653f * t + b * t * t + p1 * t * t * t));
  }
  const float a0 = 0.00044365f - 0.004259f / std::pow(1.0f + 0.41051f * q, 148.4202f);
  const float p =
      0.01433902f + 0.11075504f * q - 0.0877629f * q * q + 0.1002088f * q * q * q - 0.0336778f * q * q * q * q;
  const float g1 = (0.013869f - 0.01249f * q) * std::exp(3.27094f * q) +
                   (0.337894f + 13.77317f * q) / std::pow(1.0f + 11.53544f * q, 1.555039f);
  const float g2 = 1.163198f - 0.13576f * std::sqrt(q) + 1.933433f / std::pow(1.0f + 23.12967f * q, 1.686715f);
  return a0 + (p - a0) / std::pow(1.0f + (t - 3.0f) * g1, g2);
}

}  // namespace

void Lorentz_Factor(int phase, int pattern, float r, float sin_theta, float cos_theta, float x, float& L, int w) {
  const auto& pt = Pattern(pattern);
  if (pt.Uni == 2) {
    L = r * r;
    return;
  }
  if (pt.Uni == 1) {
    L = 0.5f * pt.Global.Value[8] * r * r * r * r * Correction_Curve(pt, x);
    return;
  }
  if (pt.Uni == 3 || pt.Uni == 4) {
    // Q and 1/d patterns come from data already put on a reciprocal scale: no angle reaches
    // this routine, so the factor is that of a reciprocal-space abscissa, d^2 as for energy
    // (the spreading of a powder ring over its shell), with the pattern's correction curve.
    L = r * r * Correction_Curve(pt, x);
    return;
  }

  const float u = sin_theta * sin_theta;
  const float B = (1.0f - 2.0f * u) * (1.0f - 2.0f * u);
  const float K = pt.Cthm, P = pt.Rpolarz;
  const float psd = float(pt.PSD);
  const bool xray = pt.Job == 0 || pt.Job == 2;

  // Low-angle illumination.
  float l = 1.0f;
  if (pt.Sent0 > 0.0f && (pt.Ilo == 0 || pt.Ilo == 3 || pt.Ilo == -1) && xray) {
    const float s0 = Sind_sp(pt.Sent0 / 2.0f);
    if (s0 >= sin_theta) l = sin_theta / s0;
  }
  // Flat plate with a position-sensitive detector.
  float o = 1.0f;
  if (pt.Ilo == 1) o = 1.0f + Sind_sp(psd) / Sind_sp(x - psd);

  // Absorption.
  float A = 1.0f;
  const float t = pt.muR[std::size_t(w == 2 ? 1 : 0)];
  if ((pt.Ilo == 5 || pt.Ilo == 6) && xray) {
    // Phases stacked as layers, phase 1 on top: the layers above attenuate, the phase's own
    // layer absorbs what it diffracts.
    for (int q = 1; q < phase; ++q) A *= std::exp(-2.0f * Phase_Pattern(q, pattern).RMu[0] / sin_theta);
    const float mu = Phase_Pattern(phase, pattern).RMu[0];
    if (mu > 1.0e-5f) A *= 0.5f * (1.0f - std::exp(-2.0f * mu / sin_theta)) / mu;
  } else if (t >= 1.0e-6f) {
    if (pt.Ilo == 0 || pt.Ilo == 3 || pt.Ilo == -2) {
      if (pt.Iabscor == 2)  // cylinder, A. W. Hewat, Acta Cryst. A35 (1979) 248
        A = std::exp(t * (-1.7133f + 0.0368f * u) + t * t * (0.0927f + 0.375f * u));
      else if (pt.Iabscor == 4)
        A = Lobanov_Absorption(t, sin_theta, u);
    } else if (pt.Ilo == 2) {
      A = std::exp(-t / cos_theta) / cos_theta;
    } else if (pt.Ilo == 4) {
      const float a = Sind_sp(psd), c = Sind_sp(x + psd);
      A = (std::exp(-t / c) - std::exp(-t / a)) / (1.0f - a / c);
    }
  }

  // Lorentz and polarisation.
  float v = pt.Ilo == -1 ? A : A / (2.0f * u * cos_theta * o);
  if (pt.Job == 0 || (pt.Job == 2 && pt.Ilo != -1)) {
    if (pt.Ins == 4) {
      v *= 1.0f - P + P * B;
    } else if (pt.Ilo == 0 || pt.Ilo == 1 || pt.Ilo == 6) {
      v *= l * (1.0f + K * B);
    } else if (pt.Ilo == 2 || pt.Ilo == 4) {
      const float sk = std::sqrt(K);
      v *= l * (P * (1.0f + K * B) / (1.0f + K) + (1.0f - P) * (1.0f + sk * B) / (1.0f + sk));
    } else if (pt.Ilo == 3 || pt.Ilo == -2) {
      v *= 1.0f - P + P * B;
    }
  }
  if (pt.Ilo == 6) {
    const float t0 = pt.Sent0 / 2.0f, theta = x / 2.0f;
    const float tt = Tand_sp(t0);
    v *= (2.0f * sin_theta * tt / (u - tt * tt * cos_theta * cos_theta)) /
         ((1.0f / Sind_sp(theta + t0) + 1.0f / Sind_sp(theta - t0)) * Sind_sp(t0));
  }
  L = v * Correction_Curve(pt, x);
}

}  // namespace Reflection_Input

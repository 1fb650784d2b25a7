// Pseudo-Voigt and Thompson-Cox-Hastings numerics shared by every constant-wavelength peak:
// the TCH combination of a Gaussian and a Lorentzian FWHM into the total FWHM H and the mixing
// eta (P. Thompson, D. E. Cox and J. B. Hastings, J. Appl. Cryst. 20 (1987) 79), with their
// derivatives; the pseudo-Voigt at a reduced squared distance x = (delta / H)^2 and its
// derivatives; and the reverse step from (H, eta) to the widths of the equivalent Voigt
// function by the integral-breadth method.
//
// Single precision throughout; no state.  Widths are in the abscissa unit of the pattern.
#pragma once

#include <cmath>

namespace Peak_Profiles {

// H = (Hg^5 + 2.69269 Hg^4 Hl + 2.42843 Hg^3 Hl^2 + 4.47163 Hg^2 Hl^3 + 0.07842 Hg Hl^4 + Hl^5)^(1/5)
// and eta = 1.36603 q - 0.47719 q^2 + 0.11116 q^3 with q = Hl / H, at least 1e-6.
void TCH_Width_Eta(float Hg, float Hl, float& H, float& eta);

// mode 0: H, q and (when given) eta; mode 1: dH/dHg and dH/dHl at the given H (both outputs
// must be given, else nothing is written); mode 2: d eta / dq at the given q (output given);
// any other mode writes nothing.
void TCH_Width_Eta_Select(int mode, float Hg, float Hl, float& H, float& q, float* eta = nullptr,
                          float* dH_dHg = nullptr, float* dH_dHl = nullptr, float* deta_dq = nullptr);

void TCH_Width_Derivatives(float Hg, float Hl, float H, float& dH_dHg, float& dH_dHl, float& deta_dHg,
                           float& deta_dHl);

// exp(-4 ln2 x), the Gaussian of unit height at the reduced squared distance x = (delta / H)^2.
// From 4 ln2 x >= 104 on (x >= 37.51, 6.12 FWHM from the centre) the single-precision
// exponential is exactly 0 (e^-104 = 6.8e-46 lies below 2^-150, half the smallest subnormal),
// so the tail is cut there with the value the full call gives, without the library's slow
// underflow path; a peak's calculated intensity is the same to the bit.  Inline, as the three
// below.
inline float Gaussian_Factor(float x) {
  constexpr float Exact_Zero_From = 104.0f;
  const float a = 2.7725887f * x;
  return a >= Exact_Zero_From ? 0.0f : std::exp(-a);
}

// H times the normalised pseudo-Voigt: (1 - eta) 0.93943727 exp(-4 ln2 x) + eta 0.63661975 / (1 + 4x).
float PV_Value(float eta, float x);
// Minus the derivative of PV_Value by x.
float PV_Derivative_X(float eta, float x);
float PV_Derivative_Eta(float x);
// The same three with G = Gaussian_Factor(x) already at hand, so that the value of a peak and
// its derivatives share one exponential (inline: the point routines form them for every
// reflection at every point).
inline float PV_Value(float eta, float x, float G) {
  return (1.0f - eta) * 0.93943727f * G + eta * 0.63661975f / (1.0f + 4.0f * x);
}
inline float PV_Derivative_X(float eta, float x, float G) {
  const float b = 1.0f + 4.0f * x;
  return 2.546479f * eta / (b * b) + 2.6046731f * (1.0f - eta) * G;
}
inline float PV_Derivative_Eta(float x, float G) { return 0.63661975f / (1.0f + 4.0f * x) - 0.93943727f * G; }
// The pseudo-Voigt of unit peak height, and its derivative by eta.
float PV_Value_Unnormalised(float eta, float x);
float PV_Derivative_Eta_Unnormalised(float x);

// Gaussian and Lorentzian FWHM of the Voigt function that the pseudo-Voigt (H, eta)
// approximates.  An eta above 1 is taken as 1 (the approximation has no meaning beyond).
void PV_To_Voigt(float H, float eta, float& Hg, float& Hl);

}  // namespace Peak_Profiles

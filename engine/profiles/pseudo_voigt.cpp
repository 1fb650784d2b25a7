/*
 * Combines two component widths into H and eta, differentiates that step, evaluates the profile
 * and converts back to component widths. The forward path takes the fifth root of a quintic sum,
 * then a cubic in q = Hl / H. The derivative routines reuse an H already formed, so the width step
 * comes first.
 */
#include "engine/profiles/pseudo_voigt.h"

#include <cmath>

namespace Peak_Profiles {

namespace {

// S of the TCH width, H = S^0.2.
float tch_sum(float Hg, float Hl) {
  const float g2 = Hg * Hg, g3 = g2 * Hg, g4 = g3 * Hg, g5 = g4 * Hg;
  const float l2 = Hl * Hl, l3 = l2 * Hl, l4 = l3 * Hl, l5 = l4 * Hl;
  return g5 + 2.69269f * g4 * Hl + 2.42843f * g3 * l2 + 4.47163f * g2 * l3 + 0.07842f * Hg * l4 + l5;
}

// A pure Lorentzian has q = 1 and gives 0.11116 - 0.47719 + 1.36603 = 1. With both widths 0, q is
// NaN and fmax still returns the floor.
float tch_eta(float q) { return std::fmax(1.0e-6f, ((0.11116f * q - 0.47719f) * q + 1.36603f) * q); }

// Exact derivatives of S^0.2, with the products of the coefficients and their exponents.
void tch_width_derivatives(float Hg, float Hl, float H, float& dH_dHg, float& dH_dHl) {
  const float g2 = Hg * Hg, g3 = g2 * Hg, g4 = g3 * Hg;
  const float l2 = Hl * Hl, l3 = l2 * Hl, l4 = l3 * Hl;
  const float h2 = H * H;
  // S = H^5, so 0.2 S^-0.8 becomes 0.2 / H^4 without another pow; H must be nonzero.
  const float f = 0.2f / (h2 * h2);
  dH_dHg = f * (5.0f * g4 + 10.77076f * g3 * Hl + 7.28529f * g2 * l2 + 8.94326f * Hg * l3 + 0.07842f * l4);
  dH_dHl = f * (2.69269f * g4 + 4.85686f * g3 * Hl + 13.41489f * g2 * l2 + 0.31368f * Hg * l3 + 5.0f * l4);
}

// d eta / dq of the polynomial, without the floor.
float tch_deta_dq(float q) { return 1.36603f - (0.95438f - 0.33348f * q) * q; }

}  // namespace

void TCH_Width_Eta(float Hg, float Hl, float& H, float& eta) {
  H = std::pow(tch_sum(Hg, Hl), 0.2f);
  eta = tch_eta(Hl / H);
}

void TCH_Width_Eta_Select(int mode, float Hg, float Hl, float& H, float& q, float* eta, float* dH_dHg,
                          float* dH_dHl, float* deta_dq) {
  switch (mode) {
    case 0:
      // The magnitude keeps pow from returning NaN when a negative width makes the sum negative.
      H = std::pow(std::fabs(tch_sum(Hg, Hl)), 0.2f);
      q = Hl / H;
      if (eta) *eta = tch_eta(q);
      break;
    case 1:
      // H is an input here, and q in mode 2, normally left by an earlier mode 0 call.
      if (dH_dHg && dH_dHl) tch_width_derivatives(Hg, Hl, H, *dH_dHg, *dH_dHl);
      break;
    case 2:
      if (deta_dq) *deta_dq = tch_deta_dq(q);
      break;
    default:
      break;
  }
}

void TCH_Width_Derivatives(float Hg, float Hl, float H, float& dH_dHg, float& dH_dHl, float& deta_dHg,
                           float& deta_dHl) {
  tch_width_derivatives(Hg, Hl, H, dH_dHg, dH_dHl);
  const float q = Hl / H;
  const float de = tch_deta_dq(q);
  // Chain rule through q = Hl / H, where H itself depends on both widths.
  deta_dHg = -de * q * dH_dHg / H;
  deta_dHl = de * (1.0f - q * dH_dHl) / H;
}

float PV_Value(float eta, float x) { return PV_Value(eta, x, Gaussian_Factor(x)); }

float PV_Derivative_X(float eta, float x) { return PV_Derivative_X(eta, x, Gaussian_Factor(x)); }

float PV_Derivative_Eta(float x) { return PV_Derivative_Eta(x, Gaussian_Factor(x)); }

float PV_Value_Unnormalised(float eta, float x) {
  // At x = 0.25, half a FWHM out, both shapes equal 0.5, so eta does not matter there.
  return (1.0f - eta) * Gaussian_Factor(x) + eta / (1.0f + 4.0f * x);
}

float PV_Derivative_Eta_Unnormalised(float x) { return 1.0f / (1.0f + 4.0f * x) - Gaussian_Factor(x); }

void PV_To_Voigt(float H, float eta, float& Hg, float& Hl) {
  if (eta > 1.0f) eta = 1.0f;
  // Ratio of FWHM to integral breadth of the pseudo-Voigt, and the integral breadth.
  const float phi = 2.0f * (eta / 3.1415927f + (1.0f - eta) / 2.1289341f);
  const float beta = H / phi;
  // At eta = 1 phi equals 2 / pi, and rounding could push the difference below 0.
  const float root = std::sqrt(std::fmax(0.0f, phi - 0.63661975f));
  const float beta_g = beta * ((1.8706f * phi - 2.2043f) * phi + 0.642f + 1.4187f * root);
  const float beta_l = beta * ((-1.7756f * phi - 0.4803f) * phi + 2.0207f);
  Hg = 2.0f * beta_g / 2.1289341f;
  Hl = 0.63661975f * beta_l;
}

}  // namespace Peak_Profiles

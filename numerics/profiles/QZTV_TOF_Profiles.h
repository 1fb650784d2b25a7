// Peak shapes of time-of-flight neutron patterns and the special functions they need: back-to-
// back exponentials convoluted with a pseudo-Voigt or with a Gaussian, and the Ikeda-Carpenter
// moderator function convoluted with a pseudo-Voigt.
//
// delta = t - t0 is the distance from the peak (positive after it), alpha the rise and beta the
// decay rate, H a full width at half maximum, eta the Lorentzian fraction.  Arguments are
// single precision; the shapes work in double inside.  Derivative records are optional: with
// no record no derivative is formed.
#pragma once

#include <array>
#include <complex>

namespace QZTV_TOF_Profiles {

// Whether the pseudo-Voigt shapes include their Lorentzian part; each caller sets it for the
// reflection it evaluates (true when the Lorentzian width is above 0.001).
extern thread_local bool Lorentzian_Part_On;

// Complementary error function by its rational approximation (fractional error below
// 1.2e-7 everywhere), and its derivative -2/sqrt(pi) exp(-x^2).
double Erfc_Double(double x);
float Erfc_Single(float x);
double Erfc_Deriv_Double(double x);
float Erfc_Deriv_Single(float x);

// p = exp(u) erfc(y) and dp = exp(u) erfc'(y), without overflow where the product is
// representable; the work is bounded whatever u (a run-away decay rate gives huge u).
void exp_erfc(double u, double y, double& p, double& dp);

// result = exp(z) E1(z); z = 0 gives 1e300.  By the power series for |z| <= 10, and for
// Re z <= 0 up to |z| = 20 (below 2e-8 of |result|, the series cancelling towards |z| = 10);
// beyond, along the negative real axis (Re z < 0, |z| < 45, |Im z| < 6) by Taylor expansions
// about tabulated values (below 1e-15), elsewhere by the continued fraction (below 1e-14).
// Beyond |z| = 20 the value on the negative real axis, and within 1e-9 of it, is that on the
// upper side of the cut.
void Exp_Integral_Complex(std::complex<double>& result, std::complex<double> z);

// exp(z0) E1(z0) at the centres of the Taylor expansions above, z0 = -19.5 - i + (0.5 + j) i
// at index 6 i + j (i = 0..25, j = 0..5).
extern const std::array<std::complex<double>, 156> Scaled_E1_Centres;

// Derivative records, in this order: d/d alpha, d/d beta, d/d delta, d/d sigma2, d/d H,
// then d/d eta (pseudo-Voigt shapes) and d/d kappa (Ikeda-Carpenter).
using BB_PV_Derivatives = std::array<float, 6>;
using BB_Gauss_Derivatives = std::array<float, 5>;
using IC_PV_Derivatives = std::array<float, 7>;

void Tof_Back_To_Back_PV(float delta, float alpha, float beta, float H, float eta, float& value,
                         BB_PV_Derivatives* deriv = nullptr);
// The Gaussian of variance sigma2 alone.
void Tof_Back_To_Back_Gauss(float delta, float alpha, float beta, float sigma2, float& value,
                            BB_Gauss_Derivatives* deriv = nullptr);
// The wavelength (Angstrom) at the reflection is lambda_1 x lambda_2 (d and the pattern's
// lambda/d factor); kappa is the moderator parameter (meV) of the slowing-down fraction.
void Tof_Ikeda_Carpenter_PV(float delta, float lambda_1, float alpha, float beta, float H, float eta, float kappa,
                            float lambda_2, float& value, IC_PV_Derivatives* deriv = nullptr);

}  // namespace QZTV_TOF_Profiles

// Real spherical and cubic harmonics, spherical Bessel functions and Slater-type
// Fourier-Bessel integrals, for orbital form factors and harmonic density expansions.
//
// The harmonics are orthonormal on the unit sphere with the Condon-Shortley phase carried by
// the associated Legendre function.  Parity >= 1 selects the cosine function cos(m phi),
// parity <= 0 the sine function sin(m phi).  Evaluators return 0 outside their domain.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace QZTV_Spherical_Harmonics {

// Error state, set only by pikout_lj_cubic.
inline constexpr int Error_Message_Length = 150;
extern bool Harmonics_Error_Flag;
extern std::string Harmonics_Error_Message;

void Init_Err_Harmonics();

// Density normalisation of multipole functions relative to the orthonormal one,
// F(l, m, kind) for l, m = 0..10 and kind 1 (cosine) or 2 (sine), indexed [l][m][kind-1].
extern const double Density_Normalisation_Factors[11][11][2];

// ---- Angular functions ----
float Associated_Legendre(int l, int m, float x);
float Real_Spherical_Harmonic_Angles(int l, int m, int parity, float theta_deg, float phi_deg);
float Real_Spherical_Harmonic(int l, int m, int parity, const std::array<float, 3>& direction);
float Real_Spherical_Harmonic_L10(int l, int m, int parity, const std::array<float, 3>& direction);

// ---- Radial functions ----

// j_0(x) .. j_nm(x) and their derivatives into sj[0..nm] and dj[0..nm]; sj and dj need
// max(n, 1) + 1 elements (element 1 is always written).  nm is below n when the backward
// recurrence cannot reach order n at this x, or when the arrays hold fewer than n + 1
// elements; nm = -1 (nothing written) when they hold fewer than 2.
void Spherical_Bessel_Functions(int n, double x, int& nm, std::span<double> sj, std::span<double> dj);

// E(n, x) = 0.5 log10(6.28 n) - n log10(1.36 x / n): the magnitude estimate of j_n(x).
double Bessel_Start_Estimate(int n, double x);
// An order at which |j_n(x)| is about 10^(-mp).
int Bessel_Start_Order_Magnitude(double x, int mp);
// A starting order from which all orders up to n come out with about mp significant digits.
int Bessel_Start_Order_Precision(double x, int n, int mp);

// Integral over r from 0 to infinity of r^(N+2) exp(-zeta r) j_l(k r); 0 outside
// -1 <= N and 0 <= l <= N + 1.
float Slater_Bessel_Integral(int N, int l, float zeta, float k);

// ---- Cubic harmonics ----

// K(l, j) at a direction, l up to 20; j = 1 the first function of a degree, any other j
// the second.  Degrees without a cubic harmonic give 0.
float Cubic_Harmonic_Value(int l, int j, const std::array<float, 3>& direction);
// The same at polar angles in degrees, l up to 10.
float Cubic_Harmonic_Angles(int l, int j, float theta_deg, float phi_deg);

// The (l, j) pairs allowed by the cubic point group "23", "m3", "432", "-43m" or "m3m"
// (trailing blanks ignored): lj[i] = {l, j}, n pairs.  With Unit >= 1 the list is also
// written on that unit.  An unknown group sets the error state and leaves lj and n alone.
void pikout_lj_cubic(std::string_view group, std::array<std::array<int, 2>, 11>& lj, int& n, int Unit = -1);

}  // namespace QZTV_Spherical_Harmonics

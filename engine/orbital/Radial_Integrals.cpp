// Radial integrals <j_L>(k) = integral of R(r)^2 j_L(k r) r^2 dr of the orbital models: from
// the tabulated expansions of a magnetic species, for hydrogen-like and Slater-type functions
// with their derivatives by the effective charge, and the s-p cross integral; and the MPOL
// form factor built on the tabulated ones.
#include "engine/orbital/Orbital_Common.h"

#include "engine/services/Run_IO.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Spherical_Harmonics.h"

#include <algorithm>
#include <cmath>

namespace Orbital_Models {

using detail::Slot;
using detail::Slot_Param;
using QZTV_Math_General::Factorial;
using QZTV_Spherical_Harmonics::Slater_Bessel_Integral;

namespace {

constexpr float a0 = Bohr_Radius;

// Factorials are converted to float before they are multiplied, so the products below form in
// single precision.
float Float_Fact(int n) { return float(Factorial(n)); }

// An integer power formed in double precision and rounded.
float Power(float x, int q) { return float(std::pow(double(x), q)); }

// The bracket A exp(-a s2) + B exp(-b s2) + C exp(-c s2) + D of <j_l>, l = 2 order (0..3),
// of the species; 0 for a species outside the pattern's table.
float Bracket(int pattern, int species, int order, float s2) {
  // Single-orbital callers pass the negated species entry of the atom, so an entry of zero or
  // above lands here and its radial integrals come out as zeros.
  if (species < 1 || species > Engine_Limits::N_SPE) return 0.0f;
  const auto& w = Engine_State::Species_Form_Factors(pattern).Species_Values[std::size_t(species - 1)];
  // Seven coefficients per order, three amplitude and exponent pairs and a constant: order 2, for
  // <j4>, starts at element 14.
  const std::size_t o = std::size_t(7 * order);
  return w[o] * std::exp(-w[o + 1] * s2) + w[o + 2] * std::exp(-w[o + 3] * s2) + w[o + 4] * std::exp(-w[o + 5] * s2) +
         w[o + 6];
}

}  // namespace

void Tabulated_Radial_Integrals(int pattern, int species, float s2, std::span<float> J, std::span<float> dJ) {
  std::fill(J.begin(), J.end(), 0.0f);
  std::fill(dJ.begin(), dJ.end(), 0.0f);
  // Must precede the write to J[0], which an empty span does not have.
  if (J.empty()) return;
  J[0] = Bracket(pattern, species, 0, s2);
  // Orders above zero carry an extra factor s2, so they vanish at s2 = 0. Elements past the fourth
  // keep the zero of the fill.
  for (std::size_t i = 1; i < std::min<std::size_t>(J.size(), 4); ++i) J[i] = s2 * Bracket(pattern, species, int(i), s2);
}

void Radial_Integrals_Exp(int pattern, int species, int atom, float s2, float& f, float& f2, std::span<float> d,
                          std::span<float> d2) {
  std::array<float, 4> J{}, dJ{};
  Tabulated_Radial_Integrals(pattern, species, s2, J, dJ);
  f = Magnetic_Amplitude_Factor * (Slot(atom, 19) * J[0] + Slot(atom, 20) * J[1] + Slot(atom, 21) * J[2] +
                                   Slot(atom, 22) * J[3]);
  f2 = 0.0f;
  std::fill(d.begin(), d.end(), 0.0f);
  std::fill(d2.begin(), d2.end(), 0.0f);
  // The size test lets the default empty span through untouched. Slot 19 pairs J[0] with d[18],
  // slot 22 pairs J[3] with d[21].
  for (int s = 19; s <= 22; ++s)
    if (std::size_t(s) <= d.size() && Slot_Param(atom, s) != 0) d[std::size_t(s - 1)] = Magnetic_Amplitude_Factor * J[std::size_t(s - 19)];
}

// Same sum as Radial_Integrals_Exp without derivatives. Here s2 is factored out of the three
// higher terms, so the rounding can differ in the last bit.
void Radial_Integrals_Exp_Value(int pattern, int species, int atom, float s2, float& f, float& f2) {
  const float S2 = Bracket(pattern, species, 1, s2), S4 = Bracket(pattern, species, 2, s2),
              S6 = Bracket(pattern, species, 3, s2);
  f = Magnetic_Amplitude_Factor * (Slot(atom, 19) * Bracket(pattern, species, 0, s2) +
                                   s2 * (Slot(atom, 20) * S2 + Slot(atom, 21) * S4 + Slot(atom, 22) * S6));
  f2 = 0.0f;
}

// Expands R^2 in powers of rho and integrates term by term. Both arrays are cleared before the
// checks, so a rejected call leaves zeros.
void Hydrogen_Radial_Function(int n, int l, int lmax, float Zeff, float k, std::span<float> J, std::span<float> dJ) {
  std::fill(J.begin(), J.end(), 0.0f);
  std::fill(dJ.begin(), dJ.end(), 0.0f);
  if (l >= n) {
    Run_IO::Stop_With_Message(" Invalid n in hydrogen-like radial function", 1);
    return;
  }
  const float h = 2.0f * Zeff / float(n) / a0;  // rho = h r
  if (h <= 0.0f) {
    Run_IO::Stop_With_Message("Zeff smaller or equal zero in hydrogen-like radial function", 1);
    return;
  }
  const int m = n - l - 1;
  // lmax = 4 gives three orders, L = 0, 2 and 4, cut to the shorter of the two spans.
  const std::size_t orders = std::min<std::size_t>(std::size_t(lmax / 2 + 1), std::min(J.size(), dJ.size()));
  // The square of the Laguerre polynomial, power by power of rho.
  for (int p = 0; p <= 2 * m; ++p) {
    float S = 0.0f;
    // The bounds keep both i and j = p - i within 0..m. With n = 3, l = 0 (m = 2) and p = 3, i
    // runs over 1 and 2.
    for (int i = std::max(0, p - m); i <= std::min(m, p); ++i) {
      const int j = p - i;
      S += 1.0f / (Float_Fact(j) * Float_Fact(i) * Float_Fact(2 * l + 1 + j) * Float_Fact(2 * l + 1 + i) * Float_Fact(m - j) * Float_Fact(m - i));
    }
    // The polynomial's terms alternate in sign, so a product of total power p carries (-1)^p.
    const float t = p % 2 == 0 ? S : -S;
    const int v = 2 * l + p;
    const float hv3 = Power(h, v + 3), hv2 = Power(h, v + 2);
    for (std::size_t M = 0; M < orders; ++M) {
      const int L = 2 * int(M);
      const float b = Slater_Bessel_Integral(v, L, h, k);
      J[M] += t * hv3 * b;
      // Product rule in h: the first term differentiates h^(v+3), the second the exponential,
      // which brings down -r and so raises the power to v + 1.
      dJ[M] += t * (float(v + 3) * hv2 * b - hv3 * Slater_Bessel_Integral(v + 1, L, h, k));
    }
  }
  // Normalises R, so that J[0] is 1 at k = 0. For n = 1, l = 0 the sum gives 2 there and N is 0.5.
  const float N = Float_Fact(n + l) * Float_Fact(n - l - 1) * 0.5f / float(n);
  const float dN = N * 2.0f / float(n) / a0;  // dh/dZeff
  for (std::size_t M = 0; M < orders; ++M) {
    J[M] *= N;
    dJ[M] *= dN;
  }
}

void Slater_Radial_Integrals(int n, int lmax, float zeta, float k, std::span<float> J, std::span<float> dJ) {
  std::fill(J.begin(), J.end(), 0.0f);
  std::fill(dJ.begin(), dJ.end(), 0.0f);
  // E / F is the squared norm of the Slater function: for n = 1 it is (2 zeta)^5 / 4!.
  const float E = Power(2.0f * zeta, 2 * n + 3), F = Float_Fact(2 * n + 2);
  const std::size_t orders = std::min<std::size_t>(std::size_t(lmax / 2 + 1), std::min(J.size(), dJ.size()));
  for (std::size_t i = 0; i < orders; ++i) {
    const int L = 2 * int(i);
    J[i] = E / F * Slater_Bessel_Integral(2 * n, L, 2.0f * zeta, k);
    // Uses the J[i] just formed: E grows as zeta^(2n+3), which gives the first term. The 2 in the
    // second is the derivative of the exponent 2 zeta.
    dJ[i] = float(2 * n + 3) / zeta * J[i] - 2.0f * E / F * Slater_Bessel_Integral(2 * n + 1, L, 2.0f * zeta, k);
  }
}

void Hydrogen_Sp_Cross_Integral(int n, float Zp, float Zs, float k, std::span<float, 2> J, std::span<float, 2> dJ) {
  J[0] = J[1] = dJ[0] = dJ[1] = 0.0f;
  // There is no p function below n = 2, and the factorial of n - 2 needs this bound.
  if (n < 2) {
    Run_IO::Stop_With_Message(" Invalid n in hydrogen-like radial function ", 1);
    return;
  }
  const float hs = Zs / float(n) / a0, hp = Zp / float(n) / a0;
  if (hs <= 0.0f || hp <= 0.0f) {
    Run_IO::Stop_With_Message("Zeff smaller or equal zero in hydrogen-like radial function", 1);
    return;
  }
  const float C = 8.0f * std::sqrt(Float_Fact(n + 1) * Float_Fact(n) * Float_Fact(n - 1) * Float_Fact(n - 2)) / float(n);
  // The product of the two functions decays with the sum of their exponents, so a change of either
  // charge also moves zeta.
  const float zeta = hs + hp;
  for (int q = 0; q <= 2 * n - 3; ++q) {
    float T = 0.0f, Tp = 0.0f, Ts = 0.0f;
    // m counts powers of the p polynomial (0..n-2), j those of the s polynomial (0..n-1). For n =
    // 3 and q = 3 only m = 1, j = 2 remains.
    for (int m = std::max(0, q - n + 1); m <= std::min(n - 2, q); ++m) {
      const int j = q - m;
      const float w = float(std::pow(-2, q)) /
                      (Float_Fact(j) * Float_Fact(j + 1) * Float_Fact(n - 1 - j) * Float_Fact(m) * Float_Fact(m + 3) * Float_Fact(n - 2 - m));
      const float sj = std::pow(hs, float(j) + 1.5f), pm = std::pow(hp, float(m) + 2.5f);
      T += sj * pm * w;
      Tp += (float(m) + 2.5f) * sj * std::pow(hp, float(m) + 1.5f) * w;
      Ts += (float(j) + 1.5f) * std::pow(hs, float(j) + 0.5f) * pm * w;
    }
    // The p function brings one more power of r, hence q + 1. B2, one power higher, is minus the
    // derivative of B1 by zeta.
    const float B1 = Slater_Bessel_Integral(q + 1, 1, zeta, k), B2 = Slater_Bessel_Integral(q + 2, 1, zeta, k);
    J[0] += T * B1;
    // T * B2 appears in both derivatives because zeta has slope 1 in hp and in hs; Tp and Ts
    // differentiate the prefactors.
    dJ[0] += Tp * B1 - T * B2;
    dJ[1] += Ts * B1 - T * B2;
  }
  J[0] = C * J[0];
  // The sums are derivatives by hp and hs; dividing by n a0 turns them into derivatives by the
  // charges.
  dJ[0] = C * dJ[0] / float(n) / a0;
  dJ[1] = C * dJ[1] / float(n) / a0;
}

}  // namespace Orbital_Models

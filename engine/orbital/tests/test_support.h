// Helpers of the orbital-model tests: a model atom in a clean job state, and references
// computed here, in double precision and by other means than the code under test: radial
// functions from the standard library's Laguerre polynomials, their integrals by quadrature
// with its spherical Bessel functions, real harmonics from its Legendre functions and
// integrals over the sphere by Gauss-Legendre in cos(theta) and a uniform grid in phi.
#pragma once

#include "engine/orbital/Orbital_Models.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orbital_test {

inline constexpr double Pi = 3.141592653589793;
inline constexpr double a0 = 0.52917725;

// Atom `atom` (model record `atom`) of the given code with the given slot values, radial
// integers and every slot refined (parameter number = slot number).
inline void Make_Atom(int atom, const std::string& typ, const std::vector<std::pair<int, float>>& slots,
                      std::array<int, 6> radial_n = {}) {
  auto& a = Engine_State::Atom(atom);
  a = Engine_State::Atom_Record{};
  a.Atom_Label = "At" + std::to_string(atom);
  a.Typ = typ;
  a.N_t = 4;
  a.Spc = atom;
  for (int s = 1; s <= 64; ++s) a.Slots.Lcode[std::size_t(s - 1)] = s;
  for (const auto& [slot, value] : slots) a.Slots.Value[std::size_t(slot - 1)] = value;
  Engine_State::Job.Orbital_Models[std::size_t(atom - 1)] = Engine_State::Orbital_Model_Record{};
  Engine_State::Job.Orbital_Models[std::size_t(atom - 1)].Slater_Exponents = radial_n;
  Engine_State::Job.Orbital_Model_Count = std::max(Engine_State::Job.Orbital_Model_Count, atom);
}

inline float& Slot(int atom, int slot) { return Engine_State::Atom(atom).Slots.Value[std::size_t(slot - 1)]; }

// Published <j0>, <j2>, <j4>, <j6> coefficients (A, a, B, b, C, c, D) of Nd3+ (P. J. Brown,
// International Tables for Crystallography Vol. C, section 4.4.5), given to species
// `species` of pattern 1 and made the magnetic species of `atom`.
inline const std::array<std::array<float, 7>, 4> Nd3_Coefficients{{
    {0.054f, 25.0293f, 0.3101f, 12.102f, 0.6575f, 4.7223f, -0.0216f},
    {0.6751f, 18.342f, 1.6272f, 7.26f, 0.9644f, 2.602f, 0.015f},
    {-0.4053f, 14.014f, 0.0329f, 7.005f, 0.3759f, 1.707f, 0.0209f},
    {-0.0416f, 8.014f, -0.1261f, 4.04f, 0.14f, 1.087f, 0.0102f},
}};
inline void Give_Nd3_Species(int atom, int species) {
  auto& values = Engine_State::Species_Form_Factors(1).Species_Values[std::size_t(species - 1)];
  for (std::size_t l = 0; l < 4; ++l)
    for (std::size_t i = 0; i < 7; ++i) values[7 * l + i] = Nd3_Coefficients[l][i];
  Engine_State::Atom_Species(atom)[0][1] = -species;
}
// <j_2o>(s2) of those coefficients, in double precision.
inline double Nd3_j(int order, double s2) {
  const auto& c = Nd3_Coefficients[std::size_t(order)];
  const double b = c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
  return order == 0 ? b : s2 * b;
}

// ---------------------------------------------------------------------------------------
// Radial functions and their integrals
// ---------------------------------------------------------------------------------------
inline double Fact(int n) { return n <= 1 ? 1.0 : n * Fact(n - 1); }

// Normalised hydrogen-like R_nl with effective charge Z (r in angstrom).
inline double Hydrogen_R(int n, int l, double Z, double r) {
  const double rho = 2.0 * Z * r / (n * a0);
  const double N2 = std::pow(2.0 * Z / (n * a0), 3) * Fact(n - l - 1) / (2.0 * n * Fact(n + l));
  return std::sqrt(N2) * std::exp(-rho / 2) * std::pow(rho, l) * std::assoc_laguerre(n - l - 1, 2 * l + 1, rho);
}
// Normalised Slater function r^n exp(-zeta r).
inline double Slater_R(int n, double zeta, double r) {
  return std::sqrt(std::pow(2.0 * zeta, 2 * n + 3) / Fact(2 * n + 2)) * std::pow(r, n) * std::exp(-zeta * r);
}

// Integral from 0 to r_max of density(r) j_L(k r) r^2 dr by Simpson's rule.
inline double Radial_Quadrature(const std::function<double(double)>& density, int L, double k, double r_max,
                                int intervals = 6000) {
  const double h = r_max / intervals;
  double sum = 0.0;
  for (int i = 0; i <= intervals; ++i) {
    const double r = i * h;
    const double w = (i == 0 || i == intervals) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    sum += w * density(r) * std::sph_bessel(unsigned(L), k * r) * r * r;
  }
  return sum * h / 3.0;
}

// ---------------------------------------------------------------------------------------
// Harmonics and the sphere
// ---------------------------------------------------------------------------------------
// The real harmonic with the Condon-Shortley phase (std::assoc_legendre has none).
inline double Y_Real(int l, int m, int parity, double theta, double phi) {
  const double q = Fact(l - m) / Fact(l + m);
  const double norm = m == 0 ? std::sqrt((2 * l + 1) / (4 * Pi)) : std::sqrt((2 * l + 1) / (2 * Pi) * q);
  const double p = (m % 2 == 0 ? 1.0 : -1.0) * std::assoc_legendre(unsigned(l), unsigned(m), std::cos(theta));
  return norm * p * (parity >= 1 ? std::cos(m * phi) : std::sin(m * phi));
}

// Integral over the unit sphere of f(theta, phi): 24 Gauss-Legendre nodes in cos(theta), 48
// points in phi (exact for the products of harmonics up to degree 12 met here).
inline double Sphere_Integral(const std::function<double(double, double)>& f) {
  constexpr int n = 24, nphi = 48;
  static const auto nodes = [] {
    std::array<std::pair<double, double>, n> x{};
    for (int i = 1; i <= n; ++i) {
      double z = std::cos(Pi * (i - 0.25) / (n + 0.5)), dp = 0.0;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1.0, p1 = z;
        for (int k = 2; k <= n; ++k) {
          const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = n * (z * p1 - p0) / (z * z - 1.0);
        const double dz = p1 / dp;
        z -= dz;
        if (std::abs(dz) < 1e-16) break;
      }
      x[std::size_t(i - 1)] = {z, 2.0 / ((1.0 - z * z) * dp * dp)};
    }
    return x;
  }();
  double sum = 0.0;
  for (const auto& [x, w] : nodes)
    for (int j = 0; j < nphi; ++j) sum += w * (2 * Pi / nphi) * f(std::acos(x), 2 * Pi * j / nphi);
  return sum;
}

inline double Gaunt_By_Quadrature(int l1, int m1, int p1, int l2, int m2, int p2, int l3, int m3, int p3) {
  return Sphere_Integral([&](double t, double f) {
    return Y_Real(l1, m1, p1, t, f) * Y_Real(l2, m2, p2, t, f) * Y_Real(l3, m3, p3, t, f);
  });
}

}  // namespace orbital_test

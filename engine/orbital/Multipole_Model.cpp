// The multipolar density: two monopoles and the multipoles of orders 1 to 4, each a
// normalised Slater density zeta^(n+3)/(n+2)! r^n e^(-zeta r) times density-normalised real
// harmonics with refined populations.  The plane wave gives f = 4 pi sum_L i^L sum_m P <j_L>
// y(L,m): orders 0, 4 add to the real part, 2 subtracts; 1 adds to the imaginary part, 3
// subtracts.
//
// Slots: 19 A(00+), 20 Zed(s1), 21 B(00+), 22 Zed(s2), 23-25 the dipole populations, 26
// Zed(1), 27-31 quadrupole, 32 Zed(2), 33-39 octupole, 40 Zed(3), 41-49 hexadecapole, 50
// Zed(4); populations of an order run m = -L..L.  The exponents are per Bohr radius; the
// model record gives the powers ns1, ns2, n1, n2, n3, n4.  A term whose exponent is not
// positive is switched off.
#include "engine/orbital/Orbital_Common.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Spherical_Harmonics.h"

#include <cmath>

namespace Orbital_Models {

using namespace detail;

namespace {

struct Radial_Term {
  float H = 0.0f, dH = 0.0f;  // dH by Zed (per Bohr radius)
};

// Integral of order L of the density with power n at k, and its derivative by Zed.
Radial_Term Slater_Density_Integral(int atom, int n, int L, float zed, float k) {
  const float zeta = zed / Bohr_Radius;
  // (n+2)! through Factorial, which gives 0 above 12!.
  if (n > 10) Stop_Outside_Range(atom, "multipole Slater power n = " + std::to_string(n) + " is above 10");
  const float norm = float(std::pow(double(zeta), n + 3)) / float(QZTV_Math_General::Factorial(n + 2));
  using QZTV_Spherical_Harmonics::Slater_Bessel_Integral;
  Radial_Term t;
  t.H = norm * Slater_Bessel_Integral(n, L, zeta, k);
  t.dH = (float(n + 3) / zeta * t.H - norm * Slater_Bessel_Integral(n + 1, L, zeta, k)) / Bohr_Radius;
  return t;
}

float Density_Harmonic_At(int L, int m, const std::array<float, 3>& d) {
  return QZTV_Spherical_Harmonics::Real_Spherical_Harmonic_L10(L, std::abs(m), m < 0 ? -1 : 1, d);
}

}  // namespace

void Multipole_Form_Factor(int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im, Slot_Vector* d_re,
                           Slot_Vector* d_im) {
  const auto& powers = Model_Record(atom).Slater_Exponents;
  f_re = 0.0f;
  f_im = 0.0f;
  const bool derivatives = d_re != nullptr && d_im != nullptr;
  if (derivatives)
    for (int s = 19; s <= 50; ++s) (*d_re)[std::size_t(s - 1)] = (*d_im)[std::size_t(s - 1)] = 0.0f;
  const float k = K_Of(s2);
  float re = 0.0f, im = 0.0f;

  // Orders 4, 3, 2, 1: first population slot, exponent slot, power, sign, real or imaginary.
  struct Order {
    int L, first, zed_slot, power;
    float sign;
    bool real;
  };
  const std::array<Order, 4> orders{Order{4, 41, 50, powers[5], 1.0f, true}, Order{3, 33, 40, powers[4], -1.0f, false},
                                    Order{2, 27, 32, powers[3], -1.0f, true}, Order{1, 23, 26, powers[2], 1.0f, false}};
  for (const Order& o : orders) {
    const float zed = Slot(atom, o.zed_slot);
    if (zed / Bohr_Radius <= 0.0f) continue;
    const Radial_Term t = Slater_Density_Integral(atom, o.power, o.L, zed, k);
    float S = 0.0f;
    for (int m = -o.L; m <= o.L; ++m) {
      const float y = Density_Harmonic_At(o.L, m, d);
      S += Slot(atom, o.first + m + o.L) * y;
      if (derivatives) {
        Slot_Vector& v = o.real ? *d_re : *d_im;
        v[std::size_t(o.first + m + o.L - 1)] += o.sign * y * t.H;
      }
    }
    (o.real ? re : im) += o.sign * t.H * S;
    if (derivatives) (o.real ? *d_re : *d_im)[std::size_t(o.zed_slot - 1)] += o.sign * S * t.dH;
  }

  // The two monopoles, second first.
  const float y00 = Density_Harmonic_At(0, 0, d);
  for (const auto& [population_slot, power] : {std::pair{21, powers[1]}, std::pair{19, powers[0]}}) {
    const float zed = Slot(atom, population_slot + 1);
    if (zed / Bohr_Radius <= 0.0f) continue;
    const Radial_Term t = Slater_Density_Integral(atom, power, 0, zed, k);
    const float population = Slot(atom, population_slot);
    re += t.H * population * y00;
    if (!derivatives) continue;
    (*d_re)[std::size_t(population_slot - 1)] += y00 * t.H;
    (*d_re)[std::size_t(population_slot)] += population * y00 * t.dH;
  }

  f_re = float(Four_Pi * double(re));
  f_im = float(Four_Pi * double(im));
  if (!derivatives) return;
  for (int s = 19; s <= 50; ++s) {
    (*d_re)[std::size_t(s - 1)] = float(Four_Pi * double((*d_re)[std::size_t(s - 1)]));
    (*d_im)[std::size_t(s - 1)] = float(Four_Pi * double((*d_im)[std::size_t(s - 1)]));
  }
}

}  // namespace Orbital_Models

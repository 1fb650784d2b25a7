/*
 * Gives the orbital models access to an atom's slots and model record, reports or stops on
 * unusable input, and supplies the angular part of an orbital density. The angular work has two
 * stages: Wigner 3j symbols are combined into real Gaunt coefficients and kept as static tables,
 * then Sum_Harmonics evaluates a table for one direction. Slot values live in Engine_State and the
 * message marks at namespace scope, so a change made through one call is seen by later ones.
 */
#include "engine/orbital/Orbital_Common.h"

#include "engine/services/Engine_Limits.h"
#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Spherical_Harmonics.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>

namespace Orbital_Models {

Slot_Vector Orbital_Deriv_Re{}, Orbital_Deriv_Im{};
std::array<std::array<float, 3>, 3> Current_Local_Axes{};
std::array<std::array<int, 3>, 3> Current_Operator{};
std::array<float, 3> Local_Direction{};

namespace {

// Indexed by the atom number itself, counted from 1; the extra element lets atom NATS fit, and
// element 0 is not used.
std::array<bool, Engine_Limits::NATS + 1> Zero_Norm_Shown{};

}  // namespace

void Clear_Zero_Norm_Marks() {
  Zero_Norm_Shown.fill(false);
  detail::Clear_Flipping_Ratio_Warning();
}

namespace detail {

void Show_Error(std::string_view text, std::optional<int> unit) {
  if (Run_IO::Show_Error_Form) {
    Run_IO::Show_Error_Form(text, unit);
    return;
  }
  const int u = unit.value_or(platform::Stdout_Unit);
  platform::Write_Line(u, "****");
  platform::Write_Line(u, "**** ERROR: " + std::string(text));
  platform::Write_Line(u, "****");
  platform::Write_Line(u, " ");
}

using QZTV_Strings::Trim;

// Slots count from 1, so slot 19 is Value[18]. The result is a reference into the engine state:
// assigning to it changes the atom's parameter. The slot number is not checked.
float& Slot(int atom, int slot) { return Engine_State::Atom(atom).Slots.Value[std::size_t(slot - 1)]; }
int Slot_Param(int atom, int slot) { return Engine_State::Atom(atom).Slots.Lcode[std::size_t(slot - 1)]; }

const Engine_State::Orbital_Model_Record& Model_Record(int atom) {
  static const Engine_State::Orbital_Model_Record none{};
  const int k = Engine_State::Atom(atom).Spc;
  const auto& table = Engine_State::Job.Orbital_Models;
  return k >= 1 && k <= int(table.size()) ? table[std::size_t(k - 1)] : none;
}

// For example s2 = 0.25 gives 4 pi x 0.5 = 6.2832.
float K_Of(float s2) { return float(Four_Pi * double(std::sqrt(s2))); }

float Times_4pi_Occ(float x, float occ) { return float(double(4.0f * x) * (Pi * double(occ))); }

float Reduce_Phase(int atom, int slot) {
  float& v = Slot(atom, slot);
  // fmod keeps the sign of the dividend: 725 becomes 5 and -370 becomes -10, not 350.
  v = std::fmod(v, 360.0f);
  return v;
}

void Zero_Norm(int atom, float& f_re, float& f_im, Slot_Vector* d_re, Slot_Vector* d_im) {
  // The same atom meets this at every reflection, operator and cycle: one message is enough.
  if (atom >= 1 && atom <= Engine_Limits::NATS && !Zero_Norm_Shown[std::size_t(atom)]) {
    Zero_Norm_Shown[std::size_t(atom)] = true;
    Show_Error("Zero norm of an orbital, nothing is calculated", platform::Stdout_Unit);
  }
  // The outputs are cleared on every call, also when the message is suppressed or the atom number
  // is out of range.
  f_re = 0.0f;
  f_im = 0.0f;
  if (d_re) d_re->fill(0.0f);
  if (d_im) d_im->fill(0.0f);
}

void Stop_Outside_Range(int atom, std::string_view what) {
  const auto& a = Engine_State::Atom(atom);
  Run_IO::Stop_With_Message(" Radial function of atom " + std::string(Trim(a.Atom_Label)) + " (" +
                                std::string(Trim(a.Typ)) + "): " + std::string(what),
                            1);
}

// Factorial returns 0 above 12!: beyond that the normalisations would divide by zero.
void Check_Hydrogen_Range(int atom, int n, int l) {
  if (n + l > 12) Stop_Outside_Range(atom, platform::Format("(A,I0,A)", "hydrogen-like n + l = ", n + l, " is above 12"));
}

void Check_Slater_Range(int atom, int n, float zeta, int max_power) {
  if (n > max_power)
    Stop_Outside_Range(atom, platform::Format("(A,I0,A,I0)", "Slater power n = ", n, " is above ", max_power));
  // exp(-zeta r) with zeta <= 0 does not decay: the integral has no finite value.
  if (zeta <= 0.0f)
    Stop_Outside_Range(atom, "Slater exponent " + std::string(QZTV_Strings::Strip(platform::Format("(F12.4)", zeta))) +
                                 " is not positive");
}

void Project_Amplitudes(Slot_Vector& v, std::span<const int> slots, std::span<const float> c, float G) {
  // The old derivatives are copied first because each new one needs all of them while v is being
  // overwritten. There is room for 8 slots.
  std::array<float, 8> by_c{};
  for (std::size_t i = 0; i < slots.size(); ++i) by_c[i] = v[std::size_t(slots[i] - 1)];
  for (std::size_t j = 0; j < slots.size(); ++j) {
    float s = 0.0f;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const float delta = i == j ? 1.0f : 0.0f;
      // This is dc_i/dx_j for c = x/G, with G the root of the sum of x squared. With x = (3, 4), G
      // = 5, c = (0.6, 0.8) and derivatives (1, 0) by c, the results are 0.64/5 = 0.128 and
      // -0.48/5 = -0.096.
      s += (delta - c[i] * c[j]) / G * by_c[i];
    }
    v[std::size_t(slots[j] - 1)] = s;
  }
}

// ---------------------------------------------------------------------------------------
// Real Gaunt coefficients, through the Wigner 3j symbols of the complex harmonics.
// ---------------------------------------------------------------------------------------
namespace {

// Works in double because the f tables reach 13! (3 + 3 + 6 + 1). A negative n gives 1 rather than
// an error, so callers must keep their arguments in range.
double Fact(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Racah's formula.
double Wigner_3j(int j1, int j2, int j3, int m1, int m2, int m3) {
  // The selection rules come first: past them, no factorial below has a negative argument.
  if (m1 + m2 + m3 != 0 || j3 < std::abs(j1 - j2) || j3 > j1 + j2) return 0.0;
  if (std::abs(m1) > j1 || std::abs(m2) > j2 || std::abs(m3) > j3) return 0.0;
  const double tri = Fact(j1 + j2 - j3) * Fact(j1 - j2 + j3) * Fact(-j1 + j2 + j3) / Fact(j1 + j2 + j3 + 1);
  const double pre = std::sqrt(tri * Fact(j1 + m1) * Fact(j1 - m1) * Fact(j2 + m2) * Fact(j2 - m2) * Fact(j3 + m3) *
                               Fact(j3 - m3));
  // These limits keep every factorial in den at a non-negative argument. For j = (1, 1, 2) with
  // all m zero both limits are 0, the single term is 1, and the symbol is sqrt(4/30) = 0.3651.
  const int tmin = std::max({0, j2 - j3 - m1, j1 - j3 + m2});
  const int tmax = std::min({j1 + j2 - j3, j1 - m1, j2 + m2});
  double sum = 0.0;
  for (int t = tmin; t <= tmax; ++t) {
    const double den = Fact(t) * Fact(j3 - j2 + t + m1) * Fact(j3 - j1 + t - m2) * Fact(j1 + j2 - j3 - t) *
                       Fact(j1 - t - m1) * Fact(j2 - t + m2);
    sum += (t % 2 == 0 ? 1.0 : -1.0) / den;
  }
  // The remainder of a negative odd number is -1 in C++, so parity is tested against 0 and never
  // against 1.
  return ((j1 - j2 - m3) % 2 == 0 ? 1.0 : -1.0) * pre * sum;
}

// Integral of Y_l1^m1 Y_l2^m2 Y_l3^m3 of the complex harmonics (Condon-Shortley phase).
double Complex_Gaunt(int l1, int m1, int l2, int m2, int l3, int m3) {
  return std::sqrt((2 * l1 + 1) * (2 * l2 + 1) * (2 * l3 + 1) / (4.0 * Pi)) * Wigner_3j(l1, l2, l3, 0, 0, 0) *
         Wigner_3j(l1, l2, l3, m1, m2, m3);
}

// A real harmonic as complex ones: cos type (Y_l^m + (-1)^m Y_l^-m)/sqrt 2, sin type
// (Y_l^m - (-1)^m Y_l^-m)/(i sqrt 2).
struct Complex_Part {
  int m;
  std::complex<double> u;
};
// Returns how many entries of parts are filled. A sine type with m = 0 vanishes identically, hence
// the count 0, which makes its Gaunt coefficient zero.
int Complex_Parts(int m, int parity, std::array<Complex_Part, 2>& parts) {
  if (m == 0) {
    parts[0] = {0, 1.0};
    return parity >= 1 ? 1 : 0;
  }
  const double r = 1.0 / std::sqrt(2.0), s = m % 2 == 0 ? 1.0 : -1.0;
  if (parity >= 1) {
    parts = {Complex_Part{m, r}, Complex_Part{-m, s * r}};
  } else {
    // 1/(i sqrt 2) equals -i/sqrt 2.
    const std::complex<double> over_i(0.0, -r);
    parts = {Complex_Part{m, over_i}, Complex_Part{-m, -s * over_i}};
  }
  return 2;
}

}  // namespace

double Real_Gaunt(int l1, int m1, int p1, int l2, int m2, int p2, int l3, int m3, int p3) {
  std::array<Complex_Part, 2> a, b, c;
  const int na = Complex_Parts(m1, p1, a), nb = Complex_Parts(m2, p2, b), nc = Complex_Parts(m3, p3, c);
  std::complex<double> sum = 0.0;
  // The loops stop at the returned counts because entries beyond them are not set.
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < nc; ++k)
        sum += a[i].u * b[j].u * c[k].u * Complex_Gaunt(l1, a[i].m, l2, b[j].m, l3, c[k].m);
  // The integrand is a product of real functions, so the imaginary part is only rounding and can
  // be dropped.
  return sum.real();
}

namespace {

std::vector<Density_Harmonic> Build_Orbital_Density(int l) {
  const int n = 2 * l + 1;
  // For l = 2 the indices 0 to 4 map to m = 2, 2, 1, 1, 0 with parities +, -, +, -, +, so the last
  // one is the lone m = 0 harmonic.
  auto m_of = [l](int i) { return l - i / 2; };
  auto p_of = [](int i) { return i % 2 == 0 ? 1 : -1; };
  std::vector<Density_Harmonic> table;
  // Odd L are skipped because the 3j symbol with zero m vanishes when 2l + L is odd. Degree 0 is
  // not tabulated either, so A[0] stays 0 for these tables.
  for (int L = 2; L <= 2 * l; L += 2)
    for (int M = -L; M <= L; ++M) {
      Density_Harmonic h{L, std::abs(M), M < 0 ? -1 : 1, {}};
      auto add = [&](int i, int j, double factor) {
        const double g = Real_Gaunt(l, m_of(i), p_of(i), l, m_of(j), p_of(j), L, h.M, h.parity);
        // The threshold drops coefficients that are zero apart from rounding, which would
        // otherwise cost time in every sum.
        if (std::abs(g) > 1.0e-9) h.terms.push_back({i, j, float(factor * g)});
      };
      for (int i = 0; i < n; ++i) add(i, i, 1.0);
      // The squared modulus contains each pair as (i, j) and as (j, i) with equal value; visiting
      // it once needs the factor 2.
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) add(i, j, 2.0);
      table.push_back(std::move(h));
    }
  return table;
}

}  // namespace

// Both tables are built on the first call, whichever l is asked for, and the references stay valid
// until the program ends. Any l other than 2 returns the f table.
const std::vector<Density_Harmonic>& Orbital_Density_Harmonics(int l) {
  static const std::vector<Density_Harmonic> d = Build_Orbital_Density(2);
  static const std::vector<Density_Harmonic> f = Build_Orbital_Density(3);
  return l == 2 ? d : f;
}

void Sum_Harmonics(const std::vector<Density_Harmonic>& table, std::span<const float> c, std::span<const float> phi_deg,
                   const std::array<float, 3>& direction, bool with_derivatives, Angular_Sums& out) {
  out = Angular_Sums{};
  std::array<float, Max_Amplitudes> phi{};
  // phi_deg may hold at most Max_Amplitudes values; an amplitude beyond its end keeps phase 0.
  for (std::size_t i = 0; i < phi_deg.size(); ++i) phi[i] = phi_deg[i] * Deg_To_Rad;
  for (const Density_Harmonic& h : table) {
    const float y = QZTV_Spherical_Harmonics::Real_Spherical_Harmonic(h.L, h.M, h.parity, direction);
    float a = 0.0f;
    for (const Density_Term& t : h.terms) {
      const std::size_t i = std::size_t(t.i), j = std::size_t(t.j);
      // A diagonal term has no phase difference, so it adds nothing to dA_dphi.
      if (i == j) {
        a += t.g * c[i] * c[i];
        if (with_derivatives) out.dA_dc[h.L][i] += 2.0f * t.g * c[i] * y;
        continue;
      }
      const float cs = std::cos(phi[i] - phi[j]);
      a += t.g * c[i] * c[j] * cs;
      if (!with_derivatives) continue;
      out.dA_dc[h.L][i] += t.g * c[j] * cs * y;
      out.dA_dc[h.L][j] += t.g * c[i] * cs * y;
      // Deg_To_Rad makes this a derivative per degree. It enters with opposite signs for i and j
      // because only the phase difference counts: shifting all phases together leaves A unchanged.
      const float dphi = t.g * Deg_To_Rad * c[i] * c[j] * std::sin(phi[i] - phi[j]) * y;
      out.dA_dphi[h.L][i] -= dphi;
      out.dA_dphi[h.L][j] += dphi;
    }
    out.A[h.L] += a * y;
  }
}

}  // namespace detail
}  // namespace Orbital_Models

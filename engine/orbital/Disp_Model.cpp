// The sp-hybrid orbital psi = R_p (a Y11+ + b e^(i phi1) Y11- + d e^(i phi2) Y10+) + R_s e
// e^(i phi3) Y00: its density has the p-p part of degrees 0 and 2 (real part of the form
// factor) and the s-p cross part of degree 1 (imaginary part).
//
// Slots: 19 Occ, 20 A(11+), 21 A(11-), 22 Phi(11-), 23 A(10+), 24 Phi(10+), 25 A(00+),
// 26 Phi(00+), 27 Zeff(p), 28 Zeff(s).  The model record gives np, ns (by magnitude) and the
// radial kind (negative: Slater-type functions, else hydrogen-like).
#include "engine/orbital/Orbital_Common.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Spherical_Harmonics.h"

#include <cmath>
#include <cstdlib>

namespace Orbital_Models {

using namespace detail;

namespace {

float Slater_Norm(int n, float zeta) {
  return std::pow(2.0f * zeta, float(n) + 1.5f) / std::sqrt(float(QZTV_Math_General::Factorial(2 * n + 2)));
}

}  // namespace

// Amplitudes a, b, d, e with phases 0, phi1, phi2, phi3.  Degree 2 is the p-orbital density;
// degree 1 the s-p products with 1/sqrt(pi) (pairs carry the doubled value).
const std::vector<Density_Harmonic>& detail::Sp_Hybrid_Harmonics() {
  static const std::vector<Density_Harmonic> table = [] {
    std::vector<Density_Harmonic> t = P_Orbital_Harmonics();
    t.push_back({1, 1, -1, {{3, 1, 0.56418955f}}});
    t.push_back({1, 0, 1, {{3, 2, 0.56418955f}}});
    t.push_back({1, 1, 1, {{3, 0, 0.56418955f}}});
    return t;
  }();
  return table;
}

void Disp_Radial_Form_Factor(int atom, float s2, const std::array<float, 3>& direction, float& f_re, float& f_im,
                             Slot_Vector* d_re, Slot_Vector* d_im) {
  const float k = K_Of(s2);
  const std::array<float, 4> phi{0.0f, Reduce_Phase(atom, 22), Reduce_Phase(atom, 24), Reduce_Phase(atom, 26)};
  const std::array<int, 4> amp_slots{20, 21, 23, 25};
  std::array<float, 4> c{};
  for (std::size_t i = 0; i < 4; ++i) c[i] = Slot(atom, amp_slots[i]);
  const float G = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
  if (G <= 1.0e-5f) {
    Zero_Norm(atom, f_re, f_im, d_re, d_im);
    return;
  }
  for (float& x : c) x /= G;
  const float a = c[0], b = c[1], dd = c[2], e = c[3];
  const bool derivatives = d_re != nullptr && d_im != nullptr;
  Angular_Sums sums;
  Sum_Harmonics(Sp_Hybrid_Harmonics(), c, phi, direction, derivatives, sums);
  const float A1 = sums.A[1], A2 = sums.A[2];

  // Radial integrals of the p and s functions and their cross integral.
  const auto& record = Model_Record(atom);
  const int np = std::abs(record.Slater_Exponents[0]), ns = std::abs(record.Slater_Exponents[1]);
  const bool slater = record.Slater_Exponents[2] < 0;
  const float zp = Slot(atom, 27), zs = Slot(atom, 28);
  std::array<float, 2> P{}, dP{}, S{}, dS{}, X{}, dX{};
  if (!slater) {
    Check_Hydrogen_Range(atom, np, 1);
    Check_Hydrogen_Range(atom, ns, 0);
    Hydrogen_Radial_Function(np, 1, 2, zp, k, P, dP);
    Hydrogen_Radial_Function(ns, 0, 0, zs, k, S, dS);
    // (n+1)! of the cross normalisation: n up to 11.
    if (ns > 11) Stop_Outside_Range(atom, "sp cross integral n = " + std::to_string(ns) + " is above 11");
    Hydrogen_Sp_Cross_Integral(ns, zp, zs, k, X, dX);
  } else {
    Check_Slater_Range(atom, np, zp);
    Check_Slater_Range(atom, ns, zs);
    Slater_Radial_Integrals(np, 2, zp, k, P, dP);
    Slater_Radial_Integrals(ns, 0, zs, k, S, dS);
    const float NN = Slater_Norm(np, zp) * Slater_Norm(ns, zs);
    const float B1 = QZTV_Spherical_Harmonics::Slater_Bessel_Integral(np + ns + 1, 1, zp + zs, k);
    X[0] = NN * QZTV_Spherical_Harmonics::Slater_Bessel_Integral(np + ns, 1, zp + zs, k);
    dX[0] = zp > 1.0e-4f ? (float(np) + 1.5f) / zp * X[0] - NN * B1 : 0.0f;
    dX[1] = zs > 1.0e-4f ? (float(ns) + 1.5f) / zs * X[0] - NN * B1 : 0.0f;
  }
  const float P0 = P[0], P2 = P[1], S0 = S[0], J = X[0];

  const float y00_squared = 0.2820948f * 0.28209478f;
  const float p2 = a * a + b * b + dd * dd;
  const float re = p2 * y00_squared * P0 - P2 * A2 + e * e * y00_squared * S0;
  const float occ = Slot(atom, 19);
  f_re = Times_4pi_Occ(re, occ);
  const float im = J * A1;
  f_im = float(Four_Pi * double(occ) * double(im));
  if (!derivatives) return;

  Slot_Vector& vr = *d_re;
  Slot_Vector& vi = *d_im;
  for (int s = 19; s <= 28; ++s) vr[std::size_t(s - 1)] = vi[std::size_t(s - 1)] = 0.0f;
  const float two_y00_squared = 0.2820948f * 0.56418955f;
  const std::array<int, 4> phase_slots{0, 22, 24, 26};
  for (std::size_t i = 0; i < 4; ++i) {
    float by_c = -P2 * sums.dA_dc[2][i];
    if (i < 3) by_c += two_y00_squared * c[i] * P0;
    if (i == 3) by_c = 2.0f * e * y00_squared * S0;
    vr[std::size_t(amp_slots[i] - 1)] = by_c;
    vi[std::size_t(amp_slots[i] - 1)] = J * sums.dA_dc[1][i];
    if (i > 0) {
      vr[std::size_t(phase_slots[i] - 1)] = -P2 * sums.dA_dphi[2][i];
      vi[std::size_t(phase_slots[i] - 1)] = J * sums.dA_dphi[1][i];
    }
  }
  vr[26] = -A2 * dP[1] + p2 * y00_squared * dP[0];
  vr[27] = e * e * y00_squared * dS[0];
  vi[26] = A1 * dX[0];
  vi[27] = A1 * dX[1];
  for (int s = 20; s <= 28; ++s) {
    vr[std::size_t(s - 1)] = Times_4pi_Occ(vr[std::size_t(s - 1)], occ);
    vi[std::size_t(s - 1)] = Times_4pi_Occ(vi[std::size_t(s - 1)], occ);
  }
  vr[18] = float(double(4.0f * re) * Pi);
  vi[18] = float(double(4.0f * im) * Pi);
  Project_Amplitudes(vr, amp_slots, c, G);
  Project_Amplitudes(vi, amp_slots, c, G);
}

}  // namespace Orbital_Models

// The density |psi|^2 of one p (DIPO), d (QUAD) or f (HXAP) orbital psi = R(r) sum_i c_i
// e^(i phi_i) Y_i over the 2l + 1 real harmonics of order l, and its form factor
//   f = 4 pi Occ ( |c|^2 Y00^2 <j0> - <j2> A2 + <j4> A4 - <j6> A6 ),
// A_L the density's harmonics of degree L at the reflection's direction.  The density is real
// and even, so f_im = 0.
//
// Slots: 19 Occ, 20 the first amplitude (phase 0), then per further amplitude its value and
// its phase, last Zeff.  The radial function is chosen by the second integer of the atom's
// model record: 0..l the tabulated <j_L> of the atom's magnetic species, above l the
// hydrogen-like function of that principal number, below 0 the Slater function of that power.
#include "engine/orbital/Orbital_Common.h"

#include "engine/state/Species_Form_Factor_Arrays.h"

#include <cmath>

namespace Orbital_Models {

using namespace detail;

namespace {

struct Orbital_Kind {
  int l;
  const std::vector<Density_Harmonic>& harmonics;
  float y00_squared;
};

int Amplitude_Slot(int i) { return i == 0 ? 20 : 19 + 2 * i; }
int Phase_Slot(int i) { return 20 + 2 * i; }

// <j0>, <j2>, ... <j_2l> at k and their derivatives by Zeff.
void Radial_Part(int pattern, int atom, int l, float zeff, float s2, float k, std::span<float> J, std::span<float> dJ) {
  const int v = Model_Record(atom).Slater_Exponents[1];
  if (v >= 0 && v <= l) {
    const int species = -Engine_State::Atom_Species(atom)[std::size_t(pattern - 1)][1];
    Tabulated_Radial_Integrals(pattern, species, s2, J, dJ);
  } else if (v < 0) {
    Check_Slater_Range(atom, -v, zeff);
    Slater_Radial_Integrals(-v, 2 * l, zeff, k, J, dJ);
  } else {
    Check_Hydrogen_Range(atom, v, l);
    Hydrogen_Radial_Function(v, l, 2 * l, zeff, k, J, dJ);
  }
}

void Single_Orbital(const Orbital_Kind& kind, int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re,
                    float& f_im, Slot_Vector* d_re, Slot_Vector* d_im) {
  const int n = 2 * kind.l + 1;
  const int zeff_slot = 19 + 2 * n;
  const float k = K_Of(s2);
  std::array<float, Max_Amplitudes> A{}, c{}, phi{};
  std::array<int, Max_Amplitudes> amp_slots{};
  for (int i = 0; i < n; ++i) {
    if (i > 0) phi[std::size_t(i)] = Reduce_Phase(atom, Phase_Slot(i));
    amp_slots[std::size_t(i)] = Amplitude_Slot(i);
    A[std::size_t(i)] = Slot(atom, Amplitude_Slot(i));
  }
  float norm2 = 0.0f;
  for (int i = 0; i < n; ++i) norm2 += A[std::size_t(i)] * A[std::size_t(i)];
  const float G = std::sqrt(norm2);
  if (G <= 1.0e-5f) {
    Zero_Norm(atom, f_re, f_im, d_re, d_im);
    return;
  }
  float c2 = 0.0f;
  for (int i = 0; i < n; ++i) {
    c[std::size_t(i)] = A[std::size_t(i)] / G;
    c2 += c[std::size_t(i)] * c[std::size_t(i)];
  }
  Angular_Sums sums;
  const bool derivatives = d_re != nullptr;
  Sum_Harmonics(kind.harmonics, std::span<const float>(c.data(), std::size_t(n)),
                std::span<const float>(phi.data(), std::size_t(n)), d, derivatives, sums);

  const float occ = Slot(atom, 19), zeff = Slot(atom, zeff_slot);
  std::array<float, 4> J{}, dJ{};
  const std::size_t orders = std::size_t(kind.l + 1);
  Radial_Part(pattern, atom, kind.l, zeff, s2, k, std::span<float>(J.data(), orders), std::span<float>(dJ.data(), orders));

  // Degree L enters with the sign of i^L.
  auto sign = [](int L) { return L % 4 == 0 ? 1.0f : -1.0f; };
  float real = c2 * kind.y00_squared * J[0];
  for (int L = 2; L <= 2 * kind.l; L += 2) real += sign(L) * J[std::size_t(L / 2)] * sums.A[std::size_t(L)];
  f_re = Times_4pi_Occ(real, occ);
  f_im = 0.0f;
  if (d_im)
    for (int s = 19; s <= zeff_slot; ++s) (*d_im)[std::size_t(s - 1)] = 0.0f;
  if (!derivatives) return;

  Slot_Vector& v = *d_re;
  v[18] = float(double(4.0f * real) * Pi);
  // By the normalised amplitudes, the phases and Zeff.  The |c|^2 term does not change under
  // the normalisation, so the amplitudes see the harmonics alone.
  for (int i = 0; i < n; ++i) {
    float by_c = 0.0f, by_phi = 0.0f;
    for (int L = 2; L <= 2 * kind.l; L += 2) {
      by_c += sign(L) * J[std::size_t(L / 2)] * sums.dA_dc[std::size_t(L)][std::size_t(i)];
      by_phi += sign(L) * J[std::size_t(L / 2)] * sums.dA_dphi[std::size_t(L)][std::size_t(i)];
    }
    v[std::size_t(Amplitude_Slot(i) - 1)] = Times_4pi_Occ(by_c, occ);
    if (i > 0) v[std::size_t(Phase_Slot(i) - 1)] = Times_4pi_Occ(by_phi, occ);
  }
  float by_zeff = c2 * kind.y00_squared * dJ[0];
  for (int L = 2; L <= 2 * kind.l; L += 2) by_zeff += sign(L) * dJ[std::size_t(L / 2)] * sums.A[std::size_t(L)];
  v[std::size_t(zeff_slot - 1)] = Times_4pi_Occ(by_zeff, occ);
  Project_Amplitudes(v, std::span<const int>(amp_slots.data(), std::size_t(n)),
                     std::span<const float>(c.data(), std::size_t(n)), G);
}

}  // namespace

// The p-orbital density: sqrt(15/pi)/10, sqrt(15/pi)/5, sqrt(5/pi)/10 and sqrt(5/pi)/5 as the
// single-precision constants the model has always used (pairs carry the doubled value).
const std::vector<Density_Harmonic>& detail::P_Orbital_Harmonics() {
  static const std::vector<Density_Harmonic> table{
      {2, 2, -1, {{0, 1, 0.4370194f}}},
      {2, 1, -1, {{1, 2, 0.4370194f}}},
      {2, 0, 1, {{0, 0, -0.12615664f}, {1, 1, -0.12615664f}, {2, 2, 0.2523133f}}},
      {2, 1, 1, {{0, 2, 0.4370194f}}},
      {2, 2, 1, {{0, 0, 0.2185097f}, {1, 1, -0.2185097f}}},
  };
  return table;
}

void Dipole_Form_Factor(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                        Slot_Vector* d_re, Slot_Vector* d_im) {
  // Y00 Y00' as two single-precision values of 1/sqrt(4 pi).
  static const Orbital_Kind p{1, P_Orbital_Harmonics(), 0.282094806f * 0.2820947766f};
  Single_Orbital(p, pattern, atom, s2, d, f_re, f_im, d_re, d_im);
}

void Quadrupole_Form_Factor(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                            Slot_Vector* d_re, Slot_Vector* d_im) {
  static const Orbital_Kind q{2, Orbital_Density_Harmonics(2), 0.282094806f * 0.2820947766f};
  Single_Orbital(q, pattern, atom, s2, d, f_re, f_im, d_re, d_im);
}

void Hexapole_Form_Factor(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                          Slot_Vector* d_re, Slot_Vector* d_im) {
  static const Orbital_Kind h{3, Orbital_Density_Harmonics(3), 0.2820948f * 0.2820948f};
  Single_Orbital(h, pattern, atom, s2, d, f_re, f_im, d_re, d_im);
}

}  // namespace Orbital_Models

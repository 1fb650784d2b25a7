// What the orbital models share: the atom's slots and model record, the angle write-back,
// the zero-norm path, the range stops, and the angular part of a density |sum c_i e^(i phi_i)
// Y_i|^2 expanded in real harmonics.
#pragma once

#include "engine/orbital/Orbital_Models.h"
#include "engine/state/Engine_State.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Orbital_Models::detail {

inline constexpr double Pi = 3.141592653589793;
inline constexpr double Four_Pi = 12.566370614359172;
inline constexpr float Deg_To_Rad = 0.017453292f;

float& Slot(int atom, int slot);
int Slot_Param(int atom, int slot);
// The model record that the atom's Spc selects (an empty record when Spc selects none).
const Engine_State::Orbital_Model_Record& Model_Record(int atom);

// k = 4 pi sqrt(s2), 4 pi in double precision.
float K_Of(float s2);
// 4 x times pi Occ, the last product in double precision.
float Times_4pi_Occ(float x, float occ);
// The phase of `slot` reduced modulo 360 with its sign, written back; returned in degrees.
float Reduce_Phase(int atom, int slot);

// A model's message through the front end's error form; unbound, four lines on the unit (the
// standard output when none is named).
void Show_Error(std::string_view text, std::optional<int> unit);
// Clears the once-per-job warning of the flipping ratios (with the zero-norm marks).
void Clear_Flipping_Ratio_Warning();

// Zero outputs and vectors, and the message once per atom and job.
void Zero_Norm(int atom, float& f_re, float& f_im, Slot_Vector* d_re, Slot_Vector* d_im);

// Ends the run: the radial function the atom's model asks for lies outside the range its
// factorials are exact in, or has an exponent that gives no finite integral.
void Stop_Outside_Range(int atom, std::string_view what);
// Guards of the radial routines, with the atom named in the stop.
void Check_Hydrogen_Range(int atom, int n, int l);
void Check_Slater_Range(int atom, int n, float zeta, int max_power = 5);

// Derivatives by the normalised amplitudes c (at `slots`) turned into derivatives by the
// stored amplitudes: d/dx_j = sum_i (delta_ij - c_i c_j)/G d/dc_i.
void Project_Amplitudes(Slot_Vector& v, std::span<const int> slots, std::span<const float> c, float G);

// One harmonic Y(L, M, parity) of a density: its coefficient is
//   sum over terms of g c_i c_j cos(phi_i - phi_j), with g already doubled for i != j.
struct Density_Term {
  int i, j;
  float g;
};
struct Density_Harmonic {
  int L, M, parity;
  std::vector<Density_Term> terms;
};
// Harmonics of the density of one orbital of order l from the real Gaunt coefficients:
// degrees 2..2l (even), within each degree M = -L..L (sine type for M < 0); terms in the
// order of the diagonal i = 0..n-1, then the pairs i < j.  Amplitude i has the harmonic
// Y(l, l - i/2, + for even i, - for odd i).
const std::vector<Density_Harmonic>& Orbital_Density_Harmonics(int l);
// The p orbital (amplitudes of Y11+, Y11-, Y10+) and the sp hybrid (the same and Y00, degree
// 1 from the s-p products), with the constants of the models' own single-precision tables.
const std::vector<Density_Harmonic>& P_Orbital_Harmonics();
const std::vector<Density_Harmonic>& Sp_Hybrid_Harmonics();
// The integral over the unit sphere of Y(l1,m1,p1) Y(l2,m2,p2) Y(l3,m3,p3) of the real
// harmonics (parity >= 1 cosine, below 1 sine type), in double precision.
double Real_Gaunt(int l1, int m1, int p1, int l2, int m2, int p2, int l3, int m3, int p3);

// The angular sums A_L = sum_M a(L,M) Y(L,M)(direction) for L = 0..6 and, when asked, their
// derivatives by c_i and by phi_i (per degree).
inline constexpr int Max_Amplitudes = 7;
struct Angular_Sums {
  std::array<float, 7> A{};
  std::array<std::array<float, Max_Amplitudes>, 7> dA_dc{}, dA_dphi{};
};
void Sum_Harmonics(const std::vector<Density_Harmonic>& table, std::span<const float> c, std::span<const float> phi_deg,
                   const std::array<float, 3>& direction, bool with_derivatives, Angular_Sums& out);

}  // namespace Orbital_Models::detail

// What the magnetic members share: the cell of the phase in the pattern, the factors of a
// propagation vector, the atom selection, form factors, the moment-table stamps and the
// intensity |M_perp|^2 with its gradient.  Not part of the family's public surface.
#pragma once

#include "engine/structure_factors/Magnetic_Structure_Factors.h"

#include <string>

namespace Structure_Factors {

// Magnetic scattering amplitude of one Bohr magneton, 10^-12 cm.
inline constexpr float Magnetic_Amplitude = 0.269542f;

// a, b, c and the cosines of alpha, beta, gamma of the phase in a pattern.
struct Pattern_Cell {
  Vec3 Lengths{};
  float Cos_Alpha = 1.0f, Cos_Beta = 1.0f, Cos_Gamma = 1.0f;
};
Pattern_Cell Phase_Cell_In_Pattern(int phase, int pattern);

// The factors of propagation vector kn in the phase: K_Opposite (1 when kn is equivalent to
// -kn; vector 0 always is), kappa (-1, or +1 for an appended opposite) and the factor f of
// the magnetic-matrix members (1/2 when the phase has vectors and kn is not equivalent to its
// opposite, or Hel is 1).
int K_Opposite(int phase, int kn);
float Kappa(int phase, int kn);
float Vector_Factor(int phase, int kn);

// The atom (global index) takes part in reflections of vector kn.
using Engine_State::Atom_Takes_Part;

// x minus its integer part truncated toward zero: the fraction with its sign kept.
inline float Signed_Fraction(float x) { return x - float(int(x)); }
// A refined slot (non-zero code) of the atom is brought to its signed fraction.
void Reduce_Refined_Slot(int atom, int slot);

// True when the moment table stamped by `stamp` must be built for the phase: Moments_Ready
// has been cleared (or set by a member without a stamp) since the table was last built.  The
// stamp and the flag then get a new mark.
bool Moment_Table_Stale(int phase, std::array<int, Engine_Limits::NPHT>& stamp);

// The magnetic form factor of atom (global index) in the pattern: the user table of its
// species at x_table = 2000 sqrt(s2) when the pattern's Nsc is negative and the species one of
// the first |Nsc|, else A exp(-a s2) + B exp(-b s2) + C exp(-c s2) + D.
float Magnetic_Form_Factor(int pattern, int atom, float s2, float x_table);
// The form factor that the annealing's atom x reflection table holds for atom_number (1..Nat).
float Table_Form_Factor(const Strfac_Arguments& args, int table_reflection, int atom_number);

// Components along the unit vectors of a, b, c of a Cartesian vector (frame "A").
Vec3 Cell_Components(int phase, const Vec3& lengths, const Vec3& cartesian);

// |A|^2 + |B|^2 - ((H.A)^2 + (H.B)^2) / (4 s2) in the cell metric (B left out unless use_b),
// and its gradients with respect to A and B.
struct Perpendicular_Square {
  float Value = 0.0f;
  Vec3 GA{}, GB{};
};
Perpendicular_Square Perpendicular_Part(const Vec3& A, const Vec3& B, bool use_b, const Vec3& H, float s2,
                                        const Pattern_Cell& cell);

// The row vector H times D (H'_i = sum_j D(j, i) H_j).
Vec3 Row_Times(const Vec3& H, const Mat3I& D);
Mat3 To_Real(const Mat3I& m);
Mat3 Product(const Mat3& a, const Mat3& b);
Vec3 Apply(const Mat3& m, const Vec3& v);

// Stops the run with a message naming the phase and the atom.
[[noreturn]] void Stop_For_Atom(const std::string& what, int phase, int atom);

}  // namespace Structure_Factors

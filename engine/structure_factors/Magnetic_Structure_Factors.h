// The magnetic members of the structure-factor family: the magnetic structure-factor vector
// M(H) of one reflection, the magnetic intensity |M_perp(H)|^2 (the part of M perpendicular to
// the scattering vector) and its derivatives, for phases whose magnetic structure is given
//   - by the Fourier components of the moments of its atoms, carried to the images by magnetic
//     matrices (Magnetic_Strfac, Jbt 1/-1, 10/-10, 15/-15),
//   - by basis functions of irreducible representations (Magnetic_Strfac_Basis, Isy -2),
//   - as a conical spiral without symmetry (Conical_Strfac, Jbt 5/-5),
//   - as helices in real space (Helix_Strfac, Hel 2);
// the fast twins used by the searches (form factors from the atom x reflection table, no
// derivatives); the end-of-run magnetic reflection files; and the listing of the Fourier
// coefficients of searched moments.
//
// Conventions shared by the moment-based members:
//   - moments are held as components along the unit vectors of a, b, c (Bohr magnetons);
//   - kn is the propagation vector of the reflection (IHKL unless the caller gives it); the
//     factor f is 1/2 when the phase has vectors and kn is not equivalent to -kn (or Hel is 1),
//     else 1; the phase sign kappa is -1, +1 for the appended opposites of the vectors;
//   - an atom takes part when its N_t is neither 0 nor 2 and its Vek fits kn;
//   - Mhv(c, r, pattern) receives M x Lattice_Mult;
//   - the intensity is Lattice_Mult_Sq x (|M|^2 - (e.M)^2) in the cell metric;
//   - a derivative with respect to an atom slot is added with the multiplier's value.
// A per-phase moment table is built once per refinement cycle: the cycle (and the annealing
// cost) clears Moments_Ready(phase), and every member that keeps a table rebuilds it when the
// flag was cleared after its own last build.  Building it brings a refined magnetic phase to
// its signed fractional part.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "engine/state/Magnetic_Vectors.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "symmetry/QZTV_Symmetry.h"

#include <array>
#include <optional>
#include <vector>

namespace Structure_Factors {

// The 36 integer rotations that magnetic-matrix and displacement-matrix codes select: entries
// 1 to 24 the proper rotations of the cubic group, 25 to 36 those of the hexagonal group, in
// the order of the International Tables.  A code c stands for sign(c) x entry |c|.  The
// symmetry tables hold them; one table serves the operators, the moments and the
// displacements.
inline const std::array<Mat3I, 36>& Magnetic_Matrix_Table = QZTV_Symmetry::Rotation_Matrices;

// One flag per phase (index phase - 1): 0 once the cycle or the annealing cost has cleared it;
// non-zero while the moment tables of the current cycle are built.
extern std::array<int, Engine_Limits::NPHT> Moments_Ready;

// Propagation vector kn (from 1) of the phase is a lattice vector: k = 0 given as a vector.
// The reflections it would add are the main ones, so its atoms' moments scatter there.
using Engine_State::Lattice_Vector;

// The optional arguments of the moment-based members.
struct Magnetic_Options {
  bool Minus_K = false;                     // evaluate the opposite chirality (-k)
  const Mat3I* Domain_Matrix = nullptr;     // D, D[row][col]
  const Vec3* Domain_Translation = nullptr; // t_D (given only with D)
  std::optional<char> Domain_Kind;          // "T" turns H by D, any other letter the moments
  std::optional<int> Kvec_Number;           // default IHKL(reflection, pattern)
};

// Moments with magnetic matrices (Jbt > 0: components along a, b, c; Jbt < 0: modulus and two
// angles).
void Magnetic_Strfac(Strfac_Arguments& args, const Magnetic_Options& opt = {});
// The search twin: form factors from the table column 2 of VAR at Nat x (table_reflection -
// reflection) + atom, no derivatives, kn always IHKL, a primed centre only makes the phase
// acentric.
void Magnetic_Strfac_Fast(Strfac_Arguments& args, int table_reflection, const Magnetic_Options& opt = {});

// Basis functions of irreducible representations (Isy -2) with coefficients C1..C9.
void Magnetic_Strfac_Basis(Strfac_Arguments& args, const Magnetic_Options& opt = {});
void Magnetic_Strfac_Basis_Fast(Strfac_Arguments& args, int table_reflection, const Magnetic_Options& opt = {});

// Helices in real space (Hel 2): per atom the lengths Mr, Mi of the real and imaginary parts
// and the angles chi, Phi, Theta.
void Helix_Strfac(Strfac_Arguments& args, const Magnetic_Options& opt = {});

// Conical spiral (Jbt 5/-5): the family's list without Nsym and Cen.  The phase of an atom is
// 2 pi (H.x + kappa Phase) with H the scattering vector, as on the other helix routes; hkl, the
// integer indices, is no longer read.  Writes only args.F2 (no Mhv), not times Lattice_Mult_Sq.
void Conical_Strfac(Strfac_Arguments& args, const std::array<int, 3>& hkl, std::optional<int> kvec = std::nullopt);

// The end-of-run magnetic reflection file (.hkl, file code 10) of a phase in a pattern, and
// for pattern 1 of a phase with SAVE_MAG_STRF the .mstf file of the M and M_perp vectors.
void Write_Magnetic_Hkl(int pattern, int nref, int phase);

// The Fourier coefficients of the moments of a phase given in spherical form (Jbt < 0),
// listed on unit 7 as components along the cell axes; fills the phase's moment tables.
void Write_Moment_Fourier_Coefficients(int pattern, int phase, int first_atom);

// Per phase (index phase - 1), per atom of the phase (index atom - 1): the components along a,
// b, c of the real part of its moment and their standard deviations.  Sized by the writers
// to the phase's atom count.
extern std::array<std::vector<Vec3>, Engine_Limits::NPHT> Moment_Component_Table;
extern std::array<std::vector<Vec3>, Engine_Limits::NPHT> Moment_Sigma_Table;

}  // namespace Structure_Factors

// The members of the structure-factor family that sum over every operator of a magnetic space
// group, and the modulated structure factor:
//   - Magnetic_Strfac_Matrices: a phase whose symmetry is a magnetic space group (Jbt 10 or
//     -10 with Isy 2): the nuclear and the magnetic structure factor of its atoms, the
//     moments as components along the unit vectors of a, b, c (Jbt 10) or as modulus and two
//     angles (Jbt -10);
//   - Magnetic_Mode_Strfac: a phase of the same symmetry described by the amplitudes of
//     structural, occupational and magnetic symmetry modes (Jbt -6);
//   - Magnetic_Strfac_Matrices_SA and Magnetic_Mode_Strfac_Fast: their twins for the
//     annealing search, each with tables of its own;
//   - Modulated_Strfac: a displacively modulated phase (Jbt 15 or -15), summed over its
//     commensurate supercell.
//
// The magnetic-group members take the family's arguments without Nsym (args.Nsym is not
// read), leave args.F2 alone and return two results: the squared nuclear structure factor and
// the squared modulus of the magnetic interaction vector, neither multiplied by the phase's
// intensity factor (the caller adds them).  Of the options they read only the domain: the
// matrix D, the translation v (read only with D) and the kind ("T" turns the scattering vector
// into H D; any other letter turns the magnetic rotations into M D); v moves every position to
// D x + v.  IHKL of the reflection is its contribution code: 0 nuclear only, 1 magnetic only,
// 2 both (a phase with MAG_ONLY never has a nuclear part).  They write ASFA, BSFA and PHASEN
// when the nuclear part is computed, Mhv = Lattice_Mult (F_re + i F_im) for the
// magnetic part, and add the derivatives of both results to DERIV.
//
// Moments, mode displacements and occupancies are built once per phase and cycle: the moment
// table behind Moments_Ready (each member keeps its own stamp), the mode positions and
// occupancies behind Job.Atom_Tables_Ready; the displaced positions and their amplitude
// derivatives are those of the symmetry-mode member (Set_Mode_Tables).
#pragma once

#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "engine/structure_factors/Structure_Factors.h"

#include <array>
#include <string>
#include <vector>

namespace Structure_Factors {

void Magnetic_Strfac_Matrices(Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic,
                              const Magnetic_Options& opt = {});
void Magnetic_Strfac_Matrices_SA(Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic,
                                 const Magnetic_Options& opt = {});

void Magnetic_Mode_Strfac(Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic,
                          const Magnetic_Options& opt = {});
// No derivatives and no PHASEN; no derivative tables are built.
void Magnetic_Mode_Strfac_Fast(Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic,
                               const Magnetic_Options& opt = {});

// Occupancy of atom g (1..830) after the occupational modes, and its derivative with respect
// to occupational amplitude q (zero for an amplitude not refined); built by the mode member.
float Mode_Occupancy(int atom);
float Occupancy_Mode_Derivative(int atom, int amplitude);
// The moment (components along the unit vectors of a, b, c) of atom g after the magnetic modes,
// and its derivative with respect to magnetic amplitude q.
Vec3 Mode_Moment(int atom);
Vec3 Moment_Mode_Derivative(int atom, int amplitude);

// ---------------------------------------------------------------------------------------
// Modulated structures
// ---------------------------------------------------------------------------------------

// The squared nuclear structure factor of a displacively modulated phase: every atom and
// symmetry image placed, with its displacement, at every point of the phase's modulation
// route (Phase_Modulation_Route), the sum divided by the number of points.  Writes ASFA and
// BSFA (Irf 3 and -4: adds them as a fixed part instead), PHASEN when the pattern's Fourier
// output asks, the result (without the phase's intensity factor) and the derivatives of every
// refined atom slot.  For a centric phase (Cen 2) the partner of each image is its inversion
// through the origin, wave included: u(x4) becomes -u(-x4).
void Modulated_Strfac(Strfac_Arguments& args);

// The supercell of the phase's first `count` propagation vectors: per axis the least common
// multiple of the denominators of the commensurate components (p/q, q <= 24, within 6e-5);
// integer and incommensurate components and vectors that carry moments count 1.  N is
// (1, 1, 1) for count < 1.  A supercell of more than Max_Supercell_Cells cells stops the run
// with a message naming the phase.
void Commensurate_Supercell(int phase, int count, std::array<int, 3>& N);
inline constexpr long long Max_Supercell_Cells = 1000000;
// The vectors of the phase that make its supercell: Nvk (0 counts as 1), halved when the
// opposites were appended to the list.
int Supercell_Vector_Count(int phase);

// How a modulated phase averages over its modulation.  Commensurate (Internal 0): the sum over
// the cells of the supercell.  Incommensurate: the cells of the supercell of the commensurate
// components times a quadrature over each internal coordinate t_b, which runs with the
// incommensurate vector Basis[b]; vector v of the phase is, up to a commensurate part,
// sum_b Orders[v][b] Basis[b], so the wave on it has the phase 2 pi (k.L + sum_b Orders t_b).
inline constexpr int Max_Internal = 3;
struct Modulation_Route {
  std::array<int, 3> Supercell{1, 1, 1};
  int Internal = 0;
  std::vector<Vec3> Basis;
  std::vector<std::array<int, Max_Internal>> Orders;  // per vector 1..Nvk (index v - 1)
};
// The route of a phase; stops the run for a supercell beyond Max_Supercell_Cells or more than
// Max_Internal independent incommensurate vectors.
Modulation_Route Phase_Modulation_Route(int phase);
// The listing line that names the route of a phase.
std::string Modulation_Route_Line(int phase);

// The displacement (fractional) of global atom `atom` of the phase under operator `op` in the
// cell (L1, L2, L3): the sum over its waves of M (R/e cos theta + I/e sin theta), M the
// displacement matrix of the wave's set for the operator (the identity for operator 1), e the
// cell lengths of the phase in pattern 1, theta = 2 pi (wave phase + operator phase + k.L).
void Modulation_Displacement(Vec3& u, int phase, int atom, int op, int L1, int L2, int L3);

}  // namespace Structure_Factors

// Fast structure factors of the searches and of the fast simulation pass: the
// scattering factor of every atom of a phase at every reflection of the search
// is put into the atom-reflection table once
// (Engine_State::Atom_Reflection_Table), and a reflection's structure factor is
// then a plain sum over atoms and operators that reads it.  Also the listing of
// the orbit of every atom (the frames of the annealing's structure file).
//
// The members follow the structure-factor family's rules (Structure_Factors.h):
// the result is F^2 times Lattice_Mult_Sq, the fixed part of Irf 3 and
// -4 is added on the family's scale (ASFA / Lattice_Mult), ASFA and
// BSFA are stored times Lattice_Mult, and |F(H)|^2 replaces the
// Friedel mean for |Irf| = 4 with |iPow| < 2.
#pragma once

#include <array>

#include "engine/structure_factors/Structure_Factors.h"

namespace Annealing {

using Vec3 = std::array<float, 3>;
// The 1/d^2 coefficients: A, B, C on the diagonal, F at [0][1], E at [0][2], D
// at [1][2].
using Metric = std::array<std::array<float, 3>, 3>;

// Fills the table of phase p in pattern n for reflections R1 down to R2 (first:
// the atoms of the earlier phases) and sets each reflection's extinction
// correction.  A table of more than MaxPOINT rows stops the run.
void Set_Atom_Reflection_Table(int n, int p, int first, int R1, int R2, const Metric& metric);

// Reflection r of phase p in pattern n as the searches see it: the indices plus the
// propagation vector of a satellite, s^2 = (sin theta / lambda)^2 in the metric, and the
// wavelength of the phase's integrated data (the reflection's own when Jtyp is -1).
void Search_Reflection(int n, int p, int r, const Metric& metric, Vec3& h, float& s2, float& lambda);

// F^2 of args.Reflection from the table filled from reflection R1.
void Fast_Strfac_Reflection(Structure_Factors::Strfac_Arguments& args, int R1);
// The same for a phase of symmetry-mode amplitudes: the atoms at their
// displaced positions, built once while the phase's Job.Atom_Tables_Ready flag
// is clear.
void Fast_Strfac_Table_Reflection(Structure_Factors::Strfac_Arguments& args, int R1);

// The orbit of every atom of phase p on the unit: a line of three blanks, then
// per position "3F14.8,10X,A" with the atom's type and label while
// Orbit_Labels_Wanted is set (blanks after), which the call clears; the
// annealing sets it again for every new structure file.
void Write_Atom_Orbits(int p, int first, int unit);
extern bool Orbit_Labels_Wanted;

}  // namespace Annealing

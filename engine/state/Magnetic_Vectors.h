// Which propagation vectors of a phase a magnetic atom scatters with.  The structure factors
// select the atoms of a reflection by it, and the site rule that holds moment components at
// zero asks it of every vector, so both read it here.
#pragma once

namespace Engine_State {

// Vector kn (from 1) of the phase is a vector of the reciprocal lattice: whole components, and a
// whole product with every centring translation of the phase.
bool Lattice_Vector(int phase, int kn);

// The atom (global index) takes part in reflections of vector kn (0 the main reflections).
bool Atom_Takes_Part(int atom, int phase, int kn);

}  // namespace Engine_State

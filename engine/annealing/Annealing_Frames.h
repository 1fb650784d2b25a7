// The magnetic frames of the simulated annealing's structure file (.snl): every distinct image
// of every magnetic atom of a phase with its Fourier components and phase, so that the search
// can be watched.
#pragma once

namespace Annealing {

// One frame of the magnetic atoms of phase p (first atom offset o) on unit u; the first call
// for a phase since the file was opened writes the operator header first.  The operators of
// the phase (with their inverted copies for a centre at the origin) and the moment codes of
// the copies are kept here, so the phase's own tables are never changed.
void Write_Annealing_Magnetic_Atoms(int p, int o, int u);

// A new structure file: every phase writes its header again.
void Reset_Magnetic_Frames();

// A position component taken into [0, 0.99999): whole cells off in one step, then 1 off a
// value of 0.99999 or more (so 1.0 becomes 0 and -0.25 becomes 0.75).
float Reduced_Coordinate(float x);

}  // namespace Annealing

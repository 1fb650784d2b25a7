// The simulated annealing of a starting configuration (|Cry| = 3): every integrated-intensity
// phase of the pattern is searched in turn; at each temperature every search parameter is
// moved once per cycle and the move kept or undone by the Metropolis rule on the cost, the
// steps follow the acceptance ratio, the best configurations are kept, and the best one is
// applied to the phase at the end.  The run writes its .anl (per temperature), .cfg (per
// cycle) and .snl (structure frames) files, the listings and the viewer refreshes.
//
// The cost routes each reflection to the derivative-free members by the phase's job code,
// with the dispatcher's domain sums and +-k mix, which is why it sits above the dispatcher.
#pragma once

#include <functional>
#include <string>

namespace Annealing {

// F^2 of reflections R1 down to R2 of phase p (first: its first-atom offset; the atom x
// reflection table filled from R1) into FF, the magnetic part into the tail of BK, then the
// scale refresh and the cost of the observations (Annealing_Cost.h); `plot` also writes the
// observations as the pattern's points.
void Annealing_Cost(int n, int p, int first, int R1, int R2, float obs_sum, float& cost, bool plot = false);

// The run (the run driver passes pattern 1 and Nre).
void Simulated_Annealing_Run(int n, int nre);

// The source of the uniform deviates of the run, in [0, 1); left empty it is the platform's
// generator, seeded from the control file at the start of the run.  Tests script it.
extern std::function<float()> Annealing_Deviate;

// The viewer file refreshed while the search runs.
extern std::string Viewer_Refresh_File;

// The viewer file of a phase of symmetry-mode amplitudes at its current amplitudes, on unit
// 30 (opened by the caller).
void Write_Annealing_Viewer_File(int p);

}  // namespace Annealing

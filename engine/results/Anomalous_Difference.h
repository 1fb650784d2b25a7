// The anomalous-difference files of a resonant pattern: its calculated profile recomputed with
// the squared structure factors of the non-resonant reference pattern, a simulated observation
// of that profile with Poisson noise, and the differences written as a block-layout .prf file
// and a .zkq graphics file.  They belong to the plot files but recompute peaks through the
// pattern-level profiles, so they live above them.
#pragma once

#include <span>

namespace Plot_Files {

// The calculated profile of pattern p (YC without background) with F^2 of the matching
// reflections of pattern R in place of its own: profile is cleared over its whole extent and
// filled over points 1..NPTS(p).  A reflection of p without a match in R adds nothing.
void Nonresonant_Calculated_Profile(int p, int R, std::span<float> profile);

// The files job code + "_" + p + R + ".prf" and ".zkq" of the n points of pattern p against
// the reference R.  Reseeds the random generator from the clock.  A file that cannot be
// created sets the job's I/O error state and ends the call.
void Write_Anomalous_Difference(int p, int R, int n);

}  // namespace Plot_Files

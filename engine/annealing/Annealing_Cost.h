// The agreement of one configuration of a searched phase with its observations, once FF holds
// the squared structure factors of the reflections used: the scale refresh, the R-factor in
// percent or the reduced chi-square, against integrated intensities (or flipping ratios) per
// reflection or against the grouped points of a profile-intensity (.spr) file, and the plot
// points of the observations.  The structure factors themselves come from the simulated
// annealing's cost routine, which calls this after filling FF.
#pragma once

namespace Annealing {

// The refined parameters that drive atom slots of phase p and no phase slot of it (in any
// pattern), each counted once: the parameters the chi-square of per-reflection data loses.
int Phase_Refined_Count(int p);

// Whether pattern n is compared through the grouped points of its .spr file.
bool Grouped_Observations(int n);

// Scale refresh (when Nscalef asks), cost and, with `plot`, the observations as the pattern's
// points, for reflections R1 down to R2 of phase p in pattern n.  obs_sum is the observed sum
// of per-reflection data (scale target and R-factor denominator).  The callers make sure that
// the denominators are not zero before a search starts.
float Observation_Cost(int n, int p, int R1, int R2, float obs_sum, bool plot);

}  // namespace Annealing

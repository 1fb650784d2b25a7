// What the job code of a pattern says about its points: codes 0, 1, -1 and 4 refine against an
// observed pattern read from its data file; every other code simulates one on generated
// abscissae, so the set-up, the final partition and the reflection files treat it alike.
#pragma once

namespace Engine_State {

inline bool Observed_Pattern_Job(int job) { return job == 0 || job == 1 || job == -1 || job == 4; }

}  // namespace Engine_State

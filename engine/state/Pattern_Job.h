// What the job code of a pattern says about its points: codes 0, 1, -1 and 4 refine against an
// observed pattern read from its data file; every other code simulates one on generated
// abscissae, so the set-up, the final partition and the reflection files treat it alike.
// The format codes (Ins) of the data-file layouts that the reader knows.
#pragma once

namespace Engine_State {

inline bool Observed_Pattern_Job(int job) { return job == 0 || job == 1 || job == -1 || job == 4; }

// 0 to 14; only 4, 11 and 14 also with a minus sign (other layouts of the same files).
inline bool Known_Data_Format(int ins) { return (ins >= 0 && ins <= 14) || ins == -4 || ins == -11 || ins == -14; }

}  // namespace Engine_State

// The calculation mode of every pattern, chosen at the end of the run set-up and read by the
// profile pass of the cycles (1 and 5 its fast routines, 10 and above its pseudo-Voigt
// routines, any other value the general ones), and the per-phase work value that the cycles
// carry from one cycle to the next (cleared by the set-up before a least-squares refinement).
// Both are run-level values that no record owns.
#pragma once

#include "engine/services/Engine_Limits.h"

#include <array>

namespace Engine_State {

inline std::array<int, Engine_Limits::Max_Patterns> Calculation_Mode{};
inline std::array<float, Engine_Limits::NPHT> Phase_Cycle_Work{};

}  // namespace Engine_State

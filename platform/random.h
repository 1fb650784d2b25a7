// The uniform pseudo-random generator of the run time: singles in [0, 1), deterministic for
// a given seed.  The seed is a fixed number (two) of 32-bit integers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

int Random_Seed_Size();                                // number of 32-bit integers in a seed
void Random_Seed_Put(std::span<const std::int32_t> seed);  // sizes other than the seed size: extra ignored, missing are 0
std::vector<std::int32_t> Random_Seed_Get();
void Random_Seed_From_Clock();                         // a seed from the clock and the process
float Random_Number();                                 // uniform in [0, 1)
double Random_Number_Dp();                             // uniform in [0, 1), double

}  // namespace platform

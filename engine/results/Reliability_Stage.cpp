// The stage the global block ends with: the reliability factors of the pattern.  A pointer,
// so that the listing's tests can put a stage of their own in its place.
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/results/Cycle_Results.h"

namespace Cycle_Results {

Reliability_Factors_Stage Write_Reliability_Factors = &Reliability_Factors::Write_Reliability_Factors;

}  // namespace Cycle_Results

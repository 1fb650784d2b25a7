// Stages the cycle listing calls that this build does not have yet: each names itself and
// ends the run with an error status.
#include "engine/results/Cycle_Results.h"
#include "engine/services/Run_IO.h"

namespace Cycle_Results {

namespace {
void Unbuilt_Reliability_Factors(int, bool, bool, int, const std::array<std::string, Engine_Limits::Max_Patterns>&) {
  Run_IO::Stop_With_Message(" => This build of Helvorin cannot run the stage Write_Reliability_Factors (reliability factors)", 1);
}
}  // namespace

Reliability_Factors_Stage Write_Reliability_Factors = Unbuilt_Reliability_Factors;

}  // namespace Cycle_Results

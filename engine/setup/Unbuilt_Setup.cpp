// Set-up calls into stages this build does not have yet: each says which stage it is and
// ends the run with an error status, so that nothing pretends to have been computed.
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Sequence.h"

#include <string>

namespace Unbuilt_Setup {

namespace {
void Cannot_Run(const std::string& stage) {
  Run_IO::Stop_With_Message(" => This build of Helvorin cannot run the stage " + stage, 1);
}
}  // namespace

void Simulate_Flipping_Ratios(int, std::array<float, Engine_Limits::NPHT>&) {
  Cannot_Run("Simulate_Flipping_Ratios (flipping-ratio calibration)");
}

}  // namespace Unbuilt_Setup

/*
 * Hands the called stage's name to one helper, which stops the run with it.
 */
#include "engine/run/Unbuilt_Stages.h"

#include "engine/services/Run_IO.h"

#include <string>

namespace Unbuilt_Stages {

namespace {
void Cannot_Run(const std::string& stage) {
  Run_IO::Stop_With_Message(" => This build of Helvorin cannot run the stage " + stage, 1);
}
}  // namespace

// The phase bound is ignored: any value ends the run.
void Write_Final_Results(int) { Cannot_Run("Write_Final_Results (end-of-run outputs)"); }

}  // namespace Unbuilt_Stages

// Entries of the job stages that this build does not have yet.  Each one says on the screen
// which stage it is and ends the run with an error status: nothing pretends to have read or
// computed anything.  When a stage is built, its entry here goes and the stage table in
// Run_Job.cpp points at the real routine.
#pragma once

#include <optional>

namespace Unbuilt_Stages {

void Write_Final_Results(int phase_bound);

}  // namespace Unbuilt_Stages

// Writers of the maximum-entropy files that this build does not have yet: each names itself
// and ends the run with an error status.
#include "engine/least_squares/Unbuilt_Reliability.h"
#include "engine/services/Run_IO.h"

namespace Unbuilt_Reliability {

void Write_MEM_Data_Set(int, int, int& unit) {
  unit = -1;
  Run_IO::Stop_With_Message(" => This build of Helvorin cannot run the stage Write_MEM_Data_Set (maximum-entropy data set)", 1);
}

void Write_MEM_Preferences(int) {
  Run_IO::Stop_With_Message(" => This build of Helvorin cannot run the stage Write_MEM_Preferences (maximum-entropy preferences)", 1);
}

}  // namespace Unbuilt_Reliability

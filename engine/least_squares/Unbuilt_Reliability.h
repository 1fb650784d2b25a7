// Stages the integrated-intensity outputs call that this build does not have yet.
#pragma once

namespace Unbuilt_Reliability {
void Write_MEM_Data_Set(int phase, int pattern, int& unit);
void Write_MEM_Preferences(int pattern);
}  // namespace Unbuilt_Reliability

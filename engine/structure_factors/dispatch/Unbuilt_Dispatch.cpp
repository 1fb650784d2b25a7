#include "engine/structure_factors/dispatch/Unbuilt_Dispatch.h"

#include "engine/services/Run_IO.h"

#include <string>

namespace Strfac_Dispatch {

namespace {
void Missing(const std::string& stage) {
  Run_IO::Stop_With_Message(" => This build of Helvorin cannot run the stage " + stage, 1);
}
}  // namespace

void Set_Atom_Reflection_Table(int, int, int, int, int, const std::array<std::array<float, 3>, 3>&) {
  Missing("Set_Atom_Reflection_Table (atom x reflection tables)");
}
void Fast_Strfac_Reflection(Structure_Factors::Strfac_Arguments&, int) { Missing("Fast_Strfac_Reflection (atom x reflection tables)"); }
void Fast_Strfac_Table_Reflection(Structure_Factors::Strfac_Arguments&, int) {
  Missing("Fast_Strfac_Table_Reflection (atom x reflection tables)");
}

}  // namespace Strfac_Dispatch

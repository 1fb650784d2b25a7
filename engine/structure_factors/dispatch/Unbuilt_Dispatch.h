// Stage entries of the members that the dispatcher and the fast simulation route to and that
// this build does not have yet: each names the missing stage on the screen and ends the run
// with an error status.
#pragma once

#include "engine/structure_factors/Structure_Factors.h"

#include <array>

namespace Strfac_Dispatch {

// The atom x reflection tables of the searches and their structure factors.
void Set_Atom_Reflection_Table(int n, int p, int first, int R1, int R2, const std::array<std::array<float, 3>, 3>& metric);
void Fast_Strfac_Reflection(Structure_Factors::Strfac_Arguments& args, int R1);
void Fast_Strfac_Table_Reflection(Structure_Factors::Strfac_Arguments& args, int R1);

}  // namespace Strfac_Dispatch

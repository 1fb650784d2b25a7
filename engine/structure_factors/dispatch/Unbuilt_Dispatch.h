// Stage entries of the members that the dispatcher and the fast simulation route to and that
// this build does not have yet: each names the missing stage on the screen and ends the run
// with an error status.
#pragma once

#include "engine/structure_factors/Structure_Factors.h"

namespace Strfac_Dispatch {

// The flipping ratio of a Jbt +-10 phase with flipping-ratio data (orbital form factors).
void Orbital_Form_Factors(Structure_Factors::Strfac_Arguments& args);

}  // namespace Strfac_Dispatch

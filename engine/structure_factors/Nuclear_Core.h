// The computation shared by the nuclear members: the structure factor of the phase's atoms at
// given positions, with its derivatives.  Not part of the family's public surface.
#pragma once

#include "engine/structure_factors/Structure_Factors.h"

namespace Structure_Factors {

// Nuclear_Strfac with the atoms at their own slots 1-3 (from_modes false) or at
// Mode_Positions (from_modes true; the position derivatives of atoms whose own position slot
// is not refined then go to the refined mode amplitudes).
void Nuclear_Structure_Factor(Strfac_Arguments& args, bool from_modes);

}  // namespace Structure_Factors

// The listing of a magnetic space group in the style of the space-group listing of the symmetry
// module.  It lives with the magnetic record so that the symmetry layer stays below it.
#pragma once

#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include <optional>

namespace QZTV_Symmetry {

// Writes the description of the magnetic group to the unit (standard output when absent): its
// numbers and symbols, parent group, settings, lattice, centring and anti-centring vectors, and its
// operators with their moment parts and symmetry-element symbols (all of them when `full`, else the
// reduced set).
void Write_Magnetic_Group_Info(const QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type& group,
                               std::optional<int> unit = std::nullopt, bool full = false);

}  // namespace QZTV_Symmetry

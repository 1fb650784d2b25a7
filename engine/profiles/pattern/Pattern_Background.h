// The derivatives of the background of a point by its refined coefficients, added to DERIV.
#pragma once

#include "engine/dimensions/Pattern_Points.h"

#include <optional>

namespace Peak_Profiles {

using Pattern_Points::For_Excluded_Points;
using Pattern_Points::Point_Index;

// Point i of pattern n at abscissa x.  The background-point heights of an interpolated
// background take part only when they are refined; every term that is undefined at the point
// (1/x at x = 0, a zero Bkpos, scale or D(k)) adds 0, and the Debye-like terms take their
// limits for a vanishing argument, as the background itself does.  Their momentum transfer
// is that of a constant wavelength at 2theta x, or debye_q when given (time-of-flight and
// energy patterns); the given one's terms come after those of the additional profiles.
void Add_Background_Derivatives(int i, int n, float x, std::optional<float> debye_q = std::nullopt);

}  // namespace Peak_Profiles

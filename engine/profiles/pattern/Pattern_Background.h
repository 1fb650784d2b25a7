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

// The weights of the heights (numbers 1..Nba) in the background of point i of pattern n given
// by points and refined, as the cycles interpolate it: the first height below the point of the
// first background point, a straight line between two points, the last height from the last
// point up to the point appended at Thmax, and at the last point of the pattern the value of
// the point before it. `interval` and `last_point` are the caller's cursor (the interval of
// the point seen last, and that point): it moves on with the points and restarts when they
// begin again lower.
struct Height_Weights {
  int lower = 0, upper = 0;  // 0: no height
  float w_lower = 0.0f, w_upper = 0.0f;
};
Height_Weights Background_Height_Weights(int i, int n, int& interval, int& last_point);

}  // namespace Peak_Profiles

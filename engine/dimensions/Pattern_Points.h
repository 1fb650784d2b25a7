// The points of a pattern's abscissae and its excluded regions, as every pass over the
// observed points finds them: the profile passes, the agreement factors, the plot files and
// the final listings must agree on which points a position or a region covers.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <span>

namespace Pattern_Points {

// The point index of abscissa x of pattern n (not clamped): by the step of a constant-step
// pattern, truncated toward zero, else by bisection in the abscissae 1..npts.
inline int Point_Index(int n, int npts, float x) {
  const auto& pt = Engine_State::Pattern(n);
  if (pt.Constant_Step == 1) return int((x - pt.Thmin) / pt.Step + 1.5f);
  return QZTV_Math_General::Locate_R(std::span<const float>(&Run_Dimensions::TXV(1, n), std::size_t(npts)), npts, x);
}

// Whether abscissa x of pattern n lies in one of its excluded regions (both ends included),
// each region widened by `left` below and `right` above.
inline bool In_Excluded_Region(int n, float x, float left = 0.0f, float right = 0.0f) {
  const auto& pt = Engine_State::Pattern(n);
  for (int r = 0; r < pt.Nex && r < Engine_Limits::IEXCL; ++r) {
    const auto& e = pt.Excluded_Regions[std::size_t(r)];
    if (x >= e[0] - left && x <= e[1] + right) return true;
  }
  return false;
}

// Calls f(lo, hi) with the points of every excluded region of pattern n, in their stored
// order: a region whose upper bound is not above Thmin is passed over, and no region is
// examined after one that reaches the last point.
template <class F>
void For_Excluded_Points(int n, int npts, F&& f) {
  const auto& pt = Engine_State::Pattern(n);
  for (int r = 0; r < pt.Nex && r < Engine_Limits::IEXCL; ++r) {
    const auto& e = pt.Excluded_Regions[std::size_t(r)];
    if (e[1] <= pt.Thmin) continue;
    const int lo = std::min(std::max(Point_Index(n, npts, e[0]), 1), npts);
    const int hi = std::min(Point_Index(n, npts, e[1]), npts);
    if (hi >= lo) f(lo, hi);
    if (hi == npts) break;
  }
}

}  // namespace Pattern_Points

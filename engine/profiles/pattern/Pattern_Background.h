// The derivatives of the background of a point by its refined coefficients, added to DERIV.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <optional>
#include <span>

namespace Peak_Profiles {

// The point index of abscissa x of pattern n (not clamped): by the step of a constant-step
// pattern, truncated toward zero, else by bisection in the abscissae 1..npts.
inline int Point_Index(int n, int npts, float x) {
  const auto& pt = Engine_State::Pattern(n);
  if (pt.Constant_Step == 1) return int((x - pt.Thmin) / pt.Step + 1.5f);
  return QZTV_Math_General::Locate_R(std::span<const float>(&Run_Dimensions::TXV(1, n), std::size_t(npts)), npts, x);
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

// Point i of pattern n at abscissa x.  The background-point heights of an interpolated
// background take part only when they are refined; every term that is undefined at the point
// (1/x at x = 0, a zero Bkpos, scale or D(k)) adds 0, and the Debye-like terms take their
// limits for a vanishing argument, as the background itself does.  Their momentum transfer
// is that of a constant wavelength at 2theta x, or debye_q when given (time-of-flight and
// energy patterns); the given one's terms come after those of the additional profiles.
void Add_Background_Derivatives(int i, int n, float x, std::optional<float> debye_q = std::nullopt);

}  // namespace Peak_Profiles

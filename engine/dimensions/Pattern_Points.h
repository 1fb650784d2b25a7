// The points of a pattern's abscissae and its excluded regions, as every pass over the
// observed points finds them: the profile passes, the agreement factors, the plot files and
// the final listings must agree on which points a position or a region covers.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/threads.h"

#include <algorithm>
#include <span>

namespace Pattern_Points {

// The point index of abscissa x of pattern n: the nearest point, a position halfway between two
// points taking the upper one, whether the abscissae go by a constant step or point by point,
// so that one pattern given either way puts every peak window on the same points. Below the
// first point the index goes down by the first step, as a constant step gives it (truncated
// toward zero), to 0; above the last point it is the last (npts + 1 at most by a constant
// step).  Every caller takes 0 and npts + 1 as below and above the points: an abscissa of a
// window far off the pattern (from a huge width) or not a number (0) never gives an index
// beyond them, nor overflows one.
inline int Point_Index(int n, int npts, float x) {
  const auto& pt = Engine_State::Pattern(n);
  const auto bounded = [npts](float i) { return !(i >= 0.0f) ? 0 : i >= float(npts) + 1.0f ? npts + 1 : int(i); };
  if (pt.Constant_Step == 1) return bounded((x - pt.Thmin) / pt.Step + 1.5f);
  if (!(x == x)) return 0;
  const auto t = [n](int i) { return Run_Dimensions::TXV(i, n); };
  if (npts >= 2 && x < t(1)) return bounded((x - t(1)) / (t(2) - t(1)) + 1.5f);
  const int below =
      QZTV_Math_General::Locate_R(std::span<const float>(&Run_Dimensions::TXV(1, n), std::size_t(npts)), npts, x);
  if (below < npts && x - t(below) >= t(below + 1) - x) return below + 1;
  return below;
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

// The first and last points of pattern n that lie in no excluded region (first > last when
// every point does).
inline void Included_Points(int n, int npts, int& first, int& last) {
  const auto excluded = [n](int i) { return In_Excluded_Region(n, Run_Dimensions::TXV(i, n)); };
  first = 1;
  while (first <= npts && excluded(first)) ++first;
  last = npts;
  while (last >= first && excluded(last)) --last;
}

// The points lo..hi of pattern n whose abscissae lie in [low, high] (hi < lo when none): the
// points that In_Excluded_Region finds there. The index rule alone would not do: it takes the
// nearest point to a bound, which may lie just outside the region, and that point would be taken for excluded by one pass and for
// observed by another.
inline void Points_Between(int n, int npts, float low, float high, int& lo, int& hi) {
  const auto x = [n](int i) { return Run_Dimensions::TXV(i, n); };
  lo = 1;
  hi = 0;
  if (npts < 1) return;
  lo = std::clamp(Point_Index(n, npts, low), 1, npts);
  while (lo <= npts && x(lo) < low) ++lo;
  while (lo > 1 && x(lo - 1) >= low) --lo;
  hi = std::clamp(Point_Index(n, npts, high), 0, npts);
  while (hi >= 1 && x(hi) > high) --hi;
  while (hi < npts && x(hi + 1) <= high) ++hi;
}

// Calls f(lo, hi) with the points of every excluded region of pattern n that holds any, in
// their stored order; every pass that skips the excluded points takes them from here.
template <class F>
void For_Excluded_Points(int n, int npts, F&& f) {
  const auto& pt = Engine_State::Pattern(n);
  for (int r = 0; r < pt.Nex && r < Engine_Limits::IEXCL; ++r) {
    const auto& e = pt.Excluded_Regions[std::size_t(r)];
    int lo = 0, hi = 0;
    Points_Between(n, npts, e[0], e[1], lo, hi);
    if (hi >= lo) f(lo, hi);
  }
}

// Calls f(i) for the points 1 .. npts where each point's work is its own (it writes only that
// point's entries and reads what no other point writes): over the threads in fixed ranges of
// points, since a sweep of a large pattern is otherwise a serial stretch of the run.  The
// results are the same with any number of threads.
template <class F>
void For_Each_Point(int npts, F&& f) {
  platform::Run_Ranges(1, npts, 4096, [&f](int lo, int hi) {
    for (int i = lo; i <= hi; ++i) f(i);
  });
}

}  // namespace Pattern_Points

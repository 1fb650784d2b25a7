#include "engine/profiles/pattern/Pass_Peak_Values.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "platform/threads.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace Peak_Profiles {

using namespace Pass_Peak_Store;

namespace {

constexpr float Left_Out = std::numeric_limits<float>::quiet_NaN();

}  // namespace

void Begin_Pass_Peak_Values(int n, int npts) {
  using namespace Run_Dimensions;
  if (n < 1) return;
  if (Stores.size() <= std::size_t(n)) Stores.resize(std::size_t(n) + 1);
  Pattern_Store& s = Stores[std::size_t(n)];
  // Every stretch is written here, unreached; the values are not: a stretch is cleared by the
  // point routine that reaches it (Begin_Pass_Point, on the thread that works the point), and
  // the values of a stretch never reached are never read.  The store keeps its memory from
  // pass to pass, and a larger one is made without being filled, so that this thread neither
  // fills nor faults in the pages the points' threads write (the stretches' own pages are
  // first written by the threads that lay out their ranges).
  s.points.resize(std::size_t(npts) + 1);
  // The stretches over the threads in fixed ranges of points, each range laid out from 0; the
  // ranges' totals then shift them in order, so the offsets are those of one sweep.
  constexpr int Points_A_Range = 8192;
  const int ranges = npts > 0 ? (npts - 1) / Points_A_Range + 1 : 0;
  if (ranges == 0) s.points[0] = Point_Stretch{};
  std::vector<std::int64_t> range_total(std::size_t(ranges), 0);
  const auto range_of = [npts](int b) {
    const int lo = 1 + b * Points_A_Range;
    return std::pair{lo, std::min(npts, lo + Points_A_Range - 1)};
  };
  std::int64_t total = 0;
  const KR_Divisor packed(MaxREFLX);
  const auto lay_out = [&](int b) {
    const auto [lo, hi] = range_of(b);
    if (b == 0) s.points[0] = Point_Stretch{};  // here, not before the ranges: its page is theirs
    std::int64_t t = 0;
    for (int i = lo; i <= hi; ++i) {
      Point_Stretch& p = s.points[std::size_t(i)];
      const std::int64_t kr = KR(i, n);
      const Reflection_Range r = kr == std::int64_t(MaxREFLX) ? Reflection_Range{} : packed.Unpack(kr);
      if (r.first <= 0 || r.last < r.first) {  // an excluded point, or none reaches it
        p = Point_Stretch{};
        continue;
      }
      p = {r.first, r.last - r.first + 1, kr, t, false};
      t += r.last - r.first + 1;
    }
    range_total[std::size_t(b)] = t;
  };
  const auto shift = [&](int b) {
    const std::int64_t before = range_total[std::size_t(b)];
    if (before == 0) return;
    const auto [lo, hi] = range_of(b);
    for (int i = lo; i <= hi; ++i)
      if (Point_Stretch& p = s.points[std::size_t(i)]; p.count > 0) p.offset += before;
  };
  // Two steps in lockstep, the threads handing over by spinning (a second call over the threads
  // cost more than the shift itself): each range laid out, then, once the totals are added in
  // order, each range shifted by those before it (most by the thread that laid it out).
  if (ranges > 0)
    platform::Run_Lockstep(
        2, ranges,
        [&](int step) {
          if (step == 1)
            for (std::int64_t& t : range_total) t = std::exchange(total, total + t);
          return true;
        },
        [&](int step, int b) { step == 0 ? lay_out(b) : shift(b); });
  // The ranges change a little from cycle to cycle: a store made a quarter larger than asked
  // is made once, not at every pass that needs a few more values (new pages are costly).
  if (s.values.Capacity() < std::size_t(total)) s.values.Room(std::size_t(total) + std::size_t(total) / 4);
}

Kept_Point Kept_Point_At(int n, int i) {
  if (n < 1 || std::size_t(n) >= Stores.size() || i < 1) return {};
  const Pattern_Store& s = Stores[std::size_t(n)];
  if (std::size_t(i) >= s.points.size()) return {};
  const Point_Stretch& p = s.points[std::size_t(i)];
  // As Pass_Peak_Value: a point not reached in the pass, or whose range changed since.
  if (!p.reached || p.count == 0 || Run_Dimensions::KR(i, n) != p.kr) return {};
  return {p.first, p.first + p.count, p.offset - p.first};
}

void Kept_Points(int n, int npts, std::vector<Kept_Point>& rows) {
  rows.assign(std::size_t(std::max(npts, 0)) + 1, Kept_Point{});
  for (int i = 1; i <= npts; ++i) rows[std::size_t(i)] = Kept_Point_At(n, i);
}

const float* Kept_Values(int n) {
  if (n < 1 || std::size_t(n) >= Stores.size()) return nullptr;
  return Stores[std::size_t(n)].values.Items();
}

namespace {

Point_Stretch* Stretch(int i, int n) {
  if (n < 1 || std::size_t(n) >= Stores.size() || i < 1) return nullptr;
  auto& points = Stores[std::size_t(n)].points;
  return std::size_t(i) < points.size() ? &points[std::size_t(i)] : nullptr;
}

}  // namespace

void Begin_Pass_Point(int i, int n) {
  Point_Stretch* p = Stretch(i, n);
  if (p == nullptr || p->count == 0) return;
  // The point routine's range must be the one the stretch was laid out for.
  p->reached = Run_Dimensions::KR(i, n) == p->kr;
  if (!p->reached) return;
  float* const v = Stores[std::size_t(n)].values.Items() + p->offset;
  std::fill(v, v + p->count, Left_Out);
}

void Keep_Pass_Peak_Value(int i, int n, int k, float value) { Pass_Point_Values(i, n).Keep(k, value); }

Pass_Point_Values::Pass_Point_Values(int i, int n) {
  const Point_Stretch* p = Stretch(i, n);
  if (p == nullptr || !p->reached || p->count <= 0) return;
  values_ = Stores[std::size_t(n)].values.Items() + p->offset;
  first_ = p->first;
  end_ = p->first + p->count;
}

}  // namespace Peak_Profiles

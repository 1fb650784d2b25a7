#include "engine/profiles/pattern/Pass_Peak_Values.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"

#include <algorithm>
#include <cstdint>
#include <limits>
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
  s.points.assign(std::size_t(npts) + 1, Point_Stretch{});
  std::int64_t total = 0;
  for (int i = 1; i <= npts; ++i) {
    const std::int64_t kr = KR(i, n);
    if (kr == std::int64_t(MaxREFLX)) continue;  // an excluded point
    const Reflection_Range r = Unpack_KR(kr);
    if (r.first <= 0 || r.last < r.first) continue;
    s.points[std::size_t(i)] = {r.first, r.last - r.first + 1, kr, total, false};
    total += r.last - r.first + 1;
  }
  s.values.assign(std::size_t(total), Left_Out);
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
  auto& v = Stores[std::size_t(n)].values;
  std::fill(v.begin() + p->offset, v.begin() + p->offset + p->count, Left_Out);
}

void Keep_Pass_Peak_Value(int i, int n, int k, float value) {
  Point_Stretch* p = Stretch(i, n);
  if (p == nullptr || !p->reached || k < p->first || k >= p->first + p->count) return;
  Stores[std::size_t(n)].values[std::size_t(p->offset + (k - p->first))] = value;
}

}  // namespace Peak_Profiles

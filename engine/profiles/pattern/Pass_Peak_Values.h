// The peak values of the last pattern pass, kept for the Bragg R-factors of the listing: the
// Rietveld partition shares each point's observed count among the reflections in proportion
// to the peaks that made its calculated count, so it takes those very values instead of
// evaluating every profile a second time (and with them the partition of every point adds up
// to its calculated count exactly).
//
// The values of a pass are laid out by the point's range of contributing reflections (KR) as
// the pass begins: every point has its own stretch, so the points may be worked in any order.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "platform/threads.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Peak_Profiles {

// A pass over pattern n begins: KR(1..npts, n) as it stands gives each point its stretch.
void Begin_Pass_Peak_Values(int n, int npts);

// The point routine reaches point i of pattern n: every reflection of the point's range counts
// as left out until its value is kept.  Nothing is kept outside a begun pass or for a point
// whose range changed since the pass began.
void Begin_Pass_Point(int i, int n);

// The peak of reflection k at point i of pattern n as the point routine added it to YC(i, n)
// (profile value times asymmetry, without scale, intensity, structure factor or corrections).
void Keep_Pass_Peak_Value(int i, int n, int k, float value);

// Where the values of point i of pattern n go, looked up once for all the point's reflections:
// Keep(k, value) does what Keep_Pass_Peak_Value(i, n, k, value) does.  Valid while the pass
// works the point.
class Pass_Point_Values {
 public:
  Pass_Point_Values(int i, int n);
  void Keep(int k, float value) const {
    if (k >= first_ && k < end_) values_[k - first_] = value;
  }

 private:
  float* values_ = nullptr;
  int first_ = 0, end_ = 0;  // end_ = first_: nothing is kept
};

// What the last pass left for reflection k at point i of pattern n: Unknown when the pass did
// not reach the pair (then the value must be worked out), Left_Out when the point routine
// skipped the reflection there, Kept with `value` otherwise.
enum class Pass_Peak { Unknown, Left_Out, Kept };

// The kept values of pattern n as a loop over many pairs reads them: row i (1..npts) gives
// the reflections first .. end - 1 whose values the pass left for point i, the value of k at
// Kept_Values(n)[base + k] (NaN: left out); end = first = 0 where the pass left nothing for
// the point (as Pass_Peak_Value tells Unknown).  Valid until the next pass begins.
struct Kept_Point {
  int first = 0, end = 0;
  std::int64_t base = 0;
};
void Kept_Points(int n, int npts, std::vector<Kept_Point>& rows);
// Row i alone, for a loop over the points that fills rows of its own.
Kept_Point Kept_Point_At(int n, int i);
const float* Kept_Values(int n);

// The store itself, in the open so that the listing's loop over the points of every
// reflection reads it without a call.
namespace Pass_Peak_Store {
struct Point_Stretch {
  int first = 0, count = 0;
  std::int64_t kr = 0;  // the packed range the stretch was laid out for
  std::int64_t offset = 0;
  bool reached = false;  // by the point routine in this pass, with this range
};
// The stretches of the points, index i (from 1): room kept from pass to pass and grown
// without being filled, since the pass lays out every point anew on the threads that first
// touch its pages.
class Point_Stretches {
 public:
  void resize(std::size_t n) {
    at_ = room_.Room(n);
    size_ = n;
  }
  std::size_t size() const { return size_; }
  Point_Stretch& operator[](std::size_t i) { return at_[i]; }
  const Point_Stretch& operator[](std::size_t i) const { return at_[i]; }

 private:
  platform::Unfilled_Buffer<Point_Stretch> room_;
  Point_Stretch* at_ = nullptr;
  std::size_t size_ = 0;
};
struct Pattern_Store {
  Point_Stretches points;
  // NaN: left out; a stretch not reached in the pass holds whatever it held.  Not initialised
  // when made: its pages are first written by the threads that reach the points.
  platform::Unfilled_Buffer<float> values;
};
// Index n (from 1).  Never destroyed: the store is the largest memory of a run, and freeing it in
// the exit handlers, while the worker threads still share the address space, costs more than
// the process's own release of its pages at its end.
inline std::vector<Pattern_Store>& Stores = *new std::vector<Pattern_Store>;
}  // namespace Pass_Peak_Store

inline Pass_Peak Pass_Peak_Value(int i, int n, int k, float& value) {
  using namespace Pass_Peak_Store;
  if (n < 1 || std::size_t(n) >= Stores.size() || i < 1) return Pass_Peak::Unknown;
  const Pattern_Store& s = Stores[std::size_t(n)];
  if (std::size_t(i) >= s.points.size()) return Pass_Peak::Unknown;
  const Point_Stretch& p = s.points[std::size_t(i)];
  if (!p.reached || k < p.first || k >= p.first + p.count) return Pass_Peak::Unknown;
  // A pass of another job, or before the reflections were ordered again, knew other ranges.
  if (Run_Dimensions::KR(i, n) != p.kr) return Pass_Peak::Unknown;
  const float v = s.values.Items()[std::size_t(p.offset + (k - p.first))];
  if (v != v) return Pass_Peak::Left_Out;  // NaN
  value = v;
  return Pass_Peak::Kept;
}

}  // namespace Peak_Profiles

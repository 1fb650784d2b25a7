// Generators of reflection lists: the independent reflections of a phase between two limits
// (in scan order or ordered by sin(theta)/lambda), every reflection of a shell in plain scan
// order, and the transfer of a reflection and its phase through an operator.
#include "crystal/QZTV_Reflections.h"

#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <cmath>

namespace QZTV_Reflections {

namespace {

using detail::Is_Zero;
using detail::Negate;
using detail::Nint;

struct Index_Box {
  Vec3I min{};
  Vec3I max{};
};

Vec3I Box_Maxima(const Cell_Type& cell, float smax) {
  Vec3I m{};
  for (int i = 0; i < 3; ++i) m[i] = Nint(2.0f * cell.Cell_Lengths[i] * smax + 1.0f);
  return m;
}

// Whether the list keeps a reflection and its Friedel mate apart: without Friedel's law in an
// acentric group, h and -h belong to different classes of the point group (unless a rotation
// maps one onto the other).
bool Mates_Apart(const SpaceGroup_Type& group, bool friedel) { return !friedel && group.Centro_Code == 1; }

// The part of the sphere that holds the asymmetric unit of the group's Laue class, and with
// mates kept apart its Friedel image as well (the whole sphere).
Index_Box Asu_Box(const Cell_Type& cell, const SpaceGroup_Type& group, const detail::Asu_Class& cls, float smax,
                  bool mates_apart) {
  Index_Box box;
  box.max = Box_Maxima(cell, smax);
  const int hmax = box.max[0], kmax = box.max[1], lmax = box.max[2];
  const int n = group.Number;
  if (mates_apart) {
    box.min = Negate(box.max);
  } else if (n < 1 || n > 230) {
    box.min = {-hmax, -kmax, 0};
  } else if (cls.rhombohedral_axes) {
    // The "-3m" region has h_H = h - k, k_H = k - l and l_H = h + k + l all non-negative, so h
    // is the largest of the three indices and not negative; the "-3" region bounds no single
    // rhombohedral index.
    if (cls.region == detail::Asu_Region::Trigonal_3m1)
      box.min = {0, -kmax, -lmax};
    else
      box.min = Negate(box.max);
  } else {
    // The half or the octant of the sphere that holds the region of the class.
    switch (cls.region) {
      case detail::Asu_Region::Triclinic:
        box.min = {-hmax, -kmax, 0};
        break;
      case detail::Asu_Region::Monoclinic_A:
      case detail::Asu_Region::Trigonal:
        box.min = {0, -kmax, 0};
        break;
      case detail::Asu_Region::Monoclinic_B:
      case detail::Asu_Region::Monoclinic_C:
        box.min = {-hmax, 0, 0};
        break;
      case detail::Asu_Region::Trigonal_31m:
        box.min = {0, 0, -lmax};
        break;
      default:
        box.min = {0, 0, 0};
        break;
    }
  }
  return box;
}

void Shell_Limits(float x1, float x2, std::string_view kind, float& smin, float& smax) {
  const char c = kind.empty() ? ' ' : kind[0];
  if (c == 'r' || c == 'R') {
    smin = 1.0f / (2.0f * std::max(x1, x2));
    smax = 1.0f / (2.0f * std::min(x1, x2));
  } else {
    smin = std::min(x1, x2);
    smax = std::max(x1, x2);
  }
}

struct Work_Entry {
  Vec3I h;
  int mult;
  float s;
};

// The independent reflections of the shell in scan order: one member of every class of
// equivalent, non-absent reflections, of the Laue class, or of the point group when mates are
// kept apart.  Stops at the capacity and reports it through `full`.
// The working lists of the generators, kept from call to call (one set per thread): a phase
// at high resolution lists tens of thousands of reflections, and lists of that size made
// afresh on every call cost more in page faults than the scan itself.
struct Working_Lists {
  std::vector<Work_Entry> work, ordered;
  std::vector<int> index;
  std::vector<float> keys;
};

Working_Lists& Lists() {
  thread_local Working_Lists lists;
  return lists;
}

const std::vector<Work_Entry>& Independent_Scan(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel,
                                                float smin, float smax, int capacity, bool& full) {
  std::vector<Work_Entry>& work = Lists().work;
  work.clear();
  full = false;
  const detail::Asu_Class cls = detail::Asu_Class_Of(group);
  const bool apart = Mates_Apart(group, friedel);
  const Index_Box box = Asu_Box(cell, group, cls, smax, apart);
  for (int h = box.min[0]; h <= box.max[0]; ++h)
    for (int k = box.min[1]; k <= box.max[1]; ++k)
      for (int l = box.min[2]; l <= box.max[2]; ++l) {
        const Vec3I hkl{h, k, l};
        // The region test is a few comparisons, the absence test a loop over every operator:
        // most triples of the box fall outside the region, so it goes first (0 0 0 is in no
        // region).
        const Vec3I c = detail::Asu_Test(hkl, cls);
        if (Is_Zero(c)) continue;
        const float s = Hkl_Stl_Integer(hkl, cell);
        if (s > smax || s < smin) continue;
        // The mate of a representative stands for a class of its own unless a rotation of the
        // point group maps the two onto each other.
        if (c != hkl && (!apart || Hkl_Equivalent(c, hkl, group))) continue;
        if (Hkl_Is_Absent(hkl, group)) continue;
        if (int(work.size()) + 1 > capacity) {
          full = true;
          return work;
        }
        work.push_back({hkl, Hkl_Multiplicity(c, group, friedel), s});
      }
  return work;
}

// The output order of the work list (positions from 1): by increasing s unless the caller
// keeps the scan order.
const std::vector<int>& Output_Order(const std::vector<Work_Entry>& work, std::optional<bool> no_order) {
  const int n = int(work.size());
  std::vector<int>& index = Lists().index;
  index.resize(static_cast<std::size_t>(n));
  if (no_order.value_or(false)) {
    for (int i = 0; i < n; ++i) index[i] = i + 1;
    return index;
  }
  std::vector<float>& keys = Lists().keys;
  keys.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) keys[i] = work[i].s;
  QZTV_Math_General::Sort_R(keys, n, index);
  return index;
}

// Index, multiplicity and sin(theta)/lambda of each reflection into the first entries of list.
template <class Entry>
int Store_Entries(const std::vector<Work_Entry>& ordered, std::span<Entry> list) {
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    list[i].H = ordered[i].h;
    list[i].Mult = ordered[i].mult;
    list[i].S = ordered[i].s;
  }
  return int(ordered.size());
}

}  // namespace

void Generate_Reflections_AU(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel, float x1, float x2,
                             int& count, std::span<Hkl_Entry_Type> list) {
  std::fill(list.begin(), list.end(), Hkl_Entry_Type{});
  bool full = false;
  count = Store_Entries(
      Independent_Scan(cell, group, friedel, std::min(x1, x2), std::max(x1, x2), int(list.size()), full), list);
}

namespace {

// The independent reflections of the shell given by x1, x2 and the limit kind, in output
// order; complete (when given) turns false when capacity was too small.
const std::vector<Work_Entry>& Sorted_Shell(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel,
                                            float x1, float x2, std::string_view limit_kind, int capacity,
                                            std::optional<bool> no_order, bool* complete) {
  if (complete) *complete = true;
  float smin = 0.0f, smax = 0.0f;
  Shell_Limits(x1, x2, limit_kind, smin, smax);
  bool full = false;
  const std::vector<Work_Entry>& work =
      Independent_Scan(cell, group, friedel, smin, smax, std::max(capacity, 0), full);
  if (full && complete) *complete = false;
  const std::vector<int>& order = Output_Order(work, no_order);
  std::vector<Work_Entry>& ordered = Lists().ordered;
  ordered.clear();
  for (std::size_t i = 0; i < work.size(); ++i) ordered.push_back(work[std::size_t(order[i] - 1)]);
  return ordered;
}

}  // namespace

void Generate_Reflections_Sorted(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel, float x1,
                                 float x2, std::string_view limit_kind, int& count, std::span<Hkl_Entry_Type> list,
                                 std::optional<bool> no_order, bool* complete) {
  std::fill(list.begin(), list.end(), Hkl_Entry_Type{});
  count = Store_Entries(
      Sorted_Shell(cell, group, friedel, x1, x2, limit_kind, int(list.size()), no_order, complete), list);
}

void Generate_SF_Reflections_Sorted(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel, float x1,
                                    float x2, std::string_view limit_kind, int& count,
                                    std::span<Hkl_SF_Entry_Type> list, std::optional<bool> no_order,
                                    bool* complete) {
  count = Store_Entries(
      Sorted_Shell(cell, group, friedel, x1, x2, limit_kind, int(list.size()), no_order, complete), list);
}

void Generate_Reflection_Set_Sorted(const Cell_Type& cell, const SpaceGroup_Type& group, bool friedel, float x1,
                                    float x2, std::string_view limit_kind, int capacity, Hkl_SF_Set_Type& set,
                                    std::optional<bool> no_order, bool* complete) {
  set.Ref.clear();
  set.Ref.shrink_to_fit();
  set.Nref = 0;
  const std::vector<Work_Entry>& ordered =
      Sorted_Shell(cell, group, friedel, x1, x2, limit_kind, capacity, no_order, complete);
  set.Ref.assign(ordered.size(), Hkl_SF_Entry_Type{});
  set.Nref = Store_Entries(ordered, std::span<Hkl_SF_Entry_Type>(set.Ref));
}

// ---------------------------------------------------------------------------------------
// Unsorted generators
// ---------------------------------------------------------------------------------------

namespace {

// Calls keep(hkl, s) for every non-absent reflection of the shell in the scan order, until it
// returns false.
template <class Keep>
void Unsorted_Scan(const Cell_Type& cell, const SpaceGroup_Type& group, float smin, float smax,
                   std::optional<Vec3I> order, std::optional<std::array<int, 6>> limits, Keep keep) {
  Index_Box box;
  if (limits) {
    box.min = {(*limits)[0], (*limits)[1], (*limits)[2]};
    box.max = {(*limits)[3], (*limits)[4], (*limits)[5]};
  } else {
    box.max = Box_Maxima(cell, smax);
    box.min = Negate(box.max);
  }
  // (o1, o2, o3): o1 runs fastest.  Anything but a permutation of 1, 2, 3 would leave an
  // index without a loop, so it falls back to the usual order.
  Vec3I o{3, 2, 1};
  if (order) {
    Vec3I sorted = *order;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == Vec3I{1, 2, 3}) o = *order;
  }
  const int fast = o[0] - 1, middle = o[1] - 1, slow = o[2] - 1;
  Vec3I hkl{};
  for (hkl[slow] = box.min[slow]; hkl[slow] <= box.max[slow]; ++hkl[slow])
    for (hkl[middle] = box.min[middle]; hkl[middle] <= box.max[middle]; ++hkl[middle])
      for (hkl[fast] = box.min[fast]; hkl[fast] <= box.max[fast]; ++hkl[fast]) {
        if (Is_Zero(hkl)) continue;
        const float s = Hkl_Stl_Integer(hkl, cell);
        if (s < smin || s > smax) continue;
        if (Hkl_Is_Absent(hkl, group)) continue;
        if (!keep(hkl, s)) return;
      }
}

}  // namespace

void Generate_Reflections_Unsorted(const Cell_Type& cell, const SpaceGroup_Type& group, float smin, float smax,
                                   int& count, std::span<Hkl_Entry_Type> list, std::optional<Vec3I> order,
                                   std::optional<std::array<int, 6>> limits) {
  std::fill(list.begin(), list.end(), Hkl_Entry_Type{});
  count = 0;
  const int capacity = int(list.size());
  Unsorted_Scan(cell, group, smin, smax, order, limits, [&](const Vec3I& hkl, float s) {
    if (count + 1 > capacity) {
      count = capacity;
      return false;
    }
    Hkl_Entry_Type& e = list[std::size_t(count)];
    ++count;
    e.H = hkl;
    e.Mult = Hkl_Multiplicity(hkl, group, false);
    e.S = s;
    return true;
  });
}

void Generate_Reflection_Set_Unsorted(const Cell_Type& cell, const SpaceGroup_Type& group, float smin, float smax,
                                      int& count, Hkl_SF_Set_Type& set, std::optional<Vec3I> order,
                                      std::optional<std::array<int, 6>> limits) {
  set.Ref.clear();
  set.Ref.shrink_to_fit();
  set.Nref = 0;
  count = 0;
  const Vec3I m = Box_Maxima(cell, smax);
  const long long box = (2LL * m[0] + 1) * (2LL * m[1] + 1) * (2LL * m[2] + 1);
  const int capacity = int(std::max(0LL, std::min<long long>(box, 0x7fffffff)));
  std::vector<Work_Entry>& work = Lists().work;
  work.clear();
  Unsorted_Scan(cell, group, smin, smax, order, limits, [&](const Vec3I& hkl, float s) {
    if (count + 1 > capacity) {
      count = capacity;
      return false;
    }
    ++count;
    work.push_back({hkl, Hkl_Multiplicity(hkl, group, false), s});
    return true;
  });
  set.Ref.assign(std::size_t(count), Hkl_SF_Entry_Type{});
  set.Nref = Store_Entries(work, std::span<Hkl_SF_Entry_Type>(set.Ref));
}

// ---------------------------------------------------------------------------------------
// Phase transfer
// ---------------------------------------------------------------------------------------

void Hkl_Equivalent_Phase(const Vec3I& h, float phase, const Symmetry_Operator_Type& op, Vec3I& h_out,
                          float& phase_out) {
  h_out = Hkl_Times_Rotation(h, op);
  const Vec3& t = op.Translation;
  const float ht = float(h[0]) * t[0] + float(h[1]) * t[1] + float(h[2]) * t[2];
  phase_out = std::fmod(phase - 360.0f * ht + 3600.0f, 360.0f);
}

void Vector_Equivalent_Phase(const Vec3& h, float phase, const Symmetry_Operator_Type& op, Vec3& h_out,
                             float& phase_out) {
  h_out = Vector_Times_Rotation(h, op);
  const Vec3& t = op.Translation;
  const float ht = h[0] * t[0] + h[1] * t[1] + h[2] * t[2];
  phase_out = std::fmod(phase - 360.0f * ht + 3600.0f, 360.0f);
}

}  // namespace QZTV_Reflections

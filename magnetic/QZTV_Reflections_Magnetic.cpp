// Reflections of magnetic phases: absences, equivalents and multiplicities by the operators of
// a magnetic space group, magnetic absences and the generator of the reflections of a
// magnetic phase.
#include "magnetic/QZTV_Reflections_Magnetic.h"

#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <cmath>

namespace QZTV_Reflections {

namespace {

using detail::Is_Zero;
using detail::Negate;
using detail::Nint;

constexpr double Two_Pi = 6.283185307179586;

// Holds a stated operator count to the operators present: a record that claims 16 but stores 8 is
// walked up to 8.
int Operator_Limit(const Magnetic_Space_Group_Type& g, int n) { return std::min<int>(n, int(g.Operators.size())); }

// The phase in turns, not radians: h = (1,0,0) with t = (1/2,1/2,0) gives 0.5, and a whole number
// means no shift.
float Phase_Shift(const Vec3I& h, const Vec3& t) {
  return float(h[0]) * t[0] + float(h[1]) * t[1] + float(h[2]) * t[2];
}

// The nearest integer of cos(2 pi x), the cosine taken in double precision and brought back
// to single before rounding.
int Cos_Sign(float x) { return Nint(float(std::cos(Two_Pi * double(x)))); }

}  // namespace

// An operator that maps h onto itself must shift its phase by whole turns, or the reflection
// cancels. A screw translation (0,1/2,0) gives 0.5 for (0,1,0), which is absent, and 1 for
// (0,2,0), which passes. Centring copies of the identity fix every h, so lattice absences come out
// of the same test; the time inversion plays no part.
bool Hkl_Is_Absent_MGroup(const Vec3I& h, const Magnetic_Space_Group_Type& group) {
  const int n = Operator_Limit(group, group.General_Multiplicity);
  for (int i = 0; i < n; ++i) {
    const auto& op = group.Operators[std::size_t(i)];
    if (Hkl_Times_Rotation(h, op) != h) continue;
    const float ht = Phase_Shift(h, op.Translation);
    if (std::fabs(ht - float(Nint(ht))) > Reflection_Tolerance) return true;
  }
  return false;
}

bool Hkl_Equivalent_MGroup(const Vec3I& h, const Vec3I& k, const Magnetic_Space_Group_Type& group) {
  const int n = Operator_Limit(group, group.Reduced_Operator_Count);
  // Comparing with -k as well covers the opposite reflection and the operators that a reduced set
  // leaves out when -1 is at the origin.
  const Vec3I mk = Negate(k);
  for (int i = 0; i < n; ++i) {
    const Vec3I g = Hkl_Times_Rotation(h, group.Operators[std::size_t(i)]);
    if (g == k || g == mk) return true;
  }
  return false;
}

// The list starts with h itself and the loop at 1, so operator 0 must be the identity. For the
// rotations of 222 and h = (1,1,0) the images are h, -h, (-1,1,0) and (1,-1,0); two remain after
// pairing opposites, and the result is 4.
int Hkl_Multiplicity_MGroup(const Vec3I& h, const Magnetic_Space_Group_Type& group) {
  std::vector<Vec3I> list{h};
  const int n = Operator_Limit(group, group.Reduced_Operator_Count);
  for (int i = 1; i < n; ++i) {
    const Vec3I g = Hkl_Times_Rotation(h, group.Operators[std::size_t(i)]);
    const Vec3I mg = Negate(g);
    if (std::find_if(list.begin(), list.end(), [&](const Vec3I& e) { return e == g || e == mg; }) == list.end())
      list.push_back(g);
  }
  return 2 * int(list.size());
}

bool Magnetic_Hkl_Absent(const Vec3I& h, const Magnetic_Space_Group_Type& group) {
  switch (group.Group_Type) {
    case 2:
      return true;
    case 4: {
      const int n = std::min<int>(group.Anti_Translation_Count, int(group.Anti_Centring_Vectors.size()));
      if (n <= 0) return true;
      // A moment changes sign under an anti-translation, so its contribution survives where the
      // phase shift is half a turn. For (0,0,1/2), l = 1 gives cosine -1 and is present, while l =
      // 2 gives +1 and is absent.
      for (int i = 0; i < n; ++i)
        if (Cos_Sign(Phase_Shift(h, group.Anti_Centring_Vectors[std::size_t(i)])) == -1) return false;
      return true;
    }
    case 1:
    case 3: {
      if (group.General_Multiplicity <= 0) return true;
      const int n = std::min(Operator_Limit(group, group.General_Multiplicity), int(group.Moment_Operators.size()));
      int sum = 0;
      // Sums the traces of the moment matrices, signed by the phase, over the operators that fix
      // h; a zero sum leaves no moment component. In a C lattice with (1,0,0) the identity adds 3
      // and its centring copy -3, so the reflection is absent.
      for (int i = 0; i < n; ++i) {
        const auto& op = group.Operators[std::size_t(i)];
        if (Hkl_Times_Rotation(h, op) != h) continue;
        const int e = Cos_Sign(Phase_Shift(h, op.Translation));
        const auto& m = group.Moment_Operators[std::size_t(i)].Rotation;
        sum += e * m[0][0] + e * m[1][1] + e * m[2][2];
      }
      return sum == 0;
    }
    default:
      // An unknown type code reports no absence, so the generator does not drop the reflection on
      // magnetic grounds.
      return false;
  }
}

void Generate_Magnetic_Reflections(const Cell_Type& cell, const Magnetic_Space_Group_Type& group, float smax,
                                   int& count, std::vector<Hkl_Entry_Type>& list, int max_count) {
  // Emptied before anything else, so the early returns leave no entries of an earlier call.
  list.clear();
  list.shrink_to_fit();
  count = 0;
  max_count = std::max(max_count, 0);
  // An independent reflection stands for at most 2 x (reduced operators) members of the
  // sphere (each with its opposite): a sphere larger than that many times max_count holds more
  // than max_count independent reflections, and the scan stops there.
  const int nred_all = std::max(Operator_Limit(group, group.Reduced_Operator_Count), 1);
  // With 8 reduced operators and max_count 100 the limit is 1616 stored reflections. The product
  // is formed in size_t because the default max_count is close to the largest int.
  const std::size_t sphere_limit = 2u * std::size_t(nred_all) * (std::size_t(max_count) + 1u);

  Vec3I m{};
  // An index cannot exceed a/d, which is 2 a s for s = 1/(2d); the added 1 guards against
  // rounding. A 6 A edge with smax 0.5 gives 7, one beyond the true bound, and the test on sv
  // removes the excess.
  for (int i = 0; i < 3; ++i) m[i] = Nint(2.0f * cell.Cell_Lengths[i] * smax + 1.0f);

  // Reflections of the sphere, without those that break the first centring translation.
  const bool centred = group.Lattice_Point_Count >= 2 && group.Centring_Vectors.size() >= 2;
  std::vector<Vec3I> hkl;
  std::vector<float> s;
  for (int h = -m[0]; h <= m[0]; ++h)
    for (int k = -m[1]; k <= m[1]; ++k)
      for (int l = -m[2]; l <= m[2]; ++l) {
        const Vec3I v{h, k, l};
        if (Is_Zero(v)) continue;
        const float sv = Hkl_Stl_Integer(v, cell);
        if (sv > smax) continue;
        if (centred && Hkl_Half_Parity(v, group.Centring_Vectors, group.Lattice_Point_Count)) continue;
        hkl.push_back(v);
        s.push_back(sv);
        if (hkl.size() > sphere_limit) {
          count = max_count + 1;
          return;
        }
      }
  const int n = int(hkl.size());
  if (n == 0) return;

  std::vector<int> index(static_cast<std::size_t>(n));
  QZTV_Math_General::Sort_R(s, n, index);
  std::vector<Vec3I> sh(static_cast<std::size_t>(n));
  std::vector<float> ss(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Sort_R gives positions counted from 1, hence the shift; indices and s values are reordered
    // by the same list to stay paired.
    sh[std::size_t(i)] = hkl[std::size_t(index[std::size_t(i)] - 1)];
    ss[std::size_t(i)] = s[std::size_t(index[std::size_t(i)] - 1)];
  }
  hkl.clear();
  s.clear();

  // Groups of equivalent reflections within one s shell; labels count from 1.
  const int nred = Operator_Limit(group, group.Reduced_Operator_Count);
  std::vector<int> label(std::size_t(n), 0);
  struct Group {
    int first, last;
  };
  std::vector<Group> groups;
  for (int i = 1; i <= n; ++i) {
    if (label[std::size_t(i - 1)] != 0) continue;
    label[std::size_t(i - 1)] = i;
    int last = i;
    const Vec3I& hi = sh[std::size_t(i - 1)];
    for (int j = i + 1; j <= n; ++j) {
      // The list ascends in s, so the first value outside the shell of reflection i ends the
      // search for its equivalents.
      if (std::fabs(ss[std::size_t(j - 1)] - ss[std::size_t(i - 1)]) > 1.0e-6f) break;
      const Vec3I& hj = sh[std::size_t(j - 1)];
      for (int op = 0; op < nred; ++op) {
        const Vec3I g = Hkl_Times_Rotation(hi, group.Operators[std::size_t(op)]);
        if (hj == g || hj == Negate(g)) {
          label[std::size_t(j - 1)] = i;
          last = j;
          break;
        }
      }
    }
    // Other groups can lie between first and last, as (3,3,3) and (5,1,1) share one s in a cubic
    // cell; readers of this range must check the label too.
    groups.push_back({i, last});
  }

  struct Survivor {
    Vec3I h;
    float s;
    int kind;
  };
  std::vector<Survivor> survivors;
  for (const Group& gr : groups) {
    auto positives = [](const Vec3I& v) { return int(v[0] > 0) + int(v[1] > 0) + int(v[2] > 0); };
    // Takes the member with the most positive indices, the earliest on a tie, and then turns it
    // round if its first index is negative.
    int best = gr.first;
    for (int j = gr.first + 1; j <= gr.last; ++j)
      if (label[std::size_t(j - 1)] == gr.first && positives(sh[std::size_t(j - 1)]) > positives(sh[std::size_t(best - 1)]))
        best = j;
    Vec3I rep = sh[std::size_t(best - 1)];
    if (rep[0] < 0) rep = Negate(rep);
    const float srep = ss[std::size_t(best - 1)];

    const bool nuclear_absent = Hkl_Is_Absent_MGroup(rep, group);
    const bool magnetic_absent = Magnetic_Hkl_Absent(rep, group);
    int kind = 2;
    // Absent in both parts means dropped; nuclear absence alone leaves a magnetic reflection, and
    // magnetic absence alone a nuclear one.
    if (nuclear_absent && magnetic_absent) continue;
    if (nuclear_absent) kind = 1;
    else if (magnetic_absent) kind = 0;
    survivors.push_back({rep, srep, kind});
  }

  // Survivors are gathered apart from the list, so this return can report max_count + 1 and still
  // leave the list empty.
  if (survivors.size() > std::size_t(max_count)) {
    count = max_count + 1;
    return;
  }
  count = int(survivors.size());
  list.assign(std::size_t(count), Hkl_Entry_Type{});
  for (int i = 0; i < count; ++i) {
    Hkl_Entry_Type& e = list[std::size_t(i)];
    e.H = survivors[std::size_t(i)].h;
    e.Mult = Hkl_Multiplicity_MGroup(e.H, group);
    e.S = survivors[std::size_t(i)].s;
    e.Kind = survivors[std::size_t(i)].kind;
  }
}

}  // namespace QZTV_Reflections

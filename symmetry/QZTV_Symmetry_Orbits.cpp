// Orbits of a position: multiplicity, occupancy factor, the equivalent positions, sub-orbits
// under chosen operators, and the site stabiliser.
#include "symmetry/QZTV_Symmetry.h"

#include "numerics/QZTV_Math_General.h"

#include <cmath>

namespace QZTV_Symmetry {

namespace {

// Generates the images of a position under the operators of a group and keeps those that differ by
// more than a lattice vector, to count them, list them or split them into sub-orbits; a separate
// search finds the operators that leave the position in place. The first operator is taken as the
// identity, so the loops enter the position itself and start at the second. The functions that
// fill caller arrays report lack of room through the shared error state but do not clear it first,
// so callers should reset it beforehand.
Vec3 image(const Symmetry_Operator_Type& op, const Vec3& x, bool reduce) {
  const Vec3 y = Apply_Symop(op, x);
  return reduce ? QZTV_Math_General::Modulo_Lat(y) : y;
}

Vec3 difference(const Vec3& a, const Vec3& b) { return Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

int distinct_positions(const Vec3& x, const SpaceGroup_Type& group) {
  std::vector<Vec3> list{x};
  const int n = std::min<int>(group.Multiplicity, int(group.Operators.size()));
  for (int k = 1; k < n; ++k) {
    const Vec3 y = image(group.Operators[k], x, true);
    bool known = false;
    for (const Vec3& p : list)
      if (Lattice_Vector_Test(difference(p, y), group.Lattice_Letter)) {
        known = true;
        break;
      }
    if (!known) list.push_back(y);
  }
  return int(list.size());
}

}  // namespace

// Counts the positions distinct under the lattice test, then multiplies by Lattice_Count for the
// centred copies. The wider tolerance is shared state of the mathematics module and goes back to
// its default afterwards, not to a value set earlier by the caller.
int Position_Multiplicity(const Vec3& x, const SpaceGroup_Type& group) {
  QZTV_Math_General::Set_Epsg(0.001f);
  const int m = distinct_positions(x, group) * group.Lattice_Count;
  QZTV_Math_General::Set_Epsg_Default();
  return m;
}

float Site_Occupancy_Factor(const Vec3& x, const SpaceGroup_Type& group) {
  QZTV_Math_General::Set_Epsg(0.001f);
  const int m = distinct_positions(x, group) * group.Lattice_Count;
  QZTV_Math_General::Set_Epsg_Default();
  // With 4 distinct positions, a Lattice_Count of 2 and a Multiplicity of 16 this gives 8/16 =
  // 0.5. The casts keep the division from being an integer one.
  return float(m) / float(group.Multiplicity);
}

void Point_Orbit(const Vec3& x, const SpaceGroup_Type& group, int& count, std::span<Vec3> orbit,
                 std::span<int> indices, Point_Orbit_Options options) {
  // With "P" an image must pass the primitive test as well as that of the group to be a repeat, so
  // centred copies can stay as separate points.
  const std::string letter = options.use_lattice ? group.Lattice_Letter : std::string("P");
  count = 0;
  if (orbit.empty()) {
    Set_Symmetry_Error(" No room for the orbit of the position");
    return;
  }
  count = 1;
  orbit[0] = x;
  // Operator numbers count from 1 here, matching k + 1 below.
  if (!indices.empty()) indices[0] = 1;
  const int n = std::min<int>(group.Multiplicity, int(group.Operators.size()));
  for (int k = 1; k < n; ++k) {
    const Vec3 y = image(group.Operators[k], x, !options.no_reduction);
    bool repeat = false;
    for (int p = 0; p < count && !repeat; ++p) {
      const Vec3 d = difference(orbit[p], y);
      repeat = Lattice_Vector_Test(d, group.Lattice_Letter) && Lattice_Vector_Test(d, letter);
    }
    if (repeat) continue;
    // On this exit count and the entries before it are valid, but the centring step below has not
    // run.
    if (count >= int(orbit.size()) || (!indices.empty() && count >= int(indices.size()))) {
      // The caller's arrays are full: report it rather than write past them.
      Set_Symmetry_Error(" The orbit of the position exceeds the room given for it");
      return;
    }
    orbit[count] = y;
    if (!indices.empty()) indices[count] = k + 1;
    ++count;
  }
  // Moves coordinates from 0 up to 1 into the range -0.5 up to 0.5: 0.75 becomes -0.25 and 0.25
  // stays. It comes last so that the search compares unshifted positions.
  if (options.centre)
    for (int p = 0; p < count; ++p)
      for (float& c : orbit[p])
        if (c >= 0.5f) c -= 1.0f;
}

void Point_Orbit_Suborbits(const Vec3& x, const SpaceGroup_Type& group, std::span<const int> operator_indices,
                           int& count, std::span<Vec3> orbit, std::span<int> labels, bool primitive,
                           bool no_reduction) {
  const std::string letter = primitive ? std::string("P") : group.Lattice_Letter;
  count = 0;
  if (orbit.empty()) {
    Set_Symmetry_Error(" No room for the orbit of the position");
    return;
  }
  count = 1;
  orbit[0] = x;
  const int n = std::min<int>(group.Multiplicity, int(group.Operators.size()));
  for (int k = 1; k < n; ++k) {
    const Vec3 y = image(group.Operators[k], x, !no_reduction);
    bool repeat = false;
    for (int p = 0; p < count && !repeat; ++p) repeat = Lattice_Vector_Test(difference(orbit[p], y), letter);
    if (repeat) continue;
    if (count >= int(orbit.size())) {
      Set_Symmetry_Error(" The orbit of the position exceeds the room given for it");
      return;
    }
    orbit[count++] = y;
  }
  if (int(labels.size()) < count) {
    Set_Symmetry_Error(" The orbit of the position exceeds the room given for its labels");
    return;
  }
  // Zero marks a point without a sub-orbit, so labels left by an earlier call must go.
  for (int& l : labels) l = 0;
  int w = 1;
  for (int j = 0; j < count; ++j) {
    if (labels[j] != 0) continue;
    for (int e = 0; e < int(operator_indices.size()) && e < n; ++e) {
      const int k = operator_indices[e];
      // A 0 ends the operator list early, while other numbers out of range are skipped.
      if (k == 0) break;
      if (k < 1 || k > n) continue;
      // Each image passes its label to the first matching unlabelled point, and j itself is
      // labelled by an operator that maps it onto itself, such as number 1. If operators 1 and 2
      // are chosen and 2 links points 0 and 2, and 1 and 3, the labels become 1, 2, 1, 2.
      const Vec3 y = image(group.Operators[k - 1], orbit[j], !no_reduction);
      for (int l = 0; l < count; ++l)
        if (labels[l] == 0 && Lattice_Vector_Test(difference(orbit[l], y), letter)) {
          labels[l] = w;
          break;
        }
    }
    ++w;
  }
}

// Collects each operator that brings x back to itself after a shift of -1, 0 or 1 cell along each
// axis, together with that shift. Entries follow the order of the shifts, not the operator
// numbers.
void Site_Stabilizer(const Vec3& x, const SpaceGroup_Type& group, int& order, std::span<int> operators,
                     std::span<Vec3> translations) {
  for (int& o : operators) o = 0;
  for (Vec3& t : translations) t = Vec3{};
  order = 0;
  if (operators.empty() || translations.empty()) {
    Set_Symmetry_Error(" No room for the stabiliser of the position");
    return;
  }
  operators[0] = 1;
  order = 1;
  const int n = std::min<int>(group.Multiplicity, int(group.Operators.size()));
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      for (int k = -1; k <= 1; ++k)
        for (int m = 1; m < n; ++m) {
          // The image is not reduced, because the shift is part of the result. For "-x,-y,-z" at
          // 1/2,1/2,1/2 the image is -1/2 on each axis, and the shift 1,1,1 matches.
          const Vec3 y = Apply_Symop(group.Operators[m], x);
          const float d = std::fabs(y[0] + float(i) - x[0]) + std::fabs(y[1] + float(j) - x[1]) +
                          std::fabs(y[2] + float(k) - x[2]);
          if (d > 4.0e-4f) continue;
          if (order >= int(operators.size()) || order >= int(translations.size())) {
            Set_Symmetry_Error(" The stabiliser of the position exceeds the room given for it");
            return;
          }
          operators[order] = m + 1;
          translations[order] = Vec3{float(i), float(j), float(k)};
          ++order;
        }
}

}  // namespace QZTV_Symmetry

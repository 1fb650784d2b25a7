// The satellites h + k of a propagation vector k, one per class of equivalent satellites, for
// the powder generator and the simulated integrated-intensity list alike.  The class of a
// satellite v holds its images by the operators that keep k (modulo the reciprocal lattice)
// and the opposites of its images by those that turn k into -k; with k equivalent to -k, or
// given alone (the satellites of -k are then the Friedel mates of those of k), every such image
// and its opposite.  An operator that takes k to another arm of its star takes h + k to a
// satellite of that arm, at another spacing and with another structure factor: it is no member.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "crystal/QZTV_Reflections.h"
#include "engine/reflections/Reflection_Input.h"
#include "symmetry/QZTV_Symmetry.h"

namespace Satellite_Classes {

using Reflection_Input::Vec3;

// Small vector helpers of the generators: equal component by component within tol, the
// opposite, and a vector of no length (k = 0).
inline bool Same_Within(const Vec3& a, const Vec3& b, float tol) {
  return std::abs(a[0] - b[0]) < tol && std::abs(a[1] - b[1]) < tol && std::abs(a[2] - b[2]) < tol;
}
inline Vec3 Negative(const Vec3& v) { return {-v[0], -v[1], -v[2]}; }
inline bool Is_Null_Vector(const Vec3& v) { return std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]) < 1.0e-5f; }

// The key of a class is its largest member in units of 1/(2 x units) (2v is whole for a vector
// equivalent to -k: units of 1/2 there); the stored member is the largest one that is a
// satellite of k (v minus k whole).  Size 0: no member is a satellite of k.
struct Satellite_Class {
  std::array<int, 3> Key{};
  Vec3 Member{};
  int Size = 0;
};

// The class of satellite v of vector k of the phase, under the operators of group.
Satellite_Class Class_Of(int phase, const QZTV_Symmetry::SpaceGroup_Type& group, const Vec3& v, const Vec3& k,
                         bool both_signs);

// The satellites of k given with its opposite (Nvk given negative) are those of -k apart: only
// the images that keep the sign of k are members.
bool Both_Signs(int phase);

// A class not stored before: its stored member, the member's progenitor (member - k, whole) and
// the class size.
struct New_Class {
  Vec3 Member{};
  std::array<int, 3> Progenitor{};
  int Size = 0;
  bool Origin = false;  // the progenitor is 0 0 0: the pure satellite
};

// The satellites of vector j (from 2: j - 1 is the vector's number) among the images of the
// unique reflection h by the group, Friedel mates included, or of h = 0 alone when pure: each
// class not in stored (the keys of the classes already stored for that vector) is added to it
// and handed to take, in the order of the images; a progenitor whose indices do not fit the
// packed code is passed over.  take returns false to stop the sweep.
void Store_New_Classes(int phase, const QZTV_Symmetry::SpaceGroup_Type& group, const std::array<int, 3>& h, int j,
                       bool pure, std::vector<std::array<int, 3>>& stored,
                       const std::function<bool(const New_Class&)>& take);

}  // namespace Satellite_Classes

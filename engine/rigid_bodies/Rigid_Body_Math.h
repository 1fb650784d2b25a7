// Small 3 x 3 products of the rigid-body module, in single precision.
#pragma once

#include "engine/rigid_bodies/Rigid_Bodies.h"

#include <cmath>

namespace Rigid_Bodies::rb_math {

inline Vec3 Mat_Vec(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}
// m^T v
inline Vec3 Mat_T_Vec(const Mat3& m, const Vec3& v) {
  // Reads m by columns, which saves building the transpose. The structure factor uses it to carry
  // reciprocal vectors and fractional gradients into the orthonormal frame.
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
  return r;
}
inline Mat3 Mat_Mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}
inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// Rz(a) and Ry(a), and their derivatives by the angle.
inline Mat3 Rz(float a) {
  // Angles are in radians and turn counterclockwise: Rz of a quarter turn takes x to y.
  const float c = std::cos(a), s = std::sin(a);
  return {{{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}
inline Mat3 Ry(float a) {
  // The minus sign stands in the lower left, so a quarter turn takes z to x.
  const float c = std::cos(a), s = std::sin(a);
  return {{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};
}
inline Mat3 dRz(float a) {
  // The constant 1 on the axis differentiates to 0, so the result is no rotation and wipes out the
  // z component.
  const float c = std::cos(a), s = std::sin(a);
  return {{{-s, -c, 0.0f}, {c, -s, 0.0f}, {0.0f, 0.0f, 0.0f}}};
}
inline Mat3 dRy(float a) {
  // Here the y component drops out for the same reason.
  const float c = std::cos(a), s = std::sin(a);
  return {{{-s, 0.0f, c}, {0.0f, 0.0f, 0.0f}, {-c, 0.0f, -s}}};
}

}  // namespace Rigid_Bodies::rb_math

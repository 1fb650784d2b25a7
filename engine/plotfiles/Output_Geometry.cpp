// Small geometry conversions of the output writers, in single precision.
#include "engine/plotfiles/Plot_Files.h"
#include "numerics/QZTV_Math_General.h"

namespace Plot_Files {

using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;

namespace {
// Element (i, j), both from 1, of a matrix stored in column order.
float At(const Matrix9& M, int i, int j) { return M[std::size_t(i - 1 + 3 * (j - 1))]; }
}  // namespace

// Both ends count as inside. The result is false when a exceeds b, and for a NaN x.
bool In_Range(float x, float a, float b) { return a <= x && x <= b; }

// The in-plane part is split along the oblique axes, so sin(gamma) is a divisor and gamma must not
// be 0 or 180. With m = 1, phi = theta = 90 and gamma = 120, out is about (0.577, 1.155, 0).
void Moment_Spherical_To_Crystal(float m, float phi, float theta, float gamma, Vec3& out) {
  const float st = Sind_sp(theta), cp = Cosd_sp(phi), sp = Sind_sp(phi);
  const float cg = Cosd_sp(gamma), sg = Sind_sp(gamma);
  out[0] = m * st * cp - m * st * sp * cg / sg;
  out[1] = m * st * sp / sg;
  out[2] = m * Cosd_sp(theta);
}

void Moment_Spherical_To_Crystal_Matrix(float m, float phi, float theta, const Matrix9& M, const Vec3& s, Vec3& out) {
  const float st = Sind_sp(theta);
  const Vec3 c{m * st * Cosd_sp(phi), m * st * Sind_sp(phi), m * Cosd_sp(theta)};
  for (int i = 1; i <= 3; ++i)
    out[std::size_t(i - 1)] = s[std::size_t(i - 1)] * (At(M, i, 1) * c[0] + At(M, i, 2) * c[1] + At(M, i, 3) * c[2]);
}

// out must be a different object from v, because v is read again for each component after out[0]
// has been written.
void Apply_Affine_Transform(const Matrix9& R, const Vec3& v, Vec3& out, const Vec3& t, int n) {
  for (int i = 1; i <= 3; ++i)
    out[std::size_t(i - 1)] =
        At(R, i, 1) * v[0] + At(R, i, 2) * v[1] + At(R, i, 3) * v[2] + float(n) * t[std::size_t(i - 1)];
}

void Transform_Difference_Vector(const Matrix9& M, const Vec3& a, Vec3& b) {
  // The difference is taken in full first, since b is both input and result.
  const Vec3 d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  // The sum runs down column i of M, where Apply_Affine_Transform runs along row i.
  for (int i = 1; i <= 3; ++i) b[std::size_t(i - 1)] = At(M, 1, i) * d[0] + At(M, 2, i) * d[1] + At(M, 3, i) * d[2];
}

}  // namespace Plot_Files

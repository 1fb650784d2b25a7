// Geometry: error state, named points, distances, angles and torsions, rotations and Euler
// angles, standard deviations, angles between vectors and the neighbour table.
#include "crystal/QZTV_Geometry.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QZTV_Geometry {

using QZTV_Math_3D::Cross_Product;
using QZTV_Math_General::Acosd_sp;
using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;

// Set_Geometry_Error raises the flag and only Clear_Module_Error lowers it. Angle_Sigma and
// Torsion_Angle_Sigma clear it on entry, while the other routines here leave an older error
// standing. A caller that wants to test one call to Get_PhiTheChi, say, has to clear the state
// first.
bool Geometry_Error = false;
std::string Geometry_Error_Message(Error_Message_Length, ' ');
Neighbour_Table_Type Neighbour_Table;

namespace {

// Both factors are double so that a conversion is rounded to float once, at the end.
constexpr double Deg_To_Rad = 0.017453292519943295;
constexpr double Rad_To_Deg = 57.29577951308232;
// The smallest normal float: a length or mean square below it is treated as zero.
constexpr float Tiny = 1.1754944e-38f;

float geometry_dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float geometry_norm(const Vec3& a) { return std::sqrt(geometry_dot(a, a)); }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scaled(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
// Divides without a test, so the caller must rule out a null vector first, as Frame_Orientation
// does.
Vec3 unit_vector(const Vec3& a) {
  const float n = geometry_norm(a);
  return {a[0] / n, a[1] / n, a[2] / n};
}
// With cell.Cr_Orth_cel as m, this turns a difference of fractional coordinates into a Cartesian
// vector.
Vec3 mat_vec(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}
// Transpose of m times v.
Vec3 mat_t_vec(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
  return r;
}
Mat3 mat_mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

// Only the first character counts: "D", "deg" and "Degrees" all select degrees. A missing or empty
// unit, or one with another first letter, means radians.
bool degrees(std::optional<std::string_view> unit) {
  return unit && !unit->empty() && ((*unit)[0] == 'D' || (*unit)[0] == 'd');
}
float to_radians(float a, std::optional<std::string_view> unit) {
  return degrees(unit) ? float(double(a) * Deg_To_Rad) : a;
}
float to_degrees(float a) { return float(double(a) * Rad_To_Deg); }

}  // namespace

// Shared with the other source files of the module.
void Set_Geometry_Error(std::string_view message) {
  Geometry_Error = true;
  Geometry_Error_Message = QZTV_Symmetry::detail::Pad(message, Error_Message_Length);
}

void Clear_Module_Error() {
  Geometry_Error = false;
  Geometry_Error_Message.assign(Error_Message_Length, ' ');
}

// ---------------------------------------------------------------------------------------
// Named points
// ---------------------------------------------------------------------------------------

void Allocate_Named_Point_List(int n, Named_Point_List_Type& list, int& status) {
  // A count below 1 is refused before anything is touched, so the list keeps its contents and only
  // status tells the caller.
  if (n < 1) {
    status = 1;
    return;
  }
  status = 0;
  const std::size_t sn = std::size_t(n);
  // Only an empty array takes the size n. One that already has entries keeps its size and is just
  // reset by the loops below.
  if (list.Point_Names.empty()) list.Point_Names.resize(sn);
  if (list.Point_Tags.empty()) list.Point_Tags.resize(sn);
  if (list.Point_Coords.empty()) list.Point_Coords.resize(sn);
  for (auto& name : list.Point_Names) name.assign(Point_Name_Length, ' ');
  list.Point_Count = 0;
  std::fill(list.Point_Tags.begin(), list.Point_Tags.end(), 0);
  std::fill(list.Point_Coords.begin(), list.Point_Coords.end(), Vec3{});
}

void Deallocate_Named_Point_List(Named_Point_List_Type& list) {
  list.Point_Names = {};
  list.Point_Tags = {};
  list.Point_Coords = {};
}

// ---------------------------------------------------------------------------------------
// Distances, angles and torsion angles
// ---------------------------------------------------------------------------------------

float Torsion_Angle(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4) {
  // The bond vectors run head to tail, p1 to p2, p2 to p3, p3 to p4; the sign of the result rests
  // on that order.
  return Torsion_Angle_Vectors(sub(p2, p1), sub(p3, p2), sub(p4, p3));
}

float Torsion_Angle_Vectors(const Vec3& b1, const Vec3& b2, const Vec3& b3) {
  // a and b are the normals of the planes (b1, b2) and (b2, b3). The angle between them is the
  // size of the torsion, and the triple product with b2 gives its sign.
  const Vec3 a = Cross_Product(b1, b2);
  const Vec3 b = Cross_Product(b2, b3);
  const float na = geometry_norm(a), nb = geometry_norm(b);
  // When two successive bonds are collinear or one is null, a plane has no normal. The result is
  // then 0 with no error set, so a caller cannot tell it from a real torsion of 0.
  if (na < 1.0e-5f || nb < 1.0e-5f) return 0.0f;
  const float theta = Acosd_sp(geometry_dot(a, b) / na / nb);
  // A triple product of exactly zero counts as negative: a trans arrangement gives -180.
  return geometry_dot(Cross_Product(a, b), b2) < 0.0f ? theta : -theta;
}

float Angle_Mod_2Pi(float x) {
  constexpr double two_pi = 6.283185307179586;
  // Adding 6 pi makes the fmod argument positive for x above -6 pi, which the range (-pi, pi] of
  // the result relies on. For x = 4 the sum is 22.85, the remainder 4, and the step below returns
  // 4 - 6.283 = -2.283.
  const float c = float(std::fmod(double(x) + 18.84955592153876, two_pi));
  if (double(c) > 3.141592653589793) return float(double(c) - two_pi);
  return c;
}

std::vector<float> Angle_Mod_2Pi_Array(std::span<const float> x) {
  std::vector<float> r(x.size());
  std::transform(x.begin(), x.end(), r.begin(), Angle_Mod_2Pi);
  return r;
}

float Frac_Part(float x) {
  // The shift by 10 lets trunc act as a floor for x down to -10, so the result lies in [0, 1):
  // -0.25 becomes 9.75 and gives 0.75.
  const float a = x + 10.0f;
  return a - std::trunc(a);
}

std::vector<float> Frac_Part_Array(std::span<const float> x) {
  std::vector<float> r(x.size());
  std::transform(x.begin(), x.end(), r.begin(), Frac_Part);
  return r;
}

float Distance_Fractional(const Vec3& x1, const Vec3& x2, const Cell_Type& cell) {
  // The difference is taken as it stands, with no reduction by lattice translations: this is the
  // distance between the two given positions, not to the nearest image.
  return geometry_norm(mat_vec(cell.Cr_Orth_cel, sub(x2, x1)));
}

double Distance_Fractional_Dp(const Vec3D& x1, const Vec3D& x2, const Cell_Type& cell) {
  Vec3D v{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) v[i] += double(cell.Cr_Orth_cel[i][j]) * (x2[j] - x1[j]);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float Cartesian_Distance(const Vec3& p1, const Vec3& p2, std::optional<std::string_view> kind) {
  // Only the first letter of kind is read, and Cartesian is the default. A letter other than C or
  // S, in either case, returns 0 without raising an error.
  const char k = kind && !kind->empty() ? (*kind)[0] : 'C';
  if (k == 'C' || k == 'c') return geometry_norm(sub(p2, p1));
  if (k == 'S' || k == 's') {
    // A spherical point holds the radius, the angle from z and the azimuth about z, both angles in
    // degrees.
    auto cartesian = [](const Vec3& p) -> Vec3 {
      return {p[0] * Sind_sp(p[1]) * Cosd_sp(p[2]), p[0] * Sind_sp(p[1]) * Sind_sp(p[2]), p[0] * Cosd_sp(p[1])};
    };
    return geometry_norm(sub(cartesian(p2), cartesian(p1)));
  }
  return 0.0f;
}

// ---------------------------------------------------------------------------------------
// Rotation matrices and Euler angles
// ---------------------------------------------------------------------------------------

Mat3 Rotation_Matrix_X(float angle, std::optional<std::string_view> unit) {
  // Acts on column vectors: a positive angle turns y towards z.
  const float a = to_radians(angle, unit), c = std::cos(a), s = std::sin(a);
  return {{{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}}};
}

Mat3 Rotation_Matrix_Y(float angle, std::optional<std::string_view> unit) {
  const float a = to_radians(angle, unit), c = std::cos(a), s = std::sin(a);
  return {{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};
}

Mat3 Rotation_Matrix_Z(float angle, std::optional<std::string_view> unit) {
  const float a = to_radians(angle, unit), c = std::cos(a), s = std::sin(a);
  return {{{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

Mat3 Rotation_Matrix_XYZ(float a1, float a2, float a3) {
  // The product is X * Y * Z, so a column vector is turned about z by a3 first, then about y by a2
  // and last about x by a1. These angles are in degrees, with no unit argument to change that.
  const Mat3 yz = mat_mul(Rotation_Matrix_Y(a2, "D"), Rotation_Matrix_Z(a3, "D"));
  return mat_mul(Rotation_Matrix_X(a1, "D"), yz);
}

Mat3 Euler_Rotation_Matrix(float phi, float theta, float chi, std::optional<std::string_view> unit) {
  // The matrix written out below equals Rz(phi) * Ry(theta) * Rz(chi). Its last column holds only
  // phi and theta, its last row only theta and chi, which is what phi_the_chi uses to take it
  // apart.
  const float p = to_radians(phi, unit), t = to_radians(theta, unit), x = to_radians(chi, unit);
  const float cp = std::cos(p), sp = std::sin(p), ct = std::cos(t), st = std::sin(t), cc = std::cos(x),
              sc = std::sin(x);
  return {{{cp * ct * cc - sp * sc, -cp * ct * sc - sp * cc, cp * st},
           {sp * ct * cc + cp * sc, -sp * ct * sc + cp * cc, sp * st},
           {-st * cc, st * sc, ct}}};
}

namespace {

// Sum over the nine elements of |Mt M - I| within 5e-5.
bool orthogonal(const Mat3& m) {
  // The test compares the dot products of the columns with the identity. The determinant plays no
  // part, so a matrix with determinant -1 passes as well.
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const float p = m[0][i] * m[0][j] + m[1][i] * m[1][j] + m[2][i] * m[2][j];
      sum += std::fabs(p - (i == j ? 1.0f : 0.0f));
    }
  return sum <= 5.0e-5f;
}

// Recovers the angles of Euler_Rotation_Matrix. On a matrix that is not orthogonal it sets the
// module error and leaves phi, theta and chi as they were.
bool phi_the_chi(const Mat3& m, float& phi, float& theta, float& chi, bool in_degrees) {
  if (!orthogonal(m)) {
    Set_Geometry_Error(" Error in Get_PhiTheChi ... the input matrix is not orthogonal! ");
    return false;
  }
  // An orthogonal matrix may hold a rounded 1.0000001: the arccosine takes it as 1.
  if (std::fabs(m[2][2] - 1.0f) < 1.0e-5f) {
    // About z alone: the arctangent keeps the sense of the turn that an arccosine would lose.
    theta = 0.0f;
    // With theta at 0 the matrix depends only on phi + chi, so phi is fixed at 0 and chi takes the
    // whole turn. The tolerance on the cosine covers theta up to about 0.26 degrees.
    phi = 0.0f;
    chi = std::atan2(m[1][0], m[0][0]);
  } else if (std::fabs(m[2][2] + 1.0f) < 1.0e-5f) {
    theta = 3.1415927f;
    // At theta = pi only chi - phi can be found; phi is again set to 0 and chi carries the
    // difference.
    phi = 0.0f;
    chi = std::atan2(m[1][0], -m[0][0]);
  } else {
    // The arccosine puts theta between 0 and pi, where its sine is not negative. The sine is then
    // a common positive factor in both arguments of each arctangent below and need not be divided
    // out.
    theta = std::acos(m[2][2]);
    phi = std::atan2(m[1][2], m[0][2]);
    chi = std::atan2(m[2][1], -m[2][0]);
  }
  if (in_degrees) {
    phi = to_degrees(phi);
    theta = to_degrees(theta);
    chi = to_degrees(chi);
  }
  return true;
}

}  // namespace

void Get_PhiTheChi(const Mat3& m, float& phi, float& theta, float& chi, std::optional<std::string_view> unit) {
  // The returned bool is dropped: the caller learns of a bad matrix from Geometry_Error alone.
  phi_the_chi(m, phi, theta, chi, degrees(unit));
}

void Get_PhiTheChi_Radians(const Mat3& m, float& phi, float& theta, float& chi) {
  phi_the_chi(m, phi, theta, chi, false);
}

void Get_OmegaChiPhi(const Mat3& m, float& omega, float& chi, float& phi, std::optional<std::string_view> unit) {
  if (!orthogonal(m)) {
    Set_Geometry_Error(" Error in Get_OmegaChiPhi ... the input matrix is not orthogonal! ");
    return;
  }
  if (std::fabs(m[2][2] - 1.0f) < 1.0e-5f) {
    omega = 0.0f;
    chi = 0.0f;
    phi = std::atan2(m[0][1], m[0][0]);
  } else if (std::fabs(m[2][2] + 1.0f) < 1.0e-5f) {
    omega = 0.0f;
    chi = 3.1415927f;
    phi = std::atan2(-m[0][1], m[0][0]);
  } else {
    // Here the matrix is read as Euler_Rotation_Matrix(-omega, chi, -phi): the last column gives
    // omega and the last row gives phi.
    omega = std::atan2(-m[1][2], m[0][2]);
    // The root is the sine of chi, so chi falls between 0 and pi and stays accurate where an
    // arccosine of m[2][2] would be flat.
    chi = std::atan2(std::sqrt(m[2][0] * m[2][0] + m[2][1] * m[2][1]), m[2][2]);
    phi = std::atan2(-m[2][1], -m[2][0]);
  }
  if (degrees(unit)) {
    omega = to_degrees(omega);
    chi = to_degrees(chi);
    phi = to_degrees(phi);
  }
}

void Rotation_Axis_Angle(const Mat3& m, Vec3& axis, float& angle) {
  // The trace of a rotation is 1 + 2 cos(angle). Rounding can push the cosine just outside [-1,
  // 1], hence the clamp. The angle comes out in degrees from 0 to 180.
  const float c = std::clamp((m[0][0] + m[1][1] + m[2][2] - 1.0f) * 0.5f, -1.0f, 1.0f);
  angle = Acosd_sp(c);
  // At a half turn the matrix is symmetric and the differences used in the other branch vanish, so
  // the axis has to come from the diagonal, where m[i][i] + 1 is twice the square of a unit axis
  // component. The matrix diag(1, -1, -1) gives the axis (1.414, 0, 0).
  if (std::fabs(std::fabs(angle) - 180.0f) < 0.001f) {
    const float s12 = m[0][1] < 0.0f ? -1.0f : 1.0f;
    const float s13 = m[0][2] < 0.0f ? -1.0f : 1.0f;
    // A diagonal element of a half turn may round below -1: its root is then 0.
    auto root = [](float x) { return std::sqrt(std::max(x + 1.0f, 0.0f)); };
    axis = {root(m[0][0]), s12 * root(m[1][1]), s13 * root(m[2][2])};
  } else {
    // The axis is not normalised: its length is 2 sin(angle), which makes it null when there is no
    // rotation.
    axis = {m[1][2] - m[2][1], m[2][0] - m[0][2], m[0][1] - m[1][0]};
  }
}

void Rotation_Between_Vectors(const Vec3& u, const Vec3& v, Mat3& rotation, Vec3* axis, float* angle) {
  // No rotation is defined by a null vector; the outputs keep what they held.
  if (geometry_norm(u) < Tiny || geometry_norm(v) < Tiny) {
    Set_Geometry_Error(" Error in Rotation_Between_Vectors ... one of the vectors is null! ");
    return;
  }
  if (angle) *angle = 0.0f;
  if (axis) *axis = {};
  // Index of the component largest in absolute value; the lowest index wins a tie.
  auto largest = [](const Vec3& w) {
    int k = 0;
    for (int i = 1; i < 3; ++i)
      if (std::fabs(w[i]) > std::fabs(w[k])) k = i;
    return k;
  };
  const int l = largest(u), m = largest(v);
  bool parallel = false;
  // Vectors whose largest components sit at different places are taken as not parallel. Otherwise
  // u is compared with r * v, where r may be negative, so opposite directions count as parallel
  // too.
  if (l == m) {
    if (std::fabs(v[m]) <= 1.0e-5f) {
      parallel = true;
    } else {
      const float r = u[l] / v[m];
      parallel = true;
      for (int i = 0; i < 3; ++i)
        if (std::fabs(u[i] - r * v[i]) > 1.0e-5f) parallel = false;
    }
  }
  if (parallel) {
    // Parallel vectors have no usable cross product for an axis. The matrix is the identity for
    // equal directions and minus the identity for opposite ones, and angle and axis keep the zeros
    // set above.
    const float s = u[l] * v[l] >= 0.0f ? 1.0f : -1.0f;
    rotation = {{{s, 0.0f, 0.0f}, {0.0f, s, 0.0f}, {0.0f, 0.0f, s}}};
    return;
  }
  // w is perpendicular to both vectors with length |u| |v| sin(a). It goes to Rotation_About_Axis
  // and to the caller's axis without being normalised; the angle is in degrees.
  const Vec3 w = Cross_Product(u, v);
  const float a = Acosd_sp(geometry_dot(u, v) / geometry_norm(u) / geometry_norm(v));
  rotation = QZTV_Cell_Metrics::Rotation_About_Axis(w, a);
  if (angle) *angle = a;
  if (axis) *axis = w;
}

void Frame_Orientation(const Vec3& p1, const Vec3& p2, const Vec3& p0, const Mat3& c, float& phi, float& theta,
                       float& chi, Mat3* frame, std::optional<std::string_view> unit) {
  // The matrix c is applied to differences from the origin p0, so it has to turn the points' own
  // coordinates into Cartesian ones.
  const Vec3 v1 = mat_vec(c, sub(p1, p0));
  const Vec3 v2 = mat_vec(c, sub(p2, p0));
  // Three points that do not span a plane fix no frame; the outputs keep what they held.
  const bool coincident = geometry_norm(v1) < 1.0e-5f || geometry_norm(v2) < 1.0e-5f;
  // unit_vector divides by the length, so the coincident case must be sorted out before it is
  // called, here and for the normal.
  const Vec3 e3 = coincident ? Vec3{} : unit_vector(v1);
  const Vec3 normal = coincident ? Vec3{} : Cross_Product(e3, unit_vector(v2));
  if (coincident || geometry_norm(normal) < 1.0e-5f) {
    Set_Geometry_Error(" Error in Frame_Orientation ... the three points do not define a plane! ");
    return;
  }
  // The z axis points from p0 to p1, y is normal to the plane, and x completes a right-handed set,
  // lying in the plane on the side of p2. With p1 - p0 along z and p2 - p0 along x, the frame is
  // the identity.
  const Vec3 e2 = unit_vector(normal);
  const Vec3 e1 = Cross_Product(e2, e3);
  Mat3 f{};
  // The axes go in as columns, the layout phi_the_chi expects of a rotation matrix.
  for (int i = 0; i < 3; ++i) {
    f[i][0] = e1[i];
    f[i][1] = e2[i];
    f[i][2] = e3[i];
  }
  if (frame) *frame = f;
  if (unit)
    Get_PhiTheChi(f, phi, theta, chi, unit);
  else
    Get_PhiTheChi_Radians(f, phi, theta, chi);
}

// ---------------------------------------------------------------------------------------
// Standard deviations
// ---------------------------------------------------------------------------------------

void Distance_Sigma(const Cell_Type& cell, const Cell_Derivative_Set& derivatives, const Vec3& x1, const Vec3& x2,
                    const Vec3& s1, const Vec3& s2, float& distance, float& sigma) {
  static constexpr Mat3I identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Distance_Sigma(cell, derivatives, x1, x2, s1, s2, identity, identity, distance, sigma);
}

void Distance_Sigma(const Cell_Type& cell, const Cell_Derivative_Set& derivatives, const Vec3& x1, const Vec3& x2,
                    const Vec3& s1, const Vec3& s2, const Mat3I& r1, const Mat3I& r2, float& distance, float& sigma) {
  // x1 and x2 are the positions actually measured, symmetry already applied, while s1 and s2
  // belong to the atoms that r1 and r2 carried there. The rotations serve only to bring the
  // gradient back to the axes of those atoms.
  const Vec3 dx = sub(x2, x1);
  const Vec3 v = mat_vec(cell.Cr_Orth_cel, dx);
  distance = geometry_norm(v);
  // g is the gradient with respect to x2, still multiplied by the distance. For x1 it only changes
  // sign, which the squares below remove.
  const Vec3 g = mat_t_vec(cell.Cr_Orth_cel, v);
  // d(distance)/d(coordinate k of the atom behind an image) is (R^T g)_k / distance.
  const auto back = [&g](const Mat3I& r, int k) { return float(r[0][k]) * g[0] + float(r[1][k]) * g[1] + float(r[2][k]) * g[2]; };
  // Variances add up as if all coordinates and cell parameters were independent. With a matrix of
  // diag(10, 10, 10), dx = (0.1, 0, 0), sigmas of 0.001 on both x and an exact cell, g is (10, 0,
  // 0), each atom adds 0.01 squared, and sigma is 0.014 at distance 1.
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float a = back(r2, k) * s2[k], b = back(r1, k) * s1[k];
    sum += a * a + b * b;
  }
  for (int p = 0; p < 6; ++p) {
    // derivatives[p] is the change of the orthogonalising matrix with cell parameter p, the three
    // lengths first and then the three angles. h is therefore the derivative of the distance times
    // the distance.
    const float h = geometry_dot(mat_vec(derivatives[p], dx), v);
    // Angle sigmas are held in degrees, the derivatives are per radian.
    const float t = p < 3 ? h * cell.Length_Sigmas[p] : float(double(h * cell.Angle_Sigmas[p - 3]) * Deg_To_Rad);
    sum += t * t;
  }
  // The common factor 1 / distance is applied once, here. Sigma has no meaning at distance 0, so
  // callers must test the distance before they use it, as Angle_Sigma does.
  sigma = std::sqrt(sum) / distance;
}

double Apex_Angle(const Cell_Type& cell, const Vec3& x1, const Vec3& x0, const Vec3& x2) {
  const Mat3& m = cell.Cr_Orth_cel;
  std::array<double, 3> u{}, v{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Coordinates are widened before the subtraction, so the differences are not rounded to
      // float.
      u[std::size_t(i)] += double(m[i][j]) * (double(x1[std::size_t(j)]) - double(x0[std::size_t(j)]));
      v[std::size_t(i)] += double(m[i][j]) * (double(x2[std::size_t(j)]) - double(x0[std::size_t(j)]));
    }
  const double c0 = u[1] * v[2] - u[2] * v[1], c1 = u[2] * v[0] - u[0] * v[2], c2 = u[0] * v[1] - u[1] * v[0];
  const double cross = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2), dot_uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  // The arctangent of cross over dot product stays accurate near 0 and 180 degrees, where an
  // arccosine loses digits. A null side gives 0.
  return std::atan2(cross, dot_uv) * Rad_To_Deg;
}

void Angle_Sigma(const Cell_Type& cell, const Cell_Derivative_Set& derivatives, const Vec3& x1, const Vec3& x0,
                 const Vec3& x2, const Vec3& s1, const Vec3& s0, const Vec3& s2, float& angle, float& sigma) {
  // Clearing first means that Geometry_Error after the call speaks of this call alone. The angle
  // and sigma set to 0 here are also what a failure returns.
  Clear_Module_Error();
  angle = 0.0f;
  sigma = 0.0f;
  float d1, e1, d2, e2, d3, e3;
  Distance_Sigma(cell, derivatives, x1, x0, s1, s0, d1, e1);
  Distance_Sigma(cell, derivatives, x2, x0, s2, s0, d2, e2);
  // Third side of the triangle, opposite the apex x0; its sigma enters the angle together with
  // those of the two arms.
  Distance_Sigma(cell, derivatives, x1, x2, s1, s2, d3, e3);
  if (d1 <= 1.0e-4f || d2 <= 1.0e-4f || d3 <= 1.0e-4f) {
    Set_Geometry_Error("Some of the distances between atoms are zero! ");
    return;
  }
  angle = float(Apex_Angle(cell, x1, x0, x2));
  // Terms in radians, combined as a root sum of squares. For arms of 2 at a right angle, d3 is
  // 2.828; with all three sigmas 0.002, a is 0.00141 and b and c are 0.001, so sigma is 0.002
  // radians or 0.115 degrees.
  const float a = d3 * e3 / (d1 * d2), b = e1 / d1, c = e2 / d2;
  sigma = float(Rad_To_Deg * double(std::sqrt(a * a + b * b + c * c)));
}

void Torsion_Angle_Sigma(const Cell_Type& cell, const Vec3& x1, const Vec3& x2, const Vec3& x3, const Vec3& x4,
                         const Vec3& s1, const Vec3& s2, const Vec3& s3, const Vec3& s4, float& tau, float& sigma) {
  Clear_Module_Error();
  const Mat3& m = cell.Cr_Orth_cel;
  Mat3 absm{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) absm[i][j] = std::fabs(m[i][j]);
  // Reduces three fractional sigmas to one isotropic Cartesian value: absolute matrix elements
  // keep contributions from cancelling, and the root mean square over the three axes is taken.
  // Cell sigmas do not enter.
  auto iso = [&](const Vec3& s) {
    const Vec3 q = mat_vec(absm, s);
    const float mean = (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) / 3.0f;
    return mean < Tiny ? 0.0f : std::sqrt(mean);
  };
  const Vec3 p1 = mat_vec(m, x1), p2 = mat_vec(m, x2), p3 = mat_vec(m, x3), p4 = mat_vec(m, x4);
  const float sg1 = iso(s1), sg2 = iso(s2), sg3 = iso(s3), sg4 = iso(s4);
  // b2 runs backwards, from p3 to p2, so that c1 and c2 below are the cosines of the bond angles
  // at p2 and p3.
  const Vec3 b1 = sub(p2, p1), b2 = sub(p2, p3), b3 = sub(p4, p3);
  const float l1 = geometry_norm(b1), l2 = geometry_norm(b2), l3 = geometry_norm(b3);
  auto fail = [&](std::string_view message) {
    tau = 0.0f;
    sigma = 0.0f;
    Set_Geometry_Error(message);
  };
  if (l1 <= 1.0e-4f || l2 <= 1.0e-4f || l3 <= 1.0e-4f) return fail("Some of the distances between atoms are zero! ");
  constexpr std::string_view problem = "Problem in Torsion and Sigma routine!. Please check!";
  const Vec3 u1 = scaled(b1, 1.0f / l1), u2 = scaled(b2, 1.0f / l2), u3 = scaled(b3, 1.0f / l3);
  const float c1 = geometry_dot(u1, u2), c2 = geometry_dot(u2, u3);
  // Rejects bond angles within about 0.8 degrees of 0 or 180: the torsion is undefined there and
  // the divisions by sn1 and sn2 would blow up.
  if (std::fabs(c1) > 0.9999f || std::fabs(c2) > 0.9999f) return fail(problem);
  const float sn1 = std::sqrt(1.0f - c1 * c1), sn2 = std::sqrt(1.0f - c2 * c2);
  if (std::fabs(sn1 * sn2) < 1.0e-5f) return fail(problem);
  const Vec3 w = Cross_Product(u2, u1);
  // Dividing by both sines makes this a true cosine. The arctangent would need only the ratio, but
  // the variance below uses cos_tau itself.
  const float cos_tau = geometry_dot(Cross_Product(u3, u2), w) / (sn1 * sn2);
  const float sin_tau = geometry_dot(u3, w) / (sn1 * sn2);
  const float t = float(double(std::atan2(sin_tau, cos_tau)) * Rad_To_Deg);
  const float g2 = (l2 - l1 * c1) / (l1 * sn1);
  const float g3 = (l2 - l3 * c2) / (l3 * sn2);
  // An end atom moves the torsion by its sigma over its distance from the central bond axis, sn1 *
  // l1 or sn2 * l3. With l1 = 1.5, an angle of 110 degrees and sg1 = 0.003, q1 is 0.0021 radians,
  // about 0.12 degrees.
  const float q1 = sg1 / (sn1 * l1), q2 = sg2 / l2, q3 = sg3 / l2, q4 = sg4 / (sn2 * l3);
  const float variance = q1 * q1 + q2 * q2 * ((c2 / sn2) * (c2 / sn2 - 2.0f * g2 * cos_tau) + g2 * g2) +
                         q3 * q3 * ((c1 / sn1) * (c1 / sn1 - 2.0f * g3 * cos_tau) + g3 * g3) + q4 * q4;
  // Each bracket has the form A * A - 2 A B cos_tau + B * B, which cannot be negative for a true
  // cosine; only rounding could bring the sum below zero, and the root must not see that.
  if (variance < 0.0f) return fail(problem);
  tau = t;
  sigma = float(Rad_To_Deg * double(std::sqrt(variance)));
}

// ---------------------------------------------------------------------------------------
// Angle between two vectors
// ---------------------------------------------------------------------------------------

float Vector_AngleR(std::span<const float> u, std::span<const float> v, const platform::Array2<float>* g) {
  // Components beyond the shorter vector are ignored. If g is given it must cover indices 1 to n
  // both ways.
  const int n = int(std::min(u.size(), v.size()));
  // Scalar product x * g * y, with g as the metric tensor, or the plain product without it. For
  // (1, 0) and (0, 1) with diagonal 1 and off-diagonal -0.5 the product is -0.5, an angle of 120
  // degrees.
  auto product = [&](std::span<const float> x, std::span<const float> y) {
    float s = 0.0f;
    for (int i = 0; i < n; ++i) {
      float gy = 0.0f;
      if (g) {
        for (int j = 0; j < n; ++j) gy += (*g)(i + 1, j + 1) * y[std::size_t(j)];
      } else {
        gy = y[std::size_t(i)];
      }
      s += x[std::size_t(i)] * gy;
    }
    return s;
  };
  const float a = std::sqrt(product(u, u)), b = std::sqrt(product(v, v));
  // A null vector gives 0 with no error set.
  if (a < 1.0e-5f || b < 1.0e-5f) return 0.0f;
  return Acosd_sp(product(u, v) / a / b);
}

float Vector_AngleI(std::span<const int> u, std::span<const int> v, const platform::Array2<float>* g) {
  const std::vector<float> ur(u.begin(), u.end()), vr(v.begin(), v.end());
  return Vector_AngleR(ur, vr, g);
}

// ---------------------------------------------------------------------------------------
// Neighbour table
// ---------------------------------------------------------------------------------------

void Allocate_Neighbour_Table(int n, int multiplicity, float dmax, int& max_neighbours) {
  auto& t = Neighbour_Table;
  t.Atom_Count = n;
  // The capacity per atom is the larger of n * multiplicity and the cube of dmax / 0.4. For n =
  // 10, multiplicity 48 and dmax = 4 these are 480 and 1000, so each atom gets 1000 places.
  const float q = dmax / 0.4f;
  const float cube = q * q * q;
  // A capacity beyond the integers is one that no memory holds: it fails below.
  const double wanted = std::max(double(n) * double(multiplicity), double(std::trunc(cube)));
  // Converting a double outside the int range is undefined, so the size is capped before the cast.
  max_neighbours = wanted >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(wanted);
  t.Max_Neighbours = max_neighbours;
  const int nn = std::max(n, 0), mm = std::max(max_neighbours, 0);
  t.Neighbour_Count.assign(std::size_t(nn), 0);
  // The gradients are kept only by the listing that fills them.
  t.Neighbour_Gradient.clear();
  t.Neighbour_Magnitude.clear();
  t.Parameter_Count = 0;
  t.Parameter_Covariance.clear();
  t.Parameter_Variances.clear();
  // Arrays are indexed from 1, neighbour first and atom second. The chain stops at the first
  // allocation that fails, and the branch below then drops those already made.
  const bool ok = t.Neighbour_Atom.try_allocate(1, mm, 1, nn, 0) && t.Neighbour_Operator.try_allocate(1, mm, 1, nn, 0) &&
                  t.Neighbour_Distance.try_allocate(1, mm, 1, nn, 0.0f) &&
                  t.Neighbour_Sigma.try_allocate(1, mm, 1, nn, 0.0f) &&
                  t.Neighbour_Translation.try_allocate(1, mm, 1, nn, Vec3{});
  if (ok) return;
  // No memory for the search distance asked: an empty table and an error, never an abort.
  Deallocate_Neighbour_Table();
  // The caller's count is reset as well, so that it agrees with the emptied table.
  max_neighbours = 0;
  Set_Geometry_Error(platform::Format("(a,i8,a)", " => No room for the neighbour table of ", n,
                                      " atoms: the search distance is too large"));
}

void Deallocate_Neighbour_Table() {
  Neighbour_Table = Neighbour_Table_Type{};
}

}  // namespace QZTV_Geometry

// Vector and matrix operations of three-dimensional space, coordinate conversions, point
// sets, planes and polyhedra.
#include "numerics/QZTV_Math_3D.h"

#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace QZTV_Math_3D {

// Shared by the Cartesian-to-cylindrical and Cartesian-to-spherical conversions, the integer
// systems and the plane fit. It is an absolute threshold, so it does not follow the scale of the
// data. The matrix inversions, the diagonalization, the polyhedron volume and the centroid use
// their own fixed limits, and changing this value does not affect them.
float Math3D_Tolerance = Math3D_Tolerance_Default;
// The flag stays set until Init_Err_Math3D runs. Routines that report errors clear it on entry, so
// a caller must read it before the next such call. Inverse_3x3 and the coordinate conversions
// neither clear nor set it, so after them it still describes an earlier call.
bool Math3D_Error_Flag = false;
std::string Math3D_Error_Message;

void Set_Eps_Math3D(float value) { Math3D_Tolerance = value; }
void Reset_Eps_Math3D() { Math3D_Tolerance = Math3D_Tolerance_Default; }

void Init_Err_Math3D() {
  Math3D_Error_Flag = false;
  Math3D_Error_Message.clear();
}

namespace {

// Replaces an earlier message rather than appending to it. The text is cut to Error_Message_Length
// characters; substr accepts a shorter message as it is.
void Set_Error(std::string_view message) {
  Math3D_Error_Flag = true;
  Math3D_Error_Message.assign(message.substr(0, Error_Message_Length));
}

// Cofactors C[i][j] = (-1)^(i+j) minor(i, j).
template <class T>
Mat3<T> Cofactors(const Mat3<T>& a) {
  // The sign (-1)^(i+j) is built into the order of the two products, so no factor appears. For
  // example c[0][1] is a12*a20 - a10*a22, the negative of minor(0, 1). Callers form the inverse by
  // dividing the transpose of this matrix by the determinant, hence their c[j][i].
  Mat3<T> c{};
  c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  c[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  c[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  c[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  c[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  c[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  c[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  return c;
}

// Expands the determinant along the first row from the cofactors already computed. A determinant
// no larger than the smallest normal number of T, or one that is NaN, fails the test and leaves
// the zero matrix, with no error raised. In single precision diag(1e-13, 1e-13, 1e-13) has a
// determinant near 1e-39, below that limit of about 1.2e-38, and gives zeros.
template <class T>
Mat3<T> Inverse_Or_Zero(const Mat3<T>& m) {
  const Mat3<T> c = Cofactors(m);
  const T det = m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2];
  Mat3<T> r{};
  if (std::fabs(det) > std::numeric_limits<T>::min()) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = c[j][i] / det;
  }
  return r;
}

// Expansion down the first column. With T = int the result is exact as long as the products and
// their sums fit in an int, which is what lets the integer solvers test the determinant against 0.
// In single precision the order of the terms fixes the rounding.
template <class T>
T First_Column_Determinant(const Mat3<T>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[2][1] * m[1][2]) + m[1][0] * (m[2][1] * m[0][2] - m[2][2] * m[0][1]) +
         m[2][0] * (m[0][1] * m[1][2] - m[1][1] * m[0][2]);
}

float Dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const Vector3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
Vector3 Minus(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The first character alone decides, in either case, so "D" and "deg" both mean degrees. An empty
// unit, or one that starts with a blank, means radians.
bool Degrees(std::string_view unit) { return !unit.empty() && (unit[0] == 'D' || unit[0] == 'd'); }

constexpr double Deg_To_Rad = 0.017453292519943295;
constexpr double Rad_To_Deg = 57.29577951308232;
constexpr double Pi = 3.141592653589793;

// Angle conversion as a double product, rounded back to the member's precision.
template <class T>
T Convert(T angle, double factor) {
  return static_cast<T>(static_cast<double>(angle) * factor);
}

// Element (point i, coordinate k) of a point-major list, both from 1.
float Point_Major(const platform::Array2<float>& a, int i, int k) { return a(a.lbound(1) + i - 1, a.lbound(2) + k - 1); }
// Element (coordinate k, point i) of a coordinate-major list, both from 1.
float Coord_Major(const platform::Array2<float>& a, int k, int i) { return a(a.lbound(1) + k - 1, a.lbound(2) + i - 1); }

// Both bounds are inclusive and the lower one need not be 1; Point_Major and Coord_Major shift
// their indices by it in the same way.
int Extent(const platform::Array2<float>& a, int dim) { return a.ubound(dim) - a.lbound(dim) + 1; }

// A list that holds fewer points than the caller names would be read past its end.
bool Holds_Points(const platform::Array2<float>& a, int n, bool point_major) {
  // Larger lists are accepted, and the callers then use the first n points and the first three
  // coordinates. The flag must match the accessor used afterwards: true for Point_Major (points
  // along dimension 1), false for Coord_Major (points along dimension 2).
  return point_major ? (Extent(a, 1) >= n && Extent(a, 2) >= 3) : (Extent(a, 1) >= 3 && Extent(a, 2) >= n);
}

constexpr std::string_view Short_List_Message = "The list of points holds fewer points than requested";

}  // namespace

// =======================================================================================
// Products, determinants, inverses, rotations
// =======================================================================================

int Triple_Product_I(const Vec3<int>& a, const Vec3<int>& b, const Vec3<int>& c) {
  // The scalar a . (b x c): positive for a right-handed triple, zero for coplanar vectors, and
  // negated when two arguments are swapped. All intermediate products must fit in an int.
  return a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

float Triple_Product_R(const Vector3& a, const Vector3& b, const Vector3& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

int Determinant_3x3_I(const Mat3<int>& m) { return First_Column_Determinant(m); }
float Determinant_3x3_R(const Matrix3& m) { return First_Column_Determinant(m); }

// A singular matrix is signalled by the zero matrix alone, so callers have to test the result.
// Invert_Matrix_3x3 reports through its argument and the error flag instead, and has a much higher
// threshold.
Mat3<double> Inverse_3x3(const Mat3<double>& m) { return Inverse_Or_Zero(m); }
Matrix3 Inverse_3x3(const Matrix3& m) { return Inverse_Or_Zero(m); }

// Writes the adjugate into b, takes the determinant from it, then divides b in place. a and b must
// be different objects, because the determinant reads a after b has been overwritten. On a
// singular matrix the routine returns before the division, so b holds the adjugate and not an
// inverse.
void Invert_Matrix_3x3(const Matrix3& a, Matrix3& b, int& singular) {
  singular = 0;
  Init_Err_Math3D();
  const Matrix3 c = Cofactors(a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) b[i][j] = c[j][i];
  // The first row of a times the first column of the adjugate is the expansion along the first
  // row, so no further products of three elements are needed.
  const float det = a[0][0] * b[0][0] + a[0][1] * b[1][0] + a[0][2] * b[2][0];
  // An absolute limit: diag(1e-7, 1e-7, 1e-7) has determinant 1e-21 and is reported as singular
  // here, while Inverse_3x3 still inverts it.
  if (std::fabs(det) < 1.0e-20f) {
    singular = 1;
    Set_Error("Singular Matrix: inversion imposible");
    return;
  }
  for (auto& row : b)
    for (float& x : row) x = x / det;
}

// With c and s the cosine and sine of the angle, a positive angle turns y towards z: for c = 0 and
// s = 1 the vector (0, 1, 0) becomes (0, 0, 1).
Vector3 Rotate_About_X(const Vector3& v, float angle) {
  const float c = QZTV_Math_General::Cosd_sp(angle), s = QZTV_Math_General::Sind_sp(angle);
  return {v[0], c * v[1] - s * v[2], s * v[1] + c * v[2]};
}

// Here a positive angle turns z towards x. The minus sign therefore stands in the x term of the
// third component, opposite to its place in the other two rotations, and all three turn in the
// same sense about their axis.
Vector3 Rotate_About_Y(const Vector3& v, float angle) {
  const float c = QZTV_Math_General::Cosd_sp(angle), s = QZTV_Math_General::Sind_sp(angle);
  return {c * v[0] + s * v[2], v[1], -s * v[0] + c * v[2]};
}

Vector3 Rotate_About_Z(const Vector3& v, float angle) {
  const float c = QZTV_Math_General::Cosd_sp(angle), s = QZTV_Math_General::Sind_sp(angle);
  return {c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]};
}

// Rows of m multiply v and the plain length of the product is returned; v itself is not
// normalised.
float Matrix_Vector_Modulus(const Matrix3& m, const Vector3& v) {
  Vector3 w;
  for (int i = 0; i < 3; ++i) w[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
}

// Cyclic Jacobi diagonalization of a symmetric matrix. Each sweep zeroes the three off-diagonal
// pairs in turn while v accumulates the transformations, so column i of v is the eigenvector of
// e[i]. The eigenvalues are not sorted. Since each applied step is a reflection, the columns are
// orthonormal but may form a left-handed set.
void Jacobi_Diagonalize_3x3(const Matrix3& a, Vector3& e, Matrix3& v) {
  Init_Err_Math3D();
  Matrix3 w{};
  // Reads the upper triangle of a and mirrors it, so whatever stands below the diagonal has no
  // influence.
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) w[i][j] = w[j][i] = a[i][j];
  v = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  float s_prev = w[0][0] * w[0][0] + w[1][1] * w[1][1] + w[2][2] * w[2][2];
  constexpr int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};  // p, q and the third index
  for (int sweep = 1; sweep <= 50; ++sweep) {
    for (const auto& pr : pairs) {
      const int p = pr[0], q = pr[1], k = pr[2];
      const float theta = w[p][p] - w[q][q];
      bool rotate = true;
      float c = 0.0f, s = 0.0f;
      // Equal diagonal elements call for 45 degrees, which cancels the off-diagonal element
      // whatever its value. This test also comes first because the general branch divides by
      // theta. For equal diagonal elements that are already uncoupled, the two vectors are mixed
      // but remain eigenvectors.
      if (std::fabs(theta) <= 1.0e-7f) {
        c = s = 0.70710677f;
      } else if (std::fabs(w[p][q]) <= 1.0e-7f) {
        rotate = false;
      } else {
        // The factor |theta|/theta is the sign of theta, which keeps c at or above 0.707, the
        // smaller of the two possible turns. For diagonal 3 and 0 with off-diagonal 2: theta = 3,
        // t = 4, r = 5, c = 0.894, s = 0.447, and the new diagonal is 4 and -1.
        const float t = 2.0f * w[p][q] * std::fabs(theta) / theta;
        const float r = std::sqrt(theta * theta + t * t);
        c = std::sqrt((std::fabs(theta) / r + 1.0f) * 0.5f);
        s = t / (2.0f * c * r);
      }
      if (rotate) {
        // J = [[c, s], [s, -c]] on indices p and q
        for (int i = 0; i < 3; ++i) {
          // Both old values are copied before either is written, because each new column needs
          // both of them. The same holds for aa, bb, dd and for wkp, wkq below.
          const float vp = v[i][p], vq = v[i][q];
          v[i][p] = c * vp + s * vq;
          v[i][q] = s * vp - c * vq;
        }
        const float aa = w[p][p], bb = w[p][q], dd = w[q][q];
        w[p][p] = c * c * aa + 2.0f * s * c * bb + s * s * dd;
        w[q][q] = s * s * aa - 2.0f * s * c * bb + c * c * dd;
        // The transformation also mixes the elements that couple p and q to the third index k, so
        // a pair zeroed earlier in the sweep can become non-zero again. That is why several sweeps
        // may be needed.
        const float wkp = w[k][p], wkq = w[k][q];
        w[k][p] = w[p][k] = c * wkp + s * wkq;
        w[k][q] = w[q][k] = s * wkp - c * wkq;
      }
      // Also reached when the rotation was skipped, so an off-diagonal element of at most 1e-7 is
      // dropped here.
      w[p][q] = w[q][p] = 0.0f;
    }
    e = {w[0][0], w[1][1], w[2][2]};
    const float s_now = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    // A matrix whose diagonal stays zero is the zero matrix: already diagonal.
    if (s_now == 0.0f) return;
    // Each rotation moves twice the square of the removed element into the sum of squared diagonal
    // elements (9 becomes 17 in the example of diagonal 3, 0 and off-diagonal 2). The sum
    // therefore grows until nothing is left to move, and a relative gain of at most 1e-7 over a
    // sweep ends the iteration. An already diagonal matrix stops after the first sweep.
    if (1.0f - s_prev / s_now <= 1.0e-7f) return;
    s_prev = s_now;
  }
  // After 50 sweeps e and v keep the values of the last sweep, and the error flag is the sign that
  // they did not settle.
  Set_Error(" Convergence not reached in diagonalization ");
}

// =======================================================================================
// Coordinate conversions
// =======================================================================================
namespace {

// phi arrives by value, so converting it to radians leaves the caller's variable unchanged. A
// negative r is taken as it comes and points to the opposite side of the axis.
template <class T>
void Cart_From_Cyl(T r, T phi, T z, Vec3<T>& xyz, std::string_view unit) {
  if (Degrees(unit)) phi = Convert(phi, Deg_To_Rad);
  xyz = {r * std::cos(phi), r * std::sin(phi), z};
}

template <class T>
void Cyl_From_Cart(const Vec3<T>& xyz, T& r, T& phi, T& z, std::string_view unit) {
  const T tol = static_cast<T>(Math3D_Tolerance);
  const T x = xyz[0], y = xyz[1];
  // When both x and y are within the tolerance the point counts as lying on the axis and phi is
  // set to 0 instead of an angle made of rounding noise. r is still computed from the actual x and
  // y. Elsewhere phi lies between -180 and 180 degrees.
  phi = (std::fabs(y) > tol || std::fabs(x) > tol) ? std::atan2(y, x) : T(0);
  r = std::sqrt(x * x + y * y);
  z = xyz[2];
  if (Degrees(unit)) phi = Convert(phi, Rad_To_Deg);
}

// theta is measured from the z axis and phi from x in the xy plane, the convention Sph_From_Cart
// inverts. For example r = 2, theta = 90 and phi = 90 in degrees give (0, 2, 0) up to rounding.
template <class T>
void Cart_From_Sph(T r, T theta, T phi, Vec3<T>& xyz, std::string_view unit) {
  if (Degrees(unit)) {
    theta = Convert(theta, Deg_To_Rad);
    phi = Convert(phi, Deg_To_Rad);
  }
  xyz = {r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), r * std::cos(theta)};
}

// Gives theta from 0 to pi and phi from -pi to pi, then converts both if degrees are asked for.
// The origin has no direction and yields two zero angles.
template <class T>
void Sph_From_Cart(const Vec3<T>& xyz, T& r, T& theta, T& phi, std::string_view unit) {
  const T x = xyz[0], y = xyz[1], z = xyz[2];
  r = std::sqrt(x * x + y * y + z * z);
  if (r > T(0)) {
    T c = z / r;
    // Rounding in r can bring z/r slightly outside -1..1, where acos returns NaN, so the quotient
    // is clamped first.
    if (std::fabs(c) > T(1)) c = c >= T(0) ? T(1) : T(-1);
    theta = std::acos(c);
    const double tol = static_cast<double>(static_cast<T>(Math3D_Tolerance));
    // Near either pole the azimuth is undefined, and phi is set to 0. The comparison is made in
    // radians, so it has to come before the conversion to degrees; the tolerance is an angle here,
    // not a length.
    if (std::fabs(static_cast<double>(theta)) < tol || std::fabs(static_cast<double>(theta) - Pi) < tol)
      phi = T(0);
    else
      phi = std::atan2(y, x);
  } else {
    theta = T(0);
    phi = T(0);
  }
  if (Degrees(unit)) {
    theta = Convert(theta, Rad_To_Deg);
    phi = Convert(phi, Rad_To_Deg);
  }
}

}  // namespace

// The single and double precision overloads share one template per conversion, so a change of rule
// in the template applies to both. The tolerance remains a float converted to the working type.
void Get_Cartesian_From_Cylindrical(float r, float phi, float z, Vector3& xyz, std::string_view unit) {
  Cart_From_Cyl(r, phi, z, xyz, unit);
}
void Get_Cartesian_From_Cylindrical(double r, double phi, double z, Vec3<double>& xyz, std::string_view unit) {
  Cart_From_Cyl(r, phi, z, xyz, unit);
}
void Get_Cylindrical_From_Cartesian(const Vector3& xyz, float& r, float& phi, float& z, std::string_view unit) {
  Cyl_From_Cart(xyz, r, phi, z, unit);
}
void Get_Cylindrical_From_Cartesian(const Vec3<double>& xyz, double& r, double& phi, double& z,
                                    std::string_view unit) {
  Cyl_From_Cart(xyz, r, phi, z, unit);
}
void Get_Cartesian_From_Spherical(float r, float theta, float phi, Vector3& xyz, std::string_view unit) {
  Cart_From_Sph(r, theta, phi, xyz, unit);
}
void Get_Cartesian_From_Spherical(double r, double theta, double phi, Vec3<double>& xyz, std::string_view unit) {
  Cart_From_Sph(r, theta, phi, xyz, unit);
}
void Get_Spherical_From_Cartesian(const Vector3& xyz, float& r, float& theta, float& phi, std::string_view unit) {
  Sph_From_Cart(xyz, r, theta, phi, unit);
}
void Get_Spherical_From_Cartesian(const Vec3<double>& xyz, double& r, double& theta, double& phi,
                                  std::string_view unit) {
  Sph_From_Cart(xyz, r, theta, phi, unit);
}

// =======================================================================================
// Point sets, planes and polyhedra
// =======================================================================================

void Get_Barycenter(int n, const platform::Array2<float>& points, Vector3& barycenter,
                    const platform::Array2<float>* sigma, Vector3* sigma_barycenter) {
  // The outputs are zeroed before the checks, so each early return leaves zeros beside the error
  // flag. A sigma list that is too short is refused even when no sigma_barycenter was requested.
  Init_Err_Math3D();
  if (sigma_barycenter) *sigma_barycenter = {0.0f, 0.0f, 0.0f};
  barycenter = {0.0f, 0.0f, 0.0f};
  if (n <= 0) {
    Set_Error("Number of Points for Baricenter calculations was zero or negative!");
    return;
  }
  if (!Holds_Points(points, n, true) || (sigma && !Holds_Points(*sigma, n, true))) {
    Set_Error(Short_List_Message);
    return;
  }
  const float fn = static_cast<float>(n);
  for (int k = 1; k <= 3; ++k) {
    float s = 0.0f;
    for (int i = 1; i <= n; ++i) s += Point_Major(points, i, k);
    barycenter[k - 1] = s / fn;
  }
  // The result is the mean of the absolute sigmas, not a quadratic propagation: 0.01 and -0.03 on
  // two points give 0.02. A sigma list without sigma_barycenter is checked but not used.
  if (sigma && sigma_barycenter) {
    for (int k = 1; k <= 3; ++k) {
      float s = 0.0f;
      for (int i = 1; i <= n; ++i) s += std::fabs(Point_Major(*sigma, i, k));
      (*sigma_barycenter)[k - 1] = s / fn;
    }
  }
}

namespace {

// Area of the convex planar polygon of the given vertices (shifted points), normal u.
float Face_Polygon_Area(const std::vector<Vector3>& r, const std::vector<int>& face, const Vector3& u) {
  // The vertices may come in any order: they are sorted by angle around their mean point, and the
  // triangles from that point to successive vertices are summed. The face needs at least one
  // vertex, and its first must not coincide with the mean, since e1 is divided by its length.
  Vector3 c{0.0f, 0.0f, 0.0f};
  for (int i : face)
    for (int k = 0; k < 3; ++k) c[k] += r[std::size_t(i)][k];
  for (float& x : c) x /= static_cast<float>(face.size());
  Vector3 e1 = Minus(r[std::size_t(face[0])], c);
  const float l1 = Length(e1);
  for (float& x : e1) x /= l1;
  // e1 and e2 span the plane of the face, so the two dot products below are plane coordinates of a
  // vertex and atan2 gives its angle around the centre.
  const Vector3 e2 = Cross_Product(u, e1);
  std::vector<std::pair<float, int>> order;
  for (int i : face) {
    const Vector3 d = Minus(r[std::size_t(i)], c);
    order.push_back({std::atan2(Dot(d, e2), Dot(d, e1)), i});
  }
  std::sort(order.begin(), order.end());
  float area = 0.0f;
  for (std::size_t a = 0; a < order.size(); ++a) {
    const Vector3 da = Minus(r[std::size_t(order[a].second)], c);
    // The remainder wraps the last vertex to the first and closes the polygon. For a unit square
    // each of the four cross products contributes 0.5, the sum is 2, and halving gives the area 1.
    // The absolute value makes the result independent of the direction of travel.
    const Vector3 db = Minus(r[std::size_t(order[(a + 1) % order.size()].second)], c);
    area += Dot(Cross_Product(da, db), u);
  }
  return std::fabs(area) * 0.5f;
}

}  // namespace

// Volume of a convex polyhedron as a sum of pyramids from centre to the faces. Faces are not
// given: each vertex triple is tested as a possible face plane. centre must lie inside or on the
// solid, since the side on which it lies decides what counts as a face and the pyramid heights are
// added without sign.
float Polyhedron_Volume(int n, const platform::Array2<float>& vertices, const Vector3& centre) {
  Init_Err_Math3D();
  if (n < 4) {
    Set_Error("The number of vertices for polyhedron volume is less than 4");
    return 0.0f;
  }
  if (!Holds_Points(vertices, n, false)) {
    Set_Error(Short_List_Message);
    return 0.0f;
  }
  // Vertices are stored from 1 and relative to centre, so the dot product of a vertex with a unit
  // normal is directly the signed distance from centre to the plane.
  std::vector<Vector3> r(std::size_t(n) + 1);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 3; ++k) r[std::size_t(i)][k - 1] = Coord_Major(vertices, k, i) - centre[k - 1];
  float volume = 0.0f;
  std::vector<int> coplanar;
  for (int i = 1; i <= n - 2; ++i)
    for (int j = i + 1; j <= n - 1; ++j)
      for (int k = j + 1; k <= n; ++k) {
        const Vector3& ri = r[std::size_t(i)];
        const Vector3 nn = Cross_Product(Minus(r[std::size_t(j)], ri), Minus(r[std::size_t(k)], ri));
        const float len = Length(nn);
        if (len == 0.0f) continue;  // three collinear vertices bound no area
        const float area = len / 2.0f;
        const Vector3 u{nn[0] / len, nn[1] / len, nn[2] / len};
        const float h = Dot(ri, u);
        // A plane through centre carries a pyramid of no height. Skipping it also avoids the side
        // test, which cannot tell the two sides apart when h is zero.
        if (std::fabs(h) < 1.0e-5f) continue;
        bool face = true;
        // The list is reused for each triple, so it must be emptied. It is filled in ascending
        // vertex order, and the test on its first element below depends on that.
        coplanar.clear();
        for (int l = 1; l <= n && face; ++l) {
          if (l == i || l == j || l == k) continue;
          // Multiplying by h makes t positive for a vertex on the same side of the plane as
          // centre, whichever way u points. A clearly negative t means a vertex lies beyond the
          // plane, so the triple is no face. The limit of 0.001 applies to height times distance,
          // not to a distance alone.
          const float t = h * Dot(Minus(ri, r[std::size_t(l)]), u);
          if (t < -0.001f) face = false;
          else if (std::fabs(t) < 0.001f) coplanar.push_back(l);
        }
        if (!face) continue;
        // A cube of edge 2 about its centre shows the four-vertex case: each face has four triples
        // of area 2 at height 1, each adding 2/6. Six faces with four triples give 24/3 = 8. For
        // larger faces, only the triple whose k is below the first remaining coplanar vertex adds
        // the whole polygon.
        if (coplanar.empty()) {
          volume += area * std::fabs(h) / 3.0f;
        } else if (coplanar.size() == 1) {
          // four vertex triangles cover a four-vertex face twice
          volume += area * std::fabs(h) / 6.0f;
        } else if (k < coplanar.front()) {
          // a face of five or more vertices: its own triangles overlap unevenly, so the face
          // is counted once, through its lowest three vertices, with its polygon area
          std::vector<int> verts{i, j, k};
          verts.insert(verts.end(), coplanar.begin(), coplanar.end());
          volume += Face_Polygon_Area(r, verts, u) * std::fabs(h) / 3.0f;
        }
      }
  return volume;
}

void Get_Centroid_Point(int n, const platform::Array2<float>& vertices, Vector3& centroid, Vector3& barycenter) {
  // centroid is the point equidistant from the vertices: exact for three, in their plane, and a
  // least-squares sphere centre for more. barycenter is the plain mean of the vertices and is
  // filled in after the centroid has succeeded, so both are zero on any error.
  Init_Err_Math3D();
  centroid = {0.0f, 0.0f, 0.0f};
  barycenter = {0.0f, 0.0f, 0.0f};
  if (n < 3) {
    Set_Error("Centroid calculation needs 3 vertives as minimum");
    return;
  }
  if (!Holds_Points(vertices, n, false)) {
    Set_Error(Short_List_Message);
    return;
  }
  auto vertex = [&vertices](int i) {
    return Vector3{Coord_Major(vertices, 1, i), Coord_Major(vertices, 2, i), Coord_Major(vertices, 3, i)};
  };
  // Cramer's rule on m c = b; false when the determinant is too small.
  auto solve = [&centroid](const Matrix3& m, const Vector3& b) {
    // The limit on the determinant is absolute. For three points the rows are unit vectors and the
    // determinant is the sine of the angle between the two edges; for more points it grows with
    // the sixth power of the lengths. Four or more coplanar vertices have a vanishing determinant
    // and are refused.
    const float d = Determinant_3x3_R(m);
    if (std::fabs(d) <= 1.0e-4f) {
      Set_Error("Determinant is singular to calculate Centroid point");
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      Matrix3 mk = m;
      for (int i = 0; i < 3; ++i) mk[i][k] = b[i];
      centroid[k] = Determinant_3x3_R(mk) / d;
    }
    return true;
  };
  if (n == 3) {
    const Vector3 p1 = vertex(1), p2 = vertex(2), p3 = vertex(3);
    const Vector3 d2 = Minus(p2, p1), d3 = Minus(p3, p1);
    const Vector3 nn = Cross_Product(d2, d3);
    // Catches the first point coinciding with the second or third, before d2 and d3 are divided by
    // their lengths.
    if (QZTV_Math_General::Euclidean_Norm(3, d2) <= 1.0e-4f || QZTV_Math_General::Euclidean_Norm(3, d3) <= 1.0e-4f) {
      Set_Error("Check your points! Seems that two of them are equal");
      return;
    }
    // collinear points (or the second equal to the third) span no plane
    const float nlen = QZTV_Math_General::Euclidean_Norm(3, nn);
    if (nlen <= 1.0e-4f) {
      Set_Error("Imposible to define a Plane with the three given points ");
      return;
    }
    const Vector3 u{nn[0] / nlen, nn[1] / nlen, nn[2] / nlen};
    const float l2 = Length(d2), l3 = Length(d3);
    const Vector3 e2{d2[0] / l2, d2[1] / l2, d2[2] / l2};
    const Vector3 e3{d3[0] / l3, d3[1] / l3, d3[2] / l3};
    Vector3 m2, m3;
    for (int k = 0; k < 3; ++k) {
      m2[k] = p1[k] + d2[k] / 2.0f;
      m3[k] = p1[k] + d3[k] / 2.0f;
    }
    // The three equations are the plane of the points and the planes bisecting two edges at right
    // angles. For (0,0,0), (2,0,0) and (0,2,0) the bisectors pass through (1,0,0) and (0,1,0), so
    // the centroid is (1,1,0), while the barycenter is (2/3, 2/3, 0).
    const Matrix3 m{u, e2, e3};
    if (!solve(m, {Dot(u, p2), Dot(e2, m2), Dot(e3, m3)})) {
      centroid = {0.0f, 0.0f, 0.0f};
      return;
    }
    for (int k = 0; k < 3; ++k) barycenter[k] = (p1[k] + p2[k] + p3[k]) / 3.0f;
    return;
  }
  // Sums of the coordinates and of their products up to third order, gathered in one pass; the
  // equations for the sphere centre need nothing else from the vertices.
  float sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
  float sxxx = 0, syyy = 0, szzz = 0, sxyy = 0, sxzz = 0, sxxy = 0, syzz = 0, sxxz = 0, syyz = 0;
  for (int i = 1; i <= n; ++i) {
    const Vector3 p = vertex(i);
    const float x = p[0], y = p[1], z = p[2];
    sx += x;
    sy += y;
    sz += z;
    sxx += x * x;
    syy += y * y;
    szz += z * z;
    sxy += x * y;
    sxz += x * z;
    syz += y * z;
    sxxx += x * x * x;
    syyy += y * y * y;
    szzz += z * z * z;
    sxyy += x * y * y;
    sxzz += x * z * z;
    sxxy += x * x * y;
    syzz += y * z * z;
    sxxz += x * x * z;
    syyz += y * y * z;
  }
  const float fn = static_cast<float>(n);
  // Subtracting sx*sx/fn and its like turns the raw sums into sums about the mean. This eliminates
  // the sphere's radius from the unknowns and leaves three equations for the centre.
  const float cxx = sxx - sx * sx / fn, cxy = sxy - sx * sy / fn, cxz = sxz - sx * sz / fn;
  const float cyy = syy - sy * sy / fn, cyz = syz - sy * sz / fn, czz = szz - sz * sz / fn;
  const float q = sxx + syy + szz;
  // sums of x q, y q and z q
  const float sxq = sxxx + sxyy + sxzz, syq = sxxy + syyy + syzz, szq = sxxz + syyz + szzz;
  // With q the squared distance of a point from the origin, a sphere means q = 2 p . c + constant.
  // Least squares on that linear relation gives this right side, and the factor 2 is the reason
  // for the halving.
  const Vector3 b{(sxq - sx * q / fn) / 2.0f, (syq - sy * q / fn) / 2.0f, (szq - sz * q / fn) / 2.0f};
  const Matrix3 c{{{cxx, cxy, cxz}, {cxy, cyy, cyz}, {cxz, cyz, czz}}};
  if (!solve(c, b)) {
    centroid = {0.0f, 0.0f, 0.0f};
    return;
  }
  barycenter = {sx / fn, sy / fn, sz / fn};
}

void Get_Plane_Coefficients(const Vector3& p1, const Vector3& p2, const Vector3& p3, float& a, float& b, float& c,
                            float& d) {
  // The normal is (p2 - p1) x (p3 - p1) scaled to unit length, and the plane reads a x + b y + c z
  // + d = 0. The points must not be collinear, or there is no length to divide by. For (0,0,5),
  // (1,0,5) and (0,1,5) the result is 0, 0, 1, -5.
  const float nx = (p2[1] - p1[1]) * (p3[2] - p1[2]) - (p2[2] - p1[2]) * (p3[1] - p1[1]);
  const float ny = (p2[2] - p1[2]) * (p3[0] - p1[0]) - (p2[0] - p1[0]) * (p3[2] - p1[2]);
  const float nz = (p2[0] - p1[0]) * (p3[1] - p1[1]) - (p2[1] - p1[1]) * (p3[0] - p1[0]);
  const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  a = nx / len;
  b = ny / len;
  c = nz / len;
  d = -(a * p2[0] + b * p2[1] + c * p2[2]);
}

// =======================================================================================
// Small integer linear systems
// =======================================================================================
namespace {

// Entry values of every solver: everything 0 with factor 1 and no dependence.
template <std::size_t N>
void Clear_Solution(std::array<float, N>& x0, std::array<float, N>& coef, std::array<int, N>& ip) {
  // The solvers describe unknown k as x_k = x0[k] + coef[k] * x_ip[k], with ip counted from 1. An
  // unknown whose ip is its own number is free, and ip = 0 with coef = 0 means a fixed value.
  // After an error the entry values, ip = 0 with coef = 1, can still be in place.
  Init_Err_Math3D();
  x0.fill(0.0f);
  coef.fill(1.0f);
  ip.fill(0);
}

// One equation a . x = t in n = 2 or 3 variables, on outputs holding their entry values.
void One_Equation(const int* a, int n, float t, float* x0, float* coef, int* ip) {
  int nz[3], cnt = 0;
  for (int k = 0; k < n; ++k)
    if (a[k] != 0) nz[cnt++] = k;
  // With three non-zero coefficients one unknown would depend on two others, which a single ip per
  // unknown cannot express, so the case is reported as an error.
  if (cnt == 3) {
    Set_Error("Inconsistent case ax+by+cz=t (1x3)");
    return;
  }
  // All coefficients are zero, so the equation reads 0 = t: every unknown is free if t is within
  // the tolerance, otherwise there is no solution.
  if (cnt == 0) {
    if (std::fabs(t) < Math3D_Tolerance) {
      for (int k = 0; k < n; ++k) ip[k] = k + 1;
    } else {
      Set_Error(n == 2 ? "Inconsistent solution (1x2)" : "Inconsistent solution (1 x 3)");
    }
    return;
  }
  for (int k = 0; k < n; ++k) ip[k] = k + 1;
  if (cnt == 1) {
    const int k = nz[0];
    x0[k] = t / static_cast<float>(a[k]);
    coef[k] = 0.0f;
    ip[k] = 0;
    return;
  }
  // The second unknown present is expressed through the first, which stays free. For 2x + 4y = 6
  // this stores x0[1] = 1.5, coef[1] = -0.5 and ip[1] = 1, that is y = 1.5 - 0.5x. A third unknown
  // that does not occur keeps its own number and is free.
  const int j = nz[0], k = nz[1];
  x0[k] = t / static_cast<float>(a[k]);
  coef[k] = -static_cast<float>(a[j]) / static_cast<float>(a[k]);
  ip[k] = j + 1;
}

bool Zero_Row(const std::array<int, 3>& r) { return r[0] == 0 && r[1] == 0 && r[2] == 0; }

}  // namespace

void Solve_Integer_System_1x2(const std::array<int, 2>& a, float t, std::array<float, 2>& x0,
                              std::array<float, 2>& coef, std::array<int, 2>& ip) {
  Clear_Solution(x0, coef, ip);
  One_Equation(a.data(), 2, t, x0.data(), coef.data(), ip.data());
}

void Solve_Integer_System_1x3(const std::array<int, 3>& a, float t, std::array<float, 3>& x0,
                              std::array<float, 3>& coef, std::array<int, 3>& ip) {
  Clear_Solution(x0, coef, ip);
  One_Equation(a.data(), 3, t, x0.data(), coef.data(), ip.data());
}

void Solve_Integer_System_2x2(const std::array<std::array<int, 2>, 2>& a, const std::array<float, 2>& t,
                              std::array<float, 2>& x0, std::array<float, 2>& coef, std::array<int, 2>& ip) {
  Clear_Solution(x0, coef, ip);
  // Computed in integers, so the comparison with 0 is exact; the products must fit in an int.
  // Beyond this point a zero determinant means the rows are proportional or at least one of them
  // is zero.
  const int det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  if (det != 0) {
    const float fd = static_cast<float>(det);
    x0[0] = (static_cast<float>(a[1][1]) * t[0] - static_cast<float>(a[0][1]) * t[1]) / fd;
    x0[1] = (static_cast<float>(a[0][0]) * t[1] - static_cast<float>(a[1][0]) * t[0]) / fd;
    coef = {0.0f, 0.0f};
    return;
  }
  const bool zero0 = a[0][0] == 0 && a[0][1] == 0, zero1 = a[1][0] == 0 && a[1][1] == 0;
  if (zero0 && zero1) {
    if (std::fabs(t[0]) <= Math3D_Tolerance && std::fabs(t[1]) <= Math3D_Tolerance)
      ip = {1, 2};
    else
      Set_Error("Inconsistent solution (2x2)");
    return;
  }
  const int row = zero0 ? 1 : 0;
  One_Equation(a[std::size_t(row)].data(), 2, t[std::size_t(row)], x0.data(), coef.data(), ip.data());
}

void Solve_Integer_System_2x3(const std::array<std::array<int, 3>, 2>& a, const std::array<float, 2>& t,
                              std::array<float, 3>& x0, std::array<float, 3>& coef, std::array<int, 3>& ip) {
  Clear_Solution(x0, coef, ip);
  const auto& r1 = a[0];
  const auto& r2 = a[1];
  if (Zero_Row(r1) && Zero_Row(r2)) {
    if (std::fabs(t[0]) <= Math3D_Tolerance && std::fabs(t[1]) <= Math3D_Tolerance)
      ip = {1, 2, 3};
    else
      Set_Error("Inconsistent solution in (2x3)");
    return;
  }
  auto has_zero = [](const std::array<int, 3>& r) { return r[0] == 0 || r[1] == 0 || r[2] == 0; };
  if (!has_zero(r1) && !has_zero(r2)) {
    Set_Error("Inconsistent case ax+by+cz=t (1x3)");
    return;
  }
  // The cross product of the coefficient rows is the direction of the line both planes share. It
  // vanishes when the rows are parallel or one is zero, and the system then reduces to a single
  // equation.
  const Vec3<int> d = Cross_Product(r1, r2);
  if (d[0] == 0 && d[1] == 0 && d[2] == 0) {
    const int row = Zero_Row(r1) ? 1 : 0;
    One_Equation(a[std::size_t(row)].data(), 3, t[std::size_t(row)], x0.data(), coef.data(), ip.data());
    return;
  }
  // a line of direction d, parametrised by its first variable with a non-zero component
  const int f = d[0] != 0 ? 0 : (d[1] != 0 ? 1 : 2);
  // j and k are the two unknowns other than f, in ascending order. det2 equals d[f] up to its
  // sign, so the choice of a non-zero d[f] also makes the divisions below possible.
  const int j = f == 0 ? 1 : 0;
  const int k = f == 2 ? 1 : 2;
  const float det2 = static_cast<float>(r1[j] * r2[k] - r1[k] * r2[j]);
  float p[3] = {0.0f, 0.0f, 0.0f};
  // Cramer's rule for the point of the line where unknown f is 0. For x + y = 3 and y + z = 5 the
  // direction is (1, -1, 1) and the point is (0, 3, 2), which gives y = 3 - x and z = 2 + x.
  p[j] = (t[0] * static_cast<float>(r2[k]) - t[1] * static_cast<float>(r1[k])) / det2;
  p[k] = (static_cast<float>(r1[j]) * t[1] - static_cast<float>(r2[j]) * t[0]) / det2;
  ip[std::size_t(f)] = f + 1;
  for (int q : {j, k}) {
    x0[std::size_t(q)] = p[q];
    // A zero component of the direction means this unknown is constant along the line, so it gets
    // a fixed value instead of a dependence on f.
    if (d[q] != 0) {
      coef[std::size_t(q)] = static_cast<float>(d[q]) / static_cast<float>(d[f]);
      ip[std::size_t(q)] = f + 1;
    } else {
      coef[std::size_t(q)] = 0.0f;
      ip[std::size_t(q)] = 0;
    }
  }
}

void Solve_Integer_System_3x3(const Mat3<int>& a, const std::array<float, 3>& t, std::array<float, 3>& x0,
                              std::array<float, 3>& coef, std::array<int, 3>& ip) {
  Clear_Solution(x0, coef, ip);
  // The exact integer determinant separates the regular case, solved by Cramer's rule below, from
  // the systems with dependent rows. The float determinants serve for the numerators alone.
  const int det = Determinant_3x3_I(a);
  if (det != 0) {
    Matrix3 af;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) af[i][j] = static_cast<float>(a[i][j]);
    for (int k = 0; k < 3; ++k) {
      Matrix3 ak = af;
      for (int i = 0; i < 3; ++i) ak[i][k] = t[std::size_t(i)];
      x0[std::size_t(k)] = Determinant_3x3_R(ak) / static_cast<float>(det);
    }
    coef = {0.0f, 0.0f, 0.0f};
    return;
  }
  // Merging changes rows and right sides, so it works on copies.
  std::array<std::array<int, 3>, 3> r = a;
  std::array<float, 3> tt = t;
  int zero_rows = 0;
  for (const auto& row : r) zero_rows += Zero_Row(row) ? 1 : 0;
  if (zero_rows == 3) {
    if (std::fabs(t[0]) < Math3D_Tolerance && std::fabs(t[1]) < Math3D_Tolerance && std::fabs(t[2]) < Math3D_Tolerance)
      ip = {1, 2, 3};
    else
      Set_Error("Inconsistent system (3 x 3)");
    return;
  }
  if (zero_rows == 2) {
    for (int i = 0; i < 3; ++i)
      if (!Zero_Row(r[std::size_t(i)])) {
        One_Equation(r[std::size_t(i)].data(), 3, tt[std::size_t(i)], x0.data(), coef.data(), ip.data());
        return;
      }
  }
  if (zero_rows == 1) {
    // Packs the two non-zero rows with their right sides, keeping their order. The two-row solver
    // resets the outputs and the error state itself.
    std::array<std::array<int, 3>, 2> r2{};
    std::array<float, 2> t2{};
    int m = 0;
    for (int i = 0; i < 3; ++i)
      if (!Zero_Row(r[std::size_t(i)])) {
        r2[std::size_t(m)] = r[std::size_t(i)];
        t2[std::size_t(m)] = tt[std::size_t(i)];
        ++m;
      }
    Solve_Integer_System_2x3(r2, t2, x0, coef, ip);
    return;
  }
  // Merge rows that are non-zero integer multiples of one another: the row with the larger
  // entries takes the other's coefficients and right side (the earlier row on a tie).
  auto multiple_of = [](const std::array<int, 3>& big, const std::array<int, 3>& small, int m) {
    return big[0] == m * small[0] && big[1] == m * small[1] && big[2] == m * small[2];
  };
  constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pq : pairs) {
    auto& rp = r[std::size_t(pq[0])];
    auto& rq = r[std::size_t(pq[1])];
    // Looks for a column where the entry of smaller magnitude is non-zero, to obtain a trial
    // factor; columns with a zero there cannot give one and are passed over.
    for (int j = 0; j < 3; ++j) {
      const int va = rp[std::size_t(j)], vb = rq[std::size_t(j)];
      if (std::abs(va) > std::abs(vb)) {
        if (vb == 0) continue;
        // Integer division truncates, so m is a candidate and multiple_of must confirm it in all
        // three columns. The rows (2,4,0) and (1,2,0) give m = 2, and the first becomes (1,2,0)
        // with the second's right side. Negative factors count as well.
        const int m = va / vb;
        if (m != 0 && multiple_of(rp, rq, m)) {
          rp = rq;
          tt[std::size_t(pq[0])] = tt[std::size_t(pq[1])];
          break;
        }
      } else {
        if (va == 0) continue;
        const int m = vb / va;
        if (m != 0 && multiple_of(rq, rp, m)) {
          rq = rp;
          tt[std::size_t(pq[1])] = tt[std::size_t(pq[0])];
          break;
        }
      }
    }
  }
  // The comparisons rely on the merging above having made such multiples identical. Three equal
  // rows are one equation; when the first two agree, the third supplies the second equation. A
  // third row equal to one of two different rows falls into the last branch, which passes on the
  // first two.
  if (r[0] == r[1] && r[1] == r[2]) {
    One_Equation(r[0].data(), 3, tt[0], x0.data(), coef.data(), ip.data());
  } else if (r[0] == r[1]) {
    Solve_Integer_System_2x3({r[1], r[2]}, {tt[1], tt[2]}, x0, coef, ip);
  } else {
    Solve_Integer_System_2x3({r[0], r[1]}, {tt[0], tt[1]}, x0, coef, ip);
  }
}

// =======================================================================================
// Weighted least-squares plane
// =======================================================================================

std::array<float, 3> Plane_Fit_Seeds{32007780.0f, 23717810.0f, 52636368.0f};

namespace {

// Additive generator on three floats with results from 0 to below 1e8. The state is shared and
// persists between calls, so the plane sigmas depend on what was drawn before; resetting
// Plane_Fit_Seeds repeats a run. From the initial seeds the first value is about 8.36 million.
float Next_Plane_Random() {
  auto& s = Plane_Fit_Seeds;
  float t = (s[0] + s[1]) + s[2];
  if (s[1] < 5.0e7f) t = 1357.0f + t;
  // The sum of three values below 1e8 can approach 3e8, so two conditional subtractions are needed
  // to come back below 1e8.
  if (t >= 1.0e8f) t = t - 1.0e8f;
  if (t >= 1.0e8f) t = t - 1.0e8f;
  s = {s[1], s[2], t};
  return t;
}

// The plane u . x = h with unit normal u; h is the signed distance from the origin along u.
// Negating both members describes the same plane.
struct Plane_Fit {
  Vector3 u{};
  float h = 0.0f;
};

// Plane through three points: normal along (P2 - P1) x (P3 - P1).
Plane_Fit Fit_Three(const std::vector<Vector3>& p) {
  const Vector3& a = p[0];
  const Vector3& b = p[1];
  const Vector3& c = p[2];
  const Vector3 nn{a[1] * (b[2] - c[2]) + b[1] * (c[2] - a[2]) + c[1] * (a[2] - b[2]),
                   a[2] * (b[0] - c[0]) + b[2] * (c[0] - a[0]) + c[2] * (a[0] - b[0]),
                   a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1])};
  const float len = Length(nn);
  Plane_Fit f;
  f.u = {nn[0] / len, nn[1] / len, nn[2] / len};
  // The determinant of the three points as rows is a . (b x c), which equals a . nn, so dividing
  // by the length gives the distance along the unit normal. The points must not be collinear.
  f.h = First_Column_Determinant(Matrix3{a, b, c}) / len;
  return f;
}

// Normal of the smallest eigenvalue of the scatter matrix S, oriented by the cross product
// of the second and first rows of S - lambda I.  Returns false when no real root exists.
bool Starting_Normal(const Matrix3& s, Vector3& v) {
  const float tol = Math3D_Tolerance;
  const float m = std::numeric_limits<float>::min();
  const float sxx = s[0][0], sxy = s[0][1], sxz = s[0][2], syy = s[1][1], syz = s[1][2], szz = s[2][2];
  // A row of zeros means the points do not vary along that axis, so the axis itself is the normal.
  // Returning it here also keeps the cross products below from being formed with an empty row.
  if (std::fabs(sxx) <= m && std::fabs(sxy) <= m && std::fabs(sxz) <= m) {
    v = {1.0f, 0.0f, 0.0f};
    return true;
  }
  if (std::fabs(sxy) <= m && std::fabs(syy) <= m && std::fabs(syz) <= m) {
    v = {0.0f, 1.0f, 0.0f};
    return true;
  }
  if (std::fabs(sxz) <= m && std::fabs(syz) <= m && std::fabs(szz) <= m) {
    v = {0.0f, 0.0f, 1.0f};
    return true;
  }
  const float tr = sxx + syy + szz;
  const float mi = sxx * syy + sxx * szz + syy * szz - sxy * sxy - sxz * sxz - syz * syz;
  const float dt = First_Column_Determinant(s);
  float lambda = 0.0f;
  // A determinant below the tolerance is treated as an exactly flat set of points: lambda stays 0
  // and the rows of s itself determine the normal.
  if (std::fabs(dt) >= tol) {
    const float disc = mi * mi - 4.0f * tr * dt;
    if (disc < 0.0f) return false;
    // Start value from the characteristic polynomial without its cubic term, taking the smaller
    // root. For eigenvalues 4, 4 and 0.1 it gives about 0.1001, close to the 0.1 sought.
    lambda = (mi - std::sqrt(disc)) / (2.0f * tr);
    // Newton steps on the characteristic polynomial; single precision may never bring |p|
    // under the tolerance for large scatter sums, so the steps are bounded.
    constexpr int max_steps = 100;
    for (int step = 1; step <= max_steps; ++step) {
      const float p = lambda * lambda * lambda - tr * lambda * lambda + mi * lambda - dt;
      const float dp = 3.0f * lambda * lambda - 2.0f * tr * lambda + mi;
      // Recorded before the update, so one more Newton step is taken after the polynomial has come
      // within the tolerance. A zero derivative ends the loop before the division.
      const bool last = std::fabs(p) <= tol;
      if (dp == 0.0f) break;
      lambda = lambda - p / dp;
      if (last) break;
    }
  }
  const Vector3 r1{sxx - lambda, sxy, sxz}, r2{sxy, syy - lambda, syz}, r3{sxz, syz, szz - lambda};
  v = Cross_Product(r2, r1);
  float len = Length(v);
  if (len == 0.0f) {
    // the first two rows are parallel: take the third row with the better of them
    const Vector3 a = Cross_Product(r3, r1), b = Cross_Product(r3, r2);
    v = Length(a) >= Length(b) ? a : b;
    len = Length(v);
  }
  for (float& x : v) x /= len;
  return true;
}

// Weighted plane through four or more points; false when the scatter has no real root.
bool Fit_Many(const std::vector<Vector3>& p, const std::vector<Vector3>& e, Plane_Fit& fit) {
  // Starts from the normal of the unweighted scatter and refines it by inverse iteration. The
  // weights depend on the current normal, so weights, weighted scatter and normal are recomputed
  // in each step until the normal settles.
  const int n = static_cast<int>(p.size());
  const float fn = static_cast<float>(n);
  const float tol = Math3D_Tolerance;
  Vector3 c{0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 3; ++k) {
    float s = 0.0f;
    for (const auto& q : p) s += q[k];
    c[k] = s / fn;
  }
  Init_Err_Math3D();
  Matrix3 s{};
  for (const auto& q : p) {
    const Vector3 d = Minus(q, c);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] += d[i] * d[j];
  }
  Vector3 v;
  if (!Starting_Normal(s, v)) {
    Set_Error("Error in Get_Plane_From_Points Procedure!");
    return false;
  }
  std::vector<float> w(static_cast<std::size_t>(n));
  Vector3 vn = v;
  Vector3 g{};
  float wsum = 0.0f;
  for (int step = 1; step <= 201; ++step) {
    float mean = 0.0f;
    for (int i = 0; i < n; ++i) {
      const Vector3& ei = e[std::size_t(i)];
      // The weight is the inverse square of the point's error along the current normal; errors
      // within the plane do not matter. Each point needs a non-zero sigma in some direction that
      // the normal has a component in, as the sum is divided by.
      const float a = ei[0] * v[0], b = ei[1] * v[1], cc = ei[2] * v[2];
      w[std::size_t(i)] = 1.0f / (a * a + b * b + cc * cc);
      mean += w[std::size_t(i)];
    }
    // Scaling the weights to a mean of 1 removes the units of the sigmas, so the determinant test
    // below does not depend on them. Errors of 0.01 and 0.02 along the normal give 10000 and 2500,
    // hence 1.6 and 0.4.
    mean = mean / fn;
    for (float& x : w) x = x / mean;
    wsum = 0.0f;
    g = {0.0f, 0.0f, 0.0f};
    Matrix3 sw{};
    for (int i = 0; i < n; ++i) {
      const float wi = w[std::size_t(i)];
      const Vector3& q = p[std::size_t(i)];
      wsum += wi;
      for (int k = 0; k < 3; ++k) g[k] += wi * q[k];
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) sw[a][b] += wi * q[a] * q[b];
    }
    // Turns the sums about the origin into the weighted scatter about the weighted centroid g /
    // wsum.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) sw[a][b] -= g[a] * g[b] / wsum;
    const Matrix3 cof = Cofactors(sw);
    const float det = sw[0][0] * cof[0][0] + sw[0][1] * cof[0][1] + sw[0][2] * cof[0][2];
    // A nearly singular scatter means the points already lie in a plane to working accuracy. The
    // current normal is kept, with the unweighted centroid for h, and the inverse is not formed.
    if (std::fabs(det) <= 0.1f * tol) {
      fit.u = v;
      fit.h = Dot(v, c);
      return true;
    }
    // the inverse itself (adjugate over the determinant), then its product with v
    Matrix3 inv;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) inv[a][b] = cof[b][a] / det;
    // Multiplying by the inverse enlarges most the part of v along the eigenvector of the smallest
    // eigenvalue, the direction in which the points scatter least. Repetition with normalisation
    // makes that part dominate.
    for (int a = 0; a < 3; ++a) vn[a] = inv[a][0] * v[0] + inv[a][1] * v[1] + inv[a][2] * v[2];
    // Sw is positive semi-definite, so v' keeps the side of v; a nearly singular Sw can
    // come out with a determinant of the wrong sign through rounding alone.
    const float len = Dot(vn, v) < 0.0f ? -Length(vn) : Length(vn);
    for (float& x : vn) x /= len;
    bool settled = true;
    // Absolute values are compared, so a mere change of sign counts as settled. The negated form
    // of the test makes a NaN component count as not settled.
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(std::fabs(vn[k]) - std::fabs(v[k])) < tol)) settled = false;
    if (settled) break;
    v = vn;
  }
  // Also reached when the step limit runs out, in which case the last normal is returned without
  // an error. h puts the plane through the weighted centroid of the last step.
  fit.u = vn;
  fit.h = Dot(vn, Vector3{g[0] / wsum, g[1] / wsum, g[2] / wsum});
  return true;
}

bool Fit_Plane(const std::vector<Vector3>& p, const std::vector<Vector3>& e, Plane_Fit& fit) {
  // Three points fix the plane exactly, so their sigmas play no part in the fit itself, though
  // they still scale the shifts in Get_Plane_From_Points.
  if (p.size() == 3) {
    fit = Fit_Three(p);
    return true;
  }
  return Fit_Many(p, e, fit);
}

}  // namespace

void Get_Plane_From_Points(int n, const platform::Array2<float>& points, const platform::Array2<float>& sigmas,
                           std::array<float, 4>& plane, std::array<float, 4>* plane_sigma, std::string_view type,
                           const Matrix3* m) {
  // Fits the plane once, then estimates its sigmas by refitting 200 times with slightly shifted
  // points and measuring how each coefficient responds. The plane is stored after all refits have
  // succeeded, so any error leaves zeros in both outputs.
  Init_Err_Math3D();
  plane = {0.0f, 0.0f, 0.0f, 0.0f};
  if (plane_sigma) *plane_sigma = {0.0f, 0.0f, 0.0f, 0.0f};
  if (n <= 2) {
    Set_Error("The number of Points is less than 3!");
    return;
  }
  // The first character that is not a blank decides: F or f means fractional coordinates and
  // requires m, while anything else, including an empty type, takes the coordinates as orthogonal.
  const std::size_t first = type.find_first_not_of(' ');
  const char kind = first == std::string_view::npos ? ' ' : type[first];
  const bool fractional = kind == 'F' || kind == 'f';
  if (fractional && !m) {
    Set_Error("You need pass the Metric array to convert Fractional to Orthogonal coordinates!");
    return;
  }
  if (!Holds_Points(points, n, true) || !Holds_Points(sigmas, n, true)) {
    Set_Error(Short_List_Message);
    return;
  }
  std::vector<Vector3> p(static_cast<std::size_t>(n)), e(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    Vector3 pi, ei;
    for (int k = 1; k <= 3; ++k) {
      pi[k - 1] = Point_Major(points, i, k);
      ei[k - 1] = Point_Major(sigmas, i, k);
    }
    if (fractional) {
      for (int r = 0; r < 3; ++r) {
        p[std::size_t(i - 1)][r] = (*m)[r][0] * pi[0] + (*m)[r][1] * pi[1] + (*m)[r][2] * pi[2];
        e[std::size_t(i - 1)][r] = (*m)[r][0] * ei[0] + (*m)[r][1] * ei[1] + (*m)[r][2] * ei[2];
      }
    } else {
      p[std::size_t(i - 1)] = pi;
      e[std::size_t(i - 1)] = ei;
    }
  }
  // Each trial shifts the original coordinates, not those of the trial before, so the shifts do
  // not add up to a random walk.
  const std::vector<Vector3> p0 = p;
  Plane_Fit ref;
  if (!Fit_Plane(p, e, ref)) return;
  const float tol = Math3D_Tolerance;
  std::array<float, 4> sums{0.0f, 0.0f, 0.0f, 0.0f};
  for (int k = 1; k <= 200; ++k) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < 3; ++j) {
        // A draw from the upper half of the generator's range shifts the coordinate up, one from
        // the lower half shifts it down. The shift is a thousandth of the sigma, small enough for
        // a nearly linear response. A complete run takes 600 n draws, 2400 for four points.
        const float r = Next_Plane_Random();
        const float shift = 0.001f * e[std::size_t(i)][j];
        p[std::size_t(i)][j] = r >= 5.0e7f ? p0[std::size_t(i)][j] + shift : p0[std::size_t(i)][j] - shift;
      }
    Plane_Fit fk;
    if (!Fit_Plane(p, e, fk)) return;
    // The responses are compared component by component, so every fit must share the
    // reference's orientation (an axis shortcut and the general formula can disagree).
    if (Dot(fk.u, ref.u) < 0.0f) {
      for (float& x : fk.u) x = -x;
      fk.h = -fk.h;
    }
    const float dq[4] = {fk.u[0] - ref.u[0], fk.u[1] - ref.u[1], fk.u[2] - ref.u[2], fk.h - ref.h};
    // Responses of at most a tenth of the tolerance are treated as rounding noise and left out of
    // the sums.
    for (int q = 0; q < 4; ++q)
      if (std::fabs(dq[q]) > 0.1f * tol) sums[std::size_t(q)] += dq[q] * dq[q];
  }
  // The sign of h is reversed so that the result reads a x + b y + c z + d = 0, as in
  // Get_Plane_Coefficients.
  plane = {ref.u[0], ref.u[1], ref.u[2], -ref.h};
  // The factor is 1000 / sqrt(200): the root mean square response over 200 trials, divided by the
  // shift factor 0.001. A counted response of 1e-5 in each trial sums to 2e-8 and gives a sigma of
  // 0.01. Sums up to 1e-8, which would mean sigmas of up to about 0.0071, are returned as 0.
  if (plane_sigma)
    for (int q = 0; q < 4; ++q)
      (*plane_sigma)[std::size_t(q)] = sums[std::size_t(q)] > 1.0e-8f ? 70.71067810058594f * std::sqrt(sums[std::size_t(q)]) : 0.0f;
}

}  // namespace QZTV_Math_3D

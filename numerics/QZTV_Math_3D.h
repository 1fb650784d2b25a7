// Linear algebra of three-dimensional space for the crystallographic library: products,
// determinants, inverses, rotations and the diagonalisation of symmetric 3 x 3 matrices;
// coordinate conversions; point sets, planes and polyhedra; small integer linear systems
// (the fixed points of symmetry operations); and the weighted least-squares plane.
//
// Matrices are m[row][col] from 0.  Point lists are platform::Array2 indexed from their
// lower bounds: "point-major" (point, coordinate) or "coordinate-major" (coordinate, point).
#pragma once

#include "platform/array.h"

#include <array>
#include <complex>
#include <concepts>
#include <string>
#include <string_view>

namespace QZTV_Math_3D {

template <class T>
using Vec3 = std::array<T, 3>;
template <class T>
using Mat3 = std::array<std::array<T, 3>, 3>;
using Vector3 = Vec3<float>;
using Matrix3 = Mat3<float>;

// ---- Module state ----

// Zero threshold of the coordinate conversions, plane routines and integer systems.
inline constexpr float Math3D_Tolerance_Default = 1.0e-5f;
extern float Math3D_Tolerance;

// Error state: a failing routine sets the flag and the message (at most 150 characters)
// and returns normally.  The routines that can fail clear it on entry.
inline constexpr int Error_Message_Length = 150;
extern bool Math3D_Error_Flag;
extern std::string Math3D_Error_Message;

void Set_Eps_Math3D(float value);
void Reset_Eps_Math3D();
void Init_Err_Math3D();

// ---- Products ----

template <class T>
concept Math3D_Element = std::same_as<T, int> || std::same_as<T, float> || std::same_as<T, double> ||
                         std::same_as<T, std::complex<float>> || std::same_as<T, std::complex<double>>;

// u x v (complex members use ordinary products, no conjugation).
template <Math3D_Element T>
Vec3<T> Cross_Product(const Vec3<T>& u, const Vec3<T>& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// M[i][j] = u[i] v[j].
template <Math3D_Element T>
Mat3<T> Tensor_Product(const Vec3<T>& u, const Vec3<T>& v) {
  Mat3<T> m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = u[i] * v[j];
  return m;
}

// Rows (0, v3, -v2), (-v3, 0, v1), (v2, -v1, 0): M w = w x v.
template <Math3D_Element T>
Mat3<T> Skew_Symmetric_Matrix(const Vec3<T>& v) {
  const T zero{};
  return {{{zero, v[2], -v[1]}, {-v[2], zero, v[0]}, {v[1], -v[0], zero}}};
}

// a . (b x c)
int Triple_Product_I(const Vec3<int>& a, const Vec3<int>& b, const Vec3<int>& c);
float Triple_Product_R(const Vector3& a, const Vector3& b, const Vector3& c);

// Determinants, expanded along the first column.
int Determinant_3x3_I(const Mat3<int>& m);
float Determinant_3x3_R(const Matrix3& m);

// Inverse, or the zero matrix when |det| is not above the smallest normal number.
Mat3<double> Inverse_3x3(const Mat3<double>& m);
Matrix3 Inverse_3x3(const Matrix3& m);

// B = A^-1 with singular = 0; |det| < 1e-20 gives singular = 1, the error state
// "Singular Matrix: inversion imposible" and the undivided adjugate in B.
void Invert_Matrix_3x3(const Matrix3& a, Matrix3& b, int& singular);

// Active right-handed rotations by an angle in degrees.
Vector3 Rotate_About_X(const Vector3& v, float angle);
Vector3 Rotate_About_Y(const Vector3& v, float angle);
Vector3 Rotate_About_Z(const Vector3& v, float angle);

// |M v|
float Matrix_Vector_Modulus(const Matrix3& m, const Vector3& v);

// Cyclic Jacobi diagonalisation of the symmetric matrix whose upper triangle is that of a:
// e[j] is the eigenvalue whose eigenvector is column j of v (not sorted).
void Jacobi_Diagonalize_3x3(const Matrix3& a, Vector3& e, Matrix3& v);

// ---- Coordinate conversions (angles in radians, or degrees when unit starts with D/d) ----

void Get_Cartesian_From_Cylindrical(float r, float phi, float z, Vector3& xyz, std::string_view unit = {});
void Get_Cartesian_From_Cylindrical(double r, double phi, double z, Vec3<double>& xyz, std::string_view unit = {});
void Get_Cylindrical_From_Cartesian(const Vector3& xyz, float& r, float& phi, float& z, std::string_view unit = {});
void Get_Cylindrical_From_Cartesian(const Vec3<double>& xyz, double& r, double& phi, double& z,
                                    std::string_view unit = {});
void Get_Cartesian_From_Spherical(float r, float theta, float phi, Vector3& xyz, std::string_view unit = {});
void Get_Cartesian_From_Spherical(double r, double theta, double phi, Vec3<double>& xyz, std::string_view unit = {});
void Get_Spherical_From_Cartesian(const Vector3& xyz, float& r, float& theta, float& phi, std::string_view unit = {});
void Get_Spherical_From_Cartesian(const Vec3<double>& xyz, double& r, double& theta, double& phi,
                                  std::string_view unit = {});

// ---- Point sets, planes and polyhedra ----

// Barycentre of the first n points (point-major) and the mean absolute standard deviation of
// each coordinate.
void Get_Barycenter(int n, const platform::Array2<float>& points, Vector3& barycenter,
                    const platform::Array2<float>* sigma = nullptr, Vector3* sigma_barycenter = nullptr);

// Volume of the convex polyhedron of the first n vertices (coordinate-major) about a point
// inside it.
float Polyhedron_Volume(int n, const platform::Array2<float>& vertices, const Vector3& centre);

// Point equidistant from the vertices (circumcentre of three, least-squares sphere centre of
// more) and the barycentre; vertices coordinate-major.
void Get_Centroid_Point(int n, const platform::Array2<float>& vertices, Vector3& centroid, Vector3& barycenter);

// Plane a x + b y + c z + d = 0 through three points, (a, b, c) a unit normal.
void Get_Plane_Coefficients(const Vector3& p1, const Vector3& p2, const Vector3& p3, float& a, float& b, float& c,
                            float& d);

// ---- Small integer linear systems A x = t ----
// Each variable is x0[k] + coef[k] * x_ip[k]; ip[k] = 0 for a fixed variable (coef 0), and
// a free variable j has ip[j] = j, x0[j] = 0, coef[j] = 1 (indices counted from 1).

void Solve_Integer_System_1x2(const std::array<int, 2>& a, float t, std::array<float, 2>& x0,
                              std::array<float, 2>& coef, std::array<int, 2>& ip);
void Solve_Integer_System_1x3(const std::array<int, 3>& a, float t, std::array<float, 3>& x0,
                              std::array<float, 3>& coef, std::array<int, 3>& ip);
void Solve_Integer_System_2x2(const std::array<std::array<int, 2>, 2>& a, const std::array<float, 2>& t,
                              std::array<float, 2>& x0, std::array<float, 2>& coef, std::array<int, 2>& ip);
void Solve_Integer_System_2x3(const std::array<std::array<int, 3>, 2>& a, const std::array<float, 2>& t,
                              std::array<float, 3>& x0, std::array<float, 3>& coef, std::array<int, 3>& ip);
void Solve_Integer_System_3x3(const Mat3<int>& a, const std::array<float, 3>& t, std::array<float, 3>& x0,
                              std::array<float, 3>& coef, std::array<int, 3>& ip);

// ---- Weighted least-squares plane ----

// Last three values of the perturbation generator of Get_Plane_From_Points, oldest first.
extern std::array<float, 3> Plane_Fit_Seeds;

// Plane (a, b, c, d) through the first n points (point-major) weighted by their standard
// deviations along the normal, with the standard deviations of the coefficients.  With a
// type starting with F/f the points are fractional and m (Cartesian = m * fractional) is
// required.
void Get_Plane_From_Points(int n, const platform::Array2<float>& points, const platform::Array2<float>& sigmas,
                           std::array<float, 4>& plane, std::array<float, 4>* plane_sigma = nullptr,
                           std::string_view type = {}, const Matrix3* m = nullptr);

}  // namespace QZTV_Math_3D

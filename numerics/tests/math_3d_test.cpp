// Three-dimensional geometry: products, inverses, the Jacobi diagonalisation, coordinate
// conversions, volumes of simple solids, integer systems and the least-squares plane.
#include "numerics/QZTV_Math_3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace math_3d_test {

using namespace QZTV_Math_3D;

namespace {
// Kept in double so that the degree conversions in the round trips can hold 1e-10; the float tests
// narrow it at the point of comparison.
const double kPi = std::acos(-1.0);

// The first index is the coordinate 1..3 and the second the point number, both counted from 1. The
// volume and centroid tests pass this layout. With exactly three points the array is 3 x 3 either
// way, so mixing it up with Point_Major would transpose the data without any size mismatch.
platform::Array2<float> Coordinate_Major(const std::vector<Vector3>& pts) {
  platform::Array2<float> a(1, 3, 1, int(pts.size()));
  for (int i = 0; i < int(pts.size()); ++i)
    for (int k = 0; k < 3; ++k) a(k + 1, i + 1) = pts[std::size_t(i)][k];
  return a;
}

// The transposed layout, one row per point, as the barycenter and plane tests pass it. The
// deviation arrays must have this same shape.
platform::Array2<float> Point_Major(const std::vector<Vector3>& pts) {
  platform::Array2<float> a(1, int(pts.size()), 1, 3);
  for (int i = 0; i < int(pts.size()); ++i)
    for (int k = 0; k < 3; ++k) a(i + 1, k + 1) = pts[std::size_t(i)][k];
  return a;
}

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
  // The empty braces matter: the innermost loop only adds to c, so every element has to start at
  // zero.
  Matrix3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

// The tolerance is absolute and applies to each component, so it has to be widened for larger
// values or for results that come out of a linear solve.
void Expect_Vector(const Vector3& got, const Vector3& want, float tol = 1e-6f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << "component " << k;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Products, determinants, inverses
// ---------------------------------------------------------------------------------------

TEST(Products, CrossTripleTensorSkew) {
  // Parallel vectors give an exact zero in integers: the first component is 2*6 - 3*4 = 0.
  EXPECT_EQ(Cross_Product(Vec3<int>{1, 2, 3}, Vec3<int>{2, 4, 6}), (Vec3<int>{0, 0, 0}));
  EXPECT_EQ(Cross_Product(Vec3<int>{1, 0, 0}, Vec3<int>{0, 1, 0}), (Vec3<int>{0, 0, 1}));
  using cf = std::complex<float>;
  const cf i(0, 1);
  // The complex product is not conjugated: the z component is i*i = -1, whereas conjugating one
  // factor would give +1.
  EXPECT_EQ(Cross_Product(Vec3<cf>{i, 0.0f, 0.0f}, Vec3<cf>{0.0f, i, 0.0f}), (Vec3<cf>{0.0f, 0.0f, -1.0f}));
  using cd = std::complex<double>;
  EXPECT_EQ(Cross_Product(Vec3<cd>{cd(0, 1), 0.0, 0.0}, Vec3<cd>{0.0, cd(0, 1), 0.0})[2], cd(-1.0));
  EXPECT_EQ(Cross_Product(Vec3<double>{0, 1, 0}, Vec3<double>{0, 0, 1}), (Vec3<double>{1, 0, 0}));

  EXPECT_EQ(Triple_Product_I({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1);
  // Swapping the first two vectors reverses the handedness of the triple, so the result is a
  // signed volume.
  EXPECT_EQ(Triple_Product_I({0, 1, 0}, {1, 0, 0}, {0, 0, 1}), -1);
  // 2 * (3*4 - 0*1) = 24; the ones in the last vector shear the box without changing its volume.
  EXPECT_FLOAT_EQ(Triple_Product_R({2, 0, 0}, {0, 3, 0}, {1, 1, 4}), 24.0f);

  // The signs are the reverse of the usual v x w matrix: row 0 gives 3*w1 - 2*w2, which is the x
  // component of w x v.
  EXPECT_EQ(Skew_Symmetric_Matrix(Vec3<int>{1, 2, 3}), (Mat3<int>{{{0, 3, -2}, {-3, 0, 1}, {2, -1, 0}}}));
  EXPECT_EQ(Tensor_Product(Vec3<int>{1, 2, 3}, Vec3<int>{4, 5, 6}), (Mat3<int>{{{4, 5, 6}, {8, 10, 12}, {12, 15, 18}}}));
  // M w = w x v
  const Vector3 v{0.5f, -1.5f, 2.0f}, w{1.0f, 2.0f, -3.0f};
  // With these values w x v is (-0.5, -3.5, -2.5). No component is zero, so a matrix with the
  // opposite sign would fail in all three rows.
  const Matrix3 s = Skew_Symmetric_Matrix(v);
  const Vector3 wxv = Cross_Product(w, v);
  for (int r = 0; r < 3; ++r) EXPECT_FLOAT_EQ(s[r][0] * w[0] + s[r][1] * w[1] + s[r][2] * w[2], wxv[r]);
}

TEST(Determinants, FirstColumnExpansion) {
  // Down the first column: 1*(1*0 - 4*6) = -24, then 0, then 5*(2*4 - 3*1) = 25, which add up to
  // 1.
  EXPECT_EQ(Determinant_3x3_I({{{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}}), 1);
  EXPECT_EQ(Determinant_3x3_I({{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}}), 24);
  EXPECT_FLOAT_EQ(Determinant_3x3_R({{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}}), -1.0f);
  // a unit-edge parallelepiped sheared along x keeps its volume
  EXPECT_FLOAT_EQ(Determinant_3x3_R({{{1, 0.5f, 0.25f}, {0, 1, 0.5f}, {0, 0, 1}}}), 1.0f);
}

TEST(Inverses, ZeroMatrixForSingularAndTrueInverseOtherwise) {
  // The error state is global, so it is preset here to show that Inverse_3x3 does not write it. A
  // caller learns of a singular matrix only from the zero result.
  Math3D_Error_Flag = true;
  Math3D_Error_Message = "earlier";
  // The second row is twice the first, so the determinant is exactly zero without rounding.
  const Matrix3 sing{{{1, 2, 3}, {2, 4, 6}, {0, 1, 1}}};
  EXPECT_EQ(Inverse_3x3(sing), Matrix3{});
  EXPECT_TRUE(Math3D_Error_Flag);  // left as it was
  EXPECT_EQ(Math3D_Error_Message, "earlier");
  const Matrix3 id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  EXPECT_EQ(Inverse_3x3(id), id);
  const Matrix3 a{{{2, 1, 0.5f}, {-1, 3, 1}, {0.25f, 0, 4}}};
  // This checks the inverse from the right, A times its inverse; the Invert_Matrix_3x3 test below
  // multiplies from the left.
  const Matrix3 p = Multiply(a, Inverse_3x3(a));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p[i][j], i == j ? 1.0f : 0.0f, 1e-6);
  const Mat3<double> ad{{{2, 1, 0.5}, {-1, 3, 1}, {0.25, 0, 4}}};
  const Mat3<double> ai = Inverse_3x3(ad);
  // One diagonal element of the double product is enough here, because its bound of 1e-14 is far
  // finer than float resolution.
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += ad[1][k] * ai[k][1];
  EXPECT_NEAR(s, 1.0, 1e-14);
  EXPECT_EQ(Inverse_3x3(Mat3<double>{}), Mat3<double>{});
}

TEST(Inverses, InvertMatrixThresholdAndAdjugate) {
  Matrix3 b;
  int singular = -1;
  // For diag(d, 1, 1) the determinant is d itself, so this probes the singularity limit directly:
  // 1e-20 is still inverted and 9.9e-21 is not. The limit is absolute and does not scale with the
  // size of the entries.
  Invert_Matrix_3x3({{{1e-20f, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, b, singular);
  EXPECT_EQ(singular, 0);
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_FLOAT_EQ(b[0][0], 1e20f);
  Invert_Matrix_3x3({{{9.9e-21f, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, b, singular);
  EXPECT_EQ(singular, 1);
  EXPECT_TRUE(Math3D_Error_Flag);
  EXPECT_EQ(Math3D_Error_Message, "Singular Matrix: inversion imposible");
  // The adjugate of diag(d, 1, 1) is diag(1, d, d), which gives 1 here and d in the last corner.
  // After singular = 1 the output therefore holds finite numbers that are not an inverse, and the
  // caller has to look at the indicator first.
  EXPECT_FLOAT_EQ(b[0][0], 1.0f);  // the adjugate, not divided by the determinant
  EXPECT_FLOAT_EQ(b[2][2], 9.9e-21f);
  const Matrix3 a{{{4, 1, 0}, {1, 3, 1}, {0, 1, 2}}};
  // A regular matrix right after a failure, with determinant 18, shows that the indicator goes
  // back to 0.
  Invert_Matrix_3x3(a, b, singular);
  EXPECT_EQ(singular, 0);
  const Matrix3 p = Multiply(b, a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p[i][j], i == j ? 1.0f : 0.0f, 1e-6);
}

TEST(Rotations, QuarterTurnsAndModulus) {
  // Angles are in degrees and the turns are right-handed: x goes to y, y to z and z to x. A
  // reversed sign in any one of the three rotations would negate its result.
  Expect_Vector(Rotate_About_Z({1, 0, 0}, 90.0f), {0, 1, 0});
  Expect_Vector(Rotate_About_X({0, 1, 0}, 90.0f), {0, 0, 1});
  Expect_Vector(Rotate_About_Y({0, 0, 1}, 90.0f), {1, 0, 0});
  // A radius of 2 turned by 30 degrees gives (1.732, 1), while the coordinate along the axis stays
  // at 5.
  const Vector3 r = Rotate_About_Z({2, 0, 5}, 30.0f);
  Expect_Vector(r, {float(2 * std::cos(kPi / 6)), float(2 * std::sin(kPi / 6)), 5.0f});
  // a hexagonal cell matrix: fractional (1, 0, 0) has Cartesian length a
  const float a = 3.0f, c = 5.0f;
  // The columns are the cell vectors, with a and b at 120 degrees. Fractional (1, 1, 0) becomes
  // (1.5, 2.598, 0), whose length is sqrt(2.25 + 6.75) = 3 again; a transposed product would not
  // give that.
  const Matrix3 m{{{a, -a / 2, 0}, {0, a * float(std::sqrt(3.0) / 2), 0}, {0, 0, c}}};
  EXPECT_NEAR(Matrix_Vector_Modulus(m, {1, 0, 0}), 3.0f, 1e-6);
  EXPECT_NEAR(Matrix_Vector_Modulus(m, {1, 1, 0}), 3.0f, 1e-6);
  EXPECT_NEAR(Matrix_Vector_Modulus(m, {0, 0, 2}), 10.0f, 1e-6);
}

TEST(Jacobi, DiagonalIdentityAndZero) {
  Vector3 e;
  Matrix3 v;
  Jacobi_Diagonalize_3x3({{{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}}, e, v);
  EXPECT_FALSE(Math3D_Error_Flag);
  // Eigenvalues come back in the order of the diagonal, not sorted. A caller that wants the
  // largest or smallest has to search for it and keep the matching column of v.
  EXPECT_EQ(e, (Vector3{3, 1, 2}));
  EXPECT_EQ(v, (Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));

  // With three equal eigenvalues any orthonormal set is a valid answer, and the one returned is
  // not the identity. Code that uses v as a rotation must allow for a determinant of -1.
  Jacobi_Diagonalize_3x3({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, e, v);
  EXPECT_FALSE(Math3D_Error_Flag);
  Expect_Vector(e, {1, 1, 1});
  EXPECT_NE(v, (Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
  // three reflections, one per pair: the eigenvector matrix is improper
  EXPECT_NEAR(Determinant_3x3_R(v), -1.0f, 1e-6);

  // the zero matrix is already diagonal
  Jacobi_Diagonalize_3x3(Matrix3{}, e, v);
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_EQ(e, (Vector3{0, 0, 0}));
}

TEST(Jacobi, EigenpairsOfASymmetricMatrix) {
  // entries below the diagonal are never read
  const Matrix3 upper{{{4, 1, -2}, {99, 2, 0.5f}, {-7, 42, 3}}};
  // The full symmetric counterpart of the matrix above. The residuals are formed with this one, so
  // reading 99, -7 or 42 from the lower triangle would show up as large errors.
  const Matrix3 a{{{4, 1, -2}, {1, 2, 0.5f}, {-2, 0.5f, 3}}};
  Vector3 e;
  Matrix3 v;
  Jacobi_Diagonalize_3x3(upper, e, v);
  EXPECT_FALSE(Math3D_Error_Flag);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Eigenvectors are the columns of v: component i of vector j is v[i][j], and it belongs to
      // e[j].
      const float av = a[i][0] * v[0][j] + a[i][1] * v[1][j] + a[i][2] * v[2][j];
      EXPECT_NEAR(av, e[j] * v[i][j], 2e-5) << i << " " << j;
    }
  // The transpose times v must be the identity, which proves the columns have unit length and are
  // mutually perpendicular. The residual test alone would also accept columns of zeros.
  const Matrix3 vt{{{v[0][0], v[1][0], v[2][0]}, {v[0][1], v[1][1], v[2][1]}, {v[0][2], v[1][2], v[2][2]}}};
  const Matrix3 p = Multiply(vt, v);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p[i][j], i == j ? 1.0f : 0.0f, 1e-6);
  // trace and determinant are invariants
  EXPECT_NEAR(e[0] + e[1] + e[2], 9.0f, 1e-5);
  // The determinant of a is 23 - 4 - 9 = 10. Sum and product do not depend on the order of the
  // eigenvalues, so these two checks hold for any ordering.
  EXPECT_NEAR(e[0] * e[1] * e[2], Determinant_3x3_R(a), 1e-4);
}

TEST(Jacobi, ReflectionKeepsTheOrderOfThePair) {
  // [[2, 1], [1, 1]] has the eigenvalues (3 +- sqrt5)/2; the larger stays in the first
  // position, and the reflection [[c, s], [s, -c]] fixes the signs of the columns
  Vector3 e;
  Matrix3 v;
  Jacobi_Diagonalize_3x3({{{2, 1, 0}, {1, 1, 0}, {0, 0, 5}}}, e, v);
  EXPECT_FALSE(Math3D_Error_Flag);
  const float s5 = std::sqrt(5.0f);
  Expect_Vector(e, {(3 + s5) / 2, (3 - s5) / 2, 5}, 2e-6f);
  // From cos 2t = (2 - 1)/sqrt5 follows c = 0.8507, and from sin 2t = 2cs = 2/sqrt5 follows s =
  // 0.5257. The first column (c, s) then belongs to 2.618 and the second, (s, -c), to 0.382.
  const float c = std::sqrt((1 / s5 + 1) / 2), s = 1 / (c * s5);
  const Matrix3 want{{{c, s, 0}, {s, -c, 0}, {0, 0, 1}}};
  for (int i = 0; i < 3; ++i) Expect_Vector(v[std::size_t(i)], want[std::size_t(i)]);
}

TEST(Tolerance, SetAndReset) {
  // The tolerance is a global that outlives the test, so whoever changes it has to call the reset,
  // or later conversions run with the changed value.
  Set_Eps_Math3D(0.001f);
  EXPECT_EQ(Math3D_Tolerance, 0.001f);
  Reset_Eps_Math3D();
  EXPECT_EQ(Math3D_Tolerance, 1.0e-5f);
}

// ---------------------------------------------------------------------------------------
// Coordinate conversions
// ---------------------------------------------------------------------------------------

TEST(Conversions, AxesAndZero) {
  float r, th, ph, z;
  // The angles are undefined at the origin; the conversion returns exact zeros for them.
  Get_Spherical_From_Cartesian({0, 0, 0}, r, th, ph);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(th, 0.0f);
  EXPECT_EQ(ph, 0.0f);
  Get_Cylindrical_From_Cartesian({0, 0, 0}, r, ph, z);
  EXPECT_EQ(r + ph + z, 0.0f);
  // On the negative z axis the polar angle is pi while the azimuth, which has no meaning there, is
  // 0. Without a mode argument the angles are in radians.
  Get_Spherical_From_Cartesian({0, 0, -2}, r, th, ph);
  EXPECT_FLOAT_EQ(r, 2.0f);
  EXPECT_FLOAT_EQ(th, float(kPi));
  EXPECT_EQ(ph, 0.0f);
  Get_Spherical_From_Cartesian({0, 0, -2}, r, th, ph, "D");
  EXPECT_FLOAT_EQ(th, 180.0f);
  Get_Spherical_From_Cartesian({0, 0, 3}, r, th, ph);
  EXPECT_EQ(r, 3.0f);
  EXPECT_EQ(th, 0.0f);
  // The mode is accepted in lower case here and as a whole word further down; both give degrees.
  Get_Cylindrical_From_Cartesian({-1, 0, 0}, r, ph, z, "d");
  EXPECT_FLOAT_EQ(ph, 180.0f);
  Get_Spherical_From_Cartesian({-1, 0, 0}, r, th, ph);
  EXPECT_FLOAT_EQ(th, float(kPi / 2));
  EXPECT_FLOAT_EQ(ph, float(kPi));
  // The azimuth is signed: the negative y axis gives -pi/2, not 3*pi/2, while the negative x axis
  // above gives +pi.
  Get_Cylindrical_From_Cartesian({0, -1, 0}, r, ph, z, "R");
  EXPECT_FLOAT_EQ(ph, float(-kPi / 2));
  Get_Spherical_From_Cartesian({0, -1, 0}, r, th, ph, "degrees");
  EXPECT_FLOAT_EQ(ph, -90.0f);
}

TEST(Conversions, ToleranceDecidesTheAzimuth) {
  float r, th, ph, z;
  // Both x and y are under the default tolerance of 1e-5, so the azimuth is set to 0. The radius
  // is still computed from them: 5e-6 * sqrt(2) = 7.07e-6.
  Get_Cylindrical_From_Cartesian({5e-6f, 5e-6f, 1}, r, ph, z);
  EXPECT_EQ(ph, 0.0f);
  EXPECT_NEAR(r, 7.07e-6f, 1e-8);
  // Here x and y are ten times the tolerance, yet the spherical azimuth is 0, while the
  // cylindrical conversion of the same point gives 45 degrees. The off-axis distance is only about
  // 1.4e-6 of the radius. The two conversions cannot be assumed to agree close to the axis.
  Get_Spherical_From_Cartesian({1e-4f, 1e-4f, 100}, r, th, ph);
  EXPECT_EQ(ph, 0.0f);
  Get_Cylindrical_From_Cartesian({1e-4f, 1e-4f, 100}, r, ph, z);
  EXPECT_FLOAT_EQ(ph, float(kPi / 4));
  // Raising the tolerance above 1e-4 turns the 45 degrees just obtained into 0, so the cylindrical
  // conversion reads the global at each call.
  Set_Eps_Math3D(1e-3f);
  Get_Cylindrical_From_Cartesian({1e-4f, 1e-4f, 100}, r, ph, z);
  EXPECT_EQ(ph, 0.0f);
  // The EXPECT macros do not leave the test on failure, so this reset is reached even when a check
  // above fails.
  Reset_Eps_Math3D();
}

TEST(Conversions, RoundTripsInBothPrecisions) {
  // The polar angles lie strictly between 0 and pi and the azimuths between -pi and pi. Outside
  // those ranges the same point would come back under different angles and the comparison would
  // fail.
  for (auto [r0, t0, p0] : {std::tuple{2.0, 0.7, -2.5}, {0.3, 2.9, 1.2}, {5.0, 1.5707, 3.1}}) {
    Vector3 xyz;
    Get_Cartesian_From_Spherical(float(r0), float(t0), float(p0), xyz);
    float r, t, p;
    Get_Spherical_From_Cartesian(xyz, r, t, p);
    EXPECT_NEAR(r, r0, 1e-5);
    EXPECT_NEAR(t, t0, 1e-5);
    EXPECT_NEAR(p, p0, 1e-5);
    Vec3<double> xd;
    Get_Cartesian_From_Spherical(r0, t0 * 180 / kPi, p0 * 180 / kPi, xd, "D");
    double rd, td, pd;
    Get_Spherical_From_Cartesian(xd, rd, td, pd, "D");
    EXPECT_NEAR(rd, r0, 1e-12);
    EXPECT_NEAR(td, t0 * 180 / kPi, 1e-10);
    EXPECT_NEAR(pd, p0 * 180 / kPi, 1e-10);
    // The cylindrical arguments are radius, azimuth and height, so t0 serves as a height here. It
    // comes back exactly, whereas the radius and azimuth need a tolerance for the trigonometry.
    Get_Cartesian_From_Cylindrical(r0, p0, t0, xd);
    double zc;
    Get_Cylindrical_From_Cartesian(xd, rd, pd, zc);
    EXPECT_NEAR(rd, r0, 1e-12);
    EXPECT_NEAR(pd, p0, 1e-12);
    EXPECT_EQ(zc, t0);
  }
  // on the z axis the azimuth comes back as 0
  Vector3 xyz;
  // With a polar angle of 0 the sine is 0, so x and y vanish and the azimuth of 1 put in cannot be
  // recovered.
  Get_Cartesian_From_Spherical(1.0f, 0.0f, 1.0f, xyz);
  float r, t, p;
  Get_Spherical_From_Cartesian(xyz, r, t, p);
  EXPECT_EQ(p, 0.0f);
}

// ---------------------------------------------------------------------------------------
// Point sets, polyhedra, planes
// ---------------------------------------------------------------------------------------

TEST(Barycenter, MeanAndMeanAbsoluteDeviation) {
  const auto pts = Point_Major({{0, 0, 0}, {2, 4, 6}});
  // The signs differ on purpose: the mean of the absolute values is (0.1 + 0.3)/2 = 0.2, while a
  // signed mean would give 0.1.
  const auto sig = Point_Major({{-0.1f, 0, 0}, {0.3f, 0, 0}});
  Vector3 b, sb;
  Get_Barycenter(2, pts, b, &sig, &sb);
  EXPECT_FALSE(Math3D_Error_Flag);
  Expect_Vector(b, {1, 2, 3});
  EXPECT_FLOAT_EQ(sb[0], 0.2f);
  // The nines make sure that the zeros are really written: deviations requested without input
  // deviations are cleared, not left as they were.
  sb = {9, 9, 9};
  Get_Barycenter(2, pts, b, nullptr, &sb);
  EXPECT_EQ(sb, (Vector3{0, 0, 0}));
  // Both counts are rejected before they can act as a divisor, and the barycenter is cleared as
  // well as the flag set.
  for (int n : {0, -2}) {
    Get_Barycenter(n, pts, b, &sig, &sb);
    EXPECT_TRUE(Math3D_Error_Flag);
    EXPECT_EQ(Math3D_Error_Message, "Number of Points for Baricenter calculations was zero or negative!");
    EXPECT_EQ(b, (Vector3{0, 0, 0}));
  }
  // a list shorter than n is refused rather than read past its end
  Get_Barycenter(5, pts, b);
  EXPECT_TRUE(Math3D_Error_Flag);
}

namespace {
// The lower ring comes first and the upper ring after it, so vertex k of the top is at index sides
// + k. Both rings start on the x axis and run counterclockwise.
std::vector<Vector3> Prism(int sides, float radius, float height) {
  std::vector<Vector3> v;
  for (float z : {0.0f, height})
    for (int k = 0; k < sides; ++k)
      v.push_back({radius * float(std::cos(2 * kPi * k / sides)), radius * float(std::sin(2 * kPi * k / sides)), z});
  return v;
}
}  // namespace

TEST(PolyhedronVolume, SimpleSolids) {
  std::vector<Vector3> cube;
  // The three bits of i are the coordinates, so i = 5 gives (1, 0, 1). Successive vertices do not
  // walk around a face; no face list is passed, so the volume routine has to find the faces from
  // the points alone.
  for (int i = 0; i < 8; ++i) cube.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
  EXPECT_NEAR(Polyhedron_Volume(8, Coordinate_Major(cube), {0.5f, 0.5f, 0.5f}), 1.0f, 1e-5);
  // The last argument is a point inside the solid. Moving it off centre changes the share of each
  // face but not the total.
  EXPECT_NEAR(Polyhedron_Volume(8, Coordinate_Major(cube), {0.2f, 0.7f, 0.4f}), 1.0f, 1e-5);
  EXPECT_FALSE(Math3D_Error_Flag);

  const std::vector<Vector3> octa{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // Eight corner tetrahedra of volume 1/6 each add up to 4/3.
  EXPECT_NEAR(Polyhedron_Volume(6, Coordinate_Major(octa), {0, 0, 0}), 4.0f / 3.0f, 1e-5);

  // These are alternate corners of a cube of edge 2, and such a tetrahedron fills a third of the
  // cube: 8/3.
  const std::vector<Vector3> tetra{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  EXPECT_NEAR(Polyhedron_Volume(4, Coordinate_Major(tetra), {0, 0, 0}), 8.0f / 3.0f, 1e-5);

  // square pyramid: base 2 x 2, height 3 -> 4
  const std::vector<Vector3> pyr{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 3}};
  EXPECT_NEAR(Polyhedron_Volume(5, Coordinate_Major(pyr), {0, 0, 0.5f}), 4.0f, 1e-5);

  // trigonal prism: right triangle of legs 1, height 2 -> 1
  const std::vector<Vector3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
  EXPECT_NEAR(Polyhedron_Volume(6, Coordinate_Major(tri), {0.25f, 0.25f, 1.0f}), 1.0f, 1e-5);
}

TEST(PolyhedronVolume, FacesOfFiveOrMoreVertices) {
  // regular pentagonal prism of circumradius 1 and height 1: 5/2 sin 72 = 2.3776
  EXPECT_NEAR(Polyhedron_Volume(10, Coordinate_Major(Prism(5, 1.0f, 1.0f)), {0.1f, 0.0f, 0.5f}),
              2.5 * std::sin(2 * kPi / 5), 1e-4);
  // hexagonal prism: 3 sqrt(3)/2 r^2 h
  EXPECT_NEAR(Polyhedron_Volume(12, Coordinate_Major(Prism(6, 2.0f, 0.5f)), {0.0f, 0.3f, 0.25f}),
              1.5 * std::sqrt(3.0) * 4 * 0.5, 1e-4);
  // hexagonal pyramid: a regular hexagon base of radius 1 and apex at height 2
  auto hexpyr = Prism(6, 1.0f, 0.0f);
  // A height of 0 makes Prism emit the same ring twice, 12 points in all. Cutting the list to 6
  // removes the duplicates before the apex is added as the seventh vertex.
  hexpyr.resize(6);
  hexpyr.push_back({0, 0, 2});
  EXPECT_NEAR(Polyhedron_Volume(7, Coordinate_Major(hexpyr), {0, 0, 0.5f}), 1.5 * std::sqrt(3.0) * 2 / 3, 1e-4);
}

TEST(PolyhedronVolume, CollinearVerticesDoNotSpoilTheSum) {
  // a square pyramid listed with the midpoint of one base edge as an extra vertex
  const std::vector<Vector3> pyr{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 3}, {0, -1, 0}};
  // Three of the base vertices lie on one line, so their cross product is zero and normalising it
  // would divide by zero. Only finiteness is checked, which means the test does not vouch for the
  // value.
  const float v = Polyhedron_Volume(6, Coordinate_Major(pyr), {0, 0, 0.5f});
  EXPECT_TRUE(std::isfinite(v));
}

TEST(PolyhedronVolume, TooFewVertices) {
  const std::vector<Vector3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Three points enclose no volume; the zero returned needs the flag to be told apart from a flat
  // solid.
  EXPECT_EQ(Polyhedron_Volume(3, Coordinate_Major(tri), {0, 0, 0}), 0.0f);
  EXPECT_TRUE(Math3D_Error_Flag);
  EXPECT_EQ(Math3D_Error_Message, "The number of vertices for polyhedron volume is less than 4");
}

TEST(CentroidPoint, CircleAndSphereCentres) {
  Vector3 c, b;
  // The first output is the point equidistant from the vertices, the second their plain mean. For
  // a right triangle the equidistant point is the middle of the hypotenuse, (1, 1, 0), which
  // clearly differs from the mean (2/3, 2/3, 0).
  Get_Centroid_Point(3, Coordinate_Major({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}), c, b);
  EXPECT_FALSE(Math3D_Error_Flag);
  Expect_Vector(c, {1, 1, 0});
  Expect_Vector(b, {2.0f / 3, 2.0f / 3, 0});

  // a regular tetrahedron moved away from the origin
  const std::vector<Vector3> tetra{{2, 4, 6}, {2, 2, 4}, {0, 4, 4}, {0, 2, 6}};
  Get_Centroid_Point(4, Coordinate_Major(tetra), c, b);
  EXPECT_FALSE(Math3D_Error_Flag);
  // All four vertices are sqrt(3) away from (1, 3, 5), so both outputs coincide. The equidistant
  // point gets a looser bound than the mean, which is a simple sum.
  Expect_Vector(c, {1, 3, 5}, 1e-4f);
  Expect_Vector(b, {1, 3, 5});

  // eight points on a sphere of radius 2 about (1, -1, 0.5)
  std::vector<Vector3> sph;
  for (auto [t, p] : {std::pair{0.3, 0.1}, {1.1, 2.0}, {2.0, -1.0}, {2.8, 0.5}, {1.6, 3.9}, {0.9, -2.4}, {1.3, 1.0}, {2.3, 2.7}})
    sph.push_back({float(1 + 2 * std::sin(t) * std::cos(p)), float(-1 + 2 * std::sin(t) * std::sin(p)), float(0.5 + 2 * std::cos(t))});
  // Eight points give more conditions than the three unknowns of a centre. They are uneven over
  // the sphere, so their mean would not do as a substitute for the centre.
  Get_Centroid_Point(8, Coordinate_Major(sph), c, b);
  Expect_Vector(c, {1, -1, 0.5f}, 1e-4f);
}

TEST(CentroidPoint, Failures) {
  Vector3 c{7, 7, 7}, b{7, 7, 7};
  Get_Centroid_Point(2, Coordinate_Major({{0, 0, 0}, {1, 0, 0}}), c, b);
  EXPECT_EQ(Math3D_Error_Message, "Centroid calculation needs 3 vertives as minimum");
  EXPECT_EQ(c, (Vector3{0, 0, 0}));
  // The first point is compared with the second here and with the third in the next call. A
  // repeated pair of second and third point ends in the plane error instead.
  Get_Centroid_Point(3, Coordinate_Major({{1, 1, 1}, {1, 1, 1}, {0, 2, 0}}), c, b);
  EXPECT_EQ(Math3D_Error_Message, "Check your points! Seems that two of them are equal");
  Get_Centroid_Point(3, Coordinate_Major({{1, 1, 1}, {0, 2, 0}, {1, 1, 1}}), c, b);
  EXPECT_EQ(Math3D_Error_Message, "Check your points! Seems that two of them are equal");
  // collinear points and a second point equal to the third define no plane
  for (const auto& pts : {std::vector<Vector3>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 0, 0}, {1, 2, 0}, {1, 2, 0}}}) {
    // The outputs are refilled on each pass because the previous failure has already zeroed them,
    // which would hide a missing write.
    c = b = {7, 7, 7};
    Get_Centroid_Point(3, Coordinate_Major(pts), c, b);
    EXPECT_TRUE(Math3D_Error_Flag);
    EXPECT_EQ(Math3D_Error_Message, "Imposible to define a Plane with the three given points ");
    EXPECT_EQ(c, (Vector3{0, 0, 0}));
    EXPECT_EQ(b, (Vector3{0, 0, 0}));
  }
  // For four points in one plane, every point on the normal through the centre of the square is
  // equidistant from them. The centre is not unique and the linear system is singular.
  Get_Centroid_Point(4, Coordinate_Major({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), c, b);
  EXPECT_EQ(Math3D_Error_Message, "Determinant is singular to calculate Centroid point");
  EXPECT_EQ(b, (Vector3{0, 0, 0}));
}

TEST(PlaneCoefficients, ThroughThreePoints) {
  float a, b, c, d;
  // The normal is (P2 - P1) x (P3 - P1) scaled to unit length, and d is minus its product with a
  // point of the plane, here -1. Exchanging the last two points would flip all four signs.
  Get_Plane_Coefficients({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, a, b, c, d);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(d, -1.0f);
  Get_Plane_Coefficients({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, a, b, c, d);
  const float s = 1.0f / std::sqrt(3.0f);
  EXPECT_NEAR(a, s, 1e-6);
  EXPECT_NEAR(b, s, 1e-6);
  EXPECT_NEAR(c, s, 1e-6);
  EXPECT_NEAR(d, -s, 1e-6);
}

// ---------------------------------------------------------------------------------------
// Integer systems
// ---------------------------------------------------------------------------------------

TEST(IntegerSystems, OneEquation) {
  std::array<float, 2> x2, c2;
  std::array<int, 2> i2;
  // The result is read as: unknown k = x[k] + c[k] * (unknown number ip[k]), with ip counted from
  // 1. Here 2x + 3y = 5 leaves x free, so it refers to itself with offset 0 and factor 1, and y =
  // 5/3 - 2/3 x refers to unknown 1.
  Solve_Integer_System_1x2({2, 3}, 5.0f, x2, c2, i2);
  EXPECT_EQ(x2, (std::array<float, 2>{0, 5.0f / 3.0f}));
  EXPECT_EQ(c2, (std::array<float, 2>{1, -2.0f / 3.0f}));
  EXPECT_EQ(i2, (std::array<int, 2>{1, 1}));
  // An index of 0 marks a fixed value: y = 5/3 whatever x is, and its factor is 0.
  Solve_Integer_System_1x2({0, 3}, 5.0f, x2, c2, i2);
  EXPECT_EQ(x2, (std::array<float, 2>{0, 5.0f / 3.0f}));
  EXPECT_EQ(c2, (std::array<float, 2>{1, 0}));
  EXPECT_EQ(i2, (std::array<int, 2>{1, 0}));
  Solve_Integer_System_1x2({0, 0}, 1e-5f, x2, c2, i2);  // not strictly below the tolerance
  EXPECT_EQ(Math3D_Error_Message, "Inconsistent solution (1x2)");

  std::array<float, 3> x, c;
  std::array<int, 3> ip;
  // 2y + 4z = 1 leaves both x and y free, and z = 0.25 - 0.5y follows the second unknown.
  Solve_Integer_System_1x3({0, 2, 4}, 1.0f, x, c, ip);
  EXPECT_EQ(x, (std::array<float, 3>{0, 0, 0.25f}));
  EXPECT_EQ(c, (std::array<float, 3>{1, 1, -0.5f}));
  EXPECT_EQ(ip, (std::array<int, 3>{1, 2, 2}));
  Solve_Integer_System_1x3({0, 0, 4}, 1.0f, x, c, ip);
  EXPECT_EQ(x, (std::array<float, 3>{0, 0, 0.25f}));
  EXPECT_EQ(c, (std::array<float, 3>{1, 1, 0}));
  EXPECT_EQ(ip, (std::array<int, 3>{1, 2, 0}));
  Solve_Integer_System_1x3({0, 0, 0}, 1.0e-6f, x, c, ip);
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_EQ(ip, (std::array<int, 3>{1, 2, 3}));
  Solve_Integer_System_1x3({0, 0, 0}, 1.0e-5f, x, c, ip);
  EXPECT_EQ(Math3D_Error_Message, "Inconsistent solution (1 x 3)");
  // With three non-zero coefficients z depends on x and y at once, but each unknown has room for
  // only one index. The case is therefore reported as an error although solutions exist, and ip is
  // zero throughout.
  Solve_Integer_System_1x3({1, 2, 3}, 1.0f, x, c, ip);
  EXPECT_TRUE(Math3D_Error_Flag);
  EXPECT_EQ(Math3D_Error_Message, "Inconsistent case ax+by+cz=t (1x3)");
  EXPECT_EQ(x, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(c, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(ip, (std::array<int, 3>{0, 0, 0}));
}

TEST(IntegerSystems, TwoEquations) {
  std::array<float, 2> x2, c2;
  std::array<int, 2> i2;
  Solve_Integer_System_2x2({{{1, 2}, {3, 4}}}, {5, 6}, x2, c2, i2);
  EXPECT_FLOAT_EQ(x2[0], -4.0f);
  EXPECT_FLOAT_EQ(x2[1], 4.5f);
  EXPECT_EQ(i2, (std::array<int, 2>{0, 0}));
  // the contradicting second equation is not looked at
  Solve_Integer_System_2x2({{{1, 2}, {2, 4}}}, {1, 5}, x2, c2, i2);
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_EQ(x2, (std::array<float, 2>{0, 0.5f}));
  EXPECT_EQ(c2, (std::array<float, 2>{1, -0.5f}));
  EXPECT_EQ(i2, (std::array<int, 2>{1, 1}));
  Solve_Integer_System_2x2({{{0, 0}, {0, 0}}}, {0, 2.0e-5f}, x2, c2, i2);
  EXPECT_EQ(Math3D_Error_Message, "Inconsistent solution (2x2)");
  // The limit is inclusive here and for two equations in three unknowns, but strict for the single
  // equations and the 3 x 3 system. A right side of exactly 1e-5 is thus accepted or refused
  // depending on the solver.
  Solve_Integer_System_2x2({{{0, 0}, {0, 0}}}, {1.0e-5f, -1.0e-5f}, x2, c2, i2);  // equal to the tolerance
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_EQ(i2, (std::array<int, 2>{1, 2}));

  std::array<float, 3> x, c;
  std::array<int, 3> ip;
  // The rows differ only in y, which is therefore fixed at 2 - 1 = 1; x stays free and z = 1 - x.
  Solve_Integer_System_2x3({{{1, 0, 1}, {1, 1, 1}}}, {1, 2}, x, c, ip);
  EXPECT_EQ(x, (std::array<float, 3>{0, 1, 1}));
  EXPECT_EQ(c, (std::array<float, 3>{1, 0, -1}));
  EXPECT_EQ(ip, (std::array<int, 3>{1, 0, 1}));
  // Two rows without a zero coefficient end in the message of the one-equation solver, so that
  // text does not tell which of the two was called.
  Solve_Integer_System_2x3({{{1, 1, 1}, {1, 2, 3}}}, {1, 2}, x, c, ip);
  EXPECT_EQ(Math3D_Error_Message, "Inconsistent case ax+by+cz=t (1x3)");
  Solve_Integer_System_2x3({{{1, 1, 0}, {2, 2, 0}}}, {1, 5}, x, c, ip);
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_EQ(x, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(c, (std::array<float, 3>{1, -1, 1}));
  EXPECT_EQ(ip, (std::array<int, 3>{1, 1, 3}));
  // From x + z = 4 comes z = 4 - x, and putting that into y + 2z = 3 gives y = -5 + 2x, so all
  // three unknowns follow x.
  Solve_Integer_System_2x3({{{0, 1, 2}, {1, 0, 1}}}, {3, 4}, x, c, ip);
  EXPECT_EQ(ip, (std::array<int, 3>{1, 1, 1}));
  EXPECT_EQ(c, (std::array<float, 3>{1, 2, -1}));
  // the line satisfies both equations for any x
  for (float t : {0.0f, 1.5f}) {
    const float y = x[1] + c[1] * t, z = x[2] + c[2] * t;
    EXPECT_NEAR(y + 2 * z, 3.0f, 1e-6);
    EXPECT_NEAR(t + z, 4.0f, 1e-6);
  }
  Solve_Integer_System_2x3({{{0, 0, 0}, {0, 0, 0}}}, {1.0e-5f, 0}, x, c, ip);
  EXPECT_FALSE(Math3D_Error_Flag);
  Solve_Integer_System_2x3({{{0, 0, 0}, {0, 0, 0}}}, {2.0e-5f, 0}, x, c, ip);
  EXPECT_EQ(Math3D_Error_Message, "Inconsistent solution in (2x3)");
}

TEST(IntegerSystems, ThreeEquationsAsTheSymmetryElementsUseThem) {
  std::array<float, 3> x, c;
  std::array<int, 3> ip;
  // The determinant is 1, so the integer matrix has an integer inverse and the solution can be
  // compared exactly: 27 - 44 + 18 = 1 in the first row.
  Solve_Integer_System_3x3({{{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}}, {1, 2, 3}, x, c, ip);
  EXPECT_EQ(x, (std::array<float, 3>{27, -22, 6}));
  EXPECT_EQ(c, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(ip, (std::array<int, 3>{0, 0, 0}));

  // two-fold axis along z
  Solve_Integer_System_3x3({{{-2, 0, 0}, {0, -2, 0}, {0, 0, 0}}}, {-0.5f, 0, -0.5f}, x, c, ip);
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_EQ(x, (std::array<float, 3>{0.25f, 0, 0}));
  EXPECT_EQ(c, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(ip, (std::array<int, 3>{0, 0, 3}));

  // proportional rows merged: the second row takes the first one's right side
  Solve_Integer_System_3x3({{{1, 1, 0}, {2, 2, 0}, {0, 0, 1}}}, {1, 5, 0.5f}, x, c, ip);
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_EQ(x, (std::array<float, 3>{0, 1, 0.5f}));
  EXPECT_EQ(c, (std::array<float, 3>{1, -1, 0}));
  EXPECT_EQ(ip, (std::array<int, 3>{1, 1, 0}));

  // three-fold axis along the body diagonal: the third equation is not tested
  Solve_Integer_System_3x3({{{-1, 0, 1}, {1, -1, 0}, {0, 1, -1}}}, {0.5f, 0, 0}, x, c, ip);
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_EQ(x, (std::array<float, 3>{0, 0, 0.5f}));
  EXPECT_EQ(c, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(ip, (std::array<int, 3>{1, 1, 1}));

  // two zero rows: the remaining equation alone
  Solve_Integer_System_3x3({{{0, 0, 0}, {0, 0, 2}, {0, 0, 0}}}, {9, 1, 9}, x, c, ip);
  EXPECT_EQ(x, (std::array<float, 3>{0, 0, 0.5f}));
  EXPECT_EQ(ip, (std::array<int, 3>{1, 2, 0}));

  // all rows equal after merging: one equation
  Solve_Integer_System_3x3({{{0, 1, 0}, {0, 2, 0}, {0, -3, 0}}}, {0.25f, 7, 7}, x, c, ip);
  EXPECT_EQ(x, (std::array<float, 3>{0, 0.25f, 0}));
  EXPECT_EQ(ip, (std::array<int, 3>{1, 0, 3}));

  // all coefficients zero: strict tolerance
  Solve_Integer_System_3x3(Mat3<int>{}, {1.0e-6f, 0, 0}, x, c, ip);
  EXPECT_EQ(ip, (std::array<int, 3>{1, 2, 3}));
  Solve_Integer_System_3x3(Mat3<int>{}, {1.0e-5f, 0, 0}, x, c, ip);
  EXPECT_EQ(Math3D_Error_Message, "Inconsistent system (3 x 3)");
  EXPECT_EQ(x, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(c, (std::array<float, 3>{1, 1, 1}));
}

// ---------------------------------------------------------------------------------------
// Least-squares plane
// ---------------------------------------------------------------------------------------

namespace {
// One row per point and three columns, matching Point_Major, with the same deviation in every
// place.
platform::Array2<float> Same_Sigma(int n, float s) { return platform::Array2<float>(1, n, 1, 3, s); }
}  // namespace

TEST(PlaneFromPoints, Failures) {
  std::array<float, 4> pl{9, 9, 9, 9}, sd{9, 9, 9, 9};
  const auto two = Point_Major({{0, 0, 0}, {1, 0, 0}});
  Get_Plane_From_Points(2, two, Same_Sigma(2, 0.01f), pl, &sd);
  EXPECT_EQ(Math3D_Error_Message, "The number of Points is less than 3!");
  EXPECT_EQ(pl, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(sd, (std::array<float, 4>{0, 0, 0, 0}));
  const auto three = Point_Major({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // The two spellings show that case and a leading blank do not matter. Either one requests a
  // conversion, which is impossible without the matrix argument.
  for (const char* t : {"f", " Fractional"}) {
    Get_Plane_From_Points(3, three, Same_Sigma(3, 0.01f), pl, &sd, t);
    EXPECT_EQ(Math3D_Error_Message, "You need pass the Metric array to convert Fractional to Orthogonal coordinates!");
  }
  // The scatter about the centre is the same in every direction, with sums of squares of 4 along
  // each axis and no cross terms. No direction of least scatter stands out, so there is no plane
  // to return.
  const std::vector<Vector3> tetra{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  Get_Plane_From_Points(4, Point_Major(tetra), Same_Sigma(4, 0.01f), pl, &sd);
  EXPECT_TRUE(Math3D_Error_Flag);
  EXPECT_EQ(Math3D_Error_Message, "Error in Get_Plane_From_Points Procedure!");
  EXPECT_EQ(pl, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(PlaneFromPoints, ThreePointsAndFractionalInput) {
  const std::vector<Vector3> pts{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  std::array<float, 4> pl, sd;
  Get_Plane_From_Points(3, Point_Major(pts), Same_Sigma(3, 0.01f), pl, &sd);
  EXPECT_FALSE(Math3D_Error_Flag);
  // normal along (P2 - P1) x (P3 - P1) = (6, 3, 2) / 7
  EXPECT_NEAR(pl[0], 6.0f / 7, 1e-6);
  EXPECT_NEAR(pl[1], 3.0f / 7, 1e-6);
  EXPECT_NEAR(pl[2], 2.0f / 7, 1e-6);
  for (const auto& p : pts) EXPECT_NEAR(pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] + pl[3], 0.0f, 1e-6);
  std::array<float, 4> pf;
  const Matrix3 id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // Converting with the identity must not disturb a single bit, hence the exact comparison. The
  // call also shows that the deviations can be declined with a null pointer.
  Get_Plane_From_Points(3, Point_Major(pts), Same_Sigma(3, 0.01f), pf, nullptr, "F", &id);
  EXPECT_EQ(pf, pl);
  // a cell matrix turns fractional points into Cartesian ones
  const Matrix3 cell{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}};
  // Multiplied by the cell edges 2, 3 and 4, these become the points (1, 0, 0), (0, 2, 0) and (0,
  // 0, 3) used above.
  const std::vector<Vector3> frac{{0.5f, 0, 0}, {0, 2.0f / 3, 0}, {0, 0, 0.75f}};
  Get_Plane_From_Points(3, Point_Major(frac), Same_Sigma(3, 0.01f), pf, nullptr, "fractional", &cell);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(pf[std::size_t(k)], pl[std::size_t(k)], 1e-6);
}

TEST(PlaneFromPoints, ExactAndNoisyPlanes) {
  std::vector<Vector3> pts;
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.3f}, {-0.7f, 1.2f}, {2.0f, -1.0f}, {0.4f, 2.2f}, {-1.5f, -0.8f}})
    pts.push_back({x, y, 0.5f * x + 0.25f * y + 1.0f});
  std::array<float, 4> pl, sd;
  Get_Plane_From_Points(6, Point_Major(pts), Same_Sigma(6, 0.01f), pl, &sd);
  EXPECT_FALSE(Math3D_Error_Flag);
  // The plane is 0.5x + 0.25y - z + 1 = 0, and dividing by this length makes its normal a unit
  // vector. The expected signs below are part of the check.
  const float nrm = std::sqrt(0.25f + 0.0625f + 1.0f);
  EXPECT_NEAR(pl[0], 0.5f / nrm, 1e-4);
  EXPECT_NEAR(pl[1], 0.25f / nrm, 1e-4);
  EXPECT_NEAR(pl[2], -1.0f / nrm, 1e-4);
  EXPECT_NEAR(pl[3], 1.0f / nrm, 1e-4);

  // points scattered about x + 2y + 3z = 2 sqrt(14), equal deviations: the orthogonal regression
  const Vector3 u{float(1 / std::sqrt(14.0)), float(2 / std::sqrt(14.0)), float(3 / std::sqrt(14.0))};
  std::vector<Vector3> noisy;
  const float offs[] = {0.01f, -0.02f, 0.015f, -0.005f, 0.02f, -0.01f, 0.0f, -0.015f};
  // e1 is perpendicular to u because 2*1 - 1*2 = 0, and the cross product completes an orthonormal
  // set. Moving along e1 and e2 keeps the distance from the origin along u, so the noise enters
  // through h alone.
  const Vector3 e1{float(2 / std::sqrt(5.0)), float(-1 / std::sqrt(5.0)), 0.0f};
  const Vector3 e2 = Cross_Product(u, e1);
  for (int i = 0; i < 8; ++i) {
    // The different frequencies spread the points over the plane instead of along a line, where
    // the normal would be undetermined.
    const float a = float(std::cos(i * 0.9) * 2), b = float(std::sin(i * 1.7) * 2);
    const float h = 2.0f + offs[i];
    noisy.push_back({h * u[0] + a * e1[0] + b * e2[0], h * u[1] + a * e1[1] + b * e2[1], h * u[2] + a * e1[2] + b * e2[2]});
  }
  std::array<float, 4> p2, s2, p3, s3;
  Get_Plane_From_Points(8, Point_Major(noisy), Same_Sigma(8, 0.02f), p2, &s2);
  EXPECT_FALSE(Math3D_Error_Flag);
  // The fit returns the opposite normal -u, and the constant is +2 to match. The offsets average
  // about -0.0006, well inside the bound of 0.01.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(p2[std::size_t(k)], -u[k], 0.01);
  EXPECT_NEAR(p2[3], 2.0f, 0.01);
  // repeated calls give the same plane
  Get_Plane_From_Points(8, Point_Major(noisy), Same_Sigma(8, 0.02f), p3, &s3);
  // Exact equality shows that one call leaves nothing behind that influences the next.
  EXPECT_EQ(p2, p3);
  // deviations large enough for the responses to stand out of the fit's own tolerance
  Get_Plane_From_Points(8, Point_Major(noisy), Same_Sigma(8, 0.2f), p3, &s3);
  for (float s : s3) {
    EXPECT_GT(s, 0.005f);
    EXPECT_LT(s, 0.5f);
  }
}

TEST(PlaneFromPoints, AxisPlaneGivesConsistentDeviations) {
  // points exactly on z = 1: the reference takes the axis shortcut, the perturbed fits the
  // general formula; both must share one orientation for the deviations to mean anything
  const std::vector<Vector3> pts{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0.5f, 2, 1}};
  std::array<float, 4> pl, sd;
  Get_Plane_From_Points(5, Point_Major(pts), Same_Sigma(5, 0.01f), pl, &sd);
  EXPECT_FALSE(Math3D_Error_Flag);
  EXPECT_EQ(pl, (std::array<float, 4>{0, 0, 1, -1}));
  // If a perturbed fit came back with the opposite normal, its z component would differ from the
  // reference by about 2, far beyond this bound.
  for (float s : sd) EXPECT_LT(s, 0.05f);
}

TEST(PlaneFromPoints, LargeScatterSumsStillEndTheEigenvalueSearch) {
  // coordinates in the hundreds: single precision cannot bring the characteristic
  // polynomial under the tolerance, so the search must stop by itself
  const Vector3 u{0.0f, 0.6f, 0.8f}, e1{1.0f, 0.0f, 0.0f}, e2{0.0f, 0.8f, -0.6f};
  std::vector<Vector3> pts;
  for (int i = 0; i < 12; ++i) {
    const float a = float(300 * std::cos(i * 1.3)), b = float(300 * std::sin(i * 2.1));
    // The offsets cycle through -0.7, 0 and 0.7 four times, so the mean distance is exactly 500
    // while the scatter across the plane stays small against the 300 within it.
    const float h = 500.0f + ((i % 3) - 1) * 0.7f;
    pts.push_back({h * u[0] + a * e1[0] + b * e2[0], h * u[1] + a * e1[1] + b * e2[1], h * u[2] + a * e1[2] + b * e2[2]});
  }
  std::array<float, 4> pl;
  Get_Plane_From_Points(12, Point_Major(pts), Same_Sigma(12, 0.5f), pl);
  EXPECT_FALSE(Math3D_Error_Flag);
  // A plane and its negative are the same plane, so the result is turned to a positive z component
  // before the comparison; this test does not fix the orientation.
  const float sgn = pl[2] < 0.0f ? -1.0f : 1.0f;
  EXPECT_NEAR(sgn * pl[1], 0.6f, 5e-3);
  EXPECT_NEAR(sgn * pl[2], 0.8f, 5e-3);
  EXPECT_NEAR(sgn * pl[3], -500.0f, 1.0f);
}

}  // namespace math_3d_test

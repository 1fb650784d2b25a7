// Distances, angles, torsions, rotations, standard deviations, vector angles and the neighbour
// table, against values worked by hand or by an independent computation in double precision.
#include "crystal/QZTV_Geometry.h"
#include "crystal/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/tests/sanitizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace geometry_basic_test {

namespace {

using namespace QZTV_Geometry;
using crystal_test::make_cell;

// Cosine of 30 degrees. Paired with 0.5, the sine, it places a point 30 degrees away from the x
// axis.
constexpr float c30 = 0.8660254f;

// Compares element by element with an absolute tolerance and prints the zero-based position of
// each element that differs.
void expect_matrix(const Mat3& m, const Mat3& expected, float tol = 1.0e-6f) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], expected[i][j], tol) << "element " << i << "," << j;
}

TEST(GeometryTorsion, SignsAndDegenerateCases) {
  // The middle bond lies along z and p1 lies on x, so the size of the torsion is simply the angle
  // of p4 around z. A point at +30 degrees gives -30, which fixes the sign convention, and the
  // opposite position gives -180 rather than +180.
  const Vec3 p1{1, 0, 0}, p2{0, 0, 0}, p3{0, 0, 1};
  struct Case {
    Vec3 p4;
    float angle;
  } cases[] = {{{c30, 0.5f, 1}, -30.0f}, {{c30, -0.5f, 1}, 30.0f}, {{-1, 0, 1}, -180.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(Torsion_Angle(p1, p2, p3, c.p4), c.angle, 1.0e-4f);
    // The same geometry as three bond vectors: p2 - p1, p3 - p2 and p4 - p3. The height 1 of p4
    // cancels against that of p3, hence the zero.
    EXPECT_NEAR(Torsion_Angle_Vectors({-1, 0, 0}, {0, 0, 1}, {c.p4[0], c.p4[1], 0}), c.angle, 1.0e-4f);
  }
  // p1, p2, p3 on one line: no plane, no angle.
  EXPECT_EQ(Torsion_Angle({0, 0, -1}, p2, p3, {1, 1, 1}), 0.0f);
}

TEST(GeometryReduction, AngleModAndFracPart) {
  // Examples of the reduction by full turns: 3.5 - 6.28319 = -2.78319 and -20 + 3 x 6.28319 =
  // -1.15044. The float 3.1415927 is slightly above pi and wraps to the negative end, while
  // 3.14159 stays.
  struct Case {
    float x, expected;
  } angles[] = {{3.5f, -2.78319f}, {-3.5f, 2.78319f}, {3.1415927f, -3.1415925f}, {3.14159f, 3.14159f},
                {-20.0f, -1.15044f}};
  for (const auto& c : angles) EXPECT_NEAR(Angle_Mod_2Pi(c.x), c.expected, 2.0e-5f) << c.x;
  // Below -6 pi the remainder keeps the sign of the dividend.
  EXPECT_LT(Angle_Mod_2Pi(-20.0f), 0.0f);
  EXPECT_GT(Angle_Mod_2Pi(-20.0f), -6.2831853f);
  const std::vector<float> in{3.5f, -3.5f};
  // The array form must give exactly the values of the scalar form, so no tolerance is used.
  EXPECT_EQ(Angle_Mod_2Pi_Array(in), (std::vector<float>{Angle_Mod_2Pi(3.5f), Angle_Mod_2Pi(-3.5f)}));

  EXPECT_FLOAT_EQ(Frac_Part(-0.25f), 0.75f);
  EXPECT_FLOAT_EQ(Frac_Part(1.0f), 0.0f);
  // The result is not negative for every input: -0.25 gives 0.75, but -10.5 gives -0.5.
  EXPECT_FLOAT_EQ(Frac_Part(-10.5f), -0.5f);
  const std::vector<float> fr{-0.25f, 2.5f};
  EXPECT_EQ(Frac_Part_Array(fr), (std::vector<float>{0.75f, 0.5f}));
}

TEST(GeometryDistance, FractionalCartesianSpherical) {
  // Monoclinic cell: d^2 = a^2 dx^2 + c^2 dz^2 + 2 a c cos(beta) dx dz, worked in double.
  const auto cell = make_cell(5.1f, 6.2f, 7.3f, 90, 105.5f, 90);
  const double cb = std::cos(105.5 * M_PI / 180.0);
  // The differences are 0.2, 0.3 and 0.4, with squares 0.04, 0.09 and 0.16. With alpha and gamma
  // at 90 only the a-c cross term remains.
  const double d2 = 5.1 * 5.1 * 0.04 + 6.2 * 6.2 * 0.09 + 7.3 * 7.3 * 0.16 + 2 * 5.1 * 7.3 * cb * 0.2 * 0.4;
  EXPECT_NEAR(Distance_Fractional({0.1f, 0.2f, 0.3f}, {0.3f, 0.5f, 0.7f}, cell), std::sqrt(d2), 2.0e-5);
  // The double version is held to a tolerance ten times tighter, although the cell itself was
  // built from float parameters.
  EXPECT_NEAR(Distance_Fractional_Dp({0.1, 0.2, 0.3}, {0.3, 0.5, 0.7}, cell), std::sqrt(d2), 2.0e-6);

  EXPECT_FLOAT_EQ(Cartesian_Distance({1, 2, 3}, {4, 6, 3}), 5.0f);
  EXPECT_FLOAT_EQ(Cartesian_Distance({1, 2, 3}, {4, 6, 3}, "c"), 5.0f);
  // Two directions at right angles on a sphere of radius 1, with the angles in degrees, so the
  // chord is sqrt(2).
  EXPECT_NEAR(Cartesian_Distance({1, 90, 0}, {1, 90, 90}, "S"), std::sqrt(2.0f), 1.0e-6f);
  // An unknown coordinate letter gives a distance of 0 and not a Cartesian result.
  EXPECT_EQ(Cartesian_Distance({1, 90, 0}, {1, 90, 90}, "x"), 0.0f);
}

TEST(GeometryPoints, AllocateKeepsExtentAndResets) {
  Named_Point_List_Type list;
  // A value that neither outcome uses, so that the call is seen to set the status.
  int status = -5;
  Allocate_Named_Point_List(0, list, status);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(list.Point_Names.empty());

  Allocate_Named_Point_List(3, list, status);
  ASSERT_EQ(status, 0);
  // The fields are filled with non-default values so that the next call can be seen to reset them.
  list.Point_Count = 2;
  list.Point_Names[1] = "Fe1";
  list.Point_Tags[2] = 7;
  list.Point_Coords[0] = {0.1f, 0.2f, 0.3f};
  Allocate_Named_Point_List(5, list, status);
  EXPECT_EQ(status, 0);
  // Asking for 5 on a list that already holds 3 succeeds but keeps the extent of 3; only the
  // contents are reset. A caller must not index by the number it asked for.
  EXPECT_EQ(list.Point_Names.size(), 3u);
  EXPECT_EQ(list.Point_Count, 0);
  // A reset name is 12 blanks, not an empty string.
  EXPECT_EQ(list.Point_Names[1], std::string(12, ' '));
  EXPECT_EQ(list.Point_Tags[2], 0);
  EXPECT_EQ(list.Point_Coords[0], (Vec3{}));

  list.Point_Count = 3;
  Deallocate_Named_Point_List(list);
  EXPECT_TRUE(list.Point_Coords.empty());
  // Releasing the list empties the arrays but leaves the count at 3, so the count does not tell
  // whether there is storage.
  EXPECT_EQ(list.Point_Count, 3);
}

TEST(GeometryRotations, SingleAxisXyzAndEuler) {
  expect_matrix(Rotation_Matrix_XYZ(0, 0, 0), {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  expect_matrix(Rotation_Matrix_XYZ(90, 0, 0), {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}});
  const Mat3 z = Rotation_Matrix_XYZ(0, 0, 90);
  EXPECT_NEAR(z[1][0], 1.0f, 1.0e-6f);  // (1,0,0) goes to (0,1,0)
  EXPECT_NEAR(z[0][0], 0.0f, 1.0e-6f);
  // Turned about z, then y, then x.
  const Mat3 m = Rotation_Matrix_XYZ(20, 30, 40);
  // The letter D, in either case, selects degrees.
  const Mat3 rx = Rotation_Matrix_X(20, "D"), ry = Rotation_Matrix_Y(30, "d"), rz = Rotation_Matrix_Z(40, "D");
  // Zeroed because the products below are accumulated with +=.
  Mat3 yz{}, xyz{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) yz[i][j] += ry[i][k] * rz[k][j];
  // The full product is Rx (Ry Rz). Acting on a column vector, the factor on the right works
  // first, which gives the order z, y, x.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) xyz[i][j] += rx[i][k] * yz[k][j];
  expect_matrix(m, xyz);

  expect_matrix(Euler_Rotation_Matrix(90, 0, 0, "D"), {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}});
  // Half of pi. Without a unit letter the angles are read as radians, so this must match the call
  // with 90 and "D".
  const float h = 1.5707964f;
  expect_matrix(Euler_Rotation_Matrix(h, 0, 0), Euler_Rotation_Matrix(90, 0, 0, "D"));
  // A quarter turn about y carries (0,0,1) to (1,0,0), which fixes the sense of rotation.
  expect_matrix(Rotation_Matrix_Y(h), {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}});
}

TEST(GeometryRotations, EulerAnglesRoundTripAndOrthogonality) {
  float phi = 0, theta = 0, chi = 0;
  Clear_Module_Error();
  Get_PhiTheChi(Euler_Rotation_Matrix(30, 40, 50, "D"), phi, theta, chi, "D");
  EXPECT_FALSE(Geometry_Error);
  EXPECT_NEAR(phi, 30.0f, 1.0e-4f);
  EXPECT_NEAR(theta, 40.0f, 1.0e-4f);
  EXPECT_NEAR(chi, 50.0f, 1.0e-4f);
  Get_PhiTheChi_Radians(Euler_Rotation_Matrix(-2.0f, 2.5f, 1.0f), phi, theta, chi);
  EXPECT_NEAR(phi, -2.0f, 1.0e-5f);
  EXPECT_NEAR(theta, 2.5f, 1.0e-5f);
  EXPECT_NEAR(chi, 1.0f, 1.0e-5f);

  // With theta = 0, phi and chi turn about the same axis and cannot be told apart; for the unit
  // matrix all three come back as exact zeros.
  Get_PhiTheChi({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, phi, theta, chi);
  EXPECT_EQ(phi, 0.0f);
  EXPECT_EQ(theta, 0.0f);
  EXPECT_EQ(chi, 0.0f);
  Get_PhiTheChi({{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, phi, theta, chi);
  // A half turn about y: theta is pi, in radians because no unit was given, and the other two stay
  // at zero.
  EXPECT_FLOAT_EQ(theta, 3.1415927f);
  EXPECT_EQ(phi, 0.0f);
  EXPECT_EQ(chi, 0.0f);
  // A rounded element just above 1 is still a null angle, not a NaN.
  Get_PhiTheChi({{{1.0000001f, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, phi, theta, chi);
  EXPECT_FALSE(Geometry_Error);
  EXPECT_EQ(chi, 0.0f);

  // A turn about z alone, either way and with z kept or reversed: the angles rebuild the matrix,
  // so a negative turn does not come back positive.
  for (const float theta_in : {0.0f, 180.0f})
    for (const float turn : {-30.0f, 30.0f, -150.0f, 120.0f}) {
      // Phi is 0 here because at theta = 0 or 180 the matrix fixes only a combination of phi and
      // chi. The extraction puts the whole turn into chi, so chi can be compared with the input.
      const Mat3 given = Euler_Rotation_Matrix(0, theta_in, turn, "D");
      Get_PhiTheChi(given, phi, theta, chi, "D");
      EXPECT_FALSE(Geometry_Error);
      EXPECT_NEAR(theta, theta_in, 1.0e-4f);
      EXPECT_NEAR(chi, turn, 1.0e-3f) << theta_in << " " << turn;
      const Mat3 rebuilt = Euler_Rotation_Matrix(phi, theta, chi, "D");
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(rebuilt[i][j], given[i][j], 1.0e-6f) << theta_in << " " << turn;
    }

  float omega = 0;
  // The same matrix read in another convention: the outer angles change sign, -25 to 25 and -70 to
  // 70, while the middle one stays 60.
  Get_OmegaChiPhi(Euler_Rotation_Matrix(-25, 60, -70, "D"), omega, chi, phi, "D");
  EXPECT_NEAR(omega, 25.0f, 1.0e-4f);
  EXPECT_NEAR(chi, 60.0f, 1.0e-4f);
  EXPECT_NEAR(phi, 70.0f, 1.0e-4f);

  // One element off by 1e-3: both extractors refuse and keep the old angles.
  Mat3 bad = Euler_Rotation_Matrix(30, 40, 50, "D");
  // Breaks orthogonality in a single element by far more than float rounding would.
  bad[1][2] += 1.0e-3f;
  phi = theta = chi = 7.0f;
  Get_PhiTheChi(bad, phi, theta, chi, "D");
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(Geometry_Error_Message.substr(0, 64),
            " Error in Get_PhiTheChi ... the input matrix is not orthogonal! ");
  // The message is padded with blanks to a fixed 150 characters, so the text is compared by prefix
  // here and after trimming below.
  EXPECT_EQ(Geometry_Error_Message.size(), 150u);
  // Each angle was set to 7, so a sum of 21 shows that they were left alone.
  EXPECT_EQ(phi + theta + chi, 21.0f);
  Clear_Module_Error();
  omega = 7.0f;
  Get_OmegaChiPhi(bad, omega, chi, phi);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(std::string(QZTV_Strings::Trim(Geometry_Error_Message)),
            " Error in Get_OmegaChiPhi ... the input matrix is not orthogonal!");
  EXPECT_EQ(omega, 7.0f);
  Clear_Module_Error();
  EXPECT_EQ(Geometry_Error_Message, std::string(150, ' '));
}

TEST(GeometryRotations, AxisAngleAndRotationBetweenVectors) {
  Vec3 axis{};
  float angle = 0;
  Rotation_Axis_Angle({{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, axis, angle);
  EXPECT_NEAR(angle, 90.0f, 1.0e-4f);
  // The axis is not normalised, and for this turn it points along -z: its length 2 comes with
  // r[0][1] - r[1][0] = -1 - 1.
  EXPECT_EQ(axis, (Vec3{0, 0, -2}));
  Rotation_Axis_Angle({{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, axis, angle);
  EXPECT_FLOAT_EQ(angle, 180.0f);
  // In a half turn the matrix is symmetric, so differences across the diagonal are zero and cannot
  // give the axis. The value found equals sqrt(1 + r[0][0]) = sqrt(2).
  EXPECT_NEAR(axis[0], std::sqrt(2.0f), 1.0e-6f);
  EXPECT_EQ(axis[1], 0.0f);
  EXPECT_EQ(axis[2], 0.0f);
  // The first element lies just below -1, so 1 + r[0][0] is slightly negative. The expected axis
  // component is 0 and not the NaN that a bare square root would give.
  Rotation_Axis_Angle({{{-1.0000001f, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, axis, angle);
  EXPECT_EQ(axis, (Vec3{0, 0, std::sqrt(2.0f)}));

  Mat3 r{};
  axis = {9, 9, 9};
  angle = 9;
  // Parallel vectors of different length: only direction counts, so the result is the unit matrix
  // with a null axis and angle 0.
  Rotation_Between_Vectors({1, 0, 0}, {2, 0, 0}, r, &axis, &angle);
  expect_matrix(r, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  EXPECT_EQ(angle, 0.0f);
  EXPECT_EQ(axis, (Vec3{}));
  Rotation_Between_Vectors({1, 0, 0}, {-3, 0, 0}, r, &axis, &angle);
  // Opposite vectors give minus the unit matrix, whose determinant is -1, together with angle 0.
  // Callers see an inversion here, not a half turn.
  expect_matrix(r, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}});
  EXPECT_EQ(angle, 0.0f);
  Rotation_Between_Vectors({1, 0, 0}, {0, 1, 0}, r, &axis, &angle);
  expect_matrix(r, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}});
  EXPECT_FLOAT_EQ(angle, 90.0f);
  // The axis has unit length and points along +z, whereas Rotation_Axis_Angle gives (0, 0, -2) for
  // the same matrix. The two axis conventions must not be mixed.
  EXPECT_EQ(axis, (Vec3{0, 0, 1}));
  // u is turned onto the direction of v.
  const Vec3 u{1, 2, -0.5f}, v{-0.3f, 0.8f, 2.0f};
  Rotation_Between_Vectors(u, v, r);
  // The lengths of u and v, from 1 + 4 + 0.25 and 0.09 + 0.64 + 4. A rotation keeps length, so
  // both sides are divided by their own before comparison.
  const float nu = std::sqrt(5.25f), nv = std::sqrt(0.09f + 0.64f + 4.0f);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR((r[i][0] * u[0] + r[i][1] * u[1] + r[i][2] * u[2]) / nu, v[i] / nv, 1.0e-5f);

  // A null vector defines no rotation: error, outputs untouched.
  Clear_Module_Error();
  // Known values in all three outputs, so that any write on the failing path would be noticed.
  r = {};
  axis = {9, 9, 9};
  angle = 9;
  Rotation_Between_Vectors({0, 0, 0}, {0, 1, 0}, r, &axis, &angle);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(r, Mat3{});
  EXPECT_EQ(axis, (Vec3{9, 9, 9}));
  EXPECT_EQ(angle, 9.0f);
}

TEST(GeometryRotations, FrameOrientation) {
  const Mat3 id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  float phi = 5, theta = 5, chi = 5;
  Mat3 frame{};
  Clear_Module_Error();
  // The third point is the origin. The first point fixes the z axis of the frame and the second
  // one the x side, which here reproduces the unit matrix.
  Frame_Orientation({0, 0, 1}, {1, 0, 0}, {0, 0, 0}, id, phi, theta, chi, &frame);
  EXPECT_FALSE(Geometry_Error);
  expect_matrix(frame, id);
  EXPECT_EQ(phi, 0.0f);
  EXPECT_EQ(theta, 0.0f);
  EXPECT_EQ(chi, 0.0f);
  // The direction p0 -> p1 gives theta and phi: along y, theta = phi = 90 degrees.
  Frame_Orientation({1, 2, 0}, {1, 1, 1}, {1, 1, 0}, id, phi, theta, chi, &frame, "D");
  EXPECT_NEAR(theta, 90.0f, 1.0e-4f);
  EXPECT_NEAR(phi, 90.0f, 1.0e-4f);
  // The frame's axes stand in its columns: the third column is the direction (0,1,0) from (1,1,0)
  // to (1,2,0).
  EXPECT_NEAR(frame[1][2], 1.0f, 1.0e-6f);

  // Coincident and collinear points: error, outputs untouched.
  const struct {
    // In turn: p1 on the origin, p2 on the origin, and both on one line with it. None of these
    // spans a plane, so no frame can be built.
    Vec3 p1, p2;
  } bad[] = {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 0, 0}}, {{0, 0, 1}, {0, 0, 3}}};
  for (const auto& b : bad) {
    Clear_Module_Error();
    phi = theta = chi = 5;
    frame = {};
    Frame_Orientation(b.p1, b.p2, {0, 0, 0}, id, phi, theta, chi, &frame, "D");
    EXPECT_TRUE(Geometry_Error);
    EXPECT_EQ(phi + theta + chi, 15.0f);
    EXPECT_EQ(frame, Mat3{});
  }
}

// Independent propagation: d from the metric in double, derivatives by central differences.
struct Cell6 {
  // Edges a, b, c in elements 0 to 2 and angles alpha, beta, gamma in degrees in 3 to 5, so one
  // loop can shift any parameter.
  double p[6];
};
// Builds the metric tensor from the six parameters and returns sqrt(d G d) for d = x2 - x1. It
// shares no code with the routines under test, so an error in them is not repeated here.
double metric_distance(const Cell6& c, const double x1[3], const double x2[3]) {
  const double ca = std::cos(c.p[3] * M_PI / 180), cb = std::cos(c.p[4] * M_PI / 180),
               cg = std::cos(c.p[5] * M_PI / 180);
  const double g[3][3] = {{c.p[0] * c.p[0], c.p[0] * c.p[1] * cg, c.p[0] * c.p[2] * cb},
                          {c.p[0] * c.p[1] * cg, c.p[1] * c.p[1], c.p[1] * c.p[2] * ca},
                          {c.p[0] * c.p[2] * cb, c.p[1] * c.p[2] * ca, c.p[2] * c.p[2]}};
  double d[3], s = 0;
  for (int i = 0; i < 3; ++i) d[i] = x2[i] - x1[i];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += d[i] * g[i][j] * d[j];
  return std::sqrt(s);
}
// Adds up slope squared times variance over three coordinate differences and six cell parameters,
// with each slope taken as a central difference. The uncertainties are treated as independent.
double propagated_sigma(const Cell6& c, const double cs[6], const double x1[3], const double x2[3],
                        const double s1[3], const double s2[3]) {
  double var = 0;
  for (int k = 0; k < 3; ++k) {
    double a[3] = {x2[0], x2[1], x2[2]}, b[3] = {x2[0], x2[1], x2[2]};
    a[k] += 1e-6;
    b[k] -= 1e-6;
    const double g = (metric_distance(c, x1, a) - metric_distance(c, x1, b)) / 2e-6;
    var += g * g * (s1[k] * s1[k] + s2[k] * s2[k]);  // d depends on x2 - x1 only
  }
  for (int p = 0; p < 6; ++p) {
    // Shifts one parameter both ways. The slope is per angstrom for the edges and per degree for
    // the angles, so cs must be given in the same units.
    Cell6 up = c, dn = c;
    up.p[p] += 1e-5;
    dn.p[p] -= 1e-5;
    const double h = (metric_distance(up, x1, x2) - metric_distance(dn, x1, x2)) / 2e-5;
    var += h * h * cs[p] * cs[p];
  }
  return std::sqrt(var);
}

TEST(GeometrySigma, DistanceSigmaHandWorkedAndPropagated) {
  auto cubic = make_cell(10, 10, 10, 90, 90, 90);
  Cell_Derivative_Set der;
  // The derivatives have to be made for the same Cartesian frame as the cell they are used with.
  QZTV_Cell_Metrics::Cell_Derivatives(cubic, der, cubic.Frame_Letter);
  float d = 0, sd = 0;
  const Vec3 s{0.001f, 0.001f, 0.001f};
  Distance_Sigma(cubic, der, {0, 0, 0}, {0.1f, 0, 0}, s, s, d, sd);
  EXPECT_NEAR(d, 1.0f, 1.0e-6f);
  EXPECT_NEAR(sd, 0.0141421f, 1.0e-6f);  // sqrt(2) x 10 x 0.001
  // Only a sigma changes, not the cell itself, so the derivative set above is used again.
  cubic.Length_Sigmas = {0.01f, 0, 0};
  Distance_Sigma(cubic, der, {0, 0, 0}, {0.1f, 0, 0}, s, s, d, sd);
  EXPECT_NEAR(sd, 0.0141774f, 1.0e-6f);  // sqrt(2e-4 + (0.1 x 0.01)^2)

  // A monoclinic cell with sigmas on every parameter, in both Cartesian frames.
  const Cell6 c{{5.1, 6.2, 7.3, 90, 105.5, 90}};
  const double cs[6] = {0.002, 0.003, 0.004, 0.05, 0.07, 0.03};
  const double x1[3] = {0.1, 0.2, 0.3}, x2[3] = {0.35, -0.15, 0.62};
  const double s1[3] = {0.001, 0.002, 0.0015}, s2[3] = {0.0005, 0.001, 0.003};
  // Worked out once, since neither the distance nor its sigma may depend on the choice of
  // Cartesian frame.
  const double expected = propagated_sigma(c, cs, x1, x2, s1, s2);
  for (const char* frame : {"A", "C"}) {
    QZTV_Cell_Metrics::Cell_Type cell;
    const Vec3 ls{0.002f, 0.003f, 0.004f}, as{0.05f, 0.07f, 0.03f};
    QZTV_Cell_Metrics::Set_Cell_Record({5.1f, 6.2f, 7.3f}, {90, 105.5f, 90}, cell, frame, &ls, &as);
    QZTV_Cell_Metrics::Cell_Derivatives(cell, der, frame);
    Distance_Sigma(cell, der, {0.1f, 0.2f, 0.3f}, {0.35f, -0.15f, 0.62f}, {0.001f, 0.002f, 0.0015f},
                   {0.0005f, 0.001f, 0.003f}, d, sd);
    EXPECT_NEAR(d, metric_distance(c, x1, x2), 2.0e-5) << frame;
    EXPECT_NEAR(sd, expected, 2.0e-6) << frame;
  }
}

// Two Ga-O bonds of a GaPO4-like trigonal cell that the two-fold axis through Ga (x-y, -y,
// -z+2/3) makes equivalent: the image's sigma is that of the O it comes from, carried through the
// rotation, so both bonds get one standard deviation, the one a numerical derivative of the
// metric distance with respect to the coordinates of Ga and of O (before the operator) gives.
TEST(GeometrySigma, EquivalentBondsOneSigma) {
  const Cell6 c{{4.90, 4.90, 11.05, 90, 90, 120}};
  QZTV_Cell_Metrics::Cell_Type cell;
  const Vec3 zero{};
  // The cell sigmas are zero, so the deviations come from the atomic coordinates alone.
  QZTV_Cell_Metrics::Set_Cell_Record({4.90f, 4.90f, 11.05f}, {90, 90, 120}, cell, std::nullopt, &zero, &zero);
  Cell_Derivative_Set der;
  QZTV_Cell_Metrics::Cell_Derivatives(cell, der, cell.Frame_Letter);
  const double ga[3] = {0.455, 0.0, 1.0 / 3.0}, o[3] = {0.4143, 0.3193, 0.3946};
  const double s_ga[3] = {0.0002, 0.0, 0.0}, s_o[3] = {0.0010, 0.0012, 0.0005};
  // The rows of the two-fold matrix give x - y, -y and -z; the shift of 2/3 along z is passed
  // separately.
  const Mat3I identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, two_fold{{{1, -1, 0}, {0, -1, 0}, {0, 0, -1}}};
  // Applies the rotation and then the shift t2, which acts on z only.
  const auto image = [](const Mat3I& r, const double x[3], double t2, double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = r[i][0] * x[0] + r[i][1] * x[1] + r[i][2] * x[2] + (i == 2 ? t2 : 0.0);
  };
  // Numerical sigma of the Ga to O-image distance. It differentiates with respect to O before the
  // operator, so the rotation is carried by the derivative itself.
  const auto reference = [&](const Mat3I& r, double t2) {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
      double up[3] = {o[0], o[1], o[2]}, dn[3] = {o[0], o[1], o[2]}, iu[3], id[3];
      up[k] += 1e-6;
      dn[k] -= 1e-6;
      // The shifted O goes through the operator first and the distance is taken afterwards;
      // shifting the image directly would pair s_o with the wrong axes.
      image(r, up, t2, iu);
      image(r, dn, t2, id);
      const double g = (metric_distance(c, ga, iu) - metric_distance(c, ga, id)) / 2e-6;
      double gu[3] = {ga[0], ga[1], ga[2]}, gd[3] = {ga[0], ga[1], ga[2]}, io[3];
      gu[k] += 1e-6;
      gd[k] -= 1e-6;
      // The image of the unshifted O, held fixed while Ga moves.
      image(r, o, t2, io);
      const double h = (metric_distance(c, gu, io) - metric_distance(c, gd, io)) / 2e-6;
      sum += g * g * s_o[k] * s_o[k] + h * h * s_ga[k] * s_ga[k];
    }
    return std::sqrt(sum);
  };
  const Vec3 x_ga{float(ga[0]), float(ga[1]), float(ga[2])};
  const Vec3 sg{float(s_ga[0]), float(s_ga[1]), float(s_ga[2])}, so{float(s_o[0]), float(s_o[1]), float(s_o[2])};
  double first[3], second[3];
  image(identity, o, 0.0, first);
  // The image lies at about (0.095, -0.3193, 0.2721): 0.4143 - 0.3193, then -0.3193, then 2/3 -
  // 0.3946.
  image(two_fold, o, 2.0 / 3.0, second);
  float d1 = 0, sd1 = 0, d2 = 0, sd2 = 0;
  Distance_Sigma(cell, der, x_ga, {float(first[0]), float(first[1]), float(first[2])}, sg, so, identity, identity, d1, sd1);
  // The same sigmas so are passed for both bonds; the rotation of each atom tells the routine how
  // to turn them.
  Distance_Sigma(cell, der, x_ga, {float(second[0]), float(second[1]), float(second[2])}, sg, so, identity, two_fold, d2,
                 sd2);
  EXPECT_NEAR(d1, metric_distance(c, ga, first), 2.0e-5);
  EXPECT_NEAR(d2, d1, 2.0e-5);
  EXPECT_NEAR(sd1, reference(identity, 0.0), 2.0e-6);
  EXPECT_NEAR(sd2, reference(two_fold, 2.0 / 3.0), 2.0e-6);
  EXPECT_NEAR(sd2, sd1, 2.0e-6);
  // Without the rotation the image's sigmas would sit on the wrong coordinates.
  float d0 = 0, sd0 = 0;
  Distance_Sigma(cell, der, x_ga, {float(second[0]), float(second[1]), float(second[2])}, sg, so, d0, sd0);
  // The overload without rotations takes so as if it belonged to the image's own axes, and the
  // deviation then differs by more than 1e-4.
  EXPECT_GT(std::fabs(sd0 - sd1), 1.0e-4f);
}

TEST(GeometrySigma, AngleAndTorsionSigma) {
  const auto cubic = make_cell(10, 10, 10, 90, 90, 90);
  Cell_Derivative_Set der;
  QZTV_Cell_Metrics::Cell_Derivatives(cubic, der, cubic.Frame_Letter);
  const Vec3 s{0.001f, 0.001f, 0.001f};
  float angle = -1, sigma = -1;
  // The second atom is the apex: two bonds of length 0.1 x 10 = 1 at a right angle.
  Angle_Sigma(cubic, der, {0.1f, 0, 0}, {0, 0, 0}, {0, 0.1f, 0}, s, s, s, angle, sigma);
  EXPECT_FALSE(Geometry_Error);
  EXPECT_NEAR(angle, 90.0f, 1.0e-4f);
  // d1 = d2 = 1 with sd 0.014142 each, d3 = sqrt 2 with sd 0.014142:
  // 57.29578 sqrt((sqrt2 x 0.014142)^2 + 2 x 0.014142^2) = 57.29578 x 0.028284.
  EXPECT_NEAR(sigma, 1.620569f, 2.0e-5f);
  // The third atom sits on the apex, so one distance is zero and the angle is undefined. The call
  // reports an error and sets both outputs to zero.
  Angle_Sigma(cubic, der, {0.1f, 0, 0}, {0, 0, 0}, {0, 0, 0}, s, s, s, angle, sigma);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(std::string(QZTV_Strings::Trim(Geometry_Error_Message)), "Some of the distances between atoms are zero!");
  EXPECT_EQ(angle, 0.0f);
  EXPECT_EQ(sigma, 0.0f);

  const auto unit = make_cell(1, 1, 1, 90, 90, 90);
  float tau = -1;
  Torsion_Angle_Sigma(unit, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {c30, 0.5f, 1}, s, s, s, s, tau, sigma);
  // The angle call before this one left the error flag set and nothing cleared it in between, so
  // the torsion routine has to reset it itself.
  EXPECT_FALSE(Geometry_Error);
  EXPECT_NEAR(tau, 30.0f, 1.0e-4f);  // the opposite sign of Torsion_Angle
  EXPECT_NEAR(Torsion_Angle({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {c30, 0.5f, 1}), -30.0f, 1.0e-4f);
  // Right angles at atoms 2 and 3, unit bonds: variance = s^2 (1 + 1 + 1 + 1) (all g terms vanish
  // except g2 = g3 = 1), so sigma = 57.29578 x 0.001 x 2.
  EXPECT_NEAR(sigma, 0.1145916f, 2.0e-6f);

  // The first three atoms lie on one line along z, so they define no plane and no torsion.
  Torsion_Angle_Sigma(unit, {0, 0, -1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, s, s, s, s, tau, sigma);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(std::string(QZTV_Strings::Trim(Geometry_Error_Message)),
            "Problem in Torsion and Sigma routine!. Please check!");
  EXPECT_EQ(tau, 0.0f);
  EXPECT_EQ(sigma, 0.0f);
}

// The angle and torsion of four atoms of a monoclinic cell, and their deviations, against the
// propagation formulae evaluated apart in double precision.
TEST(GeometrySigma, MonoclinicAngleAndTorsionAgainstIndependentEvaluation) {
  const Cell6 c{{5.1, 6.2, 7.3, 90, 105.5, 90}};
  // No cell uncertainties, so the reference sigmas below contain the coordinate part alone.
  const double zero[6] = {0, 0, 0, 0, 0, 0};
  const auto cell = make_cell(5.1f, 6.2f, 7.3f, 90, 105.5f, 90);
  Cell_Derivative_Set der;
  QZTV_Cell_Metrics::Cell_Derivatives(cell, der, cell.Frame_Letter);
  const double x[4][3] = {{0.10, 0.20, 0.30}, {0.25, 0.28, 0.41}, {0.31, 0.45, 0.38}, {0.47, 0.50, 0.52}};
  const double s[4][3] = {{0.001, 0.002, 0.001}, {0.0015, 0.001, 0.002}, {0.002, 0.002, 0.001},
                          {0.001, 0.001, 0.003}};
  auto v3 = [](const double* p) { return Vec3{float(p[0]), float(p[1]), float(p[2])}; };

  // Angle x1-x0-x2 with apex x[1].
  const double d1 = metric_distance(c, x[0], x[1]), d2 = metric_distance(c, x[2], x[1]),
               d3 = metric_distance(c, x[0], x[2]);
  // Sigmas of the two bonds and of the side opposite the apex, in the same order as d1, d2 and d3.
  const double e1 = propagated_sigma(c, zero, x[1], x[0], s[1], s[0]),
               e2 = propagated_sigma(c, zero, x[1], x[2], s[1], s[2]),
               e3 = propagated_sigma(c, zero, x[2], x[0], s[2], s[0]);
  // The law of cosines divided through by 2 d1 d2, with d3 opposite the apex.
  const double angle = std::acos((d1 / d2 + d2 / d1 - d3 * d3 / (d1 * d2)) * 0.5) * 180 / M_PI;
  // The three distances are treated as independent, one term each. At the right angle of the
  // hand-worked case the first term is (sqrt(2) x 0.014142)^2.
  const double sigma = 180 / M_PI * std::sqrt(std::pow(d3 * e3 / (d1 * d2), 2) + std::pow(e1 / d1, 2) + std::pow(e2 / d2, 2));
  float a = 0, sa = 0;
  Angle_Sigma(cell, der, v3(x[0]), v3(x[1]), v3(x[2]), v3(s[0]), v3(s[1]), v3(s[2]), a, sa);
  EXPECT_NEAR(a, angle, 2e-3);
  EXPECT_NEAR(sa, sigma, 2e-4);

  // Torsion in an orthonormal frame of our own (a along x, c in the xz plane).
  const double cb = std::cos(105.5 * M_PI / 180), sb = std::sin(105.5 * M_PI / 180);
  double p[4][3];
  for (int k = 0; k < 4; ++k) {
    // With a along x, c has the components c cos(beta) along x and c sin(beta) along z, while b
    // stays along y.
    p[k][0] = 5.1 * x[k][0] + 7.3 * cb * x[k][2];
    p[k][1] = 6.2 * x[k][1];
    p[k][2] = 7.3 * sb * x[k][2];
  }
  auto sub = [](const double* u, const double* v, double* w) {
    for (int m = 0; m < 3; ++m) w[m] = u[m] - v[m];
  };
  auto cross = [](const double* u, const double* v, double* w) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
  };
  auto dotd = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  double b1[3], b2[3], b3[3], n1[3], n2[3];
  sub(p[1], p[0], b1);
  sub(p[2], p[1], b2);
  sub(p[3], p[2], b3);
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  double b2xb3[3];
  cross(b2, b3, b2xb3);
  // The two-argument arctangent keeps the sign and the full range from -180 to 180 degrees; an
  // arccosine of the normals would lose the sign.
  const double tau = std::atan2(std::sqrt(dotd(b2, b2)) * dotd(b1, b2xb3), dotd(n1, n2)) * 180 / M_PI;
  // Deviation: the isotropic Cartesian sigmas and the bond terms of the propagation formula.
  const auto& m = cell.Cr_Orth_cel;
  double iso[4];
  for (int k = 0; k < 4; ++k) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
      double q = 0;
      // Within a Cartesian row the contributions are added as absolute values, not as squares. The
      // rows are then squared and averaged over the three axes into one sigma per atom.
      for (int j = 0; j < 3; ++j) q += std::fabs(double(m[i][j])) * s[k][j];
      sum += q * q;
    }
    iso[k] = std::sqrt(sum / 3);
  }
  const double l1 = std::sqrt(dotd(b1, b1)), l2 = std::sqrt(dotd(b2, b2)), l3 = std::sqrt(dotd(b3, b3));
  // The bond vectors run head to tail, so the cosine of the angle at the shared atom is minus
  // their normalised product.
  const double c1 = -dotd(b1, b2) / (l1 * l2), c2 = -dotd(b2, b3) / (l2 * l3);  // cosines of the bond angles
  const double s1 = std::sqrt(1 - c1 * c1), s2 = std::sqrt(1 - c2 * c2);
  const double ct = std::cos(tau * M_PI / 180);
  // For unit bonds at right angles both terms are (1 - 0) / (1 x 1) = 1, the values used in the
  // hand-worked torsion above.
  const double g2 = (l2 - l1 * c1) / (l1 * s1), g3 = (l2 - l3 * c2) / (l3 * s2);
  // One term for each atom. With zero cosines, unit bonds and g2 = g3 = 1 each factor is 1, which
  // leaves the sum of the four variances.
  const double var = std::pow(iso[0] / (s1 * l1), 2) +
                     std::pow(iso[1] / l2, 2) * ((c2 / s2) * (c2 / s2 - 2 * g2 * ct) + g2 * g2) +
                     std::pow(iso[2] / l2, 2) * ((c1 / s1) * (c1 / s1 - 2 * g3 * ct) + g3 * g3) +
                     std::pow(iso[3] / (s2 * l3), 2);
  float t = 0, st = 0;
  Torsion_Angle_Sigma(cell, v3(x[0]), v3(x[1]), v3(x[2]), v3(x[3]), v3(s[0]), v3(s[1]), v3(s[2]), v3(s[3]), t, st);
  EXPECT_FALSE(Geometry_Error);
  EXPECT_NEAR(t, tau, 2e-3);
  EXPECT_NEAR(st, 180 / M_PI * std::sqrt(var), 2e-4);
  // The same four atoms through Torsion_Angle: the opposite sign.
  const Vec3 q0 = v3(p[0]), q1 = v3(p[1]), q2 = v3(p[2]), q3 = v3(p[3]);
  // Torsion_Angle gets the orthonormal coordinates p, while Torsion_Angle_Sigma was given
  // fractional ones with the cell.
  EXPECT_NEAR(Torsion_Angle(q0, q1, q2, q3), -tau, 2e-3);
}

TEST(GeometryVectorAngle, PlainAndMetric) {
  const std::vector<float> x{1, 0, 0}, y{0, 1, 0}, mx{-1, 0, 0}, zero{0, 0, 0};
  EXPECT_FLOAT_EQ(Vector_AngleR(x, y), 90.0f);
  EXPECT_FLOAT_EQ(Vector_AngleR(x, x), 0.0f);
  EXPECT_FLOAT_EQ(Vector_AngleR(x, mx), 180.0f);
  // A null vector has no direction; the result is 0 and not a NaN.
  EXPECT_EQ(Vector_AngleR(x, zero), 0.0f);
  // Both index ranges run from 1 to 3, unlike the zero-based matrices elsewhere in these tests.
  platform::Array2<float> g(1, 3, 1, 3, 0.0f);
  g(1, 1) = 1;
  g(2, 2) = 1;
  g(3, 3) = 4;
  // Both halves are set to keep the metric symmetric. With unit lengths for x and y the value -0.5
  // is the cosine itself, hence 120 degrees.
  g(1, 2) = g(2, 1) = -0.5f;
  EXPECT_NEAR(Vector_AngleR(x, y, &g), 120.0f, 1.0e-4f);
  const std::vector<int> xi{1, 0, 0}, yi{0, 1, 0}, ui{1, 1, 0};
  EXPECT_EQ(Vector_AngleI(xi, yi, &g), Vector_AngleR(x, y, &g));
  // The product of xi and ui is 1 - 0.5 = 0.5, and ui has squared length 1 + 1 - 2 x 0.5 = 1, so
  // the cosine is 0.5.
  EXPECT_NEAR(Vector_AngleI(xi, ui, &g), 60.0f, 1.0e-4f);
  const std::vector<int> two{3, 4};
  const std::vector<int> two_b{4, -3};
  // Vectors of two components are accepted without a metric: 3 x 4 - 4 x 3 = 0.
  EXPECT_FLOAT_EQ(Vector_AngleI(two, two_b), 90.0f);
}

TEST(GeometryNeighbourTable, CapacityAndRelease) {
  // The capacity per atom is 100 x 48 = 4800 where atoms times multiplicity is large. Otherwise
  // the search distance decides, growing about as its cube: 15 at 1.0 and 421 at 3.0, even with
  // few atoms or none.
  struct Case {
    int n, mult;
    float dmax;
    int expected;
  } cases[] = {{5, 4, 3.0f, 421}, {100, 48, 2.0f, 4800}, {1, 1, 3.1f, 465}, {0, 4, 1.0f, 15}};
  for (const auto& c : cases) {
    int max = -1;
    Allocate_Neighbour_Table(c.n, c.mult, c.dmax, max);
    EXPECT_EQ(max, c.expected);
    EXPECT_EQ(Neighbour_Table.Max_Neighbours, c.expected);
    EXPECT_EQ(Neighbour_Table.Atom_Count, c.n);
    EXPECT_EQ(int(Neighbour_Table.Neighbour_Count.size()), c.n);
    // With no atoms there is no second index to use, so the elements are not touched.
    if (c.n > 0) {
      EXPECT_EQ(Neighbour_Table.Neighbour_Translation.ubound(1), c.expected);
      // The last slot of the last atom, with indices from 1, must exist and be zero.
      EXPECT_EQ(Neighbour_Table.Neighbour_Distance(c.expected, c.n), 0.0f);
    }
  }
  int max = -1;
  Allocate_Neighbour_Table(2, 1, 1.0f, max);
  Deallocate_Neighbour_Table();
  EXPECT_EQ(Neighbour_Table.Atom_Count, 0);
  EXPECT_EQ(Neighbour_Table.Max_Neighbours, 0);
  EXPECT_FALSE(Neighbour_Table.Neighbour_Atom.allocated());
  // Releasing twice is allowed and leaves the counts at zero.
  Deallocate_Neighbour_Table();
  EXPECT_EQ(Neighbour_Table.Max_Neighbours, 0);
}

// A search distance that no memory can hold a table for: an error, not an abort.
TEST(GeometryNeighbourTable, TableThatCannotBeHad) {
  SKIP_WHERE_FAILED_ALLOCATIONS_STOP();
  int max = -1;
  // A small table is made first, so that the failing request has an earlier one to replace.
  Allocate_Neighbour_Table(5, 4, 3.0f, max);
  ASSERT_TRUE(Neighbour_Table.Neighbour_Atom.allocated());
  Clear_Module_Error();
  // At about the cube of the distance the capacity would be near 15 x 10^9 per atom, for 100000
  // atoms.
  Allocate_Neighbour_Table(100000, 1, 1000.0f, max);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(max, 0);
  EXPECT_EQ(Neighbour_Table.Max_Neighbours, 0);
  // The earlier table is gone as well: after a failure there is no table and a capacity of zero,
  // never the old data with a new size.
  EXPECT_FALSE(Neighbour_Table.Neighbour_Atom.allocated());
  // The error state is shared by the whole module, so it is cleared for whatever runs next.
  Clear_Module_Error();
}

}  // namespace

}  // namespace geometry_basic_test

// Cell record, metrics, frames, displacement parameters and rotations.
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/QZTV_Cell_Metrics_Gradients.h"
#include "crystal/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cell_metrics_test {

using namespace QZTV_Cell_Metrics;
using namespace crystal_test;

namespace {

// The result is cleared first because each element is built up by adding.
Mat3 product(const Mat3& x, const Mat3& y) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += x[i][k] * y[k][j];
  return r;
}

// A tolerance of 0 asks for equal elements, and a NaN fails at any tolerance. The indices are
// printed to locate a failure.
void expect_matrix_near(const Mat3& x, const Mat3& y, float tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x[i][j], y[i][j], tol) << i << "," << j;
}

const Mat3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

}  // namespace

// Volumes and reciprocal cells from the closed formulas, evaluated apart in double precision.
TEST(CellMetrics, VolumesAndReciprocalCellsOfEveryCrystalSystem) {
  // The cell goes in as three lengths and three angles in degrees, followed by the expected
  // volume, reciprocal lengths and reciprocal angles.
  struct Case {
    float p[6];
    float volume, ra, rb, rc, ral, rbe, rga;
  };
  // In order: cubic, tetragonal, orthorhombic, hexagonal, rhombohedral, monoclinic and triclinic.
  // For the hexagonal one the volume is 3 x 3 x 5 x sin 120 = 38.971 and the first reciprocal
  // length is 1 / (3 sin 120) = 0.3849.
  const Case cases[] = {
      {{4, 4, 4, 90, 90, 90}, 64.0f, 0.25f, 0.25f, 0.25f, 90, 90, 90},
      {{4, 4, 6, 90, 90, 90}, 96.0f, 0.25f, 0.25f, 0.1666667f, 90, 90, 90},
      {{3, 4, 5, 90, 90, 90}, 60.0f, 0.3333333f, 0.25f, 0.2f, 90, 90, 90},
      {{3, 3, 5, 90, 90, 120}, 38.97114f, 0.3849002f, 0.3849002f, 0.2f, 90, 90, 60},
      {{6, 6, 6, 75, 75, 75}, 197.2251f, 0.1763129f, 0.1763129f, 0.1763129f, 101.8649f, 101.8649f, 101.8649f},
      {{5, 6, 7, 90, 100, 90}, 206.8096f, 0.2030853f, 0.1666667f, 0.1450609f, 90, 80, 90},
      {{5, 6, 7, 80, 85, 95}, 204.8997f, 0.2018642f, 0.1701652f, 0.1458559f, 100.5231f, 95.98482f, 84.01518f},
  };
  for (const Case& k : cases) {
    // Volumes and reciprocal parameters do not depend on the Cartesian frame, so both frames must
    // meet the same numbers.
    for (const char* frame : {"A", "C"}) {
      SCOPED_TRACE(std::string(frame) + " " + std::to_string(k.p[0]) + " " + std::to_string(k.p[5]));
      const Cell_Type cell = make_cell(k.p[0], k.p[1], k.p[2], k.p[3], k.p[4], k.p[5], frame);
      // The tolerance is relative because single-precision error grows with the size of the
      // volume.
      EXPECT_NEAR(cell.Cell_Volume, k.volume, 2e-6f * k.volume);
      EXPECT_NEAR(cell.Rec_Volume, 1.0f / k.volume, 2e-6f / k.volume);
      EXPECT_NEAR(cell.Rec_Lengths[0], k.ra, 2e-6f);
      EXPECT_NEAR(cell.Rec_Lengths[1], k.rb, 2e-6f);
      EXPECT_NEAR(cell.Rec_Lengths[2], k.rc, 2e-6f);
      // Angles get a wider tolerance than lengths: their values in degrees are some hundred times
      // larger, and so is their rounding.
      EXPECT_NEAR(cell.Rec_Angles[0], k.ral, 2e-4f);
      EXPECT_NEAR(cell.Rec_Angles[1], k.rbe, 2e-4f);
      EXPECT_NEAR(cell.Rec_Angles[2], k.rga, 2e-4f);
      // Invariants of a built record.
      expect_matrix_near(product(cell.Cr_Orth_cel, cell.Orth_Cr_cel), kIdentity, 2e-6f);
      expect_matrix_near(product(cell.BL_M, cell.BL_Minv), kIdentity, 2e-6f);
      // The columns of Cr_Orth_cel are the cell axes in Cartesian form, so the transpose times the
      // matrix gives their dot products, which is the direct metric GD. The tolerance follows the
      // square of the third length.
      Mat3 ct{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ct[i][j] = cell.Cr_Orth_cel[j][i];
      expect_matrix_near(product(ct, cell.Cr_Orth_cel), cell.GD, 2e-5f * cell.GD[2][2]);
      // The two metrics are inverses of each other, so the reciprocal cell carries no factor of 2
      // pi.
      expect_matrix_near(product(cell.GD, cell.GR), kIdentity, 2e-6f);
    }
  }
}

TEST(CellMetrics, CubicCellWithDefaultFrame) {
  const Cell_Type cell = make_cell(5, 5, 5, 90, 90, 90);
  // No frame was passed, and the record stores C for it.
  EXPECT_EQ(cell.Frame_Letter, "C");
  expect_matrix_near(cell.Cr_Orth_cel, {{{5, 0, 0}, {0, 5, 0}, {0, 0, 5}}}, 1e-6f);
  // For a cubic cell the matrix is diagonal with 1/5, and the reciprocal volume is 1/125 = 0.008.
  expect_matrix_near(cell.BL_M, {{{0.2f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.2f}}}, 1e-7f);
  EXPECT_FLOAT_EQ(cell.Cell_Volume, 125.0f);
  EXPECT_FLOAT_EQ(cell.Rec_Volume, 0.008f);
}

TEST(CellMetrics, MissingAnglesAreRightAngles) {
  const Cell_Type cell = make_cell(4, 5, 6, 0, -3, 0);
  // Both 0 and -3 fall below the limit and are replaced by 90, which makes the volume 4 x 5 x 6 =
  // 120.
  EXPECT_EQ(cell.Cell_Angles, (Vec3{90, 90, 90}));
  EXPECT_NEAR(cell.Cell_Volume, 120.0f, 1e-4f);
  // An angle exactly at the limit is kept (and the flat cell it makes is no cell).
  Cell_Type flat;
  Set_Cell_Record({4, 5, 6}, {90, 90, 1.0e-5f}, flat);
  EXPECT_EQ(flat.Cell_Angles[2], 1.0e-5f);
}

// A triclinic cell is used because no angle is 90 degrees, so a term dropped in one of the
// branches cannot hide behind a zero cosine.
TEST(CellMetrics, FramesAndBusingLevyBranches) {
  const float p[6] = {5, 6, 7, 80, 85, 95};
  const Cell_Type ca = make_cell(p[0], p[1], p[2], p[3], p[4], p[5], "A");
  const Cell_Type cl = make_cell(p[0], p[1], p[2], p[3], p[4], p[5], "a");
  const Cell_Type cc = make_cell(p[0], p[1], p[2], p[3], p[4], p[5]);
  const Cell_Type cs = make_cell(p[0], p[1], p[2], p[3], p[4], p[5], "c");
  // Frame A: x along a; default frame: z along c.
  EXPECT_FLOAT_EQ(ca.Cr_Orth_cel[0][0], 5.0f);
  // The first column is the a axis, (5, 0, 0) in frame A; the third column in the default frame is
  // the c axis, (0, 0, 7).
  EXPECT_EQ(ca.Cr_Orth_cel[1][0], 0.0f);
  EXPECT_EQ(ca.Cr_Orth_cel[2][0], 0.0f);
  EXPECT_EQ(cc.Cr_Orth_cel[0][2], 0.0f);
  EXPECT_EQ(cc.Cr_Orth_cel[1][2], 0.0f);
  EXPECT_FLOAT_EQ(cc.Cr_Orth_cel[2][2], 7.0f);
  // The letter is stored as typed, yet both cases must build identical matrices, hence the
  // tolerance of 0 below.
  EXPECT_EQ(cl.Frame_Letter, "a");
  EXPECT_EQ(cs.Frame_Letter, "c");
  expect_matrix_near(cl.Cr_Orth_cel, ca.Cr_Orth_cel, 0.0f);
  expect_matrix_near(cs.Cr_Orth_cel, cc.Cr_Orth_cel, 0.0f);
  // The Busing-Levy matrix does not depend on the branch that built it.
  expect_matrix_near(ca.BL_M, cc.BL_M, 2e-7f);
  expect_matrix_near(cl.BL_M, cc.BL_M, 2e-7f);
  expect_matrix_near(cs.BL_M, cc.BL_M, 2e-7f);
  // The inverse has elements of the size of the cell lengths, not of their reciprocals, so its
  // tolerance is wider.
  expect_matrix_near(cs.BL_Minv, cc.BL_Minv, 2e-5f);
}

TEST(CellMetrics, ZeroLengthIsBadCell) {
  Cell_Type cell;
  Set_Cell_Record({0, 5, 5}, {90, 90, 90}, cell);
  EXPECT_TRUE(Cell_Error_Flag);
  // The blanks at both ends belong to the message.
  EXPECT_EQ(Cell_Error_Message, " Bad cell parameters ");
  // A good cell clears the flag that the bad one raised, so the flag tells about the latest call.
  Set_Cell_Record({5, 5, 5}, {90, 90, 90}, cell);
  EXPECT_FALSE(Cell_Error_Flag);
  // The flag is a module variable that stays set until something clears it, so it is put back to
  // false before the test ends.
  Cell_Error_Flag = true;
  Clear_Module_Error();
  EXPECT_FALSE(Cell_Error_Flag);
}

TEST(CellMetrics, SigmasOnlyAsAPair) {
  Cell_Type cell;
  // The codes are filled in beforehand to show when a call resets them: they survive a call with
  // both sigma vectors and are zeroed when one is missing.
  cell.Length_Codes = {1, 2, 3};
  const Vec3 ls{0.01f, 0.02f, 0.03f}, as{0.1f, 0.2f, 0.3f};
  Set_Cell_Record({5, 6, 7}, {90, 90, 90}, cell, std::nullopt, &ls, &as);
  EXPECT_EQ(cell.Length_Sigmas, ls);
  EXPECT_EQ(cell.Angle_Sigmas, as);
  EXPECT_EQ(cell.Length_Codes, (Vec3I{1, 2, 3}));
  // With the angle sigmas null, the length sigmas that were passed are ignored as well and both
  // vectors become zero.
  Set_Cell_Record({5, 6, 7}, {90, 90, 90}, cell, std::nullopt, &ls, nullptr);
  EXPECT_EQ(cell.Length_Sigmas, Vec3{});
  EXPECT_EQ(cell.Angle_Sigmas, Vec3{});
  EXPECT_EQ(cell.Length_Codes, Vec3I{});
}

TEST(CellMetrics, VolumeSigma) {
  Cell_Type cell;
  const Vec3 tiny{1e-6f, 1e-6f, 1e-6f}, zero{};
  Set_Cell_Record({5, 6, 7}, {90, 90, 90}, cell, std::nullopt, &tiny, &zero);
  // Sigmas as small as 1e-6 count as none. The formula would give about 6e-5 here, but the result
  // must be exactly 0.
  EXPECT_EQ(Volume_Sigma(cell), 0.0f);
  const Vec3 ls{0.01f, 0.02f, 0.03f};
  Set_Cell_Record({5, 6, 7}, {90, 90, 90}, cell, std::nullopt, &ls, &zero);
  // At right angles the relative errors of the lengths add in quadrature: 0.01/5, 0.02/6 and
  // 0.03/7 give 0.00579, which times the volume of 210 is about 1.215.
  const double rel = std::sqrt(0.002 * 0.002 + (0.02 / 6) * (0.02 / 6) + (0.03 / 7) * (0.03 / 7));
  EXPECT_NEAR(Volume_Sigma(cell), 210.0 * rel, 1e-5);
  // With angle sigmas it agrees with the loose-parameter routine (and with the derivative of the
  // volume: a monoclinic cell, dV/dbeta = V cot(beta) per radian).
  const Vec3 beta_sigma{0, 0.5f, 0};
  Set_Cell_Record({3, 4, 5}, {90, 120, 90}, cell, std::nullopt, &zero, &beta_sigma);
  // The volume is 60 sin 120 = 51.96 and the size of cot 120 is 0.577, so the slope is 30 per
  // radian. Half a degree is 0.00873 radian, giving a sigma of about 0.262. The absolute value is
  // needed because the cotangent is negative.
  EXPECT_NEAR(Volume_Sigma(cell), cell.Cell_Volume * std::fabs(1.0 / std::tan(120.0 * M_PI / 180)) * 0.5 * M_PI / 180,
              1e-6);
  const Vec3 as{0.05f, 0.1f, 0.2f};
  Set_Cell_Record({5, 6, 7}, {80, 85, 95}, cell, std::nullopt, &ls, &as);
  // Volume_And_Sigma returns its two results through these last two arguments.
  float v = 0, s = 0;
  Volume_And_Sigma({5, 6, 7}, {80, 85, 95}, ls, as, v, s);
  EXPECT_NEAR(Volume_Sigma(cell), s, 1e-4f * s);
  EXPECT_NEAR(v, cell.Cell_Volume, 1e-4f);
}

TEST(CellMetrics, CartesianVectors) {
  const Cell_Type cell = make_cell(5, 6, 7, 80, 85, 95);
  const Vec3 bl = Cartesian_Vector("BL", {1, 0, 0}, cell);
  // Applying the matrix to (1, 0, 0) must pick out its first column exactly.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bl[i], cell.BL_M[i][0]);
  // The code is accepted in lower case and with trailing blanks.
  EXPECT_EQ(Cartesian_Vector("bl  ", {1, 0, 0}, cell), bl);
  // A direct and a reciprocal vector of the same Cartesian direction.
  const Vec3 d = Cartesian_Vector("D", {0, 0, 1}, cell);
  // The c axis must keep its length of 7 in Cartesian form.
  EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 7.0f, 1e-5f);
  // The third column of the direct metric holds the reciprocal-axis components of c, so converting
  // it with the reciprocal code must give the same Cartesian vector as the direct conversion.
  const Vec3 r = Cartesian_Vector("r", {cell.GD[0][2], cell.GD[1][2], cell.GD[2][2]}, cell);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], d[i], 2e-5f);
  const Vec3 bld = Cartesian_Vector("BLD", {0, 0, 1}, cell);
  // The input is twice the vector used for bld, to show that its length drops out of the unit
  // vector.
  const Vec3 u = Cartesian_Unit_Vector("bld", {0, 0, 2}, cell);
  const float n = std::sqrt(bld[0] * bld[0] + bld[1] * bld[1] + bld[2] * bld[2]);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(u[i], bld[i] / n, 1e-6f);
  // A null vector has no direction; the result is zeros and not a division by zero.
  EXPECT_EQ(Cartesian_Unit_Vector("D", {0, 0, 0}, cell), Vec3{});
  // An unknown code gives a zero vector.
  EXPECT_EQ(Cartesian_Vector("X", {1, 2, 3}, cell), Vec3{});
}

// Values computed apart: beta from 2 pi^2 a*_i a*_j U_ij, Ueq as the trace of the Cartesian tensor.
TEST(CellDisplacements, TriclinicConversionsAndUeq) {
  const Cell_Type cell = make_cell(5, 6, 7, 80, 85, 95);
  const Tensor6 u{0.02f, 0.03f, 0.025f, 0.004f, -0.003f, 0.005f};
  // Terms are ordered 11, 22, 33, 12, 13, 23. For the first, 2 pi squared x 0.2018642 squared x
  // 0.02 = 0.016087.
  const Tensor6 beta_ref{0.016087124f, 0.01714718f, 0.010498274f, 0.0027121889f, -0.00174355f, 0.0024495972f};
  const Tensor6 b_ref{1.5791367f, 2.3687051f, 1.9739209f, 0.31582734f, -0.23687051f, 0.39478418f};
  const Tensor6 beta = U_To_Beta(u, cell);
  const Tensor6 b = U_To_B(u);
  for (int i = 0; i < 6; ++i) {
    // Tolerances are relative to each term, with the absolute value taken because the fifth one is
    // negative.
    EXPECT_NEAR(beta[i], beta_ref[i], 3e-6f * std::fabs(beta_ref[i])) << i;
    EXPECT_NEAR(b[i], b_ref[i], 2e-6f * std::fabs(b_ref[i])) << i;
  }
  // Going from U to B and then to beta must agree with going straight to beta, and each conversion
  // must be undone by its inverse.
  const Tensor6 beta_b = B_To_Beta(b, cell);
  const Tensor6 u2 = Beta_To_U(beta, cell), u3 = B_To_U(b), b2 = Beta_To_B(beta_b, cell);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(beta_b[i], beta_ref[i], 3e-6f * std::fabs(beta_ref[i])) << i;
    EXPECT_NEAR(u2[i], u[i], 2e-6f * std::fabs(u[i])) << i;
    EXPECT_NEAR(u3[i], u[i], 2e-6f * std::fabs(u[i])) << i;
    EXPECT_NEAR(b2[i], b[i], 3e-6f * std::fabs(b[i])) << i;
  }
  // On oblique axes Ueq is not the mean of the diagonal, which would be 0.025 here; the cross
  // terms and the cell angles raise it to 0.02609.
  EXPECT_NEAR(U_Equivalent(cell, u), 0.026086874f, 2e-7f);
}

TEST(CellDisplacements, SimpleCells) {
  const Cell_Type cubic = make_cell(4, 4, 4, 90, 90, 90);
  const Tensor6 beta = B_To_Beta({2, 2, 2, 0, 0, 0}, cubic);
  // Beta is B / (4 a squared): 2 / (4 x 16) = 2/64.
  EXPECT_FLOAT_EQ(beta[0], 2.0f / 64.0f);
  EXPECT_EQ(beta[3], 0.0f);
  const Tensor6 iso = B_Iso_To_Beta(2.0f, cubic);
  EXPECT_FLOAT_EQ(iso[0], 2.0f / 64.0f);
  EXPECT_NEAR(iso[3], 0.0f, 1e-9f);
  // Isotropic B on a triclinic cell is (B/4) GR.
  const Cell_Type tri = make_cell(5, 6, 7, 80, 85, 95);
  const Tensor6 t = B_Iso_To_Beta(1.5f, tri);
  // The metric terms are listed in the tensor's order, 11, 22, 33, 12, 13, 23; the factor 0.375
  // below is 1.5 / 4.
  const float g[6] = {tri.GR[0][0], tri.GR[1][1], tri.GR[2][2], tri.GR[0][1], tri.GR[0][2], tri.GR[1][2]};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(t[i], 0.375f * g[i], 1e-7f) << i;
  const Cell_Type ortho = make_cell(3, 4, 5, 90, 90, 90);
  // The cross terms drop out at right angles, leaving (0.01 + 0.02 + 0.06) / 3 = 0.03.
  EXPECT_NEAR(U_Equivalent(ortho, {0.01f, 0.02f, 0.06f, 0.005f, 0.004f, 0.003f}), 0.03f, 1e-8f);
}

TEST(CellRotations, AboutAxes) {
  // A positive angle turns counterclockwise about the axis, and the matrix acts on column vectors:
  // 90 degrees about z takes x to y. Either the opposite sign or a transposed matrix would give -1
  // for the second component.
  const Mat3 r = Rotation_About_Axis({0, 0, 1}, 90.0f);
  const Vec3 x{1, 0, 0};
  Vec3 y{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) y[i] += r[i][j] * x[j];
  EXPECT_NEAR(y[0], 0.0f, 1e-7f);
  EXPECT_NEAR(y[1], 1.0f, 1e-7f);
  EXPECT_NEAR(y[2], 0.0f, 1e-7f);
  // A null axis turns about z.
  expect_matrix_near(Rotation_About_Axis({0, 0, 0}, 37.0f), Rotation_About_Axis({0, 0, 5}, 37.0f), 0.0f);
  // On a hexagonal cell the axis [001] is the Cartesian direction of c (z in the default frame),
  // and [100] is fractional: x in frame A.
  const Cell_Type hex = make_cell(3, 3, 5, 90, 90, 120, "A");
  expect_matrix_near(Rotation_About_Axis({0, 0, 1}, 60.0f, &hex), Rotation_About_Axis({0, 0, 1}, 60.0f), 1e-6f);
  expect_matrix_near(Rotation_About_Axis({1, 0, 0}, 60.0f, &hex), Rotation_About_Axis({1, 0, 0}, 60.0f), 1e-6f);
  // Orthogonal with determinant 1.
  const Mat3 q = Rotation_About_Axis({1, 2, 3}, 33.0f);
  Mat3 qt{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) qt[i][j] = q[j][i];
  // The axis (1, 2, 3) is not of unit length, so the product is the identity only if the routine
  // normalises it.
  expect_matrix_near(product(q, qt), kIdentity, 1e-6f);
}

// The cell and volume of a triclinic reciprocal metric and their gradients in its six terms,
// against central differences of the cell worked from the inverse of the metric (cosines of
// the direct angles from the direct metric G = G*^-1).
TEST(CellMetrics, GradientsOfTheCellInTheReciprocalMetric) {
  // Reference calculation kept independent of the library: it takes the six terms and returns the
  // lengths, the angles in degrees and, last, the volume.
  auto cell_of = [](const std::array<double, 6>& t) {
    const double A = t[0], B = t[1], C = t[2], D = t[3], E = t[4], F = t[5];
    // The last three terms are the full coefficients of the mixed products, so half of each goes
    // into both symmetric places: D couples axes 2 and 3, E axes 1 and 3, F axes 1 and 2.
    const double gs[3][3] = {{A, F / 2, E / 2}, {F / 2, B, D / 2}, {E / 2, D / 2, C}};
    const double det = gs[0][0] * (gs[1][1] * gs[2][2] - gs[1][2] * gs[2][1]) -
                       gs[0][1] * (gs[1][0] * gs[2][2] - gs[1][2] * gs[2][0]) +
                       gs[0][2] * (gs[1][0] * gs[2][1] - gs[1][1] * gs[2][0]);
    double g[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The cofactor of (j, i) over the determinant.
        double m[2][2];
        // Row j and column i are skipped to leave the 2 x 2 minor; r and c count the rows and
        // columns kept.
        int r = 0;
        for (int p = 0; p < 3; ++p) {
          if (p == j) continue;
          int c = 0;
          for (int q = 0; q < 3; ++q) {
            if (q == i) continue;
            m[r][c++] = gs[p][q];
          }
          ++r;
        }
        g[i][j] = ((i + j) % 2 ? -1 : 1) * (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
      }
    const double deg = 180.0 / 3.14159265358979323846;
    // Each angle lies between the two other axes, so the first comes from g[1][2]. The volume is
    // one over the root of the determinant because that determinant belongs to the reciprocal
    // metric.
    return std::array<double, 7>{std::sqrt(g[0][0]), std::sqrt(g[1][1]), std::sqrt(g[2][2]),
                                 std::acos(g[1][2] / std::sqrt(g[1][1] * g[2][2])) * deg,
                                 std::acos(g[0][2] / std::sqrt(g[0][0] * g[2][2])) * deg,
                                 std::acos(g[0][1] / std::sqrt(g[0][0] * g[1][1])) * deg, 1.0 / std::sqrt(det)};
  };
  // The terms of a = 5.1, b = 6.2, c = 7.3, alpha 82.3, beta 97.1, gamma 103.7, and of a
  // hexagonal cell (F = A), whose gamma does not move with A and F together.
  const auto tri = make_cell(5.1f, 6.2f, 7.3f, 82.3f, 97.1f, 103.7f, "A");
  // Each factor is widened to double before multiplying, so that the products do not add
  // single-precision rounding, which the small differencing step would not tolerate well in the
  // setup.
  const std::array<double, 6> terms{
      double(tri.Rec_Lengths[0]) * tri.Rec_Lengths[0], double(tri.Rec_Lengths[1]) * tri.Rec_Lengths[1],
      double(tri.Rec_Lengths[2]) * tri.Rec_Lengths[2],
      2.0 * tri.Rec_Lengths[1] * tri.Rec_Lengths[2] * std::cos(double(tri.Rec_Angles[0]) * 3.14159265358979323846 / 180),
      2.0 * tri.Rec_Lengths[0] * tri.Rec_Lengths[2] * std::cos(double(tri.Rec_Angles[1]) * 3.14159265358979323846 / 180),
      2.0 * tri.Rec_Lengths[0] * tri.Rec_Lengths[1] * std::cos(double(tri.Rec_Angles[2]) * 3.14159265358979323846 / 180)};
  Metric_Gradients g;
  ASSERT_TRUE(Cell_Gradients_From_Metric(terms, g));
  const auto at = cell_of(terms);
  // Confirms that the reference calculation recovers the starting cell before its differences are
  // used to judge the gradients.
  EXPECT_NEAR(at[0], 5.1, 1e-5);
  EXPECT_NEAR(at[5], 103.7, 1e-3);
  for (std::size_t q = 0; q < 6; ++q) {
    auto up = terms, down = terms;
    // The step is small beside terms of some hundredths, and the central difference cancels the
    // first-order error; double precision is needed for the subtraction to keep enough digits.
    const double h = 1e-7;
    up[q] += h;
    down[q] -= h;
    const auto cu = cell_of(up), cd = cell_of(down);
    for (std::size_t i = 0; i < 7; ++i) {
      const double want = (cu[i] - cd[i]) / (2 * h);
      // Gradients are indexed by cell parameter first and metric term second; index 6 stands for
      // the volume, which has its own array.
      const double got = i < 6 ? g.cell[i][q] : g.volume[q];
      // The tolerance is absolute for slopes below 1 and relative above, so that slopes near zero
      // do not demand an impossible match.
      EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want))) << "parameter " << i << " term " << q;
    }
  }
  // For a hexagonal cell A = B = F = 4 / (3 a squared), and C is 1 / c squared, with a = 4.76 and
  // c = 12.99.
  const std::array<double, 6> hexagonal{4.0 / (3 * 4.76 * 4.76), 4.0 / (3 * 4.76 * 4.76), 1 / (12.99 * 12.99), 0, 0,
                                        4.0 / (3 * 4.76 * 4.76)};
  ASSERT_TRUE(Cell_Gradients_From_Metric(hexagonal, g));
  // Moving A, B and F together keeps the cell hexagonal, so the three partial slopes of gamma must
  // cancel.
  EXPECT_NEAR(g.cell[5][0] + g.cell[5][1] + g.cell[5][5], 0.0, 1e-6 * std::fabs(g.cell[5][0]));  // A = B = F together
  // From a = 2 / sqrt(3 A) the slope is -a / (2 A); multiplied by 2 A it gives -a, that is -4.76.
  EXPECT_NEAR((g.cell[0][0] + g.cell[0][1] + g.cell[0][5]) * 2 * hexagonal[0], -4.76, 1e-4);      // a = 2 / sqrt(3 A)
  // Terms that make no cell.
  EXPECT_FALSE(Cell_Gradients_From_Metric({0, 0, 0, 0, 0, 0}, g));
  // The off-diagonal elements are 1.5, and the determinant is 1 + 6.75 - 6.75 = 1. A positive
  // determinant is therefore not enough: the leading 2 x 2 minor, 1 - 2.25, is negative and the
  // metric describes no cell.
  EXPECT_FALSE(Cell_Gradients_From_Metric({1, 1, 1, 3, 3, 3}, g));
}

}  // namespace cell_metrics_test

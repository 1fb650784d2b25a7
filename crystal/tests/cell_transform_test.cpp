// Cell transforms, primitive cells, loose-parameter routines and derivatives.
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cell_transform_test {

using namespace QZTV_Cell_Metrics;
using namespace crystal_test;

namespace {
void expect_params(const Cell_Type& cell, const std::array<float, 6>& p, float tl, float ta) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(cell.Cell_Lengths[i], p[i], tl) << i;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(cell.Cell_Angles[i], p[3 + i], ta) << i;
}
}  // namespace

TEST(CellTransforms, ChangeSetting) {
  const Cell_Type cell = make_cell(5, 6, 7, 80, 85, 95, "A");
  Cell_Type out;
  Change_Setting_Cell(cell, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, out);
  expect_params(out, {5, 6, 7, 80, 85, 95}, 2e-6f, 2e-3f);
  EXPECT_EQ(out.Frame_Letter, "C");
  // Columns (0,1,0), (1,0,0), (0,0,-1) in the tables' convention swap a and b.
  const Mat3 p{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
  Change_Setting_Cell(cell, p, out, "IT");
  expect_params(out, {6, 5, 7, 180 - 85, 180 - 80, 95}, 2e-6f, 2e-3f);
  // The same matrix read by rows is the same transformation here (it is symmetric).
  Change_Setting_Cell(cell, p, out, "it");
  expect_params(out, {6, 5, 7, 95, 100, 95}, 2e-6f, 2e-3f);
  // Rows convention: the new c is a + c.
  Change_Setting_Cell(make_cell(4, 4, 4, 90, 90, 90), {{{1, 0, 0}, {0, 1, 0}, {1, 0, 1}}}, out);
  expect_params(out, {4, 4, std::sqrt(32.0f), 90, 45, 90}, 2e-6f, 2e-3f);
  Niggli_Matrix_To_Cell(make_cell(4, 4, 4, 90, 90, 90), {{{1, 0, 0}, {0, 1, 0}, {1, 0, 1}}}, out);
  expect_params(out, {4, 4, std::sqrt(32.0f), 90, 45, 90}, 2e-6f, 2e-3f);
  // A singular matrix gives zero lengths and a bad cell.
  Change_Setting_Cell(cell, {{{1, 0, 0}, {1, 0, 0}, {0, 0, 0}}}, out);
  EXPECT_TRUE(Cell_Error_Flag);
}

TEST(CellTransforms, PrimitiveCells) {
  Cell_Type prim;
  Mat3 m;
  Primitive_Cell("F", make_cell(4, 4, 4, 90, 90, 90), prim, m);
  expect_params(prim, {2.828427f, 2.828427f, 2.828427f, 60, 60, 60}, 2e-6f, 2e-4f);
  EXPECT_EQ(m[1][0], 0.5f);
  Primitive_Cell("  i", make_cell(4, 4, 4, 90, 90, 90), prim, m);
  expect_params(prim, {4, 4, 3.4641016f, 54.735610f, 54.735610f, 90}, 2e-6f, 2e-4f);
  EXPECT_NEAR(prim.Cell_Volume, 32.0f, 1e-4f);
  Primitive_Cell("C", make_cell(4, 6, 5, 90, 90, 90), prim, m);
  EXPECT_NEAR(prim.Cell_Volume, 60.0f, 1e-4f);
  // The rhombohedral cell of a hexagonal R lattice: a = sqrt(a^2/3 + c^2/9).
  Primitive_Cell("R", make_cell(5, 5, 12, 90, 90, 120), prim, m);
  const float ar = std::sqrt(25.0f / 3.0f + 144.0f / 9.0f);
  EXPECT_NEAR(prim.Cell_Lengths[0], ar, 2e-5f);
  EXPECT_NEAR(prim.Cell_Lengths[1], ar, 2e-5f);
  EXPECT_NEAR(prim.Cell_Lengths[2], ar, 2e-5f);
  EXPECT_NEAR(prim.Cell_Volume, 5 * 5 * 12 * std::sqrt(3.0f) / 2 / 3, 1e-3f);
  const Cell_Type p = make_cell(4, 5, 6, 90, 95, 90, "A");
  Primitive_Cell("P", p, prim, m);
  EXPECT_EQ(prim.Frame_Letter, "A");
  EXPECT_EQ(prim.Cell_Angles, p.Cell_Angles);
  EXPECT_EQ(m, (Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
}

TEST(CellTransforms, TransformationBetweenCells) {
  // A cubic cell and the cell spanned by a, b and the body diagonal.
  const std::array<float, 6> target{4, 4, 6.9282032f, 54.735610f, 54.735610f, 90};
  Mat3 m;
  bool found = false;
  Transformation_Between_Cells(make_cell(4, 4, 4, 90, 90, 90), target, m, found);
  ASSERT_TRUE(found);
  Cell_Type out;
  Niggli_Matrix_To_Cell(make_cell(4, 4, 4, 90, 90, 90), m, out);
  float d = 0;
  for (int i = 0; i < 3; ++i) d += std::fabs(out.Cell_Lengths[i] - target[i]) + std::fabs(out.Cell_Angles[i] - target[3 + i]);
  EXPECT_LT(d, 0.3f);
  // The search order puts the entry (1,1) outermost from -2, so the first match has a = -a.
  EXPECT_EQ(m[0][0], -1.0f);
  // No integer matrix makes a 4 angstrom cubic cell into a 3 angstrom one.
  Transformation_Between_Cells(make_cell(4, 4, 4, 90, 90, 90), {3, 3, 3, 90, 90, 90}, m, found);
  EXPECT_FALSE(found);
}

TEST(CellTransforms, LooseParameters) {
  Vec3 rl, ra;
  float v = 0, rv = 0;
  Reciprocal_Cell({5, 6, 7}, {80, 85, 95}, rl, ra, v, rv);
  EXPECT_NEAR(v, 204.8997f, 2e-4f);
  EXPECT_NEAR(rv, 1.0f / 204.8997f, 1e-9f);
  EXPECT_NEAR(rl[0], 0.2018642f, 2e-6f);
  EXPECT_NEAR(ra[0], 100.5231f, 2e-4f);
  // No replacement of zero angles here.
  Reciprocal_Cell({5, 6, 7}, {0, 90, 90}, rl, ra, v, rv);
  EXPECT_NEAR(v, 0.0f, 1e-3f);

  float s = -1;
  Volume_And_Sigma({3, 4, 5}, {90, 90, 90}, {0, 0, 0}, {0, 0, 0}, v, s);
  EXPECT_NEAR(v, 60.0f, 1e-4f);
  EXPECT_EQ(s, 0.0f);
  Volume_And_Sigma({3, 4, 5}, {90, 90, 90}, {0.03f, 0, 0}, {0, 0, 0}, v, s);
  EXPECT_NEAR(s, 0.6f, 1e-5f);
  // Angle sigma of a monoclinic cell: dV/dbeta = a b c cos(beta), per radian.
  Volume_And_Sigma({3, 4, 5}, {90, 100, 90}, {0, 0, 0}, {0, 0.5f, 0}, v, s);
  EXPECT_NEAR(s, 60.0 * std::fabs(std::cos(100.0 * M_PI / 180)) * 0.5 * M_PI / 180, 1e-5);
}

// The derivatives against finite differences of the orthonormalisation matrix.
TEST(CellTransforms, DerivativesMatchFiniteDifferences) {
  const float p[6] = {5, 6, 7, 80, 85, 95};
  for (const char* frame : {"A", "C"}) {
    SCOPED_TRACE(frame);
    const Cell_Type cell = make_cell(p[0], p[1], p[2], p[3], p[4], p[5], frame);
    std::array<Mat3, 6> d;
    Cell_Derivatives(cell, d, frame);
    for (int k = 0; k < 6; ++k) {
      const double h = k < 3 ? 1e-3 : 1e-2;  // angstrom, degrees
      Vec3 lp{p[0], p[1], p[2]}, ap{p[3], p[4], p[5]}, lm = lp, am = ap;
      if (k < 3) {
        lp[k] += float(h);
        lm[k] -= float(h);
      } else {
        ap[k - 3] += float(h);
        am[k - 3] -= float(h);
      }
      Mat3 mp, mm;
      Orthonormal_Matrix_Frame(lp, ap, mp, frame);
      Orthonormal_Matrix_Frame(lm, am, mm, frame);
      const double scale = k < 3 ? 1.0 : 180.0 / M_PI;  // per radian
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(d[k][i][j], (mp[i][j] - mm[i][j]) / (2 * h) * scale, 2e-2) << k << " " << i << j;
    }
  }
}

}  // namespace cell_transform_test

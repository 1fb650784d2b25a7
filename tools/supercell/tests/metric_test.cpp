// Reciprocal metric, S of a triple, the parent list and the drawn cells, against values
// worked by hand and a brute-force count from the direct metric.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/supercell/supercell_var.h"

namespace metric_test {

namespace sv = supercell_var;

namespace {

// Loads the shared trial cell and derives the reciprocal metric from it. RCell, RSin, GCross, qval
// and genh all depend on that state, so each test calls this before using them.
void Set_Trial(float a, float b, float c, float al, float be, float ga) {
  sv::Trial_Cell = {a, b, c, al, be, ga};
  sv::recip();
}

}  // namespace

TEST(Metric, RhombohedralAndHexagonalCells) {
  Set_Trial(5, 5, 5, 60, 60, 60);
  for (int j = 0; j < 3; ++j) {
    // With all angles at 60 the reciprocal cosine is (0.25 - 0.5) / 0.75 = -1/3, so its sine is
    // sqrt(8/9) = 0.94281 and the cross term is 2 * 0.06 * (-1/3) = -0.04.
    EXPECT_NEAR(sv::RCell[j], 0.24495, 5e-6);
    EXPECT_NEAR(sv::RSin[j], 0.94281, 5e-6);
    EXPECT_NEAR(sv::GCross[j], -0.04, 1e-6);
  }
  // V = a^3 sqrt(1 - 3/4 + 2/8) = 88.388: a* = a^2 sin(60) / V.
  EXPECT_NEAR(25 * std::sqrt(3.0) / 2 / 88.388, sv::RCell[0], 1e-5);

  Set_Trial(4, 4, 6, 90, 90, 120);
  EXPECT_NEAR(sv::RCell[0], 0.28868, 5e-6);
  EXPECT_NEAR(sv::RCell[1], 0.28868, 5e-6);
  EXPECT_NEAR(sv::RCell[2], 0.16667, 5e-6);
  EXPECT_NEAR(sv::RSin[2], 0.86603, 5e-6);
  // Entry 2 couples a* and b*: 2 * 0.28868^2 * cos(60) = 0.083333.
  EXPECT_NEAR(sv::GCross[2], 0.083333, 1e-6);
  sv::Smax = 0.6f;
  sv::genh(1);
  // The index bounds lie one above the whole part of the limit: 0.6 * 6 = 3.6 along c gives 4, and
  // a limit of zero further down still gives 1.
  EXPECT_EQ(sv::Hmax, 3);
  EXPECT_EQ(sv::Kmax, 3);
  EXPECT_EQ(sv::Lmax, 4);
  // By h^2 + hk + k^2 = 0, 1, 3 and 4 the full sphere holds 6 + 42 + 18 + 6 = 72 triples without
  // the origin, and half of them are listed.
  EXPECT_EQ(sv::NRef, 36);
}

// Every triple of the half space counted from d-spacings of the direct metric in double.
static int Brute_Count(double a, int region, double smax) {
  int n = 0;
  for (int h = -6; h <= 6; ++h)
    for (int k = -6; k <= 6; ++k)
      for (int l = -6; l <= 6; ++l) {
        // Keeps one of each pair (h, k, l) and (-h, -k, -l) and drops the origin. With h = 0 the
        // sign of l decides before that of k, so (0, -2, 1) counts and (0, 2, -1) does not.
        bool half = h > 0 || (h == 0 && (l > 0 || (l == 0 && k > 0)));
        if (!half) continue;
        if (region == 2 && k < 0) continue;
        if (region == 3 && (k < 0 || l < 0)) continue;
        double s = std::sqrt(double(h * h + k * k + l * l)) / a;
        if (s <= smax + 1e-9) ++n;
      }
  return n;
}

TEST(Metric, CubicParentListByRegion) {
  Set_Trial(5, 5, 5, 90, 90, 90);
  EXPECT_FLOAT_EQ(sv::qval(0, 0, 1), 0.2f);
  sv::Smax = 0.5f;
  const int expected[] = {40, 26, 19};
  for (int region = 1; region <= 3; ++region) {
    sv::genh(region);
    EXPECT_EQ(sv::NRef, expected[region - 1]) << region;
    EXPECT_EQ(sv::NRef, Brute_Count(5, region, 0.5)) << region;
    for (int j = 0; j < sv::NRef; ++j) {
      const auto& t = sv::Hkl[j];
      EXPECT_FLOAT_EQ(sv::Scal[j], sv::qval(t[0], t[1], t[2]));
      EXPECT_LE(sv::Scal[j], 0.5f);
    }
  }
  sv::genh(1);
  EXPECT_EQ(sv::Hmax, 3);
  // The list runs with h outermost, then k, then l, each ascending. (0, -2, 2) is missing because
  // sqrt(8) / 5 = 0.566 exceeds 0.5.
  const std::array<int, 3> first[] = {{0, -2, 1}, {0, -1, 1}, {0, -1, 2}, {0, 0, 1}};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(sv::Hkl[j], first[j]);
  EXPECT_EQ(sv::Hkl[39], (std::array<int, 3>{2, 1, 1}));
  EXPECT_NEAR(sv::Scal[39], 0.4899, 5e-5);
  // Any other region code acts as 1.
  sv::genh(7);
  EXPECT_EQ(sv::NRef, 40);

  sv::Smax = 0;
  sv::genh(1);
  EXPECT_EQ(sv::Hmax, 1);
  EXPECT_EQ(sv::Kmax, 1);
  EXPECT_EQ(sv::Lmax, 1);
  EXPECT_EQ(sv::NRef, 0);
}

TEST(Metric, ListStopsAtItsCapacity) {
  Set_Trial(100, 100, 100, 90, 90, 90);
  sv::Smax = 0.5f;  // about 2 pi 50^3 / 3 triples in the half space
  sv::genh(1);
  EXPECT_EQ(sv::NRef, sv::Max_Ref);
  // (0, -50, 1) lies just beyond 0.5: the list starts one step in.
  EXPECT_EQ(sv::Hkl[0], (std::array<int, 3>{0, -49, 1}));
}

TEST(CellSetup, DrawsPerSystemWithinBounds) {
  struct Case {
    int isys;
    std::array<bool, 6> drawn;
  };
  const Case cases[] = {
      {2, {1, 1, 1, 0, 1, 0}}, {3, {1, 1, 1, 0, 0, 0}}, {4, {1, 0, 1, 0, 0, 0}}, {5, {1, 0, 0, 1, 0, 0}},
      {6, {1, 0, 1, 0, 0, 0}}, {7, {1, 0, 0, 0, 0, 0}}, {1, {1, 1, 1, 1, 1, 1}}, {0, {1, 1, 1, 1, 1, 1}},
      {8, {1, 1, 1, 1, 1, 1}}, {-3, {1, 1, 1, 1, 1, 1}},
  };
  const std::array<float, 6> input = {4, 5, 6, 80, 85, 95};
  for (const Case& c : cases) {
    sv::Cell = input;
    sv::Ncell = 3;
    sv::Isys = c.isys;
    for (int j = 0; j < 6; ++j) {
      sv::CellMin[j] = input[j] - 0.5f;
      sv::CellMax[j] = input[j] + 0.5f;
    }
    for (int draw = 0; draw < 3; ++draw) {
      sv::cell_setup();
      for (int j = 0; j < 6; ++j)
        if (c.drawn[j]) {
          // Bounds hold for drawn parameters only. In system 4, b copies a, which lies near 4,
          // while its own range starts at 4.5.
          EXPECT_GE(sv::Cell[j], sv::CellMin[j]) << c.isys << " " << j;
          EXPECT_LT(sv::Cell[j], sv::CellMax[j]) << c.isys << " " << j;
        }
      const auto& p = sv::Cell;
      switch (c.isys) {
        case 2: EXPECT_TRUE(p[3] == 90 && p[5] == 90); break;
        case 3: EXPECT_TRUE(p[3] == 90 && p[4] == 90 && p[5] == 90); break;
        case 4: EXPECT_TRUE(p[1] == p[0] && p[3] == 90 && p[4] == 90 && p[5] == 90); break;
        case 5: EXPECT_TRUE(p[1] == p[0] && p[2] == p[0] && p[4] == p[3] && p[5] == p[3]); break;
        case 6: EXPECT_TRUE(p[1] == p[0] && p[3] == 90 && p[4] == 90 && p[5] == 120); break;
        case 7: EXPECT_TRUE(p[1] == p[0] && p[2] == p[0] && p[3] == 90 && p[4] == 90 && p[5] == 90); break;
        default: break;
      }
    }
  }
  // One basic cell: nothing is drawn.
  sv::Cell = input;
  // Isys still holds -3 from the last case, so the count of one alone must keep the cell
  // untouched.
  sv::Ncell = 1;
  sv::cell_setup();
  EXPECT_EQ(sv::Cell, input);
}

}  // namespace metric_test

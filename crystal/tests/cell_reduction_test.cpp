// Two-fold axes, conventional cells, crystal families and Niggli reduction.
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace cell_reduction_test {

using namespace QZTV_Cell_Metrics;
using namespace crystal_test;

namespace {
// Cofactor expansion along the first row in integers, so the result is exact and keeps its sign. A
// check against 1 therefore also rejects a change of handedness.
int determinant(const Mat3I& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Rounds each element to the nearest integer and passes the result to the integer overload, so a
// float matrix can be compared with EXPECT_EQ. It suits matrices whose elements are close to whole
// numbers; an element of 0.5 would count as 1.
int determinant(const Mat3& m) {
  Mat3I k{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) k[i][j] = int(std::lround(m[i][j]));
  return determinant(k);
}
}  // namespace

TEST(TwofoldAxes, CubicLatticeHasNineAxesSortedByLength) {
  Twofold_Axes_Type axes;
  Twofold_Axes_Search(make_cell(4, 4, 4, 90, 90, 90), 3.0f, axes);
  ASSERT_EQ(axes.N_Axes, 9);
  EXPECT_EQ(axes.Tolerance, 3.0f);
  // The three shortest axes run along the cell edges. The other six are face diagonals of length 4
  // x sqrt(2) = 5.656854.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(axes.Length[i], 4.0f, 1e-5f);
  for (int i = 3; i < 9; ++i) EXPECT_NEAR(axes.Length[i], 5.656854f, 1e-5f);
  for (int i = 0; i < 9; ++i) {
    const auto& r = axes.Direct_Indices[i];
    const auto& h = axes.Reciprocal_Indices[i];
    // Dot holds the absolute value of the integer product of the direct and reciprocal indices, so
    // exact comparison is right here.
    EXPECT_EQ(std::abs(r[0] * h[0] + r[1] * h[1] + r[2] * h[2]), axes.Dot[i]);
    EXPECT_LE(std::fabs(axes.Angle[i]), 3.0f);
  }
}

TEST(TwofoldAxes, TriclinicLatticeHasNone) {
  Twofold_Axes_Type axes;
  Twofold_Axes_Search(make_cell(5, 6.3f, 7.7f, 71, 83, 102), 1.0f, axes);
  EXPECT_EQ(axes.N_Axes, 0);
  Cell_Type conv;
  Mat3I t;
  // Both outputs start with values that the call has to overwrite; an early return that left them
  // alone would fail the checks.
  std::string msg = "untouched";
  bool ok = true;
  Conventional_Cell_From_Twofold_Axes(axes, conv, t, msg, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(msg, "Wrong number of two-fold axes!   0");
}

// From a primitive cell of each lattice back to its conventional cell.
TEST(TwofoldAxes, ConventionalCells) {
  // One lattice: the centring letter and conventional cell that go in, then the axis count,
  // message, edges and determinant expected back.
  struct Case {
    const char* centring;
    float p[6];
    int n_axes;
    const char* message;
    // In ascending order, because the edges found are sorted before they are compared.
    float lengths[3];
    int det;
  };
  const Case cases[] = {
      {"P", {4, 4, 4, 90, 90, 90}, 9, "Cubic, Primitive cell", {4, 4, 4}, 1},
      {"F", {4, 4, 4, 90, 90, 90}, 9, "Cubic, F-centred cell", {4, 4, 4}, 4},
      {"I", {4, 4, 4, 90, 90, 90}, 9, "Cubic, I-centred cell", {4, 4, 4}, 2},
      {"P", {4, 4, 6, 90, 90, 90}, 5, "Tetragonal, Primitive cell", {4, 4, 6}, 1},
      {"I", {4, 4, 6, 90, 90, 90}, 5, "Tetragonal, I-centred cell", {4, 4, 6}, 2},
      {"P", {3, 3, 5, 90, 90, 120}, 7, "Hexagonal, Primitive cell", {3, 3, 5}, 1},
      {"P", {3, 4, 5, 90, 90, 90}, 3, "Orthorhombic, Primitive cell", {3, 4, 5}, 1},
      {"C", {4, 5, 6, 90, 90, 90}, 3, "Orthorhombic, C-centred cell", {4, 5, 6}, 2},
      {"P", {5, 6, 7, 90, 100, 90}, 1, "Monoclinic, primitive cell", {5, 6, 7}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    Cell_Type prim;
    Mat3 pm;
    // The search below sees the primitive cell alone, so the centring named in the message has to
    // be recovered from the axes.
    Primitive_Cell(k.centring, make_cell(k.p[0], k.p[1], k.p[2], k.p[3], k.p[4], k.p[5]), prim, pm);
    Twofold_Axes_Type axes;
    Twofold_Axes_Search(prim, 3.0f, axes);
    // A mismatch ends the whole test, not just this case, since the cell built from a wrong set of
    // axes would mean nothing.
    ASSERT_EQ(axes.N_Axes, k.n_axes);
    Cell_Type conv;
    Mat3I t;
    std::string msg;
    bool ok = false;
    Conventional_Cell_From_Twofold_Axes(axes, conv, t, msg, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(msg, k.message);
    EXPECT_EQ(determinant(t), k.det);
    // Sorting a copy makes the check independent of which edge the routine calls a, b or c.
    float l[3] = {conv.Cell_Lengths[0], conv.Cell_Lengths[1], conv.Cell_Lengths[2]};
    std::sort(l, l + 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(l[i], k.lengths[i], 1e-3f);
    // For the F cubic case the primitive volume is 64 / 4 = 16, and 16 x 4 gives back 64.
    EXPECT_NEAR(conv.Cell_Volume, prim.Cell_Volume * float(k.det), 1e-2f);
  }
}

TEST(TwofoldAxes, RhombohedralLatticeGivesHexagonalCell) {
  // A rhombohedral lattice: three coplanar two-fold axes.
  Twofold_Axes_Type axes;
  const Cell_Type rho = make_cell(6, 6, 6, 75, 75, 75);
  Twofold_Axes_Search(rho, 3.0f, axes);
  ASSERT_EQ(axes.N_Axes, 3);
  Cell_Type conv;
  Mat3I t;
  std::string msg;
  bool ok = false;
  Conventional_Cell_From_Twofold_Axes(axes, conv, t, msg, ok);
  EXPECT_TRUE(ok);
  // Either setting is accepted, as both describe the same lattice; on failure the message received
  // is printed.
  EXPECT_TRUE(msg == "Rhombohedral, obverse setting cell" || msg == "Rhombohedral, reverse setting cell") << msg;
  // The hexagonal cell of a rhombohedral lattice holds three lattice points, hence determinant 3
  // here and three times the volume below.
  EXPECT_EQ(determinant(t), 3);
  EXPECT_NEAR(conv.Cell_Lengths[0], conv.Cell_Lengths[1], 1e-4f);
  EXPECT_NEAR(conv.Cell_Angles[2], 120.0f, 1e-2f);
  EXPECT_NEAR(conv.Cell_Angles[0], 90.0f, 1e-2f);
  EXPECT_NEAR(conv.Cell_Volume, 3.0f * rho.Cell_Volume, 1e-2f);
}

TEST(TwofoldAxes, PerpendicularVectors) {
  Perpendicular_Vectors_Type r;
  bool found = false;
  // With the last argument true the limit is a length in direct space. Both a = 3 and b = 4 are
  // perpendicular to [001] and under 10, and the shorter comes first.
  Twofold_Perpendicular_Vectors(10.0f, {0, 0, 1}, make_cell(3, 4, 5, 90, 90, 90), r, found, true);
  EXPECT_TRUE(found);
  EXPECT_EQ(r.First, (Vec3I{1, 0, 0}));
  EXPECT_EQ(r.Second, (Vec3I{0, 1, 0}));
  EXPECT_EQ(r.Row, (Vec3I{0, 0, 1}));
  // Reciprocal space: planes perpendicular to [001] with d above 1: (100), (010).
  Twofold_Perpendicular_Vectors(1.0f, {0, 0, 1}, make_cell(3, 4, 5, 90, 90, 90), r, found, false);
  EXPECT_TRUE(found);
  // The order is reversed from the direct case: 1/4 is less than 1/3, so (010) is the shorter
  // reciprocal vector.
  EXPECT_EQ(r.First, (Vec3I{0, 1, 0}));
  EXPECT_EQ(r.Second, (Vec3I{1, 0, 0}));
  // A limit too short for two vectors, and the null row.
  Twofold_Perpendicular_Vectors(3.5f, {0, 0, 1}, make_cell(3, 4, 5, 90, 90, 90), r, found, true);
  // The limit 3.5 admits a = 3 but not b = 4. First is filled even so: it held (0,1,0) from the
  // previous call and now holds (1,0,0).
  EXPECT_FALSE(found);
  EXPECT_EQ(r.First, (Vec3I{1, 0, 0}));
  Twofold_Perpendicular_Vectors(10.0f, {0, 0, 0}, make_cell(3, 4, 5, 90, 90, 90), r, found, true);
  EXPECT_FALSE(found);
}

TEST(CrystalFamily, FromCellParameters) {
  struct Case {
    std::array<float, 6> p;
    const char *family, *symbol, *system;
  };
  // Family and system differ in the rhombohedral row, Hexagonal against Trigonal. A single oblique
  // angle counts as monoclinic when it is beta or gamma; with alpha = 100 the answer is Triclinic.
  const Case cases[] = {
      {{5, 5, 7, 90, 90, 120}, "Hexagonal", "h", "Hexagonal"},
      {{5, 5, 5, 80, 80, 80}, "Hexagonal", "h", "Trigonal"},
      {{5, 6, 7, 90, 100, 90}, "Monoclinic", "m", "Monoclinic"},
      {{5, 6, 7, 90, 90, 100}, "Monoclinic", "m", "Monoclinic"},
      {{5, 6, 7, 100, 90, 90}, "Triclinic", "a", "Triclinic"},
      {{5, 6, 7, 90, 90, 90}, "Orthorhombic", "o", "Orthorhombic"},
      {{5, 5, 7, 90, 90, 90}, "Tetragonal", "t", "Tetragonal"},
      {{5, 5, 5, 90, 90, 90}, "Cubic", "c", "Cubic"},
  };
  for (const Case& k : cases) {
    // The error flag and message are module-wide state, cleared so that an earlier case cannot
    // decide this one.
    Clear_Module_Error();
    std::string f = "x", s = "x", y = "x";
    Crystal_Family_From_Cell(k.p, f, s, y);
    EXPECT_FALSE(Cell_Error_Flag);
    EXPECT_EQ(f, k.family);
    EXPECT_EQ(s, k.symbol);
    EXPECT_EQ(y, k.system);
  }
  // Sets that fit no family: a = c with b different, gamma = 120 with a and b unequal, two equal
  // oblique angles beside a right one, and three equal oblique angles with b different.
  for (const std::array<float, 6>& p : {std::array<float, 6>{5, 6, 5, 90, 90, 90}, {5, 6, 7, 90, 90, 120},
                                        {5, 6, 7, 80, 90, 80}, {5, 6, 5, 80, 80, 80}}) {
    Clear_Module_Error();
    std::string f = "x", s = "x", y = "x";
    Crystal_Family_From_Cell(p, f, s, y);
    EXPECT_TRUE(Cell_Error_Flag);
    EXPECT_EQ(Cell_Error_Message, " Error obtaining Crystal Familiy");
    // The sum is empty only if all three strings are, so a failure blanks the outputs instead of
    // leaving the "x" in them.
    EXPECT_EQ(f + s + y, "");
  }
}

// The example of Krivy and Gruber (1976): (A, B, C, xi, eta, zeta) = (9, 27, 4, -5, -4, -22)
// reduces to (4, 9, 9, 9, 3, 4).
TEST(Niggli, PublishedExample) {
  // The second row holds half of xi, eta and zeta, that is the products b.c, a.c and a.b: -5/2,
  // -4/2 and -22/2. The matrix is reduced in place.
  Niggli_Matrix m{{{9, 27, 4}, {-2.5f, -2.0f, -11.0f}}};
  Niggli_Normalised norm;
  Cell_Type reduced;
  Niggli_Cell_NiggliMat(m, &norm, &reduced);
  ASSERT_FALSE(Cell_Error_Flag);
  const float expect[2][3] = {{4, 9, 9}, {4.5f, 1.5f, 2.0f}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], expect[i][j], 1e-4f) << i << j;
  EXPECT_NEAR(norm[0], 4.0f / 9.0f, 1e-6f);
  EXPECT_NEAR(norm[2], 1.0f, 1e-5f);
  EXPECT_NEAR(norm[4], 4.0f / 9.0f, 1e-5f);
  // From the reduced matrix: a = sqrt(4) = 2, cos(alpha) = 4.5 / (3 x 3) = 1/2, cos(beta) = 1.5 /
  // (2 x 3) = 1/4 and cos(gamma) = 2 / (2 x 3) = 1/3.
  EXPECT_NEAR(reduced.Cell_Lengths[0], 2.0f, 1e-5f);
  EXPECT_NEAR(reduced.Cell_Angles[0], 60.0f, 1e-3f);
  EXPECT_NEAR(reduced.Cell_Angles[1], 75.52249f, 1e-3f);
  EXPECT_NEAR(reduced.Cell_Angles[2], 70.52878f, 1e-3f);
  // Through the six parameters, with the transformation.
  std::array<float, 6> p{3.0f, 5.1961524f, 2.0f, 103.91975f, 109.47122f, 134.88211f};
  Mat3 t;
  Cell_Type rc;
  Niggli_Cell_Params(p, nullptr, &rc, &t);
  ASSERT_FALSE(Cell_Error_Flag);
  // The parameters are overwritten here even though a cell record was also asked for.
  EXPECT_NEAR(p[0], 2.0f, 1e-4f);
  EXPECT_NEAR(p[1], 3.0f, 1e-4f);
  EXPECT_NEAR(p[2], 3.0f, 1e-4f);
  EXPECT_NEAR(p[3], 60.0f, 1e-2f);
  EXPECT_EQ(determinant(t), 1);
  Cell_Type given, check;
  // The starting cell is written out again because p now holds the reduced one. Applying the
  // transformation to it must lead to the same reduced cell.
  Set_Cell_Record({3.0f, 5.1961524f, 2.0f}, {103.91975f, 109.47122f, 134.88211f}, given);
  Niggli_Matrix_To_Cell(given, t, check);
  EXPECT_NEAR(check.Cell_Volume, rc.Cell_Volume, 1e-3f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(check.Cell_Lengths[i], rc.Cell_Lengths[i], 0.05f);
}

TEST(Niggli, ReducedCellComesBackWithTheFirstMatchingMatrix) {
  float a = 3, b = 4, c = 5, al = 90, be = 90, ga = 90;
  Cell_Type reduced;
  Mat3 t;
  Niggli_Cell_Abc(a, b, c, al, be, ga, nullptr, &reduced, &t);
  ASSERT_FALSE(Cell_Error_Flag);
  EXPECT_NEAR(reduced.Cell_Lengths[0], 3.0f, 1e-5f);
  EXPECT_NEAR(reduced.Cell_Lengths[2], 5.0f, 1e-5f);
  // Reversing two axes of a right-angled cell leaves its metric unchanged, so several matrices
  // fit. This one pins the search order, and a change of that order would show up here.
  EXPECT_EQ(t, (Mat3{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}));
  EXPECT_EQ(a, 3.0f);  // left unchanged when the reduced cell is asked for

  // Without a record to fill, the result goes back into the six arguments; the angles are still 90
  // from above.
  a = 5, b = 3, c = 4;
  Niggli_Cell_Abc(a, b, c, al, be, ga, nullptr, nullptr, &t);
  EXPECT_NEAR(a, 3.0f, 1e-5f);
  EXPECT_NEAR(b, 4.0f, 1e-5f);
  EXPECT_NEAR(c, 5.0f, 1e-5f);
  EXPECT_NEAR(ga, 90.0f, 1e-3f);
  // Going from (5, 3, 4) to (3, 4, 5) is a cyclic permutation, so the handedness can be kept.
  EXPECT_EQ(determinant(t), 1);
  for (int i = 0; i < 3; ++i) {
    int nonzero = 0;
    for (int j = 0; j < 3; ++j) nonzero += t[i][j] != 0.0f;
    EXPECT_EQ(nonzero, 1);  // a permutation, with signs
  }
}

TEST(Niggli, LatticesGivenByVectorsAndRecords) {
  // Face-centred cubic: the rhombohedral primitive cell, edges sqrt(8), angles 60.
  Cell_Type reduced;
  // Each vector has length sqrt(8) and each pair has product 4, so the cosine is 4/8 and the angle
  // 60.
  Niggli_Cell_Vectors({0, 2, 2}, {2, 0, 2}, {2, 2, 0}, nullptr, &reduced);
  ASSERT_FALSE(Cell_Error_Flag);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(reduced.Cell_Lengths[i], 2.828427f, 1e-5f);
    EXPECT_NEAR(reduced.Cell_Angles[i], 60.0f, 1e-3f);
  }
  // Body-centred cubic: edges a sqrt(3)/2, angles 109.47.
  Niggli_Cell_Vectors({-2, 2, 2}, {2, -2, 2}, {2, 2, -2}, nullptr, &reduced);
  ASSERT_FALSE(Cell_Error_Flag);
  // The edge is sqrt(12) = 3.4641 and each pair has product -4, so the cosine is -4/12 = -1/3.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(reduced.Cell_Lengths[i], 3.4641016f, 1e-5f);
    EXPECT_NEAR(reduced.Cell_Angles[i], 109.47122f, 1e-3f);
  }
  // A record is replaced by its reduced cell when no output record is given.
  Cell_Type cell = make_cell(5, 3, 4, 90, 90, 90);
  Niggli_Cell_Record(cell);
  ASSERT_FALSE(Cell_Error_Flag);
  EXPECT_NEAR(cell.Cell_Lengths[0], 3.0f, 1e-5f);
  EXPECT_NEAR(cell.Cell_Lengths[2], 5.0f, 1e-5f);
  Cell_Type in = make_cell(5, 3, 4, 90, 90, 90), out;
  Niggli_Cell_Record(in, nullptr, &out);
  EXPECT_EQ(in.Cell_Lengths[0], 5.0f);
  EXPECT_NEAR(out.Cell_Lengths[0], 3.0f, 1e-5f);
}

TEST(Niggli, Failures) {
  float a = 5, b = 5, c = 5, al = 60, be = 60, ga = 130;
  // The angles 60 + 60 fall short of 130, so three edges with these angles cannot be placed in
  // space.
  Niggli_Cell_Abc(a, b, c, al, be, ga);
  EXPECT_TRUE(Cell_Error_Flag);
  EXPECT_EQ(Cell_Error_Message, " The provided angles cannot set a unit cell!");
  EXPECT_EQ(ga, 130.0f);
  Clear_Module_Error();
  // The third vector is the sum of the first two, so the volume is zero.
  Niggli_Cell_Vectors({1, 0, 0}, {0, 1, 0}, {1, 1, 0});
  EXPECT_TRUE(Cell_Error_Flag);
  EXPECT_EQ(Cell_Error_Message, " The three input vectors are nor linearly independent!");
}

}  // namespace cell_reduction_test

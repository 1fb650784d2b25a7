// Single reflections: the asymmetric-unit tests of the Laue classes, absences, equivalence,
// multiplicities, lists of equivalents and the metrics of a reflection.
#include "crystal/QZTV_Reflections.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace reflections_single_test {

using namespace QZTV_Reflections;
using namespace crystal_test;
using QZTV_Symmetry::SpaceGroup_Type;

namespace {

// A group record known only by its Laue class (a number outside the tables).
SpaceGroup_Type Laue_Only(int number, const std::string& laue) {
  SpaceGroup_Type g;
  g.Number = number;
  g.Laue_Class = laue;
  return g;
}

constexpr Vec3I Zero{0, 0, 0};

}  // namespace

TEST(LaueAsu, ClassTests) {
  struct Row {
    int number;
    Vec3I h, expected;
  };
  const std::vector<Row> rows = {
      {1, {1, 2, -3}, {-1, -2, 3}}, {1, {2, -1, 0}, {2, -1, 0}},  {2, {-2, 1, 0}, {2, -1, 0}},
      {2, {0, -1, 0}, {0, 1, 0}},   {221, {3, 2, 1}, {3, 2, 1}},  {221, {-3, -2, -1}, {3, 2, 1}},
      {221, {1, 2, 3}, Zero},       {221, {2, 2, 2}, {2, 2, 2}},  {200, {1, 2, 0}, {1, 2, 0}},
      {200, {2, 1, 0}, {2, 1, 0}},  {200, {2, 2, 1}, {2, 2, 1}},  {200, {1, 1, 2}, Zero},
      {147, {2, -1, 1}, {2, -1, 1}}, {147, {1, -1, 1}, Zero},     {147, {0, 0, -1}, {0, 0, 1}},
      {147, {1, -1, 0}, Zero},      {162, {2, 1, -2}, {2, 1, -2}}, {162, {1, 2, 1}, Zero},
      {164, {1, 2, 1}, {1, 2, 1}},  {164, {2, 1, -1}, Zero},      {221, {0, 0, 0}, Zero},
  };
  for (const Row& r : rows) {
    SpaceGroup_Type g;
    g.Number = r.number;
    EXPECT_EQ(Laue_Asu_Test(r.h, g), r.expected) << r.number << ": " << r.h[0] << r.h[1] << r.h[2];
  }
  EXPECT_EQ(Asu_Test_Triclinic(Zero), Zero);
  EXPECT_EQ(Asu_Test_Cubic({3, 2, 1}, "M-3M"), (Vec3I{3, 2, 1}));  // the class text in any case
  EXPECT_EQ(Asu_Test_Cubic({3, 2, 1}, " "), Zero);
  EXPECT_EQ(Asu_Test_Monoclinic({1, 2, 3}, "x"), Zero);
  EXPECT_EQ(Asu_Test_Monoclinic({-1, -2, -3}), (Vec3I{1, 2, 3}));
}

// The inequalities of every class on the borders of its region: which member of a class is
// kept decides the indices of every generated list, so each border is pinned by hand.
TEST(LaueAsu, BordersOfEveryClass) {
  struct Row {
    int number;
    const char* setting;
    Vec3I h, expected;
  };
  const std::vector<Row> rows = {
      // 2/m, unique axis b: l = 0 wants h >= 0, l /= 0 wants k >= 0.
      {14, "b1", {1, -2, 0}, Zero},          {14, "b1", {1, 2, 0}, {1, 2, 0}},
      {14, "b1", {1, -2, 3}, Zero},          {14, "b1", {-1, -2, -3}, {1, 2, 3}},
      {14, "b1", {2, 0, -1}, {-2, 0, 1}},    {14, "b1", {0, -1, 0}, {0, 1, 0}},
      {14, "b1", {-1, 0, 0}, {1, 0, 0}},
      // 2/m, unique axis c: k = 0 wants h >= 0, k > 0 wants l >= 0.
      {11, "c", {1, 2, -3}, Zero},           {11, "c", {2, 0, -1}, Zero},
      {11, "c", {-2, 0, -1}, {2, 0, 1}},     {11, "c", {1, -1, 0}, {-1, 1, 0}},
      // 2/m, unique axis a: h > 0 and l > 0 (Friedel choice on h first).
      {10, "a", {1, 2, 3}, {1, 2, 3}},       {10, "a", {1, 2, -3}, Zero},
      {10, "a", {-1, 2, 3}, Zero},           {10, "a", {-1, -2, -3}, {1, 2, 3}},
      // mmm
      {47, "", {1, -1, 0}, Zero},            {47, "", {-1, 0, 2}, Zero},
      {47, "", {0, -1, 2}, Zero},            {47, "", {-1, -2, -3}, {1, 2, 3}},
      // 4/m and 6/m: l >= 0 with h > 0, k > 0 or h = 0, k >= 0.
      {83, "", {1, 0, 1}, Zero},             {83, "", {0, 1, 1}, {0, 1, 1}},
      {83, "", {-1, -2, -1}, {1, 2, 1}},     {83, "", {1, 2, -1}, Zero},
      {83, "", {0, -1, -1}, {0, 1, 1}},      {83, "", {2, 1, 0}, {2, 1, 0}},
      {83, "", {0, 0, -2}, {0, 0, 2}},       {175, "", {1, 0, 1}, Zero},
      {175, "", {0, 1, 1}, {0, 1, 1}},
      // 4/mmm and 6/mmm: the positive octant with h >= k.
      {123, "", {1, 2, 0}, Zero},            {123, "", {2, 1, 0}, {2, 1, 0}},
      {123, "", {-2, -1, -1}, {2, 1, 1}},    {191, "", {1, 2, 3}, Zero},
      {191, "", {2, 1, 3}, {2, 1, 3}},
      // -3
      {147, "", {0, 1, 1}, {0, 1, 1}},       {147, "", {0, 1, -1}, Zero},
      {147, "", {1, 0, 0}, {1, 0, 0}},       {147, "", {0, 1, 0}, Zero},
      {147, "", {-1, 2, 1}, Zero},           {147, "", {2, -3, 1}, Zero},
      // -31m
      {162, "", {1, 0, -1}, Zero},           {162, "", {-1, 0, -1}, {1, 0, 1}},
      {162, "", {1, 1, -3}, {1, 1, -3}},     {162, "", {0, 0, -1}, {0, 0, 1}},
      {149, "", {-2, -1, 3}, {2, 1, -3}},
      // -3m
      {164, "", {1, 2, 0}, Zero},            {164, "", {2, 1, 0}, {2, 1, 0}},
      {166, "", {0, 0, -1}, {0, 0, 1}},      {150, "", {-1, -2, -1}, {1, 2, 1}},
      {164, "", {1, -1, 1}, Zero},
      // m-3
      {200, "", {2, 0, 0}, {2, 0, 0}},       {200, "", {0, 2, 0}, Zero},
      {200, "", {1, 1, 1}, {1, 1, 1}},       {200, "", {3, 1, 1}, {3, 1, 1}},
      {200, "", {1, 3, 1}, Zero},            {200, "", {2, 3, 1}, {2, 3, 1}},
      // m-3m
      {225, "", {2, 1, 1}, {2, 1, 1}},       {225, "", {1, 2, 1}, Zero},
      {225, "", {2, 2, 0}, {2, 2, 0}},
  };
  for (const Row& r : rows) {
    SpaceGroup_Type g;
    g.Number = r.number;
    g.Setting_Choice = r.setting;
    EXPECT_EQ(Laue_Asu_Test(r.h, g), r.expected) << r.number << ": " << r.h[0] << " " << r.h[1] << " " << r.h[2];
  }
}

TEST(LaueAsu, HklToAsuWithoutAcceptedImageKeepsTheLastImage) {
  // A class the tests do not know accepts nothing: the image under the last reduced operator
  // (here -x,y,-z) comes back.
  SpaceGroup_Type g = make_group("P 1 2/m 1");
  ASSERT_EQ(g.Reduced_Count, 2);
  g.Number = 0;
  g.Laue_Class = "2/M";
  EXPECT_EQ(Hkl_To_Asu({1, 2, 3}, g), (Vec3I{-1, 2, -3}));
  g.Reduced_Count = 0;
  EXPECT_EQ(Hkl_To_Asu({1, 2, 3}, g), (Vec3I{1, 2, 3}));
}

TEST(LaueAsu, MonoclinicAxisFromTheSetting) {
  // (0 1 -1) lies in the unique-axis-a unit as its Friedel mate; the b unit takes neither.
  SpaceGroup_Type g;
  g.Number = 10;
  for (const auto& [setting, axis_a] : std::vector<std::pair<std::string, bool>>{
           {"-a1", true}, {"a", true}, {"A1", false}, {"", false}, {"x", false}}) {
    g.Setting_Choice = setting;
    EXPECT_EQ(Laue_Asu_Test({0, 1, -1}, g), (axis_a ? Vec3I{0, -1, 1} : Zero)) << setting;
  }
  g.Setting_Choice = "-c";
  EXPECT_EQ(Laue_Asu_Test({1, -2, 1}, g), Zero);
  EXPECT_EQ(Laue_Asu_Test({-1, 2, 1}, g), (Vec3I{-1, 2, 1}));
}

TEST(LaueAsu, GroupsOutsideTheTablesUseTheLaueText) {
  EXPECT_EQ(Laue_Asu_Test({-1, -2, 0}, Laue_Only(0, "4/m")), (Vec3I{1, 2, 0}));
  EXPECT_EQ(Laue_Asu_Test({1, 2, 0}, Laue_Only(0, "-3m1")), Zero);
  EXPECT_EQ(Laue_Asu_Test({3, 2, 1}, Laue_Only(231, "m-3m")), (Vec3I{3, 2, 1}));
  EXPECT_EQ(Laue_Asu_Test({3, 2, 1}, Laue_Only(0, "m3m")), Zero);
}

TEST(LaueAsu, HklToAsuFindsTheRepresentative) {
  const SpaceGroup_Type g = make_group("F d -3 m");
  EXPECT_EQ(Hkl_To_Asu({1, -3, 5}, g), (Vec3I{5, 3, 1}));
  EXPECT_EQ(Hkl_To_Asu({-2, 0, 0}, g), (Vec3I{2, 0, 0}));
  EXPECT_EQ(Hkl_To_Asu(Zero, g), Zero);
  const SpaceGroup_Type hex = make_group("P 63/m m c");
  const Vec3I r = Hkl_To_Asu({-3, 1, -2}, hex);
  EXPECT_EQ(Laue_Asu_Test(r, hex), r);
  EXPECT_TRUE(Hkl_Equivalent({-3, 1, -2}, r, hex, true));
}

TEST(SingleReflections, AbsencesOfP21c) {
  const SpaceGroup_Type g = make_group("P 1 21/c 1");
  EXPECT_TRUE(Hkl_Is_Absent({0, 1, 0}, g));
  EXPECT_TRUE(Hkl_Is_Absent({0, 3, 0}, g));
  EXPECT_FALSE(Hkl_Is_Absent({0, 2, 0}, g));
  EXPECT_TRUE(Hkl_Is_Absent({1, 0, 1}, g));
  EXPECT_FALSE(Hkl_Is_Absent({1, 0, 2}, g));
  EXPECT_FALSE(Hkl_Is_Absent({1, 2, 3}, g));
  EXPECT_TRUE(Vector_Absent({0.0f, 1.00005f, 0.0f}, g));
  EXPECT_TRUE(Vector_Absent({0.0f, 1.5f, 0.0f}, g));  // phase shift 3/4
  EXPECT_FALSE(Vector_Absent({0.0f, 2.0f, 0.0f}, g));
  EXPECT_FALSE(Vector_Absent({0.5f, 1.0f, 0.0f}, g));  // fixed by the identity only
  SpaceGroup_Type empty;
  EXPECT_FALSE(Hkl_Is_Absent({0, 1, 0}, empty));
}

TEST(SingleReflections, MultiplicityAndEquivalents) {
  const SpaceGroup_Type g = make_group("P 1 21/c 1");
  for (bool friedel : {true, false}) {
    EXPECT_EQ(Hkl_Multiplicity({1, 2, 3}, g, friedel), 4);
    EXPECT_EQ(Hkl_Multiplicity({1, 0, 2}, g, friedel), 2);
    EXPECT_EQ(Hkl_Multiplicity({0, 2, 0}, g, friedel), 2);
    EXPECT_EQ(Vector_Multiplicity({1.0f, 2.0f, 3.0f}, g, friedel), 4);
  }
  int n = 0;
  std::vector<Vec3I> list;
  Hkl_Equivalent_List({1, 2, 3}, g, true, n, list);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(list[0], (Vec3I{1, 2, 3}));
  EXPECT_EQ(list[1], (Vec3I{-1, 2, -3}));
  EXPECT_EQ(list[2], (Vec3I{-1, -2, -3}));
  EXPECT_EQ(list[3], (Vec3I{1, -2, 3}));
  // A centric group without the flag lists the same, as the multiplicity counts it.
  Hkl_Equivalent_List({1, 2, 3}, g, false, n, list);
  EXPECT_EQ(n, 4);
  std::vector<Vec3> vlist;
  Vector_Equivalent_List({0.5f, 0.0f, 1.0f}, g, true, n, vlist);
  EXPECT_EQ(n, 2);

  // Point group 2 (two-fold along b, acentric).
  const SpaceGroup_Type p2 = make_group("P 1 2 1");
  EXPECT_EQ(Hkl_Multiplicity({1, 0, 2}, p2, true), 2);
  EXPECT_EQ(Hkl_Multiplicity({1, 2, 3}, p2, true), 4);
  // Without Friedel's law an acentric group keeps h and -h apart.
  EXPECT_EQ(Hkl_Multiplicity({1, 2, 3}, p2, false), 2);
  EXPECT_EQ(Hkl_Multiplicity({1, 0, 2}, p2, false), 2);  // the two-fold makes the mate
  EXPECT_EQ(Hkl_Multiplicity({0, 1, 0}, p2, false), 1);
  Hkl_Equivalent_List({1, 2, 3}, p2, false, n, list);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(list[1], (Vec3I{-1, 2, -3}));
  EXPECT_EQ(list[2], Zero);

  EXPECT_TRUE(Hkl_Equivalent({1, 2, 3}, {-1, 2, -3}, p2));
  EXPECT_FALSE(Hkl_Equivalent({1, 2, 3}, {-1, -2, -3}, p2));
  EXPECT_TRUE(Hkl_Equivalent({1, 2, 3}, {-1, -2, -3}, p2, true));
  EXPECT_TRUE(Vector_Equiv({1.0f, 2.0f, 3.0f}, {-1.0f, 2.0001f, -3.0f}, p2));
  EXPECT_TRUE(Hkl_Equivalent({1, 2, 3}, {1, -2, 3}, g));  // the glide is stored after the reduced set
  EXPECT_TRUE(Vector_Equal({1.0f, 2.0f, 3.0f}, {1.00015f, 2.0f, 3.0f}));
  EXPECT_FALSE(Vector_Equal({1.0f, 2.0f, 3.0f}, {1.0003f, 2.0f, 3.0f}));

  // Cubic: the 48 members of a general reflection of m-3m.
  EXPECT_EQ(Hkl_Multiplicity({3, 2, 1}, make_group("F m -3 m"), true), 48);
  EXPECT_EQ(Hkl_Multiplicity({1, 1, 1}, make_group("F m -3 m"), true), 8);
}

TEST(SingleReflections, MetricsAndHelpers) {
  const QZTV_Cell_Metrics::Cell_Type cell = make_cell(5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 120.0f);
  // Hexagonal-type metric: 1/d^2 = 4/3 (h^2 + hk + k^2)/a^2 ... with a != b the general form:
  const float a_star2 = cell.GR[0][0];
  EXPECT_NEAR(Hkl_Stl_Integer({1, 0, 0}, cell), 0.5f * std::sqrt(a_star2), 1e-7f);
  EXPECT_NEAR(Hkl_Stl_Integer({0, 0, 2}, cell), 1.0f / 7.0f, 1e-6f);
  EXPECT_FLOAT_EQ(Hkl_Stl({0.0f, 0.0f, 2.0f}, cell), Hkl_Stl_Integer({0, 0, 2}, cell));

  const Vec3 u = Hkl_Cartesian({0, 0, 1}, cell);  // c* is along c, the Cartesian z
  EXPECT_NEAR(u[0], 0.0f, 1e-6f);
  EXPECT_NEAR(u[1], 0.0f, 1e-6f);
  EXPECT_NEAR(u[2], 1.0f, 1e-6f);
  const Vec3 w = Hkl_Unit_Cartesian({1.0f, 1.0f, 0.5f}, cell);
  EXPECT_NEAR(w[0] * w[0] + w[1] * w[1] + w[2] * w[2], 1.0f, 1e-6f);
  EXPECT_EQ(Hkl_Cartesian(Zero, cell), (Vec3{0.0f, 0.0f, 0.0f}));

  const std::vector<Vec3> centring = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}};
  EXPECT_TRUE(Hkl_Half_Parity({1, 0, 0}, centring, 2));
  EXPECT_FALSE(Hkl_Half_Parity({1, 1, 0}, centring, 2));
  EXPECT_FALSE(Hkl_Half_Parity({1, 0, 0}, centring, 1));

  EXPECT_EQ(Max_Reflections_Estimate(0.5f, 100.0f), 439);
  EXPECT_EQ(Max_Reflections_Estimate(0.5f, 100.0f, std::nullopt, 4), 219);
  EXPECT_EQ(Max_Reflections_Estimate(0.5f, 100.0f, 0.5f), int(0.05 * 12.566370614359172 * 100.0 / 3.0));

  QZTV_Symmetry::Symmetry_Operator_Type op;
  op.Rotation = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  EXPECT_EQ(Hkl_Times_Rotation({1, 2, 3}, op), (Vec3I{-2, 1, 3}));
  EXPECT_EQ(Vector_Times_Rotation({1.0f, 2.0f, 3.0f}, op), (Vec3{-2.0f, 1.0f, 3.0f}));
  EXPECT_TRUE(Hkl_Same({1, 2, 3}, {1, 2, 3}));
  EXPECT_FALSE(Hkl_Same({1, 2, 3}, {1, 2, -3}));
}

}  // namespace reflections_single_test

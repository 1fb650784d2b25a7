// Points and structures carried into a new cell or setting, and the orbit numbers of points.
#include "crystal/QZTV_Geometry.h"
#include "crystal/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cmath>

namespace geometry_settings_test {

namespace {

using namespace QZTV_Geometry;
using crystal_test::make_group;

const Mat3 Identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Mat3 Double_A{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

Named_Point_List_Type make_points(std::vector<std::pair<std::string, Vec3>> points, int room) {
  Named_Point_List_Type list;
  int status = 0;
  Allocate_Named_Point_List(room, list, status);
  EXPECT_EQ(status, 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    list.Point_Names[i] = points[i].first;
    list.Point_Coords[i] = points[i].second;
  }
  list.Point_Count = int(points.size());
  return list;
}

std::string name(const Named_Point_List_Type& list, int i) {
  return std::string(QZTV_Strings::Trim(list.Point_Names[std::size_t(i)]));
}

void expect_point(const Vec3& p, const Vec3& q) {
  for (int m = 0; m < 3; ++m) EXPECT_NEAR(p[m], q[m], 2e-6f) << m;
}

TEST(GeometryTransform, PointsInANewCell) {
  const auto in = make_points({{"A", {0.1f, 0.2f, 0.3f}}, {"B", {1.25f, -0.5f, 0}}, {"Dup", {0.1f, 1.2f, 0.3f}}}, 3);
  Named_Point_List_Type out = make_points({}, 10);
  out.Point_Tags[0] = 99;  // untouched
  int singular = -1;
  Transform_Point_List(Identity, {0, 0, 0}, in, out, singular);
  EXPECT_EQ(singular, 0);
  ASSERT_EQ(out.Point_Count, 2);  // the third point is the first one again
  EXPECT_EQ(name(out, 0), "A_1");
  EXPECT_EQ(name(out, 1), "B_2");
  expect_point(out.Point_Coords[0], {0.1f, 0.2f, 0.3f});
  expect_point(out.Point_Coords[1], {0.25f, 0.5f, 0});
  EXPECT_EQ(out.Point_Tags[0], 99);

  // Doubled along a: x/2 and (x + 1)/2; an origin shift moves every point.
  Transform_Point_List(Double_A, {0, 0, 0}, make_points({{"P", {0.2f, 0.4f, 0.6f}}}, 1), out, singular);
  ASSERT_EQ(out.Point_Count, 2);
  expect_point(out.Point_Coords[0], {0.1f, 0.4f, 0.6f});
  expect_point(out.Point_Coords[1], {0.6f, 0.4f, 0.6f});
  EXPECT_EQ(name(out, 1), "P_2");
  Transform_Point_List(Identity, {0.5f, 0, 0}, make_points({{"P", {0.2f, 0.4f, 0.6f}}}, 1), out, singular);
  expect_point(out.Point_Coords[0], {0.7f, 0.4f, 0.6f});

  // A supercell of 2 x 2 x 2: eight copies of each point, numbered with two digits past 9.
  const Mat3 twice{{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
  Named_Point_List_Type big = make_points({}, 20);
  Transform_Point_List(twice, {0, 0, 0}, make_points({{"Q", {0, 0, 0}}, {"R", {0.5f, 0.5f, 0.5f}}}, 2), big, singular);
  EXPECT_EQ(big.Point_Count, 16);
  EXPECT_EQ(name(big, 7), "Q_8");
  EXPECT_EQ(name(big, 9), "R_10");
  expect_point(big.Point_Coords[8], {0.25f, 0.25f, 0.25f});

  // A name that does not fit its 12 characters is cut.
  Transform_Point_List(Identity, {0, 0, 0}, make_points({{"ABCDEFGHIJKL", {0, 0, 0}}}, 1), out, singular);
  EXPECT_EQ(out.Point_Names[0], "ABCDEFGHIJKL");

  // No room left: stop with an error; the points that fitted are kept.
  Named_Point_List_Type small = make_points({}, 1);
  Clear_Module_Error();
  Transform_Point_List(Double_A, {0, 0, 0}, make_points({{"P", {0.2f, 0.4f, 0.6f}}}, 1), small, singular);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(small.Point_Count, 1);

  // Singular matrix: nothing written; empty input: no points.
  out.Point_Count = 7;
  Transform_Point_List(Mat3{}, {0, 0, 0}, in, out, singular);
  EXPECT_EQ(singular, 1);
  EXPECT_EQ(out.Point_Count, 7);
  Transform_Point_List(Identity, {0, 0, 0}, make_points({}, 1), out, singular);
  EXPECT_EQ(out.Point_Count, 0);
}

TEST(GeometryOrbits, NumbersInOrderOfFirstAppearance) {
  // In I m m m: (0,0,0) and (1/2,1/2,1/2) are one orbit; (0.1,0,0) and (-0.1,0,0) another.
  auto points = make_points({{"a", {0.1f, 0, 0}}, {"b", {0, 0, 0}}, {"c", {0.9f, 0, 0}}, {"d", {0.5f, 0.5f, 0.5f}},
                             {"e", {0.3f, 0.2f, 0.1f}}},
                            8);
  points.Point_Tags[6] = 5;
  Set_Orbit_Numbers(make_group("I m m m"), points);
  EXPECT_EQ(points.Point_Tags, (std::vector<int>{1, 2, 1, 2, 3, 0, 0, 0}));
}

QZTV_Atoms::Equiv_Positions_Type atom_positions(const std::string& label, std::vector<Vec3> x) {
  QZTV_Atoms::Equiv_Positions_Type p;
  p.N_Positions = int(x.size());
  p.Labels.assign(x.size(), label);
  p.Positions = x;
  return p;
}

TEST(GeometrySetting, IdentityKeepsTheIndependentAtoms) {
  const auto group = make_group("F m -3 m");
  const std::vector<QZTV_Atoms::Equiv_Positions_Type> positions{
      atom_positions("Na_1", {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}}),
      atom_positions("Cl", {{0.5f, 0.5f, 0.5f}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}})};
  QZTV_Atoms::Atom_Set_Type atoms;
  QZTV_Atoms::Allocate_Atom_List(3, atoms);
  Clear_Module_Error();
  Change_Setting_SG(group, positions, Identity, {0, 0, 0}, atoms);
  EXPECT_FALSE(Geometry_Error);
  ASSERT_EQ(atoms.N_Atoms, 2);
  EXPECT_EQ(atoms.Atom[0].Label, "Na");
  EXPECT_EQ(atoms.Atom[1].Label, "Cl");
  expect_point(atoms.Atom[1].X, {0.5f, 0.5f, 0.5f});
  // Four sites of the cell: multiplicity 4, occupancy 4 / 192.
  EXPECT_EQ(atoms.Atom[0].Mult, 4);
  EXPECT_FLOAT_EQ(atoms.Atom[0].Occ, 4.0f / 192.0f);
  EXPECT_EQ(atoms.Atom[0].Chem_Symbol, "");  // the rest keeps the defaults
}

TEST(GeometrySetting, DoubledCellSplitsAndTraces) {
  const std::string dir = test_scratch::Dir(), here = platform::Current_Directory();
  ASSERT_TRUE(platform::Change_Directory(dir));
  QZTV_Atoms::Atom_Set_Type atoms;
  Change_Setting_SG(make_group("P 1"), {atom_positions("O1_2", {{0.2f, 0.3f, 0.4f}})}, Double_A, {0, 0, 0}, atoms,
                    std::nullopt, false);
  platform::Change_Directory(here);
  ASSERT_EQ(atoms.N_Atoms, 2);
  EXPECT_EQ(atoms.Atom[0].Label, "O1");
  EXPECT_EQ(atoms.Atom[1].Label, "O1a");
  expect_point(atoms.Atom[0].X, {0.1f, 0.3f, 0.4f});
  expect_point(atoms.Atom[1].X, {0.6f, 0.3f, 0.4f});
  EXPECT_EQ(atoms.Atom[1].Mult, 1);
  EXPECT_FLOAT_EQ(atoms.Atom[1].Occ, 1.0f);
  // Present debug flag, whatever its value: the trace of every carried position.
  const auto lines = crystal_test::read_lines(dir + "kovarin_debug.lis");
  const std::vector<std::string> expected{
      "  Debugging KOVARIN calculations  ",
      "  ============================== ",
      "",
      "   1  Atom: O1           at (  0.2000  0.3000  0.4000) trasform to (  0.1000  0.3000  0.4000)",
      "   2  Atom: O1           at (  0.2000  0.3000  0.4000) trasform to (  0.6000  0.3000  0.4000)"};
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(platform::Unit_Connected(93));
}

TEST(GeometrySetting, LabelsConventionsAndErrors) {
  const auto p1 = make_group("P 1");
  QZTV_Atoms::Atom_Set_Type atoms;
  // 28 orbits: the letters run a .. z and start again at a.
  std::vector<Vec3> x;
  for (int k = 0; k < 28; ++k) x.push_back({0.03f * float(k), 0.1f, 0.2f});
  Change_Setting_SG(p1, {atom_positions("ABCDEFGHIJKLMNOPQRST", x)}, Identity, {0, 0, 0}, atoms);
  ASSERT_EQ(atoms.N_Atoms, 28);
  EXPECT_EQ(atoms.Atom[0].Label, "ABCDEFGHIJKL");
  EXPECT_EQ(atoms.Atom[1].Label, "ABCDEFGHIJKLa");
  EXPECT_EQ(atoms.Atom[26].Label, "ABCDEFGHIJKLz");
  EXPECT_EQ(atoms.Atom[27].Label, "ABCDEFGHIJKLa");

  // Rows of the matrix are the new basis vectors; with "IT" (or "it") its columns are.
  const Mat3 m{{{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}};
  const Mat3 mt{{{1, 0, 0}, {1, 1, 0}, {0, 0, 1}}};
  const std::vector<QZTV_Atoms::Equiv_Positions_Type> one{atom_positions("C", {{0.5f, 0.25f, 0}})};
  Change_Setting_SG(p1, one, m, {0, 0, 0}, atoms);
  const Vec3 rows = atoms.Atom[0].X;
  expect_point(rows, {0.5f, 0.75f, 0});  // a' = a + b: x' = x, y' = y - x
  for (const char* conv : {"IT", "it"}) {
    Change_Setting_SG(p1, one, mt, {0, 0, 0}, atoms, conv);
    expect_point(atoms.Atom[0].X, rows);
  }
  Change_Setting_SG(p1, one, mt, {0, 0, 0}, atoms, "It");
  EXPECT_GT(std::fabs(atoms.Atom[0].X[1] - rows[1]), 0.1f);

  // Four times the cell: the copies follow the old-cell shifts (0,1,0), (1,0,0), (1,1,0).
  const Mat3 four{{{2, 0, 0}, {0, 2, 0}, {0, 0, 1}}};
  Change_Setting_SG(p1, {atom_positions("S_1", {{0.2f, 0.4f, 0.6f}})}, four, {0, 0, 0}, atoms);
  ASSERT_EQ(atoms.N_Atoms, 4);
  expect_point(atoms.Atom[1].X, {0.1f, 0.7f, 0.6f});
  expect_point(atoms.Atom[2].X, {0.6f, 0.2f, 0.6f});
  expect_point(atoms.Atom[3].X, {0.6f, 0.7f, 0.6f});
  EXPECT_EQ(atoms.Atom[3].Label, "Sc");

  // A new cell a quarter of the old one: every position still fits.
  const Mat3 quarter{{{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 1}}};
  Change_Setting_SG(p1, {atom_positions("Z", {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 0}})}, quarter,
                    {0, 0, 0}, atoms);
  EXPECT_EQ(atoms.N_Atoms, 1);

  Clear_Module_Error();
  Change_Setting_SG(p1, one, Mat3{}, {0, 0, 0}, atoms);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(std::string(QZTV_Strings::Trim(Geometry_Error_Message)), "Inversion Matrix Failed on: Change_Setting_SG");
  EXPECT_EQ(atoms.N_Atoms, 0);
  Clear_Module_Error();
  Change_Setting_SG(p1, {}, Identity, {0, 0, 0}, atoms);
  EXPECT_TRUE(Geometry_Error);
  EXPECT_EQ(std::string(QZTV_Strings::Trim(Geometry_Error_Message)), " Error allocating PL for        0 values");
  EXPECT_EQ(atoms.N_Atoms, 0);
}

}  // namespace

}  // namespace geometry_settings_test

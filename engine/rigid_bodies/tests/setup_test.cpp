// The group set-up against positions worked by hand: rotations by right angles, internal
// coordinates of every KIND, satellites on one and two reference atoms, three-point groups
// that become standard groups, centres of mass, TLS slots, the Z-matrix list, the Uij
// conversion against 2 pi^2 U / d^2, the label split, the code decoding and every stop.
#include "engine/rigid_bodies/tests/test_support.h"

#include <array>
#include <cmath>
#include <functional>

namespace setup_test {

namespace rb_test {
using namespace ::rb_test;  // the shared helpers of test_support.h
namespace {

using namespace Rigid_Bodies;

// A header line's slots: position (generated), B, occupancy, code, Theta, Phi (degrees here).
std::vector<float> Head(float p6, float theta_deg = 0.0f, float phi_deg = 0.0f) {
  return {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, p6, theta_deg * Deg, phi_deg * Deg};
}
// Slots 9-16: internal coordinates, origin, Chi (degrees), P16.
std::vector<float> Frame(Vec3 internal, Vec3 origin, float chi_deg = 0.0f, float p16 = 0.0f) {
  return {internal[0], internal[1], internal[2], origin[0], origin[1], origin[2], chi_deg * Deg, p16};
}
std::vector<float> Member() { return {0.0f, 0.0f, 0.0f, 1.0f, 1.0f}; }
std::vector<float> Internal(Vec3 v) { return {v[0], v[1], v[2]}; }

// Fractional offset of a Cartesian one in the frame "A" of a monoclinic cell (x along a, y
// along b, beta between a and c): c = (c cos beta, 0, c sin beta).
Vec3 Monoclinic_Fraction(Vec3 x, float a, float b, float c, float beta_deg) {
  const double be = beta_deg * 3.141592653589793 / 180.0;
  const double zf = x[2] / (c * std::sin(be));
  return {float((x[0] - c * std::cos(be) * zf) / a), float(x[1] / b), float(zf)};
}

// A group rotated by Theta = Phi = 90 degrees (Rz(90) Ry(90): (x, y, z) -> (-y, z, -x)), with
// one member of each KIND, in a cubic and in a monoclinic cell.
TEST_F(Rigid_Test, StandardGroupRotatedByRightAngles) {
  struct Case {
    const char* label;
    int kind;
    Vec3 internal;
    Vec3 cartesian;  // offset from the origin after the rotation, by hand
  };
  const std::vector<Case> members = {
      {"C2", 1, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
      {"C3", 0, {1.5f, 90.0f * Deg, 0.0f}, {0.0f, 0.0f, -1.5f}},
      {"C4", 2, {1.0f, 90.0f * Deg, 0.5f}, {-1.0f, 0.5f, 0.0f}},
      {"C5", 1, {0.0f, 0.0f, 2.0f}, {0.0f, 2.0f, 0.0f}},
  };
  const Vec3 origin{0.1f, 0.2f, 0.3f};
  for (int monoclinic = 0; monoclinic <= 1; ++monoclinic) {
    SetUp();
    if (monoclinic) Cell(1, {5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f});
    const int h = Put("C1", "C", Head(1.0f, 90.0f, 90.0f), Frame({0, 0, 0}, origin));
    for (const Case& m : members) Put(m.label, "C", Member(), Internal(m.internal), m.kind);
    Full();
    Expect_Near(Position(h), origin, 1e-6f, "header");
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Vec3 c = members[i].cartesian;
      const Vec3 f = monoclinic ? Monoclinic_Fraction(c, 5.0f, 6.0f, 7.0f, 100.0f) : Vec3{c[0] / 10, c[1] / 10, c[2] / 10};
      Expect_Near(Position(h + 1 + int(i)), {origin[0] + f[0], origin[1] + f[1], origin[2] + f[2]}, 2e-6f,
                  members[i].label);
      Expect_Near(Group_Cartesian(h + 1 + int(i)), c, 2e-6f, members[i].label);
    }
    EXPECT_EQ(Rigid_Group_Table(1).Kind, 1);
    EXPECT_EQ(Rigid_Group_Table(1).Letters, "C ");
    EXPECT_EQ(Phase(1).Setup_Done, Setup_Full);
  }
}

// Group 1 at (0.5, 0.5, 0.5) unrotated; its member C2 one angstrom along x.  A satellite on C2
// and C1 points along C1 -> C2 (Theta 90, Phi 0) and turns its members by its Chi; a satellite on
// C2 alone takes group 1's angles.  The fast set-up places them where the full one does, as it
// does the member of a TLS group.
TEST_F(Rigid_Test, SatellitesAndTheFastSetUpPlaceAtomsAlike) {
  Put("C1", "C", Head(1.0f), Frame({0, 0, 0}, {0.5f, 0.5f, 0.5f}), 1);
  Put("C2", "C", Member(), Internal({1.0f, 0.0f, 0.0f}), 1);
  const int o1 = Put("O1", "O", Head(2.01f), Frame({0, 0, 0}, {0, 0, 0}, 90.0f, 2.01f), 1);
  const int o2 = Put("O2", "O", Member(), Internal({0.0f, 0.0f, 1.0f}), 1);
  const int o3 = Put("O3", "O", Member(), Internal({1.0f, 0.0f, 0.0f}), 1);
  const int n1 = Put("N1", "N", Head(2.01f, 30.0f, 40.0f), Frame({0, 0, 0}, {0, 0, 0}, 0.0f, 2.0f), 1);
  const int n2 = Put("N2", "N", Member(), Internal({0.0f, 0.0f, 1.0f}), 1);
  Put("S1", "S", Head(5.0f), Frame({0, 0, 0}, {0.2f, 0.2f, 0.2f}), 1);
  const int s2 = Put("S2", "S", Member(), Internal({1.0f, 1.0f, 0.0f}), 1);
  const std::vector<std::pair<int, Vec3>> want = {
      {o1, {0.6f, 0.5f, 0.5f}}, {o2, {0.7f, 0.5f, 0.5f}}, {o3, {0.6f, 0.6f, 0.5f}},
      {n1, {0.6f, 0.5f, 0.5f}}, {n2, {0.6f, 0.5f, 0.6f}}, {s2, {0.3f, 0.3f, 0.2f}}};
  for (int fast = 0; fast <= 1; ++fast) {
    for (const auto& [a, x] : want) Slot(a, 1) = Slot(a, 2) = Slot(a, 3) = 0.0f;
    fast ? Fast() : Full();
    for (const auto& [a, x] : want) Expect_Near(Position(a), x, 2e-6f, Atom(a).Atom_Label + (fast ? " fast" : " full"));
    EXPECT_EQ(Phase(1).Setup_Done, fast ? Setup_Fast : Setup_Full);
  }
  // The satellite's header slots: its origin and its angles from the reference atoms.
  Expect_Near({Slot(o1, 12), Slot(o1, 13), Slot(o1, 14)}, {0.6f, 0.5f, 0.5f}, 1e-6f);
  EXPECT_NEAR(Slot(o1, 7), 90.0f * Deg, 1e-6f);
  EXPECT_NEAR(Slot(o1, 8), 0.0f, 1e-6f);
  EXPECT_EQ(Rigid_Group_Table(2).Ref_Atom_1, 2);
  EXPECT_EQ(Rigid_Group_Table(2).Ref_Atom_2, 1);
  EXPECT_EQ(Rigid_Group_Table(2).Ref_Group, 1);
  EXPECT_EQ(Rigid_Group_Table(3).Ref_Atom_2, 0);
  EXPECT_FLOAT_EQ(Slot(n1, 7), 0.0f);  // group 1's Theta and Phi, not its own slots
  EXPECT_FLOAT_EQ(Slot(n1, 8), 0.0f);
}

// Codes whose decimals are 50 or more read as written: 5.53 is a TLS group with IPG 53, and
// P16 = 3.57 names atoms 3 and 57 (beyond the job's atoms: the satellite stop).
TEST_F(Rigid_Test, GroupCodesDecodeWholePartAndDecimals) {
  struct Case {
    float p6;
    int cry;
    int kind, ipg;
    float p6_after;
  };
  const std::vector<Case> cases = {{1.01f, 0, 1, 1, 1.01f},  {-1.01f, 0, -1, 1, -1.01f}, {0.0f, 0, 1, 0, 1.0f},
                                   {-0.3f, 0, 1, 30, 1.0f},  {5.53f, 0, 5, 53, 5.53f},   {-4.03f, 0, -4, 3, -4.03f},
                                   {-1.01f, 3, 1, 1, 1.01f}, {-5.0f, 2, 5, 0, 5.0f}};
  for (const Case& c : cases) {
    SetUp();
    Job.Cry = c.cry;
    const int h = Put("C1", "C", Head(c.p6), Frame({0, 0, 0}, {0, 0, 0}), 1);
    Full();
    EXPECT_EQ(Rigid_Group_Table(1).Kind, c.kind) << c.p6;
    EXPECT_EQ(Rigid_Group_Table(1).IPG, c.ipg) << c.p6;
    EXPECT_FLOAT_EQ(Slot(h, 6), c.p6_after) << c.p6;
  }
  SetUp();
  Put("C1", "C", Head(1.0f), Frame({0, 0, 0}, {0, 0, 0}), 1);
  Put("C2", "C", Member(), Internal({1, 0, 0}), 1);
  Put("C3", "C", Member(), Internal({0, 1, 0}), 1);
  Put("O1", "O", Head(-2.01f), Frame({0, 0, 0}, {0, 0, 0}, 0.0f, 3.57f), 1);
  EXPECT_EQ(Stop_Text([] { Full(); }), " Satellite group without ref. group");
}

// A three-point group becomes a standard group: its atoms stay where they were (to rounding),
// its code becomes 1, its angles and the members' spherical coordinates go into the slots, and a
// second set-up, now of kind 1, keeps the atoms in place.
TEST_F(Rigid_Test, ThreePointGroupBecomesStandardKeepingItsAtoms) {
  Cell(1, {5.0f, 6.0f, 7.0f}, {80.0f, 95.0f, 105.0f});
  const Vec3 p0{0.3f, 0.2f, 0.1f}, p1{0.1f, 0.4f, 0.2f}, p2{0.2f, 0.2f, 0.3f};
  std::vector<float> head = Head(3.0f);
  head[0] = p0[0], head[1] = p0[1], head[2] = p0[2];
  const int h = Put("N1", "N", head, Frame(p1, p2), 1);
  const int m2 = Put("N2", "N", {0.35f, 0.25f, 0.15f, 1.0f, 1.0f}, Internal({5.0f, 5.0f, 5.0f}), 1);
  const int m3 = Put("N3", "N", {0.15f, 0.3f, 0.4f, 1.0f, 1.0f}, Internal({1.0f, 1.0f, 1.0f}), 2);
  const std::array<Vec3, 3> before{Position(h), Position(m2), Position(m3)};
  Full();
  EXPECT_EQ(Rigid_Group_Table(1).Kind, 3);
  EXPECT_FLOAT_EQ(Slot(h, 6), 1.0f);
  for (int a : {h, m2, m3}) {
    Expect_Near(Position(a), before[std::size_t(a - h)], 2e-6f, "first set-up");
    EXPECT_EQ(Atom(a).Mag, 0);
  }
  Full();
  EXPECT_EQ(Rigid_Group_Table(1).Kind, 1);
  for (int a : {h, m2, m3}) Expect_Near(Position(a), before[std::size_t(a - h)], 1e-5f, "second set-up");
}

// Three points on one line fix no frame: the group keeps the angles its slots hold, and its
// atoms stay in place.
TEST_F(Rigid_Test, ThreePointGroupOnALineKeepsItsAngles) {
  std::vector<float> head = Head(3.0f, 20.0f, 30.0f);
  head[0] = 0.3f, head[1] = 0.3f, head[2] = 0.3f;
  const int h = Put("N1", "N", head, Frame({0.2f, 0.2f, 0.2f}, {0.1f, 0.1f, 0.1f}, 40.0f), 1);
  const int m = Put("N2", "N", {0.35f, 0.25f, 0.15f, 1.0f, 1.0f}, Internal({1, 1, 1}), 1);
  Full();
  EXPECT_FLOAT_EQ(Slot(h, 7), 20.0f * Deg);
  EXPECT_FLOAT_EQ(Slot(h, 8), 30.0f * Deg);
  EXPECT_FLOAT_EQ(Slot(h, 15), 40.0f * Deg);
  Expect_Near(Position(h), {0.3f, 0.3f, 0.3f}, 2e-6f);
  Expect_Near(Position(m), {0.35f, 0.25f, 0.15f}, 2e-6f);
}

// Water with the masses 16.00 and 1.00 (the ionic types read by their element letters).
TEST_F(Rigid_Test, CentreOfMassOfWater) {
  Put("O1", "O2-", Head(1.01f), Frame({0, 0, 0}, {0.0f, 0.0f, 0.0f}), 1);
  Put("O2", "H", Member(), Internal({0.96f, 0.0f, 0.0f}), 1);
  Put("O3", "H1+", Member(), Internal({-0.24f, 0.93f, 0.0f}), 1);
  Full();
  EXPECT_FLOAT_EQ(Rigid_Group_Table(1).Mass, 18.0f);
  Expect_Near(Rigid_Group_Table(1).Centre_Of_Mass, {0.72f / 18.0f, 0.93f / 18.0f, 0.0f}, 1e-6f);
}

// The n-th TLS group of a phase reads phase slots 97 + 21(n-1) + 1.. 21 n of the pattern, and
// S22 is forced to -(S11 + S33) in the group and in its slot.
TEST_F(Rigid_Test, TLSGroupsReadTheirPhaseSlots) {
  auto& slots = Engine_State::Phase_Pattern(1, 1).Slots.Value;
  for (int j = 98; j <= 139; ++j) slots[std::size_t(j - 1)] = float(j);
  Put("C1", "C", Head(5.0f), Frame({0, 0, 0}, {0, 0, 0}), 1);
  Put("O1", "O", Head(-5.0f), Frame({0, 0, 0}, {0, 0, 0}), 1);
  Full();
  const Rigid_Group_Type& g1 = Rigid_Group_Table(1);
  const Rigid_Group_Type& g2 = Rigid_Group_Table(2);
  EXPECT_EQ(g1.TLS_Flag, 1);
  EXPECT_FLOAT_EQ(g1.T[0], 98.0f);
  EXPECT_FLOAT_EQ(g1.L[0], 104.0f);
  EXPECT_FLOAT_EQ(g1.S[0], 110.0f);
  EXPECT_FLOAT_EQ(g1.S[1], -(110.0f + 112.0f));
  EXPECT_FLOAT_EQ(slots[110], -(110.0f + 112.0f));  // slot 111
  EXPECT_FLOAT_EQ(g1.S[8], 118.0f);
  EXPECT_FLOAT_EQ(g2.T[0], 119.0f);
  EXPECT_FLOAT_EQ(g2.S[1], -(131.0f + 133.0f));
  EXPECT_FLOAT_EQ(slots[131], -(131.0f + 133.0f));  // slot 132
}

// Labels: letters before the first digit, the integer from it on; members need not follow each
// other and free atoms may stand between them.
TEST(Labels, SplitIntoLettersAndNumber) {
  struct Case {
    const char* label;
    const char* letters;
    int number;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"C1", "C ", 1, true},
                                         {"C12", "C ", 12, true},
                                         {"Fe0", "Fe", 0, true},
                                         {"Fe", "Fe", 0, true},
                                         {"Cl10", "Cl", 10, true},
                                         {"ABC3", "AB", 3, true},
                                         {"C1x", "C ", 0, false},
                                         {"O1.5", "O ", 0, false}}) {
    std::string letters;
    int number = -1;
    EXPECT_EQ(Label_Species_Number(c.label, letters, number, 6), c.ok) << c.label;
    EXPECT_EQ(letters, c.letters) << c.label;
    EXPECT_EQ(number, c.number) << c.label;
  }
  for (const auto& [type, symbol] : std::vector<std::pair<const char*, const char*>>{
           {"O2-", "O "}, {"Fe3+", "FE"}, {"fe", "FE"}, {"H", "H "}, {"Cu", "CU"}, {"ar", "AR"}}) {
    std::string s = Type_Element_Symbol(type);
    float mass = 0.0f;
    int missing = 0;
    Element_Index(s, mass, missing);
    EXPECT_EQ(s, symbol) << type;
    EXPECT_EQ(missing, std::string(type) == "ar" ? 1 : 0) << type;
  }
}

TEST_F(Rigid_Test, LabelsCutTheAtomListIntoGroups) {
  Put("C1", "C", Head(1.0f), Frame({0, 0, 0}, {0.1f, 0.1f, 0.1f}), 1);
  Put("C7", "C", Member(), Internal({1, 0, 0}), 1);
  const int fe = Put("Fe", "Fe", {0.25f, 0.5f, 0.75f, 1.0f, 1.0f});
  Put("C3", "C", Member(), Internal({0, 1, 0}), 1);
  Put("Fe0", "Fe", {0.5f, 0.5f, 0.5f, 1.0f, 1.0f});
  Put("C12", "C", Member(), Internal({0, 0, 1}), 1);
  Full();
  EXPECT_EQ(N_Groups, 1);
  const std::vector<int> numbers{1, 7, 0, 3, 0, 12};
  for (int a = 1; a <= 6; ++a) EXPECT_EQ(Label_Number(a), numbers[std::size_t(a - 1)]) << a;
  Expect_Near(Position(6), {0.1f, 0.1f, 0.2f}, 1e-6f);
  Expect_Near(Position(fe), {0.25f, 0.5f, 0.75f}, 0.0f);
  Expect_Near(Group_Cartesian(fe), {2.5f, 5.0f, 7.5f}, 1e-6f);
}

// Z-matrix groups are listed through the job; a later phase numbers its groups after those of
// the earlier ones, even with a phase without groups between them.
TEST_F(Rigid_Test, ZmatrixListAndGroupNumbersThroughTheJob) {
  Put(1, "C1", "C", Head(4.0f), Frame({0, 0, 0}, {0, 0, 0}), 0);
  Put(1, "C2", "C", Member(), Internal({1.5f, 0, 0}), 0);
  Put(1, "C3", "C", Member(), Internal({1.5f, 0, 0}), 0);
  Put(1, "O1", "O", Head(1.0f), Frame({0, 0, 0}, {0, 0, 0}), 1);
  Put(2, "Fe", "Fe", {0.0f, 0.0f, 0.0f, 1.0f, 1.0f});
  Cubic(3, 8.0f);
  Put(3, "N1", "N", Head(4.0f), Frame({0, 0, 0}, {0, 0, 0}), 0);
  Put(3, "N2", "N", Member(), Internal({1.1f, 0, 0}), 0);
  Full(1);
  EXPECT_EQ(Phase(1).Zmatrix_Groups, 1);
  EXPECT_EQ(Zmatrix_First_Atom(1), 1);
  EXPECT_EQ(Zmatrix_Atom_Count(1), 3);
  EXPECT_EQ(Phase(3).First_Group, 2);
  Full(3);
  EXPECT_EQ(Current_First_Group, 2);
  EXPECT_EQ(Rigid_Group_Table(3).Letters, "N ");
  EXPECT_EQ(Rigid_Group_Table(1).Letters, "C ");  // phase 1's groups are kept
  EXPECT_EQ(Zmatrix_Count, 2);
  EXPECT_EQ(Zmatrix_First_Atom(2), 6);
  EXPECT_EQ(Zmatrix_Atom_Count(2), 2);
}

// Reciprocal metric of a cell, worked in double precision from the direct metric.
std::array<std::array<double, 3>, 3> Reciprocal_Metric(Vec3 l, Vec3 ang) {
  const double r = 3.141592653589793 / 180.0;
  const double ca = std::cos(ang[0] * r), cb = std::cos(ang[1] * r), cg = std::cos(ang[2] * r);
  const double g[3][3] = {{double(l[0]) * l[0], l[0] * l[1] * cg, l[0] * l[2] * cb},
                          {l[0] * l[1] * cg, double(l[1]) * l[1], l[1] * l[2] * ca},
                          {l[0] * l[2] * cb, l[1] * l[2] * ca, double(l[2]) * l[2]}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  std::array<std::array<double, 3>, 3> inv{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      inv[std::size_t(i)][std::size_t(j)] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    }
  return inv;
}

// An isotropic U becomes betas with h^T beta h = 2 pi^2 U / d^2 for every reflection, in cells
// where the orthonormal frame is not along the axes; converted once, listed on request.
TEST_F(Rigid_Test, IsotropicUijBecomeBetasOfTheCellMetric) {
  struct Cell_Case {
    Vec3 lengths, angles;
  };
  const float u = 0.02f;
  for (const Cell_Case& c : std::vector<Cell_Case>{{{5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f}},
                                                   {{4.0f, 4.0f, 6.0f}, {90.0f, 90.0f, 120.0f}},
                                                   {{5.0f, 6.0f, 7.0f}, {80.0f, 95.0f, 105.0f}}}) {
    SetUp();
    Cell(1, c.lengths, c.angles);
    const int a = Put("Fe", "Fe", {0.1f, 0.2f, 0.3f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
    for (int j = 13; j <= 15; ++j) Slot(a, j) = u;
    Full();
    EXPECT_FLOAT_EQ(Slot(a, 7), 0.0f);
    EXPECT_EQ(Job.Dum, 1);
    const auto gr = Reciprocal_Metric(c.lengths, c.angles);
    const double b11 = Slot(a, 13), b22 = Slot(a, 14), b33 = Slot(a, 15);
    const double b12 = Slot(a, 16), b13 = Slot(a, 17), b23 = Slot(a, 18);
    for (const std::array<int, 3> h : std::vector<std::array<int, 3>>{
             {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, -2, 3}, {2, 1, -1}}) {
      const double got = b11 * h[0] * h[0] + b22 * h[1] * h[1] + b33 * h[2] * h[2] +
                         2.0 * (b12 * h[0] * h[1] + b13 * h[0] * h[2] + b23 * h[1] * h[2]);
      double inv_d2 = 0.0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inv_d2 += h[std::size_t(i)] * gr[std::size_t(i)][std::size_t(j)] * h[std::size_t(j)];
      EXPECT_NEAR(got, 19.739208802178716 * u * inv_d2, 2e-6 * (1.0 + got)) << h[0] << h[1] << h[2];
    }
    const std::array<float, 6> betas{Slot(a, 13), Slot(a, 14), Slot(a, 15), Slot(a, 16), Slot(a, 17), Slot(a, 18)};
    Full();  // converted once: the betas stay
    for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(Slot(a, 13 + j), betas[std::size_t(j)]);
  }
}

// Every stop of the set-up with its screen lines, one small phase each.
TEST_F(Rigid_Test, EveryFailureStopsWithItsText) {
  struct Case {
    const char* what;
    std::function<void()> build;
    Lines screen;
    std::string stop;
    bool fast_passes = false;  // the fast set-up does not check it
  };
  auto group = [this](int n, float p6) {
    for (int g = 0; g < n; ++g) Put("C1", "C", Head(p6), Frame({0, 0, 0}, {0, 0, 0}), 1);
  };
  const std::vector<Case> cases = {
      {"too many atoms", [] { Phase(1).Nat = 831; }, {}, " Number of atoms greater than the maximum:830"},
      {"too many groups", [&] { group(91, 1.0f); }, {}, "  Number of groups greater than maximum:  90"},
      {"letters differ",
       [&] {
         group(1, 1.0f);
         Put("O2", "O", Member(), Internal({1, 0, 0}), 1);
       },
       {" =>PB : Atoms in a group must have the same label i.e \"C \"",
        " =>PB : atom O2 (atom 2 of the phase) has the letters \"O\", but the open group has \"C\"",
        " =>PB : a group's atoms are labelled by the letters of the group and their number: X1 opens group X, X2, X3 ... "
        "follow, a number 0 marks an atom outside any group"},
       "  Atoms in a group must have the same label: O2"},
      {"member before any group",
       [&] { Put("O2", "O", Member(), Internal({1, 0, 0}), 1); },
       {" =>PB : Atoms in a group must have the same label i.e \"  \"",
        " =>PB : atom O2 (atom 1 of the phase) has the letters \"O\", but no group is open (a group starts with the "
        "number 1)",
        " =>PB : a group's atoms are labelled by the letters of the group and their number: X1 opens group X, X2, X3 ... "
        "follow, a number 0 marks an atom outside any group"},
       "  Atoms in a group must have the same label: O2"},
      {"unknown kind", [&] { group(1, 7.0f); }, {" => Group No 1 unknown option"},
       " abs(P6) must be equal to: 1, 2, 3, 4 OR 5", true},
      {"satellite without reference",
       [&] {
         group(1, 1.0f);
         Put("O1", "O", Head(2.01f), Frame({0, 0, 0}, {0, 0, 0}, 0.0f, 5.0f), 1);
       },
       {" => The satellite group No 2 has not a reference group", "   or the reference group is not correct"},
       " Satellite group without ref. group"},
      {"reference group after the satellite",
       [&] {
         Put("O1", "O", Head(2.02f), Frame({0, 0, 0}, {0, 0, 0}, 0.0f, 2.0f), 1);
         group(1, 1.0f);
       },
       {},
       "Put Main Group before its satellites"},
      {"too many TLS groups", [&] { group(82, 5.0f); },
       {"==> Dimension of MPAR = 1800 too low ! Dimension required : 1819"}, "Dimension out of range with TLS option",
       true},
      {"element not in the mass table",
       [&] {
         Put("A1", "ar", Head(1.01f), Frame({0, 0, 0}, {0, 0, 0}), 1);
       },
       {" => Undefined atom : ar   in centre of mass calculations"}, " Problem with IPG=1 option", true},
      {"displacement kind neither 0 nor 1",
       [&] {
         const int a = Put("Fe", "Fe", {0, 0, 0, 0, 1, 0, 2, 0});
         Slot(a, 13) = 0.01f;
       },
       {"Error in converting atomic temperature factors"}, "Parameter xl(iat,15) is 1 (Uij)", true},
      {"label without an integer", [&] { Put("C1x", "C", Head(1.0f)); },
       {" =>PB : the label \"C1x   \" of atom 1 has no integer after its letters"}, " Wrong atom label: C1x"},
  };
  for (const Case& c : cases) {
    for (int fast = 0; fast <= 1; ++fast) {
      SetUp();
      c.build();
      Screen().clear();
      const std::string stop = Stop_Text([&] { fast ? Fast() : Full(); });
      if (fast && c.fast_passes) {
        EXPECT_EQ(stop, "") << c.what;
        continue;
      }
      EXPECT_EQ(stop, c.stop) << c.what << (fast ? " (fast)" : "");
      EXPECT_EQ(Screen(), c.screen) << c.what << (fast ? " (fast)" : "");
    }
  }
}

}  // namespace
}  // namespace rb_test

}  // namespace setup_test

// Group molecules: records reset and allocated, Z-matrices of molecules of known geometry
// (methane, a benzene ring) turned into Cartesian coordinates, the placement rules of the first
// three atoms, the conversion back to a Z-matrix with its connectivity, and Group_To_Atoms on a
// small phase.
#include "engine/rigid_bodies/tests/test_support.h"

#include "crystal/QZTV_Geometry.h"
#include "numerics/QZTV_Strings.h"

#include <tuple>

#include <cmath>

namespace molecule_test {

namespace rb_test {
using namespace ::rb_test;  // the shared helpers of test_support.h
namespace {

using namespace Rigid_Bodies;

float Distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
float Angle(const Vec3& a, const Vec3& apex, const Vec3& b) {
  const Vec3 u{a[0] - apex[0], a[1] - apex[1], a[2] - apex[2]}, v{b[0] - apex[0], b[1] - apex[1], b[2] - apex[2]};
  const double c = (double(u[0]) * v[0] + double(u[1]) * v[1] + double(u[2]) * v[2]) /
                   (Distance(a, apex) * double(Distance(b, apex)));
  return float(std::acos(c) * 180.0 / 3.141592653589793);
}

// A Z-matrix molecule of n atoms: distance, angle, torsion and the three references per atom.
Group_Molecule_Type Zmatrix(const std::vector<std::pair<Vec3, std::array<int, 3>>>& atoms) {
  Group_Molecule_Type m;
  Reset_Group_Molecule(m, int(atoms.size()));
  m.Coordinates_Type = "Z";
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    m.Coor[i] = atoms[i].first;
    m.Conn[i] = atoms[i].second;
    m.Atom_Label[i] = "C" + std::to_string(i + 1);
  }
  return m;
}

// Methane: C-H 1.09 and H-C-H 109.47 give H-H 1.78 and the same angle at every pair.
Group_Molecule_Type Methane() {
  return Zmatrix({{{0, 0, 0}, {0, 0, 0}},
                  {{1.09f, 0, 0}, {1, 0, 0}},
                  {{1.09f, 109.47f, 0}, {1, 2, 0}},
                  {{1.09f, 109.47f, 120.0f}, {1, 2, 3}},
                  {{1.09f, 109.47f, -120.0f}, {1, 2, 3}}});
}

TEST(GroupMolecule, ResetAndAllocation) {
  Group_Molecule_Type m;
  Reset_Group_Molecule(m, 3);
  m.Coor[1] = {1, 2, 3};
  m.Molecule_Name = "X";
  Reset_Group_Molecule(m, 0);
  EXPECT_FALSE(m.Allocated());
  EXPECT_EQ(m.N_Atoms, 0);
  EXPECT_EQ(m.Molecule_Name, std::string(80, ' '));
  EXPECT_EQ(m.Coordinates_Type, " ");
  EXPECT_EQ(m.Thermal_Type, "   ");
  Allocate_Group_Molecule(m, 4);
  EXPECT_EQ(m.N_Atoms, 4);
  EXPECT_EQ(m.Atom_Label[3], "      ");
  EXPECT_EQ(m.Atom_Type[3], "    ");
  EXPECT_EQ(m.Conn[3], (std::array<int, 3>{0, 0, 0}));
  m.Placed = true;
  Allocate_Group_Molecule(m, -1);  // frees the arrays, keeps the count and the fixed fields
  EXPECT_FALSE(m.Allocated());
  EXPECT_EQ(m.N_Atoms, 4);
  EXPECT_TRUE(m.Placed);
}

// The first three atoms: atom 2 on +x, atom 3 in the xy plane, bonded to atom 1 or to atom 2;
// references given for atoms 1 and 2 are overwritten.  Shorter molecules convert what they have.
TEST(GroupMolecule, FirstThreeAtomsPlacement) {
  const float d2 = 1.5f, d = 1.2f, theta = 110.0f;
  const double t = theta * 3.141592653589793 / 180.0;
  for (int bonded_to : {1, 2, 7}) {
    Group_Molecule_Type m = Zmatrix({{{9, 9, 9}, {4, 5, 6}}, {{d2, 30, 40}, {3, 3, 3}}, {{d, theta, 50}, {bonded_to, 0, 0}}});
    Group_Zmatrix_to_Cartesian(m);
    EXPECT_EQ(m.Coordinates_Type, "C");
    Expect_Near(m.Coor[0], {0, 0, 0}, 0.0f);
    Expect_Near(m.Coor[1], {d2, 0, 0}, 0.0f);
    EXPECT_EQ(m.Conn[0], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(m.Conn[1], (std::array<int, 3>{1, 0, 0}));
    if (bonded_to == 1) {
      Expect_Near(m.Coor[2], {float(d * std::cos(t)), float(d * std::sin(t)), 0.0f}, 1e-6f);
      EXPECT_EQ(m.Conn[2], (std::array<int, 3>{1, 2, 0}));
    } else {
      Expect_Near(m.Coor[2], {float(d2 - d * std::cos(t)), float(d * std::sin(t)), 0.0f}, 1e-6f);
      EXPECT_EQ(m.Conn[2], (std::array<int, 3>{2, 1, 0}));
    }
  }
  Group_Molecule_Type two = Zmatrix({{{5, 5, 5}, {0, 0, 0}}, {{2.0f, 3, 4}, {1, 0, 0}}});
  Group_Zmatrix_to_Cartesian(two);
  Expect_Near(two.Coor[1], {2.0f, 0, 0}, 0.0f);
  EXPECT_EQ(two.Coor.size(), 2u);
}

TEST(GroupMolecule, MethaneHasItsIdealGeometry) {
  Group_Molecule_Type m = Methane();
  Group_Zmatrix_to_Cartesian(m);
  for (int h = 1; h <= 4; ++h) EXPECT_NEAR(Distance(m.Coor[0], m.Coor[std::size_t(h)]), 1.09f, 1e-5f) << h;
  for (int h = 1; h <= 4; ++h)
    for (int k = h + 1; k <= 4; ++k) {
      EXPECT_NEAR(Distance(m.Coor[std::size_t(h)], m.Coor[std::size_t(k)]), 1.78f, 0.005f) << h << k;
      EXPECT_NEAR(Angle(m.Coor[std::size_t(h)], m.Coor[0], m.Coor[std::size_t(k)]), 109.47f, 0.01f) << h << k;
    }
  // Torsions +120 and -120: mirror images through the plane of atoms 1, 2, 3 (z = 0).
  Expect_Near(m.Coor[4], {m.Coor[3][0], m.Coor[3][1], -m.Coor[3][2]}, 1e-6f);
  EXPECT_GT(m.Coor[3][2], 0.0f);
}

// Six carbons at 1.39 with angles 120 and torsions 0: a plane regular hexagon.
TEST(GroupMolecule, BenzeneRingIsARegularHexagon) {
  Group_Molecule_Type m = Zmatrix({{{0, 0, 0}, {0, 0, 0}},
                                   {{1.39f, 0, 0}, {1, 0, 0}},
                                   {{1.39f, 120, 0}, {2, 1, 0}},
                                   {{1.39f, 120, 0}, {3, 2, 1}},
                                   {{1.39f, 120, 0}, {4, 3, 2}},
                                   {{1.39f, 120, 0}, {5, 4, 3}}});
  Group_Zmatrix_to_Cartesian(m);
  Vec3 centre{};
  for (const Vec3& x : m.Coor)
    for (int k = 0; k < 3; ++k) centre[std::size_t(k)] += x[std::size_t(k)] / 6.0f;
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(m.Coor[std::size_t(i)][2], 0.0f, 1e-6f) << i;
    EXPECT_NEAR(Distance(m.Coor[std::size_t(i)], m.Coor[std::size_t((i + 1) % 6)]), 1.39f, 1e-5f) << i;
    EXPECT_NEAR(Distance(m.Coor[std::size_t(i)], centre), 1.39f, 1e-5f) << i;
    EXPECT_NEAR(Angle(m.Coor[std::size_t((i + 5) % 6)], m.Coor[std::size_t(i)], m.Coor[std::size_t((i + 1) % 6)]),
                120.0f, 1e-3f)
        << i;
  }
}

// The placement of an atom from its references at (0,0,0), (1,0,0) and (1,1,0): torsion 0 on
// the side of N3, 180 opposite, +-90 out of the plane, an angle of 180 on the line whatever the
// torsion, and a torsion of 270 placed as 90 (the sign of the out-of-plane part is its own).
TEST(GroupMolecule, PlacementFromThreeReferences) {
  struct Case {
    Vec3 triple;
    Vec3 position;
  };
  for (const Case& c : std::vector<Case>{{{1, 90, 0}, {0, 1, 0}},
                                         {{1, 90, 180}, {0, -1, 0}},
                                         {{1, 90, 90}, {0, 0, 1}},
                                         {{1, 90, -90}, {0, 0, -1}},
                                         {{1, 180, 35}, {-1, 0, 0}},
                                         {{1, 90, 270}, {0, 0, 1}}}) {
    Group_Molecule_Type m = Zmatrix({{{0, 0, 0}, {0, 0, 0}},
                                     {{1, 0, 0}, {1, 0, 0}},
                                     {{1, 90, 0}, {2, 1, 0}},
                                     {c.triple, {1, 2, 3}}});
    Group_Zmatrix_to_Cartesian(m);
    Expect_Near(m.Coor[2], {1, 1, 0}, 1e-6f);
    Expect_Near(m.Coor[3], c.position, 2e-6f,
                "triple " + std::to_string(c.triple[1]) + " " + std::to_string(c.triple[2]));
  }
}

// A fourth atom with a reference 0 or outside the molecule keeps its three numbers.
TEST(GroupMolecule, AtomWithoutItsReferencesKeepsItsNumbers) {
  for (const std::array<int, 3> refs : {std::array<int, 3>{1, 0, 3}, std::array<int, 3>{1, 2, 9},
                                        std::array<int, 3>{-1, 2, 3}}) {
    Group_Molecule_Type m = Methane();
    m.Conn[3] = refs;
    Group_Zmatrix_to_Cartesian(m);
    Expect_Near(m.Coor[3], {1.09f, 109.47f, 120.0f}, 0.0f);
    EXPECT_EQ(m.Conn[3], refs);
    EXPECT_NEAR(Distance(m.Coor[0], m.Coor[4]), 1.09f, 1e-5f);
  }
}

TEST(GroupMolecule, CartesianToFractionalInACubicCell) {
  Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({8.0f, 8.0f, 8.0f}, {90, 90, 90}, cell, "A");
  Group_Molecule_Type m = Methane();
  Group_Zmatrix_to_Cartesian(m);
  const Group_Molecule_Type c = m;
  m.Euler_Mat = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  m.Centre = {0.25f, 0.5f, 0.75f};
  Group_Cartesian_to_Fractional(m, cell);
  EXPECT_EQ(m.Coordinates_Type, "F");
  EXPECT_TRUE(m.Placed);
  for (std::size_t i = 0; i < 5; ++i)
    Expect_Near(m.Coor[i], {c.Coor[i][0] / 8 + 0.25f, c.Coor[i][1] / 8 + 0.5f, c.Coor[i][2] / 8 + 0.75f}, 1e-6f);
}

// Connectivity: a chain 1-2-3-4 gives atom 4 the references 3, 2, 1; two atoms labelled "H" are
// never bonded (H1 and H2 are); the nearest bonded atom below is N1, the lower on a tie; without
// any bond the references are the first atoms.
TEST(GroupMolecule, ConnectivityRules) {
  Group_Molecule_Type chain;
  Reset_Group_Molecule(chain, 4);
  chain.Coor = {{0, 0, 0}, {1.5f, 0, 0}, {2.0f, 1.4f, 0}, {3.5f, 1.4f, 0.3f}};
  chain.Atom_Label = {"C1", "C2", "C3", "C4"};
  Rigid_Body_Error_Flag = false;
  Group_Connectivity(chain, std::nullopt, 1.6f);
  EXPECT_FALSE(Rigid_Body_Error_Flag);
  EXPECT_EQ(chain.Conn[1], (std::array<int, 3>{1, 0, 0}));
  EXPECT_EQ(chain.Conn[2], (std::array<int, 3>{2, 1, 0}));
  EXPECT_EQ(chain.Conn[3], (std::array<int, 3>{3, 2, 1}));

  for (const auto& [h2, h3, n1] : std::vector<std::tuple<const char*, const char*, int>>{{"H", "H", 1}, {" H", "H ", 1},
                                                                                            {"H1", "H2", 2}}) {
    Group_Molecule_Type m;
    Reset_Group_Molecule(m, 3);
    m.Coor = {{0, 0, 0}, {1.0f, 0, 0}, {1.0f, 1.0f, 0}};
    m.Atom_Label = {"C", h2, h3};
    Group_Connectivity(m);
    EXPECT_EQ(m.Conn[2][0], n1) << h2 << h3;
  }

  Group_Molecule_Type tie;
  Reset_Group_Molecule(tie, 3);
  tie.Coor = {{-1.0f, 0, 0}, {1.0f, 0, 0}, {0, 1.0f, 0}};
  tie.Atom_Label = {"A", "B", "C"};
  Group_Connectivity(tie, 0.6f, 1.5f);
  EXPECT_EQ(tie.Conn[2], (std::array<int, 3>{1, 2, 0}));

  Group_Molecule_Type apart = chain;
  Group_Connectivity(apart, 5.0f);  // only Dmin given: no pair is that far apart
  EXPECT_EQ(apart.Conn[1], (std::array<int, 3>{1, 0, 0}));
  EXPECT_EQ(apart.Conn[2], (std::array<int, 3>{1, 2, 0}));
  EXPECT_EQ(apart.Conn[3], (std::array<int, 3>{1, 2, 3}));
}

// Cartesian to Z-matrix and back: the distances, angles and torsions of methane, the molecule's
// place in the crystal kept (its centre moves to atom 1 through the old orientation).
TEST(GroupMolecule, CartesianToZmatrixAndBack) {
  Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({6.0f, 7.0f, 8.0f}, {80.0f, 95.0f, 105.0f}, cell, "A");
  Group_Molecule_Type z = Methane();
  z.Centre = {0.1f, 0.2f, 0.3f};
  z.Euler_Mat = QZTV_Geometry::Euler_Rotation_Matrix(0.3f, 0.4f, 0.5f);
  Group_Molecule_Type c = z;
  Group_Zmatrix_to_Cartesian(c);
  Group_Molecule_Type f = c;
  Group_Cartesian_to_Fractional(f, cell);

  // The same molecule moved and turned in its own frame, its orientation and centre compensating.
  const Mat3 r = QZTV_Geometry::Euler_Rotation_Matrix(1.0f, 0.7f, -0.4f);
  const Vec3 t{0.5f, -1.0f, 2.0f};
  Group_Molecule_Type moved = c;
  for (Vec3& x : moved.Coor) {
    Vec3 y{};
    for (int i = 0; i < 3; ++i) y[std::size_t(i)] = r[i][0] * x[0] + r[i][1] * x[1] + r[i][2] * x[2] + t[std::size_t(i)];
    x = y;
  }
  Mat3 rt{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rt[i][j] = r[j][i];
  Mat3 e{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      e[i][j] = c.Euler_Mat[i][0] * rt[0][j] + c.Euler_Mat[i][1] * rt[1][j] + c.Euler_Mat[i][2] * rt[2][j];
  moved.Euler_Mat = e;
  Group_Molecule_Type shift;
  Reset_Group_Molecule(shift, 1);
  shift.Coor[0] = t;
  shift.Euler_Mat = e;
  Group_Cartesian_to_Fractional(shift, cell);  // Orth_Cr_cel . (e t)
  for (int k = 0; k < 3; ++k) moved.Centre[std::size_t(k)] = c.Centre[std::size_t(k)] - shift.Coor[0][std::size_t(k)];
  moved.Connected = false;

  Rigid_Body_Error_Flag = false;
  Group_Cartesian_to_Zmatrix(moved, cell);
  ASSERT_FALSE(Rigid_Body_Error_Flag) << Rigid_Body_Error_Message;
  EXPECT_EQ(moved.Coordinates_Type, "Z");
  EXPECT_TRUE(moved.Connected);
  for (int h = 1; h <= 4; ++h) EXPECT_NEAR(moved.Coor[std::size_t(h)][0], 1.09f, 1e-5f) << h;
  for (int h = 2; h <= 4; ++h) EXPECT_NEAR(moved.Coor[std::size_t(h)][1], 109.47f, 0.01f) << h;
  EXPECT_NEAR(std::fabs(moved.Coor[3][2]), 120.0f, 0.01f);
  EXPECT_NEAR(moved.Coor[3][2], -moved.Coor[4][2], 0.01f);
  // Back to the crystal: every atom where it was.
  Group_Molecule_Type back = moved;
  Group_Zmatrix_to_Cartesian(back);
  Group_Cartesian_to_Fractional(back, cell);
  for (std::size_t i = 0; i < 5; ++i) Expect_Near(back.Coor[i], f.Coor[i], 2e-6f, "atom " + std::to_string(i + 1));
}

// A trans (anti-periplanar) torsion is stored as 180, never -180; one of -179.9 stays.
TEST(GroupMolecule, TorsionNearMinus180) {
  Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({10.0f, 10.0f, 10.0f}, {90, 90, 90}, cell, "A");
  for (const auto& [tau, want] : std::vector<std::pair<float, float>>{{180.0f, 180.0f}, {-179.9f, -179.9f}}) {
    Group_Molecule_Type m = Zmatrix({{{0, 0, 0}, {0, 0, 0}},
                                     {{1.5f, 0, 0}, {1, 0, 0}},
                                     {{1.5f, 110, 0}, {2, 1, 0}},
                                     {{1.5f, 110, tau}, {3, 2, 1}}});
    Group_Zmatrix_to_Cartesian(m);
    m.Euler_Mat = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    m.Connected = true;  // the chain's own references (atoms 1 and 3 are within bonding range)
    Rigid_Body_Error_Flag = false;
    Group_Cartesian_to_Zmatrix(m, cell);
    EXPECT_NEAR(m.Coor[3][2], want, 0.01f) << tau;
    if (want == 180.0f) {
      EXPECT_EQ(m.Coor[3][2], 180.0f);
    }
  }
}

TEST(GroupMolecule, CartesianToZmatrixFailures) {
  Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({10.0f, 10.0f, 10.0f}, {90, 90, 90}, cell, "A");
  Group_Molecule_Type two;
  Reset_Group_Molecule(two, 2);
  two.Coor[1] = {1, 0, 0};
  Rigid_Body_Error_Flag = false;
  Group_Cartesian_to_Zmatrix(two, cell);
  EXPECT_TRUE(Rigid_Body_Error_Flag);
  EXPECT_EQ(Rigid_Body_Error_Message, "Error in Cartesian_to_Zmatrix: You need at least three atoms");

  // References taken as given: a zero of atom 4 fails, the record is left as it was.
  Group_Molecule_Type m = Methane();
  Group_Zmatrix_to_Cartesian(m);
  m.Euler_Mat = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  m.Connected = true;
  m.Conn[2] = {0, 0, 0};  // atom 3's references are always rewritten
  m.Conn[3] = {1, 0, 3};
  m.Atom_Label[3] = "H3";
  const Group_Molecule_Type before = m;
  Rigid_Body_Error_Flag = false;
  Group_Cartesian_to_Zmatrix(m, cell);
  EXPECT_TRUE(Rigid_Body_Error_Flag);
  EXPECT_EQ(Rigid_Body_Error_Message, "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: H3    ");
  EXPECT_EQ(m.Coor[3], before.Coor[3]);
  EXPECT_EQ(m.Coordinates_Type, "C");

  // A record never placed: the orientation cannot be found and keeps its old angles.
  Group_Molecule_Type unplaced = Methane();
  Group_Zmatrix_to_Cartesian(unplaced);
  unplaced.Orient = {10, 20, 30};
  unplaced.Connected = true;
  QZTV_Geometry::Clear_Module_Error();
  Rigid_Body_Error_Flag = false;
  Group_Cartesian_to_Zmatrix(unplaced, cell);
  EXPECT_FALSE(Rigid_Body_Error_Flag);
  EXPECT_TRUE(QZTV_Geometry::Geometry_Error);
  Expect_Near(unplaced.Orient, {10, 20, 30}, 0.0f);
}

// A Z-matrix group of a phase: methane given in the slots (angles in radians, references as
// reals) lands at Cartesian / a + origin in a cubic cell with no rotation; its record keeps the
// Z-matrix, the reports go to the .out listing in cycle 1 only.
TEST_F(Rigid_Test, GroupToAtomsPlacesZmatrixGroups) {
  auto atom = [&](const char* label, const char* type, Vec3 z, Vec3 refs) {
    return Put(label, type, {0, 0, 0, 1.0f, 1.0f, refs[0], refs[1], refs[2]},
               {z[0], z[1] * Deg, z[2] * Deg, 0.1f, 0.2f, 0.3f, 0.0f, 0.0f});
  };
  const int c1 = atom("C1", "C", {0, 0, 0}, {4.0f, 0.0f, 0.0f});
  atom("C2", "H", {1.09f, 0, 0}, {1, 0, 0});
  atom("C3", "H", {1.09f, 109.47f, 0}, {1.4f, 2, 0});
  atom("C4", "H", {1.09f, 109.47f, 120}, {0.5f, 1.5f, 2.5f});   // halves away from zero: 1, 2, 3
  atom("C5", "H", {1.09f, 109.47f, -120}, {1.49f, 2.49f, 3.0f});
  Full();
  Group_Molecule_Type ref = Methane();
  Group_Zmatrix_to_Cartesian(ref);
  for (int cycle : {1, 2}) {
    SCOPED_TRACE(cycle);
    for (int a = c1; a < c1 + 5; ++a) Slot(a, 1) = Slot(a, 2) = Slot(a, 3) = 0.0f;
    Job.Rigid_Body_Cycle = cycle;
    Group_To_Atoms(1);
    for (int i = 0; i < 5; ++i) {
      const Vec3& c = ref.Coor[std::size_t(i)];
      Expect_Near(Position(c1 + i), {0.1f + c[0] / 10, 0.2f + c[1] / 10, 0.3f + c[2] / 10}, 2e-6f);
      Expect_Near(Group_Cartesian(c1 + i), c, 2e-6f);
    }
    const Group_Molecule_Type& m = Group_Molecules(1);
    EXPECT_EQ(m.Molecule_Name, QZTV_Strings::Padded("RGB_C ", 80));
    EXPECT_EQ(m.Coordinates_Type, "Z");
    EXPECT_EQ(m.Conn[3], (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(m.Conn[4], (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(m.Conn[0], (std::array<int, 3>{0, 0, 0}));
    int reports = 0;
    for (const std::string& line : Out_Lines()) reports += line.rfind(" =>  MOLECULE of name :  RGB_C", 0) == 0;
    EXPECT_EQ(reports, 3);  // the three of cycle 1
  }
}

// A reference outside its group stops the run naming the member and the group.
TEST_F(Rigid_Test, GroupToAtomsStopsOnAReferenceOutsideTheGroup) {
  Put("C1", "C", {0, 0, 0, 1, 1, 4.0f}, {0, 0, 0, 0, 0, 0});
  Put("C2", "C", {0, 0, 0, 1, 1, 1}, {1.5f});
  Put("C3", "C", {0, 0, 0, 1, 1, 1, 2}, {1.5f, 2.0f});
  Put("C4", "C", {0, 0, 0, 1, 1, 3, 2, 7}, {1.5f, 2.0f, 1.0f});
  Full();
  EXPECT_EQ(Stop_Text([] { Group_To_Atoms(1); }), " Z-matrix reference outside its group: atom C4 of group C1");
}

}  // namespace
}  // namespace rb_test

}  // namespace molecule_test

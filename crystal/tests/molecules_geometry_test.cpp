// Molecule records (resets, copies, the error state) and the geometry of one atom: Z-matrix
// triples against hand-placed positions, and the rotation matrices of a molecule.
#include "crystal/QZTV_Molecules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace molecules_geometry_test {

using namespace QZTV_Molecules;

namespace {

void expect_near(const Vec3& got, const Vec3& want, float tol, const std::string& what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

void expect_rows(const Mat3& m, const Mat3& rows, const std::string& what) {
  for (int i = 0; i < 3; ++i) expect_near(m[i], rows[i], 1.0e-6f, what + " row " + std::to_string(i));
}

}  // namespace

TEST(MoleculeRecords, ResetsAndCopies) {
  Molecule_Record_Type five;
  Reset_Molecule(five, 5);
  five.Molecule_Name = "benzene";
  five.Coordinates_Type = "C";
  five.Has_Connectivity = true;
  five.Atom_Biso[4] = 0.5f;
  five.Zmatrix_Refs[3] = {1, 2, 3};
  five.Euler_Matrix[0][0] = 1.0f;

  for (const std::optional<int> count : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{-3}}) {
    Molecule_Record_Type m = five;
    Reset_Molecule(m, count);
    EXPECT_EQ(m, Molecule_Record_Type{});
    EXPECT_EQ(m.N_Atoms, 0);
    EXPECT_TRUE(m.Atom_Coords.empty() && m.Atom_Label.empty() && m.Zmatrix_Refs.empty());
  }
  Molecule_Record_Type three = five;
  Reset_Molecule(three, 3);
  EXPECT_EQ(three.N_Atoms, 3);
  EXPECT_TRUE(three.Molecule_Name.empty());
  EXPECT_FALSE(three.Has_Connectivity);
  EXPECT_EQ(three.Euler_Matrix, Mat3{});
  ASSERT_EQ(three.Atom_Label.size(), 3u);
  ASSERT_EQ(three.Neighbour_Index.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(three.Atom_Label[k].empty());
    EXPECT_EQ(three.Atom_Biso[k], 0.0f);
    EXPECT_EQ(three.Atom_Occ[k], 0.0f);
    EXPECT_EQ(three.Zmatrix_Refs[k], (IVec3{0, 0, 0}));
  }

  // The whole-record copy shares nothing; a copy of a record without atoms has none.
  Molecule_Record_Type copy = five;
  copy.Atom_Coords[0][0] = 9.0f;
  EXPECT_EQ(five.Atom_Coords[0][0], 0.0f);
  copy = Molecule_Record_Type{};
  EXPECT_TRUE(copy.Atom_Coords.empty());

  Mol_Crystal_Type crystal;
  Reset_Mol_Crystal(crystal, std::nullopt, 2);
  EXPECT_EQ(crystal.N_Molecules, 2);
  EXPECT_EQ(crystal.N_Free_Atoms, 0);
  EXPECT_TRUE(crystal.Free_Atoms.empty());
  EXPECT_EQ(crystal.Molecules[1].N_Atoms, 0);
  Reset_Mol_Crystal(crystal, 3);
  EXPECT_EQ(crystal.N_Molecules, 0);
  EXPECT_TRUE(crystal.Molecules.empty());
  ASSERT_EQ(crystal.Free_Atoms.size(), 3u);
  EXPECT_EQ(crystal.Free_Atoms[2].Wyckoff_Letter, ".");
  EXPECT_EQ(crystal.Free_Atoms[2].Thermal_Type, "isotr");
  EXPECT_EQ(crystal.Free_Atoms[2].Info, "None");
}

// References N1 = (0,0,0), N2 = (1,0,0), N3 = (1,1,0), worked by hand: a bond angle of 90 puts
// the atom in the plane x = 0; N3 lies on +y, so a torsion of 0 puts the atom on +y, 180 on -y,
// and +90 on +z.
TEST(MoleculeAtomGeometry, ZmatrixTriplesAgainstPositionsByHand) {
  const Vec3 r1{0, 0, 0}, r2{1, 0, 0}, r3{1, 1, 0};
  struct Case {
    Vec3 triple;
    Vec3 position;
    Vec3 back;   // the triple the position converts back to
  };
  const Case cases[] = {
      {{1, 90, 0}, {0, 1, 0}, {1, 90, 0}},
      {{1, 90, 180}, {0, -1, 0}, {1, 90, 180}},
      {{1, 90, -180}, {0, -1, 0}, {1, 90, 180}},   // -180 comes back as +180
      {{1, 90, 90}, {0, 0, 1}, {1, 90, 90}},
      {{1, 90, -90}, {0, 0, -1}, {1, 90, -90}},
      {{1, 90, 270}, {0, 0, 1}, {1, 90, 90}},      // sign from the torsion itself
      {{1, 180, 37}, {-1, 0, 0}, {1, 180, 0}},
      {{1, 0, -60}, {1, 0, 0}, {1, 0, 0}},
      {{2, 120, 60}, {-1, 0.8660254f, 1.5f}, {2, 120, 60}},
  };
  for (const Case& c : cases) {
    Vec3 p;
    Zmatrix_Atom_To_Cartesian(c.triple, p, r1, r2, r3);
    const std::string what = std::to_string(c.triple[1]) + "," + std::to_string(c.triple[2]);
    expect_near(p, c.position, 2.0e-6f, what);
    Vec3 t;
    Cartesian_Atom_To_Zmatrix(t, c.position, r1, r2, r3);
    expect_near(t, c.back, 2.0e-4f, what);
  }
}

TEST(MoleculeRotation, MatricesByHandAndProperRotations) {
  const Mat3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  expect_rows(Molecule_Rotation_Matrix("P", 0, 0, 0), identity, "P zero");
  expect_rows(Molecule_Rotation_Matrix("E", 0, 0, 0), identity, "E zero");
  expect_rows(Molecule_Rotation_Matrix("E", 0, 90, 0), {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}, "E theta 90");
  expect_rows(Molecule_Rotation_Matrix("P", 0, 90, 0), {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}, "P theta 90");
  expect_rows(Molecule_Rotation_Matrix("e", 0, 90, 0), {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}, "e is P");
  // Degree functions through double: cos 90 is 6.123234e-17, not 0.
  EXPECT_EQ(Molecule_Rotation_Matrix("P", 0, 90, 0)[2][2], 6.123234e-17f);

  for (const char* type : {"P", "E"})
    for (float phi = -170; phi <= 180; phi += 55)
      for (float theta = 0; theta <= 180; theta += 30)
        for (float chi = -135; chi <= 180; chi += 65) {
          const Mat3 m = Molecule_Rotation_Matrix(type, phi, theta, chi);
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
              const float dot = m[0][i] * m[0][j] + m[1][i] * m[1][j] + m[2][i] * m[2][j];
              EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1.0e-6f);
            }
          const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                            m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                            m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
          EXPECT_NEAR(det, 1.0f, 1.0e-6f);
        }
}

}  // namespace molecules_geometry_test

// Molecules in fractional coordinates of a cell and the conversions chained through Cartesian
// coordinates.  References: positions worked by hand in a cube, and, in an oblique cell, the
// metric tensor computed here from the cell parameters: a rigid molecule keeps every distance
// and angle, whatever frame the cell's matrices use.
#include "crystal/QZTV_Molecules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace molecules_fractional_test {

using namespace QZTV_Molecules;

namespace {

Molecule_Record_Type molecule(const char* type, const std::vector<Vec3>& coords, bool in_crystal = true) {
  Molecule_Record_Type m;
  Reset_Molecule(m, int(coords.size()));
  m.Coordinates_Type = type;
  m.In_Crystal = in_crystal;
  m.Rotation_Type = "P";
  for (std::size_t k = 0; k < coords.size(); ++k) {
    m.Atom_Coords[k] = coords[k];
    m.Atom_Label[k] = "A" + std::to_string(k + 1);
    m.Atom_Symbol[k] = "C";
  }
  return m;
}

Cell_Type cell(const Vec3& lengths, const Vec3& angles) {
  Cell_Type c;
  QZTV_Cell_Metrics::Set_Cell_Record(lengths, angles, c);
  return c;
}

Cell_Type cube() { return cell({10, 10, 10}, {90, 90, 90}); }

void expect_near(const Vec3& got, const Vec3& want, float tol, const std::string& what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

// The metric tensor of a cell from its parameters, in double precision.
struct Metric {
  double g[3][3];
  Metric(const Vec3& l, const Vec3& a) {
    const double r = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(a[0] * r), cb = std::cos(a[1] * r), cg = std::cos(a[2] * r);
    const double m[3][3] = {{double(l[0]) * l[0], l[0] * l[1] * cg, l[0] * l[2] * cb},
                            {l[0] * l[1] * cg, double(l[1]) * l[1], l[1] * l[2] * ca},
                            {l[0] * l[2] * cb, l[1] * l[2] * ca, double(l[2]) * l[2]}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) g[i][j] = m[i][j];
  }
  // The inner product of two fractional steps p1 - p0 and q1 - q0.
  double dot(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1) const {
    double s = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s += (double(p1[i]) - p0[i]) * g[i][j] * (double(q1[j]) - q0[j]);
    return s;
  }
};

double cart_dot(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1) {
  double s = 0;
  for (int i = 0; i < 3; ++i) s += (double(p1[i]) - p0[i]) * (double(q1[i]) - q0[i]);
  return s;
}

// Every inner product of two bonds from atom 1 (lengths and angles alike) is the same in the
// Cartesian molecule and in the cell's metric.
void expect_same_shape(const Molecule_Record_Type& cart, const Molecule_Record_Type& frac, const Metric& g) {
  const auto& c = cart.Atom_Coords;
  const auto& f = frac.Atom_Coords;
  for (std::size_t i = 1; i < c.size(); ++i)
    for (std::size_t j = i; j < c.size(); ++j)
      EXPECT_NEAR(g.dot(f[0], f[i], f[0], f[j]), cart_dot(c[0], c[i], c[0], c[j]), 2.0e-4) << i << " " << j;
}

// A small rigid molecule: a bent chain with a branch out of its plane (atoms 1 to 3 not on one
// line, every atom bonded within 0.6 to 3.0).
const std::vector<Vec3> Chain_Atoms{{0, 0, 0}, {1.5f, 0, 0}, {2.0f, 1.4f, 0}, {3.4f, 1.6f, 0.5f}, {1.2f, -0.8f, 1.1f}};

}  // namespace

TEST(MoleculesFractional, WorkedValuesInACube) {
  const Cell_Type c = cube();
  // Placed in the crystal: an atom one tenth of an edge from the centre is 1 along x.
  Init_Err_Molecules();
  Molecule_Record_Type m = molecule("F", {{0.6f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}});
  m.Centre = {0.5f, 0.5f, 0.5f};
  Fractional_to_Cartesian(m, c);
  EXPECT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(m.Coordinates_Type, "C");
  expect_near(m.Atom_Coords[0], {1, 0, 0}, 1e-5f, "placed atom");
  expect_near(m.Atom_Coords[1], {0, 0, 0}, 1e-6f, "atom at the centre");
  EXPECT_TRUE(m.Has_Euler_Matrix);
  EXPECT_EQ(m.Euler_Matrix, (Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
  expect_near(m.Centre, {0.5f, 0.5f, 0.5f}, 0, "centre kept");

  // Free: put into the frame of its first three atoms.
  Molecule_Record_Type f = molecule("F", {{0.1f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.1f}, {0.1f, 0.4f, 0.1f}}, false);
  f.Centre = {0.2f, 0.3f, 0.4f};
  Molecule_Record_Type out;
  Fractional_to_Cartesian(f, c, &out);
  EXPECT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(f.Coordinates_Type, "F");   // the input stays as it was
  expect_near(out.Atom_Coords[0], {0, 0, 0}, 1e-5f, "free atom 1");
  expect_near(out.Atom_Coords[1], {2, 0, 0}, 1e-5f, "free atom 2");
  expect_near(out.Atom_Coords[2], {0, 3, 0}, 1e-5f, "free atom 3");
  expect_near(out.Centre, f.Centre, 0, "free centre");
  EXPECT_FALSE(out.Has_Euler_Matrix);

  // To fractional: (1, 2, 3) turned by theta 90 about y, or by the "E" convention about x.
  for (const auto& [letter, want] : {std::pair{"P", Vec3{0.8f, 0.7f, 0.4f}}, std::pair{"E", Vec3{0.6f, 0.8f, 0.3f}}}) {
    Molecule_Record_Type p = molecule("C", {{1, 2, 3}});
    p.Rotation_Type = letter;
    p.Centre = {0.5f, 0.5f, 0.5f};
    p.Orientation = {0, 90, 0};
    Molecule_Record_Type fr;
    Cartesian_to_Fractional(p, c, &fr);
    EXPECT_FALSE(Molecules_Error_Flag);
    EXPECT_FALSE(p.Has_Euler_Matrix);
    EXPECT_TRUE(fr.Has_Euler_Matrix);
    EXPECT_EQ(fr.Coordinates_Type, "F");
    expect_near(fr.Atom_Coords[0], want, 1e-6f, letter);
  }
}

TEST(MoleculesFractional, CellEdgesGoToUnitVectors) {
  const Cell_Type c = cell({5.1f, 7.3f, 9.2f}, {81, 97, 112});
  std::vector<Vec3> edges(3);
  for (int j = 0; j < 3; ++j) edges[std::size_t(j)] = {c.Cr_Orth_cel[0][j], c.Cr_Orth_cel[1][j], c.Cr_Orth_cel[2][j]};
  Molecule_Record_Type m = molecule("C", edges);
  Init_Err_Molecules();
  Cartesian_to_Fractional(m, c);
  EXPECT_FALSE(Molecules_Error_Flag);
  expect_near(m.Atom_Coords[0], {1, 0, 0}, 1e-6f, "a");
  expect_near(m.Atom_Coords[1], {0, 1, 0}, 1e-6f, "b");
  expect_near(m.Atom_Coords[2], {0, 0, 1}, 1e-6f, "c");
}

TEST(MoleculesFractional, RoundTripsOfAPlacedMoleculeInAnObliqueCell) {
  const Vec3 lengths{6.2f, 7.9f, 9.4f}, angles{76, 103, 114};
  const Cell_Type c = cell(lengths, angles);
  const Metric g(lengths, angles);
  for (const char* letter : {"P", "E"}) {
    Molecule_Record_Type cart = molecule("C", Chain_Atoms);
    cart.Rotation_Type = letter;
    cart.Orientation = {37, 64, -121};
    cart.Centre = {0.31f, 0.62f, 0.17f};
    Init_Err_Molecules();
    Molecule_Record_Type frac;
    Cartesian_to_Fractional(cart, c, &frac);
    ASSERT_FALSE(Molecules_Error_Flag);
    expect_same_shape(cart, frac, g);
    // An atom at the molecule's origin sits at the centre.
    expect_near(frac.Atom_Coords[0], cart.Centre, 1e-6f, "origin atom");

    // F -> C -> F and C -> F -> C.
    Molecule_Record_Type back = frac;
    Fractional_to_Cartesian(back, c);
    ASSERT_FALSE(Molecules_Error_Flag);
    for (std::size_t k = 0; k < Chain_Atoms.size(); ++k) expect_near(back.Atom_Coords[k], Chain_Atoms[k], 2e-5f, "C-F-C");
    Cartesian_to_Fractional(back, c);
    for (std::size_t k = 0; k < Chain_Atoms.size(); ++k)
      expect_near(back.Atom_Coords[k], frac.Atom_Coords[k], 2e-6f, "F-C-F");

    // F -> Z -> F: every atom back where it was, the centre moved to atom 1's place.
    Molecule_Record_Type z;
    Fractional_to_Zmatrix(frac, c, &z);
    ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
    EXPECT_EQ(z.Coordinates_Type, "Z");
    EXPECT_TRUE(z.Has_Connectivity);
    Molecule_Record_Type zf;
    Zmatrix_to_Fractional(z, c, &zf);
    ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
    for (std::size_t k = 0; k < Chain_Atoms.size(); ++k)
      expect_near(zf.Atom_Coords[k], frac.Atom_Coords[k], 1e-5f, std::string("F-Z-F ") + letter);
    // The angles rebuild the matrix that the Z-matrix step stored.
    const Mat3 e = Molecule_Rotation_Matrix(z.Rotation_Type, z.Orientation[0], z.Orientation[1], z.Orientation[2]);
    for (int i = 0; i < 3; ++i) expect_near(e[i], z.Euler_Matrix[i], 1e-5f, "orientation");

    // F -> S -> F.
    Molecule_Record_Type s;
    Fractional_to_Spherical(frac, c, &s);
    ASSERT_FALSE(Molecules_Error_Flag);
    Spherical_to_Fractional(s, c);
    ASSERT_FALSE(Molecules_Error_Flag);
    for (std::size_t k = 0; k < Chain_Atoms.size(); ++k)
      expect_near(s.Atom_Coords[k], frac.Atom_Coords[k], 2e-6f, "F-S-F");
  }
}

TEST(MoleculesFractional, FreeMoleculeKeepsTheCellsDistances) {
  const Vec3 lengths{6.2f, 7.9f, 9.4f}, angles{76, 103, 114};
  const Cell_Type c = cell(lengths, angles);
  const Metric g(lengths, angles);
  const Molecule_Record_Type frac =
      molecule("F", {{0.1f, 0.2f, 0.3f}, {0.25f, 0.2f, 0.32f}, {0.2f, 0.36f, 0.3f}, {0.3f, 0.4f, 0.45f}}, false);
  Molecule_Record_Type in = frac, cart;
  Molecules_Error_Flag = true;   // the frame step clears an earlier failure
  Fractional_to_Cartesian(in, c, &cart);
  EXPECT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(in, frac);
  expect_same_shape(cart, frac, g);
  expect_near(cart.Atom_Coords[0], {0, 0, 0}, 1e-6f, "atom 1 at the origin");
  EXPECT_NEAR(cart.Atom_Coords[1][1], 0.0f, 1e-6f);
  EXPECT_NEAR(cart.Atom_Coords[2][2], 0.0f, 1e-6f);
  EXPECT_GT(cart.Atom_Coords[2][1], 0.0f);

  // Fewer than three atoms give no frame: the cell's frame, and the frame step's error.
  Molecule_Record_Type two = molecule("F", {{0.1f, 0.2f, 0.3f}, {0.25f, 0.2f, 0.32f}}, false);
  Init_Err_Molecules();
  Fractional_to_Cartesian(two, c);
  EXPECT_TRUE(Molecules_Error_Flag);
  EXPECT_EQ(two.Coordinates_Type, "C");
  EXPECT_NEAR(std::sqrt(cart_dot(two.Atom_Coords[0], two.Atom_Coords[1], two.Atom_Coords[0], two.Atom_Coords[1])),
              std::sqrt(g.dot(frac.Atom_Coords[0], frac.Atom_Coords[1], frac.Atom_Coords[0], frac.Atom_Coords[1])),
              1e-5);
}

TEST(MoleculesFractional, ChainedWorkedValues) {
  const Cell_Type c = cube();
  Init_Err_Molecules();
  Molecule_Record_Type s = molecule("S", {{2, 0, 0}, {1, 90, 0}});
  s.Centre = {0.5f, 0.5f, 0.5f};
  Molecule_Record_Type fr;
  Spherical_to_Fractional(s, c, &fr);
  EXPECT_FALSE(Molecules_Error_Flag);
  expect_near(fr.Atom_Coords[0], {0.5f, 0.5f, 0.7f}, 1e-6f, "S-F 1");
  expect_near(fr.Atom_Coords[1], {0.6f, 0.5f, 0.5f}, 1e-6f, "S-F 2");
  EXPECT_TRUE(fr.Has_Euler_Matrix);
  Fractional_to_Spherical(fr, c);
  expect_near(fr.Atom_Coords[0], {2, 0, 0}, 1e-5f, "F-S 1");
  expect_near(fr.Atom_Coords[1], {1, 90, 0}, 1e-4f, "F-S 2");

  // Z-matrix: atom 2 at 1.5 along x from the centre; atom 3 on atom 1 at 2 and 60 degrees.
  Molecule_Record_Type z = molecule("Z", {{0, 0, 0}, {1.5f, 0, 0}, {2, 60, 0}});
  z.Zmatrix_Refs = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}};
  z.Centre = {0.5f, 0.5f, 0.5f};
  Molecule_Record_Type zf;
  Zmatrix_to_Fractional(z, c, &zf);
  EXPECT_FALSE(Molecules_Error_Flag);
  expect_near(zf.Atom_Coords[0], {0.5f, 0.5f, 0.5f}, 1e-6f, "Z-F 1");
  expect_near(zf.Atom_Coords[1], {0.65f, 0.5f, 0.5f}, 1e-6f, "Z-F 2");
  Zmatrix_to_Spherical(z);
  EXPECT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(z.Coordinates_Type, "S");
  expect_near(z.Atom_Coords[0], {0, 0, 0}, 1e-6f, "Z-S 1");
  expect_near(z.Atom_Coords[1], {1.5f, 90, 0}, 1e-4f, "Z-S 2");
  expect_near(z.Atom_Coords[2], {2, 90, 60}, 1e-4f, "Z-S 3");
}

TEST(MoleculesFractional, FailuresDeliverNothing) {
  const Cell_Type c = cube();
  struct Case {
    const char* name;
    Molecule_Record_Type m;
    void (*run)(Molecule_Record_Type&, const Cell_Type&, Molecule_Record_Type*);
    const char* message;
  };
  Molecule_Record_Type free_s = molecule("S", {{2, 0, 0}, {1, 90, 0}}, false);
  Molecule_Record_Type free_z = molecule("Z", {{0, 0, 0}, {1.5f, 0, 0}, {2, 60, 0}}, false);
  free_z.Zmatrix_Refs = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}};
  Molecule_Record_Type short_f = molecule("F", {{0.1f, 0.1f, 0.1f}, {0.2f, 0.1f, 0.1f}});
  Molecule_Record_Type empty_c = molecule("C", {});
  empty_c.In_Crystal = false;
  const std::vector<Case> cases{
      {"lower-case letter", molecule("c", {{1, 2, 3}}), Cartesian_to_Fractional,
       "Error in Cartesian_to_Fractional: the input molecule is not in Cartesian coordinates"},
      {"count before crystal", empty_c, Cartesian_to_Fractional,
       "Error in Cartesian_to_Fractional: No atoms are defined on molecule variable"},
      {"no crystal", molecule("C", {{1, 2, 3}}, false), Cartesian_to_Fractional,
       "Error in Cartesian_to_Fractional: the input molecule haven't crystal information"},
      {"fractional f", molecule("f", {{1, 2, 3}}), Fractional_to_Cartesian,
       "Error in Fractional_to_Cartesian: the input molecule is not in fractional coordinates"},
      {"free spherical", free_s, Spherical_to_Fractional,
       "Error in Spherical_to_Fractional: Intermediate procedure fail (II)!"},
      // The second step's own message: the molecule has no place in a crystal.
      {"free Z-matrix", free_z, Zmatrix_to_Fractional,
       "Error in Cartesian_to_Fractional: the input molecule haven't crystal information"},
      {"two atoms to Z", short_f, Fractional_to_Zmatrix,
       "Error in Fractional_to_Zmatrix: Intermediate procedure fail (II)!"},
      {"Z-matrix count", molecule("Z", {}), Zmatrix_to_Fractional, "Error in Zmatrix_to_Fractional: No atoms found"},
  };
  for (const Case& k : cases) {
    for (const bool with_output : {false, true}) {
      Molecule_Record_Type m = k.m, out = molecule("C", {{9, 9, 9}});
      Init_Err_Molecules();
      k.run(m, c, with_output ? &out : nullptr);
      EXPECT_TRUE(Molecules_Error_Flag) << k.name;
      EXPECT_EQ(Molecules_Error_Message, k.message) << k.name;
      EXPECT_EQ(m, k.m) << k.name;
      if (with_output) {
        EXPECT_EQ(out, Molecule_Record_Type{}) << k.name;
      }
    }
  }

  // An earlier failure stops a chained conversion after its first step, unless that step
  // clears the state (a free molecule put into its own frame).
  Molecule_Record_Type placed = molecule("S", {{2, 0, 0}, {1, 90, 0}});
  const Molecule_Record_Type before = placed;
  Molecules_Error_Flag = true;
  Spherical_to_Fractional(placed, c);
  EXPECT_EQ(Molecules_Error_Message, "Error in Spherical_to_Fractional: Intermediate procedure fail (I)!");
  EXPECT_EQ(placed, before);
  Molecule_Record_Type free_f = molecule("F", Chain_Atoms, false);
  for (auto& x : free_f.Atom_Coords) x = {x[0] / 10, x[1] / 10, x[2] / 10};
  Molecules_Error_Flag = true;
  Fractional_to_Spherical(free_f, c);
  EXPECT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(free_f.Coordinates_Type, "S");
  expect_near(free_f.Atom_Coords[1], {1.5f, 90, 0}, 1e-4f, "free F-S atom 2");
}

}  // namespace molecules_fractional_test

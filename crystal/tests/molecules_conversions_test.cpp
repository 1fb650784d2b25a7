// Molecules converted among Cartesian, spherical and Z-matrix forms, the connectivity search,
// the reference atoms and the frame of three atoms.  References: positions and angles worked by
// hand, and molecules built from textbook geometry (water, methane, staggered ethane, benzene)
// whose Z-matrices must give back their bond lengths, angles and torsions.
#include "crystal/QZTV_Molecules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace molecules_conversions_test {

using namespace QZTV_Molecules;

namespace {

constexpr double Pi = 3.14159265358979323846;

// Each atom carries two marks of its starting place: the label "A1", "A2", ... and a Biso equal to
// its zero-based index. After a call has reordered the arrays, a test can tell from either mark
// where an atom came from. The arrays are filled by index only after Reset_Molecule has been given
// the atom count. An empty symbol list makes every atom a carbon.
Molecule_Record_Type molecule(const char* type, const std::vector<Vec3>& coords,
                              const std::vector<std::string>& symbols = {}) {
  Molecule_Record_Type m;
  Reset_Molecule(m, int(coords.size()));
  m.Coordinates_Type = type;
  for (std::size_t k = 0; k < coords.size(); ++k) {
    m.Atom_Coords[k] = coords[k];
    m.Atom_Label[k] = "A" + std::to_string(k + 1);
    m.Atom_Symbol[k] = symbols.empty() ? "C" : symbols[k];
    m.Atom_Biso[k] = float(k);
  }
  return m;
}

std::vector<std::string> labels(const Molecule_Record_Type& m) { return m.Atom_Label; }

// The tolerance is absolute and applies to each component alone, so one figure has to suit both
// the length and the angles of a Z-matrix or spherical triple. Angles are not compared modulo 360:
// -180 does not match 180.
void expect_near(const Vec3& got, const Vec3& want, float tol, const std::string& what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

// The differences are formed from the stored components; the squares and their sum are taken in
// double, so that the comparison adds little rounding of its own to that of the conversion under
// test.
double distance(const Vec3& a, const Vec3& b) {
  return std::sqrt(double(a[0] - b[0]) * (a[0] - b[0]) + double(a[1] - b[1]) * (a[1] - b[1]) +
                   double(a[2] - b[2]) * (a[2] - b[2]));
}

// Every interatomic distance of two forms of a molecule agrees.
void expect_same_distances(const Molecule_Record_Type& a, const Molecule_Record_Type& b, double tol) {
  // The count guards the indexing below. A failed ASSERT here leaves this helper but not the test
  // that called it. Distances do not change under a rotation, a shift or a mirror image, so this
  // check accepts any frame and cannot see a lost torsion sign; TorsionSignsBothWays covers that.
  ASSERT_EQ(a.N_Atoms, b.N_Atoms);
  for (int i = 0; i < a.N_Atoms; ++i)
    for (int j = i + 1; j < a.N_Atoms; ++j)
      EXPECT_NEAR(distance(a.Atom_Coords[i], a.Atom_Coords[j]), distance(b.Atom_Coords[i], b.Atom_Coords[j]), tol)
          << i + 1 << "-" << j + 1;
}

// The dihedral angle p0-p1-p2-p3 in the IUPAC sign convention, in double precision.
double iupac_torsion(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  // The components are widened to double before the products, which keeps this reference value
  // independent of the single-precision arithmetic of the molecules.
  auto sub = [](const Vec3& a, const Vec3& b) { return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const auto b1 = sub(p1, p0), b2 = sub(p2, p1), b3 = sub(p3, p2);
  const auto n1 = cross(b1, b2), n2 = cross(b2, b3);
  // Using atan2 keeps the sign and covers the whole range from -180 to 180, which an arc cosine
  // would not. For (0,1,0), (0,0,0), (1,0,0), (1,0,1): b1 = (0,-1,0), n1 = (0,0,1), n2 = (0,-1,0),
  // so the arguments are 1 and 0 and the result is +90. The factor |b2| gives both arguments the
  // same scale.
  return std::atan2(std::sqrt(dot(b2, b2)) * dot(b1, n2), dot(n1, n2)) * 180.0 / Pi;
}

// Here theta is measured from +x and phi turns about x from +y towards +z, unlike the module's
// spherical form, whose theta starts at +z. This suits molecules with atom 2 on +x: theta is then
// directly the bond angle at atom 1. For example polar(1.09, 109.47, 0) is about (-0.363, 1.028,
// 0).
Vec3 polar(double r, double theta_deg, double phi_deg, const Vec3& origin = {0, 0, 0}) {
  const double t = theta_deg * Pi / 180, p = phi_deg * Pi / 180;
  return {float(origin[0] + r * std::cos(t)), float(origin[1] + r * std::sin(t) * std::cos(p)),
          float(origin[2] + r * std::sin(t) * std::sin(p))};
}

// Fractional coordinates of a placed Cartesian molecule: Orth_Cr_cel E x + Centre.
Vec3 fractional(const Mat3& orth, const Mat3& e, const Vec3& centre, const Vec3& x) {
  // The rotation comes first, in Cartesian axes, then the change to cell axes; the centre is
  // already fractional and so is added last. All of v has to be ready before the second loop,
  // because each fractional component may use all three.
  Vec3 v{}, f{};
  for (int i = 0; i < 3; ++i) v[i] = e[i][0] * x[0] + e[i][1] * x[1] + e[i][2] * x[2];
  for (int i = 0; i < 3; ++i) f[i] = orth[i][0] * v[0] + orth[i][1] * v[1] + orth[i][2] * v[2] + centre[i];
  return f;
}

}  // namespace

// ---------------------------------------------------------------- spherical and Cartesian

TEST(MoleculeSpherical, ToAndFromCartesian) {
  // The error flag is global and the conversions leave an old one standing, so a test that expects
  // success clears it first.
  Init_Err_Molecules();
  // Each atom has its own purpose: at theta 0 the phi of 33 must have no effect, at theta 90 the
  // cosine is not quite zero, and a negative r must point the other way, from (0,1,0) to (0,-1,0).
  Molecule_Record_Type s = molecule("S", {{2, 0, 33}, {3, 90, 0}, {-1, 90, 90}});
  Molecule_Record_Type c;
  Spherical_to_Cartesian(s, &c);
  ASSERT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(s.Coordinates_Type, "S");
  EXPECT_EQ(c.Coordinates_Type, "C");
  EXPECT_EQ(c.Atom_Coords[0], (Vec3{0, 0, 2}));   // theta 0: exact
  EXPECT_EQ(c.Atom_Coords[1][0], 3.0f);
  EXPECT_EQ(c.Atom_Coords[1][1], 0.0f);
  EXPECT_EQ(c.Atom_Coords[1][2], 3.0f * 6.123234e-17f);   // cos 90 through double
  expect_near(c.Atom_Coords[2], {0, -1, 0}, 1e-7f, "negative r");
  EXPECT_EQ(c.Atom_Biso, s.Atom_Biso);

  struct Case {
    Vec3 xyz, spherical;
  };
  // The pairs fix the conventions: phi is signed, so (0,-1,0) gives -90 and not 270, and it is 0
  // for atoms on the z axis or at the origin. An atom very near the axis counts as on it: (0.0001,
  // 0, 1) gives theta 0, not about 0.006 degrees. For (1,1,1), r is the root of 3 and theta is
  // acos(1/1.732) = 54.7356.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},          {{0, 0, 2}, {2, 0, 0}},
      {{0, 0, -2}, {2, 180, 0}},       {{0.0001f, 0, 1}, {1, 0, 0}},
      {{1, 0, 0}, {1, 90, 0}},         {{-1, 0, 0}, {1, 90, 180}},
      {{0, -1, 0}, {1, 90, -90}},      {{1, 1, 0}, {1.4142135f, 90, 45}},
      {{3, 4, 0}, {5, 90, 53.13010f}}, {{1, 1, 1}, {1.7320508f, 54.73561f, 45}},
  };
  std::vector<Vec3> xyz;
  for (const Case& k : cases) xyz.push_back(k.xyz);
  Molecule_Record_Type m = molecule("C", xyz);
  // The conversion below works in place, so the Cartesian form has to be copied first for the
  // comparison after the round trip.
  const Molecule_Record_Type cartesian = m;
  Cartesian_to_Spherical(m);
  ASSERT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(m.Coordinates_Type, "S");
  for (std::size_t k = 0; k < std::size(cases); ++k)
    expect_near(m.Atom_Coords[k], cases[k].spherical, 2e-5f, "atom " + std::to_string(k + 1));
  Spherical_to_Cartesian(m);
  // (0.0001, 0, 1) came back on the z axis; the others keep their distances.
  m.Atom_Coords[3] = cartesian.Atom_Coords[3];
  expect_same_distances(m, cartesian, 2e-6);

  // Errors: the type letter before the count; the output emptied; the flag never cleared.
  struct Error_Case {
    const char* type;
    int atoms;
    bool to_cartesian;
    const char* message;
  };
  const Error_Case errors[] = {
      {"s", 1, true, "Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates"},
      {"C", 0, true, "Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates"},
      {"S", 0, true, "Error in Spherical_to_Cartesian: No atoms are defined"},
      {"c", 1, false, "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates"},
      {"C", 0, false, "Error in Cartesian_to_Spherical: No atoms are defined"},
  };
  for (const Error_Case& e : errors) {
    Molecule_Record_Type in = molecule(e.type, std::vector<Vec3>(std::size_t(e.atoms), Vec3{1, 2, 3}));
    const Molecule_Record_Type before = in;
    // The output starts as a filled molecule, so finding it empty afterwards proves that the
    // failing call emptied it, rather than that it had never been written.
    Molecule_Record_Type out = s;
    Init_Err_Molecules();
    e.to_cartesian ? Spherical_to_Cartesian(in, &out) : Cartesian_to_Spherical(in, &out);
    EXPECT_TRUE(Molecules_Error_Flag);
    EXPECT_EQ(Molecules_Error_Message, e.message);
    EXPECT_EQ(in, before);
    EXPECT_EQ(out, Molecule_Record_Type{});
  }
  // The flag and message are still those of the last error case. The conversion goes ahead all the
  // same and s becomes Cartesian, so a raised flag after this call does not by itself mean that
  // this call failed.
  Spherical_to_Cartesian(s);
  EXPECT_TRUE(Molecules_Error_Flag);
  EXPECT_EQ(Molecules_Error_Message, "Error in Cartesian_to_Spherical: No atoms are defined");
  EXPECT_EQ(s.Coordinates_Type, "C");
}

// ---------------------------------------------------------------- Z-matrix to Cartesian

TEST(MoleculeZmatrix, ToCartesianByHand) {
  Init_Err_Molecules();
  // Atom 3 bonded to atom 1 (d 2, angle 60), then to atom 2 (d 1, angle 120).
  Molecule_Record_Type z = molecule("Z", {{7, 8, 9}, {1.5f, 40, 50}, {2, 60, 0}});
  z.Zmatrix_Refs[2] = {1, 0, 0};
  Molecule_Record_Type c;
  Zmatrix_to_Cartesian(z, &c);
  ASSERT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(c.Coordinates_Type, "C");
  EXPECT_EQ(c.Atom_Coords[0], (Vec3{0, 0, 0}));
  EXPECT_EQ(c.Atom_Coords[1], (Vec3{1.5f, 0, 0}));
  expect_near(c.Atom_Coords[2], {1, std::sqrt(3.0f), 0}, 1e-6f, "N1 = 1");
  EXPECT_EQ(c.Zmatrix_Refs[2], (IVec3{1, 2, 0}));
  // Any first reference other than 1 counts as a bond to atom 2, even 0 or the atom's own number
  // 3. With distance 1 and angle 120 the atom lands at (1.5 + 0.5, 0.866), and the references are
  // written back in full as 2, 1, 0.
  for (const int n1 : {2, 0, 3}) {
    z.Zmatrix_Refs[2] = {n1, 0, 0};
    z.Atom_Coords[2] = {1, 120, 0};
    Zmatrix_to_Cartesian(z, &c);
    expect_near(c.Atom_Coords[2], {2, std::sqrt(3.0f) / 2, 0}, 1e-6f, "N1 = " + std::to_string(n1));
    EXPECT_EQ(c.Zmatrix_Refs[2], (IVec3{2, 1, 0}));
  }

  // Atom 4 against atoms at (0,0,0), (1,0,0), (1,1,0).
  const std::pair<float, Vec3> torsions[] = {{0, {0, 1, 0}}, {180, {0, -1, 0}}, {90, {0, 0, 1}}, {-90, {0, 0, -1}}};
  // Atom 4 is bonded to atom 1 at a right angle to the x axis, so the torsion alone moves it round
  // a unit circle: 0 puts it on the side of atom 3 (+y) and +90 on +z. That sense is the reverse
  // of the one iupac_torsion reports, which gives -90 for the same four positions.
  for (const auto& [t, want] : torsions) {
    Molecule_Record_Type four = molecule("Z", {{0, 0, 0}, {1, 0, 0}, {1, 90, 0}, {1, 90, t}});
    four.Zmatrix_Refs[2] = {2, 1, 0};
    four.Zmatrix_Refs[3] = {1, 2, 3};
    Zmatrix_to_Cartesian(four);
    expect_near(four.Atom_Coords[2], {1, 1, 0}, 1e-6f, "atom 3");
    expect_near(four.Atom_Coords[3], want, 1e-6f, "torsion " + std::to_string(t));
  }

  // One or two atoms convert with the atoms they have.
  Molecule_Record_Type two = molecule("Z", {{5, 5, 5}, {1.2f, 0, 0}});
  Zmatrix_to_Cartesian(two);
  EXPECT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(two.Atom_Coords[1], (Vec3{1.2f, 0, 0}));
  Molecule_Record_Type one = molecule("Z", {{5, 5, 5}});
  Zmatrix_to_Cartesian(one);
  EXPECT_EQ(one.Atom_Coords[0], (Vec3{0, 0, 0}));
  EXPECT_FALSE(Molecules_Error_Flag);
}

TEST(MoleculeZmatrix, ToCartesianRefusals) {
  struct Case {
    const char* type;
    int atoms;
    IVec3 refs4;   // references of atom 4
    const char* message;
  };
  // References count from 1 and must name earlier atoms, so for atom 4 the range is 1 to 3: 0, 4
  // and -1 are all refused with one message. A repeated reference such as 1, 1, 3 passes the range
  // check but spans no plane, and is reported as lying on one line. The letter is compared with
  // its case, before the atom count.
  const Case cases[] = {
      {"z", 4, {1, 2, 3}, "Error in Zmatrix_to_Cartesian: the input molecule is not a Z-matrix"},
      {"C", 4, {1, 2, 3}, "Error in Zmatrix_to_Cartesian: the input molecule is not a Z-matrix"},
      {"Z", 0, {1, 2, 3}, "Error in Zmatrix_to_Cartesian: Not atoms are defined"},
      {"Z", 4, {1, 0, 3}, "Error in Zmatrix_to_Cartesian: missing or later reference atoms for atom: A4"},
      {"Z", 4, {1, 2, 4}, "Error in Zmatrix_to_Cartesian: missing or later reference atoms for atom: A4"},
      {"Z", 4, {1, 2, -1}, "Error in Zmatrix_to_Cartesian: missing or later reference atoms for atom: A4"},
      {"Z", 4, {1, 1, 3}, "Error in Zmatrix_to_Cartesian: the reference atoms are on one line for atom: A4"},
      {"Z", 4, {1, 2, 2}, "Error in Zmatrix_to_Cartesian: the reference atoms are on one line for atom: A4"},
  };
  for (const Case& c : cases) {
    std::vector<Vec3> coords{{0, 0, 0}, {1, 0, 0}, {1, 90, 0}, {1, 90, 60}};
    coords.resize(std::size_t(c.atoms));
    Molecule_Record_Type z = molecule(c.type, coords);
    // With no atoms there is no fourth reference row to write, hence the guard.
    if (c.atoms == 4) z.Zmatrix_Refs[3] = c.refs4;
    const Molecule_Record_Type before = z;
    Molecule_Record_Type out = before;
    Init_Err_Molecules();
    Zmatrix_to_Cartesian(z, &out);
    EXPECT_TRUE(Molecules_Error_Flag) << c.message;
    EXPECT_EQ(Molecules_Error_Message, c.message);
    EXPECT_EQ(out, Molecule_Record_Type{});
    // The same input is converted again without an output. On failure a separate output is
    // emptied, while a molecule converted in place keeps its whole content, including its type
    // letter.
    Zmatrix_to_Cartesian(z);
    EXPECT_EQ(z, before) << c.message;
  }
  // Atoms 1, 2 and 3 on one line (a bond angle of 180) cannot carry atom 4.
  Molecule_Record_Type line = molecule("Z", {{0, 0, 0}, {1, 0, 0}, {1, 180, 0}, {1, 90, 60}});
  line.Zmatrix_Refs[2] = {2, 1, 0};
  line.Zmatrix_Refs[3] = {1, 2, 3};
  Init_Err_Molecules();
  Zmatrix_to_Cartesian(line);
  EXPECT_EQ(Molecules_Error_Message, "Error in Zmatrix_to_Cartesian: the reference atoms are on one line for atom: A4");
  EXPECT_EQ(line.Coordinates_Type, "Z");
}

// ---------------------------------------------------------------- Cartesian to Z-matrix

TEST(MoleculeZmatrix, FromCartesianByHand) {
  Init_Err_Molecules();
  Molecule_Record_Type m = molecule("C", {{0, 0, 0}, {1.5f, 0, 0}, {0, 1.5f, 0}});
  // Marking the connectivity as set makes the conversion use the references stored here, so the
  // atom order stays as written and the expected values can be worked out from the positions.
  m.Has_Connectivity = true;
  m.Zmatrix_Refs[2] = {1, 0, 0};
  Molecule_Record_Type z;
  Cartesian_to_Zmatrix(m, &z);
  ASSERT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(z.Coordinates_Type, "Z");
  EXPECT_EQ(m.Coordinates_Type, "C");
  expect_near(z.Atom_Coords[1], {1.5f, 0, 0}, 1e-6f, "atom 2");
  expect_near(z.Atom_Coords[2], {1.5f, 90, 0}, 1e-5f, "atom 3");
  EXPECT_EQ(z.Zmatrix_Refs, (std::vector<IVec3>{{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}));
  // The mirror of the rule for the opposite conversion: unless the first reference is 1, atom 3 is
  // measured from atom 2. At (1.5, 1.5, 0) it is 1.5 from atom 2, with a right angle there, and
  // the references come back as 2, 1, 0.
  for (const int n1 : {2, 0, 3}) {
    Molecule_Record_Type k = molecule("C", {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}});
    k.Has_Connectivity = true;
    k.Zmatrix_Refs[2] = {n1, 0, 0};
    Cartesian_to_Zmatrix(k);
    expect_near(k.Atom_Coords[2], {1.5f, 90, 0}, 1e-5f, "N1 " + std::to_string(n1));
    EXPECT_EQ(k.Zmatrix_Refs[2], (IVec3{2, 1, 0}));
  }
  // A planar zigzag: trans gives +180, never -180; cis gives 0.
  for (const auto& [atom4, torsion] : {std::pair<Vec3, float>{{3, 1.5f, 0}, 180}, {{0, 1.5f, 0}, 0}}) {
    Molecule_Record_Type k = molecule("C", {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}, atom4});
    k.Has_Connectivity = true;
    k.Zmatrix_Refs[2] = {2, 1, 0};
    k.Zmatrix_Refs[3] = {3, 2, 1};
    Cartesian_to_Zmatrix(k);
    ASSERT_FALSE(Molecules_Error_Flag);
    EXPECT_NEAR(k.Atom_Coords[3][1], 90, 1e-4);
    // Exact equality is meant here: the planar cases must give 180 and 0 without rounding residue,
    // because a tiny error of the wrong sign would turn +180 into a value near -180.
    EXPECT_EQ(k.Atom_Coords[3][2], torsion);
  }
  // The connectivity search reorders the caller's molecule even when an output is given.
  Molecule_Record_Type unordered = molecule("C", {{0, 0, 0}, {3.2f, 0, 0}, {1.6f, 0.5f, 0}, {1.6f, 2, 0}});
  // With bonds up to 2.0 only A3 is in reach of the others: it is 1.68 from A1 and from A2 and 1.5
  // from A4, while A1 to A2 is 3.2 and A1 to A4 is 2.56. A3 therefore has to move to second place
  // before the others can refer to earlier atoms.
  Cartesian_to_Zmatrix(unordered, &z, nullptr, std::nullopt, 2.0f);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  EXPECT_EQ(labels(unordered), (std::vector<std::string>{"A1", "A3", "A2", "A4"}));
  EXPECT_EQ(unordered.Coordinates_Type, "C");
  EXPECT_TRUE(unordered.Has_Connectivity);
  EXPECT_EQ(unordered.Zmatrix_Refs, z.Zmatrix_Refs);
  EXPECT_EQ(labels(z), labels(unordered));
  // Not placed in a crystal: atom 1 may lie anywhere and the placement fields stay.
  Molecule_Record_Type free = molecule("C", {{0.004f, 0, 0}, {1.5f, 0, 0}, {0, 1.5f, 0}});
  // The same offset of 0.004 is refused in FromCartesianRefusals when the molecule is placed in a
  // crystal without a cell. Here In_Crystal is left unset, so the shift to the origin needs no
  // change of centre or angles.
  free.Has_Connectivity = true;
  free.Orientation = {10, 20, 30};
  free.Centre = {0.1f, 0.2f, 0.3f};
  Cartesian_to_Zmatrix(free);
  EXPECT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(free.Atom_Coords[0], (Vec3{0, 0, 0}));
  EXPECT_EQ(free.Orientation, (Vec3{10, 20, 30}));
  EXPECT_EQ(free.Centre, (Vec3{0.1f, 0.2f, 0.3f}));
  EXPECT_FALSE(free.Has_Euler_Matrix);
}

TEST(MoleculeZmatrix, FromCartesianRefusals) {
  struct Case {
    const char* type;
    std::vector<Vec3> coords;
    IVec3 refs4;
    bool in_crystal;
    const char* message;
  };
  const std::vector<Vec3> four{{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}, {3, 1.5f, 0}};
  // The table also fixes which check speaks first: "F" without atoms is refused for its type, not
  // for its count. A zero reference and one beyond the molecule have separate messages. The last
  // two rows apply to placed molecules: three atoms on one line define no frame, and an atom 1 off
  // the origin needs the cell to turn its shift into a fractional one.
  const Case cases[] = {
      {"c", four, {3, 2, 1}, false, "Error in Cartesian_to_Zmatrix: the input molecule is not in Cartesian coordinates"},
      {"F", {}, {3, 2, 1}, false, "Error in Cartesian_to_Zmatrix: the input molecule is not in Cartesian coordinates"},
      {"C", {}, {3, 2, 1}, false, "Error in Cartesian_to_Zmatrix: Not atoms are defined"},
      {"C", {{0, 0, 0}, {1, 0, 0}}, {3, 2, 1}, false, "Error in Cartesian_to_Zmatrix: You need at least three atoms"},
      {"C", four, {0, 2, 1}, false, "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: A4"},
      {"C", four, {3, 2, 5}, false,
       "Error in Cartesian_to_Zmatrix: a reference atom is outside the molecule for atom: A4"},
      {"C", {{0, 0, 0}, {0, 0, 0}, {1.5f, 1.5f, 0}, {3, 1.5f, 0}}, {3, 2, 1}, false,
       "Error in Cartesian_to_Zmatrix: coincident reference atoms for atom: A2"},
      {"C", {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}, {1.5f, 1.5f, 0}}, {3, 2, 1}, false,
       "Error in Cartesian_to_Zmatrix: coincident reference atoms for atom: A4"},
      {"C", {{0, 0, 0}, {1.5f, 0, 0}, {3, 0, 0}, {3, 1.5f, 0}}, {3, 2, 1}, true,
       "Error in Cartesian_to_Zmatrix: atoms 1, 2 and 3 lie on one line"},
      {"C", {{0.004f, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}, {3, 1.5f, 0}}, {3, 2, 1}, true,
       "Error in Cartesian_to_Zmatrix: First atom not at the origin => a cell has to be provided "},
  };
  for (const Case& c : cases) {
    Molecule_Record_Type m = molecule(c.type, c.coords);
    m.Has_Connectivity = true;
    m.In_Crystal = c.in_crystal;
    m.Rotation_Type = "P";
    // The shorter cases have no row for atom 3 or 4, so each write is guarded by the atom count.
    if (m.N_Atoms >= 3) m.Zmatrix_Refs[2] = {2, 1, 0};
    if (m.N_Atoms >= 4) m.Zmatrix_Refs[3] = c.refs4;
    const Molecule_Record_Type before = m;
    Molecule_Record_Type out = before;
    Init_Err_Molecules();
    Cartesian_to_Zmatrix(m, &out);
    EXPECT_TRUE(Molecules_Error_Flag) << c.message;
    EXPECT_EQ(Molecules_Error_Message, c.message);
    EXPECT_EQ(out, Molecule_Record_Type{});
    // Without an output the molecule itself is the target, and it must come back unchanged from
    // each refusal, including those found only after some atoms have been examined, such as the
    // coincident pair at atom 4.
    Cartesian_to_Zmatrix(m);
    EXPECT_EQ(m, before) << c.message;
  }
  // Atom 1 within 0.003 of the origin passes without a cell (squared distance 9e-6).
  Molecule_Record_Type near = molecule("C", {{0.003f, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}});
  // Together with the refused case at 0.004 this brackets the limit: a squared distance of 9e-6
  // passes and 1.6e-5 does not.
  near.Has_Connectivity = true;
  near.In_Crystal = true;
  near.Rotation_Type = "P";
  Init_Err_Molecules();
  Cartesian_to_Zmatrix(near);
  EXPECT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  // A flag left from an earlier failure is taken for a failure of the connectivity search.
  Molecule_Record_Type first = molecule("C", {{0.004f, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}});
  first.Has_Connectivity = true;
  first.In_Crystal = true;
  first.Rotation_Type = "P";
  Cartesian_to_Zmatrix(first);
  EXPECT_EQ(Molecules_Error_Message, "Error in Cartesian_to_Zmatrix: First atom not at the origin => a cell has to be provided ");
  // The bonds of this molecule are sound, with two sides of 1.5, and its connectivity is unset, so
  // the search has to run. It is refused purely because the flag was left up by the call before;
  // callers have to run Init_Err_Molecules between independent conversions.
  Molecule_Record_Type fresh = molecule("C", {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}});
  Cartesian_to_Zmatrix(fresh);
  EXPECT_EQ(Molecules_Error_Message, "Error in Cartesian_to_Zmatrix: the connectivity is wrong");
  EXPECT_EQ(fresh.Coordinates_Type, "C");
  EXPECT_FALSE(fresh.Has_Connectivity);
}

// The placed molecule of (1,0,0), (1,1,0), (0,1,0) in a cell of 10 A, worked by hand: the new frame
// is the old one turned by 90 degrees about z, and the centre moves to atom 1's place.
TEST(MoleculeZmatrix, PlacedMoleculeKeepsItsPlace) {
  Cell_Type cell;
  cell.Orth_Cr_cel = {{{0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f}}};
  Molecule_Record_Type m = molecule("C", {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  m.Has_Connectivity = true;
  m.Zmatrix_Refs[2] = {1, 0, 0};
  m.In_Crystal = true;
  m.Rotation_Type = "P";
  m.Centre = {0.5f, 0.5f, 0.5f};
  Init_Err_Molecules();
  Cartesian_to_Zmatrix(m, nullptr, &cell);
  ASSERT_FALSE(Molecules_Error_Flag);
  EXPECT_TRUE(m.Has_Euler_Matrix);
  // The columns are the new axes in old coordinates. The x axis runs from atom 1 to atom 2,
  // (0,1,0). Atom 3 is at (-1,1,0) from atom 1; without its part along x that leaves (-1,0,0) as
  // y, and their cross product is (0,0,1).
  const Mat3 columns_010_m100_001{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  for (int i = 0; i < 3; ++i) expect_near(m.Euler_Matrix[i], columns_010_m100_001[i], 1e-6f, "Euler row");
  expect_near(m.Orientation, {0, 0, 90}, 1e-4f, "orientation");
  // Atom 1 was 1 unit along x, which is 0.1 of the cell, so the centre moves from 0.5 to 0.6. The
  // atom itself is now at the origin, and both changes together leave its place in the cell as it
  // was.
  expect_near(m.Centre, {0.6f, 0.5f, 0.5f}, 1e-6f, "centre");
  expect_near(m.Atom_Coords[1], {1, 0, 0}, 1e-6f, "atom 2");
  // From atom 1, atom 3 lies along (-1,1,0): its distance is the root of 2, and its angle to the
  // bond towards (0,1,0) is 45 degrees.
  expect_near(m.Atom_Coords[2], {1.4142135f, 45, 0}, 1e-5f, "atom 3");

  // "E" angles stay in their own convention: (0, 90, 0) of a molecule already in its frame.
  Molecule_Record_Type e = molecule("C", {{0, 0, 0}, {1, 0, 0}, {0.3f, 1, 0}});
  e.Has_Connectivity = true;
  e.In_Crystal = true;
  e.Rotation_Type = "E";
  e.Orientation = {0, 90, 0};
  const Mat3 given = Molecule_Rotation_Matrix("E", 0, 90, 0);
  // The copy is taken before the conversion turns e into a Z-matrix, because each turn below needs
  // a Cartesian molecule to start from. Atom 1 is at the origin, atom 2 on +x and atom 3 in the xy
  // plane, so the conversion adds no rotation of its own.
  const Molecule_Record_Type in_frame = e;
  Cartesian_to_Zmatrix(e);
  ASSERT_FALSE(Molecules_Error_Flag);
  for (int i = 0; i < 3; ++i) expect_near(e.Euler_Matrix[i], given[i], 1e-6f, "E matrix");
  expect_near(e.Orientation, {0, 90, 0}, 1e-4f, "E orientation");
  EXPECT_EQ(e.Rotation_Type, "E");

  // Angles of a stored matrix rebuild it, turns about z alone (theta 0 and 180) with their sense.
  struct Turn {
    const char* type;
    Vec3 angles;
  };
  const Turn turns[] = {{"P", {0, 0, -30}}, {"P", {0, 180, -30}}, {"P", {0, 180, 50}}, {"E", {10, 0, -40}},
                        {"E", {-20, 180, 35}}, {"P", {20, 50, -70}}, {"E", {-120, 130, 160}}};
  for (const Turn& t : turns) {
    Molecule_Record_Type k = in_frame;
    k.Rotation_Type = t.type;
    // The stored matrix now takes the place of the angles: Orientation still holds 0, 90, 0 from
    // the copy and must be replaced by angles worked out from the matrix.
    k.Has_Euler_Matrix = true;
    k.Euler_Matrix = Molecule_Rotation_Matrix(t.type, t.angles[0], t.angles[1], t.angles[2]);
    Cartesian_to_Zmatrix(k);
    // Matrices are compared and not angles, because different triples can describe one rotation.
    // With theta at 0 or 180 the two other turns share one axis, so they cannot be told apart.
    const Mat3 rebuilt = Molecule_Rotation_Matrix(t.type, k.Orientation[0], k.Orientation[1], k.Orientation[2]);
    for (int i = 0; i < 3; ++i)
      expect_near(rebuilt[i], k.Euler_Matrix[i], 2e-6f, std::string(t.type) + " " + std::to_string(t.angles[2]));
  }

  // A molecule off its origin, turned and placed in an oblique cell: converted to a Z-matrix
  // and back, every atom keeps its fractional position.
  Cell_Type oblique;
  oblique.Orth_Cr_cel = {{{0.11f, -0.02f, 0.013f}, {0, 0.09f, -0.01f}, {0, 0, 0.125f}}};
  for (const char* type : {"P", "E"}) {
    Molecule_Record_Type placed = molecule("C", {{0.4f, -0.3f, 0.2f}, {1.9f, -0.1f, 0.5f}, {0.9f, 1.1f, -0.4f},
                                                 {2.2f, 1.4f, 0.9f}, {-0.5f, 0.6f, 1.3f}});
    placed.In_Crystal = true;
    placed.Rotation_Type = type;
    placed.Orientation = {20, 50, -70};
    placed.Centre = {0.25f, 0.4f, 0.1f};
    const Mat3 e0 = Molecule_Rotation_Matrix(type, 20, 50, -70);
    std::vector<Vec3> before;
    // The fractional positions are recorded in the original atom order, before the conversion gets
    // a chance to reorder the molecule.
    for (const Vec3& x : placed.Atom_Coords) before.push_back(fractional(oblique.Orth_Cr_cel, e0, placed.Centre, x));
    Molecule_Record_Type z;
    // No connectivity is set, so the search runs with a window of 0.5 to 3.0 and may reorder the
    // caller's molecule as well as z. The cell is required, since atom 1 is well off the origin
    // and the centre has to take up its shift.
    Cartesian_to_Zmatrix(placed, &z, &oblique, 0.5f, 3.0f);
    ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
    const Mat3 e1 = Molecule_Rotation_Matrix(type, z.Orientation[0], z.Orientation[1], z.Orientation[2]);
    for (int i = 0; i < 3; ++i) expect_near(e1[i], z.Euler_Matrix[i], 2e-6f, "angles give the matrix");
    Zmatrix_to_Cartesian(z);
    ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
    // After the round trip the atoms of z are in the new frame, so they are placed with the new
    // angles and the new centre. The labels in the reordered input lead back to the saved
    // positions: "A3" belongs to entry 2.
    for (int k = 0; k < 5; ++k) {
      // Connectivity may have renumbered the atoms: follow the labels.
      const int old = std::stoi(placed.Atom_Label[k].substr(1)) - 1;
      expect_near(fractional(oblique.Orth_Cr_cel, e1, z.Centre, z.Atom_Coords[k]), before[std::size_t(old)], 2e-6f,
                  std::string(type) + " atom " + placed.Atom_Label[k]);
    }
  }
}

TEST(MoleculeZmatrix, SphericalInTwoSteps) {
  // In Cartesian form the atoms are at the origin, (1.5,0,0) and (0,1.5,0). Atom 3 is expected as
  // 1.5 and 90 degrees, measured from atom 1; from atom 2 it would have been 2.12 and 45 degrees.
  Molecule_Record_Type s = molecule("S", {{0, 0, 0}, {1.5f, 90, 0}, {1.5f, 90, 90}});
  s.Atom_Symbol = {"C", "O", "N"};
  Molecule_Record_Type z;
  Init_Err_Molecules();
  Spherical_to_ZMatrix(s, &z);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  EXPECT_EQ(s.Coordinates_Type, "S");
  EXPECT_EQ(z.Coordinates_Type, "Z");
  EXPECT_TRUE(z.Has_Connectivity);
  expect_near(z.Atom_Coords[2], {1.5f, 90, 0}, 1e-5f, "atom 3");

  struct Case {
    const char* type;
    int atoms;
    bool raised;
    const char* message;
  };
  const Case cases[] = {
      {"s", 3, false, "Error in Spherical_to_ZMatrix: the input molecule is not in Spherical coordinates"},
      {"S", 0, false, "Error in Spherical_to_ZMatrix: No atoms are defined"},
      {"S", 2, false, "Error in Spherical_to_Zmatrix: Intermediate procedure fail (II)!"},
      {"S", 3, true, "Error in Spherical_to_Zmatrix: Intermediate procedure fail (I)!"},
  };
  for (const Case& c : cases) {
    Molecule_Record_Type m = s;
    m.Coordinates_Type = c.type;
    if (c.atoms != 3) {
      m = molecule(c.type, {{0, 0, 0}, {1.5f, 90, 0}});
      m.Atom_Coords.resize(std::size_t(c.atoms));
      Reset_Molecule(m, c.atoms);
      // The type letter is set again after the reset, so that the case's letter stands whatever
      // the reset leaves there.
      m.Coordinates_Type = c.type;
    }
    const Molecule_Record_Type before = m;
    Init_Err_Molecules();
    if (c.raised) Molecules_Error_Flag = true;
    Molecule_Record_Type out = s;
    Spherical_to_ZMatrix(m, &out);
    EXPECT_TRUE(Molecules_Error_Flag);
    EXPECT_EQ(Molecules_Error_Message, c.message);
    // The two steps must not show in the input: even when the first succeeds and the second fails,
    // the caller's molecule is still spherical.
    EXPECT_EQ(m, before);
    EXPECT_EQ(out, Molecule_Record_Type{});
  }
}

// ---------------------------------------------------------------- textbook molecules

TEST(MoleculeZmatrix, TextbookMolecules) {
  Init_Err_Molecules();
  // Water: O-H 0.9572 A, H-O-H 104.52 degrees.
  Molecule_Record_Type water = molecule("C", {{0, 0, 0}, {0.9572f, 0, 0}, polar(0.9572, 104.52, 0)}, {"O", "H", "H"});
  Molecule_Record_Type z;
  Cartesian_to_Zmatrix(water, &z);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  expect_near(z.Atom_Coords[1], {0.9572f, 0, 0}, 1e-6f, "water O-H");
  expect_near(z.Atom_Coords[2], {0.9572f, 104.52f, 0}, 1e-4f, "water H");
  // The two hydrogens are about 1.51 apart, inside the default bond window, yet the second refers
  // to the oxygen: two atoms with the symbol "H" are not bonded to each other.
  EXPECT_EQ(z.Zmatrix_Refs[2], (IVec3{1, 2, 0}));

  // Methane: C-H 1.087 A, tetrahedral angles; the two last hydrogens turn by -120 and +120.
  const double tet = 109.4712206;
  Molecule_Record_Type methane = molecule(
      "C", {{0, 0, 0}, {1.087f, 0, 0}, polar(1.087, tet, 0), polar(1.087, tet, 120), polar(1.087, tet, 240)},
      {"C", "H", "H", "H", "H"});
  Cartesian_to_Zmatrix(methane, &z);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  EXPECT_EQ(z.Zmatrix_Refs[3], (IVec3{1, 2, 3}));
  EXPECT_EQ(z.Zmatrix_Refs[4], (IVec3{1, 2, 3}));
  for (int k = 2; k < 5; ++k) {
    EXPECT_NEAR(z.Atom_Coords[k][0], 1.087f, 1e-6f);
    EXPECT_NEAR(z.Atom_Coords[k][1], tet, 2e-4);
  }
  // Only the size is tested for the fourth atom; the fifth must then have the opposite sign. The
  // second tolerance is double the first, since the errors of two torsions can add up.
  EXPECT_NEAR(std::fabs(z.Atom_Coords[3][2]), 120, 2e-3);
  EXPECT_NEAR(z.Atom_Coords[4][2], -z.Atom_Coords[3][2], 4e-3);
  Molecule_Record_Type back;
  Zmatrix_to_Cartesian(z, &back);
  expect_same_distances(methane, back, 2e-6);

  // Staggered ethane: C-C 1.54, C-H 1.09.  A hydrogen of the second carbon takes the first
  // hydrogen of the first as its torsion reference: H-C-C-H of 60 and 180 in size, signed
  // opposite to the IUPAC convention.
  std::vector<Vec3> ethane{{0, 0, 0}, {1.54f, 0, 0}};
  std::vector<std::string> symbols{"C", "C"};
  for (const double phi : {0.0, 120.0, 240.0}) {
    ethane.push_back(polar(1.09, tet, phi));
    symbols.push_back("H");
  }
  symbols.push_back("H");
  // The loop below adds to ethane, so the five atoms common to each trial are kept apart. Every
  // trial then has exactly one hydrogen on the second carbon, at index 5.
  const std::vector<Vec3> five = ethane;
  for (const double psi : {60.0, 180.0, 300.0}) {
    std::vector<Vec3> six = five;
    // The bond angle at the second carbon is measured from the direction back to the first, which
    // is -x, while polar measures from +x; hence 180 - tet.
    six.push_back(polar(1.09, 180 - tet, psi, {1.54f, 0, 0}));
    Molecule_Record_Type m = molecule("C", six, symbols);
    Cartesian_to_Zmatrix(m, &z);
    ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
    EXPECT_EQ(z.Zmatrix_Refs[5], (IVec3{2, 1, 3}));
    EXPECT_NEAR(z.Atom_Coords[5][0], 1.09f, 1e-6f);
    EXPECT_NEAR(z.Atom_Coords[5][1], tet, 2e-4);
    const double iupac = iupac_torsion(six[5], six[1], six[0], six[2]);
    // The hydrogens on the first carbon stand at 0, 120 and 240 degrees and this one is compared
    // with the first, so positions of 60 and 300 both give a torsion of 60 in size.
    EXPECT_NEAR(std::fabs(iupac), psi == 180 ? 180 : 60, 1e-3);
    // At 180 the sign of the reference value depends on rounding, and comparing it with a
    // tolerance could miss by 360. The module's own rule of +180 is tested exactly instead.
    if (psi == 180)
      EXPECT_EQ(z.Atom_Coords[5][2], 180.0f);
    else
      EXPECT_NEAR(z.Atom_Coords[5][2], -iupac, 2e-3);
    ethane.push_back(six[5]);
  }
  Molecule_Record_Type ethane_c = molecule("C", ethane, {"C", "C", "H", "H", "H", "H", "H", "H"});
  Cartesian_to_Zmatrix(ethane_c, &z);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  Zmatrix_to_Cartesian(z, &back);
  expect_same_distances(ethane_c, back, 4e-6);

  // Benzene: a regular hexagon of 1.39 A sides; every pair lies within the bond window.
  std::vector<Vec3> ring;
  for (int k = 0; k < 6; ++k)
    ring.push_back({float(1.39 * std::cos(k * Pi / 3)), float(1.39 * std::sin(k * Pi / 3)), 0.0f});
  Molecule_Record_Type benzene = molecule("C", ring);
  Cartesian_to_Zmatrix(benzene, &z);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  expect_near(z.Atom_Coords[2], {1.39f, 120, 0}, 1e-4f, "C3");
  // Each of these atoms follows its neighbour round the ring, so its references are the three
  // atoms before it, and the torsion is 0 because the ring is flat and turns one way. The loop
  // stops before the sixth atom, which is 1.39 from both atom 5 and atom 1; the distance check
  // below covers it.
  for (int k = 3; k < 5; ++k) {
    EXPECT_EQ(z.Zmatrix_Refs[k], (IVec3{k, k - 1, k - 2}));
    expect_near(z.Atom_Coords[k], {1.39f, 120, 0}, 2e-3f, "ring atom " + std::to_string(k + 1));
  }
  // Z to C to Z gives the triples back; C to S to C keeps the distances.
  Zmatrix_to_Cartesian(z, &back);
  expect_same_distances(benzene, back, 2e-6);
  Molecule_Record_Type again;
  Cartesian_to_Zmatrix(back, &again);
  // Atom 1 is left out because its triple carries no geometry. The sixth atom is included here, so
  // the second conversion must arrive at equivalent references as well as equal lengths.
  for (int k = 1; k < 6; ++k) expect_near(again.Atom_Coords[k], z.Atom_Coords[k], 2e-3f, "ring again");
  Molecule_Record_Type s, c;
  Cartesian_to_Spherical(benzene, &s);
  Spherical_to_Cartesian(s, &c);
  expect_same_distances(benzene, c, 2e-6);
  EXPECT_FALSE(Molecules_Error_Flag);
}

// A Z-matrix read by the molecule reader, with torsions of both signs about one bond and about
// a chiral centre (C bearing Cl, H, F and Br), turned into Cartesian and back.  The positions'
// dihedral i-n1-n2-n3, worked here in the IUPAC convention, is the opposite of the torsion
// given (so a sign lost in either direction builds or reports the mirror image), and the
// reverse conversion gives each torsion back with its own sign.
TEST(MoleculeZmatrix, TorsionSignsBothWays) {
  struct Row {
    const char* line;
    float torsion;  // as given on the line
  };
  // The torsions come in pairs of opposite sign. The values 179 and -179 come close to the half
  // turn without reaching it, since at 180 both signs describe the same position and a lost sign
  // would not show.
  const std::vector<Row> rows{
      {"C4 C 1.54 112  60 3 2 1", 60},    {"C5 C 1.54 112 -60 3 2 1", -60},   {"C6 C 1.54 112 120 3 2 1", 120},
      {"C7 C 1.54 112 -120 3 2 1", -120}, {"C8 C 1.54 112 179 3 2 1", 179},   {"C9 C 1.54 112 -179 3 2 1", -179},
      {"C10 C 1.54 112 5 3 2 1", 5},      {"F11 F 1.35 109.47 120 1 2 3", 120}, {"Br12 Br 1.94 109.47 -120 1 2 3", -120},
  };
  // The header announces the rows plus the three atoms written out here, 12 in all. The first
  // three atoms have fewer numbers because atom 1 needs none, atom 2 a distance, and atom 3 a
  // distance and an angle.
  std::vector<std::string> lines{"MOLE " + std::to_string(rows.size() + 3) + " chiral Z", "C1 C", "Cl2 Cl 1.77",
                                 "H3 H 1.09 109.47 0 1 2"};
  for (const Row& r : rows) lines.push_back(r.line);
  int start = 1;
  Molecule_Record_Type z;
  Read_Molecule_From_Lines(lines, start, int(lines.size()), z);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  ASSERT_TRUE(z.Has_Connectivity);
  Molecule_Record_Type c, back;
  Zmatrix_to_Cartesian(z, &c);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  Cartesian_to_Zmatrix(c, &back);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  ASSERT_EQ(back.N_Atoms, int(rows.size()) + 3);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // The rows start with the fourth atom, so row k is the atom at index k + 3.
    const int i = int(k) + 3;
    SCOPED_TRACE(rows[k].line);
    const IVec3 n = z.Zmatrix_Refs[std::size_t(i)];
    const auto at = [&](int atom) { return c.Atom_Coords[std::size_t(atom - 1)]; };
    EXPECT_NEAR(iupac_torsion(c.Atom_Coords[std::size_t(i)], at(n[0]), at(n[1]), at(n[2])), -rows[k].torsion, 2e-3);
    // Unchanged references show that the stored connectivity was used and the atoms were not
    // renumbered, which the comparison of torsions row by row depends on.
    EXPECT_EQ(back.Zmatrix_Refs[std::size_t(i)], n);
    EXPECT_NEAR(back.Atom_Coords[std::size_t(i)][2], rows[k].torsion, 2e-3);
  }
  // The hand of the chiral centre: with Cl on +x and H in the xy plane (y > 0), the dihedrals
  // F-C-Cl-H of -120 and Br-C-Cl-H of +120 put F above and Br below that plane, both on the
  // side away from H, so the triple product Cl . (F x Br) of the bonds from C is positive
  // (about 0.77 of the product of the three bond lengths); its mirror image has it negative.
  const auto bond = [&](int atom) {
    std::array<double, 3> b{};
    for (int j = 0; j < 3; ++j) b[std::size_t(j)] = c.Atom_Coords[std::size_t(atom - 1)][j] - c.Atom_Coords[0][j];
    return b;
  };
  const auto f = bond(11), br = bond(12), cl = bond(2);
  const double volume = cl[0] * (f[1] * br[2] - f[2] * br[1]) - cl[1] * (f[0] * br[2] - f[2] * br[0]) +
                        cl[2] * (f[0] * br[1] - f[1] * br[0]);
  // Each of F and Br leans away from Cl and has a part of sin 109.47 = 0.943 across the C-Cl axis.
  // Those two parts are 120 degrees apart, so the normalised product is 0.943 x 0.943 x 0.866 =
  // 0.77.
  EXPECT_NEAR(volume / (1.77 * 1.35 * 1.94), 0.77, 0.02);
}

// ---------------------------------------------------------------- connectivity

TEST(MoleculeConnectivity, ReferencesAndRenumbering) {
  struct Case {
    const char* name;
    std::vector<Vec3> coords;
    std::vector<std::string> order;   // labels afterwards
    std::vector<IVec3> refs;          // empty: the search fails
  };
  // With bonds up to 1.6, "renumbered" needs A3 second, as it lies 1.58 from both A1 and A2, which
  // are 3 apart. In "five" the bonds form one path A1-A5-A4-A3-A2, but the resulting order puts A3
  // ahead of A4, its link to the earlier atoms, and the expected result is a failure. A single
  // atom succeeds with zero references.
  const Case cases[] = {
      {"chain", {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}, {3, 1.5f, 0}}, {"A1", "A2", "A3", "A4"},
       {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}}},
      {"branch", {{0, 0, 0}, {1.5f, 0, 0}, {0, 1.5f, 0}}, {"A1", "A2", "A3"}, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}},
      {"renumbered", {{0, 0, 0}, {3, 0, 0}, {1.5f, 0.5f, 0}}, {"A1", "A3", "A2"}, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}},
      {"five", {{0, 0, 0}, {3, 3, 0}, {3, 1.5f, 0}, {1.5f, 1.5f, 0}, {1.5f, 0, 0}}, {"A1", "A5", "A3", "A2", "A4"}, {}},
      // An atom with no bond at all goes after the others, and the search fails.
      {"lonely", {{0, 0, 0}, {1.5f, 0, 0}, {9, 9, 9}, {1.5f, 1.5f, 0}}, {"A1", "A2", "A4", "A3"}, {}},
      {"one", {{4, 4, 4}}, {"A1"}, {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    Molecule_Record_Type m = molecule("C", c.coords);
    // Each reference row is stamped with the atom's own starting index, so a failed search can be
    // seen to have moved the old rows with their atoms and not to have overwritten them.
    for (int k = 0; k < m.N_Atoms; ++k) m.Zmatrix_Refs[k] = {k, k, k};
    Init_Err_Molecules();
    Connectivity(m, std::nullopt, 1.6f);
    EXPECT_EQ(labels(m), c.order) << c.name;
    // The Biso values must travel with the labels; this would expose a reordering that moved some
    // of the per-atom arrays and left others behind.
    for (int k = 0; k < m.N_Atoms; ++k) EXPECT_EQ(m.Atom_Biso[k], float(std::stoi(m.Atom_Label[k].substr(1)) - 1));
    if (c.refs.empty()) {
      EXPECT_TRUE(Molecules_Error_Flag) << c.name;
      EXPECT_EQ(Molecules_Error_Message, "Error in Connectivity: Some Index are zeros");
      // No reference is stored: the old ones moved with their atoms.
      for (int k = 0; k < m.N_Atoms; ++k) EXPECT_EQ(m.Zmatrix_Refs[k][0], std::stoi(m.Atom_Label[k].substr(1)) - 1);
    } else {
      EXPECT_FALSE(Molecules_Error_Flag) << c.name << Molecules_Error_Message;
      EXPECT_EQ(m.Zmatrix_Refs, c.refs) << c.name;
    }
  }
}

TEST(MoleculeConnectivity, BondWindowAndHydrogen) {
  struct Case {
    std::vector<std::string> symbols;
    float distance;
    std::optional<float> dmin, dmax;
    bool bonded;
  };
  // Both ends of the window belong to it: 0.5 is accepted with a lower end of 0.5, and 1.25 with
  // an upper end of 1.25, both exact in binary. The hydrogen rule strips blanks but otherwise
  // wants the symbol "H" itself, so "h" and "H1" may still bond to "H".
  const Case cases[] = {
      {{"C", "C"}, 3.0f, std::nullopt, std::nullopt, true},   // the default upper end
      {{"C", "C"}, 3.25f, std::nullopt, std::nullopt, false},
      {{"C", "C"}, 0.5f, std::nullopt, std::nullopt, false},  // below the default 0.6
      {{"C", "C"}, 0.5f, 0.5f, std::nullopt, true},
      {{"C", "C"}, 0.5f, std::nullopt, 0.5f, false},          // below the default lower end too
      {{"C", "C"}, 1.25f, 0.5f, 1.25f, true},
      {{"H", "H"}, 1.0f, std::nullopt, std::nullopt, false},
      {{" H  ", "H"}, 1.0f, std::nullopt, std::nullopt, false},
      {{"H", "h"}, 1.0f, std::nullopt, std::nullopt, true},
      {{"H", "H1"}, 1.0f, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    Molecule_Record_Type m = molecule("C", {{0, 0, 0}, {c.distance, 0, 0}}, c.symbols);
    Init_Err_Molecules();
    Connectivity(m, c.dmin, c.dmax);
    // With two atoms an absent bond leaves the second without a reference, which makes the search
    // fail. The error flag thus answers whether the pair is bonded.
    EXPECT_EQ(Molecules_Error_Flag, !c.bonded) << c.symbols[0] << c.symbols[1] << " " << c.distance;
  }
  Molecule_Record_Type m = molecule("c", {{0, 0, 0}, {1, 0, 0}});
  const Molecule_Record_Type before = m;
  Init_Err_Molecules();
  Connectivity(m);
  EXPECT_EQ(Molecules_Error_Message, "Error in Connectivity: the input molecule is not in Cartesian coordinates");
  EXPECT_EQ(m, before);
  Molecule_Record_Type empty;
  empty.Coordinates_Type = "C";
  Init_Err_Molecules();
  // A Cartesian molecule without atoms is accepted here, while the coordinate conversions refuse
  // one.
  Connectivity(empty);
  EXPECT_FALSE(Molecules_Error_Flag);
}

// ---------------------------------------------------------------- reference atoms and frame

TEST(MoleculeFrame, ReferenceAtoms) {
  struct Case {
    std::optional<int> o, x, p;
    int atoms;
    std::vector<std::string> order;
  };
  // Atom numbers count from 1, and those left out stand for 1, 2 and 3. The chosen atoms go to the
  // front in the order origin, x axis, plane, and the rest keep their sequence: choosing 5, 3, 1
  // out of six gives 5, 3, 1, 2, 4, 6.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, 4, {"A1", "A2", "A3", "A4"}},
      {2, 1, 3, 5, {"A2", "A1", "A3", "A4", "A5"}},
      {5, 3, 1, 6, {"A5", "A3", "A1", "A2", "A4", "A6"}},
  };
  for (const Case& c : cases) {
    std::vector<Vec3> coords;
    for (int k = 0; k < c.atoms; ++k) coords.push_back({float(k), 1, 2});
    Molecule_Record_Type m = molecule("F", coords);
    // One nonzero neighbour row makes it visible that these rows move with their atoms.
    m.Neighbour_Index[0][0] = 7;
    const Molecule_Record_Type before = m;
    Molecule_Record_Type out = before;
    Molecules_Error_Flag = true;   // cleared at the start
    Fix_Reference(m, &out, c.o, c.x, c.p);
    EXPECT_FALSE(Molecules_Error_Flag);
    EXPECT_EQ(m, before);
    EXPECT_EQ(labels(out), c.order);
    for (int k = 0; k < c.atoms; ++k) {
      const std::size_t old = std::size_t(std::stoi(out.Atom_Label[k].substr(1)) - 1);
      EXPECT_EQ(out.Atom_Coords[k], before.Atom_Coords[old]);
      EXPECT_EQ(out.Neighbour_Index[k], before.Neighbour_Index[old]);
    }
    // Working in place must give exactly the molecule that was written to the separate output.
    Fix_Reference(m, nullptr, c.o, c.x, c.p);
    EXPECT_EQ(m, out);
  }

  // References follow their atoms only when the molecule says they are set.
  Molecule_Record_Type chain = molecule("C", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  chain.Zmatrix_Refs = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}};
  for (const bool set : {true, false}) {
    Molecule_Record_Type m = chain;
    m.Has_Connectivity = set;
    Fix_Reference(m, nullptr, 4, 1, 2);
    EXPECT_EQ(labels(m), (std::vector<std::string>{"A4", "A1", "A2", "A3"}));
    EXPECT_EQ(m.Has_Connectivity, set);
    // The new places of atoms 1, 2, 3, 4 are 2, 3, 4, 1. When connectivity is set, the row 3, 2, 1
    // of A4 moves to the front and becomes 4, 3, 2, with zeros staying zero. When it is not set,
    // the rows still move but their numbers are left alone.
    EXPECT_EQ(m.Zmatrix_Refs, set ? (std::vector<IVec3>{{4, 3, 2}, {0, 0, 0}, {2, 0, 0}, {3, 2, 0}})
                                  : (std::vector<IVec3>{{3, 2, 1}, {0, 0, 0}, {1, 0, 0}, {2, 1, 0}}));
  }

  struct Refusal {
    std::optional<int> o, x, p;
    int atoms;
    const char* message;
  };
  // The defaults take part in the checks: x = 1 clashes with the default origin, origin 3 with the
  // default plane atom, and a molecule of two atoms fails because the default plane atom is 3. For
  // 2, 2, 2 the clash of origin and x axis is reported first.
  const Refusal refusals[] = {
      {2, 2, 2, 4, "The atom defining origin and X axis is the same"},
      {std::nullopt, 1, std::nullopt, 4, "The atom defining origin and X axis is the same"},
      {3, std::nullopt, std::nullopt, 4, "The atom defining the Plane XY is equal to the origin or that define the X axis"},
      {std::nullopt, std::nullopt, std::nullopt, 0, "Error in Fix_Reference: The optional variable was not dimensioned!"},
      {std::nullopt, std::nullopt, std::nullopt, 2, "Error in Fix_Reference: the atom number 3 is outside 1 to 2"},
      {0, 2, 3, 4, "Error in Fix_Reference: the atom number 0 is outside 1 to 4"},
  };
  for (const Refusal& r : refusals) {
    Molecule_Record_Type m = molecule("C", std::vector<Vec3>(std::size_t(r.atoms), Vec3{1, 2, 3}));
    const Molecule_Record_Type before = m;
    Molecule_Record_Type out = chain;
    // No clearing is needed between the cases, since this call lowers the flag itself before it
    // checks its arguments.
    Fix_Reference(m, &out, r.o, r.x, r.p);
    EXPECT_TRUE(Molecules_Error_Flag) << r.message;
    EXPECT_EQ(Molecules_Error_Message, r.message);
    EXPECT_EQ(m, before);
    EXPECT_EQ(out, Molecule_Record_Type{});
  }
  // A molecule without atoms and no output: nothing to move, no failure.
  Molecule_Record_Type empty;
  Fix_Reference(empty);
  EXPECT_FALSE(Molecules_Error_Flag);
}

TEST(MoleculeFrame, OrientInTheFrameOfThreeAtoms) {
  struct Case {
    std::vector<Vec3> in, out;
    Mat3 frame;   // rows
  };
  // The columns of the frame are the new axes, so a new position is the transposed frame times the
  // offset from the origin atom. In the second case x is (0,1,0), y is (0,0,1) and z their cross
  // product (1,0,0); the atom at (1,0,0) therefore becomes (0,0,1).
  const Case cases[] = {
      {{{1, 1, 1}, {3, 1, 1}, {1, 4, 1}, {1, 1, 2}},
       {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 1}},
       {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
      {{{0, 0, 0}, {0, 2, 0}, {0, 0, 5}, {1, 0, 0}},
       {{0, 0, 0}, {2, 0, 0}, {0, 5, 0}, {0, 0, 1}},
       {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}},
      {{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
       {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}},
  };
  for (const Case& c : cases) {
    Molecule_Record_Type m = molecule("F", c.in);
    // The angles and the type letter "F" are expected to pass through unchanged: this call turns
    // the atoms and reports the rotation in frame, without updating Orientation.
    m.Orientation = {1, 2, 3};
    const Molecule_Record_Type before = m;
    Molecule_Record_Type out;
    Mat3 frame{};
    Fix_Orient_Cartesian(m, &out, std::nullopt, std::nullopt, std::nullopt, &frame);
    ASSERT_FALSE(Molecules_Error_Flag);
    EXPECT_EQ(m, before);
    EXPECT_EQ(out.Coordinates_Type, "F");
    EXPECT_EQ(out.Orientation, before.Orientation);
    for (std::size_t k = 0; k < c.out.size(); ++k) expect_near(out.Atom_Coords[k], c.out[k], 1e-6f, "atom");
    for (int i = 0; i < 3; ++i) expect_near(frame[i], c.frame[i], 1e-6f, "frame");
    // Once placed, the molecule stays where it is.
    Fix_Orient_Cartesian(out, nullptr, std::nullopt, std::nullopt, std::nullopt, &frame);
    for (std::size_t k = 0; k < c.out.size(); ++k) expect_near(out.Atom_Coords[k], c.out[k], 1e-6f, "again");
    for (int i = 0; i < 3; ++i) expect_near(frame[i], {float(i == 0), float(i == 1), float(i == 2)}, 1e-6f, "identity");
  }

  // Other reference atoms: the old atom 3 at the origin, atom 1 on +x, atom 2 in the plane.
  Molecule_Record_Type m = molecule("C", {{1, 0, 0}, {0, 2, 0}, {0, 0, 0}, {0, 0, 3}});
  // These three atoms already form the wanted frame, so the coordinates stay the same and only the
  // order changes. The Biso of 0 in second place confirms that it is the former atom 1.
  Fix_Orient_Cartesian(m, nullptr, 3, 1, 2);
  ASSERT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(labels(m), (std::vector<std::string>{"A3", "A1", "A2", "A4"}));
  expect_near(m.Atom_Coords[1], {1, 0, 0}, 1e-6f, "x atom");
  expect_near(m.Atom_Coords[2], {0, 2, 0}, 1e-6f, "plane atom");
  expect_near(m.Atom_Coords[3], {0, 0, 3}, 1e-6f, "fourth");
  EXPECT_EQ(m.Atom_Biso[1], 0.0f);

  struct Refusal {
    std::vector<Vec3> in;
    std::optional<int> x;
    const char* message;
  };
  // The last two rows show that errors in choosing the atoms keep the wording of Fix_Reference.
  // The first two concern the geometry: coincident atoms give no x direction, and three atoms on
  // one line give no plane.
  const Refusal refusals[] = {
      {{{1, 1, 1}, {1, 1, 1}, {0, 4, 1}}, std::nullopt,
       "Error in Fix_Orient_Cartesian: the X-axis atom lies on the origin atom"},
      {{{1, 1, 1}, {2, 2, 2}, {4, 4, 4}}, std::nullopt,
       "Error in Fix_Orient_Cartesian: the XY-plane atom lies on the line of the origin and X-axis atoms"},
      {{{1, 1, 1}, {2, 2, 2}}, std::nullopt, "Error in Fix_Reference: the atom number 3 is outside 1 to 2"},
      {{{1, 1, 1}, {2, 2, 2}, {4, 0, 4}}, 1, "The atom defining origin and X axis is the same"},
  };
  for (const Refusal& r : refusals) {
    Molecule_Record_Type k = molecule("C", r.in);
    const Molecule_Record_Type before = k;
    Molecule_Record_Type out = before;
    Mat3 frame{};
    Fix_Orient_Cartesian(k, &out, std::nullopt, r.x, std::nullopt, &frame);
    EXPECT_TRUE(Molecules_Error_Flag) << r.message;
    EXPECT_EQ(Molecules_Error_Message, r.message);
    EXPECT_EQ(out, Molecule_Record_Type{});
    // After a refusal the frame is all zeros, which is no rotation at all, so a caller has to look
    // at the error flag before using it.
    EXPECT_EQ(frame, Mat3{});
    Fix_Orient_Cartesian(k, nullptr, std::nullopt, r.x);
    EXPECT_EQ(k, before);
  }
}

}  // namespace molecules_conversions_test

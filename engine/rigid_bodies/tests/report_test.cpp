// The molecule report against text written by hand from its layout, and its variants: the
// tensor lines by thermal type, the coordinate headings, dummy atoms left out of the centre, a
// blank name, too many atoms for the count's field, an empty molecule.
#include "engine/rigid_bodies/tests/test_support.h"

#include "platform/units.h"

namespace report_test {

namespace rb_test {
using namespace ::rb_test;  // the shared helpers of test_support.h
namespace {

using namespace Rigid_Bodies;

// Report opens and closes this unit on each call, so one number serves all the reports of the file
// in turn.
constexpr int Unit = 41;

// Gets the report text by a round trip through a scratch file. Replace makes each call start from
// an empty file, so a second report is not read together with the first, and the unit is closed
// before reading so that all the lines have reached the file.
Lines Report(const Group_Molecule_Type& m) {
  const std::string path = test_scratch::Path("report.txt");
  platform::Open_Unit(Unit, path, {platform::File_Status::Replace, platform::File_Action::Write});
  Report_Group_Molecule(m, Unit);
  platform::Close_Unit(Unit);
  return File_Lines(path);
}

// The base record that the tests below copy and alter. The reset comes first because it blanks the
// name, the coordinate letter and the thermal type; the lists assigned afterwards must hold three
// entries each, to agree with the atom count it set.
Group_Molecule_Type Three_Atoms() {
  Group_Molecule_Type m;
  Reset_Group_Molecule(m, 3);
  m.Molecule_Name = "RGB_C";
  m.Coordinates_Type = "C";
  m.Thermal_Type = "TLS";
  m.Centre = {0.1f, 0.2f, 0.3f};
  // Degrees: the report repeats them in radians, 90 as 1.57080 and 45 as 0.78540.
  m.Orient = {90.0f, 45.0f, 0.0f};
  m.T_Tensor = {0.01f, 0.02f, 0.03f, 0, 0, 0};
  m.L_Tensor = {1, 2, 3, 0, 0, 0};
  // Nine different values, so that a report with rows and columns exchanged would not match; the
  // matrix below, with -1 in row 1 and +1 in row 2, does the same.
  m.S_Tensor = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  m.Euler_Mat = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  m.Atom_Label = {"C1", "C2", "X3"};
  m.Atom_Type = {"C", "C", "ZE"};
  m.Coor = {{0, 0, 0}, {3, 0, 0}, {3, 0, 0}};
  m.Conn = {{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}};
  m.Biso = {1.5f, 1.5f, 0};
  m.Occ = {1, 1, 0.5f};
  return m;
}

// The indent shared by the atom table and the Euler matrix rows.
const std::string Col(28, ' ');

TEST(MoleculeReport, CartesianMoleculeWithEveryTensor) {
  // The whole list is compared, so blank lines, column widths and the blank that ends the table
  // heading all count.
  const Lines want = {
      "",
      "",
      " =>  MOLECULE of name :  RGB_C",
      "            Type of Molecular description: CARTESIAN COORDINATES",
      "                          Number of atoms:   3",
      "         Fractional coordinates of centre:     0.10000    0.20000    0.30000",
      "   Orientation POLAR angles (PHI,THE,CHI):    90.00000   45.00000    0.00000 (radians:  1.57080  0.78540  0.00000)",
      "       T-tensor (T11,T22,T33,T12,T13,T23):     0.01000    0.02000    0.03000    0.00000    0.00000    0.00000",
      "       L-tensor (L11,L22,L33,L12,L13,L23):     1.00000    2.00000    3.00000    0.00000    0.00000    0.00000",
      "       S-tensor             (S11,S12,S13):     1.00000    2.00000    3.00000",
      "     + Refinement codes     (S21,S22,S23):     4.00000    5.00000    6.00000",
      "                            (S31,S32,S33):     7.00000    8.00000    9.00000",
      Col + "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ",
      Col + "C1      C        0.00000     0.00000     0.00000   0   0   0     1.50000     1.00000",
      Col + "C2      C        3.00000     0.00000     0.00000   1   0   0     1.50000     1.00000",
      Col + "X3      ZE       3.00000     0.00000     0.00000   2   1   0     0.00000     0.50000",
      "",
      "",
      "  => Geometrical centre of molecule ( RGB_C ):   1.00000   0.00000   0.00000",
      "",
      "  => Euler Matrix of molecule ( RGB_C ):",
      Col + "   0.00000  -1.00000   0.00000",
      Col + "   1.00000   0.00000   0.00000",
      Col + "   0.00000   0.00000   1.00000"};
  EXPECT_EQ(Report(Three_Atoms()), want);
}

// Lines of the report that change with the thermal type and the coordinate letter.
TEST(MoleculeReport, Variants) {
  // rfind with position 0 can match only at the start of a line, so a prefix found further along
  // is not counted.
  auto count_prefix = [](const Lines& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  };
  // t, l and s are the numbers of T, L and S heading lines expected for the thermal type.
  struct Case {
    const char* thermal;
    int t, l, s;
  };
  // The letters count by position and case: LTS has only its S where TLS has it, so only the
  // S-tensor is printed, and lower-case tls prints none.
  for (const Case& c : std::vector<Case>{{"ISO", 0, 0, 0}, {"TLS", 1, 1, 1}, {"LTS", 0, 0, 1}, {"tls", 0, 0, 0}}) {
    Group_Molecule_Type m = Three_Atoms();
    m.Thermal_Type = c.thermal;
    const Lines r = Report(m);
    EXPECT_EQ(count_prefix(r, "       T-tensor"), c.t) << c.thermal;
    EXPECT_EQ(count_prefix(r, "       L-tensor"), c.l) << c.thermal;
    EXPECT_EQ(count_prefix(r, "       S-tensor"), c.s) << c.thermal;
    // This label stands on the second row of the S-tensor, so it comes and goes with it.
    EXPECT_EQ(count_prefix(r, "     + Refinement codes"), c.s) << c.thermal;
  }
  // centre tells whether the geometrical centre is printed: it is for fractional coordinates, but
  // not for distances and angles or an unknown letter.
  struct Form {
    const char* letter;
    const char* description;
    const char* heading;
    bool centre;
  };
  // Unlike the thermal type, the coordinate letter is also accepted in lower case, as z and f
  // show.
  for (const Form& f : std::vector<Form>{
           {"z", "Z-MATRIX", "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ", false},
           {"S", "SPHERICAL COORDINATES", "Atom    Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ",
            false},
           {"f", "FRACTIONAL COORDINATES", "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ ",
            true},
           {" ", "UNKNOWN ", "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ", false}}) {
    Group_Molecule_Type m = Three_Atoms();
    m.Coordinates_Type = f.letter;
    const Lines r = Report(m);
    // Index 3 is the description, after two blank lines and the name.
    EXPECT_EQ(r[3], std::string("            Type of Molecular description: ") + f.description) << f.letter;
    EXPECT_EQ(count_prefix(r, Col + f.heading), 1) << f.letter;
    EXPECT_EQ(count_prefix(r, "  => Geometrical centre"), f.centre ? 1 : 0) << f.letter;
  }
  // Eighty blanks, as a reset leaves the name, are trimmed to nothing: the fixed text around the
  // name stays, with its two blanks after the colon and its empty parentheses.
  Group_Molecule_Type blank = Three_Atoms();
  blank.Molecule_Name = std::string(80, ' ');
  const Lines r = Report(blank);
  EXPECT_EQ(r[2], " =>  MOLECULE of name :  ");
  EXPECT_EQ(count_prefix(r, "  => Geometrical centre of molecule (  ):"), 1);
  EXPECT_EQ(count_prefix(r, "  => Euler Matrix of molecule (  ):"), 1);

  // The count has a field of three characters, so 999 is the largest that fits and 1000 is shown
  // as three asterisks.
  Group_Molecule_Type many;
  Reset_Group_Molecule(many, 1000);
  many.Coordinates_Type = "C";
  EXPECT_EQ(Report(many)[4], "                          Number of atoms: ***");

  // With no atoms there is nothing to average; the centre line is still printed for fractional
  // coordinates, with zeros instead of the result of a division by zero.
  Group_Molecule_Type empty;
  Reset_Group_Molecule(empty, 0);
  empty.Coordinates_Type = "F";
  EXPECT_EQ(count_prefix(Report(empty), "  => Geometrical centre of molecule (  ):   0.00000   0.00000   0.00000"), 1);
}

}  // namespace
}  // namespace rb_test

}  // namespace report_test

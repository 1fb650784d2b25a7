// Reports of molecules, free atoms and molecular crystals, compared line by line with layouts
// written out by hand.
#include "crystal/QZTV_Molecules.h"
#include "crystal/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace molecules_reports_test {

using namespace QZTV_Molecules;
using crystal_test::unit_output;

namespace {

std::string sp(std::size_t n) { return std::string(n, ' '); }

// A 20-character label and a 4-character symbol as the atom table shows them, from column 29.
std::string atom_head(const std::string& label, const std::string& symbol) {
  // The head is 54 characters wide: "O1" gets 18 blanks, then come two more and "O" with three.
  // The subtractions are unsigned, so a label over 20 characters or a symbol over 4 would wrap to
  // a huge count and make std::string throw.
  return sp(28) + label + sp(20 - label.size()) + "  " + symbol + sp(4 - symbol.size());
}

// Builds a new molecule on every call, so a test can change its copy without touching the others.
// The third atom is a dummy placed far off, so that a centre which wrongly counted it would show.
Molecule_Record_Type water() {
  Molecule_Record_Type m;
  // The reset has to come first: the code arrays are filled by index further down, and codes left
  // unset there are expected to be zero.
  Reset_Molecule(m, 3);
  m.Molecule_Name = "water";
  m.Coordinates_Type = "C";
  m.In_Crystal = true;
  m.Rotation_Type = "E";
  m.Thermal_Type = "TXS";
  m.Centre = {0.25f, 0.5f, 0.75f};
  m.Centre_Mult = {1, 0, 0};
  // Degrees. The report prints them and repeats them in radians: 90 becomes 1.57080 and -45
  // becomes -0.78540.
  m.Orientation = {90, 0, -45};
  m.Orientation_Mult = {0, 0, 2};
  m.T_Tensor = {0.01f, 0.02f, 0.03f, 0, 0, 0};
  m.T_Tensor_Mult = {1, 1, 1, 0, 0, 0};
  m.L_Tensor = {9, 9, 9, 9, 9, 9};   // not announced: not listed
  m.S_Tensor = {{{0.1f, 0, 0}, {0, 0.2f, 0}, {0, 0, -0.3f}}};
  // Row 1, column 1 counted from zero is S22, so the 5 is expected in the middle of the codes
  // beside the second S row.
  m.S_Tensor_Mult[1][1] = 5;
  // Kept as the identity although the angles above are not zero: the expected text shows this
  // stored matrix, not one worked out from the angles.
  m.Euler_Matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  m.Atom_Label = {"O1", "H1", "X1"};
  m.Atom_Symbol = {"O", "H", "ZE"};
  // The x values of O1 and H1 average to 0.9572 / 2 = 0.47860, the centre expected in the report.
  // With the dummy at 3 the mean would be 1.31907.
  m.Atom_Coords = {{0, 0, 0}, {0.9572f, 0, 0}, {3, 3, 3}};
  m.Zmatrix_Refs = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}};
  m.Atom_Biso = {1.5f, 2.0f, 0.5f};
  m.Atom_Occ = {1, 1, 1};
  // A non-zero code on one coordinate is enough to give H1 a second line, with its zero codes
  // printed too. O1 has only zero codes and gets none.
  m.Atom_Coords_Mult[1] = {11, 0, 0};
  m.Atom_Coords_Mult[2] = {1.0e-5f, -1.0e-5f, 0};   // within the threshold: no code line
  m.Atom_Occ_Mult[2] = 1.0e-5f;
  return m;
}

}  // namespace

TEST(MoleculesReports, PlacedCartesianMolecule) {
  // This prefix is 43 characters long, as are the texts before the centre, angle and T-tensor
  // values, so each code stands under the value it belongs to, in fields of 11.
  const std::string codes = "                         Refinement codes: ";
  const std::vector<std::string> want{
      "",
      "",
      " =>  MOLECULE of name :  water",
      "            Type of Molecular description: CARTESIAN COORDINATES",
      "                          Number of atoms:   3",
      "         Fractional coordinates of centre:     0.25000    0.50000    0.75000",
      codes + "    1.00000    0.00000    0.00000",
      "   Orientation EULER angles (alp,bet,gam):    90.00000    0.00000  -45.00000 (radians:  1.57080  0.00000 -0.78540)",
      codes + "    0.00000    0.00000    2.00000",
      "       T-tensor (T11,T22,T33,T12,T13,T23):     0.01000    0.02000    0.03000    0.00000    0.00000    0.00000",
      codes + "    1.00000    1.00000    1.00000    0.00000    0.00000    0.00000",
      "       S-tensor             (S11,S12,S13):     0.10000    0.00000    0.00000" + sp(5) +
          "    0.00000    0.00000    0.00000",
      "     + Refinement codes     (S21,S22,S23):     0.00000    0.20000    0.00000" + sp(5) +
          "    0.00000    5.00000    0.00000",
      "                            (S31,S32,S33):     0.00000    0.00000   -0.30000" + sp(5) +
          "    0.00000    0.00000    0.00000",
      sp(28) + "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ",
      atom_head("O1", "O") + "     0.00000     0.00000     0.00000   0   0   0     1.50000     1.00000",
      atom_head("H1", "H") + "     0.95720     0.00000     0.00000   1   0   0     2.00000     1.00000",
      sp(40) + "    11.00000     0.00000     0.00000" + sp(12) + "     0.00000     0.00000",
      atom_head("X1", "ZE") + "     3.00000     3.00000     3.00000   1   2   0     0.50000     1.00000",
      "",
      "",
      // The dummy atom takes no part: the centre of O1 and H1.
      "  => Geometrical centre of molecule ( water ):   0.47860   0.00000   0.00000",
      "",
      "  => Euler Matrix of molecule ( water ):",
      sp(28) + "   1.00000   0.00000   0.00000",
      sp(28) + "   0.00000   1.00000   0.00000",
      sp(28) + "   0.00000   0.00000   1.00000",
  };
  const Molecule_Record_Type m = water();
  EXPECT_EQ(unit_output(81, "water.txt", [&](int u) { Write_Molecule_Report(m, u); }), want);
}

TEST(MoleculesReports, FreeAndUnusualMolecules) {
  Molecule_Record_Type m = water();
  // Outside a crystal the expected report has no centre, orientation, tensors, refinement codes,
  // Biso or Occ, although water() filled them all.
  m.In_Crystal = false;
  m.Coordinates_Type = "z";
  // Does not show in the first report, which has no orientation line; it matters once In_Crystal
  // is set again below.
  m.Rotation_Type = "e";
  std::vector<std::string> lines = unit_output(82, "z.txt", [&](int u) { Write_Molecule_Report(m, u); });
  const std::vector<std::string> want{
      "",
      "",
      " =>  MOLECULE of name :  water",
      "            Type of Molecular description: Z-MATRIX",
      "                          Number of atoms:   3",
      sp(28) + "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3 ",
      atom_head("O1", "O") + "     0.00000     0.00000     0.00000   0   0   0",
      atom_head("H1", "H") + "     0.95720     0.00000     0.00000   1   0   0",
      atom_head("X1", "ZE") + "     3.00000     3.00000     3.00000   1   2   0",
      "",
      "  => Euler Matrix of molecule ( water ):",
      sp(28) + "   1.00000   0.00000   0.00000",
      sp(28) + "   0.00000   1.00000   0.00000",
      sp(28) + "   0.00000   0.00000   1.00000",
  };
  EXPECT_EQ(lines, want);

  // A lower-case e is the polar convention; an unknown letter has no centre.
  m.In_Crystal = true;
  m.Coordinates_Type = "q";
  lines = unit_output(82, "q.txt", [&](int u) { Write_Molecule_Report(m, u); });
  EXPECT_EQ(lines[3], "            Type of Molecular description: UNKNOWN ");
  // Index 7 relies on the centre and its code line being at 5 and 6. The 43 characters compared
  // stop just before the first angle.
  EXPECT_EQ(lines[7].substr(0, 43), "   Orientation POLAR angles (PHI,THE,CHI): ");
  // Searched for instead of indexed, since the tensor lines before it decide where it falls.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      sp(28) + "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ "),
            lines.end());
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Geometrical") != std::string::npos; }));

  // Only dummies, and a blank name: no centre line; 1000 atoms: asterisks.
  Molecule_Record_Type d;
  Reset_Molecule(d, 1000);
  d.Coordinates_Type = "F";
  // The list already holds 1000 entries from the reset, so fill reaches every atom. With no real
  // atom left there is nothing to average.
  std::fill(d.Atom_Symbol.begin(), d.Atom_Symbol.end(), "DU");
  lines = unit_output(82, "d.txt", [&](int u) { Write_Molecule_Report(d, u); });
  EXPECT_EQ(lines[2], " =>  MOLECULE of name :  ");
  // The count has a field of three characters: 3 is printed as "  3", 999 is the largest that
  // fits, and 1000 fills the field with asterisks in the Fortran manner.
  EXPECT_EQ(lines[4], "                          Number of atoms: ***");
  // Counted from the end because a thousand atoms come before it; the title and three matrix rows
  // are the last four lines.
  EXPECT_EQ(lines[lines.size() - 4], "  => Euler Matrix of molecule (  ):");
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Geometrical") != std::string::npos; }));
}

TEST(MoleculesReports, FreeAtomsAndCrystal) {
  std::vector<Atom_Entry_Type> atoms(1);
  // Thirteen characters, so that L and M fall where the symbol is written. A label of up to eleven
  // would be shown whole.
  atoms[0].Label = "ABCDEFGHIJKLM";
  atoms[0].Chem_Symbol = "Fe";
  atoms[0].X = {0.1f, 0.2f, 0.3f};
  atoms[0].Occ = 1.0f;
  atoms[0].Biso = 0.5f;
  const std::vector<std::string> head{
      " ",
      " => Number of Free Atoms:    1",
      " ",
      "     Atom      Chem        x/a        y/b        z/c       Occ     Biso",
      "    ====================================================================",
  };
  std::vector<std::string> want = head;
  // The symbol overwrites the label's characters 12 and 13.
  want.push_back("    ABCDEFGHIJKFe        0.1000     0.2000     0.3000     1.0000     0.5000");
  EXPECT_EQ(unit_output(83, "free.txt", [&](int u) { Write_Free_Atoms(atoms, 1, u); }), want);
  // A count above the list's size is reported as given, and the atoms the list holds are listed.
  want[1] = " => Number of Free Atoms:    3";
  EXPECT_EQ(unit_output(83, "free3.txt", [&](int u) { Write_Free_Atoms(atoms, 3, u); }), want);
  std::vector<std::string> none = head;
  none[1] = " => Number of Free Atoms:    0";
  // A count of zero still prints the headings, and the atom in the list is not shown.
  EXPECT_EQ(unit_output(83, "none.txt", [&](int u) { Write_Free_Atoms(atoms, 0, u); }), none);

  Mol_Crystal_Type x;
  // Makes room for Molecules[0] and sets the free atom count to 1, which the test relies on
  // without setting it itself.
  Reset_Mol_Crystal(x, 1, 1);
  x.Cell = crystal_test::make_cell(10, 10, 10, 90, 90, 90);
  x.SpaceGroup = crystal_test::make_group("P 1");
  x.Free_Atoms = atoms;
  x.Molecules[0] = water();
  std::vector<std::string> lines = unit_output(84, "crystal.txt", [&](int u) { Write_Mol_Crystal_Info(x, u); });
  // ASSERT, because the iterator range and the index from the end below would run outside a
  // shorter report.
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{"", "", "      Molecular Crystal Information  ", "      ----------------------------- ", " "}));
  // Captures lines by reference, so after the reassignment below the same lambda counts in the
  // second report.
  auto count_of = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
  EXPECT_EQ(count_of(" => Number of Free Atoms:    1"), 1);
  EXPECT_EQ(count_of(" =>  MOLECULE of name :  water"), 1);
  EXPECT_EQ(lines.back(), " ");
  EXPECT_EQ(lines[lines.size() - 2], sp(28) + "   0.00000   0.00000   1.00000");
  // Free_Atoms still holds its atom, so the count alone decides. Here the whole section goes,
  // headings included, unlike a direct call of Write_Free_Atoms with zero.
  x.N_Free_Atoms = 0;
  lines = unit_output(84, "crystal0.txt", [&](int u) { Write_Mol_Crystal_Info(x, u); });
  EXPECT_EQ(count_of(" => Number of Free Atoms:    1"), 0);
  EXPECT_EQ(count_of("     Atom      Chem        x/a        y/b        z/c       Occ     Biso"), 0);
}

}  // namespace molecules_reports_test

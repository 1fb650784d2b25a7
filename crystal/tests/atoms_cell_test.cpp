// Atoms of the cell: expansion by symmetry, the cell atom table, equivalent positions, peaks
// matched to atoms, and the symmetry constraints of a site tensor.
#include "crystal/QZTV_Atoms.h"
#include "crystal/tests/test_support.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

namespace atoms_cell_test {

using namespace QZTV_Atoms;
using namespace crystal_test;
using QZTV_Symmetry::Symmetry_Operator_Type;

namespace {

// A group record made from operator texts (reduced set first, as the constructor orders them).
SpaceGroup_Type hand_group(std::initializer_list<const char*> texts, int reduced, int centro, const char* lattice) {
  SpaceGroup_Type g;
  for (const char* t : texts) {
    Symmetry_Operator_Type op;
    QZTV_Symmetry::Read_Symop_Text(t, 1, op.Rotation, op.Translation);
    g.Operators.push_back(op);
    g.Operator_Texts.push_back(t);
  }
  // The texts have to list the whole group, since the multiplicity is simply their count: the
  // identity and the inversion give 2, with a reduced count of 1. Fields not set here keep their
  // defaults.
  g.Multiplicity = int(g.Operators.size());
  g.Reduced_Count = reduced;
  g.Centro_Code = centro;
  g.Lattice_Letter = lattice;
  return g;
}

Atom_Set_Type one_atom(const char* label, Vec3 x, float occ = 1.0f) {
  Atom_Set_Type list;
  Allocate_Atom_List(1, list);
  list.Atom[0].Label = label;
  list.Atom[0].Chem_Symbol = "Fe";
  list.Atom[0].X = x;
  list.Atom[0].Occ = occ;
  // A value no expansion would produce, so that a test can tell a multiplicity carried over from
  // the input from one set by the call.
  list.Atom[0].Mult = 7;
  return list;
}

}  // namespace

// The same result object serves all three calls, so the counts 0, 1 and 2 also show that each call
// replaces the earlier contents instead of adding to them.
TEST(ExpandAtoms, InactiveAtomsAndSpecialPositions) {
  const SpaceGroup_Type p1bar = hand_group({"x,y,z", "-x,-y,-z"}, 1, 2, "P");
  Atom_Set_Type list = one_atom("Fe1", {0, 0, 0}, 0.5f);
  Atom_Set_Type result;
  list.Atom[0].Active = false;
  Expand_Atoms_In_Cell(p1bar, list, result, false);
  EXPECT_EQ(result.N_Atoms, 0);
  // The inversion maps the origin onto itself: one atom carrying both occupancies.
  list.Atom[0].Active = true;
  Expand_Atoms_In_Cell(p1bar, list, result, false);
  ASSERT_EQ(result.N_Atoms, 1);
  // 0.5 from the identity plus 0.5 from the inversion; both are exact in binary, so plain equality
  // holds.
  EXPECT_EQ(result.Atom[0].Occ, 1.0f);
  // The first copy keeps the bare label, without a number.
  EXPECT_EQ(result.Atom[0].Label, "Fe1");
  // Coordinates come back reduced into the cell.
  list.Atom[0].X = {-0.25f, 1.5f, 0.125f};
  Expand_Atoms_In_Cell(p1bar, list, result, true);
  ASSERT_EQ(result.N_Atoms, 2);
  // -0.25 becomes 0.75 and 1.5 becomes 0.5. The inverted atom (0.25, -1.5, -0.125) becomes (0.25,
  // 0.5, 0.875). All are binary fractions, so the comparison can be exact.
  EXPECT_EQ(result.Atom[0].X, (Vec3{0.75f, 0.5f, 0.125f}));
  EXPECT_EQ(result.Atom[1].X, (Vec3{0.25f, 0.5f, 0.875f}));
}

// The point lies on none of the mirrors, so the eight operators give eight separate copies.
TEST(ExpandAtoms, GeneralPositionLabels) {
  const SpaceGroup_Type pmmm = make_group("P m m m");
  ASSERT_EQ(pmmm.Multiplicity, 8);
  Atom_Set_Type result;
  Expand_Atoms_In_Cell(pmmm, one_atom("O1", {0.1f, 0.2f, 0.3f}), result, true);
  ASSERT_EQ(result.N_Atoms, 8);
  EXPECT_EQ(result.Atom[0].Label, "O1");
  // The first copy is the input atom with its multiplicity of 7; the others are set to 1.
  EXPECT_EQ(result.Atom[0].Mult, 7);
  for (int i = 1; i < 8; ++i) {
    // Numbering starts at 2, because the first copy is the unnumbered one: index 1 is "O1_2".
    EXPECT_EQ(result.Atom[std::size_t(i)].Label, "O1_" + std::to_string(i + 1));
    EXPECT_EQ(result.Atom[std::size_t(i)].Mult, 1);
    EXPECT_TRUE(result.Atom[std::size_t(i)].Active);
  }
}

// The number of copies is the Wyckoff multiplicity of the site (tabulated for F m -3 m).
TEST(ExpandAtoms, CountsWyckoffMultiplicities) {
  const SpaceGroup_Type fm3m = make_group("F m -3 m");
  // 48 operators times the 4 lattice points of the F cell.
  ASSERT_EQ(fm3m.Multiplicity, 192);
  // A zero in primitive means that the second expansion is not tried for this site, not that no
  // atoms are expected.
  struct Site {
    Vec3 x;
    int conventional, primitive;
  };
  // The general point has to avoid every mirror. (0.1, 0.2, 0.3) does not, because 0.3 = 1/2 -
  // 0.2, and so it yields 96 copies instead of 192.
  const Site sites[] = {
      {{0, 0, 0}, 4, 1},          {{0.25f, 0.25f, 0.25f}, 8, 0}, {{0, 0.25f, 0.25f}, 24, 0},
      {{0.2f, 0, 0}, 24, 0},     {{0, 0.2f, 0.2f}, 48, 0},      {{0.05f, 0.13f, 0.29f}, 192, 48},
      {{0.1f, 0.2f, 0.3f}, 96, 0},  // on the mirror (x, y, 1/2 - y)
  };
  for (const Site& s : sites) {
    Atom_Set_Type result;
    Expand_Atoms_In_Cell(fm3m, one_atom("M", s.x, 1.0f), result, true);
    EXPECT_EQ(result.N_Atoms, s.conventional) << s.x[0] << " " << s.x[1] << " " << s.x[2];
    // Every operator adds the occupancy to the copy it maps onto.
    float occ = 0;
    for (const auto& a : result.Atom) occ += a.Occ;
    // The sum does not depend on the site: the origin has 4 copies of 48 each, the general point
    // 192 copies of 1. Whole numbers this small add up exactly in a float.
    EXPECT_EQ(occ, 192.0f);
    // The operators of a primitive cell only (in the conventional coordinates).
    if (s.primitive == 0) continue;
    // With the last argument false the centring copies are left out: 192 / 4 = 48 for the general
    // point, and 4 / 4 = 1 for the origin.
    Expand_Atoms_In_Cell(fm3m, one_atom("M", s.x, 1.0f), result, false);
    EXPECT_EQ(result.N_Atoms, s.primitive);
  }
}

TEST(CellAtomTable, FillFromAGroup) {
  const SpaceGroup_Type pm3m = make_group("P m -3 m");
  Atom_Set_Type atoms;
  Allocate_Atom_List(2, atoms);
  atoms.Atom[0].Label = "Fe1";
  atoms.Atom[0].X = {0.1f, 0.2f, 0.3f};
  atoms.Atom[0].Moment = 2.5f;
  atoms.Atom[0].Charge = 3.0f;
  atoms.Atom[1].Label = "O1";
  atoms.Atom[1].X = {0, 0.5f, 0.5f};
  atoms.Atom[1].Active = false;  // the table takes inactive atoms too
  Cell_Atom_Table_Type table;
  Allocate_Cell_Atom_Table(2, pm3m.Multiplicity, 3.0f, table);
  const std::string file = temp_file("atoms_cell_fill.txt");
  ASSERT_EQ(platform::Open_Unit(84, file, new_file_options()), 0);
  Fill_Cell_Atom_Table(84, true, true, pm3m, atoms, table);
  // The unit is closed before the file is read back, so that all its lines are there.
  platform::Close_Unit(84);
  // The general position gives 48 atoms. (0, 1/2, 1/2) is left in place by 16 of the 48 operators,
  // which leaves 48 / 16 = 3.
  EXPECT_EQ(table.N_Atoms, 48 + 3);
  // The call writes the multiplicities back into the input list, so atoms cannot be const here.
  EXPECT_EQ(atoms.Atom[0].Mult, 48);
  EXPECT_EQ(atoms.Atom[1].Mult, 3);
  // Unlike in the expansion, the first copy is numbered too.
  EXPECT_EQ(table.Labels[0], "Fe1_1");
  EXPECT_EQ(table.Labels[1], "Fe1_2");
  EXPECT_EQ(table.Labels[47], "Fe1_48");
  // The atoms follow one another in the table, so the second one starts right after the 48 entries
  // of the first.
  EXPECT_EQ(table.Labels[48], "O1_1");
  EXPECT_EQ(table.Moment[5], 2.5f);
  const auto lines = read_lines(file);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[1], "     LIST OF ATOMS INSIDE THE CONVENTIONAL UNIT CELL ");
  EXPECT_EQ(lines[2], "     =============================================== ");
  EXPECT_EQ(lines[5], " => Equivalent positions of atom: Fe1  ");
  EXPECT_EQ(lines[6], "       Fe1_1     0.10000   0.20000   0.30000   M =  2.500 Q =  3.000");
  EXPECT_EQ(lines.back(), "");
  // Four heading lines, then two lines and the positions for each atom (48 and 3), then the
  // closing blank line: 60 in all.
  EXPECT_EQ(lines.size(), 4u + 2u + 48u + 2u + 3u + 1u);
}

TEST(CellAtomTable, CentringTranslationsAreOnePosition) {
  const SpaceGroup_Type fm3m = make_group("F m -3 m");
  Atom_Set_Type atoms = one_atom("Na1", {0, 0, 0});
  Cell_Atom_Table_Type table;
  Allocate_Cell_Atom_Table(1, fm3m.Multiplicity, 1.0f, table);
  Fill_Cell_Atom_Table(6, false, true, fm3m, atoms, table);
  // The expansion finds four atoms for this site in the conventional cell; the table counts points
  // that differ by a centring translation once.
  EXPECT_EQ(table.N_Atoms, 1);
  EXPECT_EQ(atoms.Atom[0].Mult, 1);
  // A table too small for the cell grows instead of being written past its end.
  Cell_Atom_Table_Type small;
  // Room for a single position, while the general point needs 192 / 4 = 48.
  Allocate_Cell_Atom_Table(1, 1, 1.0f, small);
  Atom_Set_Type general = one_atom("X", {0.05f, 0.13f, 0.29f});
  Fill_Cell_Atom_Table(6, false, false, fm3m, general, small);
  EXPECT_EQ(small.N_Atoms, 48);
  // Only a lower bound is checked, since the table may grow beyond what it needs; N_Atoms gives
  // the number in use.
  EXPECT_GE(small.Labels.size(), 48u);
  EXPECT_EQ(small.Labels[47], "X_48");
}

TEST(EquivalentPositions, ListAndTolerance) {
  const SpaceGroup_Type p1bar = hand_group({"x,y,z", "-x,-y,-z"}, 1, 2, "P");
  Atom_Set_Type atoms;
  Allocate_Atom_List(2, atoms);
  atoms.Atom[0].Label = "Cu1";
  atoms.Atom[0].Chem_Symbol = "Cu";
  atoms.Atom[0].X = {0.0005f, 0, 0};  // its image 0.9995 is 0.999 away: distinct
  atoms.Atom[1].Label = "O1";
  atoms.Atom[1].X = {0.5f, 0.5f, 0.0005f};
  // Deliberately longer than the atom list: the call has to bring it to one entry per atom.
  std::vector<Equiv_Positions_Type> result(5);
  const std::string file = temp_file("atoms_cell_equiv.txt");
  ASSERT_EQ(platform::Open_Unit(85, file, new_file_options()), 0);
  Atom_Equivalent_Positions(p1bar, make_cell(4, 4, 4, 90, 90, 90), atoms, result, 85);
  platform::Close_Unit(85);
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0].N_Positions, 2);
  EXPECT_EQ(result[0].Chem_Symbol, "Cu");
  EXPECT_EQ(result[0].Labels, (std::vector<std::string>{"Cu1_1", "Cu1_2"}));
  EXPECT_NEAR(result[0].Positions[1][0], 0.9995f, 1e-6f);
  // x and y of 1/2 map onto themselves, so only z, 0.0005 against 0.9995, keeps the two positions
  // apart.
  EXPECT_EQ(result[1].N_Positions, 2);
  const auto lines = read_lines(file);
  // Four heading lines, three lines for each of the two atoms, two positions for each, and a
  // closing line make 15.
  ASSERT_EQ(lines.size(), 4u + 3u * 2u + 2u * 2u + 1u);
  EXPECT_EQ(lines[5], " => Equivalent positions of atom: Cu1" + std::string(17, ' '));
  EXPECT_EQ(lines[6], "                                    x         y         z          Xc        Yc        Zc");
  EXPECT_EQ(lines[7].substr(0, 29), std::string(7, ' ') + "Cu1_1" + std::string(17, ' '));
  EXPECT_EQ(lines[8].substr(0, 12), std::string(7, ' ') + "Cu1_2");
  EXPECT_EQ(lines[8].substr(29, 30), "   0.99950   0.00000   0.00000");
  // The Cartesian x: 0.9995 times the 4 angstrom edge.
  EXPECT_EQ(lines[8].substr(61, 10), "   3.99800");
}

TEST(MergePeaks, WithAndWithoutAtoms) {
  const SpaceGroup_Type p1bar = make_group("P -1");
  ASSERT_EQ(p1bar.Multiplicity, 2);
  const auto cell = make_cell(5, 5, 5, 90, 90, 90);
  // Three fractional coordinates and the peak height, which becomes the occupancy of an atom made
  // from the peak.
  const std::vector<std::array<float, 4>> peaks{{0.1f, 0.1f, 0.1f, 10}, {0.52f, 0.5f, 0.5f, 20}, {0.3f, 0.3f, 0.7f, 5}};
  Atom_Set_Type none, result;
  // With an empty atom list nothing can match, so every peak becomes an atom, in input order.
  Merge_Peaks_With_Atoms(cell, none, 3, peaks, p1bar, result);
  ASSERT_EQ(result.N_Atoms, 3);
  EXPECT_EQ(result.Atom[0].Label, "Pk_1");
  EXPECT_EQ(result.Atom[2].Label, "Pk_3");
  EXPECT_EQ(result.Atom[1].Chem_Symbol, "**");
  EXPECT_EQ(result.Atom[1].Occ, 20.0f);
  EXPECT_EQ(result.Atom[0].Mult, 2);
  EXPECT_EQ(result.Atom[1].Mult, 2);

  // An atom at the centre picks up peak 2 (0.1 angstrom away); the image of peak 1 under the
  // inversion matches the atom at (0.9, 0.9, 0.9).
  Atom_Set_Type atoms;
  Allocate_Atom_List(3, atoms);
  atoms.Atom[0].Label = "Fe1";
  atoms.Atom[0].X = {0.5f, 0.5f, 0.5f};
  atoms.Atom[1].Label = "Zn1";
  atoms.Atom[1].X = {0.25f, 0, 0};
  atoms.Atom[2].Label = "O1";
  atoms.Atom[2].X = {-0.1f, -0.1f, -0.1f};
  Merge_Peaks_With_Atoms(cell, atoms, 3, peaks, p1bar, result);
  // The three atoms plus peak 3, the only one without an atom nearby.
  ASSERT_EQ(result.N_Atoms, 4);
  EXPECT_EQ(result.Atom[0].Label, "Fe1");
  // For a matched atom the chemical symbol holds the number of its peak, right-aligned in two
  // characters.
  EXPECT_EQ(result.Atom[0].Chem_Symbol, " 2");
  EXPECT_EQ(result.Atom[1].Label, "O1");
  EXPECT_EQ(result.Atom[1].Chem_Symbol, " 1");
  // No peak lies near Zn1, so it moves behind the matched atoms, which keep their input order (Fe1
  // before O1, although O1 has peak 1).
  EXPECT_EQ(result.Atom[2].Label, "Zn1");
  EXPECT_EQ(result.Atom[3].Label, "Pk_4");  // numbered by its place in the result
  EXPECT_EQ(result.Atom[3].Occ, 5.0f);
}

TEST(TensorConstraints, GeneralAndCubicSites) {
  const SpaceGroup_Type pm3m = make_group("P m -3 m");
  // Order 1: no constraint; new codes only where a multiplier asks for refinement.
  Tensor6 v{1, 2, 3, 4, 5, 6}, m{1, 0, 1, 0.005f, -1, 0};
  std::array<int, 6> codes{0, 0, 7, 0, 0, 0};
  int counter = 10;
  const std::array<int, 1> identity{1};
  Tensor_Site_Constraints({0.1f, 0.2f, 0.3f}, v, pm3m, counter, codes, m, 1, identity);
  EXPECT_EQ(counter, 12);
  // Numbers continue from 10. The first component gets 11 and the fifth 12, as a multiplier of -1
  // asks for refinement too. The third keeps its 7, and 0.005 is too small to count as a request.
  EXPECT_EQ(codes, (std::array<int, 6>{11, 0, 7, 0, 12, 0}));
  EXPECT_EQ(v, (Tensor6{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m, (Tensor6{1, 1, 1, 1, 1, 1}));
  // Components that hold codes get no new ones.
  codes = {1, 2, 3, 4, 5, 6};
  Tensor_Site_Constraints({0.1f, 0.2f, 0.3f}, v, pm3m, counter, codes, m, 1, identity);
  // The multipliers are all 1 after the first call and would ask for codes; the ones already
  // present keep the counter where it was.
  EXPECT_EQ(counter, 12);
  EXPECT_EQ(codes, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));

  // The origin of P m -3 m is fixed by all 48 operators.
  std::vector<int> all(48);
  // Operators are numbered from 1, so the list runs from 1 to 48.
  std::iota(all.begin(), all.end(), 1);
  v = {1, 2, 3, 4, 5, 6};
  m = {1, 1, 1, 1, 1, 1};
  codes = {};
  counter = 0;
  const std::string file = temp_file("atoms_cell_tensor.txt");
  ASSERT_EQ(platform::Open_Unit(86, file, new_file_options()), 0);
  Tensor_Site_Constraints({0, 0, 0}, v, pm3m, counter, codes, m, 48, all, 86);
  platform::Close_Unit(86);
  // The diagonal takes the value of t11, not the mean of 1, 2 and 3.
  EXPECT_EQ(v, (Tensor6{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(codes, (std::array<int, 6>{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(m, (Tensor6{1, 1, 1, 0, 0, 0}));
  const auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "     Codes on TensVal       :      1    1    1    0    0    0");
  // Components tied to one parameter share a letter; a 0 marks one that is fixed.
  EXPECT_EQ(lines[1], "     Codes and multipliers:  aaa000  1.000  1.000  1.000  0.000  0.000  0.000");
  EXPECT_EQ(lines[2], "     Tensor_TOT matrix:  ");
  EXPECT_EQ(lines[3], std::string(26, ' ') + "656.0000      0.0000      0.0000");
}

TEST(TensorConstraints, HexagonalAndThreefoldSites) {
  // The six-fold axis along c of hexagonal axes: t12 = t11 / 2.
  const SpaceGroup_Type six =
      hand_group({"x,y,z", "x-y,x,z", "-y,x-y,z", "-x,-y,z", "-x+y,-x,z", "y,-x+y,z"}, 6, 1, "P");
  const std::array<int, 6> ops{1, 2, 3, 4, 5, 6};
  Tensor6 v{0.04f, 0.03f, 0.05f, 0.01f, 0.002f, 0.003f}, m{1, 1, 1, 1, 1, 1};
  std::array<int, 6> codes{};
  int counter = 0;
  Tensor_Site_Constraints({0, 0, 0}, v, six, counter, codes, m, 6, ops);
  // t22 follows t11, and t12 becomes 0.04 / 2 = 0.02 whatever its input value was.
  EXPECT_EQ(v, (Tensor6{0.04f, 0.04f, 0.05f, 0.02f, 0, 0}));
  EXPECT_EQ(m, (Tensor6{1, 1, 1, 0.5f, 0, 0}));
  // Tied components carry the number of the first one in their set, counted by position: t33 has
  // 3, not 2, and t12 shares the 1 of t11.
  EXPECT_EQ(codes, (std::array<int, 6>{1, 1, 3, 1, 0, 0}));

  // A three-fold axis along [1 1 -1]: t13 = t23 = -t12, multipliers -1, code of 12.
  const SpaceGroup_Type three = hand_group({"x,y,z", "-z,x,-y", "y,-z,-x"}, 3, 1, "P");
  const std::array<int, 3> ops3{1, 2, 3};
  v = {0.04f, 0.03f, 0.05f, 0.01f, 0.002f, 0.003f};
  m = {1, 1, 1, 1, 1, 1};
  codes = {};
  counter = 0;
  Tensor_Site_Constraints({0, 0, 0}, v, three, counter, codes, m, 3, ops3);
  // t12 keeps its 0.01 and leads the off-diagonal terms; the inputs 0.002 and 0.003 are replaced
  // by its negative.
  EXPECT_EQ(v, (Tensor6{0.04f, 0.04f, 0.04f, 0.01f, -0.01f, -0.01f}));
  EXPECT_EQ(m, (Tensor6{1, 1, 1, 1, -1, -1}));
  EXPECT_EQ(codes, (std::array<int, 6>{1, 1, 1, 4, 4, 4}));
}

// No operator list is passed, so the routine has to find the operators that fix the site by
// itself. In P 4 m m none of them changes z, so all eight fix (0, 0, 0.3).
TEST(TensorConstraints, StabiliserFromTheGroup) {
  const SpaceGroup_Type p4mm = make_group("P 4 m m");
  Tensor6 v{0.04f, 0.03f, 0.05f, 0.01f, 0.002f, 0.003f}, m{1, 1, 1, 1, 1, 1};
  std::array<int, 6> codes{};
  int counter = 0;
  // On the four-fold axis: t11 = t22, no off-diagonal terms.
  Tensor_Site_Constraints({0, 0, 0.3f}, v, p4mm, counter, codes, m);
  // The quarter turn exchanges t11 and t22 and reverses the sign of t12, which therefore has to
  // vanish; t33 stays free.
  EXPECT_EQ(v, (Tensor6{0.04f, 0.04f, 0.05f, 0, 0, 0}));
  EXPECT_EQ(codes, (std::array<int, 6>{1, 1, 3, 0, 0, 0}));
}

}  // namespace atoms_cell_test

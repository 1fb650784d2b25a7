// Molecules as atom lists (the coordinate dispatcher and the atom list of a molecular crystal)
// and chemical formulas.  Formula weights are checked against the standard atomic weights
// (H 1.008, D 2.014, C 12.011, O 15.999, Cl 35.45, Fe 55.845), within 0.01 for each formula.
#include "crystal/QZTV_Molecules.h"
#include "scattering/QZTV_Element_Tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace molecules_lists_test {

using namespace QZTV_Molecules;

namespace {

// The rotation type is P and no angles are set here, so only the centre and the cell act on the
// coordinates. In the cube of edge 10, a Cartesian (0, 2, 0) becomes 0.2 along y plus the centre,
// which is (0.5, 0.7, 0.5). The symbols are either left empty, which makes every atom C, or given
// one per coordinate.
Molecule_Record_Type molecule(const char* type, const std::vector<Vec3>& coords,
                              const std::vector<std::string>& symbols = {}, bool in_crystal = true) {
  Molecule_Record_Type m;
  // The reset sizes the atom arrays and clears the other fields, so it has to come before the
  // assignments below.
  Reset_Molecule(m, int(coords.size()));
  m.Coordinates_Type = type;
  m.In_Crystal = in_crystal;
  m.Rotation_Type = "P";
  m.Centre = {0.5f, 0.5f, 0.5f};
  for (std::size_t k = 0; k < coords.size(); ++k) {
    m.Atom_Coords[k] = coords[k];
    m.Atom_Label[k] = "A" + std::to_string(k + 1);
    m.Atom_Symbol[k] = symbols.empty() ? "C" : symbols[k];
  }
  return m;
}

// Edges of 10 with right angles let the fractional positions be checked by eye: a Cartesian length
// is simply divided by 10.
Cell_Type cube() {
  Cell_Type c;
  QZTV_Cell_Metrics::Set_Cell_Record({10, 10, 10}, {90, 90, 90}, c);
  return c;
}

Atom_Entry_Type free_atom(const char* label, const char* chem) {
  Atom_Entry_Type a;
  a.Label = label;
  a.Chem_Symbol = chem;
  a.X = {0.25f, 0.25f, 0.25f};
  return a;
}

void expect_near(const Vec3& got, const Vec3& want, float tol, const std::string& what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

}  // namespace

TEST(MoleculesAtomList, DispatcherCases) {
  const Cell_Type c = cube();
  const Molecule_Record_Type cart = molecule("C", {{1, 0, 0}, {0, 2, 0}});
  // The cell is a pointer so that a row can pass none. The position atom2 is compared in the
  // successful rows only; failing rows leave it at {}.
  struct Case {
    const char* name;
    Molecule_Record_Type m;
    std::optional<std::string_view> target;
    const Cell_Type* cell;
    const char* message;   // empty: success
    Vec3 atom2;
  };
  // The target is judged by its first letter after leading blanks, and only upper case counts:
  // "Cartesian" and "  C" pass while "  z" is refused. In the Z-matrix row the two atoms are
  // complained about, not the absent cell, so a cell is not demanded before that conversion
  // starts.
  const std::vector<Case> cases{
      {"default target is fractional", cart, std::nullopt, &c, "", {0.5f, 0.7f, 0.5f}},
      {"a word names its letter", molecule("F", {{0.6f, 0.5f, 0.5f}, {0.5f, 0.7f, 0.5f}}), "Cartesian", &c, "",
       {0, 2, 0}},
      {"already in the form: no cell needed", cart, "  C", nullptr, "", {0, 2, 0}},
      {"missing cell", cart, std::nullopt, nullptr, "You need the Cell_Type on this routine", {}},
      {"Z-matrix from Cartesian hands the absent cell on", molecule("C", {{0, 0, 0}, {2, 0, 0}}), "Z", nullptr,
       "Error in Cartesian_to_Zmatrix: You need at least three atoms", {}},
      {"lower-case target", cart, "  z", &c,
       "Error in Convert_Molecule_Coordinates: unknown coordinates type asked for: \"z\"", {}},
      {"lower-case molecule", molecule("c", {{1, 0, 0}, {0, 2, 0}}), "F", &c,
       "Error in Convert_Molecule_Coordinates: unknown coordinates type of the molecule: \"c\"", {}},
      {"blank target", cart, "   ", &c, "Error in Convert_Molecule_Coordinates: unknown coordinates type asked for: \" \"",
       {}},
      {"not in the crystal", molecule("C", {{1, 0, 0}, {0, 2, 0}}, {}, false), "F", &c,
       "Error in Cartesian_to_Fractional: the input molecule haven't crystal information", {}},
  };
  for (const Case& k : cases) {
    // The error state is global and outlives a call, so it is cleared first; a failure from the
    // previous row would otherwise show up in this one.
    Init_Err_Molecules();
    Atom_Set_Type list;
    // The list starts with 7 atoms on purpose: a success has to shrink it to 2, and a failure has
    // to empty it rather than leave old records behind.
    Allocate_Atom_List(7, list);
    Convert_Molecule_Coordinates(k.m, list, k.target, k.cell);
    if (*k.message == 0) {
      EXPECT_FALSE(Molecules_Error_Flag) << k.name << ": " << Molecules_Error_Message;
      ASSERT_EQ(list.N_Atoms, 2) << k.name;
      ASSERT_EQ(list.Atom.size(), 2u) << k.name;
      expect_near(list.Atom[1].X, k.atom2, 1e-6f, k.name);
    } else {
      EXPECT_TRUE(Molecules_Error_Flag) << k.name;
      EXPECT_EQ(Molecules_Error_Message, k.message) << k.name;
      EXPECT_EQ(list.N_Atoms, 0) << k.name;
      EXPECT_TRUE(list.Atom.empty()) << k.name;
    }
  }
  // No atoms: an empty list and no failure, whatever the target.
  Init_Err_Molecules();
  Atom_Set_Type list;
  // The letter q is no known form and no cell is given, yet nothing fails, because a molecule
  // without atoms is settled before either is looked at.
  Convert_Molecule_Coordinates(molecule("C", {}), list, "q");
  EXPECT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(list.N_Atoms, 0);
}

// The molecule is already fractional and that is the default target, so no cell is passed and the
// coordinates arrive unchanged. What is tested is how the parallel atom arrays are gathered into
// one record per atom.
TEST(MoleculesAtomList, AtomRecords) {
  Molecule_Record_Type m = molecule("F", {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}}, {"FE2+", "O2-"});
  m.Atom_Z = {26, 0};
  m.Atom_Coords_Mult[1] = {11, 21, 31};
  m.Atom_Coords_Code[1] = {1, 2, 3};
  m.Atom_Occ[1] = 0.5f;
  m.Atom_Occ_Mult[1] = 41;
  m.Atom_Occ_Code[1] = 4;
  m.Atom_Biso[1] = 1.25f;
  m.Atom_Biso_Mult[1] = 51;
  m.Atom_Biso_Code[1] = 5;
  Atom_Set_Type list;
  Init_Err_Molecules();
  Convert_Molecule_Coordinates(m, list);
  ASSERT_EQ(list.N_Atoms, 2);
  Atom_Entry_Type want;
  want.Label = "A2";
  // The scattering symbol keeps the charge, while the chemical symbol is cut to the element and
  // put in normal case: O2- gives O, and FE2+ gives Fe.
  want.Scatt_Symbol = "O2-";
  want.Chem_Symbol = "O";
  want.Mult = 1;
  want.X = {0.4f, 0.5f, 0.6f};
  want.X_Mult = {11, 21, 31};
  want.X_Code = {1, 2, 3};
  want.Occ = 0.5f;
  want.Occ_Mult = 41;
  want.Occ_Code = 4;
  want.Biso = 1.25f;
  want.Biso_Mult = 51;
  want.Biso_Code = 5;
  // Comparing whole records also checks the fields not set in the expected one: they must still
  // hold their defaults.
  EXPECT_EQ(list.Atom[1], want);
  EXPECT_EQ(list.Atom[0].Chem_Symbol, "Fe");
  EXPECT_EQ(list.Atom[0].Z, 26);
}

// Free atoms come first in the list, then the placed molecules in their order. Indices 0 and 1 are
// the free atoms, 2 to 4 the first molecule, and 5 the third one, since the second is not in the
// crystal.
TEST(MoleculesAtomList, MolecularCrystal) {
  Mol_Crystal_Type x;
  Reset_Mol_Crystal(x, 2, 3);
  x.Cell = cube();
  x.Free_Atoms[0] = free_atom("Fe1", "Fe");
  x.Free_Atoms[1] = free_atom("O1", "O");
  x.Molecules[0] = molecule("C", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  x.Molecules[1] = molecule("C", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}, {}, false);   // not placed
  x.Molecules[2] = molecule("S", {{2, 0, 0}});
  Atom_Set_Type list;
  Init_Err_Molecules();
  Mol_Crystal_To_Atom_List(x, list);
  EXPECT_FALSE(Molecules_Error_Flag);
  ASSERT_EQ(list.N_Atoms, 6);   // 2 free, 3 and 1 placed; the unplaced molecule adds nothing
  ASSERT_EQ(list.Atom.size(), 6u);
  EXPECT_EQ(list.Atom[1], x.Free_Atoms[1]);
  expect_near(list.Atom[2].X, {0.6f, 0.5f, 0.5f}, 1e-6f, "molecule A atom 1");
  expect_near(list.Atom[4].X, {0.5f, 0.5f, 0.6f}, 1e-6f, "molecule A atom 3");
  // Type S reads (2, 0, 0) as a distance of 2 at zero angles, which points along z: 0.5 + 2/10 =
  // 0.7.
  expect_near(list.Atom[5].X, {0.5f, 0.5f, 0.7f}, 1e-6f, "molecule C atom 1");

  // The first failing molecule ends the walk: the free atoms alone, no default records.
  x.Molecules[0].Coordinates_Type = "x";
  Init_Err_Molecules();
  Mol_Crystal_To_Atom_List(x, list);
  EXPECT_TRUE(Molecules_Error_Flag);
  // The third molecule could still be converted, but it comes after the failing one and is not
  // added either.
  EXPECT_EQ(list.N_Atoms, 2);
  EXPECT_EQ(list.Atom.size(), 2u);

  Mol_Crystal_Type empty;
  Init_Err_Molecules();
  Mol_Crystal_To_Atom_List(empty, list);
  EXPECT_EQ(list.N_Atoms, 0);
  EXPECT_FALSE(Molecules_Error_Flag);
}

// Elements follow the order of the table, not of the atoms, and a count of 1 is written out. D is
// counted apart from H, case does not matter, and an unknown symbol such as XX adds neither text
// nor weight. For C6H12O6 the weight is 12.096 + 72.066 + 95.994 = 180.156.
TEST(MoleculesFormula, FormulasAndWeights) {
  struct Case {
    std::vector<std::string> symbols;
    const char* formula;
    double weight;
  };
  const std::vector<Case> cases{
      {{"C", "H", "H", "H", "H"}, "H4C1", 4 * 1.008 + 12.011},
      {{"C", "C", "C", "C", "C", "C", "O", "O", "O", "O", "O", "O", "H", "H", "H", "H", "H", "H", "H", "H", "H", "H",
        "H", "H"},
       "H12C6O6", 12 * 1.008 + 6 * 12.011 + 6 * 15.999},
      {{"D", "O", "H", "H"}, "H2O1D1", 2 * 1.008 + 15.999 + 2.014},
      {{"fe", "Fe", "FE"}, "Fe3", 3 * 55.845},
      {{"XX"}, "", 0},
  };
  for (const Case& k : cases) {
    Atom_Set_Type list;
    Allocate_Atom_List(int(k.symbols.size()), list);
    for (std::size_t i = 0; i < k.symbols.size(); ++i) list.Atom[i].Chem_Symbol = k.symbols[i];
    std::string formula = "old";
    // An empty string receives the whole formula, but one with characters keeps its length.
    // Without this line, "old" would cut H12C6O6 to three characters.
    formula.clear();
    // A negative start shows that the weight is really written, also in the row where it must come
    // out as 0.
    float weight = -1;
    Formula_Of_Atom_List(list, formula, &weight);
    EXPECT_EQ(formula, k.formula);
    EXPECT_NEAR(weight, k.weight, 0.01) << k.formula;
    EXPECT_TRUE(QZTV_Element_Tables::Element_Table.empty());   // released after the call

    // The same atoms as a molecule, and as a crystal of that molecule alone.
    Molecule_Record_Type m = molecule("C", std::vector<Vec3>(k.symbols.size()), k.symbols);
    formula.clear();
    Formula_Of_Molecule(m, formula, &weight);
    EXPECT_EQ(formula, k.formula);
    Mol_Crystal_Type x;
    // The crystal gets no cell: formulas depend on the atom types alone, not on positions.
    Reset_Mol_Crystal(x, 0, 1);
    x.Molecules[0] = m;
    formula.clear();
    Formula_Of_Mol_Crystal(x, formula, &weight);
    EXPECT_EQ(formula, k.formula);
    EXPECT_NEAR(weight, k.weight, 0.01) << k.formula;
  }

  // A formula of fixed length keeps its first characters.
  Atom_Set_Type list;
  Allocate_Atom_List(3, list);
  list.Atom[0].Chem_Symbol = list.Atom[1].Chem_Symbol = "H";
  list.Atom[2].Chem_Symbol = "C";
  std::string four(4, ' ');
  Formula_Of_Atom_List(list, four);
  EXPECT_EQ(four, "H2C1");
  Allocate_Atom_List(24, list);
  for (int i = 0; i < 24; ++i) list.Atom[std::size_t(i)].Chem_Symbol = i < 12 ? "H" : (i < 18 ? "C" : "O");
  four.assign(4, ' ');
  Formula_Of_Atom_List(list, four);
  // The full text is H12C6O6; the cut falls after four characters, even between an element and its
  // count.
  EXPECT_EQ(four, "H12C");

  // No atoms: blank, weight 0, and the table left as it was.
  QZTV_Element_Tables::Load_Element_Table();
  Atom_Set_Type none;
  float weight = 5;
  std::string formula;
  Formula_Of_Atom_List(none, formula, &weight);
  EXPECT_EQ(formula, "");
  EXPECT_EQ(weight, 0.0f);
  // With no atoms the function returns without releasing the table, unlike the calls above. The
  // test loaded it, so the test frees it to leave the shared table empty for others.
  EXPECT_FALSE(QZTV_Element_Tables::Element_Table.empty());
  QZTV_Element_Tables::Free_Element_Table();
}

TEST(MoleculesFormula, IonTypesCountAsTheirElements) {
  // Ion and numbered types: a molecule's atoms are keyed by their element, in a crystal too.
  const std::vector<std::string> types{"Fe3+", "O2-", "Cl1"};
  Molecule_Record_Type m = molecule("C", std::vector<Vec3>(3), types);
  std::string formula;
  float weight = 0;
  Formula_Of_Molecule(m, formula, &weight);
  EXPECT_EQ(formula, "O1Cl1Fe1");
  EXPECT_NEAR(weight, 15.999 + 35.45 + 55.845, 0.01);
  Mol_Crystal_Type x;
  Reset_Mol_Crystal(x, 1, 1);
  x.Free_Atoms[0] = free_atom("Fe2", "Fe");
  x.Molecules[0] = m;
  formula.clear();
  Formula_Of_Mol_Crystal(x, formula, &weight);
  // The free Fe atom and the Fe3+ of the molecule fall under one element, giving Fe2 and a weight
  // of 15.999 + 35.45 + 111.69 = 163.139.
  EXPECT_EQ(formula, "O1Cl1Fe2");
  EXPECT_NEAR(weight, 15.999 + 35.45 + 2 * 55.845, 0.01);
}

}  // namespace molecules_lists_test

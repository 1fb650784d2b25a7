// Magnetic CIF files of both generations of item names read whole: the completed group against the
// independent database's operators for its BNS number and against the table group of that number,
// atom multiplicities against the Wyckoff multiplicities of the International Tables, moments as
// written.
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"
#include "magnetic/tests/mcif_support.h"
#include "scattering/QZTV_Element_Tables.h"

#include <gtest/gtest.h>

namespace magnetic_cif_read_test {

using namespace QZTV_Magnetic_Symmetry;

namespace {

// What one atom must look like after reading. The label and scattering symbol are compared as
// text, so an atom type written as "." is expected back as ".".
struct Expected_Atom {
  const char* label;
  const char* scattering;
  int multiplicity;
  // Site occupancy x site multiplicity / general multiplicity. Mn1 on a full site gives 2/16 =
  // 0.125; the half-occupied Ce1 gives 0.5 x 4/8 = 0.25.
  float occupancy;       // per general position
  // The three components that Real_Part(atom, 1) returns; an atom without a moment keeps zeros.
  Vec3 moment;
};

struct Fixture_Case {
  const char* file;
  // Used twice: it must equal the number read from the file, and it selects the reference
  // checksum.
  const char* bns;
  // Builds the table group. It is kept apart from the symbol in the file, which may be spelled
  // differently: the MnF2 file gives P42'/mnm' for P4_2'/mnm'.
  const char* symbol;  // BNS symbol of the table
  // Counts every operator, with centring and anti-translations included. The C_c2/m row has 4
  // operators for each of its 2 + 2 translations, which makes 16.
  int multiplicity;
  int lattice_points;
  int anti_translations;
  // 4 where the group has anti-translations, 3 where time inversion occurs only together with a
  // rotation or reflection.
  int group_type;
  std::vector<Expected_Atom> atoms;
};

const Fixture_Case Cases[] = {
    {"mnf2_underscore.mcif", "136.499", "P4_2'/mnm'", 16, 1, 0, 3,
     {{"Mn1", "Mn2+", 2, 2.0f / 16.0f, {0.0f, 0.0f, 4.6f}}, {"F1", "F", 4, 4.0f / 16.0f, {}}}},
    {"c2m_dotted.mcif", "12.62", "C2'/m'", 8, 2, 0, 3,
     {{"Co1", "Co2+", 2, 2.0f / 8.0f, {1.5f, 0.0f, -2.25f}},
      {"Ce1", "Ce3+", 4, 0.5f * 4.0f / 8.0f, {0.8f, 0.0f, 0.4f}},
      {"O1", ".", 8, 1.0f, {}}}},
    {"ccm_dotted.mcif", "12.63", "C_c2/m", 16, 2, 2, 4,
     {{"Fe1", "Fe3+", 8, 0.5f, {0.0f, 3.9f, 0.0f}}, {"Fe2", "Fe3+", 8, 0.5f, {1.2f, 0.0f, -0.5f}}}},
};

}  // namespace

TEST(MagneticCIFRead, FixturesGiveTheTableGroupTheirAtomsAndMoments) {
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.file);
    const auto [cell, g, atoms] = mcif_test::Read(mcif_test::Fixture(c.file));
    // A failed read leaves nothing worth comparing, so the test stops here and shows the reader's
    // own message.
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
    EXPECT_EQ(g.BNS_Number_Text, c.bns);
    EXPECT_EQ(g.General_Multiplicity, c.multiplicity);
    EXPECT_EQ(g.Lattice_Point_Count, c.lattice_points);
    EXPECT_EQ(g.Anti_Translation_Count, c.anti_translations);
    EXPECT_EQ(g.Group_Type, c.group_type);
    EXPECT_EQ(g.Operator_Texts[0], "x,y,z");
    EXPECT_EQ(g.Moment_Operator_Texts[0], "mx,my,mz");

    // The group is checked against two sources that do not depend on the file's operator list: the
    // table group built from the symbol, and the checksum stored under the BNS number.
    Magnetic_Space_Group_Type table;
    Set_Magnetic_Space_Group(c.symbol, "", table);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
    EXPECT_EQ(mcif_test::Operator_Set(g), mcif_test::Operator_Set(table));
    EXPECT_EQ(mcif_test::Checksum(g), mcif_test::Reference_Checksum(c.bns));

    // Must hold before the loop, which uses the same index for the atoms read and the atoms
    // expected. The expected list therefore follows the order of the file.
    ASSERT_EQ(atoms.N_Atoms, int(c.atoms.size()));
    for (std::size_t i = 0; i < c.atoms.size(); ++i) {
      const auto& a = atoms.Atom[i];
      const auto& e = c.atoms[i];
      SCOPED_TRACE(e.label);
      EXPECT_EQ(a.Label, e.label);
      EXPECT_EQ(a.Scatt_Symbol, e.scattering);
      EXPECT_EQ(a.Mult, e.multiplicity);
      EXPECT_FLOAT_EQ(a.Occ, e.occupancy);
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(Real_Part(a, 1)[k], e.moment[k]);
    }
  }
}

// Covers the fields that the comparison of groups and atoms above does not look at, for the
// underscore spelling of the item names.
TEST(MagneticCIFRead, OlderNamesGiveCellSettingAndLabels) {
  const auto [cell, g, atoms] = mcif_test::Read(mcif_test::Fixture("mnf2_underscore.mcif"));
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  EXPECT_TRUE(g.Magnetic_Cell_Given);
  EXPECT_FLOAT_EQ(cell.Cell_Lengths[0], 4.8734f);
  EXPECT_FLOAT_EQ(cell.Length_Sigmas[0], 0.0002f);
  EXPECT_FLOAT_EQ(cell.Length_Sigmas[2], 0.0003f);
  EXPECT_FLOAT_EQ(cell.Cell_Angles[2], 90.0f);
  EXPECT_TRUE(g.Is_Standard_Setting);  // an unquoted yes
  EXPECT_EQ(g.Parent_Group_Symbol, "P 42/m n m");
  EXPECT_EQ(g.Parent_Group_Number, 136);
  EXPECT_EQ(g.BNS_Symbol_Text, "P42'/mnm'");
  EXPECT_EQ(g.OG_Number_Text, "136.5.1156");
  EXPECT_EQ(g.Point_Group_Symbol, "4'/mmm'");
  EXPECT_EQ(g.Transform_From_Parent, "a,b,c;0,0,0");
  EXPECT_EQ(g.Centre_Code, 2);
  EXPECT_EQ(g.Centrosymmetry_Text, "Centric (-1 at origin)");
  // With the centre at the origin only half of the operators are kept in the reduced set: 8 x 2 =
  // 16, the multiplicity expected for this file.
  EXPECT_EQ(g.Reduced_Operator_Count, 8);
  ASSERT_EQ(g.Propagation_Vector_Count, 1);
  EXPECT_EQ(g.Propagation_Vector_Labels[0], "k1");
  EXPECT_EQ(g.Propagation_Vectors[0], (Vec3{0.0f, 0.0f, 0.0f}));
  const auto& mn = atoms.Atom[0];
  EXPECT_EQ(mn.Chem_Symbol, "Mn");
  EXPECT_EQ(mn.Aniso_Kind, "u_ij");
  EXPECT_FLOAT_EQ(mn.Ueq, 0.01f);
  // The file gives U, and B follows as 8 pi^2 U: 78.95683 x 0.01 = 0.7895683. The uncertainty is
  // scaled by the same factor.
  EXPECT_FLOAT_EQ(mn.Biso, 0.7895683f);
  EXPECT_FLOAT_EQ(mn.Biso_Sigma, 78.95683f * 0.0005f);
  // Not the length of the moment, whose z component is 4.6. F1, which has no moment, holds 0 in
  // this field.
  EXPECT_FLOAT_EQ(mn.Moment, 99.0f);
  EXPECT_FLOAT_EQ(Real_Sigma(mn, 1)[2], 0.05f);
  EXPECT_FLOAT_EQ(atoms.Atom[1].X_Sigma[0], 0.0002f);
  EXPECT_FLOAT_EQ(atoms.Atom[1].Moment, 0.0f);
  // Form factors: Mn2+ is MMN2 in the <j0> table; F has no magnetic entry.
  EXPECT_EQ(Form_Factor_Index(mn), QZTV_Element_Tables::Magnetic_j0_Row("MMN2"));
  // Index 0 means that no entry was found, as for F below. Without this check the equality above
  // would also pass if both lookups failed.
  EXPECT_GT(Form_Factor_Index(mn), 0);
  EXPECT_EQ(Form_Factor_Index(atoms.Atom[1]), 0);
}

// Covers the loops that the underscore fixture does not check: irreps, moment constraints, and
// atom types that choose the form factor.
TEST(MagneticCIFRead, DottedNamesGiveIrrepsVectorsConstraintsAndTypes) {
  const auto [cell, g, atoms] = mcif_test::Read(mcif_test::Fixture("c2m_dotted.mcif"));
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  EXPECT_FALSE(g.Is_Standard_Setting);
  EXPECT_EQ(g.Parent_Group_Symbol, "C 1 2/m 1");
  EXPECT_EQ(g.Transform_From_Parent, "a,b,c;0,0,0");
  EXPECT_EQ(g.Transform_To_Parent, "a,b,c;0,0,0");
  EXPECT_EQ(g.Transform_To_Standard, "a,b,c;0,0,0");
  EXPECT_FLOAT_EQ(cell.Cell_Angles[1], 105.32f);
  EXPECT_FLOAT_EQ(cell.Angle_Sigmas[1], 0.01f);
  ASSERT_EQ(g.Irrep_Count, 2);
  // Whole vectors are compared, so a surplus entry fails as well as a wrong one.
  EXPECT_EQ(g.Irrep_Ids, (std::vector<std::string>{"mGM2+", "mGM1-"}));
  EXPECT_EQ(g.Irrep_Dimensions, (std::vector<int>{1, 1}));
  EXPECT_EQ(g.Small_Irrep_Dimensions, (std::vector<int>{1, 1}));
  EXPECT_EQ(g.Irrep_Direction_Types, (std::vector<std::string>{"(a)", "(a)"}));
  EXPECT_EQ(g.Irrep_Actions, (std::vector<std::string>{"primary", "secondary"}));
  EXPECT_EQ(g.Irrep_Mode_Counts, (std::vector<int>{2, 1}));
  ASSERT_EQ(g.Propagation_Vector_Count, 1);
  EXPECT_EQ(g.Propagation_Vectors[0], (Vec3{0.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(g.Moment_Constraints_Given);
  // The time inversions of the operators were read; their moment parts follow from them.
  EXPECT_EQ(g.Centre_Code, 2);
  const auto& co = atoms.Atom[0];
  // Info is the label followed by the constraint as the file writes it: blanks stay blanks here
  // and commas stay commas for Ce1.
  EXPECT_EQ(co.Info, "Co1 mx 0 mz");
  EXPECT_EQ(atoms.Atom[1].Info, "Ce1 mx,0,mz");
  EXPECT_FLOAT_EQ(co.Biso, 0.55f);
  EXPECT_FLOAT_EQ(co.Biso_Sigma, 0.03f);
  // The reverse of the MnF2 file: here B is given and U follows as 0.55 / 78.95683, about 0.00697.
  EXPECT_FLOAT_EQ(co.Ueq, 0.55f / 78.95683f);
  EXPECT_EQ(co.Wyckoff_Letter, "a");
  EXPECT_EQ(atoms.Atom[2].Wyckoff_Letter, "j");
  EXPECT_EQ(atoms.Atom[2].Chem_Symbol, "O");
  EXPECT_FLOAT_EQ(atoms.Atom[2].Moment, 0.0f);  // its atom type says "."
  EXPECT_FLOAT_EQ(Real_Sigma(co, 1)[2], 0.03f);
  // The row name is not simply the ion's name: Co2+ is found under a leading M, Ce3+ under a
  // leading J.
  EXPECT_EQ(Form_Factor_Index(co), QZTV_Element_Tables::Magnetic_j0_Row("MCO2"));
  EXPECT_EQ(Form_Factor_Index(atoms.Atom[1]), QZTV_Element_Tables::Magnetic_j0_Row("JCE3"));
  EXPECT_GT(Form_Factor_Index(atoms.Atom[1]), 0);
}

}  // namespace magnetic_cif_read_test

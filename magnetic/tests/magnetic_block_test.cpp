// The "mag_structure" block of a KXQ file: two small files (a model by magnetic operators with
// k = (1/2,0,0), a model by irreducible representations), the keyword rules, the edge cases of the
// grammar, every message of a malformed line, and the limits of the records.
#include "magnetic/tests/model_support.h"

#include "magnetic/QZTV_Magnetic_Atom_Data.h"

#include <gtest/gtest.h>

namespace magnetic_block_test {

using namespace QZTV_Magnetic_Symmetry;
using namespace model_test;

namespace {

// The lines of a block: line 1 "mag_structure", then the body, then "end_mag".
std::vector<std::string> block(std::vector<std::string> body) {
  body.insert(body.begin(), "mag_structure");
  // With an empty body two lines remain, which is why the tests on empty blocks name "lines: 1-2".
  body.emplace_back("end_mag");
  return body;
}

// A span has no equality operator, so the three floats are copied into a Vec3 that EXPECT_EQ can
// compare.
Vec3 vec(std::span<const float, 3> v) { return {v[0], v[1], v[2]}; }

// The message is global state that the next failing read replaces; the copy keeps what the last
// Read_Block left.
std::string message() { return Magnetic_Symmetry_Error_Message; }

}  // namespace

TEST(MagneticBlock, ModelByMagneticOperatorsFromFile) {
  const auto lines = Fixture("mag_operators.kxq");
  // The source name is global too and goes into the error messages, as the two.kxq case at the end
  // shows. It is set here so that a name left by other code cannot alter this test.
  QZTV_Structure_Files::Structure_Files_Source = "";
  const Block b = Read_Block(lines);
  // An ASSERT, not an EXPECT: the lines below index into lists that a failed read may leave short.
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
  // Both numbers count from 1 and include the marker lines: first is the line of "mag_structure",
  // last the line of "end_mag".
  EXPECT_EQ(b.first, 7);
  EXPECT_EQ(b.last, 18);

  const Magnetic_Model_Type& m = b.model;
  EXPECT_EQ(m.Model_Name, "af k half");   // quoted, and in lower case like every prepared line
  EXPECT_EQ(m.Coefficient_Frame, "Crystal_Frame");
  EXPECT_EQ(m.Lattice_Letter, "P");
  EXPECT_EQ(m.Crystal_Centre_Code, 2);
  EXPECT_EQ(m.Magnetic_Centre_Code, 1);
  EXPECT_EQ(m.Propagation_Vector_Count, 1);
  EXPECT_EQ(m.Propagation_Vectors[0], (Vec3{0.5f, 0.0f, 0.0f}));
  EXPECT_EQ(m.Irrep_Count, 0);
  EXPECT_EQ(m.Moment_Matrix_Count, 1);
  EXPECT_EQ(m.Reduced_Operator_Count, 2);
  EXPECT_EQ(m.Lattice_Point_Count, 1);
  EXPECT_EQ(m.General_Multiplicity, 4);

  // The operators given, then their images under the inversion at the origin, whose moment parts
  // are negated with their phases (an anti-centric magnetic structure).
  ASSERT_EQ(m.Operator_Texts.size(), 4u);
  EXPECT_EQ(m.Operator_Texts[0], "x,y,z");
  EXPECT_EQ(m.Operator_Texts[1], "-x,y+1/2,-z");
  // The images follow the given operators in the same order, so the image of operator j stands at
  // j plus the reduced count: 2 belongs to 0, and 3 to 1.
  EXPECT_EQ(m.Operator_Texts[2], "-x,-y,-z");
  EXPECT_EQ(m.Operator_Texts[3], "x,-y+1/2,z");
  EXPECT_EQ(m.Operators[1].Rotation, (Mat3I{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}));
  EXPECT_EQ(m.Operators[1].Translation, (Vec3{0.0f, 0.5f, 0.0f}));
  // Inverting y+1/2 gives -y-1/2, and the translation is brought back into the cell: -0.5 + 1 =
  // 0.5.
  EXPECT_EQ(m.Operators[3].Translation, (Vec3{0.0f, 0.5f, 0.0f}));
  ASSERT_EQ(m.Moment_Operator_Texts.size(), 4u);
  EXPECT_EQ(m.Moment_Operator_Texts[1][0], "u,-v,w, 0.5");
  EXPECT_EQ(m.Moment_Operators[1][0].Rotation, (Mat3I{{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}));
  EXPECT_FLOAT_EQ(m.Moment_Operators[1][0].Phase, 0.5f);
  EXPECT_EQ(m.Moment_Operators[3][0].Rotation, (Mat3I{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}));
  // Unlike a translation, a phase is not brought into the range 0 to 1; the image of 0.5 stays at
  // -0.5.
  EXPECT_FLOAT_EQ(m.Moment_Operators[3][0].Phase, -0.5f);
  // The image has a matrix and a phase but no moment text, so code that prints moment texts must
  // expect empty entries past the given operators.
  EXPECT_TRUE(m.Moment_Operator_Texts[3][0].empty());

  ASSERT_EQ(b.atoms.N_Atoms, 1);
  const auto& a = b.atoms.Atom[0];
  EXPECT_EQ(a.Label, "Fe1");       // the atom line keeps its case
  EXPECT_EQ(a.Scatt_Symbol, "mfe3");
  EXPECT_EQ(Form_Factor_Index(a), 27);  // MFE3 in the <j0> table
  EXPECT_EQ(a.X, (Vec3{0.1f, 0.2f, 0.3f}));
  EXPECT_FLOAT_EQ(a.Biso, 0.5f);
  EXPECT_FLOAT_EQ(a.Occ, 1.0f);
  EXPECT_EQ(Coefficient_Set_Count(a), 1);
  // The accessors count coefficient sets from 1, while the Atom list and the operator lists count
  // from 0.
  EXPECT_EQ(Coefficient_Set_Index(a, 1), 1);
  EXPECT_EQ(vec(Real_Part(a, 1)), (Vec3{1.0f, 2.0f, 3.0f}));
  EXPECT_FALSE(Field_Applied(b.atoms));

  // No domain lines: the one identity domain.
  EXPECT_EQ(b.domains.Domain_Count, 1);
  EXPECT_EQ(b.domains.Domain_Matrices[0], Identity);
  EXPECT_FLOAT_EQ(b.domains.Populations[0][0], 1.0f);
}

TEST(MagneticBlock, ModelByIrreducibleRepresentationsFromFile) {
  const auto lines = Fixture("mag_irreps.kxq");
  // Read_Block prints while it reads these coefficient lines. The output is captured because its
  // exact text is checked at the end of the test.
  testing::internal::CaptureStdout();
  const Block b = Read_Block(lines);
  // Text may still sit in the C stream buffer; it is flushed so that the captured string is
  // complete before it is compared.
  std::fflush(stdout);
  const std::string echoed = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();

  const Magnetic_Model_Type& m = b.model;
  EXPECT_EQ(m.Model_Name, "irrep_model");
  EXPECT_EQ(m.Irrep_Count, 2);
  EXPECT_EQ(m.Basis_Function_Counts[0], 3);
  // A negative count marks complex basis functions: its size is the number of functions, here one,
  // and each "basr" line then needs a "basi" line. A positive count, as for the first
  // representation, takes real parts only.
  EXPECT_EQ(m.Basis_Function_Counts[1], -1);
  EXPECT_EQ(m.Basis_Imaginary_Flags[0][2], 1);
  EXPECT_EQ(m.Basis_Imaginary_Flags[0][0], 0);
  EXPECT_EQ(m.Lattice_Letter, "I");
  EXPECT_EQ(m.Lattice_Point_Count, 2);
  EXPECT_EQ(m.Centring_Vectors[1], (Vec3{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(m.Reduced_Operator_Count, 2);
  EXPECT_EQ(m.General_Multiplicity, 4);
  EXPECT_EQ(m.Moment_Matrix_Count, 0);
  // The moments are described by basis functions here, so there are no "msym" operators, although
  // the space operators are still counted and multiplied by the two lattice points.
  EXPECT_TRUE(m.Moment_Operators.empty());
  // Representation 2, operator 2, function 1: real parts from "basr", imaginary from "basi".
  EXPECT_EQ(m.Basis_Functions[1][1][0][2], std::complex<float>(-1.0f, -0.5f));
  // The first representation has a positive count, so no "basi" line is read for it and the
  // imaginary part stays 0.
  EXPECT_EQ(m.Basis_Functions[0][1][1][1], std::complex<float>(-1.0f, 0.0f));

  ASSERT_EQ(b.atoms.N_Atoms, 2);
  const auto& co1 = b.atoms.Atom[0];
  EXPECT_EQ(Coefficient_Set_Index(co1, 1), 1);
  EXPECT_FLOAT_EQ(Coefficient_Phase(co1, 1), 0.25f);
  EXPECT_FLOAT_EQ(Basis_Coefficients(co1, 1)[2], 1.0f);
  EXPECT_EQ(Form_Factor_Index(co1), 31);
  EXPECT_EQ(Form_Factor_Index(b.atoms.Atom[1]), 31);   // "mco2" found in upper case
  EXPECT_EQ(Coefficient_Set_Index(b.atoms.Atom[1], 1), 2);
  EXPECT_FLOAT_EQ(Basis_Coefficients(b.atoms.Atom[1], 1)[0], 3.0f);

  // The line looked at for a further set of coefficients after a "bfcoef" line is echoed (the
  // last set runs up to the end of the block).
  EXPECT_EQ(echoed, "    19  -> matom   co2  mco2  0.0  0.5  0.0  0.3  0.5\n");
}

TEST(MagneticBlock, EmptyBlockGivesResetModel) {
  // An empty block is valid: the model gets its defaults, not the zero record that is left when no
  // block is found.
  const Block b = Read_Block(block({}));
  EXPECT_FALSE(Magnetic_Symmetry_Error_Flag);
  EXPECT_EQ(b.model.Model_Name, "Unnamed Model");
  EXPECT_EQ(b.model.Coefficient_Frame, "Crystal_Frame");
  EXPECT_EQ(b.model.Lattice_Letter, "P");
  EXPECT_EQ(b.model.Crystal_Centre_Code, 1);
  EXPECT_EQ(b.model.Magnetic_Centre_Code, 1);
  EXPECT_EQ(b.model.Lattice_Point_Count, 1);
  EXPECT_EQ(b.model.Reduced_Operator_Count, 0);
  EXPECT_TRUE(b.model.Operators.empty());
  EXPECT_EQ(b.atoms.N_Atoms, 0);

  // The third argument asks for a Shubnikov group. The same empty block now fails, and the message
  // gives the range of the block because no single line is at fault.
  Read_Block(block({}), nullptr, true);
  EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
  EXPECT_EQ(message(), " Shubnikov Group has not been provided (lines: 1-2)");
}

TEST(MagneticBlock, KeywordsInAnyCaseIndentedWithComments) {
  // The unknown keyword and the blank line must be passed over without an error, and the comment
  // lines must not part a keyword from the data before it.
  const Block b = Read_Block(block({"   MAGMOD  Chain",
                                    "  ! a comment",
                                    "      SYMM x,y,z",
                                    "  MSym  -U,V,-W, 0.25",
                                    "   # another comment",
                                    "\tunknown keyword line",
                                    "",
                                    "  MAtom  Mn1 MMN2 0 0 0 1.0 1.0",
                                    "  SKP 1 1 0 0 5   0 0 0   0.5"}));
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
  EXPECT_EQ(b.model.Model_Name, "chain");
  EXPECT_EQ(b.model.Operator_Texts[0], "x,y,z");
  // The moment text is lowered in case but otherwise kept as written, with its space before the
  // phase.
  EXPECT_EQ(b.model.Moment_Operator_Texts[0][0], "-u,v,-w, 0.25");
  EXPECT_EQ(b.model.Moment_Operators[0][0].Rotation, (Mat3I{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}));
  EXPECT_EQ(b.atoms.Atom[0].Label, "Mn1");
  EXPECT_EQ(Form_Factor_Index(b.atoms.Atom[0]), 20);
  EXPECT_EQ(vec(Real_Part(b.atoms.Atom[0], 1)), (Vec3{0.0f, 0.0f, 5.0f}));
  // An "skp" line holds two indices, three real parts, three imaginary parts and then the phase,
  // so 0.5 is the ninth value.
  EXPECT_FLOAT_EQ(Coefficient_Phase(b.atoms.Atom[0], 1), 0.5f);
}

TEST(MagneticBlock, CentricLatticeHoldsInversionImages) {
  // Both passes read the same operators; the "magcent" line alone decides what happens to the
  // moment parts of the inversion images.
  for (const bool magcent : {false, true}) {
    // The minus sign before the lattice letter marks the centre at the origin, hence centre code 2
    // and letter "I" without the sign.
    std::vector<std::string> body{"lattice -I", "symm x,y,z", "msym u,v,w,0.0", "symm -y,x,z+1/4", "msym -v,u,w,0.25"};
    if (magcent) body.insert(body.begin(), "magcent");
    const Block b = Read_Block(block(body));
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
    const Magnetic_Model_Type& m = b.model;
    EXPECT_EQ(m.Crystal_Centre_Code, 2);
    EXPECT_EQ(m.Lattice_Letter, "I");
    EXPECT_EQ(m.Lattice_Point_Count, 2);
    EXPECT_EQ(m.General_Multiplicity, 8);
    ASSERT_EQ(m.Operators.size(), 4u);
    EXPECT_EQ(m.Operator_Texts[3], "y,-x,-z+3/4");   // -z-1/4 brought into the cell
    EXPECT_EQ(m.Operators[3].Translation, (Vec3{0.0f, 0.0f, 0.75f}));
    // An image keeps the moment part with magcent, and negates it (with the phase) without.
    const Mat3I given{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    // This is the given matrix with each element negated. The first operator could not show the
    // order of the images as well, since its rotation is the identity.
    const Mat3I negated{{{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}};
    EXPECT_EQ(m.Moment_Operators[3][0].Rotation, magcent ? given : negated);
    EXPECT_FLOAT_EQ(m.Moment_Operators[3][0].Phase, magcent ? 0.25f : -0.25f);
  }
}

TEST(MagneticBlock, OnlyTheFirstRunOfPropagationVectorsCounts) {
  // A comment line does not end the run of "kvect" lines, but another keyword does, so the third
  // vector is passed over without an error.
  const Block b = Read_Block(block({"kvect 0.5 0 0", "! between", "kvect 0 0.5 0", "magcent", "kvect 0 0 0.5"}));
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
  EXPECT_EQ(b.model.Propagation_Vector_Count, 2);
  EXPECT_EQ(b.model.Propagation_Vectors[1], (Vec3{0.0f, 0.5f, 0.0f}));
  // The slot after the last counted vector is still zero, which shows that the late line was not
  // stored either. Readers must go by the count.
  EXPECT_EQ(b.model.Propagation_Vectors[2], (Vec3{}));
}

TEST(MagneticBlock, DomainsWithChiralityAndTranslationForm) {
  const Block b = Read_Block(block({"magdom  -u,-v,-w,1 : 0.4 0.6", "magdom  u,-v,w,1 : 0.3 0.7 twin",
                                    "magdomt x,y+1/2,z : 0.5"}));
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
  const Magnetic_Domain_List_Type& d = b.domains;
  EXPECT_EQ(d.Domain_Count, 3);
  EXPECT_EQ(d.Domain_Matrices[0], (Mat3I{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}));
  EXPECT_FLOAT_EQ(d.Populations[0][0], 0.4f);
  EXPECT_FLOAT_EQ(d.Populations[0][1], 0.6f);
  EXPECT_EQ(d.Domain_Labels[0][0], "magdom01");
  EXPECT_EQ(d.Domain_Labels[0][1], "magdom02");
  // Default labels count populations, not lines: the first line uses up 01 and 02, so the second
  // starts at 03 and the single population of the third gets 05.
  EXPECT_EQ(d.Domain_Labels[1][0], "magdom03");
  EXPECT_EQ(d.Domain_Labels[1][1], "magdom04");
  // The word "twin" on one line sets the flag for the whole list.
  EXPECT_TRUE(d.Is_Twin);
  // The last line has no chirality indicator: the list is read as one without chirality.
  EXPECT_EQ(d.Domain_Matrices[2], Identity);
  EXPECT_EQ(d.Domain_Translations[2], (Vec3{}));
  EXPECT_FLOAT_EQ(d.Populations[2][0], 0.5f);
  EXPECT_EQ(d.Domain_Labels[2][0], "magdom05");
  EXPECT_TRUE(d.Domain_Labels[2][1].empty());
  EXPECT_TRUE(d.Translation_Form);
  // Chirality belongs to the list, not to a line: the indicators on the first two lines do not
  // keep it set once the third comes without one.
  EXPECT_FALSE(d.Chirality_Domains);

  // A "magdomt" line with a chirality indicator after its third comma.
  const Block c = Read_Block(block({"magdomt -x,-y,-z,1 : 0.5 0.5"}));
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
  EXPECT_TRUE(c.domains.Chirality_Domains);
  EXPECT_EQ(c.domains.Domain_Matrices[0], (Mat3I{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}));

  // Without a domain list the domain lines are passed over.
  Magnetic_Model_Type m;
  QZTV_Atoms::Magnetic_Atom_Set_Type atoms;
  // Zero in last means up to the end of the lines. Both numbers are also results, so they have to
  // be variables and need a fresh start before each call.
  int first = 0, last = 0;
  // The population "x" cannot be read as a number and would fail the block if the line were
  // parsed, so the missing error proves that it was skipped.
  Read_Magnetic_Structure_Block(Lines_Of(block({"magdom -u,-v,-w : x"})), first, last, m, atoms);
  EXPECT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
}

TEST(MagneticBlock, SphericalCoefficientsAreTurnedIntoCrystalComponents) {
  const std::vector<std::string> body{"spherical", "matom Fe1 MFE3 0 0 0 0.5 1.0",
                                      "skp 1 1  2.0 90.0 90.0   1.0 0.0 90.0   0.0"};
  // The same components are expected for both cell edges: they are moments along the axes and must
  // not scale with the cell length.
  for (const float a : {1.0f, 4.0f}) {
    const auto cell = Cell(a, a, a);
    const Block b = Read_Block(block(body), &cell);
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
    const auto& atom = b.atoms.Atom[0];
    EXPECT_EQ(b.model.Coefficient_Frame, "Spherical_Frame");
    // modulus 2 at phi 90, theta 90: along b; modulus 1 at phi 0, theta 90: along a.
    const Vec3 r = vec(Real_Part(atom, 1)), i = vec(Imaginary_Part(atom, 1));
    // Sines and cosines of 90 degrees are not exact in float, so the converted components are
    // compared with a tolerance.
    EXPECT_NEAR(r[0], 0.0f, 1e-6f);
    EXPECT_NEAR(r[1], 2.0f, 1e-6f);
    EXPECT_NEAR(r[2], 0.0f, 1e-6f);
    EXPECT_NEAR(i[0], 1.0f, 1e-6f);
    EXPECT_NEAR(i[2], 0.0f, 1e-6f);
    // The spherical values are kept beside the converted ones, unchanged and in the order modulus,
    // phi, theta, and can be compared exactly.
    EXPECT_EQ(vec(Spherical_Real_Part(atom, 1)), (Vec3{2.0f, 90.0f, 90.0f}));
    EXPECT_EQ(vec(Spherical_Imaginary_Part(atom, 1)), (Vec3{1.0f, 0.0f, 90.0f}));
  }
  // Without a cell the failure is reported and the rest of the block is still read.
  const Block b = Read_Block(block(body));
  // This error does not stop the reading, so a filled record is no sign of success; a caller has
  // to look at the flag.
  EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
  EXPECT_EQ(message(), " Cell argument is needed when Spherical components are used for Fourier Coefficients! (line: 2)");
  EXPECT_EQ(b.atoms.Atom[0].Label, "Fe1");
  EXPECT_EQ(Coefficient_Set_Count(b.atoms.Atom[0]), 1);
}

TEST(MagneticBlock, SusceptibilityKindAtItsTolerance) {
  // The cases close in on the tolerance from both sides: an off-diagonal value of 0.000003 still
  // counts as isotropic, 0.00002 does not, and neither does a difference of 0.0001 on the
  // diagonal.
  const struct {
    const char* values;
    const char* kind;
  } cases[] = {{"1 1 1 0 0 0", "isotr"}, {"1 1 1.0001 0 0 0", "aniso"}, {"1 1 1 0 0 0.00002", "aniso"},
               {"2 2 2 0.000003 0 0", "isotr"}};
  for (const auto& c : cases) {
    // A "chi" line applies to the atom read before it, so the "matom" line must come first.
    const Block b = Read_Block(block({"matom Fe1 MFE3 0 0 0 0.5 1.0", std::string("chi ") + c.values}));
    ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
    EXPECT_EQ(b.atoms.Atom[0].Magnetic_Kind, c.kind) << c.values;
  }
  const Block b = Read_Block(block({"matom Fe1 MFE3 0 0 0 0.5 1.0", "chi 1 2 3 4 5 6"}));
  // The six values are stored in the order in which the line gives them.
  EXPECT_EQ(b.atoms.Atom[0].Chi, (QZTV_Cell_Metrics::Tensor6{1, 2, 3, 4, 5, 6}));
}

TEST(MagneticBlock, AppliedFieldTakesTheOperatorsOfTheFileSpaceGroup) {
  // At 1.0e-4 T exactly the structure is not induced: the block's own operators stay.
  const std::vector<std::string> weak{"title x", "spgr P 4", "mag_structure", "mag_field 0.0001 1 0 0",
                                      "symm x,y,z", "msym u,v,w,0", "end_mag"};
  // The "spgr" line stands before the block, so the reader needs all lines of the file, not just
  // those between the markers.
  Block b = Read_Block(weak);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
  EXPECT_FALSE(Field_Applied(b.atoms));
  // Strength and direction are recorded even when the field is too weak to count as applied.
  EXPECT_FLOAT_EQ(Field_Strength(b.atoms), 1.0e-4f);
  EXPECT_EQ(b.atoms.Direction, (Vec3{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(b.model.Reduced_Operator_Count, 1);

  std::vector<std::string> strong = weak;
  // Element 3 is the field line and element 1 the space group line; the cases below change these
  // by index, so the order in weak matters.
  strong[3] = "mag_field 0.5 0 0 1";
  b = Read_Block(strong);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
  EXPECT_TRUE(Field_Applied(b.atoms));
  EXPECT_FLOAT_EQ(Field_Strength(b.atoms), 0.5f);
  QZTV_Symmetry::SpaceGroup_Type p4;
  QZTV_Symmetry::Set_SpaceGroup("P 4", p4);
  const Magnetic_Model_Type& m = b.model;
  // The block gives one "symm" line, so a count equal to that of P 4 can only come from the space
  // group.
  EXPECT_EQ(m.Reduced_Operator_Count, p4.Reduced_Count);
  EXPECT_EQ(m.Moment_Matrix_Count, 1);
  EXPECT_EQ(m.Propagation_Vector_Count, 1);
  EXPECT_EQ(m.Crystal_Centre_Code, 1);
  EXPECT_EQ(m.Magnetic_Centre_Code, 1);
  ASSERT_EQ(m.Operators.size(), std::size_t(p4.Reduced_Count));
  for (std::size_t j = 0; j < m.Operators.size(); ++j) {
    EXPECT_EQ(m.Operator_Texts[j], p4.Operator_Texts[j]);
    EXPECT_EQ(m.Operators[j].Rotation, p4.Operators[j].Rotation);
    // P 4 holds proper rotations only, and under these a moment turns just as a position does, so
    // both matrices agree.
    EXPECT_EQ(m.Moment_Operators[j][0].Rotation, p4.Operators[j].Rotation);
  }
  // Operator 2 is written out from the group as a moment text, with u, v, w for x, y, z and a
  // phase of 0.0.
  EXPECT_EQ(m.Moment_Operator_Texts[1][0], "-v,u,w, 0.0");

  // A centre off the origin: the reduced operators, the model taken as acentric.
  strong[1] = "SpaceG P 4/n:1";
  b = Read_Block(strong);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
  EXPECT_EQ(b.model.Crystal_Centre_Code, 1);
  EXPECT_EQ(b.model.Operators.size(), 4u);
  // Acentric and primitive, the model counts 4 x 1 x 1 = 4, against 8 for P 4/m below.
  EXPECT_EQ(b.model.General_Multiplicity, 4);
  EXPECT_EQ(b.model.Operator_Texts[1], "-y+1/2,x+1/2,z");

  // A centrosymmetric group doubles the lists with the inversion images.
  strong[1] = "spgr P 4/m";
  b = Read_Block(strong);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << message();
  EXPECT_EQ(b.model.Crystal_Centre_Code, 2);
  // Four reduced operators and their four images; the group P 4 alone gave just the first half.
  EXPECT_EQ(b.model.Operators.size(), 8u);
  EXPECT_EQ(b.model.General_Multiplicity, 8);
}

TEST(MagneticBlock, ShubnikovLineKeepsWhatTheLinesBeforeItSet) {
  const Block b = Read_Block(block({"magmod  named", "lattice -C", "kvect 0 0 0", "irreps 1 1", "spherical",
                                    "shubnikov P N M' A", "symm -x,-y,-z"}),
                             nullptr, true);
  EXPECT_EQ(message(), " Cell argument is needed when Spherical components are used for Fourier Coefficients! (line: 6)");
  EXPECT_EQ(b.model.Model_Name, "named");
  // The lattice letter stays at C from the "lattice" line although the symbol has a P: the
  // Shubnikov group goes into its own record and does not overwrite the model.
  EXPECT_EQ(b.model.Lattice_Letter, "C");
  EXPECT_EQ(b.model.Crystal_Centre_Code, 2);
  EXPECT_EQ(b.model.Propagation_Vector_Count, 1);
  EXPECT_EQ(b.model.Irrep_Count, 1);
  EXPECT_EQ(b.model.Coefficient_Frame, "Spherical_Frame");
  // The symbol keeps the case of its lattice letter; "symm" lines after it are passed over.
  EXPECT_EQ(b.shubnikov.Shubnikov_Symbol, "P n m' a");
  EXPECT_EQ(b.shubnikov.Space_Group.Number, 62);
  EXPECT_EQ(b.model.Reduced_Operator_Count, 0);
}

TEST(MagneticBlock, MalformedLinesFailWithTheirLine) {
  const struct {
    std::vector<std::string> body;
    // The full text is compared, with its padded numbers. Some cases turn on counts: two basis
    // functions need six "basr" values and the line has five. A missing "basi" is reported at the
    // "basr" line that lacks it, but an unreadable one at its own line.
    std::string message;
  } cases[] = {
      {{"magmod"}, " Error reading magnetic model name in magnetic phase (line: 2)"},
      {{"mag_field 1.0 0 x 1"}, " Error reading magnetic field in magnetic phase (line: 2)"},
      {{"lattice"}, " Error reading lattice type in magnetic phase (line: 2)"},
      {{"kvect 0.5 0"}, " Error reading propagation vectors (line: 2)"},
      {{"magdom -u,-v,-w : half"}, " Error reading magnetic S-domains (line: 2)"},
      {{"magdom -u,-v,-w 0.5"}, " Error reading magnetic S-domains (line: 2)"},
      {{"irreps two"}, " Error reading number of irreducible representations (line: 2)"},
      {{"irreps 2 3"}, " Error reading number of basis functions of irreducible representations (line: 2)"},
      {{"irreps 1 2", "icomp 0"},
       " Error reading real/imaginary indicators of BF coeff. of irreducible representations (line: 3)"},
      {{"irreps 1 2", "symm x,y,z", "basr 1 0 0 0 1"},
       " Error reading basis fuctions (BASR) of irrep   1 for symmetry operator #   1 (line: 4)"},
      {{"irreps 1 -1", "symm x,y,z", "basr 1 0 0", "basr 0 1 0"},
       " Lacking BASI keyword of irrep   1 for symmetry operator #   1 (line: 4)"},
      {{"irreps 1 -1", "symm x,y,z", "basr 1 0 0", "basi 0 z 0"},
       " Error reading basis fuctions (BASI) of irrep   1 for symmetry operator #   1 (line: 5)"},
      {{"matom Fe1 MFE3 0 0 zero 0.5 1.0"}, " Error reading magnetic atom #   1 (line: 2)"},
      {{"matom Fe1 MFE3 0 0 0 0.5 1.0", "chi 1 1 1 0 0"},
       " Error reading Local Susceptibility Coefficient for atom #  1 (line: 3)"},
      {{"matom Fe1 MFE3 0 0 0 0.5 1.0", "skp 1 1 1 0 0 0 0 0 0", "skp 2 1 1 0 0"},
       " Error reading Fourier Coefficient #  2 (line: 4)"},
      {{"irreps 1 2", "matom Fe1 MFE3 0 0 0 0.5 1.0", "bfcoef 1 1 1.0 0.0"},
       " Error reading Coefficient of Basis Functions #  1 (line: 4)"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    Read_Block(block(c.body));
    // The captured text is dropped; the capture only keeps the echoed coefficient lines out of the
    // test output.
    testing::internal::GetCapturedStdout();
    // The last line of the body is printed on failure to tell which case it was.
    EXPECT_TRUE(Magnetic_Symmetry_Error_Flag) << c.body.back();
    EXPECT_EQ(message(), c.message);
  }
}

TEST(MagneticBlock, ThirteenthCoefficientSetIsRefused) {
  for (const std::string kind : {"skp", "bfcoef"}) {
    std::vector<std::string> body{"irreps 1 1", "matom Fe1 MFE3 0 0 0 0.5 1.0"};
    for (int k = 1; k <= 13; ++k)
      body.push_back(kind == "skp" ? "skp 1 1 1 0 0 0 0 0 0" : "bfcoef 1 1 1.0 0.0");
    testing::internal::CaptureStdout();
    Read_Block(block(body));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(message(), kind == "skp" ? " Too many Fourier Coefficients, the maximum allowed is 12! (line: 16)"
                                       : " Too many sets of Coefficients, the maximum allowed is 12! (line: 16)");
  }
}

// Input beyond the fixed sizes of the records is refused, never written past them.
TEST(MagneticBlock, InputBeyondTheRecordLimitsIsRefused) {
  const auto repeated = [](std::vector<std::string> head, const std::string& line, int n) {
    for (int i = 0; i < n; ++i) head.push_back(line);
    return head;
  };
  std::vector<std::string> many_operators{"irreps 1 1"};
  for (int j = 0; j < 49; ++j) {
    many_operators.emplace_back("symm x,y,z");
    many_operators.emplace_back("basr 1 0 0");
  }
  const struct {
    std::vector<std::string> body;
    std::string message;
  } cases[] = {
      {repeated({}, "kvect 0 0 0", 13), " Too many propagation vectors, the maximum allowed is 12! (line: 14)"},
      {repeated({}, "magdom u,v,w : 0.1", 25), " Too many magnetic S-domains, the maximum allowed is 24! (line: 26)"},
      {{"irreps 5 1 1 1 1 1"}, " Too many irreducible representations, the maximum allowed is 4! (line: 2)"},
      {{"irreps 1 13"},
       " Too many basis functions in an irreducible representation, the maximum allowed is 12! (line: 2)"},
      {repeated({"irreps 1 1"}, "icomp 0", 5), " Too many ICOMP lines, the maximum allowed is 4! (line: 7)"},
      {repeated({"irreps 4 1 1 1 1", "symm x,y,z"}, "basr 1 0 0", 5),
       " Too many BASR lines for one symmetry operator, the maximum allowed is 4! (line: 8)"},
      {many_operators, " Too many symmetry operators with basis functions, the maximum allowed is 48! (line: 100)"},
      {{"symm x,y,z", "msym u,v,w,0", "symm -x,-y,-z", "msym u,v,w,0", "msym -u,-v,-w,0"},
       " More MSYM lines than after the first SYMM line (  1) (line: 6)"},
      {{"matom Fe1 MFE3 0 0 0 0.5 1.0", "skp 13 1 1 0 0 0 0 0 0"},
       " The index k must be from 1 to 12 in Fourier Coefficient #  1 (line: 3)"},
      {{"symm x,y,z", "msym u,v,w,0", "matom Fe1 MFE3 0 0 0 0.5 1.0", "skp 1 2 1 0 0 0 0 0 0"},
       " Magnetic operator index out of its list in Fourier Coefficient #  1 (line: 5)"},
      {{"irreps 1 1", "matom Fe1 MFE3 0 0 0 0.5 1.0", "bfcoef 0 1 1.0 0.0"},
       " The index k must be from 1 to 12 in Coefficient of Basis Functions #  1 (line: 4)"},
      {{"irreps 1 1", "matom Fe1 MFE3 0 0 0 0.5 1.0", "bfcoef 1 2 1.0 0.0"},
       " Irreducible representation out of its list in Coefficient of Basis Functions #  1 (line: 4)"},
      {{"chi 1 1 1 0 0 0"}, " Moment data given before any magnetic atom (MATOM line) (line: 2)"},
      {{"skp 1 1 1 0 0 0 0 0 0"}, " Moment data given before any magnetic atom (MATOM line) (line: 2)"},
      {{"irreps 1 1", "bfcoef 1 1 1.0 0.0"}, " Moment data given before any magnetic atom (MATOM line) (line: 3)"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    Read_Block(block(c.body));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
    // The exact text matters here: it shows that the intended limit was met and not some other
    // error in the same block.
    EXPECT_EQ(message(), c.message);
  }
}

// Each text the symmetry services reject fails the block, wherever it stands.
TEST(MagneticBlock, RejectedSymmetryTextsFailTheBlock) {
  const struct {
    // Two cases put valid operators after the rejected text: the error must outlast them and still
    // name the line of the first failure.
    std::vector<std::string> lines;
    std::string message_start;
    std::string place;
  } cases[] = {
      {block({"symm x,y,q", "msym u,v,w,0", "symm x,y,z", "msym u,v,w,0"}), " Error reading symmetry: ",
       "(line: 2)"},
      {block({"symm x,y,z", "msym u,v,k,0", "symm x,y,z", "msym u,v,w,0"}), " Error reading symmetry: ",
       "(line: 3)"},
      {block({"magdom u,v,k : 0.5"}), " Error reading symmetry: ", "(line: 2)"},
      {block({"shubnikov Q 9 9 9"}), " Error reading symmetry: ", "(line: 2)"},
      {{"spgr X 99", "mag_structure", "mag_field 1.0 0 0 1", "end_mag"}, " Error reading symmetry: ", "(line: 1)"},
  };
  for (const auto& c : cases) {
    Read_Block(c.lines);
    EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
    EXPECT_EQ(message().substr(0, c.message_start.size()), c.message_start) << message();
    // Between the fixed start and the place there must be a reason from the symmetry services; the
    // 1 stands for the space before the place.
    EXPECT_GT(message().size(), c.message_start.size() + c.place.size() + 1) << message();
    EXPECT_EQ(message().substr(message().size() - c.place.size()), c.place) << message();
  }
}

TEST(MagneticBlock, BlockNotFound) {
  const struct {
    std::vector<std::string> lines;
    // The range to search, from 1 and inclusive. A zero last means the end of the lines, so 0 and
    // 0 on three lines are reported as "lines: 1-3".
    int first, last;
    // What the call leaves in both variables: the line of each marker, or 0 for one not found.
    // Each is set on its own, so one can be valid while the other is 0. A range such as 2 to 1
    // finds neither.
    int first_out, last_out;
    std::string message;
  } cases[] = {
      {{"title", "mag_structure", "magcent"}, 0, 0, 2, 0, " No magnetic phase found in file! (lines: 1-3)"},
      {{"end_mag", "mag_structure"}, 0, 0, 0, 1, " No magnetic phase found in file! (lines: 1-2)"},
      {{"mag_structure", "end_mag"}, 2, 1, 0, 0, " No magnetic phase found in file! (lines: 2-1)"},
      {{"mag_structure", "end_mag", "x"}, 2, 3, 0, 2, " No magnetic phase found in file! (lines: 2-3)"},
      {{"!mag_structure", "end_mag"}, 0, 0, 0, 2, " No magnetic phase found in file! (lines: 1-2)"},
  };
  for (const auto& c : cases) {
    Magnetic_Model_Type m;
    // A name from an earlier use, to show that a failed search clears the model and does not leave
    // old data in it.
    m.Model_Name = "old";
    QZTV_Atoms::Magnetic_Atom_Set_Type atoms;
    // The table is const and the call writes to both numbers, so it works on copies.
    int first = c.first, last = c.last;
    Read_Magnetic_Structure_Block(Lines_Of(c.lines), first, last, m, atoms);
    EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
    EXPECT_EQ(message(), c.message);
    EXPECT_EQ(first, c.first_out);
    EXPECT_EQ(last, c.last_out);
    EXPECT_TRUE(m.Model_Name.empty());   // left a zero record
  }

  // A block found inside the range given; messages name the file the lines came from.
  const std::vector<std::string> two{"mag_structure", "magmod one", "end_mag", "mag_structure", "magmod two",
                                     "lattice", "end_mag"};
  Magnetic_Model_Type m;
  QZTV_Atoms::Magnetic_Atom_Set_Type atoms;
  int first = 4, last = 0;
  QZTV_Structure_Files::Structure_Files_Source = "two.kxq";
  Read_Magnetic_Structure_Block(Lines_Of(two), first, last, m, atoms);
  // Reset before the checks, so that the name does not reach the messages of later tests.
  QZTV_Structure_Files::Structure_Files_Source = "";
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 7);
  EXPECT_EQ(m.Model_Name, "two");
  EXPECT_EQ(message(), " Error reading lattice type in magnetic phase (file: two.kxq, line: 6)");
}

}  // namespace magnetic_block_test

// The phase header, the symmetry report and the crystal atom listing of a phase read from a
// control file, with its site symmetry on the .sym file.
#include "engine/setup/tests/phase_stages_support.h"

#include "numerics/QZTV_Math_General.h"

#include <gtest/gtest.h>

namespace phase_symmetry_test {

namespace {

using namespace Engine_State;
using namespace phase_test;
using setup_test::Expect_Lines;
using setup_test::From;

// The three stages run in order within one Run_Stage call, so their text lands in one pair of
// listings, l.out and l.sym. The checks then cut out blocks by a first line that must match whole,
// trailing blanks included. A heading that is not found gives an empty block, which Expect_Lines
// reports as a size mismatch.
TEST(PhaseSymmetry, RockSaltHeaderSymmetryAtomsAndSites) {
  setup_test::Fresh_Job(1);
  ASSERT_TRUE(Read_Job(Nacl_Text()));
  const auto l = Run_Stage([] {
    Setup_Phase::Phase_Header_Stage(1);
    Setup_Phase::Phase_Symmetry_Stage(1);
    Setup_Phase::Phase_Atoms_Stage(1);
  });
  Expect_Lines(From(l.out, " => Phase  No. 1", 6),
               {" => Phase  No. 1", "      NaCl", " " + std::string(80, '-'), " =>-------> Pattern#  1",
                " => Crystal Structure Refinement", " => Preferred orientation vector:   0.0000  0.0000  1.0000"});
  Expect_Lines(From(l.out, " =>-------> Data for PHASE: 1", 4),
               {" =>-------> Data for PHASE: 1", " => Number of atoms:    2", " => Number of distance  constraints:    0",
                " => Number of angle     constraints:    0"});
  // Nine lines reach as far as operator 2 of the reduced list; the operators after it are not
  // compared. The printed 192 counts the four F lattice translations as well: 192 / 4 = 48
  // operations without them.
  Expect_Lines(From(l.out, " => Symmetry information on space group: F m -3 m            ", 9),
               {" => Symmetry information on space group: F m -3 m            ",
                " -> The multiplicity of the general position is: 192", " -> The space group is Centric (-1 at origin)   ",
                " -> Lattice type  F: { 000;  0  1/2 1/2; 1/2  0  1/2; 1/2 1/2  0 }+", " -> Reduced set of symmetry operators:", "",
                "  No.  IT   Symmetry symbol    Rotation part     Associated Translation",
                "   1: ( 1)   1            -->     ( x, y, z) + {  0.0000  0.0000  0.0000}",
                "   2: ( 4)   2 ( x, 0, 0) -->     ( x,-y,-z) + {  0.0000  0.0000  0.0000}"});
  // The stages also leave results in the phase state: Cen is 2 here because the centre lies at the
  // origin. CentreOffTheOriginCountsAsAcentric covers the other outcome, where Cen becomes 1.
  EXPECT_EQ(Phase(1).Phase_Laue_Class, 14);
  EXPECT_EQ(Phase(1).Cen, 2);
  // The occupation column holds site multiplicity over general multiplicity: 4 / 192 = 0.02083 for
  // both atoms. The 31.00000 under Cl stands in the fourth code column, below B, so a shift of the
  // code columns would show up here.
  Expect_Lines(From(l.out, " => Initial parameters ==>", 8),
               {" => Initial parameters ==>",
                " Atom    Ntyp                  X         Y         Z         B         occ.         in  fin  Spc  Mult",
                "                             B11       B22       B33       B12       B13       B23",
                " Na     NA                 0.00000   0.00000   0.00000   1.00000   0.02083           0    0    0    4",
                "                 Codes:    0.00000   0.00000   0.00000   0.00000   0.00000",
                " Cl     CL                 0.50000   0.50000   0.50000   1.00000   0.02083           0    0    0    4",
                "                 Codes:    0.00000   0.00000   0.00000  31.00000   0.00000"});
  EXPECT_EQ(Atom(1).Site_Multiplicity, 4);
  // The printed occupation is scaled by general over site multiplicity: 0.02083 x 192 / 4 =
  // 0.99984. The tolerance of 1e-5 is tight enough to tell this from a value rounded to 1.
  EXPECT_NEAR(Setup_Phase::Normalised_Occupation[1], 0.02083f * 48.0f, 1e-5f);
  // Position_Multiplicity leaves the default tolerance behind it.
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);
  // 4a of F m -3 m: the site group m-3m of order 48 = 192 / 4 and the four positions of the
  // International Tables.
  const auto na = From(l.sym, "  -> Information on Atom: Na     at position:    0.00000   0.00000   0.00000  Multiplicity:   4", 49);
  // ASSERT rather than EXPECT, since the indexing of na below would read outside an empty list.
  ASSERT_FALSE(na.empty());
  // The identity is not listed, so a site group of order 48 gives 47 operator lines, numbered from
  // 2. Together with the atom line and the heading they make up the 49 lines asked for above.
  EXPECT_EQ(Count_Prefix(na, "     Operator "), 47);
  EXPECT_EQ(na[1], "     List of symmetry operators and symmetry elements of the site point group:");
  EXPECT_EQ(na[2], "     Operator  2:  x,-y,-z                       2 x,0,0   ");
  // The atom sits at 0,0,0, so its four positions are the F lattice translations themselves, and
  // the operator text beside each shows the translation that produced it.
  Expect_Lines(From(l.sym, "     --> Complete orbit of the atom: Na    ", 6),
               {"     --> Complete orbit of the atom: Na    ", "", "         Na(  1)     0.00000  0.00000  0.00000    x,y,z",
                "         Na(  2)     0.50000  0.50000  0.00000    x+1/2,y+1/2,z",
                "         Na(  3)     0.50000  0.00000  0.50000    x+1/2,y,z+1/2",
                "         Na(  4)     0.00000  0.50000  0.50000    x,y+1/2,z+1/2"});
  EXPECT_FALSE(From(l.sym, "            SYMMETRY INFORMATION ON PHASE: 1", 1).empty());
  EXPECT_FALSE(From(l.sym, "       INFORMATION ON SITE SYMMETRY OF ATOMS IN PHASE: 1", 1).empty());
}

// Site multiplicities, site-group orders and orbits of Wyckoff positions of several crystal
// systems, as the International Tables give them.
TEST(PhaseSymmetry, WyckoffSitesAgainstInternationalTables) {
  // m is the multiplicity expected for the site and M that of the general position; the order of
  // the site group is not stored but follows as M / m.
  struct Case {
    const char* symbol;
    float x, y, z;
    int m, M;
  };
  const Case cases[] = {
      {"P -1", 0.1f, 0.2f, 0.3f, 2, 2},        {"P -1", 0.5f, 0.5f, 0.5f, 1, 2},
      {"P 21/c", 0.0f, 0.0f, 0.0f, 2, 4},      {"P 21/c", 0.1f, 0.2f, 0.3f, 4, 4},
      {"C 2/m", 0.0f, 0.3f, 0.0f, 4, 8},       {"P 4/m m m", 0.0f, 0.0f, 0.0f, 1, 16},
      {"P 4/m m m", 0.0f, 0.5f, 0.5f, 2, 16},  {"R -3 m", 0.0f, 0.0f, 0.0f, 3, 36},
      {"P 63/m m c", 1.0f / 3, 2.0f / 3, 0.25f, 2, 24}, {"I m -3 m", 0.0f, 0.0f, 0.0f, 2, 96},
      {"I m -3 m", 0.0f, 0.5f, 0.5f, 6, 96},  {"F m -3 m", 0.25f, 0.25f, 0.25f, 8, 192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.x));
    // A fresh job for each row keeps the phase and atom of the previous row from leaking into the
    // next count.
    setup_test::Fresh_Job(1);
    Job.Sym = 1;
    Phase_From_Symbol(1, c.symbol);
    Phase(1).Nat = 1;
    Set_Atom(1, "X1", "O", c.x, c.y, c.z);
    int m = 0;
    // The multiplicity is returned by Atom_Setup while the site group and orbit go to the .sym
    // listing, so m is caught by reference and the two results are checked against each other
    // below.
    const auto l = Run_Stage([&] { m = Setup_Phase::Atom_Setup(1, 1, 1, true, true); });
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(Phase(1).Phase_Space_Group.Multiplicity, c.M);
    // One is added for the identity, which the list leaves out: F m -3 m at 1/4,1/4,1/4 needs 23
    // operator lines for order 192 / 8 = 24. A general position has no such line and comes out as
    // order 1.
    const int order = std::max(1, Count_Prefix(l.sym, "     Operator ") + 1);
    EXPECT_EQ(order, c.M / c.m);
    EXPECT_EQ(Count_Prefix(l.sym, "         X1("), c.m);
    // Compared with a condition instead of a plain true, so the message must appear for general
    // positions and must be absent for special ones.
    EXPECT_EQ(setup_test::Has_Line(l.sym, "     The above atom is in a general position (no constraints in atom positions)"), c.m == c.M);
  }
}

// Two atoms of one phase go through Atom_Setup in a single run: a special position with a label of
// full length, and a general one. The second image of the first atom follows from x-y,x,z+1/2: 1/3
// - 2/3 = -1/3, brought into the cell as 2/3, then 1/3, and 1/4 + 1/2 = 3/4.
TEST(PhaseSymmetry, OrbitOfHexagonalSiteAndAutomaticCodes) {
  setup_test::Fresh_Job(1);
  Job.Sym = 1;
  Job.Aut = true;
  Phase_From_Symbol(1, "P 63/m m c");
  Phase(1).Nat = 2;
  Set_Atom(1, "Fe1234", "FE", 1.0f / 3, 2.0f / 3, 0.25f);
  Set_Atom(2, "O", "O", 0.11f, 0.27f, 0.03f);
  // Element 12 of Mult comes out as the first of the six anisotropic codes in the listing, which
  // is how the 21.0000 gets there. The other five are not set and are expected as 0.
  Atom(1).Slots.Mult[12] = 21.0f;
  const auto l = Run_Stage([] {
    Setup_Phase::Atom_Setup(1, 1, 1, true, true);
    Setup_Phase::Atom_Setup(1, 2, 2, true, true);
  });
  // A six-character label: the position starts on the closing parenthesis.
  Expect_Lines(From(l.sym, "     --> Complete orbit of the atom: Fe1234", 4),
               {"     --> Complete orbit of the atom: Fe1234", "", "         Fe1234(  1  0.33333  0.66667  0.25000    x,y,z",
                "         Fe1234(  2  0.66667  0.33333  0.75000    x-y,x,z+1/2"});
  // The coordinates of this site are fixed by symmetry, so their three codes are expected to be
  // zero.
  EXPECT_TRUE(setup_test::Has_Line(l.sym, "     Codes for atom coordinates  (Automatic Constraints):    0.0000    0.0000    0.0000"));
  EXPECT_TRUE(setup_test::Has_Line(
      l.sym, "     Codes for anisotropic betas (Automatic Constraints):   21.0000    0.0000    0.0000    0.0000    0.0000    0.0000"));
  // The general position lists no codes, even with Aut.
  const auto o = From(l.sym, "  -> Information on Atom: O      at position:    0.11000   0.27000   0.03000  Multiplicity:  24", 3);
  // The first line is compared with itself, since From has already matched it. The conditional
  // avoids indexing an empty list; in that case the sizes, 0 against 3, make the test fail.
  Expect_Lines(o, {o.empty() ? "" : o[0], "     The above atom is in a general position (no constraints in atom positions)", ""});
}

// Write_Phase_Symmetry is expected to end the process with status 1, so Expect_Stop runs it in a
// child and looks for the message in the child's screen file. With Isy 0 the symbol is what
// decides, and it is quoted in the message as it was given.
TEST(PhaseSymmetry, IllegalSymbolStopsTheRun) {
  setup_test::Fresh_Job(1);
  Phase(1).Isy = 0;
  Phase(1).Phase_SpG_Symbol = "P 7 7 7";
  Phase(1).Phase_Space_Group = {};
  setup_test::Expect_Stop([] { Setup_Phase::Write_Phase_Symmetry(1, 7); },
                          {" Space Group Symbol P 7 7 7 is illegal: reflections cannot be generated!"});
}

// Origin choice 1 of P n n n puts the inversion centre away from the origin. The group does have a
// centre, yet Cen must become 1, while the Laue class, which does not depend on the origin, keeps
// its value for the group.
TEST(PhaseSymmetry, CentreOffTheOriginCountsAsAcentric) {
  setup_test::Fresh_Job(1);
  Phase_From_Symbol(1, "P n n n:1");
  const auto& spg = Phase(1).Phase_Space_Group;
  // The case rests on this code being 0; if the symbol were read with the centre at the origin,
  // the checks below would test something else.
  ASSERT_EQ(spg.Centro_Code, 0);
  const auto l = Run_Stage([] { Setup_Phase::Write_Phase_Symmetry(1, 7); });
  EXPECT_EQ(Phase(1).Cen, 1);
  EXPECT_EQ(Phase(1).Phase_Laue_Class, 3);
  // The description is cut or padded to 25 characters, the same width as in the rock-salt listing,
  // so its trailing blanks belong to the line.
  EXPECT_TRUE(setup_test::Has_Line(l.out, " -> The space group is " + QZTV_Strings::Padded(spg.Centro_Text.substr(0, 25), 25)));
}

// Operators from the control file: the centrosymmetry text by Cen, the hexagonal tables with
// the rows of a non-positive index left out (their moment lines kept), and the magnetic centre.
TEST(PhaseSymmetry, OperatorsReadFromTheControlFile) {
  // The multiplicity line reads 2, the value of Nsym, in both rounds; the value of Cen shows in
  // the sentence below it and nowhere else in the expected text.
  for (int cen : {2, 1}) {
    setup_test::Fresh_Job(1);
    auto& ph = Phase(1);
    ph.Isy = 1;
    ph.Phase_Laue_Class = 3;
    ph.Nsym = 2;
    ph.Cen = cen;
    // The rotation is given by its number in the operator table, which the listing repeats in the
    // IT column: 4 stands for x,-y,-z. The translation is kept apart from it, and entry 1 of
    // Sym_Trans belongs to operator 2.
    ph.Sym_Rot_Index[0] = 1;
    ph.Sym_Rot_Index[1] = 4;
    ph.Sym_Trans[1] = {0.5f, 0.0f, 0.5f};
    const auto l = Run_Stage([] { Setup_Phase::Write_Phase_Symmetry(1, 7); });
    // The entire listing is compared here, without From, so an additional line anywhere would fail
    // the test.
    Expect_Lines(l.out, {"", " => Symmetry operators read from file", "", "  => NUMSPG:  3 NMAGR:  0", "",
                         " -> The multiplicity of the general position is:   2",
                         cen == 2 ? " -> The structure is treated as centrosymmetric    "
                                  : " -> The structure is treated as non-centrosymmetric",
                         "", "  No.  IT   Symmetry symbol    Rotation part     Associated Translation",
                         "   1: ( 1)   1            -->     ( x, y, z) + {  0.0000  0.0000  0.0000}",
                         "   2: ( 4)   2 ( x, 0, 0) -->     ( x,-y,-z) + {  0.5000  0.0000  0.5000}"});
  }
}

TEST(PhaseSymmetry, HexagonalRowsLeftOutAndMagneticCentre) {
  namespace SY = QZTV_Symmetry;
  // The three values cover the possible endings of the listing: -1 gives the non-centrosymmetric
  // line, 1 the centrosymmetric line, and 0 no line.
  for (int centre : {-1, 1, 0}) {
    setup_test::Fresh_Job(1);
    auto& ph = Phase(1);
    ph.Isy = 1;
    ph.Jbt = 1;
    ph.Phase_Laue_Class = 9;
    ph.MagMat = 1;
    // The expected rows show how these indices map to the hexagonal tables: 25 becomes 1 and 26
    // becomes 2, a shift of 24, and -25 becomes 13, that is 1 plus 12 for the negative sign. By
    // the same rule 3 and -1 end below 1, so operators 3 and 5 lose their row.
    const int s[] = {25, 26, 3, -25, -1};
    ph.Nsym = 5;
    for (int w = 0; w < 5; ++w) {
      ph.Sym_Rot_Index[std::size_t(w)] = s[w];
      // 26 less the same shift of 24 is entry 2 of the moment texts, which is element 1 when
      // counted from zero, as used for the expected moment line.
      ph.Mag_Rot_Index[std::size_t(w)][0] = 26;
      ph.MPhas[std::size_t(w)][0] = 0.25f;
    }
    // The five operators occupy entries 0 to 4, and entry 5, the first one past them, holds the
    // magnetic centre. A change of Nsym in this test has to move this index too.
    ph.TimeRev_Ops[5] = centre;
    const auto l = Run_Stage([] { Setup_Phase::Write_Phase_Symmetry(1, 7); });
    const auto row = [&](int w, int r) {
      return platform::Format("(I4,A,I2,A,A14,A,A14,A)", w, ": (", r, ") ", SY::Hexagonal_Element_Symbols[std::size_t(r - 1)],
                              " --> ", SY::Hexagonal_Operator_Texts[std::size_t(r - 1)], " + {  0.0000  0.0000  0.0000}");
    };
    const std::string moment = "      ( 1): " + SY::Hexagonal_Moment_Texts[1] + " MPhas:       0.2500";
    // Eleven lines are the heading, three rows, five moment lines and the two closing lines. With
    // centre 0 the expected list has nine, so the listing must end with the table, or From would
    // return more.
    const auto table = From(l.out, "  No.  IT   Symmetry symbol    Rotation part     Associated Translation", 11);
    Lines want{"  No.  IT   Symmetry symbol    Rotation part     Associated Translation", row(1, 1), moment, row(2, 2), moment,
               moment, row(4, 13), moment, moment};
    if (centre == -1) want.insert(want.end(), {"", " => The magnetic structure is non-centrosymmetric"});
    if (centre == 1) want.insert(want.end(), {"", " => The magnetic structure is centrosymmetric"});
    Expect_Lines(table, want);
    // The expected rows are built from the same tables as the listing, so this line checks one of
    // them against written-out text; a wrong table entry would otherwise agree with itself.
    EXPECT_EQ(row(2, 2), "   2: ( 2) " + platform::Format("(A14)", SY::Hexagonal_Element_Symbols[1]) + " --> (  -y, x-y, z) + {  0.0000  0.0000  0.0000}");
  }
}

TEST(PhaseSymmetry, BasisFunctionsRealAndComplex) {
  // The sign of MagMat decides whether imaginary parts are listed: with 1 the imaginary value set
  // below must stay out of the listing, with -1 it gets a line of its own.
  for (int ireps : {1, -1}) {
    setup_test::Fresh_Job(1);
    auto& ph = Phase(1);
    ph.Isy = -2;
    ph.Jbt = 1;
    ph.Phase_Laue_Class = 3;
    ph.MagMat = ireps;
    ph.N_Bas = 2;
    ph.Nsym = 1;
    ph.Sym_Rot_Index[0] = 1;
    ph.Coef_Imag_Flags[1] = 1;
    // The first index is the component and the second the basis function, as the listing shows:
    // the values become (1 0 0) for function 1 and (0 1 0) for function 2, and the imaginary -0.5
    // is the third component of function 2.
    Control_File::BASR(0, 0, 0, 0) = 1.0f;
    Control_File::BASR(1, 1, 0, 0) = 1.0f;
    Control_File::BASI(2, 1, 0, 0) = -0.5f;
    const auto l = Run_Stage([] { Setup_Phase::Write_Phase_Symmetry(1, 7); });
    Lines want{"   1: ( 1)   1            -->     ( x, y, z) + {  0.0000  0.0000  0.0000}",
               "   Basis Vectors (Real) : (  1.0000  0.0000  0.0000) (  0.0000  1.0000  0.0000) "};
    if (ireps < 0) want.push_back("   Basis Vectors (Imag) : (  0.0000  0.0000  0.0000) (  0.0000  0.0000 -0.5000) ");
    want.insert(want.end(), {"", " => Real(0)-Imaginary(1) indicators of basis functions coefficients", "      C1:0,  C2:1,"});
    // The first expected line serves as the search key and the length of the list as the count, so
    // one call fits both the real and the complex variant.
    Expect_Lines(From(l.out, want[0], want.size()), want);
  }
}

TEST(PhaseSymmetry, ShubnikovLinesThenTableUnlessCrystalMagnetic) {
  // Both values of Jbt print the symmetry lines as they were read; the operator table follows for
  // 1 and is left out for 10.
  for (int jbt : {10, 1}) {
    setup_test::Fresh_Job(1);
    auto& ph = Phase(1);
    ph.Isy = 2;
    ph.Jbt = jbt;
    // The second line carries trailing blanks, which the listing must drop, and both lines come
    // out indented by six blanks.
    ph.Symmetry_Lines = {"SHUB  -x,-y,z,+1", "SHUB  x,y,z,+1   "};
    ph.N_Symmetry_Lines = 2;
    ph.Nsym = 1;
    ph.Sym_Rot_Index[0] = 1;
    // The 7 is neither of the values 1 and 2 that the other branches write, so any assignment to
    // Cen in this branch would be noticed at the end.
    ph.Cen = 7;  // left as it is
    const auto l = Run_Stage([] { Setup_Phase::Write_Phase_Symmetry(1, 7); });
    Expect_Lines(Lines(l.out.begin(), l.out.begin() + 6),
                 {"", " => Symmetry operators read from file as a Shubnikov group", "", "      SHUB  -x,-y,z,+1",
                  "      SHUB  x,y,z,+1", "      "});
    EXPECT_EQ(setup_test::Has_Line(l.out, "   1: ( 1)   1            -->     ( x, y, z) + {  0.0000  0.0000  0.0000}"), jbt == 1);
    EXPECT_EQ(Phase(1).Cen, 7);
  }
}

}  // namespace

}  // namespace phase_symmetry_test

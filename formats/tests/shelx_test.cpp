// SHELX files: the reader on a hand-written result file, the item readers, the lattice
// table, and the instruction writer read back.
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace shelx_test {

using namespace QZTV_Structure_Files;
using formats_test::Find_Atom;
using formats_test::Lines_Of;

namespace {

using Read_Result = formats_test::Structure;

// The error state is not cleared here, so a test that needs a clean start calls
// Init_Err_Structure_Files itself.
Read_Result Read_Lines(const std::vector<std::string>& lines) {
  Read_Result r;
  Read_SHELX_File(lines, int(lines.size()), r.cell, r.spg, r.atoms);
  return r;
}

// Goes through the same reader as the texts written in the tests. Only the source of the lines
// differs.
Read_Result Read_Fixture(const std::string& name) {
  File_Lines_Type f;
  Read_File_Lines(std::string(TESTDATA_DIR) + "/" + name, f);
  return Read_Lines(f.Line_Texts);
}

// U_eq of a monoclinic tensor (11, 22, 33, 12, 13, 23) worked out by hand:
// (1/3) [(U11 + U33 + 2 U13 cos beta) / sin^2 beta + U22].
double Ueq_Monoclinic(const std::array<double, 6>& u, double beta_deg) {
  // With beta at 90 degrees the cosine is 0 and the sine 1, and the result is the plain mean of
  // U11, U22 and U33. The angle comes in degrees and std::cos needs radians.
  const double b = beta_deg * std::numbers::pi / 180.0;
  return ((u[0] + u[2] + 2.0 * u[4] * std::cos(b)) / (std::sin(b) * std::sin(b)) + u[1]) / 3.0;
}

}  // namespace

TEST(SHELX_Reader, ResultFileWithFreeVariablesRidingAtomsAndPeaks) {
  const Read_Result r = Read_Fixture("monoclinic.res");
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(r.cell.Cell_Lengths[0], 5.4f);
  EXPECT_FLOAT_EQ(r.cell.Cell_Angles[1], 101.5f);
  EXPECT_FLOAT_EQ(r.cell.Length_Sigmas[2], 0.003f);
  EXPECT_FLOAT_EQ(r.cell.Angle_Sigmas[1], 0.01f);
  // Four positions: the identity and the one SYMM line make two, and the centre of symmetry that a
  // positive LATT implies doubles them.
  EXPECT_EQ(r.spg.Multiplicity, 4);
  EXPECT_EQ(r.spg.Centro_Code, 2);

  // The SUMP instruction and the peak after END are not atoms.
  ASSERT_EQ(r.atoms.N_Atoms, 8);
  EXPECT_EQ(Find_Atom(r.atoms, "SUMP"), nullptr);
  EXPECT_EQ(Find_Atom(r.atoms, "Q1"), nullptr);

  const auto* fe = Find_Atom(r.atoms, "FE1");
  ASSERT_TRUE(fe);
  EXPECT_EQ(fe->Chem_Symbol, "Fe");
  EXPECT_FLOAT_EQ(fe->Occ, 1.0f);
  EXPECT_FLOAT_EQ(fe->Ueq, 0.02f);
  // Biso = 8 pi^2 Ueq = 78.957 x 0.02 = 1.5791.
  EXPECT_NEAR(fe->Biso, 1.5791, 1e-4);
  EXPECT_EQ(fe->Mult, 4);

  const auto* o1 = Find_Atom(r.atoms, "O1");
  ASSERT_TRUE(o1);
  EXPECT_FLOAT_EQ(o1->X[0], 0.5f);   // fixed coordinate 10.5
  // Free variable 2 is 0.6 in this file. The code 21.0 stands for 1.0 times it, and -21.0 for 1.0
  // times what it lacks to 1, hence 0.6 and 0.4 for two atoms that share a site's occupancy.
  EXPECT_FLOAT_EQ(o1->Occ, 0.6f);    // 21.0: fv(2)
  EXPECT_FLOAT_EQ(Find_Atom(r.atoms, "O2")->Occ, 0.4f);  // -21.0: 1 - fv(2)

  const auto* c1 = Find_Atom(r.atoms, "C1");
  ASSERT_TRUE(c1);
  EXPECT_EQ(c1->Thermal_Type, "aniso");
  EXPECT_EQ(c1->Aniso_Kind, "beta");
  const std::array<double, 6> u{0.01, 0.02, 0.03, 0.003, 0.002, 0.001};
  // By hand: (0.01 + 0.03 - 0.0008) / 0.9603 = 0.04083, plus U22 = 0.02, divided by 3, gives
  // 0.02028. The cosine of 101.5 degrees is negative, so the U13 term lowers the sum.
  const double ueq = Ueq_Monoclinic(u, 101.5);
  EXPECT_NEAR(c1->Ueq, ueq, 1e-6);
  EXPECT_NEAR(c1->Biso, 8.0 * std::numbers::pi * std::numbers::pi * ueq, 1e-4);
  // beta_33 = 2 pi^2 c*^2 U33, c* = 1/(c sin beta)
  const double cs = 1.0 / (7.3 * std::sin(101.5 * std::numbers::pi / 180.0));
  // With c = 7.3 and beta = 101.5 degrees, c* is 0.13979 and beta_33 comes to about 0.01157. The
  // short form of c* holds because the other two angles are 90 degrees.
  EXPECT_NEAR(c1->Aniso[2], 2.0 * std::numbers::pi * std::numbers::pi * cs * cs * 0.03, 1e-7);

  // Riding hydrogens: on the anisotropic C1 (H1B past H1A), and on the isotropic C101.
  EXPECT_NEAR(Find_Atom(r.atoms, "H1A")->Ueq, 1.2 * ueq, 1e-6);
  // The factor applies to the last atom that does not itself ride: 1.5 x 0.02028 = 0.0304. Taking
  // H1A as the base would give 1.5 x 1.2 x 0.02028 = 0.0365.
  EXPECT_NEAR(Find_Atom(r.atoms, "H1B")->Ueq, 1.5 * ueq, 1e-6);
  ASSERT_TRUE(Find_Atom(r.atoms, "C101"));
  EXPECT_NEAR(Find_Atom(r.atoms, "H2")->Ueq, 1.2 * 0.03, 1e-6);
  EXPECT_EQ(Find_Atom(r.atoms, "H2")->Chem_Symbol, "H");
}

// The size of the LATT number chooses the centring and its sign tells whether there is a centre at
// the origin: positive with, negative without. The multiplicity is the number of lattice points,
// doubled by a centre: 3 gives 3 x 2 = 6 and -4 gives 4 x 1 = 4.
TEST(SHELX_Reader, LatticeCodesGiveCentringAndInversion) {
  struct Case {
    int latt;
    int multiplicity;
    int centro;  // 1 acentric
    char letter;
  };
  const Case cases[] = {{-1, 1, 1, 'P'}, {1, 2, 2, 'P'}, {-4, 4, 1, 'F'}, {5, 4, 2, 'A'},
                        {2, 4, 2, 'I'},  {-7, 2, 1, 'C'}, {3, 6, 2, 'R'}};
  for (const Case& c : cases) {
    // With no SYMM line the identity is the only operator, so the multiplicity comes from LATT
    // alone.
    const auto lines = Lines_Of("CELL 1.0 5.4 5.4 5.4 90 90 90\nLATT " + std::to_string(c.latt) + "\n");
    const Read_Result r = Read_Lines(lines);
    EXPECT_EQ(r.spg.Multiplicity, c.multiplicity) << c.latt;
    // Only acentric or not is compared here, so any Centro_Code other than 1 passes for a centric
    // lattice.
    EXPECT_EQ(r.spg.Centro_Code == 1, c.centro == 1) << c.latt;
    EXPECT_EQ(r.spg.Lattice_Letter, std::string(1, c.letter)) << c.latt;
  }
}

TEST(SHELX_Reader, IncompleteInstructionsAndAtomLines) {
  // Six CELL numbers give a zero cell; six ZERR numbers no deviations.
  Read_Result r = Read_Lines(Lines_Of("CELL 5.4 5.4 5.4 90 90 90\nZERR 0.1 0.1 0.1 0 0 0\n"));
  // CELL needs seven numbers because the wavelength comes first. With six, none of them is taken
  // as a cell length.
  EXPECT_FLOAT_EQ(r.cell.Cell_Lengths[0], 0.0f);
  // The same short ZERR after a complete CELL: the cell must survive and only the deviations stay
  // zero.
  r = Read_Lines(Lines_Of("CELL 0.71 5.4 5.4 5.4 90 90 90\nZERR 0.1 0.1 0.1 0 0 0\n"));
  EXPECT_FLOAT_EQ(r.cell.Cell_Lengths[0], 5.4f);
  EXPECT_FLOAT_EQ(r.cell.Length_Sigmas[0], 0.0f);

  // A nine-word atom needs four numbers on its next line; an SFAC number beyond the symbols
  // read gives a blank symbol; a first line of 5 words is an atom with x, y, z only.
  r = Read_Lines(Lines_Of(R"(CELL 0.71 5 5 5 90 90 90
SFAC C
C1 1 0.1 0.2 0.3 11 0.01 0.02 =
  0.03 0 0
X9 7 0.3 0.3 0.3
C2 1 0.1 0.2 0.3 11 0.01 0.02 =)"));
  // Six tensor components are split as two on the atom line and four on the next. C1 finds three
  // there and C2 finds the end of the text, so both are dropped and X9 alone is left.
  ASSERT_EQ(r.atoms.N_Atoms, 1);
  EXPECT_EQ(r.atoms.Atom[0].Label, "X9");
  // X9 asks for symbol 7 where SFAC gave one. The atom is kept, with a blank symbol and, as its
  // line stops after z, an occupancy of 0.
  EXPECT_EQ(r.atoms.Atom[0].Chem_Symbol, "");
  EXPECT_FLOAT_EQ(r.atoms.Atom[0].Occ, 0.0f);
}

TEST(SHELX_Reader, GarbledFilesDoNotCrash) {
  // The empty text becomes an empty vector, so the reader is also called with a count of 0. No
  // text has more than one line with the shape of an atom, which is where the bound of 1 below
  // comes from.
  const std::string texts[] = {"", "CELL", "SYMM\nSYMM x\nLATT 99 1\nFVAR\nSFAC \"Fe", "\x01\x02 3 4 5 6\n=\n",
                               "SFAC A B C D E F G H I J K L M N O P Q R\nA 17 0 0 0\n"};
  for (const std::string& t : texts) {
    const Read_Result r = Read_Lines(Lines_Of(t));
    EXPECT_LE(r.atoms.N_Atoms, 1);
  }
  std::string many = "CELL 1 5 5 5 90 90 90\n";
  for (int i = 0; i < 193; ++i) many += "SYMM X,Y,Z\n";
  Structure_Files_Source = "many.ins";
  Read_Lines(Lines_Of(many));
  Structure_Files_Source.clear();
  EXPECT_TRUE(Structure_Files_Error);
  EXPECT_EQ(Structure_Files_Error_Message, " More than 192 SYMM lines (file: many.ins, line: 194)");
}

// Integers that no 4-byte integer holds are refused with the item and the line, never read as
// a wrapped value (LATT -99999999999 once negated INT_MIN).
TEST(SHELX_Reader, IntegersBeyondRangeAreReported) {
  struct Case {
    std::string text, message;
  };
  // 2147483648 is one more than the largest 4-byte integer. The atom case shows that a number
  // written with an exponent is checked by its value too, and that the message quotes it as
  // written.
  const Case cases[] = {
      {"CELL 1 5 5 5 90 90 90\nLATT -99999999999\n", " Integer out of range in LATT: -99999999999 (file: big.ins, line: 2)"},
      {"CELL 1 5 5 5 90 90 90\nLATT 2147483648\n", " Integer out of range in LATT: 2147483648 (file: big.ins, line: 2)"},
      {"CELL 1 5 5 5 90 90 90\nSFAC C\nC1 1e12 0.1 0.2 0.3\n",
       " Integer out of range in the SFAC number of atom C1: 1e12 (file: big.ins, line: 3)"},
  };
  for (const Case& c : cases) {
    Structure_Files_Source = "big.ins";
    Read_Lines(Lines_Of(c.text));
    Structure_Files_Source.clear();
    EXPECT_TRUE(Structure_Files_Error) << c.text;
    EXPECT_EQ(Structure_Files_Error_Message, c.message);
  }
  // The largest values that fit are read as they stand; the item reader of ZERR refuses a Z
  // beyond them.
  int latt = 0;
  int position = 1;
  // 2147483520 is 2^31 - 128, the largest 4-byte float below 2^31, so it passes through single
  // precision unchanged.
  const auto lines = Lines_Of("LATT -2147483520\nZERR 3e9 0 0 0 0 0 0\n");
  SHELX_Latt_Line(lines, position, 2, latt);
  EXPECT_EQ(latt, -2147483520);
  std::array<float, 6> cell{};
  int z = 0;
  // Back to the first line, so that the ZERR search does not depend on where the LATT reader left
  // the position.
  position = 1;
  // The deviations and the wavelength are optional and are passed as null; only Z is wanted. After
  // the refusal z keeps its 0, and the message has no file because the source name was cleared
  // above.
  SHELX_Cell_Line(lines, position, 2, cell, nullptr, nullptr, &z);
  EXPECT_EQ(Structure_Files_Error_Message, " Integer out of range in ZERR: 3e9 0 0 0 0 0 0 (line: 2)");
  EXPECT_EQ(z, 0);
}

TEST(SHELX_ItemReaders, OneInstructionEach) {
  File_Lines_Type f;
  Read_File_Lines(std::string(TESTDATA_DIR) + "/monoclinic.res", f);
  const auto& lines = f.Line_Texts;
  const int n = f.Line_Count;
  // One position, counted from 1, is handed from reader to reader. The calls follow the order of
  // the instructions in a SHELX file, and a reader added here belongs at the place of its
  // instruction.
  int pos = 1;
  std::string title;
  SHELX_Title_Line(lines, pos, n, title);
  EXPECT_EQ(title, "test in P2(1)/c");
  std::array<float, 6> cell{}, sig{};
  float wave = 0.0f;
  int z = 0;
  SHELX_Cell_Line(lines, pos, n, cell, &sig, &wave, &z);
  EXPECT_FLOAT_EQ(wave, 0.71073f);
  EXPECT_FLOAT_EQ(cell[4], 101.5f);
  EXPECT_EQ(z, 4);
  EXPECT_FLOAT_EQ(sig[4], 0.01f);
  int latt = 0;
  SHELX_Latt_Line(lines, pos, n, latt);
  EXPECT_EQ(latt, 1);
  std::array<std::string, 4> symm;
  int ns = 0;
  SHELX_Symm_Line(lines, pos, n, ns, symm);
  ASSERT_EQ(ns, 1);
  // The operator comes back as text with its decimals and blanks, not in the "Y+1/2" form the
  // writer uses.
  EXPECT_EQ(symm[0], "-X, 0.5+Y, 0.5-Z");
  std::array<std::string, 15> sfac;
  std::array<float, 15> unit{};
  int nsf = 0;
  SHELX_Sfac_Line(lines, pos, n, nsf, sfac, &unit);
  ASSERT_EQ(nsf, 4);
  // The item reader gives the symbol in lower case, while the atoms of the same file read whole
  // have "Fe". The change of case belongs to the file reader.
  EXPECT_EQ(sfac[2], "fe");
  EXPECT_FLOAT_EQ(unit[1], 16.0f);
  std::array<float, 15> fvar{};
  int nf = 0;
  SHELX_Fvar_Line(lines, pos, n, nf, fvar);
  EXPECT_EQ(nf, 2);
  // The array counts from 0, so free variable 2 is fvar[1]. The first entry is the overall scale
  // factor.
  EXPECT_FLOAT_EQ(fvar[1], 0.6f);
  // Entries past the count keep the zero they started with.
  EXPECT_FLOAT_EQ(fvar[2], 0.0f);
}

TEST(SHELX_Writer, InstructionFileReadsBack) {
  Read_Result in;
  QZTV_Cell_Metrics::Set_Cell_Record({5.4f, 6.2f, 7.3f}, {90.0f, 101.5f, 90.0f}, in.cell);
  QZTV_Symmetry::Set_SpaceGroup("P 21/c", in.spg);
  QZTV_Atoms::Allocate_Atom_List(3, in.atoms);
  // The first label has five characters on purpose: the writer cuts it to four, and "Fe12" is what
  // is read back.
  const char* labels[] = {"Fe12a", "O1", "Fe2"};
  const char* symbols[] = {"Fe", "O", "Fe"};
  const Vec3 xs[] = {{0.1f, 0.2f, 0.3f}, {0.3f, 0.1f, 0.4f}, {0.0f, 0.0f, 0.0f}};
  // Occupancies are relative to the general position. Fe2 sits on the centre at the origin, which
  // holds 2 of the 4 positions, so a full site is 2/4 = 0.5.
  const float occ[] = {1.0f, 1.0f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    auto& a = in.atoms.Atom[std::size_t(i)];
    a.Label = labels[i];
    a.Chem_Symbol = symbols[i];
    a.X = xs[i];
    a.Occ = occ[i];
  }
  const std::string file = test_scratch::Path("out.ins");
  Write_SHELX_Ins(file, 2, "round trip", 0.71073f, 4, in.cell, in.spg, in.atoms);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  const auto text = formats_test::Read_Lines(file);
  ASSERT_GE(text.size(), 14u);
  EXPECT_EQ(text[0], "TITL round trip");
  EXPECT_EQ(text[1], "CELL  0.71073   5.4000   6.2000   7.3000  90.000 101.500  90.000");
  EXPECT_EQ(text[2], "ZERR   4       0.0000  0.0000  0.0000  0.000  0.000  0.000");
  EXPECT_EQ(text[3], "LATT  1");
  // A SYMM line is the keyword and a blank, 5 characters, then the operator padded to 50: here 15
  // characters of text and 35 blanks.
  EXPECT_EQ(text[4].size(), 55u);
  EXPECT_EQ(text[4], "SYMM -X,Y+1/2,-Z+1/2" + std::string(35, ' '));
  EXPECT_EQ(text[5], "SFAC Fe O");
  EXPECT_EQ(text[6], "UNIT 6 4");  // 4 (1.0 x 4) + 2 (0.5 x 4) iron, 4 oxygen
  // Seven header lines and four refinement lines come first, so the atoms start at index 11. The
  // occupancy is written with 10 added, which is how SHELX marks a value as fixed: 1.0 becomes
  // 11.0, and the reader takes the 10 off again.
  EXPECT_EQ(text[11], "Fe12  1    0.10000    0.20000    0.30000   11.00000");
  EXPECT_EQ(text.back(), "END ");

  const Read_Result r = Read_Lines(text);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  // The tolerances follow the printed digits: four decimals for lengths, three for angles.
  EXPECT_NEAR(r.cell.Cell_Lengths[1], 6.2f, 1e-4);
  EXPECT_NEAR(r.cell.Cell_Angles[1], 101.5f, 1e-3);
  EXPECT_EQ(r.spg.Multiplicity, 4);
  EXPECT_EQ(r.spg.Centro_Code, 2);
  ASSERT_EQ(r.atoms.N_Atoms, 3);
  EXPECT_EQ(r.atoms.Atom[0].Label, "Fe12");
  EXPECT_EQ(r.atoms.Atom[1].Chem_Symbol, "O");
  EXPECT_EQ(r.atoms.Atom[2].Chem_Symbol, "Fe");
  EXPECT_FLOAT_EQ(r.atoms.Atom[1].X[2], 0.4f);
  EXPECT_FLOAT_EQ(r.atoms.Atom[2].Occ, 0.5f);
  // Mult was not set on the way in. It is worked out on reading from the site: the origin lies on
  // a centre, leaving 2 of 4 positions.
  EXPECT_EQ(r.atoms.Atom[2].Mult, 2);
}

TEST(SHELX_Writer, LatticeCodesJobsAndFieldOverflow) {
  struct Case {
    const char* symbol;
    std::string latt;
  };
  const Case cases[] = {{"C m c 21", "LATT -7"}, {"F m -3 m", "LATT  4"}, {"P 21 21 21", "LATT -1"}};
  Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({5.0f, 6.0f, 7.0f}, {90.0f, 90.0f, 90.0f}, cell);
  Atom_Set_Type atoms;
  QZTV_Atoms::Allocate_Atom_List(1, atoms);
  atoms.Atom[0].Label = "C1";
  atoms.Atom[0].Chem_Symbol = "C";
  const std::string file = test_scratch::Path("t.ins");
  for (const Case& c : cases) {
    SpaceGroup_Type spg;
    QZTV_Symmetry::Set_SpaceGroup(c.symbol, spg);
    // Z = 1000 does not fit the three columns of its field in ZERR, which must then show stars
    // instead of pushing the later columns aside.
    Write_SHELX_Ins(file, 0, "t", 1.0f, 1000, cell, spg, atoms);
    const auto text = formats_test::Read_Lines(file);
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text[3], c.latt) << c.symbol;
    EXPECT_EQ(text[2].substr(5, 3), "***");
    // The identity is not written as a SYMM line, hence the - 1. For P 21 21 21, with four
    // operators, that is 4 + 3 + 5 = 12 lines. Nothing is left over for the atom passed in, so
    // this job writes none.
    EXPECT_EQ(int(text.size()), 4 + spg.Reduced_Count - 1 + 5) << c.symbol;  // SFAC UNIT PATT HKLF END
    EXPECT_EQ(text[text.size() - 3], "PATT ");
  }
  SpaceGroup_Type p1;
  QZTV_Symmetry::Set_SpaceGroup("P 1", p1);
  Write_SHELX_Ins(file, 2, "t", 1.0f, 1, cell, p1, Atom_Set_Type{});
  auto text = formats_test::Read_Lines(file);
  // TITL, CELL, ZERR and LATT, then SFAC and UNIT, four refinement lines, HKLF and END: 4 + 2 + 4
  // + 2 = 12. SFAC and UNIT are there even with an empty atom list.
  EXPECT_EQ(text.size(), 12u);  // no SYMM, four refinement lines, no atom
  EXPECT_EQ(text[3], "LATT -1");

  // A centre of symmetry off the origin cannot be written.
  SpaceGroup_Type off;
  // The ":1" asks for the first origin choice, where the centre of this group is not at the
  // origin. Centro_Code is then 0, the value the writer refuses.
  QZTV_Symmetry::Set_SpaceGroup("P n n n:1", off);
  ASSERT_EQ(off.Centro_Code, 0);
  // Cleared first, so that the flag checked below can only come from this write.
  Init_Err_Structure_Files();
  Write_SHELX_Ins(file, 2, "t", 1.0f, 1, cell, off, atoms);
  text = formats_test::Read_Lines(file);
  // The three header lines are already out when the group is refused. The error text takes the
  // place of LATT and nothing follows it.
  ASSERT_EQ(text.size(), 4u);
  EXPECT_EQ(text[3], " ERROR: Origin not at -1 ");
  EXPECT_TRUE(Structure_Files_Error);

  // Unit 61 held by another writer stays connected.
  ASSERT_EQ(platform::Open_Unit(61, test_scratch::Path("other.txt"), {platform::File_Status::Replace}), 0);
  // The writer must do its work without closing or reopening a unit it did not open. Both the
  // connection and the file name are checked, since a reopened unit would still be connected.
  Write_SHELX_Ins(file, 1, "t", 1.0f, 1, cell, p1, atoms);
  EXPECT_TRUE(platform::Unit_Connected(61));
  EXPECT_EQ(platform::Unit_File_Name(61), test_scratch::Path("other.txt"));
  // Units belong to the whole process, so this one is released for the tests that run later.
  platform::Close_Unit(61);
}

}  // namespace shelx_test

// The KXQ reader on hand-written files: cell, group, atoms with their derived fields and
// tensors, phases, the fallbacks of the group, and the failures with their places.
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kxq_reader_test {

using namespace QZTV_Structure_Files;
using formats_test::Find_Atom;
using formats_test::Lines_Of;

namespace {

using Read_Result = formats_test::Structure;

// Runs the reader on text held in memory. A non-empty source is set in the shared
// Structure_Files_Source for the length of the call, which puts the file name into messages;
// without it they name only the lines. The result comes back after a failure too, so callers check
// Structure_Files_Error themselves.
Read_Result Read(const std::string& text, std::optional<int> phase = std::nullopt,
                 std::optional<std::string_view> frame = std::nullopt, const std::string& source = "") {
  Structure_Files_Source = source;
  const auto lines = Lines_Of(text);
  Read_Result r;
  Read_KXQ_File(lines, int(lines.size()), r.cell, r.spg, r.atoms, frame, phase);
  Structure_Files_Source.clear();
  return r;
}

// A monoclinic structure: the title holds the word cell, atoms carry 3 to 7 numbers, species
// of every charge spelling, an info text, and U, B and beta tensors.
const std::string Monoclinic = R"(Title  Fe-O test of the cell reader
! cell 1 2 3 4 5 6 is a comment
cell 5.0(1) 6.0 7.0 90 100.0(5) 90
spgr P 21/c
atom Fe1 Fe3+ 0.1 0.2 0.3 0.5 1.0         # iron site
ATOM O1  O2-  0.25(2) 0.1 0.4
Atom O2  O-2  0.3 0.35 0.45 0.8 0.5 1.5
atom Fe2 Fe+3 0 0 0 0.4(1) 0.5 2.0 0
U_IJ 0.010(1) 0.020 0.030 0.001 0.002 0.003
atom Mn1 MN 0.1 0.1 0.1 0.3 1 0 2.5
  B_IJ 0.5 0.6 0.7 0.1 0.2 0.3
atom Oxygen12 Oxy 0.2 0.2 0.2
beta 0.001 0.002 0.003 0 0 0
)";

}  // namespace

TEST(KXQ_Reader, MonoclinicStructureWithAllAtomForms) {
  const Read_Result r = Read(Monoclinic);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(r.cell.Cell_Lengths[0], 5.0f);
  EXPECT_FLOAT_EQ(r.cell.Cell_Angles[1], 100.0f);
  // Digits in parentheses count in units of the last decimal written: 5.0(1) has a deviation of
  // 0.1, and 100.0(5) one of 0.5.
  EXPECT_FLOAT_EQ(r.cell.Length_Sigmas[0], 0.1f);
  EXPECT_FLOAT_EQ(r.cell.Angle_Sigmas[1], 0.5f);
  // A is the letter the cell gets when the caller names no frame.
  EXPECT_EQ(r.cell.Frame_Letter, "A");
  EXPECT_EQ(r.spg.Number, 14);
  // Six atom lines with the keyword in three spellings of case. The tensor lines between them
  // belong to the atom above and add nothing to the count.
  ASSERT_EQ(r.atoms.N_Atoms, 6);

  const auto* fe1 = Find_Atom(r.atoms, "Fe1");
  ASSERT_TRUE(fe1);
  EXPECT_EQ(fe1->Chem_Symbol, "Fe");
  EXPECT_EQ(fe1->Scatt_Symbol, "Fe3+");
  EXPECT_FLOAT_EQ(fe1->Charge, 3.0f);
  EXPECT_FLOAT_EQ(fe1->Biso, 0.5f);
  EXPECT_FLOAT_EQ(fe1->Occ, 1.0f);
  // A general position of P 21/c has four equivalent points.
  EXPECT_EQ(fe1->Mult, 4);
  EXPECT_EQ(fe1->Info, "iron site");

  // Only x, y, z: occupancy from the site, charge from the species.
  const auto* o1 = Find_Atom(r.atoms, "O1");
  ASSERT_TRUE(o1);
  EXPECT_EQ(o1->Chem_Symbol, "O");
  EXPECT_FLOAT_EQ(o1->Charge, -2.0f);
  EXPECT_FLOAT_EQ(o1->Biso, 0.0f);
  EXPECT_FLOAT_EQ(o1->Occ, 1.0f);
  // 0.25(2) gives 0.02, by the same rule as the cell deviations.
  EXPECT_FLOAT_EQ(o1->X_Sigma[0], 0.02f);
  // An atom line without a # text gets the word None, not an empty string.
  EXPECT_EQ(o1->Info, "None");

  const auto* o2 = Find_Atom(r.atoms, "O2");
  ASSERT_TRUE(o2);
  // After x, y, z the numbers are Biso, occupancy, moment and charge in that order, so the sixth
  // one, 1.5, is the moment.
  EXPECT_FLOAT_EQ(o2->Moment, 1.5f);
  // No charge number is given here. The species O-2, with the sign before the digit, yields the
  // same -2 as the spelling O2- of the atom O1.
  EXPECT_FLOAT_EQ(o2->Charge, -2.0f);

  // Charge 0 given: derived from Fe+3.  At the inversion centre: multiplicity 2.
  const auto* fe2 = Find_Atom(r.atoms, "Fe2");
  ASSERT_TRUE(fe2);
  EXPECT_FLOAT_EQ(fe2->Charge, 3.0f);
  EXPECT_EQ(fe2->Mult, 2);
  // This is the fifth number of the line, kept as given.
  EXPECT_FLOAT_EQ(fe2->Occ, 0.5f);
  EXPECT_FLOAT_EQ(fe2->Biso_Sigma, 0.1f);

  const auto* mn = Find_Atom(r.atoms, "Mn1");
  ASSERT_TRUE(mn);
  // The species is written MN; the chemical symbol comes out with only its first letter in upper
  // case.
  EXPECT_EQ(mn->Chem_Symbol, "Mn");
  // MN spells no charge, so the 2.5 given as the seventh number stands.
  EXPECT_FLOAT_EQ(mn->Charge, 2.5f);

  // Labels are cut to five characters on reading, so a search for Oxygen12 would find nothing.
  const auto* ox = Find_Atom(r.atoms, "Oxyge");
  ASSERT_TRUE(ox);
  EXPECT_EQ(ox->Aniso_Kind, "beta");
  // A beta line is already in the kind the reader stores, so its values come through unscaled.
  EXPECT_FLOAT_EQ(ox->Aniso[2], 0.003f);
}

// beta_ij = 2 pi^2 a*_i a*_j U_ij and 0.25 a*_i a*_j B_ij, with the reciprocal lengths of a
// monoclinic cell worked from a* = 1/(a sin beta), b* = 1/b, c* = 1/(c sin beta).
TEST(KXQ_Reader, TensorsAndTheirDeviationsTurnToBeta) {
  const Read_Result r = Read(Monoclinic);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  const double s = std::sin(100.0 * std::numbers::pi / 180.0);
  const double rec[3] = {1.0 / (5.0 * s), 1.0 / 6.0, 1.0 / (7.0 * s)};
  // The order of the six components in a tensor line and in Aniso: 11, 22, 33, 12, 13, 23.
  const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  const double u[6] = {0.010, 0.020, 0.030, 0.001, 0.002, 0.003};
  const double b[6] = {0.5, 0.6, 0.7, 0.1, 0.2, 0.3};
  const double two_pi2 = 2.0 * std::numbers::pi * std::numbers::pi;
  const auto* fe2 = Find_Atom(r.atoms, "Fe2");
  const auto* mn = Find_Atom(r.atoms, "Mn1");
  ASSERT_TRUE(fe2 && mn);
  EXPECT_EQ(fe2->Thermal_Type, "aniso");
  // Both kinds are converted while reading, and Aniso_Kind is changed along with the values, so
  // code that uses Aniso must not scale them again.
  EXPECT_EQ(fe2->Aniso_Kind, "beta");
  EXPECT_EQ(mn->Aniso_Kind, "beta");
  for (int k = 0; k < 6; ++k) {
    const double f = rec[ij[k][0]] * rec[ij[k][1]];
    // The tolerance is relative because the six values differ widely in size. For U11 = 0.010 the
    // factor is about 0.0412, which gives beta11 near 0.00814; for B11 = 0.5 it gives about
    // 0.00516.
    EXPECT_NEAR(fe2->Aniso[k], two_pi2 * f * u[k], 1e-5 * two_pi2 * f * u[k]) << k;
    EXPECT_NEAR(mn->Aniso[k], 0.25 * f * b[k], 1e-5 * 0.25 * f * b[k]) << k;
  }
  // Only U11 had a deviation, 0.001 in U units.
  EXPECT_NEAR(fe2->Aniso_Sigma[0], two_pi2 * rec[0] * rec[0] * 0.001, 1e-8);
  EXPECT_FLOAT_EQ(fe2->Aniso_Sigma[1], 0.0f);
}

TEST(KXQ_Reader, SpacegroupKeywordAndOperatorFallbacks) {
  struct Case {
    const char* name;
    std::string group_lines;
    int multiplicity;
  };
  // The two generators, a screw axis and an inversion, are multiplied out to four operators with
  // the identity and the glide. The symm lines list the whole group of two, identity included. The
  // same cell serves every case, number 62 too, and none may raise an error.
  const Case cases[] = {
      {"spacegroup word", "Spacegroup P 21/c\n", 4},
      {"number", "SPGR 62\n", 8},
      {"generators", "gen -x,y+1/2,-z+1/2\ngen -x,-y,-z\n", 4},
      {"operators", "symm x,y,z\nsymm -x,-y,-z\n", 2},
  };
  for (const Case& c : cases) {
    const Read_Result r = Read("cell 5 6 7 90 100 90\n" + c.group_lines + "atom C1 C 0.1 0.2 0.3\n");
    EXPECT_FALSE(Structure_Files_Error) << c.name << ": " << Structure_Files_Error_Message;
    EXPECT_EQ(r.spg.Multiplicity, c.multiplicity) << c.name;
    ASSERT_EQ(r.atoms.N_Atoms, 1) << c.name;
    // The atom gives only x, y, z and sits on a general position in each group, so its derived
    // occupancy is 1 whatever the multiplicity.
    EXPECT_FLOAT_EQ(r.atoms.Atom[0].Occ, 1.0f) << c.name;
  }
}

TEST(KXQ_Reader, PhasesSplitTheFile) {
  const std::string text = R"(phase_1 first
cell 4 4 4 90 90 90
spgr P m -3 m
atom A1 Na 0 0 0
phase_2 second
cell 5 5 5 90 90 90
spgr F m -3 m
atom B1 Cl 0 0 0
atom B2 Na 0.5 0.5 0.5
)";
  // The same text is read twice with different phase numbers. The cell length and the labels show
  // that nothing leaks from one phase into the other.
  const Read_Result one = Read(text, 1);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(one.cell.Cell_Lengths[0], 4.0f);
  ASSERT_EQ(one.atoms.N_Atoms, 1);
  EXPECT_EQ(one.atoms.Atom[0].Label, "A1");
  const Read_Result two = Read(text, 2);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(two.cell.Cell_Lengths[0], 5.0f);
  // F m -3 m has 48 point operations and four lattice points per cell, so 192 in all.
  EXPECT_EQ(two.spg.Multiplicity, 192);
  ASSERT_EQ(two.atoms.N_Atoms, 2);
  EXPECT_EQ(two.atoms.Atom[1].Label, "B2");

  // The job block of the phase is read when asked for.
  const auto lines = Lines_Of(text);
  Read_Result r;
  Job_Description_Type job;
  // The helper has no job argument, so the reader is called directly, with the job as its last
  // parameter.
  Read_KXQ_File(lines, int(lines.size()), r.cell, r.spg, r.atoms, std::nullopt, 2, &job);
  // The job describes only the phase asked for, so phase 2 of the file sits at index 0.
  ASSERT_EQ(job.Phase_Count, 1);
  EXPECT_EQ(job.Phase_Name[0], "second");
}

TEST(KXQ_Reader, FailuresNameTheFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // An item that is present but bad is reported with its own line. One that is missing has no line
  // to name, so the message gives the range that was searched. Labels are padded with blanks, and
  // the messages are compared whole, leading blanks included.
  const Case cases[] = {
      {"five cell numbers", "cell 5 6 7 90 90\nspgr P 1\natom C1 C 0 0 0\n",
       " Bad Cell Parameters... (file: t.kxq, line: 1)"},
      {"no cell line", "spgr P 1\natom C1 C 0 0 0\n", " Bad Cell Parameters... (file: t.kxq, lines: 1-2)"},
      {"no group", "cell 5 6 7 90 90 90\natom C1 C 0 0 0\n",
       " Problems reading the Space Group symbol/number (file: t.kxq, lines: 1-2)"},
      {"coordinates", "cell 5 6 7 90 90 90\nspgr P 1\natom C1 C 0 0\n",
       "Error reading Coordinates of atom:C1                   (file: t.kxq, line: 3)"},
      {"no numbers", "cell 5 6 7 90 90 90\nspgr P 1\natom C1 C\n",
       "Error reading parameters of atom:C1                   (file: t.kxq, line: 3)"},
      {"keyword", "cell 5 6 7 90 90 90\nspgr P 1\natoms C1 C 0 0 0\n",
       " Error reading the ATOM keyword (file: t.kxq, line: 3)"},
      // The first bad atom line is the one reported, though a good one follows.
      {"first failure stands",
       "cell 5 6 7 90 90 90\nspgr P 1\natom C1 C 0 0 0\nU_IJ 0.1 0.2\natom C2 C 0 0 x\natom C3 C 0 0 0\n",
       "  Error reading the anisotropic thermal parameters of atom:C1                   (file: t.kxq, line: 4)"},
  };
  for (const Case& c : cases) {
    const Read_Result r = Read(c.text, std::nullopt, std::nullopt, "t.kxq");
    EXPECT_TRUE(Structure_Files_Error) << c.name;
    EXPECT_EQ(Structure_Files_Error_Message, c.message) << c.name;
  }
  // Without a file only the line is named; a symbol the symmetry module rejects is a failure.
  Read("cell 5 6 7 90 90 90\nspgr Q 99/z\natom C1 C 0 0 0\n");
  EXPECT_TRUE(Structure_Files_Error);
  // Only the start of the message is compared, since the text after the arrow comes from the
  // symmetry module.
  EXPECT_EQ(Structure_Files_Error_Message.rfind(" Problems reading the Space Group symbol/number -> ", 0), 0u);
  EXPECT_NE(Structure_Files_Error_Message.find("(lines: 1-3)"), std::string::npos);
}

TEST(KXQ_Reader, CapacitiesAreCheckedNotOverrun) {
  std::string many_phases;
  for (int i = 1; i <= 22; ++i) many_phases += "phase_" + std::to_string(i) + "\n";
  Read(many_phases);
  EXPECT_EQ(Structure_Files_Error_Message, " More than 21 phase_ lines (line: 22)");
  // The number is checked against its own limit of 20, although the text has no phase line at all.
  Read("cell 5 5 5 90 90 90\n", 21);
  EXPECT_EQ(Structure_Files_Error_Message, " The phase number 21 is outside 1 to 20 (lines: 1-1)");
  std::string many_symm = "cell 5 5 5 90 90 90\n";
  for (int i = 0; i < 193; ++i) many_symm += "symm x,y,z\n";
  Read(many_symm);
  EXPECT_EQ(Structure_Files_Error_Message, " More than 192 operator lines (gen or symm) (line: 194)");
}

TEST(KXQ_Reader, IndentedAtomLinesAreRead) {
  const Read_Result r = Read("cell 5 5 5 90 90 90\nspgr P 1\n   atom C1 C 0.1 0.2 0.3\n  U_IJ 0.01 0.01 0.01 0 0 0\n");
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  ASSERT_EQ(r.atoms.N_Atoms, 1);
  // The tensor line is indented as well. The type aniso shows that it was recognised and joined to
  // the atom above it.
  EXPECT_EQ(r.atoms.Atom[0].Thermal_Type, "aniso");
}

TEST(KXQ_Reader, GarbledAndTruncatedFilesEndInMessages) {
  // Empty input, keywords with nothing after them, broken parentheses and control bytes. The last
  // text is built with an explicit length because it holds zero bytes, at the first of which a
  // plain C string would end. The 17 takes in the literal's own closing zero.
  const std::string texts[] = {
      "",
      "cell",
      "cell 5 5 5 90 90 90\nspgr P 1\natom",
      "cell 5 5 5 90 90 90\nspgr P 1\natom C1 C 0.1(((2 0 0\n",
      "cell 5 5 5 90 90 90\nspgr P 1\natom C1 C 0 0 0\nBETA\n",
      std::string("cell \x01\x02\xff 5 5\n\0\0\0", 17),
  };
  for (const std::string& t : texts) {
    Read(t);
    EXPECT_TRUE(Structure_Files_Error) << t;
    // Even the empty text must give a message that says where it went wrong.
    EXPECT_NE(Structure_Files_Error_Message.find("line"), std::string::npos) << t;
  }
}

TEST(KXQ_ItemReaders, KeywordsOfOneLine) {
  const auto lines = Lines_Of(R"(TITLE a cell of rock salt
cell 5.64 5.64 5.64 90 90 90
subg F m -3
spgr F m -3 m
trans 0 1 0 1 0 0 0 0 -1 0.5 0 0
wave 1.5406 1.5444
rngsl 0.6
)");
  const int n = int(lines.size());
  std::array<float, 6> v{};
  // Three lengths followed by three angles.
  KXQ_Cell_Values(lines, 1, n, v);
  EXPECT_FALSE(Structure_Files_Error);
  EXPECT_FLOAT_EQ(v[0], 5.64f);
  std::string symbol;
  // The title holds the word cell and a subg line comes first, so each reader has to go by the
  // keyword at the start of a line, not by the first likely text.
  KXQ_Spacegroup_Line(lines, 1, n, symbol);
  EXPECT_EQ(symbol, "F m -3 m");
  // The last argument switches the search from the spgr line to the subg line.
  KXQ_Spacegroup_Line(lines, 1, n, symbol, true);
  EXPECT_EQ(symbol, "F m -3");
  Mat3 m{};
  Vec3 o{};
  // Twelve numbers: nine for the matrix, then three for the origin shift.
  KXQ_Transform_Line(lines, 1, n, m, o);
  EXPECT_FALSE(Structure_Files_Error);
  EXPECT_FLOAT_EQ(m[0][1], 1.0f);
  EXPECT_FLOAT_EQ(m[2][2], -1.0f);
  EXPECT_FLOAT_EQ(o[0], 0.5f);
  float l1, l2, ratio;
  KXQ_Wave_Line(lines, 1, n, l1, l2, ratio);
  EXPECT_FLOAT_EQ(l2, 1.5444f);
  // The wave line gives two wavelengths and no third number, so the ratio falls back to 0.5.
  EXPECT_FLOAT_EQ(ratio, 0.5f);
  KXQ_Wave_Line(lines, 1, 2, l1, l2, ratio);  // no wave line
  EXPECT_FLOAT_EQ(l1, 1.54056f);
  float s1, s2;
  KXQ_Sintl_Range_Line(lines, 1, n, s1, s2);
  // A single number is the upper limit, and the lower one is then 0.
  EXPECT_FLOAT_EQ(s1, 0.0f);
  EXPECT_FLOAT_EQ(s2, 0.6f);

  // The transformation may also be written in axis letters, with the origin after the semicolon;
  // the fraction 1/2 comes out as 0.5.
  const auto setting = Lines_Of("trans a+b,-a+b,c;1/2,0,0\n");
  KXQ_Transform_Line(setting, 1, 1, m, o);
  EXPECT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(o[0], 0.5f);
  KXQ_Transform_Line(Lines_Of("trans\n"), 1, 1, m, o);
  EXPECT_EQ(Structure_Files_Error_Message, " Bad matrix/origin setting... (line: 1)");

  // A list allocated for one atom meets two atom lines.
  Atom_Set_Type atoms;
  QZTV_Atoms::Allocate_Atom_List(1, atoms);
  KXQ_Atom_Block(Lines_Of("atom A1 C 0 0 0\natom A2 C 0 0 0\n"), 1, 2, atoms);
  EXPECT_EQ(atoms.N_Atoms, 1);
  EXPECT_EQ(Structure_Files_Error_Message, " More atom lines than the atom list holds (line: 2)");
}

TEST(KXQ_ItemReaders, FrameLetterGoesToTheCell) {
  const auto lines = Lines_Of("cell 5 6 7 90 100 90\n");
  Cell_Type cell;
  KXQ_Cell_Line_Frame(lines, 1, 1, cell, "C");
  EXPECT_EQ(cell.Frame_Letter, "C");
  // The same letter passed through the whole-file reader must reach the cell too.
  const Read_Result r = Read("cell 5 6 7 90 100 90\nspgr P 1\natom C1 C 0 0 0\n", std::nullopt, "C");
  EXPECT_EQ(r.cell.Frame_Letter, "C");
}

}  // namespace kxq_reader_test

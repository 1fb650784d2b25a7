// Atom-list report and binary dump.  The expected report lines were printed by gfortran
// with the same edit lists.
#include "crystal/QZTV_Atoms.h"
#include "crystal/tests/test_support.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace atoms_report_test {

using namespace QZTV_Atoms;
using namespace crystal_test;

namespace {

// Writes the report through unit 81 and returns the file's lines. The unit is closed before
// reading so that buffered text has reached the file. EXPECT is used because ASSERT cannot be used
// in a function that returns a value. A null cell leaves out the lines that need one.
std::vector<std::string> report(const Atom_Set_Type& list, int layout, const Cell_Type* cell = nullptr) {
  const std::string file = temp_file("atoms_report.txt");
  EXPECT_EQ(platform::Open_Unit(81, file, new_file_options()), 0);
  Write_Atom_List_Info(list, layout, 81, cell);
  platform::Close_Unit(81);
  return read_lines(file);
}

// The first atom has a short label and the default Info; the second has a 20-character label and
// its own Info, to test the column limits. The dump tests reuse the pair.
Atom_Set_Type two_atoms() {
  Atom_Set_Type list;
  Allocate_Atom_List(2, list);
  Atom_Entry_Type& a = list.Atom[0];
  a.Label = "Fe1";
  a.Chem_Symbol = "Fe";
  a.X = {0.125f, 0.25f, -0.375f};
  a.Biso = 0.5f;
  a.Occ = 1.0f;
  a.Mult = 4;
  Atom_Entry_Type& b = list.Atom[1];
  b.Label = "ABCDEFGHIJKLMNOPQRST";
  b.Chem_Symbol = "O";
  b.X = {0.1f, 0.2f, 0.3f};
  b.Biso = 1.25f;
  b.Occ = 0.5f;
  b.Mult = 8;
  b.Info = "site";
  return list;
}

}  // namespace

TEST(AtomReport, EmptyAndNegativeCounts) {
  Atom_Set_Type list;
  EXPECT_EQ(report(list, 0), (std::vector<std::string>{"", "  => No atoms provided!", ""}));
  // The count is set by hand while the array stays empty. A negative count does not take the
  // branch for no atoms: the headings are printed and no atom rows follow.
  list.N_Atoms = -1;
  const auto lines = report(list, 0);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "        Atoms information:");
  EXPECT_EQ(lines[2], "        ------------------");
  EXPECT_EQ(lines[4], "    Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult");
  EXPECT_EQ(lines[5], "    " + std::string(75, '='));
}

TEST(AtomReport, Layouts) {
  Atom_Set_Type list = two_atoms();
  auto lines = report(list, 0);
  ASSERT_EQ(lines.size(), 8u);  // isotropic atoms: no tensor section
  // The x value ends in column 30 on both rows. On the second row it directly follows the P of the
  // long label, so the letters Q to T are lost under it.
  EXPECT_EQ(lines[6], "    Fe1        Fe       0.1250    0.2500   -0.3750    0.5000    1.0000        4  None");
  // A long label loses its characters 12 and 13 to the chemical symbol.
  EXPECT_EQ(lines[7], "    ABCDEFGHIJKO NOP    0.1000    0.2000    0.3000    1.2500    0.5000        8  site");

  Atom_Set_Type one;
  Allocate_Atom_List(1, one);
  Atom_Entry_Type& m = one.Atom[0];
  m.Label = "Mn2";
  m.Chem_Symbol = "Mn";
  m.X = {0.1f, 0.2f, 0.3f};
  m.Biso = 0.4f;
  m.Occ = 1.0f;
  m.Moment = 4.5f;
  m.Charge = 2.0f;
  // An inactive atom shows as a dash in the Active column, which layout 1 adds together with
  // Moment and Charge.
  m.Active = false;
  m.Mult = 2;
  lines = report(one, 1);
  // Six heading lines and one row for the atom.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4],
            "    Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    Charge   Active   Mult");
  EXPECT_EQ(lines[5], "    " + std::string(102, '='));
  EXPECT_EQ(lines[6],
            "    Mn2        Mn       0.1000    0.2000    0.3000    0.4000    1.0000    4.5000    2.0000     -        2  None");
  // Any other layout: headings only.
  EXPECT_EQ(report(one, 7).size(), 4u);
}

TEST(AtomReport, TensorSectionWithoutAndWithCell) {
  Atom_Set_Type list;
  Allocate_Atom_List(1, list);
  // A reference into the list, so the new tensor assigned near the end of the test is what the
  // last report prints.
  Atom_Entry_Type& o = list.Atom[0];
  o.Label = "O1";
  o.Chem_Symbol = "O";
  o.Thermal_Type = "aniso";
  o.Aniso_Kind = "u_ij";
  o.Aniso = {0.01f, 0.02f, 0.03f, 0, 0, 0};
  auto lines = report(list, 0);
  // The table takes seven lines; two blanks, a title, a rule and the U and B rows follow. Beta and
  // the principal axes need the cell and are absent here.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], "    Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23");
  EXPECT_EQ(lines[10], "    " + std::string(85, '='));
  EXPECT_EQ(lines[11], "    O1         u_ij    0.010000    0.020000    0.030000    0.000000    0.000000    0.000000");
  // B is 8 pi squared times U: 78.9568 x 0.01 = 0.789568.
  EXPECT_EQ(lines[12], "               B_ij    0.789568    1.579137    2.368705    0.000000    0.000000    0.000000");

  // With the cell: the beta line and the principal axes; an orthogonal cell keeps U diagonal.
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({3, 4, 5}, {90, 90, 90}, cell);
  lines = report(list, 0, &cell);
  // Eight lines more than without the cell: beta, the axes heading, three axes, Uequiv, Bequiv and
  // a closing blank.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[13].substr(0, 19), "               Beta");
  EXPECT_EQ(lines[14], "               U-Eigen Value(A**2) ----       Eigen vector(Orth. syst.)     R.M.S (Angstroms)");
  // The line is checked in two pieces that skip the eigenvector components, since the sign of an
  // eigenvector is arbitrary. The R.M.S. value is the root of the eigenvalue: 0.01 gives 0.10000,
  // and 0.03 gives 0.17321.
  EXPECT_EQ(lines[15].substr(0, 39), "                  0.01000          ---(");
  EXPECT_EQ(lines[15].substr(69), ")       0.10000");
  EXPECT_EQ(lines[17].substr(69), ")       0.17321");
  EXPECT_EQ(lines[18], "               Isotropic temperature factor Uequiv(A**2):   0.0200");
  // Bequiv follows from Uequiv: 78.9568 x 0.02 = 1.5791.
  EXPECT_EQ(lines[19], "               Isotropic temperature factor Bequiv(A**2):   1.5791");
  EXPECT_EQ(lines[20], "");

  // A tensor that is not positive definite.
  o.Aniso = {-0.01f, 0.02f, 0.03f, 0, 0, 0};
  lines = report(list, 0, &cell);
  // An eigenvalue of -0.01 has no real root, so a note takes the place of the R.M.S. value, and
  // the bracket that opens the vector is gone too.
  EXPECT_EQ(lines[15].substr(0, 39), "                 -0.01000          --- ");
  EXPECT_EQ(lines[15].substr(69), "   -> Matrix U non-positive definite!");
}

// Most fields of the first atom get values other than their defaults, so a field that is skipped,
// swapped or cut by the dump or by the reader breaks the final comparison.
TEST(AtomDump, RoundTripOnStreamAndSequentialUnits) {
  Atom_Set_Type list = two_atoms();
  Atom_Entry_Type& a = list.Atom[0];
  a.Scatt_Symbol = "FE3+";
  // Changed on purpose although the dump leaves it out: the atom read back must show the default
  // letter.
  a.Wyckoff_Letter = "b";
  a.Active = false;
  a.Z = 26;
  a.X_Sigma = {0.001f, 0.002f, 0.003f};
  a.X_Mult = {1, 0.5f, -1};
  a.X_Code = {11, 21, 31};
  a.Occ_Sigma = 0.01f;
  a.Occ_Code = 41;
  a.Biso_Mult = 1;
  a.Biso_Code = 51;
  a.Aniso_Kind = "beta";
  a.Thermal_Type = "aniso";
  a.Aniso = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
  a.Aniso_Sigma[5] = 0.0001f;
  a.Ueq = 0.02f;
  a.Aniso_Mult[3] = 0.5f;
  a.Aniso_Code[3] = 61;
  a.Charge = 3;
  a.Moment = 5;
  a.Index = {1, 2, 3, 4, 5};
  a.N_Var = 3;
  a.Var[24] = 2.5f;
  a.Var_Mult[0] = -1;
  a.Var_Code[12] = 71;
  a.Info = std::string(40, 'i');
  for (auto access : {platform::File_Access::Stream, platform::File_Access::Sequential}) {
    const bool stream = access == platform::File_Access::Stream;
    const std::string file = temp_file(stream ? "atoms_dump_stream.bin" : "atoms_dump_seq.bin");
    auto opt = new_file_options(platform::File_Form::Unformatted, access);
    ASSERT_EQ(platform::Open_Unit(82, file, opt), 0);
    Dump_Atom_List_Unformatted(list, 82);
    platform::Close_Unit(82);
    // The data are a 4-byte count and 599 bytes for each atom, 1202 in all. The sequential file
    // has three records, the count and one for each atom, and each adds 8 bytes of length markers,
    // giving 1226. A change in the width of a dumped field shows up here.
    EXPECT_EQ(std::filesystem::file_size(file), stream ? 4u + 2u * 599u : 3u * 8u + 4u + 2u * 599u);

    // Reopened as an existing file with the same form and access, which must match those of the
    // writing.
    opt.status = platform::File_Status::Old;
    ASSERT_EQ(platform::Open_Unit(82, file, opt), 0);
    Atom_Set_Type back;
    // Starts false so that success has to be reported by the reader.
    bool ok = false;
    Read_Atom_List_Unformatted(back, 82, ok);
    platform::Close_Unit(82);
    EXPECT_TRUE(ok);
    ASSERT_EQ(back.N_Atoms, 2);
    ASSERT_EQ(back.Atom.size(), 2u);
    EXPECT_EQ(back.Atom[0].Wyckoff_Letter, ".");  // not in the dump
    Atom_Entry_Type expected = a;
    expected.Wyckoff_Letter = ".";
    EXPECT_EQ(back.Atom[0], expected);
    // The second atom still has the default Wyckoff letter, so it compares equal without
    // adjustment.
    EXPECT_EQ(back.Atom[1], list.Atom[1]);
  }
}

TEST(AtomDump, ShortAndEmptyFiles) {
  const Atom_Set_Type list = two_atoms();
  const std::string file = temp_file("atoms_dump_short.bin");
  auto opt = new_file_options(platform::File_Form::Unformatted, platform::File_Access::Stream);
  ASSERT_EQ(platform::Open_Unit(83, file, opt), 0);
  Dump_Atom_List_Unformatted(list, 83);
  platform::Close_Unit(83);
  // Cut inside the second atom: the first comes back whole.
  std::filesystem::resize_file(file, 4 + 599 + 30);
  opt.status = platform::File_Status::Old;
  ASSERT_EQ(platform::Open_Unit(83, file, opt), 0);
  Atom_Set_Type back;
  // Starts true so that the failed read has to clear it.
  bool ok = true;
  Read_Atom_List_Unformatted(back, 83, ok);
  platform::Close_Unit(83);
  EXPECT_FALSE(ok);
  ASSERT_EQ(back.Atom.size(), 2u);
  EXPECT_EQ(back.Atom[0], list.Atom[0]);
  // The 30 bytes left of the second atom include its 20-character label, which is stored even
  // though the read of that atom fails.
  EXPECT_EQ(back.Atom[1].Label, "ABCDEFGHIJKLMNOPQRST");

  { std::ofstream(file, std::ios::trunc); }
  ASSERT_EQ(platform::Open_Unit(83, file, opt), 0);
  Atom_Set_Type untouched;
  // With an empty file not even the count can be read, so the caller's 5 must survive.
  untouched.N_Atoms = 5;
  Read_Atom_List_Unformatted(untouched, 83, ok);
  platform::Close_Unit(83);
  EXPECT_FALSE(ok);
  EXPECT_EQ(untouched.N_Atoms, 5);

  // A dump of no atoms reads back as a count of 0 with the array untouched.
  Atom_Set_Type none;
  // Replaces the empty file, which the Old status would have opened as it is.
  opt.status = platform::File_Status::Replace;
  ASSERT_EQ(platform::Open_Unit(83, file, opt), 0);
  Dump_Atom_List_Unformatted(none, 83);
  platform::Close_Unit(83);
  opt.status = platform::File_Status::Old;
  ASSERT_EQ(platform::Open_Unit(83, file, opt), 0);
  Atom_Set_Type three;
  Allocate_Atom_List(3, three);
  Read_Atom_List_Unformatted(three, 83, ok);
  platform::Close_Unit(83);
  EXPECT_TRUE(ok);
  EXPECT_EQ(three.N_Atoms, 0);
  // After such a read the count and the array size disagree, so N_Atoms is the value that tells
  // how many atoms were read.
  EXPECT_EQ(three.Atom.size(), 3u);
}

}  // namespace atoms_report_test

// The CIF reader on published files and on files written for these tests from the CIF 1.1
// syntax: blocks, cell with standard uncertainties, the three sources of the space group,
// atom-site loops and anisotropic loops, the completion of the atoms, and the failures.
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace cif_reader_test {

using namespace QZTV_Structure_Files;
using formats_test::Find_Atom;
using formats_test::Fixture;
using formats_test::Lines_Of;
using Structure = formats_test::Structure;

namespace {

// Runs the CIF reader on lines held in memory and checks the structure, the error text and the
// readers of single items. Most tests go through Read, which sets the source name, clears the
// error state, parses, and clears the name again. The error flag and message are shared globals,
// so they have to be checked before the next Read wipes them. Input comes from fixture files or
// from short texts built in the tests, and expected occupancies include the site share m / M.
Structure Read(const std::vector<std::string>& lines, std::optional<int> phase = std::nullopt,
               const std::string& source = "") {
  Structure_Files_Source = source;
  Init_Err_Structure_Files();
  Structure s;
  Read_CIF_File(lines, int(lines.size()), s.cell, s.spg, s.atoms, std::nullopt, phase);
  Structure_Files_Source.clear();
  return s;
}

}  // namespace

TEST(CIF_Reader, PublishedFiles) {
  Structure s = Read(Fixture("PbSO4-Wyckoff.cif"));
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(s.cell.Cell_Lengths[0], 8.48f);
  EXPECT_EQ(s.spg.Number, 62);
  ASSERT_EQ(s.atoms.N_Atoms, 5);
  const auto* pb = Find_Atom(s.atoms, "Pb");
  ASSERT_TRUE(pb);
  EXPECT_EQ(pb->Mult, 4);
  EXPECT_FLOAT_EQ(pb->Occ, 0.5f);  // m / M of a mirror site
  // This is 8 pi^2 * 0.01, the B that belongs to a U of 0.01.
  EXPECT_NEAR(pb->Biso, 0.7895683, 1e-6);
  EXPECT_EQ(Find_Atom(s.atoms, "O3")->Mult, 8);
  EXPECT_FLOAT_EQ(Find_Atom(s.atoms, "O3")->Occ, 1.0f);

  s = Read(Fixture("CuO.cif"));
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(s.spg.Number, 15);
  EXPECT_FLOAT_EQ(s.cell.Cell_Angles[1], 99.8314f);
  const auto* cu = Find_Atom(s.atoms, "Cu1");
  ASSERT_TRUE(cu);
  // The charge is dropped from the chemical symbol but kept in the scattering symbol, so both are
  // checked.
  EXPECT_EQ(cu->Chem_Symbol, "Cu");
  EXPECT_EQ(cu->Scatt_Symbol, "Cu2+");
  EXPECT_EQ(cu->Mult, 4);
  // Four positions of the eight in the general site: 4 / 8.
  EXPECT_FLOAT_EQ(cu->Occ, 0.5f);

  // Text fields, a Hall symbol beside the Hermann-Mauguin one, and an anisotropic loop of "?".
  s = Read(Fixture("Ba6Co6.cif"));
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(s.spg.Number, 187);
  ASSERT_EQ(s.atoms.N_Atoms, 12);
  const auto* o4 = Find_Atom(s.atoms, "O4");
  ASSERT_TRUE(o4);
  EXPECT_EQ(o4->Mult, 3);
  // The site occupancy 0.25 times the share 3 / 12 of the site, which makes 0.0625.
  EXPECT_FLOAT_EQ(o4->Occ, 0.25f * 3.0f / 12.0f);
  EXPECT_FLOAT_EQ(o4->X_Sigma[0], 0.0018f);
  // An anisotropic loop without values must not turn the atom into an anisotropic one.
  EXPECT_EQ(o4->Thermal_Type, "isotr");
}

TEST(CIF_Reader, BlocksCellAndAtomSiteLoop) {
  const auto lines = Fixture("blocks.cif");
  // Blocks are counted from 1.
  const Structure s = Read(lines, 1);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(s.cell.Cell_Lengths[0], 5.4307f);
  EXPECT_FLOAT_EQ(s.cell.Length_Sigmas[0], 0.0002f);
  // Unknown or missing lengths become 1 and angles 90, so the cell stays usable; their sigmas
  // become 0.
  EXPECT_FLOAT_EQ(s.cell.Cell_Lengths[1], 1.0f);  // "?"
  EXPECT_FLOAT_EQ(s.cell.Length_Sigmas[1], 0.0f);
  EXPECT_FLOAT_EQ(s.cell.Cell_Lengths[2], 1.0f);  // missing
  EXPECT_FLOAT_EQ(s.cell.Cell_Angles[0], 90.0f);  // "."
  EXPECT_EQ(s.spg.Number, 227);
  // The group has 48 operations times 4 for the F centring.
  EXPECT_EQ(s.spg.Multiplicity, 192);
  ASSERT_EQ(s.atoms.N_Atoms, 3);

  const auto* fe = Find_Atom(s.atoms, "Fe1");
  ASSERT_TRUE(fe);
  EXPECT_EQ(fe->Chem_Symbol, "Fe");
  EXPECT_EQ(fe->Scatt_Symbol, "Fe3+");
  EXPECT_FLOAT_EQ(fe->Ueq, 0.0125f);
  // 8 pi^2 * 0.0125 = 0.98696. The sigma on the next line is scaled by the same factor, from
  // 0.0003 to 0.023687.
  EXPECT_NEAR(fe->Biso, 0.9869604, 1e-6);
  EXPECT_NEAR(fe->Biso_Sigma, 0.0236870, 1e-7);
  EXPECT_EQ(fe->Mult, 16);  // 16c of origin choice 1
  EXPECT_FLOAT_EQ(fe->Occ, 16.0f / 192.0f);

  // A record split over two lines; "?" for U.
  const auto* o = Find_Atom(s.atoms, "O1");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Chem_Symbol, "O");
  EXPECT_EQ(o->Scatt_Symbol, "O2-");
  EXPECT_FLOAT_EQ(o->X[2], 0.25f);
  EXPECT_FLOAT_EQ(o->Biso, 0.0f);
  // The multiplicity is taken from the atom itself, so this checks the factor 0.5 and the division
  // by 192, not the site.
  EXPECT_FLOAT_EQ(o->Occ, 0.5f * float(o->Mult) / 192.0f);

  // The type symbol "." gives way to the label; occupancy 0 means a full site.
  const auto* c = Find_Atom(s.atoms, "cu5");
  ASSERT_TRUE(c);
  // The symbol comes from a label in lower case, so this also checks that its first letter is
  // raised.
  EXPECT_EQ(c->Chem_Symbol, "Cu");
  EXPECT_FLOAT_EQ(c->Occ, float(c->Mult) / 192.0f);
}

TEST(CIF_Reader, AnisotropicLoopByWholeLabelAndColumnName) {
  const Structure s = Read(Fixture("blocks.cif"), 2);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(s.spg.HM_Symbol.substr(0, 6), "R -3 m");
  // The same symbol can stand for hexagonal or rhombohedral axes; this block has to end in the
  // rhombohedral setting.
  EXPECT_FALSE(s.spg.Hexagonal_Axes);
  ASSERT_EQ(s.atoms.N_Atoms, 4);
  const auto* c1 = Find_Atom(s.atoms, "C1");
  const auto* c10 = Find_Atom(s.atoms, "C10");
  const auto* ow1b = Find_Atom(s.atoms, "Ow1b");
  // The labels are chosen to begin alike: a match on the first characters would mix C1 with C10,
  // or Ow1a with Ow1b. The pointers are tested here because the lines below use them.
  ASSERT_TRUE(c1 && c10 && ow1b);
  EXPECT_EQ(c10->Thermal_Type, "aniso");
  EXPECT_EQ(c10->Aniso_Kind, "beta");
  EXPECT_EQ(Find_Atom(s.atoms, "Ow1a")->Thermal_Type, "aniso");
  // Ow1a is anisotropic and Ow1b is not, so the tensor must not spread to a label that differs in
  // its last letter alone.
  EXPECT_EQ(ow1b->Thermal_Type, "isotr");
  // B iso 1.2(1) alone: U 1.2 / 8 pi^2.
  EXPECT_NEAR(ow1b->Ueq, 1.0 / 78.95683, 1e-7);
  // Columns read by name: U12 0.006, U13 0.005, U23 0.004 though written in reverse.
  const QZTV_Cell_Metrics::Tensor6 u = QZTV_Cell_Metrics::Beta_To_U(c10->Aniso, s.cell);
  const float expected[6] = {0.01f, 0.02f, 0.03f, 0.006f, 0.005f, 0.004f};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(u[std::size_t(k)], expected[k], 1e-7) << k;
  // U11 is 0.011 for C1 and 0.01 for C10, far enough apart for the tolerance to show rows that
  // were swapped.
  EXPECT_NEAR(QZTV_Cell_Metrics::Beta_To_U(c1->Aniso, s.cell)[0], 0.011, 1e-7);
}

TEST(CIF_Reader, SpaceGroupSources) {
  // Each case puts its own symmetry text between this cell and the one atom, so the source of the
  // group is all that changes.
  const std::string cell = "data_x\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_beta 100\n";
  const std::string atoms = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                            "C1 0.1 0.2 0.3\n";
  struct Case {
    const char* name;
    std::string group;
    int multiplicity;
  };
  // The multiplicity tells which source was used. In the second case the Hall symbol alone would
  // give 2, so 4 shows that the Hermann-Mauguin symbol won; in the fourth the unknown symbol has
  // to give way to Hall, which gives 2.
  const Case cases[] = {
      {"bare symbol", "_symmetry_space_group_name_H-M P21/c\n", 4},
      {"H-M wins over Hall", "_symmetry_space_group_name_H-M 'P 1 21/c 1'\n_symmetry_space_group_name_Hall '-P 1'\n",
       4},
      {"Hall only", "_space_group_name_Hall '-P 2ybc'\n", 4},
      {"rejected symbol, then Hall", "_symmetry_space_group_name_H-M 'Q 9/z'\n_space_group_name_Hall '-P 1'\n", 2},
      {"older operator loop", "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 'x, y, z'\n2 '-x, -y, -z'\n",
       2},
      {"newer operator loop", "loop_\n_space_group_symop_operation_xyz\nx,y,z\n-x,y+1/2,-z+1/2\n", 2},
  };
  for (const Case& c : cases) {
    const Structure s = Read(Lines_Of(cell + c.group + atoms));
    EXPECT_FALSE(Structure_Files_Error) << c.name << ": " << Structure_Files_Error_Message;
    EXPECT_EQ(s.spg.Multiplicity, c.multiplicity) << c.name;
    ASSERT_EQ(s.atoms.N_Atoms, 1) << c.name;
    // The atom lies on a general position, where Mult equals the group multiplicity, so a full
    // site comes to 1.
    EXPECT_FLOAT_EQ(s.atoms.Atom[0].Occ, 1.0f / float(c.multiplicity) * float(s.atoms.Atom[0].Mult)) << c.name;
  }
}

TEST(CIF_Reader, FailuresNameTheFileAndLine) {
  const std::string atoms = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                            "C1 0.1 0.2 0.3\n";
  std::string many_ops = "data_x\nloop_\n_symmetry_equiv_pos_as_xyz\n";
  for (int i = 0; i < 193; ++i) many_ops += "x,y,z\n";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"no symmetry", "data_x\n_cell_length_a 5\n" + atoms,
       " => No Space Group/No Symmetry information in this file  (file: t.cif, lines: 1-8)"},
      {"unquoted symbol", "data_x\n_symmetry_space_group_name_H-M P 21/c\n" + atoms,
       " => A space-group symbol with blanks must be quoted (file: t.cif, line: 2)"},
      {"no coordinates", "data_x\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_fract_x\nC1 0\n",
       " Error reading atoms (file: t.cif, line: 3)"},
      {"geometry tag only", "data_x\nloop_\n_geom_bond_atom_site_label_1\nC1\n",
       " Error reading atoms (file: t.cif, line: 1)"},
      {"open quote", "data_x\n_symmetry_space_group_name_H-M 'P 1\n" + atoms,
       " => Quoted value not closed in this file (file: t.cif, line: 2)"},
      {"open text field", "data_x\n_publ_section_title\n;\nno end\n", " => Text field not closed in this file (file: t.cif, line: 3)"},
      {"too many operators", many_ops + atoms, " => More than 192 symmetry operators in this file  (file: t.cif, line: 196)"},
  };
  for (const Case& c : cases) {
    // The structure is not needed; the source name is passed so that the message can name the
    // file.
    Read(Lines_Of(c.text), std::nullopt, "t.cif");
    EXPECT_TRUE(Structure_Files_Error) << c.name;
    EXPECT_EQ(Structure_Files_Error_Message, c.message) << c.name;
  }
  // A block number beyond the two in the fixture; the message gives the range of the whole file.
  Read(Fixture("blocks.cif"), 3, "t.cif");
  EXPECT_EQ(Structure_Files_Error_Message, " => The data block 3 is not in this file (it holds 2) (file: t.cif, lines: 1-53)");
  std::string many_blocks;
  // Each block is a single line, so the block that is one too many is also the line number
  // reported. No source name is given here, and the message then holds the line alone.
  for (int i = 0; i < 250; ++i) many_blocks += "data_" + std::to_string(i) + "\n";
  Read(Lines_Of(many_blocks));
  EXPECT_EQ(Structure_Files_Error_Message, " => Too many phases in this file  (line: 250)");
}

TEST(CIF_Reader, TruncatedAndGarbledFilesDoNotCrash) {
  const std::string base = R"(data_a
_cell_length_a 5.0
_symmetry_space_group_name_H-M 'P 1'
loop_
_atom_site_label _atom_site_fract_x _atom_site_fract_y _atom_site_fract_z
C1 0.1 0.2 0.3
C2 0.4 0.5 0.6
)";
  // Steps of seven make the cuts fall inside tags, numbers and the quoted symbol as well as
  // between lines.
  for (std::size_t cut = 0; cut < base.size(); cut += 7) {
    const Structure s = Read(Lines_Of(base.substr(0, cut)));
    // A shortened file may still be readable, so success is allowed with at most the two atoms of
    // the full text; a failure has to name a line.
    if (!Structure_Files_Error) EXPECT_LE(s.atoms.N_Atoms, 2);
    else EXPECT_NE(Structure_Files_Error_Message.find("line"), std::string::npos);
  }
  Read(Lines_Of(std::string("data_\x01\xff\n_cell_length_a '\x02\n;\n", 21)));
  EXPECT_TRUE(Structure_Files_Error);
}

TEST(CIF_ItemReaders, OneItemEach) {
  const auto lines = Fixture("blocks.cif");
  const int n = int(lines.size());
  // The item readers move this position to what they found, so it is set back to 1 before each
  // one; otherwise an item higher up in the file would be missed.
  int first = 1;
  std::string text;
  Read_CIF_Title(lines, first, n, text);
  EXPECT_EQ(text, "Two test phases");
  // The position has to stand on the line of the title afterwards.
  EXPECT_EQ(first, 4);
  first = 1;
  Read_CIF_Chemical_Name(lines, first, n, text);
  EXPECT_EQ(text, "test (two phases)");
  first = 1;
  Read_CIF_HM_Symbol(lines, first, n, text);
  EXPECT_EQ(text, "F d -3 m:1");
  first = 1;
  int count = 0;
  std::vector<std::string> symbols;
  std::vector<float> amounts;
  Read_CIF_Formula_Sum(lines, first, n, count, symbols, &amounts);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(symbols[0], "Fe");
  EXPECT_FLOAT_EQ(amounts[0], 2.0f);
  EXPECT_EQ(symbols[1], "O");
  EXPECT_FLOAT_EQ(amounts[1], 3.0f);
  float p = 0.0f, sp = 0.0f;
  first = 1;
  Read_CIF_Pressure(lines, first, n, p, sp);
  EXPECT_FLOAT_EQ(p, 0.0015f);
  EXPECT_FLOAT_EQ(sp, 0.0001f);
  first = 1;
  Read_CIF_Temperature(lines, first, n, p, sp);
  EXPECT_FLOAT_EQ(p, 298.0f);
  EXPECT_FLOAT_EQ(sp, 1.0f);
  first = 1;
  Read_CIF_Wavelength(lines, first, n, p);
  EXPECT_FLOAT_EQ(p, 0.71073f);
  std::array<float, 6> cell{}, sig{};
  first = 1;
  Read_CIF_Cell(lines, first, n, cell, &sig);
  EXPECT_FLOAT_EQ(cell[0], 5.4307f);
  EXPECT_FLOAT_EQ(sig[0], 0.0002f);

  const auto pbso4 = Fixture("PbSO4-Wyckoff.cif");
  first = 1;
  int z = 0;
  Read_CIF_Z(pbso4, first, int(pbso4.size()), z);
  EXPECT_EQ(z, 4);
  first = 1;
  std::vector<std::string> ops;
  Read_CIF_Symmetry_Operators(pbso4, first, int(pbso4.size()), count, ops);
  // Eight operators are the full group, as expected for a file that lists every one.
  ASSERT_EQ(count, 8);
  EXPECT_EQ(ops[1], "1/2-x,1/2+y,1/2+z");
  const auto ba = Fixture("Ba6Co6.cif");
  first = 1;
  Read_CIF_Hall_Symbol(ba, first, int(ba.size()), text);
  EXPECT_EQ(text, "P -6;2");
  first = 1;
  // The variable still holds the Hall symbol, so the empty result shows that a missing item clears
  // the text and does not leave the old one.
  Read_CIF_Chemical_Name(ba, first, int(ba.size()), text);
  EXPECT_EQ(text, "");
  int na = 0;
  Atom_Set_Type atoms;
  first = 1;
  Read_CIF_Atoms(ba, first, int(ba.size()), na, atoms);
  EXPECT_EQ(na, 12);
  EXPECT_EQ(first, 216);
}

TEST(CIF_ItemReaders, SettingSuffixes) {
  // Pairs of the written symbol and the expected one: S1 becomes ":1" and R becomes ":R", while Z
  // and H are dropped, with or without a colon before the H. A symbol without a suffix stays as it
  // is.
  const std::pair<const char*, const char*> cases[] = {
      {"F d -3 m S1", "F d -3 m:1"}, {"F d -3 m Z", "F d -3 m"}, {"R -3 m R", "R -3 m:R"}, {"R -3 m H", "R -3 m"},
      {"R -3 m :H", "R -3 m"},       {"R -3 m:R", "R -3 m:R"},   {"P 1 21/c 1", "P 1 21/c 1"}};
  for (const auto& [value, symbol] : cases) {
    const auto lines = Lines_Of(std::string("_symmetry_space_group_name_H-M '") + value + "'\n");
    int first = 1;
    std::string text;
    Read_CIF_HM_Symbol(lines, first, 1, text);
    EXPECT_EQ(text, symbol) << value;
  }
}

TEST(CIF_ItemReaders, CellKeywordLineAndBlockCount) {
  std::array<float, 6> v{};
  Cell_Keyword_Line("cell 5 6 7 90 100 90", v);
  EXPECT_FALSE(Structure_Files_Error);
  EXPECT_FLOAT_EQ(v[4], 100.0f);
  // The error state is not cleared between these calls, so each failing call has to put its own
  // message in place of the last one.
  Cell_Keyword_Line("cel 5 6 7 90 100 90", v);
  EXPECT_EQ(Structure_Files_Error_Message, " Error reading the CELL keyword");
  // Five numbers instead of six: the keyword is accepted, and the message must therefore blame the
  // parameters.
  Cell_Keyword_Line("CELL 5 6 7 90 100", v);
  EXPECT_EQ(Structure_Files_Error_Message, " Error reading the Cell Parameters");

  int n = 0;
  std::vector<std::string> names;
  std::vector<std::array<int, 2>> ranges;
  Count_CIF_Phases(std::string(TESTDATA_DIR) + "/blocks.cif", n, names, ranges);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  ASSERT_EQ(n, 2);
  EXPECT_EQ(names[0], "one");
  EXPECT_EQ(names[1], "two");
  // Ranges are first and last lines, counted from 1. A block ends on the line before the next one
  // starts, 28 and 29 here, and the last block runs to the end of the file at 53.
  EXPECT_EQ(ranges[0][0], 10);
  EXPECT_EQ(ranges[0][1], 28);
  EXPECT_EQ(ranges[1][0], 29);
  EXPECT_EQ(ranges[1][1], 53);
  // A path that is not there has to come back as an error that names it, not as a count of zero.
  const std::string absent = test_scratch::Path("none.cif");
  Count_CIF_Phases(absent, n, names, ranges);
  EXPECT_EQ(Structure_Files_Error_Message, "No lines were readen for " + absent + " !! (file: " + absent + ", line: 1)");
}

}  // namespace cif_reader_test

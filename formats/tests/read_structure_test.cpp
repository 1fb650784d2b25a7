// The reader of any structure file: lines from the file or from the caller, the reader chosen
// by the kind, and what goes to each reader.
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"

#include <gtest/gtest.h>

namespace read_structure_test {

using namespace QZTV_Structure_Files;
using Structure = formats_test::Structure;

namespace {

const std::string Kxq = "cell 5 5 5 90 90 90\nspgr P 1\natom C1 C 0.1 0.2 0.3\n";

int Atoms_Read(const std::string& file, std::optional<std::string_view> mode, std::optional<int> phase = std::nullopt,
               Job_Description_Type* job = nullptr, File_Lines_Type* lines = nullptr) {
  Structure s;
  Read_Structure_File(file, s.cell, s.spg, s.atoms, mode, phase, job, lines);
  return s.atoms.N_Atoms;
}

}  // namespace

TEST(Read_Structure_File, KindChoosesTheReader) {
  const std::string cif = std::string(TESTDATA_DIR) + "/PbSO4-Wyckoff.cif";
  const std::string pcr = std::string(TESTDATA_DIR) + "/two_phases.pcr";
  const std::string res = std::string(TESTDATA_DIR) + "/monoclinic.res";
  const std::string kxq = formats_test::Write_File("c.kxq", Kxq);
  struct Case {
    std::string file;
    std::optional<std::string_view> mode;
    std::optional<int> phase;
    int atoms;
  };
  const Case cases[] = {
      {cif, "cif", std::nullopt, 5}, {cif, "CIFfile", std::nullopt, 5}, {pcr, "pcr", 2, 2},
      {res, "shx", 7, 8},  // the phase is not for SHELX files
      {kxq, "KXQ", std::nullopt, 1}, {kxq, "xyz", std::nullopt, 1},  {kxq, std::nullopt, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Atoms_Read(c.file, c.mode, c.phase), c.atoms) << c.file << " " << c.mode.value_or("none");
    EXPECT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  }
  // A CIF read as KXQ finds no cell line; the message names the file.
  Atoms_Read(cif, "kxq");
  EXPECT_EQ(Structure_Files_Error_Message, " Bad Cell Parameters... (file: " + cif + ", lines: 1-53)");
}

TEST(Read_Structure_File, LinesFromTheFileOrTheCaller) {
  const std::string absent = test_scratch::Path("absent.kxq");
  Job_Description_Type job;
  job.Title = "old";
  EXPECT_EQ(Atoms_Read(absent, std::nullopt, std::nullopt, &job), 0);
  EXPECT_EQ(Structure_Files_Error_Message, "The file " + absent + " cannot be opened (file: " + absent + ", line: 1)");
  EXPECT_EQ(job.Title, "");

  // Count 0: the file is read and its lines handed back, whole.
  const std::string long_info(150, 'i');
  const std::string file = formats_test::Write_File("long.kxq", Kxq + "atom C2 C 0.4 0.5 0.6 " + std::string(120, ' ') +
                                                                    "# " + long_info + "\n");
  File_Lines_Type lines;
  Structure s;
  Read_Structure_File(file, s.cell, s.spg, s.atoms, std::nullopt, std::nullopt, &job, &lines);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  ASSERT_EQ(lines.Line_Count, 4);
  EXPECT_GT(lines.Line_Texts[3].size(), 200u);
  ASSERT_EQ(s.atoms.N_Atoms, 2);
  EXPECT_EQ(s.atoms.Atom[1].Info, long_info.substr(0, 40));
  EXPECT_EQ(job.Title, " General Job: Tesvora");

  // Lines given: nothing is read from disk, whatever the name says.
  File_Lines_Type given;
  given.Line_Texts = formats_test::Lines_Of(Kxq);
  given.Line_Count = 3;
  EXPECT_EQ(Atoms_Read(absent, "kxq", std::nullopt, nullptr, &given), 1);
  EXPECT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  given.Line_Count = 5;
  Atoms_Read(absent, "kxq", std::nullopt, nullptr, &given);
  EXPECT_EQ(Structure_Files_Error_Message, "The lines given for " + absent + " are fewer than their count");
}

// An operator whose fraction overflows an integer, in a SHELX or a CIF file, is refused by
// its reader with the operator and the place, not read as some other translation.
TEST(Read_Structure_File, OperatorFractionBeyondAnIntegerIsRefused) {
  const std::string res = formats_test::Write_File(
      "big.res", "TITL t\nCELL 0.71 5 6 7 90 100 90\nLATT -1\nSYMM -x,y+1/2147483648,-z\nSFAC C\nC1 1 0.1 0.2 0.3 11 0.05\nEND\n");
  const std::string cif = formats_test::Write_File(
      "big.cif",
      "data_t\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 90\n_cell_angle_beta 100\n"
      "_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y+1/2147483648,-z'\nloop_\n"
      "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0.1 0.2 0.3\n");
  for (const auto& [file, kind] : {std::pair{res, "shx"}, std::pair{cif, "cif"}}) {
    SCOPED_TRACE(kind);
    Init_Err_Structure_Files();
    Atoms_Read(file, kind);
    EXPECT_TRUE(Structure_Files_Error);
    EXPECT_NE(Structure_Files_Error_Message.find("-x,y+1/2147483648,-z"), std::string::npos)
        << Structure_Files_Error_Message;
    EXPECT_NE(Structure_Files_Error_Message.find("(file: " + file), std::string::npos) << Structure_Files_Error_Message;
  }
}

}  // namespace read_structure_test

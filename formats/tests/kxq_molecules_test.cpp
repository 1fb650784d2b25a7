// Molecules in KXQ files and the reader into a molecular crystal, on files written from the
// format's grammar.
#include "crystal/QZTV_Geometry.h"
#include "crystal/QZTV_Molecules.h"
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxq_molecules_test {

using namespace QZTV_Structure_Files;
using formats_test::Write_File;

namespace {

const std::string Head =
    "TITLE Molecular crystal\n"
    "Cell 10 10 10 90 90 90\n"
    "Spgr P 1\n"
    "Atom Na1 Na 0.1 0.2 0.3 0.5 1.0 # water molecule nearby\n"
    "Atom Cl1 Cl 0.6 0.2 0.3 0.5 1.0\n";

// The plain MOLE header gives no position or angles, so a frame line after the block has to supply
// them. The comment between the header and the first atom must not be counted as one of the three
// atoms.
const std::string Water =
    "MOLE 3 water C\n"
    "! a comment about the MOLE block\n"
    "O1 O 0 0 0\n"
    "H1 H 0.9572 0 0\n"
    "H2 H -0.24 0.927 0\n";

// Returns the crystal even when the read failed. The outcome sits in the shared
// Structure_Files_Error and its message, so a test has to check them before it reads another file.
Mol_Crystal_Type read(const std::string& name, const std::string& text, std::optional<std::string_view> mode = {}) {
  Mol_Crystal_Type x;
  Read_Structure_File_Mol(Write_File(name, text), x, mode);
  return x;
}

}  // namespace

TEST(KxqMolecules, FramePlacesTheMolecule) {
  const Mol_Crystal_Type x = read("frame.kxq", Head + Water + "XYZ_FRAME 0.1 0 0  0 0.1 0  0 0 0\n");
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(x.N_Free_Atoms, 2);
  ASSERT_EQ(x.N_Molecules, 1);
  const auto& m = x.Molecules[0];
  EXPECT_EQ(m.N_Atoms, 3);
  // The centre is the last of the three points on the frame line, here the origin. The first
  // point, 0.1 0 0, gives the direction of the third axis.
  EXPECT_EQ(m.Centre, (Vec3{0, 0, 0}));
  EXPECT_TRUE(m.Has_Euler_Matrix);
  EXPECT_TRUE(m.In_Crystal);
  // The frame's third axis runs from p0 to p1, along a; its angles give its matrix back.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.Euler_Matrix[std::size_t(i)][2], i == 0 ? 1.0f : 0.0f, 1e-6f);
  // Rebuilds the matrix from the stored letter and angles. The molecule holds its orientation in
  // both forms, and they must describe the same rotation.
  const Mat3 e = QZTV_Molecules::Molecule_Rotation_Matrix(m.Rotation_Type, m.Orientation[0], m.Orientation[1],
                                                           m.Orientation[2]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(e[std::size_t(i)][std::size_t(j)], m.Euler_Matrix[std::size_t(i)][std::size_t(j)], 1e-6f);
  // The third axis lies along a, at right angles to c in this cell, hence 90 degrees for the
  // second angle.
  EXPECT_NEAR(m.Orientation[1], 90.0f, 1e-4f);
}

TEST(KxqMolecules, FrameLinesThatGiveNoFrame) {
  // Eight numbers, or three points on one line: the molecule keeps what its block gave.
  for (const char* frame : {"XYZ_FRAME 0.1 0 0  0 0.1 0  0 0\n", "xyz_frame 0.1 0 0  0.2 0 0  0 0 0\n"}) {
    // The MOLEX form carries its own position line, centre then angles, followed by a line of six
    // codes. That gives the block values which a rejected frame must leave alone. The second
    // frame's points all lie on the a axis, so they span no plane.
    const Mol_Crystal_Type x = read("bad_frame.kxq", Head + "MOLEX 1 m C\n0.5 0.5 0.5 10 20 30 P NONE\n0 0 0 0 0 0\nC1 C 0 0 0\n" +
                                                      std::string(frame));
    ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
    ASSERT_EQ(x.N_Molecules, 1);
    // 0.5 and the whole-number angles are exact in a float, so these compare without a tolerance.
    EXPECT_EQ(x.Molecules[0].Centre, (Vec3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(x.Molecules[0].Orientation, (Vec3{10, 20, 30})) << frame;
  }
}

TEST(KxqMolecules, BlocksAreFoundByTheirHeaders) {
  // The title and the info text hold "molecule", a comment holds MOLE: one molecule all the same.
  Mol_Crystal_Type x = read("words.kxq", Head + Water + "! MOLE in a comment after the block\n");
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(x.N_Molecules, 1);
  EXPECT_TRUE(x.Molecules[0].In_Crystal);   // the cell is set

  // A file without a block is no error. x still holds the water molecule from the read before, so
  // the count of 0 also shows that the reader resets the crystal it is given.
  x = read("none.kxq", Head);
  EXPECT_FALSE(Structure_Files_Error);
  EXPECT_EQ(x.N_Molecules, 0);
  EXPECT_EQ(x.N_Free_Atoms, 2);

  // The second of three blocks fails: one molecule, the message with the file and line.
  const std::string path = Write_File("second.kxq", Head + Water + "MOLE 1 bad C\nC1 C 1 2 3 4 5 6 7 8 9\n" + Water);
  Read_Structure_File_Mol(path, x);
  EXPECT_TRUE(Structure_Files_Error);
  // Only the molecule before the failing block is kept; the good third block is not counted.
  EXPECT_EQ(x.N_Molecules, 1);
  // Head has two atoms, yet none are reported after the failure. A crystal from a failed read is
  // only partly filled, so the error flag has to be looked at first.
  EXPECT_EQ(x.N_Free_Atoms, 0);
  EXPECT_EQ(Structure_Files_Error_Message, "Error reading the atoms in the molecule: bad (file: " + path + ", line: 12)");
}

TEST(KxqMolecules, PhasesAndOtherFormats) {
  std::string many;
  // k runs from 0 to 21, which makes 22 lines, one more than the reader accepts.
  for (int k = 0; k < 22; ++k) many += "Phase_" + std::to_string(k) + "\n";
  Mol_Crystal_Type x = read("many.kxq", Head + many + Water);
  EXPECT_TRUE(Structure_Files_Error);
  EXPECT_NE(Structure_Files_Error_Message.find("More than 21 phase_ lines"), std::string::npos);
  EXPECT_EQ(x.N_Molecules, 0);

  // The molecules of the second phase only.
  x = read("phases.kxq", "Phase_1\n" + Head + Water + "Phase_2\n" + Head + "MOLE 1 single C\nC1 C 0 0 0\n");
  // Each phase holds one block, and with no phase asked for the count is one, not two.
  EXPECT_EQ(x.N_Molecules, 1);
  // Called directly because the helper passes no phase number. The name "single" then tells the
  // second phase from the first, as both have one molecule.
  Read_Structure_File_Mol(Write_File("phases2.kxq", "Phase_1\n" + Head + Water + "Phase_2\n" + Head +
                                                        "MOLE 1 single C\nC1 C 0 0 0\n"),
                          x, std::nullopt, 2);
  ASSERT_EQ(x.N_Molecules, 1);
  EXPECT_EQ(x.Molecules[0].Molecule_Name, "single");
  // Here the phase number itself is refused; the file has no phase lines at all.
  Read_Structure_File_Mol(Write_File("phase21.kxq", Head), x, std::nullopt, 21);
  EXPECT_TRUE(Structure_Files_Error);

  // A CIF file gives no molecules: its atoms become the free atoms.
  x = read("s.cif",
           "data_x\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n"
           "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "Si1 0 0 0\nO1 0.5 0.5 0.5\n",
           "CIF");
  EXPECT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(x.N_Free_Atoms, 2);
  EXPECT_EQ(x.N_Molecules, 0);
}

TEST(KxqMolecules, WrittenCrystalReadsBack) {
  // The name needs its quotes because of the blank. After the position line and its codes, TL
  // calls for four more lines: T values, T codes, L values and L codes. The final 5 is thus the
  // code of the sixth L component.
  Mol_Crystal_Type x = read("source.kxq", Head + "MOLEX 3 \"two words\" C\n0.5 0.25 0.125 10 20 30 E TL\n1 0 0 0 2 0\n"
                                               "0.01 0.02 0.03 0 0 0\n1 1 1 0 0 0\n0.1 0.2 0.3 0 0 0\n0 0 0 0 0 5\n" +
                                               "O1 O 0 0 0\nH1 H 0.9572 0 0\nH2 H -0.24 0.927 0\n");
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  const std::string path = test_scratch::Path("written.kxq");
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Unit(unit, path, {platform::File_Status::Replace, platform::File_Action::Write});
  Write_KXQ(unit, x, "Molecular crystal");
  // The unit is closed before the file is read back, so that the reader finds all that was
  // written.
  platform::Close_Unit(unit);
  Mol_Crystal_Type back;
  Read_Structure_File_Mol(path, back);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(back.N_Free_Atoms, 2);
  ASSERT_EQ(back.N_Molecules, 1);
  const auto &a = x.Molecules[0], &b = back.Molecules[0];
  EXPECT_EQ(b.Molecule_Name, "two words");
  EXPECT_EQ(b.Centre, a.Centre);
  EXPECT_EQ(b.Orientation, a.Orientation);
  EXPECT_EQ(b.Orientation_Mult, a.Orientation_Mult);
  EXPECT_EQ(b.Rotation_Type, "E");
  EXPECT_EQ(b.Thermal_Type, "TL");
  EXPECT_EQ(b.L_Tensor, a.L_Tensor);
  EXPECT_EQ(b.L_Tensor_Mult, a.L_Tensor_Mult);
  // The source block gives only the letter and three angles, so the matrix on each side follows
  // from them, and equal angles must give equal matrices.
  EXPECT_EQ(b.Euler_Matrix, a.Euler_Matrix);
  EXPECT_EQ(b.Atom_Coords, a.Atom_Coords);
}

}  // namespace kxq_molecules_test

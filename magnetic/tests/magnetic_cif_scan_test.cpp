// The magnetic CIF reader on small files written for one rule each: item spellings and value
// rules, loop headers and rows, the reading of operator rows and the atoms, and its messages.
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"
#include "magnetic/tests/mcif_support.h"

#include <gtest/gtest.h>

namespace magnetic_cif_scan_test {

using namespace QZTV_Magnetic_Symmetry;
using Lines = std::vector<std::string>;

namespace {

// The operators of P-1, in the form that carries the time inversion in the operator word.
const Lines Operators = {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz",
                         "1 x,y,z,+1", "2 -x,-y,-z,+1", ""};

// Joins blocks of lines into one file. The first block is taken by value, so the shared Operators
// stay unchanged. That block is six lines long, and its closing blank line ends the loop before
// the next block begins; the positions expected in Failures count on both.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Writes the lines and reads them back through the file system, as a real file would be. Calls
// without a name reuse one file, so a later call overwrites the earlier one; the structure already
// returned is not affected.
mcif_test::Structure read(const Lines& lines, const std::string& name = "test.mcif") {
  return mcif_test::Read(mcif_test::Write_File(name, lines));
}

}  // namespace

TEST(MagneticCIFScan, ItemsAndValues) {
  // The names mix upper and lower case, and dots with underscores, and all must be recognised. The
  // values come in double quotes, in single quotes or bare.
  const auto s = read(Lines{"data_x", "_SPACE_GROUP.MAGN_NAME_BNS \"P_C 4/m n c\"", "_Space_Group.Magn_Number_BNS '10.46'",
                            "_magnetic_space_group.standard_setting 'yes'",
                            "_magnetic_space_group_standard_setting 'no'",  // once set, never cleared
                            "_parent_space_group.name_H-M P 4/m m m",       // unquoted: kept whole
                            "_parent_space_group_IT_number 123",
                            "_space_group_magn.transform_BNS_Pp_abc 'a, b, 2c; 0, 0, 1/4'",
                            " # _cell_length_a 9.0",                        // not a comment, and no item
                            "_cell_length_b 6.5(3)"} +
                      Operators);
  const auto& g = s.group;
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  // Blanks are removed from the BNS symbol, while the parent symbol below keeps its own.
  EXPECT_EQ(g.BNS_Symbol_Text, "P_C4/mnc");
  EXPECT_EQ(g.BNS_Number_Text, "10.46");
  EXPECT_TRUE(g.Is_Standard_Setting);
  EXPECT_EQ(g.Parent_Group_Symbol, "P 4/m m m");
  EXPECT_EQ(g.Parent_Group_Number, 123);
  // Blanks are removed here as well, so the transformation can be compared as compact text.
  EXPECT_EQ(g.Transform_To_Standard, "a,b,2c;0,0,1/4");
  EXPECT_FALSE(g.Magnetic_Cell_Given);  // b without a gives no cell
  EXPECT_EQ(g.General_Multiplicity, 2);
  EXPECT_EQ(g.Centre_Code, 2);

  // The opposite cell case: a alone is enough for the cell to count as given. The parent symbol is
  // quoted this time and must come out the same as the bare one.
  const auto q = read(Lines{"_parent_space_group.name_H-M 'P 4/m m m'", "_magnetic_space_group_standard_setting yes",
                            "_cell_length_a 5.4321(12)"} +
                      Operators);
  EXPECT_EQ(q.group.Parent_Group_Symbol, "P 4/m m m");
  EXPECT_TRUE(q.group.Is_Standard_Setting);
  EXPECT_TRUE(q.group.Magnetic_Cell_Given);
  EXPECT_FLOAT_EQ(q.cell.Cell_Lengths[0], 5.4321f);
  // The digits in brackets count in units of the last decimal: 5.4321(12) means 5.4321 with an
  // uncertainty of 0.0012.
  EXPECT_FLOAT_EQ(q.cell.Length_Sigmas[0], 0.0012f);
  // The file gives no angle, so the right angle is the default.
  EXPECT_FLOAT_EQ(q.cell.Cell_Angles[1], 90.0f);
}

// Each case spoils one thing in a small file and checks the complete message, including the
// position it names.
TEST(MagneticCIFScan, Failures) {
  const std::string name = "failing.mcif";
  // The messages quote the full path, so the expected texts are built from it and not from the
  // bare name.
  const std::string path = test_scratch::Path(name);
  // Every message ends with the file and the line it is about (lines for the whole file).
  struct Case {
    const char* what;
    Lines lines;
    std::string message;
    // Kept apart from the message because its form varies: one line for an error in a row, a range
    // for an error found only after reading. A missing identity names the operator rows, 4-5, and
    // a file without operators names all its lines, 1-5.
    std::string place;
  };
  const auto at = [&](int line) { return " (file: " + path + ", line: " + std::to_string(line) + ")"; };
  Lines many = {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz"};
  for (int k = 1; k <= 385; ++k) many.push_back(std::to_string(k) + " x,y,z,+1");
  const Case cases[] = {
      {"cell value not a number", Lines{"_cell_length_a 5.0", "_cell_length_b five"} + Operators,
       " Error reading the magnetic unit cell parameter 'b' -> Bad format", at(2)},
      {"parent number not a number", Lines{"_parent_space_group.IT_number P4"} + Operators,
       " Error reading the number of the parent space group", at(1)},
      {"loop ended by an item line",
       {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1 x,y,z,+1",
        "_cell_length_a 5.0"},
       " Error reading the time inversion in line: _cell_length_a 5.0", at(5)},
      {"operator header lacking its items",
       {"loop_", "_space_group_symop.magn_id", "_space_group_symop.magn_operation_xyz", "1 x,y,z,+1 mx,my,mz"},
       " Error reading the _space_group_symop_magn_operation loop", at(4)},
      {"moment header lacking its items",
       Operators + Lines{"loop_", "_atom_site_moment.label", "_atom_site_moment.crystalaxis_x", "Fe 1 0 0"},
       " Error reading the magnetic_atom_site_moment loop", at(10)},
      {"atom item of its own before x",
       Operators + Lines{"loop_", "_atom_site_label", "_atom_site_charge", "_atom_site_fract_x", "_atom_site_fract_y",
                         "_atom_site_fract_z", "Fe 2 0 0 0"},
       " Error reading the asymmetric unit of magnetic atoms", at(8)},
      {"operators only in an unknown loop",
       {"loop_", "_symmetry_equiv_pos_as_xyz", "x,y,z", "-x,-y,-z", ""},
       " No symmetry operators have been provided in the MCIF file " + path, " (file: " + path + ", lines: 1-5)"},
      {"four columns without the time inversion",
       {"loop_", "_magnetic_space_group_symop_id", "_magnetic_space_group_symop_operation_xyz",
        "_magnetic_space_group_symop_operation_mxmymz", "_magnetic_space_group_symop_operation_timereversal",
        "1 x,y,z mx,my,mz"},
       " Error reading the time inversion in line: 1 x,y,z mx,my,mz", at(6)},
      {"moment word in the operator position",
       {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1 x,y,z mx,my,mz 1"},
       " Error reading the time inversion in line: 1 x,y,z mx,my,mz 1", at(4)},
      // A time inversion is +1 or -1: any other number, small or beyond the integers, is
      // refused at its row, in each of the three layouts of the operator rows.
      {"time inversion 2",
       {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1 x,y,z,2"},
       " The time inversion 2 is neither +1 nor -1 in line: 1 x,y,z,2", at(4)},
      {"time inversion 0 of a centring row",
       {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1 x,y,z,+1", "",
        "loop_", "_space_group_symop_magn_centering.id", "_space_group_symop_magn_centering.xyz", "1 x,y,z,+1",
        "2 x+1/2,y+1/2,z,0"},
       " The time inversion 0 is neither +1 nor -1 in line: 2 x+1/2,y+1/2,z,0", at(10)},
      {"time inversion 99 of four columns",
       {"loop_", "_magnetic_space_group_symop_id", "_magnetic_space_group_symop_operation_xyz",
        "_magnetic_space_group_symop_operation_mxmymz", "_magnetic_space_group_symop_operation_timereversal",
        "1 x,y,z mx,my,mz 99"},
       " The time inversion 99 is neither +1 nor -1 in line: 1 x,y,z mx,my,mz 99", at(6)},
      {"time inversion the most negative integer",
       {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1 x,y,z,-2147483648"},
       " The time inversion -2147483648 is neither +1 nor -1 in line: 1 x,y,z,-2147483648", at(4)},
      {"time inversion beyond the integers",
       {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1 x,y,z,2147483648"},
       " Error reading the time inversion in line: 1 x,y,z,2147483648", at(4)},
      // A damaged file's NUL byte is quoted with the rest of its row, not where the row ends.
      {"operator row with a NUL byte",
       {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1 x,y,z,+1",
        std::string("2 -x,q\0zz,-z,+1", 15)},
       std::string(" Error reading the symmetry operator in line: 2 -x,q\0zz,-z,+1", 61), at(5)},
      {"operator text that is no operator",
       {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1 x,y,q,+1"},
       " Error reading the symmetry operator in line: 1 x,y,q,+1", at(4)},
      {"moment text that is no operator",
       {"loop_", "_space_group_symop.magn_id", "_space_group_symop.magn_operation_xyz",
        "_space_group_symop.magn_operation_mxmymz", "1 x,y,z,+1 mx,mq,mz"},
       " Error reading the moment operator in line: 1 x,y,z,+1 mx,mq,mz", at(5)},
      {"moment row of three numbers",
       Operators + Lines{"loop_", "_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z",
                         "Fe 0 0 0", "", "loop_", "_atom_site_moment_label", "_atom_site_moment_crystalaxis_x",
                         "_atom_site_moment_crystalaxis_y", "_atom_site_moment_crystalaxis_z", "0.0 0.0 1.0"},
       " Error reading magnetic moment #1 -> 4-5 items expected in this line: 'Label mx my mz', read: 0.0 0.0 1.0", at(19)},
      {"operators without the identity",
       {"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1 -x,-y,-z,+1",
        "2 -x,y,-z,+1", ""},
       "The identity operator is not provided in the mCIF file", " (file: " + path + ", lines: 4-5)"},
      {"more operator rows than the table holds", many,
       " More than 384 rows in the loop at line 388 of the MCIF file " + path, at(388)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases use the same file name, so each one replaces the file of the case before.
    mcif_test::Write_File(name, c.lines);
    // The structure returned is ignored: a failure is reported through the module's error flag and
    // message.
    mcif_test::Read(path);
    EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
    // An exact comparison of whole strings: it covers the leading blank of most messages and goes
    // on past an embedded NUL byte.
    EXPECT_EQ(Magnetic_Symmetry_Error_Message, c.message + c.place);
  }
  // A file that is not there, or holds a line no file holds, is not a file without operators.
  const std::string missing = test_scratch::Path("missing.mcif");
  mcif_test::Read(missing);
  EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
  EXPECT_EQ(Magnetic_Symmetry_Error_Message,
            " The file " + missing + " cannot be opened (file: " + missing + ", line: 1)");
  // 70000 blanks exceed the limit of 65536 characters. The file has no operators either, so the
  // message shows that the overlong line is reported first.
  mcif_test::Write_File(name, {"data_x", std::string(70000, ' ') + "loop_"});
  mcif_test::Read(path);
  EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
  EXPECT_EQ(Magnetic_Symmetry_Error_Message,
            " The line is longer than 65536 characters: no structure file holds such lines (file: " + path + ", line: 2)");
}

// Each centring row is combined with each operator: 2 x 2 = 4. The second row carries -1, so its
// translation becomes an anti-translation and makes the group type 4.
TEST(MagneticCIFScan, CentringRowsCopyTheOperators) {
  const auto s = read({"loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz",
                       "1 x,y,z,+1", "2 -x,-y,z,+1", "", "loop_", "_space_group_symop_magn_centering.id",
                       "_space_group_symop_magn_centering.xyz", "1 x,y,z,+1", "2 x+1/2,y+1/2,z,-1", ""});
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  const auto& g = s.group;
  EXPECT_EQ(g.General_Multiplicity, 4);
  EXPECT_EQ(g.Group_Type, 4);
  ASSERT_EQ(g.Anti_Translation_Count, 1);
  EXPECT_EQ(g.Anti_Centring_Vectors[0], (Vec3{0.5f, 0.5f, 0.0f}));
  // The translated copies follow the plain operators in the same order, so index 3 is the twofold
  // axis moved by 1/2,1/2,0.
  EXPECT_EQ(g.Operator_Texts[3], "-x+1/2,-y+1/2,z");
  // The twofold axis alone turns the moment into -mx,-my,mz; the time inversion of the centring
  // row reverses all three signs.
  EXPECT_EQ(g.Moment_Operator_Texts[3], "mx,my,-mz");
  // The time inversions multiply: +1 of the operator x -1 of the centring row.
  EXPECT_EQ(g.Moment_Operators[3].Phase, -1.0f);
}

// Covers propagation vectors in three separate columns and in one bracketed column, with
// components written as fractions or decimals and set apart by one or more blanks.
TEST(MagneticCIFScan, IrrepsAndPropagationVectors) {
  const auto s = read(Operators + Lines{"loop_", "_irrep_id", "_irrep_small_dimension", "_irrep_dimension", "mX1 1 2",
                                        "", "loop_", "_magnetic_propagation_vector_seq_id",
                                        "_magnetic_propagation_vector_kx", "_magnetic_propagation_vector_ky",
                                        "_magnetic_propagation_vector_kz", "k1  1/2   0  1/2", "k2 0.25 0.5 -1/3", ""});
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  const auto& g = s.group;
  ASSERT_EQ(g.Irrep_Count, 1);
  // The small dimension comes first in this header, so values must be assigned by the order of the
  // item lines: 1 is the small dimension and 2 the full one.
  EXPECT_EQ(g.Small_Irrep_Dimensions[0], 1);
  EXPECT_EQ(g.Irrep_Dimensions[0], 2);
  ASSERT_EQ(g.Propagation_Vector_Count, 2);
  EXPECT_EQ(g.Propagation_Vectors[0], (Vec3{0.5f, 0.0f, 0.5f}));
  EXPECT_EQ(g.Propagation_Vectors[1][0], 0.25f);
  EXPECT_EQ(g.Propagation_Vectors[1][1], 0.5f);
  // One third has no exact binary form, so a tolerance is needed; the other components are exact
  // and are compared for equality.
  EXPECT_NEAR(g.Propagation_Vectors[1][2], -1.0f / 3.0f, 1e-6);

  const auto q = read(Operators + Lines{"loop_", "_irrep_id", "_irrep_dimension", "?  ?", "", "loop_",
                                        "_magnetic_propagation_vector_seq_id", "_magnetic_propagation_vector_kxkykz",
                                        "k1 [1/2,0,1/2]", ""});
  // A row holding only question marks states nothing and is not counted as an irrep.
  EXPECT_EQ(q.group.Irrep_Count, 0);
  EXPECT_EQ(q.group.Propagation_Vectors[0], (Vec3{0.5f, 0.0f, 0.5f}));
}

// Two atoms share the label Fe1 in order to separate rules that apply to every atom of a label
// from those that apply to the first only. The group is P-1 with two operators, so an orbit has
// one or two members.
TEST(MagneticCIFScan, AtomsMultiplicitiesMomentsAndConstraints) {
  // The multiplicity column holds a question mark, a usable 2 and an impossible 0, which are the
  // three ways the reader has to settle a multiplicity.
  const Lines atoms = {"loop_", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x",
                       "_atom_site_fract_y", "_atom_site_fract_z", "_atom_site_occupancy",
                       "_atom_site_symmetry_multiplicity", "_atom_site_calc_flag", "_atom_site_refinement_flags",
                       "_atom_site_adp_type", "_atom_site_disorder_group",  // more than nine item lines
                       "Fe1 Fe3+ 0 0 0 0.8 ? d . Uiso .", "Fe1 Fe3+ 0.1 0.2 0.3 1.0 2 d . Uiso .",
                       "  U1 U4+ 0.5 0.5 0.5 1.0 0 d . Uiso .", ""};
  // The moment row comes before its constraint, and the two disagree: 1 2 3 against mx,mx,0. This
  // shows which atoms the constraint reaches.
  const Lines moments = {"loop_", "_atom_site_moment_label", "_atom_site_moment_crystalaxis_x",
                         "_atom_site_moment_crystalaxis_y", "_atom_site_moment_crystalaxis_z", "Fe1 1 2 3", "", "loop_",
                         "_magnetic_atom_site_moment_symmetry_constraints_label",
                         "_atom_site_magnetic_moment_symmetry_constraints_mxmymz", "Fe1 mx,mx,0", ""};
  const auto s = read(Operators + atoms + moments);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  ASSERT_EQ(s.atoms.N_Atoms, 3);
  const auto& a = s.atoms.Atom;
  EXPECT_EQ(a[0].Mult, 1);  // unreadable column: the orbit of the origin
  // 0.8 x 1 / 2: the occupancy in the file times the multiplicity, divided by the two general
  // positions.
  EXPECT_FLOAT_EQ(a[0].Occ, 0.4f);
  EXPECT_EQ(a[1].Mult, 2);
  // A general position fills its orbit: 1.0 x 2 / 2.
  EXPECT_FLOAT_EQ(a[1].Occ, 1.0f);
  // The row starts with blanks, which must not shift its columns.
  EXPECT_EQ(a[2].Label, "U1");
  EXPECT_EQ(a[2].Chem_Symbol, "U");
  EXPECT_EQ(a[2].Mult, 1);  // a multiplicity of no site: the orbit
  // The moment row sets both atoms of the label, the constraint only the first.
  EXPECT_EQ(Real_Part(a[0], 1)[0], 1.0f);
  // Under mx,mx,0 the y component takes the value of mx, 1, in place of the 2 in the moment row,
  // and z drops from 3 to 0.
  EXPECT_EQ(Real_Part(a[0], 1)[1], 1.0f);
  EXPECT_EQ(Real_Part(a[0], 1)[2], 0.0f);
  EXPECT_EQ(a[0].Info, "Fe1 mx,mx,0");
  // The second Fe1 keeps the moment row as written, 1 2 3, because the constraint did not reach
  // it.
  EXPECT_EQ(Real_Part(a[1], 1)[1], 2.0f);
  EXPECT_EQ(Real_Part(a[1], 1)[2], 3.0f);
  EXPECT_EQ(a[1].Moment, 99.0f);
  // No moment row names U1, so its field stays 0 while that of Fe1 is set.
  EXPECT_EQ(a[2].Moment, 0.0f);

  // Moment rows without an atom-site loop: a group and no atoms.
  const auto q = read(Operators + moments);
  // Moment rows that find no atom are not an error; the operators alone still give a complete
  // group.
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  EXPECT_EQ(q.atoms.N_Atoms, 0);
  EXPECT_EQ(q.group.General_Multiplicity, 2);
}

}  // namespace magnetic_cif_scan_test

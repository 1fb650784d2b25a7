// Readers of molecule blocks and of free-atom blocks, on blocks written by hand from the block
// grammar.
#include "crystal/QZTV_Molecules.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace molecules_readers_test {

using namespace QZTV_Molecules;

namespace {

// The start index is kept next to the molecule because the reader changes it, and the tests check
// where it stops.
struct Read_Result {
  Molecule_Record_Type m;
  int start;
};

// Line numbers count from 1 and the end is inclusive; a negative end stands for the last line. The
// reader takes r.start by reference, so the returned value is the position it reached.
Read_Result read_lines(const std::vector<std::string>& lines, int start = 1, int end = -1) {
  Read_Result r{{}, start};
  Read_Molecule_From_Lines(lines, r.start, end < 0 ? int(lines.size()) : end, r.m);
  return r;
}

// Opens a scratch file holding the lines on a free unit.
int open_file(const std::string& name, const std::vector<std::string>& lines) {
  const std::string path = test_scratch::Path(name);
  std::ofstream out(path);
  for (const auto& l : lines) out << l << "\n";
  // Closing flushes the lines to disk before the unit opens the same path for reading. The caller
  // has to close the returned unit.
  out.close();
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Unit(unit, path, {platform::File_Status::Old, platform::File_Action::Read});
  return unit;
}

// Shows where a reader left the unit by consuming the next record. Any non-zero status, not just
// the end of the file, gives "<end>".
std::string next_record(int unit) {
  std::string line;
  return platform::Read_Line(unit, line) == 0 ? line : "<end>";
}

}  // namespace

TEST(MoleculesReaders, HeaderForms) {
  struct Case {
    std::string header;
    bool extended;
    std::string name;
    std::string type;
    std::string message;
  };
  // The keyword is matched without regard to case, text after "!" is dropped, and the coordinates
  // word is reduced to one capital letter. An unquoted name of two words makes the header one word
  // too long and is refused. Names are cut at 20 characters, so the 25 letters above end at t.
  const std::vector<Case> cases{
      {"Molecule 1 water C", false, "water", "C", ""},
      {"   mole 1 water c", false, "water", "C", ""},
      {"MOLE 1 water C ! solvent", false, "water", "C", ""},
      {"MOLE 1 \"water ring\" frac", false, "water ring", "F", ""},
      {"MOLE 1 \"\" z", false, "", "Z", ""},   // a blank name, quoted
      {"MOLE 1 abcdefghijklmnopqrstuvwxy cart", false, "abcdefghijklmnopqrst", "C", ""},
      {"MOLE 1 water ring C", false, "", "", "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! "},
      {"MOLE 1 water X", false, "water", "", "Coordinates Type for Molecule Unknown! "},
      {"MOLE 0 water C", false, "", "", "Error reading the number of atoms in a molecule: MOLE 0 water C"},
      {"MOLE -2 water C", false, "", "", "Error reading the number of atoms in a molecule: MOLE -2 water C"},
      {"MOLE 2.5 water C", false, "", "", "Error reading the number of atoms in a molecule: MOLE 2.5 water C"},
      // More atoms than lines left: refused before anything is sized.
      {"MOLE 2000000000 water C", false, "", "",
       "Error reading the number of atoms in a molecule: MOLE 2000000000 water C"},
  };
  for (const Case& k : cases) {
    const Read_Result r = read_lines({"TITLE x", k.header, "O1 O 0 0 0"});
    SCOPED_TRACE(k.header);
    EXPECT_EQ(Molecules_Error_Flag, !k.message.empty());
    EXPECT_EQ(Molecules_Error_Message, k.message);
    EXPECT_EQ(r.m.Molecule_Name, k.name);
    EXPECT_EQ(r.m.Coordinates_Type, k.type);
    if (k.message.empty()) {
      EXPECT_EQ(r.start, 3);
      EXPECT_EQ(r.m.N_Atoms, 1);
      // A plain MOLE header carries no position, so the molecule stays outside the crystal, with
      // no rotation type and a zero matrix.
      EXPECT_FALSE(r.m.In_Crystal);
      EXPECT_EQ(r.m.Euler_Matrix, Mat3{});
      EXPECT_EQ(r.m.Rotation_Type, "");
      EXPECT_TRUE(r.m.Has_Connectivity);
    }
  }
  // The unknown letter leaves the molecule sized; a bad count leaves it empty.
  EXPECT_EQ(read_lines({"MOLE 1 water X", "O1 O"}).m.Atom_Coords.size(), 1u);
  EXPECT_TRUE(read_lines({"MOLE 2000000000 w C", "O1 O"}).m.Atom_Coords.empty());
}

TEST(MoleculesReaders, StartIndexAndNotFound) {
  const std::vector<std::string> lines{"! c", "MOLE 2 w C", "A C 1 0 0", "B C 0 1 0", "! after", "x"};
  Read_Result r = read_lines(lines);
  EXPECT_FALSE(Molecules_Error_Flag);
  EXPECT_EQ(r.start, 4);   // the last atom line; the comment after it is not consumed
  r = read_lines(lines, 5);
  EXPECT_EQ(Molecules_Error_Message, "Not found Molecule");
  // A search without a hit ends one above the last line: 6 lines give 7.
  EXPECT_EQ(r.start, 7);
  // A start above the end: unchanged, and the molecule emptied.
  r.m.N_Atoms = 3;
  r.start = 9;
  Read_Molecule_From_Lines(lines, r.start, 6, r.m);
  EXPECT_EQ(Molecules_Error_Message, "Not found Molecule");
  EXPECT_EQ(r.start, 9);
  EXPECT_EQ(r.m, Molecule_Record_Type{});
  // Running out of lines inside the block: one above the end.
  r = read_lines(lines, 1, 3);
  // With the end at 3, one line is left after the header for two atoms, so the count itself is
  // refused.
  EXPECT_EQ(Molecules_Error_Message, "Error reading the number of atoms in a molecule: MOLE 2 w C");
  // Here three lines follow the header, so a count of 2 is accepted. The comment and the blank
  // line are not atoms, though, and the search for the second atom runs off the end at 4 + 1 = 5.
  r = read_lines({"MOLE 2 w C", "A C 1 0 0", "! c", "  "});
  EXPECT_EQ(Molecules_Error_Message, "Error reading Molecule information! ");
  EXPECT_EQ(r.start, 5);
}

// An extended block has a fixed order: header, position line, its codes, then T, L and S, each
// followed by its own codes, and last the atoms. The distinct numbers on the lines show which line
// and column a value came from.
TEST(MoleculesReaders, ExtendedBlocks) {
  const std::vector<std::string> tls{"MOLEX 1 m F",          "0.1 0.2 0.3 10 20 30 euler tls ! placed",
                                     "1 2 3 4 5 6",          "1 2 3 4 5 6",
                                     "11 12 13 14 15 16",    "0.1 0.2 0.3 0.4 0.5 0.6",
                                     "21 22 23 24 25 26",    "1 2 3 4 5 6 7 8 9",
                                     "31 32 33 34 35 36 37 38 39", "C1 C 0.5 0.5 0.5"};
  Read_Result r = read_lines(tls);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  EXPECT_EQ(r.start, 10);
  EXPECT_TRUE(r.m.In_Crystal);
  EXPECT_EQ(r.m.Rotation_Type, "E");
  EXPECT_EQ(r.m.Thermal_Type, "TLS");
  EXPECT_EQ(r.m.Centre, (Vec3{0.1f, 0.2f, 0.3f}));
  // The six codes are split in halves: the first three belong to the centre, the last three to the
  // orientation.
  EXPECT_EQ(r.m.Orientation_Mult, (Vec3{4, 5, 6}));
  EXPECT_EQ(r.m.T_Tensor_Mult[5], 16.0f);
  EXPECT_EQ(r.m.L_Tensor[2], 0.3f);
  EXPECT_EQ(r.m.S_Tensor[0][2], 3.0f);   // row by row
  EXPECT_EQ(r.m.S_Tensor[2][0], 7.0f);
  // The nine codes run from 31 to 39 row by row, so the middle element is the fifth, 35.
  EXPECT_EQ(r.m.S_Tensor_Mult[1][1], 35.0f);
  EXPECT_TRUE(r.m.Has_Euler_Matrix);
  EXPECT_EQ(r.m.Euler_Matrix, Molecule_Rotation_Matrix("E", 10, 20, 30));

  struct Case {
    std::string thermal, rotation;
    std::vector<std::string> tensors;
    std::string want_rotation, message;
  };
  // A tensor is read only when its letter stands in its own place in the thermal word: T first, L
  // second, S third. So LS reads none, TXS reads T and S, XL reads L, and NOS reads S. The
  // rotation word x ends up as P. Too many numbers fail just as too few do.
  const std::vector<Case> cases{
      {"LS", "polar", {}, "P", ""},
      {"TXS", "x", {"1 2 3 4 5 6", "0 0 0 0 0 0", "1 2 3 4 5 6 7 8 9", "0 0 0 0 0 0 0 0 0"}, "P", ""},
      {"T", "E", {"1 2 3 4 5"}, "E", "Error reading the tensor T of the molecule: m"},
      {"T", "E", {"1 2 3 4 5 6", "1 2 3 4 5 6 7"}, "E", "Error reading the codes of tensor T of the molecule: m"},
      {"XL", "E", {"1 2 3 4 5 6", "1"}, "E", "Error reading the codes of the tensor L of the molecule: m"},
      {"NOS", "E", {"1 2 3 4 5 6 7 8"}, "E", "Error reading the tensor S of the molecule: m"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> lines{"MOLEX 1 m C", "0 0 0 0 90 0 " + k.rotation + " " + k.thermal, "0 0 0 0 0 0"};
    lines.insert(lines.end(), k.tensors.begin(), k.tensors.end());
    lines.push_back("C1 C 1 2 3");
    r = read_lines(lines);
    SCOPED_TRACE(k.thermal);
    EXPECT_EQ(Molecules_Error_Message, k.message);
    EXPECT_EQ(r.m.Rotation_Type, k.want_rotation);
    if (k.message.empty()) {
      // The atom line comes right after the tensors, so its coordinates are correct only if
      // exactly the expected number of tensor lines was consumed.
      EXPECT_EQ(r.m.Atom_Coords[0], (Vec3{1, 2, 3}));
    }
  }
  // The position line: eight words, each triple three numbers, then six codes.
  for (const auto& [position, codes] : {std::pair{"0 0 0 0 0 0 E", "0 0 0 0 0 0"}, std::pair{"0 0 x 0 0 0 E T", "0 0 0 0 0 0"},
                                        std::pair{"0 0 0 0 0 0 E T", "0 0 0 0 0"}}) {
    // The three rows fail in turn for a missing thermal word, a word in place of a number, and
    // five codes instead of six. They share one message.
    read_lines({"MOLEX 1 m C", position, codes, "C1 C"});
    EXPECT_EQ(Molecules_Error_Message, "Error reading the position and angles of the molecule: m") << position;
  }
}

TEST(MoleculesReaders, AtomLines) {
  struct Case {
    std::string line;
    Vec3 x;
    IVec3 refs;
    float biso, occ;
    std::string message;
  };
  // After label and symbol come up to eight numbers: three coordinates, three references, Biso and
  // occupancy. Missing ones keep 0, 0, 0.5 and 1. References are cut toward zero, so 1.9 gives 1
  // and -2.5 gives -2. A word that is no number ends the reading, a ninth number is an error, and
  // VARY without coordinates is refused.
  const std::vector<Case> cases{
      {"C1", {0, 0, 0}, {0, 0, 0}, 0.5f, 1.0f, ""},
      {"C1 C 0.1", {0.1f, 0, 0}, {0, 0, 0}, 0.5f, 1.0f, ""},
      {"C1 C 0.1 0.2 0.3 x 2", {0.1f, 0.2f, 0.3f}, {0, 0, 0}, 0.5f, 1.0f, ""},
      {"C1 C 0.1 0.2 0.3 1.9 -2.5 0", {0.1f, 0.2f, 0.3f}, {1, -2, 0}, 0.5f, 1.0f, ""},
      {"C1 C 1 2 3 0 0 0 1.5", {1, 2, 3}, {0, 0, 0}, 1.5f, 1.0f, ""},
      {"C1 C 1 2 3 0 0 0 1.5 0.25 ! note", {1, 2, 3}, {0, 0, 0}, 1.5f, 0.25f, ""},
      {"C1 C 1 2 3 0 0 0 1.5 0.25 9", {1, 2, 3}, {0, 0, 0}, 0.5f, 1.0f, "Error reading the atoms in the molecule: m"},
      {"C1 C VARY", {0, 0, 0}, {0, 0, 0}, 0.0f, 0.0f, "Error reading Molecule information (II)! "},
  };
  for (const Case& k : cases) {
    const Read_Result r = read_lines({"MOLE 1 m C", k.line});
    SCOPED_TRACE(k.line);
    EXPECT_EQ(Molecules_Error_Message, k.message);
    // After a failure only the message is checked; the values in such a row are fillers.
    if (!k.message.empty()) continue;
    EXPECT_EQ(r.m.Atom_Label[0], "C1");
    EXPECT_EQ(r.m.Atom_Coords[0], k.x);
    EXPECT_EQ(r.m.Zmatrix_Refs[0], k.refs);
    EXPECT_EQ(r.m.Atom_Biso[0], k.biso);
    EXPECT_EQ(r.m.Atom_Occ[0], k.occ);
  }
  // Code lines after VARY, comments and blank lines before them passed over.
  Read_Result r = read_lines({"MOLE 3 m C", "C1 C 0.1 0.2 0.3 vary", "", "! codes", "1 1 0", "C2 C 1 0 0 Varying",
                              "11 21 31 41 51", "O1 O 0 1 0 0 0 0 0.5 1.0 x y z w VARY", "1 2 3"});
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  EXPECT_EQ(r.start, 9);
  EXPECT_EQ(r.m.Atom_Coords_Mult[0], (Vec3{1, 1, 0}));
  // Three codes cover the coordinates alone and leave the Biso code at 0; five codes add Biso and
  // then occupancy, as for the second atom.
  EXPECT_EQ(r.m.Atom_Biso_Mult[0], 0.0f);
  EXPECT_EQ(r.m.Atom_Biso_Mult[1], 41.0f);
  EXPECT_EQ(r.m.Atom_Occ_Mult[1], 51.0f);
  EXPECT_EQ(r.m.Atom_Coords_Mult[2], (Vec3{1, 2, 3}));   // the own last word of a line of 13 words
  // A line of more than ten words still ends in its own VARY; its 13 numbers are too many.
  r = read_lines({"MOLE 1 m C", "O1 O 0 1 0 1 2 3 4 5 6 7 8 9 10 VARY", "1 2 3"});
  EXPECT_EQ(Molecules_Error_Message, "Error reading the atoms in the molecule: m");
  // Codes come as three or five; four are refused.
  r = read_lines({"MOLE 1 m C", "C1 C 0.1 0.2 0.3 vary", "1 1 0 1"});
  EXPECT_EQ(Molecules_Error_Message, "Error reading the refinement codes of atoms in the molecule: m");
  r = read_lines({"MOLE 1 m C", "C1 C 0.1 0.2 0.3 vary", "! none"});
  EXPECT_EQ(Molecules_Error_Message, "Error reading the refinement codes of atoms in the molecule: m");
}

TEST(MoleculesReaders, References) {
  // Other coordinate types: the rule only decides whether the references are usable.
  EXPECT_TRUE(read_lines({"MOLE 2 m C", "A C", "B C 1 0 0"}).m.Has_Connectivity);
  // Atom 3 needs two references and has none. A second atom without any gets atom 1 by default,
  // which is why the two-atom block above passes.
  EXPECT_FALSE(read_lines({"MOLE 3 m C", "A C", "B C 1 0 0", "D C 1 0 0"}).m.Has_Connectivity);
  EXPECT_FALSE(read_lines({"MOLE 2 m C", "A C", "B C 1 0 0 -1 0 0"}).m.Has_Connectivity);
  // Bad references are no error for Cartesian input; they only clear the connectivity flag.
  EXPECT_FALSE(Molecules_Error_Flag);

  Read_Result r = read_lines({"MOLE 4 m Z", "A C", "B C 1.5", "D C 1.5 110 0 1 2", "E C 1.5 110 190 3 1 2"});
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  EXPECT_EQ(r.m.Zmatrix_Refs[1], (IVec3{1, 0, 0}));   // atom 2's default
  EXPECT_EQ(r.m.Atom_Coords[3][2], 190.0f);            // stored as read by the lines reader
  for (const auto& [lines, rest] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"MOLE 1 m Z", "A C 0 0 0 1 0 0"}, "0 0 0 1 0 0"},
           {{"MOLE 3 m Z", "A C", "B C 1", "D C 1 90 0 1 0 0 vary"}, "1 90 0 1 0 0"},
           {{"MOLE 4 m Z", "A C", "B C 1", "D C 1 90 0 1 2", "E C 1 90 0 4 2 1"}, "1 90 0 4 2 1"},
           {{"MOLE 4 m Z", "A C", "B C 1", "D C 1 90 0 1 2", "E C 1 90 0 3 -2 1"}, "1 90 0 3 -2 1"}}) {
    // The rows break one rule each: the first atom may have no reference, the third needs a second
    // one, an atom cannot refer to itself, and no reference is negative. The result is dropped,
    // since the message is global. It quotes the line without label, symbol and VARY, and in the
    // second row it wins over the missing code line.
    read_lines(lines);
    EXPECT_EQ(Molecules_Error_Message, "The Z-matrix connectivity is wrong: " + rest);
  }
}

TEST(MoleculesReaders, FromAUnit) {
  // Torsions are brought into -180 to 180 once each way; the unit is left after the block.
  const int unit = open_file("block.txt", {"header", "MOLE 7 m Z", "A C", "B C 1.5", "D C 1.5 110 560 1 2",
                                           "E C 1.5 110 190 3 1 2", "F C 1.5 110 -200 3 1 2",
                                           "G C 1.5 110 180 3 1 2", "H C 1.5 110 -180 3 1 2", "after"});
  Molecule_Record_Type m;
  Read_Molecule_From_Unit(unit, m);
  ASSERT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  std::vector<float> torsions;
  for (int k = 2; k < 7; ++k) torsions.push_back(m.Atom_Coords[std::size_t(k)][2]);
  // At most one turn is taken off or added: 190 gives -170 and -200 gives 160, while 560 gives 200
  // and stays outside the range. Both 180 and -180 are kept as they are.
  EXPECT_EQ(torsions, (std::vector<float>{200, -170, 160, 180, -180}));
  EXPECT_EQ(next_record(unit), "after");
  platform::Close_Unit(unit);

  // Failures name the file and the record.
  const int bad = open_file("bad.txt", {"one", "two", "MOLE 2 m C", "A C", "B C VARY"});
  Read_Molecule_From_Unit(bad, m);
  // The scratch path can be long and messages have a maximum length, so the expected text is cut
  // in the same way. Record 5 is the faulty atom line, counted from the top of the file.
  EXPECT_EQ(Molecules_Error_Message,
            ("Error reading Molecule information (II)!  (file: " + test_scratch::Path("bad.txt") + ", record: 5)")
                .substr(0, Molecules_Message_Length));
  EXPECT_EQ(next_record(bad), "<end>");
  platform::Close_Unit(bad);
  const int none = open_file("none.txt", {"one", "MOLE 2 m C ! a", "MOLE 2 m C X"});
  std::string skip;
  platform::Read_Line(none, skip);
  // Two records are skipped so that the search starts at the second MOLE line, whose extra word
  // makes it invalid. The reader works from the current position, yet the record number 3 still
  // counts from the top.
  platform::Read_Line(none, skip);
  Read_Molecule_From_Unit(none, m);
  EXPECT_EQ(Molecules_Error_Message,
            ("Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found in file!  (file: " +
             test_scratch::Path("none.txt") + ", record: 3)")
                .substr(0, Molecules_Message_Length));
  // The unit now stands at its end, so the same call finds no header at all and gives a different
  // message.
  Read_Molecule_From_Unit(none, m);
  EXPECT_EQ(Molecules_Error_Message.substr(0, 28), "Molecule not found in file! ");
  platform::Close_Unit(none);
}

// The count 3.9 is cut to 3 and labels are cut to six characters. Without a Biso the value is 0
// here, not the 0.5 of molecule blocks.
TEST(MoleculesReaders, FreeAtoms) {
  const int unit = open_file("free.txt", {"! intro", "TITLE", "Atoms 3.9 ! count", "Fe1abcdefghijk Fe3+ 0.1 0.2 0.3",
                                          "! between", "", "O1 O 0.4 0.5 0.6 1.2 0.5 vary", "! codes", "1 2 3 4 5",
                                          "O2 O 0.1 0.1 0.1 VARY", "11 21 31", "after"});
  std::vector<Atom_Entry_Type> atoms(1);
  // The list already holds one record, which is filled in place: fields the block does not give,
  // such as Info, survive.
  atoms[0].Info = "kept";
  int count = 0;
  // The flag is raised beforehand to show that this reader clears the error state itself.
  Molecules_Error_Flag = true;
  Read_Free_Atom_Lines(unit, atoms, count);
  EXPECT_FALSE(Molecules_Error_Flag) << Molecules_Error_Message;
  EXPECT_EQ(count, 3);
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_EQ(atoms[0].Label, "Fe1abc");
  EXPECT_EQ(atoms[0].Chem_Symbol, "Fe");
  EXPECT_EQ(atoms[0].Info, "kept");
  EXPECT_EQ(atoms[0].Biso, 0.0f);
  EXPECT_EQ(atoms[0].Occ, 1.0f);
  EXPECT_EQ(atoms[1].X, (Vec3{0.4f, 0.5f, 0.6f}));
  EXPECT_EQ(atoms[1].Biso, 1.2f);
  EXPECT_EQ(atoms[1].Occ, 0.5f);
  EXPECT_EQ(atoms[1].X_Mult, (Vec3{1, 2, 3}));
  EXPECT_EQ(atoms[1].Occ_Mult, 5.0f);
  EXPECT_EQ(atoms[2].X_Mult, (Vec3{11, 21, 31}));
  EXPECT_EQ(atoms[2].Info, "None");   // a new record has the atom defaults
  EXPECT_EQ(next_record(unit), "after");
  platform::Close_Unit(unit);

  struct Case {
    std::vector<std::string> lines;
    int count;
    std::string message;
    std::size_t atoms;
  };
  // The count is returned as read, even when negative or larger than the atoms found, so only the
  // list size tells how many were stored. An atom whose codes fail is still in the list. No record
  // after VARY gives a message with one trailing space; a short or blank code record gives two.
  const std::vector<Case> cases{
      {{"ATOM 0", "x"}, 0, "", 0},
      {{"atom -3"}, -3, "", 0},
      {{"nothing"}, 0, "Atoms Information not found in file! ", 0},
      {{"ATOM 2 3"}, 0, "Number of Free atoms not found in file! ", 0},
      {{"ATOM 3", "A C 0 0 0", "B C 1 1 1"}, 3, "Free atoms Information was incomplete ", 2},
      {{"ATOM 1", "A C 0.1 0.2"}, 1, "Free atoms Information was incomplete ", 0},
      {{"ATOM 1", "A C 0 0 0 VARY"}, 1, "Error reading the refinement codes of free atoms ", 1},
      {{"ATOM 1", "A C 0 0 0 VARY", "1 2"}, 1, "Error reading the refinement codes of free atoms  ", 1},
      {{"ATOM 1", "A C 0 0 0 VARY", ""}, 1, "Error reading the refinement codes of free atoms  ", 1},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string name = "case" + std::to_string(k) + ".txt";
    const int u = open_file(name, cases[k].lines);
    std::vector<Atom_Entry_Type> list;
    Read_Free_Atom_Lines(u, list, count);
    platform::Close_Unit(u);
    SCOPED_TRACE(k);
    EXPECT_EQ(count, cases[k].count);
    EXPECT_EQ(list.size(), cases[k].atoms);
    if (cases[k].message.empty()) {
      EXPECT_FALSE(Molecules_Error_Flag);
    } else {
      // The 8 extra characters are the length of " (file: ". Including them pins the end of the
      // message, trailing spaces too, without depending on the scratch path.
      EXPECT_EQ(Molecules_Error_Message.substr(0, cases[k].message.size() + 8), cases[k].message + " (file: ");
    }
  }
}

}  // namespace molecules_readers_test

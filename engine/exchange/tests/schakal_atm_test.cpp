// The SCHAKAL input and the atom keyword file against lines worked by hand: labels, symmetry
// and centring lines, titles; images of a general position as generated and reduced, the
// inversion and centring expansions, duplicates, moments under the magnetic matrices and the
// phase shift of the propagation vectors, and the phase's group left as it was.
#include "engine/exchange/Viewer_Files.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/structure_factors/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <fstream>

namespace schakal_atm_test {

namespace {

namespace vf = Viewer_Files;
using Engine_State::Atom;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// The expected lines are compared whole, blanks included, so fields the writers fill out to a
// fixed width must be filled out here as well.
std::string Pad(std::string_view s, std::size_t n) { return QZTV_Strings::Padded(s, n); }


// Searching backwards from position 0 can match only at the start of the line, so this is a prefix
// test. File order is kept, which lets the tests pair the ATOM and MK_P lines by index.
std::vector<std::string> Starting(const std::vector<std::string>& lines, std::string_view head) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(head, 0) == 0) out.push_back(l);
  return out;
}

// Sets up phase 1 with one atom per label, all of the same type at (0.1, 0.2, 0.3). An empty list
// gives a phase without atoms. The job code is reset too, so callers set Jvi, Jdi, magnetic fields
// or another path after this call.
void Phase_With_Atoms(const std::string& symbol, const std::vector<std::string>& labels, const std::string& title = "t") {
  sf_test::Fresh_Job();
  // The writers add the phase number and the extension to this code, so phase 1 is read back from
  // abc1.sch or abc1.atm.
  Run_IO::Job_Code = test_scratch::Path("abc");
  sf_test::Set_Phase(1, symbol, {5.0f, 6.0f, 7.0f});
  auto& ph = Phase(1);
  ph.Phase_SpG_Symbol = symbol;
  ph.Phase_Name = title;
  ph.Nat = int(labels.size());
  ph.Minus_K_Flag = "N";
  Phase_Pattern(1, 1).Phase_Pattern_Cell = {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f};
  for (int i = 1; i <= ph.Nat; ++i) {
    auto& a = Atom(i);
    // Starting from a default record keeps slots and flags left by an earlier case out of the
    // fields not set below.
    a = Engine_State::Atom_Record{};
    a.Atom_Label = labels[std::size_t(i - 1)];
    a.Typ = "MFE3";
    a.Slots.Value[0] = 0.1f;
    a.Slots.Value[1] = 0.2f;
    a.Slots.Value[2] = 0.3f;
  }
}

// ---------------------------------------------------------------------------------------

TEST(SchakalFile, DrawingFormWithLabelsAndTheOwnLatticeLetter) {
  const std::string title = "A title of more than seventy characters, so that the file keeps only the first seventy";
  Phase_With_Atoms("I m m m", {"O1", "Fe", "Ba1", "Cu12", "O123"}, title);
  // Jvi 2 gives the drawing form, and Jvi 1 in the tests below the form with ATOM and SYMM lines.
  Phase(1).Jvi = 2;
  vf::Write_Schakal_File(1);
  // Labels are split between letters and digits, so Cu12 becomes "Cu 12". Fe has no digits and
  // gets the number 1 after two blanks. The coordinates start in the same column whatever the
  // label's length.
  const std::vector<std::string> expected = {
      "TITL " + title.substr(0, 70) + "   I",
      "CELL     5.0000    6.0000    7.0000   90.0000   90.0000   90.0000",
      "SPGR " + Pad("I m m m", 20),
      "FORM 4",
      "VIEW 1 0 0",
      "XYZR  -0.2 1.2 -0.2 1.2 -0.20 1.20",
      "OCTA 90 10 2.1 0.1",
      "TETR 109 10 1.7 0.36",
      "SHAD -1 ",
      "BZRR 3.25 !Put here the correct information",
      "PARA 1 1 1 1 1 1 1 3.3",
      "END",
      "O 1     0.10000   0.20000   0.30000",
      "Fe  1   0.10000   0.20000   0.30000",
      "Ba 1    0.10000   0.20000   0.30000",
      "Cu 12   0.10000   0.20000   0.30000",
      "O 123   0.10000   0.20000   0.30000",
  };
  EXPECT_EQ(engine_test::File_Lines(test_scratch::Path("abc1.sch")), expected);
}

TEST(SchakalFile, OperatorFormWithSymmetryAndCentringLines) {
  Phase_With_Atoms("P 1 21 1", {"Fe1"}, "Mono");
  Phase(1).Jvi = 1;
  vf::Write_Schakal_File(1);
  // Each SYMM line holds three groups of a translation followed by a row of the rotation. The
  // second one reads -x, y+1/2, -z. In this form the label stays whole, and P 1 21 1, having
  // neither a centre nor a centring, adds no DUPL line.
  const std::vector<std::string> expected = {
      "TITL " + Pad("Mono", 70),
      "Remark: " + Pad("P 1 21 1", 20),
      "CELL     5.0000    6.0000    7.0000   90.0000   90.0000   90.0000",
      "ATOM Fe1       0.10000   0.20000   0.30000",
      "SYMM     0.000000   1   0   0    0.000000   0   1   0    0.000000   0   0   1",
      "SYMM     0.000000  -1   0   0    0.500000   0   1   0    0.000000   0   0  -1",
      "BOX    0.05  0.05  0.05",
      "ADD",
      "END",
  };
  EXPECT_EQ(engine_test::File_Lines(test_scratch::Path("abc1.sch")), expected);

  // The symbols cover a centre alone, neither centre nor centring, both together, and centring
  // without a centre. Where both occur the inversion line comes first, followed by one line per
  // centring vector: one for I, two for R, three for F.
  struct Case {
    std::string symbol;
    std::vector<std::string> dupl;
  };
  for (const Case& c : std::vector<Case>{
           {"P 21/c", {"DUPL  1-X,1-Y,1-Z"}},
           {"P 21 21 21", {}},
           {"I m m m", {"DUPL  1-X,1-Y,1-Z", "DUPL 1/2+X, 1/2+Y, 1/2+Z"}},
           {"F d d 2", {"DUPL X, 1/2+Y, 1/2+Z    ", "DUPL 1/2+X, Y, 1/2+Z    ", "DUPL 1/2+X, 1/2+Y, Z    "}},
           {"R -3 m", {"DUPL  1-X,1-Y,1-Z", "DUPL 1/3+X, 2/3+Y, 2/3+Z", "DUPL 2/3+X, 1/3+Y, 1/3+Z"}},
       }) {
    Phase_With_Atoms(c.symbol, {});
    Phase(1).Jvi = 1;
    vf::Write_Schakal_File(1);
    const auto lines = engine_test::File_Lines(test_scratch::Path("abc1.sch"));
    EXPECT_EQ(Starting(lines, "DUPL"), c.dupl) << c.symbol;
    // Stops before the index below could run past the end of a short file. Entry 3 follows TITL,
    // Remark and CELL, where the first atom would stand.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "") << "a phase without atoms leaves one empty line";
  }
}

TEST(SchakalFile, UnopenableFileStopsTheRun) {
  Phase_With_Atoms("P 1", {"Fe1"});
  Phase(1).Jvi = 1;
  // Has to follow Phase_With_Atoms, which sets the job code itself. The new path lies in a
  // subdirectory that this test does not create.
  Run_IO::Job_Code = test_scratch::Path("missing/abc");
  // The writer runs in a child process, so its exit does not end the test program. The predicate
  // accepts a normal exit with a non-zero status; death by a signal fails the test.
  EXPECT_EXIT(vf::Write_Schakal_File(1), [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) != 0; },
              "");
}

// ---------------------------------------------------------------------------------------
// Atom keyword file
// ---------------------------------------------------------------------------------------

TEST(AtmFile, NameLinesCarryImagesAsGeneratedAndExpansionsReduced) {
  Phase_With_Atoms("P 21/c", {"Fe1"});
  Phase(1).Jdi = 1;
  vf::Write_Atm_File(1, 0);
  const std::vector<std::string> head = {
      "TITLE  Atom coordinates of phase no:  1",
      "CELL    5.000000   6.000000   7.000000  90.000000  90.000000  90.000000",
      "SPGR " + Pad("P 21/c", 20),
  };
  // x,y,z and -x,y+1/2,-z+1/2, the image as generated.
  std::vector<std::string> expected = head;
  // Image 2 is (-0.1, 0.2 + 0.5, -0.3 + 0.5) = (-0.1, 0.7, 0.2). Its negative x shows that no
  // reduction into the cell takes place here.
  expected.insert(expected.end(), {"Fe1_1     0.10000 0.20000 0.30000", "Fe1_2    -0.10000 0.70000 0.20000"});
  EXPECT_EQ(engine_test::File_Lines(test_scratch::Path("abc1.atm")), expected);

  // The whole cell: the inverted images -x,-y,-z and x,-y+1/2,z+1/2 brought into the cell.
  Phase(1).Jdi = 2;
  vf::Write_Atm_File(1, 0);
  // The first two lines stay as they were, -0.10000 included: only the images added by the
  // expansion are reduced. The second call also replaces the file, since the earlier lines appear
  // once.
  expected.insert(expected.end(), {"Fe1_3     0.90000 0.80000 0.70000", "Fe1_4     0.10000 0.30000 0.80000"});
  EXPECT_EQ(engine_test::File_Lines(test_scratch::Path("abc1.atm")), expected);

  // C 2/m: x,y,z; -x,y,-z; the inverted ones; then each shifted by (1/2, 1/2, 0).
  Phase_With_Atoms("C 1 2/m 1", {"Fe1"});
  // Set again because the phase has just been built anew. Image 6, for example, is image 2
  // shifted: (-0.1 + 0.5, 0.2 + 0.5, -0.3) reduces to (0.4, 0.7, 0.7). Coordinates are eight
  // columns wide, so -0.30000 follows its neighbour without a blank.
  Phase(1).Jdi = 2;
  vf::Write_Atm_File(1, 0);
  const auto lines = engine_test::File_Lines(test_scratch::Path("abc1.atm"));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            (std::vector<std::string>{"Fe1_1     0.10000 0.20000 0.30000", "Fe1_2    -0.10000 0.20000-0.30000",
                                      "Fe1_3     0.90000 0.80000 0.70000", "Fe1_4     0.10000 0.80000 0.30000",
                                      "Fe1_5     0.60000 0.70000 0.30000", "Fe1_6     0.40000 0.70000 0.70000",
                                      "Fe1_7     0.40000 0.30000 0.70000", "Fe1_8     0.60000 0.30000 0.30000"}));
}

TEST(AtmFile, DuplicateImagesAreDroppedWithConsecutiveSerials) {
  Phase_With_Atoms("P 2 2 2", {"Fe1"});
  Phase(1).Jdi = 1;
  // On the z axis the four operators of P 2 2 2 give only two positions, z = 0.3 and z = -0.3,
  // each twice. The serials count the images written, not the operators tried.
  Atom(1).Slots.Value[0] = 0.0f;
  Atom(1).Slots.Value[1] = 0.0f;
  Atom(1).Slots.Value[2] = 0.3f;
  vf::Write_Atm_File(1, 0);
  const auto lines = engine_test::File_Lines(test_scratch::Path("abc1.atm"));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            (std::vector<std::string>{"Fe1_1     0.00000 0.00000 0.30000", "Fe1_2     0.00000 0.00000-0.30000"}));
}

// A magnetic phase of P 21/c (centric) with one moment-carrying atom in the keyword form.
void Magnetic_Phase(const std::string& minus_k) {
  Phase_With_Atoms("P 21/c", {"Fe1"});
  auto& ph = Phase(1);
  ph.Jbt = 1;
  // A negative Jdi selects the keyword form with ATOM and MK_P lines; the next test goes back to 1
  // for the four-line entries.
  ph.Jdi = -1;
  ph.Nvk = 4;
  ph.Minus_K_Flag = minus_k;
  ph.Kvec_Value[0] = {0.0f, 0.0f, 0.5f};
  ph.Kvec_Value[1] = {0.0f, 0.5f, 0.0f};
  ph.Kvec_Value[2] = {0.5f, 0.0f, 0.0f};
  // Only the first vector is marked. In the expected list its MAG stands one column further right
  // than that of the unmarked second vector.
  ph.Kvec_Has_Moments[0] = 1;
  ph.Mag_Rot_Index[0][0] = 1;  // identity for x,y,z; 0 (no matrix) for the 2-fold screw
  ph.Mag_Rot_Index[1][0] = 0;
  auto& a = Atom(1);
  a.N_t = 1;
  // Mag 1 picks the first set of matrix codes; with 0 no matrices are applied.
  a.Mag = 1;
  a.Vek = -1;
  // Slot 3 is printed after the coordinates, slots 5 to 7 are the real moment components and slot
  // 11 is the phase. The distinct values reveal any mix-up of columns.
  a.Slots.Value[3] = 0.5f;
  a.Slots.Value[5] = 1.0f;
  a.Slots.Value[6] = 2.0f;
  a.Slots.Value[7] = 3.0f;
  a.Slots.Value[11] = 0.125f;
}

TEST(AtmFile, MagneticKeywordEntriesWithMatricesAndVectorShifts) {
  Magnetic_Phase("Y");
  // These are copies, not references, so the comparisons at the end can detect a group or matrix
  // codes changed by the writer.
  const auto group_before = Phase(1).Phase_Space_Group;
  const auto codes_before = Phase(1).Mag_Rot_Index;
  vf::Write_Atm_File(1, 0);
  auto lines = engine_test::File_Lines(test_scratch::Path("abc1.atm"));
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[3], "JBTV   1");
  // Nvk is 4, but with the opposite flag "Y" only half the vectors are listed; the "N" case below
  // lists all four.
  EXPECT_EQ(lines[4], "VECK   2");
  EXPECT_EQ(lines[5], "Vk_1   0.00000  0.00000  0.50000   " + Pad("  MAG", 16));
  EXPECT_EQ(lines[6], "Vk_2   0.00000  0.50000  0.00000   " + Pad(" MAG", 16));
  // The rebuilt group's four images, reduced into the cell; the inverted operators take the
  // matrix of the operator they come from (identity, then none).  Vek -1 with the opposite
  // flag takes vector 3 = (1/2, 0, 0) for the lattice shifts.
  const std::vector<std::string> atoms = Starting(lines, "ATOM");
  const std::vector<std::string> mk = Starting(lines, "MK_P");
  ASSERT_EQ(atoms.size(), 4u);
  ASSERT_EQ(mk.size(), 4u);
  std::vector<std::string> positions;
  // Columns 12 to 38 hold the three coordinates, nine wide each. Sorting makes this check
  // independent of the order in which the rebuilt group yields its images.
  for (const auto& l : atoms) positions.push_back(l.substr(12, 27));
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (std::vector<std::string>{"  0.10000  0.20000  0.30000", "  0.10000  0.30000  0.80000",
                                                 "  0.90000  0.70000  0.20000", "  0.90000  0.80000  0.70000"}));
  EXPECT_EQ(atoms[0], "ATOM Fe1      0.10000  0.20000  0.30000  0.50000  1.00000     MFE3");
  EXPECT_EQ(mk[0], "MK_P   1     1.000    2.000    3.000    0.000    0.000    0.000  0.12500");
  for (std::size_t e = 0; e < atoms.size(); ++e) {
    // An x of 0.9 comes from -0.1 moved by one cell along a. With k = (1/2, 0, 0) the phase grows
    // by 0.5, from 0.125 to 0.625; shifts along b or c add nothing.
    const bool shifted = atoms[e].substr(12, 9) == "  0.90000";  // L = (1, ., .)
    // The pairs y, z = 0.2, 0.3 and 0.8, 0.7 belong to x,y,z and its inverse, which keep the
    // moment (1, 2, 3). The other two images come from the screw axis, whose code 0 gives a zero
    // moment.
    const bool identity = atoms[e].find("0.20000  0.30000") != std::string::npos ||
                          atoms[e].find("0.80000  0.70000") != std::string::npos;
    EXPECT_EQ(mk[e].substr(9, 27), identity ? "    1.000    2.000    3.000" : "    0.000    0.000    0.000") << atoms[e];
    EXPECT_EQ(mk[e].substr(63), shifted ? "  0.62500" : "  0.12500") << atoms[e];
  }
  // The phase keeps its group and its matrix codes.
  EXPECT_EQ(Phase(1).Phase_Space_Group.Multiplicity, group_before.Multiplicity);
  EXPECT_EQ(Phase(1).Phase_Space_Group.Operator_Texts, group_before.Operator_Texts);
  EXPECT_EQ(Phase(1).Mag_Rot_Index, codes_before);

  // Without the opposite flag Vek -1 takes vector 2 = (0, 1/2, 0): only the image shifted
  // along b, -x,-y,-z brought to (0.9, 0.8, 0.7), changes its phase.
  Magnetic_Phase("N");
  vf::Write_Atm_File(1, 0);
  lines = engine_test::File_Lines(test_scratch::Path("abc1.atm"));
  EXPECT_EQ(lines[4], "VECK   4");
  const auto atoms_n = Starting(lines, "ATOM"), mk_n = Starting(lines, "MK_P");
  ASSERT_EQ(mk_n.size(), 4u);
  // The image at (0.9, 0.7, 0.2) was moved along a only, so it keeps 0.125 here although it
  // changed under the "Y" flag.
  for (std::size_t e = 0; e < 4; ++e)
    EXPECT_EQ(mk_n[e].substr(63), atoms_n[e].substr(12, 27) == "  0.90000  0.80000  0.70000" ? "  0.62500" : "  0.12500")
        << atoms_n[e];
}

TEST(AtmFile, MomentWithoutMatrixSetAndFourLineEntries) {
  Magnetic_Phase("N");
  Phase(1).Jdi = 1;
  Atom(1).Mag = 0;  // the moment is the same under every operator
  // A value found nowhere else in the entry, so the second line shows where the multipliers begin.
  Atom(1).Slots.Mult[0] = 11.0f;
  vf::Write_Atm_File(1, 0);
  const auto lines = engine_test::File_Lines(test_scratch::Path("abc1.atm"));
  const std::size_t first = 3 + 2 + 4;  // JBTV, VECK and four vector lines
  // Four images of the one atom, four lines each.
  ASSERT_EQ(lines.size(), first + 16);
  EXPECT_EQ(lines[first], "Fe1    MFE3  0 -1  0.10000 0.20000 0.30000 0.50000 1.00000   1.000   2.000   3.000");
  EXPECT_EQ(lines[first + 1], Pad("", 16) + "   11.00    0.00    0.00    0.00    0.00    0.00    0.00    0.00");
  EXPECT_EQ(lines[first + 2], "   0.000   0.000   0.000   0.000   0.000   0.000 0.12500");
  EXPECT_EQ(lines[first + 3], "    0.00    0.00    0.00    0.00    0.00    0.00    0.00");
  // Stepping by four reaches the first line of each entry. With matrix set 1 two of these moments
  // would be zero.
  for (std::size_t e = 0; e < 4; ++e) EXPECT_EQ(lines[first + 4 * e].substr(58), "   1.000   2.000   3.000");
}

TEST(AtmFile, ConicalPhaseGivesOneEntryPerAtomWithTheUniformLine) {
  Phase_With_Atoms("P 21/c", {"Fe1", "Fe2"});
  auto& ph = Phase(1);
  ph.Jbt = -5;
  ph.Jdi = -1;
  // One vector is given but two are listed: a zero vector for the uniform part goes in front. Each
  // atom therefore has two MK_P lines, and its symmetry images are not written.
  ph.Nvk = 1;
  ph.Kvec_Value[0] = {0.0f, 0.0f, 0.25f};
  Phase_Pattern(1, 1).Irf = 0;
  for (int i = 1; i <= 2; ++i) {
    Atom(i).N_t = 1;
    Atom(i).Slots.Value[5] = 2.0f;   // m
    // At 90 degrees the moment lies entirely across the cone axis, so the rotating part keeps the
    // full modulus 2.
    Atom(i).Slots.Value[6] = 90.0f;  // psi
  }
  vf::Write_Atm_File(1, 0);
  const auto lines = engine_test::File_Lines(test_scratch::Path("abc1.atm"));
  EXPECT_EQ(lines[4], "VECK   2");
  EXPECT_EQ(lines[5], "Vk_1   0.00000  0.00000  0.00000");
  EXPECT_EQ(lines[6], "Vk_2   0.00000  0.00000  0.25000");
  EXPECT_EQ(Starting(lines, "ATOM").size(), 2u);
  const auto mk = Starting(lines, "MK_P");
  ASSERT_EQ(mk.size(), 4u);
  EXPECT_EQ(mk[0].substr(0, 9), "MK_P   1 ");
  EXPECT_EQ(mk[1].substr(0, 9), "MK_P   2 ");
  // Cone axis along c: the real part along a, the imaginary along b, each of modulus 2; the
  // phase -k.r = -0.075 of the reduced position.
  EXPECT_EQ(mk[1].substr(9), "    2.000    0.000    0.000   -0.000    2.000    0.000 -0.07500");
}

TEST(AtmFile, KeywordFormWithoutMomentsAndLongVectorLists) {
  // A non-magnetic phase in the keyword form: the moment fields are zero.
  Phase_With_Atoms("P 1", {"Fe1"});
  Phase(1).Jdi = -1;
  vf::Write_Atm_File(1, 0);
  auto lines = engine_test::File_Lines(test_scratch::Path("abc1.atm"));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            (std::vector<std::string>{"ATOM Fe1      0.10000  0.20000  0.30000  0.00000  1.00000     MFE3",
                                      "MK_P   1     0.000    0.000    0.000    0.000    0.000    0.000  0.00000"}));

  // Jbt 10 with |Jdi| 1 lists only the magnetic atoms; a tenth vector is numbered whole.
  Phase_With_Atoms("P 1", {"O1", "Fe1"});
  auto& ph = Phase(1);
  ph.Jbt = 10;
  ph.Jdi = 1;
  ph.Nvk = 10;
  // The array counts from 0, so this entry is printed as Vk_10, the last of the ten vector lines.
  ph.Kvec_Value[9] = {0.1f, 0.2f, 0.3f};
  // O1 keeps the default N_t and is left out. Both atoms share one position, so the label is what
  // tells them apart.
  Atom(2).N_t = 1;
  vf::Write_Atm_File(1, 0);
  lines = engine_test::File_Lines(test_scratch::Path("abc1.atm"));
  // Three heading lines, JBTV and VECK, ten vectors, and the four lines of Fe1's single image in P
  // 1.
  ASSERT_EQ(lines.size(), 3u + 2u + 10u + 4u);
  EXPECT_EQ(lines[4], "VECK  10");
  EXPECT_EQ(lines[14], "Vk_10   0.10000  0.20000  0.30000    MAG" + std::string(12, ' '));
  EXPECT_EQ(lines[15].substr(0, 6), "Fe1   ");
}

}  // namespace

}  // namespace schakal_atm_test

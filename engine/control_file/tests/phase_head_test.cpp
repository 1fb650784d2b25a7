// Phase heads of the control file: section round trips on hand-written fixtures in the
// writer's layout, the values the reader derives, and its own error messages.
#include "engine/control_file/tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

namespace phase_head_test {

namespace {

using namespace Engine_State;
using QZTV_Strings::FindFMT_Line_Number;
using QZTV_Strings::FindFMT_Status;

int Line_Count(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Reads the fixture, writes it back byte for byte, and reads and writes the copy again;
// every line is counted but the `unread` last ones (left to the section that follows).
void Round_Trip(const std::string& fixture, int npatt, bool single, int phases, int unread = 0,
                void (*after_read)() = nullptr) {
  const std::string expected = pcr_test::File_Text(pcr_test::Fixture(fixture));
  for (int pass = 1; pass <= 2; ++pass) {
    pcr_test::Fresh_Job(npatt, single);
    pcr_test::Open_Control(pass == 1 ? pcr_test::Fixture(fixture) : test_scratch::Path("written1.pcr"));
    ASSERT_TRUE(pcr_test::Read_Heads(phases)) << pcr_test::Report();
    EXPECT_EQ(FindFMT_Line_Number, Line_Count(expected) - unread);
    platform::Close_Unit(Control_File::Control_Unit);
    if (after_read) after_read();
    EXPECT_EQ(pcr_test::Written_Heads(phases, "written" + std::to_string(pass) + ".pcr"), expected) << "pass " << pass;
  }
}

TEST(PhaseHead, SingleLayoutRoundTrip) {
  // The end of the read doubles the propagation vectors of a phase that lists k only.
  Round_Trip("single_heads.pcr", 1, true, 3, 0, [] { Phase(3).Nvk *= 2; });

  // Cell content: element symbols and atomic numbers of the periodic table.
  EXPECT_EQ(Job.Content_Count, 2);
  EXPECT_EQ(Job.Content_Symbol[0], "Na");
  EXPECT_EQ(Job.Content_Symbol[1], "Cl");
  EXPECT_EQ(Job.Content_Z[0], 11);
  EXPECT_EQ(Job.Content_Z[1], 17);
  EXPECT_EQ(Job.Content_Number[0], 4);
  EXPECT_TRUE(Phase(1).Content_Given);
  EXPECT_EQ(Phase(1).Density_Grid, (std::array<int, 3>{24, 24, 36}));
  EXPECT_EQ(Phase(1).Layer_Axis, 2);
  EXPECT_EQ(Phase(1).Layer_Order, 3);
  EXPECT_FALSE(Phase(1).Mag_Merge);  // the layer command ends the tests of its line
  EXPECT_TRUE(Phase(1).Mag_Only);    // from the name, in any case
  EXPECT_EQ(Phase(1).BV_Cation_Names[0], "Na+1");
  EXPECT_EQ(Phase(1).Max_dst_Angles, 2.5f);

  // A chiral set (set 1) and a twin set (set 2).
  EXPECT_EQ(Phase(1).Domain_Set_Index, 1);
  EXPECT_EQ(Phase(2).Domain_Set_Index, 2);
  const auto& chiral = Magnetic_Domain_Sets(1);
  EXPECT_EQ(chiral.N_Dom, 2);
  EXPECT_TRUE(chiral.Chirality);
  EXPECT_FALSE(chiral.Twin);
  EXPECT_EQ(chiral.Pop_Value[1][1], 0.6f);
  EXPECT_EQ(chiral.Pop_Mult[0][1], 21.0f);
  EXPECT_EQ(chiral.Dom_Matrix[1][0][0], -1);
  const auto& twin = Magnetic_Domain_Sets(2);
  EXPECT_TRUE(twin.Twin);
  EXPECT_FALSE(twin.Chirality);
  EXPECT_EQ(twin.Pop_Mult[0][0], 41.0f);

  EXPECT_EQ(Phase(2).Symbol_Form, 1);
  EXPECT_EQ(Phase(2).Phase_SpG_Symbol, "-P 2ac 2n");
  EXPECT_EQ(Phase(2).Phase_Space_Group.Number, 62);

  // Time reversal of P n m a: 4 operators kept and the centre; the last value -1 adds the
  // operators combined with the centre, their magnetic matrices negated.
  const auto& mag = Phase(3);
  EXPECT_EQ(mag.TimeRev_Flag, 1);
  EXPECT_EQ(mag.Minus_K_Flag, "Y");
  EXPECT_EQ(mag.Nsym, 4);
  EXPECT_EQ(mag.MagMat, 1);
  for (int k = 0; k < 4; ++k) {
    const int expected = mag.TimeRev_Ops[std::size_t(k)] * std::abs(mag.Sym_Rot_Index[std::size_t(k)]);
    EXPECT_EQ(mag.Mag_Rot_Index[std::size_t(k)][0], expected) << k;
    EXPECT_EQ(mag.Mag_Rot_Index[std::size_t(k + 4)][0], -expected) << k;
  }
}

TEST(PhaseHead, MultiLayoutOperatorFormsRoundTrip) {
  // The closing "!" of the last block is left to the atom lines.
  Round_Trip("multi_heads.pcr", 3, false, 4, 1);

  // Contributions 1 0 1: pattern 2 still gets the pattern's profile function.
  EXPECT_EQ(Phase_Pattern(1, 2).Phase_Contrib, 0);
  EXPECT_EQ(Phase_Pattern(1, 2).Npr, Pattern(2).Npr);
  EXPECT_EQ(Phase_Pattern(1, 3).Npr, 5);

  // Matrix form with displacement and magnetic matrices: 2y with a primed moment.
  const auto& modulated = Phase(1);
  EXPECT_EQ(modulated.Nsym, 2);
  EXPECT_EQ(modulated.Mag_Rot_Index[1][0], -modulated.Sym_Rot_Index[1]);
  EXPECT_EQ(modulated.Dep_Rot_Index[1][0], modulated.Sym_Rot_Index[1]);
  EXPECT_EQ(modulated.DPhas[1][0], 0.25f);
  EXPECT_EQ(modulated.Lattice_Mult, 1.0f);

  // I-centred list given with its centring copy: the copy is dropped and the kept operator
  // -x,-y,z keeps its own moment matrix -u,-v,w (a twofold axis, not -1).
  const auto& centred = Phase(2);
  EXPECT_EQ(centred.Nsym, 2);
  EXPECT_EQ(centred.Lattice_Mult, 2.0f);
  EXPECT_EQ(centred.Mag_Rot_Index[0][0], 1);
  EXPECT_GT(centred.Sym_Rot_Index[1], 1);
  EXPECT_EQ(centred.Mag_Rot_Index[1][0], centred.Sym_Rot_Index[1]);

  // Shubnikov operators in their word forms: M = tinv det(R) R.
  const auto& shubnikov = Phase(3);
  ASSERT_EQ(shubnikov.Nsym, 4);
  EXPECT_EQ(shubnikov.Mag_Rot_Index[0][0], 1);
  EXPECT_EQ(shubnikov.Mag_Rot_Index[1][0], -shubnikov.Sym_Rot_Index[1]);  // -x,-y,z,-1
  EXPECT_EQ(shubnikov.Mag_Rot_Index[2][0], -shubnikov.Sym_Rot_Index[2]);  // u,-v,w
  EXPECT_EQ(shubnikov.Mag_Rot_Index[3][0], shubnikov.Sym_Rot_Index[3]);   // mx,-my,-mz

  // Basis functions in the representation slot after those of the earlier phases.
  EXPECT_EQ(Job.Total_Ireps, 4);
  EXPECT_EQ(Control_File::BASR(0, 0, 3, 1), -1.0f);
  EXPECT_EQ(Control_File::BASR(1, 1, 3, 1), 1.0f);
  EXPECT_EQ(Control_File::BASI(2, 1, 3, 1), -1.0f);
}


// A phase of the single layout given in free format.
bool Read_Snippet(const std::string& text, int job = 0) {
  pcr_test::Fresh_Job(1, true);
  Pattern(1).Job = job;
  pcr_test::Open_Text(text, "snippet.pcr");
  const bool ok = pcr_test::Read_Heads(1);
  platform::Close_Unit(Control_File::Control_Unit);
  return ok;
}

std::string Flags(int nat, int jbt, int isy, int more) {
  return std::to_string(nat) + " 0 0 0 0 1 " + std::to_string(jbt) + " 0 " + std::to_string(isy) + " 0 0 0 0 5 " +
         std::to_string(more) + "\n";
}

TEST(PhaseHead, SymbolOnlyAgainstInternationalTables) {
  struct Case {
    const char* symbol;
    int multiplicity, lattice_points, cen, laue;
  };
  // General multiplicity, centring and Laue class of the International Tables (the setting
  // of the symbol: I 41/a m d and R -3 c as the library sets them up by default). On
  // rhombohedral axes the cell is primitive: one lattice point, whatever the symbol's letter.
  const Case cases[] = {{"P -1", 2, 1, 2, 1},        {"C 1 2/c 1", 8, 2, 2, 2}, {"P n m a", 8, 1, 2, 3},
                        {"I 41/a m d", 32, 2, 0, 5}, {"R -3 c", 36, 3, 2, 0},  {"F m -3 m", 192, 4, 2, 14},
                        {"R -3 c:R", 12, 1, 2, 0},   {"R 3 m:R", 6, 1, 1, 0},  {"HALL -P 3* 2n", 12, 1, 2, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Read_Snippet("Phase\n" + Flags(0, 0, 0, 0) + "!\n" + c.symbol + "\n")) << c.symbol << pcr_test::Report();
    const auto& ph = Phase(1);
    EXPECT_EQ(ph.Phase_Space_Group.Multiplicity, c.multiplicity) << c.symbol;
    if (c.cen != 0) {
      EXPECT_EQ(ph.Cen, c.cen) << c.symbol;
    }
    if (c.laue != 0) {
      EXPECT_EQ(ph.Phase_Laue_Class, c.laue) << c.symbol;
    }
    // Kept operators: the centring copies dropped and, with a centre at the origin, the
    // inversion-related half implied.
    EXPECT_EQ(ph.Nsym * ph.Cen * c.lattice_points, c.multiplicity) << c.symbol;
    EXPECT_EQ(ph.Lattice_Mult, float(c.lattice_points * ph.Cen)) << c.symbol;
    EXPECT_EQ(ph.Lattice_Mult_Sq, c.lattice_points * ph.Cen * c.lattice_points * ph.Cen) << c.symbol;
  }
  // R -3 c on hexagonal axes: Laue class -3m with the hexagonal rotations.
  ASSERT_TRUE(Read_Snippet("Phase\n" + Flags(0, 0, 0, 0) + "R -3 c\n"));
  EXPECT_GE(Phase(1).Phase_Laue_Class, 7);
  EXPECT_GE(std::abs(Phase(1).Sym_Rot_Index[1]), 25);
}

TEST(PhaseHead, SymbolCleanUpAndName) {
  const struct {
    const char* line;
    const char* symbol;
  } cases[] = {{"P  n  m  a", "P n m a"},
               {"  P 21/c<--comment", "P 21/c"},
               {"I 41/a m d          <--Space group symbol", "I 41/a m d"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Read_Snippet("Phase\n" + Flags(0, 0, 0, 0) + c.line + "\n")) << c.line << pcr_test::Report();
    EXPECT_EQ(Phase(1).Phase_SpG_Symbol, c.symbol);
  }
  // A mode phase: "VARY xyz" leaves the name and "FIX xyz" goes to column 32.
  ASSERT_TRUE(Read_Snippet("Modes VARY xyz\n" + Flags(0, 6, 0, 0) + "P 1\n")) << pcr_test::Report();
  EXPECT_EQ(Phase(1).Phase_Name, "Modes" + std::string(26, ' ') + "FIX xyz");
  // A name that fills its 164 characters gets no word cut into its end.
  ASSERT_TRUE(Read_Snippet(std::string(163, 'x') + "\n" + Flags(0, 6, 0, 0) + "P 1\n")) << pcr_test::Report();
  EXPECT_EQ(Phase(1).Phase_Name, std::string(163, 'x'));
}

// In the multi-pattern layout the lines of each pattern follow the phase's flag line: a count
// or code out of range is refused on the line that gives it, not on the last line read.
TEST(PhaseHead, MultiPatternRefusalsNameTheirOwnLine) {
  struct Case {
    std::string flags, pattern2, message;
    int line;
  };
  const Case cases[] = {
      {"2147483642 0 0 0 0 0 0 0 0 0", "0 5 0 0 0",
       " Wrong number of atoms (all phases together at most 830) in Phase:   1\n Nat = 2147483642 is outside its range 0 to 830", 2},
      {"0 0 0 0 0 0 1704 0 0 0", "0 5 0 0 0", " Further parameters Furth of phase 1 = 1704 is outside its range 0 to 1703", 2},
      {"0 0 0 0 0 0 0 0 0 0", "0 -1 0 0 0", " Profile function Npr of phase 1 in pattern 2 = -1 is outside its range 0 to 13", 6},
  };
  for (const Case& c : cases) {
    pcr_test::Fresh_Job(2, false);
    pcr_test::Open_Text("Phase\n" + c.flags + "\n1 1\n0 5 0 0 0\n0 0 1 0 0 0 0\n" + c.pattern2 + "\n0 0 1 0 0 0 0\nP 1\n",
                        "multi.pcr");
    EXPECT_FALSE(pcr_test::Read_Heads(1)) << c.message;
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(pcr_test::Report(), c.message + "\n");
    EXPECT_EQ(FindFMT_Line_Number, c.line) << c.message;
  }
}

// The profile code gives the layout of the phase's lines in an integrated or single-crystal
// block too: a code without a row is refused there as in a powder pattern, not read with the
// lines of some other code.
TEST(PhaseHead, ProfileCodeWithoutARowIsRefusedInEveryBlock) {
  const std::string refusal = " Profile function Npr of phase 1 in pattern 1 = 14 is outside its range 0 to 13\n";
  const std::string single = "Phase\n0 0 0 0 0 1 0 0 0 0 0 0 0 14 0\nP 1\n";
  for (const bool single_crystal : {false, true}) {
    SCOPED_TRACE(single_crystal ? "single crystal" : "integrated pattern");
    pcr_test::Fresh_Job(1, true);
    Job.Cry = single_crystal ? 1 : 0;
    Pattern(1).Integrated_Pattern = !single_crystal;
    pcr_test::Open_Text(single, "npr14.pcr");
    EXPECT_FALSE(pcr_test::Read_Heads(1));
    platform::Close_Unit(Control_File::Control_Unit);
    EXPECT_EQ(pcr_test::Report(), refusal);
    EXPECT_EQ(FindFMT_Line_Number, 2);
    Job.Cry = 0;
    Pattern(1).Integrated_Pattern = false;
  }
  // In the multi-pattern layout, on the line of the integrated pattern.
  pcr_test::Fresh_Job(2, false);
  Pattern(2).Integrated_Pattern = true;
  pcr_test::Open_Text("Phase\n0 0 0 0 0 0 0 0 0 0\n1 1\n0 5 0 0 0\n0 0 1 0 0 0 0\n0 20 0 0 0\n0 0 1 0 0 0 0\nP 1\n",
                      "multi_npr20.pcr");
  EXPECT_FALSE(pcr_test::Read_Heads(1));
  platform::Close_Unit(Control_File::Control_Unit);
  EXPECT_EQ(pcr_test::Report(), " Profile function Npr of phase 1 in pattern 2 = 20 is outside its range 0 to 13\n");
  EXPECT_EQ(FindFMT_Line_Number, 6);
  Pattern(2).Integrated_Pattern = false;
}

TEST(PhaseHead, OwnErrors) {
  struct Case {
    std::string text;
    int job;
    const char* message;
    int status;
    int line;
  };
  const std::string p1 = "Phase\n" + Flags(0, 0, 0, 0);
  std::string many_commands = "Phase\nCOMMANDS\n", many_domains = "Phase\nCOMMANDS\n";
  for (int k = 0; k < 21; ++k) many_commands += "MAG_MERGE\n";
  for (int k = 0; k < 25; ++k) many_domains += "MAGDOM u,v,w : 0.04 0\n";
  const Case cases[] = {
      {"", 0, " Error reading the phase name in PCR file. Phase:   1", 100, 0},
      {"Phase\nCOMMANDS\nMAG_MERGE\n", 0, " Error reading the command lines of Phase:   1", 100, 3},
      {many_commands + "END\n", 0, " Too many command lines for Phase:   1 # limited to:  20", 100, 24},
      {"Phase\nCOMMANDS\nNN_GRID a b c\nEND\n", 0, " Error reading the grid for density map in phase number:   1", 100, 3},
      {"Phase\nCOMMANDS\nLAYER_C x\nEND\n", 0,
       " Error reading the order of the supercell in layered structure. Phase:   1", 100, 3},
      {"Phase\nCOMMANDS\nMAGDOM u,v,w 0.5 1\nEND\n", 0, " Error reading population of magnetic domains. Phase:   1", 100,
       3},
      {many_domains + "END\n", 0, " Too many magnetic domains (at most 24) in Phase:   1", 100, 27},
      {"Phase\n" + Flags(0, 2, 0, 0), 2,
       "  ERROR: You are trying to perform a calculation of intensities without atoms for phase  1\n"
       "  Introduce atoms or, if you have experimental data, just do a Profile Matching refinement!!! ",
       100, 2},
      {"Phase\nCOMMANDS\nFILE_HKL 2 1 x.hkl\nEND\n" + Flags(0, 3, 0, 0), 0,
       " Wrong pattern number in a FILE_HKL command of Phase:   1", 100, 5},
      {"Phase\n" + Flags(-1, 0, 0, 0), 0,
       " Wrong number of atoms (all phases together at most 830) in Phase:   1\n Nat = -1 is outside its range 0 to 830", 100, 2},
      {"Phase\n" + Flags(831, 0, 0, 0), 0,
       " Wrong number of atoms (all phases together at most 830) in Phase:   1\n Nat = 831 is outside its range 0 to 830", 100, 2},
      {"Phase\n" + Flags(2147483642, 0, 0, 0), 0,
       " Wrong number of atoms (all phases together at most 830) in Phase:   1\n Nat = 2147483642 is outside its range 0 to 830", 100, 2},
      {"Phase\n" + Flags(0, 0, 0, 1) + "0 0 0 0 0 0 1 0 0 0 0 0 0 25\n", 0,
       " Wrong number of crystal domains (at most 24) in Phase:   1\n N_Domains = 25 is outside its range 0 to 24", 100, 3},
      {"Phase\n" + Flags(0, 0, 0, 1) + "0 3 0 0 0 0 1 0 0 0 0 0 0 0\n3 3 bvs\n17 1 0\n", 0,
       " Bond-valence cations N_cations of phase 1 = 17 is outside its range 0 to 16", 100, 5},
      {"Phase\n" + Flags(0, 0, 0, 1) + "0 3 0 0 0 0 1 0 0 0 0 0 0 0\n3 3 bvs\n1 -1 0\n", 0,
       " Bond-valence anions N_anions of phase 1 = -1 is outside its range 0 to 16", 100, 5},
      {"Phase\n" + Flags(0, 0, 0, 1) + "0 3 0 0 0 0 1 0 0 0 0 0 0 0\n3 3 bvs\n-2147483648 1 0\n", 0,
       " Bond-valence cations N_cations of phase 1 = -2147483648 is outside its range 0 to 16", 100, 5},
      {p1 + "X y z\n", 0,
       " The symbol \"X Y Z\" is not a space-group symbol (no table symbol, group number or Hall symbol) Phase:   1", 100, 3},
      {p1 + "12 13\n", 0,
       " The symbol \"12 13\" is not a space-group symbol (no table symbol, group number or Hall symbol) Phase:   1", 100, 3},
      {p1 + "HALL 222\n", 0, " The text \"222\" is not a Hall symbol: no lattice letter (P A B C I R F) leads it Phase:   1", 100, 3},
      {p1, 0, "  Error reading the space group symbol of phase  1", 100, 2},
      {"Phase\n" + Flags(0, 1, -2, 0) + "P 1\n2 1 1 10 1\n0\n", 0, " Too many irreducible representations. Phase:   1", 100, 5},
      {"Phase\n" + Flags(0, 1, -1, 0) + "P 1\n1 1 1 9\n", 0, " Too many magnetic rotation matrices in phase  1", 100, 4},
      {"Phase\n" + Flags(0, 15, 1, 0) + "P 1\n1 1 1 9 0\n", 0, " Too many atomic shifts rotation matrices in phase  1", 100, 4},
      {"Phase\n" + Flags(0, 0, 1, 0) + "P 1\n385 1 1 0\n", 0, " Too many symmetry operators (at most 384) in phase  1", 100, 4},
      {"Phase\n" + Flags(0, 1, -2, 0) + "P 1\n2 1 1 1 13\n", 0, " Too many basis functions (at most 12) in phase  1", 100, 4},
      {"Phase\n" + Flags(0, 1, 2, 0) + "P 1\n1 1 1 1\nSHUB\n", 0, " Error in Shubnikov operator: SHUB, for phase:  1", 100, 5},
      {"Phase\n" + Flags(0, 1, 2, 0) + "P 1\n1 1 1 1\nSHUB x,y,z,a\n", 0,
       " Error Reading the time inversion part of the operator: x,y,z,a  for phase:  1", 100, 5},
      {"Phase\n" + Flags(0, 1, -2, 0) + "P 1\n1 1 1 1 2\n0 0\nSYMM x,y,z\nBASR 1 0 0\n", 0,
       " Error Reading BASR! ...less Basis Functions than asked. Phase:  1", 100, 7},
      {"Phase\n" + Flags(0, 1, -2, 0) + "P 1\n1 1 1 -1 1\n0\nSYMM x,y,z\nBASR 1 0 0\nBASI 1\n", 0,
       " Error Reading BASI! ...less Basis Functions than asked. Phase:  1", 100, 8},
      {"Phase\n" + Flags(0, 10, 0, 0) + "P -1                 Mag\n1 0\n", 0,
       " Error Reading time reversal symbols! ...please provide +1 or -1 for the first  2 symmetry operators\n"
       " => Time reversal value 0 of operator 2 in phase 1",
       100, 4},
      {"Phase\n" + Flags(0, 0, 1, 0) + "P 1\n1 1 1 0\n1 1 0 0 0 1 0 0 0 0 1 0\n", 0,
       " The operator matches no tabulated rotation: x+y,y,z, phase:  1", 100, 5},
      {"Phase\n" + Flags(0, 1, 1, 0) + "P 1\n1 1 1 1\n1 0 0 0 0 1 0 0 0 0 1 0\n1 1 0 0 1 0 0 0 1 0\n", 0,
       " The magnetic matrix matches no tabulated rotation: x+y,y,z, phase:  1", 100, 6},
      {"Phase\n" + Flags(0, 10, 2, 0) + "P2'  number: 3.3\nN_Clat\n", 0, "Error trying to read Shubnikov Group information ", 100, 4},
      {"Phase\n" + Flags(0, 0, -1, 0) + "P 1\n2 1 1 0\nSYMM x,y,z\n", 0, " => Non FATAL End of file !,  logical unit:    1", -1, 5},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Read_Snippet(c.text, c.job)) << c.message;
    EXPECT_EQ(FindFMT_Status, c.status) << c.message;
    EXPECT_EQ(pcr_test::Report(), std::string(c.message) + "\n");
    EXPECT_EQ(FindFMT_Line_Number, c.line) << c.message;
  }
}

TEST(PhaseHead, ShubnikovBlockRoundTrip) {
  const std::string block =
      "Shubnikov\n!\n"
      "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
      "   0   0   0 0.0 0.0 1.0  10   0   2   0   0          0.000   0   5   0\n"
      "!\n"
      "P2'  number: 3.3  <--Magnetic Space Group\n"
      "N_Clat\n"
      "2 0 0 0\n"
      "SYMM x,y,z mx,my,mz +1\n"
      "SYMM -x,y,-z mx,-my,mz -1\n";
  const std::string head = "!" + std::string(79, '-') + "\n" +
                           "!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00\n" + "!" +
                           std::string(79, '-') + "\n";
  ASSERT_TRUE(Read_Snippet(head + block + "!Atom   Typ       X        Y        Z\n")) << pcr_test::Report();
  EXPECT_EQ(FindFMT_Line_Number, 14);
  const auto& ph = Phase(1);
  EXPECT_TRUE(ph.Shubnikov_Flag);
  EXPECT_EQ(ph.N_Symmetry_Lines, 5);
  EXPECT_EQ(ph.Cen, 1);
  EXPECT_EQ(ph.Lattice_Mult, 1.0f);
  EXPECT_EQ(ph.Phase_Space_Group.Multiplicity, 2);
  EXPECT_EQ(ph.Phase_Space_Group.Operator_Texts[1], "-x,y,-z");
  EXPECT_EQ(pcr_test::Written_Heads(1, "shubnikov.pcr"), head + block);
}

TEST(PhaseHead, EchoFileStepsBackOnlyOverEchoedLines) {
  pcr_test::Fresh_Job(1, true);
  const std::string echo = test_scratch::Path("debug_PCR.lst");
  platform::Open_Options options;
  options.status = platform::File_Status::Replace;
  ASSERT_EQ(platform::Open_Unit(Control_File::Echo_File_Unit, echo, options), 0);
  Control_File::Echo_PCR = true;
  Control_File::Echo_Unit = Control_File::Echo_File_Unit;
  pcr_test::Open_Text("Phase\n" + Flags(0, 0, 0, 0) + "!\nP 1\n", "echo.pcr");
  ASSERT_TRUE(pcr_test::Read_Heads(1)) << pcr_test::Report();
  platform::Close_Unit(Control_File::Echo_File_Unit);
  platform::Close_Unit(Control_File::Control_Unit);
  Control_File::Echo_PCR = false;
  Control_File::Echo_Unit = 0;
  // The flag line, put back after the look for COMMANDS, is echoed once; the space-group
  // line is read without an echo.
  EXPECT_EQ(pcr_test::File_Text(echo), "Phase\n" + Flags(0, 0, 0, 0).substr(0, Flags(0, 0, 0, 0).size() - 1) + "\n");
}

TEST(PhaseHead, ReflectionFileGivesTheSymbol) {
  const std::string hkl = test_scratch::Path("phase.hkl");
  std::ofstream(hkl) << " Phase No.:  2\n Space group: P 1 1 2 ;\n Phase No.:  1\n Space group: P 1 21/n 1 ; cell\n";
  ASSERT_TRUE(Read_Snippet("Phase\nCOMMANDS\nFILE_HKL 1 1 " + hkl + "\nEND\n" + Flags(0, 3, 0, 0) + "P 1 21/c 1\n"))
      << pcr_test::Report();
  EXPECT_EQ(Phase(1).Hkl_File[0], hkl);
  EXPECT_EQ(Phase(1).Phase_SpG_Symbol, "P 1 21/n 1");
}

TEST(PhaseHeadDeathTest, ReflectionFileCheckStops) {
  const std::string hkl = test_scratch::Path("other.hkl");
  std::ofstream(hkl) << " Phase No.:  2\n Space group: P 1 1 2 ;\n";
  const auto failed = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; };
  EXPECT_EXIT(Read_Snippet("Phase\nCOMMANDS\nFILE_HKL 1 " + hkl + "\nEND\n" + Flags(0, 3, 0, 0) + "P 1\n"), failed, "");
  EXPECT_EXIT(Read_Snippet("Phase\nCOMMANDS\nFILE_HKL 1 " + test_scratch::Path("missing.hkl") + "\nEND\n" +
                           Flags(0, 3, 0, 0) + "P 1\n"),
              failed, "");
}

}  // namespace

}  // namespace phase_head_test

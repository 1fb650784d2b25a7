// VESTA scenes, the final structures of symmetry-mode phases with their mode viewer files, and
// the in-process distance and bond-valence analysis: scene lines written out by hand, a
// two-atom monoclinic mode phase worked by hand, the KXQ files read back by the library's
// reader, and rock salt.
#include "engine/exchange/Mode_Internal.h"
#include "engine/exchange/Scene_Files.h"

#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "engine/structure_factors/tests/test_support.h"
#include "formats/QZTV_Structure_Files.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace scene_files_test {

namespace {

namespace sc = Scene_Files;
using Engine_State::Atom;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using engine_test::File_Lines;

// Fills s with blanks up to n characters. The writers under test leave fixed-width fields and
// trailing blanks in their lines, and the comparisons are exact, so the expected text has to carry
// the same blanks.
std::string Pad(std::string_view s, std::size_t n) { return QZTV_Strings::Padded(s, n); }
// A deviation of zero gives the bare number without parentheses, which is how a value that is not
// refined appears in the structure files.
std::string Plain(float v) { return QZTV_Strings::Value_Sigma_Text(v, 0.0f); }

// Box written when the cell comment of phase 1 has no BOX keyword. The uneven runs of blanks
// belong to the expected line, so they must not be tidied; the first test also pins the length at
// 55 characters.
const std::string Default_Box = "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ";

// A fresh job named "job" in the test's scratch directory, with its listing and summary open.
struct Job_Fixture {
  std::string out, sum;
  // The engine keeps its state in globals shared by the whole test process, so the fixture resets
  // what an earlier test may have set before a test fills in its own phases. NPATT is assigned
  // after Fresh_Job so that the requested pattern count is the one that stays.
  explicit Job_Fixture(int patterns = 1) {
    sf_test::Fresh_Job(40);
    Run_Dimensions::NPATT = patterns;
    Engine_State::Refinement_Controls = {};
    Structure_Factors::Moment_Component_Table = {};
    for (int p = 1; p <= 3; ++p) Phase_Pattern(p, 1) = Engine_State::Phase_Pattern_Record{};
    for (int p = 4; p <= 16; ++p) Phase(p) = Engine_State::Phase_Record{};
    Run_IO::Job_Code = test_scratch::Path("job");
    // The title line of a scene comes out as "  Test job": the first four characters, COMM, are
    // dropped, the trailing blanks are trimmed and two blanks go in front.
    Control_File::PCR_Title = "COMMTest job  ";
    out = test_scratch::Path("job.out");
    sum = test_scratch::Path("job.sum");
    // The writers report to fixed unit numbers, 7 for the listing and 8 for the summary. Two
    // fixtures therefore must not be alive at once; tests that need several put each in its own
    // block or loop pass, so that the destructor closes the units before they are opened again.
    platform::Open_Unit(7, out, {platform::File_Status::Replace, platform::File_Action::Write});
    platform::Open_Unit(8, sum, {platform::File_Status::Replace, platform::File_Action::Write});
  }
  ~Job_Fixture() {
    platform::Close_Unit(7);
    platform::Close_Unit(8);
  }
  std::vector<std::string> Out() {
    // The unit is still open while the test reads the file by name, so pending output has to be
    // flushed first or the last lines could be absent from the result.
    platform::Flush_Unit(7);
    return File_Lines(out);
  }
  std::vector<std::string> Sum() {
    platform::Flush_Unit(8);
    return File_Lines(sum);
  }
};

std::string Job(const std::string& tail) { return test_scratch::Path("job") + tail; }

// Stores the cell twice, in the phase through Set_Phase and in the phase's record for pattern 1,
// so code reading either place sees the same numbers. The atoms are made separately with
// Make_Atom; nat has to agree with how many are made.
void Make_Phase(int p, const std::string& symbol, int nat, std::array<float, 6> c, const std::string& cell_info = "") {
  sf_test::Set_Phase(p, symbol, {c[0], c[1], c[2]}, {c[3], c[4], c[5]});
  auto& ph = Phase(p);
  ph.Phase_SpG_Symbol = symbol;
  ph.Phase_Name = "Phase " + std::to_string(p);
  ph.Nat = nat;
  ph.Cell_Info_Text = cell_info;
  for (int i = 0; i < 6; ++i) Phase_Pattern(p, 1).Phase_Pattern_Cell[std::size_t(i)] = c[std::size_t(i)];
}

// g counts through the atoms of all phases, not within one: with one atom in phase 1, the first
// atom of phase 2 is number 2. The record is cleared first, so refinement codes, Spc and N_t have
// to be set after this call.
void Make_Atom(int g, const std::string& label, const std::string& typ, std::array<float, 3> x, float biso, float occ,
               const std::string& info = "") {
  auto& a = Atom(g);
  a = Engine_State::Atom_Record{};
  a.Atom_Label = label;
  a.Typ = typ;
  a.Atom_Info = info;
  // Slots 0 to 2 hold x, y, z, slot 3 the Biso and slot 4 the occupancy. Lcode uses the same
  // positions, so Lcode[3] = 4 ties the Biso to refined parameter 4.
  for (int i = 0; i < 3; ++i) a.Slots.Value[std::size_t(i)] = x[std::size_t(i)];
  a.Slots.Value[3] = biso;
  a.Slots.Value[4] = occ;
}

// Refined parameter n with its value and deviation.
void Parameter(int n, float value, float sigma) {
  // A slot finds its deviation through its Lcode: with Lcode 1 on the first amplitude, the 0.1
  // stored here for n = 1 becomes the deviation of that amplitude.
  Run_Dimensions::VALX(n) = value;
  Run_Dimensions::SVALX(n) = sigma;
}

// ---------------------------------------------------------------------------------------
// VESTA scenes
// ---------------------------------------------------------------------------------------

TEST(VestaScene, FirstPhaseWithoutViewerKeywords) {
  Job_Fixture job;
  Make_Phase(1, "P m m m", 1, {4, 5, 6, 90, 90, 90});
  Make_Atom(1, "Fe1", "FE", {0, 0, 0}, 0.5f, 1.0f);
  sc::Write_Vesta_File();
  // The smallest complete scene, 23 lines. The blank between IMPORT_DENSITY and BOUND is the place
  // of the density grid line, and SBOND is followed directly by its closing line of zeros because
  // no atom comment asks for bonds.
  const std::vector<std::string> expected = {
      "#VESTA_FORMAT_VERSION 3.1.9", " ", " ", "CRYSTAL", "TITLE", "  Test job", " ", "IMPORT_STRUCTURE", Job(".cif"),
      " ", "IMPORT_DENSITY 1", " ", "BOUND", Default_Box, "  0   0   0   0  0",
      "SBOND", "  0 0 0 0", " ", "STYLE", "MODEL   2  1  0", "SURFS   0  1  1", "SECTS  96  0", "POLYS  0"};
  EXPECT_EQ(File_Lines(Job(".vesta")), expected);
  EXPECT_EQ(Default_Box.size(), 55u);
}

TEST(VestaScene, PhaseThreeTakesTheFirstPhasesBoxBondsAndPolyhedra) {
  Job_Fixture job;
  const std::string cell = Pad("# BOX -0.2 1.2 -0.2 1.2 0 1 MULTCELL 2 2 1", 80);
  Make_Phase(1, "P m m m", 3, {4, 5, 6, 90, 90, 90}, cell);
  // Keywords in an atom comment are found behind other keywords and in either case: CONN follows
  // COLOR here, and the next two atoms write poly and conn in lower case.
  Make_Atom(1, "Fe1", "FE", {0, 0, 0}, 0.5f, 1.0f, "# COLOR RED CONN Fe O 1.5 2.5");
  Make_Atom(2, "O1", "O", {0.5f, 0, 0}, 0.5f, 1.0f, "# poly  Fe");
  Make_Atom(3, "O2", "O", {0, 0.5f, 0}, 0.5f, 1.0f, "# conn O O 2.0 2.8");
  Make_Phase(3, "P 1", 0, {4, 5, 6, 90, 90, 90});
  // Phase 3 has neither atoms nor a cell comment, so whatever box, bonds and polyhedra appear in
  // its scene can have come from phase 1 alone. The phase number goes into the scene name and into
  // the imported magnetic CIF name.
  sc::Write_Vesta_File("p", 3);
  const auto lines = File_Lines(Job("3.vesta"));
  // The 23 lines of a plain scene plus one line for each of the two bonds.
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[8], Job("3.mcif"));
  // The box is the rest of the cell comment after BOX, MULTCELL included, with its blanks.
  EXPECT_EQ(lines[13], cell.substr(cell.find("BOX") + 3));
  EXPECT_EQ(lines[15], "SBOND");
  // Bonds are numbered in atom order. The two lines differ in their third flag: 1 for the bond
  // that starts at Fe, the species named by the poly keyword, and 0 for O to O.
  EXPECT_EQ(lines[16], "  1  Fe  O   1.5 2.5  0  1  1  0  1");
  EXPECT_EQ(lines[17], "  2  O   O   2.0 2.8  0  1  0  0  1");
  EXPECT_EQ(lines[18], "  0 0 0 0");
  EXPECT_EQ(lines.back(), "POLYS  1");
}

// The structure the scene imports, and the density grid: only the spin-density map that the end
// of the run writes (flipping ratios with Fou 4, or Fou 6); no run writes another grid.
TEST(VestaScene, ImportedFileNames) {
  struct Case {
    int patterns, plot, itypdata, fou, phase;  // phase 0: no arguments
    std::string scene, structure, grid;        // grid "": no grid line
  };
  // With one pattern the CIF name has no number; with more it gets "_" and the plotted pattern, as
  // in "_11.cif". A phase argument comes before that number and changes the ending to .mcif. The
  // grid needs Itypdata 2 when Fou is 4, and the sign of Fou does not matter, as -4 shows; Fou 6
  // needs no particular data type.
  const std::vector<Case> cases = {
      {1, 1, 0, 0, 0, ".vesta", ".cif", ""},
      {2, 2, 0, 2, 0, ".vesta", "_2.cif", ""},
      {12, 11, 0, 0, 0, ".vesta", "_11.cif", ""},
      {2, 3, 0, 0, 2, "2.vesta", "2_3.mcif", ""},
      {1, 1, 2, 4, 0, ".vesta", ".cif", "_dens.pgrid"},
      {2, 1, 2, -4, 0, ".vesta", "_1.cif", "_dens.pgrid"},
      {1, 1, 2, 2, 0, ".vesta", ".cif", ""},
      {1, 1, 0, 6, 0, ".vesta", ".cif", "_dens.pgrid"},
      {1, 1, 0, 4, 0, ".vesta", ".cif", ""},
      // Phases from 10 on keep both digits, as their magnetic CIF files are named.
      {1, 1, 0, 0, 12, "12.vesta", "12.mcif", ""},
  };
  for (const Case& c : cases) {
    Job_Fixture job(c.patterns);
    Make_Phase(1, "P 1", 0, {4, 5, 6, 90, 90, 90});
    Engine_State::Refinement_Controls.Pattern_To_Plot = c.plot;
    Engine_State::Job.Nph = 1;
    Engine_State::Job.Fou[0] = c.fou;
    Phase_Pattern(1, 1).Integrated.Itypdata = c.itypdata;
    if (c.phase > 0) sc::Write_Vesta_File("p", c.phase);
    else sc::Write_Vesta_File();
    const auto lines = File_Lines(Job(c.scene));
    ASSERT_GE(lines.size(), 13u) << c.scene;
    EXPECT_EQ(lines[8], Job(c.structure)) << c.patterns << " " << c.phase;
    EXPECT_EQ(lines[10], "IMPORT_DENSITY 1");
    // The grid line takes the place of a blank line, so the lines after it keep their positions.
    // Its name never carries the pattern number, even where the CIF name does.
    EXPECT_EQ(lines[11], c.grid.empty() ? " " : "+1.000000E+000 " + Job(c.grid)) << c.itypdata << " " << c.fou;
  }
}

TEST(VestaModeScene, WithoutVectorsAndWithADisplacementAndAMomentArrow) {
  Job_Fixture job;
  Make_Phase(1, "P m m m", 1, {4, 5, 6, 90, 90, 90}, Pad("# BOX -0.2 1.2 -0.2 1.2 0 1 MULTCELL 2 2 1", 80));
  Make_Atom(1, "Fe1", "FE", {0, 0, 0}, 0.5f, 1.0f, "# POLY Fe");
  sc::Write_Vesta_Mode_File(Job("_Irrep_GM1+"), {}, {}, 0, 1.0f);
  // These lines do not depend on the arrows, so the second half of the test uses their count as
  // the offset of the arrow block. The box stops before MULTCELL here, unlike the scene of
  // Write_Vesta_File, which keeps the rest of the comment. The imported structure is named after
  // the job, not after the representation.
  const std::vector<std::string> head = {
      "#VESTA_FORMAT_VERSION 3.1.9", " ", " ", "CRYSTAL", "TITLE", "  Symmetry Modes: " + Job("_Irrep_GM1+"), " ",
      "IMPORT_STRUCTURE", Job("_parent.cif"), " ", "IMPORT_DENSITY 1", " ", "BOUND", " -0.2 1.2 -0.2 1.2 0 1 ",
      "  0   0   0   0  0", "SBOND", "  0 0 0 0", " ", "VECTR"};
  std::vector<std::string> expected = head;
  for (std::string l : {"  0  0  0  0  0", " ", "VECTT", "  0  0  0  0  0", " ", "STYLE", "MODEL   2  1  0",
                        "SURFS   0  1  1", "SECTS  96  0", "POLYS  1", "VECTS     1.00000"})
    expected.push_back(l);
  EXPECT_EQ(File_Lines(Job("_Irrep_GM1+.vesta")), expected);

  // Phase 3: the digit before ".vesta"; an atom number of three digits on the second line.
  const std::vector<std::string> vectors = {platform::Format("(I3,3F10.5,2I3)", 1, 0.5f, 0.0f, -0.25f, 1, 5),
                                            platform::Format("(I3,3F10.5,2I3)", 2, 0.0f, 0.0f, 1.0f, 0, 123)};
  // Arrow type lines go into the scene unchanged: number, radius, the three colour codes and a
  // flag. One is needed for each arrow, in the same numbering as the vectors.
  const std::vector<std::string> types = {"  1  0.300   0   0 255  2", "  2  0.400 255   0   0  1"};
  sc::Write_Vesta_Mode_File(Job("_Irrep_GM4-"), vectors, types, 2, 2.4f, 3);
  const auto lines = File_Lines(Job("_Irrep_GM4-3.vesta"));
  std::vector<std::string> arrows(lines.begin() + long(head.size()), lines.end());
  // Each 39-character vector record is cut after column 36: number, three components and flag (3 +
  // 30 + 3) stay on the first line, and the last three columns, the atom number, open the second.
  // Atom 123 fills its field completely, so a cut one column off would show. A line of zeros
  // closes each arrow, and one more closes the list.
  const std::vector<std::string> expected_arrows = {
      "  1   0.50000   0.00000  -0.25000  1", "  5  0  0  0  0", "  0  0  0  0  0",
      "  2   0.00000   0.00000   1.00000  0", "123  0  0  0  0", "  0  0  0  0  0",
      "  0  0  0  0  0", " ", "VECTT", types[0], types[1], "  0  0  0  0  0",
      " ", "STYLE", "MODEL   2  1  0", "SURFS   0  1  1", "SECTS  96  0", "POLYS  1", "VECTS     2.40000"};
  EXPECT_EQ(arrows, expected_arrows);
}

TEST(VestaModeScene, BoxWithoutMultcellRunsToTheEndOfTheComment) {
  Job_Fixture job;
  Make_Phase(1, "P m m m", 0, {4, 5, 6, 90, 90, 90}, Pad("# box 0 1 0 1 0 1", 80));
  sc::Write_Vesta_Mode_File(Job("_Irrep_X"), {}, {}, 0, 1.0f);
  const auto lines = File_Lines(Job("_Irrep_X.vesta"));
  ASSERT_GT(lines.size(), 13u);
  // Of the 80 characters of the comment the five of "# box" are removed; the other 75 are written
  // with their trailing blanks.
  EXPECT_EQ(lines[13], Pad(" 0 1 0 1 0 1", 80 - 5));
}

// ---------------------------------------------------------------------------------------
// Symmetry-mode structures
// ---------------------------------------------------------------------------------------

TEST(ModeTexts, MsymFromOperatorTexts) {
  // Translations disappear whether they are added or subtracted, since a displacement is a
  // difference of positions and only the rotation part acts on it. Signs and sums of axes stay:
  // "-y,x-y,z" becomes "-v,u-v,w". The closing 0.0 is added to each.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x,-y+1/2,z", "MSYM u,-v,w, 0.0"}, {"-x,y-1/2,z", "MSYM -u,v,w, 0.0"}, {"x,y,z", "MSYM u,v,w, 0.0"},
      {"-x+1/2,-y,z+1/2", "MSYM -u,-v,w, 0.0"}, {"-y,x-y,z", "MSYM -v,u-v,w, 0.0"}};
  for (const auto& [op, msym] : cases) EXPECT_EQ(sc::detail::Msym_Text(op), msym) << op;
}

// Phase 1 in P 1 2/m 1 (a 5, b 6, c 7, beta 100): Fe at (0.1, 0.2, 0.3) moved by two displacive
// modes (amplitude 1 refined, 0.5(1); amplitude 2 fixed at -0.4) and an occupational mode
// (amplitude 3, 0.2(5)); "Ox1234" (six characters) moved by amplitude 1 alone.
void Mode_Phase(std::array<int, 2> flags, int jdi = 0) {
  // The monoclinic cell makes a displacement along a and c depend on the cross term with cos(100),
  // so a length computed as if the axes were orthogonal would give a different number in the
  // listing.
  Make_Phase(1, "P 1 2/m 1", 2, {5, 6, 7, 90, 100, 90});
  auto& ph = Phase(1);
  ph.Jbt = 6;
  ph.Jdi = jdi;
  ph.Max_dst = 3.0f;
  ph.Max_dst_Angles = 2.5f;
  ph.BV_Tolerance = 15.0f;
  ph.Phase_Name = "Mode phase";
  Make_Atom(1, "Fe1", "Fe", {0.1f, 0.2f, 0.3f}, 0.5f, 1.0f, "# COLOR GOLD BOND Fe O 2.0");
  Make_Atom(2, "Ox1234", "O", {0.25f, 0.5f, 0.0f}, 0.8f, 0.5f);
  Atom(1).Slots.Lcode[3] = 4;  // Biso refined, 0.50(5)
  Atom(2).Slots.Lcode[4] = 5;  // occupancy refined, no occupational mode
  // Parameters 1 and 2 belong to the refined amplitudes, 4 and 5 to the Biso of Fe and the
  // occupancy of Ox1234. The deviation of a coordinate is that of its amplitude times the mode
  // coefficient.
  Parameter(1, 0.5f, 0.1f);
  Parameter(2, 0.2f, 0.05f);
  Parameter(4, 0.5f, 0.05f);
  Parameter(5, 0.5f, 0.02f);
  // Each record holds amplitude number, atom label, representation, coefficient and direction. The
  // shift is their product: the first record moves Fe by 0.5 x 0.02 = 0.01 along x. Amplitude 1
  // appears in two records, so it moves both atoms together.
  ph.Vector_Modes = {{1, "Fe1", "GM1+", 0.02f, {1, 0, 0}}, {2, "Fe1", "GM2+", 0.05f, {0, 0, 1}},
                     {1, "Ox1234", "GM1+", -0.01f, {0, 1, 0}}};
  ph.N_vector_modes = 3;
  // The number 1 counts within the occupational amplitudes, which are stored behind the displacive
  // ones. With two displacive amplitudes it stands for the third amplitude overall: slot 99 and
  // label O1.
  ph.Scalar_Modes = {{1, "Fe1", "GM1+", 0.3f}};
  ph.N_scalar_modes = 1;
  ph.N_amplitudes = 2;
  ph.N_occupational_amplitudes = 1;
  // These flags select the viewer output. In the tests below 1 and 0 ask for files of single
  // modes, with and without arrows, 2 and -2 in first place ask for files of whole
  // representations, and -1 for listing blocks without files.
  ph.Amplitude_Flags[0] = flags[0];
  ph.Amplitude_Flags[1] = flags[1];
  ph.Furth_Label[0] = "Q1";
  ph.Furth_Label[1] = "Q2";
  ph.Furth_Label[2] = "O1";
  auto& s = Phase_Pattern(1, 1).Slots;
  // The amplitudes start at slot 97 of the pattern record. Slot 98 gets a value but no refinement
  // code, which is what makes amplitude 2 fixed.
  s.Value[97] = 0.5f;
  s.Lcode[97] = 1;
  s.Value[98] = -0.4f;
  s.Value[99] = 0.2f;
  s.Lcode[99] = 2;
}

TEST(ModeStructures, TwoAtomMonoclinicPhaseWorkedByHand) {
  Job_Fixture job;
  Mode_Phase({-1, -1});
  sc::Write_Mode_Structures(1, 2);

  // Fe: x 0.1 + 0.02 x 0.5 = 0.110(2) (0.02 x 0.1); z 0.3 + 0.05 x (-0.4) = 0.28, fixed, no
  // deviation; occupancy 1 + 0.3 x 0.2 = 1.060(15) (0.3 x 0.05).  Ox1234: y 0.5 - 0.01 x 0.5 =
  // 0.4950(10); its occupancy keeps slot 5 with no deviation although the slot is refined.
  const std::string fe = Pad("Atom Fe1    Fe", 18) + Pad(" 0.110(2)", 14) + Pad(Plain(0.2f), 14) +
                         Pad(Plain(0.28f), 14) + Pad(" 0.50(5)", 14) + " 1.060(15)";
  // The label and species fill 18 columns and each number 14; the last number is not padded. A
  // six-character label still leaves one blank before the species, which a reader needs to tell
  // the two apart.
  const std::string ox = Pad("Atom Ox1234 O", 18) + Pad(Plain(0.25f), 14) + Pad(" 0.4950(10)", 14) +
                         Pad(Plain(0.0f), 14) + Pad(Plain(0.8f), 14) + Plain(0.5f);
  const std::vector<std::string> expected = {"!",
                                             "Title  KXQ-file generated from Helvorin for phase: Mode phase",
                                             Pad("CELL " + Plain(5) + " " + Plain(6) + " " + Plain(7) + " " + Plain(90) + " " + Plain(100) + " " + Plain(90), 80),
                                             "!",
                                             "SpGR  P 1 2/m 1",
                                             "!",
                                             "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]",
                                             fe,
                                             ox,
                                             "!",
                                             "!   Tarvolt instructions ",
                                             "DISTANCE ",
                                             "RESTRAINTS ",
                                             "DMAX   3.0000  2.5000",
                                             "TOL   15.0000"};
  auto lines = File_Lines(Job("_1.kxq"));
  // Has to be an ASSERT: the loop below indexes lines by the length of expected.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << i;
  }

  // The listing: displacement and its length sqrt(d.G.d): Fe d = (0.01, 0, -0.02),
  // 25e-4 + 49 x 4e-4 + 2 x 35 cos(100) x (-2e-4) = 0.0245311, 0.15662 A; Ox d = (0, -0.005, 0),
  // 0.03 A.
  const auto out = job.Out();
  // Searches by the beginning of a line. The listing repeats atom lines for the single modes
  // before the final structure, so the first match suits unique headings, while the atom lines
  // need the search from the end.
  auto find = [&](const std::string& head) {
    return std::find_if(out.begin(), out.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  };
  // The final structure's lines come last.
  auto find_last = [&](const std::string& head) {
    const auto r = std::find_if(out.rbegin(), out.rend(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    // The base of a reverse iterator points one past the element it refers to, hence the step
    // back. No match is turned into out.end() so that both searches can be checked in the same
    // way.
    return r == out.rend() ? out.end() : std::prev(r.base());
  };
  const auto fe_line = find_last("     Atom Fe1");
  ASSERT_NE(fe_line, out.end());
  // Each listing line is indented by 5, and the atom text is filled to 18 + 5 x 14 = 88 columns
  // before the displacement and its length.
  EXPECT_EQ(fe_line->substr(5 + 88), "   0.01000   0.00000  -0.02000     0.15662");
  EXPECT_EQ(fe_line->substr(5, fe.size()), fe);
  const auto ox_line = find_last("     Atom Ox1234");
  ASSERT_NE(ox_line, out.end());
  EXPECT_EQ(ox_line->substr(5 + 88), "   0.00000  -0.00500   0.00000     0.03000");
  EXPECT_NE(find(" => Final Complete Structure with contribution of all modes"), out.end());
  EXPECT_NE(find("   === FINAL ATOMS POSITIONS CALCULATED FROM SYMMETRY MODES FOR PHASE:   1"), out.end());
  const auto sum = job.Sum();
  EXPECT_NE(std::find(sum.begin(), sum.end(), "     " + fe), sum.end());

  // The phase now holds the final values.
  EXPECT_NEAR(Atom(1).Slots.Value[0], 0.11f, 1e-6f);
  EXPECT_NEAR(Atom(1).Slots.Value[2], 0.28f, 1e-6f);
  EXPECT_NEAR(Atom(1).Slots.Value[4], 1.06f, 1e-6f);
  EXPECT_NEAR(Atom(2).Slots.Value[1], 0.495f, 1e-6f);
  EXPECT_FLOAT_EQ(Atom(2).Slots.Value[4], 0.5f);

  // Read back by the library's KXQ reader: the same cell, group, atoms and values.
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Symmetry::SpaceGroup_Type group;
  QZTV_Atoms::Atom_Set_Type atoms;
  QZTV_Structure_Files::Read_Structure_File(Job("_1.kxq"), cell, group, atoms, "KXQ");
  ASSERT_FALSE(QZTV_Structure_Files::Structure_Files_Error) << QZTV_Structure_Files::Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(cell.Cell_Lengths[0], 5.0f);
  EXPECT_FLOAT_EQ(cell.Cell_Angles[1], 100.0f);
  // P 1 2/m 1 has four operators: identity, twofold axis, inversion and mirror plane.
  EXPECT_EQ(group.Multiplicity, 4);
  ASSERT_EQ(atoms.N_Atoms, 2);
  EXPECT_NEAR(atoms.Atom[0].X[0], 0.11f, 1e-5f);
  // The deviation survives the round trip through its text: "0.110(2)" is read back as 0.110 with
  // 0.002.
  EXPECT_NEAR(atoms.Atom[0].X_Sigma[0], 0.002f, 1e-6f);
  EXPECT_NEAR(atoms.Atom[0].Occ, 1.06f, 1e-5f);
  EXPECT_EQ(atoms.Atom[0].Chem_Symbol, "Fe");
  EXPECT_EQ(atoms.Atom[1].Chem_Symbol, "O");
  EXPECT_NEAR(atoms.Atom[1].X[1], 0.495f, 1e-5f);
}

TEST(ModeStructures, InstructionLinesAndShubnikovSymmetry) {
  // Jdi 4 must leave out both instruction lines, while 0 keeps them. The fixture is made inside
  // the loop, so its units are closed before the one after the loop opens them.
  for (int jdi : {0, 4}) {
    Job_Fixture job;
    Mode_Phase({-1, -1}, jdi);
    sc::Write_Mode_Structures(1, 2);
    const auto lines = File_Lines(Job("_1.kxq"));
    const bool has = std::find(lines.begin(), lines.end(), "DISTANCE ") != lines.end();
    EXPECT_EQ(has, jdi != 4) << jdi;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "RESTRAINTS ") != lines.end(), jdi != 4);
  }
  Job_Fixture job;
  Mode_Phase({-1, -1});
  auto& ph = Phase(1);
  ph.Jbt = -6;
  ph.Shubnikov_Flag = true;
  ph.Phase_Magnetic_Group.BNS_Symbol_Text = "P2'/m'";
  sc::Write_Mode_Structures(1, 2);
  const auto lines = File_Lines(Job("_1.kxq"));
  ASSERT_GT(lines.size(), 9u);
  EXPECT_EQ(lines[4], "! Symmetry operators of the Shubnikov Group P2'/m'");
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(lines[std::size_t(5 + k)], "SYMM  " + std::string(QZTV_Strings::Trim(ph.Phase_Space_Group.Operator_Texts[std::size_t(k)])));
  EXPECT_EQ(lines[9], "!");
}

TEST(ModeStructures, PhaseTwelveAndAPhaseWithoutAtoms) {
  Job_Fixture job;
  Make_Phase(12, "P 1", 0, {4, 5, 6, 90, 90, 90});
  Phase(12).Jbt = 6;
  sc::Write_Mode_Structures(12, 0);
  const auto lines = File_Lines(Job("_12.kxq"));
  // The 15 lines of the two-atom structure less its two atom lines. The heading of the atom list
  // is written even when no atom follows it.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[6], "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]");
  EXPECT_EQ(lines[7], "!");
  EXPECT_EQ(lines[8], "!   Tarvolt instructions ");
}

// ---------------------------------------------------------------------------------------
// Mode viewer files
// ---------------------------------------------------------------------------------------

TEST(ModeViewerFiles, SelectionCodesOfSingleModes) {
  {
    // -3 on the amplitude line: every mode listed, no file.
    Job_Fixture job;
    Mode_Phase({-1, -1});
    sc::Write_Mode_Structures(1, 2);
    EXPECT_FALSE(std::filesystem::exists(Job("_1_mode_1.hvx")));
    EXPECT_FALSE(std::filesystem::exists(Job("_1_mode_2.hvx")));
    const auto out = job.Out();
    const auto blocks = std::count_if(out.begin(), out.end(), [](const std::string& l) {
      return l.rfind(" => Structure corresponding to the single mode #", 0) == 0;
    });
    // One block for each displacive amplitude; the occupational amplitude of the phase gets none.
    EXPECT_EQ(blocks, 2);
  }
  // The block above has ended and its fixture has closed units 7 and 8, so they can be opened
  // again.
  Job_Fixture job;
  Mode_Phase({1, 0});
  sc::Write_Mode_Structures(1, 2);
  // S = 1: parent coordinates and the arrow block; the listing shows the mode's displacement.
  const auto one = File_Lines(Job("_1_mode_1.hvx"));
  ASSERT_GE(one.size(), 8u);
  EXPECT_EQ(one[0], platform::Format("(A,I3,A,F10.5)", "!Title: Structure corresponding to the single mode #", 1,
                                     " with amplitude Q1 :", 0.5f));
  EXPECT_EQ(one[1], Pad("SPACEG P 1 2/m 1", 80));
  EXPECT_EQ(one[2], Pad(platform::Format("(A,3F11.5,3F11.4)", "CELL ", 5.f, 6.f, 7.f, 90.f, 100.f, 90.f), 80));
  EXPECT_EQ(one[3], "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
  const std::string fe_parent = Pad(Pad("Atom Fe1    Fe", 16) + Plain(0.1f), 28) + Pad(Plain(0.2f), 12) + Plain(0.3f);
  // The colour name becomes fractions of 255 with a fourth value of 1: GOLD is 255 214 0, and 214
  // / 255 = 0.84. The VESTA scene of the same atom writes the whole numbers.
  EXPECT_EQ(one[4], fe_parent + "   COLOR  1.00 0.84 0.00 1.00");
  EXPECT_EQ(one[6], Pad("BOND Fe O 2.0", 80 - 13));
  EXPECT_EQ(one[7], "arrow_disp");
  EXPECT_EQ(one[9], "LATTICE P");
  // Four operators: SYMM and MSYM of each, then the atoms: Fe d = (0.01, 0, 0) is 0.5 A along a,
  // Ox d = (0, -0.005, 0) is -0.3 along b; scale 1.2 / 0.5.
  EXPECT_EQ(one[11], Pad("SYMM " + Pad(Phase(1).Phase_Space_Group.Operator_Texts[0], 50), 80));
  EXPECT_EQ(one[12], Pad("MSYM u,v,w, 0.0", 80));
  const std::size_t atoms = 11 + 8;
  EXPECT_EQ(one[atoms], "MATOM Fe1    Fe     0.10000   0.20000   0.30000   Scale   2.4000");
  // Components are the fractional shift times the cell edge times 10: 0.01 x 5 x 10 = 0.5 for Fe
  // and -0.005 x 6 x 10 = -0.3 for Ox1234. The scale 2.4 brings the longest arrow to a drawn
  // length of 1.2.
  EXPECT_EQ(one[atoms + 1], "SKP    1   1        0.50000   0.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
  EXPECT_EQ(one[atoms + 3], "SKP    1   1        0.00000  -0.30000   0.00000  0.00000  0.00000  0.00000    0.00000");
  EXPECT_EQ(one.back(), "}");
  // S = 0: displaced coordinates, no block.
  const auto two = File_Lines(Job("_1_mode_2.hvx"));
  ASSERT_GE(two.size(), 5u);
  EXPECT_EQ(two[4].substr(0, 40), Pad(Pad(Pad("Atom Fe1    Fe", 16) + Plain(0.1f), 28) + Pad(Plain(0.2f), 12) + Plain(0.28f), 40).substr(0, 40));
  EXPECT_EQ(std::find(two.begin(), two.end(), "{"), two.end());
}

TEST(ModeViewerFiles, RepresentationsGlobalAmplitudesAndScenes) {
  Job_Fixture job;
  Mode_Phase({2, 0});
  Phase(1).Vector_Modes[1].Irrep = "GM4-";
  Phase(1).Vector_Modes.push_back({2, "Ox1234", "GM1+", 0.0f, {0, 0, 1}});  // GM1+ again, after GM4-
  // The count has to follow the vector. The added record has coefficient 0, so it moves nothing,
  // yet it brings amplitude 2 into GM1+ and thereby into its global amplitude. Its place after
  // GM4- shows that records of one representation need not be neighbours.
  Phase(1).N_vector_modes = 4;
  sc::Write_Mode_Structures(1, 2);
  EXPECT_TRUE(std::filesystem::exists(Job("_1_Irrep_GM1+.hvx")));
  EXPECT_TRUE(std::filesystem::exists(Job("_1_Irrep_GM4-.hvx")));
  // GM1+ holds amplitudes 1 (two records, counted once: 0.5(1)) and 2 (fixed, -0.4):
  // G = sqrt(0.25 + 0.16) = 0.640312, sigma = sqrt((0.5 x 0.1)^2) / G = 0.078087.
  const auto sum = job.Sum();
  const std::string gm1 = "   => Global Amplitude of Representation GM1+         : " +
                          QZTV_Strings::Value_Sigma_Text(0.640312f, 0.078087f);
  // Pins the rounded text itself, so that the search below cannot pass by comparing two texts that
  // are wrong in the same way.
  ASSERT_EQ(QZTV_Strings::Value_Sigma_Text(0.640312f, 0.078087f), " 0.64(8)");
  EXPECT_NE(std::find(sum.begin(), sum.end(), gm1), sum.end());
  // GM4- has only amplitude 2, already counted: 0.
  EXPECT_NE(std::find(sum.begin(), sum.end(), "   => Global Amplitude of Representation GM4-         : " + Plain(0.0f)),
            sum.end());
  EXPECT_NE(std::find(sum.begin(), sum.end(), " "), sum.end());

  // The scene of GM1+ (phase 1: no digit): Fe's arrow in its COLOR GOLD.
  const auto scene = File_Lines(Job("_Irrep_GM1+.vesta"));
  const auto vectr = std::find(scene.begin(), scene.end(), "VECTR");
  ASSERT_NE(vectr, scene.end());
  // Seven lines: three for each of the two arrows and the closing line of zeros. The scene has at
  // least the VECTT section behind them, so the range stays inside the file.
  const std::vector<std::string> arrows(vectr + 1, vectr + 8);
  const std::vector<std::string> expected = {"  1   0.50000   0.00000   0.00000  1", "  1  0  0  0  0", "  0  0  0  0  0",
                                             "  2   0.00000  -0.30000   0.00000  1", "  2  0  0  0  0", "  0  0  0  0  0",
                                             "  0  0  0  0  0"};
  EXPECT_EQ(arrows, expected);
  const auto vectt = std::find(scene.begin(), scene.end(), "VECTT");
  ASSERT_NE(vectt, scene.end());
  EXPECT_EQ(*(vectt + 1), "  1  0.300 255 214   0  2");
  // Ox1234 has no COLOR keyword, so its displacement arrow gets the blue code 0 0 255.
  EXPECT_EQ(*(vectt + 2), "  2  0.300   0   0 255  2");
  EXPECT_EQ(scene.back(), "VECTS     2.40000");
  // GM4-: Fe moved along c by the fixed amplitude: 0.05 x (-0.4) x 10 x 7 = -1.4.
  const auto gm4 = File_Lines(Job("_Irrep_GM4-.vesta"));
  EXPECT_NE(std::find(gm4.begin(), gm4.end(), "  1   0.00000   0.00000  -1.40000  1"), gm4.end());
}

TEST(ModeViewerFiles, WithoutArrowsAndWithMomentArrows) {
  {
    // S1 = -2: displaced coordinates, a scene without arrows and a neutral scale.
    Job_Fixture job;
    Mode_Phase({-2, 0});
    sc::Write_Mode_Structures(1, 2);
    const auto scene = File_Lines(Job("_Irrep_GM1+.vesta"));
    const auto vectr = std::find(scene.begin(), scene.end(), "VECTR");
    ASSERT_NE(vectr, scene.end());
    // The closing line follows VECTR directly. Without an arrow there is no longest one to scale
    // by, which is why the last line of the scene says 1.
    EXPECT_EQ(*(vectr + 1), "  0  0  0  0  0");
    EXPECT_EQ(scene.back(), "VECTS     1.00000");
  }
  // A magnetic phase in phase 2: the first representation's moment arrow turns the blue code
  // red, and the displacement arrows of the later representation stay red.
  Job_Fixture job;
  // Phase 1 has one atom so that the atom of phase 2 is number 2 in the global list; an index
  // counted within the phase would pick up the wrong atom.
  Make_Phase(1, "P 1", 1, {4, 5, 6, 90, 90, 90});
  Make_Atom(1, "X1", "O", {0, 0, 0}, 0.5f, 1.0f);
  Make_Phase(2, "P -1", 1, {5, 5, 5, 90, 90, 90});
  Make_Atom(2, "Fe1", "MFE3", {0.1f, 0.1f, 0.1f}, 0.5f, 1.0f);
  Atom(2).N_t = 1;
  auto& ph = Phase(2);
  ph.Jbt = -6;
  ph.Shubnikov_Flag = true;
  ph.Phase_Magnetic_Group.BNS_Symbol_Text = "P-1'";
  ph.Phase_Magnetic_Group.Moment_Operator_Texts = {"u,v,w", "u,v,w"};
  // Both representations depend on the same single amplitude, so one value yields two sets of
  // files. The shift of 0.1 x 0.2 = 0.02 along a 5 A edge gives an arrow component of 0.02 x 5 x
  // 10 = 1.
  ph.Vector_Modes = {{1, "Fe1", "GM1+", 0.1f, {1, 0, 0}}, {1, "Fe1", "GM2+", 0.1f, {0, 1, 0}}};
  ph.N_vector_modes = 2;
  ph.N_amplitudes = 1;
  ph.Amplitude_Flags[0] = 2;
  Phase_Pattern(2, 1).Slots.Value[97] = 0.2f;
  // This table is indexed from 0, whereas Atom counts from 1, so entry 1 belongs to Atom(2). The
  // moment is 4 along c.
  Structure_Factors::Moment_Component_Table[1] = {{0.0f, 0.0f, 4.0f}};
  sc::Write_Mode_Structures(2, 1);
  const auto hvx = File_Lines(Job("_2_Irrep_GM1+.hvx"));
  EXPECT_EQ(hvx[1], "! Symmetry operators of the Shubnikov Group P-1'");
  // Two blanks after LATTICE: the displacement block of the single-mode file has one, so this
  // search does not match a heading of that form.
  EXPECT_NE(std::find(hvx.begin(), hvx.end(), "LATTICE  P"), hvx.end());
  EXPECT_NE(std::find(hvx.begin(), hvx.end(), Pad("MSYM u,v,w, 0.0", 80)), hvx.end());
  // The moment is drawn relative to its size, 4 / 4 = 1 along c. The second number is 2 here,
  // where the displacement lines have 1.
  EXPECT_NE(std::find(hvx.begin(), hvx.end(),
                      "SKP    1   2        0.00000   0.00000   1.00000  0.00000  0.00000  0.00000    0.00000"),
            hvx.end());
  // The name ends in the representation followed by the phase number: GM1+ and 2.
  const auto first = File_Lines(Job("_Irrep_GM1+2.vesta"));
  const auto t1 = std::find(first.begin(), first.end(), "VECTT");
  ASSERT_NE(t1, first.end());
  EXPECT_EQ(*(t1 + 1), "  1  0.300   0   0 255  2");
  EXPECT_EQ(*(t1 + 2), "  2  0.400 255   0   0  1");
  const auto v1 = std::find(first.begin(), first.end(), "VECTR");
  // The first arrow takes the three lines after VECTR, so the fourth is the first line of the
  // second arrow, the moment. Its closing flag is 0, where displacement arrows have 1.
  EXPECT_EQ(*(v1 + 4), "  2   0.00000   0.00000   1.00000  0");
  const auto second = File_Lines(Job("_Irrep_GM2+2.vesta"));
  const auto t2 = std::find(second.begin(), second.end(), "VECTT");
  ASSERT_NE(t2, second.end());
  EXPECT_EQ(*(t2 + 1), "  1  0.300 255   0   0  2");

  // Moments all zero: arrows of zero length, not a division by zero.
  Structure_Factors::Moment_Component_Table[1] = {{0.0f, 0.0f, 0.0f}};
  // Runs the same phase again under the same job name, so the scene read below has replaced the
  // one of the first run.
  sc::Write_Mode_Structures(2, 1);
  const auto zero = File_Lines(Job("_Irrep_GM1+2.vesta"));
  const auto v0 = std::find(zero.begin(), zero.end(), "VECTR");
  EXPECT_EQ(*(v0 + 4), "  2   0.00000   0.00000   0.00000  0");
}

// ---------------------------------------------------------------------------------------
// Distance and bond-valence analysis
// ---------------------------------------------------------------------------------------

TEST(ModeStructures, FilesThatCannotBeOpenedAreNamedAndSkipped) {
  Job_Fixture job;
  Mode_Phase({2, 0});
  // Changed after the fixture has opened the listing, so the messages still reach a readable file
  // while each output named after the job fails to open.
  Run_IO::Job_Code = test_scratch::Path("missing/job");  // a folder that does not exist
  sc::Write_Mode_Structures(1, 2);
  sc::Write_Vesta_File();
  const auto out = job.Out();
  for (const std::string name : {"_1.kxq", "_1_Irrep_GM1+.hvx", "_Irrep_GM1+.vesta", ".vesta"}) {
    const std::string file = test_scratch::Path("missing/job") + name;
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const std::string& l) {
      // The comparison stops at "Unit:", leaving the unit number that follows free to change.
      return l.rfind(" => Error opening file: " + file + " Unit:", 0) == 0;
    })) << name;
  }
  // The listing and the phase are still brought up to date.
  EXPECT_NE(std::find(out.begin(), out.end(), " => Final Complete Structure with contribution of all modes "), out.end());
  EXPECT_NEAR(Atom(1).Slots.Value[0], 0.11f, 1e-6f);
}

void Rock_Salt(int jdi, const std::string& bvs, const std::string& na_label = "Na") {
  Make_Phase(1, "F m -3 m", 2, {5.64f, 5.64f, 5.64f, 90, 90, 90});
  auto& ph = Phase(1);
  ph.Phase_Name = "NaCl";
  ph.Jdi = jdi;
  ph.Max_dst = 3.0f;
  ph.Max_dst_Angles = 3.0f;
  ph.BV_Calc_Text = bvs;
  ph.BV_Tolerance = 20.0f;
  ph.N_cations = 1;
  ph.N_anions = 1;
  ph.BV_Cation_Names[0] = "NA+1";
  ph.BV_Anion_Names[0] = "CL-1";
  // Occupancies are site multiplicity over the multiplicity of the general position. Na and Cl
  // each sit on 4 of the 192 positions of F m -3 m, and 4 / 192 = 1 / 48 means a full site.
  Make_Atom(1, na_label, "NA", {0, 0, 0}, 1.0f, 1.0f / 48.0f);
  Make_Atom(2, "Cl", "CL", {0.5f, 0.5f, 0.5f}, 1.0f, 1.0f / 48.0f);
  // Spc is the atom's number in the list of bond-valence species, cations first and anions after
  // them: with one of each, 1 is NA+1 and 2 is CL-1.
  Atom(1).Spc = 1;
  Atom(2).Spc = 2;
}

TEST(DistanceAnalysis, RockSaltDistancesRestraintsAndBondValenceSum) {
  Job_Fixture job;
  // The restraints file is named without the job path and lands in the current directory, so the
  // test has to run inside its scratch directory.
  engine_test::In_Scratch_Directory here;
  Rock_Salt(3, "BVS", "NaSite");
  sc::Run_Distance_Bvs_Analysis(1);
  // The tolerance is a global of the math library that other code depends on. The analysis has to
  // leave it at 1e-5 however it ends, so the tests check it after the failures as well as after
  // success.
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);

  const auto kxq = File_Lines(Job("_1.kxq"));
  ASSERT_GE(kxq.size(), 10u);
  EXPECT_EQ(kxq[3], "Cell   " + Plain(5.64f) + " " + Plain(5.64f) + " " + Plain(5.64f) + " " + Plain(90) + " " + Plain(90) + " " + Plain(90));
  // For this phase the analysis writes the KXQ file itself. The species on its atom lines is the
  // bond-valence name NA+1, not the atom's own type NA.
  EXPECT_EQ(kxq[5], "SpGR  F m -3 m");
  // A six-character label keeps its species.
  EXPECT_EQ(kxq[8].substr(0, 18), "Atom NaSite NA+1  ");

  const auto dis = File_Lines(Job("_1.dis"));
  ASSERT_GT(dis.size(), 12u);
  EXPECT_EQ(dis[0], "");
  EXPECT_EQ(dis[1], "");
  EXPECT_EQ(dis[3], "                      ====== PROGRAM TARVOLT ======");
  EXPECT_EQ(dis[8], "");
  EXPECT_EQ(dis[9], "            (XQJ - KQY, version: February 2010, bound to Helvorin )");
  EXPECT_EQ(dis[12], " => Content of the Helvorin generated KXQ file: ");
  EXPECT_EQ(dis[14], "         !");
  // Six Na-Cl distances of a/2 = 2.82 A around Na.
  const auto na_cl = std::count_if(dis.begin(), dis.end(), [](const std::string& l) {
    // The report shortens the six-character label NaSite to NaSit, so the search uses the short
    // form.
    return l.find("NaSit") != std::string::npos && l.find("Cl") != std::string::npos && l.find("2.8200") != std::string::npos;
  });
  // A lower bound, since other lines of the report may name the same pair at the same distance.
  EXPECT_GE(na_cl, 6);
  EXPECT_TRUE(std::filesystem::exists(test_scratch::Path("QZTV_Restraints_1.tpcr")));
  // The bond-valence sum of Na with the published Na-Cl parameters (R0 2.15 A, b 0.37 A; Brese
  // and O'Keeffe, Acta Cryst. B47 (1991) 192): 6 exp((2.15 - 2.82)/0.37) = 0.9810.
  const double expected = 6.0 * std::exp((2.15 - 2.82) / 0.37);
  // Rounded in the format of the report, F8.3, which gives 0.981. The "(  0)" searched for after
  // it is the deviation, zero because nothing is refined.
  const std::string bvs_text = platform::Format("(F8.3)", float(expected));
  EXPECT_TRUE(std::any_of(dis.begin(), dis.end(), [&](const std::string& l) {
    return l.find("Sums:") != std::string::npos && l.find(bvs_text + "(  0)") != std::string::npos;
  })) << bvs_text;
  const auto summary = File_Lines(Job("_1_sum.bvs"));
  // The summary file cuts the label to four characters, NaSi, one less than the .dis report.
  EXPECT_TRUE(std::any_of(summary.begin(), summary.end(), [&](const std::string& l) {
    return l.rfind("    NaSi ", 0) == 0 && l.find(bvs_text + "(  0)") != std::string::npos;
  }));
}

TEST(DistanceAnalysis, DistancesWithoutListingGiveTheReportsAlone) {
  Job_Fixture job;
  engine_test::In_Scratch_Directory here;
  Rock_Salt(4, "   ");
  Engine_State::Job.Rpa = -2;
  sc::Run_Distance_Bvs_Analysis(1);
  const auto dis = File_Lines(Job("_1.dis"));
  const auto parval = std::find_if(dis.begin(), dis.end(), [](const std::string& l) {
    return l.rfind(" => PARVAL (Numfile/Temperature): ", 0) == 0;
  });
  ASSERT_NE(parval, dis.end());
  EXPECT_EQ(*parval, platform::Format("(A,I9,F10.3)", " => PARVAL (Numfile/Temperature): ", 1, 0.0f));
  const auto kxq = File_Lines(Job("_1.kxq"));
  EXPECT_EQ(std::find(kxq.begin(), kxq.end(), "DISTANCE "), kxq.end());
  EXPECT_FALSE(std::filesystem::exists(Job("_1_dis.cif")));
  // Jdi 4 leaves the instruction lines out of the KXQ file, and so no restraints file is produced
  // either.
  EXPECT_FALSE(std::filesystem::exists(test_scratch::Path("QZTV_Restraints_1.tpcr")));
  // Nothing after the atom report: no distance listing.
  EXPECT_EQ(std::count_if(dis.begin(), dis.end(), [](const std::string& l) { return l.find("2.8200") != std::string::npos; }), 0);
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);
}

TEST(DistanceAnalysis, UnreadableKxqFileGivesTheTwoErrorLines) {
  Job_Fixture job;
  engine_test::In_Scratch_Directory here;
  Rock_Salt(3, "BVS");
  Phase(1).Jbt = 6;  // reads the mode writer's file, which is not there
  sc::Run_Distance_Bvs_Analysis(1);
  const auto out = job.Out();
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1].substr(0, 4), " => ");
  EXPECT_NE(out[1].find("_1.kxq"), std::string::npos);
  EXPECT_EQ(out[2], " => PROGRAM TARVOLT finished in error!");
  // The KXQ file is read before the .dis file is created, so this failure is reported in the
  // listing alone.
  EXPECT_FALSE(std::filesystem::exists(Job("_1.dis")));
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);

  // A .dis file that cannot be opened: two lines in the listing, nothing computed.
  Phase(1).Jbt = 0;
  // A directory with the name of the report makes opening it fail on any platform, without relying
  // on file permissions.
  std::filesystem::create_directory(Job("_1.dis"));
  sc::Run_Distance_Bvs_Analysis(1);
  const auto listing = job.Out();
  ASSERT_GE(listing.size(), 2u);
  // The listing is not emptied between the two runs and still begins with the messages of the
  // first, so the new lines are taken from its end.
  EXPECT_EQ(listing[listing.size() - 2], " => Error opening the file: " + Job("_1.dis") +
                                             ", probably there are two instances of the program running simultaneuously");
  EXPECT_EQ(listing.back(), " => No calculation of distances/angles/BVS have been performed ");
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);
  // The file is named among the outputs not written, which end the run with an error.
  const auto unwritten = platform::Unwritten_Files();
  EXPECT_NE(std::find(unwritten.begin(), unwritten.end(), Job("_1.dis") + ": (a directory, not a file)"), unwritten.end())
      << (unwritten.empty() ? "" : unwritten.back());
  // The directory has to go before the next run, which must be able to create its report under
  // that name.
  std::filesystem::remove(Job("_1.dis"));

  // A bond-valence species the tables do not know ends the analysis in the .dis file.
  Phase(1).Jbt = 0;
  // The report file is already open when the species is looked up, so this time the closing error
  // line is found in the .dis file and not in the listing.
  Phase(1).BV_Cation_Names[0] = "QQ+1";
  sc::Run_Distance_Bvs_Analysis(1);
  const auto dis = File_Lines(Job("_1.dis"));
  ASSERT_FALSE(dis.empty());
  EXPECT_EQ(dis.back(), " => PROGRAM TARVOLT finished in error!");
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);
  EXPECT_TRUE(Run_IO::Analysis_Failed);
}

// An atom without its bond-valence species (0) stops the analysis: said on the screen, and the
// run does not end as a success.
TEST(DistanceAnalysis, AnAtomWithoutItsSpeciesStopsTheAnalysisAsAFailure) {
  Job_Fixture job;
  engine_test::In_Scratch_Directory here;
  Rock_Salt(3, "BVS");
  // Set after Rock_Salt, which gives both atoms valid species numbers.
  Atom(1).Spc = 0;
  // The flag is global and an earlier test may have left it set, so it is cleared first for the
  // check below to mean something. The last line of the test clears it again for the tests that
  // follow.
  Run_IO::Analysis_Failed = false;
  sc::Run_Distance_Bvs_Analysis(1);
  const auto dis = File_Lines(Job("_1.dis"));
  ASSERT_FALSE(dis.empty());
  EXPECT_EQ(dis.back(), " => PROGRAM TARVOLT finished in error!");
  EXPECT_TRUE(Run_IO::Analysis_Failed);
  Run_IO::Analysis_Failed = false;
}

}  // namespace

}  // namespace scene_files_test

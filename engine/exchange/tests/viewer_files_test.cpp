// The .hvx viewer files: every layout against lines written out by hand for small phases
// (crystal, magnetic in each moment description, crystal and magnetic, domains), the title,
// cell and atom keywords, the host search of magnetic phases and the pieces shared with the
// other viewer scenes.
#include "engine/exchange/Viewer_Files.h"
#include "engine/control_file/Control_File.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "engine/structure_factors/tests/test_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace viewer_files_test {

namespace {

namespace vf = Viewer_Files;
using Engine_State::Atom;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// Many expected lines end in blanks that belong to the layout, and the comparisons are exact, so
// the fill has to be spelled out.
std::string Pad(std::string_view s, std::size_t n) { return QZTV_Strings::Padded(s, n); }


const std::string Header = "!   FILE for Helvorin Studio: generated automatically by Helvorin ";
const std::string Cell_5_6_7 = "CELL     5.000000    6.000000    7.000000  90.0000  90.0000  90.0000  ";
const std::string Fixed_Box = "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ";

// Clears the phase records 1 to `phases` and their first pattern, so a test that uses phase 10 has
// to ask for 10. Atoms are not reset here; Make_Atom does that for the atom it fills. The moment
// table is global and would otherwise carry moments from one test to the next.
void Fresh(int phases = 3) {
  sf_test::Fresh_Job();
  for (int p = 1; p <= phases; ++p) {
    Phase(p) = Engine_State::Phase_Record{};
    Phase_Pattern(p, 1) = Engine_State::Phase_Pattern_Record{};
  }
  Structure_Factors::Moment_Component_Table = {};
  Run_IO::Job_Code = test_scratch::Path("run");
}

// Phase p in the group, a 5 x 6 x 7 cell (or the given one), named `title`.
void Make_Phase(int p, const std::string& symbol, const std::string& title, int nat,
                std::array<float, 6> c = {5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f}) {
  sf_test::Set_Phase(p, symbol, {c[0], c[1], c[2]}, {c[3], c[4], c[5]});
  auto& ph = Phase(p);
  ph.Phase_SpG_Symbol = symbol;
  ph.Phase_Name = title;
  ph.Nat = nat;
  ph.Minus_K_Flag = "N";
  // The cell is needed in two places: Set_Phase has set up the phase's own, and this copy goes to
  // the record of pattern 1.
  for (int i = 0; i < 6; ++i) Phase_Pattern(p, 1).Phase_Pattern_Cell[std::size_t(i)] = c[std::size_t(i)];
}

void Make_Atom(int g, const std::string& label, const std::string& typ, std::array<float, 3> x, const std::string& info = "",
               int n_t = 0) {
  auto& a = Atom(g);
  // Starts from an empty record, so moments, Mag and Vek of an earlier atom g do not survive.
  // Moment therefore has to be called after Make_Atom.
  a = Engine_State::Atom_Record{};
  a.Atom_Label = label;
  a.Typ = typ;
  a.N_t = n_t;
  a.Atom_Info = info;
  for (int i = 0; i < 3; ++i) a.Slots.Value[std::size_t(i)] = x[std::size_t(i)];
}

// Fills slots 5 to 7 with `re`, 8 to 10 with `im` and 11 with the phase. What the first six mean
// depends on the phase type: components, (m, phi, theta) for spherical moments, or (m1, m2, chi,
// phi, theta) for a helix. Vek and Mag become the two integers of the SKP line, where Vek 0 is
// written as 1.
void Moment(int g, std::array<float, 3> re, std::array<float, 3> im = {}, float magph = 0.0f, int mag = 1, int vek = 1) {
  auto& a = Atom(g);
  for (int i = 0; i < 3; ++i) {
    a.Slots.Value[std::size_t(5 + i)] = re[std::size_t(i)];
    a.Slots.Value[std::size_t(8 + i)] = im[std::size_t(i)];
  }
  a.Slots.Value[11] = magph;
  a.Mag = mag;
  a.Vek = vek;
}

// The file that Write_Viewer_File makes of phase p in `mode`.
std::vector<std::string> Viewer_Lines(int p, int mode, int offset = 0) {
  // The mode is negated in the name, so mode -10 of phase 1 gives view_1_10.hvx.
  const std::string file = test_scratch::Path("view_" + std::to_string(p) + "_" + std::to_string(-mode) + ".hvx");
  const int unit = 140;
  platform::Open_Options opt;
  // Several tests write the same phase and mode twice; Replace makes the second file start empty.
  opt.status = platform::File_Status::Replace;
  opt.action = platform::File_Action::Write;
  EXPECT_EQ(platform::Open_Unit(unit, file, opt), 0);
  vf::Write_Viewer_File(p, offset, unit, mode);
  // Closed before reading, so that buffered lines are on disk when File_Lines opens the file.
  platform::Close_Unit(unit);
  return engine_test::File_Lines(file);
}

std::vector<std::string> Screen;
void Capture(std::string_view t) { Screen.emplace_back(t); }

// `symbol` is expected already at its four columns, as in "Fe  ". The blank after GROUP stays even
// when there is no envelope text.
std::string Matom(const std::string& label, const std::string& symbol, const std::string& xyz, const std::string& env = "") {
  return "MATOM " + Pad(label, 6) + "  " + symbol + "  " + xyz + "  SCALE 1.0 GROUP " + env;
}

// ---------------------------------------------------------------------------------------

TEST(ViewerFile, CrystalFileLayoutWithAtomTextsAndKeywordLines) {
  Fresh();
  Make_Phase(1, "P 21/c", "Phase one", 3);
  // A known colour is turned into numbers on the ATOM line, while a BOND part is cut off there and
  // moved behind the atoms.
  Make_Atom(1, "Fe1", "FE3+", {0.1f, 0.2f, 0.3f}, "# COLOR RED BOND O 2.1");
  Make_Atom(2, "O1", "O2-", {0.4f, 0.5f, 0.6f}, "# CONN Fe 2.5 BOND Fe 2.0");
  Make_Atom(3, "O2", "o", {0.0f, 0.5f, 1.0f}, "# COLOR RED ROSE");  // a word within nine columns of RED
  // The expected widths come from an 80-column atom text that is copied from the keyword to its
  // end: BOND starts after 12 columns in Fe1's text (80 - 12 = 68) and after 14 in O1's (66), CONN
  // after 2 (78). Both BOND lines come before the CONN line, and the CONN line still carries the
  // BOND part that follows it.
  const std::vector<std::string> expected = {
      Header,
      "!Title: " + Pad("Phase one", 164),
      "SPACEG " + Pad("P 21/c", 20),
      Cell_5_6_7 + " DISPLAY MULTIPLE",
      Fixed_Box,
      "ATOM Fe1     Fe      0.10000  0.20000  0.30000   COLOR  1.00 0.00 0.00 1.00",
      "ATOM O1      O       0.40000  0.50000  0.60000   CONN Fe 2.5",
      "ATOM O2      O       0.00000  0.50000  1.00000   COLOR RED ROSE",
      Pad("BOND O 2.1", 68),
      Pad("BOND Fe 2.0", 66),
      Pad("CONN Fe 2.5 BOND Fe 2.0", 78),
  };
  EXPECT_EQ(Viewer_Lines(1, 0), expected);
}

// Keywords are found in either case and the view line keeps the spelling of the title, ending
// where BKG begins. A known background colour is replaced by its four values, an unknown one such
// as "none" is copied. Where a title has both VIEW and SVIEW, the SVIEW line is the one written.
TEST(ViewerFile, TitleKeywordsGiveViewAndBackgroundLines) {
  struct Case {
    std::string title;
    std::vector<std::string> tail;  // lines after the box line
  };
  const std::vector<Case> cases = {
      {"Plain phase", {}},
      {"Host magph2 ROTAX 0 0 1 90 BKG WHITE", {"ROTAX 0 0 1 90", "BKG  1.00 1.00 1.00 1.00"}},
      {"x VIEW 1 0 0 SVIEW 2 2 2", {"SVIEW 2 2 2"}},
      {"only bkg red", {"BKG  1.00 0.00 0.00 1.00"}},
      {"rotxyz 10 20 30 BKG none", {"rotxyz 10 20 30", "BKG  none"}},
  };
  for (const Case& c : cases) {
    Fresh();
    Make_Phase(1, "P 1", c.title, 0);
    const auto lines = Viewer_Lines(1, 0);
    // Five lines precede the tail; stopping here on a shorter file keeps begin() + 5 inside the
    // vector.
    ASSERT_GE(lines.size(), 5u) << c.title;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()), c.tail) << c.title;
  }
}

// The text after # follows the cell, and a BOX part replaces the fixed box line. Outside mode -10
// the blanks of the 80-column field stay: 79 columns remain behind the #, and 78 from a BOX in the
// third column. The box ends before MULTCELL, and the single blank left on the cell line is the
// one between # and BOX.
TEST(ViewerFile, CellCommentGivesCellAndBoxLinesUntrimmedOutsideModeMinus10) {
  struct Case {
    std::string comment;
    int mode;
    std::string cell_tail, box;
  };
  const std::string info = "# Cell Info";
  const std::string boxed = "# BOX -0.2 1.2 -0.2 1.2 0 1 MULTCELL 2 2 1";
  const std::vector<Case> cases = {
      {"", 0, " DISPLAY MULTIPLE", Fixed_Box},
      {info, 0, Pad(" Cell Info", 79), Fixed_Box},
      {info, -1, Pad(" Cell Info", 79), Fixed_Box},
      {info, -10, " Cell Info", "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15"},
      {boxed, 0, " ", "BOX -0.2 1.2 -0.2 1.2 0 1 "},
      {boxed, -10, "", "BOX -0.2 1.2 -0.2 1.2 0 1"},
      {"# BOX 0 1 0 1 0 1", 0, " ", Pad("BOX 0 1 0 1 0 1", 78)},
  };
  for (const Case& c : cases) {
    Fresh();
    Make_Phase(1, "P 1", "t", 0);
    Phase(1).Cell_Info_Text = c.comment;
    // Jbt is set to a phase type that goes with the mode: 0 for the crystal file, 1 for the
    // magnetic one and 10 for the combined one.
    Phase(1).Jbt = c.mode == 0 ? 0 : c.mode == -1 ? 1 : 10;
    const auto lines = Viewer_Lines(1, c.mode);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], Cell_5_6_7 + c.cell_tail) << c.comment << " mode " << c.mode;
    EXPECT_EQ(lines[4], c.box) << c.comment << " mode " << c.mode;
  }
}

// The word sought is "magph" with the phase number, filled with blanks to seven columns. For phase
// 2 it is "magph2" and a blank, so "magph21" does not match; "magph11" fills all seven columns. A
// result of 0 means that no phase names this one.
TEST(ViewerFile, HostSearchByMagphWordInSevenColumns) {
  Fresh(12);
  Engine_State::Job.Nph = 12;
  for (int p = 1; p <= 12; ++p) Phase(p).Phase_Name = "phase";
  Phase(1).Phase_Name = "nuclear magph21";
  EXPECT_EQ(vf::Viewer_Host_Phase(2), 0);
  Phase(1).Phase_Name = "nuclear magph2";  // only the blanks of the field follow
  EXPECT_EQ(vf::Viewer_Host_Phase(2), 1);
  Phase(1).Phase_Name = "magph1 and others";
  EXPECT_EQ(vf::Viewer_Host_Phase(11), 0);
  Phase(3).Phase_Name = "with MAGPH11";  // case counts
  EXPECT_EQ(vf::Viewer_Host_Phase(11), 0);
  Phase(10).Phase_Name = "with magph11";
  EXPECT_EQ(vf::Viewer_Host_Phase(11), 10);
}

// A nuclear phase 1 that names magnetic phase 2 as its guest.
void Host_And_Guest() {
  // Atom 1 belongs to phase 1 and atom 2 to phase 2, so the guest's atoms start at offset 1. The
  // link between the phases is the word magph2 in the host's title.
  Fresh();
  Engine_State::Job.Nph = 2;
  Make_Phase(1, "P 1", "Host magph2", 1);
  Make_Atom(1, "O1", "O", {0.0f, 0.0f, 0.0f});
  Make_Phase(2, "P 1", "Guest", 1);
  Phase(2).Jbt = 1;
  Make_Atom(2, "Fe1", "MFE3", {0.5f, 0.5f, 0.5f}, "", 1);
  Moment(2, {1.0f, 0.0f, 0.0f});
}

TEST(ViewerFile, MagneticGuestIsAppendedToItsHostOrGetsItsOwnFileWhenTheHostIsSkipped) {
  Host_And_Guest();
  // With both phases written in one pass, the guest's block has to land in run1.hvx behind the
  // host's atoms, and run2.hvx must not appear.
  vf::Write_Phase_Viewer_Files(vf::Viewer_Caller::Cycle);
  const std::string one = test_scratch::Path("run1.hvx"), two = test_scratch::Path("run2.hvx");
  EXPECT_FALSE(std::filesystem::exists(two));
  const auto lines = engine_test::File_Lines(one);
  const std::vector<std::string> block = {
      "ATOM O1      O       0.00000  0.00000  0.00000  ",
      " ",
      "{",
      "LATTICE P",
      "K     0.00000   0.00000   0.00000",
      "SYMM  x,y,z",
      "MSYM  u,v,w,0.0",
      Matom("Fe1", "Fe  ", "  0.50000  0.50000  0.50000"),
      "SKP           1  1  1.00000  0.00000  0.00000    0.00000  0.00000  0.00000    0.00000  ",
      "}",
  };
  ASSERT_EQ(lines.size(), 5 + block.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()), block);
  // The host's unit stays open for the guest's block, so it is checked that it gets closed
  // afterwards.
  EXPECT_FALSE(platform::Unit_Connected(131));

  // At the end of the run a host drawn by SCHAKAL has no viewer file: the guest has its own.
  Host_And_Guest();
  // The first half of the test left run1.hvx behind; unless it is removed the check for its
  // absence would fail.
  std::filesystem::remove(one);
  Phase(1).Jvi = 1;
  vf::Write_Phase_Viewer_Files(vf::Viewer_Caller::End_Of_Run);
  EXPECT_FALSE(std::filesystem::exists(one));
  const auto own = engine_test::File_Lines(two);
  // The guest's own file has the five header lines and the same block without the host's ATOM
  // line, hence one line fewer.
  ASSERT_EQ(own.size(), 5 + block.size() - 1);
  EXPECT_EQ(own[2], "SPACEG P 1");  // mode -1 of an acentric phase: triclinic with its lattice
  EXPECT_EQ(own[5], " ");
  EXPECT_EQ(own.back(), "}");
}

// Write_Viewer_File writes to a unit that its caller has opened. Here unit 131 is not connected:
// one message names it, and the unit must still be unconnected afterwards, so no file is opened
// under a default name.
TEST(ViewerFile, UnitWithoutFileIsReportedAndNothingWritten) {
  Host_And_Guest();
  Screen.clear();
  Run_IO::Screen_Line_Form = Capture;
  vf::Write_Viewer_File(2, 1, 131, 1);
  Run_IO::Screen_Line_Form = nullptr;
  ASSERT_EQ(Screen.size(), 1u);
  EXPECT_NE(Screen[0].find("unit 131"), std::string::npos) << Screen[0];
  EXPECT_FALSE(platform::Unit_Connected(131));
}

// The phase number is written without padding or cutting, giving run10.hvx. Phase 3 shows the
// division of work between the two callers: its file is missing after End_Of_Run and appears after
// Cycle.
TEST(ViewerFile, PhaseNumbersOfTwoDigitsNameTheirFiles) {
  Fresh(10);
  Engine_State::Job.Nph = 10;
  for (int p = 1; p <= 10; ++p) Make_Phase(p, "P 1", "p", 0);
  Phase(3).Jbt = 2;  // profile matching: written in the cycle, not at the end
  vf::Write_Phase_Viewer_Files(vf::Viewer_Caller::End_Of_Run);
  EXPECT_TRUE(std::filesystem::exists(test_scratch::Path("run10.hvx")));
  EXPECT_FALSE(std::filesystem::exists(test_scratch::Path("run3.hvx")));
  vf::Write_Phase_Viewer_Files(vf::Viewer_Caller::Cycle);
  EXPECT_TRUE(std::filesystem::exists(test_scratch::Path("run3.hvx")));
}

// ---------------------------------------------------------------------------------------
// The magnetic block
// ---------------------------------------------------------------------------------------

TEST(ViewerMagneticBlock, ComponentsPhaseWithStoredLinesSitesAndEnvelope) {
  Fresh();
  Make_Phase(1, "P -1", "Mag", 3);
  auto& ph = Phase(1);
  ph.Jbt = 1;
  // With the flag Y the four vectors count k and -k separately, so two K lines are expected. Entry
  // 2 is the negative of entry 0 and gets no line of its own.
  ph.Nvk = 4;
  ph.Minus_K_Flag = "Y";
  ph.Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  ph.Kvec_Value[1] = {0.0f, 0.5f, 0.0f};
  ph.Kvec_Value[2] = {-0.5f, 0.0f, 0.0f};
  // Stored lines are written without their inner blanks. As the group is centric, each pair is
  // followed by its inverted form, in which the moment part stays u,v,w because a moment is an
  // axial vector.
  ph.Symmetry_Lines = {"  SYMM  x, y , z", "MSYM  u, v, w, 0.0"};
  ph.N_Symmetry_Lines = 2;
  ASSERT_EQ(ph.Cen, 2);
  Make_Atom(1, "Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, "# ENVELOP 0.5 red", 1);
  Moment(1, {1.0f, 2.0f, 3.0f}, {}, 0.25f);
  // A repeated position opens no new MATOM; the atom adds an SKP line for its own vector under
  // Fe1.
  Make_Atom(2, "Fe2", "MFE3", {0.1f, 0.2f, 0.3f}, "# COLOR BLUE", 1);  // same site, second vector
  Moment(2, {0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, 0.0f, 1, 2);
  // The three differences of 0.0004 add up to 0.0012, enough to count as a new site. Its own text
  // is empty, and the expected MATOM line carries the envelope set by Fe1.
  Make_Atom(3, "Fe3", "MFE3", {0.1004f, 0.2004f, 0.3004f}, "", 1);  // 0.0012 away
  Moment(3, {}, {}, 0.0f, 2, 0);
  const std::vector<std::string> expected = {
      Header,
      "!Title: " + Pad("Mag", 164),
      "SPACEG " + Pad("P -1", 20),
      Cell_5_6_7 + " DISPLAY MULTIPLE",
      Fixed_Box,
      " ",
      "{",
      "LATTICE P",
      "K     0.50000   0.00000   0.00000",
      "K     0.00000   0.50000   0.00000",
      "SYMM x,y,z",
      "MSYM u,v,w,0.0",
      "SYMM -x,-y,-z",
      "MSYM u,v,w,0.0",
      Matom("Fe1", "Fe  ", "  0.10000  0.20000  0.30000", "ENVELOP 0.5 red"),
      "SKP           1  1  1.00000  2.00000  3.00000    0.00000  0.00000  0.00000    0.25000  ",
      "SKP           2  1  0.00000  0.00000  1.00000    0.50000  0.00000  0.00000    0.00000   COLOR  0.00 0.00 1.00 1.00",
      Matom("Fe3", "Fe  ", "  0.10040  0.20040  0.30040", "ENVELOP 0.5 red"),
      "SKP           1  2  0.00000  0.00000  0.00000    0.00000  0.00000  0.00000    0.00000  ",
      "}",
  };
  EXPECT_EQ(Viewer_Lines(1, -1), expected);
}

// The first SKP line's Re and Im of a one-atom magnetic phase.
std::array<float, 6> First_Skp_Values(int p, int mode) {
  // Returns the six numbers as printed, so comparisons must allow for rounding at the fifth
  // decimal.
  std::array<float, 6> v{};
  for (const std::string& l : Viewer_Lines(p, mode))
    if (l.rfind("SKP", 0) == 0) {
      // Eighteen columns hold the keyword and the two integers; the components start right behind
      // them.
      std::istringstream in(l.substr(18));
      for (float& x : v) in >> x;
      return v;
    }
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
  // zeros are returned.
  ADD_FAILURE() << "no SKP line";
  return v;
}

TEST(ViewerMagneticBlock, SphericalMomentsInOrthogonalAndMonoclinicCells) {
  // m = 2, phi = 30, theta = 60: (m sin theta cos phi, m sin theta sin phi, m cos theta).
  const float x = 1.5f, y = float(std::sqrt(3.0) / 2.0), z = 1.0f;
  Fresh();
  Make_Phase(1, "P 1", "s", 1);
  // Jbt -1 makes the slots (m, phi, theta) in degrees, where Jbt 1 takes them as components. The
  // real part has m = 2, the imaginary part m = 1 with both angles zero.
  Phase(1).Jbt = -1;
  Make_Atom(1, "Fe1", "MFE3", {0.0f, 0.0f, 0.0f}, "", 1);
  Moment(1, {2.0f, 30.0f, 60.0f}, {1.0f, 0.0f, 0.0f});
  auto v = First_Skp_Values(1, -1);
  EXPECT_NEAR(v[0], x, 1e-5f);
  EXPECT_NEAR(v[1], y, 1e-5f);
  EXPECT_NEAR(v[2], z, 1e-5f);
  EXPECT_NEAR(v[5], 1.0f, 1e-5f);  // theta 0: along the normal of a-b

  // beta = 100: along a the component x - z cot(beta), along c z / sin(beta).
  Make_Phase(1, "P 1 2/m 1", "s", 1, {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f});
  Phase(1).Jbt = -1;
  v = First_Skp_Values(1, -1);
  const double b = 100.0 * 3.14159265358979 / 180.0;
  // The viewer expects components along the cell axes, and these are oblique here. With beta = 100
  // the cotangent is -0.17633, so the first component grows from 1.5 to 1.67633 and the third from
  // 1 to 1.01543; b is perpendicular to both and keeps its value.
  EXPECT_NEAR(v[0], x - z * std::cos(b) / std::sin(b), 2e-5);
  EXPECT_NEAR(v[1], y, 2e-5);
  EXPECT_NEAR(v[2], z / std::sin(b), 2e-5);
}

TEST(ViewerMagneticBlock, HelicalVectorsAreTheTurnedFrameAxes) {
  Fresh();
  // In a cubic cell of edge 1 the components along the axes equal the Cartesian ones, so the file
  // can be compared with plain rotation matrices.
  Make_Phase(1, "P 1", "h", 1, {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f});
  Phase(1).Jbt = 1;
  Phase(1).Hel = 2;
  Make_Atom(1, "Fe1", "MFE3", {0.0f, 0.0f, 0.0f}, "", 1);
  const float chi = 30.0f, phi = 40.0f, theta = 50.0f;
  Moment(1, {2.0f, 3.0f, chi}, {phi, theta, 0.0f});
  const auto v = First_Skp_Values(1, -1);
  // Rz(phi) Ry(theta) applied to the frame turned by chi about z, as matrices.
  const double d = 3.14159265358979 / 180.0;
  const double c = std::cos(chi * d), s = std::sin(chi * d);
  const double Rz[3][3] = {{std::cos(phi * d), -std::sin(phi * d), 0}, {std::sin(phi * d), std::cos(phi * d), 0}, {0, 0, 1}};
  const double Ry[3][3] = {{std::cos(theta * d), 0, std::sin(theta * d)}, {0, 1, 0}, {-std::sin(theta * d), 0, std::cos(theta * d)}};
  // Component k of Rz Ry u: the tilt by theta is applied first, the turn by phi after it. The
  // reverse order would give another direction.
  auto turn = [&](const double u[3], int k) {
    double t[3];
    for (int i = 0; i < 3; ++i) t[i] = Ry[i][0] * u[0] + Ry[i][1] * u[1] + Ry[i][2] * u[2];
    return Rz[k][0] * t[0] + Rz[k][1] * t[1] + Rz[k][2] * t[2];
  };
  const double e1[3] = {c, s, 0}, e2[3] = {-s, c, 0};
  double dot = 0, n1 = 0, n2 = 0;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(v[std::size_t(k)], 2.0 * turn(e1, k), 2e-5);
    EXPECT_NEAR(v[std::size_t(3 + k)], 3.0 * turn(e2, k), 2e-5);
    dot += v[std::size_t(k)] * v[std::size_t(3 + k)];
    n1 += v[std::size_t(k)] * v[std::size_t(k)];
    n2 += v[std::size_t(3 + k)] * v[std::size_t(3 + k)];
  }
  // These three hold for any rotation of the frame: the two vectors stay perpendicular and keep
  // their lengths 2 and 3. They separate an error of scale or shape from one in the angles.
  EXPECT_NEAR(dot, 0.0, 1e-4);
  EXPECT_NEAR(n1, 4.0, 1e-4);
  EXPECT_NEAR(n2, 9.0, 1e-4);
}

TEST(ViewerMagneticBlock, SymmetryFormsOfTheCrystalAndMagneticFile) {
  // Time-reversal listing of a centric group: the inverted operators with the product of
  // their value and that of the inversion.
  Fresh();
  Make_Phase(1, "P -1", "tr", 0);
  Phase(1).Jbt = 10;
  // The first entry belongs to the identity, the second to the inversion. The inverted operator
  // gets the product 1 * -1 = -1, which reverses the moment to -u,-v,-w.
  Phase(1).TimeRev_Ops[0] = 1;
  Phase(1).TimeRev_Ops[1] = -1;
  auto lines = Viewer_Lines(1, -10);
  // Nine lines come before the operators: five of the header, the blank line, the brace, LATTICE
  // and one K line. The closing brace at the end is left out.
  const std::vector<std::string> sym(lines.begin() + 9, lines.end() - 1);
  EXPECT_EQ(sym, (std::vector<std::string>{"SYMM " + Pad("x,y,z", 50), "MSYM u,v,w,0.0", "SYMM " + Pad("-x,-y,-z", 50),
                                           "MSYM -u,-v,-w,0.0"}));
  EXPECT_EQ(lines[1], "!Title: tr");
  EXPECT_EQ(lines[2], "SPACEG " + Pad("P -1", 20));

  // No time reversal: the default pair.
  Phase(1).TimeRev_Ops = {};
  lines = Viewer_Lines(1, -10);
  EXPECT_EQ(lines[9], "SYMM  x,y,z");
  EXPECT_EQ(lines[10], "MSYM  u,v,w,0.0");

  // Generators of Isy -1: stored SYMM lines without their keyword, the centre, the centring.
  Make_Phase(1, "C 2/m", "gen", 0);
  Phase(1).Jbt = 10;
  // Now the header describes the symmetry by generators instead of SPACEG, three lines that move
  // CELL from index 3 to 5. The MSYM line of the stored pair does not appear among them.
  Phase(1).Isy = -1;
  Phase(1).Symmetry_Lines = {"SYMM -x, y, -z", "MSYM -u, v, -w, 0.0"};
  Phase(1).N_Symmetry_Lines = 2;
  lines = Viewer_Lines(1, -10);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 5),
            (std::vector<std::string>{"GENR -x,y,-z", "GENR -x,-y,-z", "GENR x+1/2,y+1/2,z"}));
  EXPECT_EQ(lines[5].substr(0, 5), "CELL ");

  // A magnetic group: its operators in the header and with their moment parts in the block.
  Make_Phase(1, "P -1", "shub", 0);
  auto& ph = Phase(1);
  ph.Jbt = 10;
  ph.Isy = 2;
  // With the flag set the texts of the magnetic group are used as they stand. The header lists
  // just the positions, while the block pairs each position with its moment part and appends the
  // phase 0.0.
  ph.Shubnikov_Flag = true;
  ph.Phase_Magnetic_Group.BNS_Symbol_Text = "P-1'";
  ph.Phase_Magnetic_Group.General_Multiplicity = 2;
  ph.Phase_Magnetic_Group.Operator_Texts = {"x,y,z", "-x,-y,-z"};
  ph.Phase_Magnetic_Group.Moment_Operator_Texts = {"u,v,w", "-u,-v,-w"};
  lines = Viewer_Lines(1, -10);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 5),
            (std::vector<std::string>{"!Symmetry Operators of the Shubnikov Group: P-1'", "SYMM  x,y,z", "SYMM  -x,-y,-z"}));
  // The header has two lines more than usual, but the block again starts at index 7, since three
  // symmetry lines stand where SPACEG was would shift it to 9, past the blank line and the brace.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.end()),
            (std::vector<std::string>{"LATTICE  P", "K     0.00000   0.00000   0.00000", "SYMM  x,y,z", "MSYM  u,v,w,0.0",
                                      "SYMM  -x,-y,-z", "MSYM  -u,-v,-w,0.0", "}"}));
}

TEST(ViewerMagneticBlock, BasisFunctionsWriteOneSitePerOperator) {
  Fresh();
  Make_Phase(1, "P 2 2 2", "bf", 3);
  auto& ph = Phase(1);
  ph.Jbt = 1;
  ph.Isy = -2;
  ph.MagMat = 1;
  ph.N_Bas = 2;
  // The second coefficient is multiplied by i, so its basis function ends up in the imaginary part
  // of the moment.
  ph.Coef_Imag_Flags = {0, 1};
  ASSERT_EQ(ph.Nsym, 4);
  // For operator j, counted from 0, the first function is (j + 1, 0, 0), different for each
  // operator, so a mix-up of operators shows in the numbers. The second is (0, 0, 1) throughout.
  for (int j = 0; j < 4; ++j) {
    for (int k = 0; k < 3; ++k) {
      Control_File::BASR(k, 0, 0, j) = k == 0 ? float(j + 1) : 0.0f;
      Control_File::BASI(k, 0, 0, j) = 0.0f;
      Control_File::BASR(k, 1, 0, j) = k == 2 ? 1.0f : 0.0f;
      Control_File::BASI(k, 1, 0, j) = 0.0f;
    }
  }
  Make_Atom(1, "Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, "# red POLY y", 1);
  Moment(1, {2.0f, 0.5f, 0.0f});  // C1 = 2 real, C2 = 0.5 imaginary
  Make_Atom(2, "Fe2", "MFE3", {0.0f, 0.0f, 0.0f}, "", 2);  // N_t 2: not drawn
  Make_Atom(3, "Mn1", "MMN2", {0.5f, 0.5f, 0.5f}, "", 3);
  Moment(3, {1.0f, 0.0f, 0.0f}, {}, 0.0f, 1, 1);
  std::vector<std::string> matom, skp;
  for (const std::string& l : Viewer_Lines(1, 1)) {
    if (l.rfind("MATOM", 0) == 0) matom.push_back(l);
    if (l.rfind("SKP", 0) == 0) skp.push_back(l);
  }
  // Two of the three atoms are drawn, each with four operators. Sites are listed atom by atom, so
  // Mn1 starts at index 4, and the label gets the operator's number counted from 1.
  ASSERT_EQ(matom.size(), 8u);
  ASSERT_EQ(skp.size(), 8u);
  EXPECT_EQ(matom[0], "MATOM Fe1_1       Fe      0.10000  0.20000  0.30000  SCALE 1.0 GROUP ");
  EXPECT_EQ(matom[3].substr(0, 16), "MATOM Fe1_4     ");
  EXPECT_EQ(matom[4].substr(0, 16), "MATOM Mn1_1     ");
  // Operator 2 of the group's list is x,-y,-z: the position is not brought into the cell.
  ASSERT_EQ(QZTV_Strings::Trim(ph.Phase_Space_Group.Operator_Texts[1]), "x,-y,-z");
  EXPECT_EQ(matom[1], "MATOM Fe1_2       Fe      0.10000 -0.20000 -0.30000  SCALE 1.0 GROUP ");
  // S = 2 (j, 0, 0) + i 0.5 (0, 0, 1); appended mode cuts the text at POLY.
  EXPECT_EQ(skp[1], "SKP           1  1  4.00000  0.00000  0.00000    0.00000  0.00000  0.50000    0.00000   red");
}

TEST(ViewerMagneticBlock, ConicalPhaseWithUniformComponent) {
  Fresh();
  Make_Phase(1, "P 1", "cone", 2, {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f});
  auto& ph = Phase(1);
  ph.Jbt = 5;
  // The single vector of the phase appears as the second K line. The first is the zero vector,
  // which carries the uniform component along the cone axis.
  ph.Nvk = 1;
  ph.Kvec_Value[0] = {0.0f, 0.0f, 0.25f};
  Phase_Pattern(1, 1).Irf = 0;
  // Cone axis along z (phi = theta = 0): e1 = x, e2 = y, e3 = z.
  Make_Atom(1, "Fe1", "MFE3", {0.0f, 0.0f, 1.0f}, "# red", 1);
  // m = 2 at a half angle of 30 degrees gives 2 cos 30 = 1.73205 along the axis and 2 sin 30 = 1
  // in the plane, real along x and imaginary along y. The phase of the second SKP line is 0.1 +
  // 0.05 + k.x = 0.1 + 0.05 + 0.25 = 0.4. The atom text goes on the first of the two lines.
  Moment(1, {2.0f, 30.0f, 0.1f}, {0.0f, 0.0f, 0.0f}, 0.05f);
  Make_Atom(2, "Fe2", "MFE3", {0.0f, 0.0f, 1.0f}, "", 1);
  // A half angle of 90 degrees leaves no uniform part, but its line is still written. Fe2 shares
  // the position of Fe1 and yet gets its own MATOM, unlike the atoms of a component phase.
  Moment(2, {1.0f, 90.0f, 0.0f});
  const auto lines = Viewer_Lines(1, -1);
  const std::vector<std::string> block(lines.begin() + 7, lines.end());
  const std::vector<std::string> expected = {
      "LATTICE P",
      "K     0.00000   0.00000   0.00000",
      "K     0.00000   0.00000   0.25000",
      "SYMM  x,y,z",
      "MSYM  u,v,w,0.0",
      Matom("Fe1", "Fe  ", "  0.00000  0.00000  1.00000"),
      // The cell matrix's cos 90 terms leave the zero components a sign.
      "SKP           1  1 -0.00000 -0.00000  1.73205    0.00000  0.00000  0.00000    0.00000   red",
      "SKP           2  1  1.00000  0.00000  0.00000   -0.00000  1.00000  0.00000    0.40000",
      Matom("Fe2", "Fe  ", "  0.00000  0.00000  1.00000"),
      "SKP           1  1 -0.00000 -0.00000  0.00000    0.00000  0.00000  0.00000    0.00000  ",
      "SKP           2  1  1.00000  0.00000  0.00000   -0.00000  1.00000  0.00000    0.25000",
      "}",
  };
  EXPECT_EQ(block, expected);
}

TEST(ViewerMagneticBlock, ModePhaseDrawsDisplacedAtomsAndUndisplacedMoments) {
  Fresh();
  Make_Phase(1, "P 1", "modes", 2);
  auto& ph = Phase(1);
  ph.Jbt = -6;
  ph.Shubnikov_Flag = true;
  // A mode moves its atom by amplitude times factor times vector: Fe1 by 0.4 * 0.5 * 0.1 = 0.02
  // along x, from 0.1 to 0.12. The mode of O1 has amplitude 2, which stays zero, so that atom is
  // not moved.
  ph.Vector_Modes = {{1, "Fe1", "GM1", 0.5f, {0.1f, 0.0f, 0.0f}}, {2, "O1", "GM2", 1.0f, {0.0f, 0.2f, 0.0f}}};
  ph.N_vector_modes = 2;
  Phase_Pattern(1, 1).Slots.Value[97] = 0.4f;  // amplitude 1
  Make_Atom(1, "Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, "", 1);
  Make_Atom(2, "O1", "O", {0.5f, 0.5f, 0.5f});
  // The moment is taken from this table, with atom 1 at index 0, and not from the atom's slots;
  // that is why Moment is not called.
  Structure_Factors::Moment_Component_Table[0] = {{1.5f, -0.5f, 0.25f}};
  const auto lines = Viewer_Lines(1, -10);
  EXPECT_EQ(lines[5], "ATOM Fe1     Fe      0.12000  0.20000  0.30000  ");
  EXPECT_EQ(lines[6], "ATOM O1      O       0.50000  0.50000  0.50000  ");
  EXPECT_EQ(lines[9], "LATTICE  P");
  // The magnetic site keeps x = 0.1 although the ATOM line of the same atom shows 0.12.
  EXPECT_EQ(lines[13], Matom("Fe1", "Fe  ", "  0.10000  0.20000  0.30000"));
  EXPECT_EQ(lines[14], "SKP           1  0  1.50000 -0.50000  0.25000    0.00000  0.00000  0.00000    0.00000  ");
  EXPECT_EQ(lines[15], "}");
}

TEST(ViewerPieces, SymbolsColoursAndMomentTexts) {
  EXPECT_EQ(vf::Atom_Symbol("FE3+", 0), "Fe  ");
  EXPECT_EQ(vf::Atom_Symbol("O2-", 0), "O   ");
  // With flag 1 the leading M of a magnetic type is dropped. Charges and digits go in both cases,
  // and the result is always four columns wide here, first letter upper case.
  EXPECT_EQ(vf::Atom_Symbol("MFE3", 1), "Fe  ");
  EXPECT_EQ(vf::Atom_Symbol("mn", 0), "Mn  ");
  int entry = -1;
  // The return value is the column of the match, counted from 1, with 0 for none; `entry` receives
  // the row of the table.
  EXPECT_EQ(vf::Find_Colour(Pad("DEEPPINK", 20), entry), 1);
  EXPECT_EQ(vf::Colour_Table[std::size_t(entry)].Name, "DEEPPINK");  // not PINK: searched from 19 down
  EXPECT_EQ(vf::Find_Colour("GREENISH BLUE", entry), 0);
  // The search itself is case-sensitive. Lower-case names in titles still work, as the "bkg red"
  // case shows.
  EXPECT_EQ(vf::Find_Colour("green    ", entry), 0);
  EXPECT_EQ(vf::Colour_Values(7), " 0.90 0.50 0.90 1.00");

  QZTV_Symmetry::Symmetry_Operator_Type inv{{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {}};
  QZTV_Symmetry::Symmetry_Operator_Type two{{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0.5f, 0.0f, 0.0f}};
  // The moment transforms with det(R) R times the time reversal. The inversion has determinant -1
  // and gives u,v,w; the twofold axis has +1, and time reversal -1 turns -u,-v,w into u,v,-w. The
  // translation plays no part.
  EXPECT_EQ(vf::Symop_To_Moment_Text(inv, 1), "u,v,w");
  EXPECT_EQ(vf::Symop_To_Moment_Text(two, -1), "u,v,-w");
  EXPECT_EQ(vf::Squeezed_Symmetry_Line("   SYMM    x, -y , z   "), "SYMM x,-y,z");
}

// ---------------------------------------------------------------------------------------
// Domain files
// ---------------------------------------------------------------------------------------

void Domain_Phase(int p, bool twin, bool translations, int domains) {
  Make_Phase(p, "P 1", "dom", 1);
  Phase(p).Jbt = 1;
  Phase(p).Domain_Set_Index = p;
  auto& set = Engine_State::Magnetic_Domain_Sets(p);
  // The sets are global and Domain_Phase is called repeatedly for the same phase, so the old set
  // is emptied first.
  set = Engine_State::Magnetic_Domain_Set{};
  set.N_Dom = domains;
  set.Twin = twin;
  set.With_Translation = translations;
  for (int d = 0; d < domains; ++d) set.Dom_Matrix[std::size_t(d)] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // The last domain reverses everything and the others are identities. With a single domain, that
  // one is the reversal.
  set.Dom_Matrix[std::size_t(domains - 1)] = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  if (translations) set.Dom_Translation[std::size_t(domains - 1)] = {0.5f, 0.0f, 0.0f};
}

TEST(ViewerDomains, OneFilePerDomainWithTheDomainApplied) {
  Fresh(10);
  Engine_State::Job.Nph = 10;
  // Phases 1 to 9 have no atoms, so atom 1 belongs to phase 10. Ten phases and twelve domains test
  // two-digit numbers in the file names, and the heading keeps two columns, "#12" against "# 1".
  for (int p = 1; p <= 9; ++p) Make_Phase(p, "P 1", "p", 0);
  Domain_Phase(10, false, false, 12);
  Make_Atom(1, "Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, "", 1);
  Moment(1, {1.0f, 2.0f, 3.0f});
  vf::Write_Domain_Viewer_Files(10);
  const auto first = engine_test::File_Lines(test_scratch::Path("run_ph10_dom1.hvx"));
  const auto last = engine_test::File_Lines(test_scratch::Path("run_ph10_dom12.hvx"));
  const std::vector<std::string> expected = {
      "!   FILE for Helvorin Studio: Magnetic Domain #12",
      "!Title: " + Pad("dom", 164),
      "SPACEG " + Pad("P 1", 20),
      Cell_5_6_7 + " DISPLAY MULTIPLE",
      Fixed_Box,
      " ",
      "{",
      "LATTICE P",
      "K     0.00000   0.00000   0.00000",
      "SYMM  x,y,z",
      "MSYM  u,v,w,0.0",
      Matom("Fe1", "Fe  ", "  0.10000  0.20000  0.30000"),
      "SKP           1  1 -1.00000 -2.00000 -3.00000    0.00000  0.00000  0.00000    0.00000  ",
      "}",
  };
  // The domain matrix acts on the moment as it stands, without the determinant of an axial vector,
  // so (1, 2, 3) becomes its negative. The position stays because the set has no translations.
  EXPECT_EQ(last, expected);
  ASSERT_EQ(first.size(), expected.size());
  EXPECT_EQ(first[0], "!   FILE for Helvorin Studio: Magnetic Domain # 1");
  EXPECT_EQ(first[12], "SKP           1  1  1.00000  2.00000  3.00000    0.00000  0.00000  0.00000    0.00000  ");

  // With translations the position moves: (0.1, 0.2, 0.3) to (0.4, -0.2, -0.3).
  Domain_Phase(10, false, true, 2);
  vf::Write_Domain_Viewer_Files(10);
  EXPECT_EQ(engine_test::File_Lines(test_scratch::Path("run_ph10_dom2.hvx"))[11], Matom("Fe1", "Fe  ", "  0.40000 -0.20000 -0.30000"));
}

TEST(ViewerDomains, TwinOrNoSetWritesNothingAndAnUnopenableFileIsSkipped) {
  Fresh();
  Make_Phase(1, "P 1", "p", 0);
  vf::Write_Domain_Viewer_Files(1);
  Domain_Phase(1, true, false, 2);
  vf::Write_Domain_Viewer_Files(1);
  // Covers both calls above at once: neither a phase without a set nor a twin may leave a file.
  EXPECT_TRUE(std::filesystem::is_empty(test_scratch::Dir()));

  Domain_Phase(1, false, false, 1);
  // The directory does not exist, so the open fails. The one message must name the full path, and
  // the call returns normally.
  Run_IO::Job_Code = test_scratch::Path("missing/run");
  Screen.clear();
  Run_IO::Screen_Line_Form = Capture;
  vf::Write_Domain_Viewer_Files(1);
  Run_IO::Screen_Line_Form = nullptr;
  ASSERT_EQ(Screen.size(), 1u);
  EXPECT_NE(Screen[0].find("Error opening file: " + test_scratch::Path("missing/run_ph1_dom1.hvx")), std::string::npos);
}

TEST(ViewerDomains, ConicalPhaseTakesItsConeFrameBeforeTheDomain) {
  Fresh();
  Domain_Phase(1, false, false, 1);
  // Called again to change the cell to a unit cube; the domain set made before stays linked, as
  // the file written below shows.
  Make_Phase(1, "P 1", "cone", 1, {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f});
  Phase(1).Jbt = 5;
  Make_Atom(1, "Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, "", 1);
  Moment(1, {2.0f, 30.0f, 0.0f});  // m 2 at 30 degrees from the cone axis c
  vf::Write_Domain_Viewer_Files(1);
  const auto lines = engine_test::File_Lines(test_scratch::Path("run_ph1_dom1.hvx"));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[7], "LATTICE P");
  // 2 sin 30 = 1 along x and along y in the cone frame, then both reversed by the single domain.
  // One SKP line is written, so the part along the axis does not appear. The comparison stops at
  // 66 columns, before the third imaginary component and the phase.
  EXPECT_EQ(lines[12].substr(0, 66), "SKP           1  1 -1.00000  0.00000  0.00000    0.00000 -1.00000 ");
}

}  // namespace

}  // namespace viewer_files_test

// Inputs of outside programs written from phase 1: the SHELX file against lines written by
// hand and read back by the library's SHELX reader (rock salt, U values of an anisotropic atom
// in a monoclinic cell, the fixed site-occupation factors, Z from the UNIT counts, HKLF after the
// atoms, LATT numbers, the title rule, the wavelength of integrated data, a species list that
// does not start at species 1); the
// Fourier template against hand-written text and its synthesis and layout lines by output code;
// the charge-flipping and density-analysis inputs against hand-written text (operators with
// their commas turned into blanks, 192 operators of an F-centred cubic group, element names
// and counts of the composition, the reflection file of a pattern of a several-pattern job);
// and an unopenable file ending the run.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/reflections/tests/test_support.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "formats/QZTV_Structure_Files.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace outside_inputs_test {

namespace {

namespace oi = Outside_Inputs;
using Engine_State::Atom;
using Engine_State::Phase;
using engine_test::File_Lines;

struct Site {
  std::string label;
  int species;
  std::array<float, 3> x;
  float biso, occ;  // occupancy as the control file holds it
  int nt = 0;
  std::array<float, 6> beta{};
};

// Phase 1 of a job "job" of `patterns` patterns in the test's scratch directory; species s of
// every pattern is labelled labels[s - 1].
void Phase1(const std::string& symbol, const std::array<float, 6>& cell, const std::vector<Site>& sites,
            const std::vector<std::string>& labels, int patterns = 1) {
  refl_test::New_Job(patterns, 1, 50, 50);
  Run_IO::Job_Code = "job";
  Run_IO::Pattern_Suffix_On = patterns > 1;
  Run_IO::Pattern_Suffix.clear();
  Control_File::PCR_Title = "Test title";
  auto& ph = Phase(1);
  ph.Phase_SpG_Symbol = symbol;
  QZTV_Symmetry::Set_SpaceGroup(symbol, ph.Phase_Space_Group);
  ph.Cen = std::max(1, ph.Phase_Space_Group.Centro_Code);
  ph.Nsym = ph.Phase_Space_Group.Reduced_Count;
  ph.Nat = int(sites.size());
  refl_test::Set_Cell(1, cell);
  for (int j = 1; j <= ph.Nat; ++j) {
    const Site& s = sites[std::size_t(j - 1)];
    auto& a = Atom(j);
    a = Engine_State::Atom_Record{};
    a.Atom_Label = s.label;
    a.N_t = s.nt;
    auto& v = a.Slots.Value;
    v[0] = s.x[0], v[1] = s.x[1], v[2] = s.x[2], v[3] = s.biso, v[4] = s.occ;
    for (int k = 0; k < 6; ++k) v[std::size_t(12 + k)] = s.beta[std::size_t(k)];
    a.Site_Multiplicity = QZTV_Symmetry::Position_Multiplicity(s.x, ph.Phase_Space_Group);
    for (int p = 1; p <= patterns; ++p) Engine_State::Atom_Species(j)[std::size_t(p - 1)][0] = s.species;
  }
  for (int p = 1; p <= patterns; ++p) {
    Engine_State::Pattern(p).Lambda1 = 1.5406f;
    for (std::size_t s = 0; s < labels.size(); ++s) Engine_State::Species_Form_Factors(p).Species_Name[s] = labels[s];
  }
}

// Rock salt with the occupancy 4/192 as a control file types it (0.02083): 192 x 0.02083 is
// 3.99936 atoms of each kind in the cell.
void Rock_Salt(int patterns = 1) {
  Phase1("F m -3 m", {5.6402f, 5.6402f, 5.6402f, 90.0f, 90.0f, 90.0f},
         {{"Na1", 1, {0.0f, 0.0f, 0.0f}, 1.0f, 0.02083f}, {"Cl1", 2, {0.5f, 0.5f, 0.5f}, 1.2f, 0.02083f}}, {"NA", "CL"},
         patterns);
}

std::vector<std::string> Lines_Without(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> kept;
  for (const auto& l : lines)
    if (l.rfind(start, 0) != 0) kept.push_back(l);
  return kept;
}

TEST(ShelxIns, RockSaltByHandAndReadBackByTheLibrary) {
  engine_test::In_Scratch_Directory here;
  Rock_Salt();
  oi::Write_Shelx_Ins(1);
  const auto lines = File_Lines("job.ins");
  // The 23 operators after the identity, each in its 50-character field.
  const auto& group = Phase(1).Phase_Space_Group;
  std::vector<std::string> symm;
  for (const auto& l : lines)
    if (l.rfind("SYMM ", 0) == 0) symm.push_back(l);
  ASSERT_EQ(symm.size(), 23u);
  EXPECT_EQ(symm[0], "SYMM " + QZTV_Strings::Padded(group.Operator_Texts[1], 50));
  const std::vector<std::string> expect = {
      "TITL Test title",
      "CELL   1.5406    5.6402    5.6402    5.6402   90.0000   90.0000   90.0000",
      "ZERR    4    0.0010    0.0010    0.0010    0.0000    0.0000    0.0000",
      "LATT   4",
      "SFAC  NA  CL",
      "UNIT    4   4",
      "OMIT  ",
      "L.S.  3 ",
      "WGHT  0.000 ",
      "FMAP  2  -3  28  60  0 ",
      "GRID -2  -2  -2   2   2   2",
      "FVAR  1.0",
      "Na1     1      0.00000     0.00000     0.00000    10.02083     0.01267",
      "Cl1     2      0.50000     0.50000     0.50000    10.02083     0.01520",
      "HKLF 3",
      "END  "};
  EXPECT_EQ(Lines_Without(lines, "SYMM "), expect);

  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Symmetry::SpaceGroup_Type spg;
  QZTV_Atoms::Atom_Set_Type atoms;
  QZTV_Structure_Files::Read_Structure_File("job.ins", cell, spg, atoms, "shx");
  ASSERT_FALSE(QZTV_Structure_Files::Structure_Files_Error) << QZTV_Structure_Files::Structure_Files_Error_Message;
  EXPECT_FLOAT_EQ(cell.Cell_Lengths[0], 5.6402f);
  EXPECT_EQ(spg.Multiplicity, 192);
  EXPECT_TRUE(QZTV_Symmetry::Same_Space_Group(spg, group));
  ASSERT_EQ(atoms.N_Atoms, 2);
  EXPECT_EQ(atoms.Atom[1].Label, "Cl1");
  EXPECT_FLOAT_EQ(atoms.Atom[1].X[0], 0.5f);
  EXPECT_NEAR(atoms.Atom[1].Biso, 1.2f, 1e-3f);
}

TEST(ShelxIns, MonoclinicAtomsOccupanciesAndSpeciesNumbers) {
  engine_test::In_Scratch_Directory here;
  // C 2/m, a 5, b 6, c 7, beta 100: a* = 1/(a sin beta) = 0.2030853, b* = 1/6,
  // c* = 0.1450609, so beta_ij = 2 pi^2 a*_i a*_j U_ij for U11 0.01, U22 0.02, U33 0.03,
  // U13 0.005.  Fe1 on 2a (multiplicity 2 of 8) partly occupied, O1 on 2b with twice its
  // occupancy; their species 3 and 2 (species 1 is not in the phase) become SFAC 1 and 2.
  const double tp2 = 19.739208802178716, as = 0.2030853, bs = 1.0 / 6.0, cs = 0.1450609;
  const std::array<float, 6> beta{float(tp2 * as * as * 0.01), float(tp2 * bs * bs * 0.02), float(tp2 * cs * cs * 0.03),
                                  0.0f, float(tp2 * as * cs * 0.005), 0.0f};
  Phase1("C 1 2/m 1", {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f},
         {{"Fe1", 3, {0.0f, 0.0f, 0.0f}, 0.5f, 0.2f}, {"O1", 2, {0.0f, 0.5f, 0.0f}, 0.5f, 0.4f, 2, beta}},
         {"XX", "O", "FE"});
  oi::Write_Shelx_Ins(1);
  const auto lines = Lines_Without(File_Lines("job.ins"), "SYMM ");
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[3], "LATT   7");
  EXPECT_EQ(lines[4], "SFAC  FE  O");
  EXPECT_EQ(lines[5], "UNIT    2   3");  // 8 x 0.2 = 1.6 and 8 x 0.4 = 3.2
  EXPECT_EQ(lines[2].substr(0, 9), "ZERR    1");  // 2 and 3 have no common factor
  EXPECT_EQ(lines[12], "Fe1     1      0.00000     0.00000     0.00000    10.25000     0.00633");
  EXPECT_EQ(lines[13], "O1      2      0.00000     0.50000     0.00000    10.50000     0.01000     0.02000 = ");
  EXPECT_EQ(lines[14], std::string(10, ' ') + "     0.03000     0.00000     0.00500     0.00000");
  EXPECT_EQ(lines[15], "HKLF 3");

  // Written isotropic: an atom with N_t 3, and every atom of a phase of job code 4.
  Atom(2).N_t = 3;
  oi::Write_Shelx_Ins(1);
  EXPECT_EQ(Lines_Without(File_Lines("job.ins"), "SYMM ")[13],
            "O1      2      0.00000     0.50000     0.00000    10.50000     0.00633");
  Atom(2).N_t = 2;
  Phase(1).Jbt = -4;
  oi::Write_Shelx_Ins(1);
  EXPECT_EQ(Lines_Without(File_Lines("job.ins"), "SYMM ").size(), 16u);

  // A first atom of occupancy 0 leaves the occupancies as they stand.
  Phase(1).Jbt = 0;
  Atom(1).Slots.Value[4] = 0.0f;
  oi::Write_Shelx_Ins(1);
  EXPECT_EQ(Lines_Without(File_Lines("job.ins"), "SYMM ")[13].substr(46, 12), "    10.40000");
}

TEST(ShelxIns, LatticeTitleAndWavelengthLines) {
  engine_test::In_Scratch_Directory here;
  struct Latt {
    const char* symbol;
    const char* line;
  };
  for (const Latt& c : {Latt{"C 2", "LATT  -7"}, Latt{"F m -3 m", "LATT   4"}, Latt{"P 1", "LATT  -1"},
                        Latt{"R -3", "LATT   3"}, Latt{"I 4/m m m", "LATT   2"}}) {
    Phase1(c.symbol, {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f}, {{"Fe1", 1, {0.1f, 0.2f, 0.3f}, 0.5f, 1.0f}}, {"FE"});
    oi::Write_Shelx_Ins(1);
    const auto lines = File_Lines("job.ins");
    EXPECT_EQ(lines[3], c.line) << c.symbol;
    // Operator 1, the identity, has no SYMM line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("SYMM", 0) == 0; }),
              Phase(1).Nsym - 1);
  }
  struct Title {
    const char* title;
    const char* line;
  };
  // A SHELX line holds 80 characters: the title is cut at column 80.
  const std::string long_title = std::string(70, 'a') + " " + std::string(20, 'b');
  const std::string long_line = "TITL " + long_title.substr(0, 75);
  for (const Title& t : {Title{"COMM Test", "TITL  Test"}, Title{"COMM      ", "TITL "}, Title{"comm Test", "TITL comm Test"},
                         Title{long_title.c_str(), long_line.c_str()}}) {
    Control_File::PCR_Title = t.title;
    oi::Write_Shelx_Ins(1);
    EXPECT_EQ(File_Lines("job.ins")[0], t.line);
  }
  // A factor that scaled the HKLF 3 file is named at the end of the title, the title cut before it.
  Control_File::PCR_Title = long_title;
  oi::Write_Shelx_Ins(1, 1000.0f);
  const std::string note = "  (HKLF 3 F and sigma(F) x 1000)";
  EXPECT_EQ(File_Lines("job.ins")[0], "TITL " + long_title.substr(0, 75 - note.size()) + note);
  // Integrated intensities of phase 1 with |Irf| 4, or a job of Cry 4: their own wavelength.
  Engine_State::Phase_Pattern(1, 1).Integrated.Lambda = 0.8405f;
  for (int k = 0; k < 3; ++k) {
    Engine_State::Phase_Pattern(1, 1).Irf = k == 1 ? -4 : 0;
    Engine_State::Job.Cry = k == 2 ? 4 : 0;
    oi::Write_Shelx_Ins(1);
    EXPECT_EQ(File_Lines("job.ins")[1].substr(0, 13), k == 0 ? "CELL   1.5406" : "CELL   0.8405");
  }
}

// The factor of the HKLF 3 rows: the smallest power of 10 that brings the smallest non-zero
// sigma(F) to 1.00 or more, unless ten times it would push the largest value past 9999.99, so
// that every F8.2 field keeps a blank before it; X-ray moduli keep theirs.
TEST(ShelxIns, ScaleOfTheReflectionRows) {
  struct Case {
    std::vector<oi::Shelx_Row> rows;
    bool neutron;
    float factor;
  };
  const std::vector<Case> cases = {
      {{{1, 0, 0, 2.5f, 0.004f}, {2, 0, 0, 0.5f, 0.03f}}, true, 1000.0f},  // 0.004 -> 4.00
      {{{1, 0, 0, 2.5f, 0.004f}}, false, 1.0f},                             // X-ray
      {{{1, 0, 0, 12.0f, 0.0001f}}, true, 100.0f},                          // 12 x 10^3 would fill the field
      {{{0, 4, 0, 10.2038f, 0.0031f}}, true, 100.0f},                       // not "   0   4   010203.83"
      {{{0, 4, 0, 9.9f, 0.0031f}}, true, 1000.0f},                          // 9900.00 keeps its blank
      {{{1, 0, 0, 2.5f, 1.5f}}, true, 1.0f},                                // three figures already
      {{{1, 0, 0, 2.5f, 0.0f}, {2, 0, 0, 0.2f, 0.05f}}, true, 100.0f},      // a zero sigma does not decide
      {{}, true, 1.0f},
  };
  for (const Case& c : cases) {
    const float factor = oi::Shelx_Scale(c.rows, c.neutron);
    EXPECT_EQ(factor, c.factor) << c.rows.size();
    for (const oi::Shelx_Row& r : c.rows)
      for (float v : {r.F, r.sF}) EXPECT_EQ(platform::Format("(F8.2)", v * factor)[0], ' ') << v << " x " << factor;
  }
}

// A label SHELX would read as a difference peak (Q...) is replaced by the element and the atom's
// number in the phase, cut to the four characters of a SHELX name; other labels stay.
TEST(ShelxIns, AtomNamesThatReadAsPeaks) {
  struct Case {
    const char *label, *species;
    int number;
    const char* name;
  };
  for (const Case& c : {Case{"Q1", "N", 1, "N1"}, Case{"Q10", "C", 10, "C10"}, Case{"q3", "FE3+", 3, "FE3"},
                        Case{"Q2", "O2-", 12, "O12"}, Case{"Q7", "", 7, "X7"}, Case{"Q1", "CL", 123, "CL12"},
                        Case{"Pb", "PB", 1, "Pb"}, Case{"O3    ", "O", 5, "O3"}, Case{"Cq1", "C", 1, "Cq1"}})
    EXPECT_EQ(oi::Shelx_Atom_Name(c.label, c.species, c.number), c.name) << c.label;
}

TEST(ShelxIns, LongSpeciesListsAreContinuedAndLargeCountsKeepTheirDigits) {
  engine_test::In_Scratch_Directory here;
  std::vector<Site> sites;
  std::vector<std::string> labels;
  for (int s = 1; s <= 18; ++s) {
    labels.push_back("E" + std::to_string(s) + "+");
    sites.push_back({"A" + std::to_string(s), s, {0.01f * float(s), 0.2f, 0.3f}, 0.5f, s == 18 ? 12345.0f : 1.0f});
  }
  Phase1("P 1", {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f}, sites, labels);
  oi::Write_Shelx_Ins(1);
  const auto lines = File_Lines("job.ins");
  std::string sfac, unit;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 80u) << lines[i];
    if (lines[i].rfind("SFAC", 0) == 0) sfac = lines[i] + "\n" + lines[i + 1];
    if (lines[i].rfind("UNIT", 0) == 0) unit = lines[i] + "\n" + lines[i + 1];
  }
  EXPECT_EQ(sfac, "SFAC  E1+  E2+  E3+  E4+  E5+  E6+  E7+  E8+  E9+  E10+  E11+  E12+  E13+ =\n   E14+  E15+  E16+  E17+  E18+");
  EXPECT_EQ(unit, "UNIT    1   1   1   1   1   1   1   1   1   1   1   1   1   1   1   1   1 =\n  12345");
  EXPECT_EQ(lines[lines.size() - 3].substr(0, 10), "A18    18 ");
}

TEST(ShelxIns, PhaseOfAMagneticSpaceGroupGivesItsNuclearGroup) {
  // P_a2: the operators x,y,z and -x,y,-z, and the anti-translation a/2, a pure translation of
  // the nuclear structure; one atom on the general position makes 4 in the cell.
  engine_test::In_Scratch_Directory here;
  Phase1("P 1", {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f}, {{"Fe1", 1, {0.1f, 0.2f, 0.3f}, 0.5f, 1.0f}}, {"FE"});
  auto& ph = Phase(1);
  ph.Shubnikov_Flag = true;
  ph.Phase_SpG_Symbol = "P_a2";
  QZTV_Magnetic_Symmetry::Set_Magnetic_Space_Group("P_a2", "", ph.Phase_Magnetic_Group);
  ASSERT_FALSE(QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Flag) << QZTV_Magnetic_Symmetry::Magnetic_Symmetry_Error_Message;
  Control_File::Magnetic_Group_To_SpaceGroup(ph.Phase_Magnetic_Group, ph.Phase_Space_Group);
  ph.Cen = 1;
  ph.Nsym = 0;  // not set for a magnetic space group
  oi::Write_Shelx_Ins(1);
  const auto lines = File_Lines("job.ins");
  std::vector<std::string> symm;
  for (const auto& l : lines)
    if (l.rfind("SYMM ", 0) == 0) symm.push_back(std::string(QZTV_Strings::Trim(l.substr(5))));
  std::sort(symm.begin(), symm.end());
  EXPECT_EQ(symm, (std::vector<std::string>{"-x+1/2,y,-z", "-x,y,-z", "x+1/2,y,z"}));
  EXPECT_EQ(lines[3], "LATT  -1");
  EXPECT_EQ(lines[2].substr(0, 9), "ZERR    4");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "UNIT    4"), lines.end());
}

std::string Stopped;

TEST(ShelxIns, FileThatCannotBeOpenedEndsTheRun) {
  engine_test::In_Scratch_Directory here;
  Rock_Salt();
  Run_IO::Job_Code = "no_such_directory/job";
  Stopped.clear();
  Run_IO::Stop_Form = [](std::string_view text, int flag) {
    Stopped = std::string(text) + " flag " + std::to_string(flag);
    throw std::runtime_error("stop");
  };
  EXPECT_THROW(oi::Write_Shelx_Ins(1), std::runtime_error);
  EXPECT_EQ(Stopped, " => Error opening file: no_such_directory/job.ins Unit:21 (No such file or directory) flag 1");
  Stopped.clear();
  EXPECT_THROW(oi::Write_Superflip_Input(1), std::runtime_error);
  EXPECT_EQ(Stopped, " => Error opening file: no_such_directory/job.spf Unit:31 (No such file or directory) flag 1");
  Run_IO::Stop_Form = nullptr;
}

// Phase 1 in P -1 with two atoms sharing a general site half and half and a third atom fully
// on the centre (0.5 of the control file is a full site of multiplicity 1 of 2).
void Shared_Site_Phase(int patterns = 1) {
  Phase1("P -1", {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f},
         {{"Fe1", 1, {0.1f, 0.2f, 0.3f}, 0.5f, 0.5f}, {"Co1", 2, {0.1f, 0.2f, 0.3f}, 0.5f, 0.5f},
          {"O1", 3, {0.0f, 0.0f, 0.0f}, 0.5f, 0.5f}},
         {"FE", "CO", "O"}, patterns);
}

TEST(FourierTemplate, WholeFileByHand) {
  engine_test::In_Scratch_Directory here;
  Shared_Site_Phase();
  Engine_State::Job.Fou[0] = 3;
  oi::Write_Fourier_Template(1);
  const std::vector<std::string> expect = {
      "  ! Template file to be used with the program VELKARD",
      "  ! Title of the job",
      "Titl  Test title",
      "",
      "  ! Cell parameters",
      "Cell      5.0000    6.0000    7.0000   90.0000  100.0000   90.0000",
      "",
      "  ! Atoms in the asymmetric unit ",
      "Atom  Fe1      0.10000   0.20000   0.30000   0.50000",
      "Atom  Co1      0.10000   0.20000   0.30000   0.50000",
      "Atom  O1       0.00000   0.00000   0.00000   1.00000",
      "",
      "  ! Space group symbol",
      "Spgr P -1                ",
      "",
      "  ! Type of Fourier synthesis ",
      "Fourier Fobs ",
      "",
      "  ! Name of the Fourier-reflection file",
      "File  fou job.fou",
      "",
      "  ! Format of the Fourier-reflection file",
      "Form    h k l   A  B  fo ",
      "",
      "  ! List distances",
      "List   dist  0.6  2.6",
      "",
      "  ! Standard output binary file",
      "File   bin",
      "",
      "  ! Peak search ",
      "Scan   5",
      "",
      "  ! End of file",
      "End "};
  EXPECT_EQ(File_Lines("job.inp"), expect);
}

TEST(FourierTemplate, SynthesisAndLayoutByOutputCode) {
  engine_test::In_Scratch_Directory here;
  struct Case {
    int fou, itypdata, jbt;
    const char* synthesis;
    const char* file;
    const char* layout;  // the line after the format comment
  };
  const char* none = "  ! List distances";
  for (const Case& c : {Case{-3, 0, 0, "Fourier Diff ", "File  fou job.fou", "Form    h k l   A  B  fo "},
                        Case{4, 0, 0, "Fourier Fobs ", "File  fou job.fou", "Form    h k l fo fc phase"},
                        Case{5, 0, 0, "Fourier Fobs ", "File  fou job.fou", none},
                        Case{6, 2, 0, "Fourier Fobs msf", "File  fou job.msf", "Form    h k l fo sfo"},
                        Case{6, 0, 0, "Fourier Fobs ", "File  fou job.msf", "Form    h k l fo sfo"},
                        Case{-6, 2, 0, "Fourier Diff ", "File  fou job.fou", "Form    h k l fo fc phase"},
                        Case{-4, 0, -2, "Fourier Patt FOSQ", "File  fou job.fou", "Form    h k l fo fc phase"},
                        Case{5, 0, 3, "Fourier Patt FOSQ", "File  fou job.fou", none}}) {
    Shared_Site_Phase();
    Engine_State::Job.Fou[0] = c.fou;
    Engine_State::Phase_Pattern(1, 1).Integrated.Itypdata = c.itypdata;
    Phase(1).Jbt = c.jbt;
    oi::Write_Fourier_Template(1);
    const auto lines = File_Lines("job.inp");
    EXPECT_EQ(lines[16], c.synthesis) << c.fou;
    EXPECT_EQ(lines[19], c.file) << c.fou;
    EXPECT_EQ(lines[22], c.layout) << c.fou;
  }
}

TEST(FourierTemplate, NoAtomsAndThreePatterns) {
  engine_test::In_Scratch_Directory here;
  Phase1("P -1", {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f}, {}, {}, 3);
  Engine_State::Job.Fou = {5, 5, 5};
  oi::Write_Fourier_Template(2);
  const auto lines = File_Lines("job_2.inp");
  ASSERT_EQ(lines.size(), 29u);
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "  ! Space group symbol");
  EXPECT_EQ(lines[15], "File  fou job_2.fou");
  EXPECT_EQ(lines[25], "Scan   5");
}

TEST(Superflip, WholeFileByHandAndTheDensityAnalysisSharesItsLines) {
  engine_test::In_Scratch_Directory here;
  Shared_Site_Phase();
  Control_File::PCR_Title = "COMM Test";
  oi::Write_Superflip_Input(1);
  oi::Write_Edma_Input(1);
  const std::string x_y_z = "x  y  z" + std::string(41, ' ');
  const std::string inverse = "-x  -y  -z" + std::string(38, ' ');
  const std::string cell = "cell     5.0000    6.0000    7.0000   90.0000  100.0000   90.0000";
  // Two atoms of each site in the cell: Fe and Co half of it each, O on the centre.
  const std::string composition = "composition   Fe1  Co1  O1";
  const std::vector<std::string> spf = {"# Superflip input file from Helvorin",
                                        "",
                                        "title  Test",
                                        "perform CF",
                                        "terminal yes",
                                        "# keywords describing the file output",
                                        "",
                                        "outputfile superflip.xplor",
                                        "outputformat xplor",
                                        "",
                                        "# keywords describing crystallographic data",
                                        "",
                                        "dimension 3",
                                        "realdimension 3",
                                        "voxel  AUTO",
                                        cell,
                                        "",
                                        "# Space group  P -1",
                                        "",
                                        "symmetry",
                                        x_y_z,
                                        inverse,
                                        "endsymmetry",
                                        "",
                                        "# keywords influencing the algorithm",
                                        "",
                                        "derivesymmetry yes",
                                        "searchsymmetry average",
                                        "delta AUTO",
                                        "weakratio   0.00",
                                        "biso        2.500",
                                        "randomseed  AUTO",
                                        "maxcycles 10000",
                                        "normalize no",
                                        composition,
                                        "polish yes",
                                        "coverage yes",
                                        "convergencemode normal       0.80",
                                        "expandedlog no",
                                        "bestdensities 1",
                                        "repeatmode  1",
                                        "",
                                        "# Reflection list, as intensities (F**2)",
                                        "",
                                        "dataformat shelx",
                                        "fbegin  job.fou",
                                        "endf"};
  EXPECT_EQ(File_Lines("job.spf"), spf);
  const std::vector<std::string> edma = {"# EDMA input file from Helvorin",
                                         "",
                                         "title  Test",
                                         "# keywords describing the file output",
                                         "",
                                         "inputfile superflip.xplor",
                                         "outputbase superflip",
                                         "export edma.ins",
                                         "centerofcharge yes",
                                         composition,
                                         "numberofatoms composition",
                                         "plimit 1.5 sigma",
                                         "",
                                         "# keywords describing crystallographic data",
                                         cell,
                                         "",
                                         "# Space group  P -1",
                                         "",
                                         "symmetry",
                                         x_y_z,
                                         inverse,
                                         "endsymmetry"};
  EXPECT_EQ(File_Lines("edma.input"), edma);
}

TEST(Superflip, CompositionOperatorsAndReflectionFile) {
  engine_test::In_Scratch_Directory here;
  Rock_Salt(2);
  Engine_State::Species_Form_Factors(2).Species_Name = {"MN2+", "O"};
  oi::Write_Superflip_Input(2);
  oi::Write_Edma_Input(2);
  const auto spf = File_Lines("job.spf");
  const auto edma = File_Lines("edma.input");
  // The labels of the pattern written; 3.99936 atoms of each kind counted as 4.
  EXPECT_EQ(spf[34 + 190], "composition   Mn2+4  O4");
  EXPECT_EQ(edma[9], spf[34 + 190]);
  EXPECT_EQ(spf[spf.size() - 2], "fbegin  job_2.fou");
  // All 192 operators, the same lines in both files.
  const auto first = std::find(spf.begin(), spf.end(), "symmetry") + 1;
  const auto last = std::find(spf.begin(), spf.end(), "endsymmetry");
  EXPECT_EQ(last - first, 192);
  EXPECT_EQ(std::vector<std::string>(first, last),
            std::vector<std::string>(std::find(edma.begin(), edma.end(), "symmetry") + 1, edma.end() - 1));
  EXPECT_EQ(*first, "x  y  z" + std::string(41, ' '));

  for (const auto& [label, name] : std::vector<std::pair<std::string, std::string>>{
           {"FE", "Fe"}, {"MN2+", "Mn2+"}, {"O", "O"}, {"CL", "Cl"}, {"o", "O"}})
    EXPECT_EQ(oi::Element_Name(label), name);
  EXPECT_EQ(oi::Operator_Line("-x+1/2,y,-z+3/4"), "-x+1/2  y  -z+3/4" + std::string(31, ' '));
  const std::string long_text = "x+1/2-y+1/2+z+1/2,x+1/2-y+1/2+z+1/2,x+1/2-y+1/2+z";
  EXPECT_EQ(oi::Operator_Line(long_text), "x+1/2-y+1/2+z+1/2  x+1/2-y+1/2+z+1/2  x+1/2-y+1/2+z");

  // A phase without atoms.
  Phase(1).Nat = 0;
  EXPECT_EQ(oi::Composition_Line(1), "#composition C62 H46 N14 (cell content !)");
}

}  // namespace

}  // namespace outside_inputs_test

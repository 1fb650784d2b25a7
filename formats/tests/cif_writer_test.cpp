// CIF writers: the profile block and the structure report compared with their texts, read
// back by our reader and, where it is installed, checked by a standard CIF parser.
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <numbers>
#include <sstream>

namespace cif_writer_test {

using namespace QZTV_Structure_Files;
using formats_test::Find_Atom;
using formats_test::Read_Lines;
using Structure = formats_test::Structure;

namespace {

// A monoclinic structure: a partly occupied first site, an anisotropic atom given as U, one
// given as beta, an isotropic one and one of no known thermal type.
Structure Monoclinic() {
  // The order matters: the multiplicities below are taken from s.spg and the beta tensor of the
  // third atom from s.cell, so the cell and the group are set before any atom is filled in.
  Structure s;
  // The sigmas return as digits in brackets: 0.0002 on a is printed as 5.43070(20) and 0.02 on
  // beta as 100.000(20), each counted in units of the last printed decimal.
  const QZTV_Cell_Metrics::Vec3 ls{0.0002f, 0.0003f, 0.0f}, as{0.0f, 0.02f, 0.0f};
  QZTV_Cell_Metrics::Set_Cell_Record({5.4307f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f}, s.cell, "A", &ls, &as);
  QZTV_Symmetry::Set_SpaceGroup("P 21/c", s.spg);
  QZTV_Atoms::Allocate_Atom_List(4, s.atoms);
  // Stores the occupancy times m / 4, where 4 is the multiplicity of a general position in this
  // group. A full site at a centre is therefore held as 1 * 2 / 4 = 0.5, the same number as the
  // half-filled general site, 0.5 * 4 / 4. The pointer returned leads into the list allocated
  // above, which must not be resized while it is in use.
  auto set = [&](int i, const char* label, const char* symbol, QZTV_Cell_Metrics::Vec3 x, float occ) {
    auto& a = s.atoms.Atom[std::size_t(i)];
    a.Label = label;
    a.Scatt_Symbol = symbol;
    a.Chem_Symbol = std::string(symbol).substr(0, 2);
    a.X = x;
    a.Mult = QZTV_Symmetry::Position_Multiplicity(x, s.spg);
    a.Occ = occ * float(a.Mult) / 4.0f;
    return &a;
  };
  auto* fe = set(0, "Fe1", "Fe3+", {0.1f, 0.2f, 0.3f}, 0.5f);
  // B = 8 pi^2 U, so this is U = 0.01 and the sigma below is 0.0001; the report has to print them
  // as 0.01000(10).
  fe->Biso = 0.78956835f;
  fe->Biso_Sigma = 0.0078956835f;
  fe->X_Sigma = {0.0002f, 0.0f, 0.0f};
  auto* o = set(1, "O1", "O", {0.0f, 0.0f, 0.0f}, 1.0f);  // at a centre: m = 2
  o->Thermal_Type = "aniso";
  o->Aniso_Kind = "u_ij";
  // The fifth component is U13. It is not zero, so that the cos beta term of U_eq counts in the
  // test below.
  o->Aniso = {0.010f, 0.020f, 0.030f, 0.0f, 0.002f, 0.0f};
  auto* c = set(2, "C 2", "C", {0.3f, 0.3f, 0.3f}, 1.0f);  // a label with a blank
  c->Thermal_Type = "aniso";
  c->Aniso_Kind = "beta";
  c->Aniso = QZTV_Cell_Metrics::U_To_Beta({0.01f, 0.01f, 0.01f, 0.0f, 0.0f, 0.0f}, s.cell);
  auto* n = set(3, "N1", "N", {0.4f, 0.1f, 0.2f}, 1.0f);
  n->Thermal_Type = "none";
  return s;
}

// Looks at one fixed path, so a parser installed elsewhere counts as absent and its test is
// skipped.
bool Gemmi_Available() { return std::filesystem::exists("/usr/bin/gemmi"); }

}  // namespace

// The file is first filled with 5000 characters, and each pass writes over the one before. The
// count of exactly 18 lines thus also shows that nothing of the old content is left behind the
// block.
TEST(CIF_Writer, ProfileBlock) {
  const std::string file = test_scratch::Path("profile.cif");
  formats_test::Write_File("profile.cif", std::string(5000, 'x'));
  // The number is set right-justified in three places, so 7 has two more blanks before it than
  // 123, while 1234 widens the field instead of being cut. Zero means no number and gives a
  // question mark.
  for (const auto& [number, line] : {std::pair<int, std::string>{0, "_pd_block_id      ?"},
                                     {7, "_pd_block_id" + std::string(9, ' ') + "7"},
                                     {123, "_pd_block_id       123"},
                                     {1234, "_pd_block_id       1234"}}) {
    Write_CIF_Profile_Block(file, number);
    const auto l = Read_Lines(file);
    ASSERT_EQ(l.size(), 18u);
    EXPECT_EQ(l[0], "data_profile");
    EXPECT_EQ(l[1], " ");
    EXPECT_EQ(l[2], line);
    EXPECT_EQ(l[6], "_pd_proc_2theta_corrected             # one of ");
    EXPECT_EQ(l[12], "?     ?     ?     ?     ?     ?     ?");
    EXPECT_EQ(l[17], "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ");
    EXPECT_EQ(l[14].size(), 78u);
  }
  // A file open on another unit is written through that unit; unit 61 held by another file
  // stays connected to it.
  ASSERT_EQ(platform::Open_Unit(12, file, {platform::File_Status::Replace}), 0);
  // Unit 61 is tied to a different file before the writer runs, so a writer that took this unit
  // for itself would break the connection checked below.
  ASSERT_EQ(platform::Open_Unit(61, test_scratch::Path("other.txt"), {platform::File_Status::Replace}), 0);
  // This call finds the file open on unit 12 and leaves that unit closed. The next call finds the
  // file on no unit and has to open it itself, again without touching unit 61.
  Write_CIF_Profile_Block(file, 1);
  EXPECT_FALSE(platform::Unit_Connected(12));
  EXPECT_TRUE(platform::Unit_Connected(61));
  Write_CIF_Profile_Block(file, 1);
  EXPECT_TRUE(platform::Unit_Connected(61));
  platform::Close_Unit(61);
  EXPECT_EQ(Read_Lines(file).size(), 18u);
  // The folder does not exist, so the open fails; the failure is reported through the module's
  // error state, with the full path in the message, and not by an exception.
  Write_CIF_Profile_Block(test_scratch::Path("no_dir/x.cif"), 1);
  EXPECT_TRUE(Structure_Files_Error);
  EXPECT_EQ(Structure_Files_Error_Message, "Error opening the file: " + test_scratch::Path("no_dir/x.cif"));
}

TEST(CIF_Writer, StructuralDataOnly) {
  const Structure in = Monoclinic();
  const std::string file = test_scratch::Path("short.cif");
  // Kind 2 writes the structure without the form around it. The block name loses its leading
  // blanks and its inner blank becomes an underscore, since a CIF data heading ends at the first
  // blank.
  Write_CIF_Report(file, 2, "  my block", in.cell, in.spg, in.atoms);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  const auto l = Read_Lines(file);
  ASSERT_GE(l.size(), 40u);
  EXPECT_EQ(l[0], std::string(66, '#'));
  EXPECT_EQ(l[1], "###    CIF file from Tesvora, contains only structural data    ###");
  EXPECT_EQ(l[4], "data_my_block");
  EXPECT_EQ(l[9], "# 6. CRYSTAL DATA");
  EXPECT_EQ(l[11], "_symmetry_cell_setting               ?");
  EXPECT_EQ(l[12], "_symmetry_space_group_name_H-M       'P 21/c'");
  // Only the keyword and the opening quote are compared; the Hall symbol itself is left open.
  EXPECT_EQ(l[13].substr(0, 38), "_symmetry_space_group_name_Hall      '");
  EXPECT_EQ(l[16], "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'");
  EXPECT_EQ(l[17], "'x,y,z'");
  EXPECT_EQ(l[21], " ");
  EXPECT_EQ(l[22], "_cell_length_a                       5.43070(20)");
  EXPECT_EQ(l[26], "_cell_angle_beta                     100.000(20)");
  EXPECT_EQ(l[28], "_cell_volume" + std::string(19, ' ') + platform::Format("(f14.4)", in.cell.Cell_Volume));
  // Takes the first line that starts with the label between blanks. An anisotropic atom appears
  // again in the tensor loop further down, so the first match is its coordinate row. The label is
  // passed as printed, quotes included.
  const auto row = [&](const std::string& label) {
    return *std::find_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(" " + label + " ", 0) == 0; });
  };
  // Each site's own occupancy: Fe1 is half occupied, not a reference for the others.
  EXPECT_EQ(row("Fe1"), " Fe1  0.10000(20)   0.20000   0.30000  0.01000(10)   0.50000 Uiso Fe3+");
  // U_eq of O1 is a third of the trace of the Cartesian tensor:
  // ((U11 + U33 + 2 U13 cos beta) / sin^2 beta + U22) / 3.
  const auto o1 = formats_test::Lines_Of(row("O1"));
  // Splitting at blanks gives eight words: label, x, y, z, U, occupancy, thermal type and
  // scattering symbol. This works for O1 because its label has no blank and its numbers carry no
  // separate sigma.
  std::istringstream words(row("O1"));
  std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
  ASSERT_EQ(w.size(), 8u);
  const double b = 100.0 * std::numbers::pi / 180.0;
  // With beta = 100 degrees this is (0.0393054 / 0.969846 + 0.020) / 3 = 0.02018. The plain mean
  // of the three diagonal terms, 0.02, would miss it by more than the tolerance.
  const double ueq = ((0.010 + 0.030 + 2.0 * 0.002 * std::cos(b)) / (std::sin(b) * std::sin(b)) + 0.020) / 3.0;
  EXPECT_NEAR(std::stod(w[4]), ueq, 1e-5);
  // The stored 0.5 is divided by m / 4 = 2 / 4 on the way out, so the full site prints as 1.
  EXPECT_NEAR(std::stod(w[5]), 1.0, 1e-6);
  EXPECT_EQ(w[6], "Uani");
  EXPECT_EQ(row("'C 2'").substr(0, 6), " 'C 2'");
  // An atom of no known thermal type gets a question mark for its U and a dot for its type.
  EXPECT_NE(row("N1").find("  ? "), std::string::npos) << row("N1");
  EXPECT_NE(row("N1").find(" . N"), std::string::npos) << row("N1");
  // The tensor loop closes the file, and C 2 is the last anisotropic atom in the list.
  EXPECT_EQ(l.back().substr(0, 7), " 'C 2' ");
  // One loop each for the symmetry operators, the atom sites and the anisotropic tensors.
  EXPECT_EQ(std::count(l.begin(), l.end(), "loop_"), 3);

  // Read back: cell, group and atoms within the printed precision.
  File_Lines_Type lines;
  Structure out;
  Read_Structure_File(file, out.cell, out.spg, out.atoms, "CIF", std::nullopt, nullptr, &lines);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_NEAR(out.cell.Cell_Lengths[0], 5.4307f, 1e-4);
  EXPECT_NEAR(out.cell.Cell_Angles[1], 100.0f, 1e-2);
  EXPECT_EQ(out.spg.Number, 14);
  ASSERT_EQ(out.atoms.N_Atoms, 4);
  EXPECT_NEAR(Find_Atom(out.atoms, "Fe1")->Occ, in.atoms.Atom[0].Occ, 1e-5);
  EXPECT_NEAR(Find_Atom(out.atoms, "Fe1")->Biso, 0.7895683, 1e-5);
  // The quotes belong to the file and not to the label, so the atom is found under its bare name.
  const auto* c = Find_Atom(out.atoms, "C 2");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Thermal_Type, "aniso");
  // The input tensor was given as beta, and the values are compared with it directly, so the
  // reader has to return beta in the same order of components.
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(c->Aniso[std::size_t(k)], in.atoms.Atom[2].Aniso[std::size_t(k)], 2e-5);
}

TEST(CIF_Writer, ReportKinds) {
  const Structure in = Monoclinic();
  const std::string file = test_scratch::Path("form.cif");
  // The flags tell which sections a kind must have; each is checked for presence and for absence,
  // so a section that slips into the wrong kind fails as well.
  struct Case {
    int kind;
    std::string first;
    bool heading;
    bool geometry;
    bool powder;
    bool single;
  };
  const Case cases[] = {
      {0, std::string(78, '#'), true, true, false, true},
      {1, "data_global", true, true, true, false},
      {-1, "data_global", false, true, false, false},
      {3, std::string(66, '#'), false, false, false, false},
  };
  for (const Case& c : cases) {
    // An empty block name gives the heading data_? in every kind of this table.
    Write_CIF_Report(file, c.kind, "", in.cell, in.spg, in.atoms);
    const auto l = Read_Lines(file);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], c.first) << c.kind;
    auto has = [&](const std::string& text) { return std::find(l.begin(), l.end(), text) != l.end(); };
    EXPECT_EQ(has("# 6. CRYSTAL DATA") || has("# 6. POWDER SPECIMEN AND CRYSTAL DATA"), c.heading) << c.kind;
    EXPECT_EQ(has("# 10. MOLECULAR GEOMETRY"), c.geometry) << c.kind;
    EXPECT_EQ(has("_pd_prep_pressure                 ?"), c.powder) << c.kind;
    EXPECT_EQ(has("_exptl_crystal_F_000                 ?"), c.single) << c.kind;
    EXPECT_TRUE(has("data_?")) << c.kind;
    // The global block comes with the kinds up to 1, the negative one included; kind 3 goes
    // straight to the structure.
    EXPECT_EQ(has("data_global"), c.kind <= 1) << c.kind;
    if (c.geometry) {
      EXPECT_EQ(l.back(), "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ") << c.kind;
    }
  }
  Write_CIF_Report(file, 0, "x", in.cell, in.spg, in.atoms);
  const auto l = Read_Lines(file);
  auto at = [&](const std::string& text) { return std::find(l.begin(), l.end(), text) - l.begin(); };
  // The remark is too long for one line and goes on in the next, which holds only blanks and the
  // rest of the remark; hence the index one past the match.
  EXPECT_EQ(l[std::size_t(at("_chemical_compound_source         ?       # for minerals and ") + 1)],
            std::string(42, ' ') + "# natural products");
  EXPECT_NE(std::find(l.begin(), l.end(), "_diffrn_reflns_theta_full            ?   # Not in version 2.0.1"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "_reflns_number_gt                    ?  # Not in version 2.0.1"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "#" + std::string(78, '=')), l.end());

  // The whole form is CIF: our reader takes its structure block back.
  Structure out;
  // The kind is given here in small letters and in capitals in the test above; the reader takes
  // both. The form opens with a global block, which the reader has to pass to reach the atoms.
  Read_Structure_File(file, out.cell, out.spg, out.atoms, "cif");
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  EXPECT_EQ(out.atoms.N_Atoms, 4);
}

// Every file the writers make is read by a standard CIF parser (when one is installed).
TEST(CIF_Writer, StandardParserReadsEveryKind) {
  if (!Gemmi_Available()) GTEST_SKIP() << "no standard CIF parser installed";
  const Structure in = Monoclinic();
  for (int kind : {-1, 0, 1, 2}) {
    // Adding 1 keeps the minus sign out of the file name: kind -1 goes to k0.cif and kind 2 to
    // k3.cif.
    const std::string file = test_scratch::Path("k" + std::to_string(kind + 1) + ".cif");
    Write_CIF_Report(file, kind, "block one", in.cell, in.spg, in.atoms);
    // The parser's exit status is the whole verdict: 0 means the file was accepted.
    EXPECT_EQ(platform::Run_Program({"gemmi", "validate", "-q", file}), 0) << kind;
  }
  const std::string profile = test_scratch::Path("profile.cif");
  Write_CIF_Profile_Block(profile, 3);
  EXPECT_EQ(platform::Run_Program({"gemmi", "validate", "-q", profile}), 0);
}

}  // namespace cif_writer_test

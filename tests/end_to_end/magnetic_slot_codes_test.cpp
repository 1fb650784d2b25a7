// Codes on the magnetic slots that a helix or a conical spiral does not use.  The cycles shift
// every coded slot, but the structure factor of these descriptions takes nothing from value 3
// of a helix's line of Phi and Theta, from values 3 to 7 of a cone's, nor from the axis angles
// of a cone's later atoms (the axis is its first atom's): such a code used to end the run at
// its first solution with a singular matrix on a parameter "no calculated value depends on".
// It is refused where it stands, with the atom, the value, the file and the line, and the file
// is left as it was; so is value 6 of the moment line of a crystal-and-magnetic helix (Jbt -10).  The one use of a later atom's axis that is sound, moving with the first
// atom's own parameter, refines: a pattern calculated from a cone is refined back from away,
// and the end is the minimum of chi2 along every refined parameter.
#include "platform/format.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace magnetic_slot_codes_test {

namespace {

namespace fs = std::filesystem;
using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Expect_Ends_At_Minimum_On;
using end_to_end::Has_Line;
using end_to_end::Line_Of;
using end_to_end::Write_Calculated_Pattern;

using Edits = std::vector<std::pair<std::string, std::string>>;

const std::string Fixtures = std::string(EXAMPLES_DIR) + "/../engine/run/tests/testdata/derivatives/";

// A fixture of the derivative checks (or, with a path, any file) with the edits, each found once.
std::string Edited(const std::string& fixture, const Edits& edits) {
  std::string text = File_Text(fixture.find('/') == std::string::npos ? Fixtures + fixture : fixture);
  for (const auto& [from, to] : edits) {
    EXPECT_NE(text.find(from), std::string::npos) << fixture << ": " << from;
    text = end_to_end::Replaced(text, from, to);
  }
  return text;
}

// The codes of the first and of the second atom's line of Phi and Theta in the two fixtures.
const char* const Helix_First_Codes = "     41.00    51.00     0.00    0.00    0.00    0.00   61.00";
const char* const Cone_First_Codes = "     41.00    51.00     0.00    0.00    0.00    0.00    0.00";
const char* const Second_Codes = "      0.00     0.00     0.00    0.00    0.00    0.00    0.00\n!------->";

TEST(MagneticSlotCodes, ACodeWhereNothingDependsOnItIsRefusedAtItsLine) {
  fs::copy_file(Fixtures + "magnetic.dat", test_scratch::Path("magnetic.dat"));
  const std::string one_more_helix = "      8    !Number", one_more_cone = "      9    !Number";
  const struct {
    const char* name;
    const char* fixture;
    Edits edits;
    const char* atom;  // whose code line is named
    std::vector<std::string> report;
  } cases[] = {
      {"helix_value3",
       "mag_helix.pcr",
       {{"      7    !Number", one_more_helix},
        {Helix_First_Codes, "     41.00    51.00    71.00    0.00    0.00    0.00   61.00"}},
       "Fe1",
       {" => Atom Fe1 of phase 1: value 3 of the line of Phi and Theta has a refinement code, but a helix does not use it",
        " => Give it the code 0: nothing depends on it"}},
      {"cone_value3",
       "mag_conical.pcr",
       {{"      8    !Number", one_more_cone}, {Cone_First_Codes, "     41.00    51.00    91.00    0.00    0.00    0.00    0.00"}},
       "Fe1",
       {" => Atom Fe1 of phase 1: value 3 of the line of Phi and Theta has a refinement code, but a conical spiral does "
        "not use it",
        " => Give values 3 to 7 of that line the code 0; the spiral's phase is the Phase on the atom line"}},
      // Where the other descriptions keep their magnetic phase.
      {"cone_value7",
       "mag_conical.pcr",
       {{"      8    !Number", one_more_cone}, {Cone_First_Codes, "     41.00    51.00     0.00    0.00    0.00    0.00   91.00"}},
       "Fe1",
       {" => Atom Fe1 of phase 1: value 7 of the line of Phi and Theta has a refinement code, but a conical spiral does "
        "not use it",
        " => Give values 3 to 7 of that line the code 0; the spiral's phase is the Phase on the atom line"}},
      {"cone_later_theta",
       "mag_conical.pcr",
       {{"      8    !Number", one_more_cone}, {Second_Codes, "      0.00    91.00     0.00    0.00    0.00    0.00    0.00\n!------->"}},
       "Fe2",
       {" => Atom Fe2 of phase 1: Theta of the cone axis has a refinement code, but the cone axis is the first atom's, Fe1",
        " => Refine the axis on atom Fe1; give this one the code 0, or the code of the first atom to keep the two alike"}},
      // The moment line of a crystal-and-magnetic helix.
      {"helix_jbt_minus10_value6",
       TESTDATA_DIR "/helix_crystal_magnetic.pcr",
       {{"      6    !Number", "      7    !Number"},
        {"    11.00     21.00     31.00     41.00     51.00     0.00     61.00",
         "    11.00     21.00     31.00     41.00     51.00    71.00     61.00"}},
       "Fe1",
       {" => Atom Fe1 of phase 1: value 6 of the moment line has a refinement code, but a helix does not use it",
        " => Give it the code 0: nothing depends on it"}},
      // Automatic numbering gives a bare multiplier a number of its own.
      {"cone_later_phi_aut",
       "mag_conical.pcr",
       {{"   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
         "   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1"},
        {Second_Codes, "      1.00     0.00     0.00    0.00    0.00    0.00    0.00\n!------->"}},
       "Fe2",
       {" => Atom Fe2 of phase 1: Phi of the cone axis has a refinement code, but the cone axis is the first atom's, Fe1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pcr = Edited(c.fixture, c.edits);
    Write_File(test_scratch::Path(std::string(c.name) + ".pcr"), pcr);
    const auto run = Run_Console(test_scratch::Dir(), {c.name, "magnetic.dat"});
    EXPECT_EQ(run.status, 1) << run.text;
    std::vector<std::string> lines = c.report;
    // The atom's code line of Phi and Theta, or of its moment: the fourth of its lines.
    lines.push_back(platform::Format("(A,I6,A)", " => Please check your input file at line: ",
                                     Line_Of(pcr, std::string(c.atom) + "    MFE3 ") + 3, " !"));
    lines.push_back(" => Control file: " + fs::canonical(test_scratch::Path(std::string(c.name) + ".pcr")).string());
    for (const std::string& line : lines) EXPECT_TRUE(Has_Line(run.output, line)) << line << "\n" << run.text;
    EXPECT_EQ(run.text.find("Singular"), std::string::npos) << run.text;
    EXPECT_EQ(File_Text(test_scratch::Path(std::string(c.name) + ".pcr")), pcr);
  }
  // The fixture of the crystal-and-magnetic helix as it stands runs.
  fs::copy_file(TESTDATA_DIR "/helix_crystal_magnetic.pcr", test_scratch::Path("helix_jbt_minus10.pcr"));
  const auto run = Run_Console(test_scratch::Dir(), {"helix_jbt_minus10", "magnetic.dat"});
  EXPECT_EQ(run.status, 0) << run.text;
}

TEST(MagneticSlotCodes, AConeAxisMovedWithTheFirstAtomsEndsAtItsMinimum) {
  const std::pair<std::string, std::string> plot = {"   0   0   1   0   1   0   0   0   0   0   0",
                                                    "   0   0   1   0   0   0   0   0   0   3   0"};
  // Both atoms hold the axis (30, 60); the second one's is not read.
  const std::pair<std::string, std::string> axis = {"     0.000   0.000   0.000   0.000   0.000   0.000  0.00000",
                                                    "    30.000  60.000   0.000   0.000   0.000   0.000  0.00000"};
  // Magnetic peaks well above the background of 150 counts.
  const std::pair<std::string, std::string> scale = {" 30.00000       0.30000", "3000.0000       0.30000"};
  // The calculation: the cone as it stands, nothing refined.
  Write_File(test_scratch::Path("cone_calc.pcr"),
             Edited("mag_conical.pcr", {{"   1   5   1   0   0", "   3   5   1   0   0"}, plot, axis, scale,
                                        {"      8    !Number", "      0    !Number"}}));
  const auto calc = Run_Console(test_scratch::Dir(), {"cone_calc"});
  ASSERT_EQ(calc.status, 0) << calc.text;
  const std::string dir = test_scratch::Path("cone_fixture");
  fs::create_directories(dir);
  simulated::Scan scan;
  scan.first = 10.0;
  scan.step = 0.15;
  scan.last = 60.0;
  Write_Calculated_Pattern("cone_calc", scan, 334, dir + "/cone_axis.dat");
  // The fit from away: both moments and half-angles, the first atom's phase and the axis, which
  // the second atom's angles follow by the first one's numbers; the scale held (it goes with
  // the square of the moments); the control file rewritten (Pcr 1).
  Write_File(dir + "/cone_axis.pcr",
             Edited("mag_conical.pcr",
                    {{plot.first, "   0   0   1   0   1   0   0   0   0   3   0"},
                     scale,
                     axis,
                     {"      8    !Number", "      7    !Number"},
                     {"  5  0.10  1.00", " 30  0.10  1.00"},
                     {"2.50000 40.0000 0.10000", "2.30000 36.0000 0.13000"},
                     {"2.00000 25.0000 0.35000", "2.20000 28.0000 0.35000"},
                     {"    30.000  60.000   0.000   0.000   0.000   0.000  0.00000\n     41.00",
                      "    27.000  57.000   0.000   0.000   0.000   0.000  0.00000\n     41.00"},
                     {"    30.000  60.000   0.000   0.000   0.000   0.000  0.00000\n      0.00     0.00",
                      "    27.000  57.000   0.000   0.000   0.000   0.000  0.00000\n     41.00    51.00"},
                     {"     81.00000     0.000", "      0.00000     0.000"}}));

  Expect_Ends_At_Minimum_On(dir, "cone_axis",
                            {{"Rmom_Fe1_ph1", 2.5}, {"RPhi_Fe1_ph1", 40.0}, {"Mphas_Fe1_ph1", 0.1}, {"PhCon_Fe1_ph1", 30.0},
                             {"ThCon_Fe1_ph1", 60.0}, {"Rmom_Fe2_ph1", 2.0}, {"RPhi_Fe2_ph1", 25.0}});
  // The second atom's angles moved with the first one's: the two lines of Phi and Theta of the
  // rewritten file are alike.
  const auto lines = File_Lines(dir + "/cone_axis.pcr");
  std::vector<std::string> axis_lines;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i)
    if (end_to_end::Starts(lines[i], "Fe")) axis_lines.push_back(lines[i + 2]);
  ASSERT_EQ(axis_lines.size(), 2u);
  EXPECT_EQ(axis_lines[0], axis_lines[1]);
  EXPECT_EQ(end_to_end::Words(axis_lines[0]).at(0), "30.000") << axis_lines[0];
}

}  // namespace

}  // namespace magnetic_slot_codes_test

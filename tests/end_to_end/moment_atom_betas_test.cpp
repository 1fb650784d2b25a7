// The betas of a moment atom (Jbt 1) take no code, and are used as they are given: a pattern
// calculated with them is refined back, from another moment and Biso, to the moment and Biso it
// was calculated with, and the end is the minimum of chi2 along every refined parameter.  With
// the betas dropped from the fit, the same run ends elsewhere, so they do enter.  The betas of a
// crystal-and-magnetic atom (N_type 3) are refined, through the nuclear and the magnetic
// scattering both: refined with its moment, they end at the minimum on the values calculated.
// (A noise-free pattern ends on its values whatever the derivatives; the derivative check of
// the magnetic families holds their magnetic share.)
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace moment_atom_betas_test {

namespace {

namespace fs = std::filesystem;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Expect_Ends_At_Minimum_On;
using end_to_end::Write_Calculated_Pattern;

const char* const Betas_Given = "     0.000   0.000   0.000   0.010   0.020   0.015  0.00000";
const char* const No_Betas = "     0.000   0.000   0.000   0.000   0.000   0.000  0.00000";

using Edits = std::vector<std::pair<std::string, std::string>>;

// A control file with the edits, each found once.
std::string Edited(std::string text, const Edits& edits) {
  for (const auto& [from, to] : edits) {
    EXPECT_NE(text.find(from), std::string::npos) << from;
    text = end_to_end::Replaced(text, from, to);
  }
  return text;
}

// The magnetic-only fixture with the edits.
std::string Edited_Fixture(const Edits& edits) {
  return Edited(File_Text(std::string(TESTDATA_DIR) + "/magnetic_only.pcr"), edits);
}

// The fit: Biso, Ry and Rz refined (automatic numbering) from away, scale held, 30 cycles.
std::string Fit_File(const char* betas) {
  return Edited_Fixture(
      {{"   3   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
        "   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1"},
       {"  1  0.10  1.00", " 30  0.10  1.00"},
       {" 30.00000       0.10000", "300.00000       0.10000"},
       {"0.30000 1.00000 0.00000 2.00000 1.00000\n                  0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00",
        "0.80000 1.00000 0.00000 1.70000 1.30000\n                  0.00     0.00     0.00     1.00     0.00     0.00     1.00     1.00"},
       {No_Betas, betas}});
}

TEST(MomentAtomBetas, ARefinementWithTheBetasGivenEndsAtItsMinimum) {
  // The pattern: the program's own calculation with the betas, in whole counts.
  const std::string dir = test_scratch::Path("betas_fixture");
  fs::create_directories(dir);
  Write_File(test_scratch::Path("calc.pcr"),
             Edited_Fixture({{" 30.00000       0.10000", "300.00000       0.10000"}, {No_Betas, Betas_Given}}));
  const auto calc = Run_Console(test_scratch::Dir(), {"calc"});
  ASSERT_EQ(calc.status, 0) << calc.text;
  simulated::Scan scan;
  scan.first = 10.0;
  scan.step = 0.05;
  scan.last = 120.0;
  Write_Calculated_Pattern("calc", scan, 2201, dir + "/betas.dat");
  Write_File(dir + "/betas.pcr", Fit_File(Betas_Given));
  Expect_Ends_At_Minimum_On(dir, "betas", {{"Biso_Fe_ph1", 0.3}, {"Ry_Fe_ph1", 2.0}, {"Rz_Fe_ph1", 1.0}});

  // Without the betas the fit cannot reach that pattern: Biso stands in for them.
  Write_File(dir + "/betas.pcr", Fit_File(No_Betas));
  const auto without = Run_Console(dir, {"betas", "betas.dat"});
  ASSERT_EQ(without.status, 0) << without.text;
  auto values = end_to_end::Final_Values(dir + "/betas.out");
  EXPECT_GT(std::abs(values["Biso_Fe_ph1"].first - 0.3), 0.1) << values["Biso_Fe_ph1"].first;
}

TEST(MomentAtomBetas, TheBetasOfACrystalAndMagneticAtomRefineToTheirMinimum) {
  const std::string source =
      File_Text(std::string(EXAMPLES_DIR) + "/../engine/run/tests/testdata/derivatives/magnetic_k0_betas.pcr");
  const auto edited = [&](const Edits& edits) { return Edited(source, edits); };
  const std::pair<std::string, std::string> plot = {"   0   0   1   0   1   0   0   0   0   0   0",
                                                    "   0   0   1   0   0   0   0   0   0   3   0"};
  // The calculation: the fixture as it stands (Fe betas 0.004 0.003 0.005), nothing refined.
  Write_File(test_scratch::Path("k0calc.pcr"),
             edited({{"   1   5   1   0   0   0   1   0", "   3   5   1   0   0   0   1   0"}, plot,
                     {"      19    !Number", "       0    !Number"}}));
  const auto calc = Run_Console(test_scratch::Dir(), {"k0calc"});
  ASSERT_EQ(calc.status, 0) << calc.text;
  const std::string dir = test_scratch::Path("k0_fixture");
  fs::create_directories(dir);
  simulated::Scan scan;
  scan.first = 10.0;
  scan.step = 0.15;
  scan.last = 60.0;
  Write_Calculated_Pattern("k0calc", scan, 334, dir + "/k0betas.dat");
  // The fit: the betas, the scale and the moment from away (automatic numbering), the rest held.
  Write_File(dir + "/k0betas.pcr",
             edited({{"   1   5   1   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0",
                      "   1   5   1   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0   1"},
                     plot,
                     {"      19    !Number", "       0    !Number"},
                     {"  5  0.10  1.00", " 30  0.10  1.00"},
                     {"                   11.00     21.00     31.00     41.00     51.00",
                      "                    0.00      0.00      0.00      0.00      0.00"},
                     {"   2.00000   1.00000  -1.50000   0.00000   0.00000   0.00000   0.10000 <-MagPar\n"
                      "    61.00     71.00     81.00      0.00      0.00      0.00     91.00",
                      "   1.80000   1.20000  -1.30000   0.00000   0.00000   0.00000   0.10000 <-MagPar\n"
                      "     1.00      1.00      1.00      0.00      0.00      0.00      0.00"},
                     {"   0.00400   0.00300   0.00500   0.00000   0.00000   0.00000 <-Betas\n   171.00    181.00    191.00",
                      "   0.00200   0.00200   0.00200   0.00000   0.00000   0.00000 <-Betas\n     1.00      1.00      1.00"},
                     {"                  101.00      0.00", "                    0.00      0.00"},
                     {"   111.00     0.000", "     1.00     0.000"},
                     {"  121.00000  131.00000  141.00000", "    0.00000    0.00000    0.00000"},
                     {"   151.00   161.00", "     0.00     0.00"}}));

  Expect_Ends_At_Minimum_On(dir, "k0betas",
                            {{"bet11_Fe1_ph1", 0.004}, {"bet22_Fe1_ph1", 0.003}, {"bet33_Fe1_ph1", 0.005},
                             {"Scale_ph1_pat1", 1.0}, {"Rx_Fe1_ph1", 2.0}, {"Ry_Fe1_ph1", 1.0}, {"Rz_Fe1_ph1", -1.5}});
}

}  // namespace

}  // namespace moment_atom_betas_test

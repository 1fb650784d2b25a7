// The betas of a moment atom (Jbt 1) take no code, and are used as they are given: a pattern
// calculated with them is refined back, from another moment and Biso, to the moment and Biso it
// was calculated with, and the end is the minimum of chi2 along every refined parameter.  With
// the betas dropped from the fit, the same run ends elsewhere, so they do enter.
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

const char* const Betas_Given = "     0.000   0.000   0.000   0.010   0.020   0.015  0.00000";
const char* const No_Betas = "     0.000   0.000   0.000   0.000   0.000   0.000  0.00000";

// The magnetic-only fixture with the edits, each found once.
std::string Edited_Fixture(const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text = File_Text(std::string(TESTDATA_DIR) + "/magnetic_only.pcr");
  for (const auto& [from, to] : edits) {
    EXPECT_NE(text.find(from), std::string::npos) << from;
    text = end_to_end::Replaced(text, from, to);
  }
  return text;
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
  const std::vector<double> ycal = end_to_end::Plot_Calculated_Column("calc");
  simulated::Scan scan;
  scan.first = 10.0;
  scan.step = 0.05;
  scan.last = 120.0;
  ASSERT_EQ(ycal.size(), 2201u);
  std::vector<long> counts;
  for (double y : ycal) counts.push_back(std::lround(y));
  Write_File(dir + "/betas.dat", simulated::Data_File(scan, counts));
  Write_File(dir + "/betas.pcr", Fit_File(Betas_Given));

  const auto o = minimum_check::Check_Job({dir, "betas", "betas.dat"});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  EXPECT_GT(o.converged_at, 0) << o.cycles_end;
  EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << minimum_check::Describe(o);
  EXPECT_TRUE(o.unmoved.empty()) << minimum_check::Describe(o);
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "");
  EXPECT_EQ(o.names, (std::vector<std::string>{"Biso_Fe_ph1", "Ry_Fe_ph1", "Rz_Fe_ph1"}));

  // The values it ends on: those of the calculation, within a tenth of their deviations (the
  // counts are rounded to whole numbers).
  const auto run = Run_Console(dir, {"betas", "betas.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  auto values = end_to_end::Final_Values(dir + "/betas.out");
  const std::pair<const char*, double> truth[] = {{"Biso_Fe_ph1", 0.3}, {"Ry_Fe_ph1", 2.0}, {"Rz_Fe_ph1", 1.0}};
  for (const auto& [name, value] : truth) {
    ASSERT_EQ(values.count(name), 1u) << name;
    EXPECT_NEAR(values[name].first, value, 0.1 * values[name].second) << name;
  }

  // Without the betas the fit cannot reach that pattern: Biso stands in for them.
  Write_File(dir + "/betas.pcr", Fit_File(No_Betas));
  const auto without = Run_Console(dir, {"betas", "betas.dat"});
  ASSERT_EQ(without.status, 0) << without.text;
  values = end_to_end::Final_Values(dir + "/betas.out");
  EXPECT_GT(std::abs(values["Biso_Fe_ph1"].first - 0.3), 0.1) << values["Biso_Fe_ph1"].first;
}

}  // namespace

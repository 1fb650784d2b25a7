// Refined slots that two blocks of the cycle listing reach move once a cycle: the displacement
// waves of a modulated phase beside an atom with form-factor lines (whose slots from 13 on the
// form-factor block shifts), and the betas of a crystal-and-magnetic phase of basis functions
// (whose moment slots run to 15 there).  Each fixture is refined from a start away from the
// values its pattern was calculated with (by the program, counts rounded): the value each cycle
// lists is the one before it plus the shift it lists, and the refinement ends at a minimum of
// its chi2.  Shifted twice, the listed shift was half the value's change (the value listed the
// one between the two shifts), and the modulated run stopped at a higher chi2.
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace slots_shifted_once_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Replaced;

struct Fixture {
  const char* job;
  // The values the pattern is calculated with, as edits of the control file.
  std::vector<std::pair<std::string, std::string>> truth;
  // The refined slot followed through the cycle listing: the heading its lines follow, the
  // label of its line (six characters), the first column of its value (from 0) and the width of a number; its
  // shift is the next number.
  const char* heading;
  const char* label;
  std::size_t column, width;
};

// Every number of refined-parameter codes of the control file set to 0, one cycle.
std::string Calculation_Only(std::string pcr) {
  pcr = std::regex_replace(pcr, std::regex("\n +[0-9]+    !Number of refined parameters"),
                           "\n       0    !Number of refined parameters");
  pcr = Replaced(pcr, "\n 20  0.10", "\n  1  0.10");
  // Codes are the numbers with two decimals ending in .00 on the lines after value lines: every
  // code of these fixtures is a multiple of ten plus one.
  return std::regex_replace(pcr, std::regex(" ([1-9][0-9]*)1\\.00(000)?"), "  0.00$2");
}

// The data file of the pattern the job's control file calculates: the calculated column of its
// plot file rounded to counts, in the layout of the control file's scan.
void Write_Calculated_Data(const std::string& dir, const Fixture& f) {
  std::string pcr = File_Text(std::string(TESTDATA_DIR) + "/" + f.job + ".pcr");
  for (const auto& [from, to] : f.truth) {
    ASSERT_NE(pcr.find(from), std::string::npos) << from;
    pcr = Replaced(pcr, from, to);
  }
  const std::string truth = std::string(f.job) + "_truth";
  Write_File(test_scratch::Path(truth + ".pcr"), Calculation_Only(pcr));
  std::string counts = "! calculated\n! First 2theta, step, last 2theta (degrees), then the counts\n  10.000    0.150   60.000\n";
  // The scan the pattern is calculated over, with counts that do not enter it.
  std::string flat = counts;
  for (int k = 0; k < 334; ++k) flat += "     150" + std::string(k % 10 == 9 ? "\n" : "");
  Write_File(test_scratch::Path("flat.dat"), flat + "\n");
  const auto run = Run_Console(test_scratch::Dir(), {truth, "flat.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const std::vector<double> ycal = end_to_end::Plot_Calculated_Column(truth);
  ASSERT_EQ(ycal.size(), 334u) << run.text;
  for (std::size_t k = 0; k < ycal.size(); ++k) {
    char number[16];
    std::snprintf(number, sizeof number, "%8ld", std::lround(ycal[k]));
    counts += number;
    if (k % 10 == 9) counts += "\n";
  }
  Write_File(dir + "/" + f.job + ".dat", counts + "\n");
  std::filesystem::copy_file(std::string(TESTDATA_DIR) + "/" + f.job + ".pcr", dir + "/" + f.job + ".pcr",
                             std::filesystem::copy_options::overwrite_existing);
}

const std::vector<Fixture> Fixtures = {
    // Mn1's first wave, real Dx: 0.03 from 0.05.
    {"modulated_form_factor",
     {{"   1.20000   2.00000", "   1.50000   2.00000"},
      {"   0.03000   0.05000   0.02000", "   0.05000   0.03000   0.02000"},
      {"   0.02000   0.02000   0.06000", "   0.04000   0.02000   0.06000"},
      {" 25.00000       0.30000", " 30.00000       0.30000"}},
     " Atom      Dx     dDx    sDx", "Mn1   ", 9, 8},
    // Fe1's beta11: 0.002 from 0.004.
    {"basis_betas",
     {{"   1.20000   0.80000", "   1.50000   0.80000"},
      {"   0.00200   0.00500   0.00200", "   0.00400   0.00300   0.00200"},
      {" 25.00000       0.30000", " 30.00000       0.30000"}},
     " Atom         B11      DB11", "Fe1   ", 7, 10},
};

TEST(SlotsShiftedOnce, ListedShiftsAddUpAndTheRefinementEndsAtItsMinimum) {
  for (const Fixture& f : Fixtures) {
    SCOPED_TRACE(f.job);
    const std::string dir = test_scratch::Path(std::string(f.job) + "_made");
    std::filesystem::create_directories(dir);
    Write_Calculated_Data(dir, f);
    if (HasFatalFailure()) return;

    // The console run, its cycles' values and shifts of the followed slot.
    for (const char* ext : {".pcr", ".dat"})
      std::filesystem::copy_file(dir + "/" + f.job + ext, test_scratch::Path(std::string(f.job) + ext),
                                 std::filesystem::copy_options::overwrite_existing);
    const auto run = Run_Console(test_scratch::Dir(), {f.job, std::string(f.job) + ".dat"});
    ASSERT_EQ(run.status, 0) << run.text;
    std::vector<double> value, shift;
    const auto out = File_Lines(test_scratch::Path(std::string(f.job) + ".out"));
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
      if (out[i].rfind(f.heading, 0) != 0) continue;
      for (std::size_t j = i + 1; j < out.size() && j < i + 6; ++j)
        if (out[j].compare(0, 7, std::string(" ") + f.label) == 0) {
          value.push_back(std::stod(out[j].substr(f.column, f.width)));
          shift.push_back(std::stod(out[j].substr(f.column + f.width, f.width)));
          break;
        }
    }
    ASSERT_GE(value.size(), 3u) << run.text;
    EXPECT_GT(std::fabs(shift[0]), 0.001);
    for (std::size_t c = 1; c < value.size(); ++c)
      EXPECT_NEAR(value[c], value[c - 1] + shift[c], 2.5e-5) << "cycle " << c + 1;

    const auto o = minimum_check::Check_Job({dir, f.job, std::string(f.job) + ".dat"});
    ASSERT_TRUE(o.checked) << o.cycles_end;
    EXPECT_GT(o.converged_at, 0) << o.cycles_end;
    EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << minimum_check::Describe(o);
    EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "");
  }
}

}  // namespace

}  // namespace slots_shifted_once_test

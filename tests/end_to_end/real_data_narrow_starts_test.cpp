// Rietveld jobs built by hand from published structures for measured patterns no bundled job
// refines, started from the narrow widths of a generic instrument: Ba6Co6ClO16 by neutrons
// (Ba6Co6.xye, 2.3935 A, P -6 m 2, twelve sites from Ba6Co6.cif), LaB6 (SRM 660c) by Cu
// K-alpha 1+2 X-rays (NIST660CBI.gsas, La and B refined where the bundled lab6.pcr matches the
// profile) and LaMnO3 at 50 K by neutrons (LaMnO3_50k.gsas, the nuclear structure of the bundled
// magnetic job alone, Asy1 and Asy2 refined below 40 deg, its magnetic peaks left in the
// difference).  Pseudo-Voigt peaks (Npr 5) with the mixing slope X refined and Thompson-Cox-Hastings
// peaks (Npr 7) with X and Y refined, U V W from small values, from a variance below 0 over part
// of the pattern and from W alone.  Every start of one job and shape ends at one minimum,
// converged, and passes the minimum check.  The end is compared by its weighted residual sum:
// the printed chi2 divides it by the points under the peaks, whose count follows the windows the
// cycles last set (LaB6 by Npr 7 ends at 3.710 from W 0.0005 and at 3.729 to 3.732 from the
// others, its residual within 2 of 21045 for all).  The bands are the spread of the ends over
// the starts (the shift test stops within a tenth of a deviation), a few ten-thousandths of the sum.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace real_data_narrow_starts_test {

namespace {

struct Start {
  const char* name;
  const char* job;  // the control file in the fixtures (ba6co6_neutron, lab6_rietveld or lamno3_nuclear)
  int npr;
  double U, V, W, X, Y;
  double lowest, highest;  // the band of the weighted residual sum at the minimum
  // A start that does not reach the minimum yet, and why: reported skipped, not passed.
  const char* open = nullptr;
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

// The fixture's control file with the start's shape and widths, U V W X refined (and Y for
// Npr 7, whose peaks have no Shape1), 150 cycles.
std::string Control_File(const Start& s) {
  std::istringstream in(console_test::File_Text(std::string(TESTDATA_DIR) + "/" + s.job + ".pcr"));
  std::string text, previous;
  char widths[200];
  std::snprintf(widths, sizeof widths,
                "%11.6f%11.6f%11.6f%11.6f%11.6f   0.000000   0.000000    0\n"
                "      1.000      1.000      1.000      1.000      %s      0.000      0.000",
                s.U, s.V, s.W, s.X, s.Y, s.npr == 7 ? "1.000" : "0.000");
  const std::string npr = std::to_string(s.npr);
  for (std::string line; std::getline(in, line); previous = line) {
    if (end_to_end::Starts(previous, "!Job Npr")) line.replace(4, 4, "   " + npr);
    if (end_to_end::Starts(previous, "!Nat Dis")) line.replace(line.size() - 8, 4, "   " + npr);
    if (end_to_end::Starts(previous, "!NCY")) line.replace(0, 3, "150");
    if (end_to_end::Starts(previous, "!  Scale") && s.npr == 7) {
      std::string codes;
      std::getline(in, codes);
      line += "\n" + codes.replace(13, 10, "     0.000");
    }
    if (end_to_end::Starts(previous, "!       U")) {
      std::string codes;
      std::getline(in, codes);
      line = widths;
    }
    text += line + "\n";
  }
  return text;
}

class RealDataNarrowStart : public ::testing::TestWithParam<Start> {};

TEST_P(RealDataNarrowStart, EndsAtTheOneMinimum) {
  const Start& s = GetParam();
  if (s.open != nullptr) GTEST_SKIP() << s.open;
  const std::string dir = test_scratch::Path("narrow");
  std::filesystem::create_directories(dir);
  const std::string pcr = Control_File(s);
  console_test::Write_File(dir + "/narrow.pcr", pcr);
  minimum_check::Job_Files files{dir, "narrow", "NIST660CBI.gsas", {}, EXAMPLES_DIR};
  if (std::string(s.job) == "lamno3_nuclear") files.data = "LaMnO3_50k.gsas";
  if (std::string(s.job) == "ba6co6_neutron") {
    // Data format 10 takes six heading lines; the measured file has none.
    std::string data;
    for (int k = 0; k < 6; ++k) data += "! Ba6Co6ClO16, neutrons: 2theta, counts\n";
    console_test::Write_File(dir + "/Ba6Co6.xye", data + console_test::File_Text(std::string(TESTDATA_DIR) + "/Ba6Co6.xye"));
    files.data = "Ba6Co6.xye";
    files.data_dir = dir;
  }
  const auto o = minimum_check::Check_Job(files);
  ASSERT_TRUE(o.checked) << o.cycles_end << "\n" << pcr;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  EXPECT_GE(o.end_residual, s.lowest) << seen;
  EXPECT_LE(o.end_residual, s.highest) << seen;
  // No parameter moved alone by 0.1 or 1 esd lowers chi2 (the peaks cut at the end's widths).
  EXPECT_TRUE(o.lower.empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
}

// LaMnO3: 0.02 -0.05 0.02 has the variance below 0 from 53 to 127 deg, 0.02 -0.20 0.10 from 56
// deg to the end, 0.01 -0.02 0.005 from 33 to 119 deg; its pseudo-Voigt starts from narrow widths
// take 40 to 90 of the 150 cycles, the Thompson-Cox-Hastings ones 20 to 36.
// Ba6Co6: 0.30 -0.40 0.30 is the start the job was built with; 0.02 -0.05 0.02 has the
// variance below 0 from 53 to 127 deg, 0.05 -0.20 0.10 from 61 to 147 deg.  LaB6: 0.002
// -0.004 0.0015 below 0 from 53 to 112 deg, 0.02 -0.20 0.10 from 56 deg to the end.
// The pseudo-Voigt starts of Ba6Co6 from narrow widths (and from a slope X rising or falling)
// converged at chi2 3.05 against 1.54 (a weighted residual of 9463 against 4782): the slope first
// ran to eta -2.4 at 160 deg while the widths were narrow, then Shape1 reached its bound 1 and X
// took eta to 1.03-2.2 over the whole pattern, peaks whose Gaussian part is below 0 and a third as
// wide as at the minimum, where no parameter moved alone lowers chi2.  The mixing is now kept
// within 0..1 at the middle of the pattern.  The LaB6 ones beside them reached their minimum
// before and must still.
INSTANTIATE_TEST_SUITE_P(
    Starts, RealDataNarrowStart,
    ::testing::Values(
        Start{"Ba6Co6_pV_built", "ba6co6_neutron", 5, 0.30, -0.40, 0.30, 0.0, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_pV_below_zero", "ba6co6_neutron", 5, 0.02, -0.05, 0.02, 0.0, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_pV_below_zero_wide", "ba6co6_neutron", 5, 0.05, -0.20, 0.10, 0.0, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_pV_narrow", "ba6co6_neutron", 5, 0.01, -0.02, 0.005, 0.0, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_pV_W_alone", "ba6co6_neutron", 5, 0.0, 0.0, 0.001, 0.0, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_pV_even", "ba6co6_neutron", 5, 0.002, -0.002, 0.002, 0.0, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_pV_W_small", "ba6co6_neutron", 5, 0.0, 0.0, 0.0005, 0.0, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_pV_rising_slope", "ba6co6_neutron", 5, 0.01, -0.02, 0.005, 0.004, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_pV_falling_slope", "ba6co6_neutron", 5, 0.01, -0.02, 0.005, -0.002, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_pV_steep_slope", "ba6co6_neutron", 5, 0.0, 0.0, 0.001, 0.008, 0.0, 4781.5, 4783.0},
        Start{"Ba6Co6_TCH_below_zero", "ba6co6_neutron", 7, 0.02, -0.05, 0.02, 0.002, 0.002, 4811.0, 4812.0},
        Start{"Ba6Co6_TCH_narrow", "ba6co6_neutron", 7, 0.01, -0.02, 0.005, 0.002, 0.002, 4811.0, 4812.0},
        Start{"Ba6Co6_TCH_W_alone", "ba6co6_neutron", 7, 0.0, 0.0, 0.001, 0.002, 0.002, 4811.0, 4812.0},
        Start{"LaB6_pV_below_zero", "lab6_rietveld", 5, 0.002, -0.004, 0.0015, 0.0, 0.0, 20231.0, 20235.0},
        Start{"LaB6_pV_below_zero_wide", "lab6_rietveld", 5, 0.02, -0.20, 0.10, 0.0, 0.0, 20231.0, 20235.0},
        Start{"LaB6_pV_W_alone", "lab6_rietveld", 5, 0.0, 0.0, 0.0005, 0.0, 0.0, 20231.0, 20235.0},
        Start{"LaB6_pV_narrow", "lab6_rietveld", 5, 0.0005, -0.0005, 0.0005, 0.0, 0.0, 20231.0, 20235.0},
        Start{"LaB6_pV_rising_slope", "lab6_rietveld", 5, 0.0, 0.0, 0.0005, 0.004, 0.0, 20231.0, 20235.0},
        Start{"LaB6_pV_falling_slope", "lab6_rietveld", 5, 0.0, 0.0, 0.0005, -0.003, 0.0, 20231.0, 20235.0},
        Start{"LaB6_TCH_below_zero", "lab6_rietveld", 7, 0.002, -0.004, 0.0015, 0.001, 0.001, 21043.5, 21047.5},
        Start{"LaB6_TCH_below_zero_wide", "lab6_rietveld", 7, 0.02, -0.20, 0.10, 0.001, 0.001, 21043.5, 21047.5},
        Start{"LaB6_TCH_W_alone", "lab6_rietveld", 7, 0.0, 0.0, 0.0005, 0.001, 0.001, 21043.5, 21047.5},
        Start{"LaMnO3_pV_built", "lamno3_nuclear", 5, 0.20, -0.30, 0.20, 0.0, 0.0, 23389.5, 23390.5},
        Start{"LaMnO3_pV_below_zero", "lamno3_nuclear", 5, 0.02, -0.05, 0.02, 0.0, 0.0, 23389.5, 23390.5},
        Start{"LaMnO3_pV_below_zero_wide", "lamno3_nuclear", 5, 0.05, -0.20, 0.10, 0.0, 0.0, 23389.5, 23390.5},
        Start{"LaMnO3_pV_narrow", "lamno3_nuclear", 5, 0.01, -0.02, 0.005, 0.0, 0.0, 23389.5, 23390.5},
        Start{"LaMnO3_pV_W_alone", "lamno3_nuclear", 5, 0.0, 0.0, 0.001, 0.0, 0.0, 23389.5, 23390.5},
        Start{"LaMnO3_TCH_below_zero", "lamno3_nuclear", 7, 0.02, -0.05, 0.02, 0.002, 0.002, 23313.5, 23314.5},
        Start{"LaMnO3_TCH_below_zero_wide", "lamno3_nuclear", 7, 0.02, -0.20, 0.10, 0.002, 0.002, 23313.5, 23314.5},
        Start{"LaMnO3_TCH_narrow", "lamno3_nuclear", 7, 0.01, -0.02, 0.005, 0.002, 0.002, 23313.5, 23314.5},
        Start{"LaMnO3_TCH_W_alone", "lamno3_nuclear", 7, 0.0, 0.0, 0.001, 0.002, 0.002, 23313.5, 23314.5}),
    [](const ::testing::TestParamInfo<Start>& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace real_data_narrow_starts_test

// Profile matchings started from peaks a tenth as wide as the bundled ones, narrower than a step
// of the pattern at its low angles, each to end where the bundled start ends.  The first steps
// from such peaks overshoot by far: LaB6 (its asymmetry refined) jumped to chi2 1E+05 and beyond
// while no step was taken back, its Asy1 ran off (0.187 at the bundled end) and after 100
// cycles it went back and forth near chi2 49, "not converged", against 3.435.  Its steps that
// raise chi2 are now taken back and tried shorter, with the intensities the step was solved
// with and the windows found from the point's peaks, against the point's chi2 over the same
// windows: taken back with the intensities the listing had settled from the step that climbed,
// or with the windows found from it, a tiny fraction of a step did not give the point's chi2
// again.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace narrow_matching_start_test {

namespace {

using end_to_end::Replaced;

struct Start {
  const char* name;
  const char* job;   // the control file, in examples/ or (fixture) in tests/end_to_end/testdata
  const char* data;  // in examples/
  std::vector<std::string> files;  // the further files the job reads, in examples/
  bool fixture;
  // The cycles line and the widths line of the control file as they stand, and as the start has
  // them.
  const char* cycles_from;
  const char* cycles_to;
  const char* widths_from;
  const char* widths_to;
  double minimum;  // the chi2 the bundled start ends at
  // A start that does not reach the minimum yet, and why: reported skipped, not passed.
  const char* open = nullptr;
  // Data of the fixtures in place of `data`: the measured file's points up to `data_end`, after
  // the six heading lines its data format takes.
  const char* fixture_data = nullptr;
  double data_end = 0.0;
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

class NarrowMatchingStart : public ::testing::TestWithParam<Start> {};

TEST_P(NarrowMatchingStart, EndsAtTheMinimumOfTheBundledStart) {
  const Start& s = GetParam();
  if (s.open != nullptr) GTEST_SKIP() << s.open;
  const std::string source = s.fixture ? std::string(TESTDATA_DIR) : std::string(EXAMPLES_DIR);
  std::string pcr = console_test::File_Text(source + "/" + s.job + ".pcr");
  for (const auto& [from, to] : {std::pair{s.cycles_from, s.cycles_to}, std::pair{s.widths_from, s.widths_to}}) {
    ASSERT_NE(pcr.find(from), std::string::npos) << from;
    pcr = Replaced(pcr, from, to);
  }
  const std::string dir = test_scratch::Path(std::string("narrow_matching_") + s.name);
  std::filesystem::create_directories(dir);
  console_test::Write_File(dir + "/" + s.job + ".pcr", pcr);
  minimum_check::Job_Files files{dir, s.job, s.data, s.files, EXAMPLES_DIR};
  if (s.fixture_data != nullptr) {
    std::istringstream in(console_test::File_Text(std::string(TESTDATA_DIR) + "/" + s.fixture_data));
    std::string data;
    for (int k = 0; k < 6; ++k) data += "! measured pattern: 2theta, counts\n";
    for (std::string line; std::getline(in, line);) {
      double x = 0.0;
      if (std::istringstream(line) >> x && x <= s.data_end + 1.0e-6) data += line + "\n";
    }
    console_test::Write_File(dir + "/" + s.data, data);
    files.data_dir = dir;
  }
  const auto o = minimum_check::Check_Job(files);
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  ASSERT_FALSE(o.cycle_chi2.empty());
  // The matching converges once chi2 stands still at its printed digits: within a few of them
  // of where the bundled start ends.
  EXPECT_NEAR(o.cycle_chi2.back(), s.minimum, 0.003 * s.minimum) << seen;
  EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Matching, NarrowMatchingStart,
    ::testing::Values(
        Start{"lab6_tenth_widths", "lab6", "NIST660CBI.gsas", {}, false,
              " 60  0.10  1.00  1.00  1.00  1.00    15.0066", "100  0.10  1.00  1.00  1.00  1.00    15.0066",
              "   0.005000  -0.002000   0.002000", "   0.000500  -0.000200   0.000200", 3.435,
              nullptr},
        Start{"aminoquinoline_tenth_widths", "aminoquinoline_pm", "aminoquinoline_xray.dat", {}, false,
              "200  0.10  1.00  1.00  1.00  1.00     6.0000", "150  0.10  1.00  1.00  1.00  1.00     6.0000",
              "   0.020000  -0.010000   0.006000", "   0.002000  -0.001000   0.000600", 1.107},
        // No step of its cycles raises chi2 from either start, so none is taken back.  Its
        // intensities, where many peaks overlap, settled by a small fraction a cycle by their
        // shares alone (given 2000 cycles, the fixture's widths converged at cycle 921 at 3.461,
        // these at 832 at 3.487); settled together once chi2 falls slowly, the fixture's widths
        // converged at cycle 45 (3.441) and these at cycle 54 (3.462), 0.6 % apart: the narrow
        // start's list, generated over the margin its widths gave, lacked ten reflections beyond
        // 155.9 degrees whose tails reach into the pattern at the widths reached.  With the lists
        // the widths reached give, both end at 3.427 (cycles 67 and 78).
        Start{"pbso4_tenth_widths", "pbso4_pm", "PBSO4.CWN", {}, true,
              " 20  0.10  1.00  1.00  1.00  1.00    10.0000", "300  0.10  1.00  1.00  1.00  1.00    10.0000",
              "   0.200000  -0.300000   0.200000", "   0.020000  -0.030000   0.020000", 3.427},
        // Ba6Co6ClO16 by neutrons cut at the top of its last strong peak, 40 cycles as a user
        // would give them, from narrow widths; 0.8190 is where the widths of its Rietveld end
        // (0.038156 -0.075861 0.100202) end.  The narrow start's list lacked the two reflections
        // beyond 166 degrees that the widths reached reach into the pattern from, and it stood
        // "converged" at 0.829; generated again, the two start from an estimate, and the cycles
        // go on while the fit of the intensities still lowers chi2.
        Start{"ba6co6_cut_narrow_widths", "ba6co6_cut_pm", "ba6co6_cut.xye", {}, true,
              "400  0.10  1.00  1.00  1.00  1.00      4.0000", " 40  0.10  1.00  1.00  1.00  1.00      4.0000",
              "   0.038156  -0.075861   0.100202", "       0.01      -0.02       0.03", 0.8190, nullptr, "Ba6Co6.xye",
              158.25}),
    [](const ::testing::TestParamInfo<Start>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace narrow_matching_start_test

// The bundled PbSO4 X-ray job on its pattern cut at other ends, pseudo-Voigt (Npr 5) and
// Thompson-Cox-Hastings (Npr 7) peaks, U V W and X (with Y for Npr 7) refined.  The bound that
// keeps the Gaussian variance at or above 0 holds only at the reflections whose peaks reach the
// points: reflections lie beyond each end, and one whose peak reaches no point adds nothing to
// the fit, however its widths go, while it stopped the widths all the same.  Every cut ends at a
// minimum of every parameter, converged and without a rise before its convergence.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/pbso4_xray_widths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace cut_pattern_bound_test {

namespace {

struct Cut {
  const char* name;
  int npr;
  double first, last;  // the 2theta of the first and last point kept (the data: 10 to 160 by 0.025)
  double U, V, W, X, Y;
  // A cut that does not end at its minimum yet, and why: reported skipped, not passed.
  const char* open = nullptr;
  // The job of tests/end_to_end/testdata/pbso4_xra_axial.pcr (its own widths, both
  // axial-divergence terms refined) in place of the bundled one with these widths.
  bool axial = false;
};

void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }

// PBSO4.XRA from `first` to `last`, in its own layout (a constant step in centidegrees).
std::string Cut_Data(double first, double last) {
  std::ifstream in(std::string(EXAMPLES_DIR) + "/PBSO4.XRA", std::ios::binary);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::vector<int> counts;
  for (int c; in >> c;) counts.push_back(c);
  std::vector<int> kept;
  for (std::size_t i = 0; i < counts.size() && i < 6001; ++i) {
    const double x = 10.0 + 0.025 * double(i);
    if (x >= first - 1e-6 && x <= last + 1e-6) kept.push_back(counts[i]);
  }
  const std::size_t points = kept.size(), records = (points + 9) / 10;
  kept.resize(records * 10, 0);
  char head[160];
  std::snprintf(head, sizeof head, "%8.3f%8.3f%7.2f  CPD RRRR   PbSO4 Cu Ka X-ray data, cut\r\n", first, 0.025, last);
  std::string text = head;
  std::snprintf(head, sizeof head, "BANK 1 %5zu %4zu CONST %g 2.5 0 0 STD\r\n", points, records, first * 100.0);
  text += head;
  for (std::size_t r = 0; r < records; ++r) {
    for (std::size_t k = 0; k < 10; ++k) {
      char v[16];
      std::snprintf(v, sizeof v, "%8d", kept[r * 10 + k]);
      text += v;
    }
    text += "\r\n";
  }
  return text;
}

std::string Job(const Cut& c) {
  if (c.axial) return console_test::File_Text(std::string(TESTDATA_DIR) + "/pbso4_xra_axial.pcr");
  return pbso4_xray_widths::Job_With_Widths({c.npr, c.U, c.V, c.W, c.X, c.Y});
}

class CutPattern : public ::testing::TestWithParam<Cut> {};

TEST_P(CutPattern, EndsAtAMinimumOfEveryParameter) {
  const Cut& c = GetParam();
  if (c.open != nullptr) GTEST_SKIP() << c.open;
  const std::string dir = test_scratch::Path("cut");
  std::filesystem::create_directories(dir);
  console_test::Write_File(dir + "/cut.pcr", Job(c));
  console_test::Write_File(dir + "/cut.dat", Cut_Data(c.first, c.last));
  const auto o = minimum_check::Check_Job({dir, "cut", "cut.dat", {}, dir});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  EXPECT_TRUE(o.lower.empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
}

// The bundled widths and the narrow ones of a generic X-ray instrument (as the narrow starts).
INSTANTIATE_TEST_SUITE_P(
    PbSO4Xray, CutPattern,
    ::testing::Values(Cut{"pv_to_110", 5, 10.0, 110.0, 0.02, -0.01, 0.01, 0.0, 0.0},
                      Cut{"pv_to_135", 5, 10.0, 135.0, 0.02, -0.01, 0.01, 0.0, 0.0},
                      Cut{"pv_narrow_to_150", 5, 10.0, 150.0, 0.00111, -0.00111, 0.00277, 0.001, 0.0},
                      Cut{"pv_narrow_from_25", 5, 25.0, 160.0, 0.0, 0.0, 0.0005, 0.0, 0.0},
                      Cut{"tch_to_110", 7, 10.0, 110.0, 0.02, -0.01, 0.01, 0.0, 0.0},
                      Cut{"tch_narrow_to_135", 7, 10.0, 135.0, 0.00111, -0.00111, 0.00277, 0.001, 0.0},
                      Cut{"tch_narrow_to_150", 7, 10.0, 150.0, 0.0, 0.0, 0.0005, 0.0001, 0.0001},
                      Cut{"tch_narrow_from_25", 7, 25.0, 160.0, 0.00111, -0.00111, 0.00277, 0.001, 0.0},
                      // Held by a reflection at 114.3 deg whose peak reached no point, the widths
                      // went back and forth for the 60 cycles (chi2 3.4357).
                      Cut{"axial_to_110", 7, 10.0, 110.0, 0, 0, 0, 0, 0, nullptr, true},
                      Cut{"axial_to_135", 7, 10.0, 135.0, 0, 0, 0, 0, 0, nullptr, true},
                      Cut{"axial_to_150", 7, 10.0, 150.0, 0, 0, 0, 0, 0, nullptr, true},
                      Cut{"axial_from_25", 7, 25.0, 160.0, 0, 0, 0, 0, 0, nullptr, true}),
    [](const ::testing::TestParamInfo<Cut>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace cut_pattern_bound_test

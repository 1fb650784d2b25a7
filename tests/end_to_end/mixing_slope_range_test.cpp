// The pseudo-Voigt mixing eta = eta0 + X 2theta of PbSO4 (neutrons, 10 to 155.9 deg) at the ends
// of the pattern: where it leaves 0..1 (its slope X held at 0.0065 takes it to 1.03 at 155.9 deg
// while eta0 stays within 0..1) the run uses it as it is and says so in the listing of the cycle,
// with the value and angle the end values give; a slope held without a code is kept.  Starts
// with X refined, one steeper than the pattern (eta 0.175 to 1.27) and one falling, end at the
// bundled job's minimum.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace mixing_slope_range_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Replaced;
using end_to_end::Starts;
using end_to_end::Words;

struct Mixing_Start {
  const char* name;
  const char* eta0;   // Shape1, 8 wide
  const char* slope;  // X, 9 wide
  bool slope_refined;
};

void PrintTo(const Mixing_Start& s, std::ostream* os) { *os << s.name; }

// The n-th number (from 0) of the line after the first line of `lines` starting with `head`.
double Number_After(const std::vector<std::string>& lines, const std::string& head, std::size_t n) {
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (Starts(lines[i], head)) return std::stod(Words(lines[i + 1]).at(n));
  ADD_FAILURE() << "no line " << head;
  return 0.0;
}

class MixingSlopeRange : public ::testing::TestWithParam<Mixing_Start> {};

TEST_P(MixingSlopeRange, EtaOutsideItsRangeInThePatternIsSaid) {
  const Mixing_Start& s = GetParam();
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/pbso4_cwn.pcr");
  pcr = Replaced(pcr, "  0.10000E+01   0.10000   0.00000", std::string("  0.10000E+01  ") + s.eta0 + "   0.00000");
  pcr = Replaced(pcr, "   0.200000  -0.300000   0.200000   0.000000", std::string("   0.200000  -0.300000   0.200000  ") + s.slope);
  if (s.slope_refined) {
    pcr = Replaced(pcr, "    231.000    241.000    251.000      0.000", "    231.000    241.000    251.000    311.000");
    pcr = Replaced(pcr, "      30    !Number", "      31    !Number");
  }
  end_to_end::Copy_Example("PBSO4.CWN");
  Write_File(test_scratch::Path("mixing.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"mixing", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  ASSERT_FALSE(run.output.empty());
  ASSERT_EQ(run.output.back(), " => END") << run.text;
  // The values the run ends with, as the rewritten control file holds them, and the listing of
  // its last cycle.
  const auto written = File_Lines(test_scratch::Path("mixing.pcr"));
  const double eta0 = Number_After(written, "!  Scale        Shape1", 1);
  const double slope = Number_After(written, "!       U         V          W           X", 3);
  const auto out = File_Lines(test_scratch::Path("mixing.out"));
  std::size_t last_cycle = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (Starts(out[i], " => CYCLE No.:")) last_cycle = i;
  std::string said;
  for (std::size_t i = last_cycle; i < out.size(); ++i)
    if (Starts(out[i], " WARNING, pseudo-Voigt mixing Eta + X 2theta =")) said = out[i];
  std::string expected;
  for (const double two_theta : {10.0, 155.9}) {
    const double eta = eta0 + slope * two_theta;
    if (expected.empty() && (eta < 0.0 || eta > 1.0)) {
      char text[160];
      std::snprintf(text, sizeof text, " WARNING, pseudo-Voigt mixing Eta + X 2theta =%8.4f at 2theta%8.3f, outside 0..1", eta, two_theta);
      expected = text;
    }
  }
  if (expected.empty()) EXPECT_EQ(said, "");
  else EXPECT_EQ(said.substr(0, expected.size()), expected);
  if (!s.slope_refined) {
    EXPECT_EQ(slope, std::stod(s.slope));  // a value without a code is kept
    EXPECT_FALSE(expected.empty()) << "the start keeps eta within 0..1: no case";
    return;
  }
  // The bundled job (X 0) ends at 3.988 (216 reflections): with X refined too, no higher.
  EXPECT_TRUE(end_to_end::Has_Line_Starting(run.output, " => Convergence reached at this CYCLE !!!!")) << run.text;
  const auto chi2 = end_to_end::Cycle_Chi2(run.text);
  ASSERT_FALSE(chi2.empty());
  EXPECT_LE(chi2.back(), 3.9885) << run.text;
}

INSTANTIATE_TEST_SUITE_P(
    Pbso4Neutron, MixingSlopeRange,
    ::testing::Values(Mixing_Start{"slope_held_steep", " 0.10000", " 0.006500", false},
                      Mixing_Start{"slope_refined_steep", " 0.10000", " 0.007500", true},
                      Mixing_Start{"slope_refined_falling", " 0.90000", " -0.00400", true}),
    [](const ::testing::TestParamInfo<Mixing_Start>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace mixing_slope_range_test

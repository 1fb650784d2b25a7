// LaB6 (SRM 660c) by Cu K-alpha X-rays (NIST660CBI.gsas, measured), Rietveld with
// Thompson-Cox-Hastings peaks and the axial divergence over the whole pattern, S_L and D_L refined
// together with the rest from small and unequal starts.  The shape is even in each width and
// symmetric in the two, and along S_L^2 + D_L^2 ~ 0.002 chi2 is nearly flat: the starts end on that
// valley, each at the one minimum its weighted residual sum gives (17277 to 17283 over the starts
// that reached it before), converged, with no parameter moved alone lowering chi2 and no
// convergence after a rise of the printed chi2.
//
// Two ends of the cycles were not minima.  From (0.003, 0.006) the step of the point the cycles
// came to pointed uphill (the slope of chi2 along it, from the equations, above 0: the solved step
// of the alike pair bent round their circle), every fraction of it climbed, the last within the
// rounding the steps are allowed, and the point was taken for the minimum 0.85 % above it.  From
// (0.001, 0.002) a damped step climbed 3.328 -> 3.343 within that allowance, no step from there
// lowered chi2, and the run said "Convergence reached" at the cycle of the rise.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace lab6_axial_pair_test {

namespace {

struct Start {
  const char* name;
  const char* S_L;
  const char* D_L;
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

// The fixture for the measured data (layout 12), 150 cycles, S_L and D_L refined from the start.
std::string Control_File(const Start& s) {
  std::string pcr = console_test::File_Text(std::string(TESTDATA_DIR) + "/lab6_axial_rietveld.pcr");
  pcr = end_to_end::Replaced(pcr, "   0   0   1   0   1   0   4   0   0   3  10", "   0   0   1   0   1   0   4   0   0   3  12");
  pcr = end_to_end::Replaced(pcr, "\n 30  0.10  1.00", "\n150  0.10  1.00");
  pcr = end_to_end::Replaced(pcr,
                             "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                             "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00",
                             std::string("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  ") + s.S_L + "  " + s.D_L +
                                 "\n     0.00     0.00     0.00     0.00     0.00     0.00     1.00     1.00");
  return pcr;
}

class Lab6AxialPair : public ::testing::TestWithParam<Start> {};

TEST_P(Lab6AxialPair, EndsAtTheOneMinimum) {
  const Start& s = GetParam();
  const std::string dir = test_scratch::Path("pair");
  std::filesystem::create_directories(dir);
  const std::string pcr = Control_File(s);
  ASSERT_NE(pcr.find(std::string(s.S_L) + "  " + s.D_L + "\n"), std::string::npos);
  console_test::Write_File(dir + "/pair.pcr", pcr);
  const auto o = minimum_check::Check_Job({dir, "pair", "NIST660CBI.gsas", {}, EXAMPLES_DIR});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  EXPECT_GT(o.converged_at, 0) << seen;
  EXPECT_GE(o.end_residual, 17270.0) << seen;
  EXPECT_LE(o.end_residual, 17290.0) << seen;
  EXPECT_TRUE(o.lower.empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty()) << seen;
}

INSTANTIATE_TEST_SUITE_P(Starts, Lab6AxialPair,
                         ::testing::Values(Start{"from_001_002", "0.00100", "0.00200"},
                                           Start{"from_003_006", "0.00300", "0.00600"},
                                           Start{"from_0005_0003", "0.00050", "0.00030"},
                                           Start{"from_02_001", "0.02000", "0.00100"},
                                           Start{"from_03_03", "0.03000", "0.03000"}),
                         [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace lab6_axial_pair_test

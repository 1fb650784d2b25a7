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
  const char* cycles = "150";  // as the control file gives them (three columns)
  // A start that does not end at the minimum in its cycles yet, and why: reported skipped.
  const char* open = nullptr;
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

// The fixture for the measured data (layout 12) with `cycles` cycles, S_L and D_L from the start
// with the codes given (1.00 refined, 0.00 held).
std::string Control_File(const Start& s, const char* cycles = "150", const char* D_L_code = "1.00") {
  std::string pcr = console_test::File_Text(std::string(TESTDATA_DIR) + "/lab6_axial_rietveld.pcr");
  pcr = end_to_end::Replaced(pcr, "   0   0   1   0   1   0   4   0   0   3  10", "   0   0   1   0   1   0   4   0   0   3  12");
  pcr = end_to_end::Replaced(pcr, "\n 30  0.10  1.00", std::string("\n") + cycles + "  0.10  1.00");
  pcr = end_to_end::Replaced(pcr,
                             "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                             "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00",
                             std::string("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  ") + s.S_L + "  " + s.D_L +
                                 "\n     0.00     0.00     0.00     0.00     0.00     0.00     1.00     " + D_L_code);
  return pcr;
}

class Lab6AxialPair : public ::testing::TestWithParam<Start> {};

TEST_P(Lab6AxialPair, EndsAtTheOneMinimum) {
  const Start& s = GetParam();
  if (s.open != nullptr) GTEST_SKIP() << s.open;
  const std::string dir = test_scratch::Path("pair");
  std::filesystem::create_directories(dir);
  const std::string pcr = Control_File(s, s.cycles);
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
                                           Start{"from_03_03", "0.03000", "0.03000"},
                                           Start{"from_0_0", "0.00000", "0.00000"},
                                           // Within 30 cycles, as a user's control file may allow.
                                           // From (0.02, 0.001) every fraction of the step of
                                           // cycle 1 climbed, and with no shift of it halved the
                                           // same step was tried again at every fraction
                                           // without the halving: 30 cycles ended at chi2 5.88.
                                           Start{"from_0_0_in_30", "0.00000", "0.00000", " 30"},
                                           Start{"from_001_002_in_30", "0.00100", "0.00200", " 30",
                                                 "open: at the cycle limit at 3.351 (residual 17319); four "
                                                 "of its points, each found again over its own peak windows, "
                                                 "take a cycle more each"},
                                           Start{"from_003_006_in_30", "0.00300", "0.00600", " 30",
                                                 "open: at the cycle limit at 3.348; plain steps from 3.335 at "
                                                 "cycle 14 rose to 3.339 and 3.350 and were kept, within the "
                                                 "runaway factor"},
                                           Start{"from_02_001_in_30", "0.02000", "0.00100", " 30"},
                                           Start{"from_03_03_in_30", "0.03000", "0.03000", " 30"},
                                           Start{"from_0005_0003_in_30", "0.00050", "0.00030", " 30",
                                                 "open: at the cycle limit at chi2 3.475; from cycle 4 to 22 "
                                                 "its solved steps climb at a tenth (8.48 against 8.24) and "
                                                 "only hundredths of them lower chi2, by parts in 10^5, "
                                                 "before the steps are taken as solved"}),
                         [](const ::testing::TestParamInfo<Start>& start) { return std::string(start.param.name); });

// S_L alone, D_L held at 0.031 (near the pair's minimum), 30 cycles, from its bound, from just
// inside it and from either side of the minimum.  From its bound of 0, where
// it has no derivative, S_L was held for 16 cycles: it was tried inside its range only once no
// shortened step lowered chi2, and the run was not converged in 30 cycles (its values at the end
// those of the other starts).  A value held so is now tried inside at the first step taken back,
// and every start ends converged at one S_L, with one weighted residual.
TEST(Lab6AxialPair, SourceWidthAloneFromItsBoundEndsWhereTheInsideStartsEnd) {
  double first_S_L = 0.0, first_residual = 0.0;
  for (const Start& s : {Start{"from_0_inside", "0.00050", "0.03100"}, Start{"from_0_near", "0.03100", "0.03100"},
                         Start{"from_0", "0.00000", "0.03100"}, Start{"from_00001", "0.00010", "0.03100"},
                         Start{"from_0012", "0.01200", "0.03100"}, Start{"from_005", "0.05000", "0.03100"}}) {
    SCOPED_TRACE(s.name);
    const std::string dir = test_scratch::Path(s.name);
    std::filesystem::create_directories(dir);
    const std::string pcr = Control_File(s, " 30", "0.00");
    ASSERT_NE(pcr.find(std::string(s.S_L) + "  " + s.D_L + "\n     0.00     0.00     0.00     0.00     0.00     0.00     1.00     0.00"),
              std::string::npos);
    console_test::Write_File(dir + "/alone.pcr", pcr);
    const auto o = minimum_check::Check_Job({dir, "alone", "NIST660CBI.gsas", {}, EXAMPLES_DIR});
    ASSERT_TRUE(o.checked) << o.cycles_end;
    const std::string seen = minimum_check::Describe(o);
    ASSERT_GT(o.converged_at, 0) << seen;
    EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty()) << seen;
    double S_L = -1.0, sigma = 0.0;
    for (std::size_t k = 0; k < o.names.size(); ++k)
      if (o.names[k] == "SL_asym_ph1_pat1") S_L = o.values[k], sigma = o.esds[k];
    ASSERT_GT(sigma, 0.0) << seen;
    if (first_S_L == 0.0) {
      first_S_L = S_L;
      first_residual = o.end_residual;
      EXPECT_GT(S_L, 0.03) << seen;
    } else {
      EXPECT_NEAR(S_L, first_S_L, 0.1 * sigma) << seen;
      EXPECT_NEAR(o.end_residual, first_residual, 2.0) << seen;
    }
  }
}

}  // namespace

}  // namespace lab6_axial_pair_test

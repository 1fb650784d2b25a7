// The bundled PbSO4 neutron job (pseudo-Voigt peaks, eta0, U, V, W and the asymmetry refined)
// started from widths whose Gaussian variance is below 0 over much of the pattern (U V W 0.2,
// -0.6, 0.1: below 0 from about 2theta 60 to 150), and from starts a little either side.
// From 0.2, -0.6, 0.1 the second step took U V W to 6.3, -22, 20 and the scale from 0.004 to
// 0.65, its mixing withdrawn as outside 0..1 after it; its chi2 came within the allowance of a
// plain step (1.5 times) and was kept, and the next cycle stopped on a singular matrix (the
// asymmetry without derivative at peaks made spikes), status 1.  From 0.2, -0.6, 0.08 every
// fraction of a step went to no number.  Each start ends, converged, at the minimum the
// bundled job reaches (chi2 3.987 there after its 20 cycles; 3.990 at the end of these, the
// lowest point the minimum check finds beside them no lower), and passes the minimum check.
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/width_start_support.h"

#include <gtest/gtest.h>

#include <string>

namespace pbso4_neutron_start_test {

namespace {

using width_start::Start;

// The bundled job with the start's widths and 150 cycles.
std::string Wide_Start(const Start& s) {
  return width_start::Control_File("pbso4_cwn", " 20  0.10  1.00  1.00  1.00  1.00", "150  0.10  1.00  1.00  1.00  1.00",
                                   "   0.200000  -0.300000   0.200000", s);
}

class PbSO4NeutronStart : public ::testing::TestWithParam<Start> {};

TEST_P(PbSO4NeutronStart, EndsAtTheMinimum) {
  const Start& s = GetParam();
  if (s.open != nullptr) GTEST_SKIP() << s.open;
  const auto o = width_start::Check("wide", "wide", Wide_Start(s), "PBSO4.CWN");
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  ASSERT_FALSE(o.cycle_chi2.empty());
  EXPECT_GE(o.cycle_chi2.back(), 3.985) << seen;
  EXPECT_LE(o.cycle_chi2.back(), 3.992) << seen;
  EXPECT_TRUE(o.lower.empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
}

INSTANTIATE_TEST_SUITE_P(
    PbSO4Neutron, PbSO4NeutronStart,
    ::testing::Values(Start{"u20_v60_w10", 0.20, -0.60, 0.10},  // once a singular matrix (Asym1), status 1
                      Start{"u20_v60_w08", 0.20, -0.60, 0.08},  // once every fraction not a number, status 1
                      Start{"u18_v60_w10", 0.18, -0.60, 0.10}, Start{"u22_v60_w10", 0.22, -0.60, 0.10},
                      Start{"u20_v55_w10", 0.20, -0.55, 0.10}, Start{"u20_v65_w10", 0.20, -0.65, 0.10},
                      // Its first step once took the scale below 0 (repaired to 1E-10); the next, with
                      // every other parameter of the phase held, brought it to 0.17, and at the pass
                      // after it no parameter of the phase had a derivative: a singular matrix at chi2
                      // 2914, status 1.  With peaks narrower than a step drawn smoothly wider, it
                      // comes down to the minimum.
                      Start{"u20_v60_w12", 0.20, -0.60, 0.12},
                      // Its first cycles once came down to a point of another kind (chi2 1404: the
                      // zero at -0.002 against -0.105, Asym1 0.28 against 0.10, eta0 0.09 against
                      // 0.35), eta0's step below 0 withdrawn at every cycle, "not converged" at the
                      // cycle limit; it now ends at the minimum.
                      Start{"u10_v30_w10", 0.10, -0.30, 0.10}),
    [](const ::testing::TestParamInfo<Start>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace pbso4_neutron_start_test

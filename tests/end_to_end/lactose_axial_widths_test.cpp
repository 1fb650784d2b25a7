// The bundled lactose profile matching with its axial-divergence widths S_L and D_L refined as
// well, from starts unlike the instrument's (0.001 beside 0.03; both 1e-6): every start ends at
// the one end of the runs from S_L 0 beside D_L 0.01322 and from the instrument's own pair
// (chi2 51.68, S_L and D_L 0.0084 and 0.0184 in either order; 51.71 to 51.72 while the
// intensities of overlapping peaks were settled by their shares alone), and a rerun of the files
// it rewrote (the intensities read back, Irf 2) stays there.  The chi2 the cycles print jumps up
// by some 0.02 now and then while the residual goes on falling by some 0.002 a cycle (the points
// under the peaks counted anew as their windows move): a window of cycles across such a jump
// was taken for a standstill, and the runs were called converged at 51.81 and 51.78, their
// reruns falling again by 0.01 and 0.05 each, "converged" every time within eight cycles.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace lactose_axial_widths_test {

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Cycle_Chi2;

const std::string Fixed_Widths = "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.01322  0.01322\n"
                                 "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00";

struct Run_End {
  int status = -1;
  std::vector<double> chi2;
  std::string text;
};

Run_End Run_Lactose() {
  const auto run = Run_Console(test_scratch::Dir(), {"lactose_pm", "lactose_synchrotron.xye"});
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(run.output).empty()) << run.text;
  EXPECT_NE(run.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos) << run.text;
  return {run.status, Cycle_Chi2(run.text), run.text};
}

}  // namespace

TEST(LactoseAxialWidths, EveryStartEndsAtTheOneEndAndItsRerunStaysThere) {
  struct Start {
    const char *S_L, *D_L;
  };
  for (const Start& s : {Start{"0.00100", "0.03000"}, Start{"1.0E-06", "1.0E-06"}}) {
    SCOPED_TRACE(std::string("from S_L ") + s.S_L + ", D_L " + s.D_L);
    for (const char* f : {"lactose_synchrotron.xye", "BNL-II.instprm"}) end_to_end::Copy_Example(f);
    std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/lactose_pm.pcr");
    ASSERT_NE(pcr.find(Fixed_Widths), std::string::npos);
    pcr = end_to_end::Replaced(pcr, Fixed_Widths,
                               "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + std::string(s.S_L) + "  " + s.D_L +
                                   "\n     0.00     0.00     0.00     0.00     0.00     0.00   121.00   131.00");
    pcr = end_to_end::Replaced(pcr, "      11    !Number of refined parameters", "      13    !Number of refined parameters");
    Write_File(test_scratch::Path("lactose_pm.pcr"), pcr);
    const Run_End first = Run_Lactose();
    ASSERT_EQ(first.status, 0) << first.text;
    ASSERT_FALSE(first.chi2.empty());
    EXPECT_GE(first.chi2.back(), 51.675);
    EXPECT_LE(first.chi2.back(), 51.695);
    const auto values = end_to_end::Final_Values(test_scratch::Path("lactose_pm.out"));
    const auto S_L = values.find("SL_asym_ph1_pat1"), D_L = values.find("DL_asym_ph1_pat1");
    ASSERT_TRUE(S_L != values.end() && D_L != values.end());
    const double narrow = std::min(S_L->second.first, D_L->second.first), wide = std::max(S_L->second.first, D_L->second.first);
    EXPECT_NEAR(narrow, 0.00835, 0.0001);
    EXPECT_NEAR(wide, 0.01838, 0.0001);
    // The rerun starts from the end's values and intensities, and neither side of a printed
    // digit of it is lower.
    const Run_End again = Run_Lactose();
    ASSERT_EQ(again.status, 0) << again.text;
    ASSERT_FALSE(again.chi2.empty());
    EXPECT_NEAR(again.chi2.back(), first.chi2.back(), 0.01);
  }
}

// The same matching with S_L refined beside the instrument's D_L, or with both, from their bound
// of 0, where they have no derivative: each is tried a little inside its range once chi2 falls
// slowly, and the run ends where a start inside the range ends, within the cycles that start
// needs (S_L alone from 0.0005: 56; the pair from the instrument's 0.01322: 63).  A matching
// takes no step back, and the try waited for chi2 to stand still: creeping by 0.1 % a cycle as
// the intensities followed the cell and zero, it held S_L at 0 for 53 cycles and the pair for
// 116, and given 70 cycles they ended at chi2 290 and 659.
struct Bound_Start {
  const char* name;
  const char *S_L, *D_L;
  bool pair;          // D_L refined too
  double chi2;        // where the starts end
  double narrow, wide;  // the two widths there (S_L alone: S_L and the D_L held)
};

void PrintTo(const Bound_Start& s, std::ostream* os) { *os << s.name; }

class LactoseAxialWidthsFromBound : public ::testing::TestWithParam<Bound_Start> {};

TEST_P(LactoseAxialWidthsFromBound, EndsWhereTheStartsInsideEndWithinTheirCycles) {
  const Bound_Start& s = GetParam();
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/lactose_pm.pcr");
  ASSERT_NE(pcr.find(Fixed_Widths), std::string::npos);
  pcr = end_to_end::Replaced(pcr, Fixed_Widths,
                             "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + std::string(s.S_L) + "  " + s.D_L +
                                 "\n     0.00     0.00     0.00     0.00     0.00     0.00   121.00   " +
                                 (s.pair ? "131.00" : "  0.00"));
  pcr = end_to_end::Replaced(pcr, "      11    !Number of refined parameters",
                             s.pair ? "      13    !Number of refined parameters" : "      12    !Number of refined parameters");
  const std::string cycles = "300  0.10  1.00  1.00  1.00  1.00     3.0000";
  ASSERT_NE(pcr.find(cycles), std::string::npos);
  pcr = end_to_end::Replaced(pcr, cycles, " 70  0.10  1.00  1.00  1.00  1.00     3.0000");
  const std::string dir = test_scratch::Path(std::string("lactose_bound_") + s.name);
  std::filesystem::create_directories(dir);
  Write_File(dir + "/lactose_pm.pcr", pcr);
  const auto o = minimum_check::Check_Job({dir, "lactose_pm", "lactose_synchrotron.xye", {"BNL-II.instprm"}, EXAMPLES_DIR});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  ASSERT_FALSE(o.cycle_chi2.empty());
  EXPECT_NEAR(o.cycle_chi2.back(), s.chi2, 0.015) << seen;
  EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  double S_L = -1.0, D_L = 0.01322;
  for (std::size_t k = 0; k < o.names.size(); ++k) {
    if (o.names[k] == "SL_asym_ph1_pat1") S_L = o.values[k];
    if (o.names[k] == "DL_asym_ph1_pat1") D_L = o.values[k];
  }
  EXPECT_NEAR(std::min(S_L, D_L), s.narrow, 1.0e-4) << seen;
  EXPECT_NEAR(std::max(S_L, D_L), s.wide, 1.0e-4) << seen;
  // From the bound the try inside was made, and followed.
  if (std::string(s.S_L) == "0.00000") {
    const std::string tried = "SL_asym_ph1_pat1 sits at the bound of its range without derivative: tried a little inside it";
    EXPECT_TRUE(std::any_of(o.screen.begin(), o.screen.end(), [&](const std::string& l) { return l.find(tried) != std::string::npos; }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lactose, LactoseAxialWidthsFromBound,
    ::testing::Values(Bound_Start{"S_L_from_0", "0.00000", "0.01322", false, 65.41, 0.01322, 0.01469},
                      Bound_Start{"S_L_from_0_0005", "0.00050", "0.01322", false, 65.41, 0.01322, 0.01469},
                      Bound_Start{"pair_from_0_0", "0.00000", "0.00000", true, 51.68, 0.00835, 0.01838},
                      Bound_Start{"pair_from_the_instrument", "0.01322", "0.01322", true, 51.68, 0.00835, 0.01838}),
    [](const ::testing::TestParamInfo<Bound_Start>& i) { return std::string(i.param.name); });

}  // namespace lactose_axial_widths_test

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
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace lactose_axial_widths_test

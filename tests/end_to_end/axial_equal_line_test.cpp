// The axial PbSO4 X-ray job of tests/end_to_end/testdata/pbso4_xra_axial.pcr (Thompson-Cox-Hastings
// peaks, S_L and D_L refined with the widths over the whole pattern) has its minimum on the line
// where S_L = D_L.  The shape is symmetric in the two, so a point across that line is the mirror
// twin of one on this side; near it the data hardly tell the two apart, and the solved step of
// their difference crossed to a mirror point farther out than it started: the run went back and
// forth across the line for its 60 cycles between chi2 3.11 and 3.14, without converging.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace axial_equal_line_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Replaced;

// S_L and D_L of one cycle's listing: the values after its step and the step itself.
struct Listed {
  double S_L = 0.0, S_shift = 0.0, D_L = 0.0, D_shift = 0.0;
};

std::vector<Listed> Cycle_Widths(const std::string& out) {
  const auto lines = File_Lines(out);
  std::vector<Listed> listed;
  const std::string head = " => Further shape parameters (S_L and D_L): ";
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    // The cycles' listings end the line there; the head of the listing gives the start values on it.
    if (lines[i].rfind(head, 0) != 0 || lines[i].find_first_not_of(' ', head.size()) != std::string::npos) continue;
    Listed l;
    std::istringstream s(lines[i + 1]), d(lines[i + 2]);
    if (s >> l.S_L >> l.S_shift && d >> l.D_L >> l.D_shift) listed.push_back(l);
  }
  return listed;
}

// The angle of (S_L, D_L) from the line where they are equal (radians, > 0 on the D_L side).
double From_Line(double S_L, double D_L) { return std::atan2(D_L, S_L) - std::atan(1.0); }

struct End {
  std::string screen;
  double chi2 = 0.0;
  std::pair<double, double> S_L, D_L;
};

End Run_Job(const std::string& job, const std::string& pcr) {
  Write_File(test_scratch::Path(job + ".pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {job, "PBSO4.XRA"});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_TRUE(end_to_end::Has_Line_Starting(run.output, " => Convergence reached at this CYCLE !!!!")) << job << "\n" << run.text;
  const auto chi2 = end_to_end::Cycle_Chi2(run.text);
  const std::string out = test_scratch::Path(job + ".out");
  return {run.text, chi2.empty() ? 0.0 : chi2.back(), end_to_end::Final_Value(out, "SL_asym_ph1_pat1"),
          end_to_end::Final_Value(out, "DL_asym_ph1_pat1")};
}

}  // namespace

// Refined apart, the pair ends on the line, at the minimum of the pair refined as one parameter
// from there (D_L tied to S_L, from the values the run wrote): at its chi2 within the printed
// digit and its S_L within a tenth of the deviation.  No cycle's step takes the pair across the
// line to a point farther from it than it started.
TEST(AxialEqualLine, ThePairRefinedApartEndsWhereItEndsTiedEqual) {
  end_to_end::Copy_Example("PBSO4.XRA");
  const std::string job = File_Text(std::string(TESTDATA_DIR) + "/pbso4_xra_axial.pcr");
  const End apart = Run_Job("apart", job);
  const std::string codes = "   311.00   321.00", count = "      32    !Number of refined parameters";
  const std::string end = File_Text(test_scratch::Path("apart.pcr"));
  ASSERT_NE(end.find(codes), std::string::npos);
  ASSERT_NE(end.find(count), std::string::npos);
  const End one = Run_Job("tied", Replaced(Replaced(end, codes, "   311.00   311.00"), count,
                                           "      31    !Number of refined parameters"));
  EXPECT_NEAR(apart.chi2, one.chi2, 0.0011) << apart.screen;
  EXPECT_NEAR(apart.S_L.first, apart.D_L.first, 0.1 * apart.S_L.second);
  EXPECT_NEAR(apart.S_L.first, one.S_L.first, 0.1 * apart.S_L.second);

  const auto listed = Cycle_Widths(test_scratch::Path("apart.out"));
  ASSERT_GE(listed.size(), 5u);
  for (std::size_t c = 0; c < listed.size(); ++c) {
    const Listed& l = listed[c];
    const double S_before = l.S_L - l.S_shift, D_before = l.D_L - l.D_shift;
    // Equal to the rounding of the listing (and the step off the line tried from there).
    if (!(S_before > 0.0 && D_before > 0.0) || std::fabs(S_before - D_before) <= 1.0e-4 * std::max(S_before, D_before))
      continue;
    const double before = From_Line(S_before, D_before), after = From_Line(l.S_L, l.D_L);
    EXPECT_FALSE(before * after < 0.0 && std::fabs(after) > std::fabs(before))
        << "listing " << c + 1 << ": (" << S_before << ", " << D_before << ") to (" << l.S_L << ", " << l.D_L << ")";
  }
  EXPECT_NE(apart.screen.find(" WARNING, SL_asym_ph1_pat1 and DL_asym_ph1_pat1 would cross the line where they are equal"),
            std::string::npos);
}

}  // namespace axial_equal_line_test

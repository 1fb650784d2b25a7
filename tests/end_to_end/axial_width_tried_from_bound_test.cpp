// S_L refined from its bound of 0, where it has no derivative: the run tries it a little inside
// its range, follows the cycles from there, and comes back to the bound only where they end above
// it.  The pattern is LaB6 by Cu K-alpha X-rays as the program calculates it with S_L 0.004 and
// D_L 0.01 (the values of a refinement of NIST660CBI.gsas), with fixed-seed noise of the counting
// statistics; S_L is refined with D_L held at its true value, from 0, from just above it and from
// above the truth.  From 0 the run came back to the bound from S_L 0.0063 ("The cycles from the
// values tried end above (1.4915E+00) the chi2 of cycle 2 (1.4884E+00)"): the bound's chi2 had
// been divided by the points under its peaks, fewer than under the wider low-angle tails the
// cycles ended with, and over one set of points the end it left was the lower.  It ended at
// S_L 0 with a weighted residual of 8397.8 against 8387.8 to 8388.9 from the other starts.  Every
// start now ends at one S_L, within three deviations of the truth (the noise of this seed pulls it
// to 0.0063), with the same residual within 2 (worked from the plot file and the data, not by
// the program's sums).
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace axial_width_tried_from_bound_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

// The fixture with its job line's `job` (0 refine, 2 calculate only) and S_L D_L with their codes.
std::string Axial_Job(int job, const std::string& S_L, const std::string& D_L, const char* S_L_code) {
  std::string pcr = File_Text(std::string(TESTDATA_DIR) + "/lab6_axial_rietveld.pcr");
  pcr = end_to_end::Replaced(pcr, "\n   0   7   1   0", "\n   " + std::to_string(job) + "   7   1   0");
  pcr = end_to_end::Replaced(pcr,
                             "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                             "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00",
                             "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + S_L + "  " + D_L + "\n" +
                                 "     0.00     0.00     0.00     0.00     0.00     0.00     " + S_L_code + "     0.00");
  return pcr;
}

// The counts of the pattern calculated with S_L 0.004, D_L 0.01, noise added (Box-Muller on the
// generator's own integers, the same on every platform), as a data file of layout 10.
std::vector<double> Write_Simulated_Data() {
  Write_File(test_scratch::Path("lab6_sim.pcr"), Axial_Job(2, "0.00400", "0.01000", "0.00"));
  const auto run = Run_Console(test_scratch::Dir(), {"lab6_sim"});
  EXPECT_EQ(run.status, 0) << run.text;
  const std::vector<double> ycal = end_to_end::Plot_Calculated_Column("lab6_sim");
  EXPECT_EQ(ycal.size(), 8378u) << run.text;
  const std::vector<double> y = end_to_end::With_Counting_Noise(ycal, 3u);
  std::ostringstream out;
  for (int k = 0; k < 6; ++k) out << "! LaB6, X-rays, calculated with S_L 0.004 and D_L 0.01, noise of seed 3\n";
  for (std::size_t i = 0; i < y.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%10.5f %10.0f %10.4f\n", 15.0066 + 0.01313 * double(i), y[i], std::sqrt(y[i]));
    out << line;
  }
  Write_File(test_scratch::Path("lab6_axial.xye"), out.str());
  return y;
}

struct End {
  int status = -1;
  double S_L = -1.0, S_L_sigma = 0.0, residual = -1.0;
  std::string text;
};

End Refine(const std::string& S_L, const std::vector<double>& y) {
  Write_File(test_scratch::Path("lab6_axial.pcr"), Axial_Job(0, S_L, "0.01000", "1.00"));
  const auto run = Run_Console(test_scratch::Dir(), {"lab6_axial", "lab6_axial.xye"});
  End end;
  end.status = run.status;
  end.text = run.text;
  const auto values = end_to_end::Final_Values(test_scratch::Path("lab6_axial.out"));
  if (const auto s = values.find("SL_asym_ph1_pat1"); s != values.end()) end.S_L = s->second.first, end.S_L_sigma = s->second.second;
  const std::vector<double> yc = end_to_end::Plot_Calculated_Column("lab6_axial");
  EXPECT_EQ(yc.size(), y.size());
  end.residual = 0.0;
  for (std::size_t i = 0; i < std::min(y.size(), yc.size()); ++i) end.residual += (y[i] - yc[i]) * (y[i] - yc[i]) / y[i];
  return end;
}

}  // namespace

TEST(AxialWidthTriedFromBound, EveryStartEndsAtOneSourceWidth) {
  const std::vector<double> y = Write_Simulated_Data();
  std::vector<End> ends;
  for (const char* start : {"0.00000", "0.00050", "0.01200"}) {
    SCOPED_TRACE(std::string("S_L from ") + start);
    End end = Refine(start, y);
    EXPECT_EQ(end.status, 0) << end.text;
    EXPECT_NE(end.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos) << end.text;
    ASSERT_GT(end.S_L_sigma, 0.0) << end.text;
    EXPECT_NEAR(end.S_L, 0.004, 3.0 * end.S_L_sigma);
    if (!ends.empty()) {
      EXPECT_NEAR(end.S_L, ends.front().S_L, 0.1 * end.S_L_sigma);
      EXPECT_NEAR(end.residual, ends.front().residual, 2.0);
    }
    ends.push_back(std::move(end));
  }
  // From 0 the value was tried inside its range and followed.
  EXPECT_NE(ends.front().text.find("SL_asym_ph1_pat1 sits at the bound of its range without derivative: tried a little inside it"),
            std::string::npos);
}

}  // namespace axial_width_tried_from_bound_test

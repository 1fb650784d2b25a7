// Refinements end at the minimum of chi2, from either side of it.  The fixture is a pattern the
// program calculates itself: the CuO X-ray job with the Thompson-Cox-Hastings shape and axial
// divergence of known S_L and D_L, with fixed-seed noise of the counting statistics, refined
// back from starts below, at and above the truth.  Every end must be the same point (chi2 within
// the digits listed, S_L within its deviation), status 0 with the control file rewritten, and
// no lower weighted residual a small move of S_L away (worked from the plot file and the data,
// not by the program's sums).  S_L from its bound of 0 (where it has no derivative) was held
// there for good, 5 % above the minimum; S_L and D_L refined together from small unequal starts
// stopped the run on a singular matrix (status 1, the control file not updated).
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace minimum_from_both_sides_test {

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Cycle_Chi2;
using end_to_end::Replaced;

constexpr const char* True_S_L = "0.02000";
constexpr const char* True_D_L = "0.03000";

std::string Fixed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", v);
  return text;
}

// The CuO X-ray job with peak shape 7, the axial divergence switched on over the whole pattern,
// S_L and D_L as given with their codes (1.00 refined, numbered by the program), `job` 0 to
// refine and 2 to calculate the pattern only, `ncy` cycles.
std::string CuO_Axial_Job(int job, int ncy, const std::string& S_L, const std::string& D_L, const char* S_L_code,
                          const char* D_L_code) {
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/cuo_xray.pcr");
  pcr = Replaced(pcr, "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1",
                 "   " + std::to_string(job) + "   7   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1");
  pcr = Replaced(pcr, "   0   0   0   0   0        318.180   0   5   0", "   0   0   0   0   0        318.180   0   7   0");
  pcr = Replaced(pcr, "  0.0000    0.00    0.0000  0.0000", "  0.0000  120.00    0.0000  0.0000");
  // The plot file in columns (Prf 3), whose calculated counts hold the background.
  pcr = Replaced(pcr, "   0   0   1   0   1   0   0   0   0   1   0   0   0   0   0   0   0",
                 "   0   0   1   0   1   0   0   0   0   3   0   0   0   0   0   0   0");
  // Shape1 has no part in these peaks.
  pcr = Replaced(pcr, "      1.00000     1.000     0.000", "      1.00000     0.000     0.000");
  char line[64];
  std::snprintf(line, sizeof line, "\n%3d  0.10", ncy);
  pcr = Replaced(pcr, "\n 20  0.10", line);
  pcr = Replaced(pcr,
                 "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
                 "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                 "     0.00     0.00     0.00     0.00     0.00     0.00",
                 "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L\n"
                 "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + S_L + "  " + D_L + "\n" +
                     "     0.00     0.00     0.00     0.00     0.00     0.00     " + S_L_code + "     " + D_L_code);
  return pcr;
}

// The pattern of the true S_L and D_L, calculated by the program, with noise of the counting
// statistics from a fixed seed (Box-Muller on the generator's own integers, the same on every
// platform), written as a data file of the example's layout.
void Write_Simulated_Data() {
  static std::string data;
  if (data.empty()) {
    end_to_end::Copy_Example("cuo_xray.dat");
    Write_File(test_scratch::Path("cuo_sim.pcr"), CuO_Axial_Job(2, 1, True_S_L, True_D_L, "0.00", "0.00"));
    const auto run = Run_Console(test_scratch::Dir(), {"cuo_sim", "cuo_xray.dat"});
    EXPECT_EQ(run.status, 0) << run.text;
    const std::vector<double> ycal = end_to_end::Plot_Calculated_Column("cuo_sim");
    EXPECT_EQ(ycal.size(), 5001u) << run.text;
    const std::vector<double> counts = end_to_end::With_Counting_Noise(ycal, 20261229u);
    std::ostringstream out;
    out << "! CuO, X-rays, calculated with S_L " << True_S_L << " and D_L " << True_D_L << ", noise of seed 20261229\n"
        << "! First 2theta, step, last 2theta (degrees), then the counts\n"
        << "  20.000    0.020  120.000\n";
    for (std::size_t i = 0; i < counts.size(); ++i) {
      char v[16];
      std::snprintf(v, sizeof v, "%8.0f", counts[i]);
      out << v << ((i + 1) % 10 == 0 || i + 1 == ycal.size() ? "\n" : "");
    }
    data = out.str();
  }
  Write_File(test_scratch::Path("cuo_axial.dat"), data);
}

// The counts of the simulated data file.
std::vector<double> Simulated_Counts() {
  std::vector<double> y;
  std::istringstream in(File_Text(test_scratch::Path("cuo_axial.dat")));
  std::string line;
  for (int skip = 0; skip < 3 && std::getline(in, line); ++skip) {
  }
  for (double v; in >> v;) y.push_back(v);
  return y;
}

struct End {
  int status = -1;
  double chi2 = -1.0, S_L = -1.0, D_L = -1.0, S_L_sigma = 0.0;
  std::string text, pcr;
};

// A refinement of the simulated data from the given start, to its end (60 cycles at most).
End Refine(const std::string& S_L, const std::string& D_L, const char* S_L_code, const char* D_L_code) {
  Write_Simulated_Data();
  const std::string start = CuO_Axial_Job(0, 60, S_L, D_L, S_L_code, D_L_code);
  Write_File(test_scratch::Path("cuo_axial.pcr"), start);
  const auto run = Run_Console(test_scratch::Dir(), {"cuo_axial", "cuo_axial.dat"});
  End end;
  end.status = run.status;
  end.text = run.text;
  end.pcr = File_Text(test_scratch::Path("cuo_axial.pcr"));
  const auto chi2 = Cycle_Chi2(run.text);
  if (!chi2.empty()) end.chi2 = chi2.back();
  const std::string out = test_scratch::Path("cuo_axial.out");
  const auto values = end_to_end::Final_Values(out);
  if (const auto s = values.find("SL_asym_ph1_pat1"); s != values.end()) end.S_L = s->second.first, end.S_L_sigma = s->second.second;
  else end.S_L = std::stod(S_L);
  if (const auto d = values.find("DL_asym_ph1_pat1"); d != values.end()) end.D_L = d->second.first;
  else end.D_L = std::stod(D_L);
  EXPECT_NE(end.pcr, start) << "the control file was not rewritten";
  return end;
}

// The weighted residual sum, sum (y - yc)^2 / y, of one calculation (job 2) of the rewritten
// control file with S_L as given, from the plot file and the data.
double Residual_At(const std::string& pcr, double S_L) {
  std::string moved = pcr;
  const std::string key = "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000";
  const std::size_t at = moved.find(key + " ");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return -1.0;
  const std::size_t from = at + key.size(), to = moved.find('\n', from);
  std::istringstream rest(moved.substr(from, to - from));
  std::string old_S_L, D_L;
  rest >> old_S_L >> D_L;
  moved.replace(from, to - from, "  " + Fixed(S_L) + "  " + D_L);
  const std::size_t job = moved.find("\n   0   7   1");
  EXPECT_NE(job, std::string::npos);
  if (job != std::string::npos) moved.replace(job, 5, "\n   2");
  Write_File(test_scratch::Path("cuo_probe.pcr"), moved);
  const auto run = Run_Console(test_scratch::Dir(), {"cuo_probe", "cuo_axial.dat"});
  EXPECT_EQ(run.status, 0) << run.text;
  const std::vector<double> yc = end_to_end::Plot_Calculated_Column("cuo_probe"), y = Simulated_Counts();
  EXPECT_EQ(yc.size(), y.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < std::min(y.size(), yc.size()); ++i) sum += (y[i] - yc[i]) * (y[i] - yc[i]) / y[i];
  return sum;
}

}  // namespace

// S_L refined with D_L held at its true value, from 0 (its bound, where it has no derivative),
// from just above it and from above the truth: one end, at the truth within its deviation, and
// neither side of S_L lower.
TEST(MinimumFromBothSides, SourceWidthFromItsBoundAndFromAboveEndsAtOneMinimum) {
  std::vector<End> ends;
  for (const char* start : {"0.00000", "0.00050", "0.04000"}) {
    SCOPED_TRACE(std::string("S_L from ") + start);
    End end = Refine(start, True_D_L, "1.00", "0.00");
    EXPECT_EQ(end.status, 0) << end.text;
    EXPECT_NE(end.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos) << end.text;
    EXPECT_NEAR(end.S_L, 0.02, 3.0 * end.S_L_sigma);
    if (!ends.empty()) {
      EXPECT_NEAR(end.chi2, ends.front().chi2, 2.0e-3 * ends.front().chi2);
      EXPECT_NEAR(end.S_L, ends.front().S_L, ends.front().S_L_sigma);
    }
    ends.push_back(std::move(end));
  }
  // From 0 the probe inside the range is said.
  EXPECT_NE(ends.front().text.find("SL_asym_ph1_pat1 sits at the bound of its range without derivative: tried a little inside it"),
            std::string::npos);
  const End& last = ends.back();
  const double at_end = Residual_At(last.pcr, last.S_L);
  ASSERT_GT(at_end, 0.0);
  for (const double step : {-0.002, 0.002})
    EXPECT_GT(Residual_At(last.pcr, last.S_L + step), at_end) << "S_L moved by " << step;
}

// S_L and D_L refined together from small unequal starts, where the data cannot tell them
// apart, and from a large S_L with a small D_L: every run ends normally, with the control file
// rewritten, at the chi2 of the run from the truth, or (where S_L and D_L have come to one
// value, along which the data cannot tell which is which) within a few parts in a thousand.
TEST(MinimumFromBothSides, SourceAndDetectorWidthsTogetherEndAtTheMinimum) {
  const End truth = Refine(True_S_L, True_D_L, "1.00", "1.00");
  ASSERT_EQ(truth.status, 0) << truth.text;
  struct Start {
    const char *S_L, *D_L;
  };
  for (const Start& s : {Start{"0.00100", "0.00200"}, Start{"0.00050", "0.00030"}, Start{"0.04000", "0.00100"}}) {
    SCOPED_TRACE(std::string("from ") + s.S_L + ", " + s.D_L);
    const End end = Refine(s.S_L, s.D_L, "1.00", "1.00");
    EXPECT_EQ(end.status, 0) << end.text;
    EXPECT_EQ(end.text.find("Singular matrix"), std::string::npos) << end.text;
    EXPECT_NE(end.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos) << end.text;
    EXPECT_LE(end.chi2, truth.chi2 * (1.0 + 5.0e-3)) << end.text;
  }
}

}  // namespace minimum_from_both_sides_test

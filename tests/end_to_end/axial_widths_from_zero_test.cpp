// The axial-divergence widths refined from their bound at 0 and from equal values, on CuO X-ray
// patterns the program calculates with known S_L and D_L (Npr 7, AsyLim 120, a background of
// 5000 and peaks of up to about 9e5 counts) and noise of the counts' own size.  At 0 a width has
// no derivative and is held; tried a little inside its range, alone, its chi2 there came above
// the bound's (the peak shift it brings is followed by neither the zero nor the cell), and the
// run "converged" at the bound: S_L from 0 ended at chi2 1.348 where from 0.0005 it reached the
// minimum at 1.316.  From S_L = D_L every solved step keeps them equal (the shape is symmetric in
// the two), and the run converged on that line at 1.322, a ridge of the valley.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace axial_widths_from_zero_test {

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Replaced;

const std::string No_Widths = "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
                              "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                              "     0.00     0.00     0.00     0.00     0.00     0.00";

std::string Fixed(double v) {
  char text[16];
  std::snprintf(text, sizeof text, "%7.5f", v);
  return text;
}

// The bundled CuO X-ray job with the axial-divergence shape, a high background and scale (`job`
// 2: calculated only), S_L and D_L as given with their codes (automatic numbering), `cycles`
// cycles.
std::string Cuo_Axial_Job(int job, double S_L, double D_L, bool refine_S, bool refine_D, int cycles = 60) {
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/cuo_xray.pcr");
  const std::string flags = "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1";
  EXPECT_NE(pcr.find(flags), std::string::npos);
  pcr = Replaced(pcr, flags, "   " + std::to_string(job) + "   7   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   1");
  pcr = Replaced(pcr, "   0   0   1   0   1   0   0   0   0   1   0", "   0   0   1   0   1   0   0   0   0   3   0");
  pcr = Replaced(pcr, " 1.540560 1.540560  0.00000   70.000 12.0000  1.0000  0.0000    0.00",
                 " 1.540560 1.540560  0.00000   70.000 12.0000  1.0000  0.0000  120.00");
  char ncy[16];
  std::snprintf(ncy, sizeof ncy, "\n%3d  0.10", cycles);
  pcr = Replaced(pcr, "\n 20  0.10", ncy);
  pcr = Replaced(pcr, "     100.000       0.000", "    5000.000       0.000");
  pcr = Replaced(pcr, "318.180   0   5   0", "318.180   0   7   0");
  pcr = Replaced(pcr, " 0.70000E-02   0.50000", " 0.35000E+00   0.50000");
  pcr = Replaced(pcr, "      1.00000     1.000     0.000", "      1.00000     0.000     0.000");
  EXPECT_NE(pcr.find(No_Widths), std::string::npos);
  return Replaced(pcr, No_Widths,
                  "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L\n"
                  "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + Fixed(S_L) + "  " + Fixed(D_L) + "\n" +
                      "     0.00     0.00     0.00     0.00     0.00     0.00     " + (refine_S ? "1.00" : "0.00") +
                      "     " + (refine_D ? "1.00" : "0.00"));
}

// The pattern calculated with S_L and D_L, with noise, in the scratch directory as `name`.dat.
void Simulate(double S_L, double D_L, const std::string& name) {
  end_to_end::Copy_Example("cuo_xray.dat", name + "_scan.dat");
  Write_File(test_scratch::Path(name + "_calc.pcr"), Cuo_Axial_Job(2, S_L, D_L, false, false));
  const auto run = Run_Console(test_scratch::Dir(), {name + "_calc", name + "_scan.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const std::vector<double> ycal = end_to_end::Plot_Calculated_Column(name + "_calc");
  ASSERT_EQ(ycal.size(), 5001u);
  const std::vector<long> counts = simulated::Counted(ycal);
  simulated::Scan scan;
  scan.first = 20.0;
  scan.step = 0.02;
  scan.last = 120.0;
  Write_File(test_scratch::Path(name + ".dat"), simulated::Data_File(scan, counts));
}

struct End {
  double chi2 = 0.0;
  double S_L = 0.0, S_sigma = 0.0, D_L = 0.0, D_sigma = 0.0;
  std::string screen;
};

End Refine(const std::string& data, const std::string& job, double S_L, double D_L, bool refine_S, bool refine_D,
           int cycles = 60) {
  Write_File(test_scratch::Path(job + ".pcr"), Cuo_Axial_Job(0, S_L, D_L, refine_S, refine_D, cycles));
  const auto run = Run_Console(test_scratch::Dir(), {job, data + ".dat"});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos) << run.text;
  const auto chi2 = end_to_end::Cycle_Chi2(run.text);
  End end;
  end.chi2 = chi2.empty() ? 0.0 : chi2.back();
  const auto values = end_to_end::Final_Values(test_scratch::Path(job + ".out"));
  const auto value = [&](const char* name, double start, bool refined) {
    const auto at = values.find(name);
    EXPECT_EQ(at != values.end(), refined) << name;
    return at != values.end() ? at->second : std::pair<double, double>{start, 0.0};
  };
  std::tie(end.S_L, end.S_sigma) = value("SL_asym_ph1_pat1", S_L, refine_S);
  std::tie(end.D_L, end.D_sigma) = value("DL_asym_ph1_pat1", D_L, refine_D);
  end.screen = run.text;
  return end;
}

// The minimum check of the job's control file as it was written for the run (its starting values).
void Expect_Minimum(const std::string& data, const std::string& job, double S_L, double D_L, bool refine_S, bool refine_D,
                    int cycles = 60) {
  const std::string dir = test_scratch::Path(job + "_check");
  std::filesystem::create_directories(dir);
  Write_File(dir + "/" + job + ".pcr", Cuo_Axial_Job(0, S_L, D_L, refine_S, refine_D, cycles));
  std::filesystem::copy_file(test_scratch::Path(data + ".dat"), dir + "/" + data + ".dat",
                             std::filesystem::copy_options::overwrite_existing);
  const auto o = minimum_check::Check_Job({dir, job, data + ".dat"});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  EXPECT_GT(o.converged_at, 0) << o.cycles_end;
  EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << seen;
  EXPECT_TRUE(o.unmoved.empty()) << seen << (o.unmoved.empty() ? "" : o.unmoved.front());
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
}

struct Truth {
  double S_L, D_L;
  // The cycles the pair is refined with from each start (the one width alone: 60).
  int cycles = 60;
};
// Within 30 cycles, as a user's control file may allow, where the runs get there (the others
// do not yet: from small unequal starts on the patterns of (0.020, 0.030) and (0.004, 0.020)
// they end up to 0.014 above the truth's chi2 at the cycle limit).
const Truth Truths[] = {{0.004, 0.010, 30}, {0.010, 0.004, 30}, {0.008, 0.010}, {0.020, 0.030}, {0.004, 0.020}};

}  // namespace

// One width refined, the other held at its true value: from 0, from 0.0005 and from above the
// true value, every run ends at the one minimum, the chi2 within the printed digit and the width
// within a fifth of its deviation; and the run from 0 passes the minimum check.
TEST(AxialWidthsFromZero, OneWidthFromItsBoundEndsAtTheMinimumOfStartsInside) {
  for (const Truth& t : Truths) {
    const std::string data = "cuo_" + std::to_string(int(t.S_L * 1000)) + "_" + std::to_string(int(t.D_L * 1000));
    SCOPED_TRACE(data);
    Simulate(t.S_L, t.D_L, data);
    for (const bool source : {true, false}) {
      SCOPED_TRACE(source ? "S_L refined" : "D_L refined");
      const double truth = source ? t.S_L : t.D_L;
      const auto refine = [&](const std::string& job, double start) {
        return source ? Refine(data, job, start, t.D_L, true, false) : Refine(data, job, t.S_L, start, false, true);
      };
      const End inside = refine("inside", 0.0005);
      const double width = source ? inside.S_L : inside.D_L, sigma = source ? inside.S_sigma : inside.D_sigma;
      // The minimum is near the truth (the noise moves it by about its deviation).
      EXPECT_NEAR(width, truth, 3.0 * sigma);
      for (const double start : {0.0, 1.5 * truth + 0.002}) {
        SCOPED_TRACE("from " + Fixed(start));
        const End end = refine("start", start);
        EXPECT_NEAR(end.chi2, inside.chi2, 0.0011) << end.screen;
        EXPECT_NEAR(source ? end.S_L : end.D_L, width, 0.2 * sigma) << end.screen;
      }
      if (source) Expect_Minimum(data, "from_zero", 0.0, t.D_L, true, false);
      else Expect_Minimum(data, "from_zero", t.S_L, 0.0, false, true);
    }
  }
}

// Both widths refined, from (0, 0), from equal values, from small unequal values either way round
// and from the truth: every run ends at the chi2 of the one from the truth, within the printed
// digit, and the runs from equal values and from (0, 0) pass the minimum check, the pair's way off
// the line among its moves.  Damped as much at every cycle, the pair's steps along the valley
// of their root sum of squares crawled, and straight they left it: from (0.01, 0.01) on the
// pattern of (0.004, 0.02) the run slid 60 cycles to 1.320 without converging, where the truth
// ends at 1.316, and so did (0.02, 0.03) from (0, 0).
TEST(AxialWidthsFromZero, BothWidthsFromZeroAndFromEqualValuesEndAtTheMinimum) {
  for (const Truth& t : Truths) {
    const std::string data = "pair_" + std::to_string(int(t.S_L * 1000)) + "_" + std::to_string(int(t.D_L * 1000));
    SCOPED_TRACE(data);
    Simulate(t.S_L, t.D_L, data);
    const End from_truth = Refine(data, "truth", t.S_L, t.D_L, true, true, t.cycles);
    const double equal = 0.5 * (t.S_L + t.D_L);
    // And small unequal starts that stopped the run on a singular matrix, and one width a small
    // part of the other either way round.
    for (const Truth& start : {Truth{0.0, 0.0}, Truth{equal, equal}, Truth{0.001, 0.002}, Truth{0.002, 0.001},
                               Truth{0.0005, 0.0003}, Truth{0.003, 0.006}, Truth{0.0003, 0.02}, Truth{0.03, 0.001}}) {
      SCOPED_TRACE("from " + Fixed(start.S_L) + ", " + Fixed(start.D_L));
      const End end = Refine(data, "pair", start.S_L, start.D_L, true, true, t.cycles);
      EXPECT_NEAR(end.chi2, from_truth.chi2, 0.0011) << end.screen;
      // The shape sees the widths' root sum of squares first: it ends where the truth's run does.
      EXPECT_NEAR(std::hypot(end.S_L, end.D_L), std::hypot(from_truth.S_L, from_truth.D_L),
                  std::max(from_truth.S_sigma, from_truth.D_sigma))
          << end.screen;
    }
    Expect_Minimum(data, "equal", equal, equal, true, true, t.cycles);
    Expect_Minimum(data, "zero", 0.0, 0.0, true, true, t.cycles);
  }
}

// The way off the line of equal widths is taken only where chi2 falls: on the pattern of
// (0.004, 0.02), from (0.01, 0.01), the run leaves the line and ends below its chi2 there.
TEST(AxialWidthsFromZero, EqualWidthsLeaveTheirLineWhereChi2Falls) {
  Simulate(0.004, 0.020, "ridge");
  const End end = Refine("ridge", "ridge_equal", 0.01, 0.01, true, true);
  EXPECT_NE(end.screen.find(" => SL_asym_ph1_pat1 and DL_asym_ph1_pat1 are equal, where no step tells them apart: tried off that line"),
            std::string::npos);
  EXPECT_GT(std::fabs(end.S_L - end.D_L), 0.002) << end.screen;
}

}  // namespace axial_widths_from_zero_test

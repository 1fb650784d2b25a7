// The bundled PbSO4 X-ray job started from the narrow widths of a generic X-ray instrument (the
// profile terms of the instrument file INST_XRY.PRM, 2, -2 and 5 centidegrees^2 for the Gaussian
// variance, turned into FWHM^2 in degrees^2, and others as narrow), U, V, W and X (with Y for the Thompson-Cox-Hastings peaks)
// refined, pseudo-Voigt (Npr 5) and Thompson-Cox-Hastings (Npr 7) peaks.  Every start ends at the
// one minimum of its shape, converged, and passes the minimum check: chi2 4.252 to 4.255 for
// Npr 5, 4.211 to 4.213 for Npr 7 (the lowest of each minus nothing, plus the last printed digit
// or two: the shift test stops within a tenth of a deviation).  The reflections are generated up
// to a margin beyond the end that the widths give: from narrow widths the list held fewer of those
// beyond the end than the widths reached give, and the starts ended a thousandth or two below
// where a rerun of what they wrote ended.  At convergence the list is now the one the widths
// reached give, and the starts end where their reruns do: 4.2544 to 4.2549 for Npr 5, 4.2128 to
// 4.2133 for Npr 7.  With the Lorentz factor following the
// refined cell the pseudo-Voigt minimum lies a thousandth higher than it did (as the bundled
// job's end, 4.423 to 4.424): the starts end at 4.2536 to 4.2539, a rerun of what they write at
// 4.254 to 4.255, and the lowest point the minimum check finds beside them is 4.2525; the band
// moved up by that thousandth, as wide as before.  Runs from the narrow widths went uphill,
// stalled at 8.8 (Npr 5 from W 0.0005): the peak windows were found again from the peaks of a step
// that had climbed far, not from those of the point it was taken back to.  From W 0.001 alone
// the variance stopped where a step took it below 0 ended at a width of 0.001 deg at 157.7 deg
// (step 0.025 deg): U V W correlated at 1.00000 and the run ended at chi2 7.22; it ends at a
// width of one step now.  A start whose variance is below 0 over most of the pattern (U V W
// 0.02, -0.20, 0.10) had its peaks there repaired to a width of 1e-10: a first chi2 of 5E+10,
// and every shortened step not a number (Npr 5) or X running away (Npr 7), status 1; repaired
// to a width of one step, both shapes come back to their minimum.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"
#include "tests/end_to_end/pbso4_xray_widths.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace narrow_widths_start_test {

namespace {

struct Start {
  const char* name;
  int npr;
  double U, V, W, X, Y;
  double lowest, highest;  // the band of the minimum's chi2
  // A start that does not reach the minimum yet, and why: reported skipped, not passed.
  const char* open = nullptr;
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

// The bundled job with the start's shape and widths, U V W X (and Y for Npr 7) refined, 150 cycles.
std::string Narrow_Start(const Start& s) { return pbso4_xray_widths::Job_With_Widths({s.npr, s.U, s.V, s.W, s.X, s.Y}); }

class NarrowWidthsStart : public ::testing::TestWithParam<Start> {};

TEST_P(NarrowWidthsStart, EndsAtTheOneMinimum) {
  const Start& s = GetParam();
  if (s.open != nullptr) GTEST_SKIP() << s.open;
  const std::string dir = test_scratch::Path("narrow");
  std::filesystem::create_directories(dir);
  console_test::Write_File(dir + "/narrow.pcr", Narrow_Start(s));
  const auto o = minimum_check::Check_Job({dir, "narrow", "PBSO4.XRA", {}, EXAMPLES_DIR});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  ASSERT_FALSE(o.cycle_chi2.empty());
  EXPECT_GE(o.cycle_chi2.back(), s.lowest) << seen;
  EXPECT_LE(o.cycle_chi2.back(), s.highest) << seen;
  // No parameter moved alone by 0.1 or 1 esd lowers chi2 (the peaks cut at the end's widths).
  EXPECT_TRUE(o.lower.empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
}

// The N-P+C of the points with Bragg contributions of each listing of a run's .out, in order.
std::vector<int> Bragg_Point_Counts(const std::string& out) {
  std::istringstream in(console_test::File_Text(out));
  std::vector<int> counts;
  bool bragg = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS") != std::string::npos) bragg = true;
    else if (line.find("RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS") != std::string::npos) bragg = false;
    const auto at = line.find("=> N-P+C:");
    if (bragg && at != std::string::npos) {
      counts.push_back(std::stoi(line.substr(at + 9)));
      bragg = false;
    }
  }
  return counts;
}

// chi2 divides the residual of every point by the count of points some peak reaches: a run ends
// with the count that the windows of the values it reached give, the one a rerun of what it
// writes begins with.  (The start far below 0 ended with a point fewer, found at a convergence a
// few cycles before its last, 0.0007 above where its rerun began.)
TEST_P(NarrowWidthsStart, ARerunBeginsOnTheBraggPointsTheRunEndedOn) {
  const Start& s = GetParam();
  if (s.open != nullptr) GTEST_SKIP() << s.open;
  end_to_end::Copy_Example("PBSO4.XRA");
  console_test::Write_File(test_scratch::Path("narrow.pcr"), Narrow_Start(s));
  const auto first = console_test::Run_Console(test_scratch::Dir(), {"narrow", "PBSO4.XRA"});
  ASSERT_EQ(first.status, 0) << first.text;
  const std::vector<int> ended = Bragg_Point_Counts(test_scratch::Path("narrow.out"));
  const auto again = console_test::Run_Console(test_scratch::Dir(), {"narrow", "PBSO4.XRA"});
  ASSERT_EQ(again.status, 0) << again.text;
  const std::vector<int> began = Bragg_Point_Counts(test_scratch::Path("narrow.out"));
  ASSERT_FALSE(ended.empty());
  ASSERT_FALSE(began.empty());
  EXPECT_EQ(began.front(), ended.back());
}

// The point a Thompson-Cox-Hastings start far below 0 (U V W 0.05 -0.30 0.10) once stalled at,
// as the run rewrote its control file (chi2 14.98): U -3.8e-7, V 7.3e-7, W 2.4e-6, the Gaussian
// variance below 0 from 2theta 149 on, its width there repaired to 1e-10 under a Lorentzian
// width of 0.4 deg, X at its bound 0.0001.  Every step solved from it rose to chi2 1E+20 and
// more (the B's taken to hundreds) and no fraction of one lowered chi2, so it was taken for the
// minimum: the repaired widths gave U, V and W a slope of 1 / (2 1e-10) where the peaks do not
// move with them at all.  From there the run ends at the one minimum of the shape.
TEST(NarrowWidthsStart, FromACollapsedGaussianVarianceEndsAtTheMinimum) {
  const std::string dir = test_scratch::Path("collapsed");
  std::filesystem::create_directories(dir);
  console_test::Write_File(dir + "/narrow.pcr",
                           console_test::File_Text(std::string(TESTDATA_DIR) + "/tch_gaussian_collapsed.pcr"));
  const auto o = minimum_check::Check_Job({dir, "narrow", "PBSO4.XRA", {}, EXAMPLES_DIR});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  ASSERT_FALSE(o.cycle_chi2.empty());
  EXPECT_GE(o.cycle_chi2.back(), 4.2105) << seen;
  EXPECT_LE(o.cycle_chi2.back(), 4.2135) << seen;
  EXPECT_TRUE(o.lower.empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
}

// Whether the peak windows were found again in the cycle before the one the convergence line
// names: that cycle's chi2 is then over other Bragg points than the one before it.
bool Windows_Found_Just_Before_Convergence(const std::vector<std::string>& screen) {
  // From the convergence line back: its cycle's head, then the lines of the cycle before.
  int heads = -1;
  for (auto line = screen.rbegin(); line != screen.rend(); ++line) {
    if (heads < 0) {
      if (line->find("Convergence reached") != std::string::npos) heads = 0;
      continue;
    }
    if (line->find(">>> CYCLE:") != std::string::npos && ++heads > 1) return false;
    if (heads == 1 && line->find("their windows were set: found again") != std::string::npos) return true;
  }
  return false;
}

// The bundled PbSO4 X-ray job, 60 cycles, from its own widths and from a tenth of them, its scale
// from the bundled 1 (twice 2000 times its value) and from 0.001 (twice its value).  From the
// nearer scale the mixing eta0 was withdrawn at 1 after the step in cycle after cycle, each such
// step climbed and its shortened fractions crept down along it: chi2 stood near 100 for 20 cycles
// and the run was not converged in 60 (4.424 at its end, still moving).  That start converges
// now on the first cycle after its windows were found again, whose chi2 over the new windows is
// 0.02 % above the last over the old ones: a change of the points counted, not of the fit, which
// the rise check cannot tell apart; so there the rise must come with such a finding.
TEST(NarrowWidthsStart, FromATenthOfTheBundledWidthsEndsAtTheMinimumFromEitherScale) {
  const std::string bundled = console_test::File_Text(std::string(EXAMPLES_DIR) + "/pbso4_xra.pcr");
  struct Bundled_Start {
    const char* name;
    std::vector<std::array<const char*, 2>> changes;  // from, to
    bool windows_at_end = false;  // may converge at the first cycle after windows found again
  };
  const char* const widths = "   0.020000  -0.010000   0.010000";
  const char* const tenth = "   0.002000  -0.001000   0.001000";
  const std::vector<Bundled_Start> starts = {
      {"own_widths", {}},
      {"tenth", {{widths, tenth}}},
      {"tenth_near_scale", {{widths, tenth}, {"  0.10000E+01   0.50000", "  0.10000E-02   0.50000"}}, true}};
  std::vector<minimum_check::Outcome> ends;
  for (const Bundled_Start& s : starts) {
    SCOPED_TRACE(s.name);
    const std::string job = std::string("bundled_") + s.name, dir = test_scratch::Path(job);
    std::filesystem::create_directories(dir);
    std::string pcr = end_to_end::Replaced(bundled, "\n 20  0.10", "\n 60  0.10");
    for (const auto& [from, to] : s.changes) {
      pcr = end_to_end::Replaced(pcr, from, to);
      ASSERT_NE(pcr.find(to), std::string::npos) << from;
    }
    console_test::Write_File(dir + "/" + job + ".pcr", pcr);
    ends.push_back(minimum_check::Check_Job({dir, job, "PBSO4.XRA", {}, EXAMPLES_DIR}));
    const auto& o = ends.back();
    ASSERT_TRUE(o.checked) << o.cycles_end;
    const std::string seen = minimum_check::Describe(o);
    EXPECT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
    EXPECT_TRUE(o.lower.empty()) << seen;
    const std::string rise = minimum_check::Rise_Before_Convergence(o);
    if (s.windows_at_end && !rise.empty())
      EXPECT_TRUE(Windows_Found_Just_Before_Convergence(o.screen)) << rise;
    else
      EXPECT_EQ(rise, "") << seen;
    EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
    EXPECT_NEAR(o.end_chi2, ends.front().end_chi2, ends.front().tolerance) << seen;
  }
}

// The point a pseudo-Voigt start half of pv_below_zero once stalled at, as the run wrote it to
// its .new file (Pcr and Ls2 set to 1 and 0): scale 0.00064 against 0.00048 at the minimum, a
// background of 27000 above counts of a few thousand, a mixing slope X of -0.031 taking eta to
// -4 at 159 deg, the B of O1 31.  No step from it lowers chi2, but its calculated pattern fits
// nothing (its net counts sum below 0): the run does not call it converged, says why, keeps the
// control file as it was and ends with an error status.
TEST(NarrowWidthsStart, AStallWhereNothingFitsIsNoConvergence) {
  const std::string dir = test_scratch::Path("fits_nothing");
  std::filesystem::create_directories(dir);
  const std::string pcr = console_test::File_Text(std::string(TESTDATA_DIR) + "/pbso4_fits_nothing.pcr");
  console_test::Write_File(dir + "/stall.pcr", pcr);
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/PBSO4.XRA", dir + "/PBSO4.XRA");
  const auto run = console_test::Run_Console(dir, {"stall", "PBSO4.XRA"});
  EXPECT_EQ(run.status, 1) << run.text;
  const auto said = [&](const std::string& head) {
    return std::any_of(run.output.begin(), run.output.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  };
  ASSERT_TRUE(said(" => Chi2 of cycle ")) << run.text;  // the steps from the point were tried and shortened
  EXPECT_FALSE(said(" => Convergence reached")) << run.text;
  const std::string stall = "Convergence NOT reached: no step from the values of cycle ";
  const std::string why = " lowers chi2, but their R-factors measure no fit (check the starting values)";
  const auto line = std::find_if(run.output.begin(), run.output.end(), [&](const std::string& l) {
    return l.rfind(" => " + stall, 0) == 0 && l.size() > why.size() && l.compare(l.size() - why.size(), why.size(), why) == 0;
  });
  EXPECT_NE(line, run.output.end()) << run.text;
  for (const char* file : {"/stall.out", "/stall.sum"})
    EXPECT_NE(console_test::File_Text(dir + file).find(" => " + stall), std::string::npos) << file;
  EXPECT_EQ(console_test::File_Text(dir + "/stall.pcr"), pcr);
  EXPECT_TRUE(std::filesystem::exists(dir + "/stall.new"));
}

// U V W from INST_XRY.PRM: 8 ln 2 times its terms over 10^4; X from its Lorentzian term (0.1 centidegree).
INSTANTIATE_TEST_SUITE_P(
    PbSO4Xray, NarrowWidthsStart,
    ::testing::Values(Start{"pv_instrument", 5, 0.00111, -0.00111, 0.00277, 0.001, 0.0, 4.2515, 4.2550},
                      Start{"pv_w_only", 5, 0.0, 0.0, 0.001, 0.001, 0.0, 4.2515, 4.2550},
                      Start{"pv_w_small", 5, 0.0, 0.0, 0.0005, 0.0, 0.0, 4.2515, 4.2550},
                      Start{"pv_wider", 5, 0.01, 0.0, 0.002, 0.01, 0.0, 4.2515, 4.2550},
                      Start{"tch_instrument", 7, 0.00111, -0.00111, 0.00277, 0.001, 0.0, 4.2105, 4.2135},
                      // From W alone the run comes in along the bound of the Gaussian variance (U, V or W
                      // moved by -1 esd needs a variance below 0 repaired) and ends, after 85 cycles, with
                      // its last cycle at 4.2127, two units of the last printed digit above the others.
                      Start{"tch_w_only", 7, 0.0, 0.0, 0.001, 0.001, 0.0, 4.2105, 4.2135},
                      Start{"tch_w_small", 7, 0.0, 0.0, 0.0005, 0.0001, 0.0001, 4.2105, 4.2135},
                      Start{"tch_wider", 7, 0.01, 0.0, 0.002, 0.01, 0.01, 4.2105, 4.2135},
                      // The Gaussian variance below 0 from about 2theta 30 to 150 at the start.
                      Start{"pv_below_zero", 5, 0.02, -0.20, 0.10, 0.001, 0.0, 4.2515, 4.2550},
                      // Comes in along the bound as tch_w_only does, to the same 4.2127.
                      Start{"tch_below_zero", 7, 0.02, -0.20, 0.10, 0.001, 0.0, 4.2105, 4.2135},
                      // Below 0 from about 2theta 39 to the end of the pattern, lowest -0.35 (both ended
                      // status 1).
                      Start{"pv_below_zero_deeper", 5, 0.05, -0.30, 0.10, 0.001, 0.0, 4.2515, 4.2550},
                      // Its first steps once threw the oxygen sites (chi2 8.05 at a minimum of another
                      // structure: O1 at x 0.187 z 0.140, B of O1 -2.8).  It then converged at 4.2137
                      // on windows found two cycles before its last, which counted 5776 Bragg points
                      // where its own peaks reach 5777 (the residual the same to a part in 10^4).
                      Start{"tch_below_zero_deeper", 7, 0.05, -0.30, 0.10, 0.001, 0.0, 4.2105, 4.2135},
                      // Half of pv_below_zero, below 0 over the same range: it once wandered to chi2
                      // 2.8E+04 (a background of 27000, eta far below 0 at high angles) and said
                      // "Convergence reached" there.
                      Start{"pv_half_below_zero", 5, 0.01, -0.10, 0.05, 0.001, 0.0, 4.2515, 4.2550},
                      // A quarter: its steps once took the scale to its floor, and the run stopped on a
                      // singular matrix (status 1).
                      Start{"pv_quarter_below_zero", 5, 0.005, -0.05, 0.025, 0.001, 0.0, 4.2515, 4.2550}),
    [](const ::testing::TestParamInfo<Start>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace narrow_widths_start_test

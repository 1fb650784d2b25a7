// The axial-divergence shape at S_L = 0 through the real readers: the X-ray pattern of the joint
// job (simulated without asymmetry) with the shape switched on (AsyLim 60), from the job's own
// converged control file.  The pattern at S_L = 0 is that just above it for several D_L, and
// S_L refined with D_L from 0, or stopped at 0 by its bound, is held there with a line while
// the rest refines to the minimum; and the bundled NaCl job made Npr 7, calculated with the
// widths on both sides of 0.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace axial_divergence_limit_test {

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Cycle_Chi2;
using end_to_end::Replaced;

const std::string No_Asymmetry = "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                                 "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00";

// The bundled joint job run to its minimum; its rewritten control file with the asymmetry of
// the X-ray phase 1 switched on, S_L and D_L as given (with their codewords) and `cycles` cycles.
std::string Converged_Joint_With(const std::string& S_L, const std::string& D_L, const std::string& codes,
                                 int cycles, int added) {
  static std::string converged;
  for (const char* f : {"PG3_22048.gsa", "nac_caf2_xray.dat"}) end_to_end::Copy_Example(f);
  if (converged.empty()) {
    end_to_end::Copy_Example("nac_caf2_joint.pcr");
    const auto run = Run_Console(test_scratch::Dir(), {"nac_caf2_joint"});
    EXPECT_EQ(run.status, 0) << run.text;
    converged = File_Text(test_scratch::Path("nac_caf2_joint.pcr"));
  }
  std::string pcr = Replaced(converged, " 0.709300 0.709300  0.00000   25.000 20.0000  1.0000  0.0000    0.00",
                             " 0.709300 0.709300  0.00000   25.000 20.0000  1.0000  0.0000   60.00");
  EXPECT_NE(pcr.find(No_Asymmetry), std::string::npos);
  pcr = Replaced(pcr, No_Asymmetry,
                 "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + S_L + "  " + D_L + "\n" +
                     "     0.00     0.00     0.00     0.00     0.00     0.00" + codes);
  std::smatch m;
  const std::regex ncy("\n *[0-9]+(  0\\.10  1\\.00  1\\.00  0\\.50  1\\.00)");
  EXPECT_TRUE(std::regex_search(pcr, m, ncy));
  char text[16];
  std::snprintf(text, sizeof text, "\n%3d", cycles);
  pcr = pcr.substr(0, std::size_t(m.position(0))) + text + m[1].str() + m.suffix().str();
  const std::regex count("\n *([0-9]+)( *!Number of refined parameters)");
  EXPECT_TRUE(std::regex_search(pcr, m, count));
  std::snprintf(text, sizeof text, "\n%8d", std::stoi(m[1].str()) + added);
  return pcr.substr(0, std::size_t(m.position(0))) + text + m[2].str() + m.suffix().str();
}

// The X-ray pattern's calculated counts after one cycle from the converged values, and the
// first cycle's chi2 (at those values).
struct One_Cycle {
  double chi2;
  std::vector<double> ycal;
};

One_Cycle Run_One_Cycle(const std::string& S_L, const std::string& D_L) {
  Write_File(test_scratch::Path("limit.pcr"), Converged_Joint_With(S_L, D_L, "     0.00     0.00", 1, 0));
  const auto run = Run_Console(test_scratch::Dir(), {"limit"});
  EXPECT_EQ(run.status, 0) << run.text;
  const auto chi2 = Cycle_Chi2(run.text);
  EXPECT_FALSE(chi2.empty());
  // The joint job writes one plot file per pattern: the X-ray one is the second.
  const std::string prf = File_Text(test_scratch::Path("limit_2.prf")).empty() ? "limit" : "limit_2";
  return {chi2.empty() ? 0.0 : chi2.front(), end_to_end::Plot_Calculated_Column(prf)};
}

double Largest_Difference(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double d = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

}  // namespace

// S_L at 0 gives the pattern of S_L just above 0: within the printed digits of the highest
// count at 1e-6 and 1.1e-6, within a few parts in 10^4 at 2e-4 (the shape is even in S_L: it
// moves with S_L^2), the chi2 likewise.  At 0 the shape was another one (a sixth of the peak
// height away), whose chi2 on the Er2Ge2O7 pattern was 3.25 against 3.35 on both sides; then a
// special case within 1e-6 of 0 met the general one only to a few parts in 10^4.
TEST(AxialDivergenceLimit, ThePatternAtSourceWidthZeroIsThatJustAboveIt) {
  for (const std::string D_L : {"0.00500", "0.01000", "0.02000"}) {
    SCOPED_TRACE("D_L " + D_L);
    const One_Cycle at0 = Run_One_Cycle("0.00000", D_L);
    ASSERT_FALSE(at0.ycal.empty());
    const double top = *std::max_element(at0.ycal.begin(), at0.ycal.end());
    for (const std::string S_L : {"1.0E-06", "1.1E-06"}) {
      const One_Cycle above = Run_One_Cycle(S_L, D_L);
      EXPECT_LE(Largest_Difference(above.ycal, at0.ycal), 1e-5 * top + 0.05) << S_L;
      EXPECT_NEAR(above.chi2, at0.chi2, 1e-4 * at0.chi2) << S_L;
    }
    const One_Cycle further = Run_One_Cycle("0.00020", D_L);
    EXPECT_LE(Largest_Difference(further.ycal, at0.ycal), 5e-4 * top);
    EXPECT_NEAR(further.chi2, at0.chi2, 2e-3 * at0.chi2);
  }
}

// S_L and D_L refined together to the minimum of the job without asymmetry (4.667, the data
// have none), the control file rewritten.  From S_L 0: S_L has no derivative there and is held
// with a line (and tried inside its range once the rest has converged) while D_L and the rest
// refine.  They stopped on a singular matrix ("same derivative, correlation 1.00000"), status 1,
// the control file not updated.  From S_L 0.0003 beside D_L 0.02 the first step took S_L to
// 0.057 (the shape is even in each width, so the derivative by the narrower is of the order of
// its value), and the steps after it slid round the valley of equal S_L^2 + D_L^2 instead of
// down it: 60 cycles ended at chi2 10.5 (S_L 0.020, D_L 0).  Now a width's step is held to its
// size and the pair, where it acts alike, is damped as one: both come down together.
TEST(AxialDivergenceLimit, SourceWidthAtItsBoundIsHeldWhileTheDetectorWidthRefines) {
  struct Case {
    const char* what;
    std::string S_L, D_L;
    bool from_zero;  // S_L starts at its bound, where it has no derivative
  };
  for (const Case& c : {Case{"from 0", "0.00000", "0.01000", true}, Case{"near 0 beside 0.02", "0.00030", "0.02000", false},
                        Case{"0.02 beside near 0", "0.02000", "0.00030", false},
                        Case{"both 0.01", "0.01000", "0.01000", false}}) {
    SCOPED_TRACE(c.what);
    Write_File(test_scratch::Path("held.pcr"), Converged_Joint_With(c.S_L, c.D_L, "   431.00   441.00", 60, 2));
    const auto run = Run_Console(test_scratch::Dir(), {"held"});
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run.text.find("Singular"), std::string::npos);
    EXPECT_NE(run.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos);
    const auto chi2 = Cycle_Chi2(run.text);
    ASSERT_FALSE(chi2.empty());
    EXPECT_LE(chi2.back(), 4.68);
    // Never converged above the lowest chi2 the run passed (within the printed digit).
    EXPECT_LE(chi2.back(), *std::min_element(chi2.begin(), chi2.end()) + 0.001);
    const auto [S_L, S_sigma] = end_to_end::Final_Value(test_scratch::Path("held.out"), "SL_asym_ph1_pat2");
    const auto [D_L, D_sigma] = end_to_end::Final_Value(test_scratch::Path("held.out"), "DL_asym_ph1_pat2");
    if (c.from_zero) {
      EXPECT_NE(run.text.find(" WARNING, SL_asym_ph1_pat2 has no derivative at the bound of its range, where it sits: held there"),
                std::string::npos);
      // Tried a little inside its range once the rest has converged, S_L ends at 0 or within a
      // small fraction of its deviation above it: the data have no asymmetry.  (The cycles from
      // the value tried go on down the valley, flat as the fourth power of the widths, and end
      // at 0.0013 +- 0.0042 beside D_L 0.0012 at the chi2 of the bound, to its printed digits.)
      EXPECT_NE(run.text.find("SL_asym_ph1_pat2 sits at the bound of its range without derivative: tried a little inside it"),
                std::string::npos);
      EXPECT_GE(S_L, 0.0);
      EXPECT_LE(S_L, std::max(0.001, S_sigma / 3.0));
    } else {
      // Both widths come down together, to within a third of their deviations of 0, where the
      // chi2 of the valley (of the fourth power of the widths) is flat to its printed digits.
      EXPECT_GE(S_L, 0.0);
      EXPECT_GE(D_L, 0.0);
      EXPECT_LE(S_L, S_sigma / 3.0);
      EXPECT_LE(D_L, D_sigma / 3.0);
    }
    EXPECT_LE(D_L, 0.002);
    // The rewritten control file holds the refined values: D_L is no longer the one it started at.
    const std::string rewritten = File_Text(test_scratch::Path("held.pcr"));
    EXPECT_EQ(rewritten.find("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + c.S_L + "  " + c.D_L),
              std::string::npos);
  }
}

// From S_L 0.0003 beside D_L 0.02 the run ends at its minimum by the minimum check too: no refined
// parameter moved alone by 0.1 or 1 of its deviations lowers chi2, S_L and D_L among them.
TEST(AxialDivergenceLimit, TheWidthsFromNearZeroEndAtAMinimumOfEveryParameter) {
  const std::string pcr = Converged_Joint_With("0.00030", "0.02000", "   431.00   441.00", 60, 2);
  const std::string dir = test_scratch::Path("near_zero");
  std::filesystem::create_directories(dir);
  Write_File(dir + "/near_zero.pcr", pcr);
  const auto o = minimum_check::Check_Job({dir, "near_zero", "", {"PG3_22048.gsa", "nac_caf2_xray.dat"}, EXAMPLES_DIR});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  ASSERT_GT(o.converged_at, 0) << seen;
  EXPECT_LE(o.cycle_chi2.back(), 4.68) << seen;
  EXPECT_TRUE(minimum_check::Flagged_Names(o).empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty());
}

// The bundled NaCl job with the axial-divergence shape (Npr 7 for the pattern and the phase,
// AsyLim 180), calculation only: the net counts of the pattern, summed and point by point, go
// through S_L = 0 and D_L = 0 without a step.  With one width at most 1e-6 and the other
// between about 1e-6 and 1e-3, the peaks were lost (1016 counts at (0, 1e-4) against 25993).
TEST(AxialDivergenceLimit, NaClPeaksStayWhileTheWidthsGoThroughZero) {
  end_to_end::Copy_Example("nacl.pcr");
  std::string pcr = File_Text(test_scratch::Path("nacl.pcr"));
  pcr = Replaced(pcr, "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
                 "   2   7   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0");
  pcr = Replaced(pcr, "   0   0   1   0   1   0   0   0   0   1   0", "   0   0   1   0   1   0   0   0   0   3   0");
  pcr = Replaced(pcr, " 1.540560 1.544390  0.00000   50.000 10.0000  1.0000  0.0000    0.00",
                 " 1.540560 1.544390  0.00000   50.000 10.0000  1.0000  0.0000  180.00");
  pcr = Replaced(pcr, "233.770   0   5   0", "233.770   0   7   0");
  const std::string asymmetry = "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
                                "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
                                "     0.00     0.00     0.00     0.00     0.00     0.00";
  ASSERT_NE(pcr.find(asymmetry), std::string::npos);
  // The net counts (calculated less background) of every point with S_L and D_L as given.
  const auto net = [&](const std::string& S_L, const std::string& D_L) {
    Write_File(test_scratch::Path("nacl_axial.pcr"),
               Replaced(pcr, asymmetry,
                        "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L\n"
                        "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + S_L + "  " + D_L + "\n" +
                            "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00"));
    const auto run = Run_Console(test_scratch::Dir(), {"nacl_axial"});
    EXPECT_EQ(run.status, 0) << run.text;
    std::vector<double> counts;
    bool data = false;
    for (const auto& line : console_test::File_Lines(test_scratch::Path("nacl_axial.prf"))) {
      if (!data) {
        data = line.find("Ycal") != std::string::npos && line.find("Backg") != std::string::npos;
        continue;
      }
      double x = 0, yobs = 0, ycal = 0, diff = 0, background = 0;
      if (std::istringstream(line) >> x >> yobs >> ycal >> diff >> background) counts.push_back(ycal - background);
    }
    return counts;
  };
  const std::vector<double> plain = net("0.00000", "0.00000");
  ASSERT_EQ(plain.size(), 501u);
  double total = 0;
  for (double c : plain) total += c;
  EXPECT_NEAR(total, 25993, 5);
  const double top = *std::max_element(plain.begin(), plain.end());
  struct Case {
    std::string S_L, D_L;
    double points;  // largest difference from the plain pattern, in parts of the highest count
  };
  // At 0.01 the shape is visibly asymmetric (by about 1 % of the highest count), and the same
  // with the two slits swapped.
  EXPECT_LE(Largest_Difference(net("0.00000", "0.01000"), net("0.01000", "0.00000")), 1e-5 * top + 0.01);
  for (const Case& c : {Case{"0.00000", "0.00010", 1e-4}, Case{"0.00010", "0.00000", 1e-4}, Case{"1.0E-08", "0.00000", 1e-4},
                        Case{"0.00000", "1.0E-06", 1e-4}, Case{"0.00000", "0.00100", 1e-4}, Case{"1.0E-06", "0.00100", 1e-4},
                        Case{"3.0E-06", "0.00100", 1e-4}, Case{"0.00100", "0.00000", 1e-4}, Case{"0.00000", "0.01000", 2e-2},
                        Case{"0.01000", "0.00000", 2e-2}}) {
    SCOPED_TRACE("S_L " + c.S_L + ", D_L " + c.D_L);
    const std::vector<double> counts = net(c.S_L, c.D_L);
    double sum = 0;
    for (double v : counts) sum += v;
    EXPECT_NEAR(sum, total, 1e-4 * total);
    EXPECT_LE(Largest_Difference(counts, plain), c.points * top + 0.01);
  }
}

}  // namespace axial_divergence_limit_test

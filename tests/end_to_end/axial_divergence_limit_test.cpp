// The axial-divergence shape at S_L = 0 through the real readers: the X-ray pattern of the joint
// job (simulated without asymmetry) with the shape switched on (AsyLim 60), from the job's own
// converged control file.  The pattern at S_L = 0 is that just above it for several D_L, and
// S_L refined with D_L from 0, or stopped at 0 by its bound, is held there with a line while
// the rest refines to the minimum.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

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

// S_L at 0 gives the pattern of S_L just above 0: exactly that of 1e-6 (within which S_L is
// taken at its limit), within a few parts in 10^4 of the highest count just above the
// switching point (the quadrature of the general case), and within a few parts in 10^3 at
// 2e-4, the chi2 within 1 per cent.  At 0 the shape was another one (a sixth of the peak height away), whose chi2 on the
// Er2Ge2O7 pattern was 3.25 against 3.35 on both sides.
TEST(AxialDivergenceLimit, ThePatternAtSourceWidthZeroIsThatJustAboveIt) {
  for (const std::string D_L : {"0.00500", "0.01000", "0.02000"}) {
    SCOPED_TRACE("D_L " + D_L);
    const One_Cycle at0 = Run_One_Cycle("0.00000", D_L);
    ASSERT_FALSE(at0.ycal.empty());
    const double top = *std::max_element(at0.ycal.begin(), at0.ycal.end());
    const One_Cycle at_limit = Run_One_Cycle("1.0E-06", D_L);
    EXPECT_EQ(at_limit.ycal, at0.ycal);
    const One_Cycle above = Run_One_Cycle("1.1E-06", D_L);
    const One_Cycle further = Run_One_Cycle("0.00020", D_L);
    EXPECT_LE(Largest_Difference(above.ycal, at0.ycal), 5e-4 * top);
    EXPECT_NEAR(above.chi2, at0.chi2, 1e-3 * at0.chi2);
    EXPECT_LE(Largest_Difference(further.ycal, at0.ycal), 5e-3 * top);
    EXPECT_NEAR(further.chi2, at0.chi2, 1.5e-2 * at0.chi2);
  }
}

// S_L and D_L refined together, S_L from 0 and S_L stopped at 0 by its bound in the first
// cycle: S_L has no derivative there and is held with a line (and tried inside its range once
// the rest has converged), D_L and the rest refine on to
// the minimum of the job without asymmetry (4.667, the data have none), and the control file
// is rewritten.  They stopped on a singular matrix ("same derivative, correlation 1.00000"),
// status 1, the control file not updated.
TEST(AxialDivergenceLimit, SourceWidthAtItsBoundIsHeldWhileTheDetectorWidthRefines) {
  struct Case {
    const char* what;
    std::string S_L, D_L;
    bool stopped;
  };
  for (const Case& c : {Case{"from 0", "0.00000", "0.01000", false}, Case{"stopped at 0", "0.00030", "0.02000", true}}) {
    SCOPED_TRACE(c.what);
    Write_File(test_scratch::Path("held.pcr"), Converged_Joint_With(c.S_L, c.D_L, "   431.00   441.00", 60, 2));
    const auto run = Run_Console(test_scratch::Dir(), {"held"});
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find(" WARNING, SL_asym_ph1_pat2 has no derivative at the bound of its range, where it sits: held there"),
              std::string::npos);
    EXPECT_EQ(run.text.find("Singular"), std::string::npos);
    EXPECT_NE(run.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos);
    if (c.stopped) {
      EXPECT_NE(run.text.find("asymmetry parameter S_L < 0 avoided"), std::string::npos);
    }
    const auto chi2 = Cycle_Chi2(run.text);
    ASSERT_FALSE(chi2.empty());
    EXPECT_LE(chi2.back(), 4.68);
    // Tried a little inside its range once the rest has converged, S_L ends at 0 or within a
    // small fraction of its deviation above it: the data have no asymmetry.
    EXPECT_NE(run.text.find("SL_asym_ph1_pat2 sits at the bound of its range without derivative: tried a little inside it"),
              std::string::npos);
    const auto [S_L, sigma] = end_to_end::Final_Value(test_scratch::Path("held.out"), "SL_asym_ph1_pat2");
    EXPECT_GE(S_L, 0.0);
    EXPECT_LE(S_L, 0.001);
    // The rewritten control file holds the refined values: D_L is no longer the one it started at.
    const std::string rewritten = File_Text(test_scratch::Path("held.pcr"));
    EXPECT_EQ(rewritten.find("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + c.S_L + "  " + c.D_L),
              std::string::npos);
  }
}

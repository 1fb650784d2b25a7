// A phase the data do not hold, refined with one that they do, through the real readers: its
// scale goes to its floor, the parameters that only its intensity carries are held there with
// their last deviations, and the phase that is there ends at its true values.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace absent_phase_test {

namespace {

using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Cycle_Chi2;
using end_to_end::Final_Value;
using end_to_end::Replaced;

// A second phase (Pmmm, Ni at the origin, O at x 0) with its scale, the x of O, both B, its
// cell and U, W refined as parameters 3..11.
std::string Absent_Phase() {
  return "!-------------------------------------------------------------------------------\n"
         "!  Data for PHASE number:   2  ==> Current R_Bragg for Pattern#  1:     0.00\n"
         "!-------------------------------------------------------------------------------\n"
         "absent\n!\n"
         "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
         "   2   0   0 0.0 0.0 1.0   0   0   0   0   0          0.000   0   5   0\n!\n"
         "P m m m                  <--Space group symbol\n"
         "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
         "Ni     NI       0.00000  0.00000  0.00000  0.50000   0.12500   0   0   0    0\n"
         "                   0.00     0.00     0.00    51.00      0.00\n"
         "O      O        0.27000  0.00000  0.00000  0.80000   0.25000   0   0   0    0\n"
         "                  41.00     0.00     0.00    61.00      0.00\n"
         "!-------> Profile Parameters for Pattern #  1\n"
         "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
         "  0.10000E-02   0.50000   0.00000   0.00000   0.00000   0.00000       0\n"
         "     31.00000     0.000     0.000     0.000     0.000     0.000\n"
         "!       U         V          W           X           Y        GauSiz   LorSiz Size-Model\n"
         "   0.020000  -0.010000   0.020000   0.000000   0.000000   0.000000   0.000000    0\n"
         "    111.000      0.000    101.000      0.000      0.000      0.000      0.000\n"
         "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
         "   4.100000   5.300000   6.200000  90.000000  90.000000  90.000000\n"
         "   71.00000   81.00000   91.00000    0.00000    0.00000    0.00000\n"
         "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
         "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
         "     0.00     0.00     0.00     0.00     0.00     0.00\n";
}

// The simulated hexagonal pattern holds one phase.  Refined with it from a cell that is off, a
// second phase that it does not hold took its scale below 0 in the first cycle; repaired to
// 1e-10, it left the x of O, its B and its cell with derivatives of that order, which ran away
// (x to 4.9 in two cycles) and ended the run as diverged.  Now the run converges: the first
// phase on its true cell with the chi2 of a noise-free fit, the second with its scale at its
// floor and every other value it alone carries held, finite, with a deviation.  A W shared with
// the first phase is not the second's own: it is refined on, to the true W of the first.
TEST(AbsentPhase, ItsParametersAreHeldWhileItsScaleSitsAtItsFloor) {
  struct Case {
    std::string what, job;
    bool shared_w;
  };
  const Case cases[] = {{"its own parameters", "absent_own", false},
                        {"W shared with the phase that is there", "absent_shared", true}};
  const std::vector<std::string> own{"X_O_ph2",         "Biso_Ni_ph2",     "Biso_O_ph2",      "Cell_A_ph2_pat1",
                                     "Cell_B_ph2_pat1", "Cell_C_ph2_pat1", "W-Cagl_ph2_pat1", "U-Cagl_ph2_pat1"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simulated::Job job = simulated::Hexagonal_Job();
    job.start = {9.43, 9.43, 6.86, 90.0, 90.0, 120.0};
    job.refined = 11;
    Write_File(test_scratch::Path(c.job + ".dat"), simulated::Hexagonal_Data(job.scan));
    std::string pcr = simulated::Control_File(job);
    pcr = Replaced(pcr, "   0   5   1   0   0", "   0   5   2   0   0");
    if (c.shared_w)
      pcr = Replaced(pcr, "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n!     a",
                     "      0.000      0.000    101.000      0.000      0.000      0.000      0.000\n!     a");
    // The plot range closes the phases.
    const std::string plot = "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n";
    const auto at = pcr.find(plot);
    ASSERT_NE(at, std::string::npos);
    pcr.insert(at, Absent_Phase());
    Write_File(test_scratch::Path(c.job + ".pcr"), pcr);

    const auto run = Run_Console(test_scratch::Dir(), {c.job, c.job + ".dat"});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find(" => Convergence reached at this CYCLE !!!!"), std::string::npos) << run.text;
    // The repair says what it did, and the hold names how many it holds.
    EXPECT_NE(run.text.find(" WARNING, Negative Scale factor for phase:       2"), std::string::npos);
    const int held = int(own.size()) - (c.shared_w ? 1 : 0);
    EXPECT_NE(run.text.find(" WARNING, Scale factor of phase 2 in pattern 1 at 1.E-10: its other parameters (" +
                            std::to_string(held) + ") held at their values while it stays there"),
              std::string::npos)
        << run.text;
    const auto chi2 = Cycle_Chi2(run.text);
    ASSERT_GE(chi2.size(), 2u);
    EXPECT_LE(chi2.back(), chi2.front());
    EXPECT_LT(chi2.back(), 0.01);

    const std::string out = test_scratch::Path(c.job + ".out");
    const auto [a, sa] = Final_Value(out, "Cell_A_ph1_pat1");
    const auto [cc, sc] = Final_Value(out, "Cell_C_ph1_pat1");
    EXPECT_NEAR(a, simulated::Hexagonal_Truth.a, 1e-4);
    EXPECT_NEAR(cc, simulated::Hexagonal_Truth.c, 1e-4);
    EXPECT_GT(sa, 0.0);
    EXPECT_GT(sc, 0.0);
    const auto [scale, sscale] = Final_Value(out, "Scale_ph2_pat1");
    EXPECT_GE(scale, 0.0);
    EXPECT_LE(scale, 1e-6);
    EXPECT_GT(sscale, 0.0);
    if (c.shared_w) {
      const auto [w, sw] = Final_Value(out, "W-Cagl_ph1_pat1");
      EXPECT_NEAR(w, job.scan.W, 1e-3);
      EXPECT_GT(sw, 0.0);
    }
    // Nothing ran away: the coordinate stays in the cell, B and the widths at physical sizes,
    // the cell edges near where they started; every held value lists a deviation.
    struct Range {
      std::string name;
      double low, high;
    };
    const Range ranges[] = {{"X_O_ph2", 0.0, 0.5},          {"Biso_Ni_ph2", -50.0, 50.0},
                            {"Biso_O_ph2", -50.0, 50.0},     {"Cell_A_ph2_pat1", 3.9, 4.3},
                            {"Cell_B_ph2_pat1", 5.0, 5.6},   {"Cell_C_ph2_pat1", 5.9, 6.5},
                            {"W-Cagl_ph2_pat1", -1.0, 1.0},  {"U-Cagl_ph2_pat1", -1.0, 1.0}};
    for (const Range& r : ranges) {
      if (c.shared_w && r.name == "W-Cagl_ph2_pat1") continue;  // listed as the first phase's
      const auto [value, sigma] = Final_Value(out, r.name);
      EXPECT_GE(value, r.low) << r.name;
      EXPECT_LE(value, r.high) << r.name;
      EXPECT_TRUE(std::isfinite(sigma) && sigma > 0.0) << r.name << " " << sigma;
    }
  }
}

}  // namespace

}  // namespace absent_phase_test

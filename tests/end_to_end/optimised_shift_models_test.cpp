// An optimised job (Opt 1) of pseudo-Voigt peaks whose phase has an hkl-dependent shift model:
// the quick pass that such jobs would take forms no shifts, so the job must take a pass that
// does and calculate the pattern that the same job without the optimisation calculates.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace optimised_shift_models_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Replaced;

// Two atoms in P 21 21 21, neutrons of 1.80 A, nothing refined: @OPT@ the optimisation flag,
// @SHIFT@ the shift block (values, codewords and the model's own lines).
const char* const Job_Template = R"(COMM Two atoms in P 21 21 21, neutrons of 1.80 A, pseudo-Voigt peaks shifted by an hkl-dependent model
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   @OPT@   0
!
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   3   0   0   0   0   0   0   0
!
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.800000 1.800000  0.00000   40.000  20.0000  0.0000  0.0000   50.00    0.0000  0.0000
!
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
  1  0.10  1.00  1.00  1.00  1.00    20.0000   0.100000    62.0000   0.000   0.000
!
!
       0    !Number of refined parameters
!
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
  0.00000    0.0  0.00000    0.0  0.00000    0.0 0.000000    0.00   0
!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)
     150.000       0.000       0.000       0.000       0.000       0.000
        0.00        0.00        0.00        0.00        0.00        0.00
!-------------------------------------------------------------------------------
!  Data for PHASE number:   1  ==> Current R_Bragg for Pattern#  1:     0.00
!-------------------------------------------------------------------------------
Two atoms
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   2   0   0 0.0 0.0 1.0   0   0   0   0   0          0.000   0   5   1
!
!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains
   0   0   0   1   0   0 1.0000  0.0000  0.0000  0.0000    1      0      0      0
!
P 21 21 21                <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
Fe1    FE       0.10000  0.20000  0.30000  0.40000   0.90000   0   0   0    0
                   0.00     0.00     0.00     0.00      0.00
O1     O        0.35000  0.05000  0.15000  0.60000   1.00000   0   0   0    0
                   0.00     0.00     0.00     0.00      0.00
!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  1.0000       0.40000   0.00000   0.00000   0.00000   0.00000       0
      0.00000     0.000     0.000     0.000     0.000     0.000
!       U         V          W           X           Y        GauSiz   LorSiz Size-Model
   0.020000  -0.025000   0.025000   0.000000   0.000000   0.000000   0.000000    0
      0.000      0.000      0.000      0.000      0.000      0.000      0.000
!     a          b         c        alpha      beta       gamma      #Cell Info
   5.000000   6.000000   7.000000  90.000000  90.000000  90.000000
    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4
  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000
     0.00     0.00     0.00     0.00     0.00     0.00
!   Shift1    Shift2    Shift3    ModS
@SHIFT@
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
     20.000       62.000       1
)";

// The counts do not enter a job with nothing refined: a flat pattern of the job's 421 points.
std::string Flat_Data() {
  std::ostringstream o;
  o << "! A flat neutron pattern of 1.80 A\n! First 2theta, step, last 2theta (degrees), then the counts\n";
  // Start, step and end repeat the Thmin, Step and Thmax of Job_Template, and (62 - 20) / 0.1 + 1
  // gives the 421 counts of the loop below, so a change to one of these needs the others changed
  // too.
  o << "  20.000    0.100   62.000\n";
  // Ten counts go on a line. The 421st (i == 420) stands alone on the last one and needs its own
  // line end, as 420 % 10 is 0.
  for (int i = 0; i < 421; ++i) o << "     200" << ((i % 10 == 9 || i == 420) ? "\n" : "");
  return o.str();
}

// Fills the two placeholders of the template, runs the job on flat.dat and returns its calculated
// column. The caller must have written flat.dat to the scratch directory first. A stem used again
// overwrites its .pcr.
std::vector<double> Run_Job(const std::string& stem, int opt, const std::string& shift) {
  std::string text = Replaced(Replaced(Job_Template, "@OPT@", std::to_string(opt)), "@SHIFT@", shift);
  Write_File(test_scratch::Path(stem + ".pcr"), text);
  const auto run = Run_Console(test_scratch::Dir(), {stem, "flat.dat"});
  // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning void.
  // After a failed run the column is still read, so callers check its size before they index it.
  EXPECT_EQ(run.status, 0) << run.text;
  return end_to_end::Plot_Calculated_Column(stem);
}

struct Shift_Case {
  const char* name;
  // Has no line end after its last line: the template supplies the one after @SHIFT@.
  std::string block;  // the lines after the shift header
};

// Three patterns are compared: unshifted, shifted without the optimisation and shifted with it.
// The last two must agree, and the shifted one must also differ from the unshifted one, since two
// runs that both ignored the shifts would agree as well.
TEST(OptimisedShiftModels, SameCalculatedPatternAsWithoutOptimisation) {
  Write_File(test_scratch::Path("flat.dat"), Flat_Data());
  // With model 0 the block ends at the codewords. The models 1 and -1 below add a line with their
  // axis.
  const char* const unshifted = "   0.00000   0.00000   0.00000       0\n      0.00      0.00      0.00";
  const Shift_Case cases[] = {
      {"along c*", "   0.30000   0.00000   0.00000       1\n      0.00      0.00      0.00\n"
                   "  0.0000  0.0000  1.0000             Shift-cos(1) or Shift-sin(-1) axis"},
      {"across c*", "  -0.30000   0.00000   0.00000      -1\n      0.00      0.00      0.00\n"
                    "  0.0000  0.0000  1.0000             Shift-cos(1) or Shift-sin(-1) axis"},
  };
  // One unshifted run serves both cases, as only the shift block changes between them.
  const std::vector<double> plain = Run_Job("plain", 1, unshifted);
  // An empty or cut-off column would leave the loop over the points little or nothing to compare.
  ASSERT_GT(plain.size(), 400u);
  for (const Shift_Case& c : cases) {
    const std::vector<double> general = Run_Job("general", 0, c.block);
    const std::vector<double> optimised = Run_Job("optimised", 1, c.block);
    // The loop indexes all three columns by the points of the unshifted one, so unequal lengths
    // must end the test here.
    ASSERT_EQ(general.size(), plain.size()) << c.name;
    ASSERT_EQ(optimised.size(), plain.size()) << c.name;
    // The largest change the shifts make at a single point, and the highest calculated count it is
    // measured against: with a top of 1000 some point must move by more than 100.
    double moved = 0.0, top = 0.0;
    // Counts the points beyond the tolerance. Only the first is reported with its values, so a
    // wholly different pattern gives one message and the total, not hundreds of lines.
    int differ = 0;
    // The tolerance below is relative plus absolute: at a calculated count of 150 it is 0.015 +
    // 0.02 = 0.035, at 1000 it is 0.12.
    for (std::size_t i = 0; i < plain.size(); ++i) {
      top = std::max(top, general[i]);
      moved = std::max(moved, std::abs(general[i] - plain[i]));
      // To the rounding of the printed counts.
      if (std::abs(optimised[i] - general[i]) > 1e-4 * general[i] + 0.02 && differ++ == 0)
        ADD_FAILURE() << c.name << ": point " << i + 1 << " calculated " << optimised[i] << " optimised, " << general[i]
                      << " without";
    }
    EXPECT_EQ(differ, 0) << c.name << ": points whose calculated counts differ";
    // The shifts move the peaks by a good part of their widths.
    EXPECT_GT(moved, 0.1 * top) << c.name;
  }
}

}  // namespace

}  // namespace optimised_shift_models_test

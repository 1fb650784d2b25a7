// The derivative check of the passes of the optimised jobs (Opt 1) with the settings their
// other families leave out, and of the general pass with the same ties (the method is in
// derivative_check_support.cpp).
#include "engine/run/tests/derivative_check_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace derivative_check_optimised_test {

namespace {

using derivative_check::Check_Family;

// Thompson-Cox-Hastings peaks with the Lorentzian strain coefficient tied to the scale (one
// parameter driving a slot of the intensity and a slot of the widths: a point must give each
// part its own factor) and the quartic strain of its Laue class.
TEST(DerivativeCheckOptimised, ThompsonCoxHastingsPassTiedAcrossKinds) {
  Check_Family({"Thompson-Cox-Hastings pass, scale and Lorentzian strain tied", "opt_tch_tied", "cw_neutron.dat",
                {"Zero", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33", "Scale", "U-Cagl", "V-Cagl",
                 "W-Cagl"}});
}

// The fast pass of pseudo-Voigt peaks with W tied to eta0: one parameter driving a Gaussian
// width and the mixing.
TEST(DerivativeCheckOptimised, FastPassTiedAcrossKinds) {
  Check_Family({"fast pass, W and eta0 tied", "opt_fast_tied", "prof_cw.dat",
                {"Zero", "SyCos", "SySin", "Lambda", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33",
                 "bet12", "bet13", "bet23", "Scale", "Bover", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Cell_A", "Cell_B",
                 "Cell_C", "Or1", "Or2", "Asym1", "Asym2", "Asym3", "Asym4", "G-Size"}});
}

// The fast pass of axial pseudo-Voigt peaks (profile 12) with W tied to eta0, eta following the
// angle (X != 0) and the Hermite asymmetry below AsyLim.
TEST(DerivativeCheckOptimised, FastPassAxialTiedAcrossKinds) {
  Check_Family({"fast pass, axial pseudo-Voigt, W and eta0 tied", "opt_fast_axial_tied", "prof_cw.dat",
                {"Zero", "SyCos", "SySin", "Lambda", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33",
                 "bet12", "bet13", "bet23", "Scale", "Bover", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Cell_A", "Cell_B",
                 "Cell_C", "Or1", "Or2", "Asym1", "Asym2", "Asym3", "Asym4", "G-Size"}});
}

// The two tied families above through the general pass of the jobs that are not optimised
// (Opt 0): its reflections' rows and the points' laid-out sums must give each part of a
// parameter the factor of its own kind as well.
TEST(DerivativeCheckOptimised, GeneralPassThompsonCoxHastingsTiedAcrossKinds) {
  Check_Family({"general pass, Thompson-Cox-Hastings peaks, scale and Lorentzian strain tied", "gen_tch_tied",
                "cw_neutron.dat",
                {"Zero", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33", "Scale", "U-Cagl", "V-Cagl",
                 "W-Cagl"}});
}

TEST(DerivativeCheckOptimised, GeneralPassPseudoVoigtTiedAcrossKinds) {
  Check_Family({"general pass, pseudo-Voigt peaks, W and eta0 tied", "gen_pv_tied", "prof_cw.dat",
                {"Zero", "SyCos", "SySin", "Lambda", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33",
                 "bet12", "bet13", "bet23", "Scale", "Bover", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Cell_A", "Cell_B",
                 "Cell_C", "Or1", "Or2", "Asym1", "Asym2", "Asym3", "Asym4", "G-Size"}});
}

// The pseudo-Voigt job of the fast pass with an hkl-dependent shift along an axis: the fast
// pass does not shift peaks, so the job takes the pass that does. X (the slope of eta in
// 2theta) and SyCos are refined from 0 (the family below takes X from a value).
TEST(DerivativeCheckOptimised, PseudoVoigtJobWithShiftModel) {
  Check_Family({"optimised pseudo-Voigt job with a shift model", "opt_fast_shifts", "prof_cw.dat",
                {"Zero", "SyCos", "SySin", "Lambda", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33",
                 "bet12", "bet13", "bet23", "Scale", "EtaPV", "Bover", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Cell_A",
                 "Cell_B", "Cell_C", "Or1", "Or2", "G-Size", "Shift1"}});
}

// The general pass of pseudo-Voigt peaks whose eta follows the angle (X != 0), shifted by an
// axial hkl-dependent model: eta is formed at the stored position, so the shift, the cell and
// the wavelength move it as well as the peak.
TEST(DerivativeCheckOptimised, GeneralPassEtaFollowsShiftedPosition) {
  Check_Family({"general pass, eta following the shifted position", "gen_pv_shift_eta", "prof_cw.dat",
                {"Zero", "SyCos", "SySin", "Lambda", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33",
                 "bet12", "bet13", "bet23", "Scale", "EtaPV", "Bover", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Cell_A",
                 "Cell_B", "Cell_C", "Or1", "Or2", "G-Size", "Shift1"}});
}

// The same shifted peaks where the Lorentz factor depends on the stored position itself (a flat
// plate with a position-sensitive detector, Ilo 1, in the general pass; transmission through a
// flat plate, Ilo 4, in the optimised one): the shift model's coefficient moves the factor too.
TEST(DerivativeCheckOptimised, ShiftModelMovesAPositionDependentLorentzFactor) {
  const std::vector<std::string> kinds = {"Zero", "SyCos", "SySin", "Lambda", "Bck",   "X",      "Y",      "Z",
                                          "Biso", "Occ",   "bet11", "bet22",  "bet33", "bet12",  "bet13",  "bet23",
                                          "Scale", "EtaPV", "Bover", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Cell_A",
                                          "Cell_B", "Cell_C", "Or1", "Or2", "G-Size", "Shift1"};
  Check_Family({"general pass, shifted peaks, position-sensitive detector", "gen_pv_shift_psd", "prof_cw.dat", kinds});
  Check_Family({"optimised pass, shifted peaks, transmission plate", "opt_fast_shifts_ilo4", "prof_cw.dat", kinds});
  std::vector<std::string> tch = kinds;
  tch.erase(std::find(tch.begin(), tch.end(), "EtaPV"));
  Check_Family({"Thompson-Cox-Hastings pass, shifted peaks, transmission plate", "opt_tch_shifts_ilo4", "prof_cw.dat", tch});
}

}  // namespace

namespace {

using derivative_check::Analytic_Derivatives;
using derivative_check::Family;
using derivative_check::Parameter_Kind;

// The optimised passes against the general pass on the same job: the analytic derivative of
// every calculated value by every refined parameter, the job read once with Opt 1 and once
// with Opt 0. The passes form the same profiles by routes of their own (the fast pass cuts a
// pseudo-Voigt's Gaussian tail where it cannot show), so values and derivatives agree to the
// rounding of single precision (a part in 10^4 of a parameter's largest derivative at the
// most, where the Thompson-Cox-Hastings and asymmetric shapes are summed), far closer than a
// central difference can tell: a coefficient left out of one pass shows here at the size of
// that part (the mixing moved by the cell when X != 0 is 8e-4 of the cell's largest
// derivative here; a tied parameter's part of another kind given the wrong factor, far more).
TEST(DerivativeCheckOptimised, OptimisedPassesEqualTheGeneralPass) {
  struct Case {
    Family family;
    int mode;  // the calculation mode the optimised job must take
  };
  const std::vector<Case> cases = {
      {{"fast pass, pseudo-Voigt", "prof_fast_pass", "prof_cw.dat", {}}, 1},
      {{"fast pass, pseudo-Voigt, W and eta0 tied, X != 0", "opt_fast_tied", "prof_cw.dat", {}}, 1},
      {{"fast pass, axial pseudo-Voigt, W and eta0 tied, X != 0", "opt_fast_axial_tied", "prof_cw.dat", {}}, 1},
      {{"fast pass, pseudo-Voigt, axial pseudo-Voigt and TCH phases", "prof_fast_mixed", "prof_cw.dat", {}}, 1},
      {{"Thompson-Cox-Hastings pass", "prof_tch_pass", "xray.dat", {}}, 10},
      {{"Thompson-Cox-Hastings pass, scale and Lorentzian strain tied", "opt_tch_tied", "cw_neutron.dat", {}}, 10},
  };
  constexpr double Of_Largest = 2.0e-4, Relative = 1.0e-4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family.name);
    const auto opt = Analytic_Derivatives(c.family, true);
    const auto gen = Analytic_Derivatives(c.family, false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(opt.calculation_mode, c.mode);
    EXPECT_EQ(gen.calculation_mode, 0);
    ASSERT_EQ(opt.names, gen.names);
    ASSERT_EQ(opt.analytic.size(), gen.analytic.size());
    ASSERT_FALSE(opt.names.empty());
    // The values themselves first: the same profiles.
    double top = 0.0;
    for (double v : gen.values) top = std::max(top, std::abs(v));
    for (std::size_t j = 0; j < gen.values.size(); ++j)
      EXPECT_NEAR(opt.values[j], gen.values[j], 2.0e-5 * top) << "observation " << j + 1;
    for (std::size_t k = 0; k < opt.names.size(); ++k) {
      double largest = 0.0;
      for (const auto& row : gen.analytic) largest = std::max(largest, std::abs(row[k]));
      int reported = 0;
      for (std::size_t j = 0; j < gen.analytic.size(); ++j) {
        const double a = opt.analytic[j][k], b = gen.analytic[j][k];
        if (std::abs(a - b) <= Relative * std::abs(b) + Of_Largest * largest) continue;
        if (reported++ < 3)
          ADD_FAILURE() << opt.names[k] << " (" << Parameter_Kind(opt.names[k]) << ") at observation " << j + 1
                        << ": optimised " << a << ", general " << b << ", largest " << largest;
      }
      if (reported > 3) ADD_FAILURE() << opt.names[k] << ": " << reported << " observations disagree";
    }
  }
}

}  // namespace

}  // namespace derivative_check_optimised_test

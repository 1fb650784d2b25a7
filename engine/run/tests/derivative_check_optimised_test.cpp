// The derivative check of the passes of the optimised jobs (Opt 1) with the settings their
// other families leave out, and of the general pass with the same ties (the method is in
// derivative_check_support.cpp).
#include "engine/run/tests/derivative_check_support.h"

#include <gtest/gtest.h>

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

}  // namespace

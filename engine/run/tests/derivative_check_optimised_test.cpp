// The derivative check of the passes of the optimised jobs (Opt 1) with the settings their
// other families leave out (the method is in derivative_check_support.cpp).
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

}  // namespace

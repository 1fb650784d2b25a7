// Every analytic derivative of the magnetic descriptions against a central difference of the
// calculated values (the method is in derivative_check_support.cpp): each way a control file
// gives a moment, in powder patterns and in integrated intensities.
#include "engine/run/tests/derivative_check_support.h"

#include <gtest/gtest.h>

namespace {

using derivative_check::Check_Family;

// Each powder job holds two moments in P 1 with k = (0.45 0 0.5) not equivalent to -k, so that
// the real and imaginary parts of a moment's Fourier component both reach the satellites.
TEST(MagneticDerivativeCheck, SphericalMoments) {
  Check_Family({"magnetic, spherical moments", "mag_spherical", "magnetic.dat",
                {"Rmom", "RPhi", "RThet", "Imon", "IPhi", "IThet", "Mphas", "Scale"}});
}

TEST(MagneticDerivativeCheck, ImaginaryComponents) {
  Check_Family({"magnetic, imaginary components", "mag_imaginary", "magnetic.dat",
                {"Rx", "Ix", "Iy", "Iz", "Mphas", "Scale"}});
}

TEST(MagneticDerivativeCheck, Helices) {
  Check_Family({"magnetic, helices", "mag_helix", "magnetic.dat", {"Mr", "Mi", "HChi", "HPhi", "HThet", "Mphas", "Scale"}});
}

TEST(MagneticDerivativeCheck, ConicalSpiral) {
  Check_Family({"magnetic, conical spiral", "mag_conical", "magnetic.dat",
                {"Rmom", "RPhi", "Mphas", "PhCon", "ThCon", "Scale"}});
}

}  // namespace

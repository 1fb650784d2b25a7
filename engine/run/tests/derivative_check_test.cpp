// Every analytic derivative of a job of each family against a central difference of the
// calculated values (the method is in derivative_check_support.cpp).
#include "engine/run/tests/derivative_check_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace derivative_check_test {

namespace {

using derivative_check::Check_Family;

TEST(DerivativeCheck, FlippingRatios) {
  Check_Family({"flipping ratios", "flipping", "flipping.int", {"Scale1", "Ext1", "FF1", "FF2", "X", "Y", "Z", "Biso", "Occ", "bet11"}});
}

TEST(DerivativeCheck, ConstantWavelengthNeutron) {
  Check_Family({"constant-wavelength neutrons", "cw_neutron", "cw_neutron.dat",
                {"Zero", "SyCos", "SySin", "Lambda", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33", "bet12",
                 "bet13", "bet23", "Scale", "EtaPV", "Bover", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Cell_A", "Cell_B",
                 "Cell_C", "Or1", "Or2", "Asym1", "Asym2", "Asym3", "Asym4", "G-Size", "Strain1", "Strain2", "Strain3",
                 "Strain4", "Strain5", "Strain6"}});
}

// The split pseudo-Voigt: each side with its own widths and mixing, and the two shape values.
TEST(DerivativeCheck, SplitPseudoVoigt) {
  // The left side's mixing (Shape1) has no parameter name in this profile: its kind is "".
  Check_Family({"split pseudo-Voigt", "cw_split", "cw_neutron.dat",
                {"Zero", "Cell_A", "Scale", "", "U-left", "V-left", "W-left", "X-left", "U-Rght", "V-Rght", "W-Rght",
                 "EtaRght0", "X-Rght", "Shp1", "Shp2"}});
}

TEST(DerivativeCheck, XrayAnomalous) {
  // Fe scatters Cu K-alpha anomalously (f'' about 3 electrons) in a group without a centre of
  // symmetry; the peaks broaden by the quadratic size form (Size-Model 30), the quartic strain
  // form of mmm (Str 1, Strain-Model 3) and the Lorentzian strain, and K-alpha2 has widths of
  // its own (a negative Ratio). The axial-divergence
  // asymmetry (S_L, D_L) is not refined here: its quadrature changes order with the peak's
  // angular span, so that its value steps where a shift moves a span across an order; its own
  // derivatives are checked where the profile is evaluated.
  Check_Family({"X-rays with anomalous scattering", "xray", "xray.dat",
                {"Zero", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33", "bet12", "bet13", "bet23", "Scale",
                 "Bover", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Y-cos", "G-Size", "Or1", "L-Size", "Size2", "Size3",
                 "Size4", "Size5", "Size6", "Strain1", "Strain2", "Strain3", "Strain4", "Strain5", "Strain6", "LorStr",
                 "U-Lam2", "V-Lam2", "W-Lam2"}});
}

TEST(DerivativeCheck, TimeOfFlight) {
  // The absorption of the bank is the two-term model (Iabscor 1), which refines both terms.
  Check_Family({"time of flight", "tof", "tof.dat",
                {"Zero", "Dtt1", "Dtt2", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33", "bet12", "bet13",
                 "bet23", "Scale", "ExtTOF", "Bover", "Sig-2", "Sig-1", "Sig-0", "Gam-2", "Gam-1", "Gam-0", "Cell_A",
                 "Cell_B", "Cell_C", "Or1", "Or2", "Alpha0", "Beta0", "Alpha1", "Beta1", "TOF_Abs1", "TOF_Abs2", "LStr",
                 "Z1"}});
}

// The same banks with a correction curve in the time of flight: what moves a peak with d held
// (Dtt1, and of two regimes the zeros, conversions and crossover) moves its Lorentz factor too.
TEST(DerivativeCheck, TimeOfFlightCorrectionCurve) {
  Check_Family({"time of flight, correction curve", "tof_cor", "tof.dat",
                {"Zero", "Dtt1", "Dtt2", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33", "bet12", "bet13",
                 "bet23", "Scale", "ExtTOF", "Bover", "Sig-2", "Sig-1", "Sig-0", "Gam-2", "Gam-1", "Gam-0", "Cell_A",
                 "Cell_B", "Cell_C", "Or1", "Or2", "Alpha0", "Beta0", "Alpha1", "Beta1", "TOF_Abs1", "TOF_Abs2", "LStr",
                 "Z1"},
                {"tof_cor.cor"}});
  Check_Family({"time of flight, two regimes, correction curve", "tof10_cor", "tof.dat",
                {"Zero", "Dtt1", "Ztherm", "Dtt1t", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22",
                 "bet33", "bet12", "bet13", "bet23", "Scale", "ExtTOF", "Bover", "Sig-2", "Sig-1", "Sig-0", "Gam-2",
                 "Gam-1", "Gam-0", "Cell_A", "Cell_B", "Cell_C", "Or1", "Or2", "Alpha0", "Beta0", "Alpha1", "Beta1",
                 "TOF_Abs1", "TOF_Abs2", "LStr", "Z1", "Alph0t", "Beta0t", "Alph1t", "Beta1t"},
                {"tof10_cor.cor"}});
}

// The two regimes of a moderator (Npr 10): epithermal and thermal conversions joined at a
// crossover, with the decay constants of the thermal side (Dtt2 has no part in this
// conversion and is not refined). Dtt2t and the crossover's place
// and width are not refined here: with these conversions, a few tens of microseconds apart,
// their steps move the peaks by too few last places of their positions; the family of the
// crossover in derivative_check_models_test.cpp takes the conversions far apart.
TEST(DerivativeCheck, TimeOfFlightTwoRegimes) {
  Check_Family({"time of flight, two regimes", "tof10", "tof.dat",
                {"Zero", "Dtt1", "Ztherm", "Dtt1t", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22",
                 "bet33", "bet12", "bet13", "bet23", "Scale", "ExtTOF", "Bover", "Sig-2", "Sig-1", "Sig-0", "Gam-2",
                 "Gam-1", "Gam-0", "Cell_A", "Cell_B", "Cell_C", "Or1", "Or2", "Alpha0", "Beta0", "Alpha1", "Beta1",
                 "TOF_Abs1", "TOF_Abs2", "LStr", "Z1", "Alph0t", "Beta0t", "Alph1t", "Beta1t"}});
}

TEST(DerivativeCheck, MagneticZeroVector) {
  // The time-reversal line keeps every component of the general position free; preferred
  // orientation by the modified March function (Nor 1) along [0 1 1].
  Check_Family({"magnetic, k = 0", "magnetic_k0", "magnetic.dat",
                {"X", "Y", "Z", "Biso", "Occ", "Rx", "Ry", "Rz", "Mphas", "Scale", "Cell_A", "Cell_B", "Cell_C", "Or1",
                 "Or2"}});
}

TEST(DerivativeCheck, MagneticPropagationVector) {
  // A magnetic-only phase of two moments in P 1; k is not equivalent to -k (Nvk -1).
  Check_Family({"magnetic, k not 0", "magnetic_k", "magnetic.dat",
                {"X", "Y", "Z", "Biso", "Occ", "Rx", "Ry", "Rz", "Mphas", "Scale", "Cell_A", "Cell_B", "Cell_C", "Kx", "Kz"}});
}

TEST(DerivativeCheck, SingleCrystalAnisotropic) {
  const std::vector<std::string> structure = {"X",     "Y",     "Z",     "Occ",   "bet11", "bet22",
                                               "bet33", "bet12", "bet13", "bet23", "Scale1"};
  const auto with = [&](std::vector<std::string> kinds) {
    kinds.insert(kinds.end(), structure.begin(), structure.end());
    return kinds;
  };
  // Each extinction model: the isotropic and anisotropic Shelx-like ones and Becker-Coppens
  // of a Gaussian mosaic (its terms computed by the reader, Ext_Coef_Code 1).
  Check_Family({"single crystal, isotropic extinction", "sxtal", "sxtal.int", with({"Ext1"})});
  Check_Family({"single crystal, anisotropic extinction", "sxtal_ext4", "sxtal.int",
                with({"Ext1", "Ext2", "Ext3", "Ext4", "Ext5", "Ext6"})});
  Check_Family({"single crystal, Becker-Coppens extinction", "sxtal_bc", "sxtal_bc.int", with({"Ext1", "Ext2"})});
}

TEST(DerivativeCheck, RigidBody) {
  // A group of three atoms (origin, Euler angles, the members' spherical internal coordinates,
  // B of the header and of a member) beside a free atom; the phase also carries its own zero
  // and displacement shifts and an hkl-dependent shift along c (a pattern without asymmetry).
  Check_Family({"rigid body", "rigid_body", "cw_neutron.dat",
                {"X", "Y", "Z", "Biso", "Occ", "X_RGB", "Y_RGB", "Z_RGB", "ThRGB", "PhRGB", "ChRGB", "Dm_In", "TheIn",
                 "PhiIn", "Scale", "phZero", "phSyCos", "phSySin", "Shift1"}});
}

}  // namespace

}  // namespace derivative_check_test

// Every analytic derivative of a job of the structure families against a central difference
// of the calculated values (the method is in derivative_check_support.cpp): parameters tied
// with multipliers, rigid groups of every kind, extinction models, several patterns of one
// phase.
#include "engine/run/tests/derivative_check_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace derivative_check_structure_test {

namespace {

using derivative_check::Check_Family;

// Slots tied to one parameter with multipliers other than 1 (-0.5, 2, 0.5, 0.3, -0.25, -0.2):
// atom positions of two atoms, their Biso and occupancies, betas of one atom, U, V and W of the
// peak width and background coefficients. A shift of the parameter moves each slot by its
// multiplier times the shift, so its derivative is the sum of the slots' derivatives times their
// multipliers.
TEST(DerivativeCheckStructure, MultipliersTieSlots) {
  Check_Family({"tied with multipliers", "str_constraints", "cw_neutron.dat",
                {"X", "Y", "Biso", "Occ", "bet11", "Scale", "U-Cagl", "Zero", "Bck"}});
  // The same job through the quick pass of routine jobs (Opt 1).
  Check_Family({"tied with multipliers, quick pass", "str_constraints_fast", "cw_neutron.dat",
                {"X", "Y", "Biso", "Occ", "bet11", "Scale", "U-Cagl", "Zero", "Bck"}});
  // A time-of-flight bank: the same kinds of atom slots, background terms, and widths and decay
  // constants tied in pairs of one kind (Sig-2 with Sig-1, alpha0 with alpha1, beta0 with beta1).
  // A parameter's peak-shape factor at a point is that of the first kind of value it drives: a
  // tie across kinds (a Gaussian with a Lorentzian width, alpha with beta) would take the one
  // factor for both.
  Check_Family({"time of flight, tied with multipliers", "str_tof_constraints", "tof.dat",
                {"Zero", "Bck", "X", "Biso", "bet11", "Scale", "Sig-2", "Gam-0", "Alpha0", "Beta0"}});
  // Single-crystal intensities: the same atom slots, betas of two atoms on one parameter and the
  // anisotropic extinction terms tied in pairs and threes.
  Check_Family({"single crystal, tied with multipliers", "str_sxtal_constraints", "sxtal.int",
                {"X", "Y", "Biso", "Occ", "bet11", "bet33", "Scale1", "Ext1", "Ext4"}});
}

// A TLS group (kind 5): the translation, libration and screw tensors of the group (S22 follows
// from S11 and S33 and is no parameter) beside the group's origin, angles and internal
// coordinates, which move the atoms' offsets from the libration centre.
TEST(DerivativeCheckStructure, TlsGroup) {
  Check_Family({"TLS group", "str_tls", "cw_neutron.dat",
                {"X", "Y", "Z", "Biso", "Occ", "X_RGB", "Y_RGB", "Z_RGB", "ThRGB", "PhRGB", "ChRGB", "Dm_In", "TheIn",
                 "PhiIn", "Scale", "phZero", "phSyCos", "phSySin", "Shift1", "T11", "T22", "T33", "T12", "T13", "T23",
                 "L11", "L22", "L33", "L12", "L13", "L23", "S11", "S33", "S12", "S13", "S23", "S21", "S31", "S32"}});
}

// Becker-Coppens extinction of a Lorentzian mosaic (the Gaussian one is a family of the main
// check), its coefficients computed by the reader.
TEST(DerivativeCheckStructure, SingleCrystalLorentzianMosaic) {
  Check_Family({"single crystal, Becker-Coppens extinction, Lorentzian mosaic", "str_sxtal_bcl", "sxtal_bc.int",
                {"X", "Y", "Z", "Occ", "bet11", "bet22", "bet33", "bet12", "bet13", "bet23", "Scale1", "Ext1", "Ext2"}});
}

// The same group librating about its centre of mass (the decimals 01 of its kind), which moves
// with the internal coordinates of the members.
TEST(DerivativeCheckStructure, TlsGroupAboutCentreOfMass) {
  Check_Family({"TLS group about its centre of mass", "str_tls_mass", "cw_neutron.dat",
                {"X", "Y", "Z", "Biso", "Occ", "X_RGB", "Y_RGB", "Z_RGB", "ThRGB", "PhRGB", "ChRGB", "Dm_In", "TheIn",
                 "PhiIn", "Scale", "phZero", "phSyCos", "phSySin", "Shift1", "T11", "T22", "T33", "T12", "T13", "T23",
                 "L11", "L22", "L33", "L12", "L13", "L23", "S11", "S33", "S12", "S13", "S23", "S21", "S31", "S32"}});
}

// A Z-matrix group (kind 4): each member placed by its distance, bond angle and torsion from
// earlier members, the group by its origin and angles; a member's coordinates also move every
// member placed from it.
TEST(DerivativeCheckStructure, ZmatrixGroup) {
  const std::vector<std::string> kinds = {"X",     "Y",     "Z",     "Biso",  "Occ",   "X_RGB", "Y_RGB", "Z_RGB",
                                           "ThRGB", "PhRGB", "ChRGB", "Dm_In", "TheIn", "PhiIn", "Scale"};
  Check_Family({"Z-matrix group", "str_zmatrix", "cw_neutron.dat", kinds});
  // The third member placed from the first member (not the second), the fourth with a negative
  // torsion.
  Check_Family({"Z-matrix group, other placements", "str_zmatrix_b", "cw_neutron.dat", kinds});
}

// One phase in a neutron pattern (pseudo-Voigt) and a Cu K-alpha1 pattern (Thompson-Cox-
// Hastings, Fe scattering anomalously): the positions, displacements, occupancy and cell of the
// phase are each one parameter, whose derivatives are the sums of the two patterns' parts; each
// pattern has its own scale, zero, background and widths.
TEST(DerivativeCheckStructure, PhaseInTwoPatterns) {
  Check_Family({"one phase in a neutron and an X-ray pattern", "str_joint", "cw_neutron.dat",
                {"Zero", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33", "Scale", "EtaPV", "U-Cagl",
                 "V-Cagl", "W-Cagl", "X-tan", "Y-cos", "Cell_A", "Cell_B", "Cell_C"},
                {"xray.dat"}});
}

// Two reflections of a Thompson-Cox-Hastings pattern with widths and a shift of their own: the
// Gaussian and Lorentzian addends, the position shift and the U and Y addends of each.
TEST(DerivativeCheckStructure, SelectiveReflections) {
  Check_Family({"reflections with parameters of their own", "str_selective", "cw_neutron.dat",
                {"Zero", "Bck", "X", "Biso", "Scale", "U-Cagl", "W-Cagl", "X-tan", "DHG2", "DHLo", "Shft", "DUS1",
                 "DYG2"}});
}

// A satellite group (kind 2) hung on the second atom of a rigid group: its atoms move with the
// reference atom and the reference group's angles, and with their own internal coordinates and
// the satellite's chi.
TEST(DerivativeCheckStructure, SatelliteGroup) {
  Check_Family({"satellite group", "str_satellite", "cw_neutron.dat",
                {"X", "Y", "Z", "Biso", "Occ", "X_RGB", "Y_RGB", "Z_RGB", "ThRGB", "PhRGB", "ChRGB", "Dm_In", "TheIn",
                 "PhiIn", "Scale", "phZero", "phSyCos", "phSySin", "Shift1"}});
}

// Atoms that scatter as objects in an X-ray pattern: an anomalous scatterer with its own f' and
// f'' (FF1, FF2), a spherical shell (radius and scale), a sphere (radius and scale) and three
// concentric ellipsoids of revolution (radii, axial ratio, two orientation angles and
// amplitudes; the third angle turns the ellipsoids about their own axis and changes nothing).
TEST(DerivativeCheckStructure, ObjectFormFactors) {
  Check_Family({"atoms that scatter as objects", "str_objects", "xray.dat",
                {"X", "Y", "Z", "Scale", "FF1", "FF2", "FF3", "FF4", "FF8", "FF9", "FF11", "FF12", "FF13"}});
}

// Two coaxial cylinders (radii, half-length, two angles, amplitudes; the third angle turns them
// about their axis and changes nothing) and two rectangular blocks (edges, all three angles,
// amplitudes).
TEST(DerivativeCheckStructure, ShapedObjectFormFactors) {
  Check_Family({"atoms that scatter as shaped objects", "str_objects_shaped", "xray.dat",
                {"X", "Y", "Z", "Scale", "FF1", "FF2", "FF3", "FF4", "FF5", "FF6", "FF8", "FF9", "FF10", "FF11", "FF12"}});
}

// Integrated intensities of powder peak clusters (iPow 2): each reflection weighed by its
// multiplicity and Lorentz factor, and clusters of two reflections whose first is observed
// negative and carried into the second.
TEST(DerivativeCheckStructure, PowderPeakClusters) {
  Check_Family({"integrated powder intensities of peak clusters", "str_powder_clusters", "str_powder_clusters.int",
                {"X", "Y", "Z", "Occ", "bet11", "bet22", "bet33", "bet12", "bet13", "bet23", "Scale1"}});
}

// Atoms displaced by symmetry-mode amplitudes (Jbt 6): the first amplitude moves both atoms,
// the second one of them along two axes; an atom's own refined component takes its derivative
// in place of the modes.
TEST(DerivativeCheckStructure, SymmetryModeAmplitudes) {
  Check_Family({"symmetry-mode amplitudes", "str_modes", "cw_neutron.dat",
                {"Zero", "Bck", "Biso", "Occ", "bet11", "X", "A1", "A2", "Scale", "U-Cagl"}});
}

// Single-crystal intensities of two twin domains (each observation's scale code is its
// domain): the scale, the fraction of the first domain (the second takes the rest), and the
// part of the half wavelength that the monochromator passes (each reflection with its
// harmonic 2H).
TEST(DerivativeCheckStructure, SingleCrystalTwinDomains) {
  Check_Family({"single crystal, two twin domains", "str_sxtal_twin", "str_sxtal_twin.int",
                {"X", "Y", "Z", "Occ", "bet11", "bet22", "bet33", "bet12", "bet13", "bet23", "Scale", "Ext1", "Dom_x1",
                 "x-Lamb1"}});
}

}  // namespace

}  // namespace derivative_check_structure_test

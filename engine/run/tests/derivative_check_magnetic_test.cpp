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

// Nine basis functions of one complex representation in P 2, three of their coefficients
// imaginary.
TEST(MagneticDerivativeCheck, BasisFunctions) {
  Check_Family({"magnetic, basis functions", "mag_basis", "magnetic.dat",
                {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "Mphas", "Scale"}});
}

// The integrated-intensity route: the same two moments seen at the satellites of k, with k and
// -k mixed by the chiral fraction, or summed over magnetic domains (each domain's moments
// turned by its own matrix) with or without chirality partners. The last population of a set
// is the one the others leave, so that it is not refined itself.
TEST(MagneticDerivativeCheck, SingleCrystal) {
  Check_Family({"magnetic single crystal, chiral fraction", "mag_sxtal", "mag_sxtal.int",
                {"X", "Biso", "Rx", "Ry", "Rz", "Ix", "Iy", "Iz", "Mphas", "Scale1", "Chir_frac"}});
  Check_Family({"magnetic single crystal, domains", "mag_sxtal_domains", "mag_sxtal.int",
                {"Rx", "Ry", "Rz", "Pop_MagD", "Scale1"}});
  Check_Family({"magnetic single crystal, domains with chirality", "mag_sxtal_chiral_domains", "mag_sxtal.int",
                {"Rx", "Ry", "Rz", "Pop_MagD", "Pop_Chir_MagD", "Scale1"}});
  // Domains given as whole operators move the atoms too: the position derivatives are carried
  // back through each domain's operator.
  Check_Family({"magnetic single crystal, domains with translations", "mag_sxtal_translated_domains", "mag_sxtal.int",
                {"X", "Y", "Z", "Biso", "Rx", "Ry", "Rz", "Pop_MagD", "Scale1"}});
}

// Crystal twins: each observation belongs to one of three domains, whose fractions scale it
// (the last the one the others leave).
TEST(MagneticDerivativeCheck, TwinDomains) {
  Check_Family({"single crystal, twin domains", "mag_twins", "mag_twins.int", {"X", "Biso", "Scale", "Dom_x1", "Dom_x2", "Ext1"}});
}

// A crystal-plus-magnetic phase whose symmetry is a magnetic space group given operator by
// operator (each with its own action on the moments).
TEST(MagneticDerivativeCheck, MagneticSpaceGroup) {
  Check_Family({"magnetic space group", "mag_group", "magnetic.dat", {"X", "Z", "Biso", "Rx", "Ry", "Rz", "Scale"}});
}

// A crystal-plus-magnetic phase with k = 0 whose moment is given by its modulus and angles.
TEST(MagneticDerivativeCheck, ZeroVectorSphericalMoments) {
  Check_Family({"magnetic, k = 0, spherical moments", "mag_k0_spherical", "magnetic.dat",
                {"X", "Y", "Z", "Biso", "Occ", "Rmom", "RPhi", "RThet", "Mphas", "Scale"}});
}

// A modulated phase in P 1: each atom carries a displacement wave on k1 = (1/2 0 0), summed
// over its commensurate supercell, and Mn1 a moment on k2 = (0.45 0 1/2), whose satellites
// are magnetic only. The moment slots of such a phase are named by the general column of the
// name table (Rmom ThRGB PhRGB Dm_In TheIn PhiIn for Rx Ry Rz Ix Iy Iz, X_RGB for MagPh), the
// seven values of a wave (Rx Ry Rz Ix Iy Iz and its phase) FF1 to FF7.
TEST(MagneticDerivativeCheck, ModulatedStructure) {
  Check_Family({"modulated structure", "mag_modulated", "magnetic.dat",
                {"X", "Y", "Z", "Biso", "Occ", "Rmom", "ThRGB", "PhRGB", "Dm_In", "TheIn", "PhiIn", "X_RGB", "bet11",
                 "bet22", "bet33", "bet12", "bet13", "bet23", "FF1", "FF2", "FF3", "FF4", "FF5", "FF6", "FF7", "Scale"}});
}

// The same phase centric (P -1, the inversion's partner in every term of the supercell sum)
// with its moment in spherical form, through the pseudo-Voigt pass of Thompson-Cox-Hastings
// peaks (Opt 1). A centric phase's moments have no imaginary part: Im and its angles are fixed.
TEST(MagneticDerivativeCheck, CentricModulatedStructureSphericalMoments) {
  Check_Family({"modulated structure, centric, spherical moments", "mag_modulated_spherical", "magnetic.dat",
                {"X", "Y", "Z", "Biso", "Occ", "Rmom", "ThRGB", "PhRGB", "X_RGB", "bet11", "bet22", "bet33", "bet12",
                 "bet13", "bet23", "FF1", "FF2", "FF3", "FF4", "FF5", "FF6", "FF7", "Scale"}});
}

// A phase of symmetry-mode amplitudes under the magnetic group Pn'ma': displacive amplitudes
// (A1, A2) move La, O1 and O2, magnetic ones (M1, M2) build the Mn moment, an occupational
// one (Q1) changes the La occupancy. A slot refined itself takes its derivative alone and
// hands nothing to the amplitudes that move it, so the atom slots refined here are the ones
// no mode moves.
TEST(MagneticDerivativeCheck, SymmetryModeAmplitudes) {
  Check_Family({"magnetic symmetry modes", "mag_modes", "magnetic.dat",
                {"X", "Biso", "Occ", "bet11", "bet22", "bet33", "bet12", "bet13", "bet23", "A1", "A2", "M1", "M2",
                 "Q1", "Scale"}});
}

// Without magnetic amplitudes the moments of a mode phase are its atoms' own, refined like
// any other slot: Mn given by modulus and angles (its MagPh above 1), Mn2 by components.
// (With magnetic amplitudes the moments are rebuilt from them and a moment slot's own code
// is never applied.)
TEST(MagneticDerivativeCheck, SymmetryModesWithOwnMoments) {
  Check_Family({"symmetry modes, moments of the atoms", "mag_modes_moments", "magnetic.dat",
                {"Biso", "Occ", "X", "Rmom", "RPhi", "RThet", "Rx", "Ry", "Rz", "bet11", "bet22", "bet33", "bet12", "bet13",
                 "bet23", "A1", "A2", "Q1", "Scale"}});
}

}  // namespace

// Every analytic derivative of the magnetic descriptions against a central difference of the
// calculated values (the method is in derivative_check_support.cpp): each way a control file
// gives a moment, in powder patterns and in integrated intensities.
#include "engine/run/tests/derivative_check_support.h"

#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace derivative_check_magnetic_test {

namespace {

using derivative_check::Check_Family;

// Each powder job holds two moments in P 1 with k = (0.45 0 0.5) not equivalent to -k, so that
// the real and imaginary parts of a moment's Fourier component both reach the satellites.
TEST(MagneticDerivativeCheck, SphericalMoments) {
  Check_Family({"magnetic, spherical moments", "mag_spherical", "magnetic.dat",
                {"Rmom", "RPhi", "RThet", "Imon", "IPhi", "IThet", "Mphas", "Scale"}});
}

// The k = 0 crystal-and-magnetic job with the iron atom's betas (N_type 3) refined: they damp its
// magnetic scattering too, which carries its own share of their derivatives.
TEST(MagneticDerivativeCheck, BetasOfACrystalAndMagneticAtom) {
  Check_Family({"magnetic, k = 0, betas of the moment atom", "magnetic_k0_betas", "magnetic.dat",
                {"X", "Y", "Z", "Biso", "Occ", "Rx", "Ry", "Rz", "Mphas", "Scale", "Cell_A", "Cell_B", "Cell_C", "Or1",
                 "Or2", "bet11", "bet22", "bet33"}});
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

// The helices, the conical spiral and the basis functions of the powder jobs above seen in
// integrated intensities (the helix with k and -k mixed by the chiral fraction; a cone has no
// chiral fraction).
TEST(MagneticDerivativeCheck, SingleCrystalHelicesConesAndBasisFunctions) {
  Check_Family({"magnetic single crystal, helices", "mag_sxtal_helix", "mag_sxtal.int",
                {"Mr", "Mi", "HChi", "HPhi", "HThet", "Mphas", "Scale1", "Chir_frac"}});
  Check_Family({"magnetic single crystal, conical spiral", "mag_sxtal_conical", "mag_sxtal.int",
                {"Rmom", "RPhi", "Mphas", "PhCon", "ThCon", "Scale1"}});
  Check_Family({"magnetic single crystal, basis functions", "mag_sxtal_basis", "mag_sxtal.int",
                {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "Mphas", "Scale1", "Chir_frac"}});
}

// The modulated phase of the powder job above in integrated intensities: main reflections,
// displacement satellites of k1 and magnetic satellites of k2.
TEST(MagneticDerivativeCheck, SingleCrystalModulatedStructure) {
  Check_Family({"modulated structure, single crystal", "mag_sxtal_modulated", "mag_sxtal_modulated.int",
                {"X", "Y", "Z", "Biso", "Occ", "Rmom", "ThRGB", "PhRGB", "Dm_In", "TheIn", "PhiIn", "X_RGB", "bet11",
                 "bet22", "bet33", "bet12", "bet13", "bet23", "FF1", "FF2", "FF3", "FF4", "FF5", "FF6", "FF7", "Scale1"}});
}

// Phases under the magnetic group Pn'ma' in integrated intensities, each summed over two
// magnetic domains (the second turned by a fourfold axis that the group lacks): a
// crystal-plus-magnetic phase given operator by operator, and the symmetry-mode phase.
TEST(MagneticDerivativeCheck, SingleCrystalMagneticGroupsWithDomains) {
  Check_Family({"magnetic group, single crystal, domains", "mag_sxtal_group", "mag_sxtal_group.int",
                {"X", "Z", "Biso", "Rx", "Ry", "Rz", "Scale1", "Pop_MagD"}});
  Check_Family({"magnetic symmetry modes, single crystal, domains", "mag_sxtal_modes", "mag_sxtal_group.int",
                {"X", "Biso", "Occ", "bet11", "bet22", "bet33", "bet12", "bet13", "bet23", "A1", "A2", "M1", "M2", "Q1",
                 "Scale1", "Pop_MagD"}});
}

// The set-up of integrated intensities rescales a phase whose calculated intensities are far
// from the observed ones, from structure factors worked out before the first cycle: those must
// come from the job's own cone axis, not from the tables the job before it in the same process
// (a sequential series) left behind.
float Scale_After_Setup = 0.0f;
void Record_Scale(int& abort_flag, int) {
  abort_flag = 0;
  Scale_After_Setup = Engine_State::Phase_Pattern(1, 1).Slots.Value[0];
}
void No_Results(int) {}

// The phase's scale as the set-up of the job leaves it; the job runs its own cycles when
// `refine` (which build the tables from its parameters).
float Setup_Scale(const std::string& stem, bool refine = false) {
  Run_Driver::Stages = Run_Driver::Engine_Stages;
  if (!refine) Run_Driver::Stages.Refinement_Cycles = &Record_Scale;
  Run_Driver::Stages.Write_Final_Results = &No_Results;
  Run_IO::Job_Code = stem;
  Run_IO::Data_File_Names(1) = "mag_sxtal";
  Run_IO::Data_File_Ext(1) = ".int";
  engine_test::Screen_Capture screen("screen_" + stem + ".txt");
  Run_Driver::Run_Job();
  Run_Driver::Stages = Run_Driver::Engine_Stages;
  platform::Close_All_Units();
  return Scale_After_Setup;
}

TEST(MagneticDerivativeCheck, SetupOfAJobUsesNoTablesOfTheJobBefore) {
  engine_test::In_Scratch_Directory here;
  const std::string dir = std::string(TESTDATA_DIR) + "/derivatives/";
  std::filesystem::copy_file(dir + "mag_sxtal.int", "mag_sxtal.int");
  std::ifstream in(dir + "mag_sxtal_conical.pcr");
  std::stringstream text;
  text << in.rdbuf();
  const std::string job = text.str();
  std::string other = job;
  const std::string axis = "    30.000  60.000   0.000";
  ASSERT_NE(other.find(axis), std::string::npos);
  other.replace(other.find(axis), axis.size(), "    75.000  20.000   0.000");
  const auto write = [](const std::string& name, const std::string& t) { std::ofstream(name) << t; };
  write("cone.pcr", job);
  const float alone = Setup_Scale("cone");
  write("other.pcr", other);
  Setup_Scale("other", true);
  write("cone.pcr", job);
  EXPECT_EQ(Setup_Scale("cone"), alone);
  EXPECT_NE(alone, 1.1f) << "the job must be one the set-up rescales";
}

}  // namespace

}  // namespace derivative_check_magnetic_test

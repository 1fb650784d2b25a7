// The atom listings of magnetic, crystal-and-magnetic, rigid-body, modulated and symmetry-mode
// phases, the density-model lines, propagation vectors and soft constraints.
#include "engine/setup/tests/phase_stages_support.h"

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"

#include <gtest/gtest.h>

namespace phase_listings_test {

namespace {

using namespace Engine_State;
using namespace phase_test;
using setup_test::Expect_Lines;
using setup_test::From;
using setup_test::Has_Line;

// Phase 1 in P -1 with n atoms of job code jbt.
void Phase_Of(int jbt, int nat) {
  setup_test::Fresh_Job(1);
  // P -1 has two operators, so an atom at the origin has multiplicity 1 and one in a general
  // position 2. The multiplicities and occupations expected below rest on this.
  Phase_From_Symbol(1, "P -1");
  Phase(1).Jbt = jbt;
  Phase(1).Nat = nat;
}

TEST(PhaseListings, MagneticAtomsMarkTheirVectorOnly) {
  Phase_Of(1, 2);
  Phase(1).Nvk = 1;
  Set_Atom(1, "Fe1", "MFE3", 0.0f, 0.0f, 0.0f);
  auto& a = Atom(1);
  a.Mag = 1;
  a.Vek = 1;
  // Each slot holds half its own number, so a printed value tells where it came from: 3.00000
  // under Mxr is slot 6 and 4.50000 after Imm is slot 9. The last value of that row, 6.00000, is
  // slot 12, printed after slots 13 to 15.
  for (int s = 6; s <= 15; ++s) a.Slots.Value[std::size_t(s - 1)] = 0.5f * float(s);
  // Index 5 is slot 6, so the code 11.00 has to stand in the column below Mxr, after the five
  // codes of x, y, z, B and occupation.
  a.Slots.Mult[5] = 11.0f;
  Set_Atom(2, "Fe2", "MFE3", 0.2f, 0.3f, 0.4f);
  Atom(2).Mag = 1;  // Vek 0 names no vector
  const auto l = Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  Expect_Lines(From(l.out, " => Initial parameters ==>", 8),
               {" => Initial parameters ==>",
                " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Mxr       Myr       Mzr",
                "                             Mxi       Myi       Mzi       b11       b22      b33    Magnetic Phase",
                " Fe1    MFE3      1   1    0.00000   0.00000   0.00000   0.50000   1.00000   3.00000   3.50000   4.00000    1",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00     11.00      0.00      0.00",
                "                  Imm->    4.50000   5.00000   5.50000   6.50000   7.00000   7.50000   6.00000",
                "                 Codes:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                " Fe2    MFE3      1   0    0.20000   0.30000   0.40000   0.50000   1.00000   0.00000   0.00000   0.00000    2"});
  // Vek counts from 1 and the flags from 0: Vek 1 of the first atom marks entry 0. The second atom
  // has Mag 1 too, but its Vek of 0 must leave entry 1 unmarked.
  EXPECT_EQ(Phase(1).Magnetic_Kvec_Flag[0], 1);
  EXPECT_EQ(Phase(1).Magnetic_Kvec_Flag[1], 0);
  // The inversion takes (0.2, 0.3, 0.4) to a different point, which gives two positions; the
  // listing ends the line of Fe2 with the same number.
  EXPECT_EQ(Atom(2).Site_Multiplicity, 2);
}

TEST(PhaseListings, BasisFunctionCoefficientsAndConicalPrefix) {
  Phase_Of(1, 1);
  Phase(1).Isy = -2;
  Set_Atom(1, "Fe1", "MFE3", 0.0f, 0.0f, 0.0f);
  auto l = Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  // From is asked for one line, so a size of 1 means that the title was found.
  EXPECT_EQ(From(l.out, " => Initial parameters (Ci-> Coefficients of basis vectors) ==>", 1).size(), 1u);
  EXPECT_TRUE(Has_Line(l.out, "                           0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000"));
  // Isy goes back to 0 before the second run, so the P9-15 prefix can only be put down to Jbt -5.
  // The first run printed the same row of zeros with a blank prefix.
  Phase(1).Isy = 0;
  Phase(1).Jbt = -5;
  l = Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  EXPECT_TRUE(Has_Line(l.out, "                 P9-15->   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000"));
}

// The last argument of Set_Atom is printed under Icod and decides which rows follow: 3 gives
// magnetic parameters and betas, 5 gives betas and two rows of form-factor values.
TEST(PhaseListings, CrystalMagneticAtomsByTheirKind) {
  Phase_Of(10, 2);
  Set_Atom(1, "Mn1", "MMN2", 0.0f, 0.0f, 0.0f, 0.5f, 3);
  Set_Atom(2, "O1", "O", 0.1f, 0.2f, 0.3f, 1.0f, 5);
  // The values name their slots again: betas 0.13 to 0.18 are slots 13 to 18, and the two Formf
  // rows are slots 19 to 25 and 26 to 32. Slots 6 to 12 are filled too, and must not appear
  // because this atom gets no Mag Par row.
  for (int s = 6; s <= 32; ++s) Atom(2).Slots.Value[std::size_t(s - 1)] = 0.01f * float(s);
  const auto l = Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  Expect_Lines(From(l.out, " => Initial parameters ==>", 17),
               {" => Initial parameters ==>",
                " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod  Spc  Mult",
                " Mn1    MMN2      0   0    0.00000   0.00000   0.00000   0.50000   0.50000       3    0    1",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00",
                "                Mag Par    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00",
                "                 Betas:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00",
                " O1     O         0   0    0.10000   0.20000   0.30000   0.50000   1.00000       5    0    2",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00",
                "                 Betas:    0.13000   0.14000   0.15000   0.16000   0.17000   0.18000",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00",
                "                 Formf:    0.19000   0.20000   0.21000   0.22000   0.23000   0.24000   0.25000",
                "                 Codes:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                "                 Formf:    0.26000   0.27000   0.28000   0.29000   0.30000   0.31000   0.32000",
                "                 Codes:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000"});
  // Occ / (m / M): 0.5 / (1 / 2) on the centre, 1.0 / (2 / 2) on a general position.
  EXPECT_FLOAT_EQ(Setup_Phase::Normalised_Occupation[0], 1.0f);
  EXPECT_FLOAT_EQ(Setup_Phase::Normalised_Occupation[1], 1.0f);
}

// Two rigid bodies (C1.., N1..) of indicator 1 whose angle limits share entries, and a body
// of indicator -1 that keeps its degrees.
void Rigid_Bodies(int cry) {
  Phase_Of(4, 3);
  Job.Cry = cry;
  Set_Atom(1, "C1", "C", 0.1f, 0.2f, 0.3f);
  Set_Atom(2, "N1", "N", 0.1f, 0.2f, 0.3f);
  Set_Atom(3, "O1", "O", 0.1f, 0.2f, 0.3f);
  for (int n = 1; n <= 3; ++n) {
    auto& v = Atom(n).Slots.Value;
    // Index 8 is a length and must keep its value; the others set here are angles in degrees. The
    // listing shows the difference, with five decimals for 1.50000 and three for 30.000, 60.000
    // and 180.000.
    v[6] = 90.0f, v[7] = 45.0f, v[8] = 1.5f, v[9] = 30.0f, v[10] = 60.0f, v[14] = 180.0f;
    Atom(n).Mag = 0;
    // Atoms 1 and 2 head bodies that are to be converted; atom 3 has the same numbers but
    // indicator -1, which makes it the control.
    Atom(n).Vek = n == 3 ? -1 : 1;
  }
  using namespace Run_Dimensions;
  Job.Nre = 2;
  // ILI leads from a limit's place in the list to its parameter: limit 1 bounds parameter 4 and
  // limit 2 parameter 7. VLIM1, VLIM2 and NAMPAR are indexed by the parameter, DVX and VL_Ch by
  // the place in the list, so mixing the two indices would reach the wrong entries.
  ILI(1) = 4, ILI(2) = 7;
  NAMPAR(4) = "ThRGB_C1";
  NAMPAR(7) = "PhiIn_C1";
  VLIM1(4) = -90.0f, VLIM2(4) = 90.0f, DVX(1) = 10.0f;
  VLIM1(7) = 0.0f, VLIM2(7) = 360.0f, DVX(2) = 20.0f;
  // VL_Ch records that a limit is already in radians. It is shared between tests, so it has to
  // start false or the conversion would be skipped.
  VL_Ch(1) = VL_Ch(2) = false;
}

TEST(PhaseListings, RigidBodyAnglesTurnIntoRadiansOnce) {
  Rigid_Bodies(3);
  const auto l = Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  // The listing shows degrees although the slots hold radians once the stage has finished, so the
  // printed values must not be taken from the converted slots as they stand.
  Expect_Lines(From(l.out, " C1     C                  0.10000   0.20000   0.30000   0.50000   1.00000   0.00000    90.000    45.000    0    2", 4),
               {" C1     C                  0.10000   0.20000   0.30000   0.50000   1.00000   0.00000    90.000    45.000    0    2",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00      0.00",
                "                  P9-->    1.50000    30.000    60.000   0.00000   0.00000   0.00000   180.000     0.000",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00"});
  EXPECT_TRUE(Has_Line(l.out, " O1     O                  0.10000   0.20000   0.30000   0.50000   1.00000   0.00000    90.000    45.000    0    2"));
  // The product is formed in double and rounded to float once, because EXPECT_EQ below asks for
  // the identical value; a product formed in float could differ in the last bit.
  const float rad = float(double(90.0f) * 0.017453292519943295);
  EXPECT_EQ(Atom(1).Slots.Value[6], rad);
  EXPECT_EQ(Atom(2).Slots.Value[14], float(double(180.0f) * 0.017453292519943295));
  EXPECT_EQ(Atom(1).Slots.Value[10], float(double(60.0f) * 0.017453292519943295));
  EXPECT_EQ(Atom(3).Slots.Value[6], 90.0f);  // indicator -1: nothing converted
  using namespace Run_Dimensions;
  // The bodies of C1 and N1 share this limit. 90 degrees becomes about 1.5708, and a second
  // conversion would leave about 0.0274, so VL_Ch has to be tested before each conversion.
  EXPECT_EQ(VLIM2(4), rad);  // converted once for two bodies
  EXPECT_TRUE(VL_Ch(1) && VL_Ch(2));
  EXPECT_EQ(Count_Prefix(l.out, "               WARNING! (Angular parameters changed internally to radians: "), 2);
  // Limits and step are reported as they were given, in degrees, though the stored ones are in
  // radians by now.
  EXPECT_TRUE(Has_Line(l.out, "               Limits and step for Simulated Annealing: ThRGB_C1  -90.0000   90.0000   10.0000 (degrees)"));
  EXPECT_TRUE(Has_Line(l.out, "               Limits and step for Simulated Annealing: PhiIn_C1    0.0000  360.0000   20.0000 (degrees)"));
}

// The limit lines may name the parameters as they like: the limits of the parameters that
// code the angles are turned with them.
TEST(PhaseListings, AngleLimitsFollowTheirCodesWhateverTheirNames) {
  Rigid_Bodies(3);
  using namespace Run_Dimensions;
  // These names contain neither the ThRGB or PhiIn prefix nor an atom label, so a search by name
  // would find nothing to convert.
  NAMPAR(4) = "Theta_of_C";
  NAMPAR(7) = "Phi_of_C";
  // Lcode shares its index with Value: entry 6 is the 90 degree angle and entry 14 the 180 degree
  // one. Codes 4 and 7 are the parameter numbers held in ILI, which ties the limits to these
  // angles without their names.
  Atom(1).Slots.Lcode[6] = 4;   // THETA of the group C
  Atom(1).Slots.Lcode[14] = 7;  // its CHI
  const auto l = Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  EXPECT_NEAR(VLIM2(4), 1.5708f, 1e-4f);
  // 360 degrees is 6.2832 radians. This limit is reached through the code on entry 14, so it also
  // shows that the search goes beyond the first angle.
  EXPECT_NEAR(VLIM2(7), 6.2832f, 1e-4f);
  EXPECT_TRUE(VL_Ch(1) && VL_Ch(2));
  EXPECT_TRUE(Has_Line(l.out, "               Limits and step for Simulated Annealing: Theta_of_C  -90.0000   90.0000   10.0000 (degrees)"));
}

// The control file is rewritten in degrees: the writer turns the converted limits back.  The
// limits bound parameters 4 and 7, so a name looked up by the limit's own number would miss.
TEST(PhaseListings, RewrittenLimitsAreDegreesAgain) {
  Rigid_Bodies(3);
  using namespace Run_Dimensions;
  Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  // This confirms that the limits really are in radians before the writer runs; without it, a
  // stage that converted nothing would pass the checks below.
  EXPECT_NEAR(VLIM2(4), 1.5708f, 1e-4f);
  Run_Stage([] { Control_File::Write_Rigid_Body_Atoms(7, 1); });
  EXPECT_NEAR(VLIM1(4), -90.0f, 1e-4f);
  EXPECT_NEAR(VLIM2(4), 90.0f, 1e-4f);
  // The tolerance is wider here because neighbouring float values near 360 are about 0.00003
  // apart, so the rounding of two conversions weighs more than at 90.
  EXPECT_NEAR(VLIM2(7), 360.0f, 1e-3f);
  EXPECT_NEAR(DVX(2), 20.0f, 1e-4f);
  // The writer has to clear the flags together with the values; if they stayed true, a later run
  // of the stage would take degrees for radians and not convert them.
  EXPECT_FALSE(VL_Ch(1) || VL_Ch(2));
  EXPECT_NEAR(Atom(1).Slots.Value[6], 90.0f, 1e-4f);
}

TEST(PhaseListings, OnlyAnAnnealingConvertsLimits) {
  // The helper's Cry of 3 converts, while -3 and 2 must not, so the sign counts and a test on the
  // absolute value would be wrong.
  for (int cry : {-3, 2}) {
    Rigid_Bodies(cry);
    Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
    EXPECT_EQ(Run_Dimensions::VLIM2(4), 90.0f);
    EXPECT_FALSE(Run_Dimensions::VL_Ch(1));
  }
}

TEST(PhaseListings, ModulatedAtomsWithWaves) {
  Phase_Of(15, 2);
  Set_Atom(1, "Fe1", "FE", 0.0f, 0.0f, 0.0f, 1.0f, 4);
  // One wave gives one depla row. Its Wave_Dep 1 and Wave_Dvek 2 are the two integers that close
  // that row, and Nki itself stands between Icod and the multiplicity, as in "4   1    1".
  Atom(1).Nki = 1;
  Atom(1).Wave_Dep[0] = 1;
  Atom(1).Wave_Dvek[0] = 2;
  // Slots 19 to 25 feed two rows here: the first Formf row and the depla row both show 0.10000
  // seven times. The second Formf row stays at zero, since slots 26 to 32 are not set.
  for (int s = 19; s <= 25; ++s) Atom(1).Slots.Value[std::size_t(s - 1)] = 0.1f;
  // With Icod 3 and no waves the second atom gets a Mag Par row in place of the Formf and depla
  // rows, and its line ends in 0 waves and multiplicity 2.
  Set_Atom(2, "Fe2", "FE", 0.2f, 0.3f, 0.4f, 1.0f, 3);
  const auto l = Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  Expect_Lines(From(l.out, " => Initial parameters ==>", 15),
               {" => Initial parameters ==>",
                " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod   Mult ",
                " Fe1    FE        0   0    0.00000   0.00000   0.00000   0.50000   1.00000   4   1    1",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00",
                "                 Formf:    0.10000   0.10000   0.10000   0.10000   0.10000   0.10000   0.10000",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00",
                "                 Formf:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00",
                "                 depla:    0.10000   0.10000   0.10000   0.10000   0.10000   0.10000   0.10000   1   2",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00",
                " Fe2    FE        0   0    0.20000   0.30000   0.40000   0.50000   1.00000   3   0    2",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00",
                "                Mag Par    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00"});
}

TEST(PhaseListings, SymmetryModesCheckLabelsExactly) {
  Phase_Of(6, 1);
  Set_Atom(1, "Fe1", "FE", 0.0f, 0.0f, 0.0f);
  auto& ph = Phase(1);
  ph.N_vector_modes = 2;
  // The second label differs from the atom Fe1 in case only. It is still listed among the modes,
  // but then reported as not applied, because labels must match exactly; a comparison that ignored
  // case would lose the warning.
  ph.Vector_Modes = {{1, "Fe1", "GM1+", 0.5f, {1.0f, 0.0f, 0.0f}}, {2, "FE1", "GM2+", 1.0f, {0.0f, 0.0f, 1.0f}}};
  ph.N_amplitudes = 1;
  ph.Furth_Label[0] = "A1";
  // The first amplitude lives in index 97 of the pattern's slots, with its refinement code at the
  // same index of Mult; they print as 0.250000 and 31.0000.
  Phase_Pattern(1, 1).Slots.Value[97] = 0.25f;
  Phase_Pattern(1, 1).Slots.Mult[97] = 31.0f;
  ph.N_scalar_modes = 1;  // no occupational amplitude: no block
  ph.Scalar_Modes = {{1, "Fe1", "X1", 1.0f}};
  const auto l = Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  Expect_Lines(From(l.out, " ==>  Polarisation Vectors of Symmetry Modes for each atom ", 18),
               {" ==>  Polarisation Vectors of Symmetry Modes for each atom ", "      Number of vector modes:    2", "",
                " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff",
                "       1        Fe1           GM1+            1.000000  0.000000  0.000000    0.500000",
                "       2        FE1           GM2+            0.000000  0.000000  1.000000    1.000000", "",
                "  W A R N I N G! The following polarisation vector contribution not applied ",
                "       2        FE1           GM2+            0.000000  0.000000  1.000000",
                "  The atom label FE1    is not in the asymmetric unit! ", "", " ==>   Amplitudes of Symmetry Modes  ",
                "       Number of independent modes:    1", "",
                "   Amplitude_Name         Amplitude_value      Refinement_code     ",
                "      A1                     0.250000             31.0000"});
  EXPECT_FALSE(Has_Line(l.out, " ==>  Basis Vectors of Occupational Symmetry Modes for each atom "));
}

TEST(PhaseListings, OccupationalModesNumberedAfterTheMagneticOnes) {
  Phase_Of(-6, 1);
  Set_Atom(1, "Fe1", "FE", 0.0f, 0.0f, 0.0f);
  auto& ph = Phase(1);
  // With one amplitude of each kind, labels and slots run on without gaps: displacive, magnetic,
  // then occupational.
  ph.N_amplitudes = ph.N_magnetic_amplitudes = ph.N_occupational_amplitudes = 1;
  ph.Furth_Label[0] = "A1";
  ph.Furth_Label[1] = "M1";
  ph.Furth_Label[2] = "O1";
  // The occupational amplitudes follow the other two kinds, so the index is 97 + 1 + 1 = 99. A
  // change in either of the earlier counts moves it, and the label O1 moves along with it from
  // index 2.
  Phase_Pattern(1, 1).Slots.Value[99] = 0.5f;
  ph.N_scalar_modes = 1;
  // The phase has only Fe1, so this mode is listed and then reported as not applied, while its
  // amplitude is still printed below.
  ph.Scalar_Modes = {{1, "Fe2", "X1", 1.0f}};
  const auto l = Run_Stage([] { Setup_Phase::Phase_Atoms_Stage(1); });
  EXPECT_TRUE(Has_Line(l.out, " ==>   Amplitudes of Magnetic Symmetry Modes  "));
  Expect_Lines(From(l.out, " ==>  Basis Vectors of Occupational Symmetry Modes for each atom ", 15),
               {" ==>  Basis Vectors of Occupational Symmetry Modes for each atom ", "      Number of occuparion scalar modes:    1", "",
                " NumMode    Atom_Label    Mode_label              Occ_funct", "       1        Fe2           X1                1.000000", "",
                "  W A R N I N G! The following basis function contribution not applied ", "       1        Fe2           X1              1.000000",
                "  The atom label Fe2    is not in the asymmetric unit! ", "", " ==>   Amplitudes of Occupational Modes  ",
                "       Number of independent modes:    1", "", "   Amplitude_Name         Amplitude_value      Refinement_code     ",
                "      O1                     0.500000              0.0000"});
}

TEST(PhaseListings, DensityModelLines) {
  // No atoms are counted in the phase because the writer is called directly with an atom number;
  // the atom stage, which would print its own lines, is not run.
  Phase_Of(10, 0);
  Set_Atom(1, "Cu1", "MULT", 0.0f, 0.0f, 0.0f);
  // Spc picks the model and counts from 1, so Spc 1 reads this entry and Spc 2 the next. The first
  // describes its axes by a text of atoms, the second by an angle about an axis, so both forms of
  // the closing lines are covered.
  Job.Orbital_Models[0].Frame_By_Atoms = true;
  Job.Orbital_Models[0].Text = "1 2 Cu1 O1 Cu1 O2";
  Job.Orbital_Models[0].Slater_Exponents = {4, 4, 4, 4, 4, 4};
  Job.Orbital_Models[1].Frame_Angle = 30.0f;
  Job.Orbital_Models[1].Frame_Axis = {0.0f, 0.0f, 1.0f};
  // Only the leading exponents matter to the orbital types: DIPO prints 3 alone and DISP prints 3
  // and 2, whereas MULT prints all six.
  Job.Orbital_Models[1].Slater_Exponents = {3, 2, 0, 0, 0, 0};
  Atom(1).Spc = 1;
  // Type and model are set on each call, so the calls below do not depend on their order.
  auto lines = [](const std::string& typ, int spc) {
    Atom(1).Typ = typ;
    Atom(1).Spc = spc;
    return Run_Stage([] { Setup_Phase::Write_Density_Model_Lines(1); }).out;
  };
  Expect_Lines(lines("MULT", 1), {"   Scattering density approximated by multipolar development ", "   List of 32 coefficients read:",
                                  "       A(00+), Zed(s1), B(00+), Zed(s2), A(11+), A(11-), A(10+)",
                                  "       Zed(1),  A(22+), A(22-),  A(21+), A(21-), A(20+), Zed(2)",
                                  "       A(33+),  A(33-), A(32+),  A(32-), A(31+), A(31-), A(30-)",
                                  "       Zed(3),  A(44+), A(44-),  A(43+), A(43-), A(42+), A(42-)",
                                  "       A(41+),  A(41-), A(40+),  Zed(4)",
                                  "   Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):  4  4  4  4  4  4",
                                  "   Local cartesian axes obtained from the following info: ",
                                  "   -> V1 V2  Atoms 1->4 : 1 2 Cu1 O1 Cu1 O2"});
  Expect_Lines(lines("DIPO", 2), {"   Scattering density from a p-orbital (l=1) ", "   List of 6+1 coefficients read:",
                                  "       Occ, A(11+), A(11-), Phi(11-), A(10+), Phi(10+), Zeff", "   Radial Model (n):  3",
                                  "   Rotation to local cartesian axes: ",
                                  "                -> Angle:  30.0000    -> Axis:   0.0000  0.0000  1.0000"});
  // The radial line is at index 4 here and at 3 for DIPO, because the list of coefficients takes
  // one more line; for HXAP it takes two more and the index is 5.
  EXPECT_EQ(lines("DISP", 2)[4], "   Radial Model (np, ns):  3  2");
  EXPECT_EQ(lines("QUAD", 2)[0], "   Scattering density from a d-orbital (l=2) ");
  EXPECT_EQ(lines("HXAP", 2)[5], "   Radial Model (n):  3");
  // Types are matched in upper case only: a lower-case name writes nothing and does not fail.
  EXPECT_TRUE(lines("mult", 1).empty());
}

TEST(PhaseListings, PropagationVectorsAndTheirOpposites) {
  struct Case {
    std::vector<std::array<float, 3>> k;
    std::string flag;
    std::vector<bool> used;
  };
  // Two vectors are equivalent when they differ by whole numbers. (0.5, 0, 0) and its opposite
  // differ by (1, 0, 0), so the second is dropped; (0.1, 0.2, 0.3) and its opposite differ by
  // (0.2, 0.4, 0.6), so both stay in use.
  const Case cases[] = {
      {{{0.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}}, "Y", {true, false}},
      {{{0.1f, 0.2f, 0.3f}, {-0.1f, -0.2f, -0.3f}}, "Y", {true, true}},
      {{{0.5f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.1f, 0.0f, 0.0f}}, "Y", {true, false, true}},
      {{{0.5f, 0.0f, 0.0f}}, "N", {true}},
  };
  for (const auto& c : cases) {
    Phase_Of(1, 0);
    auto& ph = Phase(1);
    // The opposites are already in the list given to the stage, and Nvk counts them. The stage
    // reports the augmented list and marks Kvec_Used; a dropped vector stays in its place and is
    // still printed with its code.
    ph.Nvk = int(c.k.size());
    ph.Minus_K_Flag = c.flag;
    for (std::size_t i = 0; i < c.k.size(); ++i) ph.Kvec_Value[i] = c.k[i];
    ph.Kvec_Mult[0] = {21.0f, 0.0f, 0.0f};
    const auto l = Run_Stage([] { Setup_Phase::Phase_Vectors_Stage(1); });
    for (std::size_t i = 0; i < c.k.size(); ++i) EXPECT_EQ(ph.Kvec_Used[i], c.used[i]) << i;
    // The wording is compared for the first case, where a vector is dropped; the other augmented
    // lists are judged by their flags alone.
    if (c.flag == "Y" && c.k.size() == 2 && !c.used[1])
      Expect_Lines(l.out, {"", " => The list of [K] vectors has been augmented with [-K]", "",
                           " => Number of propagation vectors [K]+[-K] =   2 -> The effective number may be lower if some Ks are equivalent to -K",
                           " => Vector [K]:   1  0.5000  0.0000  0.0000", "          Code:   1   21.00    0.00    0.00",
                           " => Vector [K]:   2 -0.5000  0.0000  0.0000 -> Not used (eq. to a previous k-vector)",
                           "          Code:   2    0.00    0.00    0.00"});
    // Without opposites the line on the augmented list is absent and the count is labelled [K]
    // only.
    if (c.flag == "N")
      Expect_Lines(l.out, {"", " => Number of propagation vectors [K] =   1", " => Vector [K]:   1  0.5000  0.0000  0.0000",
                           "          Code:   1   21.00    0.00    0.00"});
  }
}

TEST(PhaseListings, ModulatedPhaseNamesItsRoute) {
  // Three times 1/3 is a whole number, so the pattern repeats after three cells along c and can be
  // summed; 0.2887 has no such short repeat, so one internal coordinate is integrated over
  // instead.
  const std::pair<std::array<float, 3>, const char*> cases[] = {
      {{0.0f, 0.0f, 1.0f / 3.0f}, " => Modulation: commensurate, summed over the supercell 1 x 1 x 3"},
      {{0.0f, 0.0f, 0.2887f}, " => Modulation: incommensurate, integrated over 1 internal coordinate(s) in the supercell 1 x 1 x 1"},
  };
  for (const auto& [k, line] : cases) {
    Phase_Of(1, 0);
    auto& ph = Phase(1);
    ph.Nvk = 1;
    ph.Minus_K_Flag = "N";
    ph.Kvec_Value[0] = k;
    // The same phase and vector are run first with Jbt 1, so the line that appears after the
    // change to 15 can only come from the kind of phase.
    const auto plain = Run_Stage([] { Setup_Phase::Phase_Vectors_Stage(1); });
    EXPECT_FALSE(setup_test::Has_Line(plain.out, line));  // only a modulated phase says it
    ph.Jbt = 15;
    const auto l = Run_Stage([] { Setup_Phase::Phase_Vectors_Stage(1); });
    EXPECT_TRUE(setup_test::Has_Line(l.out, line)) << line;
  }
}

TEST(PhaseListings, ConstraintOperatorsAndListings) {
  struct Op {
    int itnum, entry;
    const char* text;
  };
  // The entry follows from the number and its sign: -3 gives 3 + 24 = 27, 26 gives 26 - 24 = 2,
  // and -26 gives 2 + 12 = 14. A negative number stands for the operator combined with inversion,
  // which is why the signs of all three coordinates differ between the texts for 26 and -26.
  for (const Op& o : {Op{-3, 27, "( x,-y, z)"}, Op{26, 2, "(  -y, x-y, z)"}, Op{-26, 14, "(   y,-x+y,-z)"}}) {
    int entry = 0;
    std::string text;
    Setup_Phase::Constraint_Operator(o.itnum, entry, text);
    EXPECT_EQ(entry, o.entry);
    EXPECT_EQ(text, o.text);
  }
  Phase_Of(0, 0);
  auto& ph = Phase(1);
  // Dis, Ang and Mom are the counts that go with the three lists, so each is set to the length of
  // the list filled after it.
  ph.Dis = 1;
  ph.Distance_Constraints = {{{"Fe1", "O2"}, -3, {1.0f, 0.0f, 0.0f}, 2.015f, 0.01f, {}}};
  ph.Ang = 1;
  // An angle carries two operators and two translations, for its second and third atoms; the first
  // atom stays where it is. The numbers 26 and 1 are listed as entries 2 and 1.
  ph.Angle_Constraints = {{{"O1", "Fe1", "O2"}, {26, 1}, {{{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}}}, 90.0f, 0.5f, {}}};
  ph.Mom = 1;
  ph.Moment_Constraints = {{"Fe1", 4.5f, 0.05f}};
  // Nvk was left unset for this phase, so the expected output starts directly with the constraints
  // and has no line about vectors.
  const auto l = Run_Stage([] { Setup_Phase::Phase_Vectors_Stage(1); });
  Expect_Lines(l.out, {"", " => Constraints on distances for phase  1", "",
                       "    Distance between Fe1    and O2     is   2.01500 with standard error:   0.01000",
                       " -> The following operation will be applied to the second atom:",
                       "    ITnum  Rotation part       Associated Translation",
                       "     (27)     ( x,-y, z) + {  1.0000  0.0000  0.0000}", "", " => Constraints on angles for phase  1", "",
                       "    Angle between atoms O1    , Fe1    and O2     is  90.00000 with standard error:   0.50000",
                       " -> The following operation will be applied to the second and third atoms:",
                       "    ITnum  Rotation part       Associated Translation",
                       "     ( 2) (  -y, x-y, z) + {  0.0000  0.0000  0.0000}",
                       "     ( 1)     ( x, y, z) + {  0.0000  1.0000  0.0000}", "",
                       " => Constraints on magnetic moments for phase  1", "",
                       "    Moment of Fe1    is    4.500 with standard error:  0.05000", ""});
  // The summary gives the targets and errors but not the operators, and sends the reader to the
  // listing for them. The moment needs no such note, having no operator.
  Expect_Lines(l.sum, {" => Constraints on distances for phase  1",
                       "    Distance between Fe1    and O2     is   2.01500 with standard error:   0.01000",
                       "    (See output file *.OUT for symmetry details)", " => Constraints on angles for phase  1",
                       "    Angle between atoms O1    , Fe1    and O2     is  90.00000 with standard error:   0.50000",
                       "    (See output file *.OUT for symmetry details)", " => Constraints on magnetic moments for phase  1",
                       "    Moment of Fe1    is    4.500 with standard error:  0.05000", ""});
}

}  // namespace

}  // namespace phase_listings_test

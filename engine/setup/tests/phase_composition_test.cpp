// The content, mass, ATZ and density of a phase's cell, and the layered-structure division.
#include "engine/setup/tests/phase_stages_support.h"

#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Math_General.h"

#include <gtest/gtest.h>

namespace phase_composition_test {

namespace {

using namespace Engine_State;
using namespace phase_test;
using setup_test::Expect_Lines;
using setup_test::From;
using setup_test::Has_Line;

TEST(PhaseComposition, RockSaltContentAndDensity) {
  setup_test::Fresh_Job(1);
  // The later stages work on the job read here, so a failed read ends the test at once instead of
  // giving a row of misleading failures.
  ASSERT_TRUE(Read_Job(Nacl_Text()));
  // The three stages run in this order because the composition needs the symmetry and the atoms to
  // be set up before it.
  const auto l = Run_Stage([] {
    Setup_Phase::Phase_Symmetry_Stage(1);
    Setup_Phase::Phase_Atoms_Stage(1);
    Setup_Phase::Phase_Composition_Stage(1);
  });
  // Occupations 0.02083 are m/M = 4/192 to five decimals: the mean 0.99984 reads as partial.
  Expect_Lines(From(l.out, " => IT IS ASSUMED THAT THE FIRST GIVEN SITE IS FULLY OCCUPIED ", 6),
               {" => IT IS ASSUMED THAT THE FIRST GIVEN SITE IS FULLY OCCUPIED ",
                "    OR THE FIRST AND SECOND ATOMS ARE IN THE SAME SITE WITH TOTAL FULL OCCUPATION",
                "  (If this is not the case, change the order of atoms to obtain correct values for the content of the unit cell)",
                "    The phase contains sites partially occupied",
                "      -> Atom: NA  ,  Chemical element: NA  Atomic Mass:    22.9898",
                "      -> Atom: CL  ,  Chemical element: CL  Atomic Mass:    35.4530"});
  Expect_Lines(From(l.out, " => The chemical content of the unit cell is: ", 5),
               {" => The chemical content of the unit cell is: ", "       4.0000 NA   +   4.0000 CL     ",
                " => The normalized site occupation numbers in % are: ", "     100.0000 Na     :      100.0000 Cl       ",
                " => The density (volumic mass) of the compound is:    2.164 g/cm3"});
  EXPECT_TRUE(Has_Line(l.sum, " => The density (volumic mass) of phase 1 is:    2.164 g/cm3"));
  // Z = 4 NaCl of 58.443 in a 5.6402 A cube: 1.66058 x 4 x 58.443 / 5.6402^3.
  const double rho = 1.66058 * 4.0 * (22.98977 + 35.453) / (5.6402 * 5.6402 * 5.6402);
  // Checks the hand calculation itself before the program is held against it; 2.1636 is also what
  // the listing rounds to 2.164.
  EXPECT_NEAR(rho, 2.1636, 1e-4);
  float mass = 0.0f, atz = 0.0f;
  Setup_Phase::Phase_Cell_Mass(1, mass, atz, false);
  EXPECT_NEAR(1.66058 * mass / Phase(1).Phase_Cell_Record.Cell_Volume, rho, 1e-4);
  // 192 is the multiplicity of the general position and 4 that of the site, so f = 0.02083 * 192 /
  // 4 = 0.99984. This is the number by which the occupations are divided.
  const float f = 0.02083f * 192.0f / 4.0f;
  EXPECT_FLOAT_EQ(Phase(1).Occupation_Multiplier, f);
  // The mass is that of the normalised content, so ATZ brings the factor back squared: 0.99984^2 *
  // 233.77 is about 233.70, a little below the 233.77 given in the input.
  EXPECT_NEAR(atz, f * f * mass, 1e-3f);
  // ATZ 233.77 given: kept.
  EXPECT_FLOAT_EQ(Phase(1).ATZ, 233.77f);
  EXPECT_TRUE(Has_Line(l.out, platform::Format("(A,F14.2,A,F14.2)", " => The given value of ATZ is", 233.77f,
                                               " the program has calculated: ", atz)));
  EXPECT_TRUE(Has_Line(l.out, "    The value of ATZ given in the input PCR file will be used for quantitative analysis"));
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);
}

// A phase of P -1 with atoms given directly: occupations, the first site shared or not.
void Three_Atoms(float dx, float atz) {
  // `dx` moves the second atom away from the first along x, in fractions of the cell, and so
  // decides whether they share a site; `atz` is the value given in the input. In P -1 a general
  // position holds two atoms, hence a content of 2 * 0.3 = 0.6 FE.
  setup_test::Fresh_Job(1);
  Phase_From_Symbol(1, "P -1");
  auto& ph = Phase(1);
  ph.Nat = 3;
  ph.ATZ = atz;
  Set_Atom(1, "Fe1", "FE", 0.1f, 0.2f, 0.3f, 0.3f);
  Set_Atom(2, "Co1", "CO", 0.1f + dx, 0.2f, 0.3f, 0.7f);
  Set_Atom(3, "O1", "O", 0.3f, 0.3f, 0.3f, 1.0f);
  QZTV_Cell_Metrics::Set_Cell_Record({5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, ph.Phase_Cell_Record, "A");
}

TEST(PhaseComposition, FirstTwoAtomsSharingTheirSite) {
  Three_Atoms(0.0009f, 0.0f);
  auto l = Run_Stage([] { Setup_Phase::Phase_Composition_Stage(1); });
  // At 0.0009 apart the two atoms count as one site, and 0.3 + 0.7 = 1 leaves the occupations as
  // they are.
  EXPECT_FLOAT_EQ(Phase(1).Occupation_Multiplier, 1.0f);
  // Normalised_Occupation counts from 0, unlike Atom() and Phase(): [1] is the second atom.
  EXPECT_FLOAT_EQ(Setup_Phase::Normalised_Occupation[1], 0.7f);
  EXPECT_TRUE(Has_Line(l.out, "    The phase contains sites partially occupied"));
  EXPECT_TRUE(Has_Line(l.out, "       0.6000 FE   +   1.4000 CO   +   2.0000 O      "));
  // 0.0011 apart: the first site alone is full, everything is divided by 0.3.
  Three_Atoms(0.0011f, 0.0f);
  l = Run_Stage([] { Setup_Phase::Phase_Composition_Stage(1); });
  EXPECT_FLOAT_EQ(Phase(1).Occupation_Multiplier, 0.3f);
  // The oxygen, given as 1.0, becomes 1 / 0.3 = 3.33 once the first site is taken as full.
  EXPECT_NEAR(Setup_Phase::Normalised_Occupation[2], 1.0f / 0.3f, 1e-5f);
}

TEST(PhaseComposition, FullSitesGivenAsMOverM) {
  setup_test::Fresh_Job(1);
  Phase_From_Symbol(1, "F m -3 m");
  Phase(1).Nat = 2;
  Set_Atom(1, "Na", "NA", 0.0f, 0.0f, 0.0f, 4.0f / 192.0f);
  Set_Atom(2, "Cl", "CL", 0.5f, 0.5f, 0.5f, 4.0f / 192.0f);
  QZTV_Cell_Metrics::Set_Cell_Record({5.6402f, 5.6402f, 5.6402f}, {90.0f, 90.0f, 90.0f}, Phase(1).Phase_Cell_Record, "A");
  const auto l = Run_Stage([] { Setup_Phase::Phase_Composition_Stage(1); });
  // With 4/192 in full float precision the factor comes out as 1.0000 and the sites are reported
  // as full; the five decimals of the rock-salt test above were already enough to read as partial.
  EXPECT_TRUE(Has_Line(l.out, "    The given occupation factors have been obtained mutiplying m/M by   1.0000"));
  EXPECT_TRUE(Has_Line(l.out, " => The density (volumic mass) of the compound is:    2.164 g/cm3"));
}

TEST(PhaseComposition, AtzGivenKeptOrReplaced) {
  struct Case {
    float given;
    int sequential;
    bool kept;
  };
  // A given ATZ is kept from 2.0 upwards; 1.99 is replaced by the calculated one. In a sequential
  // run even 500 is replaced.
  for (const Case c : {Case{1.99f, 0, false}, Case{2.0f, 0, true}, Case{500.0f, 1, false}}) {
    Three_Atoms(0.5f, c.given);
    Run_IO::Sequential_Run = c.sequential;
    const auto l = Run_Stage([] { Setup_Phase::Phase_Composition_Stage(1); });
    // The flag is global, so it is put back before anything else runs.
    Run_IO::Sequential_Run = 0;
    float mass = 0.0f, atz = 0.0f;
    Setup_Phase::Phase_Cell_Mass(1, mass, atz, false);
    // f = 0.3: ATZ = f^2 x mass.
    EXPECT_NEAR(atz, 0.09f * mass, 1e-4f);
    // The line checked next announces the calculated value, so it has to appear exactly when the
    // given one is not kept.
    EXPECT_FLOAT_EQ(Phase(1).ATZ, c.kept ? c.given : atz);
    EXPECT_EQ(Has_Line(l.out, "    This value will be used for quantitative analysis and ouput to the PCR/NEW file"), !c.kept);
  }
}

TEST(PhaseComposition, LayeredRigidBodyDividesOriginsOfFirstAtoms) {
  setup_test::Fresh_Job(1);
  Phase_From_Symbol(1, "P 1");
  auto& ph = Phase(1);
  ph.Jbt = 4;
  ph.Nat = 3;
  ph.Layer_Axis = 3;
  QZTV_Cell_Metrics::Set_Cell_Record({4.0f, 4.0f, 12.0f}, {90.0f, 90.0f, 90.0f}, ph.Phase_Cell_Record, "A");
  for (int n = 1; n <= 3; ++n) {
    // The three atoms have the same element and position and differ in their labels. C1 and Fe1
    // get their origin divided by the layer axis, 6 / 12 = 0.5, while C2 keeps 6.
    Set_Atom(n, n == 1 ? "C1" : n == 2 ? "C2" : "Fe1", "C", 0.1f, 0.1f, 6.0f);
    Atom(n).Slots.Value[13] = 6.0f;
  }
  Run_Stage([] { Setup_Phase::Phase_Composition_Stage(1); });
  EXPECT_FLOAT_EQ(Atom(1).Slots.Value[13], 0.5f);
  EXPECT_FLOAT_EQ(Atom(2).Slots.Value[13], 6.0f);
  EXPECT_FLOAT_EQ(Atom(3).Slots.Value[13], 0.5f);
  EXPECT_FLOAT_EQ(Atom(1).Slots.Value[2], 6.0f);  // z itself is the body's own
  // Without the rigid body the layer division applies to z itself. Value[2] is still 6 after the
  // first run, so it becomes 6 / 12 = 0.5, for the second atom too.
  ph.Jbt = 0;
  Run_Stage([] { Setup_Phase::Phase_Composition_Stage(1); });
  EXPECT_FLOAT_EQ(Atom(2).Slots.Value[2], 0.5f);
}

TEST(PhaseComposition, NoAtomsAndProfileMatching) {
  setup_test::Fresh_Job(1);
  Phase_From_Symbol(1, "P 1");
  Phase(1).Nat = 0;
  // 7 and the two ones below are chosen to differ from the expected results, so the test sees that
  // an empty phase sets mass and ATZ to 0 and the multiplier to 1 and does not leave them
  // untouched.
  Phase(1).Occupation_Multiplier = 7.0f;
  float mass = 1.0f, atz = 1.0f;
  Setup_Phase::Phase_Cell_Mass(1, mass, atz, true);
  EXPECT_EQ(mass, 0.0f);
  EXPECT_EQ(atz, 0.0f);
  EXPECT_EQ(Phase(1).Occupation_Multiplier, 1.0f);
  Phase(1).Jbt = 2;
  // The tolerance is shared by the whole program. It is changed here to show that the stage sets
  // it back to 1e-5 even for a phase with Jbt 2, for which it lists nothing.
  QZTV_Math_General::Set_Epsg(0.001f);
  const auto l = Run_Stage([] { Setup_Phase::Phase_Composition_Stage(1); });
  EXPECT_TRUE(l.out.empty());
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);
}

}  // namespace

}  // namespace phase_composition_test

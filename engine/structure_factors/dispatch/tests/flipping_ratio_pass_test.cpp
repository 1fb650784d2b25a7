// A crystal-plus-magnetic phase with flipping-ratio data in the integrated-intensity passes:
// the ratio comes from the orbital form factors with its own correction, is fitted with scale 1
// and, in a simulation, becomes the observation.
#include "engine/orbital/Flipping_Ratios.h"
#include "engine/orbital/tests/test_support.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "engine/structure_factors/tests/test_support.h"

#include <gtest/gtest.h>

namespace flipping_ratio_pass_test {

namespace {

namespace SD = Strfac_Dispatch;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;

const std::array<int, 3> Hkls[] = {{1, 0, 2}, {0, 1, 1}, {2, 1, 0}};

// One MPOL atom (neutron length 0.62, the Nd3+ <j0>) in P 1, three flipping ratios observed.
void Make_Job() {
  sf_test::Fresh_Job(120);
  sf_test::Set_Phase(1, "P 1");
  auto& ph = Phase(1);
  ph.Nat = 1;
  ph.Jbt = 10;
  ph.Occupation_Multiplier = 1.0f;
  auto& pp = Phase_Pattern(1, 1);
  pp.Irf = 4;
  pp.RMu = {1.0f, 1.0f, 0.0f};
  pp.Integrated.polarp = pp.Integrated.polarm = 0.9f;
  pp.Integrated.Itypdata = 2;
  pp.Integrated.Lambda = 0.84f;
  pp.Integrated.Nobs_Phase = 3;
  pp.Slots.Value[0] = 1.3f;  // a scale the flipping ratio must not take from the pass
  for (int s = 6; s <= 8; ++s) pp.Slots.Value[std::size_t(s - 1)] = 1.0f / 25.0f;  // a = 5, as Set_Phase
  orbital_test::Make_Atom(1, "MPOL", {{1, 0.13f}, {2, 0.27f}, {3, 0.41f}, {4, 0.5f}, {5, 0.8f}, {19, 1.0f}});
  Engine_State::Species_Form_Factors(1).Species_Fp[1] = 0.62f;
  Engine_State::Atom_Species(1)[0][0] = -2;
  orbital_test::Give_Nd3_Species(1, 3);
  Job.Nph = 1;
  for (int i = 0; i < 3; ++i) {
    const int r = MaxREFLX - i;
    IREFS(r, 1) = Reflection_Input::Pack_Irefs(Hkls[i][0], Hkls[i][1], Hkls[i][2], 0, 1);
    ICOD(r, 1) = 1;
    IHKL(r, 1) = 0;
    FOBS(r, 1) = 1.0f;
    SIGM(r, 1) = 0.02f;
    GAM(r, 1) = 0.7f;  // the magnetic interaction factor q^2 of the reflection
  }
}

TEST(FlippingRatioPass, SimulatedRatiosBecomeTheObservations) {
  Make_Job();
  Job.Cry = 4;
  std::array<float, Engine_Limits::NPHT> ratios{};
  SD::Simulate_Flipping_Ratios(1, ratios);
  double sum_obs = 0.0, sum_calc = 0.0;
  for (int i = 0; i < 3; ++i) {
    const int r = MaxREFLX - i;
    auto a = SD::Integrated_Arguments(1, r, 1, 0, SD::Integrated_Reflection_Vector(r, 1, 1));
    Orbital_Models::Orbital_Form_Factors(a);
    EXPECT_FLOAT_EQ(FF(r, 1), a.F2);
    EXPECT_FLOAT_EQ(FOBS(r, 1), FF(r, 1));
    EXPECT_NE(FF(r, 1), 1.0f);
    sum_obs += FOBS(r, 1);
    sum_calc += FF(r, 1) * CORR(r, 1);
  }
  EXPECT_NEAR(ratios[0], sum_obs / sum_calc, 1e-6);
}

// Outside a simulation the ratio enters with scale 1 and the correction its routine left:
// observations twice the calculated ratios give a scale ratio of exactly 2.
TEST(FlippingRatioPass, FittedWithScaleOne) {
  Make_Job();
  Job.Cry = 4;
  std::array<float, Engine_Limits::NPHT> ratios{};
  SD::Simulate_Flipping_Ratios(1, ratios);
  for (int i = 0; i < 3; ++i) FOBS(MaxREFLX - i, 1) = 2.0f * FF(MaxREFLX - i, 1) * CORR(MaxREFLX - i, 1);
  Job.Cry = 0;
  SD::Simulate_Flipping_Ratios(1, ratios);
  EXPECT_NEAR(ratios[0], 2.0f, 1e-6f);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(CORR(MaxREFLX - i, 1), 1.0f);  // no extinction model: 1
}

}  // namespace

}  // namespace flipping_ratio_pass_test

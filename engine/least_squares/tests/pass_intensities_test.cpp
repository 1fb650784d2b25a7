// The end of the cycles takes back the intensities of profile matching that the last pass
// calculated with: the listing after the pass settled them again for a next cycle that does
// not come, and the run's chi2, plot and reflection list are those of the pass.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/least_squares/tests/test_support.h"

#include <gtest/gtest.h>

namespace pass_intensities_test {

namespace {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace RF = Reliability_Factors;

class Pass_Intensities_Test : public lsq_test::Job_Test {};

TEST_F(Pass_Intensities_Test, TheEndTakesBackTheMatchingIntensitiesOfTheLastPass) {
  // Phase 1 a profile matching with fixed scale (Jbt 2, and -2 for F^2 given as F), phase 2 a
  // structure: reflections 1, 2 of phase 1, 3 of phase 2.
  for (const int jbt : {2, -2}) {
    Job.Nph = 2;
    Phase(1).Jbt = jbt;
    Phase(2).Jbt = 0;
    Phase_Pattern(1, 1).NREF = 2;
    Phase_Pattern(2, 1).NREF = 1;
    for (int r = 1; r <= 3; ++r) {
      IREFS(r, 1) = Reflection_Input::Pack_Irefs(r, 0, 0, 1, r <= 2 ? 1 : 2);
      FF(r, 1) = 10.0f * float(r);
    }
    RF::Keep_Pass_Intensities(1);
    // The listing after the pass: the matching intensities settled anew, the structure's F^2
    // changed as a cycle would change it.
    for (int r = 1; r <= 3; ++r) FF(r, 1) *= 1.5f;
    EXPECT_FLOAT_EQ(RF::Pass_Intensity(1, 1), 10.0f);
    RF::Take_Back_Pass_Intensities();
    EXPECT_FLOAT_EQ(FF(1, 1), 10.0f) << jbt;
    EXPECT_FLOAT_EQ(FF(2, 1), 20.0f) << jbt;
    EXPECT_FLOAT_EQ(FF(3, 1), 45.0f) << "a structure keeps its own F^2";
  }
}

TEST_F(Pass_Intensities_Test, NothingKeptLeavesTheIntensities) {
  Phase(1).Jbt = 2;
  Phase_Pattern(1, 1).NREF = 1;
  IREFS(1, 1) = Reflection_Input::Pack_Irefs(1, 0, 0, 1, 1);
  FF(1, 1) = 7.0f;
  RF::Forget_Pass_Intensities();
  RF::Take_Back_Pass_Intensities();
  EXPECT_FLOAT_EQ(FF(1, 1), 7.0f);
}

}  // namespace

}  // namespace pass_intensities_test

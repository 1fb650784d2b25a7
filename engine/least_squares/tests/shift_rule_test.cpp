// The shift rule the cycles apply: the recorded value of a parameter comes from its first slot
// with a positive multiplier, a large sigma is capped for printing only, the marks cover every
// parameter of the run, and box limits apply when Nre is set.
#include "engine/least_squares/tests/test_support.h"
#include "engine/least_squares/Apply_Shifts.h"

namespace shift_rule_test {

namespace {

using namespace Run_Dimensions;
using lsq_test::Job;

class Shift_Rule : public lsq_test::Job_Test {};

TEST_F(Shift_Rule, FirstPositiveMultiplierRecordsTheParameter) {
  Job.N_Refined_Par = 3;
  RJAC(3, 3) = 0.04f;  // sigma 0.2 per unit multiplier
  VX(3) = 0.5f;
  Least_Squares::Start_Shift_Application();
  float a = 1.0f, b = 2.0f;
  Least_Squares::Shift_Slot(a, 3, -1.0f, 0.5f, 1, false);
  Least_Squares::Shift_Slot(b, 3, 2.0f, 0.5f, 2, false);
  EXPECT_FLOAT_EQ(a, 0.75f);
  EXPECT_FLOAT_EQ(b, 2.5f);
  EXPECT_FLOAT_EQ(VALX(3), 2.5f);  // the slot of multiplier 2, though listed second
  EXPECT_FLOAT_EQ(DVX(3), 0.5f);
  EXPECT_FLOAT_EQ(SVALX(3), 0.4f);
  EXPECT_FLOAT_EQ(Least_Squares::Shift_Work[1], -0.25f);
  EXPECT_FLOAT_EQ(Least_Squares::Sigma_Work[1], 0.2f);
  // A fixed slot: nothing moves, zeros in the work entries.
  float c = 3.0f;
  Least_Squares::Shift_Slot(c, 0, 1.0f, 1.0f, 1, true);
  EXPECT_EQ(c, 3.0f);
  EXPECT_EQ(Least_Squares::Shift_Work[1], 0.0f);
  EXPECT_EQ(Least_Squares::Sigma_Work[1], 0.0f);
}

TEST_F(Shift_Rule, LargeSigmaIsCappedForPrintingOnly) {
  Job.N_Refined_Par = 1;
  RJAC(1, 1) = 1.44f;
  Least_Squares::Start_Shift_Application();
  float x = 0.1f;
  Least_Squares::Shift_Slot(x, 1, 1.0f, 1.0f, 1, true);
  EXPECT_EQ(Least_Squares::Sigma_Work[1], 0.999999f);
  EXPECT_FLOAT_EQ(SVALX(1), 1.2f);
  float b = 0.1f;
  Least_Squares::Shift_Slot(b, 1, 1.0f, 1.0f, 4, false);
  EXPECT_FLOAT_EQ(Least_Squares::Sigma_Work[4], 1.2f);
}

TEST_F(Shift_Rule, MarksCoverEveryParameterOfTheRun) {
  Fresh(1900);
  Job.N_Refined_Par = 1850;
  RJAC(1850, 1850) = 0.01f;
  VX(1850) = 1.0f;
  Least_Squares::Start_Shift_Application();
  float x = 0.0f;
  Least_Squares::Shift_Slot(x, 1850, 1.0f, 1.0f, 5, false);
  EXPECT_FLOAT_EQ(VALX(1850), 1.0f);
}

TEST_F(Shift_Rule, BoxLimitsApplyWithNre) {
  Job.N_Refined_Par = 2;
  Job.Nre = 1;
  NUMPAR(2) = 1;
  VLIM1(2) = 0.0f;
  VLIM2(2) = 1.0f;
  IANA(2) = 1;  // left from an earlier call: the call clears it
  VX(2) = 0.5f;
  Least_Squares::Start_Shift_Application();
  float x = 0.8f, y = 0.0f;
  Least_Squares::Shift_Slot(x, 2, 1.0f, 1.0f, 1, false);
  Least_Squares::Shift_Slot(y, 2, 3.0f, 1.0f, 2, false);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_NEAR(y, 0.6f, 1e-6f);
  EXPECT_EQ(Least_Squares::Limit_Hits, 1);
  EXPECT_EQ(JPOUT(1), 2);
}

}  // namespace

}  // namespace shift_rule_test

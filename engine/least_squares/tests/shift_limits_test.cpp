// Shifts within box limits: two quantities of one parameter move together, the limits are
// tested afresh in the next pass, and the stops are reported.
#include "engine/least_squares/Least_Squares.h"
#include "engine/least_squares/tests/test_support.h"

namespace shift_limits_test {

namespace {

using namespace Run_Dimensions;
using Least_Squares::Apply_Shift_With_Limits;

class Shift_Limits : public lsq_test::Job_Test {
 protected:
  void Box(int k, float lo, float hi) {
    NUMPAR(k) = 1;
    VLIM1(k) = lo;
    VLIM2(k) = hi;
    IANA(k) = 0;
  }
};

TEST_F(Shift_Limits, SecondQuantityFollowsTheLimitedShiftOfTheFirst) {
  Box(4, 0.0f, 1.0f);
  int count = 0;
  // Parameter 4 drives x (multiplier 1) and y (multiplier -2); its solved shift is 0.3.
  float x = 0.9f, y = 0.5f;
  Apply_Shift_With_Limits(x, 0.3f, 1.0f, 4, count);
  Apply_Shift_With_Limits(y, -0.6f, -2.0f, 4, count);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_NEAR(SHF(4), 0.1f, 1e-6f);
  EXPECT_NEAR(y, 0.5f - 2.0f * 0.1f, 1e-6f);  // not its own unlimited 0.5 - 0.6
  ASSERT_EQ(count, 1);
  EXPECT_EQ(JPOUT(1), 4);

  // Next pass: tested again from the new value; a shift back into the box is taken.
  IANA(4) = 0;
  Apply_Shift_With_Limits(x, -0.2f, 1.0f, 4, count);
  EXPECT_FLOAT_EQ(x, 0.8f);
  EXPECT_EQ(count, 1);
  // Below the box: held at the lower limit, recorded as -k.
  IANA(4) = 0;
  Apply_Shift_With_Limits(x, -1.5f, 1.0f, 4, count);
  EXPECT_FLOAT_EQ(x, 0.0f);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(JPOUT(2), -4);
  // A value landing exactly on a limit is inside the box.
  IANA(4) = 0;
  Apply_Shift_With_Limits(x, 1.0f, 1.0f, 4, count);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_EQ(count, 2);
}

TEST_F(Shift_Limits, ParameterWithoutLimitsTakesEveryShift) {
  int count = 0;
  float x = 0.9f;
  Apply_Shift_With_Limits(x, 5.0f, 1.0f, 2, count);
  Apply_Shift_With_Limits(x, 5.0f, 1.0f, 2, count);
  EXPECT_FLOAT_EQ(x, 10.9f);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(IANA(2), 0);
}

TEST_F(Shift_Limits, ReportListsEveryStopWithItsLimit) {
  Fresh(1200);
  Box(3, 0.0f, 1.0f);
  Box(1000, -0.5f, 0.5f);
  JPOUT(1) = 3;
  JPOUT(2) = -1000;
  Least_Squares::Write_Out_Of_Limits(true, 2, MaxPARAM);
  const lsq_test::Lines expected = {"",
                                    " => WARNING!! the following parameters have gone out of limits!",
                                    "",
                                    "  -> Parameter no.:   3 Fixed to:     1.0000",
                                    "  -> Parameter no.: *** Fixed to:    -0.5000",
                                    " "};
  EXPECT_EQ(Read(7), expected);
  EXPECT_EQ(Read(8), expected);
  // Without the summary flag the .sum gets nothing.
  Least_Squares::Write_Out_Of_Limits(false, 1, MaxPARAM);
  EXPECT_EQ(Read(8).size(), expected.size());
}

}  // namespace

}  // namespace shift_limits_test

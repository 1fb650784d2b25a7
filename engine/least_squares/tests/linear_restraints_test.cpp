// Global linear restraints: the terms of a restraint in VX and the upper triangle of RJAC,
// a fixed term counted in the current value only, the equation line and the listing.
#include "engine/least_squares/Least_Squares.h"
#include "engine/least_squares/tests/test_support.h"

namespace linear_restraints_test {

namespace {

using namespace Run_Dimensions;
using lsq_test::Job;

class Linear_Restraints : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Job.N_Refined_Par = 10;
    auto& r = Job.Linear_Restraint[0];
    r.Identifier = "SUMOCC";
    r.Count = 3;
    r.Coefficient = {1.0f, 2.0f, 0.5f};
    r.Parameter = {7, 3, 15};  // 15: beyond the refined parameters, a fixed value
    r.Value = 1.0f;
    r.Sigma = 0.1f;
    VALX(7) = 0.3f;
    DVX(7) = 0.1f;
    VALX(3) = 0.2f;
    VALX(15) = 0.4f;
    Job.NLI = 1;
  }
};

TEST_F(Linear_Restraints, TermsGoToTheUpperTriangleOnce) {
  auto& r2 = Job.Linear_Restraint[1];
  r2.Count = 2;
  r2.Coefficient = {1.0f, 1.0f};
  r2.Parameter = {5, 5};
  r2.Value = 0.0f;
  r2.Sigma = 1.0f;
  Job.NLI = 2;
  Least_Squares::Apply_Linear_Restraints(2.0f);
  const float w = 2.0f / (0.1f * 0.1f);
  EXPECT_NEAR(Job.Linear_Restraint[0].Current_Value, 0.9f, 1e-6f);  // the fixed term counts
  const float diff = 1.0f - Job.Linear_Restraint[0].Current_Value;
  EXPECT_NEAR(VX(7), w * diff, 1e-3f);
  EXPECT_NEAR(VX(3), 2.0f * w * diff, 1e-3f);
  EXPECT_EQ(VX(15), 0.0f);
  EXPECT_NEAR(RJAC(7, 7), w, 1e-2f);
  EXPECT_NEAR(RJAC(3, 3), 4.0f * w, 1e-2f);
  EXPECT_NEAR(RJAC(3, 7), 2.0f * w, 1e-2f);
  EXPECT_EQ(RJAC(7, 3), 0.0f);
  EXPECT_EQ(RJAC(7, 15), 0.0f);
  EXPECT_EQ(RJAC(15, 15), 0.0f);
  // Two terms on one parameter: all four products on the diagonal.
  EXPECT_NEAR(RJAC(5, 5), 4.0f * 2.0f, 1e-5f);
  EXPECT_NEAR(Job.Linear_Restraint_Penalty, w * diff * diff, 1e-4f);

  Job.NLI = 0;
  Least_Squares::Apply_Linear_Restraints(2.0f);
  EXPECT_EQ(Job.Linear_Restraint_Penalty, 0.0f);
}

TEST_F(Linear_Restraints, EquationLineKeepsEveryTerm) {
  Least_Squares::Apply_Linear_Restraints(2.0f);
  // The values printed are those before this cycle's shift (VALX - DVX).
  EXPECT_EQ(Least_Squares::Linear_Restraint_Equation(1),
            "    - Equation# 1 ->    1.00000*   0.20000+   2.00000*   0.20000+   0.50000*   0.40000 =    0.90000"
            "        Obs:   1.00000");
  auto& r = Job.Linear_Restraint[0];
  r.Count = 10;
  r.Coefficient.fill(1.0f);
  r.Parameter.fill(3);
  const std::string ten = Least_Squares::Linear_Restraint_Equation(1);
  EXPECT_EQ(ten.size(), 21u + 10u * 22u - 1u + 3u + 10u + 12u + 10u);
  EXPECT_EQ(ten.substr(ten.size() - 22), "        Obs:   1.00000");
}

TEST_F(Linear_Restraints, Listing) {
  Least_Squares::Apply_Linear_Restraints(2.0f);
  Job.Global_Chi2_Bragg = 2.0f;
  Job.Weighted_Residual_Sum = 100.0f;
  Least_Squares::Write_Linear_Restraints(true, true);
  const lsq_test::Lines summary = {"",
                                   " => Sum Restraints(linear):",
                                   "         Sum{W(Vobs-Vcal)**2}/  1 =    1.00         LR/S2 =     0.02000",
                                   "    LR= Chi2*Sum{W(Vobs-Vcal)**2} =    2.00    ",
                                   "    S2=      Sum{w(yobs-ycal)**2} =    100.    "};
  lsq_test::Lines out = {"", "", " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm", "",
                         "    Indentifier: SUMOCC           1.00000   0.90000     1.00000",
                         Least_Squares::Linear_Restraint_Equation(1)};
  out.insert(out.end(), summary.begin(), summary.end());
  EXPECT_EQ(Read(7), out);
  EXPECT_EQ(Read(8), summary);
}

}  // namespace

}  // namespace linear_restraints_test

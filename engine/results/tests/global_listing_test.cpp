// The global block of a pattern: zero point, the microabsorption repair, the polynomial and
// transforming backgrounds with their .rpa records, the refined wavelength, the Laue pattern
// without global parameters, and the reliability-factor stage at its end.
#include "engine/least_squares/tests/test_support.h"
#include "engine/results/Cycle_Results.h"

#include <algorithm>

namespace global_listing_test {

namespace {

using namespace Run_Dimensions;
using namespace Engine_State;
namespace CR = Cycle_Results;
using lsq_test::Lines;

// A function-local static, since the stage hook is a plain function pointer and cannot carry state
// of its own; SetUp empties the list so that calls from one test do not count in the next.
std::vector<int>& Stage_Calls() {
  static std::vector<int> calls;
  return calls;
}
// Matches the hook's signature but keeps only the pattern number, so a test sees whether, how
// often and for which pattern the stage ran.
void Stage(int p, bool, bool, int, const std::array<std::string, Engine_Limits::Max_Patterns>&) { Stage_Calls().push_back(p); }

using lsq_test::Has;

class Global_Listing : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Stage_Calls().clear();
    // The hook is global to the program: it has to be put back in TearDown, or later tests in the
    // same run would still call the recorder.
    saved_ = CR::Write_Reliability_Factors;
    CR::Write_Reliability_Factors = Stage;
    // With one cycle in the job, the listing call for cycle 1 is also the last one, which opens
    // the summary output and the records.
    Job.NCY = 1;
    Job.Rpa = 1;
    Job.N_Refined_Par = 3;
  }
  void TearDown() override {
    CR::Write_Reliability_Factors = saved_;
    Job_Test::TearDown();
  }
  // Slots count from 1, the arrays from 0. A non-zero code n ties the slot to VX(n) and RJAC(n,
  // n): the shift is VX times the multiplier, the sigma the square root of RJAC times the
  // multiplier. Code 0 holds the value fixed.
  static void Slot(int slot, float value, int code = 0, float mult = 1.0f) {
    auto& g = Pattern(1).Global;
    g.Value[std::size_t(slot - 1)] = value;
    g.Lcode[std::size_t(slot - 1)] = code;
    g.Mult[std::size_t(slot - 1)] = mult;
  }
  CR::Reliability_Factors_Stage saved_ = nullptr;
};

TEST_F(Global_Listing, ZeroMicroabsorptionRepairAndPolynomialBackground) {
  auto& pt = Pattern(1);
  pt.MORE = 1;
  Slot(1, 0.05f, 1);
  // Sigma is sqrt(0.0001) = 0.01, and the zero point moves from 0.05 to 0.07.
  RJAC(1, 1) = 0.0001f;
  VX(1) = 0.02f;
  Slot(10, 0.9f, 2);  // P0 goes to 1.4: set back, multiplier halved
  RJAC(2, 2) = 0.0025f;
  VX(2) = 0.5f;
  Slot(11, 0.2f);
  Slot(12, 0.1f);
  const std::array<float, 6> back = {100.0f, -2.0f, 0.5f, 1.5f, 2.5f, 3.5f};
  // Only the first coefficient is refined: 100 + 5 = 105 with sigma sqrt(4) = 2; the other five
  // must be listed unchanged with zero sigma.
  for (int k = 0; k < 6; ++k) Slot(14 + k, back[std::size_t(k)], k == 0 ? 3 : 0);
  RJAC(3, 3) = 4.0f;
  VX(3) = 5.0f;
  // The order matters: the record of applied shifts is started, the shifts are applied and
  // repaired, the gates of the call are set, and only then is the block written from that state.
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Global_Shifts(1);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Global_Parameters(1, 1);

  EXPECT_FLOAT_EQ(pt.Global.Value[9], 0.9f);
  EXPECT_FLOAT_EQ(pt.Global.Mult[9], 0.5f);
  EXPECT_EQ(lsq_test::Screen(), (Lines{" Warning! Microabsorption parameter P0 > 1, fixed to previous value !"}));
  const Lines out = Read(7);
  EXPECT_EQ(Lines(out.begin(), out.begin() + 5),
            (Lines{"", " ==> GLOBAL PARAMETERS FOR PATTERN#  1", "", "", " => Zero-point:     0.0700    0.0200    0.0100"}));
  EXPECT_TRUE(Has(out, " ----> Warning! Microabsorption parameter P0 >1 !"));
  EXPECT_TRUE(Has(out, "       Program is fixing P0 to previous value (s.d. unreliable)"));
  // Value restored, but shift 0.5 and sigma 0.05 still follow the multiplier of 1 in force before
  // it was halved.
  EXPECT_TRUE(Has(out, "      0.90000     0.50000     0.05000"));
  EXPECT_TRUE(Has(out, "       105.00      5.0000      2.0000    "));
  EXPECT_TRUE(Has(out, " => Cos( theta)-shift parameter :   0.0000  0.0000  0.0000"));
  const Lines sum = Read(8);
  EXPECT_TRUE(Has(sum, " => Zero-point:     0.0700    0.0100"));
  EXPECT_TRUE(Has(sum, "                                  0.90000     0.05000"));
  EXPECT_EQ(Read(2), (Lines{"ZERO    0.07000   0.01000", "MICR    0.90000   0.05000   0.20000   0.00000   0.10000   0.00000",
                            "BACK    105.0      -2.000      0.5000       1.500       2.500       3.500    ",
                            "SIGM    2.000       0.000       0.000       0.000       0.000       0.000    "}));
  EXPECT_EQ(Stage_Calls(), (std::vector<int>{1}));
}

TEST_F(Global_Listing, TransformingCoefficientOutOfRangeGoesToZero) {
  auto& pt = Pattern(1);
  pt.Nba = 1;
  Slot(14, 1.0f);
  // 0.05 + 0.1 = 0.15 is out of range, so the coefficient is zeroed and its sigma is listed as
  // 0.9999.
  Slot(16, 0.05f, 1);
  VX(1) = 0.1f;
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Global_Shifts(1);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Global_Parameters(1, 1);
  EXPECT_EQ(pt.Global.Value[15], 0.0f);
  const Lines sum = Read(8);
  EXPECT_TRUE(Has(sum, "       1.00000       0.00000       0.00000       0.00000"));
  EXPECT_TRUE(Has(sum, "       0.00000       0.00000       0.99990       0.00000"));
  const Lines rpa = Read(2);
  ASSERT_EQ(rpa.size(), 3u);
  EXPECT_EQ(rpa[1].substr(0, 5), "BACT ");
  // After the five-character tag come fields of twelve, so offset 29 = 5 + 2 x 12 is the third
  // coefficient's sigma.
  EXPECT_EQ(rpa[2].substr(29, 12), "  0.9999    ");
}

TEST_F(Global_Listing, RefinedWavelengthTakenOnlyWhenPositive) {
  auto& pt = Pattern(1);
  pt.Lambda1 = pt.Lambda2 = 1.5f;
  struct Case {
    float shift, lambda;
  };
  // The cases depend on their order: the first takes 1.5 to 1.6, the second starts from that 1.6
  // and reaches -0.4, which must leave both wavelengths at 1.6.
  for (const Case& c : {Case{0.1f, 1.6f}, Case{-2.0f, 1.6f}}) {
    Slot(9, pt.Global.Value[8] == 0.0f ? 1.5f : pt.Global.Value[8], 1);
    VX(1) = c.shift;
    Least_Squares::Start_Applied_Record();
    Least_Squares::Apply_Global_Shifts(1);
    CR::Start_Listing_Call(1, 0);
    CR::Write_Global_Parameters(1, 1);
    EXPECT_FLOAT_EQ(pt.Lambda1, c.lambda);
    EXPECT_FLOAT_EQ(pt.Lambda2, c.lambda);
  }
}

TEST_F(Global_Listing, LauePatternWithoutModelsListsOneLine) {
  Pattern(1).Uni = 10;
  Least_Squares::Start_Applied_Record();
  Least_Squares::Apply_Global_Shifts(1);
  CR::Start_Listing_Call(1, 0);
  CR::Write_Global_Parameters(1, 1);
  const std::string line = " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS";
  EXPECT_EQ(Read(7), (Lines{"", " ==> GLOBAL PARAMETERS FOR PATTERN#  1", "", line}));
  EXPECT_EQ(Read(8), (Lines{"", " ==> GLOBAL PARAMETERS FOR PATTERN#  1", "", line}));
  // Records are switched on in SetUp, yet this kind of pattern writes none and does not reach the
  // reliability stage.
  EXPECT_TRUE(Read(2).empty());
  EXPECT_TRUE(Stage_Calls().empty());
}

}  // namespace

}  // namespace global_listing_test

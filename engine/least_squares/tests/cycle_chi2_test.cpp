// The point counts of the pattern pass and the chi2 of a cycle, on patterns of a few points
// set by hand.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/least_squares/tests/test_support.h"

#include <vector>

namespace cycle_chi2_test {

namespace {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;
using Reliability_Factors::Pattern_Statistics;

class Cycle_Chi2 : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    NPATT = 2;
    Pattern(2) = Engine_State::Pattern_Record{};
    Phase_Pattern(1, 2) = Engine_State::Phase_Pattern_Record{};
    Allocate_Arrays();
    for (int p = 1; p <= 2; ++p) {
      Control_File::W_PAT[std::size_t(p - 1)] = 0.5f;
      Pattern(p).NPTS = 2;
      for (int i = 1; i <= 2; ++i) {
        Y(i, p) = 100.0f;
        YC(i, p) = 100.0f - 10.0f * float(p);  // residuals 10 (pattern 1) and 20 (pattern 2)
        BK(i, p) = 0.0f;
        VAR(i, p) = 100.0f;
      }
    }
  }
};

// The points of a pattern: an excluded point counts nowhere, a point between peaks only among
// the points, a point under a peak in both (a kind of pattern without profile routines is
// counted all the same).
TEST_F(Cycle_Chi2, PointCounts) {
  Pattern(1).Uni = 3;
  Pattern(1).NPTS = 4;
  const std::int64_t m = MaxREFLX;
  const std::array<std::int64_t, 4> kr{m, 0, 1 + 2 * m, 2 + 3 * m};
  for (int i = 1; i <= 4; ++i) KR(i, 1) = kr[std::size_t(i - 1)];
  Least_Squares::Negative_Width_Flag = true;
  Least_Squares::Powder_Pattern_Pass(1);
  EXPECT_EQ(Pattern_Statistics[1].N_Points, 3);
  EXPECT_EQ(Pattern_Statistics[1].N_Bragg_Points, 2);
  EXPECT_FALSE(Least_Squares::Negative_Width_Flag);
}

// Each powder pattern adds W_PAT x sum w d^2 / (Bragg points - npar div NPATT), the divisor
// at least 1; an integrated pattern on the closing call adds W_PAT x chi2 of its phases of
// Irf 4, contributing or not; with Cry non-zero the closing call keeps the chi2.
TEST_F(Cycle_Chi2, DivisorAndClosingCall) {
  struct Case {
    int bragg1, bragg2, npar;
    float want;
  };
  // sum w d^2: 2 (pattern 1) and 8 (pattern 2).
  for (const Case& c : {Case{10, 6, 4, 0.5f * 2.0f / 8.0f + 0.5f * 8.0f / 4.0f},
                        Case{3, 1, 6, 0.5f * 2.0f / 1.0f + 0.5f * 8.0f / 1.0f},
                        Case{4, 4, 7, 0.5f * 2.0f / 1.0f + 0.5f * 8.0f / 1.0f}}) {
    Pattern_Statistics[1].N_Bragg_Points = c.bragg1;
    Pattern_Statistics[2].N_Bragg_Points = c.bragg2;
    EXPECT_FLOAT_EQ(Least_Squares::Cycle_Chi2(1, c.npar, false), c.want) << c.npar;
    EXPECT_FLOAT_EQ(lsq_test::Job.Global_Chi2_Bragg, c.want);
    EXPECT_FLOAT_EQ(lsq_test::Job.Weighted_Residual_Sum, 5.0f);
  }
  Pattern(2).Integrated_Pattern = true;
  Phase_Pattern(1, 2).Irf = -4;
  Phase_Pattern(1, 2).Phase_Contrib = 0;
  Phase_Pattern(1, 2).Integrated.Chi2_Int = 3.0f;
  Pattern_Statistics[1].N_Bragg_Points = 10;
  EXPECT_FLOAT_EQ(Least_Squares::Cycle_Chi2(1, 4, true), 0.5f * 2.0f / 8.0f + 0.5f * 3.0f);
  lsq_test::Job.Cry = 1;
  lsq_test::Job.Global_Chi2_Bragg = 7.0f;
  EXPECT_FLOAT_EQ(Least_Squares::Cycle_Chi2(1, 4, true), 7.0f);
}

// The chi2 of a cycle over the Bragg points of another pass: each powder pattern's sum divided
// as over the count given for it (none given: its own), the floor of 1 as in the cycle's own.
TEST_F(Cycle_Chi2, OverTheBraggPointsOfAnotherPass) {
  struct Case {
    std::vector<int> counts;  // entry p
    float want;
  };
  // Own counts 10 and 6 with 4 parameters (2 a pattern); sums w d^2 2 and 8, weights 0.5.
  for (const Case& c : {Case{{0, 10, 6}, 0.5f * 2.0f / 8.0f + 0.5f * 8.0f / 4.0f},
                        Case{{0, 20, 6}, 0.5f * 2.0f / 18.0f + 0.5f * 8.0f / 4.0f},
                        Case{{0, 10, 2}, 0.5f * 2.0f / 8.0f + 0.5f * 8.0f / 1.0f},
                        Case{{0, 4}, 0.5f * 2.0f / 2.0f + 0.5f * 8.0f / 4.0f}}) {
    Pattern_Statistics[1].N_Bragg_Points = 10;
    Pattern_Statistics[2].N_Bragg_Points = 6;
    const float own = Least_Squares::Cycle_Chi2(1, 4, false);
    EXPECT_FLOAT_EQ(own, 0.5f * 2.0f / 8.0f + 0.5f * 8.0f / 4.0f);
    EXPECT_FLOAT_EQ(Least_Squares::Cycle_Chi2_Over_Bragg_Points(c.counts, 4), c.want) << c.counts.size();
    EXPECT_EQ(Least_Squares::Cycle_Bragg_Points(), (std::vector<int>{0, 10, 6}));
  }
}

}  // namespace

}  // namespace cycle_chi2_test

// Profile reliability factors of a twelve-point pattern worked by hand, the Bragg partition of
// overlapping peaks, and the integrated-intensity and flipping-ratio factors of a few
// observations.
#include "engine/exchange/Outside_Inputs.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/dimensions/Irefs_Code.h"
#include "engine/least_squares/tests/test_support.h"
#include "platform/format.h"
#include "platform/threads.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace reliability_factors_test {

namespace {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;
namespace RF = Reliability_Factors;

class Reliability_Test : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    MaxPOINT = 400;
    MaxREFLX = 10;
    Allocate_Arrays();
    RF::Pattern_Statistics[1] = {};
  }

  // Twelve points 10.0 .. 11.1 with background 10 and variance 4; points 8 to 10 lie in an
  // excluded region; points 3-6, 8 and 11 carry Bragg contributions, 9 is skipped by the ordering.
  static void Twelve_Points() {
    auto& pt = Pattern(1);
    pt.NPTS = 12;
    pt.Thmin = 10.0f;
    pt.Step = 0.1f;
    pt.Constant_Step = 1;
    pt.Nex = 1;
    pt.Excluded_Regions[0] = {10.68f, 10.92f};
    const float yo[12] = {12, 14, 30, 50, 40, 20, 12, 1000, 1000, 1000, 14, 10};
    const float yc[12] = {1, 3, 22, 36, 32, 8, 4, 0, 0, 0, 2, 0};
    const std::int64_t kr[12] = {0, 0, 1, 1 + 10, 2 + 10, 2 + 10, 0, 1, 10, 0, 3 + 30, 0};
    for (int i = 1; i <= 12; ++i) {
      TXV(i, 1) = 10.0f + 0.1f * float(i - 1);
      Y(i, 1) = yo[i - 1];
      YC(i, 1) = yc[i - 1];
      BK(i, 1) = 10.0f;
      VAR(i, 1) = 4.0f;
      KR(i, 1) = kr[i - 1];
    }
  }
};

// Reference sums from the defining formulas, in double precision.
struct Reference {
  double abs_d = 0, w_d2 = 0, yo = 0, yc = 0, w_yo2 = 0, ynet = 0, w_ynet2 = 0, dev = 0, inv = 0;
};
Reference Reference_Sums(bool bragg_only) {
  Reference s;
  const int visited[9] = {1, 2, 3, 4, 5, 6, 7, 11, 12};
  for (int i : visited) {
    const bool bragg = i >= 3 && i <= 6 ? true : i == 11;
    if (bragg_only && !bragg) continue;
    const double yo = Y(i, 1), yc = YC(i, 1) + 10.0, d = yo - yc, w = 0.25;
    s.abs_d += std::abs(d);
    s.w_d2 += w * d * d;
    s.yo += yo;
    s.yc += yc;
    s.w_yo2 += w * yo * yo;
    s.ynet += yo - 10.0;
    s.w_ynet2 += w * (yo - 10.0) * (yo - 10.0);
    s.dev += yo * std::log(yo / yc) - d;
    s.inv += 1.0 / yc;
  }
  return s;
}

// A start whose background lies above the counts (a flat 300 under counts of 12 to 50): the
// net counts sum below 0, and every R-factor, a ratio of absolute sums, stays positive. Worked
// by hand over the nine points visited: yo 202, yc = 300 + YC 108 (408 at the points visited,
// 2808 in all), |d| 2606, ynet 202 - 2700 = -2498; over the Bragg points 3-6 and 11: yo 154,
// |d| 1500 + 100 - 154 = 1446, ynet 154 - 1500 = -1346.
TEST_F(Reliability_Test, BackgroundAboveTheCountsKeepsTheRFactorsPositive) {
  Twelve_Points();
  for (int i = 1; i <= 12; ++i) BK(i, 1) = 300.0f;
  Job.NCY = 5;
  RF::Calc_Scor(1, 1, 0);
  const auto& st = RF::Pattern_Statistics[1];
  EXPECT_FLOAT_EQ(st.Sum_Ynet, -2498.0f);
  EXPECT_FLOAT_EQ(st.Sum_Abs_Diff, 2606.0f);
  EXPECT_NEAR(st.Rp_Conv, 100.0 * 2606 / 2498, 1e-3);
  EXPECT_NEAR(st.Rp, 100.0 * 2606 / 202, 1e-3);
  EXPECT_NEAR(st.Rp_Conv_B, 100.0 * 1446 / 1346, 1e-3);
  for (float r : {st.Rp, st.Rwp, st.Rp_Conv, st.Rwp_Conv, st.Rp_B, st.Rp_Conv_B, st.Rwp_Conv_B}) EXPECT_GT(r, 0.0f);
}

TEST_F(Reliability_Test, SumsRFactorsDevianceAndDurbinWatsonOfTwelvePoints) {
  Twelve_Points();
  Job.NCY = 5;
  RF::Calc_Scor(1, 1, 0);
  const auto& st = RF::Pattern_Statistics[1];
  // By hand: |d| = 16, sum w d^2 = 38/4, yo 202, yc 198, w yo^2 6180/4, ynet 112, w ynet^2 3040/4.
  EXPECT_FLOAT_EQ(st.Sum_Abs_Diff, 16.0f);
  EXPECT_FLOAT_EQ(st.Sum_W_Diff2, 9.5f);
  EXPECT_FLOAT_EQ(st.Sum_Yobs, 202.0f);
  EXPECT_FLOAT_EQ(st.Sum_Ycalc, 198.0f);
  EXPECT_FLOAT_EQ(st.Sum_W_Yobs2, 1545.0f);
  EXPECT_FLOAT_EQ(st.Sum_Ynet, 112.0f);
  EXPECT_FLOAT_EQ(st.Sum_W_Ynet2, 760.0f);
  EXPECT_NEAR(st.Rp, 100.0 * 16 / 202, 1e-4);
  EXPECT_NEAR(st.Rwp, 100.0 * std::sqrt(9.5 / 1545), 1e-4);
  EXPECT_NEAR(st.Rp_Conv, 100.0 * 16 / 112, 1e-4);
  EXPECT_NEAR(st.Rwp_Conv, 100.0 * std::sqrt(9.5 / 760), 1e-4);
  // Bragg points 3, 4, 5, 6, 11: |d| 12, w d^2 8, yo 154, w yo^2 5596/4, ynet 104, w ynet^2 3016/4.
  EXPECT_FLOAT_EQ(st.Sum_Abs_Diff_B, 12.0f);
  EXPECT_FLOAT_EQ(st.Sum_W_Diff2_B, 8.0f);
  EXPECT_FLOAT_EQ(st.Sum_Yobs_B, 154.0f);
  EXPECT_FLOAT_EQ(st.Sum_Ycalc_B, 150.0f);
  EXPECT_FLOAT_EQ(st.Sum_W_Yobs2_B, 1399.0f);
  EXPECT_FLOAT_EQ(st.Sum_Ynet_B, 104.0f);
  EXPECT_FLOAT_EQ(st.Sum_W_Ynet2_B, 754.0f);
  EXPECT_NEAR(st.Rp_B, 100.0 * 12 / 154, 1e-4);
  EXPECT_NEAR(st.Rwp_Conv_B, 100.0 * std::sqrt(8.0 / 754), 1e-4);
  const Reference a = Reference_Sums(false), b = Reference_Sums(true);
  EXPECT_NEAR(st.Deviance, 2.0 * a.dev, 1e-3);
  EXPECT_NEAR(st.Sum_Inv6_Ycalc, a.inv / 6.0, 1e-6);
  EXPECT_NEAR(st.Deviance_B, 2.0 * b.dev, 1e-3);
  EXPECT_NEAR(st.Sum_Inv6_Ycalc_B, b.inv / 6.0, 1e-6);
  // r = d/2 over the visited points (across the gap): 0.5 0.5 -1 2 -1 1 -1 | 1 0; squared
  // differences 0 2.25 9 9 4 4 4 1 = 33.25.  Those ending on a point without Bragg
  // contribution (points 2, 7, 12) make 5, leaving 28.25 for the Bragg points.
  EXPECT_FLOAT_EQ(st.DW_Stat, 33.25f / 9.5f);
  EXPECT_FLOAT_EQ(st.DW_Stat_B, 28.25f / 8.0f);
  EXPECT_FLOAT_EQ(st.SCOR, 0.0f);  // not the last cycle

  RF::Pattern_Statistics[1].N_Points = 9;
  RF::Pattern_Statistics[1].N_Bragg_Points = 5;
  Job.N_Refined_Par = 3;
  RF::Expected_R_Factors(1);
  EXPECT_FLOAT_EQ(st.N_Minus_P, 6.0f);
  EXPECT_FLOAT_EQ(st.N_Minus_P_B, 2.0f);
  EXPECT_NEAR(st.Rexp, 100.0 * std::sqrt(6.0 / 1545), 1e-4);
  EXPECT_NEAR(st.Chi2, 9.5 / 6.0, 1e-5);  // (Rwp/Rexp)^2 = residual / (N - P)
  EXPECT_EQ(Engine_State::Pattern(1).Pattern_Chi2, st.Chi2);  // what the front ends show
  EXPECT_NEAR(st.Chi2_B, 4.0, 1e-5);
  EXPECT_NEAR(st.GoF_NSigma, (9.5 / 6.0 - 1.0) * std::sqrt(3.0), 1e-5);
  EXPECT_NEAR(st.Dev_Star, st.Deviance / (st.Sum_Inv6_Ycalc + 6.0), 1e-5);
  EXPECT_NEAR(st.DW_Expected, 2.0 * (8.0 / 6.0 - 3.0902 / std::sqrt(11.0)), 1e-5);
  EXPECT_NEAR(st.DW_Expected_B, 2.0 * (4.0 / 2.0 - 3.0902 / std::sqrt(7.0)), 1e-5);
}

TEST_F(Reliability_Test, ScorOfHandWorkedResidualRuns) {
  Twelve_Points();
  Job.NCY = 3;
  RF::Calc_Scor(1, 3, 0);
  // Bragg residuals -2 4 -2 2 2 with variance 4: the sign changes add 0, 1, 4 and 1 to S, the
  // last pair of one sign q(1 - a^2) with q = 1 and leaves H = a, so S + H^2 = 7.
  EXPECT_NEAR(RF::Pattern_Statistics[1].SCOR, std::sqrt(7.0 / 8.0), 1e-6);
  const auto sum = Read(8);
  ASSERT_FALSE(sum.empty());
  EXPECT_EQ(sum.back(), platform::Format("(A,F7.4)", " => Scor:", float(std::sqrt(7.0 / 8.0))));
  EXPECT_EQ(sum.back(), " => Scor: 0.9354");
  const auto out = Read(7);
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(out[2], "   Standard deviations have to be multiplied by: 0.9354");
  EXPECT_EQ(out[3], "   (correlated residuals) See references:");
  EXPECT_EQ(out[6], "");
  // The final call after convergence computes it too.
  RF::Pattern_Statistics[1].SCOR = 0.0f;
  RF::Calc_Scor(1, 1, 123);
  EXPECT_NEAR(RF::Pattern_Statistics[1].SCOR, std::sqrt(7.0 / 8.0), 1e-6);
}

// Pattern 1 of npts points from 5 degrees in steps of 0.005, its arrays made for them.
auto& Long_Pattern(int npts) {
  MaxPOINT = npts + 10;
  Allocate_Arrays();
  auto& pt = Pattern(1);
  pt.NPTS = npts;
  pt.Thmin = 5.0f;
  pt.Step = 0.005f;
  pt.Constant_Step = 1;
  for (int i = 1; i <= npts; ++i) TXV(i, 1) = 5.0f + 0.005f * float(i - 1);
  return pt;
}

// A pattern of many ranges of points, with excluded regions across a range boundary, points
// without variance (outside the Bragg points, whose runs SCOR follows) and runs of Bragg points:
// its sums, R-factors, Durbin-Watson values and SCOR are the same to the bit on one thread and
// on several, and agree with sums in double precision.
TEST_F(Reliability_Test, LongPatternGivesTheSameBitsOnAnyNumberOfThreads) {
  const int npts = 20001;
  auto& pt = Long_Pattern(npts);
  pt.Nex = 2;
  pt.Excluded_Regions[0] = {5.0f + 0.005f * 4080.0f, 5.0f + 0.005f * 4200.0f};  // across points 4096/4097
  pt.Excluded_Regions[1] = {5.0f + 0.005f * 15000.0f, 5.0f + 0.005f * 15003.0f};
  for (int i = 1; i <= npts; ++i) {
    const float x = float(i);
    BK(i, 1) = 50.0f + 0.001f * x;
    YC(i, 1) = 200.0f * (1.0f + std::sin(0.013f * x)) * (1.0f + std::sin(0.0007f * x));
    Y(i, 1) = YC(i, 1) + BK(i, 1) + 7.0f * std::sin(1.7f * x);
    KR(i, 1) = (i / 300) % 3 == 0 ? 0 : 1 + 10;
    VAR(i, 1) = KR(i, 1) == 0 && i % 101 == 0 ? 0.0f : std::max(Y(i, 1), 1.0f);
  }
  Job.NCY = 1;
  std::vector<RF::Pattern_Statistics_Record> runs;
  for (int threads : {1, 3, 7}) {
    platform::Set_Thread_Count(threads);
    RF::Pattern_Statistics[1] = {};
    RF::Calc_Scor(1, 1, 0);
    runs.push_back(RF::Pattern_Statistics[1]);
  }
  platform::Set_Thread_Count(1);
  for (std::size_t k = 1; k < runs.size(); ++k)
    EXPECT_EQ(std::memcmp(&runs[0], &runs[k], sizeof(runs[0])), 0) << "run " << k;
  // The same sums in double precision, from the defining formulas.
  double abs_d = 0, yo_sum = 0, w_d2 = 0, w_yo2 = 0, abs_d_b = 0, yo_b = 0;
  for (int i = 1; i <= npts; ++i) {
    const double x = TXV(i, 1);
    bool excluded = false;
    for (int r = 0; r < 2; ++r)
      excluded = excluded || (x >= pt.Excluded_Regions[std::size_t(r)][0] && x <= pt.Excluded_Regions[std::size_t(r)][1]);
    if (excluded) continue;
    const double yo = Y(i, 1), d = yo - (double(YC(i, 1)) + double(BK(i, 1)));
    const double w = VAR(i, 1) > 0.0f ? 1.0 / double(VAR(i, 1)) : 0.0;
    abs_d += std::abs(d);
    yo_sum += yo;
    w_d2 += w * d * d;
    w_yo2 += w * yo * yo;
    if (KR(i, 1) != 0) {
      abs_d_b += std::abs(d);
      yo_b += yo;
    }
  }
  const auto& st = runs[0];
  EXPECT_NEAR(st.Rp, 100.0 * abs_d / yo_sum, 1e-3);
  EXPECT_NEAR(st.Rwp, 100.0 * std::sqrt(w_d2 / w_yo2), 1e-3);
  EXPECT_NEAR(st.Rp_B, 100.0 * abs_d_b / yo_b, 1e-3);
  EXPECT_GT(st.SCOR, 0.0f);
}

// The statistics that follow the points in order (the sum of |y - yc|, the Durbin-Watson sums
// and SCOR's runs, each point taking the one before it) against those sums formed in the test
// point after point in single precision, to the bit, on 1, 2, 3 and 8 threads: with an
// excluded region that takes a whole range of 4096 points and more, and with Bragg points
// missing from a whole range, so that a point takes the one before it from ranges back.
TEST_F(Reliability_Test, PointOrderSumsAreTheSerialOnesAcrossWholeRangesLeftOut) {
  const int npts = 30001;
  auto& pt = Long_Pattern(npts);
  pt.Nex = 1;
  pt.Excluded_Regions[0] = {5.0f + 0.005f * 4000.0f, 5.0f + 0.005f * 8500.0f};
  for (int i = 1; i <= npts; ++i) {
    const float x = float(i);
    BK(i, 1) = 40.0f + 0.002f * x;
    YC(i, 1) = 150.0f * (1.0f + std::sin(0.011f * x));
    Y(i, 1) = YC(i, 1) + BK(i, 1) + 9.0f * std::sin(0.37f * x) + 3.0f * std::sin(2.3f * x);
    // No Bragg point from 12000 to 17000 (all of the range 12289 .. 16384).
    KR(i, 1) = (i >= 12000 && i <= 17000) || (i / 500) % 4 == 3 ? 0 : 1 + 10;
    VAR(i, 1) = std::max(Y(i, 1), 1.0f);
  }
  Job.NCY = 1;
  // The sums point after point.
  float abs_d = 0, w_d2 = 0, w_d2_nb = 0, dw = 0, dw_nb = 0, r_prev = 0;
  bool first = true;
  for (int i = 1; i <= npts; ++i) {
    if (TXV(i, 1) >= pt.Excluded_Regions[0][0] && TXV(i, 1) <= pt.Excluded_Regions[0][1]) continue;
    const float yc = YC(i, 1) + BK(i, 1), d = Y(i, 1) - yc, var = VAR(i, 1), r = d / std::sqrt(var);
    const bool bragg = KR(i, 1) != 0;
    if (!first) {
      dw += (r - r_prev) * (r - r_prev);
      if (!bragg) dw_nb += (r - r_prev) * (r - r_prev);
    }
    first = false;
    r_prev = r;
    abs_d += std::abs(d);
    w_d2 += 1.0f / var * d * d;
    if (!bragg) w_d2_nb += 1.0f / var * d * d;
  }
  float d_prev = 0, v_prev = 1, S = 0, H = 0;
  bool run = false;
  for (int i = 2; i <= npts; ++i) {
    if (TXV(i, 1) >= pt.Excluded_Regions[0][0] && TXV(i, 1) <= pt.Excluded_Regions[0][1]) continue;
    if (KR(i, 1) == 0) continue;
    const float d = Y(i, 1) - BK(i, 1) - YC(i, 1), v = VAR(i, 1);
    if (d_prev * d > 0.0f) {
      if (!run) {
        S += H * H;
        H = 0.0f;
        run = true;
      }
      const float q = d_prev * d_prev / v_prev;
      float a = std::sqrt(6.2831855f * (d * d / v + q));
      a = a / (2.0f + a);
      H += std::sqrt(q) * a;
      S += q * (1.0f - a * a);
    } else {
      S += H * H;
      run = false;
      H = std::abs(d_prev) / std::sqrt(v_prev);
    }
    d_prev = d;
    v_prev = v;
  }
  const float w_d2_b = w_d2 - w_d2_nb;
  for (int threads : {1, 2, 3, 8}) {
    platform::Set_Thread_Count(threads);
    RF::Pattern_Statistics[1] = {};
    RF::Calc_Scor(1, 1, 0);
    const auto& st = RF::Pattern_Statistics[1];
    EXPECT_EQ(st.Sum_Abs_Diff, abs_d) << threads;
    EXPECT_EQ(st.Sum_W_Diff2, w_d2) << threads;
    EXPECT_EQ(st.Sum_W_Diff2_B, w_d2_b) << threads;
    EXPECT_EQ(st.DW_Stat, dw / w_d2) << threads;
    EXPECT_EQ(st.DW_Stat_B, (dw - dw_nb) / w_d2_b) << threads;
    EXPECT_EQ(st.SCOR, std::sqrt((S + H * H) / w_d2_b)) << threads;
  }
  platform::Set_Thread_Count(1);
}

TEST_F(Reliability_Test, ZeroDenominatorsGiveZeroNeverNaN) {
  // An empty pattern, and one whose observed and net intensities are all zero.
  for (int npts : {0, 3}) {
    Pattern(1).NPTS = npts;
    for (int i = 1; i <= 3; ++i) {
      Y(i, 1) = 0.0f;
      YC(i, 1) = 0.0f;
      BK(i, 1) = 0.0f;
      VAR(i, 1) = 1.0f;
      KR(i, 1) = 1;
    }
    Job.NCY = 1;
    RF::Calc_Scor(1, 1, 0);
    RF::Pattern_Statistics[1].N_Points = npts;
    RF::Pattern_Statistics[1].N_Bragg_Points = npts;
    Job.N_Refined_Par = npts;  // N - P = 0
    RF::Expected_R_Factors(1);
    const auto& st = RF::Pattern_Statistics[1];
    for (float v : {st.Rp, st.Rwp, st.Rp_Conv, st.Rwp_Conv, st.DW_Stat, st.DW_Stat_B, st.Rexp, st.Chi2, st.Chi2_B,
                    st.Dev_Star, st.SCOR, st.Sum_Inv6_Ycalc}) {
      EXPECT_FALSE(std::isnan(v)) << npts;
      EXPECT_FALSE(std::isinf(v)) << npts;
    }
    EXPECT_EQ(st.Rp, 0.0f);
    EXPECT_EQ(st.Chi2, 0.0f);
  }
}

TEST_F(Reliability_Test, ListingBlocksAndRpaRecords) {
  Twelve_Points();
  Job.NCY = 2;
  Job.Rpa = 1;
  Job.N_Refined_Par = 11;  // more parameters than Bragg points: N-P+C printed negative
  RF::Calc_Scor(1, 1, 0);
  RF::Pattern_Statistics[1].N_Points = 9;
  RF::Pattern_Statistics[1].N_Bragg_Points = 5;
  RF::Expected_R_Factors(1);
  EXPECT_FLOAT_EQ(RF::Pattern_Statistics[1].N_Minus_P, 2.0f);
  std::array<std::string, Engine_Limits::Max_Patterns> labels;
  labels.fill("L.S.");
  // A cycle that is not the last one: screen lines only, .out with Sho 0.
  RF::Write_Reliability_Factors(1, true, false, 1, labels);
  EXPECT_TRUE(Read(8).empty());
  EXPECT_TRUE(Read(2).empty());
  const auto& screen = lsq_test::Screen();
  ASSERT_EQ(screen.size(), 3u);  // the conventional header goes out as a message value
  EXPECT_EQ(screen[0].substr(0, 15), " => R-Factors: ");
  EXPECT_EQ(screen[1].substr(0, 24), " => Expected :          ");
  RF::Write_Reliability_Factors(1, true, true, 2, labels);
  const auto out = Read(7), sum = Read(8), rpa = Read(2);
  ASSERT_GT(out.size(), 10u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1], " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:  1");
  EXPECT_EQ(out[2], "");
  EXPECT_EQ(out[7], " => N-P+C:    -2");
  EXPECT_EQ(out[9], " =>    SumYdif       SumYobs      SumYcal      SumwYobsSQ     Residual    Condition");
  ASSERT_GE(sum.size(), 6u);
  EXPECT_EQ(sum[1], " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:  1");
  EXPECT_EQ(sum[3], "  => Cycle:  2 => MaxCycle:  2");
  EXPECT_EQ(sum[4], " => N-P+C:    -2");
  EXPECT_EQ(sum[5], " =>  R-factors (not corrected for background) for Pattern:  1");
  EXPECT_EQ(sum[6].substr(sum[6].size() - 15), "L.S. refinement");
  ASSERT_EQ(rpa.size(), 6u);
  EXPECT_EQ(rpa[0].substr(0, 5), "RFAR ");
  EXPECT_EQ(rpa[1].substr(0, 5), "RFAC ");
  EXPECT_EQ(rpa[1].substr(rpa[1].size() - 8), "      -2");
  EXPECT_EQ(rpa[3].substr(0, 5), "RFBR ");
  EXPECT_EQ(rpa[4].substr(rpa[4].size() - 8), "      -6");
  EXPECT_EQ(rpa[5].substr(0, 5), "DEVB ");
  // Rp 7.921, Rwp 7.841, Rexp 100 sqrt(2/1545) = 3.598, Chi2 9.5/2 = 4.750.
  EXPECT_EQ(rpa[0], "RFAR   7.921      7.841      3.598      4.750    ");
  EXPECT_EQ(out.back(), " => N-sigma of the GoF:        0.577");  // (8/6 - 1) sqrt(3)
}

// ---------------------------------------------------------------------------------------
// Bragg R-factors
// ---------------------------------------------------------------------------------------

class Bragg_Test : public Reliability_Test {
 protected:
  // Gaussian peaks of phase 1 at 11.5 and 11.6 (first wavelength) and the second line of the
  // first at 11.7; the observed net profile is c times the calculated one at every point.
  void Peaks(float c, float yc) {
    auto& pt = Pattern(1);
    pt.NPTS = 300;
    pt.Thmin = 10.0f;
    pt.Step = 0.01f;
    pt.Constant_Step = 1;
    pt.Wdt = 5.0f;
    pt.AsyLim = 0.0f;
    pt.Ymax = 1000.0f;
    Job.Nph = 1;
    auto& pp = Phase_Pattern(1, 1);
    pp.Phase_Contrib = 1;
    pp.Npr = 0;
    pp.NREF = 3;
    pp.Slots.Value[0] = 2.0f;  // scale
    for (int i = 1; i <= 300; ++i) {
      TXV(i, 1) = 10.0f + 0.01f * float(i - 1);
      BK(i, 1) = 5.0f;
      YC(i, 1) = yc;
      Y(i, 1) = 5.0f + c * yc;
      KR(i, 1) = 1 + 10 * 3;
    }
    const float pos[3] = {11.5f, 11.6f, 11.7f};
    const int hkl[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 0, 0}};
    for (int k = 1; k <= 3; ++k) {
      IREFS(k, 1) = Reflection_Input::Pack_Irefs(hkl[k - 1][0], hkl[k - 1][1], hkl[k - 1][2], k == 3 ? 2 : 1, 1);
      REFS(k, 1, 1) = 0.1f;
      REFS(k, 2, 1) = pos[k - 1];
      REFS(k, 3, 1) = 4.0f;
      FF(k, 1) = 100.0f * float(k);
      CORR(k, 1) = 1.0f;
    }
  }
};

TEST_F(Bragg_Test, ProportionalObservedProfileGivesItsRatioAndUpdatesFixedScaleIntensities) {
  Peaks(1.1f, 50.0f);
  Engine_State::Phase(1).Jbt = 2;
  RF::Pattern_R_Factors(true, 1);
  // Every reflection's observed share is 1.1 times its calculated intensity.
  EXPECT_NEAR(RF::Bragg_R_Factors[1][1], 100.0 * 0.1 / 1.1, 1e-3);
  EXPECT_NEAR(Phase_Pattern(1, 1).R_Bragg, RF::Bragg_R_Factors[1][1], 1e-6);
  // The intensities of the first lines take the ratio; the doublet's second line copies its
  // first line's new value.
  EXPECT_NEAR(FF(1, 1), 110.0f, 1e-2);
  EXPECT_NEAR(FF(2, 1), 220.0f, 2e-2);
  EXPECT_FLOAT_EQ(FF(3, 1), FF(1, 1));
  const auto out = Read(7);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1], " => ---------> Pattern#  1");
  EXPECT_EQ(out[2], " => Phase:  1");
  EXPECT_EQ(out[3].substr(0, 22), " =>    Bragg R-factor:");
}

TEST_F(Bragg_Test, RFactorFromSharesAndWindowsThatTouchExcludedRegions) {
  Peaks(1.21f, 50.0f);
  RF::Bragg_Sums sums;
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(RF::Add_Reflection_Share(1, 1, k, sums));
  // Fo / Fc = sqrt(1.21) = 1.1 for each reflection.
  EXPECT_NEAR(100.0f * sums.SDF / sums.SF, 100.0 * 0.1 / 1.1, 1e-3);
  EXPECT_NEAR(100.0f * sums.SD / sums.SI, 100.0 * 0.21 / 1.21, 1e-3);
  // A calculated profile below a millionth of the largest observation still takes its share
  // from the counts (here all of them, as little as they are), not a copy of the calculated
  // intensity: a profile-matching intensity that fell to nothing can grow back.
  Peaks(1.21f, 1.0e-5f);
  RF::Bragg_Sums flat;
  EXPECT_TRUE(RF::Add_Reflection_Share(1, 1, 1, flat));
  EXPECT_LT(flat.SI, 1.0e-3f);
  EXPECT_GT(flat.SD, 100.0f);
  // With Dum 3 the region is widened by the window (0.5): a peak 0.4 beyond it is left out.
  Peaks(1.21f, 50.0f);
  Pattern(1).Nex = 1;
  Pattern(1).Excluded_Regions[0] = {11.0f, 11.1f};
  RF::Bragg_Sums none;
  EXPECT_TRUE(RF::Add_Reflection_Share(1, 1, 1, none));
  Job.Dum = 3;
  EXPECT_FALSE(RF::Add_Reflection_Share(1, 1, 1, none));
  EXPECT_TRUE(RF::Add_Reflection_Share(1, 1, 3, none));
}

TEST_F(Bragg_Test, MagneticPhaseShowsOnlyItsMagneticRFactor) {
  Peaks(1.0f, 50.0f);
  Engine_State::Phase(1).Jbt = -1;
  RF::Pattern_R_Factors(true, 1);
  const auto out = Read(7);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3].substr(0, 22), " => Magnetic R-factor:");
  // A phase that does not contribute writes nothing but the pattern line.
  Phase_Pattern(1, 1).Phase_Contrib = 0;
  RF::Pattern_R_Factors(true, 1);
  EXPECT_EQ(Read(7).size(), 6u);
}

// ---------------------------------------------------------------------------------------
// Integrated intensities
// ---------------------------------------------------------------------------------------

class Integrated_Test : public Reliability_Test {
 protected:
  // Five observations of phase 1 in rows 6..10 (walked from 10 down): r10 alone (Gobs 110
  // against 100); r9 a member (negative FOBS, Gcal 40) of the group closed by r8 (Gobs 55
  // against 40 + 20); r7 of code 0; r6 below RMub sigma.
  void Observations(int ipow) {
    Job.Nph = 1;
    auto& pp = Phase_Pattern(1, 1);
    pp.Phase_Contrib = 1;
    pp.Irf = 4;
    pp.iPow = ipow;
    pp.RMu = {1.0f, 3.0f, 0.0f};
    pp.Slots.Value[0] = 2.0f;
    pp.Integrated.Nobs_Phase = 5;
    pp.Integrated.Nobserv = 2;
    pp.Integrated.SumF2 = 165.0f;
    pp.Integrated.SumF = std::sqrt(110.0f) + std::sqrt(55.0f);
    Pattern(1).Prf = 0;
    const float ff[5] = {5, 15, 10, 20, 50}, fobs[5] = {2, 30, 55, -1, 110}, sig[5] = {1, 1, 5, 5, 5};
    const int cod[5] = {1, 0, 1, 1, 1};
    for (int r = 6; r <= 10; ++r) {
      IREFS(r, 1) = Reflection_Input::Pack_Irefs(r, 0, 0, 1, 1);
      FF(r, 1) = ff[r - 6];
      CORR(r, 1) = 1.0f;
      FOBS(r, 1) = fobs[r - 6];
      SIGM(r, 1) = sig[r - 6];
      ICOD(r, 1) = cod[r - 6];
      REFS(r, 4, 1) = 0.05f * float(r);
    }
  }
};

TEST_F(Integrated_Test, GroupsDroppedObservationsAndChi2ByHand) {
  Observations(2);
  RF::Integrated_R_Factors(1, 1, 2, 0);
  const auto& res = RF::Last_Integrated;
  EXPECT_EQ(res.N_eff, 2);
  // |Delta| 10 + 5 over 165; w Delta^2 = 100/25 + 25/25 = 5 over w y^2 = 484 + 121.
  EXPECT_NEAR(res.RF2, 100.0 * 15 / 165, 1e-4);
  EXPECT_NEAR(res.RF2w, 100.0 * std::sqrt(5.0 / 605), 1e-4);
  EXPECT_NEAR(res.RF, 100.0 * (std::abs(std::sqrt(110.0) - 10) + std::abs(std::sqrt(55.0) - std::sqrt(60.0))) /
                          (std::sqrt(110.0) + std::sqrt(55.0)),
              1e-3);
  EXPECT_NEAR(res.Chi2, 2.5, 1e-5);  // no refined parameter: 5 / 2
  EXPECT_NEAR(Phase_Pattern(1, 1).Integrated.Chi2_Int, 2.5f, 1e-5f);
  EXPECT_NEAR(Phase_Pattern(1, 1).Integrated.SumF2w, 605.0f, 1e-3f);
  EXPECT_TRUE(Read(7).empty());  // report mode 2 is silent
  // One refined parameter of the phase: N - P = 1.
  Phase_Pattern(1, 1).Slots.Lcode[0] = 1;
  RF::Integrated_R_Factors(1, 1, 2, 0);
  EXPECT_NEAR(RF::Last_Integrated.Chi2, 5.0, 1e-5);
}

TEST_F(Integrated_Test, WeightingSchemesAndChi2Rescaling) {
  Observations(0);
  Phase_Pattern(1, 1).Integrated.Nobs_Phase = 1;  // r10 alone: Gobs 110, G 100, sigma 5
  struct Case {
    int iwg;
    float chi2_prev, rmuc, w_y2;
  } cases[] = {
      {0, 0.0f, 0.0f, 110.0f * 110.0f / 25.0f},
      {2, 0.0f, 0.0f, 110.0f * 110.0f / (25.0f + 0.04f * 103.33333f * 103.33333f)},
      {0, 2.0f, 1.0f, 110.0f * 110.0f / 50.0f},   // variances times the previous chi2
      {0, 0.05f, 1.0f, 110.0f * 110.0f / 25.0f},  // a chi2 of 0.05 rescales nothing
  };
  for (const Case& c : cases) {
    Pattern(1).Iwg = c.iwg;
    Phase_Pattern(1, 1).RMu[2] = c.rmuc;
    Phase_Pattern(1, 1).Integrated.Chi2_Int = c.chi2_prev;
    RF::Integrated_R_Factors(1, 1, 2, 0);
    EXPECT_NEAR(Phase_Pattern(1, 1).Integrated.SumF2w, c.w_y2, 1e-2f) << c.iwg << " " << c.chi2_prev;
  }
}

TEST_F(Integrated_Test, TwinDomainFractions) {
  Observations(0);
  Engine_State::Phase(1).N_Domains = 3;
  auto& v = Phase_Pattern(1, 1).Slots.Value;
  v[1] = 0.2f;  // slot 2: domain 1
  v[2] = 0.3f;  // slot 3: domain 2
  ICOD(10, 1) = 3;
  Phase_Pattern(1, 1).Integrated.Nobs_Phase = 1;
  FOBS(10, 1) = 50.0f;
  RF::Integrated_R_Factors(1, 1, 2, 0);
  EXPECT_NEAR(RF::Domain_Fractions[3], 0.5f, 1e-6f);
  // Domain 3 scales by 0.5 x 2: Gcal = 50, a perfect fit.
  EXPECT_NEAR(RF::Last_Integrated.RF2, 0.0f, 1e-5f);
}

TEST_F(Integrated_Test, FlippingRatioFactors) {
  Job.Nph = 1;
  auto& pp = Phase_Pattern(1, 1);
  pp.Phase_Contrib = 1;
  pp.Irf = 4;
  pp.RMu = {1.0f, 0.0f, 0.0f};
  pp.Slots.Value[0] = 1.0f;
  auto& d = pp.Integrated;
  d.Itypdata = 2;
  d.Nobs_Phase = 2;
  d.Nobserv = 2;
  d.SumR = 2.0f;
  d.SumRw = 832.0f;
  d.SumF2 = 0.4f;
  const float obs[2] = {0.8f, 1.2f}, calc[2] = {0.85f, 1.1f};
  for (int r = 9; r <= 10; ++r) {
    IREFS(r, 1) = Reflection_Input::Pack_Irefs(1, r, 0, 1, 1);
    FOBS(r, 1) = obs[r - 9];
    FF(r, 1) = calc[r - 9];
    CORR(r, 1) = 1.0f;
    SIGM(r, 1) = 0.05f;
    ICOD(r, 1) = 1;
  }
  RF::Integrated_R_Factors(1, 1, 0, 0);
  const auto& res = RF::Last_Integrated;
  EXPECT_NEAR(res.RFlip, 7.5f, 1e-3f);                              // 100 x 0.15 / 2
  EXPECT_NEAR(res.RFlipW, 100.0 * std::sqrt(5.0 / 832.0), 1e-3);   // w Delta^2 = 4 + 1
  EXPECT_NEAR(res.RF2, 37.5f, 1e-3f);                               // R(1-Flip)
  EXPECT_NEAR(res.RF2w, 100.0 * std::sqrt(5.0 / 32.0), 1e-3);      // w (R - 1)^2 = 16 + 16
  const auto out = Read(7);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0], " => Phase:  1");
  EXPECT_EQ(out[1].substr(0, 30), " =>    RFlip-factor      = 100");
  EXPECT_EQ(out[6], " =>  N_eff Reflect.:      2 with Rflip >  0.00 sigma");
  // Below 1 the flipping sums are replaced by 1.
  d.SumR = 0.5f;
  RF::Integrated_R_Factors(1, 1, 2, 0);
  EXPECT_NEAR(RF::Last_Integrated.RFlip, 15.0f, 1e-3f);

  // The final listing: a ratio excluded because both structure factors vanish (code 0) has
  // neither a calculated ratio nor a residual: both columns are blank and the line is marked
  // excluded, not listed as a calculated 0 and a misfit against its observation.
  ICOD(9, 1) = 0;
  RF::Integrated_R_Factors(1, 1, 1, 0);
  std::string excluded, kept;
  for (const auto& line : Read(7)) {
    if (line.rfind("   1   9   0", 0) == 0) excluded = line;
    if (line.rfind("   1  10   0", 0) == 0) kept = line;
  }
  ASSERT_FALSE(excluded.empty());
  EXPECT_EQ(excluded.substr(22, 36), platform::Format("(F12.4)", 0.8f) + std::string(24, ' '));
  EXPECT_NE(excluded.find(" Excl"), std::string::npos);
  EXPECT_EQ(kept.substr(22, 36), platform::Format("(3F12.4)", 1.2f, 1.1f, 2.0f));
  EXPECT_EQ(kept.find(" Excl"), std::string::npos);

  // A ratio below the cut is calculated but not fitted: its calculated value stays, its
  // residual is blank.
  pp.RMu[1] = 1.0f;  // the cut: ratios below 1 sigma
  SIGM(10, 1) = 2.0f;
  RF::Integrated_R_Factors(1, 1, 1, 0);
  for (const auto& line : Read(7))
    if (line.rfind("   1  10   0", 0) == 0) kept = line;
  EXPECT_EQ(kept.substr(22, 36), platform::Format("(2F12.4)", 1.2f, 1.1f) + std::string(12, ' '));
  EXPECT_NE(kept.find(" Excl"), std::string::npos);
}

TEST_F(Integrated_Test, FinalListingBadReflectionsAndFourierRecords) {
  Observations(2);
  Run_IO::Job_Code = test_scratch::Path("job");
  RF::Integrated_R_Factors(1, 1, 0, 0);  // the largest weighted residual: 10 / 5 = 2
  EXPECT_NEAR(RF::Max_Weighted_Residual, 2.0f, 1e-6f);
  const std::string fou = test_scratch::Path("job.fou");
  for (int code : {2, 4}) {
    platform::Open_Unit(9, fou, {platform::File_Status::Replace, platform::File_Action::Write});
    Job.Fou[0] = code;
    Outside_Inputs::Shelx_Rows.clear();
    RF::Integrated_R_Factors(1, 1, 1, 0);
    // The SHELX rows are held until the pattern's phases are all listed; X-ray data keep factor 1.
    if (code == 2) {
      EXPECT_EQ(Outside_Inputs::Write_Shelx_Rows(1), 1.0f);
    }
    platform::Close_Unit(9);
    const auto records = lsq_test::File_Lines(fou);
    // Closing r10; r8 with its member r9, the group's 55 shared as sqrt(55/60) of each
    // calculated amplitude; r6 below the sigma cut (r7 has no code and no entry).
    // A SHELX reflection file holds the rows alone, no heading: a reader takes every line for one.
    ASSERT_EQ(records.size(), 4u) << code;
    const float share = std::sqrt(55.0f / 60.0f);
    if (code == 2) {
      EXPECT_EQ(records[0].substr(0, 12), "  10   0   0");
      // sigma(F) of the member: Fobs sigma / (2 Gobs) = sigma(F^2) / (2 F) of its share, below
      // its value at F = 0, Fcal sqrt(sigma / G) = sqrt(20 x 5 / 60).
      EXPECT_EQ(records[1], platform::Format("(3I4,2F8.2)", 9, 0, 0, share * std::sqrt(20.0f),
                                             share * std::sqrt(20.0f) * 5.0f / (2.0f * 55.0f)));
      EXPECT_EQ(records[1], "   9   0   0    4.28    0.19");
    } else {
      EXPECT_EQ(records[0], "  10   0   0      7.4162      7.0711      0.0000         ");
      EXPECT_EQ(records[3].substr(records[3].size() - 9), "     Excl");
    }
  }
  // Only r10 (2) lies above 0.6 of the largest residual; r8 has 1.
  const auto bad = lsq_test::File_Lines(Run_IO::Job_Code + "_bad_refl.hkl");
  ASSERT_EQ(bad.size(), 6u);
  EXPECT_EQ(bad[0], "  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)");
  EXPECT_EQ(bad[5], "  10   0   0   0     1     110.0000     100.0000        2.0000");
  // The .out table: its header, the member line, and the two records of each closing one.
  const auto out = Read(7);
  bool header = false;
  for (const auto& line : out) header = header || line == " => Ical= scale*j*LP*Corr*F2  (C.W.)";
  EXPECT_TRUE(header);
}

}  // namespace

namespace {

TEST_F(Integrated_Test, SortedListLeavesOutExcludedObservations) {
  Observations(0);
  Run_IO::Job_Code = test_scratch::Path("sorted");
  Pattern(1).Prf = 1;
  FOBS(9, 1) = 30.0f;  // r9 closes its own observation now (iPow 0): 30 against 40
  RF::Integrated_R_Factors(1, 1, 1, 0);
  const auto prf = lsq_test::File_Lines(Run_IO::Job_Code + ".prf");
  // Title, heading, then the counted observations r8 (0.40), r9 (0.45), r10 (0.50) in
  // increasing sin(theta)/lambda; r7 (no code) and r6 (below the cut) are left out.
  ASSERT_EQ(prf.size(), 5u);
  EXPECT_EQ(prf[1].substr(0, 20), " Sinthet/lamb       ");
  EXPECT_EQ(prf[2].substr(0, 12), "     0.40000");
  EXPECT_EQ(prf[3].substr(0, 12), "     0.45000");
  EXPECT_EQ(prf[4].substr(0, 12), "     0.50000");
  // The single-crystal record of the .sum, from its format put together at run time.
  const auto sum = Read(8);
  ASSERT_EQ(sum.size(), 6u);
  EXPECT_EQ(sum[0], " => Phase:  1");
  EXPECT_EQ(sum[3].substr(0, 22), " =>    RF  -factor :  ");
  EXPECT_EQ(sum[5], " =>  N_eff Reflect.:      3 with I >  3.00 sigma");
}

TEST_F(Integrated_Test, SimulationKeepsTheIntensityFileItReplaces) {
  Observations(0);
  Run_IO::Job_Code = test_scratch::Path("sim");
  Job.Cry = 4;
  const std::string name = Run_IO::Job_Code + ".int";
  platform::Open_Unit(30, name, {platform::File_Status::Replace, platform::File_Action::Write});
  platform::Write_Line(30, "measured data");
  platform::Close_Unit(30);
  RF::Integrated_R_Factors(1, 1, 1, 0);
  EXPECT_EQ(lsq_test::File_Lines(name + ".orig"), lsq_test::Lines{"measured data"});
  const auto sim = lsq_test::File_Lines(name);
  ASSERT_GE(sim.size(), 4u);
  EXPECT_EQ(sim[1], "(3i4,2f13.4,i3,4f8.4)");
  // A second simulation keeps the first copy and takes a new name.
  RF::Integrated_R_Factors(1, 1, 1, 0);
  EXPECT_EQ(lsq_test::File_Lines(name + ".orig"), lsq_test::Lines{"measured data"});
  EXPECT_TRUE(platform::File_Exists(name + ".orig_2"));
  // In a simulation every observation is its own calculated value: nothing is excluded by a
  // residual and no bad-reflection file is written.
  EXPECT_FALSE(platform::File_Exists(Run_IO::Job_Code + "_bad_refl.hkl"));
}

}  // namespace

namespace {

TEST_F(Integrated_Test, MaximumEntropyRecordsGoToBothUnits) {
  Observations(0);
  FOBS(9, 1) = 30.0f;
  Run_IO::Job_Code = test_scratch::Path("mem");
  const std::string fou = test_scratch::Path("mem.fou");
  platform::Open_Unit(9, fou, {platform::File_Status::Replace, platform::File_Action::Write});
  Job.Fou[0] = -6;
  PHASEN(10, 1) = 0.5f;
  RF::Integrated_R_Factors(1, 1, 1, 0);
  EXPECT_FALSE(platform::Unit_Connected(9));  // the last phase closes the Fourier file
  const auto records = lsq_test::File_Lines(fou);
  ASSERT_EQ(records.size(), 4u);  // r10, r9, r8 and r6 (r7 has no code)
  // Fou -6: (|Fobs| - |Fcal|) along the phase; r10 shares sqrt(110/100).  Its sigma(F) is
  // sigma(F^2) / (2 F) with F^2 = 110 / 2 and sigma(F^2) = 5 / 2 (scale 2).
  const float d = (std::sqrt(1.1f) - 1.0f) * std::sqrt(50.0f);
  EXPECT_EQ(records[0], platform::Format("(3I4,3F14.6,A)", 10, 0, 0, d * std::cos(0.5f), d * std::sin(0.5f),
                                         2.5f / (2.0f * std::sqrt(55.0f)), "         "));
  const auto mem = lsq_test::File_Lines(Run_IO::Job_Code + "_dys.mem");
  ASSERT_GE(mem.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(mem[mem.size() - records.size() + i], records[i]);
}

}  // namespace

}  // namespace reliability_factors_test

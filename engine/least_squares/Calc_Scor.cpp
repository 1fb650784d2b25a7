// Profile agreement of a powder pattern: the point sums over every non-excluded point and
// over the points with Bragg contributions, the R-factors, deviance and Durbin-Watson
// statistic they give, and on the last cycle the SCOR factor of correlated residuals.
#include "engine/dimensions/Pattern_Points.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"
#include "platform/threads.h"

#include <cmath>
#include <span>
#include <vector>

namespace Reliability_Factors {

using namespace Run_Dimensions;
using Engine_State::Pattern;

std::array<Pattern_Statistics_Record, Engine_Limits::Max_Patterns + 1> Pattern_Statistics{};

float Ratio_Or_Zero(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

namespace {

// The points of pattern p that lie in one of its excluded regions (entries 1..npts).
std::vector<bool> Excluded_Points(int p, int npts) {
  std::vector<bool> ex(std::size_t(std::max(npts, 0)) + 1, false);
  Pattern_Points::For_Excluded_Points(p, npts, [&](int lo, int hi) {
    for (int i = lo; i <= hi; ++i) ex[std::size_t(i)] = true;
  });
  return ex;
}

bool Bragg_Point(int i, int p) { return KR(i, p) != 0 && KR(i, p) != std::int64_t(MaxREFLX); }

// The nine sums of one set of points.
struct Point_Sums {
  float dev = 0, inv_yc = 0, abs_d = 0, w_d2 = 0, yc = 0, yo = 0, w_yo2 = 0, ynet = 0, w_ynet2 = 0;
};

struct R_Factors {
  float Rp_Conv, Rp, Rwp, Rwp_Conv, Deviance, Inv6;
};
R_Factors From_Sums(const Point_Sums& s) {
  return {100.0f * Ratio_Or_Zero(s.abs_d, s.ynet), 100.0f * Ratio_Or_Zero(s.abs_d, s.yo),
          100.0f * std::sqrt(Ratio_Or_Zero(s.w_d2, s.w_yo2)), 100.0f * std::sqrt(Ratio_Or_Zero(s.w_d2, s.w_ynet2)),
          2.0f * s.dev, s.inv_yc / 6.0f};
}

// What one point adds to the sums, worked out apart from the sums themselves: the terms of
// every point over the threads, their running sums then in point order on the calling thread,
// so that the sums are the same to the bit with any number of threads.
struct Point_Terms {
  Point_Sums one;
  float r = 0.0f;
  float scor_d = 0.0f, var = 0.0f;  // the residual and variance that SCOR takes
  bool bragg = false;
};

Point_Terms Terms_Of_Point(int i, int p) {
  Point_Terms pt;
  const float bk = Peak_Profiles::Background_At_Point(i, p);
  const float yc = YC(i, p) + bk, yo = Y(i, p), var = VAR(i, p);
  pt.scor_d = yo - bk - YC(i, p);
  pt.var = var;
  // A point without a variance carries no weight.
  const float w = var > 0.0f ? 1.0f / var : 0.0f;
  const float d = yo - yc, ynet = yo - bk;
  pt.r = var > 0.0f ? d / std::sqrt(var) : 0.0f;
  pt.bragg = Bragg_Point(i, p);
  float t = 0.0f;
  if (std::abs(yc) > 1.0e-10f && std::abs(yo) > 1.0e-10f) t = yo * std::log(std::abs(yo / yc)) - d;
  const float inv = yc != 0.0f ? 1.0f / yc : 0.0f;
  pt.one = {t, inv, std::abs(d), w * d * d, yc, yo, w * yo * yo, ynet, w * ynet * ynet};
  return pt;
}

// The terms of points 1 .. npts of pattern p (entry i - 1 for point i), in room kept by the
// thread from call to call; excluded points are left as they were and never read.
const Point_Terms* Pattern_Point_Terms(int p, int npts, const std::vector<bool>& excluded) {
  thread_local platform::Unfilled_Buffer<Point_Terms> kept;
  Point_Terms* const terms = kept.Room(std::size_t(std::max(npts, 0)));
  Pattern_Points::For_Each_Point(npts, [&](int i) {
    if (!excluded[std::size_t(i)]) terms[i - 1] = Terms_Of_Point(i, p);
  });
  return terms;
}

// The Berar-Lelann factor: the weighted residuals of consecutive Bragg points of one sign
// form runs, whose correlation inflates the standard deviations.
float Scor_Factor(int npts, const std::vector<bool>& excluded, const Point_Terms* terms, float sum_w_diff2_b) {
  if (npts < 2) return 0.0f;
  constexpr float Two_Pi = 6.2831855f;
  float d_prev = 0.0f, v_prev = 1.0f, S = 0.0f, H = 0.0f;
  bool run = false;
  for (int i = 2; i <= npts; ++i) {
    if (excluded[std::size_t(i)] || !terms[i - 1].bragg) continue;
    const float d = terms[i - 1].scor_d;
    const float v = terms[i - 1].var;
    if (d_prev * d > 0.0f) {
      if (!run) {
        S += H * H;
        H = 0.0f;
        run = true;
      }
      const float q = d_prev * d_prev / v_prev;
      float a = std::sqrt(Two_Pi * (Ratio_Or_Zero(d * d, v) + q));
      a = a / (2.0f + a);
      H += std::sqrt(q) * a;
      S += q * (1.0f - a * a);
    } else {
      S += H * H;
      run = false;
      H = v_prev > 0.0f ? std::abs(d_prev) / std::sqrt(v_prev) : 0.0f;
    }
    d_prev = d;
    v_prev = v;
  }
  return std::sqrt(Ratio_Or_Zero(S + H * H, sum_w_diff2_b));
}

}  // namespace

void Calc_Scor(int p, int cycle, int status) {
  auto& st = Pattern_Statistics[std::size_t(p)];
  const int npts = Pattern(p).NPTS;
  const auto excluded = Excluded_Points(p, npts);
  const Point_Terms* terms = Pattern_Point_Terms(p, npts, excluded);
  Point_Sums all, no_bragg;
  const auto add = [](Point_Sums& s, const Point_Sums& one) {
    s.dev += one.dev;
    s.inv_yc += one.inv_yc;
    s.abs_d += one.abs_d;
    s.w_d2 += one.w_d2;
    s.yc += one.yc;
    s.yo += one.yo;
    s.w_yo2 += one.w_yo2;
    s.ynet += one.ynet;
    s.w_ynet2 += one.w_ynet2;
  };
  float dw_all = 0.0f, dw_no_bragg = 0.0f, r_prev = 0.0f;
  int visited = 0;
  for (int i = 1; i <= npts; ++i) {
    if (excluded[std::size_t(i)]) continue;
    ++visited;
    const Point_Terms& pt = terms[i - 1];
    const float r = pt.r;
    if (visited > 1) {
      const float e = (r - r_prev) * (r - r_prev);
      dw_all += e;
      if (!pt.bragg) dw_no_bragg += e;
    }
    r_prev = r;
    add(all, pt.one);
    if (!pt.bragg) add(no_bragg, pt.one);
  }
  const Point_Sums bragg{all.dev - no_bragg.dev,     all.inv_yc - no_bragg.inv_yc, all.abs_d - no_bragg.abs_d,
                         all.w_d2 - no_bragg.w_d2,   all.yc - no_bragg.yc,         all.yo - no_bragg.yo,
                         all.w_yo2 - no_bragg.w_yo2, all.ynet - no_bragg.ynet,     all.w_ynet2 - no_bragg.w_ynet2};

  st.Sum_Abs_Diff = all.abs_d;
  st.Sum_W_Diff2 = all.w_d2;
  st.Sum_Ycalc = all.yc;
  st.Sum_Yobs = all.yo;
  st.Sum_W_Yobs2 = all.w_yo2;
  st.Sum_Ynet = all.ynet;
  st.Sum_W_Ynet2 = all.w_ynet2;
  st.Sum_Abs_Diff_B = bragg.abs_d;
  st.Sum_W_Diff2_B = bragg.w_d2;
  st.Sum_Ycalc_B = bragg.yc;
  st.Sum_Yobs_B = bragg.yo;
  st.Sum_W_Yobs2_B = bragg.w_yo2;
  st.Sum_Ynet_B = bragg.ynet;
  st.Sum_W_Ynet2_B = bragg.w_ynet2;
  const R_Factors a = From_Sums(all), b = From_Sums(bragg);
  st.Rp_Conv = a.Rp_Conv;
  st.Rp = a.Rp;
  st.Rwp = a.Rwp;
  st.Rwp_Conv = a.Rwp_Conv;
  st.Deviance = a.Deviance;
  st.Sum_Inv6_Ycalc = a.Inv6;
  st.Rp_Conv_B = b.Rp_Conv;
  st.Rp_B = b.Rp;
  st.Rwp_B = b.Rwp;
  st.Rwp_Conv_B = b.Rwp_Conv;
  st.Deviance_B = b.Deviance;
  st.Sum_Inv6_Ycalc_B = b.Inv6;
  st.DW_Stat = Ratio_Or_Zero(dw_all, st.Sum_W_Diff2);
  st.DW_Stat_B = Ratio_Or_Zero(dw_all - dw_no_bragg, st.Sum_W_Diff2_B);

  if (cycle != Engine_State::Job.NCY && status != 123) return;
  st.SCOR = Scor_Factor(npts, excluded, terms, st.Sum_W_Diff2_B);
  platform::Write(Sum_Unit, "(A,F7.4)", " => Scor:", st.SCOR);
  platform::Write(Out_Unit, "(2/,A,F7.4,/,A,/,A,/,A,/)", "   Standard deviations have to be multiplied by:", st.SCOR,
                  "   (correlated residuals) See references:",
                  "   J.-F. Berar & P. Lelann, J. Appl. Cryst. 24, 1-5 (1991)",
                  "   J.-F. Berar, Accuracy in Powder Diffraction II, NIST Spec. Publ. 846, 63 (1992)");
}

}  // namespace Reliability_Factors

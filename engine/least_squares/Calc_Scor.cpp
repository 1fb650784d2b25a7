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

bool R_Factors_Measure_A_Fit_Everywhere() {
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p)
    if (!R_Factors_Measure_A_Fit(p)) return false;
  return true;
}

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
// An R-factor is a ratio of absolute sums: a background above the counts (a start far off)
// makes the sum of the net counts negative, and the factor must then say how far off the fit
// is, not turn negative.
R_Factors From_Sums(const Point_Sums& s) {
  return {100.0f * Ratio_Or_Zero(s.abs_d, std::abs(s.ynet)), 100.0f * Ratio_Or_Zero(s.abs_d, std::abs(s.yo)),
          100.0f * std::sqrt(Ratio_Or_Zero(s.w_d2, s.w_yo2)), 100.0f * std::sqrt(Ratio_Or_Zero(s.w_d2, s.w_ynet2)),
          2.0f * s.dev, s.inv_yc / 6.0f};
}

// What one point adds to the sums, worked out apart from the sums themselves: the terms of
// every point over the threads, their running sums then in point order, one block after the
// other, so that the sums are the same to the bit with any number of threads.  The terms that
// take the point before (the Durbin-Watson difference, the SCOR run terms) are worked out with
// the others but for the first such point of a block, which takes its point before from the
// blocks before it when the sums reach it.
struct Point_Terms {
  Point_Sums one;
  float dw = 0.0f;          // (r - r of the non-excluded point before)^2; 0 for the first
  float run_h = 0.0f;       // SCOR: what H gains (same sign) or starts from (sign change)
  float run_s = 0.0f;       // SCOR: what S gains on the same sign
  bool counted = false;     // not excluded: the only points whose other fields are set
  bool bragg = false;
  bool scor = false;        // a point SCOR takes (set when SCOR is worked out)
  bool same_sign = false;   // SCOR: the residual has the sign of the Bragg point's before
};
// A point's own values that the terms of the next ones take.
struct Point_Values {
  float r = 0.0f;                   // the weighted residual
  float scor_d = 0.0f, var = 1.0f;  // the residual and variance that SCOR takes
};

Point_Terms Terms_Of_Point(int i, int p, Point_Values& own) {
  Point_Terms pt;
  pt.counted = true;
  const float bk = Peak_Profiles::Background_At_Point(i, p);
  const float yc = YC(i, p) + bk, yo = Y(i, p), var = VAR(i, p);
  own.scor_d = yo - bk - YC(i, p);
  own.var = var;
  // A point without a variance carries no weight.
  const float w = var > 0.0f ? 1.0f / var : 0.0f;
  const float d = yo - yc, ynet = yo - bk;
  own.r = var > 0.0f ? d / std::sqrt(var) : 0.0f;
  pt.bragg = Bragg_Point(i, p);
  float t = 0.0f;
  if (std::abs(yc) > 1.0e-10f && std::abs(yo) > 1.0e-10f) t = yo * std::log(std::abs(yo / yc)) - d;
  const float inv = yc != 0.0f ? 1.0f / yc : 0.0f;
  pt.one = {t, inv, std::abs(d), w * d * d, yc, yo, w * yo * yo, ynet, w * ynet * ynet};
  return pt;
}

// The Berar-Lelann factor takes the weighted residuals of consecutive Bragg points of one sign
// as runs, whose correlation inflates the standard deviations: the points it takes are the
// Bragg points from the second on, and each takes the residual and variance of the one before
// it (0 and 1 for the first).
// The SCOR terms of point i from its values (d, v) and those of the SCOR point before (d_prev,
// v_prev).
void Scor_Terms(Point_Terms& pt, float d, float v, float d_prev, float v_prev) {
  constexpr float Two_Pi = 6.2831855f;
  pt.same_sign = d_prev * d > 0.0f;
  if (pt.same_sign) {
    const float q = d_prev * d_prev / v_prev;
    float a = std::sqrt(Two_Pi * (Ratio_Or_Zero(d * d, v) + q));
    a = a / (2.0f + a);
    pt.run_h = std::sqrt(q) * a;
    pt.run_s = q * (1.0f - a * a);
  } else {
    pt.run_h = v_prev > 0.0f ? std::abs(d_prev) / std::sqrt(v_prev) : 0.0f;
  }
}

// The running state of the sums over the points, carried from block to block in point order.
struct Running_Sums {
  Point_Sums all, no_bragg;
  float dw_all = 0.0f, dw_no_bragg = 0.0f;
  float S = 0.0f, H = 0.0f;  // SCOR
  bool run = false;
  bool counted_before = false;  // a counted point came before; r_prev is its residual
  float r_prev = 0.0f;
  Point_Values scor_prev{0.0f, 0.0f, 1.0f};  // of the SCOR point before (none: residual 0, variance 1)

  void Add(const Point_Terms& pt) {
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
    if (pt.counted) {
      dw_all += pt.dw;
      if (!pt.bragg) dw_no_bragg += pt.dw;
      add(all, pt.one);
      if (!pt.bragg) add(no_bragg, pt.one);
    }
    if (!pt.scor) return;
    if (pt.same_sign) {
      if (!run) {
        S += H * H;
        H = 0.0f;
        run = true;
      }
      H += pt.run_h;
      S += pt.run_s;
    } else {
      S += H * H;
      run = false;
      H = pt.run_h;
    }
  }
};

// The sums of pattern p over its points 1 .. npts, in point order, their terms worked over the
// threads in fixed blocks: each block works out its points' terms, those that take the point
// before from the block itself included; then, in block order, the first counted and the first
// SCOR point of the block take theirs from the blocks before, and the block's terms go into the
// running sums while the later blocks are still at work.  The terms live in room kept by the
// thread from call to call.  The SCOR terms only when `scor`.
Running_Sums Pattern_Sums(int p, int npts, const std::vector<bool>& excluded, bool scor) {
  thread_local platform::Unfilled_Buffer<Point_Terms> kept;
  thread_local platform::Unfilled_Buffer<Point_Values> kept_values;
  Point_Terms* const terms = kept.Room(std::size_t(std::max(npts, 0)));
  Point_Values* const values = kept_values.Room(std::size_t(std::max(npts, 0)));
  constexpr int Block = 4096;
  const int blocks = npts > 0 ? (npts + Block - 1) / Block : 0;
  struct Block_Edge {
    int first_counted = 0, last_counted = 0, first_scor = 0, last_scor = 0;  // 0: none
  };
  std::vector<Block_Edge> edges(std::size_t(std::max(blocks, 0)));
  const auto dw_term = [](float r, float r_prev) { return (r - r_prev) * (r - r_prev); };
  Running_Sums sums;
  platform::Run_Ordered_Blocks(
      blocks,
      [&](int b) {
        const int lo = 1 + b * Block, hi = std::min(npts, (b + 1) * Block);
        Block_Edge e;  // written to the shared list once, at the end
        for (int i = lo; i <= hi; ++i) {
          Point_Terms& pt = terms[i - 1];
          if (excluded[std::size_t(i)]) {
            pt = Point_Terms{};
            continue;
          }
          pt = Terms_Of_Point(i, p, values[i - 1]);
          const Point_Values& own = values[i - 1];
          if (e.last_counted > 0) {
            pt.dw = dw_term(own.r, values[e.last_counted - 1].r);
          } else {
            e.first_counted = i;
          }
          e.last_counted = i;
          pt.scor = scor && i >= 2 && pt.bragg;
          if (!pt.scor) continue;
          if (e.last_scor > 0) {
            const Point_Values& prev = values[e.last_scor - 1];
            Scor_Terms(pt, own.scor_d, own.var, prev.scor_d, prev.var);
          } else {
            e.first_scor = i;
          }
          e.last_scor = i;
        }
        edges[std::size_t(b)] = e;
      },
      [&](int b) {
        const int lo = 1 + b * Block, hi = std::min(npts, (b + 1) * Block);
        const Block_Edge& e = edges[std::size_t(b)];
        if (e.first_counted > 0) {
          // The first counted point of all adds nothing, as 0 added to the sum's start of 0.
          const int i = e.first_counted;
          terms[i - 1].dw = sums.counted_before ? dw_term(values[i - 1].r, sums.r_prev) : 0.0f;
          sums.counted_before = true;
          sums.r_prev = values[e.last_counted - 1].r;
        }
        if (e.first_scor > 0) {
          const int i = e.first_scor;
          Scor_Terms(terms[i - 1], values[i - 1].scor_d, values[i - 1].var, sums.scor_prev.scor_d, sums.scor_prev.var);
          sums.scor_prev = values[e.last_scor - 1];
        }
        for (int i = lo; i <= hi; ++i) sums.Add(terms[i - 1]);
      });
  return sums;
}

}  // namespace

void Calc_Scor(int p, int cycle, int status) {
  auto& st = Pattern_Statistics[std::size_t(p)];
  const int npts = Pattern(p).NPTS;
  const auto excluded = Excluded_Points(p, npts);
  const bool scor = cycle == Engine_State::Job.NCY || status == 123;
  const Running_Sums sums = Pattern_Sums(p, npts, excluded, scor);
  const Point_Sums& all = sums.all;
  const Point_Sums& no_bragg = sums.no_bragg;
  const float dw_all = sums.dw_all, dw_no_bragg = sums.dw_no_bragg;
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

  if (!scor) return;
  st.SCOR = npts < 2 ? 0.0f : std::sqrt(Ratio_Or_Zero(sums.S + sums.H * sums.H, st.Sum_W_Diff2_B));
  platform::Write(Sum_Unit, "(A,F7.4)", " => Scor:", st.SCOR);
  platform::Write(Out_Unit, "(2/,A,F7.4,/,A,/,A,/,A,/)", "   Standard deviations have to be multiplied by:", st.SCOR,
                  "   (correlated residuals) See references:",
                  "   J.-F. Berar & P. Lelann, J. Appl. Cryst. 24, 1-5 (1991)",
                  "   J.-F. Berar, Accuracy in Powder Diffraction II, NIST Spec. Publ. 846, 63 (1992)");
}

}  // namespace Reliability_Factors

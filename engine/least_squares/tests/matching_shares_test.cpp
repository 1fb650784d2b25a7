// The intensities of overlapping peaks fitted together, against the least-squares solutions of
// two peaks worked out in the test from their 2 x 2 normal equations (and, at a bound, from
// the one free intensity alone).
#include "engine/least_squares/Matching_Shares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace matching_shares_test {

namespace {

using Reliability_Factors::Fit_Intensities;
using Reliability_Factors::Intensity_Fit;

constexpr int Points = 41;

// A Gaussian peak of unit height at `at` (in points), 4 points wide at half height.
std::vector<double> Peak(double at) {
  std::vector<double> v(Points);
  for (int i = 0; i < Points; ++i) v[std::size_t(i)] = std::exp(-4.0 * std::log(2.0) * (i - at) * (i - at) / 16.0);
  return v;
}

double Dot(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& w) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += w[i] * a[i] * b[i];
  return s;
}

struct Case {
  std::string what;
  double at2;                  // the second peak's position (the first at 18)
  double true1, true2;         // the intensities the counts are made of
  double start1, start2;       // the intensities the pass calculated with
  double upper1;               // the first one's top
  // The expected end: 0 for the free least-squares pair, 1 the second at its floor (0), 2 the
  // first at its top.
  int bound;
};

// The fit's problem for two peaks with counts true1 p1 + true2 p2, weights 1 / (1 + i / 10).
Intensity_Fit Problem(const Case& c, const std::vector<double>& p1, const std::vector<double>& p2, std::vector<double>& w,
                      std::vector<double>& y) {
  Intensity_Fit fit;
  w.assign(Points, 0.0);
  y.assign(Points, 0.0);
  for (int i = 0; i < Points; ++i) {
    w[std::size_t(i)] = 1.0 / (1.0 + i / 10.0);
    y[std::size_t(i)] = c.true1 * p1[std::size_t(i)] + c.true2 * p2[std::size_t(i)];
  }
  fit.weight = w;
  fit.residual.resize(Points);
  for (int i = 0; i < Points; ++i)
    fit.residual[std::size_t(i)] = y[std::size_t(i)] - c.start1 * p1[std::size_t(i)] - c.start2 * p2[std::size_t(i)];
  const std::vector<double> yc = [&] {
    std::vector<double> v(Points);
    for (int i = 0; i < Points; ++i) v[std::size_t(i)] = c.start1 * p1[std::size_t(i)] + c.start2 * p2[std::size_t(i)];
    return v;
  }();
  for (int k = 0; k < 2; ++k) {
    const std::vector<double>& p = k == 0 ? p1 : p2;
    Intensity_Fit::Column col;
    for (int i = 0; i < Points; ++i) {
      col.points.push_back(i);
      col.values.push_back(float(p[std::size_t(i)]));
    }
    col.start = k == 0 ? c.start1 : c.start2;
    col.lower = 0.0;
    col.upper = k == 0 ? c.upper1 : 1e30;
    col.scale = Dot(p, yc, w) / col.start;  // the share's preconditioner
    fit.columns.push_back(col);
  }
  return fit;
}

TEST(MatchingShares, TwoOverlappingPeaksEndAtTheirLeastSquaresIntensities) {
  const std::vector<Case> cases = {
      {"apart", 30.0, 3.0, 5.0, 1.0, 1.0, 1e30, 0},
      {"overlapping by half a width", 20.0, 3.0, 5.0, 1.0, 1.0, 1e30, 0},
      {"nearly coinciding", 18.5, 3.0, 5.0, 4.0, 4.0, 1e30, 0},
      {"from far above", 21.0, 3.0, 5.0, 40.0, 0.1, 1e30, 0},
      {"the second wanting less than nothing", 21.0, 4.0, -1.0, 2.0, 2.0, 1e30, 1},
      {"the first held at its top", 21.0, 3.0, 5.0, 1.0, 1.0, 2.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> p1 = Peak(18.0), p2 = Peak(c.at2);
    std::vector<double> w, y;
    const Intensity_Fit fit = Problem(c, p1, p2, w, y);
    const auto got = Fit_Intensities(fit);
    ASSERT_EQ(got.intensities.size(), 2u);
    const double h11 = Dot(p1, p1, w), h12 = Dot(p1, p2, w), h22 = Dot(p2, p2, w);
    const double b1 = Dot(p1, y, w), b2 = Dot(p2, y, w);
    double e1 = 0, e2 = 0;
    if (c.bound == 0) {
      const double det = h11 * h22 - h12 * h12;
      e1 = (b1 * h22 - b2 * h12) / det;
      e2 = (h11 * b2 - h12 * b1) / det;
    } else if (c.bound == 1) {
      e1 = b1 / h11;
      e2 = 0.0;
    } else {
      e1 = c.upper1;
      e2 = (b2 - h12 * e1) / h22;
    }
    EXPECT_NEAR(got.intensities[0], e1, 1e-6 * std::max(1.0, std::abs(e1)));
    EXPECT_NEAR(got.intensities[1], e2, 1e-6 * std::max(1.0, std::abs(e2)));
    double left = 0;
    for (int i = 0; i < Points; ++i) {
      const double r = y[std::size_t(i)] - e1 * p1[std::size_t(i)] - e2 * p2[std::size_t(i)];
      left += w[std::size_t(i)] * r * r;
    }
    EXPECT_NEAR(got.sum, left, 1e-9 + 1e-6 * left);
  }
}

// Peaks that coincide cannot be told apart: their intensities keep the ratio they came with, as
// their shares keep it, whichever way their sum moves (and whether the sum falls to a floor and
// rises again, or not); a column given as two entries per point (a doublet's two lines on the
// same points) is the same column.
TEST(MatchingShares, CoincidingPeaksKeepTheirRatio) {
  struct Ratio_Case {
    std::string what;
    double total;  // the intensity the counts hold
    bool split_entries;
  };
  for (const Ratio_Case& c : {Ratio_Case{"rising", 8.0, false}, Ratio_Case{"falling", 2.0, false},
                              Ratio_Case{"two entries a point", 8.0, true}}) {
    SCOPED_TRACE(c.what);
    const std::vector<double> p = Peak(20.0);
    Intensity_Fit fit;
    fit.weight.assign(Points, 1.0);
    fit.residual.resize(Points);
    const double start1 = 1.0, start2 = 3.0;
    for (int i = 0; i < Points; ++i) fit.residual[std::size_t(i)] = (c.total - start1 - start2) * p[std::size_t(i)];
    for (const double start : {start1, start2}) {
      Intensity_Fit::Column col;
      for (int i = 0; i < Points; ++i) {
        const int copies = c.split_entries ? 2 : 1;
        for (int e = 0; e < copies; ++e) {
          col.points.push_back(i);
          col.values.push_back(float(p[std::size_t(i)] / copies));
        }
      }
      col.start = start;
      col.lower = 0.0;
      col.upper = 1e30;
      col.scale = (start1 + start2) * Dot(p, p, fit.weight) / start;
      fit.columns.push_back(col);
    }
    const auto got = Fit_Intensities(fit);
    EXPECT_NEAR(got.intensities[0] + got.intensities[1], c.total, 1e-6 * c.total);
    EXPECT_NEAR(got.intensities[1] / got.intensities[0], 3.0, 1e-6);
  }
}

// The pull back to the start (the proximal weight) keeps a direction the peaks leave flat: two
// peaks a hundredth of a point apart move together, their split left as it came, where without
// it the fit spends the counts' rounding on the split.
TEST(MatchingShares, ThePullToTheStartHoldsWhatThePeaksCannotTell) {
  const std::vector<double> p1 = Peak(20.0), p2 = Peak(20.01);
  Intensity_Fit fit;
  fit.weight.assign(Points, 1.0);
  fit.residual.resize(Points);
  // Counts of 3 and 5, calculated with 4 and 4: the flat direction, the difference of the two,
  // is all the counts ask for.
  for (int i = 0; i < Points; ++i) fit.residual[std::size_t(i)] = -1.0 * p1[std::size_t(i)] + 1.0 * p2[std::size_t(i)];
  for (const auto* p : {&p1, &p2}) {
    Intensity_Fit::Column col;
    for (int i = 0; i < Points; ++i) {
      col.points.push_back(i);
      col.values.push_back(float((*p)[std::size_t(i)]));
    }
    col.start = 4.0;
    col.lower = 0.0;
    col.upper = 1e30;
    col.scale = 2.0 * Dot(*p, *p, fit.weight);
    fit.columns.push_back(col);
  }
  fit.proximal = 1e-4;
  const auto held = Fit_Intensities(fit);
  EXPECT_NEAR(held.intensities[0], 4.0, 0.05);
  EXPECT_NEAR(held.intensities[1], 4.0, 0.05);
}

}  // namespace

}  // namespace matching_shares_test

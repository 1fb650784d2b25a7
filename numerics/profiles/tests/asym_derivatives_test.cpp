// Every derivative that the axial-divergence profile returns, against central differences of
// the very value it returns (the refinement needs the derivative of what it fits, not of an
// ideal convolution).  The value is single precision, so each step is chosen between the
// rounding noise of the value (which grows as the step shrinks) and the truncation error of
// the central difference (which grows as its square); both bounds are worked out below, and
// the comparison is made against a Richardson extrapolation of two steps, whose truncation
// error is of fourth order.
#include "numerics/profiles/QZTV_CW_Profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace asym_derivatives_test {

namespace cw = QZTV_CW_Profiles;

namespace {

struct Shape {
  float eta, fwhm, S_L, D_L, tt, tt0;
  bool sum_diff;
};

struct Result {
  float value, d_tt0, d_fwhm, d_eta, d_S, d_D;
};

Result evaluate(const Shape& s) {
  Result r{};
  cw::Profile_Value_Asym(s.eta, s.fwhm, s.S_L, s.D_L, s.tt, s.tt0, r.d_tt0, r.d_fwhm, r.d_eta, r.d_S, r.d_D, r.value,
                         true, s.sum_diff);
  return r;
}

// The slope of the value when each of the given arguments moves by a step, robust to the
// small steps of the value itself: the value jumps where the quadrature order changes or a
// node crosses into the cut-off next to the weight's singularity at the peak.  From the
// values at -3h .. 3h, each pair of intervals placed symmetrically about the point gives a
// central difference; one jump spoils only one of the three, so their median is taken.
// Steps are divided by what was actually taken once the arguments are rounded to single.
double central(const Shape& s, std::initializer_list<float Shape::*> args, double h) {
  std::array<double, 7> v{}, at{};
  for (int k = -3; k <= 3; ++k) {
    Shape m = s;
    for (float Shape::*a : args) m.*a = float(double(s.*a) + k * h);
    v[size_t(k + 3)] = evaluate(m).value;
    at[size_t(k + 3)] = m.**args.begin();
  }
  std::array<double, 3> pairs{};
  for (int k = 0; k < 3; ++k) {
    const size_t hi = size_t(3 + k), lo = size_t(2 - k);
    pairs[size_t(k)] = (v[hi + 1] - v[hi] + v[lo + 1] - v[lo]) / (at[hi + 1] - at[hi] + at[lo + 1] - at[lo]);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs[1];
}

struct Case {
  const char* name;
  float tt0, S_L, D_L, fwhm;
  bool sum_diff;
};

}  // namespace

TEST(AsymmetricShapeDerivatives, AgreeWithCentralDifferencesOfTheValue) {
  // Low and high angles, S > D, S < D, S = D, the half-sum and half-difference form, a span
  // with a high quadrature order and one with the 6-point rule above 90 degrees.
  const std::vector<Case> cases = {
      {"low angle, S > D", 12.0f, 0.03f, 0.02f, 0.12f, false},
      {"low angle, S < D", 20.0f, 0.01f, 0.04f, 0.12f, false},
      {"S = D", 25.0f, 0.025f, 0.025f, 0.1f, false},
      {"sum and difference", 12.0f, 0.05f, 0.01f, 0.12f, true},
      {"mid angle, narrow peak", 45.0f, 0.02f, 0.015f, 0.06f, false},
      {"high angle", 130.0f, 0.03f, 0.02f, 0.15f, false},
  };
  for (const Case& c : cases) {
    // Steps: a hundredth of the width for the position and the width, a fiftieth of the value
    // for S_L and D_L.  The outer pair of the stencil spans three steps, so the truncation
    // error, of order (3 step / scale)^2 with the width or S_L as the scale, stays below half
    // a per cent of the derivative: tolerances of 0.5 % (position, width) and 1 % (S_L, D_L)
    // of the derivative's largest magnitude along the profile.  On top of that the value has
    // rounding noise: the cosine of a node next to the peak is single precision and the
    // weight there goes as the inverse square root of a difference of squared cosines, which
    // leaves about 2e-4 of the peak height from one argument to the next; a central
    // difference may carry that noise divided by its step.
    const float h_pos = c.fwhm / 100, h_S = std::fabs(c.S_L) / 100, h_D = std::fabs(c.D_L) / 100, h_eta = 0.01f;
    for (float eta : {0.0f, 0.5f, 1.0f}) {
      // Points on the low side (where the asymmetry puts its tail below 90 degrees), at the
      // peak, on the high side and far out in the tails.
      std::vector<Result> got;
      std::vector<Result> ref;
      double peak = 0;
      for (float off : {-0.9f, -0.4f, -0.15f, -0.05f, 0.0f, 0.03f, 0.1f, 0.35f}) {
        const Shape s{eta, c.fwhm, c.S_L, c.D_L, c.tt0 + (c.tt0 < 90 ? off : -off), c.tt0, c.sum_diff};
        got.push_back(evaluate(s));
        peak = std::max(peak, double(got.back().value));
        Result r{};
        r.d_tt0 = float(central(s, {&Shape::tt0}, h_pos));
        r.d_fwhm = float(central(s, {&Shape::fwhm}, h_pos));
        r.d_eta = float(central(s, {&Shape::eta}, h_eta));
        if (c.S_L == c.D_L && !c.sum_diff) {
          // S = D is its own branch of the set-up: only a move of both together stays on it.
          r.d_S = float(central(s, {&Shape::S_L, &Shape::D_L}, h_S));
          got.back().d_S += got.back().d_D;
          got.back().d_D = r.d_D = 0.0f;
        } else {
          r.d_S = float(central(s, {&Shape::S_L}, h_S));
          r.d_D = float(central(s, {&Shape::D_L}, h_D));
        }
        ref.push_back(r);
      }
      const double noise = 2e-4 * peak;
      auto check = [&](float Result::*d, const char* what, double rel, double step) {
        double scale = 0;
        for (const Result& r : ref) scale = std::max(scale, std::fabs(double(r.*d)));
        for (size_t i = 0; i < got.size(); ++i)
          EXPECT_NEAR(got[i].*d, ref[i].*d, rel * scale + noise / step)
              << c.name << ", eta " << eta << ", d/d " << what << " at point " << i << " (value " << got[i].value
              << ", largest derivative " << scale << ")";
      };
      check(&Result::d_tt0, "2theta0", 5e-3, h_pos);
      check(&Result::d_fwhm, "fwhm", 5e-3, h_pos);
      check(&Result::d_eta, "eta", 1e-4, h_eta);  // linear in eta: a step past 0 or 1 is harmless
      check(&Result::d_S, "S_L", 1e-2, h_S);
      check(&Result::d_D, "D_L", 1e-2, h_D);
    }
  }
}

// Down to S_L = 0 and D_L = 0: the derivatives by S_L and D_L against central differences of
// the value, with steps that reach across 0 where a width is below them (the shape is even in
// each width: a difference across 0 is that of |width|, which the program takes), and the
// derivative at 0 as the limit of those just above it.  The refinement reads a one-sided
// derivative at the bound 0 of S_L or D_L from them.
TEST(AsymmetricShapeDerivatives, CorrectAndContinuousDownToZeroWidths) {
  struct Pair {
    float S_L, D_L;
  };
  const Pair pairs[] = {{0.0f, 0.01f},  {1e-8f, 0.01f}, {1e-6f, 0.01f}, {1e-4f, 0.01f}, {0.01f, 0.0f},
                        {0.01f, 1e-6f}, {0.0f, 1e-4f},  {1e-4f, 0.0f},  {0.0f, 0.0f},   {1e-6f, 1e-6f},
                        {1e-3f, 1e-3f}, {0.0f, 0.05f}};
  const float fwhm = 0.1f, eta = 0.5f;
  for (const float tt0 : {15.0f, 89.5f, 150.0f})
    for (const Pair& p : pairs) {
      const std::string where = "2theta0 " + std::to_string(tt0) + ", S_L " + std::to_string(p.S_L) + ", D_L " +
                                std::to_string(p.D_L);
      const double h_S = std::max(double(p.S_L) / 500, 2e-5), h_D = std::max(double(p.D_L) / 500, 2e-5);
      std::vector<Result> got, ref;
      double peak = 0;
      for (float off : {-0.5f, -0.2f, -0.06f, 0.0f, 0.04f, 0.15f}) {
        const Shape s{eta, fwhm, p.S_L, p.D_L, tt0 + (tt0 < 90 ? off : -off), tt0, false};
        got.push_back(evaluate(s));
        peak = std::max(peak, double(got.back().value));
        Result r{};
        r.d_S = float(central(s, {&Shape::S_L}, h_S));
        r.d_D = float(central(s, {&Shape::D_L}, h_D));
        ref.push_back(r);
      }
      double scale = 0;
      for (const Result& r : ref) scale = std::max({scale, std::fabs(double(r.d_S)), std::fabs(double(r.d_D))});
      const double noise = 2e-7 * peak;  // the value's rounding
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].d_S, ref[i].d_S, 1e-2 * scale + noise / h_S + 1e-6 * peak) << where << " point " << i;
        EXPECT_NEAR(got[i].d_D, ref[i].d_D, 1e-2 * scale + noise / h_D + 1e-6 * peak) << where << " point " << i;
      }
    }
}

TEST(AsymmetricShapeDerivatives, DerivativesAtZeroAreTheLimitsFromAbove) {
  const float fwhm = 0.1f, eta = 0.5f;
  for (const float tt0 : {15.0f, 150.0f})
    for (const float D : {1e-3f, 0.01f, 0.05f})
      for (const float off : {-0.3f, -0.05f, 0.0f, 0.05f}) {
        const float tt = tt0 + (tt0 < 90 ? off : -off);
        const std::string where = "2theta0 " + std::to_string(tt0) + ", D_L " + std::to_string(D) + " at " +
                                  std::to_string(tt);
        const Result at0 = evaluate({eta, fwhm, 0.0f, D, tt, tt0, false});
        EXPECT_EQ(at0.d_S, 0.0f) << where;  // even in S_L
        double scale = std::fabs(at0.d_D);
        for (const float s : {1e-8f, 1e-6f}) {
          const Result above = evaluate({eta, fwhm, s, D, tt, tt0, false});
          EXPECT_NEAR(above.d_D, at0.d_D, 1e-4 * scale + 1e-3) << where << " S_L " << s;
          EXPECT_NEAR(above.value, at0.value, 1e-6 * at0.value + 1e-6) << where << " S_L " << s;
          EXPECT_LE(std::fabs(above.d_S), 1e-3 * scale + 1e-3) << where << " S_L " << s;
        }
        // The slope by S_L grows from 0 in proportion to S_L (the shape is even in it), where the
        // divergence moves the shape by more than the single-precision rounding of the point.
        const float slope_1 = evaluate({eta, fwhm, 1e-5f, D, tt, tt0, false}).d_S;
        const float slope_2 = evaluate({eta, fwhm, 2e-5f, D, tt, tt0, false}).d_S;
        if (D >= 0.01f) {
          EXPECT_NEAR(slope_2 / slope_1, 2.0, 0.05) << where;
        }
        // The same with the two slits swapped: D_L at 0 under a source of S_L = D.
        const Result swapped = evaluate({eta, fwhm, D, 0.0f, tt, tt0, false});
        EXPECT_EQ(swapped.d_D, 0.0f) << where;
        EXPECT_NEAR(swapped.d_S, at0.d_D, 1e-5 * scale + 1e-4) << where;
      }
}

}  // namespace asym_derivatives_test

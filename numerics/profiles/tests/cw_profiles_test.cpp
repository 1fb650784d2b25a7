// Constant-wavelength shapes against analytic values: unit area by numerical integration,
// the Gaussian and Lorentzian as limits of the pseudo-Voigt, derivatives against central
// differences, the Gauss-Legendre tables against the rules' exactness, and the set-up cache
// of the asymmetric shape giving bit for bit what a fresh set-up gives.
#include "numerics/profiles/QZTV_CW_Profiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace cw_profiles_test {

namespace cw = QZTV_CW_Profiles;

namespace {

struct Asym_Result {
  float value, d_tt0, d_fwhm, d_eta, d_S, d_D;
};

Asym_Result asym(float eta, float fwhm, float S_L, float D_L, float tt, float tt0, bool use_asym = true,
                 bool sum_diff = false) {
  Asym_Result r{};
  cw::Profile_Value_Asym(eta, fwhm, S_L, D_L, tt, tt0, r.d_tt0, r.d_fwhm, r.d_eta, r.d_S, r.d_D, r.value, use_asym,
                         sum_diff);
  return r;
}

bool same_bits(const Asym_Result& a, const Asym_Result& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Forgets the kept set-ups, so that the next asymmetric call builds a fresh one.
void forget_set_up() { cw::Forget_Set_Ups(); }

// Simpson's rule in double of f over [a, b] with n (even) intervals.
double simpson(const std::function<double(double)>& f, double a, double b, int n) {
  const double h = (b - a) / n;
  double s = f(a) + f(b);
  for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * f(a + i * h);
  return s * h / 3.0;
}

// The pseudo-Voigt of mixing eta and width h at tt, convolved over 2phi from two_phi_min to tt0
// with the weight w(2phi, g, |cos 2phi|), g = |c0| / sqrt(cos^2 2phi - c0^2): Simpson's rule in
// t = sqrt(tt0 - 2phi) (which takes up the weight's inverse-square-root singularity at the
// peak), divided by the integral of the weight.
template <class Weight>
double weighted_convolution(double eta, double h, double tt, double tt0, double two_phi_min, Weight weight) {
  const double rad = M_PI / 180.0;
  const double c0 = std::cos(tt0 * rad);
  auto pv = [&](double d) {
    const double g = 2 * std::sqrt(std::log(2.0) / M_PI) / h * std::exp(-4 * std::log(2.0) * d * d / (h * h));
    const double l = 2 / M_PI * h / (4 * d * d + h * h);
    return (1 - eta) * g + eta * l;
  };
  const int n = 20000;
  const double top = std::sqrt(tt0 - two_phi_min), step = top / n;
  double sw = 0, sp = 0;
  for (int i = 0; i <= n; ++i) {
    const double t = i * step, two_phi = tt0 - t * t;
    const double c = std::cos(two_phi * rad);
    const double g = c * c > c0 * c0 ? std::fabs(c0) / std::sqrt(c * c - c0 * c0) : 0.0;
    const double k = (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2)) * weight(two_phi, g, std::fabs(c)) * 2 * t;
    sw += k;
    sp += k * pv(tt - two_phi);
  }
  return sp / sw;
}

// The pseudo-Voigt convoluted with the axial-divergence weight of S and D, in double
// precision (peaks below 90 degrees).
double exact_convolution(double eta, double h, double S, double D, double tt, double tt0) {
  const double rad = M_PI / 180.0;
  const double c0 = std::cos(tt0 * rad), u = S + D;
  const double two_phi_min = std::acos(std::sqrt(u * u + 1) * c0) / rad;
  const double two_phi_infl = std::acos(std::sqrt((S - D) * (S - D) + 1) * c0) / rad;
  return weighted_convolution(eta, h, tt, tt0, two_phi_min, [&](double two_phi, double g, double ac) {
    return two_phi <= two_phi_infl ? (g * u - 1) / ac : 2 * std::min(S, D) * g / ac;
  });
}

}  // namespace

TEST(GaussLegendre, TablesHoldTheRules) {
  cw::Init_Prof_Tables();
  ASSERT_TRUE(cw::Prof_Tables_Ready);
  EXPECT_EQ(cw::GL_Nodes[0], 0.0f);
  EXPECT_EQ(cw::GL_Weights[0], 0.0f);
  const float nodes6[] = {0.2386192f, 0.6612094f, 0.9324695f};
  const float weights6[] = {0.4679139f, 0.3607616f, 0.1713245f};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(cw::GL_Nodes[size_t(j + 1)], nodes6[j], 1e-7f);
    EXPECT_NEAR(cw::GL_Weights[size_t(j + 1)], weights6[j], 1e-7f);
  }
  // The largest node of the 1000-point rule, 1 - 2.8887e-6 (within a unit of the last place).
  EXPECT_NEAR(cw::GL_Nodes[1883], 0.99999708f, 1.2e-7f);
  for (size_t k = 0; k < cw::GL_Orders.size(); ++k) {
    const int n = cw::GL_Orders[k];
    ASSERT_EQ(k + 1 < cw::GL_Orders.size() ? cw::GL_Offsets[k + 1] : 1883, cw::GL_Offsets[k] + n / 2);
    // Exact for x^(2n-2), the highest even power an n-point rule integrates; and for 1.
    double highest = 0.0, one = 0.0;
    for (int j = cw::GL_Offsets[k] + 1; j <= cw::GL_Offsets[k] + n / 2; ++j) {
      const double x = cw::GL_Nodes[size_t(j)], w = cw::GL_Weights[size_t(j)];
      if (j > cw::GL_Offsets[k] + 1) {
        EXPECT_GT(x, cw::GL_Nodes[size_t(j - 1)]);
      }
      highest += 2.0 * w * std::pow(x, 2 * n - 2);
      one += 2.0 * w;
    }
    const double exact = 2.0 / (2 * n - 1);
    EXPECT_NEAR(highest / exact, 1.0, 2e-7 * n) << n;  // nodes rounded to single precision
    EXPECT_NEAR(one, 2.0, 2e-6) << n;
  }
}

TEST(SymmetricShapes, UnitAreaAndTheTwoLimitsOfThePseudoVoigt) {
  const float x0 = 30.0f, h = 0.2f;
  float d1, d2, d3, v, g, l;
  for (float x : {29.5f, 29.9f, 30.0f, 30.07f, 30.6f}) {
    cw::Gaussian_Value_Deriv(x, x0, h, d1, d2, g);
    cw::Lorentzian_Value_Deriv(x, x0, h, d1, d2, l);
    const double dx = double(x) - x0;
    EXPECT_NEAR(g, 2 * std::sqrt(std::log(2.0) / M_PI) / h * std::exp(-4 * std::log(2.0) * dx * dx / (h * h)), 3e-6);
    EXPECT_NEAR(l, 2 / (M_PI * h) / (1 + 4 * dx * dx / (h * h)), 3e-6);
    cw::PV_Value_Deriv(x, x0, 0.0f, h, d1, d2, d3, v);
    EXPECT_EQ(v, g);
    cw::PV_Value_Deriv(x, x0, 1.0f, h, d1, d2, d3, v);
    EXPECT_EQ(v, l);
    EXPECT_FLOAT_EQ(d3, l - g);
  }
  // Beyond 6 FWHM the Gaussian is cut to 0.
  cw::Gaussian_Value_Deriv(x0 + 6.01f * h, x0, h, d1, d2, g);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(d1, 0.0f);
  const double r = 200 * h;
  const double lorentz_inside = 2.0 / M_PI * std::atan(2.0 * r / h);
  for (float eta : {0.0f, 0.4f, 1.0f}) {
    auto pv = [&](double x) {
      float a, b, c, p;
      cw::PV_Value_Deriv(float(x), x0, eta, h, a, b, c, p);
      return double(p);
    };
    EXPECT_NEAR(simpson(pv, x0 - r, x0 + r, 400000), (1 - eta) + eta * lorentz_inside, 2e-5) << eta;
  }
}

TEST(SymmetricShapes, DerivativesAgainstCentralDifferences) {
  const float x0 = 45.0f, h = 0.3f, eta = 0.4f;
  for (float x : {44.3f, 44.85f, 45.0f, 45.1f, 46.0f}) {
    float dx0, dh, de, v;
    cw::PV_Value_Deriv(x, x0, eta, h, dx0, dh, de, v);
    auto at = [&](float xx0, float hh, float ee) {
      float a, b, c, p;
      cw::PV_Value_Deriv(x, xx0, ee, hh, a, b, c, p);
      return double(p);
    };
    const float e = 1e-3f;
    EXPECT_NEAR(dx0, (at(x0 + e, h, eta) - at(x0 - e, h, eta)) / (2 * e), 2e-3 * (1 + std::fabs(dx0))) << x;
    EXPECT_NEAR(dh, (at(x0, h + e, eta) - at(x0, h - e, eta)) / (2 * e), 2e-3 * (1 + std::fabs(dh))) << x;
    EXPECT_NEAR(de, (at(x0, h, eta + e) - at(x0, h, eta - e)) / (2 * e), 1e-3) << x;
  }
}

TEST(AsymmetricShape, SymmetricWithoutAsymmetry) {
  float dx0, dh, de, v;
  for (auto [tt, tt0] : {std::tuple{20.1f, 20.0f}, {89.7f, 89.65f}, {4000.0f, 4001.0f}}) {
    const Asym_Result r = asym(0.3f, 0.15f, 0.02f, 0.03f, tt, tt0, false);
    cw::PV_Value_Deriv(tt, tt0, 0.3f, 0.15f, dx0, dh, de, v);
    EXPECT_EQ(r.value, v);
    EXPECT_EQ(r.d_tt0, dx0);
    EXPECT_EQ(r.d_fwhm, dh);
    EXPECT_EQ(r.d_eta, de);
    EXPECT_EQ(r.d_S, 0.0f);
    EXPECT_EQ(r.d_D, 0.0f);
  }
}

TEST(AsymmetricShape, UnitAreaForEveryKindOfSetUp) {
  // S > D, S < D, S = D, D_L = 0 (a detector of no width), and a peak above 90 degrees.
  struct Case {
    float tt0, S_L, D_L;
  };
  for (const Case& c : {Case{10.0f, 0.03f, 0.02f}, Case{15.0f, 0.01f, 0.04f}, Case{25.0f, 0.025f, 0.025f},
                        Case{8.0f, 0.05f, 0.0f}, Case{150.0f, 0.03f, 0.02f}}) {
    const float h = 0.1f;
    auto f = [&](double tt) { return double(asym(0.0f, h, c.S_L, c.D_L, float(tt), c.tt0).value); };
    const double area = simpson(f, c.tt0 - 1.5, c.tt0 + 1.5, 6000);  // the span is below 1 degree
    EXPECT_NEAR(area, 1.0, 2e-4) << c.tt0 << " " << c.S_L << " " << c.D_L;
  }
  // The asymmetry moves intensity to the low-angle side of a low-angle peak.
  const float tt0 = 10.0f;
  auto lower = [&](double tt) { return double(asym(0.0f, 0.1f, 0.03f, 0.02f, float(tt), tt0).value); };
  EXPECT_GT(simpson(lower, tt0 - 1.5, tt0, 3000), 0.6);
}

TEST(AsymmetricShape, PositionWidthAndEtaDerivativesAgainstCentralDifferences) {
  struct Case {
    float tt0, S_L, D_L;
    bool sum_diff;
  };
  for (const Case& c : {Case{12.0f, 0.03f, 0.02f, false}, Case{20.0f, 0.01f, 0.04f, false},
                        Case{12.0f, 0.05f, 0.01f, true}, Case{130.0f, 0.03f, 0.02f, false}}) {
    const float h = 0.12f, eta = 0.3f;
    for (float off : {-0.5f, -0.15f, -0.03f, 0.0f, 0.05f, 0.2f}) {
      const float tt = c.tt0 + (c.tt0 < 90 ? off : -off);
      const Asym_Result r = asym(eta, h, c.S_L, c.D_L, tt, c.tt0, true, c.sum_diff);
      auto v = [&](float e, float hh, float t0) { return double(asym(e, hh, c.S_L, c.D_L, tt, t0, true, c.sum_diff).value); };
      const float e = 2e-3f, eh = 1e-3f;
      const double scale = 1.0 + std::fabs(r.value);
      const std::string where = std::to_string(c.tt0) + " at " + std::to_string(tt);
      EXPECT_NEAR(r.d_eta, (v(eta + e, h, c.tt0) - v(eta - e, h, c.tt0)) / (2 * e), 2e-3 * scale) << where;
      EXPECT_NEAR(r.d_fwhm, (v(eta, h + eh, c.tt0) - v(eta, h - eh, c.tt0)) / (2 * eh),
                  2e-2 * (scale + std::fabs(r.d_fwhm))) << where;
      // The position derivative carries the weight's change with the position as well (see
      // asym_derivatives_test.cpp for the close comparison).
      EXPECT_NEAR(r.d_tt0, (v(eta, h, c.tt0 + eh) - v(eta, h, c.tt0 - eh)) / (2 * eh),
                  5e-2 * (scale + std::fabs(r.d_tt0))) << where;
    }
  }
}

TEST(AsymmetricShape, AsymmetryDerivativesFollowTheExactConvolution) {
  // The derivatives by S and D against those of the convolution in 2phi with the weight of
  // the width's own formula (integrated to high accuracy, its inverse-square-root singularity
  // at the peak removed by 2phi = 2theta0 - t^2), to a hundredth of their largest magnitude.
  struct Case {
    float tt0, S, D, h;
  };
  for (const Case& c : {Case{12.0f, 0.03f, 0.02f, 0.12f}, Case{20.0f, 0.01f, 0.04f, 0.12f}}) {
    std::vector<double> got_S, got_D, ref_S, ref_D;
    for (float off : {-0.6f, -0.3f, -0.15f, -0.05f, 0.0f, 0.05f, 0.15f, 0.4f}) {
      const float tt = c.tt0 + off;
      const Asym_Result r = asym(0.3f, c.h, c.S, c.D, tt, c.tt0);
      got_S.push_back(r.d_S);
      got_D.push_back(r.d_D);
      const double e = 1e-5;
      ref_S.push_back((exact_convolution(0.3, c.h, c.S + e, c.D, tt, c.tt0) -
                       exact_convolution(0.3, c.h, c.S - e, c.D, tt, c.tt0)) / (2 * e));
      ref_D.push_back((exact_convolution(0.3, c.h, c.S, c.D + e, tt, c.tt0) -
                       exact_convolution(0.3, c.h, c.S, c.D - e, tt, c.tt0)) / (2 * e));
    }
    double max_S = 0, max_D = 0;
    for (size_t i = 0; i < ref_S.size(); ++i) {
      max_S = std::max(max_S, std::fabs(ref_S[i]));
      max_D = std::max(max_D, std::fabs(ref_D[i]));
    }
    for (size_t i = 0; i < ref_S.size(); ++i) {
      EXPECT_NEAR(got_S[i], ref_S[i], 0.01 * max_S) << c.tt0 << " point " << i;
      EXPECT_NEAR(got_D[i], ref_D[i], 0.01 * max_D) << c.tt0 << " point " << i;
    }
  }
  // With the half-sum and half-difference the derivatives are those of S and D combined.
  const Asym_Result plain = asym(0.3f, 0.12f, 0.03f, 0.02f, 11.9f, 12.0f);
  const Asym_Result sum_diff = asym(0.3f, 0.12f, 0.05f, -0.01f, 11.9f, 12.0f, true, true);
  EXPECT_FLOAT_EQ(sum_diff.value, plain.value);
  EXPECT_NEAR(sum_diff.d_S, (plain.d_S + plain.d_D) / 2, 1e-5 * std::fabs(plain.d_S));
  EXPECT_NEAR(sum_diff.d_D, (plain.d_D - plain.d_S) / 2, 1e-5 * std::fabs(plain.d_S));
}

TEST(AsymmetricShape, ReusedSetUpGivesWhatAFreshOneGives) {
  const float tt0 = 14.0f;
  forget_set_up();
  const Asym_Result first = asym(0.4f, 0.1f, 0.03f, 0.02f, 13.9f, tt0);
  const Asym_Result reused = asym(0.4f, 0.1f, 0.03f, 0.02f, 14.05f, tt0);
  forget_set_up();
  const Asym_Result fresh = asym(0.4f, 0.1f, 0.03f, 0.02f, 14.05f, tt0);
  EXPECT_TRUE(same_bits(reused, fresh));
  EXPECT_FALSE(same_bits(first, fresh));
  // The conversion to half-sum and half-difference belongs to the kept set-up: the same raw
  // values with the other flag are a different peak shape.
  const Asym_Result as_sum_diff = asym(0.4f, 0.1f, 0.05f, 0.01f, 14.05f, tt0, true, true);
  forget_set_up();
  const Asym_Result fresh_sum_diff = asym(0.4f, 0.1f, 0.05f, 0.01f, 14.05f, tt0, true, true);
  EXPECT_TRUE(same_bits(as_sum_diff, fresh_sum_diff));
  asym(0.4f, 0.1f, 0.05f, 0.01f, 14.05f, tt0, true, false);
  const Asym_Result back = asym(0.4f, 0.1f, 0.05f, 0.01f, 14.05f, tt0, true, true);
  EXPECT_TRUE(same_bits(back, fresh_sum_diff));
  // The short form reads the same set-up and gives the same values.
  std::vector<float> xs{13.5f, 13.9f, 14.0f, 14.05f, 14.4f}, ys(xs.size());
  cw::Profile_Value_Asym_Short(xs, ys, tt0, 0.4f, 0.1f, 0.03f, 0.02f);
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(ys[i], asym(0.4f, 0.1f, 0.03f, 0.02f, xs[i], tt0).value);
}

// A pass sums every peak that reaches a point, point after point, so the set-ups of many
// peaks are kept at once: every value of such a sweep is the one a fresh set-up gives, for a
// few peaks, for more peaks than would fit one slot each, for peaks that differ in one
// argument by a unit in the last place, and for peaks of thousands of nodes each (wide slits
// at low angle), whose sweep runs through the table's budget of nodes more than once.
TEST(AsymmetricShape, ManyPeaksSweptPointByPointGiveWhatFreshSetUpsGive) {
  struct Case {
    const char* name;
    int peaks;
    float first_tt0, spacing, fwhm, S, D;
    bool last_place;  // successive peaks one unit in the last place apart in 2theta0
  };
  const Case cases[] = {
      {"three overlapping peaks", 3, 30.0f, 0.05f, 0.1f, 0.02f, 0.015f, false},
      {"more peaks than slots", 1500, 20.0f, 0.002f, 0.08f, 0.01f, 0.01f, false},
      {"peaks a last place apart", 12, 40.0f, 0.0f, 0.1f, 0.02f, 0.03f, true},
      {"peaks of thousands of nodes", 60, 3.0f, 0.01f, 0.005f, 0.05f, 0.05f, false},
  };
  for (const Case& c : cases) {
    std::vector<float> tt0s;
    float tt0 = c.first_tt0;
    for (int k = 0; k < c.peaks; ++k) {
      tt0s.push_back(tt0);
      tt0 = c.last_place ? std::nextafter(tt0, 90.0f) : tt0 + c.spacing;
    }
    const float lo = tt0s.front() - 0.3f, hi = tt0s.back() + 0.3f;
    const int points = c.peaks > 100 ? 3 : 7;
    std::vector<Asym_Result> swept, fresh;
    forget_set_up();
    for (int i = 0; i < points; ++i)
      for (const float t : tt0s) swept.push_back(asym(0.4f, c.fwhm, c.S, c.D, lo + (hi - lo) * float(i) / float(points - 1), t));
    for (int i = 0; i < points; ++i)
      for (const float t : tt0s) {
        forget_set_up();
        fresh.push_back(asym(0.4f, c.fwhm, c.S, c.D, lo + (hi - lo) * float(i) / float(points - 1), t));
      }
    ASSERT_EQ(swept.size(), fresh.size()) << c.name;
    int differ = 0;
    for (std::size_t j = 0; j < swept.size(); ++j) differ += !same_bits(swept[j], fresh[j]);
    EXPECT_EQ(differ, 0) << c.name;
    // The sweep must have met peaks that differ from one another.
    EXPECT_FALSE(same_bits(swept.front(), swept[1])) << c.name;
  }
}

// The pattern's peaks are worked out over the threads, each thread keeping the set-up of the
// last peak it took: a value must not depend on that peak.  Peaks (and asymmetry values) a
// few units in the last place apart, as overlapping reflections and a cycle's small shifts
// give them, each get the set-up of their own arguments.
TEST(AsymmetricShape, AValueDoesNotDependOnThePeakWorkedOutBeforeIt) {
  const float tt0 = 10.0f, S = 0.0132f, D = 0.0132f;
  const float near_tt0[] = {std::nextafter(tt0, 0.0f), std::nextafter(std::nextafter(tt0, 20.0f), 20.0f),
                            tt0 + 9.0e-7f};
  const float near_s[] = {std::nextafter(S, 1.0f), S - 8.0e-7f};
  forget_set_up();
  const Asym_Result fresh = asym(0.4f, 0.05f, S, D, 10.02f, tt0);
  for (const float before : near_tt0) {
    ASSERT_NE(before, tt0);
    forget_set_up();
    asym(0.4f, 0.05f, S, D, 10.02f, before);
    EXPECT_TRUE(same_bits(asym(0.4f, 0.05f, S, D, 10.02f, tt0), fresh)) << before;
  }
  for (const float before : near_s) {
    forget_set_up();
    asym(0.4f, 0.05f, before, D, 10.02f, tt0);
    EXPECT_TRUE(same_bits(asym(0.4f, 0.05f, S, D, 10.02f, tt0), fresh)) << before;
    forget_set_up();
    asym(0.4f, 0.05f, S, before, 10.02f, tt0);
    EXPECT_TRUE(same_bits(asym(0.4f, 0.05f, S, D, 10.02f, tt0), fresh)) << before;
  }
}

TEST(AsymmetricShape, DegenerateSetUpsStayFinite) {
  float dx0, dh, de, v;
  // No asymmetry yet (S_L = D_L = 0): the plain pseudo-Voigt and zero asymmetry derivatives.
  for (bool sum_diff : {false, true}) {
    const Asym_Result r = asym(0.3f, 0.1f, 0.0f, 0.0f, 20.03f, 20.0f, true, sum_diff);
    cw::PV_Value_Deriv(20.03f, 20.0f, 0.3f, 0.1f, dx0, dh, de, v);
    EXPECT_EQ(r.value, v);
    EXPECT_EQ(r.d_tt0, dx0);
    EXPECT_EQ(r.d_S, 0.0f);
    EXPECT_EQ(r.d_D, 0.0f);
  }
  std::vector<float> xs{19.9f, 20.03f}, ys(2);
  cw::Profile_Value_Asym_Short(xs, ys, 20.0f, 0.3f, 0.1f, 2e-5f, -2e-5f);  // a negative width
  EXPECT_TRUE(std::isfinite(ys[0]) && std::isfinite(ys[1]));
  // Peaks at 0 and 180 degrees.
  for (float tt0 : {0.0f, 180.0f}) {
    const Asym_Result r = asym(0.3f, 0.1f, 0.02f, 0.03f, tt0 + 0.02f, tt0);
    for (float x : {r.value, r.d_tt0, r.d_fwhm, r.d_eta, r.d_S, r.d_D}) EXPECT_TRUE(std::isfinite(x)) << tt0;
    EXPECT_GT(r.value, 0.0f);
  }
  // Far from every shifted position only the Lorentzian remains.
  EXPECT_EQ(asym(0.0f, 0.05f, 0.02f, 0.03f, 25.0f, 20.0f).value, 0.0f);
  EXPECT_GT(asym(0.5f, 0.05f, 0.02f, 0.03f, 25.0f, 20.0f).value, 0.0f);
}

TEST(AsymmetricShape, IntegralHelpers) {
  for (float phi : {0.1f, 0.7f, 1.2f, 2.5f}) {
    const double s = std::sin(double(phi));
    EXPECT_NEAR(cw::Asym_Integral_Log(phi), std::atanh(s) / 2, 2e-6 * (1 + std::fabs(std::atanh(s))));
  }
  EXPECT_FLOAT_EQ(cw::Asym_Integral_Arcsin(0.5f, 0.5f), 1.5707964f);
  // They are antiderivatives, in the angle phi, of the two parts of the weight:
  // |c0| / (|cos phi| sqrt(cos^2 phi - c0^2)) and 1 / |cos phi| (times 1/2 for the second).
  for (double theta0 : {0.3, 0.7, 1.2}) {
    const double c0 = std::cos(theta0), a = 0.5 * theta0, b = 0.95 * theta0;
    const double weight = simpson([&](double p) { return std::fabs(c0) / (std::fabs(std::cos(p)) *
                                                           std::sqrt(std::cos(p) * std::cos(p) - c0 * c0)); },
                                  a, b, 20000);
    EXPECT_NEAR(cw::Asym_Integral_Arcsin(float(b), float(theta0)) - cw::Asym_Integral_Arcsin(float(a), float(theta0)),
                weight, 2e-5 * (1 + weight)) << theta0;
    const double inverse_cos = simpson([](double p) { return 1 / std::fabs(std::cos(p)); }, a, b, 2000);
    EXPECT_NEAR(2 * (cw::Asym_Integral_Log(float(b)) - cw::Asym_Integral_Log(float(a))), inverse_cos,
                2e-5 * (1 + inverse_cos)) << theta0;
  }
}

}  // namespace cw_profiles_test

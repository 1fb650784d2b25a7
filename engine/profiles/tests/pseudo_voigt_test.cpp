// TCH widths and the pseudo-Voigt against analytic values: the pure Gaussian and Lorentzian
// limits, derivatives of S^0.2 by central differences in double, normalisation by numerical
// integration, the Voigt widths of the integral-breadth method, and the Gaussian's tail cut
// against the full exponential.
#include "engine/profiles/pseudo_voigt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace pseudo_voigt_test {

namespace pp = Peak_Profiles;

namespace {

// The TCH width and eta in double, as the formulas define them.
double tch_h(double g, double l) {
  const double s = std::pow(g, 5) + 2.69269 * std::pow(g, 4) * l + 2.42843 * g * g * g * l * l +
                   4.47163 * g * g * l * l * l + 0.07842 * g * std::pow(l, 4) + std::pow(l, 5);
  return std::pow(s, 0.2);
}

double tch_eta(double g, double l) {
  const double q = l / tch_h(g, l);
  return 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
}

// Integral of PV_Value((d / H)^2) / H over [-r, r] by Simpson's rule in double.
double pv_integral(float eta, float h, double r) {
  const int n = 200000;
  const double step = 2.0 * r / n;
  double s = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double d = -r + i * step;
    const double x = (d / h) * (d / h);
    const double f = pp::PV_Value(eta, float(x)) / h;
    s += f * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
  }
  return s * step / 3.0;
}

}  // namespace

TEST(TCH, PureGaussianAndPureLorentzianLimits) {
  for (float w : {0.01f, 0.1f, 1.0f, 7.5f}) {
    float h, eta;
    pp::TCH_Width_Eta(w, 0.0f, h, eta);
    EXPECT_FLOAT_EQ(h, w);
    EXPECT_EQ(eta, 1.0e-6f);  // the floor, not 0
    pp::TCH_Width_Eta(0.0f, w, h, eta);
    EXPECT_FLOAT_EQ(h, w);
    EXPECT_NEAR(eta, 1.0f, 2e-6f);  // 1.36603 - 0.47719 + 0.11116
  }
}

TEST(TCH, WidthAndEtaAgainstDoublePrecisionFormula) {
  for (auto [g, l] : {std::pair{0.1f, 0.05f}, {0.2f, 0.2f}, {0.03f, 0.3f}, {2.0f, 0.7f}}) {
    float h, eta;
    pp::TCH_Width_Eta(g, l, h, eta);
    EXPECT_NEAR(h, tch_h(g, l), 2e-6 * h);
    EXPECT_NEAR(eta, tch_eta(g, l), 2e-6);
  }
}

TEST(TCH, DerivativesEqualCentralDifferencesOfTheFifthRoot) {
  for (auto [g, l] : {std::pair{0.1f, 0.05f}, {0.2f, 0.2f}, {0.03f, 0.3f}, {2.0f, 0.7f}, {0.5f, 0.0f}}) {
    float h, eta;
    pp::TCH_Width_Eta(g, l, h, eta);
    float dhg, dhl, deg, del;
    pp::TCH_Width_Derivatives(g, l, h, dhg, dhl, deg, del);
    const double e = 1e-6 * (g + l);
    const double dhg_ref = (tch_h(g + e, l) - tch_h(g - e, l)) / (2 * e);
    const double dhl_ref = (tch_h(g, l + e) - tch_h(g, l - e)) / (2 * e);
    const double deg_ref = (tch_eta(g + e, l) - tch_eta(g - e, l)) / (2 * e);
    const double del_ref = (tch_eta(g, l + e) - tch_eta(g, l - e)) / (2 * e);
    EXPECT_NEAR(dhg, dhg_ref, 1e-5) << g << " " << l;
    EXPECT_NEAR(dhl, dhl_ref, 1e-5) << g << " " << l;
    EXPECT_NEAR(deg, deg_ref, 1e-5 / (g + l)) << g << " " << l;
    EXPECT_NEAR(del, del_ref, 1e-5 / (g + l)) << g << " " << l;
  }
}

TEST(TCH, SelectWritesOnlyWhatTheModeAndOutputsAsk) {
  const float g = 0.2f, l = 0.1f;
  float h_ref, eta_ref;
  pp::TCH_Width_Eta(g, l, h_ref, eta_ref);
  float h = -1, q = -1, eta = -1;
  pp::TCH_Width_Eta_Select(0, g, l, h, q, &eta);
  EXPECT_EQ(h, h_ref);
  EXPECT_EQ(eta, eta_ref);
  EXPECT_FLOAT_EQ(q, l / h_ref);
  h = q = -1;
  pp::TCH_Width_Eta_Select(0, g, l, h, q);  // no eta: still H and q
  EXPECT_EQ(h, h_ref);
  EXPECT_FLOAT_EQ(q, l / h_ref);

  float dhg = -7, dhl = -7, dref_g, dref_l, unused1, unused2;
  pp::TCH_Width_Derivatives(g, l, h, dref_g, dref_l, unused1, unused2);
  pp::TCH_Width_Eta_Select(1, g, l, h, q, nullptr, &dhg);  // one of the two: nothing
  EXPECT_EQ(dhg, -7);
  pp::TCH_Width_Eta_Select(1, g, l, h, q, nullptr, &dhg, &dhl);
  EXPECT_EQ(dhg, dref_g);
  EXPECT_EQ(dhl, dref_l);

  float deq = -7;
  pp::TCH_Width_Eta_Select(2, g, l, h, q, nullptr, nullptr, nullptr, &deq);
  EXPECT_NEAR(deq, 1.36603 - 2 * 0.47719 * q + 3 * 0.11116 * q * q, 1e-6);
  float h2 = -3, q2 = -3, e2 = -3, a = -3, b = -3, c = -3;
  pp::TCH_Width_Eta_Select(3, g, l, h2, q2, &e2, &a, &b, &c);
  EXPECT_EQ(h2 + q2 + e2 + a + b + c, -18.0f);
}

TEST(PseudoVoigt, ValuesAtThePeakAndTheTwoLimits) {
  EXPECT_FLOAT_EQ(pp::PV_Value(0.3f, 0.0f), 0.7f * 0.93943727f + 0.3f * 0.63661975f);
  EXPECT_FLOAT_EQ(pp::PV_Derivative_Eta(0.0f), 0.63661975f - 0.93943727f);
  EXPECT_FLOAT_EQ(pp::PV_Value_Unnormalised(0.4f, 0.0f), 1.0f);
  for (float x : {0.0f, 0.1f, 0.25f, 1.0f, 4.0f}) {
    // eta 0: the Gaussian of unit FWHM and area, eta 1 the Lorentzian; half height at x = 1/4.
    const double gauss = 2.0 * std::sqrt(std::log(2.0) / M_PI) * std::exp(-4.0 * std::log(2.0) * x);
    const double lorentz = 2.0 / M_PI / (1.0 + 4.0 * x);
    EXPECT_NEAR(pp::PV_Value(0.0f, x), gauss, 2e-7);
    EXPECT_NEAR(pp::PV_Value(1.0f, x), lorentz, 2e-7);
    EXPECT_NEAR(pp::PV_Value_Unnormalised(0.0f, x), std::exp(-4.0 * std::log(2.0) * x), 2e-7);
    EXPECT_NEAR(pp::PV_Value_Unnormalised(1.0f, x), 1.0 / (1.0 + 4.0 * x), 2e-7);
    // Linear in eta.
    EXPECT_NEAR(pp::PV_Derivative_Eta(x), pp::PV_Value(1.0f, x) - pp::PV_Value(0.0f, x), 2e-7);
    EXPECT_NEAR(pp::PV_Derivative_Eta_Unnormalised(x),
                pp::PV_Value_Unnormalised(1.0f, x) - pp::PV_Value_Unnormalised(0.0f, x), 2e-7);
  }
  EXPECT_NEAR(pp::PV_Value(0.0f, 0.25f), pp::PV_Value(0.0f, 0.0f) / 2, 1e-7);
  EXPECT_NEAR(pp::PV_Value(1.0f, 0.25f), pp::PV_Value(1.0f, 0.0f) / 2, 1e-7);
}

TEST(PseudoVoigt, DerivativeByXIsMinusTheCentralDifference) {
  for (float eta : {0.0f, 0.35f, 1.0f})
    for (float x : {0.0f, 0.2f, 0.9f, 3.0f}) {
      const float e = 1e-3f;
      // The formula holds for x slightly below 0 as well, so the difference stays central.
      const double ref = -(double(pp::PV_Value(eta, x + e)) - pp::PV_Value(eta, x - e)) / (2 * e);
      EXPECT_NEAR(pp::PV_Derivative_X(eta, x), ref, 2e-4) << eta << " " << x;
    }
}

TEST(PseudoVoigt, UnitAreaOverTheFullWidth) {
  const float h = 0.8f;
  const double r = 400.0 * h;
  const double lorentz_inside = 2.0 / M_PI * std::atan(2.0 * r / h);  // 1 minus the tails
  for (float eta : {0.0f, 0.25f, 0.5f, 1.0f}) {
    const double want = (1.0 - eta) + eta * lorentz_inside;
    EXPECT_NEAR(pv_integral(eta, h, r), want, 2e-6) << eta;
  }
}

TEST(PseudoVoigt, ToVoigtWidthsAtTheLimitsAndBeyond) {
  float g, l;
  pp::PV_To_Voigt(1.0f, 0.0f, g, l);
  EXPECT_NEAR(g, 1.0028f, 5e-4f);
  EXPECT_NEAR(l, 0.0017f, 5e-4f);
  pp::PV_To_Voigt(2.0f, 1.0f, g, l);
  EXPECT_NEAR(l, 2 * 0.9953f, 1e-3f);
  EXPECT_NEAR(g, 2 * -0.0047f, 1e-3f);  // the approximation's residue, not clipped
  // eta above 1 is taken as 1: finite widths, never NaN.
  float g1, l1;
  pp::PV_To_Voigt(2.0f, 1.3f, g1, l1);
  EXPECT_EQ(g1, g);
  EXPECT_EQ(l1, l);
}

TEST(PseudoVoigt, TCHThenToVoigtGivesBackTheWidths) {
  for (auto [hg, hl] : {std::pair{1.0f, 0.0f}, {1.0f, 0.2f}, {0.6f, 0.6f}, {0.3f, 1.0f}, {0.05f, 1.0f}}) {
    float h, eta, g, l;
    pp::TCH_Width_Eta(hg, hl, h, eta);
    pp::PV_To_Voigt(h, eta, g, l);
    EXPECT_NEAR(g, hg, 0.015f * h) << hg << " " << hl;
    EXPECT_NEAR(l, hl, 0.015f * h) << hg << " " << hl;
  }
}

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The Gaussian with its tail cut gives the full exponential's value to the bit: over the body,
// around the cut on both sides of it, and far out, where the full call takes the slow underflow
// path; so does a profile summed over points from the centre to 20 FWHM, eta 0 and mixed.
TEST(PseudoVoigt, GaussianTailCutEqualsTheFullExponential) {
  const auto full = [](float x) { return std::exp(-2.7725887f * x); };
  const float cut = 104.0f / 2.7725887f;
  std::vector<float> xs = {0.0f, 1.0e-30f, 0.5f, 1.0f, 10.0f, 31.0f, 31.5f, 37.0f, 37.3f, 100.0f, 1.0e6f,
                           std::numeric_limits<float>::infinity()};
  float below = cut, above = cut;
  for (int k = 0; k < 64; ++k) {
    xs.push_back(below = std::nextafter(below, 0.0f));
    xs.push_back(above = std::nextafter(above, 1.0e9f));
  }
  for (float x = 30.0f; x < 45.0f; x += 0.001f) xs.push_back(x);
  for (const float x : xs) ASSERT_TRUE(same_bits(pp::Gaussian_Factor(x), full(x))) << "x = " << x;

  for (const float eta : {0.0f, 0.35f}) {
    const float H = 0.1f;
    float cut_sum = 0.0f, full_sum = 0.0f;
    for (int i = 0; i <= 20000; ++i) {
      const float d = 0.0001f * float(i), x = (d / H) * (d / H);
      cut_sum += 1.0e6f * pp::PV_Value(eta, x);
      full_sum += 1.0e6f * ((1.0f - eta) * 0.93943727f * full(x) + eta * 0.63661975f / (1.0f + 4.0f * x));
    }
    EXPECT_TRUE(same_bits(cut_sum, full_sum)) << "eta " << eta << ": " << cut_sum << " against " << full_sum;
  }
}

}  // namespace pseudo_voigt_test

// Time-of-flight shapes and their special functions against independent references: the
// standard library's erfc and exponential integral, asymptotic series, unit area by numerical
// integration, the Gaussian and Lorentzian limits of fast exponentials, and every derivative
// against central differences.
#include "numerics/profiles/QZTV_TOF_Profiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tof_profiles_test {

namespace tof = QZTV_TOF_Profiles;
using cd = std::complex<double>;

namespace {

cd scaled_e1(cd z) {
  cd r;
  tof::Exp_Integral_Complex(r, z);
  return r;
}

// exp(z) E1(z) ~ (1/z) sum (-1)^k k! / z^k, for large |z|.
cd asymptotic_scaled_e1(cd z) {
  cd s = 0.0, term = 1.0;
  for (int k = 0; k < 12; ++k) {
    s += term;
    term *= -double(k + 1) / z;
  }
  return s / z;
}

double simpson(const std::function<double(double)>& f, double a, double b, int n) {
  const double h = (b - a) / n;
  double s = f(a) + f(b);
  for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * f(a + i * h);
  return s * h / 3.0;
}

// Central difference of a single-precision function of one argument, relative step.
double central(const std::function<double(float)>& f, float x, float rel = 1e-3f) {
  const float e = std::max(std::fabs(x) * rel, 1e-4f);
  return (f(x + e) - f(x - e)) / (double(x + e) - double(x - e));
}

struct Lorentz_Flag {
  explicit Lorentz_Flag(bool on) { tof::Lorentzian_Part_On = on; }
  ~Lorentz_Flag() { tof::Lorentzian_Part_On = false; }
};

}  // namespace

TEST(ErrorFunction, MatchesTheStandardLibraryWithinTheApproximation) {
  EXPECT_NEAR(tof::Erfc_Double(0.0), 1.0, 3.1e-8);  // the polynomial's sum cancels -1.26551223
  for (double x = -6.0; x <= 9.0; x += 0.037) {
    const double ref = std::erfc(x);
    EXPECT_NEAR(tof::Erfc_Double(x), ref, 1.2e-7 * ref) << x;
    // In single precision exp(-x^2 ...) carries the rounding of its argument, about x^2 ulps.
    EXPECT_NEAR(tof::Erfc_Single(float(x)), float(ref), (3e-7 + 2.5e-7 * x * x) * ref) << x;
    if (x > 0) {
      EXPECT_EQ(tof::Erfc_Double(-x), 2.0 - tof::Erfc_Double(x));
      EXPECT_EQ(tof::Erfc_Single(-float(x)), 2.0f - tof::Erfc_Single(float(x)));
    }
    EXPECT_NEAR(tof::Erfc_Deriv_Double(x), -2.0 / std::sqrt(M_PI) * std::exp(-x * x), 1e-12);
    EXPECT_NEAR(tof::Erfc_Deriv_Single(float(x)), -2.0 / std::sqrt(M_PI) * std::exp(-x * x), 3e-7);
  }
  EXPECT_EQ(tof::Erfc_Double(std::nan("")) == tof::Erfc_Double(std::nan("")), false);  // NaN stays NaN
}

TEST(ExponentialIntegral, RealArgumentsAgainstTheStandardLibrary) {
  // E1(x) = -Ei(-x) for x > 0; for x < 0 the principal value E1(x) = -Ei(-x) - i pi.
  EXPECT_NEAR(scaled_e1(1.0).real(), 0.5963474, 1e-7);
  for (double x : {0.01, 0.5, 1.0, 3.0, 9.9, 10.1, 15.0, 30.0, -0.5, -5.0, -15.0, -19.9, -20.1, -25.0}) {
    const cd r = scaled_e1(x);
    const double re = -std::exp(x) * std::expint(-x);
    EXPECT_NEAR(r.real(), re, 1e-8 * std::fabs(re)) << x;
    const double im = x < 0 ? -M_PI * std::exp(x) : 0.0;
    EXPECT_NEAR(r.imag(), im, 1e-12) << x;
  }
  EXPECT_EQ(scaled_e1(0.0), cd(1e300, 0.0));
}

TEST(ExponentialIntegral, ContinuousAcrossTheSwitchAndAsymptoticFarOut) {
  for (double angle : {0.0, 0.5, 1.2, 1.9, 2.6}) {
    const cd unit = std::polar(1.0, angle);
    const double radius = unit.real() <= 0 ? 20.0 : 10.0;  // where the series hands over
    const cd inside = scaled_e1(unit * (radius * (1 - 1e-12)));
    const cd outside = scaled_e1(unit * (radius * (1 + 1e-12)));
    EXPECT_NEAR(std::abs(inside - outside), 0.0, 1e-8 * std::abs(inside)) << angle;
  }
  for (cd z : {cd(40, 0), cd(30, 25), cd(-10, 45), cd(0, 60), cd(-45, 5)}) {
    const cd ref = asymptotic_scaled_e1(z);
    EXPECT_NEAR(std::abs(scaled_e1(z) - ref), 0.0, 1e-10 * std::abs(ref)) << z;
  }
}

// The continued fraction as the function defines it, 120 pairs of terms summed backwards, in
// long double: the value that stopping at convergence has to keep.
cd full_fraction(cd z) {
  using cl = std::complex<long double>;
  const cl w(z.real(), z.imag());
  cl d = 0.0L;
  for (int k = 120; k >= 1; --k) d = (long double)k / (1.0L + (long double)k / (w + d));
  const cl r = 1.0L / (w + d);
  return {double(r.real()), double(r.imag())};
}

// The strip along the negative real axis where the fraction converges too slowly to be used.
bool near_negative_axis(cd z) {
  return z.real() < 0.0 && std::abs(z) >= 20.0 && std::abs(z) < 45.0 && std::fabs(z.imag()) < 6.0;
}

TEST(ExponentialIntegral, StoppedFractionKeepsTheFullFractionAcrossThePlane) {
  // Every argument that takes the fraction on a grid over |Re z|, |Im z| <= 80, and rays
  // closing in on the negative real axis (where the fraction converges slowest, or not by 120
  // pairs), from both sides.  In the strip along the negative axis the value is no longer the
  // truncated fraction but the function itself: there the two differ by the truncation's own
  // error, at most about 3e-7 of the value just past |z| = 20 and falling fast with |z| and |Im z|.
  std::vector<cd> zs;
  for (double re = -80.0; re <= 80.0; re += 0.53)
    for (double im = -80.0; im <= 80.0; im += 0.61) zs.emplace_back(re, im);
  for (double r = 20.01; r < 2000.0; r *= 1.09)
    for (double angle : {1e-12, 1e-9, 1e-6, 1e-3, 0.01, 0.05, 0.1, 0.2, 0.4, 0.8, 1.5})
      for (double side : {-1.0, 1.0}) zs.push_back(std::polar(r, side * (M_PI - angle)));
  int checked = 0;
  for (const cd z : zs) {
    const double az = std::abs(z);
    if (az <= 10.0 || (z.real() <= 0.0 && az < 20.0)) continue;  // the series
    cd ref = full_fraction(z);
    if (z.real() <= 0.0 && std::fabs(z.imag()) <= 1.0e-9) ref -= cd(0.0, M_PI) * std::exp(z);
    const double tol = near_negative_axis(z) ? 5e-7 : 2e-14;
    ASSERT_LE(std::abs(scaled_e1(z) - ref), tol * std::abs(ref)) << z;
    ++checked;
  }
  EXPECT_GT(checked, 70000);
}

TEST(ExponentialIntegral, AgainstAHighPrecisionReferenceOverThePlane) {
  // exp(z) E1(z) from an independent 40-digit evaluation (mpmath, see the fixture's script):
  // a grid over |Re z|, |Im z| <= 60, the strip along the negative axis densely, the arguments
  // of the peak shapes, large |z| and the cut itself (upper side).
  std::ifstream in(std::string(TESTDATA_DIR) + "/scaled_e1_reference.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  double worst_strip = 0.0, worst_fraction = 0.0, worst_series = 0.0, worst_fraction_strip = 0.0;
  int strip = 0, total = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double zr, zi, fr, fi;
    ASSERT_TRUE(fields >> zr >> zi >> fr >> fi) << line;
    const cd z(zr, zi), ref(fr, fi);
    const double err = std::abs(scaled_e1(z) - ref) / std::abs(ref);
    ++total;
    if (near_negative_axis(z)) {
      ++strip;
      worst_strip = std::max(worst_strip, err);
      cd full = full_fraction(z);
      if (std::fabs(zi) <= 1.0e-9) full -= cd(0.0, M_PI) * std::exp(z);
      worst_fraction_strip = std::max(worst_fraction_strip, std::abs(full - ref) / std::abs(ref));
    } else if (std::abs(z) <= 10.0 || (zr <= 0.0 && std::abs(z) < 20.0)) {
      worst_series = std::max(worst_series, err);
    } else {
      worst_fraction = std::max(worst_fraction, err);
    }
  }
  // The Taylor expansions of the strip: a few units in the last place, where the truncated
  // fraction was off by up to 3e-7.  The fraction elsewhere stops at 2^-53 by its error bound
  // (and rounds); the power series loses digits to cancellation towards |z| = 10 on the
  // positive side.
  EXPECT_LE(worst_strip, 1e-15);
  EXPECT_GT(worst_fraction_strip, 1e-7);
  EXPECT_LE(worst_fraction, 1e-14);
  EXPECT_LE(worst_series, 2e-8);
  EXPECT_GT(strip, 800);
  EXPECT_GT(total, 3000);
}

TEST(BackToBack, UnitAreaAndTheLimitsOfFastExponentials) {
  const float alpha = 0.3f, beta = 0.05f, H = 12.0f;
  const float sigma2 = float(0.18033688011112042 * H * H);
  auto gauss = [&](double d) {
    float v;
    tof::Tof_Back_To_Back_Gauss(float(d), alpha, beta, sigma2, v);
    return double(v);
  };
  EXPECT_NEAR(simpson(gauss, -200, 600, 8000), 1.0, 2e-6);
  {
    Lorentz_Flag off(false);
    auto pv = [&](double d) {
      float v;
      tof::Tof_Back_To_Back_PV(float(d), alpha, beta, H, 0.6f, v);
      return double(v);
    };
    EXPECT_NEAR(simpson(pv, -200, 600, 8000), 1.0, 2e-6);  // eta has no effect
  }
  {
    // With the Lorentzian, 1 minus the Lorentzian's tails beyond the range.
    Lorentz_Flag on(true);
    const double r = 20000;
    auto pv = [&](double d) {
      float v;
      tof::Tof_Back_To_Back_PV(float(d), alpha, beta, H, 1.0f, v);
      return double(v);
    };
    const double inside = 2.0 / M_PI * std::atan(2.0 * r / H);
    EXPECT_NEAR(simpson(pv, -r, -300, 4000) + simpson(pv, -300, 300, 6000) + simpson(pv, 300, r, 4000), inside,
                2e-4);
  }
  // Fast rise and decay: the plain Gaussian of variance sigma2, and with eta 1 the Lorentzian.
  Lorentz_Flag on(true);
  for (float d : {-15.0f, -5.0f, 0.0f, 3.0f, 10.0f}) {
    float g, l;
    tof::Tof_Back_To_Back_Gauss(d, 1e3f, 1e3f, sigma2, g);
    tof::Tof_Back_To_Back_PV(d, 1e3f, 1e3f, H, 1.0f, l);
    const double gauss_ref = std::exp(-d * d / (2.0 * sigma2)) / std::sqrt(2.0 * M_PI * sigma2);
    const double lorentz_ref = 2.0 / (M_PI * H) / (1.0 + 4.0 * d * d / (H * H));
    EXPECT_NEAR(g, gauss_ref, 2e-3 * gauss_ref + 1e-9) << d;
    EXPECT_NEAR(l, lorentz_ref, 2e-3 * lorentz_ref) << d;
  }
}

TEST(BackToBack, LargeExponentsStayFinite) {
  // exp(u) erfc(y) with u = 600, y = 25: neither factor overflows once split; the shape agrees
  // with the standard library's erfc.
  const float alpha = 4.0f, beta = 0.1f, sigma2 = 50.0f, delta = 50.0f;
  float v;
  tof::Tof_Back_To_Back_Gauss(delta, alpha, beta, sigma2, v);
  const double s = std::sqrt(2.0 * sigma2), n = 0.5 * alpha * beta / (alpha + beta);
  const double ref = n * (std::exp(0.5 * alpha * (alpha * sigma2 + 2 * delta)) * std::erfc((alpha * sigma2 + delta) / s) +
                          std::exp(0.5 * beta * (beta * sigma2 - 2 * delta)) * std::erfc((beta * sigma2 - delta) / s));
  EXPECT_NEAR(v, ref, 1e-6 * ref);
  // Far on the rising side the shape and its Gaussian derivatives vanish.
  tof::BB_Gauss_Derivatives d;
  tof::Tof_Back_To_Back_Gauss(-400.0f, 0.5f, 0.05f, 20.0f, v, &d);
  EXPECT_EQ(v, 0.0f);
  for (float x : d) EXPECT_EQ(x, 0.0f);
}

TEST(BackToBack, DerivativesAgainstCentralDifferences) {
  const float alpha = 0.3f, beta = 0.05f, H = 12.0f, eta = 0.35f;
  const float sigma2 = float(0.18033688011112042 * H * H);
  for (float delta : {-25.0f, -6.0f, 0.0f, 4.0f, 30.0f}) {
    tof::BB_Gauss_Derivatives g;
    float v;
    tof::Tof_Back_To_Back_Gauss(delta, alpha, beta, sigma2, v, &g);
    auto gv = [&](float a, float b, float d, float s) {
      float r;
      tof::Tof_Back_To_Back_Gauss(d, a, b, s, r);
      return double(r);
    };
    const double tol = 2e-3 * v;
    EXPECT_NEAR(g[0], central([&](float x) { return gv(x, beta, delta, sigma2); }, alpha), tol / alpha) << delta;
    EXPECT_NEAR(g[1], central([&](float x) { return gv(alpha, x, delta, sigma2); }, beta), tol / beta) << delta;
    EXPECT_NEAR(g[2], central([&](float x) { return gv(alpha, beta, x, sigma2); }, delta, 1e-4f), tol) << delta;
    EXPECT_NEAR(g[3], central([&](float x) { return gv(alpha, beta, delta, x); }, sigma2), tol / sigma2) << delta;
    EXPECT_NEAR(g[4], g[3] * 2 * std::sqrt(0.18033688 * sigma2), 1e-6 * std::fabs(g[4]) + 1e-12);

    for (bool lorentz : {false, true}) {
      Lorentz_Flag flag(lorentz);
      tof::BB_PV_Derivatives p;
      tof::Tof_Back_To_Back_PV(delta, alpha, beta, H, eta, v, &p);
      auto pv = [&](float a, float b, float d, float h, float e) {
        float r;
        tof::Tof_Back_To_Back_PV(d, a, b, h, e, r);
        return double(r);
      };
      const double t = 2e-3 * v;
      const std::string where = std::to_string(delta) + (lorentz ? " with Lorentzian" : "");
      EXPECT_NEAR(p[0], central([&](float x) { return pv(x, beta, delta, H, eta); }, alpha), t / alpha) << where;
      EXPECT_NEAR(p[1], central([&](float x) { return pv(alpha, x, delta, H, eta); }, beta), t / beta) << where;
      EXPECT_NEAR(p[2], central([&](float x) { return pv(alpha, beta, x, H, eta); }, delta, 1e-4f), t) << where;
      EXPECT_NEAR(p[4], central([&](float x) { return pv(alpha, beta, delta, x, eta); }, H), t / H) << where;
      EXPECT_FLOAT_EQ(p[3], p[4] / (0.36067376f * H));
      EXPECT_NEAR(p[5], central([&](float x) { return pv(alpha, beta, delta, H, x); }, eta), t) << where;
      if (!lorentz) {
        EXPECT_EQ(p[5], 0.0f);
      }
    }
  }
}

TEST(IkedaCarpenter, UnitAreaAndDerivatives) {
  const float alpha = 0.4f, beta = 0.05f, H = 10.0f, kappa = 80.0f, d_spacing = 1.5f, lambda_per_d = 1.2f;
  for (bool lorentz : {false, true}) {
    Lorentz_Flag flag(lorentz);
    auto f = [&](double d) {
      float v;
      tof::Tof_Ikeda_Carpenter_PV(float(d), d_spacing, alpha, beta, H, lorentz ? 1.0f : 0.5f, kappa, lambda_per_d, v);
      return double(v);
    };
    const double r = 20000;
    const double want = lorentz ? 2.0 / M_PI * std::atan(2.0 * r / H) : 1.0;
    EXPECT_NEAR(simpson(f, -r, -200, 4000) + simpson(f, -200, 800, 10000) + simpson(f, 800, r, 4000), want, 3e-4)
        << lorentz;

    for (float delta : {-20.0f, -4.0f, 0.0f, 6.0f, 40.0f}) {
      const float eta = 0.4f;
      tof::IC_PV_Derivatives p;
      float v;
      tof::Tof_Ikeda_Carpenter_PV(delta, d_spacing, alpha, beta, H, eta, kappa, lambda_per_d, v, &p);
      auto ic = [&](float d, float a, float b, float h, float e, float k) {
        float value = 0.0f;
        tof::Tof_Ikeda_Carpenter_PV(d, d_spacing, a, b, h, e, k, lambda_per_d, value);
        return double(value);
      };
      const double t = 2e-3 * v;
      const std::string where = std::to_string(delta) + (lorentz ? " with Lorentzian" : "");
      EXPECT_NEAR(p[0], central([&](float x) { return ic(delta, x, beta, H, eta, kappa); }, alpha), t / alpha) << where;
      EXPECT_NEAR(p[1], central([&](float x) { return ic(delta, alpha, x, H, eta, kappa); }, beta), t / beta) << where;
      EXPECT_NEAR(p[2], central([&](float x) { return ic(x, alpha, beta, H, eta, kappa); }, delta, 1e-4f), t) << where;
      EXPECT_NEAR(p[4], central([&](float x) { return ic(delta, alpha, beta, x, eta, kappa); }, H), t / H) << where;
      EXPECT_FLOAT_EQ(p[3], p[4] / (0.36067376f * H));
      EXPECT_NEAR(p[5], central([&](float x) { return ic(delta, alpha, beta, H, x, kappa); }, eta), t) << where;
      EXPECT_NEAR(p[6], central([&](float x) { return ic(delta, alpha, beta, H, eta, x); }, kappa), t / kappa) << where;
    }
  }
}

TEST(IkedaCarpenter, DecayRateMeetingARiseRateGivesTheLimit) {
  // beta equal to alpha (1 - 0.05), alpha or alpha (1 + 0.05): the weights have poles there but
  // the shape is smooth; the value continues its neighbours and the derivatives are those of
  // the value, taken across the pole.
  const float alpha = 0.4f, H = 10.0f, kappa = 80.0f, eta = 0.3f;
  for (bool lorentz : {false, true}) {
    Lorentz_Flag flag(lorentz);
    for (float beta : {alpha * 0.95f, alpha, alpha * 1.05f}) {
      for (float delta : {-8.0f, 0.0f, 5.0f, 30.0f}) {
        auto ic = [&](float d, float a, float b, float h, float e, float k) {
          float r;
          tof::Tof_Ikeda_Carpenter_PV(d, 1.5f, a, b, h, e, k, 1.2f, r);
          return double(r);
        };
        tof::IC_PV_Derivatives p;
        float v;
        tof::Tof_Ikeda_Carpenter_PV(delta, 1.5f, alpha, beta, H, eta, kappa, 1.2f, v, &p);
        ASSERT_TRUE(std::isfinite(v));
        for (float x : p) ASSERT_TRUE(std::isfinite(x));
        EXPECT_NEAR(v, (ic(delta, alpha, beta * 0.999f, H, eta, kappa) + ic(delta, alpha, beta * 1.001f, H, eta, kappa)) / 2,
                    1e-5 * v);
        const double t = 3e-3 * v;
        const std::string where = std::to_string(beta) + " " + std::to_string(delta);
        // By alpha and beta the derivative pairs erfc' with the approximate erfc; the weights'
        // poles magnify that small mismatch (about 1e-7) to a few percent here.
        const double ref_alpha = central([&](float x) { return ic(delta, x, beta, H, eta, kappa); }, alpha);
        const double ref_beta = central([&](float x) { return ic(delta, alpha, x, H, eta, kappa); }, beta);
        EXPECT_NEAR(p[0], ref_alpha, 0.1 * std::fabs(ref_alpha) + t / alpha) << where;
        EXPECT_NEAR(p[1], ref_beta, 0.1 * std::fabs(ref_beta) + t / beta) << where;
        EXPECT_NEAR(p[2], central([&](float x) { return ic(x, alpha, beta, H, eta, kappa); }, delta, 1e-4f), t) << where;
        EXPECT_NEAR(p[4], central([&](float x) { return ic(delta, alpha, beta, x, eta, kappa); }, H), t / H) << where;
        EXPECT_NEAR(p[5], central([&](float x) { return ic(delta, alpha, beta, H, x, kappa); }, eta), t) << where;
        EXPECT_NEAR(p[6], central([&](float x) { return ic(delta, alpha, beta, H, eta, x); }, kappa), t / kappa) << where;
      }
    }
  }
}

namespace {

// exp(u) erfc(y) against the long-double exponential and erfc of the standard library, where
// exp(u) alone may lie beyond the double range but the product does not; the derivative
// against -2/sqrt(pi) exp(u - y^2).  The split into factors and the bounded form for large u
// meet at u = 3.33e5, where both give infinity.
TEST(ExpErfc, ValuesAgainstLongDoubleAndHugeArgumentsReturn) {
  struct Row {
    double u, y;
  };
  const Row rows[] = {{0.0, 0.0},    {1.0, -2.0},   {-5.0, 0.5},  {30.0, 3.0},   {300.0, 12.0},
                      {700.0, 20.0}, {800.0, 20.0}, {1500.0, 26.0}, {-700.0, -1.0}, {2.5e3, 26.9}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "u " << r.u << " y " << r.y);
    double p = 0.0, dp = 0.0;
    tof::exp_erfc(r.u, r.y, p, dp);
    const long double want = std::exp((long double)r.u) * std::erfc((long double)r.y);
    const long double want_d = -1.1283791670955126L * std::exp((long double)r.u - (long double)r.y * r.y);
    if (want > 1.0e300L) {
      EXPECT_TRUE(std::isinf(p) || p > 1.0e300);
    } else {
      EXPECT_NEAR(p / double(want), 1.0, 2.0e-6);
    }
    if (std::fabs(want_d) < 1.0e300L) {
      EXPECT_NEAR(dp / double(want_d), 1.0, 1.0e-9);
    }
  }
  // Run-away decay rates: the work no longer grows with u.
  for (double u : {3.4e5, 1.0e9, 1.0e15, 1.0e300, std::numeric_limits<double>::infinity()}) {
    double p = 0.0, dp = 0.0;
    tof::exp_erfc(u, 1.0, p, dp);
    EXPECT_TRUE(std::isinf(p)) << u;
    EXPECT_TRUE(std::isinf(dp) && dp < 0.0) << u;
  }
  double p = 1.0, dp = 1.0;
  tof::exp_erfc(-1.0e15, 1.0, p, dp);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(dp, 0.0);
  tof::exp_erfc(std::nan(""), 1.0, p, dp);
  EXPECT_TRUE(std::isnan(p));
}

}  // namespace

}  // namespace tof_profiles_test

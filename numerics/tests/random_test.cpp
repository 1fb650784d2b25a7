// Random deviates: statistical moments with a fixed seed against the analytic moments of
// each distribution, the error messages, and the seeding dialogue.
#include "numerics/QZTV_Random.h"

#include "platform/random.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace random_test {

namespace rnd = QZTV_Random;

namespace {

// Builds the four seed words from one small integer, so that a test can repeat its own stream: s =
// 1 gives {1, 8, 12345, -1}. Nearly all the moment checks below have tolerances of a few standard
// errors, which is why each such test seeds first.
void seed(int s) {
  const std::int32_t v[4] = {s, 7 * s + 1, 12345, -s};
  platform::Random_Seed_Put(v);
}

struct Moments {
  double mean = 0, var = 0;
};

// Calls draw count times, so count must be positive or the divisions fail. The sums are kept in
// double although the deviates are float. The variance divides by count, not count - 1: draws of 1
// and 3 give s = 4, s2 = 10, a mean of 2 and a variance of 5 - 4 = 1.
Moments moments(int count, const std::function<double()>& draw) {
  double s = 0, s2 = 0;
  for (int i = 0; i < count; ++i) {
    const double x = draw();
    s += x;
    s2 += x * x;
  }
  Moments m;
  m.mean = s / count;
  m.var = s2 / count - m.mean * m.mean;
  return m;
}

// Mean and variance within a few standard errors of the expected values.
void expect_moments(const Moments& m, double mean, double var, int count, double sigmas = 5.0) {
  // The standard error of a mean is sqrt(var / count). With var = 1, count = 100000 and 5 sigmas
  // the mean may be off by about 0.016.
  EXPECT_NEAR(m.mean, mean, sigmas * std::sqrt(var / count));
  // For normal data the standard error of the variance is var * sqrt(2 / count). The final factor
  // 2 widens it for laws with heavier tails; with var = 1 and count = 100000 the bound is about
  // 0.045.
  EXPECT_NEAR(m.var, var, sigmas * var * std::sqrt(2.0 / count) * 2.0);
}

// Drops trailing blanks, so that a message made up of blanks compares equal to the empty string.
std::string trimmed(const std::string& s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

}  // namespace

TEST(RandomNormal, MethodsHaveUnitVariance) {
  seed(1);
  const int n = 100000;
  // Each lambda leaves z unset, so the moments rest on the routine writing its output at every
  // draw.
  expect_moments(moments(n, [] { float z; rnd::Normal_Deviate(z); return z; }), 0, 1, n);
  expect_moments(moments(n, [] { float z; rnd::Normal_Deviate_Method(2, z); return z; }), 0, 1, n);
  expect_moments(moments(n, [] { float z; rnd::Normal_Deviate_Method(3, z); return z; }), 0, 1, n);
  // The fraction beyond one standard deviation is that of the normal law.
  int beyond = 0;
  for (int i = 0; i < n; ++i) {
    float z;
    rnd::Normal_Deviate(z);
    beyond += std::fabs(z) > 1.0f;
  }
  // erfc(1 / sqrt 2) is about 0.317, the two-sided tail. Its standard error over 100000 draws is
  // about 0.0015, so 0.005 is a little over three of them. This tests the shape of the law, which
  // mean and variance alone do not.
  EXPECT_NEAR(double(beyond) / n, std::erfc(1 / std::sqrt(2.0)), 0.005);
  // 42 is a marker: a method number the routine does not know must leave the output as it was.
  float z = 42.0f;
  rnd::Normal_Deviate_Method(7, z);
  EXPECT_EQ(z, 42.0f);
}

// Seeds of the platform generator whose first uniform is exactly 0, or whose second is
// exactly 0 after a first that lands in the right or left tail of the binomial method for
// n = 100, p = 0.5 (found once by a search over the first seed word).
namespace {

constexpr std::int32_t kZeroFirst = 19895001;
constexpr std::int32_t kZeroSecondRightTail = 438486281;
constexpr std::int32_t kZeroSecondLeftTail = 164938758;

// The constants above hold for this fill alone: the other three words have to stay zero, or the
// stream no longer starts with the zero that the tests need.
void seed_word(std::int32_t s) {
  const std::int32_t v[4] = {s, 0, 0, 0};
  platform::Random_Seed_Put(v);
}

}  // namespace

TEST(RandomNormal, ZeroUniformIsDrawnAgain) {
  // The premise is tested before the routine: one direct draw must be exactly zero. ASSERT stops
  // the test otherwise, since the checks below would pass without meeting a zero.
  seed_word(kZeroFirst);
  ASSERT_EQ(platform::Random_Number(), 0.0f) << "the generator changed: search a new seed";
  for (int method : {2, 3}) {
    // Seeding again is needed because the check above, or the method before, has already used up
    // the zero.
    seed_word(kZeroFirst);
    float z = 0;
    rnd::Normal_Deviate_Method(method, z);
    // The logarithm of a zero uniform is infinite, so a zero that was used instead of drawn again
    // would show here as an infinity or a NaN.
    EXPECT_TRUE(std::isfinite(z)) << method;
  }
  // The normal approximations of the Poisson deviate, one for each method.
  for (float mu : {50.0f, 200.0f, 1000.0f}) {
    seed_word(kZeroFirst);
    int k = -1;
    rnd::Poisson_Deviate(mu, k);
    // Eight standard deviations is a loose bound, as a single draw is judged: for mu = 200 it
    // allows about 113 either way.
    EXPECT_LT(std::abs(k - mu), 8 * std::sqrt(mu)) << mu;
  }
}

TEST(RandomPoisson, MeansVariancesAndNeverNegative) {
  seed(2);
  const int n = 40000;
  // 29.9 and 30, and 86.9 and 87, are close pairs: their expected moments hardly differ, so a
  // wrong step between two neighbouring means would show in one of them.
  for (float mu : {0.7f, 5.0f, 29.9f, 30.0f, 86.9f, 87.0f, 300.0f, 1000.0f}) {
    SCOPED_TRACE(mu);
    // Starts above any likely count, so the first draw replaces it.
    int least = 1 << 30;
    const Moments m = moments(n, [&] {
      int k;
      rnd::Poisson_Deviate(mu, k);
      least = std::min(least, k);
      return k;
    });
    // A Poisson law has a variance equal to its mean, hence mu twice.
    expect_moments(m, mu, mu, n);
    EXPECT_GE(least, 0);
  }
  // A mean at or below zero is no count at all.
  for (float mu : {0.0f, -2.7f, -1.0e6f}) {
    // 99 shows that the routine really writes the zero.
    int k = 99;
    rnd::Poisson_Deviate(mu, k);
    EXPECT_EQ(k, 0);
  }
  // Small means through the normal forms are raised to zero, never negative.
  for (int variant : {0, 1}) {
    // A normal law with mean 0.5 and variance 0.5 lies below zero about 24 times in 100, so 2000
    // draws are sure to reach the floor.
    for (int i = 0; i < 2000; ++i) {
      int k;
      rnd::Poisson_Deviate_Normal(0.5f, 2, variant, k);
      ASSERT_GE(k, 0);
    }
  }
  expect_moments(moments(n, [] { int k; rnd::Poisson_Deviate_Normal(400.0f, 3, 1, k); return k; }), 400, 400, n);
  expect_moments(moments(n, [] { int k; rnd::Poisson_Deviate_Product(3.5f, k); return k; }), 3.5, 3.5, n);
  // A mean whose exp(-mu) underflows still ends.
  int k = -1;
  // exp(-200) is about 1e-87, far below the smallest float of about 1e-45. Just the end of the
  // call and a count that is not negative are asked for here, not the moments.
  rnd::Poisson_Deviate_Product(200.0f, k);
  EXPECT_GE(k, 0);
}

TEST(RandomBinomial, Moments) {
  seed(3);
  const int n = 40000;
  struct Case {
    int trials;
    float p;
  };
  // BTPE (np > 30), inversion (np <= 30), and the mirror for p above 1/2.
  for (const Case c : {Case{100, 0.5f}, Case{60, 0.5f}, Case{1000, 0.1f}, Case{20, 0.8f}, Case{200, 0.9f}}) {
    SCOPED_TRACE(c.trials);
    // True tells the routine that the parameters are new, and the lambda clears it after one draw.
    // It has to be declared inside the loop, so that the next case starts with true again.
    bool first = true;
    // The extremes start at the opposite ends of the range, so that the first draw sets both
    // unless it is itself an end.
    int lo = c.trials, hi = 0;
    const Moments m = moments(n, [&] {
      int k;
      rnd::Binomial_Deviate(c.trials, c.p, first, k);
      first = false;
      lo = std::min(lo, k);
      hi = std::max(hi, k);
      return k;
    });
    expect_moments(m, c.trials * double(c.p), c.trials * double(c.p) * (1 - c.p), n);
    EXPECT_GE(lo, 0);
    EXPECT_LE(hi, c.trials);
    // The flag is raised again because a different routine follows. Inversion is called directly
    // for all the cases, also those that Binomial_Deviate gives to the other method, and must meet
    // the same moments.
    first = true;
    expect_moments(moments(n,
                           [&] {
                             int k;
                             rnd::Binomial_Deviate_Inversion(c.trials, c.p, first, k);
                             first = false;
                             return k;
                           }),
                   c.trials * double(c.p), c.trials * double(c.p) * (1 - c.p), n);
  }
  float prob = 0;
  rnd::Binomial_Probability(10, 0.3f, 4, prob);
  // The exact value is C(10,4) * 0.3^4 * 0.7^6 with C(10,4) = 210, about 0.2001.
  EXPECT_NEAR(prob, 210 * std::pow(0.3, 4) * std::pow(0.7, 6), 1e-6);
}

TEST(RandomBinomial, ZeroUniformInTheTails) {
  // A zero v makes the logarithm of a tail infinite: the try must be repeated, not turned
  // into a count outside 0..n.
  for (std::int32_t s : {kZeroSecondRightTail, kZeroSecondLeftTail}) {
    // The stream is read twice from the same seed: first to prove that u lies in a tail and that
    // the next uniform is zero, then, after seeding again, by the routine itself.
    seed_word(s);
    const float u = platform::Random_Number();
    ASSERT_EQ(platform::Random_Number(), 0.0f) << "the generator changed: search a new seed";
    ASSERT_GT(u, 0.8557f);  // beyond p2 / p4: one of the two exponential tails
    seed_word(s);
    int k = -1;
    // The flag is true at each pass, so no state from an earlier case or test enters.
    rnd::Binomial_Deviate(100, 0.5f, true, k);
    EXPECT_GE(k, 0) << s;
    EXPECT_LE(k, 100) << s;
  }
}

TEST(RandomBinomial, LogGamma) {
  double v = 1;
  for (double x : {0.5, 1.0, 2.0, 3.7, 10.0, 10.5, 55.5, 170.2, -1.5, -3.5}) {
    rnd::Log_Gamma(x, v);
    if (x > 0) {
      // The tolerance is relative above 1 and absolute below. At x = 170.2 the result is about
      // 700, which allows about 7e-10; near x = 1 and 2, where the logarithm is zero, 1e-12 holds.
      EXPECT_NEAR(v, std::lgamma(x), 1e-12 * std::max(1.0, std::fabs(v))) << x;
    } else {
      // Negative arguments where Gamma is positive, through the reflection formula.
      EXPECT_NEAR(std::exp(v), std::fabs(std::tgamma(x)), 1e-10) << x;
    }
  }
  rnd::Log_Gamma(0.5, v);
  // Gamma(1/2) is exactly sqrt(pi), so this check does not depend on the library's lgamma and can
  // be tighter.
  EXPECT_NEAR(v, std::log(std::sqrt(M_PI)), 1e-14);
  // Zero and the negative integers are poles of Gamma. The routine answers 0 there, which a caller
  // cannot tell from the true result at x = 1 or 2.
  rnd::Log_Gamma(0.0, v);
  EXPECT_EQ(v, 0.0);
  rnd::Log_Gamma(-3.0, v);
  EXPECT_EQ(v, 0.0);
}

TEST(RandomGamma, FamilyMoments) {
  seed(4);
  const int n = 60000;
  // With unit scale both mean and variance equal the shape s. The shapes lie below, at and above
  // 1; 1 itself matters because the large-shape and the small-shape routine both refuse it, as the
  // error test shows.
  for (float s : {0.3f, 0.9f, 1.0f, 2.5f, 40.0f}) {
    SCOPED_TRACE(s);
    bool first = true;
    expect_moments(moments(n,
                           [&] {
                             float x;
                             rnd::Gamma_Deviate(s, first, x);
                             first = false;
                             return x;
                           }),
                   s, s, n);
    EXPECT_FALSE(rnd::Random_Error_Flag);
  }
  bool first = true;
  expect_moments(moments(n,
                         [&] {
                           float x;
                           // Chi-square with m degrees of freedom has mean m and variance 2m, here
                           // 5 and 10.
                           rnd::Chi_Square_Deviate(5, first, x);
                           first = false;
                           return x;
                         }),
                 5, 10, n);
  expect_moments(moments(n, [] { float x; rnd::Exponential_Deviate(x); return x; }), 1, 1, n);
  const double a = 2.0;
  // A Weibull law with shape a has mean Gamma(1 + 1/a) and second moment Gamma(1 + 2/a). For a = 2
  // the mean is about 0.886 and the variance 1 - 0.785 = 0.215.
  expect_moments(moments(n, [&] { float x; rnd::Weibull_Deviate(float(a), x); return x; }), std::tgamma(1 + 1 / a),
                 std::tgamma(1 + 2 / a) - std::pow(std::tgamma(1 + 1 / a), 2), n);
}

TEST(RandomOther, BetaTAndCauchy) {
  seed(5);
  const int n = 60000;
  struct Case {
    float a, b;
  };
  // The shapes cover both above 1 in either order, both below 1, one on each side, and two equal
  // ones.
  for (const Case c : {Case{2.0f, 5.0f}, Case{5.0f, 2.0f}, Case{0.5f, 0.7f}, Case{3.0f, 0.8f}, Case{1.5f, 1.5f}}) {
    SCOPED_TRACE(c.a);
    const double s = c.a + c.b;
    bool first = true;
    float lo = 1, hi = 0;
    const Moments m = moments(n, [&] {
      float x;
      rnd::Beta_Deviate(c.a, c.b, first, x);
      first = false;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      return x;
    });
    // For a = 2, b = 5 the mean is 2/7 and the variance 10 / (49 * 8), about 0.0255.
    expect_moments(m, c.a / s, c.a * c.b / (s * s * (s + 1)), n);
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
  }
  for (int m : {5, 12}) {
    // The variance m / (m - 2) is 1.67 for m = 5 and 1.2 for m = 12. The long tails at small m
    // make the sample variance scatter more than a normal law would, hence 8 sigmas.
    expect_moments(moments(n, [&] { float x; rnd::T_Deviate(m, x); return x; }), 0, m / (m - 2.0), n, 8.0);
  }
  // Cauchy: the quartiles are -1 and +1.
  std::vector<float> xs(n);
  for (float& x : xs) rnd::Cauchy_Deviate(x);
  // A Cauchy law has no mean or variance, so expect_moments cannot be used. The sorted sample
  // gives the quartiles directly, at positions 15000 and 45000.
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[n / 4], -1.0, 0.03);
  EXPECT_NEAR(xs[3 * n / 4], 1.0, 0.03);
}

TEST(RandomOther, VonMisesAndInverseGaussian) {
  seed(6);
  const int n = 60000;
  // Zero is the uniform law on the circle, and 9.4 is close below 10, a value the error test shows
  // to be refused.
  for (float k : {0.0f, 0.4f, 1.0f, 4.0f, 9.4f}) {
    SCOPED_TRACE(k);
    bool first = true;
    float lo = 10, hi = -10;
    const Moments m = moments(n, [&] {
      float x;
      rnd::random_von_Mises(k, first, x);
      first = false;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      // The angle itself averages to zero by symmetry whatever k is; the mean of its cosine is
      // what depends on k.
      return std::cos(x);
    });
    EXPECT_FALSE(rnd::Random_Error_Flag);
    // E cos x = I1(k) / I0(k).
    const double ref = k == 0 ? 0.0 : std::cyl_bessel_i(1.0, double(k)) / std::cyl_bessel_i(0.0, double(k));
    // The scatter comes from the sample, since no expected variance is given. The floor 1e-4 keeps
    // the tolerance above zero.
    EXPECT_NEAR(m.mean, ref, 5 * std::sqrt(std::max(m.var, 1e-4) / n));
    EXPECT_GE(lo, -3.1415927f);
    EXPECT_LE(hi, 3.1415927f);
  }
  float v = 0;
  rnd::VonMises_Integral(0.0f, 3.1415927f, v, 2.0);
  // The integral of exp(k cos x) over half a circle is pi I0(k), about 7.16 for k = 2.
  EXPECT_NEAR(v, M_PI * std::cyl_bessel_i(0.0, 2.0), 1e-3);

  // Density proportional to x^(h-1) exp(-b (x + 1/x) / 2): mean K_{h+1}(b) / K_h(b).
  struct Case {
    float h, b;
  };
  for (const Case c : {Case{0.5f, 1.0f}, Case{2.0f, 3.0f}, Case{0.0f, 2.0f}}) {
    bool first = true;
    const Moments m = moments(n, [&] {
      float x;
      rnd::Inverse_Gaussian_Deviate(c.h, c.b, first, x);
      first = false;
      return x;
    });
    const double kh = std::cyl_bessel_k(double(c.h), double(c.b));
    const double mean = std::cyl_bessel_k(double(c.h) + 1, double(c.b)) / kh;
    // The second moment is K_{h+2}(b) / K_h(b). For h = 0.5 and b = 1 the ratios are 2 and 7, so
    // the variance is 7 - 4 = 3.
    const double second = std::cyl_bessel_k(double(c.h) + 2, double(c.b)) / kh;
    expect_moments(m, mean, second - mean * mean, n, 6.0);
  }
}

TEST(RandomOther, MultivariateNormalAndPermutation) {
  seed(7);
  // Covariance (4 2 0; 2 3 1; 0 1 2) packed by columns, upper triangle.
  const std::vector<float> d{4, 2, 3, 0, 1, 2};
  const std::vector<float> h{1, -1, 0.5f};
  // f has room for the six entries of a packed 3 by 3 triangle. It must live across the loop,
  // because just the first call, with i == 0, is told that the covariance is new.
  std::vector<float> f(6), x(3);
  int ier = -1;
  const int n = 60000;
  double s[3] = {}, c[3][3] = {};
  for (int i = 0; i < n; ++i) {
    rnd::Multivariate_Normal_Deviate(3, h, d, f, i == 0, x, ier);
    ASSERT_EQ(ier, 0);
    for (int p = 0; p < 3; ++p) {
      s[p] += x[p];
      // Deviations are taken from the given mean h, not from the sample mean, so dividing by n
      // needs no correction.
      for (int q = 0; q < 3; ++q) c[p][q] += (x[p] - h[p]) * (x[q] - h[q]);
    }
  }
  const double cov[3][3] = {{4, 2, 0}, {2, 3, 1}, {0, 1, 2}};
  for (int p = 0; p < 3; ++p) {
    EXPECT_NEAR(s[p] / n, h[p], 0.05);
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(c[p][q] / n, cov[p][q], 0.1);
  }
  // Not positive definite.
  rnd::Multivariate_Normal_Deviate(2, h, std::vector<float>{1, 2, 1}, f, true, x, ier);
  // The matrix (1 2; 2 1) has determinant -3. This failure is told through ier alone and the error
  // flag stays down, so callers have to test both.
  EXPECT_EQ(ier, 1);
  EXPECT_FALSE(rnd::Random_Error_Flag);
  // Semi-definite: a zero pivot gives no spread in that direction instead of dividing by zero.
  rnd::Multivariate_Normal_Deviate(2, h, std::vector<float>{1, 1, 1}, f, true, x, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1]));
  // With covariance (1 1; 1 1) the two components are fully correlated, so they must differ from
  // their means by the same amount.
  EXPECT_NEAR(x[1] - h[1], x[0] - h[0], 1e-5);
  rnd::Multivariate_Normal_Deviate(0, h, d, f, true, x, ier);
  EXPECT_TRUE(rnd::Random_Error_Flag);
  EXPECT_EQ(rnd::Random_Error_Message, "Size Of Vector Is Non Positive");

  std::vector<int> order(1, 0);
  // The permutation holds the numbers 1 to n, not 0 to n - 1, and replaces what the vector held.
  rnd::Random_Permutation(order, 1);
  EXPECT_EQ(order, std::vector<int>{1});
  std::vector<int> counts(5, 0);
  for (int t = 0; t < 20000; ++t) {
    std::vector<int> p(5);
    rnd::Random_Permutation(p, 5);
    std::vector<int> sorted = p;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5}));
    ++counts[p[0] - 1];
  }
  // Each number should come first 20000 / 5 = 4000 times with a standard deviation of about 57, so
  // 300 is a little over five of them.
  for (int cnt : counts) EXPECT_NEAR(cnt, 4000, 300);
  std::vector<int> untouched{9, 9};
  rnd::Random_Permutation(untouched, 0);
  EXPECT_EQ(untouched, (std::vector<int>{9, 9}));
}

TEST(RandomErrors, MessagesAndClearing) {
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  float x = 0;
  int k = 0;
  const Case cases[] = {
      {[&] { rnd::Beta_Deviate(0.0f, 1.0f, true, x); }, "Impermissible Shape Parameter Value(s)"},
      {[&] { rnd::Gamma_Deviate(0.0f, true, x); }, "Shape Parameter Value Must Be Positive"},
      {[&] { rnd::Chi_Square_Deviate(0, true, x); }, "Shape Parameter Value Must Be Positive"},
      {[&] { rnd::Gamma_Deviate_Large_Shape(1.0f, true, x); }, "Impermissible Shape Parameter Value"},
      {[&] { rnd::Gamma_Deviate_Small_Shape(1.0f, true, x); }, "Shape Parameter Value Outside Permitted Range"},
      {[&] { rnd::Gamma_Deviate(1.0e-39f, true, x); }, "Shape Parameter Value Too Small"},
      {[&] { rnd::Inverse_Gaussian_Deviate(-1.0f, 1.0f, true, x); }, "Impermissible Distribution Parameter Values"},
      {[&] { rnd::Inverse_Gaussian_Deviate(1.0e19f, 1.0f, true, x); }, "The Ratio H:B Is Too Small"},
      {[&] { rnd::Negative_Binomial_Deviate(1.0f, 1.0f, k); }, "impermissible distribution parameter values"},
      {[&] { rnd::Negative_Binomial_Deviate(200.0f, 0.5f, k); }, " P Is Too Large For This Value Of Sk"},
      {[&] { rnd::T_Deviate(0, x); }, "Impermissible Degrees Of Freedom"},
      {[&] { rnd::random_von_Mises(10.0f, true, x); }, "Error in argument k for random_von_Mises"},
      {[&] { rnd::random_von_Mises(-1.0f, true, x); }, "Error in argument k for random_von_Mises"},
  };
  for (const Case& c : cases) {
    // Cleared before each call, so that the flag and message tested belong to this case and not to
    // the one before.
    rnd::Init_Err_Random();
    c.call();
    EXPECT_TRUE(rnd::Random_Error_Flag) << c.message;
    EXPECT_EQ(rnd::Random_Error_Message, c.message);
  }
  // A routine that can fail clears an earlier failure on entry.
  rnd::T_Deviate(4, x);
  EXPECT_FALSE(rnd::Random_Error_Flag);
  EXPECT_EQ(trimmed(rnd::Random_Error_Message), "");
  // Fails again on purpose, so that Init_Err_Random has something to clear.
  rnd::Gamma_Deviate(0.0f, true, x);
  rnd::Init_Err_Random();
  EXPECT_FALSE(rnd::Random_Error_Flag);
  EXPECT_EQ(trimmed(rnd::Random_Error_Message), "");
}

TEST(RandomNegativeBinomial, Moments) {
  seed(8);
  const int n = 60000;
  // Failures before sk successes with success probability 1 - p: mean sk p / (1 - p).
  struct Case {
    float sk, p;
  };
  // sk need not be a whole number. For sk = 3, p = 0.4 the mean is 1.2 / 0.6 = 2 and the variance
  // 2 / 0.6 = 3.33.
  for (const Case c : {Case{3.0f, 0.4f}, Case{2.5f, 0.8f}, Case{0.7f, 0.3f}}) {
    SCOPED_TRACE(c.p);
    const double mean = c.sk * c.p / (1 - c.p);
    expect_moments(moments(n, [&] { int k; rnd::Negative_Binomial_Deviate(c.sk, c.p, k); return k; }), mean,
                   mean / (1 - c.p), n);
  }
}

TEST(RandomSeeds, ConsoleDialogue) {
  namespace fs = std::filesystem;
  // The process number in the name keeps test runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("seeds_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The inner block closes the stream, and so writes the text out, before the same file is
    // opened as a unit.
    std::ofstream in(dir / "in.txt");
    in << "11, -22\n33 44 55\n";
  }
  platform::Open_Options old;
  old.status = platform::File_Status::Old;
  ASSERT_EQ(platform::Open_Unit(41, (dir / "in.txt").string(), old), 0);
  platform::Open_Options repl;
  repl.status = platform::File_Status::Replace;
  ASSERT_EQ(platform::Open_Unit(42, (dir / "out.txt").string(), repl), 0);

  const int k = platform::Random_Seed_Size();
  testing::internal::CaptureStdout();
  rnd::Set_Random_Seeds(41, 42);
  // Flushed before the capture ends, or a prompt still held in the unit's buffer would be missing
  // from the captured text.
  platform::Flush_Unit(6);
  const std::string prompt = testing::internal::GetCapturedStdout();
  // Both units are closed before out.txt is read back through a separate stream, which sees just
  // what has been written out.
  platform::Close_Unit(41);
  platform::Close_Unit(42);

  char count[8];
  std::snprintf(count, sizeof count, "%2d", k);
  EXPECT_EQ(prompt, std::string(" Enter ") + count + " integers for random no. seeds: \n");
  const std::vector<std::int32_t> all{11, -22, 33, 44, 55, 66, 77, 88};
  // The generator decides how many words k it takes, so the list is cut to its first k entries.
  EXPECT_EQ(platform::Random_Seed_Get(), std::vector<std::int32_t>(all.begin(), all.begin() + k));
  std::ifstream out(dir / "out.txt");
  std::string line;
  std::getline(out, line);
  std::string expected = " Random no. seeds: ";
  for (int i = 0; i < k; ++i) {
    char field[16];
    // Each seed is written right-aligned in ten columns with no separator: 11 becomes eight blanks
    // and "11".
    std::snprintf(field, sizeof field, "%10d", all[std::size_t(i)]);
    expected += field;
  }
  EXPECT_EQ(line, expected);
  fs::remove_all(dir);
}

}  // namespace random_test

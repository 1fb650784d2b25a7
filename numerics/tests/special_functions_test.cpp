// Bessel, Debye and error functions and factorials against the standard library's special
// functions, numerical quadrature and exact values.
#include "numerics/QZTV_Math_General.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace special_functions_test {

namespace mg = QZTV_Math_General;

namespace {

// D_n(x) = n / x^n * integral of t^n / (e^t - 1) from 0 to x, by composite Simpson in long
// double (for negative x the integrand is continued analytically, as the series is).
double debye_quadrature(int n, double x) {
  // Simpson's rule needs an even number of steps. x must not be zero, since the result is divided
  // by x^n.
  const int steps = 20000;
  const long double h = (long double)x / steps;
  auto f = [n](long double t) -> long double {
    // The integrand is 0/0 at t = 0. Near zero it behaves as t^(n-1), so its limit is 1 for n = 1
    // and 0 for higher orders.
    if (t == 0) return n == 1 ? 1.0L : 0.0L;
    // expm1 keeps the digits that exp(t) - 1 would lose for small t.
    return std::pow(t, n) / std::expm1(t);
  };
  long double s = f(0) + f(x);
  // The two ends carry weight 1, odd points 4 and even points 2.
  for (int i = 1; i < steps; ++i) s += (i % 2 ? 4 : 2) * f(i * h);
  return double(n * (s * h / 3) / std::pow((long double)x, n));
}

}  // namespace

TEST(Bessel, MatchesStandardLibrary) {
  for (float x = 0.05f; x < 30.0f; x += 0.37f) {
    // The library functions take just arguments of zero or above, so the reference uses x and the
    // sign is put on by parity: J0 is even, J1 is odd.
    for (float sx : {x, -x}) {
      const double s = sx < 0 ? -1.0 : 1.0;
      EXPECT_NEAR(mg::Bessj0(sx), std::cyl_bessel_j(0.0, double(x)), 2e-7) << x;
      EXPECT_NEAR(mg::Bessj1(sx), s * std::cyl_bessel_j(1.0, double(x)), 2e-7) << x;
      for (int n : {2, 3, 5, 8}) {
        // Odd orders change sign with the argument: for n = 3 and a negative sx the factor is -1,
        // for n = 2 it is 1.
        const double ref = (n % 2 && sx < 0 ? -1.0 : 1.0) * std::cyl_bessel_j(double(n), double(x));
        EXPECT_NEAR(mg::Bessj(n, sx), ref, 2e-6) << "n=" << n << " x=" << sx;
      }
    }
  }
  // Orders 0 and 1 must give exactly the results of their own routines.
  EXPECT_EQ(mg::Bessj(0, 3.3f), mg::Bessj0(3.3f));
  EXPECT_EQ(mg::Bessj(1, -3.3f), mg::Bessj1(-3.3f));
  // For a negative order J(-n) = (-1)^n J(n), so order -3 is minus order 3.
  EXPECT_NEAR(mg::Bessj(-3, 2.5f), -std::cyl_bessel_j(3.0, 2.5), 2e-6);
}

TEST(Bessel, EdgeValues) {
  EXPECT_EQ(mg::Bessj0(0.0f), 1.0f);
  // The true value falls short of 1 by x^2 / 4, about 6e-12, which a float cannot show.
  EXPECT_EQ(mg::Bessj0(5.0e-6f), 1.0f);
  EXPECT_EQ(mg::Bessj1(0.0f), 0.0f);
  // Very small arguments give a plain zero, although J1 is about x / 2 = 2.5e-6 there.
  EXPECT_EQ(mg::Bessj1(5.0e-6f), 0.0f);
  EXPECT_EQ(mg::Bessj0(-10.0f), mg::Bessj0(10.0f));
  EXPECT_EQ(mg::Bessj1(-10.0f), -mg::Bessj1(10.0f));
  EXPECT_EQ(mg::Bessj(2, 0.0f), 0.0f);
  EXPECT_EQ(mg::Bessj(3, -10.0f), -mg::Bessj(3, 10.0f));  // upward recurrence
  EXPECT_EQ(mg::Bessj(3, -2.0f), -mg::Bessj(3, 2.0f));    // downward recurrence
  EXPECT_EQ(mg::Bessj(2, -2.0f), mg::Bessj(2, 2.0f));
  // Far above the largest order the downward recurrence still normalises correctly.
  EXPECT_NEAR(mg::Bessj(20, 3.0f), std::cyl_bessel_j(20.0, 3.0), 1e-12);
}

TEST(Debye, LowOrdersAgainstQuadrature) {
  // 3.9, 4.0 and 4.1 lie close together, so a step between two forms of the function near 4 would
  // show.
  for (double x : {1.0e-3, 0.1, 0.5, 1.0, 2.0, 3.9, 4.0, 4.1, 6.0, 10.0, 20.0, 34.0}) {
    EXPECT_NEAR(mg::Debye1(x), debye_quadrature(1, x), 5e-13) << x;
    EXPECT_NEAR(mg::Debye2(x), debye_quadrature(2, x), 5e-13) << x;
    EXPECT_NEAR(mg::Debye3(x), debye_quadrature(3, x), 5e-13) << x;
    EXPECT_NEAR(mg::Debye4(x), debye_quadrature(4, x), 5e-13) << x;
  }
  // Large arguments: the asymptotic values n! zeta(n+1) n / x^n.
  for (double x : {40.0, 100.0, 800.0}) {
    EXPECT_NEAR(mg::Debye1(x), M_PI * M_PI / 6 / x, 1e-15);
    EXPECT_NEAR(mg::Debye2(x), 4 * std::riemann_zeta(3.0) / (x * x), 1e-15);
    EXPECT_NEAR(mg::Debye3(x), 18 * std::riemann_zeta(4.0) / (x * x * x), 1e-15);
    EXPECT_NEAR(mg::Debye4(x), 96 * std::riemann_zeta(5.0) / (x * x * x * x), 1e-15);
  }
  // The square of 1e160 is beyond the range of a double, yet the result must be a plain zero and
  // not a NaN.
  EXPECT_EQ(mg::Debye2(1e160), 0.0);
  mg::Init_Err_MathGen();
  EXPECT_EQ(mg::Debye1(0.0), 1.0);
  EXPECT_FALSE(mg::Math_Error_Flag);
  // The series starts 1 - n x / (2 (n + 1)), which for n = 4 is 1 - 0.4 x.
  EXPECT_DOUBLE_EQ(mg::Debye4(1e-9), 1.0 - 0.4e-9);
}

TEST(Debye, SeriesAndDispatch) {
  // Twelve terms of the series: accurate well inside its radius of convergence 2 pi.
  for (int n : {1, 2, 5, 7}) {
    for (double x : {0.3, 2.0, -1.0, -2.0}) {
      EXPECT_NEAR(mg::Debyen(n, x), debye_quadrature(n, x), 1e-12) << n << " " << x;
    }
  }
  mg::Init_Err_MathGen();
  // The tolerance is wider than in the loop above because the cut-off series loses accuracy as x
  // grows towards 2 pi.
  EXPECT_NEAR(mg::Debye_dp(5, 3.0), debye_quadrature(5, 3.0), 1e-8);
  // Orders up to 4 have no upper bound on the argument: 12 is beyond 2 pi and still valid for
  // order 3.
  EXPECT_NEAR(mg::Debye_sp(3, 12.0f), debye_quadrature(3, 12.0), 1e-7);
  // A negative argument goes through the series: D1(-1) = D1(1) + 1/2.
  EXPECT_NEAR(mg::Debye_sp(1, -1.0f), mg::Debye1(1.0) + 0.5, 1e-6);
  // The bound 2 pi is strict.
  EXPECT_NE(mg::Debye_dp(5, 6.283185307179586), 0.0);
  EXPECT_FALSE(mg::Math_Error_Flag);
}

TEST(Debye, Failures) {
  struct Case {
    int n;
    double x;
    bool single;
    const char* message;
  };
  // A negative order is reported with the same text as order zero. The bound 2 pi counts for
  // orders from 5 up, and for negative arguments at any order.
  const Case cases[] = {
      {0, 1.0, true, "The order for Debye function was ZERO!"},
      {-2, 1.0, false, "The order for Debye function was ZERO!"},
      {6, 7.0, true, "The argument was greater then 2Pi and the order >= 5!"},
      {5, 6.2831855, true, "The argument was greater then 2Pi and the order >= 5!"},
      {2, -7.0, false, "The argument is negative and less than 2Pi"},
  };
  for (const Case& c : cases) {
    mg::Init_Err_MathGen();
    const double v = c.single ? mg::Debye_sp(c.n, float(c.x)) : mg::Debye_dp(c.n, c.x);
    // A failure returns 0, so the flag has to be read to know that the value means nothing.
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(mg::Math_Error_Flag);
    EXPECT_EQ(mg::Math_Error_Message, c.message);
  }
  mg::Init_Err_MathGen();
  EXPECT_EQ(mg::Debye1(-1.0), 0.0);
  EXPECT_EQ(mg::Math_Error_Message, "DEBYE1 doesn't work with negative Argument");
  // Not cleared by a later success; a later failure replaces the message.
  EXPECT_NE(mg::Debye2(1.0), 0.0);
  // The flag stays up after the success of Debye2, so a caller must call Init_Err_MathGen before a
  // calculation it wants to check.
  EXPECT_TRUE(mg::Math_Error_Flag);
  EXPECT_EQ(mg::Debye3(-0.5), 0.0);
  EXPECT_EQ(mg::Math_Error_Message, "DEBYE3 doesn't work with negative Argument");
  EXPECT_EQ(mg::Debye4(-0.5), 0.0);
  EXPECT_EQ(mg::Math_Error_Message, "DEBYE4 doesn't work with negative Argument");
  EXPECT_EQ(mg::Debyen(3, 7.0), 0.0);
  EXPECT_EQ(mg::Math_Error_Message, "The absolute value of argument for DEBYEN was greater than 2PI ");
}

TEST(Cheval, ChebyshevSeries) {
  const double a[] = {2.0, 0.5, -0.25, 0.125};
  for (double t : {-0.9, -0.6, -0.3, 0.0, 0.59, 0.6, 0.95}) {
    // Direct sum with T_k(t) = cos(k acos t).
    double ref = a[0] / 2;
    for (int k = 1; k <= 3; ++k) ref += a[k] * std::cos(k * std::acos(t));
    EXPECT_NEAR(mg::Cheval(3, a, t), ref, 1e-15) << t;
    EXPECT_EQ(mg::Cheval(0, a, t), 1.0);
  }
  // A negative order means no terms at all and gives 0.
  EXPECT_EQ(mg::Cheval(-1, a, 0.3), 0.0);
}

TEST(ErrorFunction, MatchesStandardLibrary) {
  // The step 1/16 is exact in binary, so x meets 0 and both ends exactly.
  for (float x = -6.0f; x <= 6.0f; x += 0.0625f) EXPECT_NEAR(mg::Erf(x), std::erf(double(x)), 2.5e-7) << x;
  // The pairs at 0.5 and 4 lie just on and just above a value, where a change of formula would
  // show as a step.
  for (float x : {0.5f, 0.50001f, 4.0f, 4.0001f, 5.79f}) EXPECT_NEAR(mg::Erf(x), std::erf(double(x)), 2.5e-7) << x;
  EXPECT_EQ(mg::Erf(0.0f), 0.0f);
  EXPECT_EQ(mg::Erf(6.0f), 1.0f);
  EXPECT_EQ(mg::Erf(-6.0f), -1.0f);
  EXPECT_EQ(mg::Erf(-1.3f), -mg::Erf(1.3f));
}

TEST(Factorials, ExactValues) {
  // tgamma(n + 1) is n!; rounding takes away its last-digit error before the exact comparison.
  for (int n = 0; n <= 12; ++n) EXPECT_EQ(mg::Factorial(n), int(std::lround(std::tgamma(n + 1.0)))) << n;
  EXPECT_EQ(mg::Factorial(12), 479001600);
  // 12! is the largest factorial in a 32-bit int. 13! = 6227020800 does not fit, and 0 stands for
  // that, while negative arguments give 1.
  EXPECT_EQ(mg::Factorial(13), 0);
  EXPECT_EQ(mg::Factorial(-3), 1);
  EXPECT_EQ(mg::Factorial_dp(20), 2432902008176640000.0);
  EXPECT_EQ(mg::Factorial_dp(0), 1.0);
  EXPECT_DOUBLE_EQ(mg::Factorial_dp(25), std::tgamma(26.0));
  EXPECT_FLOAT_EQ(mg::Factorial_sp(10), 3628800.0f);
  EXPECT_EQ(mg::Factorial_sp(-1), 1.0f);
  // 35! is about 1e40 and 171! about 1.2e309, beyond float and double; the floating forms become
  // infinite instead of returning 0.
  EXPECT_TRUE(std::isinf(mg::Factorial_sp(35)));
  EXPECT_TRUE(std::isinf(mg::Factorial_dp(171)));
}

}  // namespace special_functions_test

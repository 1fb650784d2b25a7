// Special functions of the general-mathematics module: Bessel functions of the first kind,
// Debye functions with their Chebyshev-series evaluator, the error function, factorials.
#include "numerics/QZTV_Math_General.h"

#include <cmath>
#include <cstdlib>

namespace QZTV_Math_General {

namespace {

// Polynomial c[0] + c[1] y + ... evaluated in double.
template <std::size_t N>
double poly(const double (&c)[N], double y) {
  double r = c[N - 1];
  // Horner's scheme from the highest coefficient down. The test i-- > 0 also handles i = 0 without
  // the unsigned index wrapping. For c = {1, 2, 3} and y = 2, r goes 3, 8, 17.
  for (std::size_t i = N - 1; i-- > 0;) r = r * y + c[i];
  return r;
}

// x to an integer power by repeated squaring, as the compiler's integer power does.
double powi(double x, int k) {
  double r = 1.0;
  double b = x;
  // b runs through x, x^2, x^4, ... and r takes the powers whose bit is set in k: for k = 12 it
  // takes x^4 and x^8. k must not be negative, since the cast would turn it into a huge exponent,
  // not a reciprocal.
  for (unsigned u = unsigned(k); u != 0; u >>= 1) {
    if (u & 1u) r *= b;
    b *= b;
  }
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Bessel functions: rational approximations below 8, asymptotic forms above.
// ---------------------------------------------------------------------------------------

float Bessj0(float x) {
  static constexpr double p_small[] = {57568490574.0, -13362590354.0, 651619640.7,
                                       -11214424.18,  77392.33017,    -184.9052456};
  static constexpr double q_small[] = {57568490411.0, 1029532985.0, 9494680.718, 59272.64853, 267.8532712, 1.0};
  static constexpr double p_large[] = {1.0, -0.001098628627, 2.734510407e-5, -2.073370639e-6, 2.093887211e-7};
  static constexpr double q_large[] = {-0.01562499995, 0.0001430488765, -6.911147651e-6, 7.621095161e-7,
                                       -9.34945152e-8};
  const float ax = std::fabs(x);
  // x^2 / 4, the first correction to 1, is below 2.5e-11 here and would vanish in a float.
  if (ax < 1.0e-5f) return 1.0f;
  if (ax < 8.0f) {
    const float y = x * x;
    return float(poly(p_small, y) / poly(q_small, y));
  }
  // z lies in (0, 1] from here on, so the large-argument polynomials in y = z^2 are only evaluated
  // between 0 and 1.
  const float z = 8.0f / ax;
  const float y = z * z;
  const float xx = ax - 0.7853982f;
  const double ans1 = poly(p_large, y);
  const double ans2 = poly(q_large, y);
  return float(std::sqrt(0.63661975f / ax) * (std::cos(xx) * ans1 - z * std::sin(xx) * ans2));
}

// Same scheme as Bessj0, but J1 is odd: the small branch gets its sign from the factor x, while
// the large one works on |x| and restores the sign at the end.
float Bessj1(float x) {
  static constexpr double p_small[] = {72362614232.0, -7895059235.0, 242396853.1,
                                       -2972611.439,  15704.4826,    -30.16036606};
  static constexpr double q_small[] = {144725228442.0, 2300535178.0, 18583304.74, 99447.43394, 376.9991397, 1.0};
  static constexpr double p_large[] = {1.0, 0.00183105, -3.516396496e-5, 2.457520174e-6, -2.40337019e-7};
  static constexpr double q_large[] = {0.04687499995, -0.0002002690873, 8.449199096e-6, -8.8228987e-7,
                                       1.05787412e-7};
  const float ax = std::fabs(x);
  if (ax < 1.0e-5f) return 0.0f;
  if (ax < 8.0f) {
    const float y = x * x;
    return float(x * poly(p_small, y) / poly(q_small, y));
  }
  const float z = 8.0f / ax;
  const float y = z * z;
  const float xx = ax - 2.3561945f;
  const double ans1 = poly(p_large, y);
  const double ans2 = poly(q_large, y);
  const double ans = std::sqrt(0.63661975f / ax) * (std::cos(xx) * ans1 - z * std::sin(xx) * ans2);
  return float(x < 0.0f ? -ans : ans);
}

// Orders 0 and 1 go straight to their own functions. Higher orders are built by recurrence on |x|,
// in the direction that is stable for the given x and n.
float Bessj(int n, float x) {
  // A negative order follows from J(-n) = (-1)^n J(n).
  if (n < 0) {
    const float v = Bessj(-n, x);
    // The remainder of a negative odd n is -1 in C++, so the test has to be against 0, not for 1.
    return (n % 2 != 0) ? -v : v;
  }
  if (n == 0) return Bessj0(x);
  if (n == 1) return Bessj1(x);
  const float ax = std::fabs(x);
  // J(n) vanishes at 0 for n >= 1, and leaving here keeps 2 / ax below from dividing by zero.
  if (ax == 0.0f) return 0.0f;
  float ans;
  if (ax > float(n)) {
    // Upward recurrence is stable above the order.
    const float tox = 2.0f / ax;
    float bjm = Bessj0(ax);
    float bj = Bessj1(ax);
    // Each pass applies J(j+1) = (2j / x) J(j) - J(j-1). For n = 3 it runs with j = 1 and 2,
    // leaving J(3) in bj.
    for (int j = 1; j <= n - 1; ++j) {
      const float bjp = float(j) * tox * bj - bjm;
      bjm = bj;
      bj = bjp;
    }
    ans = bj;
  } else {
    // Miller's downward recurrence, normalised by J0 + 2 (J2 + J4 + ...) = 1.
    const float tox = 2.0f / ax;
    // The starting order lies above n and is forced even by halving and doubling: n = 3 gives 2 *
    // ((3 + 10) / 2) = 12. The alternation of jsum relies on this to pick the even orders.
    const int m = 2 * ((n + int(std::sqrt(40.0f * float(n)))) / 2);
    bool jsum = false;
    float bjp = 0.0f, bj = 1.0f, sum = 0.0f;
    ans = 0.0f;
    for (int j = m; j >= 1; --j) {
      const float bjm = float(j) * tox * bj - bjp;
      bjp = bj;
      bj = bjm;
      // The recurrence is linear, so a common factor cancels in the final ans / sum. All four
      // values must be scaled together, or their ratio would be wrong.
      if (std::fabs(bj) > 1.0e10f) {
        bj *= 1.0e-10f;
        bjp *= 1.0e-10f;
        ans *= 1.0e-10f;
        sum *= 1.0e-10f;
      }
      // bj now holds the unnormalised J(j-1). With m even, jsum is true exactly when j is odd, so
      // only even orders are added, ending with J(0) at j = 1.
      if (jsum) sum += bj;
      jsum = !jsum;
      // After the shift above, bjp is the value of order j, so this catches the unnormalised J(n).
      if (j == n) ans = bjp;
    }
    // J(0) was added like the other even orders, so doubling counts it twice; taking bj, which is
    // J(0) after the loop, off once gives the normalising sum.
    sum = 2.0f * sum - bj;
    ans = ans / sum;
  }
  // n is at least 2 here, so the remainder test for 1 is enough; odd orders are odd functions of
  // x.
  return (x < 0.0f && (n % 2) == 1) ? -ans : ans;
}

// ---------------------------------------------------------------------------------------
// Debye functions
// ---------------------------------------------------------------------------------------

double Cheval(int n, std::span<const double> a, double t) {
  // n is the index of the last coefficient, so a must hold n + 1 entries. The first one counts
  // half: the result is a[0] / 2 + a[1] T1(t) + ... + a[n] Tn(t).
  if (n < 0) return 0.0;
  if (std::fabs(t) < 0.6) {
    double u0 = 0.0, u1 = 0.0, u2 = 0.0;
    const double tt = t + t;
    for (int i = n; i >= 0; --i) {
      u2 = u1;
      u1 = u0;
      u0 = tt * u1 + a[std::size_t(i)] - u2;
    }
    // Clenshaw's recurrence leaves its last and third-last values here; half their difference
    // yields the halved first term. For n = 1 this is (2 t a[1] + a[0]) / 2.
    return (u0 - u2) / 2.0;
  }
  // Reinsch's modification near the ends of the interval keeps the rounding small.
  double d1 = 0.0, d2 = 0.0, u1 = 0.0, u2 = 0.0;
  if (t >= 0.6) {
    // tt is 2 (t - 1), small near t = 1. The loop carries the difference d1 = u1 - u2 of
    // successive Clenshaw values, so nearly equal numbers are never subtracted.
    const double tt = 2.0 * ((t - 0.5) - 0.5);
    for (int i = n; i >= 0; --i) {
      d2 = d1;
      u2 = u1;
      d1 = tt * u2 + a[std::size_t(i)] + d2;
      u1 = d1 + u2;
    }
    return (d1 + d2) / 2.0;
  }
  // Mirror case near t = -1: tt is 2 (t + 1) and d1 carries the sum u1 + u2, hence the opposite
  // signs in the loop and the result.
  const double tt = 2.0 * ((t + 0.5) + 0.5);
  for (int i = n; i >= 0; --i) {
    d2 = d1;
    u2 = u1;
    d1 = tt * u2 + a[std::size_t(i)] - d2;
    u1 = d1 - u2;
  }
  return (d1 - d2) / 2.0;
}

namespace {

// Chebyshev coefficients of the Debye functions of orders 1 to 4 on 0 <= x <= 4.
constexpr double kDebyeCoeff[4][19] = {
    {2.400659719038141, 0.19372130421893602, -0.006232912455489577, 0.000351117477020648,
     -2.28222466701231e-05, 1.580546787503e-06, -1.1353781970719e-07, 8.35833611875e-09, -6.2644247872e-10,
     4.76033489e-11, -3.6574154e-12, 2.835431e-13, -2.214729e-14, 1.74092e-15, -1.3759e-16, 1.093e-17, -8.7e-19,
     7e-20, -1e-20},
    {2.594381023257077, 0.286335720453072, -0.010206265615804672, 0.0006049109775346843,
     -4.052576589502104e-05, 2.86338263288107e-06, -2.0863943030651e-07, 1.552378758264e-08,
     -1.17312800866e-09, 8.973585888e-11, -6.93176137e-12, 5.3980568e-13, -4.232405e-14, 3.33778e-15,
     -2.6455e-16, 2.106e-17, -1.68e-18, 1.3e-19, -1e-20},
    {2.707737068327441, 0.34006813521109175, -0.012945150184440868, 0.0007963755380173816,
     -5.463600095908238e-05, 3.92430195988049e-06, -2.8940328235386e-07, 2.173176139625e-08,
     -1.65420999498e-09, 1.2727961892e-10, -9.87963459e-12, 7.725074e-13, -6.077972e-14, 4.80759e-15,
     -3.8204e-16, 3.048e-17, -2.44e-18, 2e-19, -2e-20},
    {2.7818694150205237, 0.37497678352689284, -0.014940907399031584, 0.0009456798114370427,
     -6.613291613893255e-05, 4.81563298214449e-06, -3.5880839587593e-07, 2.71601187416e-08,
     -2.08070991223e-09, 1.6093838692e-10, -1.254709791e-11, 9.8472647e-13, -7.772369e-14, 6.16483e-15,
     -4.9107e-16, 3.927e-17, -3.15e-18, 2.5e-19, -2e-20},
};

// Bernoulli numbers B2, B4, ..., B24 (Abramowitz and Stegun, Handbook of Mathematical
// Functions, table 23.2).
constexpr double kBernoulli[12] = {1.0 / 6.0,         -1.0 / 30.0,      1.0 / 42.0,       -1.0 / 30.0,
                                   5.0 / 66.0,        -691.0 / 2730.0,  7.0 / 6.0,        -3617.0 / 510.0,
                                   43867.0 / 798.0,   -174611.0 / 330.0, 854513.0 / 138.0, -236364091.0 / 2730.0};

// Machine constants of double precision as the Debye functions use them.
constexpr double kXLow = 4.2146848510894035e-8;       // sqrt(8 eps)
// Above this, exp(-x) is below twice the machine precision and one term of the exponential sum is
// enough.
constexpr double kXUpper = 35.35050620855721;         // -ln(2 eps)
constexpr double kXLim = 708.3964185322641;           // -ln(smallest normal double)
constexpr double kCoeffCut = 2.220446049250313e-18;  // eps / 100
// Radius of convergence of the Bernoulli series in Debyen, and so the limit on |x| wherever that
// series is used.
constexpr double kTwoPi = 6.283185307179586;

const char* const kNegativeMessage[4] = {
    "DEBYE1 doesn't work with negative Argument", "DEBYE2 doesn't work with negative Argument",
    "DEBYE3 doesn't work with negative Argument", "DEBYE4 doesn't work with negative Argument"};

// Computes D_m(x) = (m / x^m) times the integral of t^m / (e^t - 1) from 0 to x. m must be 1 to 4,
// as it indexes the tables. Up to x = 4 it uses a Chebyshev series, above that the full integral
// to infinity minus the tail beyond x.
double debye_low_order(int m, double x) {
  if (x < 0.0) {
    Set_Math_Error(kNegativeMessage[m - 1]);
    return 0.0;
  }
  const double* a = kDebyeCoeff[m - 1];
  int nterms = 18;
  while (nterms > 0 && std::fabs(a[nterms]) <= kCoeffCut) --nterms;
  if (x <= 4.0) {
    if (x < kXLow) {
      switch (m) {
        case 1: return ((x - 9.0) * x + 36.0) / 36.0;
        case 2: return ((x - 8.0) * x + 24.0) / 24.0;
        case 3: return ((x - 7.5) * x + 20.0) / 20.0;
        default: return ((2.5 * x - 18.0) * x + 45.0) / 45.0;
      }
    }
    // Maps 0 <= x <= 4 onto -1 <= t <= 1: x = 0 gives -1, x = 2 gives -0.5, x = 4 gives 1. The
    // series is in x^2, so the linear term of D_m is subtracted separately below.
    const double t = (x * x / 8.0 - 0.5) - 0.5;
    const double cheb = Cheval(nterms, std::span<const double>(a, 19), t);
    switch (m) {
      case 1: return cheb - x / 4.0;
      case 2: return cheb - x / 3.0;
      case 3: return cheb - 0.375 * x;
      default: return cheb - 2.0 * x / 5.0;
    }
  }
  // Above the cut-off the asymptotic value itself is below the smallest normal number.
  static constexpr double xlim2[4] = {0.0, 1.4700100144297856e154, 9.566689641864409e102, 2.586240004747969e77};
  // Order 1 must skip this test: its table entry of 0.0 would send every x arriving here to zero.
  if (m >= 2 && x > xlim2[m - 1]) return 0.0;
  double value;
  switch (m) {
    case 1: value = 1.0 / (0.6079271018540267 * x); break;
    case 2: value = 4.808227612638377 / (x * x); break;
    case 3: value = 1.0 / (0.05132991127342167 * x * x * x); break;
    default: value = 99.54506449376352 / (x * x * x * x); break;
  }
  if (x < kXLim) {
    const double expmx = std::exp(-x);
    double sum;
    if (x > kXUpper) {
      switch (m) {
        case 1: sum = 1.0 + 1.0 / x; break;
        case 2: sum = ((x + 2.0) * x + 2.0) / (x * x); break;
        case 3: sum = (((x + 3.0) * x + 6.0) * x + 6.0) / (x * x * x); break;
        default: sum = ((((x + 4.0) * x + 12.0) * x + 24.0) * x + 24.0) / (x * x * x * x); break;
      }
    } else {
      // Keeps k x within kXLim, so that exp(-k x) stays a normal number: x = 10 gives 70 terms.
      double rk = std::trunc(kXLim / x);
      const int nexp = int(rk);
      double xk = rk * x;
      sum = 0.0;
      for (int i = nexp; i >= 1; --i) {
        double term;
        switch (m) {
          case 1: term = 1.0 + 1.0 / xk; break;
          case 2: term = 1.0 + 2.0 / xk + 2.0 / (xk * xk); break;
          case 3: term = ((6.0 / xk + 6.0) / xk + 3.0) / xk + 1.0; break;
          default: term = (((24.0 / xk + 24.0) / xk + 12.0) / xk + 4.0) / xk + 1.0; break;
        }
        // Horner's scheme in exp(-x), from the largest k down to 1. rk and xk must step together,
        // as xk is k x; the last factor exp(-x) is applied after the loop.
        sum = sum * expmx + term / rk;
        rk -= 1.0;
        xk -= x;
      }
    }
    value = value - double(m) * sum * expmx;
  }
  return value;
}

// Steps shared by Debye_sp and Debye_dp; ok is false when a failure was reported.
double debye_any(int n, double x, bool& ok) {
  // Stays false on the error returns, which lets Debye_sp tell a reported failure from a genuine
  // result.
  ok = false;
  if (n <= 0) {
    Set_Math_Error("The order for Debye function was ZERO!");
    return 0.0;
  }
  if (x < 0.0) {
    if (std::fabs(x) > kTwoPi) {
      Set_Math_Error("The argument is negative and less than 2Pi");
      return 0.0;
    }
    ok = true;
    // Negative arguments go to the series for every order, because debye_low_order rejects them.
    // The range check has already been made, so Debyen does not report an error here.
    return Debyen(n, x);
  }
  if (n <= 4) {
    ok = true;
    return debye_low_order(n, x);
  }
  if (x > kTwoPi) {
    Set_Math_Error("The argument was greater then 2Pi and the order >= 5!");
    return 0.0;
  }
  ok = true;
  return Debyen(n, x);
}

}  // namespace

double Debye1(double x) { return debye_low_order(1, x); }
double Debye2(double x) { return debye_low_order(2, x); }
double Debye3(double x) { return debye_low_order(3, x); }
double Debye4(double x) { return debye_low_order(4, x); }

double Debyen(int n, double x) {
  if (std::fabs(x) > kTwoPi) {
    Set_Math_Error("The absolute value of argument for DEBYEN was greater than 2PI ");
    return 0.0;
  }
  double sum = 0.0;
  double fact = 1.0;
  for (int k = 1; k <= 12; ++k) {
    const int k2 = 2 * k;
    // Extends the factorial from (2k - 2)! to (2k)!: 2, 24, 720, ...
    fact *= double(k2 - 1) * double(k2);
    sum += kBernoulli[k - 1] * powi(x, k2) / (double(n + k2) * fact);
  }
  // Only the linear term feels the sign of x, the rest being even powers. For n = 1, x = 1 the sum
  // starts 1/36 - 1/3600, giving about 0.7775.
  return 1.0 - x * double(n) / double(2 * n + 2) + double(n) * sum;
}

float Debye_sp(int n, float x) {
  bool ok = false;
  const double value = debye_any(n, double(x), ok);
  if (!ok) return 0.0f;
  // Checked while still in double, since converting a value beyond the float range is undefined.
  if (value > 3.4028234663852886e38) {
    Set_Math_Error("The value is greater than huge value for real case! in Debye Function");
    return 0.0f;
  }
  return float(value);
}

double Debye_dp(int n, double x) {
  bool ok = false;
  // ok is not needed here: the failing paths already return 0.0 after reporting the error.
  return debye_any(n, x, ok);
}

// ---------------------------------------------------------------------------------------
// Error function and factorials
// ---------------------------------------------------------------------------------------

float Erf(float x) {
  const float ax = std::fabs(x);
  if (ax <= 0.5f) {
    const float t = x * x;
    const float top = float(
        (((7.7105849500132e-5 * t - 0.00133733772997339) * t + 0.0323076579225834) * t + 0.0479137145607681) * t +
        1.128379167095513);
    const float bot =
        float(((0.00301048631703895 * t + 0.0538971687740286) * t + 0.375795757275549) * t + 1.0);
    return x * top / bot;
  }
  if (ax <= 4.0f) {
    static constexpr double p[] = {-1.36864857382717e-7, 0.564195517478974, 7.21175825088309,
                                   43.1622272220567,     152.98928504694,   339.320816734344,
                                   451.918953711873,     300.459261020162};
    static constexpr double q[] = {1.0,              12.7827273196294, 77.0001529352295, 277.585444743988,
                                   638.980264465631, 931.35409485061,  790.950925327898, 300.459260956983};
    // These coefficients run from the highest power down, the reverse of what poly expects.
    double pt = p[0], qt = q[0];
    for (int i = 1; i < 8; ++i) {
      pt = pt * ax + p[i];
      qt = qt * ax + q[i];
    }
    const float top = float(pt);
    const float bot = float(qt);
    // The ratio times exp(-x^2) approximates 1 - erf(|x|); the sign is put back afterwards because
    // erf is odd.
    const float e = 1.0f - std::exp(-x * x) * top / bot;
    return x < 0.0f ? -e : e;
  }
  if (ax < 5.8f) {
    const float x2 = x * x;
    const float t = 1.0f / x2;
    const float top = float(
        (((2.10144126479064 * t + 26.2370141675169) * t + 21.3688200555087) * t + 4.6580782871847) * t +
        0.282094791773523);
    const float bot = float(
        (((94.153775055546 * t + 187.11481179959) * t + 99.0191814623914) * t + 18.0124575948747) * t + 1.0);
    const float f = (0.5641896f - top / (x2 * bot)) / ax;
    const float e = 1.0f - std::exp(-x2) * f;
    return x < 0.0f ? -e : e;
  }
  // From 5.8 on, erf differs from 1 by less than a float can resolve.
  return x < 0.0f ? -1.0f : 1.0f;
}

int Factorial(int n) {
  // 12! = 479001600 is the largest factorial a 32-bit int holds, so 0 marks an order out of range.
  // Orders below 2, negative ones included, give 1.
  if (n > 12) return 0;
  int f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

float Factorial_sp(int n) {
  float f = 1.0f;
  // No range check: 34! still fits a float, while 35! becomes infinity.
  for (int i = 2; i <= n; ++i) f *= float(i);
  return f;
}

double Factorial_dp(int n) {
  double f = 1.0;
  // Stays finite up to 170!; 171! becomes infinity.
  for (int i = 2; i <= n; ++i) f *= double(i);
  return f;
}

}  // namespace QZTV_Math_General

// Random deviates.  Every deviate comes from the platform's uniform source of singles in
// [0, 1); methods with a costly set-up keep it in this module between calls.
#include "numerics/QZTV_Random.h"

#include "platform/format.h"
#include "platform/random.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace QZTV_Random {

// Turns single-precision uniforms into deviates of many distributions, mostly by drawing a
// candidate, testing it with cheap bounds first and logarithms last, and looping until one is
// accepted. Methods that need derived constants store them in file-level structs when told to, and
// later calls read them back, while several still read their arguments directly, so both must
// describe the same distribution. Each struct is one slot shared by all callers of that method.
// Composite routines, such as the Poisson and chi-square ones, pick a simpler routine by parameter
// range and transform its result. Routines with argument checks report through the flag and
// message below, which hold just the latest outcome.
bool Random_Error_Flag = false;
std::string Random_Error_Message;

void Init_Err_Random() {
  Random_Error_Flag = false;
  Random_Error_Message.clear();
}

namespace {

constexpr float kTiny = std::numeric_limits<float>::min();   // smallest normal single
constexpr float kHuge = std::numeric_limits<float>::max();
constexpr float kPi = 3.1415927f;

// Stores its own copy of the text, cut to the length limit, so the view need not outlive the call.
void set_error(std::string_view message) {
  Random_Error_Flag = true;
  Random_Error_Message = std::string(message.substr(0, Error_Message_Length));
}

float uniform() { return platform::Random_Number(); }

// Nearest integer, halves away from zero.  Values beyond the integer range saturate and a
// NaN gives 0, where a plain conversion would be undefined.
int nint(float x) {
  if (!(x == x)) return 0;
  // The limits are tested in double because 2147483647 has no exact single; the nearest one is
  // 2147483648.
  const double r = std::round(double(x));
  if (r >= 2147483647.0) return std::numeric_limits<int>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int>::min();
  return int(r);
}

// Integer part toward zero, saturating like nint.
int trunc_int(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int>::min();
  return int(x);
}

// Kept set-ups, one per method.
struct Binomial_Inversion_Setup {
  int r0 = 0;
  float pr = 0.0f, odds = 0.0f;
} g_bin_inv;

// Here p is the smaller of the success and failure probabilities. The value of np decides which
// group of constants a set-up fills and a later call reads: above 30 the BTPE group, otherwise the
// inversion group.
struct Binomial_Setup {
  float p = 0, q = 0, np = 0;
  // BTPE constants
  int m = 0;
  float fm = 0, npq = 0, p1 = 0, xm = 0, xl = 0, xr = 0, c = 0, xll = 0, xlr = 0, p2 = 0, p3 = 0, p4 = 0;
  // inversion constants
  float qn = 0, r = 0, g = 0;
} g_bin;

struct Gamma_Large_Setup {
  float b = 0, h = 0;
} g_gam_large;

// a is the point where the power part of the envelope meets the exponential tail, p the chance of
// the power part, and uf the uniform at or below which the deviate is returned as 0.
struct Gamma_Small_Setup {
  float a = 0, p = 0, c = 0, uf = 0, vr = 0, d = 0;
} g_gam_small;

struct Inverse_Gaussian_Setup {
  float a = 0, c = 0, d = 0, e = 0;
} g_gig;

struct Multivariate_Setup {
  int n2 = 0;
} g_mvn;

// m doubles as the key of the kept constants. Its initial 0 matches no valid request, so the first
// accepted call computes them.
struct T_Setup {
  int m = 0;
  float s = 0, c = 0, a = 0, f = 0, g = 0;
} g_t;

// swap remembers that the shapes were exchanged so that the larger comes first; the result is
// mirrored back at the end.
struct Beta_Setup {
  bool swap = false;
  float d = 0, f = 0, h = 0, t = 0, c = 0;
} g_beta;

// Interval j runs from theta[j-1] to theta[j] on the half circle, and p[j] is its probability. The
// set-up admits at most 20 intervals, which keeps index nk inside both arrays.
struct Von_Mises_Setup {
  int nk = 0;
  float theta[21] = {};
  float p[21] = {};  // p[1..nk]
} g_vm;

}  // namespace

// ---------------------------------------------------------------------------------------
// Normal deviates
// ---------------------------------------------------------------------------------------

void Normal_Deviate(float& z) {
  // Ratio of uniforms with quadratic bounds around the acceptance region.
  constexpr float s = 0.449871f, t = -0.386595f, a = 0.196f, b = 0.25472f, r1 = 0.27597f, r2 = 0.27846f;
  float u, v;
  for (;;) {
    u = uniform();
    v = 1.7156f * (uniform() - 0.5f);
    const float x = u - s;
    const float y = std::fabs(v) - t;
    const float q = x * x + y * (a * y - b * x);
    // Below r1 the point is surely inside the acceptance region and above r2 surely outside, so
    // the logarithm is needed just for the thin band between.
    if (q < r1) break;
    if (q > r2) continue;
    // A zero u cannot reach the division below: even at v = 0 it gives q of about 0.27598, just
    // past r1, and here infinity times zero is a NaN, which compares false and forces a new draw.
    if (v * v < -4.0f * std::log(u) * u * u) break;
  }
  z = v / u;
}

void Normal_Deviate_Method(int method, float& z) {
  // A uniform of exactly 0 would make either form infinite (ln 0, or a division by 0), and
  // a Poisson count built on it would come out as the largest integer: it is drawn again.
  if (method == 2) {
    float u1;
    do u1 = uniform();
    while (u1 <= 0.0f);
    const float u2 = uniform();
    // Box-Muller yields a pair of normals; the cosine one is kept and the sine one is not
    // computed, so nothing carries over between calls.
    z = std::sqrt(-2.0f * std::log(u1)) * std::cos(6.2831855f * u2);
  } else if (method == 3) {
    float u, v;
    for (;;) {
      u = uniform();
      const float w = uniform();
      // Scales v to plus or minus sqrt(2/e), the extent of the acceptance region v * v <= -4 u * u
      // ln u that the test below checks in rearranged form.
      v = (2.0f * w - 1.0f) * 0.8577639f;
      if (u <= 0.0f) continue;
      if (-std::log(u) >= 0.25f * v * v / (u * u)) break;
    }
    z = v / u;
  }
}

// ---------------------------------------------------------------------------------------
// Poisson deviates
// ---------------------------------------------------------------------------------------

void Poisson_Deviate(float mu, int& n) {
  float z = 0.0f;
  // Written as a negation so that a NaN mean also gives 0.
  if (!(mu > 0.0f)) {
    n = 0;
  } else if (mu < 30.0f) {
    Poisson_Deviate_Product(mu, n);
  } else if (mu < 87.0f) {
    Normal_Deviate_Method(2, z);
    // The square root of a Poisson count has a spread of nearly 1/2 whatever the mean, hence z /
    // 2. With mu = 36 and z = 1, r is 6.5 and 42.25 - 0.33 rounds to 42.
    const float r = std::sqrt(mu) + z / 2.0f;
    n = std::max(0, nint(r * r - 0.33f));
  } else if (mu < 500.0f) {
    Normal_Deviate_Method(3, z);
    const float r = std::sqrt(mu) + z / 2.0f;
    n = std::max(0, nint(r * r - 0.33f));
  } else {
    Normal_Deviate_Method(2, z);
    n = std::max(0, nint(mu + z * std::sqrt(mu)));
  }
}

void Poisson_Deviate_Product(float mu, int& n) {
  // Uniforms are multiplied until the product falls below exp(-mu); the count is the number of
  // multiplications after the first draw. For mu = 1 the limit is 0.368, and draws 0.9, 0.5, 0.6
  // give products 0.9, 0.45, 0.27, so n = 2. The work grows with mu, about mu + 1 draws a call.
  const float e = std::exp(-mu);
  float prod = uniform();
  n = 0;
  // The product can only reach zero when e itself has underflowed; stop there as well.
  while (prod >= e && prod > 0.0f) {
    prod *= uniform();
    ++n;
  }
}

void Poisson_Deviate_Normal(float mu, int method, int variant, int& n) {
  // The starting 0 stays in place for a method other than 2 or 3, and the count is then just the
  // rounded centre. A negative mu makes the square root a NaN, which nint turns into 0.
  float z = 0.0f;
  Normal_Deviate_Method(method, z);
  if (variant >= 1) {
    const float r = std::sqrt(mu) + z / 2.0f;
    n = nint(r * r - 0.33f);
  } else {
    n = nint(mu + z * std::sqrt(mu));
  }
  n = std::max(0, n);
}

// ---------------------------------------------------------------------------------------
// Binomial deviates and their supporting routines
// ---------------------------------------------------------------------------------------

void Log_Gamma(double x, double& value) {
  // Zero and the negative integers are poles of the gamma function; they yield 0 instead of an
  // infinity.
  if (x <= 0.0 && std::fabs(x - std::trunc(x)) <= 2.2250738585072014e-308) {
    value = 0.0;
    return;
  }
  double arg = x < 0.0 ? 1.0 - x : x;
  double product = 1.0;
  // The series is accurate for large arguments, so arg is raised above 10 and the factors passed
  // on the way are divided out through their logarithm. For x = 5 the product is 5 * 6 * ... * 10
  // = 151200, and Gamma(11) / 151200 = 24 = Gamma(5).
  while (arg <= 10.0) {
    product *= arg;
    arg += 1.0;
  }
  // Stirling series for ln Gamma(arg + 1/2).
  arg -= 0.5;
  const double t = 1.0 / (arg * arg);
  value = 0.9189385332046727 +
          arg * (std::log(arg) - 1.0 +
                 (((0.0005660478426014386 * t - 0.0007685928044064347) * t + 0.002430554511376954) * t -
                  0.04166666666554424) *
                     t) -
          std::log(product);
  if (x < 0.0) value = std::log(3.141592653589793 / std::sin(3.141592653589793 * x)) - value;
}

void Binomial_Probability(int n, float p, int r, float& prob) {
  // Works with logarithms, ln n! being Log_Gamma(n + 1), because the factorials themselves would
  // overflow for moderate n. p must lie strictly between 0 and 1: at p = 0 and r = 0 the product
  // of zero and minus infinity is a NaN.
  double lg_n1, lg_r1, lg_nr1;
  Log_Gamma(double(n) + 1.0, lg_n1);
  Log_Gamma(double(r) + 1.0, lg_r1);
  Log_Gamma(double(n - r) + 1.0, lg_nr1);
  const float term_p = float(r) * std::log(p);
  const float term_q = float(n - r) * std::log(1.0f - p);
  prob = float(std::exp(lg_n1 - lg_r1 + double(term_p) + double(term_q) - lg_nr1));
}

void Binomial_Deviate_Inversion(int n, float p, bool first, int& ival) {
  auto& k = g_bin_inv;
  if (first) {
    // The mode is the integer part of (n + 1) p: for n = 10 and p = 0.3 that is 3.3, so 3.
    // Starting at the likeliest outcome keeps the search short.
    k.r0 = trunc_int(double(float(n + 1) * p));
    Binomial_Probability(n, p, k.r0, k.pr);
    k.odds = p / (1.0f - p);
  }
  float u = uniform() - k.pr;
  if (u < 0.0f) {
    ival = k.r0;
    return;
  }
  // Search outward from the mode, one step down and one step up in turn.
  float pd = k.pr, pu = k.pr;
  int rd = k.r0, ru = k.r0;
  for (;;) {
    --rd;
    if (rd >= 0) {
      // Each probability follows from its neighbour, so no further logarithms are needed. For n =
      // 10 and p = 0.3, going from 3 down to 2 multiplies by 3 / (0.4286 * 8) = 0.875.
      pd = pd * float(rd + 1) / (k.odds * float(n - rd));
      u -= pd;
      if (u < 0.0f) {
        ival = rd;
        return;
      }
    }
    ++ru;
    if (ru <= n) {
      // The upward ratio mirrors the downward one: from 3 to 4 in the same example it is 0.4286 *
      // 7 / 4 = 0.75.
      pu = pu * k.odds * float(n - ru + 1) / float(ru);
      u -= pu;
      if (u < 0.0f) {
        ival = ru;
        return;
      }
    }
    if (rd < 0 && ru > n) {
      // Rounding left a remainder after every outcome was tried: the mode is the answer.
      ival = k.r0;
      return;
    }
  }
}

void Binomial_Deviate(int n, float pp, bool first, int& ival) {
  auto& k = g_bin;
  if (first) {
    // All later work uses a probability of at most one half, counting failures when pp is larger;
    // pp = 0.8 is handled as 0.2. Reuse calls still read n and pp themselves, so they must match
    // the set-up.
    k.p = std::min(pp, 1.0f - pp);
    k.q = 1.0f - k.p;
    k.np = float(n) * k.p;
    if (k.np > 30.0f) {
      const float ffm = k.np + k.p;
      k.m = int(ffm);
      k.fm = float(k.m);
      k.npq = k.np * k.q;
      // Half the width of the central region. The added 0.5, like the one in xm, puts its edges on
      // whole numbers.
      k.p1 = float(int(2.195f * std::sqrt(k.npq) - 4.6f * k.q)) + 0.5f;
      k.xm = k.fm + 0.5f;
      k.xl = k.xm - k.p1;
      k.xr = k.xm + k.p1;
      k.c = 0.134f + 20.5f / (15.3f + k.fm);
      float al = (ffm - k.xl) / (ffm - k.xl * k.p);
      k.xll = al * (1.0f + 0.5f * al);
      al = (k.xr - ffm) / (k.xr * k.q);
      k.xlr = al * (1.0f + 0.5f * al);
      // p1 to p4 are running totals of the areas of the triangle, the parallelogram, the left tail
      // and the right tail, so one uniform scaled by p4 selects the region.
      k.p2 = k.p1 * (1.0f + k.c + k.c);
      k.p3 = k.p2 + k.c / k.xll;
      k.p4 = k.p3 + k.c / k.xlr;
    } else {
      k.qn = std::pow(k.q, float(n));
      k.r = k.p / k.q;
      k.g = k.r * float(n + 1);
    }
  }
  int ix = 0;
  if (k.np > 30.0f) {
    // Triangle, parallelogram and exponential tails around the mode.
    for (;;) {
      const float u = k.p4 * uniform();
      float v = uniform();
      if (u <= k.p1) {
        // The triangle lies wholly under the scaled distribution, so its points are accepted
        // without a test.
        ix = int(k.xm - k.p1 * v + u);
        break;
      }
      if (u <= k.p2) {
        const float x = k.xl + (u - k.p1) / k.c;
        // Converts v to a height under the envelope at x; a height outside (0, 1] belongs to no
        // candidate.
        v = v * k.c + 1.0f - std::fabs(k.xm - x) / k.p1;
        if (v > 1.0f || v <= 0.0f) continue;
        ix = int(x);
      } else if (u <= k.p3) {
        // A zero v sends the tails to infinity: the saturated integer fails the range test
        // and the try is repeated.
        ix = trunc_int(k.xl + std::log(v) / k.xll);
        if (ix < 0) continue;
        v = v * (u - k.p2) * k.xll;
      } else {
        ix = trunc_int(k.xr - std::log(v) / k.xlr);
        if (ix > n) continue;
        v = v * (u - k.p3) * k.xlr;
      }
      const int kk = std::abs(ix - k.m);
      // Multiplying out the ratio is quick close to the mode, and it also serves far out, where
      // the squeeze is not used. In between, the logarithmic tests save a long loop.
      if (float(kk) <= 20.0f || float(kk) >= k.npq / 2.0f - 1.0f) {
        // Explicit evaluation of the ratio of probabilities.
        float f = 1.0f;
        const float r = k.p / k.q;
        const float g = float(n + 1) * r;
        // f becomes P(ix) / P(m), using P(i) / P(i-1) = g / i - r. One of the two loops runs,
        // according to the side of the mode; at the mode neither does and f stays 1.
        for (int i = k.m + 1; i <= ix; ++i) f = f * (g / float(i) - r);
        for (int i = ix + 1; i <= k.m; ++i) f = f / (g / float(i) - r);
        if (v <= f) break;
        continue;
      }
      // Squeeze on ln v, then the bound with Stirling's formula.
      const float fk = float(kk);
      // amaxp bounds the error of the normal approximation ynorm, so a logarithm of v outside that
      // band settles the try without the longer formula.
      const float amaxp = (fk / k.npq) * ((fk * (fk / 3.0f + 0.625f) + 0.16666667f) / k.npq + 0.5f);
      const float ynorm = -fk * fk / (2.0f * k.npq);
      const float alv = std::log(v);
      if (alv < ynorm - amaxp) break;
      if (alv > ynorm + amaxp) continue;
      const float x1 = float(ix + 1);
      const float f1 = k.fm + 1.0f;
      const float z = float(n + 1) - k.fm;
      const float w = float(n - ix + 1);
      auto stirling = [](float y) {
        const float y2 = y * y;
        return (13860.0f - (462.0f - (132.0f - (99.0f - 140.0f / y2) / y2) / y2) / y2) / y / 166320.0f;
      };
      const float bound = k.xm * std::log(f1 / x1) + (float(n - k.m) + 0.5f) * std::log(z / w) +
                          float(ix - k.m) * std::log(w * k.p / (x1 * k.q)) + stirling(f1) + stirling(z) +
                          stirling(x1) + stirling(w);
      if (alv - bound > 0.0f) continue;
      break;
    }
  } else {
    // Inversion; a try that wanders beyond 110 is abandoned.
    for (;;) {
      ix = 0;
      // Starts from P(0) = q^n and subtracts successive probabilities from u. With n = 4, pp = 0.5
      // and u = 0.3, taking off 0.0625 leaves 0.2375, which is below P(1) = 0.25, so ix is 1.
      float f = k.qn;
      float u = uniform();
      bool settled = true;
      while (u >= f) {
        u -= f;
        ++ix;
        if (ix > 110) {
          settled = false;
          break;
        }
        f = f * (k.g / float(ix) - k.r);
      }
      if (settled) break;
    }
  }
  // Undoes the exchange of success and failure made in the set-up.
  ival = pp > 0.5f ? n - ix : ix;
}

void Negative_Binomial_Deviate(float sk, float p, int& ival) {
  Init_Err_Random();
  if (sk <= 0.0f || p <= 0.0f || p >= 1.0f) {
    set_error("impermissible distribution parameter values");
    return;
  }
  const float q = 1.0f - p;
  float x = 0.0f;
  float st = sk;
  if (p > 0.7f) {
    // Whole units by the geometric distribution (the reproductive property).
    const float v = 1.0f / std::log(p);
    const int whole = int(st);
    for (int k = 0; k < whole; ++k) {
      float r;
      do r = uniform();
      while (r <= 0.0f);
      // Inverts the geometric distribution. For p = 0.8 and r = 0.5, ln 0.5 / ln 0.8 is 3.1, so 3
      // is added. A zero r would add an infinity, which is why it is redrawn above.
      x += std::trunc(v * std::log(r));
    }
    st -= float(whole);
  }
  // Bounds the exponent so that q^st, the starting probability of the search, stays near or above
  // the smallest normal single instead of underflowing.
  if (st > 87.33655f / (-std::log(q))) {
    set_error(" P Is Too Large For This Value Of Sk");
    return;
  }
  float y = std::pow(q, st);
  float g = st;
  float s = 0.0f;
  float r = uniform();
  // Walks up from P(0) = q^st. With st = 2, p = 0.5 and r = 0.6, P(0) = 0.25 leaves 0.35, P(1) =
  // 0.25 leaves 0.1, and P(2) = 0.1875 exceeds that, so s is 2.
  while (y <= r) {
    r -= y;
    s += 1.0f;
    y = y * p * g / s;
    g += 1.0f;
  }
  ival = trunc_int(double(x + s + 0.5f));
}

// ---------------------------------------------------------------------------------------
// Gamma family
// ---------------------------------------------------------------------------------------

void Gamma_Deviate(float s, bool first, float& x) {
  Init_Err_Random();
  if (s <= 0.0f) {
    set_error("Shape Parameter Value Must Be Positive");
    return;
  }
  // The two shape ranges keep separate set-ups, so moving to the other side of 1 needs a first
  // call there too. A shape of exactly 1 is the exponential distribution and has none.
  if (s > 1.0f)
    Gamma_Deviate_Large_Shape(s, first, x);
  else if (s < 1.0f)
    Gamma_Deviate_Small_Shape(s, first, x);
  else
    Exponential_Deviate(x);
}

void Gamma_Deviate_Large_Shape(float s, bool first, float& x) {
  Init_Err_Random();
  if (s <= 1.0f) {
    set_error("Impermissible Shape Parameter Value");
    return;
  }
  auto& k = g_gam_large;
  if (first) {
    k.b = s - 1.0f;
    k.h = std::sqrt(3.0f * s - 0.75f);
  }
  for (;;) {
    float r = uniform();
    const float g = r - r * r;
    if (g <= 0.0f) continue;
    // The candidate is a scaled t deviate with two degrees of freedom, centred on the mode s - 1.
    // A draw of r = 0.5 gives f = 0 and x = b. The check on g above keeps this division finite.
    const float f = (r - 0.5f) * k.h / std::sqrt(g);
    x = k.b + f;
    if (x <= 0.0f) continue;
    r = uniform();
    const float dd = 64.0f * g * (r * g) * (r * g);
    // A second uniform of 0 makes dd zero, which counts as accepted and must leave before the
    // logarithm below.
    if (dd <= 0.0f) break;
    // Cheap sufficient test; the exact one with two logarithms follows when it fails.
    if (dd * x < x - 2.0f * f * f) break;
    if (std::log(dd) < 2.0f * (k.b * std::log(x / k.b) - f)) break;
  }
}

void Gamma_Deviate_Small_Shape(float s, bool first, float& x) {
  Init_Err_Random();
  if (s <= 0.0f || s >= 1.0f) {
    set_error("Shape Parameter Value Outside Permitted Range");
    return;
  }
  auto& k = g_gam_small;
  if (first) {
    // Below this limit 1 / s could overflow.
    if (s < kTiny) {
      set_error("Shape Parameter Value Too Small");
      return;
    }
    k.a = 1.0f - s;
    k.p = k.a / (k.a + s * std::exp(-k.a));
    k.c = 1.0f / s;
    // Solves a (r / p)^(1/s) = kTiny for r: a smaller uniform would give a deviate below the
    // normal range, so the loop returns 0 for it.
    k.uf = k.p * std::pow(kTiny / k.a, s);
    k.vr = 1.0f - kTiny;
    k.d = k.a * std::log(k.a);
  }
  for (;;) {
    float r = uniform();
    if (r >= k.vr) continue;
    float w;
    if (r > k.p) {
      // The part of r above p is reused as the uniform for the exponential tail beyond a, which
      // saves a draw.
      x = k.a - std::log((1.0f - r) / (1.0f - k.p));
      w = k.a * std::log(x) - k.d;
    } else if (r > k.uf) {
      x = k.a * std::pow(r / k.p, k.c);
      w = x;
    } else {
      x = 0.0f;
      return;
    }
    r = uniform();
    // Accepts when w is below -ln r. Since -ln r lies between 1 - r and 1 / r - 1, these two
    // bounds decide many cases without the logarithm.
    if (1.0f - r <= w && r > 0.0f) {
      if (r * (w + 1.0f) >= 1.0f) continue;
      if (-std::log(r) <= w) continue;
    }
    break;
  }
}

void Chi_Square_Deviate(int ndf, bool first, float& x) {
  Init_Err_Random();
  if (ndf <= 0) {
    set_error("Shape Parameter Value Must Be Positive");
    return;
  }
  float g = 0.0f;
  // A chi-square deviate is twice a gamma deviate of shape ndf / 2, so ndf = 1 uses the
  // small-shape method, 2 the exponential and 3 or more the large-shape one. The kept set-up is
  // the gamma one: a Gamma_Deviate call with another shape in between makes a new first call
  // necessary.
  Gamma_Deviate(0.5f * float(ndf), first, g);
  x = 2.0f * g;
}

void Exponential_Deviate(float& x) {
  float r;
  do r = uniform();
  while (r <= 0.0f);
  x = -std::log(r);
}

void Weibull_Deviate(float a, float& x) {
  float r;
  do r = uniform();
  while (r <= 0.0f);
  // Inverts the distribution function for unit scale, so a caller multiplies by its own scale. The
  // shape a must be positive.
  x = std::pow(-std::log(r), 1.0f / a);
}

// ---------------------------------------------------------------------------------------
// Other distributions
// ---------------------------------------------------------------------------------------

void Beta_Deviate(float aa, float bb, bool first, float& x) {
  Init_Err_Random();
  if (aa <= 0.0f || bb <= 0.0f) {
    set_error("Impermissible Shape Parameter Value(s)");
    return;
  }
  auto& k = g_beta;
  if (first) {
    k.swap = aa < bb;
    const float a = std::max(aa, bb);
    const float b = std::min(aa, bb);
    k.d = a / b;
    k.f = a + b;
    if (b > 1.0f) {
      // With both shapes above 1, the sum f exceeds 2 and the divisor is positive; a smaller b
      // takes the other branch.
      k.h = std::sqrt((2.0f * a * b - k.f) / (k.f - 2.0f));
      k.t = 1.0f;
    } else {
      k.h = b;
      // The value of r at which y = d exp(xx) would reach kHuge. From there on the ratio y / (1 +
      // y) is 1 in single precision, and the loop returns 1 without forming y.
      k.t = 1.0f / (1.0f + std::pow(a / (kHuge * b), b));
    }
    k.c = a + k.h;
  }
  float result;
  for (;;) {
    const float r = uniform();
    const float y1 = uniform();
    const float s = r * r * y1;
    // Keeps both logarithms below away from zero.
    if (r < kTiny || s <= 0.0f) continue;
    if (r < k.t) {
      const float xx = std::log(r / (1.0f - r)) / k.h;
      const float y = k.d * std::exp(xx);
      const float z = k.c * xx + k.f * std::log((1.0f + k.d) / (1.0f + y)) - 1.3862944f;
      // The exact condition is ln s <= z. Because ln s lies between 1 - 1 / s and s - 1, the outer
      // test accepts and the next one rejects without computing it.
      if (s - 1.0f > z) {
        if (s - s * z > 1.0f) continue;
        if (std::log(s) > z) continue;
      }
      result = y / (1.0f + y);
    } else {
      if (4.0f * s > std::pow(1.0f + 1.0f / k.d, k.f)) continue;
      result = 1.0f;
    }
    break;
  }
  x = k.swap ? 1.0f - result : result;
}

void T_Deviate(int m, float& x) {
  Init_Err_Random();
  if (m <= 0) {
    set_error("Impermissible Degrees Of Freedom");
    return;
  }
  auto& k = g_t;
  if (m != k.m) {
    k.s = float(m);
    k.c = -0.25f * (k.s + 1.0f);
    k.a = 4.0f / std::pow(1.0f + 1.0f / k.s, k.c);
    k.f = 16.0f / k.a;
    if (m > 1) {
      const float g = k.s - 1.0f;
      // One degree of freedom would divide by zero here, so it takes the fixed bound 1 instead.
      k.g = std::pow((k.s + 1.0f) / g, k.c) * std::sqrt((k.s + k.s) / g);
    } else {
      k.g = 1.0f;
    }
    k.m = m;
  }
  for (;;) {
    const float r = uniform();
    if (r <= 0.0f) continue;
    float v = uniform();
    // Ratio of uniforms: x is accepted when r is at most (1 + x * x / m)^(-(m + 1) / 4), the
    // square root of the density up to a factor. The two tests on v before the power are cheap
    // bounds on that condition.
    x = (2.0f * v - 1.0f) * k.g / r;
    v = x * x;
    if (v > 5.0f - k.a * r) {
      if (r * (v + 3.0f) > k.f) continue;
      if (r > std::pow(1.0f + v / k.s, k.c)) continue;
    }
    break;
  }
}

void Cauchy_Deviate(float& x) {
  float w1, w2;
  for (;;) {
    w1 = 2.0f * (uniform() - 0.5f);
    w2 = 2.0f * (uniform() - 0.5f);
    // Keeps points inside the unit circle, so their angle is uniform and w1 / w2 follows the
    // Cauchy distribution. A w2 near zero is dropped because it is the divisor.
    if (std::fabs(w2) < kTiny || w1 * w1 + w2 * w2 >= 1.0f) continue;
    break;
  }
  x = w1 / w2;
}

void VonMises_Integral(float a, float b, float& value, double k) {
  // Six-point Gauss-Legendre rule on [a, b].
  static constexpr double xg[3] = {0.238619186083197, 0.661209386466265, 0.932469514203152};
  static constexpr double wg[3] = {0.467913934572691, 0.360761573048139, 0.17132449237917};
  // Nodes lie in symmetric pairs about the midpoint, so three offsets give six evaluations. The
  // integrand exp(k cos x) is not normalised; random_von_Mises divides by the sum over its
  // intervals.
  const double xmid = (double(a) + double(b)) / 2.0;
  const double range = (double(b) - double(a)) / 2.0;
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i)
    sum = float(sum + wg[i] * (std::exp(k * std::cos(xmid + xg[i] * range)) +
                               std::exp(k * std::cos(xmid - xg[i] * range))));
  value = float(range * sum);
}

void random_von_Mises(float k, bool first, float& x) {
  Init_Err_Random();
  auto& s = g_vm;
  if (first) {
    if (k < 0.0f) {
      set_error("Error in argument k for random_von_Mises");
      return;
    }
    // For k = 1.2 this gives 3 intervals, ending at 1.403, 2.301 and pi. Any j below nk is at most
    // 2k, so the argument of acos stays at or above -1.
    const int nk = int(k + k + 1.0f);
    if (nk > 20) {
      set_error("Error in argument k for random_von_Mises");
      return;
    }
    s.nk = nk;
    s.theta[0] = 0.0f;
    if (k > 0.5f) {
      // Intervals on which k (1 - cos theta) grows by one.
      for (int j = 1; j <= nk; ++j) {
        s.theta[j] = j < nk ? std::acos(1.0f - float(j) / k) : kPi;
        VonMises_Integral(s.theta[j - 1], s.theta[j], s.p[j], double(k));
      }
      float total = 0.0f;
      for (int j = 1; j <= nk; ++j) total += s.p[j];
      for (int j = 1; j <= nk; ++j) s.p[j] /= total;
    } else {
      s.p[1] = 1.0f;
      s.theta[1] = kPi;
    }
  }
  float r = uniform();
  int j = 0;
  bool found = false;
  for (j = 1; j <= s.nk; ++j) {
    r -= s.p[j];
    if (r < 0.0f) {
      found = true;
      break;
    }
  }
  if (found) {
    // What is left of r is uniform within the chosen interval and is reused as the position in it.
    // With p[1] = 0.6 and a draw of 0.3, r becomes 0.5.
    r = -r / s.p[j];
  } else {
    // Rounding left r just past the last interval: take that interval's end.
    j = std::max(s.nk, 1);
    r = 0.0f;
  }
  // Forsythe's comparison of random numbers within the interval.
  float th, rlast;
  for (;;) {
    th = s.theta[j - 1] + r * (s.theta[j] - s.theta[j - 1]);
    // Equals k (1 - cos th) - (j - 1), which the choice of intervals keeps between 0 and 1 as the
    // comparisons need. k is read from the argument here, so it must match the kept intervals.
    const float lambda = k - float(j) + 1.0f - k * std::cos(th);
    int count = 1;
    rlast = lambda;
    for (;;) {
      r = uniform();
      if (r > rlast) break;
      ++count;
      rlast = r;
    }
    // The run of falling uniforms has an odd length with probability exp(-lambda), which gives
    // exact acceptance without an exponential. On an even length a new position is drawn in the
    // same interval.
    if (count % 2 == 1) break;
    r = uniform();
  }
  // The uniform that ended the run is spread evenly between rlast and 1, so rescaling it chooses
  // the sign without another draw.
  const float sgn = (r - rlast) / (1.0f - rlast) - 0.5f;
  x = sgn >= 0.0f ? std::fabs(th) : -std::fabs(th);
}

void Inverse_Gaussian_Deviate(float h, float b, bool first, float& x) {
  Init_Err_Random();
  if (h < 0.0f || b <= 0.0f) {
    set_error("Impermissible Distribution Parameter Values");
    return;
  }
  auto& k = g_gig;
  if (first) {
    if (h > 0.25f * b * std::sqrt(kHuge)) {
      set_error("The Ratio H:B Is Too Small");
      return;
    }
    float e = b * b;
    float d = h + 1.0f;
    const float ym = (-d + std::sqrt(d * d + e)) / b;
    if (ym < kTiny) {
      set_error("The Value Of B Is Too Small");
      return;
    }
    d = h - 1.0f;
    // xm is the mode of the density; ym is the matching bound for the reciprocal variable.
    // Together they fix the width a of the box for the ratio of uniforms.
    const float xm = (d + std::sqrt(d * d + e)) / b;
    d = 0.5f * d;
    e = -0.25f * b;
    const float r = xm + 1.0f / xm;
    const float w = xm * ym;
    const float a = std::pow(w, -0.5f * h) * std::sqrt(xm / ym) * std::exp(-e * (r - ym - 1.0f / ym));
    if (a < kTiny) {
      set_error("The Value Of H Is Too Large");
      return;
    }
    k.a = a;
    // Chosen so that the right side of the acceptance test is 0 at x = xm, its maximum. d and e
    // carry half the exponents of the density because the method works with its square root.
    k.c = -d * std::log(xm) - e * r;
    k.d = d;
    k.e = e;
  }
  for (;;) {
    const float r1 = uniform();
    if (r1 <= 0.0f) continue;
    const float r2 = uniform();
    x = k.a * r2 / r1;
    // A zero r2 gives x = 0, for which the test below has no finite logarithm or reciprocal.
    if (x <= 0.0f) continue;
    if (std::log(r1) < k.d * std::log(x) + k.e * (x + 1.0f / x) + k.c) break;
  }
}

void Multivariate_Normal_Deviate(int n, std::span<const float> h, std::span<const float> d, std::span<float> f,
                                 bool first, std::span<float> x, int& ier) {
  Init_Err_Random();
  if (n < 1) {
    ier = 1;
    set_error("Size Of Vector Is Non Positive");
    return;
  }
  // Covariance (i <= j) and factor (i >= j) packed by columns, positions counted from 1.
  auto dd = [&](int i, int j) { return d[std::size_t(j * (j - 1) / 2 + i - 1)]; };
  auto L = [&](int i, int j) -> float& { return f[std::size_t((j - 1) * (2 * n - j) / 2 + i - 1)]; };
  if (first) {
    g_mvn.n2 = 2 * n;
    // An unsuitable covariance is reported through ier alone, so callers must test ier as well as
    // the flag.
    if (d[0] < 0.0f) {
      ier = 1;
      return;
    }
    L(1, 1) = std::sqrt(d[0]);
    // A zero pivot (a semi-definite matrix) leaves a zero column below it rather than
    // dividing by zero: the deviate then has no spread in that direction.
    for (int j = 2; j <= n; ++j) L(j, 1) = L(1, 1) > 0.0f ? dd(1, j) / L(1, 1) : 0.0f;
    for (int i = 2; i <= n; ++i) {
      // Column i uses the finished columns to its left, so the order of the loops matters. For
      // variances 4 and 5 with covariance 2, L(1,1) = 2, L(2,1) = 1, v = 5 - 1 = 4 and L(2,2) = 2.
      float v = dd(i, i);
      for (int m = 1; m < i; ++m) v -= L(i, m) * L(i, m);
      if (v < 0.0f) {
        ier = 1;
        return;
      }
      L(i, i) = std::sqrt(v);
      for (int j = i + 1; j <= n; ++j) {
        float sum = dd(i, j);
        for (int m = 1; m < i; ++m) sum -= L(i, m) * L(j, m);
        L(j, i) = L(i, i) > 0.0f ? sum / L(i, i) : 0.0f;
      }
    }
  }
  ier = 0;
  // The result is h plus the factor times a vector of independent normals, added one column at a
  // time. A reuse call reads the factor from f, so the caller must keep that array unchanged.
  for (int i = 0; i < n; ++i) x[std::size_t(i)] = h[std::size_t(i)];
  for (int j = 1; j <= n; ++j) {
    float y = 0.0f;
    Normal_Deviate(y);
    for (int i = j; i <= n; ++i) x[std::size_t(i - 1)] += L(i, j) * y;
  }
}

void Random_Permutation(std::span<int> order, int n) {
  if (n < 1) return;
  for (int i = 1; i <= n; ++i) order[std::size_t(i - 1)] = i;
  // Each pass settles position i with an element picked evenly from positions 1 to i, so every
  // order is equally likely. For i = 4 and a uniform of 0.6, j is int(3.4) = 3 and the two entries
  // change places.
  for (int i = n; i >= 2; --i) {
    // min() guards the one case where i u rounds up to i itself.
    const int j = std::min(i, int(1.0f + float(i) * uniform()));
    if (j < i) std::swap(order[std::size_t(i - 1)], order[std::size_t(j - 1)]);
  }
}

// ---------------------------------------------------------------------------------------
// Seeding
// ---------------------------------------------------------------------------------------

void Set_Random_Seeds(std::optional<int> input_unit, std::optional<int> output_unit) {
  // The platform decides how many integers make up a seed, and the list read asks for exactly that
  // many.
  const int k = platform::Random_Seed_Size();
  platform::Write(platform::Stdout_Unit, "(A,I2,A)", " Enter ", k, " integers for random no. seeds: ");
  std::vector<int> seeds(std::size_t(std::max(k, 0)), 0);
  // A failed read leaves the generator as it was.
  if (platform::List_Read_Unit(input_unit.value_or(platform::Stdin_Unit), seeds) != 0) return;
  // The echo goes out after a successful read, so the printed values are the ones handed to the
  // generator and can be typed in again to repeat a run.
  platform::Write(output_unit.value_or(platform::Stdout_Unit), "(A,(7I10))", " Random no. seeds: ", seeds);
  std::vector<std::int32_t> seed32(seeds.begin(), seeds.end());
  platform::Random_Seed_Put(seed32);
}

}  // namespace QZTV_Random

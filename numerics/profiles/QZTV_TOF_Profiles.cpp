#include "numerics/profiles/QZTV_TOF_Profiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QZTV_TOF_Profiles {

thread_local bool Lorentzian_Part_On = false;

namespace {

// Rational approximation of erfc (Numerical Recipes' erfcc, after Chebyshev fitting), kept
// instead of the standard library's so that every platform gives the same profile bits; the
// single-precision twin works with the constants rounded to single.
template <class T>
T erfc_approximation(T x) {
  const T z = std::fabs(x);
  const T t = T(1) / (T(1) + T(0.5) * z);
  const T r =
      t * std::exp(-z * z - T(1.26551223) +
                   t * (T(1.00002368) +
                        t * (T(0.37409196) +
                             t * (T(0.09678418) +
                                  t * (T(-0.18628806) +
                                       t * (T(0.27886807) +
                                            t * (T(-1.13520398) +
                                                 t * (T(1.48851587) + t * (T(-0.82215223) + t * T(0.17087277))))))))));
  return x < T(0) ? T(2) - r : r;
}

}  // namespace

double Erfc_Double(double x) { return erfc_approximation(x); }

float Erfc_Single(float x) { return erfc_approximation(x); }

double Erfc_Deriv_Double(double x) { return -1.128379167096 * std::exp(-x * x); }

float Erfc_Deriv_Single(float x) { return -1.1283792f * std::exp(-x * x); }

namespace {

// exp(z) E1(z) = 1 / g, g = z + 1/(1 + 1/(z + 2/(1 + 2/(z + 3/(1 + ...))))), to 120 pairs of
// terms at most (g_240).  That is a Stieltjes fraction in 1/z, so the Henrici-Pfluger bound
// holds for its approximants f_n = 1 / g_n: |f - f_n| <= K |f_n - f_(n-1)|, K = 1 where
// Re z >= 0 and 1 / sin|arg z| elsewhere.  The fraction is run forwards by the three-term
// recurrences of its numerators and denominators (g_n = A_n / B_n), which take no division,
// and stopped at the first even n where K |f_n - f_(n-1)| < 2^-53 |f_n|.  By the determinant
// formula |f_n - f_(n-1)| / |f_n| = a_1..a_n / (|B_n| |A_(n-1)|), so the test compares squared
// moduli and products alone.  A_n and B_n grow like powers of z: they are scaled down by a
// power of two (exact) whenever |A_n|^2 passes 2^256, and the squared product of the a_k with
// them.  Where the fraction has not converged by g_240 the 120 pairs are summed backwards
// instead; near the negative real axis, where that would happen, the caller takes the Taylor
// expansions below.  The recurrences are used up to |z| = 1e6; beyond, four terms of the
// asymptotic series are exact to double precision (the next one is below 1e-22 of the value).
std::complex<double> scaled_e1_fraction(std::complex<double> z) {
  constexpr int Pairs = 120;
  constexpr double Bound = 1.1102230246251565e-16;  // 2^-53
  constexpr double Grown = 0x1p256, Shrink = 0x1p-128, Shrink_4 = 0x1p-512;
  const double zr = z.real(), zi = z.imag();
  const double nz = zr * zr + zi * zi;
  if (nz > 1.0e12) {
    const std::complex<double> w = 1.0 / z;
    return w * (1.0 - w * (1.0 - w * (2.0 - 6.0 * w)));
  }
  const double sin2 = zr >= 0.0 ? 1.0 : zi * zi / nz;  // 1 / K^2
  const double stop = Bound * Bound * sin2;
  double ar = zr, ai = zi, apr = 1.0, api = 0.0;   // A_0 = z, A_(-1) = 1
  double br = 1.0, bi = 0.0, bpr = 0.0, bpi = 0.0;  // B_0 = 1, B_(-1) = 0
  double p2 = 1.0;                                   // (a_1..a_n)^2, in the scale of A B
  for (int m = 1; m <= Pairs; ++m) {
    const double a = double(m);
    // n = 2m - 1, b_n = 1: A_n = A_(n-1) + m A_(n-2), and the same for B.
    const double oar = ar + a * apr, oai = ai + a * api;
    const double obr = br + a * bpr, obi = bi + a * bpi;
    // n = 2m, b_n = z: A_n = z A_(n-1) + m A_(n-2).
    apr = oar, api = oai, bpr = obr, bpi = obi;
    const double tar = zr * oar - zi * oai + a * ar, tai = zr * oai + zi * oar + a * ai;
    const double tbr = zr * obr - zi * obi + a * br, tbi = zr * obi + zi * obr + a * bi;
    ar = tar, ai = tai, br = tbr, bi = tbi;
    // The test at even n only: the bound holds at every n, so at most one step more is taken.
    const double na_prev = apr * apr + api * api;
    const double na = ar * ar + ai * ai;  // |A_n|^2
    p2 *= a * a * a * a;
    if (p2 < stop * (br * br + bi * bi) * na_prev) {  // never on the negative real axis (stop 0)
      const double inv = 1.0 / na;                     // f_n = B_n / A_n
      return {(br * ar + bi * ai) * inv, (bi * ar - br * ai) * inv};
    }
    if (na > Grown) {
      ar *= Shrink, ai *= Shrink, apr *= Shrink, api *= Shrink;
      br *= Shrink, bi *= Shrink, bpr *= Shrink, bpi *= Shrink;
      p2 *= Shrink_4;
    }
  }
  // d_k = k / (1 + k / (z + d_(k+1))), d_121 = 0; f = 1 / (z + d_1).
  double d_r = 0.0, d_i = 0.0;
  for (int k = Pairs; k >= 1; --k) {
    const double wr = zr + d_r, wi = zi + d_i;
    const double kw = double(k) / (wr * wr + wi * wi);
    const double tr = 1.0 + kw * wr, ti = -kw * wi;
    const double kt = double(k) / (tr * tr + ti * ti);
    d_r = kt * tr;
    d_i = -kt * ti;
  }
  const double wr = zr + d_r, wi = zi + d_i;
  const double inv_nw = 1.0 / (wr * wr + wi * wi);
  return {wr * inv_nw, -wi * inv_nw};
}

// Along the negative real axis (Re z < 0, 20 <= |z| < 45, |Im z| < 6) the fraction would take
// a hundred terms or more, or fail to converge by g_240.  There f = exp(z) E1(z) is taken from
// its Taylor expansion about the nearest of the centres z0 = -19.5 - i + (0.5 + j) i of
// Scaled_E1_Centres, |z - z0| <= 1/sqrt(2).  From f' = f - 1/z the coefficients follow as
// c_0 = f(z0), c_n = (c_(n-1) + (-1/z0)^n) / n; f continued across the axis from above is
// analytic in the disc |z - z0| < |z0| (its only singularity is z = 0), so the Cauchy estimate
// bounds the terms beyond c_12 by about 1e-19 of the value.  What remains is the rounding of
// the centre values (half a unit in the last place) and of the sum, a few units in the last
// place.  Below the axis the values are the conjugates, f(conj z) = conj f(z); within 1e-9 of
// the axis the value is that on its upper side, as the fraction's branch gives it.
constexpr int Taylor_Terms = 13, Taylor_Real = 26, Taylor_Imag = 6;

struct Taylor_Table {
  double re[Taylor_Real * Taylor_Imag][Taylor_Terms];
  double im[Taylor_Real * Taylor_Imag][Taylor_Terms];
};

const Taylor_Table& taylor_table() {
  static const Taylor_Table table = [] {
    Taylor_Table t{};
    for (int k = 0; k < Taylor_Real * Taylor_Imag; ++k) {
      const std::complex<double> z0(-19.5 - double(k / Taylor_Imag), 0.5 + double(k % Taylor_Imag));
      const std::complex<double> w = -1.0 / z0;
      std::complex<double> c = Scaled_E1_Centres[std::size_t(k)], p = 1.0;
      t.re[k][0] = c.real();
      t.im[k][0] = c.imag();
      for (int n = 1; n < Taylor_Terms; ++n) {
        p *= w;
        c = (c + p) / double(n);
        t.re[k][n] = c.real();
        t.im[k][n] = c.imag();
      }
    }
    return t;
  }();
  return table;
}

bool near_negative_axis(double zr, double zi, double nz) {
  return zr < 0.0 && nz >= 400.0 && nz < 45.0 * 45.0 && zi * zi < 36.0;
}

std::complex<double> scaled_e1_taylor(double zr, double zi) {
  const bool below = zi < -1.0e-9;
  const double y = below ? -zi : zi;
  const int i = std::clamp(int(-19.0 - zr), 0, Taylor_Real - 1);
  const int j = std::clamp(int(y), 0, Taylor_Imag - 1);
  const int k = i * Taylor_Imag + j;
  const double hr = zr + 19.5 + double(i), hi = y - 0.5 - double(j);
  const Taylor_Table& t = taylor_table();
  double sr = t.re[k][Taylor_Terms - 1], si = t.im[k][Taylor_Terms - 1];
  for (int n = Taylor_Terms - 2; n >= 0; --n) {
    const double r = sr * hr - si * hi + t.re[k][n];
    si = sr * hi + si * hr + t.im[k][n];
    sr = r;
  }
  return {sr, below ? -si : si};
}

// The factors k / (k + 1)^2 of the power series' terms, so that a term takes no division.
struct Series_Factors {
  double f[151];
};

const Series_Factors& series_factors() {
  static const Series_Factors s = [] {
    Series_Factors t{};
    for (int k = 1; k <= 150; ++k) t.f[k] = double(k) / double((k + 1) * (k + 1));
    return t;
  }();
  return s;
}

}  // namespace

void Exp_Integral_Complex(std::complex<double>& result, std::complex<double> z) {
  const double zr = z.real(), zi = z.imag();
  const double nz = zr * zr + zi * zi;
  if (nz == 0.0) {
    result = {1.0e300, 0.0};
    return;
  }
  if (nz <= 100.0 || (zr <= 0.0 && nz < 400.0)) {
    // E1(z) = -gamma - ln z - sum (-z)^k / (k k!)
    const double* f = series_factors().f;
    double sr = 1.0, si = 0.0, cr = 1.0, ci = 0.0;
    for (int k = 1; k <= 150; ++k) {
      // c = -c z k / (k + 1)^2
      const double r = (ci * zi - cr * zr) * f[k];
      ci = -(cr * zi + ci * zr) * f[k];
      cr = r;
      sr += cr;
      si += ci;
      // |c| <= 1e-15 |S|, in squares: no square root a term.
      if (cr * cr + ci * ci <= 1.0e-30 * (sr * sr + si * si)) break;
    }
    const std::complex<double> e1 = -0.5772156649015328 - std::log(z) + z * std::complex<double>(sr, si);
    result = std::exp(z) * e1;
    return;
  }
  if (near_negative_axis(zr, zi, nz)) {
    result = scaled_e1_taylor(zr, zi);
    return;
  }
  result = scaled_e1_fraction(z);
  if (zr <= 0.0 && std::fabs(zi) <= 1.0e-9) result -= std::complex<double>(0.0, 3.141592653589793) * std::exp(z);
}

namespace {

constexpr double Two_Over_Pi = 0.6366197723675814;
constexpr double Sigma2_Per_H2 = 0.18033688011112042;  // 1 / (8 ln 2)
constexpr double Back_To_Back_Threshold = 1.0000000031710769e-30;
constexpr double Ikeda_Carpenter_Threshold = 1.0000000180025095e-35;

}  // namespace

// exp(u) erfc(y) and exp(u) erfc'(y) without overflow where the product is representable:
// the exponential is split into m equal factors and the small erfc multiplied in first.  The
// split is bounded: beyond Max_Split factors (u above about 3.3e5) the work would grow with u
// (a run-away decay rate asks for u of 1e15 and more), and there a product through logarithms
// gives what the split gives, since erfc(y) >= 1e-317 for the y < 27 of its callers and so the
// product is beyond the double range either way; for larger y the logarithm still holds.
void exp_erfc(double u, double y, double& p, double& dp) {
  constexpr double Max_Split = 1000.0;
  const double factors = 0.003 * u;
  if (!(factors <= Max_Split)) {
    if (std::isnan(u) || std::isnan(y)) {
      p = dp = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    // A factor that underflowed to 0 keeps the product at 0, as in the split.
    const double c = Erfc_Double(y);
    p = c > 0.0 ? std::exp(u + std::log(c)) : 0.0;
    dp = Erfc_Deriv_Double(y) != 0.0 ? -1.128379167096 * std::exp(u - y * y) : 0.0;
    return;
  }
  long m = std::lround(factors);
  if (m < 2) m = 1;
  const double e = std::exp(u / double(m));
  p = e * Erfc_Double(y);
  dp = e * Erfc_Deriv_Double(y);
  for (long i = 1; i < m; ++i) {
    p *= e;
    dp *= e;
  }
}

namespace {

// f(z) = exp(z) E1(z) and f'(z) = f(z) - 1/z.
std::complex<double> scaled_e1(std::complex<double> z) {
  std::complex<double> r;
  Exp_Integral_Complex(r, z);
  return r;
}

// The convolution of exp(-a delta) (delta > 0) with the Gaussian: E = exp(u) erfc(y),
// u = a (a sigma2 - 2 delta) / 2, y = (a sigma2 - delta) / sqrt(2 sigma2), and its partial
// derivatives by a, delta and sigma2.
struct Decay_Term {
  double e = 0, d_a = 0, d_delta = 0, d_sigma2 = 0;
};

Decay_Term decay_term(double a, double delta, double sigma2) {
  const double s = std::sqrt(2.0 * sigma2);
  const double y = (a * sigma2 - delta) / s;
  const double u = 0.5 * a * (a * sigma2 - 2.0 * delta);
  Decay_Term t;
  double de;  // exp(u) erfc'(y)
  if (y >= 27.0) {
    // erfc(y) by its asymptotic series, multiplied into exp(u) before either can overflow.
    const double ss = 2.0 * y * y;
    const double g = std::exp(u - y * y);
    t.e = g / (y * 1.7724538509055159) * (1.0 - 1.0 / ss + 3.0 / (ss * ss) - 15.0 / (ss * ss * ss));
    de = -1.128379167096 * g;
  } else {
    exp_erfc(u, y, t.e, de);
  }
  t.d_a = t.e * (a * sigma2 - delta) + de * sigma2 / s;
  t.d_delta = -a * t.e - de / s;
  t.d_sigma2 = 0.5 * a * a * t.e + de * (a / s - y / (2.0 * sigma2));
  return t;
}

// Back-to-back exponentials with a Gaussian: G = N (E(alpha, -delta) + E(beta, delta)), the
// rising side being the decay term of rate alpha mirrored in delta.  Beyond y = 27 erfc(y)
// itself underflows although exp(u) erfc(y) is of the order of the Gaussian (u <= y^2), so
// fast exponentials (alpha or beta times sigma above about 37) take the asymptotic form there
// as the Ikeda-Carpenter shape does; without it the shape would vanish instead of tending to
// the Gaussian.
struct BB_Gauss {
  double g = 0, d_alpha = 0, d_beta = 0, d_delta = 0, d_sigma2 = 0;
  double norm = 0, d_norm_alpha = 0, d_norm_beta = 0;
};

BB_Gauss back_to_back_gauss(double delta, double alpha, double beta, double sigma2) {
  BB_Gauss r;
  const double ab = alpha + beta;
  r.norm = 0.5 * alpha * beta / ab;
  r.d_norm_alpha = 0.5 * beta * beta / (ab * ab);
  r.d_norm_beta = 0.5 * alpha * alpha / (ab * ab);
  const Decay_Term rise = decay_term(alpha, -delta, sigma2);
  const Decay_Term fall = decay_term(beta, delta, sigma2);
  const double bracket = rise.e + fall.e;
  r.g = r.norm * bracket;
  r.d_alpha = r.d_norm_alpha * bracket + r.norm * rise.d_a;
  r.d_beta = r.d_norm_beta * bracket + r.norm * fall.d_a;
  r.d_delta = r.norm * (-rise.d_delta + fall.d_delta);
  r.d_sigma2 = r.norm * (rise.d_sigma2 + fall.d_sigma2);
  return r;
}

// The Lorentzian counterpart: L_a = -(2/pi) Im f(z), z = -a delta + i a H / 2, and its partial
// derivatives by a and H.  By delta: (2/pi) a (Im f(z) - Im(1/z)), where a Im(1/z) does not
// depend on a and is left to the caller.
struct Lorentz_Term {
  double l = 0, d_a = 0, d_delta_no_pole = 0, d_H = 0;
};

Lorentz_Term lorentz_term(double a, double delta, double H) {
  const std::complex<double> dz_da(-delta, 0.5 * H);
  const std::complex<double> z = a * dz_da;
  const std::complex<double> f = scaled_e1(z);
  const double inv_nz = 1.0 / (z.real() * z.real() + z.imag() * z.imag());  // 1/z = conj(z) / |z|^2
  const std::complex<double> fp = f - std::complex<double>(z.real() * inv_nz, -z.imag() * inv_nz);
  Lorentz_Term t;
  t.l = -Two_Over_Pi * f.imag();
  t.d_a = -Two_Over_Pi * (fp * dz_da).imag();
  t.d_delta_no_pole = Two_Over_Pi * a * f.imag();
  t.d_H = -Two_Over_Pi * 0.5 * a * fp.real();
  return t;
}

// a Im(1/z) of lorentz_term, the same for every rate a.
double lorentz_pole(double delta, double H) { return -0.5 * H / (delta * delta + 0.25 * H * H); }

// Ikeda-Carpenter with a pseudo-Voigt in double precision; d holds the seven derivatives.
double ikeda_carpenter(double delta, double lambda, double alpha, double beta, double H, double eta, double kappa,
                       double* d) {
  const double eps = 0.05;
  const double R = std::exp(-81.799 / (kappa * lambda * lambda));
  const double rate[4] = {alpha * (1.0 - eps), alpha * (1.0 + eps), alpha, beta};
  const double d1 = rate[0] - beta, d2 = rate[1] - beta, d3 = alpha - beta;
  const double K = 2.0 * alpha * alpha * beta * eps * eps / (d1 * d3 * d2);
  const double k[4] = {1.0 - R * rate[0] / d1, 1.0 - R * rate[1] / d2, -2.0 * (1.0 - R * alpha / d3), R * K};
  const double nic = 0.25 * alpha * (1.0 - eps * eps) / (eps * eps);
  const double sigma2 = Sigma2_Per_H2 * H * H;
  const bool lorentz = Lorentzian_Part_On;

  Decay_Term e[4];
  Lorentz_Term l[4];
  double g = 0.0, lsum = 0.0;
  for (int i = 0; i < 4; ++i) {
    e[i] = decay_term(rate[i], delta, sigma2);
    g += k[i] * e[i].e;
    if (lorentz) {
      l[i] = lorentz_term(rate[i], delta, H);
      lsum += k[i] * l[i].l;
    }
  }
  const double mix = lorentz ? (1.0 - eta) * g + eta * lsum : g;
  const double value = nic * mix;
  if (!d) return value;

  // Weights by alpha, beta and R.
  const double dk_alpha[4] = {R * (1.0 - eps) * beta / (d1 * d1), R * (1.0 + eps) * beta / (d2 * d2),
                              -2.0 * R * beta / (d3 * d3),
                              R * (4.0 * alpha * beta * eps * eps / (d1 * d3 * d2) -
                                   K * ((1.0 - eps) / d1 + 1.0 / d3 + (1.0 + eps) / d2))};
  const double dk_beta[4] = {-R * rate[0] / (d1 * d1), -R * rate[1] / (d2 * d2), 2.0 * R * alpha / (d3 * d3),
                             R * (2.0 * alpha * alpha * eps * eps / (d1 * d3 * d2) + K * (1.0 / d1 + 1.0 / d3 + 1.0 / d2))};
  const double dk_R[4] = {-rate[0] / d1, -rate[1] / d2, 2.0 * alpha / d3, K};
  const double dR_kappa = R * 81.799 / (kappa * kappa * lambda * lambda);
  const double drate_alpha[4] = {1.0 - eps, 1.0 + eps, 1.0, 0.0};

  double ga = 0, gb = 0, gd = 0, gs = 0, gk = 0;
  if (g > Ikeda_Carpenter_Threshold) {
    for (int i = 0; i < 4; ++i) {
      ga += dk_alpha[i] * e[i].e + k[i] * drate_alpha[i] * e[i].d_a;
      gb += dk_beta[i] * e[i].e;
      gd += k[i] * e[i].d_delta;
      gs += k[i] * e[i].d_sigma2;
      gk += dk_R[i] * e[i].e;
    }
    gb += k[3] * e[3].d_a;
    gk *= dR_kappa;
  }
  const double dsigma2_dH = 2.0 * Sigma2_Per_H2 * H;
  double da, db, dd, dh, dk, de = 0.0;
  if (lorentz) {
    double la = 0, lb = 0, ld = 0, lh = 0, lk = 0, ksum = 0;
    for (int i = 0; i < 4; ++i) {
      la += dk_alpha[i] * l[i].l + k[i] * drate_alpha[i] * l[i].d_a;
      lb += dk_beta[i] * l[i].l;
      ld += k[i] * l[i].d_delta_no_pole;
      lh += k[i] * l[i].d_H;
      lk += dk_R[i] * l[i].l;
      ksum += k[i];
    }
    lb += k[3] * l[3].d_a;
    ld -= Two_Over_Pi * lorentz_pole(delta, H) * ksum;
    lk *= dR_kappa;
    da = (1.0 - eta) * ga + eta * la;
    db = (1.0 - eta) * gb + eta * lb;
    dd = (1.0 - eta) * gd + eta * ld;
    dh = (1.0 - eta) * gs * dsigma2_dH + eta * lh;
    dk = (1.0 - eta) * gk + eta * lk;
    de = lsum - g;
  } else {
    da = ga;
    db = gb;
    dd = gd;
    dh = gs * dsigma2_dH;
    dk = gk;
  }
  d[0] = value / alpha + nic * da;
  d[1] = nic * db;
  d[2] = nic * dd;
  d[4] = nic * dh;
  d[5] = nic * de;
  d[6] = nic * dk;
  return value;
}

}  // namespace

void Tof_Back_To_Back_Gauss(float delta, float alpha, float beta, float sigma2, float& value,
                            BB_Gauss_Derivatives* deriv) {
  const BB_Gauss b = back_to_back_gauss(delta, alpha, beta, sigma2);
  value = static_cast<float>(b.g);
  if (!deriv) return;
  BB_Gauss_Derivatives& d = *deriv;
  if (b.g > Back_To_Back_Threshold) {
    d[0] = static_cast<float>(b.d_alpha);
    d[1] = static_cast<float>(b.d_beta);
    d[2] = static_cast<float>(b.d_delta);
    d[3] = static_cast<float>(b.d_sigma2);
    d[4] = d[3] * 2.0f * std::sqrt(0.18033688f * sigma2);
  } else {
    d.fill(0.0f);
  }
}

void Tof_Back_To_Back_PV(float delta, float alpha, float beta, float H, float eta, float& value,
                         BB_PV_Derivatives* deriv) {
  const double h = H;
  const double sigma2 = Sigma2_Per_H2 * h * h;
  const BB_Gauss b = back_to_back_gauss(delta, alpha, beta, sigma2);
  const bool gauss_derivs = b.g > Back_To_Back_Threshold;
  const double dsigma2_dH = 2.0 * Sigma2_Per_H2 * h;
  if (!Lorentzian_Part_On) {
    value = static_cast<float>(b.g);
    if (!deriv) return;
    BB_PV_Derivatives& d = *deriv;
    d.fill(0.0f);
    if (gauss_derivs) {
      d[0] = static_cast<float>(b.d_alpha);
      d[1] = static_cast<float>(b.d_beta);
      d[2] = static_cast<float>(b.d_delta);
      d[4] = static_cast<float>(b.d_sigma2 * dsigma2_dH);
      d[3] = d[4] / (0.36067376f * H);
    }
    return;
  }
  // Lorentzian part: the same exponentials convoluted with the Lorentzian, through the scaled
  // exponential integral at p = alpha delta + i alpha H/2 and q = -beta delta + i beta H/2.
  const Lorentz_Term rise = lorentz_term(alpha, -double(delta), h);
  const Lorentz_Term fall = lorentz_term(beta, delta, h);
  const double bracket = rise.l + fall.l;
  const double l = b.norm * bracket;
  const double e = eta;
  value = static_cast<float>((1.0 - e) * b.g + e * l);
  if (!deriv) return;
  // By delta the two poles of f' cancel: alpha Im(1/p) = beta Im(1/q).
  const double l_alpha = b.d_norm_alpha * bracket + b.norm * rise.d_a;
  const double l_beta = b.d_norm_beta * bracket + b.norm * fall.d_a;
  const double l_delta = b.norm * (-rise.d_delta_no_pole + fall.d_delta_no_pole);
  const double l_H = b.norm * (rise.d_H + fall.d_H);
  const double w = gauss_derivs ? 1.0 - e : 0.0;
  BB_PV_Derivatives& d = *deriv;
  d[0] = static_cast<float>(w * b.d_alpha + e * l_alpha);
  d[1] = static_cast<float>(w * b.d_beta + e * l_beta);
  d[2] = static_cast<float>(w * b.d_delta + e * l_delta);
  d[4] = static_cast<float>(w * b.d_sigma2 * dsigma2_dH + e * l_H);
  d[3] = d[4] / (0.36067376f * H);
  d[5] = static_cast<float>(l - b.g);
}

void Tof_Ikeda_Carpenter_PV(float delta, float lambda_1, float alpha, float beta, float H, float eta, float kappa,
                            float lambda_2, float& value, IC_PV_Derivatives* deriv) {
  const double lambda = double(lambda_1) * double(lambda_2);
  const double a = alpha, b = beta;
  double d[7] = {0, 0, 0, 0, 0, 0, 0};
  double v;
  // The weights have poles where beta meets one of the rates alpha (1 - 0.05), alpha,
  // alpha (1 + 0.05), but the shape itself is smooth there (the poles cancel in the sum).
  // Near a pole the formulas lose their digits, so the shape is taken there as the mean of
  // the formulas at beta (1 + 1e-4) and beta (1 - 1e-4): equal to the limit to second order
  // (a few parts in 1e9), and well clear of the pole.
  const double gap = std::min({std::fabs(a * 0.95 - b), std::fabs(a - b), std::fabs(a * 1.05 - b)});
  if (gap <= 5.0e-5 * std::fabs(a)) {
    double d2[7] = {0, 0, 0, 0, 0, 0, 0};
    const double h = 1.0e-4 * b;
    v = 0.5 * (ikeda_carpenter(delta, lambda, a, b + h, H, eta, kappa, deriv ? d : nullptr) +
               ikeda_carpenter(delta, lambda, a, b - h, H, eta, kappa, deriv ? d2 : nullptr));
    for (int i = 0; i < 7; ++i) d[i] = 0.5 * (d[i] + d2[i]);
  } else {
    v = ikeda_carpenter(delta, lambda, a, b, H, eta, kappa, deriv ? d : nullptr);
  }
  value = static_cast<float>(v);
  if (!deriv) return;
  IC_PV_Derivatives& r = *deriv;
  for (int i = 0; i < 7; ++i) r[static_cast<size_t>(i)] = static_cast<float>(d[i]);
  r[3] = r[4] / (0.36067376f * H);
}

}  // namespace QZTV_TOF_Profiles

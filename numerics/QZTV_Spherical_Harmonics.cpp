// Real spherical harmonics, spherical Bessel functions, Slater-type integrals and cubic
// harmonics.
#include "numerics/QZTV_Spherical_Harmonics.h"

#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace QZTV_Spherical_Harmonics {

// Evaluates real spherical harmonics, spherical Bessel functions, a Slater-type radial integral
// and cubic harmonics. The angular functions rest on one associated Legendre recurrence, and the
// cubic harmonics are fixed linear combinations of the real harmonics taken from a table.
// Harmonics come in a direction form and an angle form with separate normalisation arithmetic, so
// the two may differ in the last digits. The Bessel values come from a backward recurrence whose
// starting order is estimated first, while the Slater integral climbs upward from two closed
// forms. The evaluators share no changing state; the error flag and message belong to the point
// group lookup, which clears them on entry.
bool Harmonics_Error_Flag = false;
std::string Harmonics_Error_Message;

void Init_Err_Harmonics() {
  Harmonics_Error_Flag = false;
  Harmonics_Error_Message.clear();
}

// Kind 1 (cosine) and kind 2 (sine) factors; they are used as tabled, including the small
// differences between the two kinds that the tabulation carries.
const double Density_Normalisation_Factors[11][11][2] = {
    {{0.28209481, 0.0}},
    {{0.65147001, 0.0}, {0.65146995, 0.65147001}},
    {{0.65552908, 0.0}, {0.68646836, 0.68646836}, {0.68646848, 0.68646848}},
    {{0.65613419, 0.0}, {0.70087814, 0.70087820}, {0.69189525, 0.69189525}, {0.71929145, 0.71929127}},
    {{0.65620995, 0.0},
     {0.70847464, 0.70847464},
     {0.69879586, 0.69879586},
     {0.70616263, 0.70616245},
     {0.74899834, 0.74899846}},
    {{0.65617186, 0.0},
     {0.71306634, 0.71306634},
     {0.70407319, 0.70407319},
     {0.70547533, 0.70547515},
     {0.72266084, 0.72266090},
     {0.77591383, 0.77591366}},
    {{0.65610999, 0.0},
     {0.71609592, 0.71609598},
     {0.70801049, 0.70801049},
     {0.70703244, 0.70703226},
     {0.71554822, 0.71554828},
     {0.73945147, 0.73945135},
     {0.80047959, 0.80047959}},
    {{0.65604913, 0.0},
     {0.71822089, 0.71822095},
     {0.71099448, 0.71099448},
     {0.70896578, 0.70896560},
     {0.71344924, 0.71344930},
     {0.72696209, 0.72696197},
     {0.75586903, 0.75586903},
     {0.82308108, 0.82308108}},
    {{0.65599412, 0.0},
     {0.71977967, 0.71977973},
     {0.71331161, 0.71331161},
     {0.71081293, 0.71081281},
     {0.71311975, 0.71311980},
     {0.72154731, 0.72154719},
     {0.73882592, 0.73882592},
     {0.77168250, 0.77168250},
     {0.84402764, 0.84402764}},
    {{0.65595061, 0.0},
     {0.72096467, 0.72096473},
     {0.71514851, 0.71514851},
     {0.71247137, 0.71247119},
     {0.71349585, 0.71349597},
     {0.71902430, 0.71902418},
     {0.73046678, 0.73046678},
     {0.75072247, 0.75072247},
     {0.78682709, 0.78682709},
     {0.86356682, 0.86356676}},
    {{0.65590489, 0.0},
     {0.72189069, 0.72189075},
     {0.71663243, 0.71663243},
     {0.71390414, 0.71390396},
     {0.71415144, 0.71415150},
     {0.71787423, 0.71787411},
     {0.72590035, 0.72590035},
     {0.73974365, 0.73974365},
     {0.76244813, 0.76244813},
     {0.80130792, 0.80130792},
     {0.88188988, 0.88188988}},
};

// =======================================================================================
// Angular functions
// =======================================================================================

float Associated_Legendre(int l, int m, float x) {
  // Arguments outside the domain give 0, which lets callers sum terms without testing each one.
  if (m < 0 || m > l || std::fabs(x) > 1.0f) return 0.0f;
  float p = 1.0f;
  if (m > 0) {
    // The product form keeps precision near x = 1 and x = -1, where 1 - x*x would lose digits by
    // cancellation.
    const float s = std::sqrt((1.0f - x) * (1.0f + x));
    float f = 1.0f;
    // Builds the value for l = m as a product with the odd factors 1, 3, 5 and so on. For m = 2
    // the steps give -s and then 3 s^2; the sign change in each step is the Condon-Shortley phase.
    for (int i = 1; i <= m; ++i) {
      p = -(p * s * f);
      f = f + 2.0f;
    }
  }
  if (l == m) return p;
  // With p for degree m and p1 for degree m + 1, the recurrence below has the two starting values
  // it needs.
  float p1 = static_cast<float>(2 * m + 1) * x * p;
  if (l == m + 1) return p1;
  float pn = 0.0f;
  for (int n = m + 2; n <= l; ++n) {
    // Raises the degree by one at fixed m. For l = 2, m = 0 the start is p = 1 and p1 = x, and the
    // single step gives (3 x^2 - 1) / 2.
    pn = (x * p1 * static_cast<float>(2 * n - 1) - static_cast<float>(n + m - 1) * p) / static_cast<float>(n - m);
    p = p1;
    p1 = pn;
  }
  return pn;
}

namespace {

// (2l + 1)(l - m)!/(l + m)!, by successive division in double precision.
double Norm_Ratio(int l, int m) {
  // For l = 2, m = 1 the loop divides 5 by 2 and by 3, which is 5 * 1!/3!. For m = 0 the loop is
  // empty and 2l + 1 is left.
  double q = 2.0 * l + 1.0;
  for (int k = l - m + 1; k <= l + m; ++k) q = q / static_cast<double>(k);
  return q;
}

// Normalisation of the vector forms (the divisors are 2 sqrt(pi) and sqrt(pi) as singles).
double Norm_Vector_Form(int l, int m) {
  // For m > 0 the square is twice as large relative to q, because cos^2 and sin^2 average one half
  // over phi.
  const double q = Norm_Ratio(l, m);
  return m == 0 ? std::sqrt(q) / 3.544907808303833 : std::sqrt(q / 2.0) / 1.7724539041519165;
}

constexpr double Deg_To_Rad_Harmonics = 0.017453292519943295;

}  // namespace

float Real_Spherical_Harmonic(int l, int m, int parity, const std::array<float, 3>& direction) {
  // This return comes before the direction is looked at, so degree 0 gives its constant 1/(2
  // sqrt(pi)) even for a null vector.
  if (l == 0 && m == 0) return 0.28209478f;
  if (m < 0 || m > l) return 0.0f;
  float x = direction[0], y = direction[1], z = direction[2];
  const float r2 = x * x + y * y + z * z;
  // A vector whose squared length is within 2e-5 of 1 is used as it stands; others are scaled to
  // unit length. A squared length up to 1e-5, a length of about 0.003, counts as no direction and
  // gives 0.
  if (std::fabs(r2 - 1.0f) > 2.0e-5f) {
    if (r2 <= 1.0e-5f) return 0.0f;
    const float inv = 1.0f / std::sqrt(r2);
    x = x * inv;
    y = y * inv;
    z = z * inv;
  }
  float phi = 0.0f;
  // At the poles the azimuth is undefined, so phi stays 0. Little depends on it, since functions
  // with m > 0 carry a power of sqrt(1 - z^2) that is small there.
  if (!(std::fabs(1.0f - z) < 1.0e-5f || std::fabs(z + 1.0f) < 1.0e-5f)) phi = std::atan2(y, x);
  const float mphi = static_cast<float>(m) * phi;
  // Parity 0 counts as sine, so m = 0 with parity 0 or below gives 0.
  const float t = parity >= 1 ? std::cos(mphi) : std::sin(mphi);
  const float p = Associated_Legendre(l, m, z);
  return static_cast<float>(static_cast<double>(t * p) * Norm_Vector_Form(l, m));
}

float Real_Spherical_Harmonic_Angles(int l, int m, int parity, float theta_deg, float phi_deg) {
  if (m < 0 || m > l) return 0.0f;
  // The first angle is the polar one: its cosine is the Legendre argument. The second is the
  // azimuth and is multiplied by m in degrees before the change to radians.
  const float x = static_cast<float>(std::cos(static_cast<double>(theta_deg) * Deg_To_Rad_Harmonics));
  const double ang = static_cast<double>(static_cast<float>(m) * phi_deg) * Deg_To_Rad_Harmonics;
  const float t = static_cast<float>(parity >= 1 ? std::cos(ang) : std::sin(ang));
  const float p = Associated_Legendre(l, m, x);
  const double q = Norm_Ratio(l, m);
  // The divisors are 4 pi for m = 0 and 2 pi otherwise, the same normalisation as the vector form
  // but with double precision constants.
  const double nrm = m == 0 ? std::sqrt(q / 12.566370614359172) : std::sqrt(q / 6.283185307179586);
  return static_cast<float>(static_cast<double>(t * p) * nrm);
}

float Real_Spherical_Harmonic_L10(int l, int m, int parity, const std::array<float, 3>& direction) {
  // These limits keep the indices inside the factor table. Entries with m > l are zero-filled and
  // have no meaning.
  if (l > 10 || m > 10 || m > l || l < 0 || m < 0) return 0.0f;
  const int kind = parity >= 1 ? parity : 2;
  if (kind > 2) return 0.0f;  // no factor table beyond the sine kind
  const float v = Real_Spherical_Harmonic(l, m, parity, direction);
  return static_cast<float>(static_cast<double>(v) * Density_Normalisation_Factors[l][m][kind - 1]);
}

// =======================================================================================
// Radial functions
// =======================================================================================

double Bessel_Start_Estimate(int n, double x) {
  // The logarithms need n >= 1 and x > 0. The callers pass |x| and start from an order of at least
  // 1.
  return 0.5 * std::log10(6.28 * n) - n * std::log10(1.36 * x / n);
}

namespace {

// Secant search for the order at which the estimate reaches the target.
int Secant_Order(double a, int na, double target) {
  // The search starts from two orders five apart and stops when the integer order repeats, or
  // after 20 rounds.
  int nb = na + 5;
  double fa = Bessel_Start_Estimate(na, a) - target;
  double fb = Bessel_Start_Estimate(nb, a) - target;
  int nn = nb;
  for (int it = 1; it <= 20; ++it) {
    // This is the zero of the straight line through the last two points, cut to an integer.
    nn = static_cast<int>(nb - (nb - na) / (1.0 - fa / fb));
    if (nn == nb) break;
    const double f = Bessel_Start_Estimate(nn, a) - target;
    na = nb;
    fa = fb;
    nb = nn;
    fb = f;
  }
  return nn;
}

}  // namespace

int Bessel_Start_Order_Magnitude(double x, int mp) {
  const double a = std::fabs(x);
  // The first guess lies just above x, where j_n begins to fall off with growing order. For x = 10
  // it is 12.
  return Secant_Order(a, static_cast<int>(1.1 * a) + 1, static_cast<double>(mp));
}

int Bessel_Start_Order_Precision(double x, int n, int mp) {
  const double a = std::fabs(x);
  // If j_n has lost no more than half of the wanted digits, the search aims at mp itself.
  // Otherwise it goes mp/2 digits beyond order n. With mp = 15, an estimate of 4 gives target 15
  // and an estimate of 20 gives 27.5.
  const double h = 0.5 * mp;
  const double e = Bessel_Start_Estimate(n, a);
  double target;
  int na;
  if (e <= h) {
    target = mp;
    na = static_cast<int>(1.1 * a) + 1;
  } else {
    target = h + e;
    na = n;
  }
  // Ten further orders are a margin for the estimate, which is only approximate.
  return Secant_Order(a, na, target) + 10;
}

void Spherical_Bessel_Functions(int n, double x, int& nm, std::span<double> sj, std::span<double> dj) {
  // never write past the arrays: the highest order is limited by their length
  const long long room = static_cast<long long>(std::min(sj.size(), dj.size())) - 1;
  if (room < 1) {
    nm = -1;
    return;
  }
  if (n > room) n = static_cast<int>(room);
  // Near zero the limits are used, because the formulas below divide by x. The functions left
  // nonzero are j_0 = 1 and the derivative of j_1, which is 1/3.
  if (std::fabs(x) <= 1.0e-30) {
    nm = n;
    for (int k = 0; k <= n; ++k) sj[std::size_t(k)] = dj[std::size_t(k)] = 0.0;
    sj[0] = 1.0;
    dj[1] = 0.3333333333333333;
    return;
  }
  // The closed forms of orders 0 and 1 stay in locals, because the recurrence overwrites sj[0] and
  // sj[1] with unscaled values and they are needed afterwards to fix the scale.
  const double s = std::sin(x), c = std::cos(x);
  const double j0 = s / x;
  const double j1 = (s / x - c) / x;
  sj[0] = j0;
  sj[1] = j1;
  if (n < 2) {
    nm = n;
  } else {
    // Beyond the order where values fall to about 1e-200 the recurrence is not started. From
    // 1e-100 it then grows to about 1e100, well inside the range of a double.
    int m = Bessel_Start_Order_Magnitude(x, 200);
    if (m < n) {
      nm = m;
    } else {
      nm = n;
      m = Bessel_Start_Order_Precision(x, n, 15);
    }
    // The starting value is arbitrary: the recurrence is linear, so one common factor corrects all
    // orders at the end. Running downward is the stable direction for j_n.
    double fb = 1.0e-100, fa = 0.0, f = 0.0;
    for (int k = m; k >= 0; --k) {
      f = static_cast<double>((3 + k) + k) * fb / x - fa;
      // Orders above nm are passed through only to let the error of the arbitrary start die out.
      if (k <= nm) sj[std::size_t(k)] = f;
      fa = fb;
      fb = f;
    }
    // After the loop f holds the unscaled order 0 and fa the unscaled order 1. The larger true
    // value sets the scale, because j_0 vanishes at x = pi, for example, where j_1 is about 0.318.
    const double cs = std::fabs(j0) > std::fabs(j1) ? j0 / f : j1 / fa;
    for (int k = 0; k <= nm; ++k) sj[std::size_t(k)] = cs * sj[std::size_t(k)];
  }
  // The derivatives use the scaled values, so they come last. The first one equals -j_1, the
  // others j_(k-1) - (k + 1) j_k / x.
  dj[0] = (c - s / x) / x;
  for (int k = 1; k <= nm; ++k) dj[std::size_t(k)] = sj[std::size_t(k - 1)] - (k + 1) * sj[std::size_t(k)] / x;
}

namespace {

// x^n for n >= 0 by repeated squaring, as an integer power is evaluated.
float Integer_Power(float x, int n) {
  // For n = 5 the result starts as x, skips x^2 and takes in x^4. For n = 0 it is 1 even when x is
  // 0.
  unsigned u = static_cast<unsigned>(n);
  float y = (u % 2) ? x : 1.0f;
  while (u >>= 1) {
    x = x * x;
    if (u % 2) y = y * x;
  }
  return y;
}

}  // namespace

float Slater_Bessel_Integral(int N, int l, float zeta, float k) {
  if (N < -1 || l > N + 1 || l < 0) return 0.0f;
  // l! (exact for every l that fits a 4-byte integer, and no overflow beyond)
  double fact = 1.0;
  // Multiplies in pairs, and an odd l adds its last factor: for l = 5 this is 1*2, 3*4 and then 5,
  // giving 120.
  for (int i = 0; i < l / 2; ++i) fact *= static_cast<double>((2 * i + 1) * (2 * i + 2));
  if (l % 2 == 1) fact *= l;
  const float L = static_cast<float>(fact);
  const float d = k * k + zeta * zeta;
  const float g = Integer_Power(2.0f * k / d, l);
  if (l == N + 1) return L * g / d;
  // The integral for N = l is minus the zeta derivative of the one for N = l - 1, which is L g /
  // d. These two start the recurrence.
  const float il = static_cast<float>(2 * l + 2) * L * g * zeta / d / d;
  if (l == N) return il;
  float i0 = L * g / d, i1 = il, im = il;
  for (int M = l + 1; M <= N; ++M) {
    // Raises the power of r by one. With l = 0, zeta = 1 and k = 0 the start is 1 and 2, and the
    // step to N = 1 gives 8 - 2 = 6, the integral of r^3 exp(-r).
    im = (2.0f * zeta * static_cast<float>(M + 1) * i1 - static_cast<float>((M + l + 1) * (M - l)) * i0) / d;
    i0 = i1;
    i1 = im;
  }
  return im;
}

// =======================================================================================
// Cubic harmonics
// =======================================================================================
namespace {

// One real harmonic of order m with its weight; the degree is held by the row.
struct Cubic_Term {
  int m;
  bool sine;
  float coef;
};

struct Cubic_Row {
  int l;
  int j;  // 1, 2, or 0 when the degree has a single function
  std::vector<Cubic_Term> terms;
};

// The table is built on the first call and then stays in place, so pointers into it remain valid.
// The weights are those of normalised combinations: for degree 4, 0.7637626^2 + 0.6454972^2 = 1.
const std::vector<Cubic_Row>& Cubic_Table() {
  static const std::vector<Cubic_Row> table{
      {0, 0, {{0, false, 1.0f}}},
      {3, 0, {{2, true, 1.0f}}},
      {4, 0, {{0, false, 0.7637626f}, {4, false, 0.6454972f}}},
      {6, 1, {{0, false, 0.35355338f}, {4, false, -0.9354144f}}},
      {6, 2, {{2, false, 0.8291562f}, {6, false, -0.559017f}}},
      {7, 0, {{2, true, 0.7359801f}, {6, true, 0.6770032f}}},
      {8, 0, {{0, false, 0.7180703f}, {4, false, 0.3818813f}, {8, false, 0.5818433f}}},
      {9, 1, {{2, true, 0.4330127f}, {6, true, -0.9013878f}}},
      {9, 2, {{4, true, 0.8416254f}, {8, true, -0.5400617f}}},
      {10, 1, {{0, false, 0.41142535f}, {4, false, -0.586302f}, {8, false, -0.6978389f}}},
      {10, 2, {{2, false, 0.8020157f}, {6, false, 0.15728822f}, {10, false, -0.5762215f}}},
      {12, 1, {{0, false, 0.69550264f}, {4, false, 0.31412554f}, {8, false, 0.34844953f}, {12, false, 0.54422796f}}},
      {12, 2, {{4, false, 0.5589794f}, {8, false, -0.8062675f}, {12, false, 0.193584f}}},
      {14, 0, {{0, false, 0.44009644f}, {4, false, -0.45768183f}, {8, false, -0.4911323f}, {12, false, -0.59634846f}}},
      {16,
       1,
       {{0, false, 0.6813617f},
        {4, false, 0.275868f},
        {8, false, 0.29048988f},
        {12, false, 0.32756975f},
        {16, false, 0.5176454f}}},
      {16,
       2,
       {{4, false, 0.6370482f}, {8, false, -0.32999033f}, {12, false, -0.64798075f}, {16, false, 0.25572816f}}},
      {18,
       1,
       {{0, false, 0.45791513f},
        {4, false, -0.38645598f},
        {8, false, -0.40209463f},
        {12, false, -0.43746594f},
        {16, false, -0.5365715f}}},
      {18,
       2,
       {{4, false, 0.1487275f}, {8, false, -0.63774604f}, {12, false, 0.72334164f}, {16, false, -0.21894515f}}},
      {20,
       1,
       {{0, false, 0.671415f},
        {4, false, 0.2498262f},
        {8, false, 0.25782847f},
        {12, false, 0.27469334f},
        {16, false, 0.31248918f},
        {20, false, 0.49719957f}}},
      {20,
       2,
       {{4, false, 0.6629954f},
        {8, false, -0.11295259f},
        {12, false, -0.4273844f},
        {16, false, -0.5281043f},
        {20, false, 0.29347435f}}},
  };
  return table;
}

const Cubic_Row* Find_Cubic_Row(int l, int j) {
  // A row with j = 0 answers to whatever j is asked for, so (3, 1) and (3, 2) find the same
  // function.
  const int want = (j == 1) ? 1 : 2;
  for (const auto& row : Cubic_Table())
    if (row.l == l && (row.j == 0 || row.j == want)) return &row;
  return nullptr;
}

// Orthonormal normalisation sqrt((2l + 1)(l - m)!/(2 pi (l + m)!)) in double precision.
double Norm_Angles(int l, int m) {
  // The product is (l + m)!/(l - m)!; for l = m = 4 it runs from 1 to 8 and gives 40320.
  double prod = 1.0;
  for (int k = l - m + 1; k <= l + m; ++k) prod *= k;
  return std::sqrt((2.0 * l + 1.0) / (6.283185307179586 * prod));
}

// One term of the angle form.
float Cubic_Angle_Term(int l, int m, bool sine, float x, float theta_deg, float phi_deg) {
  const int parity = sine ? -1 : 1;
  // All branches compute the same function and differ in where values are rounded to single
  // precision. Merging them would change the last digits of some terms.
  if ((l == 3 && m == 2) || (l == 4 && m == 4) || (l == 7 && m == 6) || (l == 8 && m == 8))
    return Real_Spherical_Harmonic_Angles(l, m, parity, theta_deg, phi_deg);
  const float p = Associated_Legendre(l, m, x);
  if (m == 0) {
    if (l == 0) return static_cast<float>(0.28209479177387814 * p);
    const float n0 = static_cast<float>(std::sqrt((2.0 * l + 1.0) / 12.566370614359172));
    return n0 * p;
  }
  const double ang = static_cast<double>(static_cast<float>(m) * phi_deg) * Deg_To_Rad_Harmonics;
  const float t = static_cast<float>(sine ? std::sin(ang) : std::cos(ang));
  // Here the product stays in double until the end, while the general case below rounds the
  // normalisation first.
  if ((l == 9 && m == 8) || (l == 10 && m == 8) || (l == 10 && m == 10))
    return static_cast<float>(Norm_Angles(l, m) * p * t);
  const float nlm = static_cast<float>(Norm_Angles(l, m));
  return nlm * p * t;
}

}  // namespace

float Cubic_Harmonic_Value(int l, int j, const std::array<float, 3>& direction) {
  const Cubic_Row* row = Find_Cubic_Row(l, j);
  if (!row) return 0.0f;
  float sum = 0.0f;
  for (const auto& t : row->terms) sum += t.coef * Real_Spherical_Harmonic(l, t.m, t.sine ? -1 : 1, direction);
  return sum;
}

float Cubic_Harmonic_Angles(int l, int j, float theta_deg, float phi_deg) {
  // The angle form stops at degree 10 although the table goes on to 20.
  if (l > 10) return 0.0f;
  const Cubic_Row* row = Find_Cubic_Row(l, j);
  if (!row) return 0.0f;
  const float x = static_cast<float>(std::cos(static_cast<double>(theta_deg) * Deg_To_Rad_Harmonics));
  float sum = 0.0f;
  for (const auto& t : row->terms) sum += t.coef * Cubic_Angle_Term(l, t.m, t.sine, x, theta_deg, phi_deg);
  return sum;
}

namespace {
struct Cubic_Group {
  const char* name;
  const char* first;
  const char* second;
  std::vector<std::array<int, 2>> pairs;
};
}  // namespace

void pikout_lj_cubic(std::string_view group, std::array<std::array<int, 2>, 11>& lj, int& n, int Unit) {
  static const std::vector<Cubic_Group> groups{
      {"23", " => Allowed cubic harmonics for point group < T, 23 >", " => Eleven coefficients",
       {{0, 1}, {3, 1}, {4, 1}, {6, 1}, {6, 2}, {7, 1}, {8, 1}, {9, 1}, {9, 2}, {10, 1}, {10, 2}}},
      {"m3", " => Allowed cubic harmonics for point group < Th, m3 >", " => Seven coefficients",
       {{0, 1}, {4, 1}, {6, 1}, {6, 2}, {8, 1}, {10, 1}, {10, 2}}},
      {"432", " => Allowed cubic harmonics for point group < O, 432 >", " => Six coefficients",
       {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {9, 2}, {10, 1}}},
      {"-43m", " => Allowed cubic harmonics for point group < Td, -43m >", " => Eight coefficients",
       {{0, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}},
      {"m3m", " => Allowed cubic harmonics for point group < Oh, m3m >", " => Five coefficients",
       {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}}},
  };
  // Clearing first means that a set flag after the call belongs to this call.
  Init_Err_Harmonics();
  // The comparison is exact and case-sensitive once trailing blanks are gone, so "m3" does not
  // select "m3m".
  std::string_view g = group;
  while (!g.empty() && g.back() == ' ') g.remove_suffix(1);
  for (const auto& grp : groups) {
    if (g != grp.name) continue;
    n = static_cast<int>(grp.pairs.size());
    // The longest list, that of group 23, has eleven pairs and fills lj completely. A longer list
    // would need a larger array. Entries from n on are left as they were.
    for (int i = 0; i < n; ++i) lj[std::size_t(i)] = grp.pairs[std::size_t(i)];
    if (Unit >= 1) {
      platform::Write(Unit, "(A)", grp.first);
      platform::Write(Unit, "(A)", grp.second);
      platform::Out_List items;
      // Each pair adds four items, matching one repeat of the edit list below. For group 432 the
      // format becomes "(6(A,2I3,A))".
      for (const auto& p : grp.pairs) {
        platform::detail::add_item(items, "  (");
        platform::detail::add_item(items, p[0]);
        platform::detail::add_item(items, p[1]);
        platform::detail::add_item(items, ")");
      }
      platform::Write_List(Unit, "(" + std::to_string(n) + "(A,2I3,A))", items);
    }
    return;
  }
  Harmonics_Error_Flag = true;
  Harmonics_Error_Message = " Wrong cubic point group passed to subroutine: pikout_lj_cubic ";
}

}  // namespace QZTV_Spherical_Harmonics

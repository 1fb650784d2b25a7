// Peak shapes against independent values: peak maxima, areas by numerical integration against
// the closed-form integrals of each shape, the limits in which shapes coincide, convolution
// identities, derivative factors against central differences, and the Pearson VII
// normalisation against the Gamma function.
#include "engine/profiles/Peak_Shapes.h"

#include "engine/profiles/pseudo_voigt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/wait.h>

namespace peak_shapes_test {

namespace pp = Peak_Profiles;

namespace {

auto& State() { return pp::Profile_Point_State; }

// Phase 1, pattern 1: a fresh state with the given width and eta.
void Fresh(float H, float eta = 0.0f) {
  auto& s = State();
  s.phase = 1;
  s.fwhm = H;
  s.fwhm_right = H;
  s.trip_low_weight = s.trip_high_weight = s.trip_shift = 0.0f;
  s.eta_current[0][0] = eta;
  s.eta_right_current[0][0] = eta;
}

// Omega of `code` at delta for the current state.
double Omega(int code, double delta, float tth = 40.0f) {
  auto& s = State();
  s.delta = float(delta);
  const float r = s.delta / s.fwhm;
  return pp::Profile_Function_Value(1, code, r * r, tth);
}

// Simpson's rule over [a, b] in double.
double Integral(const std::function<double(double)>& f, double a, double b, int n = 40000) {
  const double h = (b - a) / n;
  double s = f(a) + f(b);
  for (int i = 1; i < n; ++i) s += f(a + i * h) * (i % 2 ? 4.0 : 2.0);
  return s * h / 3.0;
}

constexpr double Pi = 3.14159265358979323846;
const double Ln2 = std::log(2.0);

// Closed-form areas over [-X, X] of the unit-area shapes of width H.
double Gauss_Area(double X, double H) { return std::erf(2.0 * std::sqrt(Ln2) * X / H); }
double Lorentz_Area(double X, double H) { return 2.0 / Pi * std::atan(2.0 * X / H); }

bool Failed(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST(PeakShapes, MaximaOfCodesZeroToThree) {
  const float H = 0.8f;
  Fresh(H);
  const double peak[] = {0.93943727, 0.63661975, 0.81944966, 0.76642096};
  for (int code = 0; code <= 3; ++code) EXPECT_NEAR(Omega(code, 0.0), peak[code] / H, 1e-6) << code;
  // The Gaussian and Lorentzian maxima of unit area: 2 sqrt(ln2 / pi) and 2/pi.
  EXPECT_NEAR(peak[0], 2.0 * std::sqrt(Ln2 / Pi), 1e-7);
  EXPECT_NEAR(peak[1], 2.0 / Pi, 1e-7);
}

TEST(PeakShapes, AreasAgainstClosedForms) {
  const double H = 0.5, X = 20.0;
  Fresh(float(H), 0.35f);
  // Code 2: the integral of 1/(1 + a t^2)^2 is (s/(1 + s^2) + atan s)/(2 sqrt a), s = sqrt(a) t.
  const double a2 = 1.6568543, s2 = std::sqrt(a2) * X / H;
  const double area2 = 0.81944966 * (s2 / (1 + s2 * s2) + std::atan(s2)) / std::sqrt(a2);
  // Code 3: the integral of (1 + a t^2)^(-3/2) is t / sqrt(1 + a t^2).
  const double a3 = 2.3496041, t3 = X / H;
  const double area3 = 0.76642096 * 2.0 * t3 / std::sqrt(1.0 + a3 * t3 * t3);
  const struct {
    int code;
    double expected;
  } cases[] = {{0, Gauss_Area(X, H)},
               {1, Lorentz_Area(X, H)},
               {2, area2},
               {3, area3},
               {5, 0.65 * Gauss_Area(X, H) + 0.35 * Lorentz_Area(X, H)}};
  for (const auto& c : cases)
    EXPECT_NEAR(Integral([&](double d) { return Omega(c.code, d); }, -X, X), c.expected, 2e-5) << c.code;
  // The range is wide enough that a wrong normalisation could not hide in the tails.
  EXPECT_NEAR(cases[1].expected, 1.0, 0.02);
}

TEST(PeakShapes, PearsonAreasAndLimits) {
  const float H = 0.6f;
  for (float m : {1.5f, 3.0f, 10.0f}) {
    Fresh(H, m);
    pp::Pearson_VII_Setup(1);
    const double X = m < 2.0f ? 30.0 : 8.0;
    double expected = 1.0;
    if (m == 1.5f) {
      // N = 2 R E / sqrt(pi) times the closed-form integral of (1 + a t^2)^(-3/2), a = 4 E^2.
      const double a = 4.0 * (std::pow(2.0, 1.0 / 1.5) - 1.0), t = X / H;
      const double N = 2.0 * std::tgamma(1.5) / std::tgamma(1.0) * std::sqrt(a) / 2.0 / std::sqrt(Pi);
      expected = N * 2.0 * t / std::sqrt(1.0 + a * t * t);
    }
    EXPECT_NEAR(Integral([&](double d) { return Omega(6, d); }, -X, X), expected, 5e-5) << m;
  }
  // m = 1, 1.5 and 2 are the Lorentzian, the intermediate and the modified Lorentzian.
  const struct {
    float m;
    int code;
  } limits[] = {{1.0f, 1}, {1.5f, 3}, {2.0f, 2}};
  for (const auto& c : limits) {
    Fresh(H, c.m);
    pp::Pearson_VII_Setup(1);
    for (double d : {0.0, 0.2, 0.7, 2.5}) EXPECT_NEAR(Omega(6, d), Omega(c.code, d), 2e-6 * Omega(c.code, 0.0)) << c.m;
  }
}

TEST(PeakShapes, PseudoVoigtSplitAndTripledLimits) {
  const float H = 0.4f;
  for (double d : {0.0, -0.13, 0.3, 1.1}) {
    Fresh(H, 0.0f);
    EXPECT_NEAR(Omega(5, d), Omega(0, d), 1e-6) << d;
    EXPECT_NEAR(Omega(11, d), Omega(0, d), 1e-6) << d;
    Fresh(H, 1.0f);
    EXPECT_NEAR(Omega(5, d), Omega(1, d), 1e-6) << d;
    EXPECT_NEAR(Omega(11, d), Omega(1, d), 1e-6) << d;
    Fresh(H, 0.4f);
    const double pv = Omega(5, d);
    State().trip_low_weight = 0.2f, State().trip_high_weight = 0.3f;  // D = 0
    EXPECT_NEAR(Omega(4, d), pv, 1e-6) << d;
    State().trip_low_weight = State().trip_high_weight = 0.0f, State().trip_shift = 0.25f;
    EXPECT_NEAR(Omega(4, d), pv, 1e-6) << d;
  }
}

TEST(PeakShapes, SplitPseudoVoigtIntegratesOverTwoSides) {
  const double HL = 0.3, HR = 0.7, etaL = 0.2, etaR = 0.8, X = 15.0;
  Fresh(float(HL));
  auto& s = State();
  s.fwhm_right = float(HR);
  s.eta_current[0][0] = float(etaL);
  s.eta_right_current[0][0] = float(etaR);
  // The caller forms x with the width of the point's side.
  const auto omega = [&](double d) {
    s.delta = float(d);
    const float r = s.delta / (d <= 0.0 ? s.fwhm : s.fwhm_right);
    return double(pp::Profile_Function_Value(1, 11, r * r, 0.0f));
  };
  // Per side: H (eta (pi/4) LA + (1 - eta) (g0/2) GA), g0 the full area of exp(-4 ln2 t^2);
  // the normalisation is the same with the full areas.
  const double g0 = 0.5 * std::sqrt(Pi / Ln2);
  const auto side = [&](double H, double eta, double la, double ga) {
    return H * (eta * Pi / 4 * la + (1 - eta) * g0 / 2 * ga);
  };
  const double expected = (side(HL, etaL, Lorentz_Area(X, HL), Gauss_Area(X, HL)) +
                           side(HR, etaR, Lorentz_Area(X, HR), Gauss_Area(X, HR))) /
                          (side(HL, etaL, 1, 1) + side(HR, etaR, 1, 1));
  const double area = Integral(omega, -X, 0.0) + Integral(omega, 0.0, X);
  EXPECT_NEAR(area, expected, 2e-5);
  EXPECT_NEAR(area, 1.0, 0.02);
}

TEST(PeakShapes, ConvolutionIdentities) {
  // Two Gaussians convolve into the Gaussian of width sqrt(H1^2 + H2^2), two Lorentzians into
  // the Lorentzian of width H1 + H2.
  const double H1 = 0.3, H2 = 0.5;
  for (int code : {0, 1}) {
    const auto shape = [&](double H, double d) {
      Fresh(float(H));
      return Omega(code, d);
    };
    const double H = code == 0 ? std::hypot(H1, H2) : H1 + H2;
    const double span = code == 0 ? 3.0 : 400.0;
    for (double d : {0.0, 0.2, 0.6}) {
      const double conv = Integral([&](double t) { return shape(H1, t) * shape(H2, d - t); }, -span, span, 400000);
      EXPECT_NEAR(conv, shape(H, d), 2e-3 * shape(H, 0.0)) << code << " " << d;
    }
  }
}

// dOmega/d(delta) = -2 f Omega delta / H^2 and dOmega/dH = (2 x f - 1) Omega / H against
// central differences of Omega.
void Check_Factor(int code, double delta, const char* what) {
  auto& s = State();
  const double H = s.fwhm, e = 1e-3;
  const double w = Omega(code, delta);
  const double f = s.deriv_factor;
  const double x = (delta / H) * (delta / H);
  const double d_delta = (Omega(code, delta + e) - Omega(code, delta - e)) / (2 * e);
  // Both sides of a split shape move together.
  s.fwhm = s.fwhm_right = float(H + e);
  const double up = Omega(code, delta);
  s.fwhm = s.fwhm_right = float(H - e);
  const double dn = Omega(code, delta);
  s.fwhm = s.fwhm_right = float(H);
  const double d_H = (up - dn) / (2 * e);
  const double scale = std::abs(w) / H + 1e-3;
  EXPECT_NEAR(-2.0 * f * w * delta / (H * H), d_delta, 5e-3 * scale) << what << " code " << code;
  EXPECT_NEAR((2.0 * x * f - 1.0) * w / H, d_H, 5e-3 * scale) << what << " code " << code;
}

TEST(PeakShapes, DerivativeFactorsAgainstCentralDifferences) {
  for (int code : {0, 1, 2, 3, 5}) {
    Fresh(0.9f, 0.45f);
    for (double d : {0.15, -0.4, 1.2}) Check_Factor(code, d, "plain");
  }
  Fresh(0.9f, 2.3f);
  pp::Pearson_VII_Setup(1);
  for (double d : {0.15, -0.4, 1.2}) Check_Factor(6, d, "Pearson");
  Fresh(0.9f, 0.3f);
  State().eta_right_current[0][0] = 0.3f;
  for (double d : {0.15, -0.4, 1.2}) Check_Factor(11, d, "split");
}

TEST(PeakShapes, TripledPseudoVoigtDerivativesAgainstCentralDifferences) {
  Fresh(0.8f, 0.4f);
  auto& s = State();
  s.trip_low_weight = 0.2f, s.trip_high_weight = 0.15f, s.trip_shift = 0.1f;
  s.delta = 0.23f;
  const auto S = [&] {
    const float r = s.delta / s.fwhm;
    return double(pp::Profile_Function_Value(1, 4, r * r, 0.0f)) * s.fwhm;
  };
  std::array<float*, 4> knobs{&s.eta_current[0][0], &s.trip_low_weight, &s.trip_high_weight, &s.trip_shift};
  for (int sel = 1; sel <= 4; ++sel) {
    float& v = *knobs[std::size_t(sel - 1)];
    const float keep = v, e = 1e-3f;
    v = keep + e;
    const double up = S();
    v = keep - e;
    const double dn = S();
    v = keep;
    float got = -99.0f;
    pp::PV_Value_And_Derivatives(1, sel, got);
    EXPECT_NEAR(got, (up - dn) / (2 * e), 2e-3) << sel;
  }
  float untouched = 7.0f;
  pp::PV_Value_And_Derivatives(1, 5, untouched);
  EXPECT_EQ(untouched, 7.0f);
}

TEST(PeakShapes, PearsonNormalisationAgainstGamma) {
  const auto N_of = [](float m) {
    Fresh(1.0f, m);
    pp::Pearson_VII_Setup(1);
    return pp::Pearson_VII_Constants[0][0];
  };
  const auto expected_N = [](double m) {
    const double E = std::sqrt(std::pow(2.0, 1.0 / m) - 1.0);
    return 2.0 * std::tgamma(m) / std::tgamma(m - 0.5) * E / std::sqrt(Pi);
  };
  // Grid points (table values to six decimals), between them (linear interpolation), and
  // after the recurrence.
  for (int j = 0; j < 52; ++j) {
    const double m = 0.60 + 0.02 * j;
    EXPECT_NEAR(pp::Gamma_Ratio_Table[std::size_t(j)], std::tgamma(m) / std::tgamma(m - 0.5), 6e-7) << m;
  }
  // Between grid points R is linear: the error is at most h^2/8 |R''| of the fractional part,
  // carried relatively through the recurrence.
  const auto R = [](double m) { return std::tgamma(m) / std::tgamma(m - 0.5); };
  for (double m : {0.6, 0.61, 0.87, 1.0, 1.33, 1.62, 2.71, 10.0}) {
    const auto c = N_of(float(m));
    const double f = m - int(m - 0.6 + 1e-9), e = 1e-3;
    const double curvature = std::abs(R(f + e) - 2 * R(f) + R(f - e)) / (e * e);
    const double tol = 1.5 * 0.02 * 0.02 / 8 * curvature / R(f) + 3e-6;
    EXPECT_NEAR(c[6], expected_N(m), tol * expected_N(m)) << m;
    const double E = std::sqrt(std::pow(2.0, 1.0 / m) - 1.0);
    EXPECT_NEAR(c[0], E, 1e-6) << m;
    EXPECT_NEAR(c[3], 4.0 * m * E * E, 1e-5 * m) << m;
  }
  // d(ln N)/dm against the derivative of the exact normalisation.
  for (double m : {0.75, 1.5, 4.2}) {
    const double e = 1e-4;
    const double dln = (std::log(expected_N(m + e)) - std::log(expected_N(m - e))) / (2 * e);
    EXPECT_NEAR(N_of(float(m))[4], dln, 2e-3 * std::max(1.0, std::abs(dln))) << m;
  }
}

TEST(PeakShapesDeathTest, StopsOnBadExponentAndCode) {
  Fresh(1.0f, 0.6f);
  pp::Pearson_VII_Setup(1);  // 0.6 is accepted
  EXPECT_GT(pp::Pearson_VII_Constants[0][0][6], 0.0f);
  Fresh(1.0f, 0.59f);
  EXPECT_EXIT(pp::Pearson_VII_Setup(1), Failed, "");
  EXPECT_EXIT(pp::Profile_Function_Value(1, 14, 0.0f, 0.0f), Failed, "");
  EXPECT_EXIT(pp::Profile_Function_Value(1, -1, 0.0f, 0.0f), Failed, "");
}

// A new profile code is a row of the codes' table; without its routine here its peaks would stop
// the run at the first point.  Every code and every routine a row names must be found.
TEST(PeakShapes, EveryProfileCodeHasItsShapeRoutine) {
  for (const auto& row : Engine_State::Profile_Shapes())
    EXPECT_TRUE(row.shape != Engine_State::Shape_Routine::None && pp::Has_Shape_Routine(row.shape))
        << "profile code Npr " << row.code << " (" << row.name << ") has no shape routine in Peak_Shapes.cpp";
  // And each code reaches it: a finite shape that stops nothing at the centre of a peak.
  for (const auto& row : Engine_State::Profile_Shapes()) {
    Fresh(1.0f, 0.5f);
    auto& s = State();
    s.delta = 0.0f;
    s.tof_par = {1.5f, 0.2f, 0.05f, 1.0f, 0.3f, 0.1f};
    s.tth_point = s.tth_peak = 30.0f;
    if (row.shape == Engine_State::Shape_Routine::Pearson_VII) {
      Fresh(1.0f, 1.5f);
      pp::Pearson_VII_Setup(1);
    }
    if (row.shape == Engine_State::Shape_Routine::Numerical) continue;  // needs a table read from a file
    EXPECT_TRUE(std::isfinite(pp::Profile_Function_Value(1, row.code, 0.0f, 30.0f))) << "Npr " << row.code;
  }
}

TEST(PeakShapes, TimeOfFlightShapesSetNoFactor) {
  Fresh(1.0f);
  auto& s = State();
  s.tof_par = {1.5f, 0.2f, 0.05f, 4.0f, 0.3f, 0.0f};
  for (int code : {9, 10, 13}) {
    s.deriv_factor = 5.0f;
    const double w = Omega(code, 1.0);
    EXPECT_EQ(s.deriv_factor, 0.0f) << code;
    EXPECT_GT(w, 0.0) << code;
  }
}

TEST(PeakShapes, HermiteAsymmetryTerms) {
  float fa = 0.0f, fb = 0.0f;
  pp::Asymmetry_Hermite_Terms(0.7f, fa, fb);
  EXPECT_NEAR(fa, 1.4 * std::exp(-0.49), 1e-6);
  EXPECT_NEAR(fb, 1.4 * std::exp(-0.49) * (4 * 0.49 - 3), 1e-6);
}

// The numerical profile: one table, two tables blended by the peak position, and the last
// table alone at or above its angle.
TEST(PeakShapes, NumericalProfileTables) {
  auto& t = pp::Numerical_Profile_Table;
  t = {};
  t.NPTS = 5;
  t.Abscissa = {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f};
  t.Shape[0] = {0.0f, 0.2f, 1.0f, 0.2f, 0.0f};
  t.Shape[1] = {0.0f, 0.4f, 0.8f, 0.4f, 0.0f};
  t.Angle = {20.0f, 60.0f};
  Fresh(0.5f);
  t.NTAB = 1;
  EXPECT_NEAR(Omega(8, 0.25, 90.0f), (1.0 - 0.8 * 0.5) / 0.5, 1e-6);  // r = 0.5, angle ignored
  EXPECT_NEAR(Omega(8, 0.25, 10.0f), (1.0 - 0.8 * 0.5) / 0.5, 1e-6);
  EXPECT_EQ(Omega(8, 1.0, 40.0f), 0.0);  // r at the last abscissa
  EXPECT_EQ(State().deriv_factor, 0.0f);
  Check_Factor(8, 0.2, "one table");
  t.NTAB = 2;
  // At 30 degrees: a quarter of the second table.
  const double b = 0.25 * 0.8 + 0.75 * 1.0, b1 = 0.25 * 0.4 + 0.75 * 0.2;
  EXPECT_NEAR(Omega(8, 0.25, 30.0f), (b + 0.5 * (b1 - b)) / 0.5, 1e-6);
  // At and above the last angle the last table serves alone.
  EXPECT_NEAR(Omega(8, 0.25, 60.0f), (0.8 - 0.4 * 0.5) / 0.5, 1e-6);
  EXPECT_NEAR(Omega(8, 0.25, 75.0f), (0.8 - 0.4 * 0.5) / 0.5, 1e-6);
  t = {};
}

}  // namespace

}  // namespace peak_shapes_test

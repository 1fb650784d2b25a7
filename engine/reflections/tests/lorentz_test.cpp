// The Lorentz factor of every geometry against its formula worked by hand in double
// precision, the layer absorption, time of flight and energy, the correction curve.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"

namespace lorentz_test {

namespace ri = Reflection_Input;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;

namespace {

constexpr double Rad = 3.14159265358979 / 180.0;

// Runs the constant-wavelength call on pattern 1: a 2theta of 40 goes in as sin 20, cos 20 and 40,
// with d left at 0. The result comes back through L. The wavelength number w precedes the phase
// here, the reverse of their order in the call, so Factor(40.0, 1, 2) means wavelength 1, phase 2.
float Factor(double two_theta, int w = 1, int phase = 1) {
  const double t = two_theta / 2.0 * Rad;
  float L = 0.0f;
  ri::Lorentz_Factor(phase, 1, 0.0f, float(std::sin(t)), float(std::cos(t)), float(two_theta), L, w);
  return L;
}

}  // namespace

TEST(LorentzFactor, ConstantWavelengthGeometries) {
  // One geometry: the settings copied into the pattern, and the factor they must give, written as
  // a function of theta and 2theta.
  struct Case {
    const char* name;
    int job, ilo, ins, iabscor;
    float muR, sent0, psd;
    std::function<double(double s, double c, double tt)> expected;  // sin, cos of theta; 2theta
  };
  // K is stored in Cthm and P in Rpolarz for every case; neutrons must ignore both.
  const double K = 0.8, P = 0.3;
  const auto lp = [](double s, double c) { return 1.0 / (2.0 * s * s * c); };
  // cos^2(2theta), from cos(2theta) = 1 - 2 sin^2(theta); at 2theta 60 it is 0.25.
  const auto B = [](double s) { return (1 - 2 * s * s) * (1 - 2 * s * s); };
  const Case cases[] = {
      {"Bragg-Brentano X-rays", 0, 0, 0, 0, 0.0f, 0.0f, 0.0f,
       [&](double s, double c, double) { return lp(s, c) * (1 + K * B(s)); }},
      {"neutrons", 1, 0, 0, 0, 0.0f, 0.0f, 0.0f, [&](double s, double c, double) { return lp(s, c); }},
      {"LP-corrected profile", 0, -1, 0, 0, 0.0f, 0.0f, 0.0f, [](double, double, double) { return 1.0; }},
      {"synchrotron Debye-Scherrer", 0, 3, 0, 0, 0.0f, 0.0f, 0.0f,
       [&](double s, double c, double) { return lp(s, c) * (1 - P + P * B(s)); }},
      {"Ins 4 polarisation", 2, 0, 4, 0, 0.0f, 0.0f, 0.0f,
       [&](double s, double c, double) { return lp(s, c) * (1 - P + P * B(s)); }},
      {"flat plate with PSD", 0, 1, 0, 0, 0.0f, 0.0f, 10.0f,
       [&](double s, double c, double tt) {
         // With PSD 10 the exit angle is 2theta - 10, so the angles tested must stay above 10. At
         // 24 the divisor is 1 + sin 10 / sin 14 = 1.718.
         return lp(s, c) / (1 + std::sin(10 * Rad) / std::sin((tt - 10) * Rad)) * (1 + K * B(s));
       }},
      {"transmission flat sample", 0, 2, 0, 0, 0.5f, 0.0f, 0.0f,
       [&](double s, double c, double) {
         // The two polarisation parts are each divided by their value at 2theta 0, where B is 1,
         // so their sum starts at 1 whatever P is.
         const double sk = std::sqrt(K);
         return std::exp(-0.5 / c) / c * lp(s, c) *
                (P * (1 + K * B(s)) / (1 + K) + (1 - P) * (1 + sk * B(s)) / (1 + sk));
       }},
      {"low-angle illumination", 0, 0, 0, 0, 0.0f, 60.0f, 0.0f,
       [&](double s, double c, double) { return lp(s, c) * s / std::sin(30 * Rad) * (1 + K * B(s)); }},
      {"Hewat cylinder", 1, 0, 0, 2, 1.0f, 0.0f, 0.0f,
       [&](double s, double c, double) {
         // muR is 1 here, so the terms in muR and in muR^2 appear as their bare coefficients.
         const double u = s * s;
         return lp(s, c) * std::exp(-1.7133 + 0.0368 * u + 0.0927 + 0.375 * u);
       }},
      {"muR below 1e-6 gives no absorption", 1, 0, 0, 2, 1.0e-7f, 0.0f, 0.0f,
       [&](double s, double c, double) { return lp(s, c); }},
  };
  for (const Case& k : cases) {
    refl_test::New_Job();
    auto& pt = Pattern(1);
    pt.Job = k.job;
    pt.Ilo = k.ilo;
    pt.Ins = k.ins;
    pt.Iabscor = k.iabscor;
    pt.muR = {k.muR, 0.0f};
    pt.Sent0 = k.sent0;
    pt.PSD = int(k.psd);
    pt.Cthm = float(K);
    pt.Rpolarz = float(P);
    for (double tt : {24.0, 40.0, 91.0, 150.0}) {
      // With the limit at 60, the angles 24 and 40 take the factor sin(theta) / sin 30, while 91
      // and 150 must give the plain X-ray value.
      const double s = std::sin(tt / 2 * Rad), c = std::cos(tt / 2 * Rad);
      // The low-angle factor applies only below the limit angle.
      const double expected = k.sent0 > 0 && tt > k.sent0 ? lp(s, c) * (1 + K * B(s)) : k.expected(s, c, tt);
      // The tolerance is relative, because the factor varies several-fold over these angles and L
      // is single precision.
      EXPECT_NEAR(Factor(tt), expected, 2e-5 * std::abs(expected)) << k.name << " at " << tt;
    }
  }
}

TEST(LorentzFactor, LayersOfPhasesAndTheGrazingGeometry) {
  refl_test::New_Job(1, 2);
  auto& pt = Pattern(1);
  pt.Job = 0;
  pt.Ilo = 5;
  Phase_Pattern(1, 1).RMu[0] = 0.3f;
  Phase_Pattern(2, 1).RMu[0] = 0.2f;
  const double s = std::sin(20 * Rad), c = std::cos(20 * Rad);
  const double lp = 1.0 / (2 * s * s * c);
  // Phase 1 on top absorbs in its own layer only; phase 2 under it is attenuated too.
  EXPECT_NEAR(Factor(40.0, 1, 1), lp * 0.5 * (1 - std::exp(-0.6 / s)) / 0.3, 1e-4);
  // The beam crosses the upper layer twice, hence exp(-2 * 0.3 / s), about 0.17 at theta 20.
  EXPECT_NEAR(Factor(40.0, 1, 2), lp * std::exp(-0.6 / s) * 0.5 * (1 - std::exp(-0.4 / s)) / 0.2, 1e-4);
  // If the own-layer term were still applied, it would tend to 1/s, about 2.9, for so thin a
  // layer; the expected value therefore shows that it is left out.
  Phase_Pattern(2, 1).RMu[0] = 1.0e-5f;  // no own-layer term
  EXPECT_NEAR(Factor(40.0, 1, 2), lp * std::exp(-0.6 / s), 1e-4);

  pt.Ilo = 6;
  // Sent0 is on the 2theta scale: 10 gives the 5 degrees of t0 below.
  pt.Sent0 = 10.0f;
  pt.Cthm = 0.0f;
  Phase_Pattern(1, 1).RMu[0] = 0.0f;
  const double t0 = 5 * Rad, th = 20 * Rad, tt0 = std::tan(t0);
  const double g =
      (2 * s * tt0 / (s * s - tt0 * tt0 * c * c)) / ((1 / std::sin(th + t0) + 1 / std::sin(th - t0)) * std::sin(t0));
  EXPECT_NEAR(Factor(40.0, 1, 1), lp * g, 1e-4 * lp * g);
}

TEST(LorentzFactor, TimeOfFlightEnergyAndTheCorrectionCurve) {
  refl_test::New_Job();
  auto& pt = Pattern(1);
  pt.Uni = 1;
  // The slot holds 2 sin(theta) of the bank, so half of it, sin 75, multiplies d^4 in the result.
  // The sine and cosine arguments can stay 0.
  pt.Global.Value[8] = 2.0f * std::sin(75.0f * 0.017453292f);  // bank at 2theta 150
  float L = 0.0f;
  ri::Lorentz_Factor(1, 1, 1.5f, 0.0f, 0.0f, 5000.0f, L, 1);
  EXPECT_NEAR(L, std::sin(75 * Rad) * std::pow(1.5, 4), 1e-5);
  // A table: linear between its points, beyond the last along its last interval.
  pt.Cor = 1;
  // Each point is a position and a factor. With d = 1 only sin 75 times the correction remains:
  // 2000 gives 1.5, and 6000 continues the last slope, 4 + 1000 * 2/2000 = 5.
  pt.Intensity_Correction.Table_Count = 3;
  pt.Intensity_Correction.Table[0] = {1000.0f, 1.0f};
  pt.Intensity_Correction.Table[1] = {3000.0f, 2.0f};
  pt.Intensity_Correction.Table[2] = {5000.0f, 4.0f};
  ri::Lorentz_Factor(1, 1, 1.0f, 0.0f, 0.0f, 2000.0f, L, 1);
  EXPECT_NEAR(L, std::sin(75 * Rad) * 1.5, 1e-5);
  ri::Lorentz_Factor(1, 1, 1.0f, 0.0f, 0.0f, 6000.0f, L, 1);
  EXPECT_NEAR(L, std::sin(75 * Rad) * 5.0, 1e-5);
  // A polynomial: c1 + c2 x + c3 x^2.
  pt.Cor = 2;
  pt.Intensity_Correction.Kind = 1;
  pt.Intensity_Correction.Count = 3;
  pt.Intensity_Correction.Coeff[0] = 1.0f;
  pt.Intensity_Correction.Coeff[1] = 0.5f;
  pt.Intensity_Correction.Coeff[2] = 0.25f;
  // x is the position itself: 1 + 0.5 * 2 + 0.25 * 4 = 3.
  ri::Lorentz_Factor(1, 1, 1.0f, 0.0f, 0.0f, 2.0f, L, 1);
  EXPECT_NEAR(L, std::sin(75 * Rad) * 3.0, 1e-5);
  // Energy: d^2, the correction ignored.
  pt.Uni = 2;
  // Cor is still 2, so an applied polynomial would show up as a factor of 3.
  ri::Lorentz_Factor(1, 1, 1.5f, 0.0f, 0.0f, 2.0f, L, 1);
  EXPECT_FLOAT_EQ(L, 2.25f);
}

TEST(LorentzFactor, LobanovCylinderBranchesMeetAtMuR3) {
  refl_test::New_Job();
  auto& pt = Pattern(1);
  pt.Job = 1;
  pt.Iabscor = 4;
  const double s = std::sin(30 * Rad), c = std::cos(30 * Rad);
  const double lp = 1.0 / (2 * s * s * c);
  // Dividing by lp leaves the absorption alone. So small a step in muR changes it by far less than
  // the 1% allowed, so a jump between the branches would show.
  pt.muR = {2.999f, 0.0f};
  const double below = Factor(60.0) / lp;
  pt.muR = {3.0f, 0.0f};
  const double at = Factor(60.0) / lp;
  EXPECT_NEAR(below, at, 0.01 * at);
  // Weak absorption: close to the leading term exp(-1.697653 muR).
  pt.muR = {0.01f, 0.0f};
  // The expected value is about 0.983; the tolerance leaves room for higher terms in muR but not
  // for a missing absorption.
  EXPECT_NEAR(Factor(60.0) / lp, std::exp(-1.697653 * 0.01), 2e-3);
  // The second wavelength takes its own muR.
  pt.muR = {0.0f, 0.01f};
  EXPECT_NEAR(Factor(60.0, 2) / lp, std::exp(-1.697653 * 0.01), 2e-3);
  // The first wavelength has muR 0 and must stay unabsorbed, which proves the two entries are not
  // mixed up.
  EXPECT_NEAR(Factor(60.0, 1) / lp, 1.0, 1e-6);
}

}  // namespace lorentz_test

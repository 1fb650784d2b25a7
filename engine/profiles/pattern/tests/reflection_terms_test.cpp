// The terms of a reflection and the peak of a point: integrated intensities of isolated peaks
// against erf and atan, the asymmetry factor and its floor, the width repairs with their lines
// and flags, and what a reflection keeps when it is skipped.
#include "engine/profiles/pattern/tests/test_support.h"

#include "engine/profiles/pseudo_voigt.h"
#include "platform/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace reflection_terms_test {

namespace {

using namespace cw_test;

// Sum over the points of an isolated peak times the step: the normalised shape integrates to
// 1, and within Wdt widths a Gaussian keeps erf(2 sqrt(ln 2) Wdt) of it, a Lorentzian
// (2/pi) atan(2 Wdt); the pseudo-Voigt mixes the two by eta.
TEST(CwPeak, IsolatedPeakSumsToItsIntegratedIntensityWithinTheWindow) {
  struct Case {
    int code;
    float eta, wdt;
  };
  const Case cases[] = {{0, 0.0f, 1.0f}, {0, 0.0f, 2.0f}, {1, 0.0f, 1.0f}, {1, 0.0f, 3.0f}, {5, 0.3f, 1.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " Wdt " + std::to_string(c.wdt));
    const float step = 0.004f;
    New_Pattern(c.code, 17.0f, 28.0f, step, 4.0f, c.wdt, {{1, 0, 0, 10.0f, 100.0f}});
    Slot(5) = 0.25f;  // W: H = 0.5 at every angle
    Slot(17) = c.eta;
    rd::REFS(1, 1, 1) = 0.5f;
    Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    const Pass pass = Run_Pass(0);
    double sum = 0.0;
    for (float v : pass.y) sum += double(v) * step;
    const double ln2 = std::log(2.0), w = c.wdt;
    const double lorentz = c.code == 1 ? 1.0 : c.eta;
    const double kept = (1.0 - lorentz) * std::erf(2.0 * std::sqrt(ln2) * w) + lorentz * 2.0 / M_PI * std::atan(2.0 * w);
    EXPECT_NEAR(sum / (10.0 * 100.0), kept, 2.0e-3);
    EXPECT_FLOAT_EQ(rd::REFS(1, 1, 1), 0.5f);
  }
}

// The asymmetry factor A = 1 - Sa with Sa = (Asy1 Fa + Asy2 Fb)/tan(theta) + (Asy3 Fa +
// Asy4 Fb)/tan(2 theta), Fa = 2 z exp(-z^2), Fb = Fa (4 z^2 - 3), z = delta/H; 1.0e-4 when
// it would not be positive.
TEST(CwPeak, AsymmetryFactorAndItsFloor) {
  New_Pattern(0, 20.0f, 25.0f, 0.01f, 4.0f, 100.0f, {{1, 0, 0, 10.0f, 100.0f}});
  Slot(5) = 0.04f;  // H = 0.2
  Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  int hg = 0, hl = 0;
  Peak_Profiles::Calc_Reflection_Terms(1, 1, hg, hl);
  const double pos = rd::REFS(1, 2, 1), H = 0.2;
  const double T = std::tan(pos / 2.0 * M_PI / 180.0), T2 = std::tan(pos * M_PI / 180.0);
  const auto gaussian = [&](double d) { return 2.0 * std::sqrt(std::log(2.0) / M_PI) / H * std::exp(-4.0 * std::log(2.0) * d * d / (H * H)); };
  struct Case {
    float a1, a2, a3, a4;
    int point;
  };
  const Case cases[] = {{0.05f, 0.02f, 0.03f, -0.01f, 220}, {0.05f, 0.02f, 0.03f, -0.01f, 225},
                        {50.0f, 0.0f, 0.0f, 0.0f, 225}, {50.0f, 0.0f, 0.0f, 0.0f, 218}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    Slot(14) = c.a1;
    Slot(35) = c.a2;
    Slot(36) = c.a3;
    Slot(37) = c.a4;
    const double x = rd::TXV(c.point, 1), d = x - pos, z = d / H;
    const double Fa = 2.0 * z * std::exp(-z * z), Fb = Fa * (4.0 * z * z - 3.0);
    double A = 1.0 - ((c.a1 * Fa + c.a2 * Fb) / T + (c.a3 * Fa + c.a4 * Fb) / T2);
    if (A <= 0.0) A = 1.0e-4;
    float value = 0.0f;
    Peak_Profiles::Profile_Value_Cw(c.point, 1, 1, value);
    EXPECT_NEAR(value, A * 10.0 * gaussian(d) * rd::CORR(1, 1), 2.0e-4 * std::abs(10.0 * gaussian(d)));
  }
  // With a large Asy1 the points above the peak are floored, those below it raised.
  float above = 0.0f;
  Peak_Profiles::Profile_Value_Cw(225, 1, 1, above);
  EXPECT_GT(above, 0.0f);
  EXPECT_LT(above, 1.0e-3f * 10.0f * gaussian(rd::TXV(225, 1) - pos));
}

// A negative squared Gaussian width far below 0 is drawn with half the square of the step of the
// pattern (the narrowest peak its points resolve), a width of 0.05 / sqrt(2), a negative
// Lorentzian width with 1.0e-10, each with its own line and flag; the other flag stays as it was.
TEST(CwReflectionTerms, NegativeWidthsAreRepairedWithTheirLinesAndFlags) {
  refl_test::Open_Listing();
  New_Pattern(0, 18.0f, 26.0f, 0.05f, 4.0f, 100.0f, {{1, 0, 0, 10.0f, 100.0f}});
  Slot(5) = -0.5f;
  int hg = 0, hl = 0;
  Peak_Profiles::Calc_Reflection_Terms(1, 1, hg, hl);
  EXPECT_EQ(hg, -1);
  EXPECT_EQ(hl, 0);
  EXPECT_FLOAT_EQ(rd::HALFG(1, 1), std::sqrt(0.5f * 0.05f * 0.05f));
  EXPECT_EQ(rd::REFS(1, 1, 1), rd::HALFG(1, 1));
  const float pos = rd::REFS(1, 2, 1);

  Phase_Pattern(1, 1).Npr = 7;
  Slot(5) = 0.04f;
  Slot(16) = -1.0f;  // Y: HL = Y / cos(theta) < 0
  hg = 0;
  Peak_Profiles::Calc_Reflection_Terms(1, 1, hg, hl);
  EXPECT_EQ(hg, 0);
  EXPECT_EQ(hl, -1);
  EXPECT_EQ(rd::HALFL(1, 1), 1.0e-10f);
  float H = 0.0f, eta = 0.0f;
  Peak_Profiles::TCH_Width_Eta(0.2f, 1.0e-10f, H, eta);
  EXPECT_FLOAT_EQ(rd::REFS(1, 1, 1), H);
  EXPECT_FLOAT_EQ(rd::GAM(1, 1), eta);

  const auto lines = refl_test::Listing();
  ASSERT_EQ(lines.size(), 2u);
  // W = -0.5 itself; Y / cos(theta) = -1 / cos(pos / 2).
  const double hl_value = -1.0 / std::cos(double(pos) / 2.0 * 3.14159265358979 / 180.0);
  EXPECT_EQ(lines[0], platform::Format("(A,ES12.4,A,F8.3,A)", " => Square of FWHM(G) < 0 for phase no.    1 at 1 reflection, lowest",
                                       -0.5f, " at 2theta: ", pos, " -> Fixing to HG=0.03536"));
  EXPECT_EQ(lines[1], platform::Format("(A,ES12.4,A,F8.3,A)", " => Lorentzian FWHM < 0 for phase no.    1 at 1 reflection, lowest",
                                       float(hl_value), " at 2theta: ", pos, " -> Fixing to HL=1.0e-10"));
}

// The width a negative squared Gaussian width is given is the step between the points about
// the peak: the constant step, or in a pattern of variable step the spacing of the two points
// on either side of it (the first or last two beyond the ends).
TEST(CwReflectionTerms, ResolvedWidthIsTheStepAboutThePeak) {
  New_Pattern(0, 18.0f, 26.0f, 0.05f, 4.0f, 100.0f, {{1, 0, 0, 10.0f, 100.0f}});
  EXPECT_FLOAT_EQ(Peak_Profiles::Resolved_Width(1, 22.0f), 0.05f);
  // With a Lorentzian part the Gaussian width that makes the whole peak one step wide: all of
  // it without one, none once the Lorentzian width alone is a step.
  EXPECT_FLOAT_EQ(Peak_Profiles::Resolved_Gaussian_Width(1, 22.0f, 0.0f), 0.05f);
  EXPECT_EQ(Peak_Profiles::Resolved_Gaussian_Width(1, 22.0f, 0.05f), 0.0f);
  EXPECT_EQ(Peak_Profiles::Resolved_Gaussian_Width(1, 22.0f, 0.2f), 0.0f);
  for (float hl : {1.0e-10f, 0.001f, 0.02f, 0.049f}) {
    const float hg = Peak_Profiles::Resolved_Gaussian_Width(1, 22.0f, hl);
    float H = 0.0f, eta = 0.0f;
    Peak_Profiles::TCH_Width_Eta(hg, hl, H, eta);
    EXPECT_NEAR(H, 0.05f, 1e-6f) << hl;
    EXPECT_LT(hg, 0.05f + 1e-7f) << hl;
  }
  auto& pt = Pattern(1);
  pt.Constant_Step = 0;
  pt.NPTS = 5;
  const float x[] = {10.0f, 10.5f, 12.0f, 12.25f, 20.0f};
  for (int i = 1; i <= 5; ++i) rd::TXV(i, 1) = x[i - 1];
  const struct {
    float at, step;
  } cases[] = {{10.2f, 0.5f}, {10.5f, 0.5f}, {11.0f, 1.5f}, {12.1f, 0.25f}, {19.0f, 7.75f}, {5.0f, 0.5f}, {25.0f, 7.75f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Peak_Profiles::Resolved_Width(1, c.at), c.step) << c.at;
}

// A peak narrower than the step is drawn with a variance that follows its square smoothly: the
// square from the step's square up, below it s2 (1/2 + 1/2 exp((v - s2) / (s2 / 2))), worked by
// hand for a step of 0.05 deg (s2 = 0.0025), and its slope the derivative of that.  Through 0 and
// through the step's square the width changes by no more than its slope allows (no jump), the
// repair flag goes up below 0 only, and a Thompson-Cox-Hastings square of 0 or more is its root.
TEST(CwReflectionTerms, NarrowPeaksAreDrawnWithASmoothVariance) {
  refl_test::Open_Listing();  // the repair lines go here
  New_Pattern(0, 18.0f, 26.0f, 0.05f, 4.0f, 100.0f, {{1, 0, 0, 10.0f, 100.0f}});
  const struct {
    float v;
    double value, slope;
  } cases[] = {{0.01f, 0.01, 1.0},
               {0.0025f, 0.0025, 1.0},
               {0.00125f, 0.0025 * (0.5 + 0.5 * 0.36787944), 0.36787944},
               {0.0f, 0.0025 * (0.5 + 0.5 * 0.13533528), 0.13533528},
               {-0.00125f, 0.0025 * (0.5 + 0.5 * 0.04978707), 0.04978707},
               {-0.5f, 0.00125, 0.0}};
  for (const auto& c : cases) {
    const auto d = Peak_Profiles::Drawn_Gaussian_Variance(c.v, 0.05f);
    EXPECT_NEAR(d.value, c.value, 1e-6 * c.value) << c.v;
    EXPECT_NEAR(d.slope, c.slope, 1e-6) << c.v;
  }
  float last = 0.0f;
  for (int i = -200; i <= 400; ++i) {
    const float v = 2.5e-5f * float(i);  // -0.005 to 0.01, through 0 and 0.0025
    int flag = 0;
    float slope = 0.0f;
    const float w = Peak_Profiles::Repaired_Gaussian_Width(v, flag, 22.0f, 1, 1, Peak_Profiles::Width_Axis::Two_Theta,
                                                           0.0f, &slope);
    EXPECT_EQ(flag, v < 0.0f ? -1 : 0) << v;
    const auto d = Peak_Profiles::Drawn_Gaussian_Variance(v, 0.05f);
    EXPECT_FLOAT_EQ(w * w, d.value) << v;
    EXPECT_EQ(slope, d.slope) << v;
    if (v >= 0.0025f) {
      EXPECT_EQ(w, std::sqrt(v)) << v;
    }
    if (i > -200) {
      EXPECT_GE(w, last) << v;
      // d(width)/dv = slope / (2 width) is at most 1 / (2 width) at the narrowest, 0.0354.
      EXPECT_LE(w - last, 2.5e-5f / (2.0f * 0.0353f)) << v;
    }
    last = w;
  }
  int flag = 0;
  float slope = 1.0f;
  EXPECT_EQ(Peak_Profiles::Repaired_Gaussian_Width(0.0004f, flag, 22.0f, 1, 1, Peak_Profiles::Width_Axis::Two_Theta, 0.02f,
                                                   &slope),
            0.02f);
  EXPECT_EQ(slope, 1.0f);
  EXPECT_GT(Peak_Profiles::Repaired_Gaussian_Width(-0.0004f, flag, 22.0f, 1, 1, Peak_Profiles::Width_Axis::Two_Theta, 0.02f,
                                                   &slope),
            0.0f);
  EXPECT_EQ(slope, 0.0f);
}

// The Thompson-Cox-Hastings width and eta of a reflection as functions of its Gaussian variance v,
// through 0 and tiny values, with the Lorentzian width below, at and above the step (0.05 deg),
// against the published sum worked in double precision: H^5 = Hg^5 + 2.69269 Hg^4 Hl + 2.42843
// Hg^3 Hl^2 + 4.47163 Hg^2 Hl^3 + 0.07842 Hg Hl^4 + Hl^5, eta = 1.36603 q - 0.47719 q^2 + 0.11116
// q^3 (q = Hl / H), Hg = sqrt(v) from 0 up.  The slopes the point factors take by v (dH/dHg and
// deta/dHg times the drawn slope over 2 Hg) match central differences; below 0 the width is a
// constant (slope 0): the one that makes the peak a step wide, none where the Lorentzian width
// alone is a step or more, so that there it meets the width at 0 from above (below a step it
// jumps at 0).  Near 0 the slope by v has no bound: sqrt(v) dH/dv goes to 0.2 x 0.07842 / 2 (the
// term linear in Hg); from the step's square up it is at most 1 / (2 sqrt(v)).
TEST(CwReflectionTerms, ThompsonCoxHastingsSlopeByTheGaussianVariance) {
  refl_test::Open_Listing();  // the repair lines go here
  New_Pattern(0, 18.0f, 26.0f, 0.05f, 4.0f, 100.0f, {{1, 0, 0, 10.0f, 100.0f}});
  const auto width_eta = [](double g, double hl, double& H, double& eta) {
    const double sum = std::pow(g, 5) + 2.69269 * std::pow(g, 4) * hl + 2.42843 * std::pow(g, 3) * hl * hl +
                       4.47163 * g * g * std::pow(hl, 3) + 0.07842 * g * std::pow(hl, 4) + std::pow(hl, 5);
    H = std::pow(sum, 0.2);
    const double q = hl / H;
    eta = ((0.11116 * q - 0.47719) * q + 1.36603) * q;
  };
  for (const double hl : {0.001, 0.02, 0.05, 0.2}) {
    const double below = Peak_Profiles::Resolved_Gaussian_Width(1, 22.0f, float(hl));
    EXPECT_EQ(below == 0.0, hl >= 0.05) << hl;
    for (const double v : {-1e-2, -1e-6, -1e-12, 1e-12, 1e-10, 1e-8, 1e-6, 1e-4, 0.0025, 0.01, 0.25}) {
      SCOPED_TRACE("Hl " + std::to_string(hl) + " v " + std::to_string(v));
      int flag = 0;
      float slope = 0.0f;
      const float hg = Peak_Profiles::Repaired_Gaussian_Width(float(v), flag, 22.0f, 1, 1,
                                                              Peak_Profiles::Width_Axis::Two_Theta, float(hl), &slope);
      EXPECT_EQ(flag, v < 0.0 ? -1 : 0);
      float H = 0.0f, eta = 0.0f, dH_dHg = 0.0f, dH_dHl = 0.0f, deta_dHg = 0.0f, deta_dHl = 0.0f;
      Peak_Profiles::TCH_Width_Eta(hg, float(hl), H, eta);
      Peak_Profiles::TCH_Width_Derivatives(hg, float(hl), H, dH_dHg, dH_dHl, deta_dHg, deta_dHl);
      const double g = v >= 0.0 ? std::sqrt(v) : below;
      double ref_H = 0.0, ref_eta = 0.0;
      width_eta(g, hl, ref_H, ref_eta);
      EXPECT_NEAR(H, ref_H, 2e-6 * ref_H);
      EXPECT_NEAR(eta, ref_eta, 2e-5);
      if (v < 0.0) {
        // The repair target: a peak one step wide, or the Lorentzian width alone.
        EXPECT_EQ(slope, 0.0f);
        EXPECT_NEAR(H, std::max(hl, 0.05), 1e-6);
        continue;
      }
      EXPECT_EQ(slope, 1.0f);
      const double h = 1e-3 * v;
      double Hp = 0.0, Hm = 0.0, ep = 0.0, em = 0.0;
      width_eta(std::sqrt(v + h), hl, Hp, ep);
      width_eta(std::sqrt(v - h), hl, Hm, em);
      const double num_H = (Hp - Hm) / (2.0 * h), num_eta = (ep - em) / (2.0 * h);
      const double dv = double(slope) / (2.0 * double(hg));
      EXPECT_NEAR(dH_dHg * dv, num_H, 1e-3 * std::abs(num_H));
      EXPECT_NEAR(deta_dHg * dv, num_eta, 1e-3 * std::abs(num_eta) + 1e-6 * std::abs(num_H));
      // The next term (4.47163 Hg^2 Hl^3) adds some 0.9 Hg / Hl to the limit.
      if (v <= 1e-8) {
        EXPECT_NEAR(std::sqrt(v) * dH_dHg * dv, 0.2 * 0.07842 / 2.0, std::sqrt(v) / hl + 1e-5);
      }
      if (v >= 0.0025) {
        EXPECT_LE(dH_dHg * dv, 1.001 / (2.0 * std::sqrt(v)));
      }
    }
  }
}

// Profile matching and job codes without a structure factor keep the stored FF; a phase that
// does not contribute, and a reflection beyond sin(theta) = 1, leave the arrays as they were.
TEST(CwReflectionTerms, KeptValuesOfSkippedReflections) {
  New_Pattern(0, 18.0f, 26.0f, 0.05f, 4.0f, 100.0f, {{1, 0, 0, 10.0f, 100.0f}});
  Slot(5) = 0.04f;
  int hg = 0, hl = 0;
  for (int jbt : {2, -3, 7, -4}) {
    Phase(1).Jbt = jbt;
    rd::FF(1, 1) = 123.0f;
    Peak_Profiles::Calc_Reflection_Terms(1, 1, hg, hl);
    EXPECT_EQ(rd::FF(1, 1), 123.0f) << jbt;
    EXPECT_FLOAT_EQ(rd::REFS(1, 1, 1), 0.2f);
  }
  rd::REFS(1, 1, 1) = 7.0f;
  Engine_State::Job.N_Refined_Par = 1;
  rd::DERIV(1) = 5.0f;
  Phase_Pattern(1, 1).Phase_Contrib = 0;
  Peak_Profiles::Calc_Reflection_Terms(1, 1, hg, hl);
  EXPECT_EQ(rd::REFS(1, 1, 1), 7.0f);
  EXPECT_EQ(rd::DERIV(1), 0.0f);
  Phase_Pattern(1, 1).Phase_Contrib = 1;
  Pattern(1).Lambda1 = 9.0f;  // d = 4 < lambda / 2
  Peak_Profiles::Calc_Reflection_Terms(1, 1, hg, hl);
  EXPECT_EQ(rd::REFS(1, 1, 1), 7.0f);
  EXPECT_EQ(hg, 0);
}

}  // namespace

}  // namespace reflection_terms_test

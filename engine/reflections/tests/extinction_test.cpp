// The single-crystal extinction factor of every model against its closed form worked by hand,
// its derivatives against central differences, the edge cases; the Becker-Coppens
// coefficients and the powder-cluster factor against their published formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/tests/test_support.h"

namespace extinction_test {

namespace ii = Integrated_Intensities;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;

namespace {

float& Ext(int k) { return Phase_Pattern(1, 1).Slots.Value[std::size_t(12 + k - 1)]; }
int& Ext_Code(int k) { return Phase_Pattern(1, 1).Slots.Lcode[std::size_t(12 + k - 1)]; }

void Extinction_Job(int model, int jtyp = 1) {
  refl_test::New_Job(1, 1, 50);
  Phase(1).Ext_Model = model;
  Phase_Pattern(1, 1).Jtyp = jtyp;
  FF(1, 1) = 400.0f;
  REFS(1, 1, 1) = 0.02f;  // x factor
  REFS(1, 2, 1) = 0.7f;   // A
  REFS(1, 3, 1) = 0.01f;  // B
}

const ii::Vec3 H{1.0f, 2.0f, 3.0f};
const float s2 = 0.09f, lambda = 1.2f;  // sin(theta) = 0.36

// The factor of one reflection, its derivatives cleared first as the intensity pass clears
// them for every reflection.
float Corr() {
  for (int q = 1; q <= Run_Dimensions::MaxPARAM; ++q) DERIV(q) = 0.0f;
  ii::Sxtal_Extinction_Factor(1, 1, 1, H, s2, lambda);
  return CORR(1, 1);
}

}  // namespace

TEST(SxtalExtinction, ModelsAgainstTheirClosedForms) {
  const double st = 0.3 * 1.2, s2t = std::sin(2 * std::asin(st)), F = 400.0;
  Extinction_Job(1);
  Ext(1) = 0.05f;
  const double Q = 0.001 * 1.2 * 1.2 * 1.2 * F / s2t;
  EXPECT_NEAR(Corr(), 1 / std::sqrt(1 + 0.05 * Q), 1e-6);
  Ext(1) = 0.0f;
  EXPECT_FLOAT_EQ(Corr(), 1.0f);
  Ext(1) = -0.2f;  // repaired for good
  EXPECT_NEAR(Corr(), 1 / std::sqrt(1 + 1e-5 * Q), 1e-6);
  EXPECT_FLOAT_EQ(Ext(1), 1.0e-5f);

  for (int jtyp : {0, 1}) {
    Extinction_Job(4, jtyp);
    for (int k = 1; k <= 6; ++k) Ext(k) = 0.01f * float(k);
    const double c0 = jtyp == 0 ? 1e-6 : 1e-3;
    const double E = c0 * 1.2 * 1.2 * 1.2 * F / s2t * 0.25 / 0.09;
    const double S = 0.01 * 1 + 0.02 * 4 + 0.03 * 9 + 0.04 * 2 + 0.05 * 3 + 0.06 * 6;
    EXPECT_NEAR(Corr(), 1 / std::sqrt(1 + S * E), 1e-6) << jtyp;
  }

  for (int model : {2, 3}) {
    Extinction_Job(model);
    Ext(1) = 0.4f;
    Ext(2) = 0.3f;
    const double I = 1.2 / s2t, S = 1.5 * 0.4 / I;
    const double W = model == 2 ? 1 / std::sqrt(1 + S * S / (2 * 0.09)) : 1 / (1 + S / (1.5 * 0.3));
    const double x = 0.02 * F / 1.5 * S * W;
    EXPECT_NEAR(Corr(), 1 / std::sqrt(1 + 2 * x + 0.7 * x * x / (1 + 0.01 * x)), 1e-6) << model;
  }
}

TEST(SxtalExtinction, EdgesOfEveryModel) {
  // No scattering vector: the factor d alone; satellites of an effective-moment phase: Nvk.
  Extinction_Job(0);
  Phase(1).Minus_K_Flag = "Y";
  Phase(1).Eff_Moment = true;
  Phase(1).Nvk = 3;
  IHKL(1, 1) = 1;
  EXPECT_FLOAT_EQ(Corr(), 3.0f);
  ii::Sxtal_Extinction_Factor(1, 1, 1, {0.0f, 0.0f, 0.0f}, 0.0f, lambda);
  EXPECT_FLOAT_EQ(CORR(1, 1), 3.0f);
  // Powder clusters: the cluster factor whatever the model.
  Extinction_Job(1);
  Phase_Pattern(1, 1).iPow = -2;
  EXPECT_FLOAT_EQ(Corr(), 0.02f);
  // Time of flight: the reflection factor when positive.
  Extinction_Job(7, -1);
  REFS(1, 6, 1) = 1.5f;
  EXPECT_FLOAT_EQ(Corr(), 1.5f);
  REFS(1, 6, 1) = -1.0f;
  EXPECT_FLOAT_EQ(Corr(), 1.0f);
  // Beyond the sphere of reflection: the factor alone, the warning kept, no derivative, in
  // every model (the arcsine needs it).
  for (int model : {1, 2, 3, 4}) {
    Extinction_Job(model);
    Engine_State::Job.Ext_Warning_Flag = false;
    Ext(1) = Ext(2) = 0.1f;
    Ext_Code(1) = 1;
    DERIV(1) = 7.0f;
    ii::Sxtal_Extinction_Factor(1, 1, 1, H, 1.0f, 1.2f);
    EXPECT_FLOAT_EQ(CORR(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(DERIV(1), 7.0f);
    EXPECT_TRUE(Engine_State::Job.Ext_Warning_Flag);
    EXPECT_EQ(
        Engine_State::Job.Ext_Warning_Text,
        " ----> WARNING!: Extinction correction fixed to 1.0 for reflection:     1.00    2.00    3.00  Check cell "
        "parameters !!!");
  }
}

TEST(SxtalExtinction, DerivativesAgainstCentralDifferences) {
  // Models 1 and 4 give F d(ln y)/dp.
  struct Case {
    int model, k;
    float value;
    bool logarithmic;
  };
  const Case cases[] = {{1, 1, 0.05f, true}, {4, 1, 0.01f, true}, {4, 5, 0.03f, true}};
  for (const Case& c : cases) {
    Extinction_Job(c.model);
    Ext(1) = 0.4f;
    Ext(2) = 0.3f;
    for (int k = 1; k <= 6 && c.model == 4; ++k) Ext(k) = 0.01f * float(k);
    Ext(c.k) = c.value;
    Ext_Code(c.k) = 1;
    Corr();
    const float analytic = DERIV(1);
    const float h = c.value * 1e-3f;
    Ext(c.k) = c.value + h;
    const double up = Corr();
    Ext(c.k) = c.value - h;
    const double down = Corr();
    Ext(c.k) = c.value;
    const double y = Corr();
    const double numeric = (up - down) / (2 * h) * 400.0 / (c.logarithmic ? y : 1.0);
    EXPECT_NEAR(analytic, numeric, 2e-3 * std::abs(numeric)) << c.model << " " << c.k;
  }
  // The Becker-Coppens models give (F / d) dy/dp: against central differences of the factor.
  for (int model : {2, 3})
    for (int k : {1, 2}) {
      Extinction_Job(model);
      Ext(1) = 0.4f;
      Ext(2) = 0.3f;
      Ext_Code(k) = 1;
      Corr();
      const float analytic = DERIV(1);
      const float v = Ext(k), h = 1e-3f * v;
      Ext(k) = v + h;
      const double up = Corr();
      Ext(k) = v - h;
      const double down = Corr();
      const double numeric = (up - down) / (2 * h) * 400.0;
      EXPECT_NEAR(analytic, numeric, 2e-3 * std::abs(numeric)) << model << " " << k;
    }
  // g = 0 and r = 0: no extinction, the derivatives take their limits.
  for (int model : {2, 3}) {
    for (int k : {1, 2}) {
      Extinction_Job(model);
      Ext(1) = k == 1 ? 0.0f : 0.4f;
      Ext(2) = k == 2 ? 0.0f : 0.3f;
      Ext_Code(k) = 1;
      EXPECT_FLOAT_EQ(Corr(), 1.0f);
      const float limit = DERIV(1);
      Ext(k) = 1.0e-4f;
      Corr();
      EXPECT_NEAR(limit, DERIV(1), 0.01f * std::abs(DERIV(1)) + 1e-6f) << model << " " << k;
    }
  }
}

TEST(IntegratedFormulas, BeckerCoppensAndPowderCluster) {
  // Becker and Coppens, Acta Cryst. A30 (1974) 129: type I coefficients.
  EXPECT_NEAR(ii::BC_Gaussian_A(0.5f), 0.58 + 0.24 + 0.06, 1e-6);
  EXPECT_NEAR(ii::BC_Gaussian_B(0.5f), 0.02 - 0.0125, 1e-7);
  EXPECT_NEAR(ii::BC_Lorentzian_A(0.5f), 0.025 + 0.1425, 1e-6);
  EXPECT_NEAR(ii::BC_Lorentzian_B(0.5f), 0.15 - 0.2 * 0.0625, 1e-6);
  EXPECT_NEAR(ii::BC_Lorentzian_B(-0.2f), 0.09, 1e-7);
  EXPECT_NEAR(ii::BC_Lorentzian_B(0.0f), 0.0, 1e-7);
  // Powder cluster at 2theta = 60: s = 0.25, cos(theta) = 0.8660254.
  const double s = 0.25, c = std::sqrt(0.75), q = 0.25;
  const double A = std::exp((0.0927 + 0.375 * s) * 0.04 - (1.7133 - 0.0368 * s) * 0.2) / (2 * s * c);
  EXPECT_NEAR(ii::Powder_Cluster_Factor(1, 0.8f, 0.0f, 0.2f, 0.25f, float(c)), A, 1e-5);
  EXPECT_NEAR(ii::Powder_Cluster_Factor(0, 0.8f, 0.0f, 0.2f, 0.25f, float(c)), A * (1 + 0.8 * q), 1e-5);
  EXPECT_NEAR(ii::Powder_Cluster_Factor(2, 0.8f, 0.3f, 0.2f, 0.25f, float(c)), A * (0.7 + 0.3 * q), 1e-5);
}

// The factor depends on F itself: the derivatives of F that DERIV holds come back scaled so
// that DERIV times CORR is d(F y)/dp, for every model (central differences in F).
TEST(SxtalExtinction, DerivativesOfFCarryTheFactorsDependenceOnF) {
  for (int model : {1, 2, 3, 4}) {
    Extinction_Job(model);
    for (int k = 1; k <= 6; ++k) Ext(k) = model == 4 ? 0.01f * float(k) : 0.0f;
    if (model != 4) {
      Ext(1) = model == 1 ? 0.05f : 0.4f;
      Ext(2) = 0.3f;
    }
    const auto Fy = [&](float F) {
      FF(1, 1) = F;
      return double(F) * Corr();
    };
    const float F = 400.0f, h = 0.05f;
    const double numeric = (Fy(F + h) - Fy(F - h)) / (2 * h);
    FF(1, 1) = F;
    DERIV(1) = 1.0f;  // dF/dp = 1 for a structural parameter p
    ii::Sxtal_Extinction_Factor(1, 1, 1, H, s2, lambda, 1);
    EXPECT_NEAR(DERIV(1) * CORR(1, 1), numeric, 1e-3 * numeric) << model;
    EXPECT_LT(numeric, 0.999 * CORR(1, 1)) << model << ": the case must have extinction";
  }
}

}  // namespace extinction_test

// The intensity corrections: the cases worked by hand (no texture, the exponential model
// perpendicular to its direction, March-Dollase with G1 = 1, the average over equivalents,
// the absorption and extinction branch edges) and every derivative against central
// differences of the correction.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/data/Profile_Data_Input.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

namespace corrections_test {

namespace ri = Reflection_Input;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using namespace Run_Dimensions;

namespace {

float& Slot(int s) { return Phase_Pattern(1, 1).Slots.Value[std::size_t(s - 1)]; }
int& Code(int s) { return Phase_Pattern(1, 1).Slots.Lcode[std::size_t(s - 1)]; }
float& Global(int s) { return Pattern(1).Global.Value[std::size_t(s - 1)]; }
int& Global_Code(int s) { return Pattern(1).Global.Lcode[std::size_t(s - 1)]; }

// A tetragonal phase a = b = 4, c = 6 in group `symbol`, with one reflection row.
void Tetragonal(const char* symbol, int uni = 0) {
  refl_test::New_Job();
  refl_test::Set_Cell(1, {4.0f, 4.0f, 6.0f, 90.0f, 90.0f, 90.0f});
  QZTV_Symmetry::Set_SpaceGroup(symbol, Phase(1).Phase_Space_Group);
  Pattern(1).Uni = uni;
  Pattern(1).Wavelength_Weights = {1.0f, 0.5f};
  REFS(1, 4, 1) = 1.2f;  // d, for the time-of-flight wavelength
}

float q2_of(const ri::Vec3& v) {
  const auto& G = Engine_State::Job.Reflection_Metric;
  return G[0][0] * v[0] * v[0] + G[1][1] * v[1] * v[1] + G[2][2] * v[2] * v[2];
}

// The correction of the member for kind `uni` at wavelength w, with derivatives into DERIV.
float Correction(int uni, const ri::Vec3& v, int w = 1, float sin_theta = 0.3f) {
  const float q2 = q2_of(v), s2 = q2 / 4.0f;
  float I = 1.0f;
  const auto& G = Engine_State::Job.Reflection_Metric;
  for (int i = 1; i <= MaxPARAM; ++i) DERIV(i) = 0.0f;
  if (uni == 0) ri::Preferred_Orientation_Corr(1, w, 1, 1, q2, s2, v, G, sin_theta, I, 1);
  if (uni == 1) ri::Preferred_Orientation_TOF(1, 1, 1, q2, s2, v, G, I, 1);
  if (uni == 2) ri::Preferred_Orientation_Factor(1, 1, 1, q2, s2, v, G, I, 1);
  EXPECT_FLOAT_EQ(CORR(1, 1), I);
  return I;
}

}  // namespace

TEST(IntensityCorrections, CasesWorkedByHand) {
  Tetragonal("P 4");
  const ri::Vec3 v{1.0f, 0.0f, 2.0f};
  const double s2 = q2_of(v) / 4.0;
  Slot(2) = 0.5f;  // Bov
  // No texture: exp(-2 Bov s^2), times Ratio for the second wavelength.
  EXPECT_NEAR(Correction(0, v), std::exp(-s2), 1e-6);
  EXPECT_NEAR(Correction(0, v, 2), 0.5 * std::exp(-s2), 1e-6);
  EXPECT_NEAR(Correction(2, v), std::exp(-s2), 1e-6);
  Slot(2) = 0.0f;
  // Exponential model with the reflection perpendicular to P: alpha^2 = (pi/2)^2.
  Phase_Pattern(1, 1).Pr = {0.0f, 0.0f, 1.0f};
  Slot(12) = 0.2f;
  Slot(13) = 0.3f;
  EXPECT_NEAR(Correction(0, {1.0f, 0.0f, 0.0f}), 0.7 * std::exp(0.2 * 2.4674013) + 0.3, 1e-5);
  EXPECT_NEAR(Correction(2, {1.0f, 1.0f, 0.0f}), 0.7 * std::exp(0.2 * 2.4674013) + 0.3, 1e-5);
  // Parallel: alpha = 0.
  EXPECT_NEAR(Correction(0, {0.0f, 0.0f, 2.0f}), 1.0, 1e-6);
  // March-Dollase with G1 = 1: 1 for every direction, whatever G2.
  Pattern(1).Nor = 1;
  Slot(12) = 1.0f;
  for (const ri::Vec3& u : {ri::Vec3{1, 0, 0}, ri::Vec3{1, 2, 3}, ri::Vec3{0, 0, 1}})
    EXPECT_NEAR(Correction(0, u), 1.0, 1e-6);
  // Average over the 4 equivalents of 1 0 0 in P 4 about P = 1 0 0: c^2 = 1, 0, 1, 0.
  Phase_Pattern(1, 1).Pr = {1.0f, 0.0f, 0.0f};
  Slot(12) = 0.8f;
  Slot(13) = 0.0f;
  const double g = 0.8, expected = (std::pow(g, -3.0) + std::pow(g, 1.5)) / 2.0;
  EXPECT_NEAR(Correction(0, {1.0f, 0.0f, 0.0f}), expected, 1e-5);
  EXPECT_NEAR(Correction(1, {1.0f, 0.0f, 0.0f}), expected, 1e-5);
  // The energy member uses the reflection's own direction only.
  EXPECT_NEAR(Correction(2, {1.0f, 0.0f, 0.0f}), std::pow(g, -3.0), 1e-5);
  // The centric group averages over 8 operators: the inverted images repeat the same four.
  Tetragonal("P 4/m");
  Pattern(1).Nor = 1;
  Phase_Pattern(1, 1).Pr = {1.0f, 0.0f, 0.0f};
  Slot(12) = 0.8f;
  EXPECT_NEAR(Correction(0, {1.0f, 0.0f, 0.0f}), expected, 1e-5);
  // Multi-axial with one axis: its fraction is 1 whatever is stored.
  Pattern(1).Nor = 2;
  Phase_Pattern(1, 1).naxes = 1;
  Phase_Pattern(1, 1).PO_Directions[0] = {1.0f, 0.0f, 0.0f, 0.0f};
  Slot(85) = 0.8f;
  Slot(86) = 0.3f;
  EXPECT_NEAR(Correction(0, {1.0f, 0.0f, 0.0f}), expected, 1e-5);
}

TEST(IntensityCorrections, AbsorptionAndExtinctionBranchEdges) {
  Tetragonal("P 4", 1);
  Pattern(1).Global.Value[8] = 1.0f;  // 2 sin(theta_B): lambda = d
  const ri::Vec3 v{1.0f, 0.0f, 0.0f};
  Pattern(1).Iabscor = 1;
  // t = 0.001 exactly takes the series, just above it the closed form: they agree.
  Slot(41) = 0.0f;
  Slot(42) = 0.001f;
  const float series = Correction(1, v);
  EXPECT_NEAR(series, 1.0 - 0.001 * (1.0 - 0.002 / 3.0), 1e-6);
  Slot(42) = 0.0010001f;
  EXPECT_NEAR(Correction(1, v), series, 1e-5);
  Slot(42) = 0.5f;
  EXPECT_NEAR(Correction(1, v), (1.0 - std::exp(-1.0)) / 1.0, 1e-6);
  // Iabscor 4 at x = 3 takes the power form; just below it the series: both near each other.
  Slot(42) = 0.0f;
  Pattern(1).Iabscor = 4;
  Profile_Data_Input::Tof_Abs_Coeff = platform::Array1<std::array<float, 10>>();
  Profile_Data_Input::Tof_Abs_Coeff.allocate(1, 80);
  Profile_Data_Input::Absorption_Coefficients(0.5f, Profile_Data_Input::Tof_Abs_Coeff(1));
  const float a3 = Profile_Data_Input::Tof_Abs_Coeff(1)[2];
  EXPECT_FLOAT_EQ(a3, 1.697653f);
  Slot(41) = 3.0f / 1.2f;
  const float at = Correction(1, v);
  Slot(41) = 2.999f / 1.2f;
  EXPECT_NEAR(Correction(1, v), at, 0.01f * at);
  // Extinction at y = 1 exactly: sqrt(2/pi) (1 - 1/8 - 3/128 - 15/1024) mixed with 1/sqrt 2.
  Slot(41) = 0.0f;
  Pattern(1).Iabscor = 0;
  Slot(17) = 1.0f;
  FF(1, 1) = 1.0f;
  Phase_Pattern(1, 1).Phase_Cell_Volume = 1.2f;  // lambda / V = 1
  const double EL = std::sqrt(2.0 / 3.14159265358979) * (1 - 1.0 / 8 - 3.0 / 128 - 15.0 / 1024);
  const double sb2 = 0.25;
  EXPECT_NEAR(Correction(1, v), EL + (1 / std::sqrt(2.0) - EL) * sb2, 1e-5);
  FF(1, 1) = 0.5f;  // below y = 1 the series
  const double y = 0.5, ELs = 1 - y / 2 + y * y / 4 - 5 * y * y * y / 48;
  EXPECT_NEAR(Correction(1, v), ELs + (1 / std::sqrt(1.5) - ELs) * sb2, 1e-5);
}

namespace {

// Central difference of the correction by one parameter against the derivative it adds at
// refinement index 1.
void Check_Derivative(const char* name, float& parameter, int& code, int uni, const ri::Vec3& v, int w = 1) {
  code = 1;
  Engine_State::Job.N_Refined_Par = 1;
  const float p0 = parameter;
  Correction(uni, v, w);
  const float analytic = DERIV(1);
  const float h = std::max(1.0e-3f, std::abs(p0) * 1.0e-3f);
  parameter = p0 + h;
  const double up = Correction(uni, v, w);
  parameter = p0 - h;
  const double down = Correction(uni, v, w);
  parameter = p0;
  const double numeric = (up - down) / (2.0 * h);
  EXPECT_NEAR(analytic, numeric, 2e-3 * std::max(1.0, std::abs(numeric))) << name;
  code = 0;
}

}  // namespace

TEST(IntensityCorrections, DerivativesAgainstCentralDifferences) {
  Tetragonal("P 4");
  const ri::Vec3 v{1.0f, 1.0f, 2.0f};
  Slot(2) = 0.4f;
  Phase_Pattern(1, 1).Pr = {1.0f, 0.0f, 1.0f};
  Slot(12) = 0.3f;
  Slot(13) = 0.2f;
  Check_Derivative("Bov", Slot(2), Code(2), 0, v);
  for (int nor : {0, 1}) {
    Pattern(1).Nor = nor;
    Slot(12) = nor == 0 ? 0.3f : 0.85f;
    Check_Derivative("Pref1", Slot(12), Code(12), 0, v);
    Check_Derivative("Pref2", Slot(13), Code(13), 0, v);
    Check_Derivative("Pref1 tof", Slot(12), Code(12), 1, v);
    Check_Derivative("Pref1 energy", Slot(12), Code(12), 2, v);
  }
  // Microabsorption and the intensity ratio.
  Pattern(1).MORE = 1;
  Global(10) = 0.1f;
  Global(11) = 0.3f;
  Global(12) = 0.2f;
  Check_Derivative("P0", Global(10), Global_Code(10), 0, v);
  Check_Derivative("Cp", Global(11), Global_Code(11), 0, v);
  Check_Derivative("Tau", Global(12), Global_Code(12), 0, v);
  Check_Derivative("Ratio", Pattern(1).Wavelength_Weights[1], Global_Code(13), 0, v, 2);
  // Multi-axial models: the MD-r value and fraction of each axis.
  for (int nor : {2, 3}) {
    Pattern(1).Nor = nor;
    auto& pp = Phase_Pattern(1, 1);
    pp.naxes = 2;
    pp.N_Int_steps = 6;
    pp.PO_Directions[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    pp.PO_Directions[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    Slot(85) = 0.7f;
    Slot(86) = 0.4f;
    Slot(87) = 1.2f;
    Check_Derivative("MD-r 1", Slot(85), Code(85), 0, v);
    Check_Derivative("MD-r 2", Slot(87), Code(87), 0, v);
    Check_Derivative("fraction 1", Slot(86), Code(86), 0, v);
  }
  // Time of flight: absorption and extinction.
  Tetragonal("P 4", 1);
  Pattern(1).Global.Value[8] = 1.5f;
  Phase_Pattern(1, 1).Phase_Cell_Volume = 1.5f;
  for (int abscor : {1, 2, 3, 4}) {
    Pattern(1).Iabscor = abscor;
    Profile_Data_Input::Tof_Abs_Coeff.allocate(1, 80);
    Profile_Data_Input::Absorption_Coefficients(0.75f, Profile_Data_Input::Tof_Abs_Coeff(1));
    Slot(41) = abscor == 4 ? 2.0f : 0.3f;
    Slot(42) = 0.2f;
    Check_Derivative("TOF_Abs1", Slot(41), Code(41), 1, v);
    if (abscor == 1) Check_Derivative("TOF_Abs2", Slot(42), Code(42), 1, v);
  }
  for (float F2 : {0.3f, 3.0f}) {
    FF(1, 1) = F2;
    Slot(17) = 0.5f;
    Check_Derivative("Extinc", Slot(17), Code(17), 1, v);
  }
}

// Every repair and refusal is also foreseen by Correction_Acts_Alone (the pattern pass then
// works its reflections out in order), and a correction that only computes is told apart.
TEST(IntensityCorrections, RepairsAndRefusals) {
  Tetragonal("P 4");
  const auto alone_for = [](int uni) {
    Pattern(1).Uni = uni;
    const bool alone = ri::Correction_Acts_Alone(1, 1);
    Pattern(1).Uni = 0;
    return alone;
  };
  EXPECT_TRUE(alone_for(0));  // no texture
  Pattern(1).Nor = 1;
  Phase_Pattern(1, 1).Pr = {0.0f, 0.0f, 1.0f};
  Slot(12) = 0.0f;  // G1 = 0: taken as 1 with a line
  Code(12) = 1;
  EXPECT_FALSE(alone_for(0));
  EXPECT_NEAR(Correction(0, {1.0f, 2.0f, 0.0f}), 1.0, 1e-6);
  EXPECT_FLOAT_EQ(Slot(12), 1.0f);
  EXPECT_TRUE(alone_for(0));
  Pattern(1).Nor = 3;
  EXPECT_FALSE(alone_for(1));
  EXPECT_EXIT(Correction(1, {1.0f, 0.0f, 0.0f}), testing::ExitedWithCode(1), "");
  Pattern(1).Nor = 2;
  EXPECT_FALSE(alone_for(2));
  EXPECT_EXIT(Correction(2, {1.0f, 0.0f, 0.0f}), testing::ExitedWithCode(1), "");
  Phase_Pattern(1, 1).naxes = 0;
  EXPECT_FALSE(alone_for(0));
  EXPECT_EXIT(Correction(0, {1.0f, 0.0f, 0.0f}), testing::ExitedWithCode(1), "");
  Phase_Pattern(1, 1).naxes = 1;
  Slot(85) = 0.0f;  // the axis's own G1 = 0: repaired as the single one is
  EXPECT_FALSE(alone_for(0));
  Slot(85) = 1.2f;
  EXPECT_TRUE(alone_for(0));
  EXPECT_TRUE(alone_for(1));
  Pattern(1).Nor = 3;
  Phase_Pattern(1, 1).N_Int_steps = 0;
  EXPECT_FALSE(alone_for(0));
  EXPECT_EXIT(Correction(0, {1.0f, 0.0f, 0.0f}), testing::ExitedWithCode(1), "");
}

}  // namespace corrections_test

// The integrated-intensity pass against sums worked by hand: two unit scatterers in P 1, whose
// |F(H)|^2 = 2 + 2 cos(2 pi H.x) is known at every H; scales, groups of observations, the
// lambda/2 harmonic, twin fractions, the weighting schemes, and the ratios of the simulation.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "engine/structure_factors/tests/two_scatterer_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sxtal_intensities_test {

namespace {

using namespace mag_test;
namespace SD = Strfac_Dispatch;
using namespace Run_Dimensions;

class SxtalPass : public ::testing::Test {
 protected:
  void SetUp() override {
    Two_Scatterers_In_P1();
    auto& pp = Phase_Pattern(1, 1);
    pp.Irf = 4;
    pp.Integrated.Lambda = 1.0f;
    pp.RMu = {1.0f, 1.0f, 0.0f};
    for (int s = 6; s <= 8; ++s) pp.Slots.Value[std::size_t(s - 1)] = 0.04f;  // a = 5
    Control_File::W_PAT[0] = 1.0f;
    Engine_State::Pattern(1).Iwg = 0;
  }
  // Observations from the top row down: indices, scale code, observed value and sigma.
  struct Obs {
    std::array<int, 3> h;
    int icod;
    float fobs, sigma;
    int iww = 0;
  };
  void Observations(const std::vector<Obs>& list) {
    Phase_Pattern(1, 1).Integrated.Nobs_Phase = int(list.size());
    int r = MaxREFLX;
    for (const Obs& o : list) {
      IREFS(r, 1) = Reflection_Input::Pack_Irefs(o.h[0], o.h[1], o.h[2], 0, 1);
      IHKL(r, 1) = 0;
      ICOD(r, 1) = o.icod;
      IWW(r, 1) = o.iww;
      FOBS(r, 1) = o.fobs;
      SIGM(r, 1) = o.sigma;
      REFS(r, 4, 1) = 0.1f;
      --r;
    }
  }
  static void Refine_Slot(int slot, float value, int param) {
    auto& s = Phase_Pattern(1, 1).Slots;
    s.Value[std::size_t(slot - 1)] = value;
    s.Lcode[std::size_t(slot - 1)] = param;
    Job.N_Refined_Par = std::max(Job.N_Refined_Par, param);
  }
  static void Clear_Normal_Equations() {
    for (int i = 1; i <= MaxPARAM; ++i) {
      VX(i) = 0.0f;
      for (int j = 1; j <= MaxPARAM; ++j) RJAC(i, j) = 0.0f;
    }
  }
};

// Iobs 100, Icalc 70, sigma 5 with Iwg 2: P = 80, v = 25 + 64 = 89.
TEST_F(SxtalPass, WeightFromTheCalculatedIntensity) {
  const double F2 = F2_Of({1, 0, 0});
  Refine_Slot(1, float(70.0 / F2), 1);
  Engine_State::Pattern(1).Iwg = 2;
  Control_File::W_PAT[0] = 2.0f;
  Observations({{{1, 0, 0}, 1, 100.0f, 5.0f}});
  Clear_Normal_Equations();
  SD::Calc_Sxtal_Intensities(1, 1);
  EXPECT_NEAR(FF(MaxREFLX, 1), F2, 1e-5);
  EXPECT_FLOAT_EQ(CORR(MaxREFLX, 1), 1.0f);
  EXPECT_NEAR(VX(1), 2.0 * 30.0 * F2 / 89.0, 1e-4);
  EXPECT_NEAR(RJAC(1, 1), 2.0 * F2 * F2 / 89.0, 1e-5);
}

// Negative observations are closed by the next lower index; an observation below the
// threshold drops the group it closes; a reflection without a scale code adds nothing.
TEST_F(SxtalPass, GroupsOfObservations) {
  const double s = 1.5, F1 = F2_Of({1, 0, 0}), F3 = F2_Of({0, 0, 1}), F4 = F2_Of({1, 1, 0});
  Refine_Slot(1, float(s), 1);
  struct Case {
    const char* what;
    float closing;  // Iobs of the reflection closing the group
    bool dropped;
  } cases[] = {{"fitted group", 50.0f, false}, {"dropped group", 0.5f, true}};
  for (const Case& c : cases) {
    Observations({{{1, 0, 0}, 1, -1.0f, 1.0f}, {{0, 1, 0}, 0, -1.0f, 1.0f}, {{0, 0, 1}, 1, -1.0f, 1.0f}, {{1, 1, 0}, 1, c.closing, 2.0f}});
    Clear_Normal_Equations();
    SD::Calc_Sxtal_Intensities(1, 1);
    EXPECT_EQ(FF(MaxREFLX - 1, 1), 0.0f);
    EXPECT_EQ(CORR(MaxREFLX - 1, 1), 1.0f);
    const double sumF = F1 + F3 + F4, e = c.closing - s * sumF;
    EXPECT_NEAR(VX(1), c.dropped ? 0.0 : e * sumF / 4.0, 1e-4) << c.what;
    EXPECT_NEAR(RJAC(1, 1), c.dropped ? 0.0 : sumF * sumF / 4.0, 1e-4) << c.what;
  }
}

// The half-wavelength harmonic 2H: evaluated at lambda/2, stored below the phase's rows, its
// fraction refined beside the scale.
TEST_F(SxtalPass, HalfWavelengthHarmonic) {
  const double s = 2.0, c = 0.1, F1 = F2_Of({1, 0, 0}), F2h = F2_Of({2, 0, 0});
  Refine_Slot(1, float(s), 1);
  Refine_Slot(35, float(c), 2);
  Observations({{{1, 0, 0}, 1, 20.0f, 1.0f, 1}});
  Clear_Normal_Equations();
  SD::Calc_Sxtal_Intensities(1, 2);
  EXPECT_NEAR(FF(MaxREFLX - 2, 1), F2h, 1e-5);
  const double Icalc = s * (F1 + c * F2h), e = 20.0 - Icalc;
  const double W1 = F1 + c * F2h, W2 = F2h * s;
  EXPECT_NEAR(VX(1), e * W1, 1e-4);
  EXPECT_NEAR(VX(2), e * W2, 1e-4);
  EXPECT_NEAR(RJAC(1, 2), W1 * W2, 1e-4);
  EXPECT_EQ(RJAC(2, 1), 0.0f);  // upper triangle only
  // With no room left below the phase's rows the run stops naming the pattern.
  Stop_Catcher stops;
  Phase_Pattern(1, 1).Integrated.Nobs_Phase = MaxREFLX;
  try {
    SD::Calc_Sxtal_Intensities(1, 2);
    ADD_FAILURE() << "no stop";
  } catch (const Run_Stopped& stop) {
    EXPECT_NE(std::string(stop.what()).find("pattern #  1"), std::string::npos) << stop.what();
  }
}

// Twin domains: scale = Scale1 x fraction; the last domain's fraction completes 1, so its
// reflections lower the derivative of every refined fraction; no pattern weight.
TEST_F(SxtalPass, TwinDomainFractions) {
  const double s1 = 2.0, x1 = 0.4, F1 = F2_Of({1, 0, 0}), F2 = F2_Of({0, 1, 1});
  Refine_Slot(1, float(s1), 1);
  Refine_Slot(2, float(x1), 2);
  Control_File::W_PAT[0] = 3.0f;
  Phase(1).N_Domains = 2;
  Observations({{{1, 0, 0}, 1, 10.0f, 1.0f}, {{0, 1, 1}, 2, 5.0f, 1.0f}});
  Clear_Normal_Equations();
  SD::Calc_Sxtal_Intensities_Domains(1, 2);
  const double e1 = 10.0 - s1 * x1 * F1, e2 = 5.0 - s1 * (1 - x1) * F2;
  const double a1 = x1 * F1, b1 = s1 * F1, a2 = (1 - x1) * F2, b2 = -s1 * F2;
  EXPECT_NEAR(VX(1), e1 * a1 + e2 * a2, 1e-4);
  EXPECT_NEAR(VX(2), e1 * b1 + e2 * b2, 1e-4);
  EXPECT_NEAR(RJAC(1, 2), a1 * b1 + a2 * b2, 1e-4);
  // A phase without domains is one domain of fraction 1.
  Phase(1).N_Domains = 0;
  Observations({{{1, 0, 0}, 1, 10.0f, 1.0f}});
  Clear_Normal_Equations();
  SD::Calc_Sxtal_Intensities_Domains(1, 2);
  EXPECT_NEAR(VX(1), (10.0 - s1 * F1) * F1, 1e-4);
  EXPECT_EQ(VX(2), 0.0f);
}

// Noiseless intensities of a known scale: the model is linear in the scale, so one solve of
// the normal equations lands on it, whatever the weights.
TEST_F(SxtalPass, ScaleRefinementLandsInOneSolve) {
  const float truth = 2.5f, start = 1.0f;
  std::vector<Obs> list;
  const std::array<int, 3> hs[] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {2, 1, 0}};
  float sigma = 0.5f;
  for (const auto& h : hs) list.push_back({h, 1, float(truth * F2_Of(h)), sigma += 0.3f});
  Refine_Slot(1, start, 1);
  for (int iwg : {0, 2, 3}) {
    Engine_State::Pattern(1).Iwg = iwg;
    Observations(list);
    Clear_Normal_Equations();
    SD::Calc_Sxtal_Intensities(1, 1);
    EXPECT_NEAR(start + VX(1) / RJAC(1, 1), truth, 1e-4) << "Iwg " << iwg;
  }
  // The simulation's ratio of observed to calculated sums is the same scale over the start.
  std::array<float, Engine_Limits::NPHT> ratios{};
  ratios[1] = -3.0f;
  SD::Simulate_Flipping_Ratios(1, ratios);
  EXPECT_NEAR(ratios[0], truth / start, 1e-5);
  EXPECT_EQ(ratios[1], -3.0f);
  // Everything below the threshold: ratio 0.
  for (auto& o : list) o.fobs = 0.1f;
  Observations(list);
  SD::Simulate_Flipping_Ratios(1, ratios);
  EXPECT_EQ(ratios[0], 0.0f);
}

// Weighting scheme 3 against its formula worked out here: P = f Iobs + (1 - f) Icalc,
// v = sigma^2 + (a P)^2 + b P + d + e stl, t = exp(c stl^2).
TEST_F(SxtalPass, WeightingSchemeThree) {
  const double F1 = F2_Of({1, 0, 0}), s = 3.0, Iobs = 12.0, sigma = 1.5, stl = 0.1;
  Refine_Slot(1, float(s), 1);
  Engine_State::Pattern(1).Iwg = 3;
  WGHT(1).Coeff = {0.1f, 0.2f, 0.5f, 0.3f, 2.0f, 0.25f};
  Observations({{{1, 0, 0}, 1, float(Iobs), float(sigma)}});
  Clear_Normal_Equations();
  SD::Calc_Sxtal_Intensities(1, 1);
  const double Icalc = s * F1, P = 0.25 * Iobs + 0.75 * Icalc;
  const double v = sigma * sigma + (0.1 * P) * (0.1 * P) + 0.2 * P + 0.3 + 2.0 * stl, t = std::exp(0.5 * stl * stl);
  EXPECT_NEAR(RJAC(1, 1), F1 * F1 * t / v, 1e-5);
  EXPECT_NEAR(VX(1), (Iobs - Icalc) * F1 * t / v, 1e-5);
}

// The fast simulation: the atomic structure factor from the atom x reflection table for job
// codes 0 and +-6, nothing for a modulated phase, the nuclear part alone for a crystal-plus-
// magnetic fundamental without representations (its magnetic store untouched).
TEST_F(SxtalPass, FastSimulationByJobCode) {
  Job.Cry = 4;
  const std::array<int, 3> hs[] = {{1, 0, 0}, {0, 1, 1}, {2, 1, 0}};
  struct Case {
    int jbt;
    bool atomic;
  } cases[] = {{0, true}, {6, true}, {-6, true}, {10, true}, {15, false}, {2, false}};
  for (const Case& c : cases) {
    Phase(1).Jbt = c.jbt;
    std::vector<Obs> list;
    for (const auto& h : hs) list.push_back({h, 1, 10.0f, 1.0f});
    Observations(list);
    for (int r = MaxREFLX - 2; r <= MaxREFLX; ++r) {
      FF(r, 1) = -1.0f;
      SD::Store_Magnetic_Part(r, 1, -7.0f);
    }
    SD::Simulate_Sxtal_Intensities(1);
    for (int i = 0; i < 3; ++i) {
      const int r = MaxREFLX - i;
      EXPECT_NEAR(FF(r, 1), c.atomic ? F2_Of(hs[i]) : 0.0, 1e-5) << "Jbt " << c.jbt << " reflection " << i + 1;
      EXPECT_FLOAT_EQ(CORR(r, 1), 1.0f);
      EXPECT_FLOAT_EQ(SD::Magnetic_Store(r, 1), -7.0f);
    }
  }
}

}  // namespace

}  // namespace sxtal_intensities_test

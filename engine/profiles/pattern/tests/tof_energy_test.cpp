// Time-of-flight and energy-dispersive profiles: the position and edge laws of every code
// worked by hand, the width repair and the Thompson-Cox-Hastings threshold, the TCH factors
// and the pattern derivatives of every kind of parameter against central differences, an
// isolated peak against its integrated intensity, the background terms of a time-of-flight
// point, and the .sub files against text written by hand.
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/profiles/pattern/tests/test_support.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/services/Run_IO.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace tof_energy_test {

namespace {

using namespace cw_test;
namespace PP = Peak_Profiles;

// A time-of-flight (uni 1) or energy (uni 2) pattern from `first` to `last`, reflections
// 111, 110, 100 of a cubic cell of 4 A in order of position.
void New_Pattern_Of(int uni, int code, float first, float last, float step, float dtt1) {
  const std::vector<Reflection> tof = {{1, 1, 1, 6.0f, 80.0f}, {1, 1, 0, 8.0f, 60.0f}, {1, 0, 0, 10.0f, 100.0f}};
  const std::vector<Reflection> energy = {{1, 0, 0, 10.0f, 100.0f}, {1, 1, 0, 8.0f, 60.0f}, {1, 1, 1, 6.0f, 80.0f}};
  New_Pattern(code, first, last, step, 4.0f, 1000.0f, uni == 1 ? tof : energy);
  auto& pt = Pattern(1);
  pt.Uni = uni;
  pt.Dtt1_Total = dtt1;
  pt.Dtt2_Total = 0.0f;
  for (int k = 1; k <= 3; ++k) rd::CORR(k, 1) = 1.0f;
  const std::string listing = test_scratch::Path("listing.out");
  platform::Close_Unit(7);
  ASSERT_EQ(platform::Open_Unit(7, listing, {platform::File_Status::Replace}), 0);
}

void Terms(int k, int& hg, int& hl) {
  if (Pattern(1).Uni == 1) PP::Calc_Reflection_Terms_Tof(k, 1, hg, hl);
  else PP::Calc_Reflection_Terms_Energy(k, 1, hg, hl);
}

// The reflections' windows from this cycle's terms, then one pass as the cycle runs it.
Pass Tof_Pass(int npar) {
  Engine_State::Job.N_Refined_Par = npar;
  int hg = 0, hl = 0;
  for (int k = 1; k <= 3; ++k) Terms(k, hg, hl);
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  Pass out;
  int computed = 0;
  for (int i = 1; i <= Pattern(1).NPTS; ++i) {
    const auto r = PP::Unpack_KR(rd::KR(i, 1));
    PP::Current_First_Reflection = r.first;
    PP::Current_Last_Reflection = r.last;
    for (int k = computed + 1; k <= r.last; ++k) Terms(k, hg, hl);
    computed = std::max(computed, r.last);
    if (Pattern(1).Uni == 1) PP::Calc_Yi_Point_Tof(i, 1, rd::TXV(i, 1));
    else PP::Calc_Yi_Point_Energy(i, 1, rd::TXV(i, 1));
    out.y.push_back(rd::YC(i, 1));
    std::vector<float> d(std::size_t(npar + 1), 0.0f);
    for (int q = 1; q <= npar; ++q) d[std::size_t(q)] = rd::DERIV(q);
    out.deriv.push_back(d);
  }
  return out;
}

std::string Read_File(const std::string& name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Listing() {
  platform::Close_Unit(7);
  return Read_File(test_scratch::Path("listing.out"));
}

// Edge values of the tests: alpha and beta of the epithermal and thermal laws.
void Tof_Edges(int code) {
  Slot(14) = code == 13 ? 3.0f : 0.3f;  // Alpha0
  Slot(35) = code == 13 ? 30.0f : 0.05f;  // Beta0
  if (code == 10) {
    Slot(60) = Slot(14);  // the thermal edges equal to the epithermal ones
    Slot(61) = Slot(35);
  }
  if (code == 13) Slot(37) = 0.05f;  // the third shape parameter
}

TEST(TofTerms, PositionAndEdgeLawsOfEveryCode) {
  const float dtt1 = 1000.0f;
  for (int code : {7, 9, 13, 10, 5}) {
    SCOPED_TRACE("code " + std::to_string(code));
    New_Pattern_Of(1, code, 2000.0f, 4200.0f, 2.0f, dtt1);
    Slot(5) = 20.0f;
    Slot(14) = 0.3f;
    Slot(36) = 0.2f;
    Slot(35) = 0.05f;
    Slot(37) = 0.01f;
    Slot(60) = 0.5f, Slot(61) = 0.07f, Slot(62) = 0.1f, Slot(63) = 0.02f;
    Glb(9) = 1.5f;
    rd::SL_I(3, 1) = 2.0f;
    rd::ALFI(3, 1) = 0.01f;
    rd::BETI(3, 1) = 0.002f;
    rd::REFS(3, 2, 1) = -7.0f;  // left alone by codes without a position law
    int hg = 0, hl = 0;
    PP::Calc_Reflection_Terms_Tof(3, 1, hg, hl);
    const float d = 4.0f;
    EXPECT_FLOAT_EQ(rd::REFS(3, 4, 1), d);
    switch (code) {
      case 7:
      case 9:
      case 13:
        EXPECT_FLOAT_EQ(rd::REFS(3, 2, 1), dtt1 * d + 2.0f);
        break;
      case 5:
        EXPECT_EQ(rd::REFS(3, 2, 1), -7.0f);
        break;
      default:
        break;
    }
    float alpha = 0.0f, beta = 0.0f;
    if (code == 9) {
      alpha = 0.3f + 0.01f + 0.2f / d;
      beta = 0.05f + 0.002f + 0.01f / (d * d * d * d);
    } else if (code == 13) {
      alpha = 1.0f / (0.3f + 0.2f * 1.5f * d) + 0.01f;
      beta = 1.0f / 0.05f + 0.002f;
    }
    if (code != 10) {
      EXPECT_NEAR(rd::REFS(3, 5, 1), alpha, 1e-5f * std::abs(alpha) + 1e-7f);
      EXPECT_NEAR(rd::REFS(3, 6, 1), beta, 1e-5f * std::abs(beta) + 1e-7f);
    }
  }
}

TEST(TofTerms, CrossoverFollowsEpithermalAndThermalLaws) {
  New_Pattern_Of(1, 10, 2000.0f, 4200.0f, 2.0f, 1000.0f);
  Slot(5) = 20.0f;
  Slot(14) = 0.3f, Slot(36) = 0.1f, Slot(35) = 0.05f, Slot(37) = 0.01f;
  Slot(60) = 0.5f, Slot(61) = 0.07f, Slot(62) = 0.1f, Slot(63) = 0.02f;
  auto& pt = Pattern(1);
  Glb(1) = 3.0f;                      // Zero
  Glb(4) = -5.0f;                     // Ztherm
  pt.Dtt1t_Total = 990.0f;
  pt.Dtt2t_Total = 4.0f;
  Glb(8) = 1000.0f;                   // a sharp crossover
  const float d = 4.0f;
  const float Te = 3.0f + 1000.0f * d, Tt = -5.0f + 990.0f * d - 4.0f / d;
  // 1/d = 0.25: with X' = 0.5 the reflection lies below the crossover (thermal, n = 0),
  // with X' = 0.1 above it (epithermal, n = 1); at X' = 0.25, n = 1/2.
  struct Case {
    float xcross, T, alpha;
  } cases[] = {{0.5f, Tt, 1.0f / (0.5f - 0.1f / d)}, {0.1f, Te, 1.0f / (0.3f + 0.1f * d)}, {0.25f, 0.5f * (Te + Tt), 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("Xcross " + std::to_string(c.xcross));
    Glb(7) = c.xcross;
    int hg = 0, hl = 0;
    PP::Calc_Reflection_Terms_Tof(3, 1, hg, hl);
    EXPECT_NEAR(rd::REFS(3, 2, 1), c.T, 1e-3f);
    if (c.alpha > 0.0f) {
      EXPECT_NEAR(rd::REFS(3, 5, 1), c.alpha, 1e-5f);
    }
  }
}

TEST(TofTerms, VarianceRepairAndTheTchThreshold) {
  New_Pattern_Of(1, 9, 2000.0f, 4200.0f, 2.0f, 1000.0f);
  Tof_Edges(9);
  Slot(5) = -30.0f;  // Sig-0: a negative variance
  Slot(48) = 0.001f;  // Gam-0 exactly at the threshold
  int hg = 0, hl = 0;
  PP::Calc_Reflection_Terms_Tof(3, 1, hg, hl);
  EXPECT_EQ(hg, -1);
  EXPECT_EQ(hl, 0);
  EXPECT_FLOAT_EQ(rd::HALFG(3, 1), 1.0e-10f);
  EXPECT_FLOAT_EQ(rd::REFS(3, 1, 1), 2.35482e-5f);
  EXPECT_EQ(rd::GAM(3, 1), 0.0f);
  Slot(5) = 30.0f;
  Slot(48) = -0.5f;
  PP::Calc_Reflection_Terms_Tof(3, 1, hg, hl);
  EXPECT_EQ(hl, -1);
  EXPECT_EQ(Listing(),
            " => Square of FWHM(G) < 0 for phase no.    1 at 1 reflection, lowest -3.0000E+01 at TOF:      4000.0000"
            " -> Fixing to HG=1.0e-10\n"
            " => Lorentzian FWHM < 0 for phase no.    1 at 1 reflection, lowest -5.0000E-01 at TOF:      4000.0000"
            " -> Fixing to HL=1.0e-10\n");
  Slot(48) = 0.0011f;
  PP::Calc_Reflection_Terms_Tof(3, 1, hg, hl);
  float H = 0.0f, eta = 0.0f;
  PP::TCH_Width_Eta(2.35482f * std::sqrt(30.0f), 0.0011f, H, eta);
  EXPECT_FLOAT_EQ(rd::REFS(3, 1, 1), H);
  EXPECT_FLOAT_EQ(rd::GAM(3, 1), eta);
  EXPECT_GT(eta, 0.0f);
}

TEST(TofTerms, TchFactorsMatchCentralDifferences) {
  for (auto [sigma2, gamma] : {std::pair{20.0f, 3.0f}, std::pair{2.0f, 6.0f}, std::pair{50.0f, 0.5f}}) {
    const auto H_eta = [](float s2, float g) {
      float H = 0.0f, eta = 0.0f;
      PP::TCH_Width_Eta(std::sqrt(5.54517746f * s2), g, H, eta);
      return std::pair{H, eta};
    };
    const auto [H, eta] = H_eta(sigma2, gamma);
    float a, b, c, e, g;
    PP::TCH_Derivative_Factors(sigma2, gamma, H, a, b, c, e, g);
    const float Hg = std::sqrt(5.54517746f * sigma2), hh = 1e-2f;
    // a and b by H of the widths; e and c by eta; g is eta's slope by H at fixed gamma.
    const auto Hg_to_s2 = [](float hg) { return hg * hg / 5.54517746f; };
    const float dH_dHg = (H_eta(Hg_to_s2(Hg + hh), gamma).first - H_eta(Hg_to_s2(Hg - hh), gamma).first) / (2 * hh);
    const float dH_dg = (H_eta(sigma2, gamma + hh).first - H_eta(sigma2, gamma - hh).first) / (2 * hh);
    const float deta_dg = (H_eta(sigma2, gamma + hh).second - H_eta(sigma2, gamma - hh).second) / (2 * hh);
    const float hs = 1e-2f * sigma2;
    const float deta_ds = (H_eta(sigma2 + hs, gamma).second - H_eta(sigma2 - hs, gamma).second) / (2 * hs);
    EXPECT_NEAR(a, dH_dHg, 2e-3f);
    EXPECT_NEAR(b, dH_dg, 2e-3f);
    EXPECT_NEAR(e, deta_dg, 2e-3f * std::abs(deta_dg) + 1e-4f);
    EXPECT_NEAR(c, deta_ds, 2e-2f * std::abs(deta_ds) + 1e-5f);
    // g: eta = f(gamma/H), so at fixed gamma deta/dH = -f' gamma / H^2.
    const float q = gamma / H, f = 1.36603f - 2 * 0.47719f * q + 3 * 0.11116f * q * q;
    EXPECT_NEAR(g, -f * gamma / (H * H), 1e-6f);
  }
}

struct Param2 {
  std::string name;
  std::function<float&()> value;
  std::function<int&()> code;
  float step;
};
Param2 P(const std::string& name, int slot, float step) {
  return {name, [slot]() -> float& { return Slot(slot); }, [slot]() -> int& { return Code(slot); }, step};
}
Param2 G(const std::string& name, int slot, float step) {
  return {name, [slot]() -> float& { return Glb(slot); }, [slot]() -> int& { return Glb_Code(slot); }, step};
}
Param2 Total(const std::string& name, float Engine_State::Pattern_Record::*field, int slot, float step) {
  return {name, [field]() -> float& { return Pattern(1).*field; }, [slot]() -> int& { return Glb_Code(slot); }, step};
}

// Every parameter against central differences of YC over h and h/2 (disagreeing points sit on a
// kink of the shape and must stay few).
void Check(std::vector<Param2> params) {
  const int npar = int(params.size());
  for (int q = 1; q <= npar; ++q) params[std::size_t(q - 1)].code() = q;
  const Pass base = Tof_Pass(npar);
  float ymax = 0.0f;
  for (float v : base.y) ymax = std::max(ymax, std::abs(v));
  ASSERT_GT(ymax, 1.0f);
  for (int q = 1; q <= npar; ++q) {
    const Param2& p = params[std::size_t(q - 1)];
    SCOPED_TRACE("parameter " + p.name);
    float& v = p.value();
    const float v0 = v;
    const auto y_at = [&](float value) {
      v = value;
      return Tof_Pass(0).y;
    };
    const auto up = y_at(v0 + p.step), down = y_at(v0 - p.step);
    const auto up2 = y_at(v0 + 0.5f * p.step), down2 = y_at(v0 - 0.5f * p.step);
    v = v0;
    const float noise = 4.0e-6f * ymax / p.step;
    float err = 0.0f, big = 0.0f;
    for (std::size_t i = 0; i < base.y.size(); ++i) big = std::max(big, std::abs(base.deriv[i][std::size_t(q)]));
    int kinks = 0;
    for (std::size_t i = 0; i < base.y.size(); ++i) {
      const float num = (up[i] - down[i]) / (2.0f * p.step), num2 = (up2[i] - down2[i]) / p.step;
      if (std::abs(num - num2) > 0.01f * big + 2.0f * noise) {
        ++kinks;
        continue;
      }
      err = std::max(err, std::abs(num - base.deriv[i][std::size_t(q)]));
      big = std::max(big, std::abs(num));
    }
    EXPECT_GT(big, 0.0f);
    EXPECT_LE(kinks, int(base.y.size()) / 12);
    EXPECT_LE(err, 0.03f * big + noise) << "largest derivative " << big;
  }
  Engine_State::Job.N_Refined_Par = 0;
}

class TofDerivatives : public ::testing::TestWithParam<int> {};
TEST_P(TofDerivatives, MatchCentralDifferences) {
  const int code = GetParam();
  New_Pattern_Of(1, code, 2150.0f, 4150.0f, 4.0f, 1000.0f);
  Tof_Edges(code);
  Slot(5) = 30.0f;   // Sig-0
  Slot(48) = 4.0f;   // Gam-0
  Slot(1) = 2.0f;
  Glb(1) = 2.0f;
  Glb(9) = 1.4f;
  // Individual parameters of reflection 2 in slots 101..105.
  rd::SPEC_REF(2, 1) = true;
  rd::ICOD(2, 1) = 101;
  Slot(103) = 1.5f;
  std::vector<Param2> params = {P("Scale", 1, 1e-3f),   P("Cell_A", 6, 1e-6f),  P("Sig-2", 3, 0.02f),
                                P("Sig-1", 4, 0.2f),     P("Sig-0", 5, 0.5f),    P("G-Size", 34, 0.02f),
                                P("Gam-2", 46, 0.02f),   P("Gam-1", 47, 0.05f),  P("Gam-0", 48, 0.1f),
                                P("LStr", 49, 0.05f),    P("DHG2", 101, 0.5f),   P("DHLo", 102, 0.1f),
                                P("Shft", 103, 0.2f),    P("DUS1", 104, 0.1f),   P("DYG2", 105, 0.02f),
                                G("Zero", 1, 0.2f),      Total("dtt1", &Engine_State::Pattern_Record::Dtt1_Total, 2, 0.05f)};
  // Code 10 places its peaks by its own two laws, without dtt2.
  if (code != 10) params.push_back(Total("dtt2", &Engine_State::Pattern_Record::Dtt2_Total, 3, 0.02f));
  if (code >= 9) {
    for (auto& p : {P("Alpha0", 14, code == 13 ? 0.05f : 0.005f), P("Beta0", 35, code == 13 ? 0.5f : 0.001f),
                    P("Alpha1", 36, code == 13 ? 0.01f : 0.005f)})
      params.push_back(p);
    if (code != 10) params.push_back(P("Beta1", 37, code == 13 ? 0.005f : 0.01f));
  }
  if (code == 10) {
    Glb(7) = 0.4f;  // Xcross: the reflections across the crossover
    Glb(8) = 8.0f;
    Glb(4) = -3.0f;
    Pattern(1).Dtt1t_Total = 995.0f;
    Pattern(1).Dtt2t_Total = 3.0f;
    for (auto& p : {P("Alph0t", 60, 0.005f), P("Beta0t", 61, 0.001f), P("Alph1t", 62, 0.005f), P("Beta1t", 63, 0.001f),
                    G("Ztherm", 4, 0.2f), Total("dtt1t", &Engine_State::Pattern_Record::Dtt1t_Total, 5, 0.05f),
                    Total("dtt2t", &Engine_State::Pattern_Record::Dtt2t_Total, 6, 0.05f), G("Xcross", 7, 0.002f),
                    G("Wcross", 8, 0.05f), P("Beta1", 37, 0.001f)})
      params.push_back(p);
  }
  Check(params);
}
INSTANTIATE_TEST_SUITE_P(Codes, TofDerivatives, ::testing::Values(7, 9, 10, 13));

class EnergyDerivatives : public ::testing::TestWithParam<int> {};
TEST_P(EnergyDerivatives, MatchCentralDifferences) {
  const int code = GetParam();
  New_Pattern_Of(2, code, 20.0f, 48.0f, 0.01f, 100.0f);
  Slot(3) = 1.0e-4f, Slot(4) = 2.0e-3f, Slot(5) = 0.02f;
  if (code == 7) Slot(15) = 0.003f, Slot(16) = 0.05f;
  else Slot(17) = 0.3f, Slot(15) = 0.005f;
  Glb(1) = 0.05f;
  std::vector<Param2> params = {P("Scale", 1, 1e-3f),  P("Cell_A", 6, 1e-6f), P("U", 3, 2e-5f),
                                P("V", 4, 2e-4f),      P("W", 5, 2e-3f),      P("GauSiz", 34, 2e-3f),
                                P("X", 15, 2e-4f),     G("Zero", 1, 2e-3f),
                                Total("dtt1", &Engine_State::Pattern_Record::Dtt1_Total, 2, 0.01f),
                                Total("dtt2", &Engine_State::Pattern_Record::Dtt2_Total, 3, 0.01f)};
  params.push_back(code == 7 ? P("Y", 16, 2e-3f) : P("Shape1", 17, 2e-3f));
  Check(params);
}
INSTANTIATE_TEST_SUITE_P(Codes, EnergyDerivatives, ::testing::Values(5, 7));

TEST(EnergyPoint, EtaOfCode5FollowsTheStoredPosition) {
  New_Pattern_Of(2, 5, 20.0f, 48.0f, 0.01f, 100.0f);
  Slot(5) = 0.02f, Slot(17) = 0.3f, Slot(15) = 0.005f;
  Tof_Pass(0);
  const float eta = PP::Profile_Point_State.eta_current[0][0];
  Glb(1) = 0.4f;  // Zero moves every peak, not eta
  Tof_Pass(0);
  EXPECT_FLOAT_EQ(PP::Profile_Point_State.eta_current[0][0], eta);
  EXPECT_FLOAT_EQ(eta, 0.3f + 0.005f * 100.0f * std::sqrt(3.0f) / 4.0f);
}

TEST(TofPoint, IsolatedPeakSumsToItsIntegratedIntensity) {
  for (int code : {9, 13, 7}) {
    SCOPED_TRACE("code " + std::to_string(code));
    New_Pattern_Of(1, code, 2000.0f, 6000.0f, 1.0f, 1000.0f);
    Tof_Edges(code);
    Slot(5) = 30.0f, Slot(48) = 3.0f, Slot(1) = 1.5f;
    const Pass p = Tof_Pass(0);
    float area = 0.0f;
    for (float y : p.y) area += y * 1.0f;
    EXPECT_NEAR(area, 1.5f * (6.0f * 80.0f + 8.0f * 60.0f + 10.0f * 100.0f), 0.01f * 1.5f * 1960.0f);
  }
}

TEST(TofPoint, BackgroundTermsOfTimeOfFlight) {
  New_Pattern_Of(1, 9, 2000.0f, 4200.0f, 2.0f, 1000.0f);
  auto& pt = Pattern(1);
  pt.Nba = 4, pt.Nba_Sign = -1;  // cosine series: angle x 180/Thmax
  Glb_Code(15) = 1;
  Engine_State::Job.N_Refined_Par = 2;
  PP::Current_First_Reflection = PP::Current_Last_Reflection = 0;
  const float x = rd::TXV(101, 1);
  PP::Calc_Yi_Point_Tof(101, 1, x);
  EXPECT_NEAR(rd::DERIV(1), std::cos(x * 180.0f / pt.Thmax * 3.14159265f / 180.0f), 1e-5f);
  pt.Nba = 1;  // Debye-like terms with Q = 2 pi dtt1 / x
  Glb_Code(15) = 0;
  Glb_Code(26) = 1;  // Bc(1)
  Glb_Code(32) = 2;  // D(1)
  Glb(26) = 5.0f, Glb(32) = 2.5f;
  PP::Calc_Yi_Point_Tof(101, 1, x);
  const float a = 6.28318548f * 1000.0f / x * 2.5f;
  EXPECT_NEAR(rd::DERIV(1), std::sin(a) / a, 1e-5f);
  EXPECT_NEAR(rd::DERIV(2), 5.0f * (a * std::cos(a) - std::sin(a)) / (a * 2.5f), 1e-4f);
  EXPECT_EQ(pt.Nba, 1);
  Engine_State::Job.N_Refined_Par = 0;
}

TEST(PhaseContributions, SubFilesAgainstHandWrittenText) {
  // Constant step: a constant-wavelength pattern (room for the magnetic parts at the top of
  // BK), Ipr 3 over a background of 10, a point in an excluded region and a contribution
  // below 0.5; the reflection reaches points 1 to 5.
  New_Pattern(7, 10.0f, 49.9f, 0.1f);
  const int npts = Pattern(1).NPTS;
  Run_IO::Job_Code = test_scratch::Path("job");
  auto& pt = Pattern(1);
  Phase(1).Phase_Name = "Sample";
  Glb(1) = 0.05f;
  for (int i = 1; i <= npts; ++i) rd::BK(i, 1) = 10.0f;
  rd::REFS(1, 1, 1) = 0.2f, rd::REFS(1, 2, 1) = 10.2f, rd::GAM(1, 1) = 0.0f, rd::CORR(1, 1) = 1.0f;
  rd::REFS(1, 3, 1) = 1.0f, rd::FF(1, 1) = 2.0f;
  rd::TANN(PP::Overlap_Slot(1)) = 0.1f, rd::TANN2(PP::Overlap_Slot(1)) = 0.2f;
  pt.AsyLim = 0.0f;
  for (int i = 1; i <= npts; ++i) rd::KR(i, 1) = i <= 5 ? 1 + std::int64_t(rd::MaxREFLX) : 0;
  rd::KR(6, 1) = rd::MaxREFLX;  // excluded
  Engine_State::Job.Ipr[0] = 3;
  PP::Write_Phase_Contributions(1, 1, 0);
  // Peak at 10.25 (10.2 + zero) of H 0.2: 2 (Gaussian of unit area) at the points.
  std::string expect = platform::Format("(F10.4,F10.6,F10.4,A,I3,1X,A30)", 9.95f, 0.1f, pt.Thmax - 0.05f, "   ! Phase No: ", 1,
                                        std::string("Sample").append(24, ' ')) + "\n";
  std::vector<int> v;
  for (int i = 1; i <= npts; ++i) {
    float value = 0.0f;
    PP::Profile_Value_Cw(i, 1, 1, value);
    v.push_back(i > 5 ? 10 : int(std::lround(10.0f + 2.0f * value)));
  }
  expect += platform::Format("(10I8)", v) + "\n";
  EXPECT_EQ(Read_File(test_scratch::Path("job1.sub")), expect);
  EXPECT_EQ(v[0], 10);  // the tail, below 0.5, is written as 0 above the background
  EXPECT_GT(v[2], 14);
  // Beyond Wdt widths the reflection adds nothing, whatever its tail.
  pt.Wdt = 0.3f;
  PP::Write_Phase_Contributions(1, 1, 0);
  std::string only_centre = Read_File(test_scratch::Path("job1.sub"));
  only_centre = only_centre.substr(only_centre.find('\n') + 1, 40);
  EXPECT_EQ(only_centre, "      10      10      18      18      10");
  pt.Wdt = 1000.0f;

  // A background read from a file, through its scale 2, offset 1 and abscissa shift of one
  // step: point i takes 2 BK(i + 1) + 1 (the last one extrapolated from its two neighbours).
  pt.Nba = 1, pt.Nba_Sign = 1;
  Glb(14) = 2.0f, Glb(15) = 1.0f, Glb(16) = 0.0f, Glb(17) = 0.1f;
  for (int i = 1; i <= npts; ++i) rd::BK(i, 1) = 10.0f + float(i);
  PP::Write_Phase_Contributions(1, 1, 0);
  for (int i = 1; i <= npts; ++i) {
    float value = 0.0f;
    PP::Profile_Value_Cw(i, 1, 1, value);
    v[std::size_t(i - 1)] = int(std::lround(2.0f * (11.0f + float(i)) + 1.0f + (i <= 5 ? 2.0f * value : 0.0f)));
  }
  const std::string text = Read_File(test_scratch::Path("job1.sub"));
  EXPECT_EQ(text.substr(text.find('\n') + 1), platform::Format("(10I8)", v) + "\n");
  EXPECT_EQ(v[5], 35);  // the excluded point: the background alone
  pt.Nba = 0;

  // Variable step, time of flight, Ipr 2, the magnetic part (kept at the top of BK).
  rd::BK(rd::MaxPOINT - rd::MaxREFLX + 1, 1) = 0.5f;
  pt.Uni = 1;
  pt.Constant_Step = 0;
  Pattern(1).Npr = Phase_Pattern(1, 1).Npr = 9;
  Engine_State::Job.Ipr[0] = 2;
  for (int i = 1; i <= npts; ++i) rd::TXV(i, 1) = 3990.0f + float(i * i);
  rd::REFS(1, 1, 1) = 4.0f, rd::REFS(1, 2, 1) = 4000.0f, rd::REFS(1, 4, 1) = 4.0f, rd::REFS(1, 5, 1) = 0.3f,
                  rd::REFS(1, 6, 1) = 0.05f, rd::HALFL(1, 1) = 0.0f;
  pt.Zero_i = 0.0f, pt.Dtt2_Total = 0.0f;
  PP::Write_Phase_Contributions(1, 1, -1);
  expect = platform::Format("(A,I3,1X,A30)", "! Phase No.: ", 1, std::string("Sample").append(24, ' ')) + "\n";
  for (int i = 1; i <= npts; ++i) {
    float value = 0.0f;
    PP::Profile_Value_Tof(i, 1, 1, value);
    expect += platform::Format("(F14.6,F14.4)", rd::TXV(i, 1) - 0.05f, i > 5 ? 0.0f : 0.5f * value) + "\n";
  }
  EXPECT_EQ(Read_File(test_scratch::Path("job1.sub")), expect);
  EXPECT_FLOAT_EQ(rd::VAR(6, 1), 0.0f);
}

}  // namespace

namespace {

// The repair line names the energy it is at (it said 2theta, printing the energy).
TEST(EnergyTerms, RepairLineNamesTheEnergyAndTchHasNoThreshold) {
  New_Pattern_Of(2, 7, 20.0f, 48.0f, 0.01f, 100.0f);
  Slot(5) = -1.0f;    // W: a negative squared width
  Slot(16) = 0.0005f;  // Y: a Lorentzian width below the time-of-flight threshold
  int hg = 0, hl = 0;
  PP::Calc_Reflection_Terms_Energy(1, 1, hg, hl);
  EXPECT_EQ(hg, -1);
  EXPECT_EQ(hl, 0);
  EXPECT_EQ(Listing(),
            " => Square of FWHM(G) < 0 for phase no.    1 at 1 reflection, lowest -1.0000E+00 at Energy:   25.000"
            " -> Fixing to HG=0.009732\n");
  // The Gaussian width that makes the whole peak one step (0.01) wide with HL = 0.0005:
  // (H / Hg)^5 = 1 + 2.69269 r + 2.42843 r^2 + 4.47163 r^3 + ... at r = HL / Hg = 0.05138 is
  // 1.14537, H / Hg = 1.02752 and H = 0.0099998.
  EXPECT_NEAR(rd::HALFG(1, 1), 0.009732f, 5e-7f);
  EXPECT_NEAR(rd::REFS(1, 1, 1), 0.01f, 1e-6f);
  float H = 0.0f, eta = 0.0f;
  PP::TCH_Width_Eta(rd::HALFG(1, 1), 0.0005f, H, eta);
  EXPECT_FLOAT_EQ(rd::REFS(1, 1, 1), H);
  EXPECT_FLOAT_EQ(rd::GAM(1, 1), eta);
  EXPECT_FLOAT_EQ(rd::TANN(PP::Overlap_Slot(1)), 25.0f);
}

}  // namespace

}  // namespace tof_energy_test

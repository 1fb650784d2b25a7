// The pseudo-Voigt and the fast profile passes: an isolated peak summed over the pattern gives
// its integrated intensity, the two passes agree on a Thompson-Cox-Hastings phase, the
// derivatives of every kind of parameter match central differences of the calculated
// pattern (in the general pass too, for the axial-divergence shapes), their derivatives by
// S_L and D_L equal the general pass's, the general pass's values alone equal those of its other
// routes to the bit, the width repairs are listed, a phase with D_L = 0 leaves the next reflection's
// shape alone, and the point-background cursor keeps up with sparse points.
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pattern/tests/test_support.h"
#include "engine/services/Run_IO.h"
#include "engine/structure_factors/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace profile_pass_test {

namespace {

using namespace cw_test;
namespace PP = Peak_Profiles;

enum class Which { PV, Fast, General };

std::string Pass_Name(Which which) {
  return which == Which::PV ? "pseudo-Voigt" : which == Which::Fast ? "fast" : "general";
}

// One pass over pattern 1 as the cycle runs it: the terms of each reflection as it enters
// the window, then the point (the general pass is the one of the jobs that are not optimised).
Pass Run_Pass_Of(Which which, int npar) {
  Engine_State::Job.N_Refined_Par = npar;
  const int npts = Pattern(1).NPTS;
  Pass out;
  int computed = 0, hg = 0, hl = 0;
  for (int i = 1; i <= npts; ++i) {
    const auto r = PP::Unpack_KR(rd::KR(i, 1));
    PP::Current_First_Reflection = r.first;
    PP::Current_Last_Reflection = r.last;
    for (int k = computed + 1; k <= r.last; ++k) {
      if (which == Which::PV)
        PP::Calc_Reflection_Terms_PV(k, 1, hg, hl);
      else if (which == Which::Fast)
        PP::Calc_Reflection_Terms_Fast(k, 1, hg, hl);
      else
        PP::Calc_Reflection_Terms(k, 1, hg, hl);
    }
    computed = std::max(computed, r.last);
    if (which == Which::PV)
      PP::Calc_Yi_Point_PV(i, 1, rd::TXV(i, 1));
    else if (which == Which::Fast)
      PP::Calc_Yi_Point_Fast(i, 1, rd::TXV(i, 1));
    else
      PP::Calc_Yi_Point(i, 1, rd::TXV(i, 1));
    out.y.push_back(rd::YC(i, 1));
    std::vector<float> d(std::size_t(npar + 1), 0.0f);
    for (int q = 1; q <= npar; ++q) d[std::size_t(q)] = rd::DERIV(q);
    out.deriv.push_back(d);
  }
  return out;
}

// Widths of a phase of profile `code`: W and, for TCH, X and Y; eta0 otherwise.
void Widths(int code) {
  Slot(3) = 0.004f;
  Slot(4) = -0.002f;
  Slot(5) = 0.02f;
  if (code == 7) {
    Slot(15) = 0.03f;
    Slot(16) = 0.04f;
  } else {
    Slot(17) = 0.4f;
    Slot(15) = 0.002f;
  }
}

TEST(ProfilePasses, IsolatedPeakSumsToItsIntegratedIntensity) {
  struct Case {
    Which which;
    int code;
  } cases[] = {{Which::PV, 7}, {Which::Fast, 5}, {Which::Fast, 7}, {Which::Fast, 12}};
  for (const Case& c : cases) {
    New_Pattern(c.code, 5.0f, 60.0f, 0.005f, 4.0f, 1000.0f, {{1, 1, 0, 7.0f, 90.0f}});
    Widths(c.code);
    Pattern(1).AsyLim = 0.0f;  // no asymmetry: the shape has unit area
    Slot(1) = 2.5f;
    PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    const Pass p = Run_Pass_Of(c.which, 0);
    double sum = 0.0;
    for (float y : p.y) sum += y;
    const double expected = 2.5 * 7.0 * 90.0 * rd::CORR(1, 1);
    // The Lorentzian tails beyond the 55-degree range are all that is missing.
    EXPECT_NEAR(sum * 0.005, expected, 0.004 * expected) << "code " << c.code;
    EXPECT_GT(rd::CORR(1, 1), 0.0f);
  }
}

// The general pass of pseudo-Voigt peaks, cut by a window: the values alone (the peaks of the
// block, without the derivatives' bookkeeping), the values of the pass with derivatives and the
// peaks worked out at each point without records are the same counts to the bit, with
// asymmetry coefficients all 0 (whose exponential the values alone leave out), with some not
// 0, and with asymmetry off below the limit.
TEST(ProfilePasses, ValuesAloneEqualTheValuesOfEveryRoute) {
  struct Case {
    const char* name;
    float asy1, asy3, asy_lim;
  } cases[] = {{"coefficients 0", 0.0f, 0.0f, 160.0f}, {"coefficients set", 0.05f, -0.02f, 160.0f},
               {"asymmetry off", 0.05f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    New_Pattern(5, 20.0f, 50.0f, 0.01f, 4.0f, 3.0f,
                {{1, 0, 0, 10.0f, 100.0f}, {1, 1, 0, 8.0f, 60.0f}, {1, 1, 1, 6.0f, 80.0f}, {2, 0, 0, 5.0f, 40.0f}});
    Widths(5);
    Slot(1) = 2.5f;
    Slot(14) = c.asy1;
    Slot(36) = c.asy3;
    Pattern(1).AsyLim = c.asy_lim;
    Code(1) = 1;  // scale
    // Asy1 where the asymmetry applies (refining it elsewhere stops the run), else W.
    Code(14) = c.asy_lim > 0.0f ? 2 : 0;
    Code(5) = c.asy_lim > 0.0f ? 0 : 2;
    PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    const Pass alone = Run_Pass(0), with_derivatives = Run_Pass(2), unrecorded = Run_Pass(0, false);
    int peaks = 0;
    bool slope = false;  // the derivatives were worked out (with Asy1: the asymmetry's exponential)
    for (std::size_t i = 0; i < alone.y.size(); ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(alone.y[i]), std::bit_cast<std::uint32_t>(with_derivatives.y[i])) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(alone.y[i]), std::bit_cast<std::uint32_t>(unrecorded.y[i])) << i;
      if (alone.y[i] > 1.0f) ++peaks;
      slope = slope || with_derivatives.deriv[i][2] != 0.0f;
    }
    EXPECT_GT(peaks, 100);
    EXPECT_TRUE(slope);
  }
}

// One reflection: YC = scale x intensity factor x F^2 x correction x the asymmetric shape, at
// widths worked out here from U, V, W, X, Y and the TCH combination.
TEST(ProfilePasses, OneReflectionFollowsTheAsymmetricShape) {
  New_Pattern(7, 18.0f, 44.0f, 0.01f, 4.0f, 100.0f, {{1, 1, 0, 8.0f, 60.0f}});
  Widths(7);
  Slot(1) = 1.7f;
  Slot(41) = 0.02f;
  Slot(42) = 0.03f;
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  for (Which which : {Which::PV, Which::Fast}) {
    const Pass p = Run_Pass_Of(which, 0);
    const double lambda = 1.54056, sin_t = lambda * std::sqrt(2.0) / 8.0, theta = std::asin(sin_t);
    const double t = std::tan(theta), tth = 2.0 * theta * 180.0 / 3.14159265358979;
    const double Hg = std::sqrt(0.004 * t * t - 0.002 * t + 0.02), Hl = 0.03 * t + 0.04 / std::cos(theta);
    const double S5 = std::pow(Hg, 5) + 2.69269 * std::pow(Hg, 4) * Hl + 2.42843 * std::pow(Hg, 3) * Hl * Hl +
                      4.47163 * Hg * Hg * std::pow(Hl, 3) + 0.07842 * Hg * std::pow(Hl, 4) + std::pow(Hl, 5);
    const double H = std::pow(S5, 0.2), q = Hl / H, eta = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
    float ymax = 0.0f;
    for (float y : p.y) ymax = std::max(ymax, y);
    ASSERT_GT(ymax, 100.0f);
    for (int i = 1; i <= Pattern(1).NPTS; ++i) {
      float d[5], v = 0.0f;
      QZTV_CW_Profiles::Profile_Value_Asym(float(eta), float(H), 0.02f, 0.03f, rd::TXV(i, 1), float(tth), d[0], d[1], d[2],
                                           d[3], d[4], v, true, false);
      const double want = 1.7 * 8.0 * 60.0 * rd::CORR(1, 1) * v;
      EXPECT_NEAR(p.y[std::size_t(i - 1)], want, 2e-4 * ymax) << "point " << i;
    }
  }
}

TEST(ProfilePasses, FastAndPseudoVoigtPassesAgreeOnATchPhase) {
  New_Pattern(7, 18.0f, 44.0f, 0.01f);
  Widths(7);
  Slot(41) = 0.02f;
  Slot(42) = 0.03f;
  Slot(14) = 0.01f;
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  const Pass pv = Run_Pass_Of(Which::PV, 0), fast = Run_Pass_Of(Which::Fast, 0);
  float ymax = 0.0f;
  for (std::size_t i = 0; i < pv.y.size(); ++i) {
    ymax = std::max(ymax, pv.y[i]);
    EXPECT_NEAR(fast.y[i], pv.y[i], 1e-5f * ymax + 1e-4f * pv.y[i]) << "point " << i + 1;
  }
  EXPECT_GT(ymax, 100.0f);
}

struct Param {
  std::string name;
  std::function<float&()> value;
  std::function<int&()> code;
  float step;
};
Param Phase_Param(const std::string& name, int slot, float step = 1.0e-3f) {
  return {name, [slot]() -> float& { return Slot(slot); }, [slot]() -> int& { return Code(slot); }, step};
}
Param Global_Param(const std::string& name, int slot, float step = 1.0e-3f) {
  return {name, [slot]() -> float& { return Glb(slot); }, [slot]() -> int& { return Glb_Code(slot); }, step};
}

// Every kind of parameter of a pass against central differences of YC over h and h/2 (points
// where the two disagree sit on a kink of the shape and must stay few).
void Check_Derivatives(Which which, int code) {
  New_Pattern(code, 18.0f, 44.0f, 0.02f);
  Widths(code);
  Slot(41) = 0.02f;
  Slot(42) = 0.03f;
  Glb(1) = 0.01f;
  Glb(2) = 0.005f;
  Glb(3) = 0.003f;
  std::vector<Param> params = {Phase_Param("Scale", 1),     Phase_Param("Cell_A", 6, 1e-5f), Phase_Param("Cell_F", 11, 1e-5f),
                               Phase_Param("U", 3),         Phase_Param("V", 4),             Phase_Param("W", 5),
                               Phase_Param("GauSiz", 34),   Phase_Param("X", 15, 1e-4f),     Phase_Param("Asym1", 14),
                               Phase_Param("Asym2", 35),    Phase_Param("Asym3", 36),        Phase_Param("Asym4", 37),
                               Phase_Param("S_L", 41, 2e-4f), Phase_Param("D_L", 42, 2e-4f), Global_Param("Zero", 1),
                               Global_Param("SyCos", 2),    Global_Param("SySin", 3),
                               Param{"Lambda", []() -> float& { return Pattern(1).Lambda1; }, []() -> int& { return Glb_Code(9); }, 1e-4f}};
  // A structure instead of stored intensities: two Na+ ions in P 1, the second one's x refined.
  sf_test::Set_Species(1, sf_test::Na_Plus);
  sf_test::Set_Phase(1, "P 1", {4.0f, 4.0f, 4.0f});
  Phase(1).Jbt = 0;
  Phase(1).Nat = 2;
  sf_test::Atom_Spec atom;
  sf_test::Set_Atom(1, atom);
  atom.x = {0.1f, 0.2f, 0.3f};
  sf_test::Set_Atom(2, atom);
  Engine_State::Atom(2).Slots.Mult[0] = 1.0f;  // x moves one for one with its parameter
  params.push_back(Param{"x of atom 2", []() -> float& { return Engine_State::Atom(2).Slots.Value[0]; },
                         []() -> int& { return Engine_State::Atom(2).Slots.Lcode[0]; }, 1e-4f});
  if (code == 7) params.push_back(Phase_Param("Y", 16));
  if (code != 7) params.push_back(Phase_Param("eta0", 17));
  const int npar = int(params.size());
  for (int q = 1; q <= npar; ++q) params[std::size_t(q - 1)].code() = q;
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  const Pass base = Run_Pass_Of(which, npar);
  float ymax = 0.0f;
  for (float v : base.y) ymax = std::max(ymax, std::abs(v));
  ASSERT_GT(ymax, 100.0f);
  for (int q = 1; q <= npar; ++q) {
    const Param& p = params[std::size_t(q - 1)];
    SCOPED_TRACE(Pass_Name(which) + " pass, code " + std::to_string(code) + ", parameter " + p.name);
    float& v = p.value();
    const float v0 = v;
    const auto y_at = [&](float value) {
      v = value;
      return Run_Pass_Of(which, 0).y;
    };
    const auto up = y_at(v0 + p.step), down = y_at(v0 - p.step);
    const auto up2 = y_at(v0 + 0.5f * p.step), down2 = y_at(v0 - 0.5f * p.step);
    v = v0;
    const float noise = 2.0e-6f * ymax / p.step;
    float err = 0.0f, big = 0.0f;
    for (std::size_t i = 0; i < base.y.size(); ++i) big = std::max(big, std::abs(base.deriv[i][std::size_t(q)]));
    int kinks = 0;
    for (std::size_t i = 0; i < base.y.size(); ++i) {
      const float num = (up[i] - down[i]) / (2.0f * p.step), num2 = (up2[i] - down2[i]) / p.step;
      if (std::abs(num - num2) > 0.005f * big + 2.0f * noise) {
        ++kinks;
        continue;
      }
      err = std::max(err, std::abs(num - base.deriv[i][std::size_t(q)]));
      big = std::max(big, std::abs(num));
    }
    if (code == 5 && (p.name == "S_L" || p.name == "D_L")) {
      EXPECT_EQ(big, 0.0f);  // the plain pseudo-Voigt has no axial divergence
      continue;
    }
    EXPECT_GT(big, 0.0f);
    EXPECT_LE(kinks, int(base.y.size()) / 12);
    EXPECT_LE(err, 0.03f * big + noise) << "largest derivative " << big;
  }
}

TEST(ProfilePasses, DerivativesOfThePseudoVoigtPass) { Check_Derivatives(Which::PV, 7); }

// The general pass on the two axial-divergence shapes, S_L and D_L among the parameters.
TEST(ProfilePasses, DerivativesOfTheGeneralPassOnAxialShapes) {
  Check_Derivatives(Which::General, 7);
  Check_Derivatives(Which::General, 12);
}

// The derivatives by S_L and D_L of each optimised pass against those of the general pass on
// the same peaks, source wider than detector and the other way round: the central differences
// above hold them to a few per cent only (the quadrature's nodes move with S_L and D_L), this
// to a few parts in 10^4 of the largest, the rounding by which the passes' routes to the same
// widths and positions differ.  A wrong factor of either kind in one pass shows here.
TEST(ProfilePasses, AxialDivergenceDerivativesAgreeAcrossPasses) {
  struct Case {
    int code;
    Which which;
    float s_l, d_l;
  } cases[] = {{7, Which::PV, 0.02f, 0.03f},   {7, Which::PV, 0.03f, 0.015f},  {7, Which::Fast, 0.02f, 0.03f},
               {7, Which::Fast, 0.03f, 0.015f}, {12, Which::Fast, 0.02f, 0.03f}, {12, Which::Fast, 0.03f, 0.015f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Pass_Name(c.which) + " pass, code " + std::to_string(c.code) + ", S_L " + std::to_string(c.s_l) +
                 ", D_L " + std::to_string(c.d_l));
    New_Pattern(c.code, 18.0f, 44.0f, 0.02f);
    Widths(c.code);
    Glb(1) = 0.01f;
    Slot(41) = c.s_l;
    Slot(42) = c.d_l;
    Code(41) = 1;
    Code(42) = 2;
    PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    const Pass general = Run_Pass_Of(Which::General, 2), pass = Run_Pass_Of(c.which, 2);
    ASSERT_EQ(general.y.size(), pass.y.size());
    for (std::size_t q = 1; q <= 2; ++q) {
      float largest = 0.0f;
      for (const auto& d : general.deriv) largest = std::max(largest, std::abs(d[q]));
      ASSERT_GT(largest, 1000.0f);
      for (std::size_t i = 0; i < general.y.size(); ++i)
        ASSERT_NEAR(pass.deriv[i][q], general.deriv[i][q], 5.0e-4f * largest)
            << (q == 1 ? "S_L" : "D_L") << " at point " << i + 1;
    }
  }
}

class FastPassDerivatives : public testing::TestWithParam<int> {};
TEST_P(FastPassDerivatives, MatchCentralDifferences) { Check_Derivatives(Which::Fast, GetParam()); }
INSTANTIATE_TEST_SUITE_P(ProfileCodes, FastPassDerivatives, testing::Values(5, 7, 12));

// The fast pass forms profiles 5, 7 and 12 only: a point reaching a peak of another profile
// (Pearson VII here) stops the run with the message, and where the stop returns (as a desktop's
// form does) the point is left as it stands: no count, nothing in the normal equations.  A point
// whose reflection lies beyond its window never meets the shape and is worked out.
TEST(ProfilePasses, FastPassStopsAtAProfileItDoesNotForm) {
  static std::vector<std::pair<std::string, int>> stops;
  stops.clear();
  Run_IO::Stop_Form = [](std::string_view text, int flag) { stops.emplace_back(std::string(text), flag); };
  New_Pattern(6, 18.0f, 44.0f, 0.02f, 4.0f, 4.0f, {{1, 0, 0, 10.0f, 100.0f}});
  Widths(6);
  Code(1) = 1;  // the scale refined
  Engine_State::Job.N_Refined_Par = 1;
  int hg = 0, hl = 0;
  PP::Calc_Reflection_Terms_Fast(1, 1, hg, hl);
  const float peak = rd::REFS(1, 2, 1), H = rd::REFS(1, 1, 1);
  ASSERT_GT(H, 0.0f);
  // The points' ranges from twice the width, so that points beyond the window reach it.
  rd::REFS(1, 1, 1) = 2.0f * H;
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  PP::Calc_Reflection_Terms_Fast(1, 1, hg, hl);
  ASSERT_EQ(rd::REFS(1, 1, 1), H);
  struct Case {
    const char* name;
    float offset;  // from the peak, in widths
    bool stops;
  } cases[] = {{"at the peak", 0.0f, true}, {"inside the window", 3.5f, true}, {"beyond the window", 4.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stops.clear();
    // The point nearest the offset whose range holds the reflection.
    int i = int(std::lround((peak + c.offset * H - 18.0f) / 0.02f)) + 1;
    const auto range = PP::Unpack_KR(rd::KR(i, 1));
    ASSERT_EQ(range.first, 1);
    PP::Current_First_Reflection = range.first;
    PP::Current_Last_Reflection = range.last;
    rd::YC(i, 1) = -7.0f;
    rd::VX(1) = 0.0f;
    rd::RJAC(1, 1) = 0.0f;
    PP::Calc_Yi_Point_Fast(i, 1, rd::TXV(i, 1));
    if (c.stops) {
      ASSERT_EQ(stops.size(), 1u);
      EXPECT_EQ(stops[0].first, " Illegal profile function request");
      EXPECT_EQ(stops[0].second, 1);
      EXPECT_EQ(rd::YC(i, 1), -7.0f);
      EXPECT_EQ(rd::RJAC(1, 1), 0.0f);
    } else {
      EXPECT_TRUE(stops.empty());
      EXPECT_EQ(rd::YC(i, 1), 0.0f);
    }
  }
  Run_IO::Stop_Form = nullptr;
}

// A negative squared Gaussian width is repaired to the step of the pattern (a negative
// Lorentzian one to 1e-10), flagged and listed, in one wording in both passes.
TEST(ProfilePasses, WidthRepairsAreListedAndFlagged) {
  const std::string file = test_scratch::Path("listing.out");
  ASSERT_EQ(platform::Open_Unit(7, file, {platform::File_Status::Replace}), 0);
  for (Which which : {Which::PV, Which::Fast}) {
    New_Pattern(7, 18.0f, 44.0f, 0.02f);
    Slot(5) = -0.05f;  // W
    Slot(15) = -0.5f;  // X
    int hg = 0, hl = 0;
    if (which == Which::PV)
      PP::Calc_Reflection_Terms_PV(1, 1, hg, hl);
    else
      PP::Calc_Reflection_Terms_Fast(1, 1, hg, hl);
    EXPECT_EQ(hg, -1);
    EXPECT_EQ(hl, -1);
    EXPECT_FLOAT_EQ(rd::HALFG(1, 1), 0.02f);
    EXPECT_FLOAT_EQ(rd::HALFL(1, 1), 1.0e-10f);
  }
  platform::Close_Unit(7);
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Outside a pass each repair is listed at once, as one reflection of its phase, the same in
  // both passes: X tan(theta) = -0.5 tan(11.103 deg) = -0.0981, and W = -0.05 itself, the
  // Gaussian width repaired after the Lorentzian one it is resolved with (HL 1e-10: the whole
  // peak one step, 0.02, wide).
  ASSERT_EQ(lines.size(), 4u);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(lines[std::size_t(2 * pass)], " => Lorentzian FWHM < 0 for phase no.    1 at 1 reflection, lowest -9.8122E-02"
                                            " at 2theta:   22.206 -> Fixing to HL=1.0e-10");
    EXPECT_EQ(lines[std::size_t(2 * pass + 1)], " => Square of FWHM(G) < 0 for phase no.    1 at 1 reflection, lowest -5.0000E-02"
                                                " at 2theta:   22.206 -> Fixing to HG=0.02");
  }
}

// A reflection whose D_L vanishes is evaluated in the sum-and-difference form; the next
// reflection, of another phase, is evaluated with its own values again.
TEST(ProfilePasses, VanishingDLStaysWithItsReflection) {
  auto pattern = [](bool second_phase) {
    New_Pattern(7, 18.0f, 44.0f, 0.02f, 4.0f, 100.0f, {{1, 1, 0, 8.0f, 60.0f}});
    Widths(7);
    Slot(41) = 0.03f;
    Slot(42) = 0.04f;
    if (second_phase) {
      // Phase 2, cubic a = 4.01: its 110 peak just below phase 1's, with D_L = 0.
      Phase(2).Jbt = 2;
      auto& pp = Phase_Pattern(2, 1);
      pp = Phase_Pattern(1, 1);
      pp.Slots.Value[41] = 0.0f;
      for (int c = 0; c < 3; ++c) pp.Slots.Value[std::size_t(5 + c)] = 1.0f / (4.01f * 4.01f);
      Engine_State::Job.Nph = 2;
      rd::IREFS(2, 1) = Reflection_Input::Pack_Irefs(1, 1, 0, 1, 2);
      rd::REFS(2, 3, 1) = 8.0f;
      rd::FF(2, 1) = 60.0f;
      rd::REFS(2, 1, 1) = 0.3f;
      rd::REFS(2, 2, 1) = rd::REFS(1, 2, 1) - 0.05f;
    }
    PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    return Run_Pass_Of(Which::PV, 0).y;
  };
  const auto one = pattern(false);
  const auto both = pattern(true);
  // Phase 2 alone: the difference; phase 1 is the same with or without it.
  New_Pattern(7, 18.0f, 44.0f, 0.02f, 4.01f, 100.0f, {{1, 1, 0, 8.0f, 60.0f}});
  Widths(7);
  Slot(41) = 0.03f;
  Slot(42) = 0.0f;
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  const auto two = Run_Pass_Of(Which::PV, 0).y;
  float ymax = 0.0f;
  for (std::size_t i = 0; i < one.size(); ++i) {
    ymax = std::max(ymax, one[i]);
    EXPECT_NEAR(both[i], one[i] + two[i], 1e-5f * ymax + 1e-5f * both[i]) << "point " << i + 1;
  }
  EXPECT_GT(ymax, 100.0f);
}

// Background points every degree, pattern points every five: each point's derivatives go
// to the two heights around it (the last point's to those of the point before it).
TEST(ProfilePasses, PointBackgroundCursorKeepsUpWithSparsePoints) {
  New_Pattern(7, 18.0f, 44.0f, 5.0f);
  auto& pt = Pattern(1);
  pt.Nba = 27;
  pt.Nba_Sign = 1;
  pt.Bkg_Points_Refined = true;
  for (int j = 1; j <= 27; ++j) {
    pt.Background_Positions[std::size_t(j - 1)] = 17.0f + float(j);  // 18, 19, ..., 44
    Glb_Code(13 + j) = j;
  }
  PP::Order_Contributing_Reflections(1, pt.NPTS);
  const Pass p = Run_Pass_Of(Which::PV, 27);
  for (int i = 1; i <= pt.NPTS; ++i) {
    const float x = rd::TXV(std::min(i, pt.NPTS - 1), 1);
    const int below = std::min(int(x) - 17, 26);  // height whose position is the last at or below x
    const float f = x - float(below + 17);
    for (int j = 1; j <= 27; ++j) {
      const float want = j == below ? 1.0f - f : (j == below + 1 ? f : 0.0f);
      EXPECT_NEAR(p.deriv[std::size_t(i - 1)][std::size_t(j)], want, 1e-6f) << "point " << i << " height " << j;
    }
  }
}

}  // namespace

}  // namespace profile_pass_test

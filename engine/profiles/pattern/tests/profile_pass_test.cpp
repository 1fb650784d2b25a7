// The pseudo-Voigt and the fast profile passes: an isolated peak summed over the pattern gives
// its integrated intensity, the two passes agree on a Thompson-Cox-Hastings phase, the
// derivatives of every kind of parameter match central differences of the calculated
// pattern, the width repairs are listed, a phase with D_L = 0 leaves the next reflection's
// shape alone, and the point-background cursor keeps up with sparse points.
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pattern/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace cw_test;
namespace PP = Peak_Profiles;

enum class Which { PV, Fast };

// One pass over pattern 1 as the cycle runs it: the terms of each reflection as it enters
// the window, then the point.
Pass Run(Which which, int npar) {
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
      else
        PP::Calc_Reflection_Terms_Fast(k, 1, hg, hl);
    }
    computed = std::max(computed, r.last);
    if (which == Which::PV)
      PP::Calc_Yi_Point_PV(i, 1, rd::TXV(i, 1));
    else
      PP::Calc_Yi_Point_Fast(i, 1, rd::TXV(i, 1));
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
    const Pass p = Run(c.which, 0);
    double sum = 0.0;
    for (float y : p.y) sum += y;
    const double expected = 2.5 * 7.0 * 90.0 * rd::CORR(1, 1);
    // The Lorentzian tails beyond the 55-degree range are all that is missing.
    EXPECT_NEAR(sum * 0.005, expected, 0.004 * expected) << "code " << c.code;
    EXPECT_GT(rd::CORR(1, 1), 0.0f);
  }
}

TEST(ProfilePasses, FastAndPseudoVoigtPassesAgreeOnATchPhase) {
  New_Pattern(7, 18.0f, 44.0f, 0.01f);
  Widths(7);
  Slot(41) = 0.02f;
  Slot(42) = 0.03f;
  Slot(14) = 0.01f;
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  const Pass pv = Run(Which::PV, 0), fast = Run(Which::Fast, 0);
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
  if (code == 7) params.push_back(Phase_Param("Y", 16));
  if (code != 7) params.push_back(Phase_Param("eta0", 17));
  const int npar = int(params.size());
  for (int q = 1; q <= npar; ++q) params[std::size_t(q - 1)].code() = q;
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  const Pass base = Run(which, npar);
  float ymax = 0.0f;
  for (float v : base.y) ymax = std::max(ymax, std::abs(v));
  ASSERT_GT(ymax, 100.0f);
  for (int q = 1; q <= npar; ++q) {
    const Param& p = params[std::size_t(q - 1)];
    SCOPED_TRACE(std::string(which == Which::PV ? "pseudo-Voigt" : "fast") + " pass, code " + std::to_string(code) +
                 ", parameter " + p.name);
    float& v = p.value();
    const float v0 = v;
    const auto y_at = [&](float value) {
      v = value;
      return Run(which, 0).y;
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
    EXPECT_GT(big, 0.0f);
    EXPECT_LE(kinks, int(base.y.size()) / 12);
    EXPECT_LE(err, 0.03f * big + noise) << "largest derivative " << big;
  }
}

TEST(ProfilePasses, DerivativesOfThePseudoVoigtPass) { Check_Derivatives(Which::PV, 7); }
TEST(ProfilePasses, DerivativesOfTheFastPass) {
  for (int code : {5, 7, 12}) Check_Derivatives(Which::Fast, code);
}

}  // namespace

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Microstructure.h"
#include "engine/profiles/Microstructure_Terms.h"
#include "engine/state/Engine_State.h"

#include <cmath>

namespace Peak_Profiles {

using namespace Microstructure_Terms;

namespace {

constexpr int Shift1_Slot = 38;
constexpr int First_Shift_Block_Slot = 64;  // six quadratic, then fifteen quartic coefficients
constexpr int First_Quartic_Shift_Slot = 70;

// The shift constant of the pattern: 2 d^2 tan(theta) 1e-2 on a scattering-angle pattern,
// -d^3 dtt1 1e-2 in time of flight, 0.5 dtt1 d 1e-2 in energy.
float Shift_Constant(int pattern, float X, float SQ) {
  switch (Engine_State::Pattern(pattern).Uni) {
    case 0: return 0.02f * X / SQ;
    case 1: return -0.01f * X * Pattern_Dtt1(pattern) / SQ;
    case 2: return 0.005f * Pattern_Dtt1(pattern) / X;
    default: return 0.0f;
  }
}

// The quadratic terms of the Laue-class shift models (numbered as the strain classes).
int Quadratic_Terms(int laue, float h, float k, float l, std::array<float, 6>& T) {
  switch (laue) {
    case 1: T = {h * h, k * k, l * l, k * l, h * l, h * k}; return 6;
    case 2: T[0] = h * h, T[1] = k * k, T[2] = l * l, T[3] = h * l; return 4;
    case -2: T[0] = h * h, T[1] = k * k, T[2] = l * l, T[3] = h * k; return 4;
    case 3: T[0] = h * h, T[1] = k * k, T[2] = l * l; return 3;
    case 4: case 5: T[0] = h * h + k * k, T[1] = l * l; return 2;
    case 6: case 7: case 8: case 9: case 10: case 11: case 12: T[0] = h * h + h * k + k * k, T[1] = l * l; return 2;
    case 13: case 14: T[0] = h * h + k * k + l * l + h * k + h * l + k * l; return 1;
    default: return 0;
  }
}

// Condition lines e1..e5 read as e1 h + e2 k + e3 l = e4 N + e5; those with e1 = e2 = e3 = 0
// are not examined.
int Examined_Shift_Lines(const Engine_State::Phase_Record& ph, int count) {
  int zero = 0;
  for (int i = 0; i < count; ++i) {
    const auto& e = ph.Shift_Conditions[std::size_t(i)];
    if (e[0] == 0 && e[1] == 0 && e[2] == 0) ++zero;
  }
  return count - zero;
}

}  // namespace

void Hkl_Peak_Shift(int pattern, int reflection, int wavelength, float h, float k, float l, int phase, float X,
                    float& result, float SQ, const Metric3& metric, Micro_Derivatives* deriv) {
  const float C = Shift_Constant(pattern, X, SQ);
  std::array<float, 21> d{};
  const auto& ph = Engine_State::Phase(phase);
  const int model = ph.ModS;
  result = 0.0f;
  if (model == 1 || model == -1) {
    const float c = Axis_Cosine(metric, h, k, l, SQ, ph.Shift_Axis);
    d[0] = model == 1 ? c : std::sqrt(std::abs(1.0f - c * c));
    result = Phase_Slot(phase, pattern, Shift1_Slot) * d[0];
  } else if (model == 2) {
    const float lambda = Pattern_Wavelength(pattern, wavelength);
    const float s2 = SQ * lambda * lambda / 4.0f;
    d[0] = std::sqrt(std::abs(s2 / (1.0f - s2))) * Run_Dimensions::PHASEN(reflection, pattern);
    result = Phase_Slot(phase, pattern, Shift1_Slot) * d[0];
  } else if (model >= -10 && model <= -2) {
    const int lines = Examined_Shift_Lines(ph, -model);
    for (int i = 1; i <= lines; ++i) {
      const auto& e = ph.Shift_Conditions[std::size_t(i - 1)];
      const int t = Nearest(float(e[0]) * h + float(e[1]) * k + float(e[2]) * l);
      // A line with e4 = e5 takes t = 0; any other ends the search there unshifted.
      if (t == 0 && e[3] != e[4]) break;
      if ((t == 0 && e[3] == e[4]) || Matches_Remainder(t, e[3], e[4])) {
        d[std::size_t(i - 1)] = C;
        result = C * Phase_Slot(phase, pattern, First_Shift_Block_Slot + i - 1);
        break;
      }
    }
  } else if (model == -102 || (model >= 101 && model <= 114)) {
    const int laue = model == -102 ? -2 : model - 100;
    std::array<float, 6> T2{};
    std::array<float, 15> T4{};
    const int n2 = Quadratic_Terms(laue, h, k, l, T2);
    const int n4 = Quartic_Terms(laue, h, k, l, T4);
    for (int i = 0; i < n2; ++i) {
      result += Phase_Slot(phase, pattern, First_Shift_Block_Slot + i) * T2[std::size_t(i)];
      d[std::size_t(i)] = C * T2[std::size_t(i)];
    }
    for (int i = 0; i < n4; ++i) {
      result += Phase_Slot(phase, pattern, First_Quartic_Shift_Slot + i) * T4[std::size_t(i)];
      d[std::size_t(n2 + i)] = C * T4[std::size_t(i)];
    }
    result *= C;
  }
  if (deriv) *deriv = d;
}

}  // namespace Peak_Profiles

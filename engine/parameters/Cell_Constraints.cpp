#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>

namespace Refinement_Codes {

using namespace Engine_State;

std::array<float, 6> Working_Cell{};
QZTV_Cell_Metrics::Cell_Type Current_Cell;
std::array<std::array<float, 3>, 3> Reciprocal_Form{};

namespace {

// A codeword with a multiplier and no number takes the next number with multiplier 1.
void Number_Free_Codeword(float& c, int& counter) {
  int n = 0;
  float m = 0.0f;
  if (Split_Codeword(c, n, m) && n == 0 && std::fabs(c) >= 0.01f) {
    ++counter;
    c = 10.0f * float(counter) + 1.0f;
  }
}

// The unique axis of a monoclinic group: the first letter of the setting text, or its
// second after a leading "-".
char Unique_Axis(const QZTV_Symmetry::SpaceGroup_Type& group) {
  const std::string& s = group.Setting_Choice;
  if (s.empty()) return ' ';
  if (s[0] == '-') return s.size() > 1 ? s[1] : ' ';
  return s[0];
}

// Which reciprocal-metric terms of each phase and pattern the last decode tied to A.
std::array<std::array<std::array<bool, 6>, Engine_Limits::Max_Patterns>, Engine_Limits::NPHT> Tied_Terms{};

}  // namespace

bool Metric_Term_Tied(int n, int p, int c) {
  if (n < 1 || n > Engine_Limits::NPHT || p < 1 || p > Engine_Limits::Max_Patterns || c < 0 || c > 5) return false;
  return Tied_Terms[std::size_t(n - 1)][std::size_t(p - 1)][std::size_t(c)];
}

float Metric_Term_Weight(int n, int p, int c) {
  if (!Metric_Term_Tied(n, p, c)) return 1.0f;
  const auto& m = Phase_Pattern(n, p).Slots.Mult;
  return m[5] != 0.0f ? m[std::size_t(5 + c)] / m[5] : 1.0f;
}

void Tie_Metric_Terms() {
  Untie_Metric_Terms();
  for (int n = 1; n <= std::min(Job.Nph, Engine_Limits::NPHT); ++n) {
    const int laue = Phase(n).Phase_Laue_Class;
    for (int p = 1; p <= std::min(Run_Dimensions::NPATT, Engine_Limits::Max_Patterns); ++p) {
      auto& s = Phase_Pattern(n, p).Slots;
      const int a = s.Lcode[5];
      if (a == 0 || s.Value[5] == 0.0f) continue;
      auto& tied = Tied_Terms[std::size_t(n - 1)][std::size_t(p - 1)];
      auto tie = [&](std::size_t c, float ratio) {
        if (s.Lcode[5 + c] != 0) return;
        s.Lcode[5 + c] = a;
        s.Mult[5 + c] = s.Mult[5] * ratio;
        tied[c] = true;
      };
      // The ratio is exact on hexagonal axes (a* = b*, gamma* = 60): F = A.
      if (laue >= 8 && laue <= 12) tie(5, 1.0f);
      // With alpha held, cos alpha* is constant, so D, E and F stay in the ratio they start in.
      if ((laue == 6 || laue == 7) && s.Lcode[8] == 0 && s.Value[8] != 0.0f)
        for (std::size_t c = 3; c < 6; ++c) tie(c, s.Value[5 + c] / s.Value[5]);
    }
  }
}

void Untie_Metric_Terms() {
  for (int n = 1; n <= Engine_Limits::NPHT; ++n)
    for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) {
      auto& tied = Tied_Terms[std::size_t(n - 1)][std::size_t(p - 1)];
      for (std::size_t c = 0; c < 6; ++c) {
        if (!tied[c]) continue;
        auto& s = Phase_Pattern(n, p).Slots;
        s.Lcode[5 + c] = 0;
        s.Mult[5 + c] = 0.0f;
        tied[c] = false;
      }
    }
}

void CELL_const(int n, int p, int* counter) {
  auto& slots = Phase_Pattern(n, p).Slots.Mult;
  float* code = &slots[5];  // a, b, c, alpha, beta, gamma
  auto& w = Working_Cell;
  if (counter) Number_Free_Codeword(code[0], *counter);
  const float a_code = code[0];
  auto right_angles = [&](std::initializer_list<int> which) {
    for (int i : which) {
      w[std::size_t(i)] = 90.0f;
      code[i] = 0.0f;
    }
  };
  switch (Phase(n).Phase_Laue_Class) {
    case 13:
    case 14:
      w[1] = w[0];
      w[2] = w[0];
      code[1] = code[2] = a_code;
      right_angles({3, 4, 5});
      break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
      w[1] = w[0];
      code[1] = a_code;
      right_angles({3, 4});
      w[5] = 120.0f;
      code[5] = 0.0f;
      break;
    case 6:
    case 7:
      w[1] = w[2] = w[0];
      w[4] = w[5] = w[3];
      if (counter) Number_Free_Codeword(code[3], *counter);
      code[1] = code[2] = a_code;
      code[4] = code[5] = code[3];
      break;
    case 4:
    case 5:
      w[1] = w[0];
      code[1] = a_code;
      right_angles({3, 4, 5});
      break;
    case 3:
      right_angles({3, 4, 5});
      break;
    case 2: {
      const char axis = Unique_Axis(Phase(n).Phase_Space_Group);
      if (axis == 'b')
        right_angles({3, 5});
      else if (axis == 'c')
        right_angles({3, 4});
      else if (axis == 'a')
        right_angles({4, 5});
      break;
    }
    default:
      break;
  }
  if (counter) return;

  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({w[0], w[1], w[2]}, {w[3], w[4], w[5]}, cell, "A");
  if (QZTV_Cell_Metrics::Cell_Error_Flag) {
    // A cell without an inverse metric would give every later reflection a wrong d-spacing.
    auto& report = QZTV_Strings::FindFMT_Report;
    QZTV_Strings::FindFMT_Status = 100;
    report.count = 2;
    report.lines[0] = std::string(QZTV_Strings::Trim(QZTV_Cell_Metrics::Cell_Error_Message));
    report.lines[1] = platform::Format("(a,i2,a,i2)", "    Cell of phase ", n, " in pattern ", p);
    return;
  }
  Current_Cell = cell;
  const auto& g = Current_Cell.GR;
  Reciprocal_Form[0][0] = g[0][0];
  Reciprocal_Form[1][1] = g[1][1];
  Reciprocal_Form[2][2] = g[2][2];
  Reciprocal_Form[0][1] = 2.0f * g[0][1];
  Reciprocal_Form[0][2] = 2.0f * g[0][2];
  Reciprocal_Form[1][2] = 2.0f * g[1][2];
  auto& phase = Engine_State::Phase(n);
  if (!phase.Phase_Cell_Stored) {
    phase.Phase_Cell_Record = Current_Cell;
    phase.Phase_Cell_Stored = true;
  }
}

}  // namespace Refinement_Codes

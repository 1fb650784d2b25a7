// The widths that must stay at or above 0, and the preferred-orientation fraction that must stay
// within 0..1, kept there by the shifts of a cycle.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/state/Engine_State.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace Least_Squares {

using namespace Engine_State;

namespace {

// The widths Keep_Widths_In_Range stopped at 0 in this cycle: pattern, phase, slot.
std::vector<std::array<int, 3>> Widths_Stopped_At_Zero;

}  // namespace

bool Width_At_Or_Above_Zero(int pattern, int phase, int m) {
  const auto& pt = Pattern(pattern);
  const int npr = Phase_Pattern(phase, pattern).Npr;
  if (pt.Uni == 1) return pt.Res == 0 && (m == 4 || m == 47);
  return pt.Uni == 0 && (npr == 7 || npr == 12) && (m == 41 || m == 42);
}

bool Fraction_In_Unit_Range(int pattern, int phase, int m) {
  return m == 13 && std::abs(Phase_Pattern(phase, pattern).Irf) != 4;
}

bool Width_Stopped_At_Zero(int pattern, int phase, int m) {
  const std::array<int, 3> key{pattern, phase, m};
  return std::find(Widths_Stopped_At_Zero.begin(), Widths_Stopped_At_Zero.end(), key) != Widths_Stopped_At_Zero.end();
}

void Keep_Widths_In_Range(int n) {
  using namespace Run_Dimensions;
  Widths_Stopped_At_Zero.clear();
  if (n <= 0 || !VX.allocated() || !RJAC.allocated()) return;
  std::vector<double> C;  // the inverse matrix, conditioned on each width held so far
  auto c = [&](int i, int j) -> double& { return C[std::size_t(i - 1) * std::size_t(n) + std::size_t(j - 1)]; };
  const float relax = Refinement_Controls.R_pr;
  for (int pattern = 1; pattern <= NPATT; ++pattern) {
    if (Pattern(pattern).Pattern_Flag == 0) continue;
    for (int phase = 1; phase <= Job.Nph; ++phase) {
      if (Phase(phase).Phase_Excluded || Phase_Pattern(phase, pattern).Phase_Contrib == 0) continue;
      auto& g = Phase_Pattern(phase, pattern).Slots;
      for (int m : {4, 47, 41, 42, 13}) {
        const std::size_t i = std::size_t(m - 1);
        const int j = g.Lcode[i];
        // A parameter kept within its box by the limits is not repaired.
        const bool fraction = Fraction_In_Unit_Range(pattern, phase, m);
        if (j <= 0 || j > n || Job.Nre != 0 || !(fraction || Width_At_Or_Above_Zero(pattern, phase, m))) continue;
        const float mult = g.Mult[i];
        if (mult == 0.0f) continue;
        const float shifted = g.Value[i] + relax * mult * VX(j);
        float bound = 0.0f;
        if (fraction && shifted > 1.0f) bound = 1.0f;
        else if (shifted >= 0.0f) continue;
        if (C.empty()) {
          C.resize(std::size_t(n) * std::size_t(n));
          for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) c(a, b) = RJAC(a, b);
        }
        Widths_Stopped_At_Zero.push_back({pattern, phase, m});
        const double cjj = c(j, j);
        // The shift of j that ends at its bound before the relaxation, which then keeps it inside.
        const float to_zero = (bound - g.Value[i]) / mult;
        const double change = double(to_zero) - double(VX(j));
        if (cjj > 0.0)
          for (int a = 1; a <= n; ++a)
            if (a != j) VX(a) = float(double(VX(a)) + c(a, j) / cjj * change);
        VX(j) = to_zero;
        if (!(cjj > 0.0)) continue;
        std::vector<double> column(static_cast<std::size_t>(n));
        for (int a = 1; a <= n; ++a) column[std::size_t(a - 1)] = c(a, j);
        for (int a = 1; a <= n; ++a)
          for (int b = 1; b <= n; ++b) c(a, b) -= column[std::size_t(a - 1)] * column[std::size_t(b - 1)] / cjj;
      }
    }
  }
}

}  // namespace Least_Squares

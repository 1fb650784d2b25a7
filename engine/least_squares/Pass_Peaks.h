// The peaks a pass leaves in the reflection lists, kept with a point of the cycles.
//
// With Ias 1 the points each reflection reaches are found at the head of every cycle from the
// positions and widths of the pass before.  After a step that raised chi2 is taken back, the
// values are those of the point it came from, but the lists hold the peaks of the step: the next
// windows would be those of the step, and at the same values chi2 moves with the points they
// count (LaB6 with S_L and D_L refined: 3.3169 over 5238 points at a point, 3.3431 over 5197 at
// its own values a cycle later, the residual the same to the digit).  So the point keeps the
// peaks of its own pass, and they go back with its values.
#pragma once

#include <array>
#include <vector>

namespace Least_Squares {

struct Pass_Peaks {
  // Of each row: its position, width, d-spacing, the two exponential terms of a time-of-flight
  // peak (REFS 1, 2, 4, 5, 6) and the right-side width (HALFL): what the windows are found from.
  using Peak = std::array<float, 6>;
  struct Rows {
    std::vector<int> keys;  // each row's reflection (IREFS), in the rows' order then
    std::vector<Peak> peaks;
  };
  std::vector<Rows> patterns;  // entry p: powder pattern p (the others empty)

  // After a pass: the peaks of every powder pattern's rows.
  void Take();
  bool Taken() const { return !patterns.empty(); }
  void Forget() { patterns.clear(); }
  // Put back, each to its reflection (rows of several phases are sorted by position at the head
  // of every cycle, so a row may hold another reflection now); a pattern whose list is no longer
  // the one of that pass is left as it stands.
  void Restore() const;
};

// Whether the windows that the peaks of the lists now give reach other points, in some powder
// pattern, than `counts` (Cycle_Bragg_Points) says.
bool Windows_Reach_Other_Points(const std::vector<int>& counts);

}  // namespace Least_Squares

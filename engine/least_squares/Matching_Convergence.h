// When a profile matching with fixed scale has converged.  Its intensities are settled anew
// from every pass, not refined with the profile parameters, and where peaks overlap the two
// settle together slowly: chi2 falls by a nearly constant fraction of what is left to fall at
// each cycle (on PbSO4 some 1.7 %, with the falls of single cycles scattered by a quarter of
// their size), so a small fall in one cycle says little of how far the minimum still is.  A
// test on the fall of one cycle said "converged" a good 0.1 above the minimum, and the run
// rerun from its own files went on falling.
//
// The run has converged when chi2 stopped moving at the precision it is printed with: over the
// last few cycles (a window of up to ten cycles, half of those run while fewer, and at least three) it fell by
// no more than half a unit of its last printed digit, and so little against the window before
// that the falls still to come, each window's fall shrinking in that ratio, add up to no more
// either (below a chi2 of 1, half a unit of its fourth digit there).  A rise within the half
// unit is a standstill, and so is a fall within a tenth of it; a larger fall that does not
// shrink is not.
// Reflections whose windows hold few observed points (beyond the end of the pattern) move
// with the pattern as far as chi2 tells, and no further: they cannot hold a run back by
// themselves.
#pragma once

#include <vector>

namespace Least_Squares {

// Half a unit of the last of the four significant digits the cycles print chi2 with (G12.4):
// 0.0005 for 6.127, 0.05 for 536.2.
float Half_Printed_Digit(float chi2);
// Chi2 as the cycles print it, to those four digits.
double Printed_Chi2(float chi2);

struct Matching_Convergence {
  // The windows: Window cycles each once 2 Window have run, half of those run before; none
  // shorter than Least_Window, over which the scatter of single cycles' falls evens out (it
  // made a fall of 0.0003 after one of 0.00055 look like the end of a run still falling by
  // 0.0004 a cycle).
  static constexpr int Window = 10, Least_Window = 3;
  // A rise in one cycle this many times every change of the three cycles before it (and beyond
  // the half digit) is a jump of the measure, taken out of the cycles before it.
  static constexpr float Jump_Ratio = 3.0f;
  // Takes the chi2 of the next cycle; true when the run has converged at it.  The first
  // 2 Least_Window have too little to be compared with.  `lone_fall`: the largest fall of chi2
  // that one intensity alone could still give (Reliability_Factors::Matching_Lone_Fall); beyond
  // the half printed digit the run goes on whatever chi2 did.
  bool Take(float chi2, float lone_fall = 0.0f);
  // What the falls of the windows still add up to, from the last call of Take; infinite when
  // they do not shrink (or too few cycles ran).
  float remaining = 0.0f;

 private:
  std::vector<float> history;  // the last 2 Window + 1 values
};

}  // namespace Least_Squares

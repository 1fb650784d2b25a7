// Steps taken back in a profile matching with fixed scale.
//
// The intensities of such a matching are not refined with the profile parameters: every
// listing settles them anew from the pass just made, and the next pass calculates with them.
// A step that raised chi2 is judged, and tried shorter, only if the pass at its fraction is
// alike with the pass at its point: the same intensities and, where the points each peak
// reaches are found from the peaks of the pass before (Ias 1), the same windows (whose points
// are the Bragg points chi2 is divided by).  Settled from the pass of the step that climbed,
// the intensities belonged to peaks the run has left (LaB6 from a tenth of its widths: chi2
// 1E+06 at a ten-thousandth of a step from a point of 271), and its widened windows divided
// the next chi2 by 150 points more than the point's.
#pragma once

#include <cstdint>
#include <vector>

namespace Least_Squares {

// A matching whose rising steps are taken back: every phase a fixed-scale matching (a phase
// refined beside it by its structure has a scale whose floor the step back does not restore),
// refined parameters, no restraints outside chi2 and no stop on the first rise (Dum 2).
bool Matching_Steps_Taken_Back(int npar);

// What a matching pass worked with beside the refined values, pattern by pattern (entry p).
struct Matching_Pass_State {
  struct Rows {
    std::vector<int> keys;                 // each row's reflection (IREFS), in the rows' order
    std::vector<float> intensities;        // FF of the pass, of each row
    std::vector<std::int64_t> windows;     // KR of each point
  };
  std::vector<Rows> patterns;
  std::vector<int> bragg_points;  // of each pattern (Cycle_Bragg_Points), which a step is judged over
  // The windows found from the peaks of that pass for the pass of its step (with Ias 1), entry
  // p: its rows' reflections and the windows.  A step from the point tried again is calculated
  // with these: the point's own, from the peaks before it, cut the tails of the wider peaks a
  // step from narrow ones reaches for (LaB6 from a tenth of its widths crept down by tiny
  // fractions and ended at chi2 119 against 3.4), and those found after the step that climbed
  // are the peaks of values the run has left (a flat bank's point, calculated again with them,
  // came 50 % above its chi2).
  std::vector<Rows> step_windows;

  // After a pass: its intensities and windows.
  void Take();
  bool Taken() const { return !patterns.empty(); }
  // Its intensities put back into FF, each to its reflection (the rows of several phases are
  // sorted by position every cycle with Ias 1, so a row may hold another reflection now).
  void Restore_Intensities() const;
  // The windows of the next pass (after they were found from this one's peaks).
  void Take_Step_Windows();
  // Whether those differ from the pass's own: its chi2 is then not that of its values with the
  // windows its step is tried with.
  bool Step_Windows_Differ() const;
  // Its windows of pattern p put back into KR, in place of ordering them anew (`step`: those of
  // its step); false (nothing put back) where the rows or points stand otherwise than then.
  bool Restore_Windows(int p, bool step) const;
};

}  // namespace Least_Squares

/*
 * Decides whether the rising steps of a run can be taken back, and keeps what a pass worked with
 * so that it can be calculated again. Take copies the reflection codes, windows and intensities
 * out of the run's shared arrays; the two restoring methods write FF and KR back once the codes in
 * IREFS are found to match. Take also empties the step windows, so Take_Step_Windows has to follow
 * it, when KR already holds the windows of the next pass.
 */
#include "engine/least_squares/Matching_Steps.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace Least_Squares {

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;

bool Fixed_Scale_Matching_Phase(int j) { return j >= 1 && j <= Job.Nph && Engine_State::Phase_Kind(Phase(j).Jbt).profile_matching_fixed_scale; }

// The phases of a pattern share one row numbering, so its row count is the sum of their NREF. A
// negative total becomes 0, because the count is turned into a vector size.
int Matching_Rows_Of(int p) {
  int nref = 0;
  for (int j = 1; j <= Job.Nph; ++j) nref += Engine_State::Phase_Pattern(j, p).NREF;
  return std::max(nref, 0);
}

bool Matching_Powder_Pattern(int p) { return Pattern(p).Pattern_Flag != 0 && !Pattern(p).Integrated_Pattern; }

}  // namespace

bool Matching_Steps_Taken_Back(int npar) {
  // Without the test on Nph a job of no phases would skip the loop below and return true.
  if (!Chi2_Judges_Steps(npar) || Job.Cry != 0 || Job.Nph < 1) return false;
  if (Engine_State::Refinement_Controls.Convergence_Test != 0) return false;
  for (int j = 1; j <= Job.Nph; ++j)
    if (!Phase.made(j) || !Fixed_Scale_Matching_Phase(j)) return false;
  return true;
}

namespace {

// The rows' reflections and the windows of every powder pattern as they stand.
std::vector<Matching_Pass_State::Rows> Windows_Now() {
  using namespace Run_Dimensions;
  // Entry 0 stays unused so that pattern p sits at index p: two patterns give three entries.
  // Patterns passed over below keep empty rows.
  std::vector<Matching_Pass_State::Rows> now(std::size_t(std::max(NPATT, 0)) + 1);
  for (int p = 1; p <= NPATT; ++p) {
    if (!Matching_Powder_Pattern(p)) continue;
    Matching_Pass_State::Rows& r = now[std::size_t(p)];
    const int nref = Matching_Rows_Of(p);
    r.keys.resize(std::size_t(nref));
    for (int k = 1; k <= nref; ++k) r.keys[std::size_t(k - 1)] = IREFS(k, p);
    const int npts = std::max(Pattern(p).NPTS, 0);
    r.windows.resize(std::size_t(npts));
    for (int i = 1; i <= npts; ++i) r.windows[std::size_t(i - 1)] = KR(i, p);
  }
  return now;
}

}  // namespace

void Matching_Pass_State::Take_Step_Windows() { step_windows = Windows_Now(); }

bool Matching_Pass_State::Step_Windows_Differ() const {
  // Before the step windows are taken their vector is empty, so the loop does not run and the
  // answer is false.
  for (std::size_t p = 1; p < step_windows.size() && p < patterns.size(); ++p)
    if (step_windows[p].keys != patterns[p].keys || step_windows[p].windows != patterns[p].windows) return true;
  return false;
}

void Matching_Pass_State::Take() {
  using namespace Run_Dimensions;
  bragg_points = Cycle_Bragg_Points();
  // These belonged to the pass before; until they are taken anew, Restore_Windows refuses a step.
  step_windows.clear();
  patterns = Windows_Now();
  for (int p = 1; p <= NPATT; ++p) {
    if (!Matching_Powder_Pattern(p)) continue;
    Rows& r = patterns[std::size_t(p)];
    r.intensities.resize(r.keys.size());
    for (int k = 1; k <= int(r.keys.size()); ++k) r.intensities[std::size_t(k - 1)] = Reliability_Factors::Pass_Intensity(k, p);
  }
}

void Matching_Pass_State::Restore_Intensities() const {
  using namespace Run_Dimensions;
  for (int p = 1; p <= NPATT && std::size_t(p) < patterns.size(); ++p) {
    const Rows& r = patterns[std::size_t(p)];
    const int nref = Matching_Rows_Of(p);
    if (nref != int(r.keys.size())) continue;  // another list of reflections: nothing of it is this pass's
    bool same_order = true;
    for (int k = 1; k <= nref && same_order; ++k) same_order = IREFS(k, p) == r.keys[std::size_t(k - 1)];
    if (same_order) {
      // Rows of other phases keep the FF they have.
      for (int k = 1; k <= nref; ++k)
        if (Fixed_Scale_Matching_Phase(Reflection_Input::Decode_Irefs(IREFS(k, p)).phase)) FF(k, p) = r.intensities[std::size_t(k - 1)];
      continue;
    }
    // Rows moved by a sort: each reflection finds its intensity by its code, equal codes (a
    // doublet's lines, reflections told apart by a propagation vector) in their order.
    std::multimap<int, float> by_key;
    for (std::size_t k = 0; k < r.keys.size(); ++k) by_key.emplace(r.keys[k], r.intensities[k]);
    for (int k = 1; k <= nref; ++k) {
      const auto it = by_key.find(IREFS(k, p));
      if (it == by_key.end()) continue;
      if (Fixed_Scale_Matching_Phase(Reflection_Input::Decode_Irefs(IREFS(k, p)).phase)) FF(k, p) = it->second;
      // Each kept intensity serves one row: with codes 12, 40, 40 kept and 40, 12, 40 now, the
      // second 40 gets the entry the first one left.
      by_key.erase(it);
    }
  }
}

bool Matching_Pass_State::Restore_Windows(int p, bool step) const {
  using namespace Run_Dimensions;
  const std::vector<Rows>& from = step ? step_windows : patterns;
  if (p < 1 || std::size_t(p) >= from.size()) return false;
  const Rows& r = from[std::size_t(p)];
  const int nref = Matching_Rows_Of(p), npts = std::max(Pattern(p).NPTS, 0);
  if (nref != int(r.keys.size()) || npts != int(r.windows.size())) return false;
  // A window names its first and last row: only where every row holds the reflection it held.
  for (int k = 1; k <= nref; ++k)
    if (IREFS(k, p) != r.keys[std::size_t(k - 1)]) return false;
  // Reached only after every check has passed, so a refusal leaves KR untouched.
  for (int i = 1; i <= npts; ++i) KR(i, p) = r.windows[std::size_t(i - 1)];
  return true;
}

}  // namespace Least_Squares

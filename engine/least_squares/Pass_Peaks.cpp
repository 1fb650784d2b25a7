/*
 * Keeps a copy of six calculated values per reflection row of each powder pattern and writes them
 * back later, even when the list has been re-sorted in between. Take must run before Restore; the
 * two agree through the reflection codes in IREFS, not through row numbers.
 * Windows_Reach_Other_Points is separate: it compares fresh point counts with those the caller
 * kept.
 */
#include "engine/least_squares/Pass_Peaks.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/state/Engine_State.h"

#include <algorithm>
#include <map>

namespace Least_Squares {

namespace {

using Engine_State::Job;
using Engine_State::Pattern;

bool Powder_Pattern(int p) { return Pattern(p).Pattern_Flag != 0 && !Pattern(p).Integrated_Pattern; }

// Rows of all phases share one list per pattern, so phases with NREF 120 and 80 give rows 1..200.
int Rows_Of(int p) {
  int nref = 0;
  for (int j = 1; j <= Job.Nph; ++j) nref += Engine_State::Phase_Pattern(j, p).NREF;
  return std::max(nref, 0);
}

// The order of the six values must match Put_Peak; column 3 of REFS is neither kept nor restored.
Pass_Peaks::Peak Peak_Of(int k, int p) {
  using namespace Run_Dimensions;
  return {REFS(k, 1, p), REFS(k, 2, p), REFS(k, 4, p), REFS(k, 5, p), REFS(k, 6, p), HALFL(k, p)};
}

void Put_Peak(int k, int p, const Pass_Peaks::Peak& peak) {
  using namespace Run_Dimensions;
  REFS(k, 1, p) = peak[0];
  REFS(k, 2, p) = peak[1];
  REFS(k, 4, p) = peak[2];
  REFS(k, 5, p) = peak[3];
  REFS(k, 6, p) = peak[4];
  HALFL(k, p) = peak[5];
}

}  // namespace

void Pass_Peaks::Take() {
  using namespace Run_Dimensions;
  // Indexed by pattern number, entry 0 unused; an earlier copy is dropped, and skipped patterns
  // keep empty rows.
  patterns.assign(std::size_t(std::max(NPATT, 0)) + 1, {});
  for (int p = 1; p <= NPATT; ++p) {
    if (!Powder_Pattern(p)) continue;
    Rows& r = patterns[std::size_t(p)];
    const int nref = Rows_Of(p);
    r.keys.resize(std::size_t(nref));
    r.peaks.resize(std::size_t(nref));
    for (int k = 1; k <= nref; ++k) {
      r.keys[std::size_t(k - 1)] = IREFS(k, p);
      r.peaks[std::size_t(k - 1)] = Peak_Of(k, p);
    }
  }
}

void Pass_Peaks::Restore() const {
  using namespace Run_Dimensions;
  for (int p = 1; p <= NPATT && std::size_t(p) < patterns.size(); ++p) {
    if (!Powder_Pattern(p)) continue;
    const Rows& r = patterns[std::size_t(p)];
    const int nref = Rows_Of(p);
    if (nref != int(r.keys.size())) continue;  // another list of reflections since
    bool same_order = true;
    for (int k = 1; k <= nref && same_order; ++k) same_order = IREFS(k, p) == r.keys[std::size_t(k - 1)];
    if (same_order) {
      for (int k = 1; k <= nref; ++k) Put_Peak(k, p, r.peaks[std::size_t(k - 1)]);
      continue;
    }
    // Equal codes (reflections told apart by a propagation vector) keep their order in a sort
    // by position; a code the list no longer holds leaves the whole list as it stands.
    std::multimap<int, std::size_t> by_key;
    for (std::size_t k = 0; k < r.keys.size(); ++k) by_key.emplace(r.keys[k], k);
    // Sources are collected before anything is written, so a missing code cannot leave a pattern
    // half restored. Saved codes 5, 7, 9 against a present 9, 5, 7 give from = 2, 0, 1.
    std::vector<std::size_t> from(static_cast<std::size_t>(nref));
    bool found = true;
    for (int k = 1; k <= nref && found; ++k) {
      const auto it = by_key.find(IREFS(k, p));
      found = it != by_key.end();
      if (!found) break;
      from[std::size_t(k - 1)] = it->second;
      // Each saved row serves one present row only.
      by_key.erase(it);
    }
    if (!found) continue;
    for (int k = 1; k <= nref; ++k) Put_Peak(k, p, r.peaks[from[std::size_t(k - 1)]]);
  }
}

bool Windows_Reach_Other_Points(const std::vector<int>& counts) {
  using namespace Run_Dimensions;
  for (int p = 1; p <= NPATT; ++p) {
    if (!Powder_Pattern(p)) continue;
    // A pattern beyond the end of counts gets -1, which no real count equals, so it reports a
    // change.
    const int counted = std::size_t(p) < counts.size() ? counts[std::size_t(p)] : -1;
    if (Peak_Profiles::Points_Windows_Reach(p, Pattern(p).NPTS) != counted) return true;
  }
  return false;
}

}  // namespace Least_Squares

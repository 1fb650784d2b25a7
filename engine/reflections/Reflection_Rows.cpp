// The packed reflection code and the ordering of a pattern's reflection rows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Current_Lorentz.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"

namespace Reflection_Input {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;

bool Index_Packs(int h) { return h >= Min_Packed_Index && h <= Max_Packed_Index; }

int First_Row(int pattern, int phase) {
  int row = 1;
  for (int q = 1; q < phase; ++q) row += Phase_Pattern(q, pattern).NREF;
  return row;
}

// Both directions of one row's copy, so that every array goes each way: f(array, field).
template <class F>
void For_Row_Fields(int pattern, int n, Row_Values& r, F&& f) {
  f(SPEC_REF(n, pattern), r.spec_ref);
  f(IREFS(n, pattern), r.irefs);
  f(MLT(n, pattern), r.mlt);
  f(ICOD(n, pattern), r.icod);
  f(IHKL(n, pattern), r.ihkl);
  f(extraSXinfo(n, pattern), r.extra);
  f(FF(n, pattern), r.ff);
  f(PHASEN(n, pattern), r.phasen);
  f(HALFL(n, pattern), r.halfl);
  f(HALFG(n, pattern), r.halfg);
  f(GAM(n, pattern), r.gam);
  f(GGI(n, pattern), r.ggi);
  f(CCI(n, pattern), r.cci);
  f(ALFI(n, pattern), r.alfi);
  f(BETI(n, pattern), r.beti);
  f(SL_I(n, pattern), r.sl);
  f(DL_I(n, pattern), r.dl);
  f(ASFA(n, pattern), r.asfa);
  f(BSFA(n, pattern), r.bsfa);
  f(FOBS(n, pattern), r.fobs);
  f(SIGM(n, pattern), r.sigm);
  f(CORR(n, pattern), r.corr);
  for (int c = 1; c <= 6; ++c) f(REFS(n, c, pattern), r.refs[std::size_t(c - 1)]);
  for (int c = 1; c <= 3; ++c) f(Mhv(c, n, pattern), r.mhv[std::size_t(c - 1)]);
}

Row_Values Take_Row(int pattern, int n) {
  Row_Values r;
  For_Row_Fields(pattern, n, r, [](auto& array, auto& field) { field = array; });
  r.lorentz = Row_Lorentz(pattern, n);
  return r;
}

void Put_Row(int pattern, int n, const Row_Values& row) {
  Row_Values r = row;
  For_Row_Fields(pattern, n, r, [](auto& array, auto& field) { array = field; });
  Set_Row_Lorentz(pattern, n, row.lorentz);
}

namespace {

// Row first + k of the array receives the old value of row first + idx[k].
template <class A>
void Permute(A& a, int pattern, int first, const std::vector<int>& idx) {
  using T = std::remove_reference_t<decltype(a(first, pattern))>;
  std::vector<T> scratch(idx.size());
  for (std::size_t k = 0; k < idx.size(); ++k) scratch[k] = a(first + int(k), pattern);
  for (std::size_t k = 0; k < idx.size(); ++k) a(first + int(k), pattern) = scratch[std::size_t(idx[k])];
}

}  // namespace

bool Position_Before(float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

void Sort_Keyed_Runs(std::vector<Keyed_Row>& rows, std::vector<std::size_t> bounds) {
  const auto before = [](const Keyed_Row& a, const Keyed_Row& b) { return Position_Before(a.key, b.key); };
  for (std::size_t r = 0; r + 1 < bounds.size(); ++r) {
    const auto lo = rows.begin() + std::ptrdiff_t(bounds[r]), hi = rows.begin() + std::ptrdiff_t(bounds[r + 1]);
    if (!std::is_sorted(lo, hi, before)) std::stable_sort(lo, hi, before);
  }
  // Neighbouring runs merged until one is left: log(runs) passes over the rows.
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged{0};
    for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
      if (r + 2 < bounds.size())
        std::inplace_merge(rows.begin() + std::ptrdiff_t(bounds[r]), rows.begin() + std::ptrdiff_t(bounds[r + 1]),
                           rows.begin() + std::ptrdiff_t(bounds[r + 2]), before);
      merged.push_back(bounds[std::min(r + 2, bounds.size() - 1)]);
    }
    bounds = std::move(merged);
  }
}

void Sort_Reflections(int pattern, int /*nmax*/, int phase) {
  const auto& pt = Pattern(pattern);
  int first = 1, n = 0;
  bool profile_arrays = true;
  if (phase == All_Phases) {
    for (int q = 1; q <= Engine_State::Job.Nph; ++q) n += Phase_Pattern(q, pattern).NREF;
  } else {
    first = First_Row(pattern, phase);
    n = Phase_Pattern(phase, pattern).NREF;
    profile_arrays = Engine_State::Profile_Kind(Phase_Pattern(phase, pattern).Npr).separate_widths;
  }
  if (n <= 1) return;

  // Each phase's rows are sorted on their own (a phase's list is in order already when the
  // phases are put together) and the sorted lists then merged pairwise, in linear time.  The
  // sort and the merges are stable: equal positions keep their rows' order, earlier phases
  // first.  Whatever the order, one pass of the sort puts each row in place: no pass limit.
  std::vector<Keyed_Row> rows(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) rows[std::size_t(j)] = {REFS(first + j, 2, pattern), j};
  std::vector<std::size_t> bounds{0};
  if (phase == All_Phases) {
    for (int q = 1; q <= Engine_State::Job.Nph; ++q)
      if (Phase_Pattern(q, pattern).NREF > 0) bounds.push_back(bounds.back() + std::size_t(Phase_Pattern(q, pattern).NREF));
  } else {
    bounds.push_back(std::size_t(n));
  }
  Sort_Keyed_Runs(rows, bounds);
  std::vector<int> idx(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) idx[std::size_t(j)] = rows[std::size_t(j)].row;

  Permute(IREFS, pattern, first, idx);
  Permute_Row_Lorentz(pattern, first, idx);
  for (int c = 1; c <= 6; ++c) {
    std::vector<float> scratch(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) scratch[std::size_t(k)] = REFS(first + k, c, pattern);
    for (int k = 0; k < n; ++k) REFS(first + k, c, pattern) = scratch[std::size_t(idx[std::size_t(k)])];
  }
  Permute(MLT, pattern, first, idx);
  Permute(IHKL, pattern, first, idx);
  Permute(ICOD, pattern, first, idx);
  Permute(GAM, pattern, first, idx);
  if (profile_arrays) {
    Permute(HALFL, pattern, first, idx);
    Permute(HALFG, pattern, first, idx);
    Permute(SPEC_REF, pattern, first, idx);
    if (pt.Res != 0) {
      if (pt.Uni != 1) {
        Permute(CCI, pattern, first, idx);
        Permute(GGI, pattern, first, idx);
        Permute(SL_I, pattern, first, idx);
        Permute(DL_I, pattern, first, idx);
      } else if (pt.Res == 5) {
        Permute(CCI, pattern, first, idx);
        Permute(GGI, pattern, first, idx);
        Permute(ALFI, pattern, first, idx);
        Permute(BETI, pattern, first, idx);
      }
    }
  }
  Permute(FF, pattern, first, idx);
  Permute(CORR, pattern, first, idx);
  Permute(ASFA, pattern, first, idx);
  Permute(BSFA, pattern, first, idx);
  // A phase value read from a reflection file belongs to its reflection, not to the row.
  Permute(PHASEN, pattern, first, idx);
}

}  // namespace Reflection_Input

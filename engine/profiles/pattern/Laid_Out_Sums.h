// A point's derivatives summed in the layout of the kinds of its reflections (Kind_Layout):
// the passes that keep their reflections' rows laid out add them here.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "platform/threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Peak_Profiles {

// The derivatives of a point summed in the layout of the kinds of its reflections: the rows
// are added there in whole vector blocks, the rows of a run of reflections of one layout
// together.  The sums are moved to DERIV and back whenever the point meets a reflection of
// another layout (or one without a laid-out row), so that every DERIV(q) receives the same
// terms in the same order as when they are added to it directly.
class Laid_Out_Sums {
 public:
  // A point begins: DERIV(1..npar) holds +0 everywhere.
  void Begin() { deriv_zero_ = true; }
  // Something is about to be added to DERIV directly.
  void Touch() { deriv_zero_ = false; }
  // The row of a reflection in `layout`, its a_k and factors, added in the point's order of
  // reflections; the row is read when the sums are flushed or the layout changes.
  [[gnu::always_inline]] void Add(const Kind_Layout* layout, int npar, const float* row, float a_k,
                                  const Kind_Factors& f, std::uint32_t only = 0) {
    if (layout != active_) For(layout, npar);
    Laid_Out_Term& t = Next_Term();
    t.row = row;
    t.a_k = a_k;
    std::memcpy(t.f.data(), f.data(), sizeof t.f);
    t.only = only;
  }
  // A part row of the reflection just added (its a_k and factors f): factors of its own for the
  // stretches it names in `only` (at least one); the others pass it by and read none of its
  // factors, so they are not set (a point adds a part row for every reflection it reaches).
  [[gnu::always_inline]] void Add_Part(const Kind_Layout* layout, int npar, const float* row, float a_k,
                                       const Kind_Factors& f, const std::pair<std::uint8_t, std::uint8_t>* pair,
                                       int pairs, std::uint32_t only) {
    if (layout != active_) For(layout, npar);
    Laid_Out_Term& t = Next_Term();
    t.row = row;
    t.a_k = a_k;
    for (int i = 0; i < pairs; ++i) t.f[pair[i].first] = f[pair[i].second];
    t.only = only;
  }
  // The sums back in DERIV.
  void Flush(int npar) {
    if (active_ == nullptr) return;
    Add_Held();
    float* d = &Run_Dimensions::DERIV(1);
    for (int q = 0; q < npar; ++q) d[q] = acc_[std::size_t(active_->place[std::size_t(q)])];
    active_ = nullptr;
  }

 private:
  // acc in the layout of the reflection about to be added.
  [[gnu::noinline]] void For(const Kind_Layout* layout, int npar) {
    Flush(npar);
    active_ = layout;
    if (layout != nullptr) {
      if (acc_.size() < std::size_t(layout->length)) acc_.resize(std::size_t(layout->length));
      std::fill_n(acc_.begin(), layout->length, 0.0f);
      // While nothing has been added the +0 of DERIV are the +0 just filled in.
      const float* d = &Run_Dimensions::DERIV(1);
      if (!deriv_zero_)
        for (int q = 0; q < npar; ++q) acc_[std::size_t(layout->place[std::size_t(q)])] = d[q];
      deriv_zero_ = false;
    }
  }
  void Add_Held() {
    if (held_ > 0) Add_Laid_Out_Rows(acc_.data(), terms_.data(), held_, *active_);
    held_ = 0;
  }

  // The next term held (its room counted apart: a term is taken for every reflection a point reaches).
  [[gnu::always_inline]] Laid_Out_Term& Next_Term() {
    if (held_ == room_) [[unlikely]] {
      terms_.resize(2 * held_ + 16);
      room_ = terms_.size();
    }
    return terms_[held_++];
  }

  const Kind_Layout* active_ = nullptr;
  bool deriv_zero_ = false;
  std::vector<float> acc_;
  std::vector<Laid_Out_Term> terms_;  // held_ of them for the active layout
  std::size_t held_ = 0, room_ = 0;   // room_: terms_.size()
};

// Each overlap slot's derivative coefficients in the layout of its parameters' kinds, as a
// pass's reflection terms keep them for the laid-out sums of the points; none where the layout
// is null (the terms ran without room for them).
class Laid_Out_Slot_Rows {
 public:
  // Room for slots 0 .. slots with rows of npar coefficients in any layout (from the thread that
  // orders the pass, before the reflections' terms run); rows of another length are given up.
  void Hold(int slots, int npar) {
    const std::size_t size = std::size_t(slots) + 1;
    if (layouts_.size() < size) layouts_.resize(size);
    const int length = Kind_Layout_Bound(npar);
    if (length > length_ || size_ < layouts_.size() * std::size_t(length_)) {
      length_ = std::max(length, length_);
      size_ = layouts_.size() * std::size_t(length_);
      rows_.Room(size_);
      for (auto& l : layouts_) l.reset();
    }
  }
  void Reset(int q) {
    if (std::size_t(q) < layouts_.size()) layouts_[std::size_t(q)].reset();
  }
  // DERIV(1..npar) laid out by `kinds` as the row of slot q, where there is room for it.
  void Keep(int q, const std::vector<Kind>& kinds, int npar) {
    if (std::size_t(q) >= layouts_.size() || Kind_Layout_Bound(npar) > length_) return;
    auto layout = Shared_Kind_Layout(kinds, npar);
    float* row = rows_.Items() + std::size_t(q) * std::size_t(length_);
    std::fill_n(row, layout->length, 0.0f);
    for (int j = 1; j <= npar; ++j) row[layout->place[std::size_t(j - 1)]] = Run_Dimensions::DERIV(j);
    layouts_[std::size_t(q)] = std::move(layout);
  }
  // The row of slot q, its layout null where it has none.
  [[gnu::always_inline]] const float* Row(int q, const Kind_Layout*& layout) const {
    layout = std::size_t(q) < layouts_.size() ? layouts_[std::size_t(q)].get() : nullptr;
    return layout != nullptr ? rows_.Items() + std::size_t(q) * std::size_t(length_) : nullptr;
  }

 private:
  // Not cleared: a row is read only once Keep has written it, and its pages are then first
  // touched by the threads that keep the rows.
  platform::Unfilled_Buffer<float> rows_;
  std::size_t size_ = 0;
  std::vector<std::shared_ptr<const Kind_Layout>> layouts_;
  int length_ = 0;
};

// The derivatives of reflection a_k (overlap slot q, the factors f of its kinds at the point)
// added at a point: its row through the laid-out sums where `rows` holds it laid out, else
// directly by `kinds`; then the parts of its parameters' other kinds.
[[gnu::always_inline]] inline void Add_Slot_Derivatives(Laid_Out_Sums& sums, const Laid_Out_Slot_Rows& rows, int q, float a_k,
                                 const std::vector<Kind>& kinds, const Kind_Factors& f, int npar) {
  const Kind_Layout* layout = nullptr;
  const float* row = rows.Row(q, layout);
  if (layout != nullptr) {
    sums.Add(layout, npar, row, a_k, f);
  } else {
    sums.Flush(npar);
    sums.Touch();
    Add_Point_Derivatives(q, a_k, kinds, f, npar);
  }
  if (Has_Mixed_Kind_Parts(q)) {
    sums.Flush(npar);
    sums.Touch();
    Add_Mixed_Kind_Derivatives(q, a_k, f);
  }
}

}  // namespace Peak_Profiles

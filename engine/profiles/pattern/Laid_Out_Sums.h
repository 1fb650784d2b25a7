// A point's derivatives summed in the layout of the kinds of its reflections (Kind_Layout):
// the passes that keep their reflections' rows laid out add them here.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    if (held_ == terms_.size()) [[unlikely]] terms_.resize(2 * held_ + 16);
    Laid_Out_Term& t = terms_[held_++];
    t.row = row;
    t.a_k = a_k;
    std::memcpy(t.f.data(), f.data(), sizeof t.f);
    t.only = only;
  }
  // A part row of the reflection just added (its a_k and factors f): factors of its own, +0
  // for the stretches it passes by.
  [[gnu::always_inline]] void Add_Part(const Kind_Layout* layout, int npar, const float* row, float a_k,
                                       const Kind_Factors& f, const std::pair<std::uint8_t, std::uint8_t>* pair,
                                       int pairs, std::uint32_t only) {
    if (layout != active_) For(layout, npar);
    if (held_ == terms_.size()) [[unlikely]] terms_.resize(2 * held_ + 16);
    Laid_Out_Term& t = terms_[held_++];
    t.row = row;
    t.a_k = a_k;
    t.f.fill(0.0f);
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

  const Kind_Layout* active_ = nullptr;
  bool deriv_zero_ = false;
  std::vector<float> acc_;
  std::vector<Laid_Out_Term> terms_;  // held_ of them for the active layout
  std::size_t held_ = 0;
};

}  // namespace Peak_Profiles

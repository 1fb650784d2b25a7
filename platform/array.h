// Light array types with explicit bounds, for arrays whose index range matters to the
// algorithm (the engine's global arrays, tables indexed from 0 or from a negative bound).
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace platform {

// One-dimensional array indexed lo..hi (inclusive).
template <class T>
class Array1 {
 public:
  Array1() = default;
  Array1(int lo, int hi, const T& fill = T()) { allocate(lo, hi, fill); }
  void allocate(int lo, int hi, const T& fill = T()) {
    lo_ = lo;
    hi_ = hi;
    v_.assign(hi >= lo ? std::size_t(hi - lo + 1) : 0, fill);
  }
  void release() { v_.clear(); v_.shrink_to_fit(); lo_ = 1; hi_ = 0; }
  bool allocated() const { return !v_.empty(); }
  int lbound() const { return lo_; }
  int ubound() const { return hi_; }
  int size() const { return int(v_.size()); }
  T& operator()(int i) { assert(i >= lo_ && i <= hi_); return v_[std::size_t(i - lo_)]; }
  const T& operator()(int i) const { assert(i >= lo_ && i <= hi_); return v_[std::size_t(i - lo_)]; }
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  void fill(const T& x) { v_.assign(v_.size(), x); }

 private:
  int lo_ = 1, hi_ = 0;
  std::vector<T> v_;
};

// Two-dimensional array indexed (lo1..hi1, lo2..hi2), stored column by column so that a
// column (fixed second index) is contiguous.
template <class T>
class Array2 {
 public:
  Array2() = default;
  Array2(int lo1, int hi1, int lo2, int hi2, const T& fill = T()) { allocate(lo1, hi1, lo2, hi2, fill); }
  void allocate(int lo1, int hi1, int lo2, int hi2, const T& fill = T()) {
    lo1_ = lo1; hi1_ = hi1; lo2_ = lo2; hi2_ = hi2;
    n1_ = hi1 >= lo1 ? hi1 - lo1 + 1 : 0;
    const int n2 = hi2 >= lo2 ? hi2 - lo2 + 1 : 0;
    v_.assign(std::size_t(n1_) * std::size_t(n2), fill);
  }
  void release() { v_.clear(); v_.shrink_to_fit(); lo1_ = lo2_ = 1; hi1_ = hi2_ = 0; n1_ = 0; }
  bool allocated() const { return !v_.empty(); }
  int lbound(int dim) const { return dim == 1 ? lo1_ : lo2_; }
  int ubound(int dim) const { return dim == 1 ? hi1_ : hi2_; }
  T& operator()(int i, int j) {
    assert(i >= lo1_ && i <= hi1_ && j >= lo2_ && j <= hi2_);
    return v_[std::size_t(i - lo1_) + std::size_t(n1_) * std::size_t(j - lo2_)];
  }
  const T& operator()(int i, int j) const {
    assert(i >= lo1_ && i <= hi1_ && j >= lo2_ && j <= hi2_);
    return v_[std::size_t(i - lo1_) + std::size_t(n1_) * std::size_t(j - lo2_)];
  }
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  void fill(const T& x) { v_.assign(v_.size(), x); }

 private:
  int lo1_ = 1, hi1_ = 0, lo2_ = 1, hi2_ = 0, n1_ = 0;
  std::vector<T> v_;
};

}  // namespace platform

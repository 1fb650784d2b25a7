// Light array types with explicit bounds, for arrays whose index range matters to the
// algorithm (the engine's global arrays, tables indexed from 0 or from a negative bound).
// All are stored with the first index varying fastest (column by column), so the entries
// that share the last index are contiguous.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

namespace detail {

// A logical entry kept in one byte of its own, so that an array of bool hands out a real
// bool& (std::vector<bool> packs bits and cannot).
struct Bool_Cell {
  bool v = false;
  Bool_Cell() = default;
  Bool_Cell(bool b) : v(b) {}
};
static_assert(sizeof(Bool_Cell) == 1 && std::is_standard_layout_v<Bool_Cell>);

template <class T>
using Cell = std::conditional_t<std::is_same_v<T, bool>, Bool_Cell, T>;

// Number of entries between the bounds (0 when hi < lo).
inline std::uint64_t Extent(int lo, int hi) {
  return hi >= lo ? std::uint64_t(std::int64_t(hi) - std::int64_t(lo) + 1) : 0;
}

// Product of extents; false when it does not fit 64 bits.
inline bool Entries(std::uint64_t a, std::uint64_t b, std::uint64_t& n) {
  return !__builtin_mul_overflow(a, b, &n);
}

// Memory for plain entries (no constructor, no destructor: numbers, complex numbers, small
// arrays of them) comes from calloc, so that an array made full of zeros costs no page until
// the job writes to it: the run dimensions reserve room for the largest job, and a job's
// memory should follow what it uses.  A value-initialised entry is then the zero bytes calloc
// gave, and nothing is written; Storage only ever value-initialises fresh storage.
template <class T>
struct Zeroed_Allocator {
  using value_type = T;
  Zeroed_Allocator() = default;
  template <class U>
  Zeroed_Allocator(const Zeroed_Allocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  void construct(U*) {}
  template <class U, class A0, class... A>
  void construct(U* p, A0&& a0, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A0>(a0), std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const Zeroed_Allocator<U>&) const { return true; }
};

template <class T>
inline constexpr bool Plain_Entry = std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>;

template <class T>
using Entry_Allocator = std::conditional_t<Plain_Entry<T>, Zeroed_Allocator<T>, std::allocator<T>>;

// Storage shared by the array types: fills n entries with x.  try_fill reports an entry
// count that cannot be represented, or memory that cannot be had, by returning false
// (leaving the storage empty); fill_or_throw lets std::bad_alloc / std::length_error out.
template <class T>
struct Storage {
  using Vector = std::vector<Cell<T>, Entry_Allocator<Cell<T>>>;
  Vector v;
  static bool Zero_Bytes(const Cell<T>& x) {
    unsigned char bytes[sizeof(x)];
    std::memcpy(bytes, &x, sizeof(x));
    for (unsigned char b : bytes)
      if (b != 0) return false;
    return true;
  }
  bool try_fill(std::uint64_t n, const T& x) {
    clear();
    if (n > std::uint64_t(v.max_size())) return false;
    try {
      if constexpr (Plain_Entry<Cell<T>>) {
        if (Zero_Bytes(Cell<T>(x))) {
          Vector(std::size_t(n)).swap(v);
          return true;
        }
      }
      v.assign(std::size_t(n), Cell<T>(x));
    } catch (const std::bad_alloc&) {
      clear();
      return false;
    } catch (const std::length_error&) {
      clear();
      return false;
    }
    return true;
  }
  void fill_or_throw(std::uint64_t n, const T& x) {
    if (!try_fill(n, x)) throw std::bad_alloc();
  }
  void clear() { Vector().swap(v); }
  T& at(std::size_t k) { return reinterpret_cast<T&>(v[k]); }
  const T& at(std::size_t k) const { return reinterpret_cast<const T&>(v[k]); }
  T* data() { return reinterpret_cast<T*>(v.data()); }
  const T* data() const { return reinterpret_cast<const T*>(v.data()); }
};

}  // namespace detail

// One-dimensional array indexed lo..hi (inclusive).
template <class T>
class Array1 {
 public:
  Array1() = default;
  Array1(int lo, int hi, const T& fill = T()) { allocate(lo, hi, fill); }
  void allocate(int lo, int hi, const T& fill = T()) {
    set_bounds(lo, hi);
    s_.fill_or_throw(detail::Extent(lo, hi), fill);
  }
  // As allocate, but a size that cannot be had gives false and leaves the array released.
  bool try_allocate(int lo, int hi, const T& fill = T()) {
    set_bounds(lo, hi);
    if (s_.try_fill(detail::Extent(lo, hi), fill)) return true;
    release();
    return false;
  }
  void release() { s_.clear(); lo_ = 1; hi_ = 0; }
  bool allocated() const { return !s_.v.empty(); }
  int lbound() const { return lo_; }
  int ubound() const { return hi_; }
  int size() const { return int(s_.v.size()); }
  T& operator()(int i) { assert(i >= lo_ && i <= hi_); return s_.at(std::size_t(std::int64_t(i) - lo_)); }
  const T& operator()(int i) const { assert(i >= lo_ && i <= hi_); return s_.at(std::size_t(std::int64_t(i) - lo_)); }
  T* data() { return s_.data(); }
  const T* data() const { return s_.data(); }
  void fill(const T& x) { s_.v.assign(s_.v.size(), detail::Cell<T>(x)); }

 private:
  void set_bounds(int lo, int hi) { lo_ = lo; hi_ = hi; }
  int lo_ = 1, hi_ = 0;
  detail::Storage<T> s_;
};

// Two-dimensional array indexed (lo1..hi1, lo2..hi2), stored column by column so that a
// column (fixed second index) is contiguous.
template <class T>
class Array2 {
 public:
  Array2() = default;
  Array2(int lo1, int hi1, int lo2, int hi2, const T& fill = T()) { allocate(lo1, hi1, lo2, hi2, fill); }
  void allocate(int lo1, int hi1, int lo2, int hi2, const T& fill = T()) {
    if (!try_allocate(lo1, hi1, lo2, hi2, fill)) throw std::bad_alloc();
  }
  bool try_allocate(int lo1, int hi1, int lo2, int hi2, const T& fill = T()) {
    lo1_ = lo1; hi1_ = hi1; lo2_ = lo2; hi2_ = hi2;
    n1_ = detail::Extent(lo1, hi1);
    std::uint64_t n = 0;
    if (detail::Entries(n1_, detail::Extent(lo2, hi2), n) && s_.try_fill(n, fill)) return true;
    release();
    return false;
  }
  void release() { s_.clear(); lo1_ = lo2_ = 1; hi1_ = hi2_ = 0; n1_ = 0; }
  bool allocated() const { return !s_.v.empty(); }
  int lbound(int dim) const { return dim == 1 ? lo1_ : lo2_; }
  int ubound(int dim) const { return dim == 1 ? hi1_ : hi2_; }
  T& operator()(int i, int j) { return s_.at(offset(i, j)); }
  const T& operator()(int i, int j) const { return s_.at(offset(i, j)); }
  T* data() { return s_.data(); }
  const T* data() const { return s_.data(); }
  void fill(const T& x) { s_.v.assign(s_.v.size(), detail::Cell<T>(x)); }

 private:
  std::size_t offset(int i, int j) const {
    assert(i >= lo1_ && i <= hi1_ && j >= lo2_ && j <= hi2_);
    return std::size_t(std::int64_t(i) - lo1_) + std::size_t(n1_) * std::size_t(std::int64_t(j) - lo2_);
  }
  int lo1_ = 1, hi1_ = 0, lo2_ = 1, hi2_ = 0;
  std::uint64_t n1_ = 0;
  detail::Storage<T> s_;
};

// Three-dimensional array indexed (lo1..hi1, lo2..hi2, lo3..hi3), stored with the first
// index fastest and the third slowest: everything that shares the third index is one
// contiguous block.
template <class T>
class Array3 {
 public:
  Array3() = default;
  Array3(int lo1, int hi1, int lo2, int hi2, int lo3, int hi3, const T& fill = T()) {
    allocate(lo1, hi1, lo2, hi2, lo3, hi3, fill);
  }
  void allocate(int lo1, int hi1, int lo2, int hi2, int lo3, int hi3, const T& fill = T()) {
    if (!try_allocate(lo1, hi1, lo2, hi2, lo3, hi3, fill)) throw std::bad_alloc();
  }
  bool try_allocate(int lo1, int hi1, int lo2, int hi2, int lo3, int hi3, const T& fill = T()) {
    lo_[0] = lo1; hi_[0] = hi1; lo_[1] = lo2; hi_[1] = hi2; lo_[2] = lo3; hi_[2] = hi3;
    n1_ = detail::Extent(lo1, hi1);
    std::uint64_t n12 = 0, n = 0;
    if (detail::Entries(n1_, detail::Extent(lo2, hi2), n12) &&
        detail::Entries(n12, detail::Extent(lo3, hi3), n) && s_.try_fill(n, fill)) {
      n12_ = n12;
      return true;
    }
    release();
    return false;
  }
  void release() {
    s_.clear();
    for (int d = 0; d < 3; ++d) { lo_[d] = 1; hi_[d] = 0; }
    n1_ = n12_ = 0;
  }
  bool allocated() const { return !s_.v.empty(); }
  int lbound(int dim) const { return lo_[dim - 1]; }
  int ubound(int dim) const { return hi_[dim - 1]; }
  T& operator()(int i, int j, int k) { return s_.at(offset(i, j, k)); }
  const T& operator()(int i, int j, int k) const { return s_.at(offset(i, j, k)); }
  T* data() { return s_.data(); }
  const T* data() const { return s_.data(); }
  void fill(const T& x) { s_.v.assign(s_.v.size(), detail::Cell<T>(x)); }

 private:
  std::size_t offset(int i, int j, int k) const {
    assert(i >= lo_[0] && i <= hi_[0] && j >= lo_[1] && j <= hi_[1] && k >= lo_[2] && k <= hi_[2]);
    return std::size_t(std::int64_t(i) - lo_[0]) + std::size_t(n1_) * std::size_t(std::int64_t(j) - lo_[1]) +
           std::size_t(n12_) * std::size_t(std::int64_t(k) - lo_[2]);
  }
  int lo_[3] = {1, 1, 1}, hi_[3] = {0, 0, 0};
  std::uint64_t n1_ = 0, n12_ = 0;
  detail::Storage<T> s_;
};

namespace detail {

// The entries of a lazily made array, in one flat run of slots: a slot holds its record once
// made, and its address stays fixed from then on.  An entry not yet made reads as the blank
// record, which is also what it is made from: a default record until for_all changes it.
template <class T>
class Lazy_Slots {
 public:
  explicit Lazy_Slots(std::uint64_t n) {
    if (n > std::uint64_t(PTRDIFF_MAX / sizeof(void*))) throw std::bad_alloc();
    slots_.resize(std::size_t(n));
  }
  // The made entry read inline (the hot loops reach records through here), the making apart.
  T& make(std::size_t k) {
    if (T* p = slots_[k].get()) [[likely]]
      return *p;
    return make_new(k);
  }
  // No lazy step on the const path, so that readers may share it between threads.
  const T& read(std::size_t k) const {
    const std::unique_ptr<T>& s = slots_[k];
    return s ? *s : blank_ ? *blank_ : Default();
  }
  bool made(std::size_t k) const { return slots_[k] != nullptr; }
  void assign(std::size_t to, std::size_t from) {
    if (made(to) || made(from)) make(to) = read(from);
  }
  std::size_t count() const { return slots_.size(); }
  int made_count() const {
    int n = 0;
    for (const std::unique_ptr<T>& s : slots_) n += s != nullptr;
    return n;
  }
  template <class F>
  void for_each_made(F&& f) {
    for (std::unique_ptr<T>& s : slots_)
      if (s) f(*s);
  }
  // f applied to every entry, made or not: to the made ones and to the blank record.
  template <class F>
  void for_all(F&& f) {
    if (!blank_) blank_ = std::make_unique<T>();
    f(*blank_);
    for_each_made(f);
  }
  void fill(const T& x) { for_all([&x](T& r) { r = x; }); }

 private:
  [[gnu::noinline]] T& make_new(std::size_t k) {
    std::unique_ptr<T>& s = slots_[k];
    s = blank_ ? std::make_unique<T>(*blank_) : std::make_unique<T>();
    return *s;
  }
  static const T& Default() {
    static const T d{};
    return d;
  }
  std::vector<std::unique_ptr<T>> slots_;
  std::unique_ptr<T> blank_;
};

}  // namespace detail

// Arrays of large records whose entries are made on first use: the bounds are the largest a
// job may have, but a job touches only the slots of its own phases, patterns and atoms, so
// memory and start-up follow the job, not the bounds.  An entry not yet made reads as a
// default record through the const access; the non-const access makes it, and its address
// stays fixed from then on.  Whole-array sweeps go through for_each_made (the made entries:
// a reset to the default record, a scan for what only a made entry can hold) or for_all
// (every entry: a field given one value in all of them), so that a sweep does not make every
// entry.  One-dimensional, indexed lo..hi:
template <class T>
class Lazy_Array1 : private detail::Lazy_Slots<T> {
  using Slots = detail::Lazy_Slots<T>;

 public:
  Lazy_Array1(int lo, int hi) : Slots(detail::Extent(lo, hi)), lo_(lo), hi_(hi) {}
  int lbound() const { return lo_; }
  int ubound() const { return hi_; }
  int size() const { return int(Slots::count()); }
  T& operator()(int i) { return Slots::make(offset(i)); }
  const T& operator()(int i) const { return Slots::read(offset(i)); }
  bool made(int i) const { return Slots::made(offset(i)); }
  // Entry `to` takes the value of entry `from`; neither is made when both read as the blank.
  void assign(int to, int from) { Slots::assign(offset(to), offset(from)); }
  using Slots::fill;
  using Slots::for_all;
  using Slots::for_each_made;
  using Slots::made_count;

 private:
  std::size_t offset(int i) const {
    assert(i >= lo_ && i <= hi_);
    return std::size_t(std::int64_t(i) - lo_);
  }
  int lo_, hi_;
};

// Two-dimensional, indexed (lo1..hi1, lo2..hi2), column by column.
template <class T>
class Lazy_Array2 : private detail::Lazy_Slots<T> {
  using Slots = detail::Lazy_Slots<T>;

 public:
  Lazy_Array2(int lo1, int hi1, int lo2, int hi2)
      : Slots(Entries_Of(lo1, hi1, lo2, hi2)), lo1_(lo1), hi1_(hi1), lo2_(lo2), hi2_(hi2), n1_(detail::Extent(lo1, hi1)) {}
  int lbound(int dim) const { return dim == 1 ? lo1_ : lo2_; }
  int ubound(int dim) const { return dim == 1 ? hi1_ : hi2_; }
  T& operator()(int i, int j) { return Slots::make(offset(i, j)); }
  const T& operator()(int i, int j) const { return Slots::read(offset(i, j)); }
  bool made(int i, int j) const { return Slots::made(offset(i, j)); }
  void assign(int to_i, int to_j, int from_i, int from_j) { Slots::assign(offset(to_i, to_j), offset(from_i, from_j)); }
  using Slots::fill;
  using Slots::for_all;
  using Slots::for_each_made;
  using Slots::made_count;

 private:
  static std::uint64_t Entries_Of(int lo1, int hi1, int lo2, int hi2) {
    std::uint64_t n = 0;
    if (!detail::Entries(detail::Extent(lo1, hi1), detail::Extent(lo2, hi2), n)) throw std::bad_alloc();
    return n;
  }
  std::size_t offset(int i, int j) const {
    assert(i >= lo1_ && i <= hi1_ && j >= lo2_ && j <= hi2_);
    return std::size_t(std::int64_t(i) - lo1_) + std::size_t(n1_) * std::size_t(std::int64_t(j) - lo2_);
  }
  int lo1_, hi1_, lo2_, hi2_;
  std::uint64_t n1_;
};

}  // namespace platform

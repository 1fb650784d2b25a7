#include "engine/dimensions/Normal_Equations_Update.h"

#include "engine/dimensions/Run_Dimensions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace Run_Dimensions {

namespace {

// Eight single-precision lanes: one AVX register, or two SSE registers on a machine without AVX.
// Vector adds and multiplies round each lane as the scalar ones do.
typedef float Lanes __attribute__((vector_size(32)));
typedef int Lane_Flags __attribute__((vector_size(32)));
constexpr int Width = 8;

// The weighted derivatives g[q] = w d[q] (0 where d[q] = 0), vx[q] += g[q] r where g[q] != 0, and
// the span of those rows; false when some g[q] is not finite.  Eight rows at a time, each lane
// with the one product and the one sum of the scalar form; built for AVX2 as well.
__attribute__((target_clones("avx2", "default"))) bool Weigh(const float* d, float w, float r, int n, float* vx,
                                                             float* g, Row_Span& span) {
  Lane_Flags finite = {-1, -1, -1, -1, -1, -1, -1, -1};
  int q = 0;
  for (; q + Width <= n; q += Width) {
    Lanes dv, v;
    std::memcpy(&dv, d + q, sizeof dv);
    std::memcpy(&v, vx + q, sizeof v);
    const Lanes gv = dv == 0.0f ? Lanes{} : w * dv;
    // g - g is 0 for a finite g, NaN otherwise.
    finite &= gv - gv == 0.0f;
    v = gv != 0.0f ? v + gv * r : v;
    std::memcpy(g + q, &gv, sizeof gv);
    std::memcpy(vx + q, &v, sizeof v);
  }
  bool all_finite = true;
  for (int k = 0; k < Width; ++k) all_finite = all_finite && finite[k] != 0;
  for (; q < n; ++q) {
    const float gq = d[q] == 0.0f ? 0.0f : w * d[q];
    g[q] = gq;
    if (gq == 0.0f) continue;
    all_finite = all_finite && std::isfinite(gq);
    vx[q] += gq * r;
  }
  int lo = 0, hi = n - 1;
  while (lo < n && g[lo] == 0.0f) ++lo;
  if (lo == n) return true;
  while (g[hi] == 0.0f) --hi;
  span = {lo, hi};
  return all_finite;
}

// acc += g[0..7] b, lane by lane.
[[gnu::always_inline]] inline void Add_Lanes(Lanes& acc, const float* g, float b) {
  Lanes v;
  std::memcpy(&v, g, sizeof v);
  acc += v * b;
}

// Rows lo..top of column s gain g_p[q] d_p[s] for the observations p = 0..K-1 in turn
// (observation p's weighted derivatives at g + p * stride, its derivatives at d + p * stride):
// each entry is loaded once, gains its products in the order of the observations and is stored
// once.  Two blocks of eight rows at a time, so that their chains of sums overlap (four gain
// nothing more); the last rows, when fewer than eight, as the eight rows that end at top, the
// rows before them put back as they were.
template <int... P>
[[gnu::always_inline]] inline void Add_Column(float* col, const float* g, const float* d, std::ptrdiff_t stride, int s,
                                              int lo, int top, std::integer_sequence<int, P...>) {
  const float b[] = {d[P * stride + s]...};
  int q = lo;
  for (; q + 2 * Width <= top + 1; q += 2 * Width) {
    Lanes a0, a1;
    std::memcpy(&a0, col + q, sizeof a0);
    std::memcpy(&a1, col + q + Width, sizeof a1);
    ((Add_Lanes(a0, g + P * stride + q, b[P]), Add_Lanes(a1, g + P * stride + q + Width, b[P])), ...);
    std::memcpy(col + q, &a0, sizeof a0);
    std::memcpy(col + q + Width, &a1, sizeof a1);
  }
  if (q + Width <= top + 1) {
    Lanes a;
    std::memcpy(&a, col + q, sizeof a);
    (Add_Lanes(a, g + P * stride + q, b[P]), ...);
    std::memcpy(col + q, &a, sizeof a);
    q += Width;
  }
  if (q > top) return;
  if (top + 1 - lo >= Width) {
    const int first = top + 1 - Width;
    Lanes old, a;
    std::memcpy(&old, col + first, sizeof old);
    a = old;
    (Add_Lanes(a, g + P * stride + first, b[P]), ...);
    const Lane_Flags lane = {0, 1, 2, 3, 4, 5, 6, 7};
    const Lanes out = lane < q - first ? old : a;
    std::memcpy(col + first, &out, sizeof out);
    return;
  }
  for (; q <= top; ++q) {
    float a = col[q];
    ((a += g[P * stride + q] * b[P]), ...);
    col[q] = a;
  }
}

// Every column s from lo on, rows lo..min(s, hi), for K observations.  A column where every
// d_p[s] is zero gains only zeros, which leave a finite sum as it is, so it is skipped when
// skip_zero_columns says that every g is finite.
// used[s] = -1 where some d_p[s] is not zero (0 where all are), s = lo .. n - 1: eight columns at
// a time for all the observations.
template <int... P>
[[gnu::always_inline]] inline void Mark_Used_Columns(const float* d, std::ptrdiff_t stride, int lo, int n, int* used,
                                                     std::integer_sequence<int, P...>) {
  int s = lo;
  for (; s + Width <= n; s += Width) {
    Lane_Flags u = {};
    const auto mark = [&](const float* dp) {
      Lanes v;
      std::memcpy(&v, dp + s, sizeof v);
      u |= v != 0.0f;
    };
    (mark(d + P * stride), ...);
    std::memcpy(used + s, &u, sizeof u);
  }
  for (; s < n; ++s) used[s] = ((d[P * stride + s] != 0.0f) || ...) ? -1 : 0;
}

template <int K>
[[gnu::always_inline]] inline void Add_Columns(float* matrix, std::ptrdiff_t column_stride, const float* g,
                                               const float* d, std::ptrdiff_t stride, int lo, int hi, int n,
                                               bool skip_zero_columns) {
  static thread_local std::vector<int> used;  // reused from call to call
  if (skip_zero_columns) {
    if (used.size() < std::size_t(n)) used.resize(std::size_t(n));
    Mark_Used_Columns(d, stride, lo, n, used.data(), std::make_integer_sequence<int, K>{});
  }
  for (int s = lo; s < n; ++s) {
    if (skip_zero_columns && used[std::size_t(s)] == 0) continue;
    Add_Column(matrix + std::ptrdiff_t(s) * column_stride, g, d, stride, s, lo, std::min(s, hi),
               std::make_integer_sequence<int, K>{});
  }
}

// The products of `count` observations (1 to Rank1_Group::Capacity) added to the upper triangle
// stored by columns column_stride apart, built for AVX2 as well and chosen at run time.
__attribute__((target_clones("avx2", "default"))) void Add_Products(float* matrix, std::ptrdiff_t column_stride,
                                                                    const float* g, const float* d,
                                                                    std::ptrdiff_t stride, int count, int lo, int hi,
                                                                    int n, bool skip_zero_columns) {
  static_assert(Rank1_Group::Capacity == 8);
  switch (count) {
    case 1: return Add_Columns<1>(matrix, column_stride, g, d, stride, lo, hi, n, skip_zero_columns);
    case 2: return Add_Columns<2>(matrix, column_stride, g, d, stride, lo, hi, n, skip_zero_columns);
    case 3: return Add_Columns<3>(matrix, column_stride, g, d, stride, lo, hi, n, skip_zero_columns);
    case 4: return Add_Columns<4>(matrix, column_stride, g, d, stride, lo, hi, n, skip_zero_columns);
    case 5: return Add_Columns<5>(matrix, column_stride, g, d, stride, lo, hi, n, skip_zero_columns);
    case 6: return Add_Columns<6>(matrix, column_stride, g, d, stride, lo, hi, n, skip_zero_columns);
    case 7: return Add_Columns<7>(matrix, column_stride, g, d, stride, lo, hi, n, skip_zero_columns);
    case 8: return Add_Columns<8>(matrix, column_stride, g, d, stride, lo, hi, n, skip_zero_columns);
    default: return;
  }
}

}  // namespace

Row_Span Add_Rank1_Update(const float* d, float w, float r, int n, float* vx, float* matrix, std::ptrdiff_t stride) {
  Row_Span span;
  if (n <= 0) return span;
  static thread_local std::vector<float> g;  // the weighted derivatives, reused from call to call
  if (g.size() < std::size_t(n)) g.resize(std::size_t(n));
  const bool finite = Weigh(d, w, r, n, vx, g.data(), span);
  if (span.lo >= 0) Add_Products(matrix, stride, g.data(), d, n, 1, span.lo, span.hi, n, finite);
  return span;
}

void Add_Rank1_Normal_Equations(const float* d, float w, float r, int n) {
  if (n <= 0) return;
  float* matrix = &RJAC(1, 1);
  Add_Rank1_Update(d, w, r, n, &VX(1), matrix, n > 1 ? &RJAC(1, 2) - matrix : 0);
}

Row_Span Rank1_Group::Add(const float* d, float w, float r, int n, float* vx, float* matrix, std::ptrdiff_t stride) {
  if (count_ > 0 && (matrix != matrix_ || stride != stride_ || n != n_)) Flush();
  Row_Span span;
  if (n <= 0) return span;
  if (count_ == 0) {
    matrix_ = matrix;
    stride_ = stride;
    if (n != n_) {
      n_ = n;
      g_.assign(std::size_t(Capacity) * std::size_t(n), 0.0f);
      d_.assign(std::size_t(n) * std::size_t(Capacity), 0.0f);
    }
  }
  float* g = g_.data() + std::ptrdiff_t(count_) * n;
  const bool finite = Weigh(d, w, r, n, vx, g, span);
  if (span.lo < 0) return span;
  if (!finite) {
    // Flush leaves this observation's row of g_ as it is: it reads only the rows before it.
    Flush();
    Add_Products(matrix, stride, g, d, n, 1, span.lo, span.hi, n, false);
    return span;
  }
  std::copy(d, d + n, d_.data() + std::ptrdiff_t(count_) * n);
  lo_ = lo_ < 0 ? span.lo : std::min(lo_, span.lo);
  hi_ = std::max(hi_, span.hi);
  if (++count_ == Capacity) Flush();
  return span;
}

void Rank1_Group::Flush() {
  if (count_ > 0) Add_Products(matrix_, stride_, g_.data(), d_.data(), n_, count_, lo_, hi_, n_, true);
  Discard();
}

}  // namespace Run_Dimensions

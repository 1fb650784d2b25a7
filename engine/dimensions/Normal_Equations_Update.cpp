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

// Rows lo..top of column s gain g_p[q] d_p[s] for the observations p = 0..count-1 in turn
// (observation p's weighted derivatives at g + p * stride, its derivatives at d + p * stride):
// each entry is loaded once, gains its products in the order of the observations and is stored
// once.  Two blocks of eight rows at a time, so that their chains of sums overlap; the last
// rows, when fewer than eight, as the eight rows that end at top, the rows before them put back
// as they were.  It takes the columns the tiles below do not: four columns of which one is left
// out, the last columns past a multiple of four, and the rows of a span too short for a tile.
[[gnu::always_inline]] inline void Add_Column(float* col, const float* g, const float* d, std::ptrdiff_t stride,
                                              int count, int s, int lo, int top) {
  int q = lo;
  for (; q + 2 * Width <= top + 1; q += 2 * Width) {
    Lanes a0, a1;
    std::memcpy(&a0, col + q, sizeof a0);
    std::memcpy(&a1, col + q + Width, sizeof a1);
    for (int p = 0; p < count; ++p) {
      const float b = d[p * stride + s];
      Add_Lanes(a0, g + p * stride + q, b);
      Add_Lanes(a1, g + p * stride + q + Width, b);
    }
    std::memcpy(col + q, &a0, sizeof a0);
    std::memcpy(col + q + Width, &a1, sizeof a1);
  }
  if (q + Width <= top + 1) {
    Lanes a;
    std::memcpy(&a, col + q, sizeof a);
    for (int p = 0; p < count; ++p) Add_Lanes(a, g + p * stride + q, d[p * stride + s]);
    std::memcpy(col + q, &a, sizeof a);
    q += Width;
  }
  if (q > top) return;
  if (top + 1 - lo >= Width) {
    const int first = top + 1 - Width;
    Lanes old, a;
    std::memcpy(&old, col + first, sizeof old);
    a = old;
    for (int p = 0; p < count; ++p) Add_Lanes(a, g + p * stride + first, d[p * stride + s]);
    const Lane_Flags lane = {0, 1, 2, 3, 4, 5, 6, 7};
    const Lanes out = lane < q - first ? old : a;
    std::memcpy(col + first, &out, sizeof out);
    return;
  }
  for (; q <= top; ++q) {
    float a = col[q];
    for (int p = 0; p < count; ++p) a += g[p * stride + q] * d[p * stride + s];
    col[q] = a;
  }
}

// used[s] = -1 where some d_p[s] is not zero (0 where all are), s = lo .. n - 1: eight columns at
// a time for all the observations.
[[gnu::always_inline]] inline void Mark_Used_Columns(const float* d, std::ptrdiff_t stride, int count, int lo, int n,
                                                     int* used) {
  int s = lo;
  for (; s + Width <= n; s += Width) {
    Lane_Flags u = {};
    for (int p = 0; p < count; ++p) {
      Lanes v;
      std::memcpy(&v, d + p * stride + s, sizeof v);
      u |= v != 0.0f;
    }
    std::memcpy(used + s, &u, sizeof u);
  }
  for (; s < n; ++s) {
    used[s] = 0;
    for (int p = 0; p < count; ++p) used[s] = d[p * stride + s] != 0.0f ? -1 : used[s];
  }
}

// A tile of the triangle: four columns from s0 on, and in each the sixteen rows from q on, all
// above the diagonal of the first column; its sums are held in registers while they gain every
// observation's products.
constexpr int Tile_Columns = 4, Tile_Rows = 2 * Width;

struct Tile {
  Lanes a0, b0, a1, b1, a2, b2, a3, b3;  // column s0 + c: rows q .. q + 7 in a_c, the next eight in b_c
};

[[gnu::always_inline]] inline void Load_Pair(Lanes& a, Lanes& b, const float* col) {
  std::memcpy(&a, col, sizeof a);
  std::memcpy(&b, col + Width, sizeof b);
}
[[gnu::always_inline]] inline void Store_Pair(const Lanes& a, const Lanes& b, float* col) {
  std::memcpy(col, &a, sizeof a);
  std::memcpy(col + Width, &b, sizeof b);
}

// The tile's sums gain one observation's products: rows q .. q + 15 of g times d[s0 + c], from two
// loads of g and four of d.
[[gnu::always_inline]] inline void Add_Tile_Term(Tile& t, const float* g, const float* d, int s0, int q) {
  Lanes g0, g1;
  std::memcpy(&g0, g + q, sizeof g0);
  std::memcpy(&g1, g + q + Width, sizeof g1);
  const float d0 = d[s0], d1 = d[s0 + 1], d2 = d[s0 + 2], d3 = d[s0 + 3];
  t.a0 += g0 * d0, t.b0 += g1 * d0;
  t.a1 += g0 * d1, t.b1 += g1 * d1;
  t.a2 += g0 * d2, t.b2 += g1 * d2;
  t.a3 += g0 * d3, t.b3 += g1 * d3;
}

// Rows w .. w + 15 of columns s0 .. s0 + 3 (col0 the first column) as they stand, with the
// products of the observations p = 0 .. count - 1 added in turn.  The observations are taken one
// at a time (the loop kept rolled, so that the compiler does not load them all ahead and run out
// of registers).
[[gnu::always_inline]] inline Tile Tile_Sums(const float* col0, std::ptrdiff_t column_stride, const float* g,
                                             const float* d, std::ptrdiff_t stride, int count, int s0, int w) {
  Tile t;
  Load_Pair(t.a0, t.b0, col0 + w);
  Load_Pair(t.a1, t.b1, col0 + column_stride + w);
  Load_Pair(t.a2, t.b2, col0 + 2 * column_stride + w);
  Load_Pair(t.a3, t.b3, col0 + 3 * column_stride + w);
#pragma GCC unroll 1
  for (int p = 0; p < count; ++p) Add_Tile_Term(t, g + p * stride, d + p * stride, s0, w);
  return t;
}

// The tiles of columns s0 .. s0 + 3 over rows lo .. top (top <= s0) for `count` observations:
// each entry is loaded and stored once for all of them and gains the same products in the same
// order as in the column form.  Returns the first row the tiles leave to the column form.
[[gnu::always_inline]] inline int Add_Tiles(float* col0, std::ptrdiff_t column_stride, const float* g, const float* d,
                                            std::ptrdiff_t stride, int count, int s0, int lo, int top) {
  int q = lo;
  for (; q + Tile_Rows <= top + 1; q += Tile_Rows) {
    const Tile t = Tile_Sums(col0, column_stride, g, d, stride, count, s0, q);
    Store_Pair(t.a0, t.b0, col0 + q);
    Store_Pair(t.a1, t.b1, col0 + column_stride + q);
    Store_Pair(t.a2, t.b2, col0 + 2 * column_stride + q);
    Store_Pair(t.a3, t.b3, col0 + 3 * column_stride + q);
  }
  return q;
}

// Rows w .. w + 15 of a column (col) stored from a and b where from <= row <= top, the others
// stored again as they stand.  A free function, inlined into each build of its caller (a lambda
// there would be built for the default processor only).
[[gnu::always_inline]] inline void Store_Rows_Between(const Lanes& a, const Lanes& b, float* col, int w, int from,
                                                      int top) {
  const Lane_Flags lane = {0, 1, 2, 3, 4, 5, 6, 7};
  const Lane_Flags row_a = lane + w, row_b = row_a + Width;
  Lanes old_a, old_b;
  Load_Pair(old_a, old_b, col + w);
  const Lanes out_a = row_a >= from && row_a <= top ? a : old_a;
  const Lanes out_b = row_b >= from && row_b <= top ? b : old_b;
  Store_Pair(out_a, out_b, col + w);
}

// The rows w .. w + 15 of columns s0 .. s0 + 3 (all inside the columns) as a tile, of which row q
// of column s0 + c gains the products only where from <= q <= min(s0 + c, hi): the other rows are
// stored again as they were (read again from the matrix, which the tile has not written yet), so
// the tile takes the rows the full tiles leave of four columns, the corner of the triangle among
// them, at once: the rows it only reads and writes back lie in the columns, so it needs no more
// memory than the matrix has.
[[gnu::always_inline]] inline void Add_Masked_Tile(float* col0, std::ptrdiff_t column_stride, const float* g,
                                                   const float* d, std::ptrdiff_t stride, int count, int s0, int w,
                                                   int from, int hi) {
  const Tile t = Tile_Sums(col0, column_stride, g, d, stride, count, s0, w);
  Store_Rows_Between(t.a0, t.b0, col0, w, from, std::min(s0, hi));
  Store_Rows_Between(t.a1, t.b1, col0 + column_stride, w, from, std::min(s0 + 1, hi));
  Store_Rows_Between(t.a2, t.b2, col0 + 2 * column_stride, w, from, std::min(s0 + 2, hi));
  Store_Rows_Between(t.a3, t.b3, col0 + 3 * column_stride, w, from, std::min(s0 + 3, hi));
}

// The products of `count` observations (1 to Rank1_Group::Capacity) added to the upper triangle
// stored by columns column_stride apart: every column s from lo on, rows lo..min(s, hi).  A
// column where every d_p[s] is zero gains only zeros, which leave a finite sum as it is, so it is
// skipped when skip_zero_columns says that every g is finite.  Built for AVX2 as well and chosen
// at run time.
__attribute__((target_clones("avx2", "default"))) void Add_Products(float* matrix, std::ptrdiff_t column_stride,
                                                                    const float* g, const float* d,
                                                                    std::ptrdiff_t stride, int count, int lo, int hi,
                                                                    int n, bool skip_zero_columns) {
  static thread_local std::vector<int> used;  // reused from call to call
  if (skip_zero_columns) {
    if (used.size() < std::size_t(n)) used.resize(std::size_t(n));
    Mark_Used_Columns(d, stride, count, lo, n, used.data());
  }
  const int* const u = used.data();
  const auto skipped = [skip_zero_columns, u](int s) { return skip_zero_columns && u[s] == 0; };
  int s = lo;
  // Four columns at a time where none of them is skipped (a column left out stays left out): the
  // rows above the first one's diagonal in tiles, the rest of each column by itself.
  for (; s + Tile_Columns <= n; s += Tile_Columns) {
    const bool tiled = !skipped(s) && !skipped(s + 1) && !skipped(s + 2) && !skipped(s + 3);
    float* const col = matrix + std::ptrdiff_t(s) * column_stride;
    int rest = lo;
    if (tiled) {
      rest = Add_Tiles(col, column_stride, g, d, stride, count, s, lo, std::min(s, hi));
      // The rest in one masked tile ending at the last column's last row, where that tile lies
      // inside the columns (from row 0 on); else the column form.  The groups start at lo + 4k
      // and the tiles at lo + 16m, so the first column keeps 1, 5, 9 or 13 rows, the fourth at
      // most 16.
      const int top = std::min(s + Tile_Columns - 1, hi);
      if (rest > top) continue;
      if (top + 1 - Tile_Rows >= 0) {
        Add_Masked_Tile(col, column_stride, g, d, stride, count, s, top + 1 - Tile_Rows, rest, hi);
        continue;
      }
    }
    for (int c = s; c < s + Tile_Columns; ++c)
      if (!skipped(c) && rest <= std::min(c, hi))
        Add_Column(matrix + std::ptrdiff_t(c) * column_stride, g, d, stride, count, c, rest, std::min(c, hi));
  }
  for (; s < n; ++s)
    if (!skipped(s)) Add_Column(matrix + std::ptrdiff_t(s) * column_stride, g, d, stride, count, s, lo, std::min(s, hi));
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

Observation_Row_Watcher Watch_Observation_Rows = nullptr;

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

#include "engine/dimensions/Normal_Equations_Update.h"

#include "engine/dimensions/Run_Dimensions.h"

#include <algorithm>
#include <vector>

namespace Run_Dimensions {

namespace {

// col(q) += g(q) ds for q = lo..hi.  Blocks of eight that the compiler turns into vector
// instructions at the project's optimisation level; each entry still gets the one product and
// the one sum of the scalar form, so the result is the same to the bit.
void Add_Scaled(float* __restrict col, const float* __restrict g, float ds, int lo, int hi) {
  int q = lo;
  for (; q + 8 <= hi + 1; q += 8)
    for (int k = 0; k < 8; ++k) col[q + k] += g[q + k] * ds;
  for (; q <= hi; ++q) col[q] += g[q] * ds;
}

}  // namespace

Row_Span Add_Rank1_Update(const float* d, float w, float r, int n, float* vx, float* matrix, std::ptrdiff_t stride) {
  Row_Span span;
  if (n <= 0) return span;
  static thread_local std::vector<float> g;  // the weighted derivatives, reused from call to call
  if (g.size() < std::size_t(n)) g.resize(std::size_t(n));
  for (int q = 0; q < n; ++q) {
    const float gq = d[q] == 0.0f ? 0.0f : w * d[q];
    g[std::size_t(q)] = gq;
    if (gq == 0.0f) continue;
    vx[q] += gq * r;
    if (span.lo < 0) span.lo = q;
    span.hi = q;
  }
  if (span.lo < 0) return span;
  for (int s = span.lo; s < n; ++s) Add_Scaled(matrix + s * stride, g.data(), d[s], span.lo, std::min(s, span.hi));
  return span;
}

void Add_Rank1_Normal_Equations(const float* d, float w, float r, int n) {
  if (n <= 0) return;
  float* matrix = &RJAC(1, 1);
  Add_Rank1_Update(d, w, r, n, &VX(1), matrix, n > 1 ? &RJAC(1, 2) - matrix : 0);
}

}  // namespace Run_Dimensions

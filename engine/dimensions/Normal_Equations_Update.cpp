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

void Add_Rank1_Normal_Equations(const float* d, float w, float r, int n) {
  if (n <= 0) return;
  static thread_local std::vector<float> g;  // the weighted derivatives, reused from call to call
  if (g.size() < std::size_t(n)) g.resize(std::size_t(n));
  int lo = -1, hi = -1;  // the span of rows (from 0) with a derivative
  for (int q = 0; q < n; ++q) {
    const float gq = d[q] == 0.0f ? 0.0f : w * d[q];
    g[std::size_t(q)] = gq;
    if (gq == 0.0f) continue;
    VX(q + 1) += gq * r;
    if (lo < 0) lo = q;
    hi = q;
  }
  if (lo < 0) return;
  for (int s = lo; s < n; ++s) Add_Scaled(&RJAC(1, s + 1), g.data(), d[s], lo, std::min(s, hi));
}

}  // namespace Run_Dimensions

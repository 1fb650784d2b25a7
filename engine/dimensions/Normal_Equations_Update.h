// The share of one observation in the normal equations of a cycle, as a rank-1 update of the
// upper triangle of RJAC taken column by column, where RJAC is contiguous.
#pragma once

#include <cstddef>

namespace Run_Dimensions {

// With g(q) = w d[q] (d[0..n-1] the derivatives by parameters 1..n): VX(q) += g(q) r and
// RJAC(q, s) += g(q) d[s] for q <= s, the rows q with d[q] = 0 or g(q) = 0 left as they are.
// Every product and every sum is the one of the row-by-row form, so with finite derivatives the
// result is that form's to the bit: the update runs over the span of rows that have a
// derivative, and a row inside it without one gets 0 added, which leaves a finite sum as it is
// (the sums start from +0, so none is -0).
void Add_Rank1_Normal_Equations(const float* d, float w, float r, int n);

// The span of rows (from 0) that gained terms, lo = -1 when none did.
struct Row_Span {
  int lo = -1, hi = -1;
};

// The same update into any vector vx[0..n-1] and upper triangle `matrix` stored by columns,
// column s starting at matrix + s * stride (RJAC itself, or a block's partial sums).
Row_Span Add_Rank1_Update(const float* d, float w, float r, int n, float* vx, float* matrix, std::ptrdiff_t stride);

}  // namespace Run_Dimensions

// The share of one observation in the normal equations of a cycle, as a rank-1 update of the
// upper triangle of RJAC taken column by column, where RJAC is contiguous.
#pragma once

namespace Run_Dimensions {

// With g(q) = w d[q] (d[0..n-1] the derivatives by parameters 1..n): VX(q) += g(q) r and
// RJAC(q, s) += g(q) d[s] for q <= s, the rows q with d[q] = 0 or g(q) = 0 left as they are.
// Every product and every sum is the one of the row-by-row form, so with finite derivatives the
// result is that form's to the bit: the update runs over the span of rows that have a
// derivative, and a row inside it without one gets 0 added, which leaves a finite sum as it is
// (the sums start from +0, so none is -0).
void Add_Rank1_Normal_Equations(const float* d, float w, float r, int n);

}  // namespace Run_Dimensions

// The share of one observation (a pattern point) in the normal equations of a cycle.
#pragma once

namespace Peak_Profiles {

// Adds to VX and to the upper triangle of RJAC the terms of an observation with weight w,
// residual r and derivatives DERIV(1..npar) by the refined parameters: with g(q) = w DERIV(q),
// VX(q) += g(q) r and RJAC(q, s) += g(q) DERIV(s) for q <= s, the rows q with DERIV(q) = 0 or
// g(q) = 0 left as they are.  Every product and every sum is the one of the row-by-row form, so
// with finite derivatives the result is that form's to the bit: the update runs column by
// column, where RJAC is contiguous, over the span of rows that have a derivative.
void Add_Point_Normal_Equations(float w, float r, int npar);

}  // namespace Peak_Profiles

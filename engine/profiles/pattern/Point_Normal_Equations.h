// The share of one observation (a pattern point) in the normal equations of a cycle.
#pragma once

#include "engine/dimensions/Normal_Equations_Update.h"

#include <vector>

namespace Peak_Profiles {

// Adds to VX and to the upper triangle of RJAC the terms of an observation with weight w,
// residual r and derivatives DERIV(1..npar) by the refined parameters: with g(q) = w DERIV(q),
// VX(q) += g(q) r and RJAC(q, s) += g(q) DERIV(s) for q <= s, the rows q with DERIV(q) = 0 or
// g(q) = 0 left as they are.  Every product and every sum is the one of the row-by-row form, so
// with finite derivatives the result is that form's to the bit: the update runs column by
// column, where RJAC is contiguous, over the span of rows that have a derivative.
// While the thread collects into a partial sum (Collect_Normal_Equations), the terms go there.
void Add_Point_Normal_Equations(float w, float r, int npar);

// The normal equations of one block of observations, summed apart from RJAC and VX so that
// blocks can run on several threads and be added in a fixed order: the upper triangle of an
// npar x npar matrix by columns, the vector, and the span of rows (from 0) that hold terms.  The
// matrix gains the terms of a few points at a time (`pending`, held with the partial so that
// they live and die with its matrix); the vector and the span gain each point's at once.
struct Normal_Equations_Partial {
  int npar = 0, lo = -1, hi = -1;
  // The sums are in a total already (Add_Partial_Normal_Equations) and are cleared when the
  // partial is next collected into: by the thread that fills it, whose cache then keeps its
  // lines, rather than by the one that hands the blocks over.
  bool moved = false;
  std::vector<float> matrix, vector;
  Run_Dimensions::Rank1_Group pending;
};

// From now on, the calling thread's observations are added to `partial` (sized here for npar
// parameters and cleared), or again to RJAC and VX when partial is null (the terms still held
// for the partial being left are added to it first).
void Collect_Normal_Equations(Normal_Equations_Partial* partial, int npar);

// The sum of the blocks' partial sums of one pass, in double so that the blocks' order of
// addition costs nothing of what single precision can hold: RJAC and VX gain it once, at the end.
struct Normal_Equations_Total {
  int npar = 0, lo = -1, hi = -1;
  std::vector<double> matrix, vector;
};

// The total gains the partial sums (with the terms still pending), entry by entry; the partial
// is cleared at its next Collect_Normal_Equations.
void Add_Partial_Normal_Equations(Normal_Equations_Partial& partial, Normal_Equations_Total& total);

// RJAC and VX gain the total, each entry rounded once to single precision; the total is left
// empty.
void Add_Total_Normal_Equations(Normal_Equations_Total& total);

}  // namespace Peak_Profiles

// The share of one observation in the normal equations, as a rank-1 update of the upper
// triangle of RJAC taken column by column, into RJAC itself or, a few points at a time, into a
// block's partial sums.
#include "engine/profiles/pattern/Point_Normal_Equations.h"

#include "engine/dimensions/Normal_Equations_Update.h"
#include "engine/dimensions/Run_Dimensions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Peak_Profiles {

namespace {

// Where the calling thread's terms go: a block's partial sums, or RJAC and VX when null.
thread_local Normal_Equations_Partial* Target = nullptr;

// dest[q] += col[q], each sum in double, for q = lo .. top: four entries at a time (AVX2 where
// the processor has it), each with the one conversion and the one sum of the entry-by-entry form.
__attribute__((target_clones("avx2", "default"))) void Add_Into_Total(const float* __restrict col,
                                                                     double* __restrict dest, int lo, int top) {
  typedef float Floats __attribute__((vector_size(16)));
  typedef double Doubles __attribute__((vector_size(32)));
  int q = lo;
  for (; q + 4 <= top + 1; q += 4) {
    Floats f;
    Doubles v;
    std::memcpy(&f, col + q, sizeof f);
    std::memcpy(&v, dest + q, sizeof v);
    v += __builtin_convertvector(f, Doubles);
    std::memcpy(dest + q, &v, sizeof v);
  }
  for (; q <= top; ++q) dest[q] += double(col[q]);
}

}  // namespace

void Add_Point_Normal_Equations(float w, float r, int npar) {
  using namespace Run_Dimensions;
  if (npar <= 0) return;
  if (!Target) {
    Add_Rank1_Normal_Equations(&DERIV(1), w, r, npar);
    return;
  }
  const Row_Span span =
      Target->pending.Add(&DERIV(1), w, r, npar, Target->vector.data(), Target->matrix.data(), Target->npar);
  if (span.lo < 0) return;
  Target->lo = Target->lo < 0 ? span.lo : std::min(Target->lo, span.lo);
  Target->hi = std::max(Target->hi, span.hi);
}

void Collect_Normal_Equations(Normal_Equations_Partial* partial, int npar) {
  // The end of a block: its last group of points goes into its partial sums here, on the thread
  // that worked it, not in the strictly ordered hand-over of the blocks.
  if (!partial && Target) Target->pending.Flush();
  Target = partial;
  if (!partial) return;
  const std::size_t n = std::size_t(std::max(npar, 0));
  if (partial->npar != npar || partial->matrix.size() != n * n) {
    partial->pending.Discard();
    partial->npar = npar;
    partial->matrix.assign(n * n, 0.0f);
    partial->vector.assign(n, 0.0f);
    partial->lo = partial->hi = -1;
    partial->moved = false;
    return;
  }
  if (!partial->moved) return;
  // The span that the sums moved into a total reached, cleared; entries outside it were never
  // touched.
  const int lo = partial->lo, hi = partial->hi;
  for (int q = lo; q <= hi; ++q) partial->vector[std::size_t(q)] = 0.0f;
  for (int s = lo; s < npar; ++s) {
    float* col = partial->matrix.data() + std::size_t(s) * n;
    std::fill(col + lo, col + std::min(s, hi) + 1, 0.0f);
  }
  partial->lo = partial->hi = -1;
  partial->moved = false;
}

void Add_Partial_Normal_Equations(Normal_Equations_Partial& partial, Normal_Equations_Total& total) {
  partial.pending.Flush();
  const int lo = partial.lo, hi = partial.hi, npar = partial.npar;
  if (lo < 0 || partial.moved) return;
  const std::size_t n = std::size_t(npar);
  if (total.npar != npar || total.matrix.size() != n * n) {
    total.npar = npar;
    total.matrix.assign(n * n, 0.0);
    total.vector.assign(n, 0.0);
    total.lo = total.hi = -1;
  }
  total.lo = total.lo < 0 ? lo : std::min(total.lo, lo);
  total.hi = std::max(total.hi, hi);
  // Entries outside the span were never touched.
  for (int q = lo; q <= hi; ++q) total.vector[std::size_t(q)] += double(partial.vector[std::size_t(q)]);
  for (int s = lo; s < npar; ++s)
    Add_Into_Total(partial.matrix.data() + std::size_t(s) * n, total.matrix.data() + std::size_t(s) * n, lo,
                   std::min(s, hi));
  partial.moved = true;
}

void Add_Total_Normal_Equations(Normal_Equations_Total& total) {
  using namespace Run_Dimensions;
  const int lo = total.lo, hi = total.hi, npar = total.npar;
  if (lo >= 0) {
    const std::size_t n = std::size_t(npar);
    // A total of +0 added to a finite sum leaves it as it is.
    for (int q = lo; q <= hi; ++q) VX(q + 1) += float(total.vector[std::size_t(q)]);
    for (int s = lo; s < npar; ++s) {
      const double* col = total.matrix.data() + std::size_t(s) * n;
      float* dest = &RJAC(1, s + 1);
      for (int q = lo; q <= std::min(s, hi); ++q) dest[q] += float(col[q]);
    }
  }
  total = Normal_Equations_Total{};
}

}  // namespace Peak_Profiles

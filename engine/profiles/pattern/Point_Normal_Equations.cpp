// The share of one observation in the normal equations, as a rank-1 update of the upper
// triangle of RJAC taken column by column, into RJAC itself or into a block's partial sums.
#include "engine/profiles/pattern/Point_Normal_Equations.h"

#include "engine/dimensions/Run_Dimensions.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Peak_Profiles {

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

// Where the calling thread's terms go: a block's partial sums, or RJAC and VX when null.
thread_local Normal_Equations_Partial* Target = nullptr;

}  // namespace

void Add_Point_Normal_Equations(float w, float r, int npar) {
  using namespace Run_Dimensions;
  if (npar <= 0) return;
  static thread_local std::vector<float> g;  // the weighted derivatives, reused from point to point
  if (g.size() < std::size_t(npar)) g.resize(std::size_t(npar));
  float* vx = nullptr;
  float* matrix = nullptr;
  std::ptrdiff_t stride = 0;  // from one column of the matrix to the next
  if (Target) {
    vx = Target->vector.data();
    matrix = Target->matrix.data();
    stride = Target->npar;
  } else {
    vx = &VX(1);
    matrix = &RJAC(1, 1);
    stride = npar > 1 ? &RJAC(1, 2) - matrix : 0;
  }
  const float* d = &DERIV(1);
  int lo = -1, hi = -1;  // the span of rows (from 0) with a derivative
  for (int q = 0; q < npar; ++q) {
    const float gq = d[q] == 0.0f ? 0.0f : w * d[q];
    g[std::size_t(q)] = gq;
    if (gq == 0.0f) continue;
    vx[q] += gq * r;
    if (lo < 0) lo = q;
    hi = q;
  }
  if (lo < 0) return;
  if (Target) {
    Target->lo = Target->lo < 0 ? lo : std::min(Target->lo, lo);
    Target->hi = std::max(Target->hi, hi);
  }
  // A row without a derivative inside the span gets g(q) DERIV(s) = 0 added, which leaves a
  // finite sum as it is (the sums start from +0, so none is -0).
  for (int s = lo; s < npar; ++s) Add_Scaled(matrix + s * stride, g.data(), d[s], lo, std::min(s, hi));
}

void Collect_Normal_Equations(Normal_Equations_Partial* partial, int npar) {
  Target = partial;
  if (!partial) return;
  const std::size_t n = std::size_t(std::max(npar, 0));
  if (partial->npar != npar || partial->matrix.size() != n * n) {
    partial->npar = npar;
    partial->matrix.assign(n * n, 0.0f);
    partial->vector.assign(n, 0.0f);
    partial->lo = partial->hi = -1;
  }
}

void Add_Partial_Normal_Equations(Normal_Equations_Partial& partial, Normal_Equations_Total& total) {
  const int lo = partial.lo, hi = partial.hi, npar = partial.npar;
  if (lo < 0) return;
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
  for (int q = lo; q <= hi; ++q) {
    float& v = partial.vector[std::size_t(q)];
    total.vector[std::size_t(q)] += double(v);
    v = 0.0f;
  }
  for (int s = lo; s < npar; ++s) {
    float* col = partial.matrix.data() + std::size_t(s) * n;
    double* dest = total.matrix.data() + std::size_t(s) * n;
    for (int q = lo; q <= std::min(s, hi); ++q) {
      dest[q] += double(col[q]);
      col[q] = 0.0f;
    }
  }
  partial.lo = partial.hi = -1;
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

// The share of one observation in the normal equations of a cycle, as a rank-1 update of the
// upper triangle of RJAC taken column by column, where RJAC is contiguous; and the same terms of
// a group of observations held back and added together, a rank-k update of the triangle in tiles
// of four columns and sixteen rows held in registers while they gain every observation of the
// group, so that each entry of the matrix is loaded and stored once for the group rather than
// once per observation, and each load of the derivatives serves four or sixteen products.
#pragma once

#include <cstddef>
#include <vector>

namespace Run_Dimensions {

// With g(q) = w d[q] (d[0..n-1] the derivatives by parameters 1..n): VX(q) += g(q) r and
// RJAC(q, s) += g(q) d[s] for q <= s, the rows q with d[q] = 0 or g(q) = 0 left as they are.
// Every product and every sum is the one of the row-by-row form, so with finite derivatives the
// result is that form's to the bit: the update runs over the span of rows that have a
// derivative, and a row inside it without one gets 0 added, which leaves a finite sum as it is
// (the sums start from +0, so none is -0).
void Add_Rank1_Normal_Equations(const float* d, float w, float r, int n);

// A watcher of the observations' rows: while one is set, each observation of a pass that goes
// into the normal equations first hands it its pattern, its point (powder) or row (integrated
// intensities, the row that closes its group) and its derivatives d[0..n-1] by the n refined
// parameters.  The derivative checks read every observation's row from one pass this way.  The
// points of a powder pattern run on several threads at once: the watcher is called from all of
// them together, each point once.
using Observation_Row_Watcher = void (*)(int pattern, int index, const float* d, int n);
extern Observation_Row_Watcher Watch_Observation_Rows;
inline void Watch_Observation_Row(int pattern, int index, const float* d, int n) {
  if (Watch_Observation_Rows != nullptr) Watch_Observation_Rows(pattern, index, d, n);
}

// The span of rows (from 0) that gained terms, lo = -1 when none did.
struct Row_Span {
  int lo = -1, hi = -1;
};

// The same update into any vector vx[0..n-1] and upper triangle `matrix` stored by columns,
// column s starting at matrix + s * stride (RJAC itself, or a block's partial sums).
Row_Span Add_Rank1_Update(const float* d, float w, float r, int n, float* vx, float* matrix, std::ptrdiff_t stride);

// The rank-1 updates of up to Capacity observations in a row, into one vector and matrix: the
// vector gains each observation's terms at once, the matrix when the group is full or flushed.
// Every entry still gets the same products added in the same order of observations, so the
// matrix ends as the rank-1 updates one by one would leave it, to the bit: the rows and columns
// that one observation leaves alone but another of the group reaches get that observation's
// products of a zero weighted derivative, +-0, which leave a sum that started from +0 as it is.
// An observation with a derivative that is not finite (whose zero products would be NaN) goes in
// by itself, after the group before it.  The matrix must not be read, moved or freed while terms
// are held: flush first (or discard, when it is cleared anyway).
class Rank1_Group {
 public:
  // Enough that the matrix, which the group's update sweeps once, costs little next to the
  // products; few enough that the group's derivatives stay in the first-level cache.
  static constexpr int Capacity = 32;

  Rank1_Group() = default;
  // The held terms point into one matrix: a copy would add them twice.
  Rank1_Group(const Rank1_Group&) = delete;
  Rank1_Group& operator=(const Rank1_Group&) = delete;

  // As Add_Rank1_Update; terms held for another matrix (or another n) are added there first.
  Row_Span Add(const float* d, float w, float r, int n, float* vx, float* matrix, std::ptrdiff_t stride);
  // The held terms added to their matrix.
  void Flush();
  // The held terms dropped.
  void Discard() { count_ = 0, lo_ = hi_ = -1; }

 private:
  float* matrix_ = nullptr;
  std::ptrdiff_t stride_ = 0;
  int n_ = 0, count_ = 0, lo_ = -1, hi_ = -1;
  // Observation p's weighted derivatives at g_[p * n_ + q], its derivatives at d_[p * n_ + s].
  std::vector<float> g_, d_;
};

}  // namespace Run_Dimensions

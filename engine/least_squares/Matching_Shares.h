// The intensities of a profile matching with fixed scale settled together at the peaks of one
// listing.
//
// Each reflection's share of the counts under it, taken alone (Weighted_Share), is one step of
// a fixed-point iteration on all the intensities of the pattern: where peaks overlap, a share
// that grows takes counts its neighbours would also claim, and the iteration creeps along the
// directions the overlaps leave flat by a small fraction a cycle.  The PbSO4 neutron matching
// from a tenth of its widths needed some 900 cycles so, and two starts stood still 0.026 apart.
// The fixed point of those shares is the weighted least-squares fit of the net counts by the
// peaks with the intensities held at or above their floor: it is found here at once, by
// conjugate gradients preconditioned as the share is (so that the first direction is the
// share's own, and the intensities of peaks that coincide keep their ratio, as the shares keep
// it), with the intensities that reach their floor held there while the counts push them down.
#pragma once

#include <vector>

namespace Reliability_Factors {

struct Intensity_Fit {
  // Per point (any numbering from 0): the weight of the fit and what is left of the net count
  // once the calculated counts of the pass are taken off.
  std::vector<double> weight, residual;
  struct Column {
    // The calculated count of the reflection at each of its points per unit of its intensity
    // (several entries may name one point: the two lines of a doublet share one intensity).
    std::vector<int> points;
    std::vector<float> values;
    double start = 0.0;  // the intensity the pass calculated with
    double lower = 0.0;  // its floor
    double upper = 0.0;  // and its top
    // The preconditioner of the share: the column's weighted sum of the calculated counts
    // over its intensity (at least its own diagonal).
    double scale = 0.0;
  };
  std::vector<Column> columns;
  // The weight of the pull of each intensity back to its start, sum proximal scale (I - start)^2,
  // beside the sum of squares.
  double proximal = 0.0;
};

// The intensities that minimise sum w (residual - sum_k (I_k - start_k) values_k)^2 (with the
// pull to the starts) with every I_k within its floor and top.  Worked on the calling thread, in a fixed order: the same on any
// number of threads.  Stops once what the next direction could still lower the sum by is below
// a part in 10^12 of the sum (or after `max_directions`).
struct Fitted_Intensities {
  std::vector<double> intensities;  // of the columns
  double sum = 0.0;                 // the weighted sum of squares they leave
};
Fitted_Intensities Fit_Intensities(const Intensity_Fit& fit, int max_directions = 2000);

}  // namespace Reliability_Factors

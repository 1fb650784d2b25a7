// What settling the intensities of a profile matching together costs a listing: the fit of n
// overlapping peaks (Gaussians 6 points wide at half height, a peak every 5 points, 60 points
// each) from intensities all 1 to counts of intensities 1 to 3, at most the 50 directions a
// listing gives it, for 200 and 2000 peaks: the time grows as the peaks (0.4 to 0.7 ms and 3.7 to
// 7 ms on the shared machine), against a cycle of the bundled PbSO4 matching of some 5 ms.
#include "engine/least_squares/Matching_Shares.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

Reliability_Factors::Intensity_Fit Overlapping_Peaks(int n) {
  Reliability_Factors::Intensity_Fit fit;
  const int spacing = 5, half_window = 30, points = n * spacing + 2 * half_window;
  fit.weight.assign(std::size_t(points), 1.0);
  fit.residual.assign(std::size_t(points), 0.0);
  for (int k = 0; k < n; ++k) {
    Reliability_Factors::Intensity_Fit::Column c;
    const int at = half_window + k * spacing;
    const double truth = 1.0 + double(k % 3);
    double calc = 0.0;
    for (int i = at - half_window; i <= at + half_window; ++i) {
      const double x = double(i - at) / 6.0;
      const double v = std::exp(-4.0 * std::log(2.0) * x * x);
      c.points.push_back(i);
      c.values.push_back(float(v));
      fit.residual[std::size_t(i)] += (truth - 1.0) * v;
      calc += v * v;
    }
    c.start = 1.0;
    c.lower = 1e-8;
    c.upper = 1e30;
    c.scale = 2.0 * calc;
    fit.columns.push_back(std::move(c));
  }
  fit.proximal = 1e-4;
  return fit;
}

void BM_Matching_Fit(benchmark::State& state) {
  const int n = int(state.range(0));
  const auto fit = Overlapping_Peaks(n);
  for (auto _ : state) {
    auto settled = Reliability_Factors::Fit_Intensities(fit, 50);
    benchmark::DoNotOptimize(settled.sum);
  }
  state.counters["peaks"] = n;
}
BENCHMARK(BM_Matching_Fit)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

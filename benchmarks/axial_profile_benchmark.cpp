// The pseudo-Voigt broadened by axial divergence, summed point by point over a stretch of
// pattern where `peaks` peaks overlap, the way a profile pass sums it: each point takes every
// peak in turn.  Each round widens the peaks by a part in a million, as a cycle moves the
// widths, so that every peak is set up again once a round, as in a pass of a refinement.
#include "numerics/profiles/QZTV_CW_Profiles.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_Axial_Profile_Overlapping_Peaks(benchmark::State& state) {
  const int peaks = int(state.range(0));
  constexpr int points = 400;
  std::vector<float> centre(static_cast<std::size_t>(peaks)), width(static_cast<std::size_t>(peaks));
  for (int k = 0; k < peaks; ++k) {
    centre[std::size_t(k)] = 20.0f + 2.0f * float(k) / float(peaks);
    width[std::size_t(k)] = 0.08f + 0.0005f * float(k);
  }
  int round = 0;
  for (auto _ : state) {
    const float grow = 1.0f + 1.0e-6f * float(++round % 1000);
    double sum = 0.0;
    for (int i = 0; i < points; ++i) {
      const float x = 19.5f + 3.0f * float(i) / float(points);
      for (int k = 0; k < peaks; ++k) {
        float d_tt0, d_fwhm, d_eta, d_s, d_d, value;
        QZTV_CW_Profiles::Profile_Value_Asym(0.4f, width[std::size_t(k)] * grow, 0.02f, 0.015f, x,
                                             centre[std::size_t(k)], d_tt0, d_fwhm, d_eta, d_s, d_d, value, true,
                                             false);
        sum += value + d_tt0;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * points * peaks);
}
BENCHMARK(BM_Axial_Profile_Overlapping_Peaks)->Arg(1)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

// Speed of the three-dimensional power-of-two transform (the spin-density map's grids) and
// of the mixed-radix transform on lengths with square, middle and large odd factors.
#include "numerics/QZTV_FFT.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

namespace {

// Times two transform entry points on synthetic data that is the same on each run. Values fills a
// flat buffer, the benchmarks pair it with matching extents or pass it on as a plain vector, and
// the filling stays outside the timed loops. Throughput is reported in complex values, not in
// transforms.
std::vector<QZTV_FFT::Complex_SP> Values(std::size_t n) {
  std::vector<QZTV_FFT::Complex_SP> v(n);
  // The pattern repeats every 85 values; i = 20 gives (-5, 0).
  for (std::size_t i = 0; i < n; ++i) v[i] = QZTV_FFT::Complex_SP(float(i % 17) - 8.0f, float(i % 5));
  return v;
}

void BM_HFFT(benchmark::State& state) {
  const int n1 = int(state.range(0)), n2 = int(state.range(1)), n3 = int(state.range(2));
  QZTV_FFT::Complex_Array<3> grid;
  grid.Extents = {n1, n2, n3};
  // Widening n1 first makes the whole product std::size_t; 128 x 128 x 128 gives 2097152 values.
  grid.Values = Values(std::size_t(n1) * n2 * n3);
  int status = 0;
  for (auto _ : state) {
    QZTV_FFT::HFFT(grid, -1, status);
    benchmark::DoNotOptimize(grid.Values.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(grid.Values.size()));
}
BENCHMARK(BM_HFFT)->Args({32, 32, 32})->Args({64, 64, 64})->Args({128, 64, 32})->Args({128, 128, 128});

void BM_Mixed_Radix_1D(benchmark::State& state) {
  const auto x = Values(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(QZTV_FFT::FFT_Transform(x));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 2310 is 2·3·5·7·11, while 97 * 89 = 8633 has only two large prime factors.
BENCHMARK(BM_Mixed_Radix_1D)->Arg(1024)->Arg(1000)->Arg(4096)->Arg(2310)->Arg(97 * 89);

void BM_Mixed_Radix_3D(benchmark::State& state) {
  const int n = int(state.range(0));
  QZTV_FFT::Complex_Array<3> a;
  a.Extents = {n, n, n};
  a.Values = Values(std::size_t(n) * n * n);
  for (auto _ : state) benchmark::DoNotOptimize(QZTV_FFT::FFT_Transform(a));
  state.SetItemsProcessed(state.iterations() * std::int64_t(a.Values.size()));
}
BENCHMARK(BM_Mixed_Radix_3D)->Arg(30)->Arg(60)->Arg(64);

}  // namespace

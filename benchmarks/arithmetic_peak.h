// The arithmetic limit of one core for eight-lane single precision, measured rather than taken
// from a data sheet (a virtual machine shows neither the clock it runs at nor cycle counters):
// chains of fused multiply-adds on 256-bit registers, enough of them side by side that every
// chain's latency is hidden and only the multiply-add units' throughput counts.  The rate of
// the unfused form (a multiply, then an add of its rounded product) is measured as well: that is
// the form the normal equations keep, so that their sums stay the same to the bit everywhere,
// and it has its own limit on a core whose adds and multiplies share units.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <immintrin.h>

namespace arithmetic_peak {

// Flops of one round of the kernels below: twelve chains of eight lanes, 2 flops a lane.
inline constexpr double Flops_Per_Round = 12.0 * 8.0 * 2.0;

// Twelve chains a <- a m + c for `rounds` rounds, fused, or with the product rounded before the
// add (the build never fuses a multiply and an add written apart); m < 1 keeps every value
// finite and clear of subnormals.
template <bool Fused>
__attribute__((target("avx2,fma"), noinline)) float Rounds(long rounds, float seed) {
  const __m256 m = _mm256_set1_ps(0.999999f), c = _mm256_set1_ps(1.0e-6f);
  __m256 a[12];
  a[0] = _mm256_set1_ps(seed);
  for (int k = 1; k < 12; ++k) a[k] = _mm256_add_ps(a[k - 1], c);
  for (long r = 0; r < rounds; ++r)
#pragma GCC unroll 12
    for (int k = 0; k < 12; ++k)
      a[k] = Fused ? _mm256_fmadd_ps(a[k], m, c) : _mm256_add_ps(_mm256_mul_ps(a[k], m), c);
  for (int k = 1; k < 12; ++k) a[0] = _mm256_add_ps(a[0], a[k]);
  return _mm256_cvtss_f32(a[0]);
}
inline float Fused_Rounds(long rounds, float seed) { return Rounds<true>(rounds, seed); }
inline float Unfused_Rounds(long rounds, float seed) { return Rounds<false>(rounds, seed); }

inline bool Has_Fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// The peak of the fused (or the unfused) form in flops per second of thread CPU time, measured over about `seconds`: the best
// of a few tries, so that a try interrupted by another process counts for little.  0 without
// AVX2 and FMA.
inline double Peak(bool fused, double seconds = 0.05) {
  if (!Has_Fma()) return 0.0;
  constexpr long Rounds = 1L << 20;
  double best = 0.0;
  for (int tries = 0; tries < 5; ++tries) {
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    long done = 0;
    double elapsed = 0.0;
    do {
      const float seed = 1.0f + float(done >> 20);
      benchmark::DoNotOptimize(fused ? Fused_Rounds(Rounds, seed) : Unfused_Rounds(Rounds, seed));
      done += Rounds;
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
      elapsed = double(t1.tv_sec - t0.tv_sec) + 1.0e-9 * double(t1.tv_nsec - t0.tv_nsec);
    } while (elapsed < seconds / 5.0);
    if (elapsed > 0.0) best = std::max(best, double(done) * Flops_Per_Round / elapsed);
  }
  return best;
}

// Counters of a benchmark that does `flops` useful flops in all: their rate, and their share of
// the fused peak, measured right after the timed loop in the same run (the share is given as a
// rate divided by the peak, so that the benchmark library divides it by the same time as the
// flops).
inline void Report_Flops(benchmark::State& state, double flops, double peak = Peak(true)) {
  state.counters["flops"] = benchmark::Counter(flops, benchmark::Counter::kIsRate);
  if (peak > 0.0) state.counters["peak_share"] = benchmark::Counter(flops / peak, benchmark::Counter::kIsRate);
}

}  // namespace arithmetic_peak

// Speed of building space groups: every phase of a job builds one, and the reflection and
// Wyckoff routines rebuild groups in their searches.
#include <benchmark/benchmark.h>

#include <string>

#include "symmetry/QZTV_Symmetry.h"

static void BM_Set_SpaceGroup(benchmark::State& state, const char* symbol) {
  QZTV_Symmetry::SpaceGroup_Type spg;
  for (auto _ : state) {
    QZTV_Symmetry::Set_SpaceGroup(symbol, spg);
    benchmark::DoNotOptimize(spg.Multiplicity);
  }
}
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, P21c, "P 21/c");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Fd3m, "F d -3 m");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, P63mmc, "P 63/m m c");

static void BM_Set_SpaceGroup_Hall(benchmark::State& state) {
  QZTV_Symmetry::SpaceGroup_Type spg;
  for (auto _ : state) {
    QZTV_Symmetry::Set_SpaceGroup("-F 4vw 2vw 3", spg, std::nullopt, std::nullopt, "HAL");
    benchmark::DoNotOptimize(spg.Multiplicity);
  }
}
BENCHMARK(BM_Set_SpaceGroup_Hall);

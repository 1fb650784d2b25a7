// Speed of building space groups: every phase of a job builds one, and the reflection and
// Wyckoff routines rebuild groups in their searches.  Each group is built from its
// Hermann-Mauguin symbol (the usual road of a control file) and from its Hall symbol.
#include <benchmark/benchmark.h>

#include <optional>
#include <string_view>

#include "symmetry/QZTV_Symmetry.h"

// mode: nullptr lets the constructor choose, as a control file does.
static void BM_Set_SpaceGroup(benchmark::State& state, const char* symbol, const char* mode) {
  const std::optional<std::string_view> m = mode ? std::optional<std::string_view>(mode) : std::nullopt;
  QZTV_Symmetry::SpaceGroup_Type spg;
  for (auto _ : state) {
    QZTV_Symmetry::Set_SpaceGroup(symbol, spg, std::nullopt, std::nullopt, m);
    benchmark::DoNotOptimize(spg.Multiplicity);
  }
  if (QZTV_Symmetry::Symmetry_Error) state.SkipWithError("the symbol does not build a group");
}
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, P1, "P 1", nullptr);
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, P21c, "P 21/c", nullptr);
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Fm3m, "F m -3 m", nullptr);
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Ia3d, "I a -3 d", nullptr);
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, R3mH, "R -3 m:H", nullptr);
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, P63mmc, "P 63/m m c", nullptr);
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Fd3m, "F d -3 m", nullptr);

BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Hall_P1, "P 1", "HAL");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Hall_P21c, "-P 2ybc", "HAL");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Hall_Fm3m, "-F 4 2 3", "HAL");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Hall_Ia3d, "-I 4bd 2c 3", "HAL");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Hall_R3mH, "-R 3 2\"", "HAL");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Hall_P63mmc, "-P 6c 2c", "HAL");
BENCHMARK_CAPTURE(BM_Set_SpaceGroup, Hall_Fd3m, "-F 4vw 2vw 3", "HAL");

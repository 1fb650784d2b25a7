// Speed of the reflection generators: every phase of a job lists its independent reflections
// once per run, and a large cubic cell at high resolution is the heaviest common case (the scan
// box holds tens of thousands of triples, each tested against the group).
#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <vector>

#include "crystal/QZTV_Cell_Metrics.h"
#include "crystal/QZTV_Reflections.h"
#include "symmetry/QZTV_Symmetry.h"

namespace {

struct Phase {
  const char* symbol;
  std::array<float, 3> lengths;
  std::array<float, 3> angles;
};

// The independent reflections with d >= dmin (angstrom), sorted by sin(theta)/lambda as the
// engine asks for them, or in scan order, the generator of a phase's reflection list.
void BM_Generate(benchmark::State& state, Phase phase, bool sorted, bool friedel, float dmin) {
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record(phase.lengths, phase.angles, cell);
  QZTV_Symmetry::SpaceGroup_Type group;
  QZTV_Symmetry::Set_SpaceGroup(phase.symbol, group);
  // Sized as the engine sizes its lists: the reflections of the sphere over the multiplicity.
  const int capacity =
      QZTV_Reflections::Max_Reflections_Estimate(0.5f / dmin, cell.Cell_Volume, std::nullopt, group.Multiplicity);
  std::vector<QZTV_Reflections::Hkl_Entry_Type> list(static_cast<std::size_t>(capacity));
  int n = 0;
  for (auto _ : state) {
    if (sorted)
      QZTV_Reflections::Generate_Reflections_Sorted(cell, group, friedel, dmin, 1.0e6f, "R", n, list);
    else
      QZTV_Reflections::Generate_Reflections_AU(cell, group, friedel, 0.0f, 0.5f / dmin, n, list);
    benchmark::DoNotOptimize(n);
  }
  if (n >= capacity) state.SkipWithError("the list is too short");
  state.counters["reflections"] = n;
}

constexpr Phase Fm3m{"F m -3 m", {30.0f, 30.0f, 30.0f}, {90.0f, 90.0f, 90.0f}};
constexpr Phase P21c{"P 21/c", {10.0f, 12.0f, 15.0f}, {90.0f, 105.0f, 90.0f}};
constexpr Phase P212121{"P 21 21 21", {10.0f, 12.0f, 15.0f}, {90.0f, 90.0f, 90.0f}};
// A triclinic cell keeps every reflection of the half sphere: the longest working lists.
constexpr Phase P1{"P 1", {20.0f, 25.0f, 30.0f}, {80.0f, 95.0f, 100.0f}};
constexpr Phase R3cR{"R -3 c:R", {12.0f, 12.0f, 12.0f}, {77.3f, 77.3f, 77.3f}};

}  // namespace

BENCHMARK_CAPTURE(BM_Generate, Fm3m_Sorted, Fm3m, true, true, 0.8f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, Fm3m_AU, Fm3m, false, true, 0.8f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, P21c_Sorted, P21c, true, true, 0.8f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, P212121_Sorted_Anomalous, P212121, true, false, 0.8f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, P1_Sorted, P1, true, true, 0.8f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, P1_AU, P1, false, true, 0.8f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, R3cR_Sorted, R3cR, true, true, 0.8f)->Unit(benchmark::kMillisecond);

// Speed of reading the magnetic group table (once per process, on the first magnetic phase) and
// of building a magnetic group from the table held.
#include <benchmark/benchmark.h>

#include "magnetic/QZTV_Magnetic_Database.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"

static void BM_Read_Magnetic_Database(benchmark::State& state) {
  for (auto _ : state) {
    QZTV_Magnetic_Database::Read_Magnetic_Database();
    benchmark::DoNotOptimize(QZTV_Magnetic_Database::Magnetic_Database.Groups.size());
  }
}
BENCHMARK(BM_Read_Magnetic_Database)->Unit(benchmark::kMillisecond);

static void BM_Set_Magnetic_Space_Group(benchmark::State& state, const char* symbol, const char* setting) {
  QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type g;
  for (auto _ : state) {
    QZTV_Magnetic_Symmetry::Set_Magnetic_Space_Group(symbol, setting, g);
    benchmark::DoNotOptimize(g.General_Multiplicity);
  }
}
BENCHMARK_CAPTURE(BM_Set_Magnetic_Space_Group, Pa21c, "P_a2_1/c", "");
BENCHMARK_CAPTURE(BM_Set_Magnetic_Space_Group, Fd3m_shifted, "Fd-3m", "a,b,c;1/8,1/8,1/8");

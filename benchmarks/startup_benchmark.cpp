// Start-up of the program: the console run with no job at all (a fresh process, measured by
// the CPU time the child used), and apart the clearing of the job state that every
// control-file read begins with.  The child's peak memory is not reported here: the spawned
// child shares this process's pages until it starts the console, and the kernel counts them
// in its peak; measure it on its own (e.g. /usr/bin/time -v).  Both should follow
// the job's own dimensions, not the largest ones the engine allows.
#include "benchmarks/console_child.h"
#include "engine/parameters/Refinement_Codes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The machine is shared: the least of the repeats is the figure to compare.
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

namespace fs = std::filesystem;

void BM_Startup_No_Job(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("helvorin_startup_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (auto _ : state) {
    const auto run = console_child::Run(dir, {"nojob"});
    if (!run) {
      state.SkipWithError(("cannot run " + console_child::Console_Binary()).c_str());
      break;
    }
    state.SetIterationTime(run->cpu);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_Startup_No_Job)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ComputeStatistics("min", Least);

void BM_Clear_Work_Arrays(benchmark::State& state) {
  for (auto _ : state) Refinement_Codes::Clear_Work_Arrays();
}
BENCHMARK(BM_Clear_Work_Arrays)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", Least);

}  // namespace

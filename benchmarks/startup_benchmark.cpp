// Start-up of the program: the console run with no job at all (a fresh process, measured by
// the CPU time the child used), and apart the clearing of the job state that every
// control-file read begins with.  The child's peak memory is not reported here: the spawned
// child shares this process's pages until it starts the console, and the kernel counts them
// in its peak; measure it on its own (e.g. /usr/bin/time -v).  Both should follow
// the job's own dimensions, not the largest ones the engine allows.
#include "engine/parameters/Refinement_Codes.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The machine is shared: the least of the repeats is the figure to compare.
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

namespace fs = std::filesystem;

// The console binary of this build; HELVORIN_CONSOLE_BINARY names another one (an older
// build, to compare).
std::string Console_Binary() {
  if (const char* other = std::getenv("HELVORIN_CONSOLE_BINARY")) return other;
  return HELVORIN_CONSOLE;
}

void BM_Startup_No_Job(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("helvorin_startup_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string input = (dir / "enter.txt").string();
  std::ofstream(input) << '\n';
  const std::string binary = Console_Binary();
  std::string arg0 = "helvorin_console", arg1 = "nojob";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError(("cannot start " + binary).c_str());
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status)) {
      state.SkipWithError("the console did not end normally");
      break;
    }
    state.SetIterationTime(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
  }
  posix_spawn_file_actions_destroy(&actions);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_Startup_No_Job)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ComputeStatistics("min", Least);

void BM_Clear_Work_Arrays(benchmark::State& state) {
  for (auto _ : state) Refinement_Codes::Clear_Work_Arrays();
}
BENCHMARK(BM_Clear_Work_Arrays)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", Least);

}  // namespace

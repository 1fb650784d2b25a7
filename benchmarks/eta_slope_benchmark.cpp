// What a slope of eta in the angle costs a least-squares cycle: the X-ray PbSO4 job of examples/
// (5961 points, pseudo-Voigt peaks, 30 refined parameters among them the cell) run whole by the
// console program on one thread, with X = 0.005 held and with X = 0 (the job text otherwise the
// same), each for 6 cycles and for 1.  The CPU time of 6 cycles less that of 1 is the cost of
// five cycles without the set-up, the data read and the closing files: the figure a user sees
// grow when eta follows the angle.  The four runs are taken in turn, round after round, and the
// least CPU time of each over the rounds counts (the machine is shared).  Counters:
// eta_slope_cpu_ratio (the cost of the cycles with X = 0.005 over that with X = 0) and the CPU
// milliseconds of one cycle of each.  HELVORIN_CONSOLE_BINARY runs another build's console
// program, to compare.
#include "benchmarks/benchmark_job.h"
#include "benchmarks/console_child.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The X-ray PbSO4 job with `cycles` cycles and the slope X of eta given (its code stays 0),
// written as `file`; false when the bundled job does not have the lines looked for.
bool Write_Job(const fs::path& file, int cycles, const std::string& x) {
  std::vector<std::string> lines = Lines(fs::path(HELVORIN_SOURCE_DIR) / "examples" / "pbso4_xra.pcr");
  bool ncy = false, slope = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("!NCY", 0) == 0) ncy = benchmark_job::Replace_Field(lines[i + 1], 0, std::to_string(cycles));
    // The line of values below the header of U, V, W, X, Y.
    if (lines[i].rfind("!       U ", 0) == 0 && lines[i].find(" X ") != std::string::npos)
      slope = benchmark_job::Replace_Field(lines[i + 1], 3, x);
  }
  std::ofstream out(file, std::ios::binary);
  for (const auto& line : lines) out << line << '\n';
  return ncy && slope && bool(out);
}

void BM_Eta_Slope_Cycles(benchmark::State& state) {
  // A directory of its own; the current one is left to the benchmarks that work in theirs.
  const fs::path dir = fs::temp_directory_path() / ("helvorin_eta_slope_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Removed {
    fs::path dir;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } removed{dir};
  const fs::path data = fs::path(HELVORIN_SOURCE_DIR) / "examples" / "PBSO4.XRA";
  struct Variant {
    int cycles;
    const char* x;
  };
  constexpr std::array<Variant, 4> variants{{{1, "0.000000"}, {6, "0.000000"}, {1, "0.005000"}, {6, "0.005000"}}};
  constexpr int Rounds = 7;
  std::array<double, 4> least;
  least.fill(std::numeric_limits<double>::infinity());
  for (auto _ : state) {
    for (int round = 0; round < Rounds; ++round)
      for (std::size_t v = 0; v < variants.size(); ++v) {
        // A run rewrites its control file: a fresh one every time.
        std::error_code ec;
        fs::copy_file(data, dir / "PBSO4.XRA", fs::copy_options::overwrite_existing, ec);
        if (ec || !Write_Job(dir / "pbso4_xra.pcr", variants[v].cycles, variants[v].x)) {
          state.SkipWithError("the X-ray PbSO4 job could not be written");
          return;
        }
        const auto run = console_child::Run(dir, {"pbso4_xra", "PBSO4.XRA"}, {"HELVORIN_THREADS=1"});
        if (!run || run->status != 0) {
          state.SkipWithError(("the X-ray PbSO4 job failed: " + console_child::Console_Binary()).c_str());
          return;
        }
        least[v] = std::min(least[v], run->cpu);
      }
    const double flat = least[1] - least[0], sloped = least[3] - least[2];
    state.SetIterationTime(sloped / 5.0);
    state.counters["eta_slope_cpu_ratio"] = sloped / flat;
    state.counters["cycle_cpu_ms_x0"] = 1.0e3 * flat / 5.0;
    state.counters["cycle_cpu_ms_x0.005"] = 1.0e3 * sloped / 5.0;
  }
  state.counters["threads"] = 1;
}
BENCHMARK(BM_Eta_Slope_Cycles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

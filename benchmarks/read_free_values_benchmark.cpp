// Speed of reading the values of a free-format data file: 100 001 intensities written as the
// large least-squares job writes them (F14.4, eight to a record), read into the pattern's
// array in one call as the free-format readers do, at the thread count of the argument (a
// long run is parsed over the threads).  Counters: values read and the time per value;
// instructions are best taken from a callgrind run of this benchmark alone.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "benchmarks/benchmark_job.h"
#include "engine/data/Profile_Data_Lines.h"
#include "platform/format.h"
#include "platform/threads.h"
#include "platform/units.h"

namespace {

namespace dl = Profile_Data_Input::Data_Lines;

void BM_Read_Free_Values(benchmark::State& state) {
  constexpr int Values = 100001;
  benchmark_job::Enter_Scratch_Directory("helvorin_read_bench");
  {
    std::string text;
    for (int i = 0; i < Values; ++i)
      text += platform::Format("(F14.4)", 300.0f + 0.37f * float(i % 9973)) + ((i + 1) % 8 == 0 ? "\n" : "");
    const int unit = platform::Get_Free_Unit_Number();
    platform::Open_Unit(unit, "values.dat", {platform::File_Status::Replace, platform::File_Action::Write});
    platform::Write_Line(unit, text);
    platform::Close_Unit(unit);
  }
  std::vector<float> y(Values);
  const int threads_before = platform::Thread_Count();
  platform::Set_Thread_Count(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    platform::Open_Unit(dl::Data_Unit, "values.dat", {platform::File_Status::Old, platform::File_Action::Read});
    dl::Opened();
    state.ResumeTiming();
    if (dl::Read_Free_Values(std::span<float>(y)) != 0) state.SkipWithError("the values could not be read");
    benchmark::DoNotOptimize(y.data());
    state.PauseTiming();
    platform::Close_Unit(dl::Data_Unit);
    state.ResumeTiming();
  }
  platform::Set_Thread_Count(threads_before);
  state.counters["values"] = Values;
  state.counters["threads"] = double(state.range(0));
  state.counters["per_value"] = benchmark::Counter(double(Values), benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_Read_Free_Values)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Speed of the edit-descriptor formatter on a typical listing line (cached format).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/units.h"

static void BM_Format_Listing_Line(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    ++n;
    std::string s = platform::Format("(I5,3F10.4,2X,A)", n, 0.123456 * n, -1.5f, 1234.5678, "Fe1");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_Format_Listing_Line);

static void BM_List_Directed_Line(benchmark::State& state) {
  float x = 0.1f;
  for (auto _ : state) {
    x += 1.0f;
    std::string s = platform::List_Write_Text(3, x, double(x) * 1e-3, true, "label");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_List_Directed_Line);

// A whole profile written in one statement, as the pattern files write their counts: 100000
// values, ten to a record.
static void BM_Write_Long_Array(benchmark::State& state) {
  std::vector<float> y(100000);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = 0.5f * float(i);
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Unit(unit, "/dev/null", {platform::File_Status::Old, platform::File_Action::Write});
  for (auto _ : state) benchmark::DoNotOptimize(platform::Write(unit, "(10F10.3)", y));
  platform::Close_Unit(unit);
}
BENCHMARK(BM_Write_Long_Array)->Unit(benchmark::kMillisecond);

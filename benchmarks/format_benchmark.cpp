// Speed of the edit-descriptor formatter on a typical listing line (cached format).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/format.h"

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

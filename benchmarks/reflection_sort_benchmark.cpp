// Speed of the ordering of a pattern's reflection rows by position: once per phase at set-up
// (here a list in the reverse order of its positions, the worst case of an exchange sort) and
// once for all phases of a pattern together (the phases' ordered lists interleaved).
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"

#include <benchmark/benchmark.h>

namespace {

namespace RD = Run_Dimensions;

// Two phases of `per_phase` reflections each in pattern 1.
void New_Rows(int per_phase) {
  const int n = 2 * per_phase;
  RD::MaxPARAM = 20;
  RD::MaxPOINT = 100;
  RD::MaxREFLX = n;
  RD::MaxOVERL = 10;
  RD::NPATT = 1;
  RD::Allocate_Arrays();
  Engine_State::Job = Engine_State::Job_Record{};
  Engine_State::Job.Nph = 2;
  Engine_State::Pattern(1) = Engine_State::Pattern_Record{};
  for (int ph = 1; ph <= 2; ++ph) {
    Engine_State::Phase_Pattern(ph, 1) = Engine_State::Phase_Pattern_Record{};
    Engine_State::Phase_Pattern(ph, 1).NREF = per_phase;
    Engine_State::Phase_Pattern(ph, 1).Npr = 9;
  }
}

// Phase 1 in descending or ascending positions, phase 2
// ascending, the two interleaving.
void Fill_Positions(int per_phase, bool phase1_descending) {
  const int half = per_phase;
  for (int m = 0; m < half; ++m) {
    RD::REFS(1 + m, 2, 1) = 1000.0f + 3.0f * float(phase1_descending ? half - m : m);
    RD::REFS(1 + half + m, 2, 1) = 1001.0f + 3.0f * float(m);
  }
}

// Argument: the number of reflections sorted (of the phase; of the two phases together).
void BM_Sort_Phase_Reversed(benchmark::State& state) {
  const int n = int(state.range(0));
  New_Rows(n);
  for (auto _ : state) {
    state.PauseTiming();
    Fill_Positions(n, true);
    state.ResumeTiming();
    Reflection_Input::Sort_Reflections(1, RD::MaxREFLX, 1);
    benchmark::DoNotOptimize(RD::REFS(1, 2, 1));
  }
  state.counters["reflections"] = n;
}
BENCHMARK(BM_Sort_Phase_Reversed)->Arg(1000)->Arg(9000)->Arg(35000)->Unit(benchmark::kMillisecond);

void BM_Sort_All_Phases(benchmark::State& state) {
  const int n = int(state.range(0));
  New_Rows(n / 2);
  for (auto _ : state) {
    state.PauseTiming();
    Fill_Positions(n / 2, false);
    state.ResumeTiming();
    Reflection_Input::Sort_Reflections(1, RD::MaxREFLX, Reflection_Input::All_Phases);
    benchmark::DoNotOptimize(RD::REFS(1, 2, 1));
  }
  state.counters["reflections"] = n;
}
BENCHMARK(BM_Sort_All_Phases)->Arg(1000)->Arg(9000)->Arg(35000)->Unit(benchmark::kMillisecond);

}  // namespace

// Speed of writing the .prf file in each layout, through the writer the end of a run calls: a
// constant-wavelength pattern of 100001 points (5 to 105 degrees) with 2000 reflections of one
// phase, counts from about 200 to 50000 (one decimal), written to /dev/null.  The layouts:
// blocks (Prf 1), IGOR (2), columns with the ticks after the points (3) and beside them (-3);
// on one thread and on every core (the argument: 1 or 0).
// Counters: the time a point (the header and the reflection lines included); instructions a
// point from a callgrind run of one layout (--benchmark_filter, --toggle-collect on Write_Layout)
// divided by the points and the iterations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "benchmarks/benchmark_job.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/plotfiles/Profile_Files.h"
#include "engine/state/Engine_State.h"
#include "platform/units.h"

namespace {

namespace rd = Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

constexpr int Points = 100001, Reflections = 2000;
constexpr float First = 5.0f, Step = 0.001f;

// The pattern as the end of a run hands it to the writers: peaks of a few tens of thousands
// of counts on a background of a few hundred, YC near Y, the background in BK.
void Prepare_Pattern(int prf) {
  rd::MaxPARAM = 20;
  rd::MaxPOINT = Points;
  rd::MaxREFLX = Reflections;
  rd::MaxOVERL = 10;
  rd::NPATT = 1;
  rd::Allocate_Arrays();
  Job = Engine_State::Job_Record{};
  Job.Nph = 1;
  Pattern(1) = Engine_State::Pattern_Record{};
  Phase(1) = Engine_State::Phase_Record{};
  Phase_Pattern(1, 1) = Engine_State::Phase_Pattern_Record{};
  Control_File::PCR_Title = "Plot file benchmark pattern";
  auto& pt = Pattern(1);
  pt.Job = 1;
  pt.Uni = 0;
  pt.Npr = 7;
  pt.Prf = prf;
  pt.Thmin = First;
  pt.Step = Step;
  pt.NPTS = Points;
  pt.Thmax = First + Step * float(Points - 1);
  pt.Constant_Step = 1;
  pt.Lambda1 = pt.Lambda2 = 1.5940f;
  pt.Tsample = 300.0f;
  pt.Plot_Low = pt.Thmin;
  pt.Plot_High = pt.Thmax;
  Phase(1).Phase_SpG_Symbol = "P 1";
  Phase_Pattern(1, 1).Phase_Pattern_Cell = {5.1f, 6.2f, 7.3f, 91.0f, 92.0f, 93.0f};
  for (int i = 1; i <= Points; ++i) {
    const float x = First + Step * float(i - 1);
    const float peak = 50000.0f * std::exp(-std::pow(std::fmod(x, 0.37f) - 0.18f, 2.0f) / 0.0008f);
    rd::TXV(i, 1) = x;
    rd::BK(i, 1) = 200.0f + 0.5f * x;
    rd::YC(i, 1) = rd::BK(i, 1) + peak;
    rd::Y(i, 1) = rd::YC(i, 1) + 3.0f * std::sin(37.0f * x) * std::sqrt(rd::YC(i, 1));
  }
  for (int j = 1; j <= Reflections; ++j) {
    rd::IREFS(j, 1) = Reflection_Input::Pack_Irefs(j % 13, (j / 13) % 11 - 5, j % 7, 1, 1);
    rd::REFS(j, 2, 1) = First + 0.05f * float(j);
  }
  Phase_Pattern(1, 1).NREF = Reflections;
}

// Apart, for a callgrind run to count its instructions alone (--toggle-collect='*Write_Layout*').
[[gnu::noinline]] void Write_Layout(int prf) {
  const float maximum = 50400.0f;
  switch (prf) {
    case 1: Plot_Files::Write_Prf_Blocks(1, 0, Reflections, 0.0f, maximum); break;
    case 2: Plot_Files::Write_Prf_Igor(1, Reflections, 1, Points); break;
    default: Plot_Files::Write_Prf_Columns(1, Reflections, 0, maximum); break;
  }
}

void BM_Write_Prf(benchmark::State& state, int prf) {
  benchmark_job::Use_Threads(state, 0);
  Prepare_Pattern(prf);
  constexpr int Unit = 17;
  platform::Open_Unit(Unit, "/dev/null", {platform::File_Status::Old, platform::File_Action::Write});
  for (auto _ : state) {
    Pattern(1).Prf = prf;
    Write_Layout(prf);
  }
  platform::Close_Unit(Unit);
  state.counters["points"] = Points;
  state.counters["time_a_point"] =
      benchmark::Counter(double(Points), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_Write_Prf, blocks, 1)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write_Prf, igor, 2)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write_Prf, columns, 3)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write_Prf, beside, -3)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

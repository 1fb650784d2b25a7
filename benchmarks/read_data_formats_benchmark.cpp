// Speed of reading a data file in each layout, through the pattern reader a job calls: 100001
// points of one scan written as users' files give them (free format, the fixed format of
// pairs, x y sigma, x y, UXD, CSV, GSAS STD, ESD, ALT and FXYE banks, a multi-bank time-of-flight
// file, a numor file of the diffractometers' own layout), read into a pattern of 100001 rows.
// Counters: the values a file holds (the abscissae, intensities, deviations and count numbers
// written), and the time per value; instructions per value from a callgrind run of one
// benchmark (--benchmark_filter) divided by the values, the writing of the file apart: one
// iteration (--benchmark_min_time=0) with only the reader counted, at one thread (on more, the
// free-format reader's blocks run in worker threads that the toggle does not count),
//   HELVORIN_THREADS=1 valgrind --tool=callgrind --toggle-collect='Profile_Data_Input::Read_Profile_Data(int)'
//     helvorin_benchmarks --benchmark_filter='BM_Read_Data_Format/2$' --benchmark_min_time=0
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "benchmarks/benchmark_job.h"
#include "engine/data/Profile_Data_Input.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/units.h"

namespace {

namespace rd = Run_Dimensions;
constexpr int Points = 100001;
constexpr double First = 5.0, Step = 0.001;

std::string Printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// In 64 bits: the product passes 2^31 from 271,000 points on.
long Counts(int i) { return 200 + (long(i) * 7919) % 9973; }
double X(int i) { return First + Step * double(i); }

struct Layout {
  const char* name;
  int ins;
  const char* extension;
  int values_a_point;
  std::string (*write)();
  int job = 0;  // -1 for time of flight
};

std::string Free() {
  std::string s = "5.000 0.001 105.000\n";
  for (int i = 0; i < Points; ++i) s += std::to_string(Counts(i)) + ((i + 1) % 10 == 0 ? "\n" : " ");
  return s + "\n";
}

std::string Xy_Sigma() {
  std::string s = "c1\nc2\nc3\nc4\nc5\nc6\n";
  for (int i = 0; i < Points; ++i)
    s += Printed("%10.4f", X(i)) + Printed(" %9.1f", double(Counts(i))) + Printed(" %9.4f", std::sqrt(double(Counts(i)))) + "\n";
  return s;
}

// Two columns, x and y, without deviations: the counts give them.
std::string Xy() {
  std::string s = "c1\nc2\nc3\nc4\nc5\nc6\n";
  for (int i = 0; i < Points; ++i) s += Printed("%10.4f", X(i)) + Printed(" %9.1f", double(Counts(i))) + "\n";
  return s;
}

std::string Uxd() {
  std::string s = "_FILEVERSION = 1\n_START = 5.0\n_STEPSIZE = 0.001\n_COUNTS\n";
  for (int i = 0; i < Points; ++i) s += std::to_string(Counts(i)) + ((i + 1) % 8 == 0 ? "\n" : " ");
  return s + "\n";
}

std::string Csv() {
  std::string s = "Title 1,scan\nData angle range,5.000,105.000\nScan step size,0.001\nNo. of points,100001\n"
                  "[Scan points]\nAngle,Counts\n";
  for (int i = 0; i < Points; ++i) s += Printed("%.3f", X(i)) + "," + std::to_string(Counts(i)) + "\n";
  return s;
}

std::string Gsas_Head(const char* rest, int records) {
  return "a scan\nBANK 1 100001 " + std::to_string(records) + " " + rest + "\n";
}

std::string Gsas_Std() {
  std::string s = Gsas_Head("CONST 500 0.1 0 0 STD", 10001);
  for (int i = 0; i < Points; ++i) s += Printed(" 1%6.0f", double(Counts(i))) + ((i + 1) % 10 == 0 ? "\n" : "");
  return s + "\n";
}

std::string Gsas_Esd() {
  std::string s = Gsas_Head("CONST 500 0.1 0 0 ESD", 20001);
  for (int i = 0; i < Points; ++i)
    s += Printed("%8.1f", double(Counts(i))) + Printed("%8.3f", std::sqrt(double(Counts(i)))) + ((i + 1) % 5 == 0 ? "\n" : "");
  return s + "\n";
}

std::string Gsas_Alt() {
  std::string s = Gsas_Head("CONST 500 0.1 0 0 ALT", 25001);
  for (int i = 0; i < Points; ++i)
    s += Printed("%8.0f", 32.0 * 100.0 * X(i)) + Printed("%7.1f", double(Counts(i))) +
         Printed("%5.1f", std::sqrt(double(Counts(i)))) + ((i + 1) % 4 == 0 ? "\n" : "");
  return s + "\n";
}

std::string Gsas_Fxye() {
  std::string s = Gsas_Head("CONST 500 0.1 0 0 FXYE", Points);
  for (int i = 0; i < Points; ++i)
    s += Printed("%10.2f", 100.0 * X(i)) + Printed("%10.1f", double(Counts(i))) + Printed("%10.4f", std::sqrt(double(Counts(i)))) + "\n";
  return s;
}

std::string Multibank() {
  std::string s = "multi-bank file\nBANK 1\n";
  for (int i = 0; i < Points; ++i)
    s += Printed("%12.3f", 1000.0 + 0.5 * double(i)) + Printed(" %10.1f", double(Counts(i))) +
         Printed(" %9.4f", std::sqrt(double(Counts(i)))) + "\n";
  return s;
}

std::string Fixed_Pairs() {
  std::string s = "5.000 0.001 105.000\n";
  for (int i = 0; i < Points; ++i) s += Printed(" 1%6.0f", double(Counts(i))) + ((i + 1) % 10 == 0 ? "\n" : "");
  return s + "\n";
}

const Layout Layouts[] = {
    {"free", 0, ".dat", 1, Free},
    {"fixed_pairs", 1, ".dat", 2, Fixed_Pairs},
    {"xy_sigma", 10, ".xye", 3, Xy_Sigma},
    {"uxd", 9, ".uxd", 1, Uxd},
    {"csv", 13, ".csv", 2, Csv},
    {"gsas_std", 12, ".gsas", 2, Gsas_Std},
    {"gsas_esd", 12, ".gsas", 2, Gsas_Esd},
    {"gsas_alt", 12, ".gsas", 3, Gsas_Alt},
    {"gsas_fxye", 12, ".gsas", 3, Gsas_Fxye},
    {"multibank_tof", 14, ".dat", 3, Multibank, -1},
    {"xy", 10, ".xy", 2, Xy},
};

void BM_Read_Data_Format(benchmark::State& state) {
  const Layout& layout = Layouts[state.range(0)];
  benchmark_job::Enter_Scratch_Directory("helvorin_read_formats_bench");
  const std::string name = std::string("data_") + layout.name;
  std::ofstream(name + layout.extension) << layout.write();
  platform::Open_Unit(60, "screen.txt", {platform::File_Status::Replace, platform::File_Action::Write});
  Run_IO::Screen_Unit = 60;
  rd::NPATT = 1;
  rd::MaxPOINT = Points + 16;
  for (auto* a : {&rd::TXV, &rd::Y, &rd::VAR, &rd::YC, &rd::BK}) a->allocate(1, rd::MaxPOINT, 1, 1, 0.0f);
  rd::IWW.allocate(1, rd::MaxPOINT, 1, 1, 0);
  Engine_State::Job.Rpa = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Engine_State::Pattern(1) = Engine_State::Pattern_Record{};
    Engine_State::Pattern(1).Ins = layout.ins;
    Engine_State::Pattern(1).Job = layout.job;
    Run_IO::Data_File_Names(1) = name;
    Run_IO::Data_File_Ext(1) = layout.extension;
    Profile_Data_Input::Data_Unit_Kept_Open = false;
    platform::Open_Unit(7, "listing.out", {platform::File_Status::Replace, platform::File_Action::Write});
    state.ResumeTiming();
    Profile_Data_Input::Read_Profile_Data(1);
    state.PauseTiming();
    if (Engine_State::Pattern(1).NPTS < Points - 1) state.SkipWithError("the file was not read whole");
    platform::Close_Unit(7);
    state.ResumeTiming();
  }
  const double values = double(Points) * layout.values_a_point;
  state.SetLabel(layout.name);
  state.counters["values"] = values;
  state.counters["per_value"] =
      benchmark::Counter(values, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Read_Data_Format)->DenseRange(0, int(std::size(Layouts)) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

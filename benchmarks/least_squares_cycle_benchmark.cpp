// Speed of one least-squares cycle on a constant-wavelength neutron pattern of 10001 points
// (5 to 120 degrees) of a triclinic phase with about a thousand reflections and 50 refined
// parameters (scale, six background coefficients, zero, U, V, W, eta, X, the six cell
// parameters, positions, B and two occupancies): the whole cycle with its listing, and apart
// the pattern pass (ordering, background, points with the normal matrix, chi2) and the
// solution of the normal equations, on one thread and on every core.  A large job (100001
// points, 200 atoms) shows how the cycle, and the reflections' terms apart, scale from 1 to 8 threads.  The cycle is also timed with more atoms (more refined
// positions and B factors, the same reflections) to show how its cost grows with the number of
// refined parameters: 8, 21 and 46 atoms give 50, 102 and 202 parameters.  The large job is
// also run whole by the console program (a child process: set-up, data read, the cycle, its
// listing and the closing files), on 1 and on 8 threads; the start of its pattern pass (the
// ordering of the reflections reaching each point, the layout of the kept peak values) apart,
// and what a point of the cycles keeps of its pass for a step taken back with Ias 1.
#include "benchmarks/arithmetic_peak.h"
#include "benchmarks/benchmark_job.h"
#include "benchmarks/console_child.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Pass_Peaks.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Point_Normal_Equations.h"
#include "engine/results/Cycle_Results.h"
#include "engine/results/Final_Reflections.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/threads.h"
#include "platform/units.h"

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
namespace RD = Run_Dimensions;

// The size of a benchmark job: atoms of the phase, how many of them are refined (the first
// ones, at least two), points of the pattern from 5 to 120 degrees.
struct Job_Size {
  int atoms = 8, refined = 8, points = 10001;
  bool operator==(const Job_Size&) const = default;
};
float Step(const Job_Size& j) { return 115.0f / float(j.points - 1); }

struct Atom_Line {
  const char* label;
  const char* type;
  float x, y, z, b;
};
const Atom_Line Fixed_Atoms[8] = {{"Fe1", "FE", 0.0f, 0.0f, 0.0f, 0.4f},       {"Fe2", "FE", 0.31f, 0.52f, 0.27f, 0.5f},
                            {"Si1", "SI", 0.62f, 0.18f, 0.71f, 0.6f},    {"O1", "O", 0.15f, 0.77f, 0.43f, 0.8f},
                            {"O2", "O", 0.83f, 0.36f, 0.12f, 0.7f},      {"O3", "O", 0.44f, 0.91f, 0.86f, 0.9f},
                            {"C1", "C", 0.71f, 0.64f, 0.52f, 1.0f},      {"O4", "O", 0.27f, 0.09f, 0.63f, 0.8f}};

// Atom k (from 0) of the phase: the eight above, then further ones spread over the cell.
Atom_Line Atom(int k) {
  if (k < 8) return Fixed_Atoms[k];
  static const char* const types[4] = {"FE", "SI", "O", "C"};
  static std::vector<std::string> labels;
  while (int(labels.size()) <= k) labels.push_back("A" + std::to_string(labels.size() + 1));
  const auto frac = [](double v) { return float(v - std::floor(v)); };
  return {labels[std::size_t(k)].c_str(), types[k % 4], frac(0.137 + 0.6180340 * k), frac(0.291 + 0.7548777 * k),
          frac(0.433 + 0.5698403 * k), 0.4f + 0.05f * float(k % 10)};
}

// Refined parameters of a job with `refined` refined atoms: scale, background, zero, U V W, the
// cell (17), the B factor of the first atom, x y z B of each further one, eta, X and two
// occupancies.
int Parameters(int refined) { return 18 + 4 * refined; }

// The control file; `shift` moves the starting values away from the ones the data come from.
std::string Control_Text(float shift, const Job_Size& size) {
  const int atoms = size.atoms;
  auto code = [](int n) { return platform::Format("(F9.2)", float(10 * n + 1)); };
  std::string t;
  auto line = [&](const std::string& s) { t += s + "\n"; };
  line("COMM Triclinic benchmark phase, neutrons");
  line("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut");
  line("   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0");
  line("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana");
  line("   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0");
  line(" 1.594000 1.594000  0.00000   60.000 10.0000  0.0000  0.0000    0.00    0.0000  0.0000");
  line(platform::Format("(A,F11.6,A)", "   1  0.10  1.00  1.00  1.00  1.00     5.0000", Step(size),
                        "   120.0000   0.000   0.000"));
  line(platform::Format("(I8,A)", Parameters(size.refined), "    !Number of refined parameters"));
  line(platform::Format("(F10.5,A,A)", 0.01f + shift, code(8), "  0.00000    0.0  0.00000    0.0 0.000000    0.00   0"));
  line(platform::Format("(6F12.4)", 300.0f, -20.0f, 8.0f, 2.0f, -1.0f, 0.5f));
  line(code(2) + code(3) + code(4) + code(5) + code(6) + code(7));
  line("Triclinic");
  line("!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More");
  line(platform::Format("(I4,A)", atoms, "   0   0 0.0 0.0 1.0   0   0   0   0   0          0.0   0   5   0"));
  line("P 1                 <--Space group symbol");
  int next = 18;
  const int last = Parameters(size.refined);
  for (int k = 0; k < atoms; ++k) {
    const Atom_Line a = Atom(k);
    const float d = k == 0 ? 0.0f : shift;
    line(platform::Format("(A6,1X,A4,1X,5F9.5,A)", a.label, a.type, a.x + d, a.y - d, a.z + d, a.b + 10.0f * shift, 1.0f,
                          "   0   0   0    0"));
    if (k >= size.refined) {
      line("                    0.00     0.00     0.00     0.00     0.00");
      continue;
    }
    std::string codes = k == 0 ? "     0.00     0.00     0.00" : code(next) + code(next + 1) + code(next + 2);
    if (k != 0) next += 3;
    codes += code(next++);
    codes += k == 0 ? code(last - 1) : k == 1 ? code(last) : "     0.00";
    line("               " + codes);
  }
  line(platform::Format("(E12.5,A)", 2.0f * (1.0f + 10.0f * shift), "   0.50000   0.00000   0.00000   0.00000   0.00000       0"));
  line(code(1) + code(last - 3) + "     0.00     0.00     0.00     0.00");
  line(platform::Format("(3F10.5,A)", 0.15f + shift, -0.2f, 0.15f, "   0.010000   0.000000   0.000000   0.000000    0"));
  line(code(9) + code(10) + code(11) + code(last - 2) + "     0.00     0.00     0.00");
  line(platform::Format("(6F11.5)", 6.5f + shift, 7.0f, 8.0f, 88.0f, 95.0f, 91.0f));
  line(code(12) + code(13) + code(14) + code(15) + code(16) + code(17));
  line("  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000");
  line("     0.00     0.00     0.00     0.00     0.00     0.00");
  line("      5.000       120.000       1");
  return t;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void Write_Data(const std::vector<double>& y) {
  std::string t = platform::Format("(A,F10.6,A)", "! Simulated\n   5.000", 115.0f / float(y.size() - 1), "  120.000\n");
  for (std::size_t i = 0; i < y.size(); ++i) t += platform::Format("(F14.4)", float(y[i])) + ((i + 1) % 8 == 0 ? "\n" : "");
  Write("bench.dat", t + "\n");
}

bool Load(float shift, const Job_Size& size) {
  Write("bench.pcr", Control_Text(shift, size));
  return benchmark_job::Load_Job({"Benchmark", "bench", "bench", ".dat"},
                                 {size.points + 2000, 3000, Parameters(size.refined) + 10, 200});
}

void Clear_Normal_Equations() {
  for (int i = 1; i <= RD::MaxPARAM; ++i) {
    RD::VX(i) = 0.0f;
    for (int j = 1; j <= RD::MaxPARAM; ++j) RD::RJAC(i, j) = 0.0f;
  }
}

// The pattern pass of a cycle; the cycle chi2.
float Pattern_Pass() {
  Clear_Normal_Equations();
  Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  Least_Squares::Recompute_Backgrounds();
  Least_Squares::Powder_Pattern_Pass(1);
  return Least_Squares::Cycle_Chi2(1, Job.N_Refined_Par, false);
}

// The job of the given size, set up when it is not the one in place: data calculated at the
// true values, then the job read again from shifted values, in a directory of its own with the
// screen lines in a file there.
bool Prepared(const Job_Size& size = {}) {
  static Job_Size in_place{0, 0, 0};
  static bool ok = false;
  if (size == in_place) return ok;
  if (in_place.atoms == 0) {
    benchmark_job::Enter_Scratch_Directory("helvorin_lsq_bench");
    platform::Open_Unit(60, "screen.txt", {platform::File_Status::Replace, platform::File_Action::Write});
    Run_IO::Screen_Unit = 60;
  } else {
    platform::Close_Unit(7);
    platform::Close_Unit(8);
  }
  in_place = size;
  ok = [size] {
    Write_Data(std::vector<double>(std::size_t(size.points), 1.0e7));
    if (!Load(0.0f, size)) return false;
    Least_Squares::Set_Recompute_Background();
    Pattern_Pass();
    std::vector<double> y;
    for (int i = 1; i <= Pattern(1).NPTS; ++i) y.push_back(double(RD::YC(i, 1)) + double(RD::BK(i, 1)));
    platform::Close_Unit(7);
    platform::Close_Unit(8);
    Write_Data(y);
    if (!Load(0.002f, size)) return false;
    Least_Squares::Set_Recompute_Background();
    Least_Squares::Reset_Prev_Shift(Job.N_Refined_Par);
    Least_Squares::Write_Cycle_Results = &Cycle_Results::Write_Cycle_Results;
    return true;
  }();
  return ok;
}

int Reflections() {
  int n = 0;
  for (int k = 1; k <= Engine_Limits::NPHT; ++k) n += Engine_State::Phase_Pattern(k, 1).NREF;
  return n;
}

void Counters(benchmark::State& state) {
  state.counters["points"] = Pattern(1).NPTS;
  state.counters["reflections"] = Reflections();
  state.counters["parameters"] = Job.N_Refined_Par;
}

void Cycles(benchmark::State& state, const Job_Size& size) {
  if (!Prepared(size)) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 1);
  Job.NCY = 1;
  for (auto _ : state) {
    int abnormal = 0;
    Least_Squares::Refinement_Cycles(abnormal, Job.N_Refined_Par);
    benchmark::DoNotOptimize(Job.Global_Chi2_Bragg);
  }
  Counters(state);
}

// Arguments: atoms (all refined), threads (0: every core).  Wall-clock time, as the pass runs
// on several threads.
void BM_Least_Squares_Cycle(benchmark::State& state) {
  const int atoms = int(state.range(0));
  Cycles(state, {atoms, atoms, 10001});
}
BENCHMARK(BM_Least_Squares_Cycle)
    ->Args({8, 1})->Args({21, 1})->Args({46, 1})->Args({8, 0})->Args({21, 0})->Args({46, 0})
    ->UseRealTime()->Unit(benchmark::kMillisecond);

// The cycle job (8 atoms, the same reflections) at 1001 points, a step of 0.115 degrees, on one
// thread: with a tenth of the points the set-up of each reflection weighs.  Argument pair:
// points, threads.  Counter: the CPU milliseconds of a cycle.
void BM_Least_Squares_Cycle_Points(benchmark::State& state) {
  const Job_Size size{8, 8, int(state.range(0))};
  Prepared(size);  // the set-up outside the clock
  const std::clock_t start = std::clock();
  Cycles(state, size);
  const double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
  state.counters["cycle_cpu_ms"] = 1.0e3 * cpu / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_Least_Squares_Cycle_Points)->Args({1001, 1})->Unit(benchmark::kMillisecond);

// A large job: 100001 points (a step of 0.00115 degrees), 200 atoms of which the first 50 are
// refined (218 parameters), one cycle on 1, 2, 4 and 8 threads.
void BM_Large_Job_Cycle(benchmark::State& state) { Cycles(state, {200, 50, 100001}); }
BENCHMARK(BM_Large_Job_Cycle)->Args({0, 1})->Args({0, 2})->Args({0, 4})->Args({0, 8})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The terms of every reflection (structure factors with their derivatives, widths,
// corrections, derivative coefficients), as the pattern pass works them out before its
// points, on 1 and on 8 threads: the job of the cycle benchmark (8 atoms) and the large job
// (200 atoms, 50 of them refined).  Both phases take the general constant-wavelength routine.
// Arguments: atoms (8 or 200), threads.
// The final reflection listing of the large job after one pattern pass: each reflection's
// observed share over its window and its line.  Argument: threads (0: every core).
void BM_Large_Job_Listing(benchmark::State& state) {
  if (!Prepared({200, 50, 100001})) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 1);
  Pattern_Pass();
  for (auto _ : state)
    for (int j = 1; j <= Job.Nph; ++j) Final_Results::Write_Final_Reflections(1, j);
  Counters(state);
}
BENCHMARK(BM_Large_Job_Listing)->Args({0, 1})->Args({0, 8})->UseRealTime()->Unit(benchmark::kMillisecond);

// The start of the large job's pattern pass, the stretches that run before its reflections'
// terms: argument 0 the ordering of the reflections reaching each point (the windows and the
// packed ranges KR of 100001 points), 1 the layout of the pass's kept peak values over the
// points (Begin_Pass_Peak_Values); argument 2 the threads (0: every core).  The rooms they
// fill are kept from call to call, so the rows leave out the first touch of their pages, which
// the whole run (BM_Large_Job_Whole_Run) has.
void BM_Large_Job_Pass_Start(benchmark::State& state) {
  if (!Prepared({200, 50, 100001})) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 1);
  const int npts = Pattern(1).NPTS;
  Peak_Profiles::Order_Contributing_Reflections(1, npts);
  for (auto _ : state) {
    if (state.range(0) == 0)
      Peak_Profiles::Order_Contributing_Reflections(1, npts);
    else
      Peak_Profiles::Begin_Pass_Peak_Values(1, npts);
    benchmark::DoNotOptimize(RD::KR(npts, 1));
  }
  Counters(state);
}
BENCHMARK(BM_Large_Job_Pass_Start)
    ->Args({0, 1})->Args({0, 8})->Args({1, 1})->Args({1, 8})
    ->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

// The peaks of the large job's reflections that a point of the cycles keeps with Ias 1, taken
// after its pass (argument 0) or put back with its values after a step taken back (1): set
// beside the ordering of the pass start above and a whole pass.
void BM_Large_Job_Point_Peaks(benchmark::State& state) {
  if (!Prepared({200, 50, 100001})) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  Least_Squares::Pass_Peaks peaks;
  peaks.Take();
  for (auto _ : state) {
    if (state.range(0) == 0)
      peaks.Take();
    else
      peaks.Restore();
    benchmark::DoNotOptimize(RD::REFS(1, 1, 1));
  }
  Counters(state);
}
BENCHMARK(BM_Large_Job_Point_Peaks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole run of the large job by the console program, in a directory of its own below the
// benchmark's with fresh copies of the control file, the data and the dimension file for every
// run (a run rewrites its control file): wall-clock time, the best of the repeats being the
// figure to compare on a shared machine; the child's CPU time as a counter.  Argument: threads.
void BM_Large_Job_Whole_Run(benchmark::State& state) {
  namespace fs = std::filesystem;
  if (!Prepared({200, 50, 100001})) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  const fs::path dir = fs::current_path() / "whole_run";
  fs::create_directories(dir);
  const std::string threads = "HELVORIN_THREADS=" + std::to_string(state.range(0));
  double cpu = 0.0;
  for (auto _ : state) {
    for (const char* name : {"bench.pcr", "bench.dat", "helvorin.dim"})
      fs::copy_file(name, dir / name, fs::copy_options::overwrite_existing);
    const auto run = console_child::Run(dir, {"bench"}, {threads});
    if (!run || run->status != 0) {
      state.SkipWithError(("the whole run failed: " + console_child::Console_Binary()).c_str());
      break;
    }
    state.SetIterationTime(run->wall);
    cpu += run->cpu;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["threads"] = double(state.range(0));
}
BENCHMARK(BM_Large_Job_Whole_Run)
    ->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

void BM_Reflection_Terms(benchmark::State& state) {
  const Job_Size size = state.range(0) == 200 ? Job_Size{200, 50, 100001} : Job_Size{8, 8, 10001};
  if (!Prepared(size)) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 1);
  const int last = Reflections();
  Peak_Profiles::Hold_Reflections_In_Ring(last);
  for (auto _ : state) {
    int hg = 0, hl = 0;
    Peak_Profiles::Calc_Pass_Reflection_Terms(&Peak_Profiles::Calc_Reflection_Terms, 1, last, hg, hl);
    benchmark::DoNotOptimize(RD::FF(last, 1));
  }
  Counters(state);
}
BENCHMARK(BM_Reflection_Terms)
    ->Args({8, 1})->Args({8, 8})->Args({200, 1})->Args({200, 8})
    ->UseRealTime()->Unit(benchmark::kMillisecond);

// Point i of the large job's pattern through its point routine, as the pass takes it: false
// (nothing run) for a point without reflections in reach.
bool Run_Bragg_Point(int i) {
  const std::int64_t c = RD::KR(i, 1), excluded = RD::MaxREFLX;
  const int first = int(c % excluded), last = int((c / excluded) % excluded);
  if (c == excluded || first == 0 || last == 0) return false;
  Peak_Profiles::Current_First_Reflection = first;
  Peak_Profiles::Current_Last_Reflection = last;
  Peak_Profiles::Calc_Yi_Point(i, 1, RD::TXV(i, 1));
  return true;
}

// The derivatives, weights and residuals of the points of a few blocks of the large job, as its
// point routine gives them after one pattern pass: four blocks of 256 points, at the start of
// the pattern (fewest reflections), at a third, at two thirds and at its end.  Only the points
// with reflections in reach, which are the ones the pass adds.
struct Large_Job_Rows {
  int npar = 0;
  std::vector<int> blocks, points;  // points[b]: the points of block b
  std::vector<float> d, w, r;       // d: npar a point, block after block
  double useful_flops = 0.0;        // 2 per product of the triangle a point's nonzero derivatives span
  int pattern_points = 0;           // the points of the whole pattern with reflections in reach
};

const Large_Job_Rows* Large_Rows() {
  static Large_Job_Rows rows;
  static bool made = false;
  if (made) return rows.npar > 0 ? &rows : nullptr;
  made = true;
  if (!Prepared({200, 50, 100001})) return nullptr;
  platform::Set_Thread_Count(1);
  Pattern_Pass();
  const int npts = Pattern(1).NPTS, npar = Job.N_Refined_Par, per_block = 256;
  const int blocks = (npts + per_block - 1) / per_block;
  rows.npar = npar;
  rows.blocks = {0, blocks / 3, 2 * blocks / 3, blocks - 2};
  for (int i = 1; i <= npts; ++i) {
    const std::int64_t c = RD::KR(i, 1), excluded = RD::MaxREFLX;
    rows.pattern_points += c != excluded && c % excluded != 0 && (c / excluded) % excluded != 0;
  }
  Peak_Profiles::Normal_Equations_Partial scratch;
  for (int b : rows.blocks) {
    int count = 0;
    Peak_Profiles::Collect_Normal_Equations(&scratch, npar);
    for (int i = b * per_block + 1; i <= std::min(npts, (b + 1) * per_block); ++i) {
      if (!Run_Bragg_Point(i)) continue;
      int nonzero = 0;
      for (int q = 1; q <= npar; ++q) {
        rows.d.push_back(RD::DERIV(q));
        nonzero += RD::DERIV(q) != 0.0f;
      }
      rows.w.push_back(Control_File::W_PAT[0] / RD::VAR(i, 1));
      rows.r.push_back(Peak_Profiles::Profile_Point_State.delta);
      rows.useful_flops += double(nonzero) * double(nonzero + 1);
      ++count;
    }
    Peak_Profiles::Collect_Normal_Equations(nullptr, npar);
    rows.points.push_back(count);
  }
  return &rows;
}

// The normal-matrix part of the large job's pass on those rows, as the pass calls it: each
// block's points added to a partial sum of the block, which then goes into the pass's double
// total.  flops counts the useful ones (2 for each product of the upper triangle that a point's
// nonzero derivatives span); peak_share is their rate over the fused peak of the same run.
void BM_Large_Job_Normal_Matrix(benchmark::State& state) {
  const Large_Job_Rows* rows = Large_Rows();
  if (!rows) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  const int npar = rows->npar;
  Peak_Profiles::Normal_Equations_Partial partial;
  Peak_Profiles::Normal_Equations_Total total;
  for (auto _ : state) {
    const float *d = rows->d.data(), *w = rows->w.data(), *r = rows->r.data();
    for (int count : rows->points) {
      Peak_Profiles::Collect_Normal_Equations(&partial, npar);
      for (int p = 0; p < count; ++p, d += npar) {
        std::copy(d, d + npar, &RD::DERIV(1));
        Peak_Profiles::Add_Point_Normal_Equations(*w++, *r++, npar);
      }
      Peak_Profiles::Collect_Normal_Equations(nullptr, npar);
      Peak_Profiles::Add_Partial_Normal_Equations(partial, total);
    }
    benchmark::DoNotOptimize(total.matrix.data());
  }
  int points = 0;
  for (int count : rows->points) points += count;
  state.counters["points"] = points;
  state.counters["pattern_points"] = rows->pattern_points;
  state.counters["parameters"] = npar;
  arithmetic_peak::Report_Flops(state, rows->useful_flops * double(state.iterations()));
}
BENCHMARK(BM_Large_Job_Normal_Matrix)->Unit(benchmark::kMicrosecond);

// The point routine of the large job on the same blocks (peaks, derivative rows, normal
// equations: everything a point costs in the pass), for the normal-matrix part's share of it;
// argument 0: the same points without derivatives (as a pattern only calculated), so that the
// difference is what the derivatives cost a point, their rows and the normal matrix together
// (flops and peak_share are those of the normal matrix in either case).
void BM_Large_Job_Points(benchmark::State& state) {
  const Large_Job_Rows* rows = Large_Rows();
  if (!rows) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  const int npar = rows->npar, npts = Pattern(1).NPTS, job = Pattern(1).Job;
  if (state.range(0) == 0) Pattern(1).Job = 2;
  Peak_Profiles::Normal_Equations_Partial partial;
  Peak_Profiles::Normal_Equations_Total total;
  for (auto _ : state) {
    for (int b : rows->blocks) {
      Peak_Profiles::Collect_Normal_Equations(&partial, npar);
      for (int i = b * 256 + 1; i <= std::min(npts, (b + 1) * 256); ++i) Run_Bragg_Point(i);
      Peak_Profiles::Collect_Normal_Equations(nullptr, npar);
      Peak_Profiles::Add_Partial_Normal_Equations(partial, total);
    }
    benchmark::DoNotOptimize(total.matrix.data());
  }
  Pattern(1).Job = job;
  state.counters["parameters"] = npar;
  arithmetic_peak::Report_Flops(state, rows->useful_flops * double(state.iterations()));
}
BENCHMARK(BM_Large_Job_Points)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Argument pair: (unused, threads; 0 for every core).
void BM_Pattern_Pass(benchmark::State& state) {
  if (!Prepared()) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 1);
  for (auto _ : state) benchmark::DoNotOptimize(Pattern_Pass());
  Counters(state);
}
BENCHMARK(BM_Pattern_Pass)->Args({0, 1})->Args({0, 0})->UseRealTime()->Unit(benchmark::kMillisecond);

// The solution of the normal equations after one pattern pass (the inversion of the matrix,
// the condition number, the covariance and the shift rules).  Arguments: atoms (8: the cycle
// job's 50 parameters; 200: the large job's 218), threads.
void BM_Normal_Equations_Solution(benchmark::State& state) {
  const Job_Size size = state.range(0) == 200 ? Job_Size{200, 50, 100001} : Job_Size{8, 8, 10001};
  if (!Prepared(size)) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 1);
  const int npar = Job.N_Refined_Par;
  const float chi2 = Pattern_Pass();
  std::vector<float> rjac, vx;
  for (int i = 1; i <= npar; ++i) {
    vx.push_back(RD::VX(i));
    for (int j = 1; j <= npar; ++j) rjac.push_back(RD::RJAC(i, j));
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 1; i <= npar; ++i) {
      RD::VX(i) = vx[std::size_t(i - 1)];
      for (int j = 1; j <= npar; ++j) RD::RJAC(i, j) = rjac[std::size_t((i - 1) * npar + j - 1)];
    }
    Least_Squares::Reset_Prev_Shift(npar);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Least_Squares::Solve_Normal_Equations(npar, 0, 1, chi2));
  }
  Counters(state);
}
BENCHMARK(BM_Normal_Equations_Solution)
    ->Args({8, 1})->Args({200, 1})->Args({200, 2})->Args({200, 8})
    ->UseRealTime()->Unit(benchmark::kMicrosecond);

// The inversion alone of a normal matrix of npar parameters made as a cycle makes one (sums
// of outer products of 3 npar random derivative rows: symmetric, positive definite, with
// correlated parameters), both triangles filled.  Arguments: npar, threads.
void BM_Normal_Matrix_Inversion(benchmark::State& state) {
  const int npar = int(state.range(0));
  benchmark_job::Use_Threads(state, 1);
  std::vector<double> m(std::size_t(npar) * std::size_t(npar), 0.0), v(std::size_t(npar), 0.0), d(std::size_t(npar), 0.0);
  unsigned seed = 7u;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return double((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
  };
  for (int o = 0; o < 3 * npar; ++o) {
    for (double& x : d) x = next();
    const double r = next();
    for (int i = 0; i < npar; ++i) {
      v[std::size_t(i)] += d[std::size_t(i)] * r;
      for (int j = 0; j < npar; ++j) m[std::size_t(i) * std::size_t(npar) + std::size_t(j)] += d[std::size_t(i)] * d[std::size_t(j)];
    }
  }
  RD::RJAC.allocate(1, npar, 1, npar, 0.0f);
  RD::VX.allocate(1, npar, 0.0f);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 1; i <= npar; ++i) {
      RD::VX(i) = float(v[std::size_t(i - 1)]);
      for (int j = 1; j <= npar; ++j) RD::RJAC(i, j) = float(m[std::size_t(i - 1) * std::size_t(npar) + std::size_t(j - 1)]);
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(Least_Squares::Invert_Normal_Matrix(npar));
  }
  state.counters["parameters"] = npar;
}
BENCHMARK(BM_Normal_Matrix_Inversion)
    ->Args({64, 1})->Args({64, 8})->Args({96, 1})->Args({96, 8})->Args({218, 1})->Args({218, 2})->Args({218, 8})
    ->Args({400, 1})->Args({400, 8})->UseRealTime()->Unit(benchmark::kMicrosecond);

// What the threads' hand-over costs an elimination step, the inversion's 220 steps without
// their work: through the lockstep the inversion takes, and through one call of Run_Ranges a
// step (argument 1: 0 lockstep, 1 ranges; argument 2: threads).  The time is per step.
void BM_Step_Hand_Over(benchmark::State& state) {
  benchmark_job::Use_Threads(state, 1);
  const int threads = platform::Thread_Count(), steps = 220;
  std::vector<int> touched(std::size_t(threads) * 16, 0);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      platform::Run_Lockstep(
          steps, threads, [](int) { return true; }, [&](int, int part) { ++touched[std::size_t(part) * 16]; });
    } else {
      for (int s = 0; s < steps; ++s)
        platform::Run_Ranges(0, threads - 1, 1, [&](int lo, int) { ++touched[std::size_t(lo) * 16]; });
    }
    benchmark::DoNotOptimize(touched.data());
  }
  state.SetItemsProcessed(state.iterations() * steps);
  state.counters["per_step_us"] = benchmark::Counter(double(steps) * 1.0e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_Step_Hand_Over)->Args({0, 2})->Args({0, 8})->Args({1, 2})->Args({1, 8})->UseRealTime()->Unit(benchmark::kMicrosecond);

// The agreement of a cycle after one pattern pass of the large job: the point sums, R-factors,
// Durbin-Watson statistic and, on the last cycle, SCOR with its lines (Cycle_Chi2 as the
// cycles call it).  Argument: threads.
void BM_Large_Job_R_Factors(benchmark::State& state) {
  if (!Prepared({200, 50, 100001})) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 0);
  Job.NCY = 1;
  Pattern_Pass();
  for (auto _ : state) benchmark::DoNotOptimize(Least_Squares::Cycle_Chi2(1, Job.N_Refined_Par, false));
  Counters(state);
}
BENCHMARK(BM_Large_Job_R_Factors)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The one-minute load average of the machine (-1 where it cannot be read).
double Load_Average() {
  double load[1] = {-1.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// The processors this process may run on, in order.
std::vector<int> Allowed_Processors() {
  cpu_set_t allowed;
  std::vector<int> list;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    for (int c = 0; c < CPU_SETSIZE && c < int(std::thread::hardware_concurrency()); ++c) list.push_back(c);
    return list;
  }
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) list.push_back(c);
  return list;
}

// The processors first .. first + count - 1 of those this process may run on.
cpu_set_t Processors(int first, int count) {
  const std::vector<int> allowed = Allowed_Processors();
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  for (int k = first; k < first + count && k < int(allowed.size()); ++k) CPU_SET(allowed[std::size_t(k)], &chosen);
  return chosen;
}

// The first `count` processors this process may run on: the ideal loop, the stream and the job
// of one thread count are all held to the same ones, so that they are measured on the same
// processors (the processors of a shared machine are not equally fast: one run of a thread left
// free might take half as long again as another, on another processor).
cpu_set_t First_Processors(int count) { return Processors(0, count); }

// The calling thread held to `cpus` for the life of the object (and a program it starts, which
// takes its affinity), then given back the processors it had.
class Held_To_Processors {
 public:
  explicit Held_To_Processors(const cpu_set_t& cpus) {
    held_ = sched_getaffinity(0, sizeof before_, &before_) == 0 && sched_setaffinity(0, sizeof cpus, &cpus) == 0;
  }
  ~Held_To_Processors() {
    if (held_) sched_setaffinity(0, sizeof before_, &before_);
  }
  Held_To_Processors(const Held_To_Processors&) = delete;
  Held_To_Processors& operator=(const Held_To_Processors&) = delete;

 private:
  cpu_set_t before_;
  bool held_ = false;
};

// Wall-clock seconds of `threads` threads that each run work(thread, threads), started
// together, on the first `threads` processors.
template <class Work>
double Threads_Wall(int threads, Work work) {
  const cpu_set_t cpus = First_Processors(threads);
  std::vector<std::thread> pool;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&work, &cpus, t, threads] {
      sched_setaffinity(0, sizeof cpus, &cpus);
      work(t, threads);
    });
  for (auto& t : pool) t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole run of the large job against what the machine gives threads, measured in one run
// of one process: at 1, 2, 4, 8 and 15 threads, the speed-up of
//  - an ideal loop: independent eight-lane fused multiply-adds, the same work on every thread
//    (what the cores' arithmetic units allow when nothing is shared but them);
//  - a stream: three arrays of 48 MB read and one written in ranges split over the threads, as
//    the point pass goes over the points (what the memory allows);
//  - the whole run of the 100001-point job by the console program (HELVORIN_THREADS);
//  - T copies of the one-thread run at once, one on each processor (T times the work: what the
//    machine gives this very code on T processors, its caches, memory and the other tenants of
//    its cores included, with nothing shared between the copies);
// each held to the first T processors the process may run on, the best of five tries, after
// one run of the job that is not counted.
// Counters per thread count T: ideal_T, stream_T, job_T and copies_T (speed-ups against one
// thread), share_T = job_T / ideal_T (the job's speed-up as a share of the ideal loop's),
// share_copies_T = job_T / copies_T (as a share of what T copies get done: what is left below 1
// is the job's own, its serial stretches and the cost of sharing the work), and serial_T, the
// serial share of the whole run that the speed-up the job would have on cores as free as the
// ideal loop's (T share_T) implies: (T / (T share_T) - 1) / (T - 1).
void BM_Scaling_Against_Machine(benchmark::State& state) {
  namespace fs = std::filesystem;
  if (!Prepared({200, 50, 100001})) {
    state.SkipWithError("the benchmark job could not be set up");
    return;
  }
  const fs::path dir = fs::current_path() / "scaling_run";
  fs::create_directories(dir);
  constexpr int Counts[] = {1, 2, 4, 8, 15};
  constexpr int Tries = 5;
  constexpr long Rounds = 1L << 24;
  constexpr std::size_t Stream_Values = std::size_t(12) << 20;  // 48 MB an array
  std::vector<float> a(Stream_Values, 1.0f), b(Stream_Values, 0.5f), c(Stream_Values, 0.25f), out(Stream_Values);
  const auto ideal = [&](int threads) {
    if (!arithmetic_peak::Has_Fma()) return 0.0;
    return Threads_Wall(threads, [](int t, int) { benchmark::DoNotOptimize(arithmetic_peak::Fused_Rounds(Rounds, 1.0f + float(t))); });
  };
  const auto stream = [&](int threads) {
    return Threads_Wall(threads, [&](int t, int n) {
      const std::size_t lo = Stream_Values * std::size_t(t) / std::size_t(n);
      const std::size_t hi = Stream_Values * std::size_t(t + 1) / std::size_t(n);
      for (int pass = 0; pass < 8; ++pass)
        for (std::size_t i = lo; i < hi; ++i) out[i] = a[i] * b[i] + c[i] + float(pass);
      benchmark::DoNotOptimize(out.data());
    });
  };
  const auto job = [&](int threads) {
    for (const char* name : {"bench.pcr", "bench.dat", "helvorin.dim"})
      fs::copy_file(name, dir / name, fs::copy_options::overwrite_existing);
    const Held_To_Processors held(First_Processors(threads));
    const auto run = console_child::Run(dir, {"bench"}, {"HELVORIN_THREADS=" + std::to_string(threads)});
    return run && run->status == 0 ? run->wall : -1.0;
  };
  // T copies of the one-thread job at once, copy k in a directory of its own and held to
  // processor k of the first T: the wall-clock time until the last of them ends.
  const auto copies = [&](int threads) {
    std::vector<fs::path> dirs;
    for (int k = 0; k < threads; ++k) {
      dirs.push_back(dir / ("copy_" + std::to_string(k)));
      fs::create_directories(dirs.back());
      for (const char* name : {"bench.pcr", "bench.dat", "helvorin.dim"})
        fs::copy_file(name, dirs.back() / name, fs::copy_options::overwrite_existing);
    }
    std::vector<char> ok(std::size_t(threads), 0);
    std::vector<std::thread> pool;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < threads; ++k)
      pool.emplace_back([&, k] {
        const Held_To_Processors held(Processors(k, 1));
        const auto run = console_child::Run(dirs[std::size_t(k)], {"bench"}, {"HELVORIN_THREADS=1"});
        ok[std::size_t(k)] = run && run->status == 0;
      });
    for (auto& t : pool) t.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return std::all_of(ok.begin(), ok.end(), [](char done) { return done != 0; }) ? wall : -1.0;
  };
  // The machine's load before the first of the runs, which the figures are to be judged by:
  // below 2 the cores are not shared with other work, and the label says so.  Taken once, as
  // every run raises the load average that the next would read.
  static const double load = Load_Average();
  for (auto _ : state) {
    job(1);  // the files and the program in the caches before the first figure
    double ideal_1 = 0.0, stream_1 = 0.0, job_1 = 0.0;
    for (const int T : Counts) {
      // The ideal loop does T times the work on T threads; the stream and the job the same work.
      // The best of a few tries of each, the tries of the three taken in turn: on a shared
      // machine a try that another process interrupted counts for little, and a stretch of time
      // when the machine is busier then weighs on the job and on the loops it is measured
      // against alike, where trying each five times in a row left the job's figure alone exposed.
      double ti = ideal(T), ts = stream(T), tj = job(T), tc = T > 1 ? copies(T) : 0.0;
      for (int k = 1; k < Tries && tj >= 0.0 && tc >= 0.0; ++k) {
        ti = std::min(ti, ideal(T));
        ts = std::min(ts, stream(T));
        const double again = job(T);
        tj = again < 0.0 ? again : std::min(tj, again);
        if (T > 1) {
          const double more = copies(T);
          tc = more < 0.0 ? more : std::min(tc, more);
        }
      }
      if (tj < 0.0 || tc < 0.0) {
        state.SkipWithError(("the whole run failed: " + console_child::Console_Binary()).c_str());
        return;
      }
      if (T == 1) {
        ideal_1 = ti;
        stream_1 = ts;
        job_1 = tj;
      }
      const double s_ideal = ti > 0.0 ? double(T) * ideal_1 / ti : 0.0, s_stream = stream_1 / ts, s_job = job_1 / tj;
      const std::string t = std::to_string(T);
      state.counters["ideal_" + t] = s_ideal;
      state.counters["stream_" + t] = s_stream;
      state.counters["job_" + t] = s_job;
      if (T > 1) {
        const double s_copies = double(T) * job_1 / tc;
        state.counters["copies_" + t] = s_copies;
        state.counters["share_copies_" + t] = s_job / s_copies;
      }
      if (s_ideal > 0.0) {
        const double share = s_job / s_ideal;
        state.counters["share_" + t] = share;
        if (T > 1) state.counters["serial_" + t] = (1.0 / share - 1.0) / double(T - 1);
      }
      if (T == 1) state.counters["job_1_s"] = tj;
    }
  }
  state.counters["load_before"] = load;
  // A virtual machine's load does not show the other tenants of its host: the ideal loop does,
  // as it falls well short of eight on eight threads when their cores are taken.
  const auto at8 = state.counters.find("ideal_8");
  const bool loop_free = at8 == state.counters.end() || at8->second.value == 0.0 || at8->second.value >= 7.0;
  const std::string before = load < 0.0 ? "load unknown" : platform::Format("(A,F5.2,A)", "load", float(load), " before");
  state.SetLabel(load >= 0.0 && load < 2.0 && loop_free ? before + ": quiet machine"
                 : loop_free                             ? before + ": busy machine, not to judge by"
                                                         : before + ", the ideal loop below 7 at 8 threads: shared cores, not to judge by");
}
// Five runs, each the whole sweep: the figures to judge by are those of a quiet machine, the
// median with the least and the largest of the five beside it.
BENCHMARK(BM_Scaling_Against_Machine)
    ->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

}  // namespace

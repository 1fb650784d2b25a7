// Speed of one calculated powder pattern: the PbSO4 neutron job of examples/ (2919 points from
// 10 to 155.9 degrees, pseudo-Voigt peaks, 213 reflections) with its measured data, the
// pattern pass of a cycle (ordering of the contributing reflections, background, every
// reflection's terms and every point) once for the values alone and once with the derivatives
// of its 30 refined parameters and the normal equations; on one thread and on every core.  The
// values pass again after an atom moved and after a width changed, beside the times of the peer
// library pyobjcryst for the same pattern after the same changes, measured in the same run.
#include "benchmarks/benchmark_job.h"
#include "benchmarks/console_child.h"
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Sequence.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
namespace RD = Run_Dimensions;
namespace fs = std::filesystem;

// The job read and set up, in a directory of its own with the screen lines in a file; again at
// each benchmark, since the others of this program set the same global state up their own way.
bool Prepared() {
  const bool ok = [] {
    const fs::path examples = fs::path(HELVORIN_SOURCE_DIR) / "examples";
    static const fs::path dir = benchmark_job::Enter_Scratch_Directory("helvorin_pbso4_bench");
    fs::current_path(dir);
    std::error_code ec;
    fs::copy_file(examples / "pbso4_cwn.pcr", dir / "pbso4_cwn.pcr", fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::copy_file(examples / "PBSO4.CWN", dir / "PBSO4.CWN", fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    platform::Open_Unit(60, "screen.txt", {platform::File_Status::Replace, platform::File_Action::Write});
    Run_IO::Screen_Unit = 60;
    if (!benchmark_job::Load_Job({"PbSO4 benchmark", "pbso4_cwn", "PBSO4", ".CWN"}, {5000, 3000, 40, 200}))
      return false;
    Least_Squares::Set_Recompute_Background();
    return QZTV_Strings::FindFMT_Status == 0 && Pattern(1).NPTS > 0;
  }();
  return ok;
}

void Clear_Normal_Equations(int npar) {
  for (int i = 1; i <= npar; ++i) {
    RD::VX(i) = 0.0f;
    for (int j = 1; j <= npar; ++j) RD::RJAC(i, j) = 0.0f;
  }
}

// The pattern pass with `npar` refined parameters (0: the values alone).
void Pattern_Pass(int npar) {
  Clear_Normal_Equations(npar);
  const int refined = Job.N_Refined_Par;
  Job.N_Refined_Par = npar;
  Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  Least_Squares::Recompute_Backgrounds();
  Least_Squares::Powder_Pattern_Pass(1);
  Job.N_Refined_Par = refined;
}

void Counters(benchmark::State& state, int npar) {
  state.counters["points"] = Pattern(1).NPTS;
  state.counters["reflections"] = Engine_State::Phase_Pattern(1, 1).NREF;
  state.counters["parameters"] = npar;
}

void BM_PbSO4_Pattern_Values(benchmark::State& state) {
  if (!Prepared()) {
    state.SkipWithError("the PbSO4 job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 0);
  for (auto _ : state) {
    Pattern_Pass(0);
    benchmark::DoNotOptimize(RD::YC(1, 1));
  }
  Counters(state, 0);
}
// Argument: threads (0: every core).  Wall-clock time, as the pass runs on several threads.
BENCHMARK(BM_PbSO4_Pattern_Values)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PbSO4_Pattern_Derivatives(benchmark::State& state) {
  if (!Prepared()) {
    state.SkipWithError("the PbSO4 job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 0);
  const int npar = Job.N_Refined_Par;
  for (auto _ : state) {
    Pattern_Pass(npar);
    benchmark::DoNotOptimize(RD::RJAC(1, 1));
  }
  Counters(state, npar);
}
BENCHMARK(BM_PbSO4_Pattern_Derivatives)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The times of the peer for the same pattern (benchmarks/peers/pbso4_pyobjcryst.py, which reads
// the same control file): the values named in its output, or why there are none.  Run once in a
// benchmark run, on one thread as our rows that quote it.
struct Peer_Result {
  std::map<std::string, double> values;
  std::string missing;  // empty: the values are there
};
const Peer_Result& Peer_Times() {
  static const Peer_Result result = [] {
    Peer_Result r;
    const fs::path dir = benchmark_job::Enter_Scratch_Directory("helvorin_pbso4_peer");
    const fs::path source = HELVORIN_SOURCE_DIR;
    const std::string output = (dir / "peer.txt").string();
    const auto run = console_child::Run_Program(
        HELVORIN_PEER_PYTHON, dir,
        {(source / "benchmarks" / "peers" / "pbso4_pyobjcryst.py").string(), (source / "examples" / "pbso4_cwn.pcr").string()},
        {"OMP_NUM_THREADS=1"}, "/dev/null", output);
    if (!run) {
      r.missing = std::string("peer not run: no ") + HELVORIN_PEER_PYTHON;
      return r;
    }
    if (run->status == 2) {
      r.missing = "peer not run: pyobjcryst missing";
      return r;
    }
    std::ifstream in(output);
    std::string name;
    double value = 0.0;
    while (in >> name >> value) r.values[name] = value;
    if (run->status != 0 || !r.values.count("atoms_ms") || !r.values.count("widths_ms"))
      r.missing = "peer not run: the peer script failed";
    return r;
  }();
  return result;
}

void Peer_Counters(benchmark::State& state) {
  const Peer_Result& peer = Peer_Times();
  if (!peer.missing.empty()) {
    state.SetLabel(peer.missing);
    return;
  }
  state.counters["peer_atoms_ms"] = peer.values.at("atoms_ms");
  state.counters["peer_widths_ms"] = peer.values.at("widths_ms");
  state.counters["peer_reflections"] = peer.values.count("reflections") ? peer.values.at("reflections") : 0.0;
}

// The values pass after a change of one parameter, to and fro at every pass (the job is left
// as it was): the work the peer's times measure.  Our pass works every reflection's terms and
// peak shapes afresh whatever changed.
void Pattern_After_Change(benchmark::State& state, float& value, float step) {
  Peer_Times();  // before the job is set up: the peer runs in a directory of its own
  if (!Prepared()) {
    state.SkipWithError("the PbSO4 job could not be set up");
    return;
  }
  benchmark_job::Use_Threads(state, 0);
  const float kept = value;
  bool moved = false;
  for (auto _ : state) {
    moved = !moved;
    value = moved ? kept + step : kept;
    Pattern_Pass(0);
    benchmark::DoNotOptimize(RD::YC(1, 1));
  }
  value = kept;
  Counters(state, 0);
  Peer_Counters(state);
}

void BM_PbSO4_Pattern_Atom_Moved(benchmark::State& state) {
  // x of the first atom (Pb): every structure factor changes.
  Pattern_After_Change(state, Engine_State::Atom(1).Slots.Value[0], 0.001f);
}
BENCHMARK(BM_PbSO4_Pattern_Atom_Moved)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PbSO4_Pattern_Widths_Changed(benchmark::State& state) {
  // U of the phase in the pattern: every peak width changes.
  Pattern_After_Change(state, Engine_State::Phase_Pattern(1, 1).Slots.Value[std::size_t(Peak_Profiles::Phase_Slots::U - 1)],
                       0.002f);
}
BENCHMARK(BM_PbSO4_Pattern_Widths_Changed)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

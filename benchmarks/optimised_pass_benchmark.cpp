// Speed of the optimised profile passes against the general one: the pattern pass of a cycle
// with the derivatives of every refined parameter and the normal equations, on one thread, for
// a bundled job of each optimised pass, run once as the job stands (Opt 0: the general pass)
// and once with Opt 1 (the fast pass of the X-ray PbSO4 job's pseudo-Voigt peaks, the
// pseudo-Voigt pass of the LaMnO3 job's Thompson-Cox-Hastings peaks).  Each optimised pass
// should take less time than the general pass on its job.
#include "benchmarks/benchmark_job.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Calculation_Modes.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
namespace RD = Run_Dimensions;
namespace fs = std::filesystem;

struct Pass_Job {
  const char* code;  // the control file <code>.pcr of examples/
  const char* data_name;
  const char* data_ext;
};
const Pass_Job Jobs[] = {{"pbso4_xra", "PBSO4", ".XRA"}, {"lamno3_magnetic", "LaMnO3_50k", ".gsas"}};

// The control file with its Opt column set to `opt`.
std::string With_Opt(const fs::path& pcr, int opt) {
  std::ifstream in(pcr);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("!Job Npr Nph", 0) != 0) continue;
    std::istringstream head(lines[i].substr(1));
    int column = 0;
    for (std::string w; head >> w && w != "Opt";) ++column;
    benchmark_job::Replace_Field(lines[i + 1], column, std::to_string(opt));
    break;
  }
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// Job `job` read and set up with Opt `opt`, in a directory of its own for the pair.
bool Prepared(int job, int opt) {
  const Pass_Job& j = Jobs[job];
  const fs::path examples = fs::path(HELVORIN_SOURCE_DIR) / "examples";
  benchmark_job::Enter_Scratch_Directory(std::string("helvorin_optimised_pass_bench_") + j.code + "_" +
                                         std::to_string(opt));
  std::ofstream(std::string(j.code) + ".pcr") << With_Opt(examples / (std::string(j.code) + ".pcr"), opt);
  const std::string data = std::string(j.data_name) + j.data_ext;
  std::error_code ec;
  fs::copy_file(examples / data, fs::current_path() / data, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  platform::Open_Unit(60, "screen.txt", {platform::File_Status::Replace, platform::File_Action::Write});
  Run_IO::Screen_Unit = 60;
  if (!benchmark_job::Load_Job({"optimised pass benchmark", j.code, j.data_name, j.data_ext}, {8000, 8000, 80, 400}))
    return false;
  Least_Squares::Set_Recompute_Background();
  return QZTV_Strings::FindFMT_Status == 0 && Pattern(1).NPTS > 0;
}

void Clear_Normal_Equations(int npar) {
  for (int i = 1; i <= npar; ++i) {
    RD::VX(i) = 0.0f;
    for (int j = 1; j <= npar; ++j) RD::RJAC(i, j) = 0.0f;
  }
}

// Arguments: the job (0: PbSO4 X-ray, 1: LaMnO3) and Opt (0: general pass, 1: optimised).
void BM_Optimised_Pass(benchmark::State& state) {
  const int job = int(state.range(0)), opt = int(state.range(1));
  if (!Prepared(job, opt)) {
    state.SkipWithError("the job could not be set up");
    return;
  }
  platform::Set_Thread_Count(1);
  const int npar = Job.N_Refined_Par;
  for (auto _ : state) {
    Clear_Normal_Equations(npar);
    Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    Least_Squares::Recompute_Backgrounds();
    Least_Squares::Powder_Pattern_Pass(1);
    benchmark::DoNotOptimize(RD::RJAC(1, 1));
  }
  state.SetLabel(std::string(Jobs[job].code) + (opt != 0 ? " optimised" : " general"));
  state.counters["mode"] = Engine_State::Calculation_Mode[0];
  state.counters["parameters"] = npar;
}
BENCHMARK(BM_Optimised_Pass)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Speed of the optimised profile passes against the general one: the pattern pass of a cycle
// with the derivatives of every refined parameter and the normal equations, on one thread, for
// a bundled job of each optimised pass, run once as the job stands (Opt 0: the general pass)
// and once with Opt 1 (the fast pass of the X-ray PbSO4 job's pseudo-Voigt peaks, the
// pseudo-Voigt pass of the LaMnO3 job's Thompson-Cox-Hastings peaks).  Each optimised pass
// should take less time than the general pass on its job.  The X-ray job runs again with its
// phase's peaks made pseudo-Voigt with axial divergence (profile 12), which the fast pass works
// one by one through the asymmetric shape, not side by side.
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

// The column `name` of the line under every heading line that begins with `heading` set to `text`.
void Set_Column(std::vector<std::string>& lines, const char* heading, const char* name, const std::string& text) {
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind(heading, 0) != 0) continue;
    std::istringstream head(lines[i].substr(1));
    int column = 0;
    for (std::string w; head >> w && w != name;) ++column;
    benchmark_job::Replace_Field(lines[i + 1], column, text);
  }
}

// The control file with its Opt column set to `opt` and, unless `npr` is 0, the profile of the
// job and of every phase set to `npr`; profile 12 reads S_L and D_L on a line of their own after
// the asymmetry's (0.02 and 0.01, fixed).
std::string With_Opt(const fs::path& pcr, int opt, int npr) {
  std::ifstream in(pcr);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  Set_Column(lines, "!Job Npr Nph", "Opt", std::to_string(opt));
  if (npr != 0) {
    Set_Column(lines, "!Job Npr Nph", "Npr", std::to_string(npr));
    Set_Column(lines, "!Nat Dis Ang", "Npr", std::to_string(npr));
  }
  if (npr == 12)
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
      if (lines[i].rfind("!  Pref1", 0) == 0)
        lines.insert(lines.begin() + std::ptrdiff_t(i + 3),
                     {"!Additional asymmetry parameters (S_L, D_L)", "   0.02000    0.00   0.01000    0.00"});
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// Job `job` read and set up with Opt `opt` and the profile `npr` (0: the job's), in a directory
// of its own for the three.
bool Prepared(int job, int opt, int npr) {
  const Pass_Job& j = Jobs[job];
  const fs::path examples = fs::path(HELVORIN_SOURCE_DIR) / "examples";
  benchmark_job::Enter_Scratch_Directory(std::string("helvorin_optimised_pass_bench_") + j.code + "_" +
                                         std::to_string(opt) + "_" + std::to_string(npr));
  std::ofstream(std::string(j.code) + ".pcr") << With_Opt(examples / (std::string(j.code) + ".pcr"), opt, npr);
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

// Arguments: the job (0: PbSO4 X-ray, 1: LaMnO3), Opt (0: general pass, 1: optimised) and the
// profile of its phases (0: the job's own).
void BM_Optimised_Pass(benchmark::State& state) {
  const int job = int(state.range(0)), opt = int(state.range(1)), npr = int(state.range(2));
  if (!Prepared(job, opt, npr)) {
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
  state.SetLabel(std::string(Jobs[job].code) + (npr != 0 ? " profile " + std::to_string(npr) : std::string()) +
                 (opt != 0 ? " optimised" : " general"));
  state.counters["mode"] = Engine_State::Calculation_Mode[0];
  state.counters["parameters"] = npar;
}
BENCHMARK(BM_Optimised_Pass)
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 0, 12})
    ->Args({0, 1, 12})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

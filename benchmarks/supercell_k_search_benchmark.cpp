// Speed of the supercell tool's propagation-vector scan on the automatic grid of a fine
// tolerance: a cubic and a hexagonal cell whose peaks are the satellites of a known vector,
// measured to 0.02 degrees in 2theta.  The grids hold 1.2e7 and 4.7e7 points; the scan passes
// over the points that no satellite set can index without computing their satellites.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/units.h"
#include "tools/supercell/supercell_var.h"
#include "tools/supercell/window_module.h"

namespace sv = supercell_var;

namespace {

// The satellites' 2theta (degrees, wavelength 1.5406) of the twelve smallest S of H + k.
struct Scan_Case {
  std::array<float, 6> cell;
  std::vector<float> tth;
};

const Scan_Case Cubic = {{10, 10, 10, 90, 90, 90},
                         {6.2447f, 10.8265f, 13.9911f, 16.5712f, 18.8090f, 20.8153f, 22.6516f, 24.3566f, 25.9565f,
                          27.4689f, 28.9086f, 30.2854f}};  // k = (1/2, 1/2, 0)
const Scan_Case Hexagonal = {{6, 6, 10, 90, 90, 120},
                             {9.8197f, 13.2239f, 19.7124f, 20.3013f, 21.6389f, 26.1757f, 26.6291f, 27.6779f, 28.5332f,
                              31.7915f, 33.4267f, 35.9495f}};  // k = (1/3, 1/3, 0)

// The state the input reader and the set-up leave before the scan, with the grid that the
// automatic division gives for the smallest tolerance (no dialogue: the divisions as ranges).
void Prepare(const Scan_Case& c) {
  sv::Reset_State();
  sv::Cell = c.cell;
  sv::Lambda = 1.5406f;
  sv::Tol = 0.02f;
  sv::NOBS = static_cast<int>(c.tth.size());
  const float rad = 0.01745329f;
  for (int i = 0; i < sv::NOBS; ++i) {
    const float theta = 0.5f * rad * c.tth[i];
    sv::Tth[i] = c.tth[i];
    sv::Sobs[i] = 2.0f * std::sin(theta) / sv::Lambda;
    sv::Err[i] = rad * sv::Tol * std::cos(theta) / sv::Lambda;
  }
  sv::Latt = 1;
  sv::Nsol = 5;
  sv::Rmax = 10;
  sv::K_Metric();
  sv::K_Parents();
  sv::K_Solution_List();
  float tolmin = sv::Err[0];
  for (int i = 1; i < sv::NOBS; ++i) tolmin = std::min(tolmin, sv::Err[i]);
  sv::Kran = 1;
  sv::Kxmin = sv::Kymin = sv::Kzmin = 0;
  const std::array<int*, 3> divisions = {&sv::Nkx, &sv::Nky, &sv::Nkz};
  for (int a = 0; a < 3; ++a) {
    const int n = static_cast<int>(std::lround(sv::KCell[a] / tolmin)) + 1;
    *divisions[a] = n;
    // Half the zone along each axis, as the automatic grid of a primitive lattice takes it.
    const float upper = static_cast<float>(n / 2 + 1) / static_cast<float>(n);
    (a == 0 ? sv::Kxmax : a == 1 ? sv::Kymax : sv::Kzmax) = upper;
    *divisions[a] = n / 2 + 1;
  }
  sv::K_Grid();
}

void BM_K_Scan(benchmark::State& state, const Scan_Case* c) {
  // The window lines and the report go nowhere.
  window_module::Open_Main_Window(false);
  platform::Open_Unit(platform::Stdout_Unit, "/dev/null", {platform::File_Status::Old, platform::File_Action::Write});
  platform::Open_Unit(sv::Report_Unit, "/dev/null", {platform::File_Status::Old, platform::File_Action::Write});
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(*c);
    state.ResumeTiming();
    sv::K_Scan();
    benchmark::DoNotOptimize(sv::Nindexed);
  }
  state.counters["points"] = static_cast<double>(sv::Npts);
  state.counters["indexed"] = sv::Nindexed;
  platform::Close_Unit(sv::Report_Unit);
}

}  // namespace

BENCHMARK_CAPTURE(BM_K_Scan, cubic_P_a10, &Cubic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_K_Scan, hexagonal_P_a6_c10, &Hexagonal)->Unit(benchmark::kMillisecond);

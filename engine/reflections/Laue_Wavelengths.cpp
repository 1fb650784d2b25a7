// The generated reflection lists of the phases that contribute to Laue patterns, the ties of
// the observations to them, and the histogram of the observed wavelengths.
#include "crystal/QZTV_Reflections.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Laue_Data.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace Laue_Data {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

bool Contributes(int ph, int p) { return Phase_Pattern(ph, p).Phase_Contrib != 0; }

// The refined-parameter numbers met in the phase's atoms and its slots of every pattern.
int Count_Phase_Parameters(int ph) {
  // A set counts a number once however many atoms or slots share it, and codes of 0 or below are
  // left out: the codes 3, 3, 0 and 7 give 2.
  std::set<int> numbers;
  // The atoms of all phases stand in one list, phase after phase. With Nat of 4 and 6, phase 2
  // starts after first = 4 and owns atoms 5 to 10.
  int first = 0;
  for (int q = 1; q < ph; ++q) first += Phase(q).Nat;
  for (int i = first + 1; i <= first + Phase(ph).Nat; ++i)
    for (int c : Engine_State::Atom(i).Slots.Lcode)
      if (c > 0) numbers.insert(c);
  for (int p = 1; p <= NPATT; ++p)
    for (int c : Phase_Pattern(ph, p).Slots.Lcode)
      if (c > 0) numbers.insert(c);
  return int(numbers.size());
}

// Sizes the per-observation records for the most observations a phase holds in a Laue
// pattern (at least one) and resets them.
void Reset_Records(int size) {
  auto& L = Laue;
  // The records only grow, and the size of Laue_Obs_Flux stands for all five. The fills below run
  // over the whole vectors, not just the first `size` entries; Laue_Obs_Lambda is not refilled.
  if (int(L.Laue_Obs_Flux.size()) < size) {
    L.Laue_Obs_Hkl.resize(std::size_t(size));
    L.Laue_Obs_Lambda.resize(std::size_t(size));
    L.Laue_Obs_Flux.resize(std::size_t(size));
    L.Laue_Obs_Abs.resize(std::size_t(size));
    L.Laue_Obs_Eff.resize(std::size_t(size));
    L.Laue_Obs_Ext.resize(std::size_t(size));
  }
  std::fill(L.Laue_Obs_Flux.begin(), L.Laue_Obs_Flux.end(), 1.0f);
  std::fill(L.Laue_Obs_Abs.begin(), L.Laue_Obs_Abs.end(), 1.0f);
  std::fill(L.Laue_Obs_Eff.begin(), L.Laue_Obs_Eff.end(), 1.0f);
  std::fill(L.Laue_Obs_Ext.begin(), L.Laue_Obs_Ext.end(), 1.0f);
  std::fill(L.Laue_Obs_Hkl.begin(), L.Laue_Obs_Hkl.end(), std::array<int, 3>{0, 0, 0});
}

int Largest_Observation_Count() {
  int most = 1;
  for (int p = 1; p <= NPATT; ++p)
    if (Pattern(p).Uni == 10)
      for (int q = 1; q <= Job.Nph; ++q) most = std::max(most, Phase_Pattern(q, p).Integrated.Nobs_Phase);
  // A multiphase block may hold the observations of every phase.
  for (int p = 1; p <= NPATT; ++p)
    if (Pattern(p).Uni == 10) most = std::max(most, Observation_Top() - Observation_Bottom(p) + 1);
  return most;
}

}  // namespace

// The steps depend on each other: flags and limits first, then the columns, the lists, the flat
// arrays and the records. The histograms come last because they search the lists and write into
// Laue_Active.
void Assign_Laue_Wavelengths() {
  auto& L = Laue;
  L.Laue_Phase_Flag.fill(0);
  L.Nref_Laue.fill(0);
  L.Laue_Column.fill(0);
  float vmax = 0.0f;
  // The start value lies above any real multiplicity, so the first phase replaces it. The largest
  // volume and the smallest multiplicity are taken over all phases, so that one estimate serves
  // every list.
  int mmin = 1 << 30;
  for (int ph = 1; ph <= Job.Nph; ++ph) {
    vmax = std::max(vmax, Phase(ph).Phase_Cell_Record.Cell_Volume);
    mmin = std::min(mmin, std::max(Phase(ph).Phase_Space_Group.Multiplicity, 1));
    L.Npar_Phase[std::size_t(ph - 1)] = Count_Phase_Parameters(ph);
  }
  // The start values are replaced by the first contributing Laue pattern. All phases then share
  // the widest range found, as the limits handed to the generator.
  float smin = 50.0f, smax = 0.0f;
  L.N_Laue_Phases = 0;
  for (int ph = 1; ph <= Job.Nph; ++ph)
    for (int p = 1; p <= NPATT; ++p)
      if (Contributes(ph, p) && Pattern(p).Uni == 10) {
        smax = std::max(smax, Pattern(p).Thmax);
        smin = std::min(smin, Pattern(p).Thmin);
        L.Laue_Phase_Flag[std::size_t(ph - 1)] = 1;
      }
  // Columns are numbered from 1 over the Laue phases alone, and 0 means that a phase has no list.
  // The flags 1, 0, 1 give the columns 1, 0, 2.
  for (int ph = 1; ph <= Job.Nph; ++ph)
    if (L.Laue_Phase_Flag[std::size_t(ph - 1)] == 1) L.Laue_Column[std::size_t(ph - 1)] = ++L.N_Laue_Phases;
  int N = L.N_Laue_Phases > 0 ? std::max(QZTV_Reflections::Max_Reflections_Estimate(smax, vmax, smin, mmin), 1) : 0;
  // The estimate is an approximation: a list that did not hold every reflection is made again
  // with twice the room.
  std::vector<std::vector<QZTV_Reflections::Hkl_Entry_Type>> lists(std::size_t(Job.Nph));
  // One short list stops the inner loop and restarts all phases, because the columns share a
  // single capacity. If phase 2 overflows N = 500, phase 1 is generated again too, now with 1000
  // places.
  for (bool complete = false; !complete && N > 0;) {
    complete = true;
    for (int ph = 1; ph <= Job.Nph && complete; ++ph) {
      if (L.Laue_Column[std::size_t(ph - 1)] == 0) continue;
      auto& work = lists[std::size_t(ph - 1)];
      work.assign(static_cast<std::size_t>(N), {});
      int count = 0;
      QZTV_Reflections::Generate_Reflections_Sorted(Phase(ph).Phase_Cell_Record, Phase(ph).Phase_Space_Group, true, smin,
                                                   smax, "S", count, work, std::nullopt, &complete);
      // Cutting the list to the reflections found lets its size serve as the count when the flat
      // arrays are filled.
      work.resize(std::size_t(std::clamp(count, 0, N)));
    }
    if (!complete) N *= 2;
  }
  L.List_Capacity = N;
  // Each Laue phase gets N places in the flat arrays. Nref_Laue tells how many of them are filled;
  // the rest stay zero and must not be searched.
  const std::size_t total = std::size_t(N) * std::size_t(L.N_Laue_Phases);
  L.Laue_Hkl.assign(total, {0, 0, 0});
  L.Laue_Stl.assign(total, 0.0f);
  L.Laue_Kvec.assign(total, 0);
  L.Laue_Active.assign(total, 0);
  for (int ph = 1; ph <= Job.Nph; ++ph) {
    const int k = L.Laue_Column[std::size_t(ph - 1)];
    if (k == 0) continue;
    const auto& work = lists[std::size_t(ph - 1)];
    const int count = int(work.size());
    L.Nref_Laue[std::size_t(ph - 1)] = count;
    for (int j = 1; j <= count; ++j) {
      L.Laue_Hkl[L.At(j, k)] = work[std::size_t(j - 1)].H;
      L.Laue_Stl[L.At(j, k)] = work[std::size_t(j - 1)].S;
    }
  }
  L.Laue_F2.assign(total, 0.0f);
  Reset_Records(Largest_Observation_Count());
  for (int p = 1; p <= NPATT; ++p) Write_Wavelength_Histogram(p);
}

void Write_Wavelength_Histogram(int p) {
  auto& L = Laue;
  const auto& pt = Pattern(p);
  // Only a Laue pattern has observed wavelengths: the others would leave an empty histogram.
  if (pt.Uni != 10) return;
  L.Histogram_Counts.fill(0);
  // The range is divided into 99 widths, and entry i lies at Lambda_min + (i - 1) w. From 0.8 to
  // 2.78, w is 0.02 and entry 11 lies at 1.0.
  const float w = (pt.Lambda_max - pt.Lambda_min) / 99.0f;
  for (int i = 1; i <= Histogram_Bins; ++i) L.Histogram_Lambda[std::size_t(i - 1)] = pt.Lambda_min + float(i - 1) * w;
  L.Nobs_Laue = Phase_Pattern(1, p).Integrated.Nobs_Phase;
  // Passing the present size leaves the vectors as long as they are and only puts their values
  // back to the defaults.
  Reset_Records(std::max(int(L.Laue_Obs_Flux.size()), 1));
  const int top = Observation_Top(), bottom = Observation_Bottom(p);
  for (int G = 1; G <= Job.Nph; ++G) {
    const int k = L.Laue_Column[std::size_t(G - 1)];
    const int nref = L.Nref_Laue[std::size_t(G - 1)];
    // Besides choosing the phases, this test protects what follows: a phase without a column has
    // no place in the flat arrays, and nref = 0 would make the percentage below divide by zero.
    if ((std::abs(Phase_Pattern(G, p).Irf) != 4 && Job.Cry != 4) || nref == 0 || k == 0) continue;
    int U = 0, A = 0;
    // The span covers just the filled part of the column. The search in it relies on the ascending
    // order in which the list was generated.
    const std::span<const float> stl(L.Laue_Stl.data() + L.At(1, k), std::size_t(nref));
    for (int K = top; K >= bottom; --K) {
      // An observation passed over here is not counted in the histogram and keeps the KR it had.
      if (IHKL(K, p) != 0 || Observation_Phase(p, K) != G) continue;
      const int bin = QZTV_Math_General::Locate_R(L.Histogram_Lambda, Histogram_Bins, REFS(K, 5, p));
      // Clamping puts a wavelength outside the pattern's range into the first or last bin instead
      // of outside the array.
      L.Histogram_Counts[std::size_t(std::clamp(bin, 1, Histogram_Bins) - 1)] += 1;
      const float s = REFS(K, 4, p), delta = pt.Delta_Stl;
      // Only list entries around s - delta to s + delta are compared, so the costly symmetry test
      // runs on a few candidates. For s = 0.25 and delta = 0.01 the search covers about 0.24 to
      // 0.26.
      const int j1 = std::max(1, QZTV_Math_General::Locate_R(stl, nref, s - delta));
      const int j2 = std::min(nref, QZTV_Math_General::Locate_R(stl, nref, s + delta));
      const auto f = Reflection_Input::Decode_Irefs(std::abs(IREFS(K, p)));
      // KR = 0 marks an unassigned observation. The first equivalent entry in the window wins, and
      // its list number, counted from 1, is stored.
      KR(K, p) = 0;
      for (int j = j1; j <= j2; ++j)
        if (QZTV_Reflections::Hkl_Equivalent({f.h, f.k, f.l}, L.Laue_Hkl[L.At(j, k)], Phase(G).Phase_Space_Group, true)) {
          KR(K, p) = j;
          L.Laue_Active[L.At(j, k)] = 1;
          break;
        }
      if (KR(K, p) == 0)
        ++U;
      else
        ++A;
    }
    Run_IO::Write_Screen_Line(platform::Format("(A,I5)", " => Unasigned    reflections: ", U));
    Run_IO::Write_Screen_Line(platform::Format("(A,I5)", " => Asigned      reflections: ", A));
    Run_IO::Write_Screen_Line(platform::Format("(A,I5)", " => Non measured reflections: ", nref - A));
    Run_IO::Write_Screen_Line(
        platform::Format("(A,F8.3)", " => Non measured reflections% ", 100.0f * float(nref - A) / float(nref)));
  }
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Options o;
  o.status = platform::File_Status::Replace;
  o.action = platform::File_Action::Write;
  // The unit number is tested first, so no open is tried with a negative one. On failure the ties
  // and counts made above stay in place; only the file is missing.
  if (unit < 0 || platform::Open_Unit(unit, "exp_wavelength_histogram.dat", o) != 0) {
    Run_IO::Write_Screen_Line(" => Error opening the file exp_wavelength_histogram.dat");
    return;
  }
  platform::Write(unit, "(3F12.5,A)", pt.Lambda_min, w, pt.Lambda_max, "  !  Histogram of observed wavelengths");
  platform::Write(unit, "(10I8)", L.Histogram_Counts);
  platform::Close_Unit(unit);
}

}  // namespace Laue_Data

// Speed of the nuclear structure factor, called for every reflection of every phase in every
// refinement cycle: a 100-atom P1 phase and a 30-atom Pnma phase over 5000 reflections, the
// values alone and with the derivatives of every atom parameter (positions, B, occupancy and
// the six betas of each atom).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "symmetry/QZTV_Symmetry.h"

namespace {

namespace SF = Structure_Factors;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;

constexpr int Reflections = 5000;

// A phase of `nat` atoms in the group, its kept operators (a primitive group: the proper half
// when the centre is at the origin), atoms spread over the cell, and the first 5000 hkl of a
// box; with derivatives every atom parameter is refined.
struct Bench_Phase {
  std::vector<SF::Strfac_Arguments> args;
};

Bench_Phase Make_Phase(const char* symbol, int nat, bool derivatives) {
  Run_Dimensions::MaxPARAM = 1200;
  Run_Dimensions::MaxREFLX = Reflections;
  Run_Dimensions::MaxPOINT = Reflections;
  Run_Dimensions::MaxOVERL = 20;
  Run_Dimensions::NPATT = 1;
  Run_Dimensions::Allocate_Arrays();
  Job = Engine_State::Job_Record{};
  Engine_State::Clear_Species_Form_Factor_Arrays();
  auto& species = Engine_State::Species_Form_Factors(1);
  species.Species_Values[0] = {3.2565f, 2.6671f, 3.9362f, 6.1153f, 1.3998f, 0.2001f, 1.0032f, 14.039f, 0.404f};
  species.Species_Count = 1;

  auto& ph = Phase(1);
  ph = Engine_State::Phase_Record{};
  QZTV_Symmetry::Set_SpaceGroup(symbol, ph.Phase_Space_Group);
  ph.Cen = std::max(1, ph.Phase_Space_Group.Centro_Code);
  ph.Nsym = 0;
  for (const auto& op : ph.Phase_Space_Group.Operators) {
    int index = 0;
    QZTV_Symmetry::Get_Rotation_Index(op.Rotation, 1, 24, index);
    if (ph.Cen == 2 && index < 0) continue;
    ph.Sym_Rot_Index[std::size_t(ph.Nsym)] = index;
    ph.Sym_Trans[std::size_t(ph.Nsym)] = op.Translation;
    ++ph.Nsym;
  }
  ph.Lattice_Mult = float(ph.Cen);
  ph.Lattice_Mult_Sq = ph.Cen * ph.Cen;
  ph.Nat = nat;
  QZTV_Cell_Metrics::Set_Cell_Record({10.1f, 11.3f, 12.7f}, {90.0f, 90.0f, 90.0f}, ph.Phase_Cell_Record, "A");
  int p = 0;
  for (int g = 1; g <= nat; ++g) {
    auto& a = Atom(g);
    a = Engine_State::Atom_Record{};
    a.N_t = 2;
    auto& v = a.Slots.Value;
    v[0] = 0.013f * float(g) + 0.05f;
    v[1] = 0.029f * float(g) + 0.11f;
    v[2] = 0.041f * float(g) + 0.17f;
    v[3] = 0.5f;
    v[4] = 1.0f;
    v[12] = 0.002f, v[13] = 0.003f, v[14] = 0.001f, v[15] = 0.0002f, v[16] = 0.0001f, v[17] = 0.0003f;
    Engine_State::Atom_Species(g)[0][0] = 1;
    if (!derivatives) continue;
    for (int slot : {1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18}) {
      a.Slots.Lcode[std::size_t(slot - 1)] = ++p;
      a.Slots.Mult[std::size_t(slot - 1)] = 1.0f;
    }
  }
  Job.N_Refined_Par = p;

  Bench_Phase b;
  const auto& gr = ph.Phase_Cell_Record.GR;
  for (int h = 0; int(b.args.size()) < Reflections; ++h)
    for (int k = -12; k <= 12 && int(b.args.size()) < Reflections; ++k)
      for (int l = -12; l <= 12 && int(b.args.size()) < Reflections; ++l) {
        SF::Strfac_Arguments a;
        a.Reflection = int(b.args.size()) + 1;
        a.Nsym = ph.Nsym;
        a.Nat = nat;
        a.Cen = ph.Cen;
        a.H = {float(h), float(k), float(l)};
        float q = 0.0f;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) q += a.H[std::size_t(i)] * gr[std::size_t(i)][std::size_t(j)] * a.H[std::size_t(j)];
        a.S2 = q / 4.0f;
        b.args.push_back(a);
      }
  return b;
}

void BM_Nuclear_Strfac(benchmark::State& state, const char* symbol, int nat, bool derivatives) {
  Bench_Phase b = Make_Phase(symbol, nat, derivatives);
  for (auto _ : state) {
    float sum = 0.0f;
    for (auto& a : b.args) {
      SF::Nuclear_Strfac(a);
      sum += a.F2;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Reflections);
}

BENCHMARK_CAPTURE(BM_Nuclear_Strfac, P1_100_atoms_values, "P 1", 100, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nuclear_Strfac, P1_100_atoms_derivatives, "P 1", 100, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nuclear_Strfac, Pnma_30_atoms_values, "P n m a", 30, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nuclear_Strfac, Pnma_30_atoms_derivatives, "P n m a", 30, true)->Unit(benchmark::kMillisecond);

}  // namespace

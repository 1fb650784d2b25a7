// Speed of the simulated annealing's moves: one move is one trial configuration (a parameter
// moved through the code lists) with its cost over 500 integrated reflections of a P 21/c
// phase: 12 free atoms (F^2 from the atom x reflection table), or two rigid six-atom rings
// (origins and angles searched, the atoms rebuilt from them at every move).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/annealing/Search_Slots.h"
#include "engine/annealing/Searches.h"
#include "engine/annealing/run/Simulated_Annealing.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "symmetry/QZTV_Symmetry.h"

namespace {

using namespace Run_Dimensions;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

constexpr int Reflections = 500;
constexpr int Atoms = 12;

// A ring of six atoms on a group whose header is atom `first`: labels L1..L6 (the first opens
// the group), internal Cartesian coordinates on a hexagon of 1.39 A; the origin and the three
// angles of the group are search parameters from `code` on.
void Ring(int first, const std::string& letter, const std::array<float, 3>& origin, int code) {
  for (int i = 0; i < 6; ++i) {
    auto& a = Atom(first + i);
    a = Engine_State::Atom_Record{};
    a.Atom_Label = letter + std::to_string(i + 1);
    a.Typ = "C";
    a.Mag = 1;  // the members' slots 9-11 read as Cartesian coordinates
    auto& v = a.Slots.Value;
    v[3] = 0.5f;
    v[4] = 1.0f;
    const float angle = 1.0471976f * float(i);
    v[8] = 1.39f * std::cos(angle);
    v[9] = 1.39f * std::sin(angle);
    Engine_State::Atom_Species(first + i)[0][0] = 1;
  }
  auto& v = Atom(first).Slots.Value;
  v[5] = 1.0f;  // a standard group
  v[6] = 0.4f, v[7] = 0.7f;  // THETA, PHI
  v[11] = origin[0], v[12] = origin[1], v[13] = origin[2];
  v[14] = 0.2f;  // CHI
  int c = code;
  for (int slot : {12, 13, 14, 7, 8, 15}) {
    Atom(first).Slots.Lcode[std::size_t(slot - 1)] = c;
    Atom(first).Slots.Mult[std::size_t(slot - 1)] = 1.0f;
    ILI(c) = c;
    NUMPAR(c) = 1;
    VLIM2(c) = 1.0f;
    ++c;
  }
}

// The phase, its reflections (observed from the starting structure, so the cost is real
// work), and the search parameters: every coordinate, or the groups' origins and angles.
void Make_Job(bool rigid) {
  MaxPARAM = 3 * Atoms;
  MaxREFLX = Reflections;
  MaxPOINT = Reflections * Atoms;
  MaxOVERL = 20;
  NPATT = 1;
  Allocate_Arrays();
  Job = Engine_State::Job_Record{};
  Job.Nph = 1;
  Engine_State::Clear_Species_Form_Factor_Arrays();
  auto& species = Engine_State::Species_Form_Factors(1);
  species.Species_Values[0] = {3.2565f, 2.6671f, 3.9362f, 6.1153f, 1.3998f, 0.2001f, 1.0032f, 14.039f, 0.404f};
  species.Species_Count = 1;
  auto& ph = Phase(1);
  ph = Engine_State::Phase_Record{};
  QZTV_Symmetry::Set_SpaceGroup("P 1 21/c 1", ph.Phase_Space_Group);
  ph.Cen = std::max(1, ph.Phase_Space_Group.Centro_Code);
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
  ph.Nat = Atoms;
  QZTV_Cell_Metrics::Set_Cell_Record({7.1f, 9.3f, 11.7f}, {90.0f, 101.0f, 90.0f}, ph.Phase_Cell_Record, "A");
  for (int g = 1; g <= (rigid ? 0 : Atoms); ++g) {
    auto& a = Atom(g);
    a = Engine_State::Atom_Record{};
    auto& v = a.Slots.Value;
    v[0] = 0.037f * float(g) + 0.05f;
    v[1] = 0.061f * float(g) + 0.11f;
    v[2] = 0.023f * float(g) + 0.17f;
    v[3] = 0.5f;
    v[4] = 1.0f;
    Engine_State::Atom_Species(g)[0][0] = 1;
    for (int j = 1; j <= 3; ++j) {
      const int code = 3 * (g - 1) + j;
      a.Slots.Lcode[std::size_t(j - 1)] = code;
      a.Slots.Mult[std::size_t(j - 1)] = 1.0f;
      ILI(code) = code;
      NUMPAR(code) = 1;
      VLIM2(code) = 1.0f;
    }
  }
  Job.Nre = Job.N_Refined_Par = 3 * Atoms;
  if (rigid) {
    ph.Jbt = 4;
    Ring(1, "C", {0.21f, 0.33f, 0.12f}, 1);
    Ring(7, "N", {0.62f, 0.18f, 0.41f}, 7);
    Job.Nre = Job.N_Refined_Par = 12;
  }
  auto& pp = Phase_Pattern(1, 1);
  pp = Engine_State::Phase_Pattern_Record{};
  pp.Irf = 4;
  pp.Integrated.Nobs_Phase = Reflections;
  pp.Integrated.Lambda = 0.7f;
  pp.Slots.Value[0] = 1.0f;
  const auto& gr = ph.Phase_Cell_Record.GR;
  pp.Slots.Value[5] = gr[0][0];
  pp.Slots.Value[6] = gr[1][1];
  pp.Slots.Value[7] = gr[2][2];
  pp.Slots.Value[8] = 2.0f * gr[1][2];
  pp.Slots.Value[9] = 2.0f * gr[0][2];
  pp.Slots.Value[10] = 2.0f * gr[0][1];
  int r = MaxREFLX;
  for (int h = 0; h <= 9 && r > 0; ++h)
    for (int k = 0; k <= 9 && r > 0; ++k)
      for (int l = -9; l <= 9 && r > 0; ++l) {
        if (h + k == 0 && l <= 0) continue;
        IREFS(r, 1) = Reflection_Input::Pack_Irefs(h, k, l, 1, 1);
        ICOD(r, 1) = 1;
        SIGM(r, 1) = 1.0f;
        CORR(r, 1) = 1.0f;
        const float s2 = (gr[0][0] * h * h + gr[1][1] * k * k + gr[2][2] * l * l + 2.0f * gr[0][2] * h * l) / 4.0f;
        REFS(r, 4, 1) = std::sqrt(s2);
        --r;
      }
  Annealing::Set_Atom_Reflection_Table(1, 1, 0, MaxREFLX, 1, Annealing::Phase_Metric(1, 1));
  float cost = 0.0f;
  Annealing::Annealing_Cost(1, 1, 0, MaxREFLX, 1, 1.0f, cost);
  float sum = 0.0f;
  for (int i = 1; i <= MaxREFLX; ++i) sum += (FOBS(i, 1) = FF(i, 1));
  pp.Integrated.SumF2 = sum;
}

void Moves(benchmark::State& state, bool rigid) {
  Make_Job(rigid);
  Annealing::Parameter_Code_Lists lists;
  Annealing::Build_Parameter_Code_Lists(1, 1, Atoms, 0, Job.Nre, lists);
  const float obs = Phase_Pattern(1, 1).Integrated.SumF2;
  if (!(obs > 0.0f)) state.SkipWithError("the phase scatters nothing");
  int j = 0;
  float sign = 1.0f;
  for (auto _ : state) {
    j = j % Job.Nre + 1;
    sign = -sign;
    float shift = 0.01f * sign;
    int cursor = Job.Nre;
    bool halved = false;
    Annealing::Set_Coded_Parameter_Value(1, 1, j, cursor, lists.Count[std::size_t(j)], lists, shift, halved);
    ++Job.Current_Cycle;
    float cost = 0.0f;
    Annealing::Annealing_Cost(1, 1, 0, MaxREFLX, 1, obs, cost);
    benchmark::DoNotOptimize(cost);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Annealing_Move_P21c(benchmark::State& state) { Moves(state, false); }
void BM_Annealing_Move_Rigid_Rings(benchmark::State& state) { Moves(state, true); }
BENCHMARK(BM_Annealing_Move_P21c)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Annealing_Move_Rigid_Rings)->Unit(benchmark::kMicrosecond);

}  // namespace

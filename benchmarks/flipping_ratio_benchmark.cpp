// Speed of the flipping ratio with derivatives, called for every reflection of a flipping-ratio
// phase in every refinement cycle: four QUAD atoms (3d hydrogen-like radial function, every
// model slot refined) in a group of eight operators, 1000 reflections, isotropic extinction.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/orbital/Flipping_Ratios.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "symmetry/QZTV_Symmetry.h"

namespace {

namespace SF = Structure_Factors;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// Builds one synthetic phase in the engine's global records, then times Orbital_Form_Factors over
// a fixed list of reflections. Make_Quad_Phase must run first, since it sizes the shared arrays,
// fills the phase, pattern, atom and orbital records, and returns one argument record per
// reflection. The timed loop reuses those records, so set-up cost stays out of the figure.
constexpr int Reflections = 1000;

std::vector<SF::Strfac_Arguments> Make_Quad_Phase() {
  Run_Dimensions::MaxPARAM = 400;
  Run_Dimensions::MaxREFLX = Reflections;
  Run_Dimensions::MaxPOINT = 2 * Reflections;
  Run_Dimensions::MaxOVERL = 20;
  Run_Dimensions::NPATT = 1;
  // The limits above are set before this call, as the per-reflection arrays written further down
  // are indexed up to Reflections.
  Run_Dimensions::Allocate_Arrays();
  Job = Engine_State::Job_Record{};
  Engine_State::Clear_Species_Form_Factor_Arrays();
  Engine_State::Species_Form_Factors(1).Species_Fp[0] = 0.5f;

  auto& ph = Phase(1);
  // Start from a fresh record: Nsym serves below as both the running count and the next free
  // index.
  ph = Engine_State::Phase_Record{};
  QZTV_Symmetry::Set_SpaceGroup("P 4 2 2", ph.Phase_Space_Group);
  ph.Cen = 1;
  for (const auto& op : ph.Phase_Space_Group.Operators) {
    int index = 0;
    QZTV_Symmetry::Get_Rotation_Index(op.Rotation, 1, 24, index);
    ph.Sym_Rot_Index[std::size_t(ph.Nsym)] = index;
    ph.Sym_Trans[std::size_t(ph.Nsym)] = op.Translation;
    ++ph.Nsym;
  }
  ph.Nat = 4;
  ph.Ext_Model = 1;
  QZTV_Cell_Metrics::Set_Cell_Record({6.1f, 6.1f, 8.7f}, {90.0f, 90.0f, 90.0f}, ph.Phase_Cell_Record, "A");
  auto& pp = Phase_Pattern(1, 1);
  pp = Engine_State::Phase_Pattern_Record{};
  pp.Integrated.polarp = pp.Integrated.polarm = 0.95f;
  pp.Integrated.Lambda = 0.84f;
  pp.Slots.Value[0] = 1.2f;
  pp.Slots.Value[12] = 0.3f;
  // Numbers the refined parameters consecutively from 1: two for the pattern, then eleven for each
  // atom, 2 + 4 * 11 = 46 in all.
  int p = 0;
  pp.Slots.Lcode[0] = ++p;
  pp.Slots.Lcode[12] = ++p;
  const std::array<float, 11> model = {1.1f, 0.4f, 0.3f, 20, -0.5f, 75, 0.2f, -130, 0.6f, 10, 4.0f};
  for (int g = 1; g <= 4; ++g) {
    auto& a = Atom(g);
    a = Engine_State::Atom_Record{};
    a.Typ = "QUAD";
    a.N_t = 4;
    a.Spc = g;
    auto& v = a.Slots.Value;
    v[0] = 0.07f * float(g) + 0.05f;
    v[1] = 0.11f * float(g) + 0.02f;
    v[2] = 0.13f * float(g) + 0.17f;
    v[3] = 0.4f;
    v[4] = 1.0f;
    // s is a slot number counted from 1, so s = 19 writes v[18] from model[0] and s = 29 writes
    // v[28] from model[10].
    for (int s = 19; s <= 29; ++s) {
      v[std::size_t(s - 1)] = model[std::size_t(s - 19)];
      a.Slots.Lcode[std::size_t(s - 1)] = ++p;
      a.Slots.Mult[std::size_t(s - 1)] = 1.0f;
    }
    auto& rec = Job.Orbital_Models[std::size_t(g - 1)];
    rec.Slater_Exponents = {0, 3, 0, 0, 0, 0};
    rec.Frame_Rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Engine_State::Atom_Species(g)[0] = {-1, 0};
  }
  Job.Orbital_Model_Count = 4;
  Job.N_Refined_Par = p;

  std::vector<SF::Strfac_Arguments> args;
  const auto& gr = ph.Phase_Cell_Record.GR;
  // h has no bound of its own; the list size ends the loops. h = 0 gives 189 entries and each
  // later full h 190, so 949 exist after h = 4 and the last is (5, 2, 3).
  for (int h = 0; int(args.size()) < Reflections; ++h)
    for (int k = 0; k <= 9 && int(args.size()) < Reflections; ++k)
      for (int l = -9; l <= 9 && int(args.size()) < Reflections; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        SF::Strfac_Arguments a;
        // Numbered from 1, matching the first index of ICOD and GAM below.
        a.Reflection = int(args.size()) + 1;
        a.Nsym = ph.Nsym;
        a.Nat = 4;
        a.Cen = 1;
        a.H = {float(h), float(k), float(l)};
        float q = 0.0f;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) q += a.H[std::size_t(i)] * gr[std::size_t(i)][std::size_t(j)] * a.H[std::size_t(j)];
        a.S2 = q / 4.0f;
        Run_Dimensions::ICOD(a.Reflection, 1) = 1;
        Run_Dimensions::GAM(a.Reflection, 1) = 0.8f;
        args.push_back(a);
      }
  return args;
}

void BM_Flipping_Ratio_Quad(benchmark::State& state) {
  auto args = Make_Quad_Phase();
  for (auto _ : state) {
    float sum = 0.0f;
    // Taken by reference because the call leaves its result in the record, where F2 is read next.
    for (auto& a : args) {
      Orbital_Models::Orbital_Form_Factors(a);
      sum += a.F2;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Reflections);
}

BENCHMARK(BM_Flipping_Ratio_Quad)->Unit(benchmark::kMillisecond);

}  // namespace

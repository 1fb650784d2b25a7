// Speed of the magnetic structure factors, called for every magnetic reflection of a phase in
// every refinement cycle: 40 magnetic atoms of a P 1 21 1 phase over 2000 satellites, from
// moments with magnetic matrices and from basis functions, the values alone and with the
// derivatives of every atom parameter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "symmetry/QZTV_Symmetry.h"

namespace {

namespace SF = Structure_Factors;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;

constexpr int Reflections = 2000;
constexpr int Atoms = 40;

// Fills the global engine state for one phase and returns a ready argument record per satellite.
// The four benchmarks share that state within one process, so the job, phase and atom records are
// reset here before being filled.
std::vector<SF::Strfac_Arguments> Make_Phase(bool basis, bool derivatives) {
  // The dimensions are assigned before Allocate_Arrays runs, since it takes no arguments. The 40
  // atoms with 12 codes each need 480 parameters, within the 1000 set here.
  Run_Dimensions::MaxPARAM = 1000;
  Run_Dimensions::MaxREFLX = Reflections;
  Run_Dimensions::MaxPOINT = Reflections;
  Run_Dimensions::MaxOVERL = 20;
  Run_Dimensions::NPATT = 1;
  Run_Dimensions::Allocate_Arrays();
  Job = Engine_State::Job_Record{};
  Engine_State::Clear_Species_Form_Factor_Arrays();
  auto& species = Engine_State::Species_Form_Factors(1);
  species.Species_Values[0] = {0.4220f, 17.684f, 0.5948f, 6.005f, 0.0043f, -0.609f, -0.0219f};  // a 3d ion's <j0>
  species.Species_Count = 1;

  auto& ph = Phase(1);
  ph = Engine_State::Phase_Record{};
  ph.Jbt = 1;
  ph.Nat = Atoms;
  ph.Cen = 1;
  ph.Nsym = 2;
  ph.Sym_Rot_Index[0] = 1;
  ph.Sym_Rot_Index[1] = 3;  // -x, y, -z
  // With the half translation the second operator is a screw axis along b: atom 1 at (0.137,
  // 0.291, 0.413) goes to (-0.137, 0.791, -0.413).
  ph.Sym_Trans[1] = {0.0f, 0.5f, 0.0f};
  ph.MagMat = 1;
  ph.Mag_Rot_Index[0][0] = 1;
  // The negative index is rotation 3 with its sign reversed: -x, y, -z becomes x, -y, z, the same
  // diag(1, -1, 1) that the basis branch writes out.
  ph.Mag_Rot_Index[1][0] = -3;
  ph.Lattice_Mult = 1.0f;
  ph.Lattice_Mult_Sq = 1;
  ph.Nvk = 1;
  ph.Kvec_Value[0] = {0.31f, 0.0f, 0.17f};
  QZTV_Cell_Metrics::Set_Cell_Record({5.0f, 6.0f, 7.0f}, {90.0f, 104.0f, 90.0f}, ph.Phase_Cell_Record, "A");
  ph.Phase_Orth_Cr = ph.Phase_Cell_Record.Orth_Cr_cel;
  Engine_State::Phase_Pattern(1, 1).Phase_Pattern_Cell = {5.0f, 6.0f, 7.0f, 90.0f, 104.0f, 90.0f};
  if (basis) {
    ph.Isy = -2;
    ph.N_Bas = 6;
    // Functions 3 to 5 repeat the axes of 0 to 2, because b % 3 picks the component; this flag is
    // what tells the two sets apart.
    for (int b = 3; b < 6; ++b) ph.Coef_Imag_Flags[std::size_t(b)] = 1;
    // The images of unit moments: the second operator's magnetic matrix is diag(1, -1, 1).
    for (int s = 0; s < 2; ++s)
      for (int b = 0; b < 6; ++b) Control_File::BASR(b % 3, b, 0, s) = (s == 1 && b % 3 == 1) ? -1.0f : 1.0f;
  }
  // Stays 0 without derivatives, so the job then has no refined parameters.
  int p = 0;
  for (int g = 1; g <= Atoms; ++g) {
    auto& a = Atom(g);
    a = Engine_State::Atom_Record{};
    a.N_t = 1;
    a.Mag = 1;
    const float t = float(g);
    a.Slots.Value = {};
    // The coordinates differ by atom and fmod keeps them below 1: atom 8 has x = 1.096 - 1 =
    // 0.096. The other nine values are the same for every atom.
    const float values[12] = {std::fmod(0.137f * t, 1.0f), std::fmod(0.291f * t, 1.0f), std::fmod(0.413f * t, 1.0f), 0.4f, 1.0f,
                              1.5f, -0.7f, 0.4f, 0.2f, 0.9f, -0.3f, 0.05f};
    for (int k = 0; k < 12; ++k) a.Slots.Value[std::size_t(k)] = values[k];
    Engine_State::Atom_Species(g)[0][1] = 1;
    if (derivatives)
      for (int k = 0; k < 12; ++k) {
        // Codes start at 1 and never repeat: atom 1 takes 1 to 12, atom 2 takes 13 to 24, and atom
        // 40 ends at 480.
        a.Slots.Lcode[std::size_t(k)] = ++p;
        a.Slots.Mult[std::size_t(k)] = 1.0f;
      }
  }
  Job.N_Refined_Par = p;

  std::vector<SF::Strfac_Arguments> args;
  const auto& gr = ph.Phase_Cell_Record.GR;
  for (int h = -6; h <= 6 && int(args.size()) < Reflections; ++h)
    for (int k = 0; k <= 6 && int(args.size()) < Reflections; ++k)
      for (int l = -8; l <= 8 && int(args.size()) < Reflections; ++l) {
        SF::Strfac_Arguments a;
        a.Pattern = 1;
        // Reflection numbers count from 1, so the size is read before the record is appended.
        a.Reflection = int(args.size()) + 1;
        a.Phase = 1;
        a.Nsym = 2;
        a.Nat = Atoms;
        a.First_Atom = 0;
        a.Cen = 1;
        // The added fractions must equal Kvec_Value of the phase; h = -6, k = 0, l = -8 gives
        // (-5.69, 0, -7.83).
        a.H = {float(h) + 0.31f, float(k), float(l) + 0.17f};
        float q = 0.0f;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) q += a.H[std::size_t(i)] * gr[std::size_t(i)][std::size_t(j)] * a.H[std::size_t(j)];
        // q is the squared length of the reciprocal vector, 1/d², so a quarter of it is (sin
        // θ/λ)².
        a.S2 = q / 4.0f;
        Run_Dimensions::IHKL(a.Reflection, 1) = 1;
        args.push_back(a);
      }
  return args;
}

// Building the phase stays outside the timed loop. The records are passed by reference and reused
// by every pass.
void Run(benchmark::State& state, bool basis, bool derivatives) {
  auto args = Make_Phase(basis, derivatives);
  for (auto _ : state) {
    // Cleared inside the timed loop, so that no pass starts with the flag as the previous one left
    // it.
    SF::Moments_Ready[0] = 0;
    for (auto& a : args) {
      if (basis)
        SF::Magnetic_Strfac_Basis(a);
      else
        SF::Magnetic_Strfac(a);
      benchmark::DoNotOptimize(a.F2);
    }
  }
  // Counts the records actually built, which makes the reported rate one of reflections per
  // second.
  state.SetItemsProcessed(state.iterations() * std::int64_t(args.size()));
}

// The flags are basis, then derivatives; within each pair the difference in time is the cost of
// the derivatives.
void BM_Magnetic_Moments(benchmark::State& state) { Run(state, false, false); }
void BM_Magnetic_Moments_Derivatives(benchmark::State& state) { Run(state, false, true); }
void BM_Magnetic_Basis(benchmark::State& state) { Run(state, true, false); }
void BM_Magnetic_Basis_Derivatives(benchmark::State& state) { Run(state, true, true); }

BENCHMARK(BM_Magnetic_Moments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Magnetic_Moments_Derivatives)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Magnetic_Basis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Magnetic_Basis_Derivatives)->Unit(benchmark::kMillisecond);

}  // namespace

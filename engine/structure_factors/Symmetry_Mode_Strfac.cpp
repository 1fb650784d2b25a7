// The structure factor of a phase given as undistorted atoms plus symmetry-mode amplitudes:
// each atom is displaced by the sum, over the polarisation vectors that name it, of
// amplitude x coefficient x vector.  The displaced positions and their derivatives with
// respect to the refined amplitudes are built once per phase and cycle, then every
// reflection is computed as the nuclear structure factor at those positions.
#include "engine/structure_factors/Nuclear_Core.h"

#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <vector>

namespace Structure_Factors {

namespace {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

constexpr int Mode_First_Amplitude_Slot = 97;

// NATS x MPAR rows of 3 reals, made on first use (18 MB).
std::vector<Vec3> Position_Mode_Derivatives;

void Make_Derivative_Table() {
  if (Position_Mode_Derivatives.empty())
    Position_Mode_Derivatives.assign(std::size_t(Engine_Limits::NATS) * std::size_t(Engine_Limits::MPAR), Vec3{});
}

}  // namespace

std::array<Vec3, Engine_Limits::NATS> Mode_Positions{};

Vec3& Position_Mode_Derivative(int atom, int amplitude) {
  Make_Derivative_Table();
  return Position_Mode_Derivatives[std::size_t(atom - 1) * std::size_t(Engine_Limits::MPAR) + std::size_t(amplitude - 1)];
}

void Set_Mode_Tables(int phase, int nat, int first_atom) {
  Make_Derivative_Table();
  const auto& ph = Phase(phase);
  const auto& amplitudes = Phase_Pattern(phase, 1).Slots;
  const int n_lines = std::min(ph.N_vector_modes, int(ph.Vector_Modes.size()));
  for (int i = 1; i <= nat; ++i) {
    const int g = first_atom + i;
    auto row = Position_Mode_Derivatives.begin() + std::ptrdiff_t(std::size_t(g - 1) * std::size_t(Engine_Limits::MPAR));
    std::fill(row, row + Engine_Limits::MPAR, Vec3{});
    const auto& atom = Atom(g);
    Vec3& x = Mode_Positions[std::size_t(g - 1)];
    x = {atom.Slots.Value[0], atom.Slots.Value[1], atom.Slots.Value[2]};
    const std::string label = QZTV_Strings::Padded(atom.Atom_Label, 6);
    for (int e = 0; e < n_lines; ++e) {
      const auto& line = ph.Vector_Modes[std::size_t(e)];
      const int k = line.Nm;
      // The reader keeps every amplitude number within the phase's count; one beyond the
      // phase slots would have no value to read.
      if (k < 1 || Mode_First_Amplitude_Slot + k > Engine_Limits::MPAR) continue;
      if (QZTV_Strings::Padded(line.Atm, 6) != label) continue;
      const std::size_t s = std::size_t(Mode_First_Amplitude_Slot + k - 1);
      const float q = amplitudes.Value[s];
      const bool refined = amplitudes.Lcode[s] != 0;
      for (int c = 0; c < 3; ++c) {
        const float gc = line.V[std::size_t(c)] * line.Coeff;
        x[std::size_t(c)] += q * gc;
        if (refined) (*(row + (k - 1)))[std::size_t(c)] += gc;
      }
    }
  }
  Job.Atom_Tables_Ready[std::size_t(phase - 1)] = 1;
}

void Symmetry_Mode_Strfac(Strfac_Arguments& args) {
  if (Job.Atom_Tables_Ready[std::size_t(args.Phase - 1)] == 0) Set_Mode_Tables(args.Phase, args.Nat, args.First_Atom);
  Nuclear_Structure_Factor(args, true);
}

}  // namespace Structure_Factors

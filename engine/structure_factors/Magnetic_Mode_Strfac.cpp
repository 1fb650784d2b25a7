// The structure factors of a magnetic-group phase described by symmetry-mode amplitudes
// (Jbt -6): the structural modes displace the atoms, the occupational modes change their
// occupancies and the magnetic modes build their moments.  Positions, occupancies and moments
// are built once per phase and cycle, with their derivatives by every refined amplitude; each
// reflection is then the magnetic-group sum over those atoms.  A derivative by an atom slot
// goes to the slot's own parameter when it has one, otherwise to the refined amplitudes that
// move that slot.
#include "engine/structure_factors/Magnetic_Group_Common.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>

namespace Structure_Factors {

namespace {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

constexpr int First_Amplitude_Slot = 97;  // phase slot of amplitude k of the first kind: 97 + k

// Made on first use: a job without a symmetry-mode magnetic phase never needs them.
Group_Atom_Tables& Mode_Tables() {
  static Group_Atom_Tables t;
  return t;
}
Group_Atom_Tables& Fast_Tables() {
  static Group_Atom_Tables t;
  return t;
}

// NATS x MPAR rows, made on first use: d(occupancy) and d(moment) by amplitude.
std::vector<float> Occupancy_Mode_Derivatives;
std::vector<Vec3> Moment_Mode_Derivatives;

std::size_t Row(int atom, int amplitude) {
  return std::size_t(atom - 1) * std::size_t(Engine_Limits::MPAR) + std::size_t(amplitude - 1);
}

void Make_Derivative_Tables() {
  const std::size_t size = std::size_t(Engine_Limits::NATS) * std::size_t(Engine_Limits::MPAR);
  if (Occupancy_Mode_Derivatives.empty()) Occupancy_Mode_Derivatives.assign(size, 0.0f);
  if (Moment_Mode_Derivatives.empty()) Moment_Mode_Derivatives.assign(size, Vec3{});
}

// Slot (from 1) of amplitude k of the kind whose amplitudes follow `before` others; 0 when it
// would fall beyond the phase's slots.
int Amplitude_Slot(int before, int k) {
  const int slot = First_Amplitude_Slot + before + k;
  return k >= 1 && slot <= Engine_Limits::MPAR ? slot : 0;
}

bool Names_Atom(const std::string& line_label, const std::string& atom_label) {
  return QZTV_Strings::Padded(line_label, 6) == QZTV_Strings::Padded(atom_label, 6);
}

// Positions (through the symmetry-mode set-up) and occupancies of the phase's atoms.
void Build_Atom_Tables(Group_Atom_Tables& t, int phase, int nat, int first, bool derivative_tables) {
  Set_Mode_Tables(phase, nat, first);
  const auto& ph = Phase(phase);
  const auto& amplitudes = Phase_Pattern(phase, 1).Slots;
  const int before = ph.N_amplitudes + ph.N_magnetic_amplitudes;
  const int n_lines = std::min(ph.N_scalar_modes, int(ph.Scalar_Modes.size()));
  for (int g = first + 1; g <= first + nat; ++g) {
    const auto& atom = Atom(g);
    t.Position[std::size_t(g)] = Mode_Positions[std::size_t(g - 1)];
    float& occ = t.Occupancy[std::size_t(g)];
    occ = atom.Slots.Value[4];
    if (derivative_tables) std::fill_n(Occupancy_Mode_Derivatives.begin() + std::ptrdiff_t(Row(g, 1)), Engine_Limits::MPAR, 0.0f);
    for (int e = 0; e < n_lines; ++e) {
      const auto& line = ph.Scalar_Modes[std::size_t(e)];
      const int slot = Amplitude_Slot(before, line.Nm);
      if (slot == 0 || !Names_Atom(line.Atm, atom.Atom_Label)) continue;
      occ += amplitudes.Value[std::size_t(slot - 1)] * line.Occ_funct;
      if (derivative_tables && amplitudes.Lcode[std::size_t(slot - 1)] != 0)
        Occupancy_Mode_Derivatives[Row(g, line.Nm)] += line.Occ_funct;
    }
  }
  Job.Atom_Tables_Ready[std::size_t(phase - 1)] = 1;
}

// Moments of the phase's magnetic atoms: slots 6-8 plus the magnetic modes (lines given per
// lattice vector, so each component is scaled by its cell length), or a spherical moment for
// an atom whose MagPh is above 1, which no mode changes.
void Build_Moments(Group_Atom_Tables& t, int phase, int pattern, int nat, int first, bool derivative_tables) {
  const Pattern_Cell cell = Phase_Cell_In_Pattern(phase, pattern);
  t.Cell[std::size_t(phase - 1)] = cell;
  const auto& ph = Phase(phase);
  const auto& amplitudes = Phase_Pattern(phase, 1).Slots;
  const int n_lines = std::min(ph.N_magnetic_modes, int(ph.Magnetic_Modes.size()));
  for (int g = first + 1; g <= first + nat; ++g) {
    const auto& atom = Atom(g);
    if (derivative_tables) std::fill_n(Moment_Mode_Derivatives.begin() + std::ptrdiff_t(Row(g, 1)), Engine_Limits::MPAR, Vec3{});
    if (atom.N_t != 1 && atom.N_t != 3) continue;
    const auto& sv = atom.Slots.Value;
    auto& mu = t.Moment[std::size_t(g)];
    auto& d = t.Moment_Slot[std::size_t(g)];
    t.Spherical[std::size_t(g)] = sv[11] > 1.0f;
    if (sv[11] > 1.0f) {
      Spherical_Moment(phase, cell.Lengths, sv[5], sv[6], sv[7], mu, d);
      continue;
    }
    mu = {sv[5], sv[6], sv[7]};
    d = {Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}};
    for (int e = 0; e < n_lines; ++e) {
      const auto& line = ph.Magnetic_Modes[std::size_t(e)];
      const int slot = Amplitude_Slot(ph.N_amplitudes, line.Nm);
      if (slot == 0 || !Names_Atom(line.Atm, atom.Atom_Label)) continue;
      const float q = amplitudes.Value[std::size_t(slot - 1)];
      const bool refined = derivative_tables && amplitudes.Lcode[std::size_t(slot - 1)] != 0;
      for (int c = 0; c < 3; ++c) {
        const float gc = cell.Lengths[c] * line.V[std::size_t(c)] * line.Coeff;
        mu[c] += q * gc;
        if (refined) Moment_Mode_Derivatives[Row(g, line.Nm)][std::size_t(c)] += gc;
      }
    }
  }
}

// A derivative by an uncoded atom slot handed to the refined amplitudes that move the slot;
// each takes the sign of its multiplier.
void Pass_To_Amplitudes(int phase, int atom, int slot, float value, bool magnetic) {
  const auto& ph = Phase(phase);
  const auto& amplitudes = Phase_Pattern(phase, 1).Slots;
  auto& DERIV = Run_Dimensions::DERIV;
  const auto each = [&](int before, int count, const auto& table_value) {
    for (int q = 1; q <= count; ++q) {
      const int s = Amplitude_Slot(before, q);
      if (s == 0) break;
      const int code = amplitudes.Lcode[std::size_t(s - 1)];
      if (code != 0) DERIV(code) += amplitudes.Mult[std::size_t(s - 1)] * value * table_value(q);
    }
  };
  if (slot <= 3) {
    each(0, ph.N_amplitudes, [&](int q) { return Position_Mode_Derivative(atom, q)[std::size_t(slot - 1)]; });
  } else if (slot == 5) {
    if (ph.N_occupational_amplitudes > 0)
      each(ph.N_amplitudes + ph.N_magnetic_amplitudes, ph.N_occupational_amplitudes,
           [&](int q) { return Occupancy_Mode_Derivatives[Row(atom, q)]; });
  } else if (magnetic && slot >= 6 && slot <= 8 && !Mode_Tables().Spherical[std::size_t(atom)]) {
    each(ph.N_amplitudes, ph.N_magnetic_amplitudes,
         [&](int q) { return Moment_Mode_Derivatives[Row(atom, q)][std::size_t(slot - 6)]; });
  }
}

void Mode_Strfac(bool fast, Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic, const Magnetic_Options& opt) {
  const int phase = args.Phase;
  Group_Atom_Tables& t = fast ? Fast_Tables() : Mode_Tables();
  if (!fast) Make_Derivative_Tables();
  if (Job.Atom_Tables_Ready[std::size_t(phase - 1)] == 0) Build_Atom_Tables(t, phase, args.Nat, args.First_Atom, !fast);
  if (Moment_Table_Stale(phase, t.Stamp)) Build_Moments(t, phase, args.Pattern, args.Nat, args.First_Atom, !fast);
  const bool derivatives = !fast && Derivatives_Wanted(phase);
  Group_Reflection out;
  Group_Reflection_Sum(args, opt, t, true, derivatives, !fast, F2_nuclear, F2_magnetic, out);
  if (derivatives)
    Distribute_Group_Derivatives(args, out, [phase](int atom, int slot, float value, bool magnetic) {
      Pass_To_Amplitudes(phase, atom, slot, value, magnetic);
    });
}

}  // namespace

void Magnetic_Mode_Strfac(Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic, const Magnetic_Options& opt) {
  Mode_Strfac(false, args, F2_nuclear, F2_magnetic, opt);
}

void Magnetic_Mode_Strfac_Fast(Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic,
                               const Magnetic_Options& opt) {
  Mode_Strfac(true, args, F2_nuclear, F2_magnetic, opt);
}

float Mode_Occupancy(int atom) { return Mode_Tables().Occupancy[std::size_t(atom)]; }

float Occupancy_Mode_Derivative(int atom, int amplitude) {
  Make_Derivative_Tables();
  return Occupancy_Mode_Derivatives[Row(atom, amplitude)];
}

Vec3 Mode_Moment(int atom) { return Mode_Tables().Moment[std::size_t(atom)]; }

Vec3 Moment_Mode_Derivative(int atom, int amplitude) {
  Make_Derivative_Tables();
  return Moment_Mode_Derivatives[Row(atom, amplitude)];
}

}  // namespace Structure_Factors

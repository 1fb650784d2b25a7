// What the magnetic-group members share: the per-cycle tables of a member (positions,
// occupancies, moments and the derivatives of the moments by moment slot), the reflection sum
// over every operator of the group, and the per-atom derivatives it leaves.  Not part of the
// family's public surface.
#pragma once

#include "engine/structure_factors/Magnetic_Common.h"
#include "engine/structure_factors/Magnetic_Group_Structure_Factors.h"

#include <functional>
#include <vector>

namespace Structure_Factors {

// Tables of one member, indexed by the global atom number (entry 0 unused).  Positions and
// occupancies are read from them only for a mode phase; the moment table serves both.
struct Group_Atom_Tables {
  std::vector<Vec3> Position = std::vector<Vec3>(Engine_Limits::NATS + 1);
  std::vector<float> Occupancy = std::vector<float>(Engine_Limits::NATS + 1);
  std::vector<Vec3> Moment = std::vector<Vec3>(Engine_Limits::NATS + 1);
  // d(moment) / d(slot 6, 7, 8), cell components.
  std::vector<std::array<Vec3, 3>> Moment_Slot = std::vector<std::array<Vec3, 3>>(Engine_Limits::NATS + 1);
  // Moment components are a spherical description (slots 6-8 modulus, phi, theta).
  std::vector<char> Spherical = std::vector<char>(Engine_Limits::NATS + 1);
  std::array<Pattern_Cell, Engine_Limits::NPHT> Cell{};  // the cell when the moments were built
  std::array<int, Engine_Limits::NPHT> Stamp{};           // Moment_Table_Stale
};

// The moment of an atom given by modulus m and the angles phi, theta (degrees) about the
// Cartesian frame of the phase, as cell components, with its derivatives by the three slots
// (the modulus derivative is the unit moment, so that a zero modulus is an ordinary value).
void Spherical_Moment(int phase, const Vec3& lengths, float m, float phi, float theta, Vec3& mu,
                      std::array<Vec3, 3>& d_mu);

// a_i sum_k K_ik v_k / a_k: a magnetic rotation (acting on components per lattice vector)
// applied to a vector of cell components.
Vec3 Lattice_Rotation(const Mat3& K, const Vec3& v, const Vec3& lengths);

// Derivatives of the two results by atom slot (index slot - 1), for one atom: slots 1..5 and
// the anisotropic terms 13..18, and for the magnetic result also the moment slots 6..8; slot 5
// per unit occupancy.
struct Group_Atom_Derivatives {
  std::array<float, 18> Nuclear{};
  std::array<float, 18> Magnetic{};
  bool Magnetic_Atom = false;
};

struct Group_Reflection {
  bool Nuclear = false, Magnetic = false;  // the parts computed
  std::vector<Group_Atom_Derivatives> Atoms;  // by atom number 1..Nat (index - 1), when asked
};

// One reflection of a magnetic-group phase: the sums over atoms and every operator of the
// group, the two results, ASFA, BSFA, PHASEN (when `phase_angle`) and Mhv.  With `derivatives`
// the per-atom derivatives are left in `out.Atoms`.  Positions and occupancies come from the
// tables when `from_modes`, else from the atom slots.
void Group_Reflection_Sum(Strfac_Arguments& args, const Magnetic_Options& opt, const Group_Atom_Tables& tables,
                          bool from_modes, bool derivatives, bool phase_angle, float& F2_nuclear, float& F2_magnetic,
                          Group_Reflection& out);

// Adds the derivatives of one reflection to DERIV: the nuclear ones of every atom first (slots
// 1-5, and 13-18 when N_t is 2 or more; the sign of the slot's multiplier), then the magnetic
// ones (slots 1-8, and 13-18 when N_t is 2 or more; the multiplier's value).  A slot without a code of its own hands its
// derivative to `pass_on` (atom, slot, value, magnetic), when given.
using Unrefined_Slot_Handler = std::function<void(int atom, int slot, float value, bool magnetic)>;
void Distribute_Group_Derivatives(const Strfac_Arguments& args, const Group_Reflection& out,
                                  const Unrefined_Slot_Handler& pass_on);

}  // namespace Structure_Factors

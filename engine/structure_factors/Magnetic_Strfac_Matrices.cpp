// The nuclear and magnetic structure factors of a phase whose symmetry is a magnetic space
// group, summed over every operator of the group, and the annealing twin with a moment table
// of its own.
#include "engine/structure_factors/Magnetic_Group_Common.h"

#include "engine/state/Engine_State.h"

namespace Structure_Factors {

namespace {

using Engine_State::Atom;
using Engine_State::Phase;

// Made on first use: a job without such a phase never needs them.
Group_Atom_Tables& Matrices_Tables() {
  static Group_Atom_Tables t;
  return t;
}
Group_Atom_Tables& Annealing_Tables() {
  static Group_Atom_Tables t;
  return t;
}

// The moments of the phase's magnetic atoms as cell components: slots 6-8 as they stand
// (Jbt 10), or from modulus, azimuth and polar angle (Jbt -10); with the cell of the pattern
// that asks first in the cycle.
void Build_Moments(Group_Atom_Tables& t, int phase, int pattern, int nat, int first) {
  const Pattern_Cell cell = Phase_Cell_In_Pattern(phase, pattern);
  t.Cell[std::size_t(phase - 1)] = cell;
  const bool spherical = Phase(phase).Jbt < 1;
  for (int g = first + 1; g <= first + nat; ++g) {
    const auto& atom = Atom(g);
    if (atom.N_t != 1 && atom.N_t != 3) continue;
    const auto& sv = atom.Slots.Value;
    auto& mu = t.Moment[std::size_t(g)];
    auto& d = t.Moment_Slot[std::size_t(g)];
    t.Spherical[std::size_t(g)] = spherical;
    if (spherical) {
      Spherical_Moment(phase, cell.Lengths, sv[5], sv[6], sv[7], mu, d);
    } else {
      mu = {sv[5], sv[6], sv[7]};
      d = {Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}};
    }
  }
}

void Strfac_Matrices(Group_Atom_Tables& t, Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic,
                     const Magnetic_Options& opt) {
  if (Moment_Table_Stale(args.Phase, t.Stamp)) Build_Moments(t, args.Phase, args.Pattern, args.Nat, args.First_Atom);
  const bool derivatives = Derivatives_Wanted(args.Phase);
  Group_Reflection out;
  Group_Reflection_Sum(args, opt, t, false, derivatives, true, F2_nuclear, F2_magnetic, out);
  if (derivatives) Distribute_Group_Derivatives(args, out, nullptr);
}

}  // namespace

void Magnetic_Strfac_Matrices(Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic, const Magnetic_Options& opt) {
  Strfac_Matrices(Matrices_Tables(), args, F2_nuclear, F2_magnetic, opt);
}

void Magnetic_Strfac_Matrices_SA(Strfac_Arguments& args, float& F2_nuclear, float& F2_magnetic,
                                 const Magnetic_Options& opt) {
  Strfac_Matrices(Annealing_Tables(), args, F2_nuclear, F2_magnetic, opt);
}

}  // namespace Structure_Factors

// The fast simulation of single-crystal intensities: the dispatcher's routing repeated with
// the derivative-free members and the atom x reflection table of scattering factors, built
// once per phase and pass; no scales, harmonics, groups or normal equations.
#include "engine/annealing/Fast_Structure_Factors.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/orbital/Flipping_Ratios.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/services/Run_IO.h"
#include "engine/structure_factors/Magnetic_Group_Structure_Factors.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"

#include <cstdlib>

namespace Strfac_Dispatch {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Magnetic_Domain_Sets;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

// The pass's own domain state, apart from the dispatcher's.
Domain_State Simulation_State;

}  // namespace

// Tests the phase in the same order as Moment_Member, so both passes choose the same model. The
// table index is captured by value because the returned member is called after this function has
// ended.
Magnetic_Member Fast_Moment_Member(int phase, bool consult_hel, int table) {
  const auto& ph = Phase(phase);
  if (consult_hel && ph.Hel == 2)
    return [](SF::Strfac_Arguments& a, const SF::Magnetic_Options& o, float&) { SF::Helix_Strfac(a, o); };
  if (ph.Isy == -2)
    return [table](SF::Strfac_Arguments& a, const SF::Magnetic_Options& o, float&) {
      SF::Magnetic_Strfac_Basis_Fast(a, table, o);
    };
  return [table](SF::Strfac_Arguments& a, const SF::Magnetic_Options& o, float&) { SF::Magnetic_Strfac_Fast(a, table, o); };
}

// Every domain sum and +-k mix below is called with derivatives off, so Weighted runs the members
// directly without saving DERIV, and the population derivatives are skipped.
void Simulate_Sxtal_Intensities(int n) {
  auto& st = Simulation_State;
  const bool simulate = Job.Cry == 4;
  for (int p = 1; p <= Job.Nph; ++p) {
    const auto& ph = Phase(p);
    const auto& pp = Phase_Pattern(p, n);
    const Phase_Block block = Integrated_Phase_Block(n, p);
    const int top = block.top;
    // Outside a simulation only phases with Irf = 4 or -4 are computed. A phase without
    // reflections has bottom above top and is skipped before any table is built.
    if ((std::abs(pp.Irf) != 4 && !simulate) || block.bottom > top) continue;
    const auto& v = pp.Slots.Value;  // Cell_A .. Cell_F
    Annealing::Metric metric{};
    // Slots 5 to 10 hold the three diagonal terms and then the 23, 13 and 12 terms. Only the upper
    // triangle is filled; the lower one stays 0.
    metric[0][0] = v[5];
    metric[1][1] = v[6];
    metric[2][2] = v[7];
    metric[1][2] = v[8];
    metric[0][2] = v[9];
    metric[0][1] = v[10];
    // Must come before the reflection loop, since the fast members take top as their index into
    // this table. It is built again for each phase, as the atoms, reflection range and metric
    // change.
    Annealing::Set_Atom_Reflection_Table(n, p, block.first_atom, top, block.bottom, metric);
    const int set = ph.Domain_Set_Index;
    const auto* S = set >= 1 && set <= Magnetic_Domain_Sets.size() ? &Magnetic_Domain_Sets(set) : nullptr;
    const bool flipping = Integrated_Intensities::Flipping_Ratio_Phase(n, p);
    for (int r = top; r >= block.bottom; --r) {
      const Reflection_Vector rv = Integrated_Reflection_Vector(r, n, p);
      SF::Strfac_Arguments a = Integrated_Arguments(n, r, p, block.first_atom, rv);
      // Reset for each reflection, because Domain_Sum leaves 'T' behind after a twin set.
      st.Domain_Kind = 'N';
      float f2 = 0.0f, f2mag = 0.0f;
      switch (Engine_State::Phase_Kind(ph.Jbt).structure_factor) {
        case Engine_State::Strfac_Member::Nuclear:
          Annealing::Fast_Strfac_Reflection(a, top);
          f2 = a.F2;
          break;
        case Engine_State::Strfac_Member::Rigid_Body:
          Rigid_Bodies::Rigid_Body_Atoms_Fast(a);
          f2 = a.F2;
          break;
        case Engine_State::Strfac_Member::Symmetry_Modes:
        case Engine_State::Strfac_Member::Magnetic_Modes:
          Annealing::Fast_Strfac_Table_Reflection(a, top);
          f2 = a.F2;
          break;
        case Engine_State::Strfac_Member::Conical_Spiral:
          SF::Conical_Strfac(a, rv.hkl);
          f2 = f2mag = a.F2;
          Store_Magnetic_Part(r, n, f2);
          break;
        case Engine_State::Strfac_Member::Magnetic_Moments:
          f2 = f2mag = Magnetic_Procedure(st, Fast_Moment_Member(p, true, top), a, true, false);
          Store_Magnetic_Part(r, n, f2);
          break;
        case Engine_State::Strfac_Member::Crystal_And_Magnetic:
          if (flipping) {
            // Flipping-ratio phases skip the extinction call after the switch, so without this
            // preset CORR could keep an earlier value.
            CORR(r, n) = 1.0f;  // unless the routine stores a correction of its own
            Orbital_Models::Orbital_Form_Factors(a);
            f2 = a.F2;
          } else if (ph.Isy == 2) {
            // A magnetic group: the phase has no magnetic matrices, and each reflection carries
            // its kind (nuclear, magnetic or both) for the group's own sum, as in the refinement.
            float nuc = 0.0f;
            f2mag = Domain_Or_Single(st, S, Two_Results(SF::Magnetic_Strfac_Matrices), a, true, false, nuc);
            Store_Magnetic_Part(r, n, f2mag);
            f2 = nuc + f2mag;
          } else if (IHKL(r, n) == 0) {
            // The copy keeps a.F2 untouched for the magnetic member that may follow. Unlike in
            // Crystal_And_Magnetic_Member, the nuclear part is computed here whatever ICOD and IWW
            // hold.
            SF::Strfac_Arguments b = a;
            Annealing::Fast_Strfac_Reflection(b, top);
            f2 = b.F2;
            if (Main_Reflection_Is_Magnetic(p)) {
              float unused = 0.0f;
              // The helix is left out for main reflections, as in the dispatcher, while the
              // satellites in the next branch do consult it.
              f2mag = Domain_Or_Single(st, S, Fast_Moment_Member(p, false, top), a, true, false, unused);
              Store_Magnetic_Part(r, n, f2mag);
              f2 += f2mag;
            }
          } else {
            f2 = f2mag = Magnetic_Procedure(st, Fast_Moment_Member(p, true, top), a, true, false);
            Store_Magnetic_Part(r, n, f2mag);
          }
          break;
        // Profile matching, the codes without a row and modulated phases: nothing.
        case Engine_State::Strfac_Member::None:
        // Both f2 and f2mag stay 0 here, so FF is still written, with 0, for these phases.
        case Engine_State::Strfac_Member::Modulated:
          break;
      }
      // Stored for each reflection of the block, whichever case ran. A main reflection with a
      // nuclear part of 80 and a magnetic part of 15 gives FF = 95, while the magnetic store holds
      // 15.
      FF(r, n) = f2;
      // With Jtyp = -1 the wavelength argument comes from the reflection's own REFS entry;
      // otherwise one Lambda serves the whole pattern.
      if (!flipping)
        Integrated_Intensities::Sxtal_Extinction_Factor(n, r, p, rv.H, rv.S2, pp.Jtyp == -1 ? REFS(r, 5, n) : pp.Integrated.Lambda);
      // Has to follow the switch, since the row reads the domain results that this reflection's
      // sum left in st.
      if (S != nullptr) Write_Domain_Row(st, n, p, rv.H, f2mag);
    }
  }
  // Tested once after all phases, so the warning appears at most once per pass, however many
  // reflections were computed.
  if (Job.Ext_Warning_Flag) Run_IO::Write_Screen_Line(Job.Ext_Warning_Text);
}

}  // namespace Strfac_Dispatch

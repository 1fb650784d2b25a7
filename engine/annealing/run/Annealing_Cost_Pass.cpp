// The reflection pass of the annealing cost: F^2 of every reflection of the search by the
// phase's job code through the derivative-free members.
#include <cstdlib>

#include "engine/annealing/Annealing_Cost.h"
#include "engine/annealing/Search_Slots.h"
#include "engine/annealing/run/Simulated_Annealing.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/orbital/Flipping_Ratios.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Group_Structure_Factors.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"

namespace Annealing {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace SF = Structure_Factors;
namespace SD = Strfac_Dispatch;

namespace {

// The cost's own domain state, apart from the dispatcher's and the fast simulation's.
SD::Domain_State Cost_State;

// F^2 of one reflection; a magnetic part goes to the tail of BK.  A job code without a
// member gives 0.
float Reflection_F2(SF::Strfac_Arguments& a, int R1) {
  // The job code of the phase picks the member below. Most paths leave their result in a.F2, while
  // the domain helpers return it.
  const int n = a.Pattern, p = a.Phase, r = a.Reflection;
  const auto& ph = Phase(p);
  auto& st = Cost_State;
  // The state outlives the call, so the kind is put back to 'N' before each reflection and nothing
  // carries over from the one before.
  st.Domain_Kind = 'N';
  const auto* S = SD::Domain_Set_Of(p);
  // A lambda, so the magnetic sum is worked out only on the paths that call it, with the arguments
  // as they stand at that moment.
  auto magnetic = [&] { return SD::Magnetic_Procedure(st, SD::Fast_Moment_Member(p, true, R1), a, true, false); };
  // For routines that give both parts in one call: the magnetic one is returned, the nuclear one
  // comes back through the reference. With 120 nuclear and 30 magnetic, 30 goes to the store and
  // 150 is the F^2.
  auto two_results = [&](SD::Two_Result_Routine routine) {
    float nuclear = 0.0f;
    const float m = SD::Domain_Or_Single(st, S, SD::Two_Results(routine), a, true, false, nuclear);
    SD::Store_Magnetic_Part(r, n, m);
    return nuclear + m;
  };
  switch (Engine_State::Phase_Kind(ph.Jbt).structure_factor) {
    case Engine_State::Strfac_Member::Nuclear:
      Fast_Strfac_Reflection(a, R1);
      return a.F2;
    case Engine_State::Strfac_Member::Rigid_Body:
      Rigid_Bodies::Rigid_Body_Atoms_Fast(a);
      return a.F2;
    case Engine_State::Strfac_Member::Symmetry_Modes:
      Fast_Strfac_Table_Reflection(a, R1);
      return a.F2;
    case Engine_State::Strfac_Member::Magnetic_Modes:
      return two_results(SF::Magnetic_Mode_Strfac_Fast);
    case Engine_State::Strfac_Member::Magnetic_Moments: {
      const float m = magnetic();
      SD::Store_Magnetic_Part(r, n, m);
      return m;
    }
    // The whole F^2 counts as magnetic here, so the same number is returned and stored. The
    // indices are unpacked from IREFS because this member takes them as integers.
    case Engine_State::Strfac_Member::Conical_Spiral: {
      const auto hkl = Reflection_Input::Decode_Irefs(IREFS(r, n));
      SF::Conical_Strfac(a, {hkl.h, hkl.k, hkl.l});
      SD::Store_Magnetic_Part(r, n, a.F2);
      return a.F2;
    }
    case Engine_State::Strfac_Member::Crystal_And_Magnetic: {
      // This test comes first: such data return the form-factor result directly and store no
      // magnetic part.
      if (Phase_Pattern(p, n).Integrated.Itypdata == 2) {
        Orbital_Models::Orbital_Form_Factors(a);
        return a.F2;
      }
      if (ph.Isy == 2) return two_results(SF::Magnetic_Strfac_Matrices_SA);
      // A nonzero IHKL gives a purely magnetic intensity, with no nuclear term added.
      if (IHKL(r, n) != 0) {
        const float m = magnetic();
        SD::Store_Magnetic_Part(r, n, m);
        return m;
      }
      // The nuclear member works on a copy, so what it writes into its arguments, F2 included,
      // cannot reach the magnetic sum that reads `a` afterwards.
      SF::Strfac_Arguments b = a;
      Fast_Strfac_Reflection(b, R1);
      float f2 = b.F2;
      if (SD::Main_Reflection_Is_Magnetic(p)) {
        const float m = magnetic();
        SD::Store_Magnetic_Part(r, n, m);
        f2 += m;
      }
      return f2;
    }
    case Engine_State::Strfac_Member::None:
    case Engine_State::Strfac_Member::Modulated:
      return 0.0f;
  }
  return 0.0f;
}

}  // namespace

// R1 is the high end and must be the reflection the atom table was filled from, since the fast
// members get it with each reflection. R2 may change from call to call.
void Annealing_Cost(int n, int p, int first, int R1, int R2, float obs_sum, float& cost, bool plot) {
  const auto& pp = Phase_Pattern(p, n);
  // Positions and moments derived from the slots follow the configuration.
  Job.Atom_Tables_Ready[std::size_t(p - 1)] = 0;
  SF::Moments_Ready[std::size_t(p - 1)] = 0;
  // Rebuilt at every call because the cell slots of the phase may themselves be search parameters.
  const Metric metric = Phase_Metric(n, p);
  for (int r = R1; r >= R2; --r) {
    SD::Reflection_Vector rv;
    float s2 = 0.0f, lambda = 0.0f;
    Search_Reflection(n, p, r, metric, rv.H, s2, lambda);
    // The S2 used is the square of the stored REFS entry, not the s2 that Search_Reflection hands
    // back.
    rv.S2 = REFS(r, 4, n) * REFS(r, 4, n);
    SF::Strfac_Arguments a = SD::Integrated_Arguments(n, r, p, first, rv);
    // The extinction from the F^2 of the previous evaluation.
    if (pp.Integrated.Itypdata != 2 && pp.iPow == 0)
      Integrated_Intensities::Sxtal_Extinction_Factor(n, r, p, a.H, a.S2, pp.Integrated.Lambda);
    FF(r, n) = Reflection_F2(a, R1);
  }
  cost = Observation_Cost(n, p, R1, R2, obs_sum, plot);
}

}  // namespace Annealing

// F^2 of a reflection by the job code of its phase, for every kind of powder pattern.  The
// kinds differ in a few rules (which routines an energy pattern has, whether a main reflection
// of job code 10 uses the helix routine, whether a modulated phase has its routine, what a
// code without a routine gives); each caller names its rules.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/structure_factors/Magnetic_Group_Structure_Factors.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Phase;

float Job_Code_Structure_Factor(int r, int n, int p, const std::array<float, 3>& v, float s2, const Job_Code_Rules& rules) {
  namespace SF = Structure_Factors;
  using Engine_State::Strfac_Member;
  const auto& ph = Phase(p);
  const Engine_State::Phase_Kind_Row& kind = Engine_State::Phase_Kind(ph.Jbt);
  SF::Strfac_Arguments a = SF::Phase_Arguments(n, r, p, v, s2);
  if (kind.structure_factor == Strfac_Member::Nuclear) {
    SF::Nuclear_Strfac(a);
    return a.F2;
  }
  if (kind.structure_factor == Strfac_Member::Rigid_Body) {
    Rigid_Bodies::Rigid_Body_Strfac(a);
    return a.F2;
  }
  if (rules.Nuclear_And_Rigid_Only) return FF(r, n);
  // Profile matching: the intensity is the one refined.
  if (kind.profile_matching()) return FF(r, n);
  // The magnetic member of the phase: the helix (when allowed), the basis-function form or
  // the moments themselves.
  const auto magnetic = [&](SF::Strfac_Arguments m, bool helix) {
    m.F2 = 0.0f;
    if (helix && ph.Hel == 2) SF::Helix_Strfac(m);
    else if (ph.Isy == -2) SF::Magnetic_Strfac_Basis(m);
    else SF::Magnetic_Strfac(m);
    return m.F2;
  };
  float b = 0.0f, c = 0.0f;
  switch (kind.structure_factor) {
    case Strfac_Member::Magnetic_Moments:
      return magnetic(a, true);
    case Strfac_Member::Conical_Spiral: {
      const auto f = Reflection_Input::Decode_Irefs(IREFS(r, n));
      SF::Conical_Strfac(a, {f.h, f.k, f.l});
      return a.F2;
    }
    case Strfac_Member::Symmetry_Modes:
      SF::Symmetry_Mode_Strfac(a);
      return a.F2;
    case Strfac_Member::Magnetic_Modes:
      SF::Magnetic_Mode_Strfac(a, b, c);
      Strfac_Dispatch::Store_Magnetic_Part(r, n, c);
      return b + c;
    case Strfac_Member::Crystal_And_Magnetic: {
      if (ph.Isy == 2) {
        SF::Magnetic_Strfac_Matrices(a, b, c);
        Strfac_Dispatch::Store_Magnetic_Part(r, n, c);
        return b + c;
      }
      if (IHKL(r, n) != 0) {
        c = magnetic(a, true);
        if (!rules.Store_Every_Magnetic_Part) return c;
        Strfac_Dispatch::Store_Magnetic_Part(r, n, c);
        return b + c;
      }
      SF::Nuclear_Strfac(a);
      b = a.F2;
      if (Strfac_Dispatch::Main_Reflection_Is_Magnetic(p)) {
        c = magnetic(a, rules.Main_Magnetic_Helix);
        Strfac_Dispatch::Store_Magnetic_Part(r, n, c);
      } else if (rules.Store_Every_Magnetic_Part) {
        Strfac_Dispatch::Store_Magnetic_Part(r, n, c);
      }
      return b + c;
    }
    case Strfac_Member::Modulated: {
      if (!rules.Modulated) break;
      if (Strfac_Dispatch::Modulated_Nuclear_Part(p, r, n)) {
        SF::Modulated_Strfac(a);
        b = a.F2;
      }
      if (Strfac_Dispatch::Modulated_Magnetic_Part(p, r, n)) {
        SF::Strfac_Arguments m = a;
        m.F2 = 0.0f;
        SF::Magnetic_Strfac(m);
        c = m.F2;
        Strfac_Dispatch::Store_Magnetic_Part(r, n, c);
      }
      return b + c;
    }
    case Strfac_Member::None:
    case Strfac_Member::Nuclear:
    case Strfac_Member::Rigid_Body:
      break;
  }
  return rules.Unknown_Code_Zero ? 0.0f : FF(r, n);
}

}  // namespace Peak_Profiles

// F^2 of a reflection by the job code of its phase, for every kind of powder pattern.  The
// kinds differ in a few rules (which routines an energy pattern has, whether a main reflection
// of job code 10 uses the helix routine, whether a modulated phase has its routine, what a
// code without a routine gives); each caller names its rules.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Group_Structure_Factors.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Phase;

float Job_Code_Structure_Factor(int r, int n, int p, const std::array<float, 3>& v, float s2, const Job_Code_Rules& rules) {
  namespace SF = Structure_Factors;
  const auto& ph = Phase(p);
  SF::Strfac_Arguments a = SF::Phase_Arguments(n, r, p, v, s2);
  if (ph.Jbt == 0) {
    SF::Nuclear_Strfac(a);
    return a.F2;
  }
  if (ph.Jbt == 4) {
    Rigid_Bodies::Rigid_Body_Strfac(a);
    return a.F2;
  }
  if (rules.Nuclear_And_Rigid_Only) return FF(r, n);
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
  switch (ph.Jbt) {
    case 1:
    case -1:
      return magnetic(a, true);
    case 2:
    case -2:
    case 3:
    case -3:
      return FF(r, n);  // profile matching
    case 5:
    case -5: {
      const auto f = Reflection_Input::Decode_Irefs(IREFS(r, n));
      SF::Conical_Strfac(a, {f.h, f.k, f.l});
      return a.F2;
    }
    case 6:
      SF::Symmetry_Mode_Strfac(a);
      return a.F2;
    case -6:
      SF::Magnetic_Mode_Strfac(a, b, c);
      Strfac_Dispatch::Store_Magnetic_Part(r, n, c);
      return b + c;
    case 10:
    case -10: {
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
    case 15:
    case -15: {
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
    default:
      break;
  }
  return rules.Unknown_Code_Zero ? 0.0f : FF(r, n);
}

}  // namespace Peak_Profiles

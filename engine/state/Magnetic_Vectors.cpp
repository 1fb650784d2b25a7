#include "engine/state/Magnetic_Vectors.h"

#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Engine_State {

bool Lattice_Vector(int phase, int kn) {
  const auto& ph = Phase(phase);
  if (kn < 1 || kn > std::min(ph.Nvk, Engine_Limits::N_EQ)) return false;
  const auto& k = ph.Kvec_Value[std::size_t(kn - 1)];
  for (float c : k)
    if (std::abs(c - std::round(c)) > 1.0e-5f) return false;
  // Whole indices are not enough on a centred lattice: (1,0,0) of I is a vector of the zone
  // boundary, its moments changing sign under the centring.
  for (const auto& t : ph.Phase_Space_Group.Centring_Vectors) {
    const float kt = k[0] * t[0] + k[1] * t[1] + k[2] * t[2];
    if (std::abs(kt - std::round(kt)) > 1.0e-4f) return false;
  }
  return true;
}

bool Atom_Takes_Part(int atom, int phase, int kn) {
  const auto& a = Atom(atom);
  if (a.N_t == 0 || a.N_t == 2) return false;
  const int v = a.Vek;
  if (v == 0) return true;
  // An atom on a lattice vector (k = 0 given as a vector) scatters into the main reflections.
  if (kn == 0) return Lattice_Vector(phase, std::abs(v));
  if (v > 0) return kn == v;
  const auto& ph = Phase(phase);
  const int partner = QZTV_Strings::Trim(ph.Minus_K_Flag) == "Y" ? -v + ph.Nvk / 2 : -v + 1;
  return kn == -v || kn == partner;
}

}  // namespace Engine_State

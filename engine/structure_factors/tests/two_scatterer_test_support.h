// The integrated-intensity set that the test layers share: two unit scatterers in P 1, one at
// the origin and one at X2, whose |F(H)|^2 = 2 + 2 cos(2 pi H.x2) is known at every H.
#pragma once

#include "engine/structure_factors/tests/magnetic_test_support.h"

#include <array>
#include <cmath>

namespace mag_test {

inline const Vec3 X2 = {0.1f, 0.2f, 0.3f};  // the second atom; the first sits at the origin

inline double F2_Of(const std::array<int, 3>& h) {
  return 2.0 + 2.0 * std::cos(2.0 * Pi * (h[0] * X2[0] + h[1] * X2[1] + h[2] * X2[2]));
}

// A fresh job whose one phase holds the two scatterers.
inline void Two_Scatterers_In_P1() {
  Fresh_Job(10);
  Set_Species(1, Unit_Factor);
  Set_Phase(1, "P 1");
  Phase(1).Nat = 2;
  Atom_Spec a;
  Set_Atom(1, a);
  a.x = X2;
  Set_Atom(2, a);
  Job.Nph = 1;
}

}  // namespace mag_test

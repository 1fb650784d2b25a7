// The Fourier coefficients of the moments of a phase given in spherical form, listed as
// components along the cell axes after a search, with the phase's table of moment components
// and their standard deviations.
#include "engine/structure_factors/Magnetic_Common.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <cstdlib>

namespace Structure_Factors {

using Engine_State::Atom;
using Engine_State::Phase;

// Indexed by phase - 1, then by the atom's place within the phase - 1; each row holds the a, b, c
// components of the real part R only.
std::array<std::vector<Vec3>, Engine_Limits::NPHT> Moment_Component_Table;
std::array<std::vector<Vec3>, Engine_Limits::NPHT> Moment_Sigma_Table;

namespace {

using QZTV_Math_General::Cosd_sp;
using QZTV_Math_General::Sind_sp;

// (m sin theta cos phi, m sin theta sin phi, m cos theta), angles in degrees.
Vec3 Spherical(float m, float theta, float phi) {
  return {m * Sind_sp(theta) * Cosd_sp(phi), m * Sind_sp(theta) * Sind_sp(phi), m * Cosd_sp(theta)};
}

// Looks up the deviation through the refinement code of a slot counted from 1. A slot without a
// positive code, or a code that SVALX does not cover, gives 0 and so adds nothing to the
// propagated deviations.
float Sigma_Of(int atom, int slot) {
  const int code = Atom(atom).Slots.Lcode[std::size_t(slot - 1)];
  if (code <= 0 || !Run_Dimensions::SVALX.allocated() || code > Run_Dimensions::SVALX.ubound()) return 0.0f;
  return Run_Dimensions::SVALX(code);
}

}  // namespace

// first_atom is the global index just before the phase's first atom. A phase without atoms gets
// the headings only, and its tables stay untouched.
void Write_Moment_Fourier_Coefficients(int pattern, int phase, int first_atom) {
  const auto& ph = Phase(phase);
  constexpr int u = 7;
  platform::Write_Line(u, "");
  platform::Write_Line(u, " => Crystallographic components of Fourier Coefficients of Magnetic Moments");
  platform::Write_Line(u, "");
  platform::Write_Line(u, "    Atom        Rx        Ry        Rz        Ix        Iy        Iz    Phase(mod 2pi)");
  platform::Write_Line(u, "");
  const int nat = ph.Nat;
  if (nat <= 0) return;

  const auto& c = Engine_State::Phase_Pattern(phase, pattern).Phase_Pattern_Cell;
  const Vec3 listed = {c[0], c[1], c[2]};
  const Vec3& cell = ph.Phase_Cell_Record.Cell_Lengths;
  auto& components = Moment_Component_Table[std::size_t(phase - 1)];
  auto& sigmas = Moment_Sigma_Table[std::size_t(phase - 1)];
  // The tables only grow, so rows of atoms skipped below keep what they held before.
  if (int(components.size()) < nat) components.resize(std::size_t(nat));
  if (int(sigmas.size()) < nat) sigmas.resize(std::size_t(nat));

  for (int a = 1; a <= nat; ++a) {
    const int i = first_atom + a;
    const auto& atom = Atom(i);
    const auto& v = atom.Slots.Value;
    const float rm = v[5], rphi = v[6], rtheta = v[7];
    const Vec3 R = Cell_Components(phase, listed, Spherical(rm, rtheta, rphi));
    // The slots store the azimuth before the polar angle, while Spherical takes theta first, hence
    // index 10 before 9.
    const Vec3 I = Cell_Components(phase, listed, Spherical(v[8], v[10], v[9]));
    platform::Write(u, "(5X,A,7F10.4)", QZTV_Strings::Padded(atom.Atom_Label, 6), R, I, v[11]);

    // Every atom is listed, but only these enter the tables: N_t 1 in any phase, N_t 3 only with
    // Jbt -1 or -10.
    const bool entered = atom.N_t == 1 || (atom.N_t == 3 && (ph.Jbt == -1 || ph.Jbt == -10));
    if (!entered) continue;
    components[std::size_t(a - 1)] = R;
    // Deviations from those of the modulus and the two angles (degrees).
    const float st = Sind_sp(rtheta), ct = Cosd_sp(rtheta), sp = Sind_sp(rphi), cp = Cosd_sp(rphi);
    const Vec3 d_m = Cell_Components(phase, cell, {st * cp, st * sp, ct});
    // Deg_To_Rad makes this a change per degree, matching angles held in degrees. With rm = 2,
    // theta = 90 and phi = 0 the Cartesian vector is (0, 0.0349, 0); z stays 0 because the azimuth
    // does not alter m cos theta.
    const Vec3 d_phi = Cell_Components(phase, cell, {Deg_To_Rad * rm * (-st * sp), Deg_To_Rad * rm * st * cp, 0.0f});
    const Vec3 d_theta = Cell_Components(phase, cell, {Deg_To_Rad * rm * ct * cp, Deg_To_Rad * rm * ct * sp, -Deg_To_Rad * rm * st});
    const float s_m = Sigma_Of(i, 6), s_phi = Sigma_Of(i, 7), s_theta = Sigma_Of(i, 8);
    for (int k = 0; k < 3; ++k) {
      const float x = d_m[k] * s_m, y = d_phi[k] * s_phi, z = d_theta[k] * s_theta;
      // The three contributions add in quadrature, without correlations between the parameters:
      // 0.03, 0.04 and 0 give 0.05.
      sigmas[std::size_t(a - 1)][std::size_t(k)] = std::sqrt(x * x + y * y + z * z);
    }
  }
}

}  // namespace Structure_Factors

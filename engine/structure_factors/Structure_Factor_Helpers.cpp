// Helpers shared by the members of the structure-factor family.
#include "engine/structure_factors/Structure_Factors.h"

#include "engine/scattering/Species_Scattering.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"
#include "symmetry/QZTV_Symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Structure_Factors {

using Engine_State::Job;
using Engine_State::Phase;


bool Derivatives_Wanted(int phase) {
  // The first two tests concern the whole job, the last this phase, so one phase can go without
  // derivatives while others form them.
  return Job.N_Refined_Par > 0 && std::abs(Job.Cry) < 2 && !Phase(phase).Unrefined_Phase;
}

void Phase_Operator(int phase, int k, Mat3I& R, Vec3& t) {
  const auto& ph = Phase(phase);
  const int index = ph.Sym_Rot_Index[std::size_t(k - 1)];
  if (index == 0) {
    // An operator slot the symmetry reader never filled: the identity, so that a phase
    // without a kept list still scatters as its atoms.
    R = Mat3I{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  } else {
    // The size of the index picks the matrix and its sign says whether to negate it: -5 gives
    // entry 4 with each element reversed. R is a copy, so the shared table is not altered.
    R = QZTV_Symmetry::Rotation_Matrices[std::size_t(std::abs(index) - 1)];
    if (index < 0)
      for (auto& row : R)
        for (int& x : row) x = -x;
  }
  // Taken as stored, whatever the sign of the index.
  t = ph.Sym_Trans[std::size_t(k - 1)];
}

void Species_Scattering_Factor(int pattern, int species, float s2, bool electrons, float& f, float& fpp) {
  const auto& s = Engine_State::Species_Form_Factors(pattern);
  const std::size_t k = std::size_t(species - 1);
  const auto& c = s.Species_Values[k];
  f = s.Species_Fp[k] + c[8] + c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) +
      c[4] * std::exp(-c[5] * s2) + c[6] * std::exp(-c[7] * s2);
  // f already includes f' when it is converted, and s2 is a divisor, so it must not be 0 here.
  // With c[10] = 6, f = 4 and s2 = 0.25 the result is 0.023934 * 2 / 0.25 = 0.191.
  if (electrons) f = Mott_Bethe_Factor * (c[10] - f) / s2;
  fpp = s.Species_Fpp[k];
}

Strfac_Arguments Phase_Arguments(int n, int r, int p, const Vec3& h, float s2) {
  const auto& ph = Phase(p);
  Strfac_Arguments a;
  a.Pattern = n;
  a.Reflection = r;
  a.Phase = p;
  a.Nsym = ph.Nsym;
  a.Nat = ph.Nat;
  a.Cen = ph.Cen;
  // With 3 and 5 atoms in phases 1 and 2, phase 3 gets offset 8 and its atoms start at 9.
  for (int q = 1; q < p; ++q) a.First_Atom += Phase(q).Nat;
  a.H = h;
  a.S2 = s2;
  return a;
}

bool Electron_Radiation(int phase, int pattern) {
  return std::abs(Engine_State::Phase_Pattern(phase, pattern).Jtyp) == 4;
}

void Atom_Scattering(int pattern, int n, float s2, bool electrons, float& f, float& fpp) {
  if (n <= 0 || n > Engine_Limits::N_SPE) {
    f = 1.0f;
    fpp = 0.0f;
    return;
  }
  const auto& s = Engine_State::Species_Form_Factors(pattern);
  const int nsc = Job.Nsc[std::size_t(pattern - 1)];
  // A negative count marks the first -nsc species as possibly tabulated: with -3, species 1 to 3
  // use a table if theirs has entries, and the rest use coefficients.
  if (nsc < 0 && n <= -nsc && s.Table_Count[std::size_t(n - 1)] > 0) {
    // A tabulated factor is taken as it stands: never converted for electrons.
    f = 0.0f;
    Species_Scattering::Interpolate_Species_Table(pattern, 2000.0f * std::sqrt(s2), n, f);
    f += s.Species_Fp[std::size_t(n - 1)];
    fpp = s.Species_Fpp[std::size_t(n - 1)];
    return;
  }
  Species_Scattering_Factor(pattern, n, s2, electrons, f, fpp);
}

float Nuclear_Phase_Angle(float A, float B) {
  const float Q = A * A + B * B;
  // Below 1e-5 the sine is set to 0, so the sign of A alone decides between 0 and pi.
  float sin_phi = Q >= 1.0e-5f ? B / std::sqrt(Q) : 0.0f;
  sin_phi = std::clamp(sin_phi, -1.0f, 1.0f);
  float angle = Q < 1.0e-6f ? 0.0f : std::asin(sin_phi);
  // asin covers only the right half-plane, so negative A is mirrored: A = B = -1 gives -0.785,
  // then 3.927.
  if (A < 0.0f) angle = 3.1415927f - angle;
  if (angle < 0.0f) angle += Two_Pi;
  return angle;
}

bool Is_Sash(const std::string& typ) {
  return QZTV_Strings::Upper_Case(QZTV_Strings::Padded(typ, 4)) == "SASH";
}

}  // namespace Structure_Factors

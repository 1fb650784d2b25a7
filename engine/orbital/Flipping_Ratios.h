// Polarised-neutron single-crystal data computed with the refinable magnetic form factors: the
// flipping ratio R = I+/I- of one reflection with its extinction and least-squares
// derivatives, and the magnetic structure factor alone for density maps.
//
// Structure factors here are sums over the phase's kept operators without the normalisation
// D = Cen x lattice points / occupation multiplier; D enters only the values stored for the
// listings (GGI, CCI, ASFA, BSFA and the magnetic intensity), never R.
#pragma once

#include "engine/structure_factors/Structure_Factors.h"

#include <array>

namespace Orbital_Models {

using Vec3 = std::array<float, 3>;

// Extinction factors of the + and - beam states and of the spin-flip part, with their
// derivatives: D_* by Ext1..Ext6 (phase slots 13..18), DF by FM_re and FM_im of y+ (0, 1),
// y- (2, 3) and ym (4, 5), DN likewise by FN_re and FN_im.
struct Polarised_Extinction_Result {
  float y_plus = 1.0f, y_minus = 1.0f, y_m = 1.0f;
  std::array<float, 6> D_plus{}, D_minus{}, D_m{}, DF{}, DN{};
};

// The factors of the phase's extinction model (1 isotropic, 2 and 3 Becker-Coppens with a
// Gaussian and a Lorentzian mosaic, 4 anisotropic) for reflection r of pattern p; h the
// reflection, s2 = (sin(theta)/lambda)^2, FN and FM the nuclear and scaled magnetic structure
// factors.  The zero reflection, an intensity kind |iPow| >= 2, any other model, and every
// point where the formula has no finite value (1 + g x <= 0, sin 2theta or s2 zero) give
// factors 1 with zero derivatives.
void Polarised_Extinction(int pattern, int reflection, int phase, const Vec3& h, float s2, float FN_re, float FN_im,
                          float FM_re, float FM_im, Polarised_Extinction_Result& out);

// The flipping ratio of reflection args.Reflection into args.F2, with the per-reflection
// results (GGI, CCI, ASFA, BSFA, the magnetic intensity at the top of BK, HALFL, HALFG, CORR
// with extinction, PHASEN, ALFI, BETI, Aux_Arr with a Fourier output code) and the
// derivatives added to DERIV.
void Orbital_Form_Factors(Structure_Factors::Strfac_Arguments& args);

// The magnetic structure factor of reflection h of the phase in Bohr magnetons: F = (|FM|,
// phase in radians in [0, 2 pi); 0 or pi for a centric phase; 0 for |FM|^2 < 1e-6), FC =
// (FM_re, FM_im) when given.
void Orbital_Form_Factor_Map(int pattern, int phase, int nsym, int nat, int first_atom, int cen, const Vec3& h,
                             float s2, std::array<float, 2>& F, std::array<float, 2>* FC = nullptr);

// The phase of a magnetic structure factor as both routines above give it.
float Magnetic_Phase(float FM_re, float FM_im, int cen);

}  // namespace Orbital_Models

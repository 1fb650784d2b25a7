// The structure factor of a rigid-body phase (job code 4) and its lean twin for the searches.
//
// Both keep the phase's atoms in step with the group parameters: the first call of a cycle
// for a phase (Job.Current_Cycle differs from Job.Rigid_Body_Cycle, or the phase was not set
// up yet) runs the group set-up and the Z-matrix conversion; later calls of the cycle reuse
// the atoms.  A fast set-up serves the fast twin; the full routine asks for the full one.
//
// Orthonormal quantities of a group go to fractional ones by O = Orth_Cr_cel of the phase's
// cell (x_frac = O x_orth), so a reciprocal vector h becomes q = O^T h, a Cartesian
// displacement tensor U the fractional beta = 2 pi^2 O U O^T, and a gradient by fractional
// coordinates gf the Cartesian one O^T gf.
#pragma once

#include "engine/rigid_bodies/Rigid_Bodies.h"
#include "engine/structure_factors/Structure_Factors.h"

#include <array>

namespace Rigid_Bodies {

// Jbt 4 member of the structure-factor family: F^2 of the reflection from the generated atoms
// with their scattering factors, f'', object form factors, isotropic, anisotropic and TLS
// displacement factors; ASFA and BSFA (times Lattice_Mult, not for Irf 3 or -4),
// PHASEN when wanted, the orientation file at the phase's first call of the job, and the
// derivatives of every refined atom, group and TLS parameter in DERIV.
void Rigid_Body_Strfac(Structure_Factors::Strfac_Arguments& args);

// The searches' twin: no derivatives, no phase angle, no TLS or object terms, no file; the
// fixed part of Irf 3 and -4 enters the sine sum.
void Rigid_Body_Atoms_Fast(Structure_Factors::Strfac_Arguments& args);

// The end of the lean structure factors (this twin and the table routines of the searches):
// from the f and f'' parts of the cosine sums (A, A2) and of the sine sums (B, B2), adds the
// fixed part of Irf 3 and -4 (ASFA and BSFA over Lattice_Mult, into A and B) or
// stores ASFA = (A - B2) K and BSFA = (A2 + B) K, and returns F^2 times Lattice_Mult_Sq:
// the Friedel mean, or |F(H)|^2 for |Irf| = 4 with |iPow| < 2.
float Fast_Strfac_Result(const Structure_Factors::Strfac_Arguments& args, float A, float A2, float B, float B2);

// The derivatives of ln T = -2 pi^2 q^T U q (q = O^T h) by the 21 tensor parameters of a TLS
// group, for an atom at r (orthonormal, from the libration centre): T11 T22 T33 T12 T13 T23,
// L11 L22 L33 L12 L13 L23, S11 S22 S33 S12 S13 S23 S21 S31 S32.  S22 is not free (the set-up
// keeps it at -(S11 + S33)): entry 14 is 0 and entries 13 and 15 hold the derivatives along
// that constraint.
void TLS_Beta_Derivatives(const Vec3& h, const Mat3& O, const Vec3& r, std::array<float, 21>& d);

// The Cartesian displacement tensor U = T + N L N^T + N S + S^T N^T of an atom at r (N the
// cross-product matrix of r) for a TLS group.
Mat3 TLS_U_Tensor(const Rigid_Group_Type& G, const Vec3& r);

// jac(v, c) at jac[(c - 1) * 6 + v - 1]: the derivative of component c of
// Rz(phi) Ry(theta) Rz(chi) s(r, t, p), s the spherical-to-Cartesian vector, by v = theta,
// phi, chi, r, t, p.  The chi and p columns are equal and d z / d phi is exactly 0.
void Position_Angle_Derivatives(float theta, float phi, float chi, float r, float t, float p,
                                std::array<float, 18>& jac);

// Scattering factor f and f'' of species n of the pattern at s2 for the rigid-body and search
// routines: n <= 0 gives f = 1 and f'' = 0; a tabulated curve (pattern's Nsc < 0, n <= |Nsc|,
// points given) is interpolated and taken as it stands; otherwise the coefficient form, turned
// into an electron factor when `electrons` (0 at s2 = 0, where the Mott-Bethe form is undefined).
void Species_Factor(int pattern, int n, float s2, bool electrons, float& f, float& fpp);

}  // namespace Rigid_Bodies

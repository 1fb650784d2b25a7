// Refinable magnetic form factors: an atom whose form-factor code (Typ) is MPOL, DIPO, QUAD,
// HXAP, OCTU, DISP or MULT carries in its slots 19 to 64 a model of its magnetisation
// density instead of a tabulated <j0>.  MPOL is the isotropic expansion in the tabulated
// <j_l> of its magnetic species; the others are direction dependent: one p (DIPO), d (QUAD)
// or f (HXAP) orbital with complex amplitudes, an sp hybrid (DISP), a multipolar density
// (MULT); OCTU is accepted and gives nothing.
//
// k = 4 pi sin(theta)/lambda in reciprocal angstroms throughout; s2 = (sin(theta)/lambda)^2.
// Derivative vectors hold 64 reals, element s - 1 for slot s of the atom.  Phases are stored
// in degrees and reduced modulo 360 (sign kept) and written back into the atom's slots before
// use; their derivatives are per degree.  Amplitudes are normalised before use, and their
// derivatives are taken with respect to the stored values.  The arithmetic is single
// precision except where a step says otherwise, so results repeat to the last bit.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace Orbital_Models {

using Slot_Vector = std::array<float, 64>;

// Converts a form factor in Bohr magnetons to a magnetic scattering amplitude in the units of
// the nuclear scattering lengths.
inline constexpr float Magnetic_Amplitude_Factor = 0.269542f;
inline constexpr float Bohr_Radius = 0.52917725f;  // angstrom

// ---------------------------------------------------------------------------------------
// Work data shared with the flipping-ratio and density-map routines (one thread; calls do
// not overlap): the derivatives of the current model form factor with respect to the atom's
// 64 slots, the local axes of the atom in hand (matrix L, [column][row]), the symmetry
// operator in use and the reflection's unit vector in the local axes.
// ---------------------------------------------------------------------------------------
extern Slot_Vector Orbital_Deriv_Re, Orbital_Deriv_Im;
extern std::array<std::array<float, 3>, 3> Current_Local_Axes;
extern std::array<std::array<int, 3>, 3> Current_Operator;
extern std::array<float, 3> Local_Direction;

// An error of a model goes to the front end's message form (Run_IO::Show_Error_Form); with
// none bound, to the unit as the four lines "****", "**** ERROR: " + text, "****", " ", and
// the call returns.
// A model whose amplitudes have zero norm says so once per atom and job; the run set-up
// clears the marks when a job starts.
void Clear_Zero_Norm_Marks();

// ---------------------------------------------------------------------------------------
// MPOL: f = 0.269542 (w0 <j0> + w2 <j2> + w4 <j4> + w6 <j6>), w in slots 19 to 22, the <j_l>
// from the coefficients of `species` (positive) in `pattern`.  f2 = 0.  d, when given, is
// cleared and receives 0.269542 <j_l> in elements 19 to 22 for the refined slots only; d2
// is cleared.
// ---------------------------------------------------------------------------------------
void Radial_Integrals_Exp(int pattern, int species, int atom, float s2, float& f, float& f2,
                          std::span<float> d = {}, std::span<float> d2 = {});
void Radial_Integrals_Exp_Value(int pattern, int species, int atom, float s2, float& f, float& f2);

// <j0>, <j2>, <j4>, <j6> of `species` in `pattern` into J (as many as J holds, at most 4);
// dJ cleared.  A species number outside the pattern's table gives zeros.
void Tabulated_Radial_Integrals(int pattern, int species, float s2, std::span<float> J, std::span<float> dJ);

// ---------------------------------------------------------------------------------------
// Radial integrals.  Element M of J holds <j_2M>(k), of dJ its derivative by the effective
// charge or exponent.  Both arrays are cleared first.
// ---------------------------------------------------------------------------------------
// Hydrogen-like R_nl with effective charge Zeff; stops the run for l >= n or Zeff <= 0.
void Hydrogen_Radial_Function(int n, int l, int lmax, float Zeff, float k, std::span<float> J, std::span<float> dJ);
// Normalised Slater function r^n exp(-zeta r).
void Slater_Radial_Integrals(int n, int lmax, float zeta, float k, std::span<float> J, std::span<float> dJ);
// <j1> of R_n1(Zp) R_n0(Zs) into J[0]; dJ[0] by Zp, dJ[1] by Zs; J[1] = 0.  Stops the run for
// n < 2 or a charge <= 0.
void Hydrogen_Sp_Cross_Integral(int n, float Zp, float Zs, float k, std::span<float, 2> J, std::span<float, 2> dJ);

// ---------------------------------------------------------------------------------------
// The models, before the factor 0.269542.  `atom` is the global atom index, `d` the unit
// vector of the reflection in the atom's local axes.  The two derivative vectors come
// together or not at all.
// ---------------------------------------------------------------------------------------
void Dipole_Form_Factor(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                        Slot_Vector* d_re = nullptr, Slot_Vector* d_im = nullptr);
void Quadrupole_Form_Factor(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                            Slot_Vector* d_re = nullptr, Slot_Vector* d_im = nullptr);
void Hexapole_Form_Factor(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                          Slot_Vector* d_re = nullptr, Slot_Vector* d_im = nullptr);
void Disp_Radial_Form_Factor(int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                             Slot_Vector* d_re = nullptr, Slot_Vector* d_im = nullptr);
void Multipole_Form_Factor(int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                           Slot_Vector* d_re = nullptr, Slot_Vector* d_im = nullptr);

// ---------------------------------------------------------------------------------------
// Dispatchers: select the model by Typ (DIPO, QUAD, HXAP, DISP, MULT, exact) and scale by
// 0.269542; any other code (OCTU) only scales the incoming values.  The second clears the
// vectors it is given, clears after a model the derivatives of slots 19 to 32 that drive no
// refined parameter, and scales the vectors too.
// ---------------------------------------------------------------------------------------
void Orbital_Model_Dispatch(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im);
void Orbital_Model_Form_Factor(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                               Slot_Vector* d_re = nullptr, Slot_Vector* d_im = nullptr);

}  // namespace Orbital_Models

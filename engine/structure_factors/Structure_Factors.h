// The structure-factor family: the squared structure factor of one reflection of one phase in
// one pattern, and its derivatives with respect to the refined parameters.
//
// Every member takes the same ten arguments (the Strfac_Arguments record below) and obeys the
// same contract:
//   - it writes the result F2: the squared structure factor of the reflection (for a magnetic
//     member the squared magnetic interaction vector), already multiplied by the factors the
//     member names (the nuclear members: Phase(n).Lattice_Mult_Sq, the square of the lattice
//     multiplicity Phase(n).Lattice_Mult that the amplitudes ASFA and BSFA are stored times);
//   - it adds into DERIV(p), for every refined parameter p that drives a quantity it uses, the
//     derivative of its result; it never clears DERIV (the caller clears DERIV(1..number of
//     refined parameters) before each reflection);
//   - it leaves every other argument unchanged and reads the phase, atom and pattern data from
//     the engine's state (Engine_State, Run_Dimensions, the species scattering data).
//
// Shared conventions of the members:
//   - derivatives are formed only when the job refines at least one parameter, |Cry| < 2 and
//     the phase is not flagged as having no refined parameter (Derivatives_Wanted);
//   - a derivative with respect to a slot (an atom's, a mode amplitude's) is added times the
//     slot's multiplier: a shift of the parameter moves the slot by the multiplier times the
//     shift, so the derivative by the parameter is that multiple of the derivative by the slot;
//   - the squared nuclear structure factor is the average of |F(H)|^2 and |F(-H)|^2, except for
//     a pattern and phase with |Irf| = 4 and |iPow| < 2, where it is |F(H)|^2; Irf 3 and -4 add
//     the stored ASFA and BSFA as a fixed contribution;
//   - angles enter in degrees, converted with Deg_To_Rad; 2 pi is Two_Pi; both single precision.
//
// The phase's symmetry operators are its kept list (Phase(n).Sym_Rot_Index, Sym_Trans, Nsym
// of them, the identity first): Phase_Operator gives operator k.  Atom slots are counted from
// 1 here as in the control file (slot j of an atom is Atom(g).Slots.Value[j - 1]).
//
// All members are single-threaded and not re-entrant: they keep module work state.
#pragma once

#include "engine/services/Engine_Limits.h"

#include <array>
#include <string>

namespace Structure_Factors {

using Vec3 = std::array<float, 3>;
using Mat3 = std::array<std::array<float, 3>, 3>;
using Mat3I = std::array<std::array<int, 3>, 3>;

// The ten arguments of every member, in the family's order.  Members read the first nine and
// write only F2.
struct Strfac_Arguments {
  int Pattern = 1;     // pattern number n
  int Reflection = 1;  // index into the pattern's reflection arrays
  int Phase = 1;
  int Nsym = 0;        // symmetry operators of the phase
  int Nat = 0;         // atoms of the phase
  int First_Atom = 0;  // offset of the phase's first atom: its atoms are First_Atom + 1 .. + Nat
  int Cen = 1;         // 1 acentric; any other value centric (no sine sums)
  Vec3 H{};            // scattering vector hkl + k, reciprocal-lattice units
  float S2 = 0.0f;     // (sin theta / lambda)^2
  float F2 = 0.0f;     // result
};

inline constexpr float Two_Pi = 6.2831855f;
inline constexpr float Deg_To_Rad = 0.017453292f;
// Mott-Bethe conversion of an X-ray form factor to an electron one: 0.023934 (Z - f) / s^2.
inline constexpr float Mott_Bethe_Factor = 0.023934f;

// ---------------------------------------------------------------------------------------
// Shared helpers of the family
// ---------------------------------------------------------------------------------------

// True when the members form derivatives for the phase: some parameter of the job is refined,
// |Cry| < 2 and the phase has a refined parameter.
bool Derivatives_Wanted(int phase);

// Operator k (1..Nsym) of the phase's kept list: the integer rotation R (R[row][col]) and the
// translation t; a point x maps to R x + t.
void Phase_Operator(int phase, int k, Mat3I& R, Vec3& t);

// The species factor of species (1..30) of the pattern at s2 from its coefficients:
// f = f' + c + sum ai exp(-bi s2), and for an electron pattern the Mott-Bethe form of it;
// fpp = f''.  No table branch.
void Species_Scattering_Factor(int pattern, int species, float s2, bool electrons, float& f, float& fpp);

// True when the phase's radiation in the pattern is electrons (|Jtyp| = 4).
bool Electron_Radiation(int phase, int pattern);

// The arguments of reflection r of phase p in pattern n at scattering vector h and
// (sin theta/lambda)^2 s2: the phase's operators, centring and atoms (those of the phases
// before it counted off).
Strfac_Arguments Phase_Arguments(int n, int r, int p, const Vec3& h, float s2);

// The scattering factor f and f'' of species n (column 1 of the atom's species) of the
// pattern: 1 and 0 for a unit scatterer (n = 0), an object (n < 0, its form factor is the
// caller's) or a species number beyond the table, the user table at 2000 sqrt(s2) plus f' for
// a tabulated species, else the coefficient sum plus f' (the Mott-Bethe form for electrons).
void Atom_Scattering(int pattern, int n, float s2, bool electrons, float& f, float& fpp);

// The phase angle (radians, in [0, 2 pi)) of the nuclear structure factor A + iB: 0 for
// A^2 + B^2 below 1e-6 (pi when A is negative).
float Nuclear_Phase_Angle(float A, float B);

// True for an object atom of type SASH (any letter case, padded to four characters).
bool Is_Sash(const std::string& typ);

// ---------------------------------------------------------------------------------------
// Object form factors
// ---------------------------------------------------------------------------------------

// Derivatives of an object form factor by atom slot: element j - 1 holds the derivative with
// respect to slot j.
using Object_Derivative_Vector = std::array<float, Engine_Limits::NAT_P>;

// The two derivative vectors (real and imaginary part) that the nuclear members hand to the
// object routines at every operator of an object atom; each thread has its own, as the
// reflections of a pass may be worked out on several.
struct Object_Derivative_Vectors_Type {
  Object_Derivative_Vector Re{}, Im{};
};
inline thread_local Object_Derivative_Vectors_Type Object_Derivative_Vectors;

// The form factor (f_re, f_im) of an object atom for the reflection h_s (already turned by the
// current operator).  species is the atom's species number (positive: the negative of its
// Atom_Species entry), atom its global index.  dfre and dfim, when given, are zeroed and
// receive the derivatives by slot.  Shaped objects ("ELLI", "CYLI", "PARA") set themselves up
// once per refinement cycle with a listing block on unit 7; more than 100 such atoms stop the
// run.  Object codes without a formula give (1, 0).
void Object_Form_Factor(int pattern, int phase, int species, int atom, float s2, const Vec3& h_s, float& f_re,
                        float& f_im, Object_Derivative_Vector* dfre = nullptr, Object_Derivative_Vector* dfim = nullptr);

// The same for a "SASH" atom: a density of symmetry-adapted spherical harmonics (real ones
// with parity, "ylmp", or cubic ones, "klj") times spherical Bessel functions of Q R.
void Calc_Form_Factor(int pattern, int phase, int species, int atom, float s2, const Vec3& h_s, float& f_re,
                      float& f_im, Object_Derivative_Vector* dfre = nullptr, Object_Derivative_Vector* dfim = nullptr);

// The shape factor of a shaped object: code ("ELLI", "CYLI", "PARA"), the three orientation
// angles alpha1..3 (radians, as the slots hold them), Q = 4 pi sin(theta)/lambda, the shape parameters of slots 19..24
// then 29..31, the polar angles theta, phi (radians) of the reflection in the object's frame,
// and g, the Cartesian reflection before the orientation.  Returns f_re; with derivatives
// requested fills d with the derivatives with respect to slots 26, 27, 28, 19..24, 29..31 in
// that order.  Any other code gives 1 and zero derivatives.
float Object_Shape_Factor(const std::string& code, const Vec3& angles, double Q, const std::array<float, 9>& shape,
                          float theta, float phi, bool derivatives, const Vec3& g, std::array<float, 12>& d);

// The block factor P(a, b, c) = 16 sin(Q a st cp) sin(Q b st sp) sin(Q c ct) / D,
// D = Q^3 st^2 ct sin(2 phi), with its derivatives with respect to a, b, c, theta and phi
// (in d); 1 with zero derivatives for an edge or D of magnitude 1e-8 or less.
float Parallelepiped_Factor(double Q, float a, float b, float c, float theta, float phi, std::array<float, 5>& d);

// The orientation matrix M = Rz(alpha3) Ry(alpha2) Rz(alpha1) of the angles (radians).
Mat3 Object_Orientation_Matrix(const Vec3& angles);

// ---------------------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------------------

// Jbt 0 and the nuclear part of Jbt 10 / -10: writes ASFA, BSFA (times Lattice_Mult,
// not for Irf 3 or -4), PHASEN (when the Fourier output or the phase-angle option asks), the
// result and the derivatives of every refined atom parameter.
void Nuclear_Strfac(Strfac_Arguments& args);

// Jbt 6: as Nuclear_Strfac with the atoms displaced by the symmetry-mode amplitudes; position
// derivatives of atoms whose own position slots are not refined go to the refined amplitudes.
void Symmetry_Mode_Strfac(Strfac_Arguments& args);

// ---------------------------------------------------------------------------------------
// Symmetry-mode tables (built once per phase and cycle, while Job.Atom_Tables_Ready(phase) is 0)
// ---------------------------------------------------------------------------------------

// Displaced fractional position of atom g (1..830 over all phases): Mode_Positions[g - 1].
extern std::array<Vec3, Engine_Limits::NATS> Mode_Positions;

// d(position of atom g) / d(amplitude k), k = 1..1800; zero for amplitudes not refined.  Each
// phase's set-up rewrites only its own atoms' rows.
Vec3& Position_Mode_Derivative(int atom, int amplitude);

// Builds Mode_Positions and the derivative rows of the phase's atoms from its slots and its
// V_MODES lines and the amplitudes (phase slots 97 + k of pattern 1), and sets the phase's
// Atom_Tables_Ready flag.
void Set_Mode_Tables(int phase, int nat, int first_atom);

}  // namespace Structure_Factors

// The cycle listing's shared pieces: the output gates of one call, the shift rule every
// refinable slot follows (with the record of each refined parameter's value, shift and
// sigma), and the blocks of a phase (header, atoms, modulation amplitudes, anisotropic,
// rigid-body and form-factor parameters) and of a pattern (global parameters) with their
// .rpa records.
//
// Units: the .out listing 7 (gated by full_listing), the .sum listing 8 (gated by last_call)
// and the keyword record file .rpa 2 (gated by last_call and Rpa >= 1), as the run set-up left
// them open.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "engine/services/Engine_Units.h"

#include <array>
#include <string>
#include <vector>

namespace Cycle_Results {

using Engine_Units::Out_Unit;
inline constexpr int Sum_Unit = 8;
inline constexpr int Rpa_Unit = 2;
inline constexpr int Max_Slots = 300;

// ---------------------------------------------------------------------------------------
// The listing of a cycle
// ---------------------------------------------------------------------------------------

// Applies the solved shifts of the cycle and lists it: the cycle head, the blocks of every
// phase (atoms, anisotropic and form-factor parameters, restraints, magnetic results, the
// profile of each pattern it contributes to), the global block of every pattern, the linear
// restraints, the box-limit stops, the chi2 lines, the Bragg R-factors and the
// Fourier-filtered backgrounds.  status 123: the closing call after convergence (zero shifts).
void Write_Cycle_Results(int& cycle, int& status);

// ---------------------------------------------------------------------------------------
// The state of one listing call
// ---------------------------------------------------------------------------------------

// last_call: the last cycle, or the closing call after convergence; it gates .sum and .rpa.
// full_listing: last_call, or every call when the short-output option Sho is 0; it gates .out.
extern bool last_call;
extern bool full_listing;
// "L.S." per pattern, "M.L." for a refined pattern weighted by Iwg 1.
extern std::array<std::string, Engine_Limits::Max_Patterns> method_labels;
// One mark per refined parameter (0..MaxPARAM): the parameter's value, sigma and shift have
// been recorded in this call.
extern std::vector<bool> Recorded_Marks;
// Shift and standard deviation of each slot (1..300) of the atom or pattern being listed; a
// fixed slot holds 0 in both.
extern std::array<float, Max_Slots + 1> Shift_Work, Sigma_Work;
// Stops at a box limit in this call.
extern int Limit_Hits;

// The start of a call: the method labels, the marks cleared (sized from MaxPARAM), the
// applied-in-this-pass marks of the box limits cleared when Nre is non-zero, Limit_Hits 0,
// and the two gates from the cycle and the status (123: converged).
void Start_Listing_Call(int cycle, int status);
// The .rpa records are written in this call.
bool Rpa_Records();

// The shift rule.  For a slot of `value` driven by refined parameter `code` (0: fixed) with
// multiplier `mult`: sigma = |mult sqrt|RJAC(code, code)||, shift = mult x relax x VX(code),
// applied within the parameter's box when Nre is non-zero, else added.  The first slot with a
// positive multiplier of a parameter in a call records VALX, SVALX and DVX.  With
// `cap_sigma`, a sigma of 1 or more is kept as 0.999999 in Sigma_Work for printing (SVALX
// keeps the true value).  With a `crazy_limit` above 0, a shift beyond it in magnitude is
// discarded (shift and sigma 0) and the function returns true.
bool Shift_Slot(float& value, int code, float mult, float relax, int slot, bool cap_sigma, float crazy_limit = 0.0f);

// The two halves of the shift rule, for callers with their own work arrays: the shift added
// to the value, within the parameter's box when Nre is non-zero (returns true when it was
// added directly); and the parameter's VALX, SVALX, DVX recorded from the first slot with a
// positive multiplier in the call.
bool Add_Shift(float& value, float shift, float mult, int code);
void Book_Parameter(int code, float mult, float value, float sigma, float shift);

// ---------------------------------------------------------------------------------------
// Profile parameters of a phase in a pattern
// ---------------------------------------------------------------------------------------

inline constexpr int Profile_Slots = Engine_Limits::MPAR;  // 1800
inline constexpr int Max_Kvec_Listed = 24;
// The slots of the 24 scale factors of a phase of integrated intensities.
inline constexpr std::array<int, 24> Integrated_Scale_Slots{1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25,
                                                            26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
// Shift and standard deviation of each profile slot (1..1800) in the current call.
extern std::array<float, Profile_Slots + 1> Slot_Shift, Slot_Sigma;
// Shift and standard deviation of the propagation-vector components (vector 1..24).
extern std::array<std::array<float, 3>, Max_Kvec_Listed + 1> Kvec_Shift, Kvec_Sigma;
// The direct cell rebuilt in the call and its standard deviations.
extern std::array<float, 6> Cell_Values, Cell_Sigmas;
// Per phase and pattern: the refined cell volume V, its variance through the covariance of the
// refined parameters, and the variance of the scale factor.
std::array<float, 3>& Phase_Volume_Stats(int phase, int pattern);

// Shifts the phase's profile slots of the pattern, repairs values out of range, shifts the
// propagation vectors, rebuilds the phase cell with standard deviations and lists it all.
void Write_Profile_Results(int pattern, int phase);
// The pieces, in the order Write_Profile_Results runs them.
void Shift_Profile_Slots(int pattern, int phase);
void Write_Further_Parameters(int pattern, int phase);
void Write_Profile_Header(int pattern, int phase);
void Repair_Profile_Values(int pattern, int phase);
void Shift_Propagation_Vectors(int phase);
void Update_Phase_Cell(int pattern, int phase);
void Write_Profile_Blocks(int pattern, int phase);
void Write_Integrated_Out(int pattern, int phase);
void Write_Integrated_Sum(int pattern, int phase);
void Write_Multiaxial_Orientation(int pattern, int phase);
void Write_Anisotropic_Tables(int pattern, int phase);

// ---------------------------------------------------------------------------------------
// Phase blocks
// ---------------------------------------------------------------------------------------

// Classes of a phase: structural (atoms are listed: |Jbt| neither 2 nor 3) and magnetic.
bool Structural_Phase(int phase);
bool Magnetic_Phase(int phase);
// What the scan of a magnetic phase's atoms finds (up to its first atom of N_t 3): that atom
// asks for the anisotropic block; for Jbt -6 a slot-12 value above 1 asks for spherical
// moments.
struct Phase_Scan {
  bool anisotropic_atom = false;
  bool spherical_moments = false;
};
Phase_Scan Scan_Magnetic_Atoms(int phase);
// The phase header (.out, .sum with the reflection counts, PHAS/SPGR/NATM/COND), the atoms
// with their ATOM/SIGM records and the displacive modulation amplitudes of the phase; the
// scan of a magnetic phase is made before its atoms move.
Phase_Scan Write_Atom_Parameters(int phase);
// The anisotropic betas (or rigid-body internal coordinates) with the principal axes of each
// tensor, then the form-factor parameters with the moment they give.
void Write_Anisotropic_Parameters(int phase, const Phase_Scan& scan);

// ---------------------------------------------------------------------------------------
// Pattern blocks
// ---------------------------------------------------------------------------------------

// The global parameters of pattern p: shifts, repairs of the microabsorption and background
// transforming coefficients, the wavelengths and effective instrument constants taken from
// the refined slots, the listing with its .rpa records; a non-Laue pattern ends with
// Write_Reliability_Factors.
void Write_Global_Parameters(int p, int cycle);
// The background kind of a pattern: its control-file code with its sign, and whether its
// heights at given points are interpolated.
int Signed_Nba(int p);
bool Interpolated_Background(int p);

// The reliability factors of a pattern, the stage the global block ends with.
using Reliability_Factors_Stage = void (*)(int p, bool full, bool last, int cycle,
                                           const std::array<std::string, Engine_Limits::Max_Patterns>& labels);
extern Reliability_Factors_Stage Write_Reliability_Factors;

}  // namespace Cycle_Results

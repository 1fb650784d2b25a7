// The cycle listing's shared pieces: the output gates of one call, and the blocks of a phase
// (header, atoms, modulation amplitudes, anisotropic, rigid-body and form-factor parameters)
// and of a pattern (global parameters) with their .rpa records.  The listing prints what the
// cycles applied (Least_Squares::Apply_Shifts, Least_Squares::Applied): the values, shifts
// and sigmas of every slot, and the warnings of the repairs where their blocks are.
//
// Units: the .out listing 7 (gated by full_listing), the .sum listing 8 (gated by last_call)
// and the keyword record file .rpa 2 (gated by last_call and Rpa >= 1), as the run set-up left
// them open.
#pragma once

#include "engine/least_squares/Apply_Shifts.h"
#include "engine/services/Engine_Limits.h"
#include "engine/services/Engine_Units.h"

#include <array>
#include <string>
#include <vector>

namespace Cycle_Results {

using Engine_Units::Out_Unit;
inline constexpr int Sum_Unit = 8;
inline constexpr int Rpa_Unit = 2;
inline constexpr int Max_Slots = Least_Squares::Work_Slots;

// ---------------------------------------------------------------------------------------
// The listing of a cycle
// ---------------------------------------------------------------------------------------

// Lists the cycle whose shifts Least_Squares::Apply_Shifts applied: the cycle head, the blocks of every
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

// The start of a call: the method labels and the two gates from the cycle and the status
// (123: converged).
void Start_Listing_Call(int cycle, int status);
// The .rpa records are written in this call.
bool Rpa_Records();

// ---------------------------------------------------------------------------------------
// Profile parameters of a phase in a pattern
// ---------------------------------------------------------------------------------------

using Least_Squares::Integrated_Scale_Slots;
using Least_Squares::Max_Kvec_Listed;
using Least_Squares::Phase_Volume_Stats;
using Least_Squares::Profile_Slots;
// Shift and standard deviation of each profile slot (1..1800) of the phase and pattern being
// listed, as the application left them.
extern std::array<float, Profile_Slots + 1> Slot_Shift, Slot_Sigma;
// Shift and standard deviation of the propagation-vector components (vector 1..24).
extern std::array<std::array<float, 3>, Max_Kvec_Listed + 1> Kvec_Shift, Kvec_Sigma;
// The direct cell rebuilt in the call and its standard deviations.
extern std::array<float, 6> Cell_Values, Cell_Sigmas;

// Lists the phase's profile slots of the pattern as the application left them: the shifts,
// the repairs of values out of range, the propagation vectors and the rebuilt cell.
void Write_Profile_Results(int pattern, int phase);
// The pieces, in the order Write_Profile_Results runs them (Load_Applied_Profile first).
void Load_Applied_Profile(int pattern, int phase);
void Write_Further_Parameters(int pattern, int phase);
void Write_Profile_Header(int pattern, int phase);
void Write_Profile_Blocks(int pattern, int phase);
void Write_Integrated_Out(int pattern, int phase);
void Write_Integrated_Sum(int pattern, int phase);
void Write_Multiaxial_Orientation(int pattern, int phase);
void Write_Anisotropic_Tables(int pattern, int phase);

// ---------------------------------------------------------------------------------------
// Phase blocks
// ---------------------------------------------------------------------------------------

// Classes of a phase: structural (atoms are listed: |Jbt| neither 2 nor 3) and magnetic, and
// what the scan of a magnetic phase's atoms found before they moved.
using Least_Squares::Magnetic_Phase;
using Least_Squares::Phase_Scan;
using Least_Squares::Scan_Magnetic_Atoms;
using Least_Squares::Structural_Phase;
// The phase header (.out, .sum with the reflection counts, PHAS/SPGR/NATM/COND), the atoms
// with their ATOM/SIGM records and the displacive modulation amplitudes of the phase; returns
// the scan the application made of a magnetic phase.
Phase_Scan Write_Atom_Parameters(int phase);
// The anisotropic betas (or rigid-body internal coordinates) with the principal axes of each
// tensor, then the form-factor parameters with the moment they give.
void Write_Anisotropic_Parameters(int phase, const Phase_Scan& scan);

// ---------------------------------------------------------------------------------------
// Pattern blocks
// ---------------------------------------------------------------------------------------

// The global parameters of pattern p as the application left them (the repairs of the
// microabsorption and background transforming coefficients with their warnings), the listing
// with its .rpa records; a non-Laue pattern ends with Write_Reliability_Factors.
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

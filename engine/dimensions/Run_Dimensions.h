// Run dimensions and the engine's global arrays.  The four run dimensions come from the
// dimension file "helvorin.dim" at every control-file read; with the job's number of
// patterns they give the extents of the 54 global arrays, which are freed and allocated
// afresh for every job and live until the next read or the end of the process.  Arrays are
// stored first index fastest, so the points or reflections of one pattern are contiguous.
//
// The control-file reader calls, once it knows NPATT: Deallocate_Arrays, Read_Dimensions,
// Allocate_Arrays; and, after the patterns and phases are read, Allocate_Annealing_Profile
// for a simulated-annealing job.
#pragma once

#include "platform/array.h"

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <string_view>

namespace Run_Dimensions {

// ---------------------------------------------------------------------------------------
// Run dimensions and the job's pattern count
// ---------------------------------------------------------------------------------------
inline constexpr int Standard_MaxPOINT = 70000;
inline constexpr int Standard_MaxREFLX = 20000;
inline constexpr int Standard_MaxPARAM = 500;
inline constexpr int Standard_MaxOVERL = 2024;

extern int MaxPOINT;  // profile points (or intensities) per pattern
extern int MaxREFLX;  // reflections per pattern
extern int MaxPARAM;  // refined parameters of the job
extern int MaxOVERL;  // reflections that may overlap one profile point
extern int NPATT;     // patterns of the current job, set by the control-file reader

// Approximate bytes held by the engine's arrays: the fixed-size arrays (a constant of the
// build) plus every dynamic array of the current job.  Counted in 64 bits.
inline constexpr std::int64_t Fixed_Array_Memory = 98302148;
extern std::int64_t Array_Memory;

// Sets the four dimensions from "helvorin.dim" (the current directory first, then the
// directory named by HELVORIN), or to their standard values; warns on the screen and never
// stops.
void Read_Dimensions();

// ---------------------------------------------------------------------------------------
// The global arrays, in allocation order
// ---------------------------------------------------------------------------------------

// Parameter arrays
extern platform::Array1<std::string> NAMPAR;  // 1..MaxPARAM, 20-character names
extern platform::Array1<int> ILI, NUMPAR, JPOUT, IANA;
extern platform::Array1<float> SHF, VLIM1, VLIM2;
extern platform::Array1<bool> VL_Ch;
// DERIV is the scratch of one observation, one per thread (the pattern pass runs its points on
// several); a thread other than the main one sizes its own to the main thread's bounds before it
// works a block (the pattern pass, the blocks of reflection terms).  Defined here, inline, as the
// other per-thread objects of a class type are: every file that reads it sees its definition,
// and no file reaches it through the run time's guess at another file's initialiser (which the
// sanitizers may take for a null object).
inline thread_local platform::Array1<float> DERIV;
extern platform::Array1<float> VX, DVX;
extern platform::Array1<float> VALX, SVALX;  // 0..MaxPARAM
extern platform::Array2<float> RJAC;         // MaxPARAM x MaxPARAM
// Overlap arrays
extern platform::Array1<float> TANN, TANN2, HSS;  // 1..MaxOVERL (HSS: the signed root of the strain form)
extern platform::Array2<float> DERSTO;            // MaxOVERL x MaxPARAM
extern platform::Array2<float> SOLUC;             // MaxPARAM x NSOL
// Reflection arrays: MaxREFLX x NPATT unless said
extern platform::Array2<bool> SPEC_REF;
extern platform::Array2<int> IREFS;
extern platform::Array2<std::string> extraSXinfo;  // 60-character texts

// One weighting-scheme record per pattern (the scheme that Iwg = 3 selects): the refine
// flag and six coefficients.
struct Pattern_Weights {
  bool Refine = false;
  std::array<float, 6> Coeff{0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.33333334f};
};
inline constexpr int Pattern_Weights_Bytes = 25;  // the flag and six reals, as counted
extern platform::Array1<Pattern_Weights> WGHT;    // 1..NPATT

extern platform::Array2<int> MLT, ICOD, IHKL;
extern platform::Array2<std::int8_t> Code_ph;  // MaxREFLX x 80, whatever NPATT is
extern platform::Array2<float> FF, PHASEN, HALFL, HALFG, GAM, GGI, CCI, ALFI;
extern platform::Array2<float> Aux_Arr;  // 4 x MaxREFLX, 0 after allocation
extern platform::Array2<float> BETI, SL_I, DL_I, ASFA, BSFA, FOBS, SIGM, CORR;
extern platform::Array3<float> REFS;   // MaxREFLX x 6 x NPATT
// Mhv: per reflection and pattern the magnetic structure-factor vector (3 complex values).
extern platform::Array3<std::complex<float>> Mhv;  // 3 x MaxREFLX x NPATT
// Point arrays: MaxPOINT x NPATT (Y: MaxPOINT x 2 in a simulated-annealing job)
extern platform::Array2<float> TXV, Y, VAR, YC, BK;
extern platform::Array2<int> IWW;
// KR(i, p): first + MaxREFLX x last contributing reflection of point i.  64-bit, since the
// product overflows 32 bits once MaxREFLX exceeds 46340.
extern platform::Array2<std::int64_t> KR;

// Frees every array that is allocated and allocates all 54 with the current dimensions and
// NPATT; Array_Memory starts afresh from the fixed part.  An array that cannot be had ends
// the run through Allocation_Error.
void Allocate_Arrays();
// Re-creates Y as MaxPOINT x 2 for a simulated-annealing job.
void Allocate_Annealing_Profile();
// Frees every array that is allocated (Array_Memory is left alone).
void Deallocate_Arrays();
// The failure report of an allocation: three screen lines, then every array is freed and
// the run ends with a non-zero exit status.
[[noreturn]] void Allocation_Error(std::string_view name, std::int64_t memory);

// True while Y holds the two columns of a simulated-annealing job rather than one column per
// pattern; the pattern edits below then leave Y as it is.
extern bool Y_Annealing_Shape;

// ---------------------------------------------------------------------------------------
// Editing a loaded job: adding and removing patterns, copying and deleting phases
// ---------------------------------------------------------------------------------------
// For a caller that edits a job held in memory.  None of them changes NPATT or Job.Nph: the
// caller raises or lowers the count afterwards, and re-reads or rewrites the job.  A refusal
// or a failed allocation is one screen line and leaves the job as it was.  Whole records
// move, so every field of the pattern, phase and atom records goes with its owner.

// Removes pattern p (1..NPATT): the pattern arrays lose column p, and the per-pattern job
// state, the WGHT records and the Code_ph columns of the later patterns move down one place
// (place NPATT keeps a stale copy of the last pattern).
void Decrease_Patterns(int p);
// The dynamic side of Decrease_Patterns: the 31 pattern arrays re-made with NPATT - 1
// columns without column p, WGHT and Code_ph moved down in their shapes.  False when
// refused or when the arrays could not be had (then nothing has changed).
bool Reallocate_Pattern_Arrays(int p);
// Appends a copy of pattern n (1..NPATT) as pattern NPATT + 1: its per-pattern job state,
// its column of the pattern arrays, its WGHT record and its Code_ph column.
void Copy_Pattern(int n);
// Enlarges the 31 pattern arrays and WGHT to NPATT + 1 columns, keeping what they hold (the
// new WGHT record takes the standard scheme).  False when refused or when the arrays could
// not be had (then nothing has changed).
bool Increase_Patterns();
// Copies phase n (1..Nph) whole into slot Nph + 1 and appends its atoms after the last atom
// of the job.  The target slot keeps its domain-set index and its derived values.
void Copy_Phase(int n);
// Deletes phase n (1..Nph): the later phases move down one slot and their atoms down by
// phase n's atom count.  Slot Nph keeps the old last phase.
void Delete_Phase(int n);

// Writes the 38 lines of the dimension report (run dimensions, array memory, fixed limits)
// to an open unit.
void Write_Dimensions(int unit);

}  // namespace Run_Dimensions

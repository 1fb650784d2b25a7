// The run set-up: what turns the job state left by the control-file reader into a job ready
// to run.  The set-up is one fixed sequence of stages; each stage below is one routine over
// the engine's global state, called in the order given, with the set-up state they pass to
// one another kept here.  The per-phase stages have their own header (Setup_Phase_Stages.h).
//
// Lines go to the .out listing (unit 7) and, where a stage says so, to the .sum listing
// (unit 8); both are open when the set-up starts.  A stage that cannot go on stops the run
// through Run_IO::Stop_With_Message (flag 1), after every failed job-file open with the
// opener's message.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "engine/services/Engine_Units.h"

#include <array>
#include <string>
#include <string_view>

namespace Setup_Run {

// ---------------------------------------------------------------------------------------
// State shared by the stages of one set-up
// ---------------------------------------------------------------------------------------

// The numerical profile file serves every pattern of profile code 8: read once per set-up.
// Start_Setup clears the flag.
extern bool Numerical_Profile_Read;
// The second value of every point of the numerical profile (kept as read; no calculation
// uses it), [table][point].
extern std::array<std::array<float, Engine_Limits::NPR>, Engine_Limits::INPR> Numerical_Profile_Second;

// Units of the set-up's listings.
using Engine_Units::Out_Unit;
inline constexpr int Sum_Unit = 8;
inline constexpr int Sym_Unit = 3;
inline constexpr int Rpa_Unit = 2;

// Clears the set-up state at the start of a set-up.
void Start_Setup();

// ---------------------------------------------------------------------------------------
// Helpers the stages share
// ---------------------------------------------------------------------------------------

// The job title as every listing of the set-up prints it: without its first four characters
// when it begins with "COMM", cut at its last non-blank character.
std::string Listing_Title();
// One line to the .out listing, to the .sum listing, or to .out and then .sum.
void Out(std::string_view line);
void Sum(std::string_view line);
void Write_Both(std::string_view line);
// x^n for n >= 0 by repeated squaring, in the precision of x.
template <class T>
T Int_Power(T x, int n) {
  T result = 1;
  for (T base = x; n > 0; n >>= 1, base *= base)
    if (n & 1) result *= base;
  return result;
}
// Stops the run with the message (the stop service ends the program).
[[noreturn]] void Stop(std::string_view message);
// Stops the run with the opener's message when the last job-file open failed.
void Stop_On_Open_Error();

// ---------------------------------------------------------------------------------------
// Stages, in the order the set-up runs them
// ---------------------------------------------------------------------------------------

// Conditions of the run: the data-file lines, the title on .sum, per pattern the numerical
// profile and intensity-correction files, the background-file flag, the conditions listing
// (X-ray flag, Ppl 2 for a Fourier-filtered background, profile tables for codes 7 and 12),
// then the Monte-Carlo, linear-restraint and annealing lines.
void Write_Run_Conditions();
// Reads the numerical profile file (file code 20) into Peak_Profiles::Numerical_Profile_Table.
void Read_Numerical_Profile();
// Reads pattern p's intensity-correction file (file code 21) into its Intensity_Correction.
void Read_Intensity_Corrections(int p);

// Output options: opens .sym and .rpa, writes the run record, the output options, the data
// formats and list options (Ls3 0 with one phase), the instrument lines of every profile
// pattern, the number of cycles (NCY 1 for calculations and searches), relaxation factors and
// the convergence value.
void Write_Output_Options();
// The run record header on .rpa (unit 2).
void Write_Run_Record();
// The instrument lines of profile pattern p (wavelengths to the peak base).
void Write_Instrument_Lines(int p);

// Instrument listing after the cycles: the low-angle correction, background points (fixing
// the heights inside excluded regions) and excluded regions, the scattering data of every
// pattern (prepared for the phases), the resolution files and the refined-parameter count.
void Write_Instrument_Listing();
// Prepares and lists the scattering entries of pattern p (Nsc not 0).
void Write_Scattering_Entries(int p);

// Pattern data: per pattern the header, the Laue models (Uni 10) or the global parameters,
// background parameters and instrument coefficients, the points (read or generated), the
// intensity correction, the variances, the range, the sample temperature and the size checks.
void Setup_Pattern_Data();
// The single-crystal and Laue lines of pattern p (Uni 10) with its spectrum, absorption and
// efficiency models; reads a fixed histogram.
void Write_Laue_Models(int p);
// The background parameters of pattern p in its listing.
void Write_Background_Parameters(int p);
// Divides the observed values of pattern p by the correction of its .cor file (Cor 2, kind 2)
// and adds the variance of the correction to theirs.
void Apply_Intensity_Correction(int p);
// Corrects the variances of pattern p's n points from its .wgt file, or "corr_var.wgt".
void Read_Variance_Correction(int p, int n);
// The sample temperature of pattern p from the run's temperature file.
void Read_Sample_Temperature(int p);

// Reads the additional background profiles of every profile pattern with MORE 2 or 3.
void Read_Background_Profiles();
// Fills BK of every profile pattern from its background model or its .bac file, then adds the
// additional profiles.
void Compute_Backgrounds();
// Reads the starting background of pattern p from its .bac file (file code 12).
void Read_Background_File(int p);
// The anomalous-dispersion column of every pattern from its wavelength.
void Choose_Anomalous_Columns();
// The column for a first wavelength: 1 Cr, 2 Fe, 3 Cu, 4 Mo, 5 Ag.
int Anomalous_Column(float lambda1);

}  // namespace Setup_Run

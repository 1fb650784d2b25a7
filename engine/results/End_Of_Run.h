// The end of a job that did not end abnormally: Write_Final_Results decides, from the output
// options of every pattern and phase, which end-of-run files and listing blocks are produced,
// and runs them in a fixed order:
//
//    1  the four per-phase tables cleared
//    2  per active pattern the .bac file chosen by Ppl (background, difference or XYDATA),
//       before the background is added to YC; the anomalous reference pattern
//    3  the anomalous-difference plots
//    4  the cell masses (ATZ) of the crystal phases
//    5  the control file saved (in place, or to .new when the fit got worse) and unit 1 closed
//    6  the parent structure and the mode structures of Jbt 6 phases
//    7  the viewer files of the magnetic domains
//    8  the inverse matrix and the correlations
//    9  the .spr files, then the background added to YC (and to Y of simulated patterns)
//   10  the time-of-flight look-up file opened
//   11  the pattern pass of every active pattern (below)
//   12  the look-up file and units 9, 10 closed
//   13  the refinement analysis of every refined powder pattern
//   14  the final values of the refined parameters
//   15  BK holds the background of every point
//   16  the CIF family
//   17  the sequential summary (.seq)
//   18  the closing line of the .rpa; units 2 and 29 closed
//   19  the phase contributions (.sub) of patterns with Ipr >= 2
//   20  the dimension report
//
// The pattern pass of pattern p: the look-up bank, the weight-fraction sums, per phase the
// normalised weight fraction and its exchange files (magnetic CIF, viewer or drawing file,
// distance analysis), the pattern's Fourier, reflection and .sav files opened, its outside-
// program inputs, per contributing phase the banner, the reflection list or the integrated
// R-factors and the Bragg R-factors, the Bragg block, the .sav closed, the noisy .sim, the
// spin-density map and atom file; a job with Cry not 0 stops here after its first active
// pattern; then the calculated-pattern file of a sequential run, the monitor rescaling and
// the plot file chosen by Prf, the point blocks, the magnetic reflection lists and the close
// of the look-up bank.
//
// The plot range of a pattern (Plot_Maximum, Background_Minimum), its reflections in use and
// the job's total of propagation vectors are left in the job state for the plot writers.
//
// Listings: .out on unit 7, .sum on unit 8, .rpa on unit 2, as the run left them open.
#pragma once

#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/results/Final_Reflections.h"
#include "engine/services/Engine_Limits.h"
#include "engine/services/Engine_Units.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace End_Of_Run {

inline constexpr int Control_Unit = 1;
using Engine_Units::Out_Unit;
inline constexpr int Sum_Unit = 8;
inline constexpr int Rpa_Unit = 2;
inline constexpr int Pattern_File_Unit = 12;  // the .bac file of the Ppl outputs
inline constexpr int Sim_Unit = 14;
inline constexpr int Monitor_Unit = 4;
inline constexpr int Plot_Unit = 17;
inline constexpr int Seq_Unit = 35;

// Per phase ([phase - 1]) and per pattern and phase ([pattern - 1][phase - 1]).
using Phase_Row = std::array<float, Engine_Limits::NPHT>;
using Pattern_Table = std::array<Phase_Row, Engine_Limits::Max_Patterns>;

// Runs the end of the job; phase_bound is the size of the per-phase work rows (16).
void Write_Final_Results(int phase_bound);

// ---------------------------------------------------------------------------------------
// Working state of the dispatcher
// ---------------------------------------------------------------------------------------

// Cleared by an active pattern that is only calculated (|Job| >= 2, Job not 4).
extern bool All_Refined;
// The last active pattern whose Anm is -1 (0: none), and whether there is one.  Both are
// cleared at the start of every call, so that a second job of the process does not inherit
// the first one's reference.
extern int Reference_Pattern;
extern bool Anomalous_Flag;
extern Pattern_Table R_Bragg_Table, Bragg_Chi2_Table, Sum_Iobs_Table, R_F_Table;
// Weight fraction (%) and its sigma per phase, for the pattern processed last.
extern Phase_Row Weight_Fraction, Weight_Fraction_Sigma;
// The MULTCELL integers read from the last phase's cell comment that had them.
extern std::array<int, 3> Multcell;
// The seed of the counting noise of a .sim pattern: a first word 0 seeds from the clock.
extern std::array<int, 2> Noise_Seed;

// A writer that could not create its file left the I/O error state set and returned: the
// message goes to the screen and the .out, and the state is cleared for the outputs after it.
void Report_Writer_Failure();

// ---------------------------------------------------------------------------------------
// Control file and parameter listings
// ---------------------------------------------------------------------------------------

// Whether the refined values go to the .new file instead of the control file: the fit got
// worse (1.2 x initial chi2 not above the final one, which a NaN also gives) in a refinement
// of refined patterns outside a sequential series, and Pcr is not already 2.
bool New_File_Rule(float chi2_initial, float chi2_final);
// Saves the control file (Pcr not 0) by that rule, with its warning; a failure to write it is
// reported with the file name on the screen and in the .out.
void Save_Control_File();
// The row format of the inverse-matrix listing for npar parameters.
std::string Matrix_Row_Format(int npar);
// The inverse matrix with the last shifts (Mat 3), and the correlations above 50 %.
void Write_Inverse_Matrix(int npar);
void Write_Correlations(int npar);
// The rounded correlation (%) of parameters i and j of the inverse matrix; false when either
// variance is 0 (no correlation can be formed).
bool Correlation_Percent(int i, int j, int& k);
// The final values with their sigmas, under the heading of the run kind.
void Write_Final_Values(int npar);
// A 20-character name with its trailing blanks moved in front.
std::string Right_Justified(const std::string& name, int width = 20);

// ---------------------------------------------------------------------------------------
// Bragg R-factors, weight fractions and the sequential summary
// ---------------------------------------------------------------------------------------

// The weight-fraction terms of pattern p (Weight_Fraction holds the terms until each phase is
// normalised) with their gradients in the refined parameters; returns the pattern's total
// reflections.
int Weight_Fraction_Sums(int p);
// Normalises the fraction of phase n and gives its sigma.
void Normalise_Weight_Fraction(int n);
// The Bragg and RF factors of phase n in pattern p from the sums of its reflection list.
void Phase_R_Factors(int p, int n, const Final_Results::Final_Phase_Sums& sums);
// The Bragg block of pattern p in the .out and .sum, with its BRAG records.
void Write_Bragg_Block(int p);
// The record set of the job in the .seq file; it ends with the STATUS record (how the cycles
// ended and the cycle reached) and the Rwp (percent) and chi2 of every pattern.
void Write_Sequential_Summary();
// The STATUS word of an end of the cycles.
std::string Sequential_Status(Least_Squares::Cycles_End end);
// The record set of a job that gave no results (the cycles failed, or the run stopped): the
// data file, the STATUS record, the REASON and a NOT_RUN record for every data file of a series
// that will not be run.
void Write_Sequential_Failure(std::string_view status, std::string_view reason, const std::vector<std::string>& not_run);

// ---------------------------------------------------------------------------------------
// Pattern files
// ---------------------------------------------------------------------------------------

// The refined zero of pattern p plus its instrumental zero.
float Total_Zero(int p);
// The .bac file of pattern p chosen by Ppl 2, 3 or 4 (YC without background).
void Write_Ppl_File(int p, float total_zero);
// Ppl 3 and the counts layouts round halves away from zero.
int Nearest(float v);
// The anomalous-difference files of the patterns with Anm 1 or 2 against Reference_Pattern.
void Write_Anomalous_Differences();
// The .sim file: Y of pattern p replaced by Poisson counts of its mean.
void Write_Simulated_Pattern(int p);
// YC of pattern p rescaled by the relative monitor counts of its .dat file (Ins -11).
void Monitor_Rescale(int p);
// The header and the closing record of the .sav file (unit 11, Rpa 2).
void Write_Sav_Header(int p);
void Close_Sav_File();

// ---------------------------------------------------------------------------------------
// Exchange files
// ---------------------------------------------------------------------------------------

// The name of the magnetic CIF of a phase held as a magnetic space group.
std::string Mcif_File_Name(int n);
// The three integers after "MULTCELL" in a cell comment (any case): false when the word is
// absent; 1, 1, 1 when what follows it cannot be read.
bool Read_Multcell(const std::string& comment, std::array<int, 3>& triple);
// The magnetic CIF of phase n (pattern pass step 3).
void Write_Magnetic_Cif(int n);
// Per phase: normalised fraction and magnetic CIF, the drawing files, the viewer files, the
// distance analysis.
void Write_Phase_Exchange_Files(int p);
// The outside-program inputs of pattern p by Fou, and the .sav header.
void Write_Pattern_Exchange_Files(int p);
// The spin-density maps and atom files of pattern p.
void Write_Spin_And_Atom_Files(int p);
// The agreement figures and volumes the CIF writers report, copied for them.
void Copy_Cif_Figures();
// The CIF family (Rpa -5, -4, -1; not for a MAG_ONLY first phase).
void Write_Cif_Family();

}  // namespace End_Of_Run

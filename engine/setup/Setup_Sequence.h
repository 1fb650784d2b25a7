// The run set-up as one routine (Setup_Run), and the stages that follow the per-phase ones:
// the reflections and scattering data of every phase in every pattern, the parameter limits
// with the cell limits turned into limits on the reciprocal metric, the search settings, the
// list of refined parameters, the closing checks and the calculation modes; and the calculated
// integrated-intensity file of a simulation.
#pragma once

#include "engine/services/Engine_Limits.h"

#include <array>
#include <string_view>
#include <vector>

namespace Setup_Run {

// Turns the job that the control-file reader left into one ready to run.  It ends normally,
// after a codeword error found by the second decoding (FindFMT_Status above 0, the caller
// stops), after the preliminary calculations of a job holding a pattern calculation or an
// electron pattern (modes 0, tables left loaded), or by a stop.
void Setup_Run();

// The set-up of one phase, stage after stage, ending with its reflections.
void Setup_Phase_Stages(int phase);

// ---- Reflections and scattering data of a phase -----------------------------------------
void Phase_Reflections_Stage(int phase);
// The calculation range of a pattern fitted to its data range and excluded regions.
void Fit_Calculation_Range(int pattern);
// The anomalous-dispersion line (1 Cr .. 5 Ag) of an intensity file at wavelength lambda.
int Line_Index_Of_Wavelength(float lambda);
// The reflection list of the phase in the pattern (Ls1 1).
void Write_Reflection_List(int phase, int pattern);
// The reflections of a phase in a 2theta pattern are generated over a margin beyond its end that
// the phase's widths give.  Where the widths the cycles have reached give another margin than a
// list was generated with, the phase's list is generated again with it, as a rerun from those
// values would generate it: every reflection it keeps keeps its row's state (positions, widths,
// intensities, corrections: what the cycles made of it) and its place among the others, and the
// rows beyond the new margin are dropped.  Not for a profile-matching phase.  The patterns whose
// lists changed are marked in the result (entry p for pattern p).
std::vector<char> Fit_Generated_Reflections();
// Whether the phase contributes to the pattern (every phase does in a one-pattern job), and
// the radiation code of the phase in the pattern.
bool Phase_Contributes(int phase, int pattern);
int Phase_Radiation(int phase, int pattern);

// ---- Parameter limits, search settings and parameter list --------------------------------
// Decodes the codewords again; false (after the warning) when that failed.
bool Parameter_Limits_Stage();
// Turns the limits of refined direct-cell parameters into limits on the elements of the
// reciprocal metric that the refinement varies, the smaller value first; `flag` is set when
// some limit applied to a cell parameter.
void Cell_Limits_To_Metric(bool& flag);
void Write_Search_Settings();
void Write_Parameter_List();

// ---- Closing checks and calculation modes ------------------------------------------------
// Hole check, zero counts, capacity, fixed-scale Irf, flipping-ratio calibration, the .sym
// file and the tables.
void Closing_Checks();
void Choose_Calculation_Modes();
// Names of the 19 modes, 15 characters each.
extern const std::array<std::string_view, 19> Calculation_Mode_Names;
// What a phase would need on its own in a pattern (0 none; 1 neutron nuclear simple, 2
// neutron magnetic, 3 neutron other, 4 neutron rigid body, 5 X-ray simple, 6 X-ray other,
// 7 X-ray rigid body), as the last choice left it.
extern std::array<int, Engine_Limits::NPHT> Phase_Class;

// ---- Calculated integrated intensities ---------------------------------------------------
// Writes the observations of the phase in the pattern, with their calculated values, as an
// intensity file Job_Code.int that the intensity-file reader takes back.
void Write_Calculated_Int_File(int phase, int pattern);

}  // namespace Setup_Run

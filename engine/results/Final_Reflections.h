// The final reflection pass of the end of a run and the files it feeds.
//
// After the last cycle every reflection of every phase of every powder pattern is partitioned
// once more: the points under its peak give the calculated and the observed integrated
// intensity (each point's observed counts shared in proportion to the calculated
// contributions), their standard deviation and the structure-factor moduli, summed per phase
// for the Bragg and RF factors and listed in the .out (unit 7) in the layout of the phase's
// profile function.  The same pass writes the micro-structural analysis file .mic (unit 29),
// the time-of-flight look-up resolution file "<job>_tof.irf" and the reflection record
// files: unit 10 by Hkl, the profile-matching file on unit 16, the Fourier file on unit 9 by
// Fou and the .sav records on unit 11 (units 9, 10 and 11 are opened and closed by the end-of-
// run dispatcher).
//
// The pass reads the end-of-run state: YC already holds the background (the dispatcher adds it
// before the pass), so the net calculated profile of a point is YC - background.
#pragma once

#include "engine/least_squares/Reliability_Factors.h"
#include "engine/services/Engine_Limits.h"
#include "engine/services/Engine_Units.h"

#include <array>
#include <string>
#include <vector>

namespace Final_Results {

using Engine_Units::Out_Unit;
inline constexpr int Fourier_Unit = 9;
inline constexpr int Hkl_Unit = 10;
inline constexpr int Sav_Unit = 11;
inline constexpr int Profile_Matching_Unit = 16;
inline constexpr int Micro_Unit = 29;
inline constexpr int Phase_Name_Length = 164;

// ---------------------------------------------------------------------------------------
// The partition of one reflection
// ---------------------------------------------------------------------------------------

// What the pass finds for reflection r of pattern p.  Fcalc and Fobs are the moduli of the
// intensities divided by the intensity factor and the scale; in a pattern without refinement
// (Job other than 0, 1, -1, 4) there is no observation: Iobs = Icalc, Fobs = Fcalc, and sigma,
// V and sF are 0.
struct Final_Reflection {
  int h = 0, k = 0, l = 0, w = 1, phase = 0, ivk = 0;
  float T = 0;         // position with the zero and displacement shifts
  float position = 0;  // REFS column 2, as listed
  float H = 0, d = 0;
  float Lh = 0, Rh = 0;  // half-windows
  float A = 0, B = 0, V = 0, n = 1;
  float G = 0;  // |scale x REFS3 x FF x CORR|
  float Icalc = 0, Iobs = 0, Sigma = 0, Fcalc = 0, Fobs = 0, sF = 0;
  float H1 = 0, H2 = 0, H3 = 0;  // scattering vector with the propagation vector
  // What the observed values are settled from (Settle_Final_Reflection): the sums of the
  // partition before their floors, the observed sum below the floor of calculated counts, the
  // ratio of the pass intensity to FF and the weighted sums of a profile-matching reflection.
  float A_Sum = 0, B_Sum = 0, B_Obs = 0, Share_Ratio = 1;
  bool Counts_Below_Floor = false, Matching = false;
  Reliability_Factors::Weighted_Share Weighted;
  // A profile-matching reflection centred in an excluded region: not listed, but kept in the
  // list of intensities a rerun reads, with the intensity its peak carries beside the region.
  bool Unobserved_Matching = false;
  // Some observed point lies under the peak (a pattern without observations counts as
  // measuring all): an intensity that none measures is no observation for the files that the
  // next stages read.
  bool Measured = false;
};

// A listed reflection of the first wavelength, as the grouped-intensity files take it: its
// number in the reflection arrays, the observed j LP F^2 (Iobs without the scale and the
// corrections) with its deviation, and the observed |F| with its deviation.
struct Listed_Observation {
  int r = 0;
  float Obs = 0, Sigma_Obs = 0, Fobs = 0, sF = 0;
};

// Per-phase sums of the pass (reset before the phase's first reflection).
struct Final_Phase_Sums {
  float Sum_Iobs = 0, Sum_dI = 0, Sum_Fobs = 0, Sum_dF = 0, Sum_Chi = 0;
  int N_Listed = 0;
  std::vector<Listed_Observation> Observations;
};

// The sums of the last phase passed by Write_Final_Reflections (read by the Bragg summary).
extern Final_Phase_Sums Last_Phase_Sums;

// The observed F^2 of each reflection of the pattern last passed, by reflection number (entry
// 0 unused): Iobs of the partition without the scale, Lp and corrections, so on the scale of
// FF; 0 for a reflection the pass did not list. The end-of-run dispatcher clears it before a
// pattern; the magnetic reflection file reads it.
extern std::vector<float> Observed_F2;

// Partitions reflection r of phase j in pattern p; false when the reflection is skipped (its
// shifted position lies above the pattern's range or in an excluded region).  Sets the shape
// value of the phase for the reflection (Pearson VII: stops the run for m below 0.6).  The
// points as Reliability_Factors::Gather_Listing_Points gathers them with the background in YC
// (the pass gathers them once for all its reflections; the first form gathers them itself).
bool Partition_Final_Reflection(int p, int j, int r, Final_Reflection& v);
bool Partition_Final_Reflection(int p, int j, int r, Final_Reflection& v, const Reliability_Factors::Listing_Points& pts);
// The observed values of reflection r (phase j, pattern p) partitioned into v: Iobs, the
// ratio n, Fobs and the deviations; a profile-matching reflection takes them from `weighted`,
// its own weighted sums or those of both lines of its doublet.
void Settle_Final_Reflection(int p, int j, int r, Final_Reflection& v,
                             const Reliability_Factors::Weighted_Share& weighted);

// The reflection list of phase j in pattern p (unit 7), with, per listed reflection, the
// look-up line (flagged patterns), the micro-structural line (Res not 0) and the reflection
// records (units 9, 10, 11, 16 as the pattern and phase ask).  When Res is not 0 it opens,
// writes and closes the phase's .mic file, and for |Jvi| = 5 writes the size and strain files.
// The unit-16 file must have been opened by Open_Profile_Matching_File for |Jbt| = 2.
// The magnetic satellites of the last phase passed that the Fourier file leaves out: their
// h + k is not integral.
extern int Fourier_Satellites_Left_Out;
// The factor of the intensity columns of the Hkl 1 list of the phase being passed (a power of
// ten, 1 unless the largest would fill its field), and how it is found from the listed rows.
extern float Hkl_Intensity_Factor;
float Hkl_Intensity_Scale(int p, int j, const std::vector<Final_Reflection>& rows);
void Write_Final_Reflections(int p, int j);

// ---------------------------------------------------------------------------------------
// Micro-structural analysis (.mic, .siz, .str, diagrams)
// ---------------------------------------------------------------------------------------

// The opening lines of the .mic file on unit 29: the full header for a 2theta pattern, the one
// time-of-flight line, nothing for energy.
void Write_Microstructure_Header(int phase, int pattern);

// Widths, integral breadths, apparent size and maximum strain of reflection r of pattern p:
// one line of unit 29 and the running sums.  no_size / no_strain: 1 when the reflection gives
// no apparent size / strain.
void Reflection_Size_Strain(int pattern, int reflection, float Icalc, float Iobs, float& sum_size, float& sum_strain,
                            float& sum_size2, float& sum_strain2, int& no_size, int& no_strain);

// Number of directions: theta 0..90 (fastest) by phi 0..360.
inline constexpr int N_Theta = 91, N_Phi = 361;
using Direction_Grid = std::vector<float>;  // N_Theta x N_Phi, theta fastest
inline float& Grid_At(Direction_Grid& g, int theta, int phi) { return g[std::size_t(theta + N_Theta * phi)]; }

// The base name of the size or strain files: job code, "_size_" or "_strain_", phase number.
std::string Microstructure_Base_Name(int phase, bool size);
void Write_Size_File(int phase, int pattern, float size_cap);
void Write_Strain_File(int phase, int pattern);
// base + ".bin" (the 61^3 solid), base + ".vts" and base + ".ggrid"; kind "size" or "strain".
void Write_Microstructure_Diagram(int phase, const Direction_Grid& grid, const std::string& base,
                                  const std::string& kind);

// ---------------------------------------------------------------------------------------
// Time-of-flight look-up resolution file
// ---------------------------------------------------------------------------------------

// The file is named after the job, "<job>_tof.irf" in the working directory, so that two jobs
// of one folder do not write over each other's; a path given here (tests) takes its place.
extern std::string Tof_Lookup_Path;
std::string Tof_Lookup_File_Name();
// Per pattern (1..80): Res 0 and time of flight.
extern std::array<bool, Engine_Limits::Max_Patterns + 1> Tof_Lookup_Flag;
extern int Tof_Lookup_Unit;  // 0 when the file is not open

// Sets the flags of the job's patterns and, when any is set, opens the file with its two lines.
void Open_Tof_Lookup_File();
// The bank block of a flagged pattern (nothing for another).
void Write_Tof_Lookup_Bank(int p);
// The table line of a listed reflection of a flagged pattern.
void Write_Tof_Lookup_Line(int p, int j, int r);
// The NPOINTS and END lines of a flagged pattern.
void Close_Tof_Lookup_Bank(int p);
void Close_Tof_Lookup_File();

// ---------------------------------------------------------------------------------------
// Reflection record files
// ---------------------------------------------------------------------------------------

// Opens the profile-matching reflection file of phase j (unit 16) with its head; a failed
// open stops the run.
void Open_Profile_Matching_File(int p, int j);
// Head of phase j in the unit-10 file (Hkl not 0).
void Write_Hkl_Phase_Head(int p, int j);
// The records of one listed reflection (first wavelength only) in units 9, 10, 11 and 16.
void Write_Reflection_Records(int p, int j, int r, const Final_Reflection& v);
// The record of a profile-matching reflection in the list of intensities a rerun reads.
void Write_Profile_Matching_Record(int p, int j, int r, const Final_Reflection& v);
// The closing line of phase j in the unit-10 file (Hkl 1).
void Write_Hkl_Phase_Tail(int p, int j);
// The maximum-entropy data unit of Fou 6 (the unit Write_MEM_Data_Set returned; 0: none).
extern int Mem_Data_Unit;

}  // namespace Final_Results

// Observed intensities handed to outside programs at the end of a run:
//   - the data set Job_Code_dys.mem and the preferences Job_Code_dys.prf of a maximum-entropy
//     program (one data set per job: a later phase replaces the file of an earlier one, and
//     the preferences name that one file);
//   - overlapped reflections merged into groups, written as an integrated-intensity file
//     Job_Code<phase>[suffix]_cltr.int that a later run reads as data (Jvi 11, -11), or as the
//     reflection list .pow and the template .cdr of a direct-methods program (Jvi 12, -12).
#pragma once

#include "symmetry/QZTV_Symmetry.h"

#include <span>
#include <string>
#include <vector>

namespace Intensity_Exchange {

// ---------------------------------------------------------------------------------------
// Maximum-entropy files
// ---------------------------------------------------------------------------------------

// Opens Job_Code_dys.mem on a free unit, writes its 17 header lines and returns the unit open
// for the caller's reflection lines (h, k, l, Fo(R), Fo(I), sigma(F) by "(3I4,3F14.6)"),
// which the caller closes; below 1 when the file could not be opened (reported).
void Write_MEM_Data_Set(int phase, int pattern, int& unit);
// Job_Code_dys.prf, 75 lines.
void Write_MEM_Preferences(int pattern);

// ORG of the data set: 2 for the groups whose standard setting has two origins, else 1.
int MEM_Origin_Choice(int space_group_number);
// NX, NY, NZ: 4 x nint(10 x length), at most 256.
int MEM_Grid_Points(float length);
// NREF1: the phase's observations read from its file for Irf 4, else its reflections of the
// first wavelength in the pattern's list.
int MEM_Reflection_Count(int phase, int pattern);

// ---------------------------------------------------------------------------------------
// Grouped overlapped intensities
// ---------------------------------------------------------------------------------------

// The text of the listing's observed values and the record format last written.
extern std::string Obs_Text, Record_Format_Text;

// Groups of consecutive reflections: Size(i) the members of the group that i closes, Mark(i)
// the closing flag (1) or, for Jvi 12, the running group number.
struct Grouping {
  std::vector<int> Size, Mark;
};

// Merges reflection i with i + 1 when twth(i+1) - twth(i) < cw (fwhm(i) + fwhm(i+1))/2, or
// < (fwhm(i) + fwhm(i+1))/2 with value(i+1) below ci times the running total of the group.
// A group's sum and the root of its summed squared sigmas go to its last reflection, the
// others get the value -1 and keep their sigma.
Grouping Group_Overlapped_Reflections(int jvi, float cw, float ci, std::span<const float> twth,
                                      std::span<const float> fwhm, std::span<float> value, std::span<float> sigma);
// The .pow form: every member takes its group's value and size (and, for Jvi 12, its number);
// for Jvi -12 the closing mark moves to the group's first member.
void Spread_Groups(int jvi, std::span<float> value, Grouping& g);
// The time-of-flight order of the records (indices from 1): from n down, each group's last
// reflection after its other members.
std::vector<int> Time_Of_Flight_Order(std::span<const float> value);
// LATTICE code of the .cdr template: P 1, A 2, B 3, C 4, F 5, I 6, R 7, else 0; negative for
// a centre of symmetry at the origin.
int Lattice_Code(const QZTV_Symmetry::SpaceGroup_Type& group);

// The grouped files of the phase's n listed reflections (reflection numbers in PHASEN(i),
// observed values in FOBS(i), SIGM(i) of the pattern, which receive the grouped values).
void Write_Grouped_Intensities(int n, int phase, int pattern);

}  // namespace Intensity_Exchange

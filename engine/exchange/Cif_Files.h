// The CIF outputs of a refinement: the full CIF laid out as a structure-report template (a
// global block and one block per phase), the short parent-structure CIF of symmetry-mode jobs,
// the powder-profile CIF of a pattern (points and reflections), the magnetic CIF of a phase
// described by a magnetic space group, and the P1 expansion of a commensurate magnetic
// structure over its magnetic supercell.
//
// Every file is CIF 1.1 that a standard parser reads: block names are unique within a file and
// never empty (a phase whose title gives no name, or the name of an earlier block, takes its
// phase number), loops without rows are left out, and a value that would be blank is "?".
// A file that cannot be opened is named on the screen and in the .out listing and skipped.
#pragma once

#include "engine/services/Engine_Limits.h"

#include <array>
#include <optional>
#include <string>

namespace Cif_Files {

// The agreement figures and cell volumes that the CIF files report.  They are computed by the
// least-squares cycle and the results listing, which sit above the exchange files, so the
// end-of-run outputs copy them here before they call the writers:
//   per pattern n: Rp, Rwp, Rexp, Rp_Conv, Rwp_Conv, Rexp_Conv, Chi2, Chi2_B of
//   Reliability_Factors::Pattern_Statistics[n];
//   per phase p and pattern n: words 1 and 2 of Cycle_Results::Phase_Volume_Stats(p, n), and
//   for integrated intensities what the final Integrated_R_Factors call found.
struct Pattern_Figures {
  float Rp = 0, Rwp = 0, Rexp = 0;                 // over the non-excluded points
  float Conv_Rp = 0, Conv_Rwp = 0, Conv_Rexp = 0;  // corrected for the background
  float Chi2 = 0, Bragg_Chi2 = 0;                  // all points; points with Bragg contributions
};
// The agreement of a phase's integrated intensities in a pattern, as the final listing gives it:
// the factors in percent over the observations that count (F2obs at least Threshold x sigma),
// chi2 per degree of freedom over all observations.
struct Intensity_Figures {
  bool Set = false;
  float RF2 = 0, RF2w = 0, RF = 0, Chi2 = 0, Threshold = 0;
  int N_Counted = 0, N_Observed = 0;  // observations that count; reflections read
};
struct Refinement_Figures {
  std::array<Pattern_Figures, Engine_Limits::Max_Patterns + 1> Pattern{};  // 1..80
  // Intensity[p][n]: phase p (1..16) in pattern n.
  std::array<std::array<Intensity_Figures, Engine_Limits::Max_Patterns + 1>, Engine_Limits::NPHT + 1> Intensity{};
  // Volume[p][n] = {volume, its variance}, phases 1..16.
  std::array<std::array<std::array<float, 2>, Engine_Limits::Max_Patterns + 1>, Engine_Limits::NPHT + 1> Volume{};
};
extern Refinement_Figures Figures;

// The submission-template CIF of pattern J with the first `nph` phases (none when nph is 0).
void Write_Full_Cif(const std::string& file_name, int nph, int J);

// The parent structures of the first `nph` phases, cell values of pattern n.
void Write_Simple_Cif(const std::string& file_name, int nph, int n);

// The powder block of pattern n.  A file this job wrote before gets the block appended (two
// patterns of one data file); any other is replaced.  The file is closed on return.
void Write_Profile_Cif(const std::string& file_name, int n);

// The magnetic CIF of a phase held as a magnetic space group (cell of `pattern`, always 1).
void Write_Mcif(const std::string& file_name, int phase, int pattern = 1);

// The magnetic structure of `phase` expanded in P1 over its magnetic supercell, into
// Job_Code + phase + ".mcif".  `multcell` gives the MULTCELL integers of the phase's cell
// line, when it has them.
void Write_Mcif_P1(int phase, int first_atom, std::optional<std::array<int, 3>> multcell = std::nullopt);

// The smallest R (1..8) that makes R x every component of the listed vectors integral, per axis
// (1 when none does): the supercell of a commensurate structure.
std::array<int, 3> Magnetic_Supercell(int phase);

}  // namespace Cif_Files

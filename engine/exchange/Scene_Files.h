// End-of-run structure outputs that the end-of-run dispatcher calls: the VESTA scene of a
// phase, the final structure of a phase refined through symmetry-mode amplitudes (with its
// viewer files and scenes of single modes or representations), and the in-process distance,
// angle and bond-valence analysis of a phase.
//
// A file that cannot be opened is named on the screen and in the .out listing, and that file is
// skipped; the rest of the routine goes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Scene_Files {

// The VESTA scene (text format 3.1.9) that imports the job's CIF and density grid:
// Job_Code + ".vesta".  The box, bond and polyhedron rules come from the viewer keywords of the
// first phase's cell and atom comments.
void Write_Vesta_File();
// The scene of a phase described by a magnetic space group (mode letter "p"): Job_Code + p +
// ".vesta", importing that phase's magnetic CIF.
void Write_Vesta_File(std::string_view mode_letter, int phase);

// The final structure of phase `phase` (|Jbt| = 6) from its mode amplitudes, `atom_count` its
// Nat: listing and summary blocks, Job_Code + "_" + p + ".kxq", and the phase's atom slots 1-3
// and 5 replaced by the final positions and occupancies.  Before that, the viewer files of
// single modes or of irreducible representations, as the first amplitude's selection code asks.
void Write_Mode_Structures(int phase, int atom_count);

// The scene of one irreducible representation: `name` + (phase when given, phase >= 2) +
// ".vesta", importing Job_Code + "_parent.cif", with `count` arrows.
void Write_Vesta_Mode_File(const std::string& name, const std::vector<std::string>& vector_lines,
                           const std::vector<std::string>& vector_type_lines, int count, float arrow_scale,
                           int phase = 0);

// Distances, angles, restraint proposals and bond-valence sums of phase `phase` (Jdi 3 or 4):
// the phase as KXQ (for |Jbt| = 6 the file of Write_Mode_Structures), read back with the
// library's reader, reported in Job_Code + "_" + p + ".dis".
void Run_Distance_Bvs_Analysis(int phase);

}  // namespace Scene_Files

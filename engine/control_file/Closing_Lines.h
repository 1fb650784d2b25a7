// The lines that close the control file after its last phase: the box limits of selected
// parameters with the steps of the global searches, the settings of the Monte-Carlo search,
// of the simulated annealing or of a single-crystal calculation (as Cry selects), the linear
// restraints, and the profile-intensity (.spr) file that an annealing against a profile
// reads.  Each reader follows the error contract of Control_File.h; each writer writes the
// lines its reader reads.
#pragma once

#include <string>

namespace Control_File {

// The limit lines (Nre of them) and the search or single-crystal lines of Cry 2, 3 and 4;
// an annealing with Ipr(1) -1 or -2 also reads the .spr file of pattern 1.
void Read_Limits_And_Searches();
void Write_Limits_And_Searches(int unit);

// NLI restraints, two lines each.
void Read_Linear_Restraints();
void Write_Linear_Restraints(int unit);

// Loads the .spr file of pattern p (Spr_File_Names(p); ".spr" added to a name without a
// point) into the job's profile points.
void Read_Spr_File(int p);
// The name Read_Spr_File opens for pattern p.
std::string Spr_File_Path(int p);

}  // namespace Control_File

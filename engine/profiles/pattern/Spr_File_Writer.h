// The reflection-contribution file (.spr) of a powder pattern, read back by the control-file
// reader (Control_File::Read_Spr_File) of a later job that searches a structure by simulated
// annealing against these profile intensities: the points that the reflections of the
// profile-matching phases (job code 2) reach, each with its intensities and the share of every
// reflection of the last such phase.  The file is the contract with that reader.
//
// It lives with the profile routines because each share is the peak of one reflection at one
// point as the profile pass evaluates it (Profile_Value_Cw, Profile_Value_Tof).
#pragma once

namespace Outside_Inputs {

// Writes Spr_File_Names(n) (".spr" added to a name without a ".") for pattern n of npts
// points.  A file that cannot be opened is reported on the screen and in the .out listing,
// and nothing is written.
void Write_Spr_File(int n, int npts);

}  // namespace Outside_Inputs

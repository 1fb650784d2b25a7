// The background of a point of a powder pattern as the profile passes and the plot files read
// it: the stored value, or for a background read from a file the interpolated value through
// the file's scale, offset and abscissa transform.  Kept below the pattern-level profiles so
// that the plot writers, which only read the background, can reach it.
#pragma once

namespace Peak_Profiles {

// The background of point i of pattern n (a background read from a file passes through its
// scale, offset and abscissa transform).
float Background_At_Point(int i, int n);
// Whether the background of pattern n is one read from a file and scaled (Nba 1), the one
// Background_At_Point gives other than as BK holds it.
bool Scaled_File_Background(int n);

// A background read from a file: the fractional index into it of the transformed abscissa
// x' = (1 + c) x + d of point i, and dr/dx' (global slots 16 and 17 hold c and d).
struct File_Index {
  float r = 1.0f, dr = 0.0f;
};
File_Index File_Background_Index(int i, int n);
// The stored point below fractional index r, held inside 1..NPTS - 1.
int File_Base_Point(int n, float r);

}  // namespace Peak_Profiles

// The plot files of a powder pattern written at the end of a run, after the background has
// been added into YC: the .prf file in its column and IGOR layouts (the block layout is in
// Prf_Blocks.h), the .pl1/.pl2 pairs, the calculated-pattern file and the point blocks of
// the listing.
#pragma once

#include "engine/dimensions/Pattern_Points.h"

#include <string>

namespace Plot_Files {

// The scale of the column layout: intensities times fac = 0.1^k, the smallest k >= 0 that
// brings the plot maximum below 10^6; the scaled maximum M, the decimals of the intensity
// fields and the tick unit int(M / 16).
struct Column_Scale {
  float fac = 1.0f, M = 0.0f;
  int decimals = 4, tick_unit = 0;
  int powers = 0;  // fac = 0.1^powers
};
// What the title line of the column layout says of a factor below 1 ("   INTENSITIES x 0.01"),
// so that a reader can give the counts back; empty for factor 1.
std::string Column_Scale_Note(const Column_Scale& scale);
Column_Scale Column_Scale_Of(float plot_maximum);

// Whether abscissa x of pattern p lies in one of its excluded regions (both ends included).
using Pattern_Points::In_Excluded_Region;

// The position of reflection j of pattern p in the observed pattern: the stored position with
// the pattern's zero and shifts of its abscissa kind (and the zero and shifts of the
// reflection's phase on a scattering-angle pattern).
float Reflection_Position(int j, int p);

// The .prf column layout (Prf 3 and -3) of pattern p on unit 17, with n reflections.  A -3
// pattern with more reflections than points is written as 3 and keeps Prf 3 from then on.
// Any other Prf writes nothing.  The Backg column is the background itself, of every background
// kind (polynomial, points, a file), so that Ycal - Backg is the Bragg part of each point; only
// the difference column is shifted, down by a quarter of plot_maximum.
void Write_Prf_Columns(int p, int n, int kvector_total, float plot_maximum);

// The .prf IGOR text script (Prf 2) of pattern p on unit 17, with n reflections of nph
// phases and npts points; closes unit 17.
void Write_Prf_Igor(int p, int n, int nph, int npts);

// The .pl1 (points) and .pl2 (ticks) files of pattern p for Prf 4, 5 and 6, each opened on a
// free unit and closed when written.  A file that cannot be created sets the job's I/O error
// state and the writer returns.
std::string Pl_File_Name(int p, const char* extension);
void Write_Pl_Files_Prf4(int p, int n, float background_minimum, float plot_maximum);
void Write_Pl_Files_Prf5(int p, int n, float background_minimum, float plot_maximum);
void Write_Pl_Files_Prf6(int p, int n, float background_minimum, float plot_maximum);

// The calculated profile of pattern p over its plot range, as a data file named after the
// pattern's data file with ".calc" (on a free unit, closed when written).
void Write_Calc_Pattern(int p, float plot_maximum);

// The profile of pattern p in the listing (unit 7): four points to a line, 240 to a page.
void Write_Pattern_Blocks(int p);

}  // namespace Plot_Files

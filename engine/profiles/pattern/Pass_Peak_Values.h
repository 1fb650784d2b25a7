// The peak values of the last pattern pass, kept for the Bragg R-factors of the listing: the
// Rietveld partition shares each point's observed count among the reflections in proportion
// to the peaks that made its calculated count, so it takes those very values instead of
// evaluating every profile a second time (and with them the partition of every point adds up
// to its calculated count exactly).
//
// The values of a pass are laid out by the point's range of contributing reflections (KR) as
// the pass begins: every point has its own stretch, so the points may be worked in any order.
#pragma once

namespace Peak_Profiles {

// A pass over pattern n begins: KR(1..npts, n) as it stands gives each point its stretch.
void Begin_Pass_Peak_Values(int n, int npts);

// The point routine reaches point i of pattern n: every reflection of the point's range counts
// as left out until its value is kept.  Nothing is kept outside a begun pass or for a point
// whose range changed since the pass began.
void Begin_Pass_Point(int i, int n);

// The peak of reflection k at point i of pattern n as the point routine added it to YC(i, n)
// (profile value times asymmetry, without scale, intensity, structure factor or corrections).
void Keep_Pass_Peak_Value(int i, int n, int k, float value);

// What the last pass left for reflection k at point i of pattern n: Unknown when the pass did
// not reach the pair (then the value must be worked out), Left_Out when the point routine
// skipped the reflection there, Kept with `value` otherwise.
enum class Pass_Peak { Unknown, Left_Out, Kept };
Pass_Peak Pass_Peak_Value(int i, int n, int k, float& value);

}  // namespace Peak_Profiles

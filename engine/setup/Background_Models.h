// The background models of a powder pattern, evaluated from the pattern's current global
// slots (B0 at slot 14): the starting background of the run set-up and the background that
// the refinement cycles recompute from refined coefficients use the same evaluators.  All in
// single precision, term by term.
#pragma once

#include <vector>

namespace Background_Models {

// Polynomial about Bkpos, sum of B0..B8 t^k with t = x / Bkpos - 1, plus B9 / x + B10 / x^2 +
// B11 / x^3 (a term whose coefficient is 0 adds nothing, also at x = 0).
float Polynomial(int p, float x);
// The scattering variable of the Debye-like terms at 2theta x (degrees): 4 pi sin(x/2) / lambda1.
float Debye_Q_Constant_Wavelength(int p, float x);
// Adds the six Debye-like terms A_m sin(R_m q) / (R_m q) to `sum` one by one (A_m = B12..B17,
// R_m = B18..B23); an argument below 1e-4 in magnitude takes the limit A_m.
void Add_Debye_Terms(int p, float q, float& sum);
// Cosine series B0 + sum B_j cos(j f x), degrees, f = 180 / Thmax for time of flight, else 1.
float Cosine_Series(int p, float x);
// Chebyshev series B0 + sum B_k cos(k arccos t), t the abscissa mapped onto [-1, 1] over
// [Thmin, Thmax] and held there.
float Chebyshev_Series(int p, float x);

// The index of the first point of pattern p at or beyond x: by the step of a constant-step
// pattern, else by bisection in the abscissae; at least 1.
int First_Point_At(int p, float x);
// The background points of an interpolated background (positions and heights), with a point
// at Thmax of the last height appended when `append` says so; the pattern records whether it
// was appended and the point (its height kept there, never in a global slot).
struct Point_Table {
  std::vector<float> P, V;
};
Point_Table Background_Points(int p, bool append);

// The background of every point of pattern p interpolated linearly between its points
// (positions Background_Positions, heights in the global slots from 14): points up to the
// first background point take its height; when the last background point lies at or below
// Thmax a point at Thmax with the last height is appended (recorded in the pattern); a point
// beyond every background point keeps its value, and the last point of the pattern takes the
// value of the one before it (in the set-up and in every cycle alike, so that the value follows
// the refined heights as their derivatives do).  Points closer than 1e-4 give a flat segment.
void Interpolate_Background_Points(int p);
// Adds the additional background profiles of pattern p, each times its coefficient (global
// slots 291 on), to BK.
void Add_Background_Profiles(int p);

}  // namespace Background_Models

// Reflections of a powder pattern: one row of the pattern's reflection arrays per reflection
// and wavelength, packed code IREFS, ordering by position, the Lorentz factor, the intensity
// corrections (overall temperature factor, preferred orientation, microabsorption, time-of-
// flight absorption and extinction), the generator working from the phase's symmetry and the
// reader of reflection list files.
//
// Rows of a pattern are filled phase after phase: phase p's rows follow the NREF rows of
// phases 1 to p-1.  After the all-phases ordering (Sort_Reflections with 1000) the rows of
// different phases interleave and the phase of a row is known only from its IREFS code.
//
// Abscissa kinds (Uni): 0 2theta in degrees, 1 time of flight, 2 energy, 3 Q = 2 pi/d,
// 4 1/d.  Positions REFS(n, 2) are kept without the pattern's zero and displacement terms.
// Single precision throughout, as the listings depend on it.
#pragma once

#include "engine/dimensions/Irefs_Code.h"
#include "engine/reflections/Row_Lorentz_Note.h"

#include <array>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace Reflection_Input {

using Vec3 = std::array<float, 3>;
// The metric of 1/d^2 = A h^2 + B k^2 + C l^2 + D k l + E h l + F h k: A, B, C on the
// diagonal, F at [0][1], E at [0][2], D at [1][2]; the lower elements are not read.
using Metric = std::array<std::array<float, 3>, 3>;

// ---------------------------------------------------------------------------------------
// IREFS
// ---------------------------------------------------------------------------------------

// Pack_Irefs, Decode_Irefs and the index range: engine/dimensions/Irefs_Code.h.
bool Index_Packs(int h);  // -128 <= h <= 127

// ---------------------------------------------------------------------------------------
// Ordering
// ---------------------------------------------------------------------------------------

// Orders the rows of one phase (1..Nph) or, with 1000, of every phase of the pattern by
// REFS(., 2), stably, carrying every per-reflection array of the row with it (PHASEN too,
// so that phases read from a file stay with their reflections).
inline constexpr int All_Phases = 1000;
void Sort_Reflections(int pattern, int nmax, int phase);

// The order of Sort_Reflections: a position before another when it is smaller; a position that
// is not a number after every number.
bool Position_Before(float a, float b);
// A row's position and its index in the list being ordered.
struct Keyed_Row {
  float key;
  int row;
};
// Orders `rows` stably by Position_Before, where bounds (0 = b0 < b1 < ... = size) cut it into runs
// given in order: each run sorted (a run in order already costs one look), then the runs merged.
void Sort_Keyed_Runs(std::vector<Keyed_Row>& rows, std::vector<std::size_t> bounds);

// First row of a phase: 1 + the NREF of the phases before it.
int First_Row(int pattern, int phase);

// Every per-reflection value of one row of a pattern (the note of its Lorentz factor too): a
// list made again takes back, for each reflection it had, the state the cycles left it in.
struct Row_Values {
  bool spec_ref = false;
  int irefs = 0, mlt = 0, icod = 0, ihkl = 0;
  std::string extra;
  float ff = 0.0f, phasen = 0.0f, halfl = 0.0f, halfg = 0.0f, gam = 0.0f, ggi = 0.0f, cci = 0.0f, alfi = 0.0f;
  float beti = 0.0f, sl = 0.0f, dl = 0.0f, asfa = 0.0f, bsfa = 0.0f, fobs = 0.0f, sigm = 0.0f, corr = 0.0f;
  std::array<float, 6> refs{};
  std::array<std::complex<float>, 3> mhv{};
  Row_Lorentz_Note lorentz;
};
Row_Values Take_Row(int pattern, int n);
void Put_Row(int pattern, int n, const Row_Values& row);

// ---------------------------------------------------------------------------------------
// Lorentz factor and intensity corrections
// ---------------------------------------------------------------------------------------

// r: d for time of flight and energy; sin_theta, cos_theta of the reflection at wavelength w
// (2theta only); x the stored position (2theta in degrees; the time of flight).
void Lorentz_Factor(int phase, int pattern, float r, float sin_theta, float cos_theta, float x, float& L, int w);

// Whether the correction of phase ph in pattern p only computes, for every reflection: false
// when it may stop the run (a texture model the pattern's kind does not allow, axes or steps
// out of range) or replace a March-Dollase parameter of 0 by 1 with a message.
bool Correction_Acts_Alone(int p, int ph);
// The correction of row n (into CORR(n, p)), I multiplied by it; with deriv not 0 and
// refined parameters the derivatives of the reflection are scaled and the correction's own
// terms added to DERIV.  q2 = 1/d^2, s2 = (sin(theta)/lambda)^2, v the scattering vector.
void Preferred_Orientation_Corr(int p, int w, int n, int ph, float q2, float s2, const Vec3& v, const Metric& G,
                                float sin_theta, float& I, int deriv);
void Preferred_Orientation_TOF(int p, int n, int ph, float q2, float s2, const Vec3& v, const Metric& G, float& I,
                               int deriv);
void Preferred_Orientation_Factor(int p, int n, int ph, float q2, float s2, const Vec3& v, const Metric& G, float& I,
                                  int deriv);
void Preferred_Orientation_Energy(int p, int n, int ph, float q2, float s2, const Vec3& v, const Metric& G, float& I,
                                  int deriv);

// ---------------------------------------------------------------------------------------
// Reflection input of a phase in a pattern
// ---------------------------------------------------------------------------------------

// How far beyond Thmax (degrees of 2theta) the reflections of a constant-wavelength phase are
// taken, generated or read from a list: the reflections just beyond the end reach the last
// points with their tails, and without them the intensities of the last peaks and the
// background take those tails up.  A profile-matching phase takes the margin of a phase with
// atoms, and a list it wrote is read back over the same range, so that its rerun calculates
// the pattern the run ended with.
float Generation_Margin(int pattern, int phase);
// From the phase's symmetry (Irf 0 or -1).
void Generate_Reflections(int pattern, int max_reflections, int phase);
// The same with the margin `high` beyond the last point of a 2theta pattern in place of the
// one of the phase's widths; unlisted, it writes nothing to the listing.  The window of
// positions it generated over is left in Generated_Window of the phase.
// The last 2theta a list generated with `margin` beyond the pattern's end reaches: at most 179
// deg, and no further than the phase's shortest spacing.
float Generated_Two_Theta_End(int pattern, int phase, float margin);
struct Generation_Ends {
  float high = 0.0f;
  bool listed = true;
};
void Generate_Reflections(int pattern, int max_reflections, int phase, const Generation_Ends& ends);
// From the phase's reflection list file (Irf 1, 2, 3; -2 and -3 read no reflection line).
void Read_Reflection_File(int pattern, int nmax, int phase);

}  // namespace Reflection_Input

// What the generator and the reflection-file reader share to make a row: the peak position
// of a reflection for one wavelength, the starting peak parameters of the row, the marks of
// special reflections, the capacity stop and the observed point nearest a peak.
#pragma once

#include <string>

#include "engine/profiles/Microstructure.h"
#include "engine/reflections/Reflection_Input.h"
#include "symmetry/QZTV_Symmetry.h"

namespace Reflection_Input {

// Geometry of one reflection at one wavelength.
struct Reflection_Geometry {
  Vec3 v{};                  // scattering vector: indices plus propagation vector
  float s = 0.0f;            // sin(theta)/lambda
  float d = 0.0f, q = 0.0f;  // d and 1/d
  float x0 = 0.0f;           // stored position (no zero, no displacement)
  float x = 0.0f;            // test position: zero + displacement + x0
  float lambda = 0.0f;       // wavelength (2theta patterns)
  float sin2 = 0.0f, sin_t = 0.0f, cos_t = 0.0f, tan_t = 0.0f, tan2 = 0.0f;  // 2theta patterns
  float ne = 0.0f;  // epithermal fraction (time-of-flight profile code 10)
};

// The full symmetric form of the 1/d^2 metric, as the microstructure terms take it.
Peak_Profiles::Metric3 Full_Metric(const Metric& G);

// Number of wavelengths of the pattern: 2 when |Lambda2| >= 0.001 and it differs from
// Lambda1 by 1e-6 or more.
int Wavelength_Count(int pattern);

// The position of the reflection (vector v, s = sin(theta)/lambda) in row `row` for
// wavelength w, with the phase's hkl-dependent shift.  False for a 2theta wavelength with
// sin^2(theta) outside [1e-10, 1).
bool Place_Reflection(int pattern, int phase, int w, int row, const Vec3& v, float s, Reflection_Geometry& g);

// Starting peak parameters of row n: Lorentz factor, resolution, strain and size terms,
// widths, REFS(n, 1), (n, 3) to (n, 6) and the widths arrays.  Reflection files differ from
// generation: no anisotropic-strain mixing for the Thompson-Cox-Hastings widths of 2theta and
// energy, the layer broadening for every profile code, no multiplicity factor m_k.
struct Peak_Options {
  bool from_file = false;
  float mk = 1.0f;  // multiplicity factor of the generator
};
// Returns the Lorentz factor L.
float Set_Peak_Parameters(int pattern, int phase, int n, int w, const Reflection_Geometry& g, const Peak_Options& o);

// The correction member of the pattern's kind for row n without derivatives (CORR(n));
// kinds 3 and 4 have none and get 1.
void Correct_Row(int pattern, int phase, int n, int w, const Reflection_Geometry& g);

// The observed point nearest x, within 1..NPTS.
int Nearest_Point(int pattern, float x);
// |Y - BK| at the point nearest the peak times its width, over max(1, density), at least
// 0.001: a first intensity for a profile-matching phase.
float Observed_Peak_Estimate(int pattern, float x, float width, float density);

// The density factor of the first intensities at the peak (D sin^2 cos for 2theta, D / d^4
// for time of flight, D / d^2 for energy; none for Q and 1/d).
float Peak_Density(int uni, float D, const Reflection_Geometry& g);

// The low d limit of a time-of-flight range from d at its first time: lowered by 0.05 below
// d 0.5, by 0.08 below 0.6, by 0.1 below 0.7, by 0.15 above; at least 0.1.
float Tof_Low_D(float d);

// Marks row n as special reflection when (h, k, l, vector) is one of the phase's special
// reflections in the pattern (the last match wins).
void Mark_Special_Reflection(int pattern, int phase, int n, int h, int k, int l, int kvec);

// " Too many reflections ": the .out line, the screen lines and the stop.
[[noreturn]] void Stop_Too_Many_Reflections(int pattern, bool name_pattern);

// The listing lines of a generator: the Laue class used, and the limits of generation.
void Laue_Line(const std::string& laue, int pattern);
void Generation_Limit_Lines(float smin, float smax, float dmax, float dmin);

// The symmetry a phase's reflections are generated with, by its route, and its listing lines
// for pattern n: a symbol given apart (Isy not 0; an acentric symbol of a magnetic phase made
// centric, for the rest of the job), only the lattice's conditions for a crystal-plus-magnetic
// phase with time reversal (its magnetic reflections appear where glides and screws extinguish
// the nuclear ones), the magnetic group of a Shubnikov phase (true: group is left alone, the
// reflections come from the magnetic group), else the phase's own group.  The powder generator
// and the simulated integrated-intensity list both take it, so that the two list the same
// reflections of a phase.
bool Generation_Symmetry(int phase, int pattern, QZTV_Symmetry::SpaceGroup_Type& group, bool listed = true);

// A reflection or intensity file open on unit 15, read line by line with the line number
// for messages: Stop names the file and the line; Close_And_Stop closes the unit first too.
struct Unit_15_File {
  std::string name;
  int line_number = 0;
  bool Next(std::string& line);  // false at the end of the file or on a failed read
  [[noreturn]] void Stop(const std::string& what) const;
  // The data files' form: " File NAME, line N:" on the screen, then the message.
  [[noreturn]] void Stop_At_Line(const std::string& what) const;
};
// A stop of the reader of unit 15; one that a line over the bound caused names that line.
[[noreturn]] void Close_And_Stop(const std::string& text);
// The reflection and intensity files take lines as long as a data file's at most: a file
// that is an endless stream (a link to a device) is refused at its line, not read whole.
void Bound_Unit_15_Lines();

// Clears the per-reflection values of row n before it is filled.
void Clear_Row(int pattern, int n);

// (TXV(NPTS) - TXV(1)) / (NPTS - 1): the mean step of the observed points (0 with fewer
// than two points).
float Mean_Step(int pattern);

}  // namespace Reflection_Input

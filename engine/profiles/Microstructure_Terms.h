// Terms shared by the strain, size and shift models: the quartic forms and the symmetry-
// adapted spherical harmonics of every Laue class, the axis cosine, the condition lines and
// the reading of the phase's parameter slots.
#pragma once

#include "engine/profiles/Microstructure.h"

#include <array>
#include <cmath>

namespace Peak_Profiles::Microstructure_Terms {

// Laue classes are numbered as the strain models number them: 1..14 in the order -1, 2/m,
// mmm, 4/m, 4/mmm, -3 R, -3m R, -3, -3m1, -31m, 6/m, 6/mmm, m3, m3m, with 2 for 2/m of unique
// axis b and -2 for unique axis c.  Both functions return the number of terms (0 for an
// unknown class).

// The quartic terms in h, k, l in the parameter order of the class (at most 15).
int Quartic_Terms(int laue, float h, float k, float l, std::array<float, 15>& T);

// The harmonic terms of the unit vector (x, y, z) in the parameter order of the class (at
// most 9); for 2/m with unique axis b they are evaluated at (z, x, y).
int Harmonic_Terms(int laue, float x, float y, float z, std::array<float, 9>& T);

// The unit vector along the reciprocal-lattice vector of h, k, l in the Cartesian frame of
// the phase's cell record.
std::array<float, 3> Unit_Reciprocal_Vector(int phase, float h, float k, float l, float SQ);

// |h.G*.S| / sqrt(SQ n): the cosine between the reflection and an axis S stored with its
// squared length n = S.G*.S in axis[3].
float Axis_Cosine(const Metric3& metric, float h, float k, float l, float SQ, const std::array<float, 4>& axis);

// Nearest integer, halves away from zero.
inline int Nearest(float v) { return int(std::lround(v)); }

// The remainder test of a condition line t = e4 N + e5 (N any integer); with e4 = 0 the
// condition reads t = e5.
inline bool Matches_Remainder(int t, int e4, int e5) { return e4 == 0 ? t == e5 : (t - e5) % e4 == 0; }

// Value of slot `slot` (from 1) of the phase in the pattern.
float Phase_Slot(int phase, int pattern, int slot);

// The pattern's wavelength of wavelength number 1 or 2, and its linear d-spacing coefficient.
float Pattern_Wavelength(int pattern, int wavelength);
float Pattern_Dtt1(int pattern);

}  // namespace Peak_Profiles::Microstructure_Terms

/*
 * Evaluates the angular terms of a reflection that the microstructure models combine with refined
 * coefficients, and reads the phase and pattern values those models need. A Laue class number
 * selects a list of terms; the functions fill the front of the caller's array and return how many
 * they wrote, leaving the rest untouched. Quartic terms take the raw indices h, k, l, while
 * harmonic terms expect the components of a unit vector, such as Unit_Reciprocal_Vector returns.
 * Nothing is stored between calls.
 */
#include "engine/profiles/Microstructure_Terms.h"

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/state/Engine_State.h"

namespace Peak_Profiles::Microstructure_Terms {

namespace {

float p4(float v) { return v * v * v * v; }

// Monomials h^p k^q l^r named by their exponents pqr.
struct Monomial {
  int p, q, r;
};
// The picks in Quartic_Terms refer to positions in this table, so reordering it changes which
// monomials every monoclinic and orthorhombic list selects.
constexpr std::array<Monomial, 15> Triclinic_Quartic{{{4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {2, 2, 0}, {2, 0, 2},
                                                      {0, 2, 2}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}, {3, 1, 0},
                                                      {3, 0, 1}, {1, 3, 0}, {1, 0, 3}, {0, 1, 3}, {0, 3, 1}}};

// Starting from 1 makes a zero exponent give 1 even for a zero index, so h^4 survives when k = l =
// 0.
float Power(float v, int n) {
  float r = 1.0f;
  for (int i = 0; i < n; ++i) r *= v;
  return r;
}

// The monomials of Triclinic_Quartic picked by their positions.
int Monomials(std::initializer_list<int> picks, float h, float k, float l, std::array<float, 15>& T) {
  int n = 0;
  for (int i : picks) {
    const Monomial& m = Triclinic_Quartic[std::size_t(i)];
    T[std::size_t(n++)] = Power(h, m.p) * Power(k, m.q) * Power(l, m.r);
  }
  return n;
}

// The endings p and m mark the cosine and sine parts in the azimuth about z; the K terms are built
// from sums symmetric in x, y and z, apart from K62.
enum Harmonic {
  Y00, Y20, Y21p, Y21m, Y22p, Y22m, Y40, Y42p, Y42m, Y43p, Y43m, Y44p, Y44m, Y60, Y63m, Y64p, Y64m, Y66p, Y66m,
  K41, K61, K62, K81
};

// The short forms hold only for x2 + y2 + z2 = 1: along z, Y20 = (3 - 1) / 2 = 1. c2, s2 and c4,
// s4 are the real and imaginary parts of (x + iy) to the powers 2 and 4.
float Harmonic_Value(Harmonic t, float x, float y, float z) {
  const float x2 = x * x, y2 = y * y, z2 = z * z;
  const float c2 = x2 - y2, s2 = 2.0f * x * y;
  const float c4 = x2 * x2 - 6.0f * x2 * y2 + y2 * y2, s4 = 4.0f * x * y * (x2 - y2);
  const float q4 = x2 * x2 + y2 * y2 + z2 * z2;
  const float q6 = x2 * x2 * x2 + y2 * y2 * y2 + z2 * z2 * z2;
  const float q8 = p4(x2) + p4(y2) + p4(z2);
  switch (t) {
    case Y00: return 1.0f;
    case Y20: return (3.0f * z2 - 1.0f) / 2.0f;
    case Y21p: return 2.0f * x * z;
    case Y21m: return 2.0f * y * z;
    case Y22p: return c2;
    case Y22m: return s2;
    case Y40: return (35.0f * z2 * z2 - 30.0f * z2 + 3.0f) / 8.0f;
    case Y42p: return 0.77778f * c2 * (7.0f * z2 - 1.0f);
    case Y42m: return 0.77778f * s2 * (7.0f * z2 - 1.0f);
    case Y43p: return 3.0792f * x * (x2 - 3.0f * y2) * z;
    case Y43m: return 3.0792f * y * (3.0f * x2 - y2) * z;
    case Y44p: return c4;
    case Y44m: return s4;
    case Y60: return (231.0f * z2 * z2 * z2 - 315.0f * z2 * z2 + 105.0f * z2 - 5.0f) / 16.0f;
    case Y63m: return 1.41685f * y * (3.0f * x2 - y2) * (11.0f * z2 - 3.0f) * z;
    case Y64p: return 0.81675f * c4 * (11.0f * z2 - 1.0f);
    case Y64m: return 0.81675f * s4 * (11.0f * z2 - 1.0f);
    case Y66p: return (x2 - y2) * (x2 * x2 - 14.0f * x2 * y2 + y2 * y2);
    case Y66m: return 2.0f * x * y * (3.0f * (x2 * x2 + y2 * y2) - 10.0f * x2 * y2);
    case K41: return 2.5f * q4 - 1.5f;
    case K61: return 21.65625f * q6 + 8.4375f - 29.53125f * q4;
    case K62:
      // Changes sign when two axes are exchanged, so it vanishes where two of the squares are
      // equal.
      return 10.392304f * ((x2 * x2 - z2 * z2) * y2 + (z2 * z2 - y2 * y2) * x2 + (y2 * y2 - x2 * x2) * z2);
    case K81: return (97.5f * q8 - 17.5f - 182.0f * q6 + 105.0f * q4) / 3.0f;
  }
  return 0.0f;
}

int Harmonics(std::initializer_list<Harmonic> list, float x, float y, float z, std::array<float, 9>& T) {
  int n = 0;
  for (Harmonic t : list) T[std::size_t(n++)] = Harmonic_Value(t, x, y, z);
  return n;
}

}  // namespace

// The order of the terms is fixed by the stored coefficients: Hkl_Peak_Shift pairs term i with
// slot 70 + i, and its 21 derivatives just hold six quadratic and fifteen quartic terms.
int Quartic_Terms(int laue, float h, float k, float l, std::array<float, 15>& T) {
  const float h2 = h * h, k2 = k * k, l2 = l * l;
  // Unchanged by the threefold axis: (1, 1) and (1, -2) both give 3.
  const float m2 = h2 + h * k + k2;
  switch (laue) {
    case 1:
      return Monomials({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, h, k, l, T);
    case 2:
      // Only even powers of k remain, as b is the unique axis; class -2 keeps even powers of l
      // instead.
      return Monomials({0, 1, 2, 3, 4, 5, 7, 10, 12}, h, k, l, T);
    case -2:
      return Monomials({0, 1, 2, 3, 4, 5, 8, 9, 11}, h, k, l, T);
    case 3:
      return Monomials({0, 1, 2, 3, 4, 5}, h, k, l, T);
    case 4:
    case 5:
      // For 1 2 3 the terms are 17, 81, 4 and 45.
      T[0] = h2 * h2 + k2 * k2, T[1] = l2 * l2, T[2] = h2 * k2, T[3] = (h2 + k2) * l2;
      return 4;
    case 6:
    case 7:
      // Kept as the refined values in stored files have it: without -2 k^3 l / 3 the last
      // term is not invariant under the threefold axis.
      T[0] = m2 * m2, T[1] = l2 * l2, T[2] = m2 * l2, T[3] = h2 * k * l - h * k2 * l + h2 * h * l / 1.5f;
      return 4;
    case 8: case 9: case 10: case 11: case 12:
      T[0] = m2 * m2, T[1] = l2 * l2, T[2] = m2 * l2;
      return 3;
    case 13:
    case 14:
      T[0] = h2 * h2 + k2 * k2 + l2 * l2, T[1] = h2 * k2 + h2 * l2 + k2 * l2;
      return 2;
    default:
      return 0;
  }
}

// No list may exceed the nine places of T; classes 2 and -2 fill them all.
int Harmonic_Terms(int laue, float x, float y, float z, std::array<float, 9>& T) {
  switch (laue) {
    case 1: return Harmonics({Y00, Y20, Y21p, Y21m, Y22p, Y22m}, x, y, z, T);
    // The cyclic order z, x, y puts the unique axis b in the polar position, so Y20 becomes (3 y2
    // - 1) / 2.
    case 2: return Harmonics({Y00, Y20, Y22p, Y22m, Y40, Y42p, Y42m, Y44p, Y44m}, z, x, y, T);
    case -2: return Harmonics({Y00, Y20, Y22p, Y22m, Y40, Y42p, Y42m, Y44p, Y44m}, x, y, z, T);
    case 3: return Harmonics({Y00, Y20, Y22p, Y40, Y42p, Y44p}, x, y, z, T);
    case 4: return Harmonics({Y00, Y20, Y40, Y44p, Y44m, Y60, Y64p, Y64m}, x, y, z, T);
    case 5: return Harmonics({Y00, Y20, Y40, Y44p, Y60, Y64p}, x, y, z, T);
    case 6: case 8: return Harmonics({Y00, Y20, Y40, Y43p, Y43m}, x, y, z, T);
    case 7: case 9: case 10: return Harmonics({Y00, Y20, Y40, Y43m, Y60, Y63m, Y66p}, x, y, z, T);
    case 11: return Harmonics({Y00, Y20, Y40, Y60, Y66p, Y66m}, x, y, z, T);
    case 12: return Harmonics({Y00, Y20, Y40, Y60, Y66p}, x, y, z, T);
    case 13: return Harmonics({Y00, K41, K61, K62, K81}, x, y, z, T);
    // K62 is left out here because it is odd under the exchange of two axes.
    case 14: return Harmonics({Y00, K41, K61, K81}, x, y, z, T);
    default: return 0;
  }
}

// Dividing by sqrt(SQ) = 1/d gives unit length only if SQ was computed from the same cell as the
// phase record holds; SQ must be above zero.
std::array<float, 3> Unit_Reciprocal_Vector(int phase, float h, float k, float l, float SQ) {
  const auto& cell = Engine_State::Phase(phase).Phase_Cell_Record;
  auto v = QZTV_Cell_Metrics::Cartesian_Vector("r", {h, k, l}, cell);
  const float s = std::sqrt(SQ);
  for (float& c : v) c /= s;
  return v;
}

// The fourth element of axis must hold the squared length of the first three in the metric g. The
// absolute value makes an axis and its opposite equivalent.
float Axis_Cosine(const Metric3& g, float h, float k, float l, float SQ, const std::array<float, 4>& axis) {
  const std::array<float, 3> hkl{h, k, l};
  float p = 0.0f;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) p += hkl[i] * g[i][j] * axis[j];
  return std::abs(p) / std::sqrt(SQ * axis[3]);
}

// Slots count from 1, so slot 38 is Value[37].
float Phase_Slot(int phase, int pattern, int slot) {
  return Engine_State::Phase_Pattern(phase, pattern).Slots.Value[std::size_t(slot - 1)];
}

float Pattern_Wavelength(int pattern, int wavelength) {
  const auto& p = Engine_State::Pattern(pattern);
  // Any number other than 2 selects the first wavelength.
  return wavelength == 2 ? p.Lambda2 : p.Lambda1;
}

// Shift_Constant uses this value only for Uni 1 and 2; the place in Global is shared with other
// abscissa kinds.
float Pattern_Dtt1(int pattern) { return Engine_State::Pattern(pattern).Global.Value[1]; }

}  // namespace Peak_Profiles::Microstructure_Terms

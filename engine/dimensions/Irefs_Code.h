// The packed reflection code of the global array IREFS: bits 0-7 l + 128, 8-15 k + 128,
// 16-23 h + 128, 24-26 the wavelength, 27-30 the phase (phases 9 to 16 as p - 8 in a negative
// word).  Indices must lie in -128..127.  Kept beside the array, so that every layer that
// reads a row's code (structure factors, reflections, outputs) decodes it the one way.
#pragma once

#include <cstdlib>

namespace Reflection_Input {

inline constexpr int Min_Packed_Index = -128;
inline constexpr int Max_Packed_Index = 127;

inline int Pack_Irefs(int h, int k, int l, int wavelength, int phase) {
  const int packed_phase = phase <= 8 ? phase : phase - 8;
  const int n = (l + 128) + 256 * (k + 128) + 65536 * (h + 128) + (wavelength << 24) + (packed_phase << 27);
  return phase <= 8 ? n : -n;
}

struct Irefs_Fields {
  int h = 0, k = 0, l = 0, wavelength = 0, phase = 0;
};

inline Irefs_Fields Decode_Irefs(int irefs) {
  const int n = std::abs(irefs);
  Irefs_Fields f;
  f.l = n % 256 - 128;
  f.k = (n / 256) % 256 - 128;
  f.h = (n / 65536) % 256 - 128;
  f.wavelength = (n >> 24) % 8;
  const int packed_phase = n >> 27;
  f.phase = irefs > 0 ? packed_phase : 8 + packed_phase;
  return f;
}

}  // namespace Reflection_Input

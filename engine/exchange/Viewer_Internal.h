// What the viewer, domain and atom keyword writers share inside this folder.
#pragma once

#include "engine/plotfiles/Plot_Files.h"

#include <array>
#include <string>
#include <string_view>

namespace Viewer_Files {

// The amplitude m of a phase's symmetry modes is kept in phase slot 97 + m of pattern 1.
inline constexpr int Mode_Amplitude_Slot = 97;

// The magnetic block of mode -1, -10 or k > 0 (from " " and "{" to "}").
void Write_Magnetic_Block(int unit, int phase, int offset, int mode);

namespace detail {

// Columns from..to (from 1) of the text; an empty range gives an empty text.
std::string Columns(std::string_view text, int from, int to);
// Column (from 1) of the first occurrence, 0 when absent.
int Column_Of(std::string_view text, std::string_view word);
bool Blank(std::string_view text);
void Line(int unit, std::string_view text);
// The phase's job file of `code` on its fixed unit; a failed open stops the run.
int Open_Phase_File_Or_Stop(int code, int phase);

// The CELL and BOX lines from the phase's cell comment; trimmed texts in the crystal and
// magnetic file only.
void Write_Cell_Part(int unit, int phase, bool trimmed);

// The cell of a phase as the moment conversions take it: a, b, c and the Cartesian-to-crystal
// matrix in column order.
struct Phase_Geometry {
  Plot_Files::Vec3 lengths{};
  Plot_Files::Matrix9 orth_cr{};
  // Orthonormal vector to components along the crystal axes: the matrix, then a, b, c.
  Plot_Files::Vec3 Crystal(const Plot_Files::Vec3& v) const {
    Plot_Files::Vec3 out{};
    for (int i = 0; i < 3; ++i) {
      float s = 0.0f;
      for (int j = 0; j < 3; ++j) s += orth_cr[std::size_t(i + 3 * j)] * v[std::size_t(j)];
      out[std::size_t(i)] = s * lengths[std::size_t(i)];
    }
    return out;
  }
  Plot_Files::Vec3 Spherical(float m, float phi, float theta) const {
    Plot_Files::Vec3 out{};
    Plot_Files::Moment_Spherical_To_Crystal_Matrix(m, phi, theta, orth_cr, lengths, out);
    return out;
  }
};
Phase_Geometry Geometry_Of(int phase);

}  // namespace detail
}  // namespace Viewer_Files

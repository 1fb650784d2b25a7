// Syntax check of the positions of a Hermann-Mauguin symbol, and the small character tests used
// by symbol readers.
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <algorithm>

namespace QZTV_Symmetry {

namespace {

// Validates the three four-character positions of a Hermann-Mauguin symbol and reports through the
// module error state alone. The check starts that state afresh, then runs four passes over the
// whole grid and returns at the first failure, so at most one message is set. The pass order
// matters: the last pass does not see equal digits and relies on the repeat test before it. The
// one-text tests do not touch the error state and ignore padding blanks.
constexpr std::string_view Allowed_Characters = "123456ABCDMNP/- ";

// Texts compare as if the shorter one were padded with blanks.
bool equal_text(std::string_view a, std::string_view b) { return detail::Trim(a) == detail::Trim(b); }

template <std::size_t N>
bool equals_one_of(std::string_view text, const std::array<std::string_view, N>& list) {
  return std::any_of(list.begin(), list.end(), [&](std::string_view s) { return equal_text(text, s); });
}

bool is_rotation_digit(char c) { return c >= '1' && c <= '6'; }
bool is_plane_letter(char c) { return std::string_view("ABCDMN").find(c) != std::string_view::npos; }

}  // namespace

bool Is_Rotation_Order_Digit(std::string_view text) {
  static constexpr std::array<std::string_view, 6> digits{"1", "2", "3", "4", "5", "6"};
  return equals_one_of(text, digits);
}

bool Is_Plane_Letter(std::string_view text) {
  static constexpr std::array<std::string_view, 6> letters{"A", "B", "C", "D", "M", "N"};
  return equals_one_of(text, letters);
}

bool Is_Digit_Text(std::string_view text) {
  return std::string_view("0123456789").find(detail::Trim(text)) != std::string_view::npos;
}

bool Is_Coordinate_Letter(std::string_view text) {
  static constexpr std::array<std::string_view, 6> letters{"x", "X", "y", "Y", "z", "Z"};
  return equals_one_of(text, letters);
}

void Check_HM_Symbol_Syntax(const HM_Symbol_Grid& grid) {
  Init_Err_Symmetry();
  const std::string cr(1, char(13));

  for (const auto& row : grid)
    for (int j = 0; j < 4; ++j) {
      const char c = row[std::size_t(j)];
      if (Allowed_Characters.find(c) == std::string_view::npos) {
        Set_Symmetry_Error(std::string(" The symbol: ") + c + " is not allowed");
        return;
      }
      // Only the first column refuses '5'; further along it can be a screw digit, as in "65".
      if (j == 0 && c == '5') {
        Set_Symmetry_Error(" The fivefold axis is not allowed");
        return;
      }
    }

  for (const auto& row : grid)
    for (int j = 0; j < 3; ++j) {
      const char c = row[std::size_t(j)];
      if (c == ' ') continue;
      // Each character is compared with all those after it in the row, which is why j stops at the
      // third column. Blanks are skipped because padding repeats legitimately.
      for (int l = j + 1; l < 4; ++l)
        if (row[std::size_t(l)] == c) {
          Set_Symmetry_Error(std::string(" The symbol: ") + c + " has been repeated within the same symmetry direction");
          return;
        }
      const char next = row[std::size_t(j + 1)];
      // Only direct neighbours are compared, so "4/M" passes because the slash separates the two,
      // while "4M" is refused.
      if (is_rotation_digit(c) && is_plane_letter(next)) {
        Set_Symmetry_Error(" A rotation axis cannot be immediately followed by a plane" + cr +
                           " within the same symmetry direction");
        return;
      }
      if (is_plane_letter(c) && is_rotation_digit(next)) {
        Set_Symmetry_Error(" A mirror plane cannot be immediately followed by a rotation axis" + cr +
                           " within the same symmetry direction");
        return;
      }
    }

  // Catches two different plane letters, such as "AM" or "A/M", which neither the repeat test nor
  // the neighbour tests stop.
  for (const auto& row : grid)
    if (std::count_if(row.begin(), row.end(), is_plane_letter) > 1) {
      Set_Symmetry_Error(" There is more than one plane within the same symmetry direction");
      return;
    }

  // A screw axis is written order first, then the smaller screw digit (21, 42, 63).
  for (const auto& row : grid)
    if (std::count_if(row.begin(), row.end(), is_rotation_digit) > 1 && row[0] < row[1]) {
      // Reached by "24", since '2' < '4'; "42" goes through.
      Set_Symmetry_Error(std::string(" Screw axis: ") + row[0] + " " + row[1] + " not allowed");
      return;
    }
}

}  // namespace QZTV_Symmetry

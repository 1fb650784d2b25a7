// Texts of magnetic operators, Seitz symbols, symmetry codes of generated atoms, and the texts of
// setting transformations and translations.
#include "symmetry/QZTV_Symmetry_Settings.h"

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <cmath>

namespace QZTV_Symmetry {

namespace {

constexpr std::size_t Work_Text_Length = 40;

std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

void replace_all(std::string& text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
}

// A zero row of a rotation writes an empty component ("x,,z"); the magnetic notations want "0".
void fill_empty_components(std::string& text) {
  text = detail::Trim(text);
  if (!text.empty() && text.front() == ',') text.insert(0, "0");
  const std::size_t last = text.rfind(',');
  if (last != std::string::npos && last + 1 == text.size()) text += "0";
  const std::size_t pair = text.find(",,");
  if (pair != std::string::npos) text.insert(pair + 1, "0");
  text = without_blanks(text);
}

// The moment part of an operator: the rotation written with u, v, w for x, y, z.
std::string moment_text(const Mat3I& moment_rotation) {
  std::string text = detail::Cut(Symop_To_Text(moment_rotation, Vec3{}), Work_Text_Length);
  replace_all(text, 'x', 'u');
  replace_all(text, 'y', 'v');
  replace_all(text, 'z', 'w');
  return text;
}

bool keeps_time(const Mat3I& rotation, const Mat3I& moment_rotation) {
  const int det = detail::Determinant_I(rotation);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (det * rotation[i][j] != moment_rotation[i][j]) return false;
  return true;
}

// "u" -> "mx", "v" -> "my", "w" -> "mz", other characters kept.
std::string magnetic_cif_moment(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == 'u') out += "mx";
    else if (c == 'v') out += "my";
    else if (c == 'w') out += "mz";
    else out += c;
  }
  return out;
}

// Components as fractions separated by commas, the last comma and every "+" turned into blanks.
std::string fraction_list(const Vec3& v) {
  std::string text;
  for (int i = 0; i < 3; ++i) text = detail::Trim(text) + detail::Fraction_Text(v[i]) + ",";
  text.back() = ' ';
  replace_all(text, '+', ' ');
  return text;
}

template <class Number>
void read_magnetic_rotation(std::string_view text, Mat3I& moment_rotation, Number& value, bool check) {
  Init_Err_Symmetry();
  moment_rotation = Mat3I{};
  value = Number{};
  // The scan works on the lower-case text moved left; the number after the last comma and the
  // end of the moment part are found on the same text, so leading blanks shift nothing.
  const std::string work = detail::Trim(detail::Left_Justify(QZTV_Strings::Lower_Case(text)));
  const std::string original = detail::Trim(text);
  const std::size_t comma = work.rfind(',');
  const int last_comma = comma == std::string::npos ? 0 : int(comma) + 1;  // counted from 1
  bool has_value = false;
  {
    Number v{};
    if (platform::List_Read(std::string_view(work).substr(std::size_t(last_comma)), v) == 0) {
      value = v;
      has_value = true;
    }
  }
  // A text with no value after its moment part ("u,v,w") ends its moment part at its own end,
  // so the third row reads its own component rather than the second one again.
  const int f = has_value ? last_comma - 1 : int(work.size());
  const int n = int(work.size());
  int pos = (work.rfind("msym", 0) == 0 || work.rfind("dsym", 0) == 0) ? 6 : 1;
  for (int i = 0; i < 3; ++i) {
    const int row_start = pos;
    int sign = 1;
    bool taken = false;
    bool passed_end = true;
    for (; pos <= f && pos <= n; ++pos) {
      const char c = work[std::size_t(pos - 1)];
      if (c == ' ') continue;
      if (c == ',' || c == '*') {
        if (!taken) {
          Set_Symmetry_Error(" Blank operator field " + original);
          return;
        }
        ++pos;
        passed_end = false;
        break;
      }
      taken = true;
      switch (c) {
        case 'u': moment_rotation[i][0] = sign; sign = 1; break;
        case 'v': moment_rotation[i][1] = sign; sign = 1; break;
        case 'w': moment_rotation[i][2] = sign; sign = 1; break;
        case '+': sign = 1; break;
        case '-': sign = -1; break;
        default:
          Set_Symmetry_Error(std::string(" Invalid character... ") + c + " in Sym. Op.");
          return;
      }
    }
    if (passed_end) {
      if (!taken) {
        Set_Symmetry_Error(" Blank operator field " + original);
        return;
      }
      // The moment part ran out before its comma: the next row reads this component again.
      pos = row_start;
    }
  }
  if (check && detail::Determinant_I(moment_rotation) == 0)
    Set_Symmetry_Error(" The above operator is wrong " + original);
}

}  // namespace

std::string Get_Shubnikov_Operator_Text(const Mat3I& rotation, const Mat3I& moment_rotation, const Vec3& translation,
                                        bool magnetic_cif_form, int* time_inversion) {
  std::string t1 = detail::Cut(Symop_To_Text(rotation, translation), Work_Text_Length);
  std::string t2 = moment_text(moment_rotation);
  fill_empty_components(t1);
  fill_empty_components(t2);
  const bool keeps = keeps_time(rotation, moment_rotation);
  if (time_inversion) *time_inversion = keeps ? 1 : -1;
  if (!magnetic_cif_form) return "(" + t1 + ";" + t2 + ")";
  return t1 + " " + magnetic_cif_moment(t2) + " " + (keeps ? "+1" : "-1");
}

std::string Seitz_Symbol_Of_Symop(int point_operation, int time_inversion, const Vec3& translation) {
  std::string_view name;
  if (Lattice_State.Hexagonal) {
    if (point_operation >= 1 && point_operation <= int(Hexagonal_Seitz_Names.size()))
      name = Hexagonal_Seitz_Names[std::size_t(point_operation - 1)];
  } else if (point_operation >= 1 && point_operation <= int(Cubic_Seitz_Names.size())) {
    name = Cubic_Seitz_Names[std::size_t(point_operation - 1)];
  }
  std::string text = without_blanks("(" + detail::Trim(name) + " | " + fraction_list(translation) + ")");
  if (time_inversion == -1) text += "'";
  return text;
}

void Read_Magnetic_Rotation_Text(std::string_view text, Mat3I& moment_rotation, int& value, bool check) {
  read_magnetic_rotation(text, moment_rotation, value, check);
}

void Read_Magnetic_Rotation_Text(std::string_view text, Mat3I& moment_rotation, float& value, bool check) {
  read_magnetic_rotation(text, moment_rotation, value, check);
}

std::string Get_Symmetry_Code(int n, const Vec3& lattice_translation) {
  if (n < 1) return {};
  std::string text = "_" + detail::Trim(detail::Left_Justify(platform::Format("(I3)", n)));
  std::array<int, 3> d{};
  bool shifted = false;
  for (int i = 0; i < 3; ++i) {
    d[i] = detail::Nint(lattice_translation[i]) + 5;
    shifted = shifted || d[i] != 5;
  }
  if (shifted) text += "." + platform::Format("(3I1)", d[0], d[1], d[2]);
  if (!shifted && text == "_1") return {};
  return text;
}

void Read_Symmetry_Code(std::string_view text, int& n, Vec3& translation) {
  n = 1;
  translation = Vec3{};
  const std::string work = detail::Cut(detail::Left_Justify(text), 20);
  if (work.empty()) return;
  const std::size_t underscore = work.find('_');
  const std::size_t a = underscore == std::string::npos ? 0 : underscore + 1;   // counted from 1
  const std::size_t period = work.find('.');
  const std::size_t b = period == std::string::npos ? work.size() + 1 : period + 1;
  int number = 0;
  if (b > a + 1 && platform::List_Read(std::string_view(work).substr(a, b - a - 1), number) == 0) n = number;
  if (period != std::string::npos) {
    int k = 0;
    if (platform::List_Read(std::string_view(work).substr(period + 1), k) == 0)
      translation = Vec3{float(k / 100 - 5), float((k % 100) / 10 - 5), float(k % 10 - 5)};
  }
}

std::string Transformation_To_Text(const Mat3I& matrix, const Vec3& origin, bool matrix_first) {
  static const char letters[3] = {'a', 'b', 'c'};
  std::string a;
  for (int i = 0; i < 3; ++i) {
    std::string row;
    for (int k = 0; k < 3; ++k) {
      const int c = matrix[i][k];
      if (c == 1) {
        row += '+';
        row += letters[k];
      } else if (c == -1) {
        row += '-';
        row += letters[k];
      } else if (c != 0) {
        if (c > 0) row += '+';
        row += std::to_string(c);
        row += letters[k];
      }
    }
    row = without_blanks(row);
    if (!row.empty() && row.front() == '+') row.erase(0, 1);
    if (i > 0) a += ',';
    a += row;
  }
  std::string b;
  for (int i = 0; i < 3; ++i) b += detail::Fraction_Text(origin[i]) + ",";
  b.back() = ';';
  replace_all(b, '+', ' ');
  b = without_blanks(b);
  if (!matrix_first) return "(" + b + " " + a + ")";
  b.pop_back();
  return "(" + a + "; " + b + ")";
}

std::string Translation_To_Text(const Vec3& translation) {
  return "(" + detail::Trim(fraction_list(translation)) + ")";
}

}  // namespace QZTV_Symmetry

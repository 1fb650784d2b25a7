// Symmetry operators: the error state of the module, the small algebra of operators, and
// the reading and writing of operator texts such as "-y,x-y,z+1/3".
#include "symmetry/QZTV_Symmetry.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace QZTV_Symmetry {

// Turns operator texts into integer rotations with a translation and back, and compares,
// multiplies and inverts such operators. Failures are not returned: the text readers and
// Inverse_Symop clear the shared flag and message on entry and set them when something goes wrong,
// so a caller has to test the flag before the next such call resets it. Both Read_Symop_Text
// overloads run through one parser, while the writers build each row from its coefficients and a
// cached fraction text.
bool Symmetry_Error = false;
std::string Symmetry_Error_Message;

void Init_Err_Symmetry() {
  Symmetry_Error = false;
  Symmetry_Error_Message.clear();
}

// A later message replaces an earlier one, and the flag stays set until Init_Err_Symmetry runs.
// Setting an error stops nothing by itself, so the code that reports it must also return.
void Set_Symmetry_Error(std::string_view message) {
  Symmetry_Error = true;
  Symmetry_Error_Message = detail::Cut(message, Symmetry_Message_Length);
}

// ---------------------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------------------
namespace detail {

std::string Trim(std::string_view text) { return std::string(QZTV_Strings::Trim(text)); }

// Cuts first and trims afterwards, so the result may be shorter than length, whereas Pad gives
// exactly length characters.
std::string Cut(std::string_view text, std::size_t length) {
  return Trim(text.substr(0, std::min(length, text.size())));
}

std::string Pad(std::string_view text, std::size_t length) {
  std::string s(text.substr(0, std::min(length, text.size())));
  s.resize(length, ' ');
  return s;
}

std::string Left_Justify(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string s(text.substr(i));
  // The blanks taken from the front go to the end, so the length stays the same: "  x" becomes "x
  // ".
  s.append(i, ' ');
  return s;
}

std::string Fraction_Text(float x) {
  // Building a group writes the same few fractions hundreds of times, and writing one goes
  // through the edit-descriptor formatter.  The text depends only on the value and on the
  // tolerance of the mathematics module, so the last text of each is kept.
  struct Kept {
    std::uint32_t value = 0;
    std::uint32_t tolerance = 0;
    // Without this mark an untouched slot, all zeros, would match the value 0.0 at a tolerance of
    // 0 and return an empty text.
    bool used = false;
    std::string text;
  };
  static std::array<Kept, 256> kept;
  const auto value = std::bit_cast<std::uint32_t>(x);
  const auto tolerance = std::bit_cast<std::uint32_t>(QZTV_Math_General::eps);
  // The top 8 bits of the 32-bit product give a slot from 0 to 255, which matches the 256 entries.
  // Changing the table size means changing the shift as well.
  Kept& k = kept[((value ^ tolerance) * 2654435761u) >> 24];
  // Different values can share a slot, so the full bit patterns are compared and a mismatch
  // overwrites the slot. The tolerance is part of the key because a change of eps can change the
  // text of the same value.
  if (!k.used || k.value != value || k.tolerance != tolerance) {
    k.text = Trim(QZTV_Strings::Real_To_Fraction_Text(x));
    k.value = value;
    k.tolerance = tolerance;
    k.used = true;
  }
  return k.text;
}

std::string Vector_Fraction_Text_9(const Vec3& v) { return Trim(QZTV_Strings::Vector_To_Fraction_Text_9(v)); }

int Determinant_I(const Mat3I& a) { return QZTV_Math_3D::Determinant_3x3_I(a); }

float Determinant_R(const Mat3R& a) { return QZTV_Math_3D::Determinant_3x3_R(a); }

bool Invert_R(const Mat3R& a, Mat3R& inverse) {
  int singular = 0;
  QZTV_Math_3D::Invert_Matrix_3x3(a, inverse, singular);
  return singular == 0;
}

void Solve_Integer_System(const Mat3I& a, const Vec3& b, Vec3& x0, Vec3& c, Vec3I& k) {
  QZTV_Math_3D::Solve_Integer_System_3x3(a, b, x0, c, k);
}

// The product a*b acts on a position as b first and then a, the order Symop_Product relies on.
Mat3I Multiply(const Mat3I& a, const Mat3I& b) {
  Mat3I m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return m;
}

Mat3I Negate(const Mat3I& a) {
  Mat3I m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = -a[i][j];
  return m;
}

Mat3I Identity() { return Mat3I{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

bool Is_Identity(const Mat3I& a) { return a == Identity(); }

// Rounds to the nearest integer, halves away from zero. A plain cast would turn an inverse element
// of 0.9999 into 0.
int Nint(float x) { return int(std::lround(x)); }

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Operator algebra
// ---------------------------------------------------------------------------------------

Vec3 Apply_Symop(const Symmetry_Operator_Type& op, const Vec3& x) {
  Vec3 y{};
  for (int i = 0; i < 3; ++i)
    y[i] = float(op.Rotation[i][0]) * x[0] + float(op.Rotation[i][1]) * x[1] + float(op.Rotation[i][2]) * x[2] +
           op.Translation[i];
  return y;
}

// Translations are compared as they stand, without reduction to the cell, so "x,y,z" and "x+1,y,z"
// count as different operators.
bool Equal_Symop(const Symmetry_Operator_Type& a, const Symmetry_Operator_Type& b) {
  // The translations first: they differ far more often than the rotations.
  for (int k = 0; k < 3; ++k)
    if (std::fabs(a.Translation[k] - b.Translation[k]) > Translation_Tolerance) return false;
  return a.Rotation == b.Rotation;
}

// Looks at the first n entries at most, and never past the end of the list; with n of 0 the
// operator is new.
bool Is_New_Symop(const Symmetry_Operator_Type& op, int n, std::span<const Symmetry_Operator_Type> list) {
  for (int i = 0; i < n && i < int(list.size()); ++i)
    if (Equal_Symop(op, list[i])) return false;
  return true;
}

// Applies b first, then a: the rotation of a also turns the translation of b. The sum is not
// reduced to the cell, so "x+1/2,y,z" multiplied by itself gives a translation of 1 along x.
Symmetry_Operator_Type Symop_Product(const Symmetry_Operator_Type& a, const Symmetry_Operator_Type& b) {
  Symmetry_Operator_Type c;
  c.Rotation = detail::Multiply(a.Rotation, b.Rotation);
  for (int i = 0; i < 3; ++i)
    c.Translation[i] = float(a.Rotation[i][0]) * b.Translation[0] + float(a.Rotation[i][1]) * b.Translation[1] +
                       float(a.Rotation[i][2]) * b.Translation[2] + a.Translation[i];
  return c;
}

// Solves y = R x + t for x, which gives the inverse rotation and the translation -(inverse R) t.
// For "-x+1/4" the inverse element is -1 and the translation is -(-1 * 1/4) = 1/4, the same
// operator again. The outputs are cleared before the inputs are read, so they must not be the same
// objects; after a singular matrix they stay zero.
void Inverse_Symop(const Mat3I& rot, const Vec3& trans, Mat3I& rot_inv, Vec3& trans_inv) {
  Init_Err_Symmetry();
  rot_inv = Mat3I{};
  trans_inv = Vec3{};
  Mat3R a{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = float(rot[i][j]);
  Mat3R inv{};
  if (!detail::Invert_R(a, inv)) {
    Set_Symmetry_Error("Inversion Matrix Failed");
    return;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rot_inv[i][j] = detail::Nint(inv[i][j]);
  // The translation uses the real inverse, not the rounded one.
  for (int i = 0; i < 3; ++i) trans_inv[i] = -(inv[i][0] * trans[0] + inv[i][1] * trans[1] + inv[i][2] * trans[2]);
}

bool Has_Hexagonal_Rotations(int n, std::span<const Mat3I> rotations) {
  // The first rotation is the identity; only the first two columns tell hexagonal axes.
  for (int m = 1; m < n && m < int(rotations.size()); ++m) {
    const Mat3I& r = rotations[m];
    // A column with more than one nonzero element means that an axis is sent to a sum of axes. For
    // "-y,x-y,z" the second column is -1, -1, 0, with an absolute sum of 2.
    if (std::abs(r[0][0]) + std::abs(r[1][0]) + std::abs(r[2][0]) > 1) return true;
    if (std::abs(r[0][1]) + std::abs(r[1][1]) + std::abs(r[2][1]) > 1) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Operator texts
// ---------------------------------------------------------------------------------------

namespace {

// Reads three components separated by ',' or '*', starting at character start; whatever follows
// the third separator is not looked at. A null trans means that the constants are parsed and
// checked but not stored. After an error, rot and trans may hold the components read so far, so
// they are usable only when Symmetry_Error is false.
void read_symop(std::string_view text, int start, Mat3I& rot, Vec3* trans, bool check) {
  Init_Err_Symmetry();
  const int n = int(detail::Trim(text).size());
  rot = Mat3I{};
  if (trans) *trans = Vec3{};
  int pos = start;  // counted from 1
  for (int i = 0; i < 3; ++i) {
    int sign = 1;
    int coefficient = 1;
    float number = 0.0f;
    int number_sign = 1;
    bool slash = false;
    bool point = false;
    int decimals = 0;
    int denominator = 0;
    float numerator = 0.0f;
    bool seen = false;
    // Catches a text with too few components: "x,y" is used up after the second one.
    if (pos > n) {
      Set_Symmetry_Error(" Blank operator field");
      return;
    }
    for (; pos <= n; ++pos) {
      const char ch = text[pos - 1];
      if (ch == ' ') continue;
      if (ch == ',' || ch == '*') {
        ++pos;
        break;
      }
      seen = true;
      switch (ch) {
        case 'x': case 'X': case 'y': case 'Y': case 'z': case 'Z': {
          const int j = (ch == 'x' || ch == 'X') ? 0 : (ch == 'y' || ch == 'Y') ? 1 : 2;
          rot[i][j] = sign * coefficient;
          // Sign and coefficient hold for one term only. Without this reset, the 2 in "2x+y" would
          // also multiply y.
          sign = 1;
          coefficient = 1;
          break;
        }
        case '+': sign = 1; break;
        case '-': sign = -1; break;
        case '/': slash = true; break;
        case '.': point = true; break;
        default:
          if (ch >= '0' && ch <= '9') {
            const int v = ch - '0';
            number_sign = sign;
            // pos counts from 1, so text[pos] is the character after ch. A digit directly before a
            // letter is a coefficient; other digits belong to the constant. Coefficients therefore
            // have a single digit.
            const char next = pos < int(text.size()) ? text[pos] : ' ';
            if (next == 'x' || next == 'X' || next == 'y' || next == 'Y' || next == 'z' || next == 'Z') {
              coefficient = v;
            } else if (slash) {
              // No operator has a translation of more digits than a 32-bit integer holds.
              if (denominator > (std::numeric_limits<int>::max() - v) / 10) {
                Set_Symmetry_Error(" The fraction in the operator string has too many digits: " +
                                   std::string(detail::Trim(text)));
                return;
              }
              denominator = denominator * 10 + v;
              // Recomputed from the kept numerator after each digit, since number already holds a
              // quotient. For "1/12" it is 1, then 1/1, then 1/12.
              number = numerator / float(denominator);
            } else if (point) {
              ++decimals;
              // Each decimal adds its own power of ten: "0.25" gives 0, then 0.2, then 0.25.
              number += float(v) / std::pow(10.0f, float(decimals));
              numerator = number;
            } else {
              number = number * 10.0f + float(v);
              numerator = number;
            }
          } else {
            Set_Symmetry_Error(std::string(" Invalid character... ") + ch + " in operator string");
            return;
          }
      }
    }
    // A fraction over 0, or a number beyond the range of a real, is no translation.
    if (!std::isfinite(number)) {
      Set_Symmetry_Error(" The translation in the operator string is not a number: " + std::string(detail::Trim(text)));
      return;
    }
    if (trans) (*trans)[i] = float(number_sign) * number;
    if (!seen) {
      Set_Symmetry_Error(" Blank operator field");
      return;
    }
  }
  // A singular rotation is reported only after the whole text is read, and rot and trans keep what
  // was read.
  if (check && detail::Determinant_I(rot) == 0)
    Set_Symmetry_Error(" The above operator is wrong: " + detail::Trim(text));
}

// One component of an operator text: the terms in x, y, z and the constant.
std::string component_text(const std::array<int, 3>& row, float t) {
  static const char letters[3] = {'x', 'y', 'z'};
  std::string s;
  for (int j = 0; j < 3; ++j) {
    const int c = row[j];
    if (c == 1) {
      s += '+';
      s += letters[j];
    } else if (c == -1) {
      s += '-';
      s += letters[j];
    } else if (c != 0) {
      if (c > 0) s += '+';
      s += std::to_string(c);
      s += letters[j];
    }
  }
  // A constant within the tolerance is dropped. A row without terms then gives an empty component,
  // which read_symop reports as a blank field.
  if (std::fabs(t) > Translation_Tolerance) s += detail::Fraction_Text(t);
  std::string out;
  for (char ch : s)
    if (ch != ' ') out += ch;
  // Terms are written with their sign and only a leading plus is removed: the row 1, -1, 0 gives
  // "+x-y" and then "x-y".
  if (!out.empty() && out[0] == '+') out.erase(0, 1);
  return out;
}

}  // namespace

void Read_Symop_Text(std::string_view text, int start, Mat3I& rot, Vec3& trans, bool check_determinant) {
  read_symop(text, start, rot, &trans, check_determinant);
}

void Read_Symop_Text(std::string_view text, int start, Mat3I& rot, bool check_determinant) {
  read_symop(text, start, rot, nullptr, check_determinant);
}

std::string Symop_To_Text(const Mat3I& rot, const Vec3& trans) {
  return component_text(rot[0], trans[0]) + "," + component_text(rot[1], trans[1]) + "," +
         component_text(rot[2], trans[2]);
}

// Works like Symop_To_Text but allows fractional coefficients, placing the letter before the
// slash.
std::string Real_Symop_To_Text(const Mat3R& m, const Vec3& trans) {
  static const char letters[3] = {'x', 'y', 'z'};
  std::string text;
  for (int i = 0; i < 3; ++i) {
    bool written = false;
    for (int j = 0; j < 3; ++j) {
      if (m[i][j] == 0.0f) continue;
      std::string s = detail::Fraction_Text(m[i][j]);
      // A coefficient of 1 or -1 is written as its sign alone, and the first term of a row loses a
      // plus as well.
      if (std::fabs(std::fabs(m[i][j]) - 1.0f) <= Translation_Tolerance) {
        if (written) {
          if (s.size() >= 2) s.erase(1, 1);
        } else if (!s.empty() && s[0] == '-') {
          s = "-";
        } else {
          s.clear();
        }
      } else if (!written && !s.empty() && s[0] == '+') {
        s.erase(0, 1);
      }
      const std::size_t slash = s.find('/');
      if (slash != std::string::npos) {
        // A numerator ending in 1 gives up that digit to the letter, so "1/2" becomes "x/2", while
        // "2/3" becomes "2x/3".
        if (slash > 0 && s[slash - 1] == '1')
          s[slash - 1] = letters[j];
        else
          s.insert(slash, 1, letters[j]);
      } else {
        s += letters[j];
      }
      text += s;
      written = true;
    }
    // A zero translation is left out only when the row already has a term, so a zero row still
    // writes its constant.
    if (!(std::fabs(trans[i]) <= Translation_Tolerance && written)) {
      std::string s = detail::Fraction_Text(trans[i]);
      if (std::fabs(m[i][0]) + std::fabs(m[i][1]) + std::fabs(m[i][2]) <= 6.0e-4f && !s.empty() && s[0] == '+')
        s.erase(0, 1);
      text += s;
    }
    if (i < 2) text += ", ";
  }
  std::string out;
  for (char ch : text)
    if (ch != ' ') out += ch;
  return out;
}

}  // namespace QZTV_Symmetry

// Changes of setting: between the tabulated conventions of space-group settings, and to an
// arbitrary setting given by a matrix and an origin shift (a group with real rotations), with the
// generalised symbol of such a group.
#include "symmetry/QZTV_Symmetry_Settings.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry_Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace QZTV_Symmetry {

namespace {

// The text without any blank (the library routine pads its result to the input's length).
std::string compact_text(std::string_view text) { return detail::Trim(QZTV_Strings::Remove_Blanks(text)); }

// ---------------------------------------------------------------- convention changes

// Operators in integer augmented form, translations in 24ths of the cell edges.
using Mat4I = std::array<std::array<int, 4>, 4>;

// Translation column in 24ths, bottom row 0 0 0 1, so that chained products are exact integer
// sums. A shift of -1/4 gives -6 + 48 = 42, stored as 18. The offset covers shifts down to -2.
Mat4I augmented(const Mat3I& rotation, const Vec3& translation) {
  Mat4I m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = rotation[i][j];
    // 48 is added before the remainder so that small negative translations land in 0..23.
    m[i][3] = (detail::Nint(24.0f * translation[i]) + 48) % 24;
  }
  m[3][3] = 1;
  return m;
}

// b acts first, then a. The translation column is not reduced here, so it can leave 0..23 or turn
// negative; Change_Setting_Convention reduces it at the end.
Mat4I multiply(const Mat4I& a, const Mat4I& b) {
  Mat4I c{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

// Starts as the identity, so a step of the conversion that is not filled in has no effect on the
// product.
struct Work_Operator {
  Mat3I Rotation = detail::Identity();
  Vec3 Translation{};
};

constexpr std::array<std::string_view, 5> Convention_Codes{"IT", "ML", "KO", "BC", "ZA"};

bool known_code(std::string_view code) {
  for (auto c : Convention_Codes)
    if (code == c) return true;
  return false;
}

// The table entry of a convention other than "IT": columns 7-23 (ML), 24-41 (KO), 42-73 (BC),
// 74-91 (ZA) of the group's record.
std::string equivalence_entry(int number, std::string_view code) {
  // `number` must be in 1..230 and the table already set up; Change_Setting_Convention sees to
  // both before it gets here.
  const std::string& record = QZTV_Symmetry_Tables::Setting_Equivalence_Table[std::size_t(number - 1)];
  std::size_t first = 0, length = 0;
  if (code == "ML") first = 6, length = 17;
  else if (code == "KO") first = 23, length = 18;
  else if (code == "BC") first = 41, length = 32;
  else if (code == "ZA") first = 73, length = 18;
  // "IT" and unknown codes match no column range and give empty text, as does a record that ends
  // before the range.
  if (length == 0 || record.size() <= first) return {};
  return detail::Trim(record.substr(first, length));
}

// Reads the entry of a convention and its inverse; false when the inverse fails.
bool read_entry(int number, std::string_view code, std::string& entry_text, Work_Operator& entry,
                Work_Operator& inverse) {
  // The text is handed back even when the inversion fails. The result rests on the shared
  // Symmetry_Error flag, so an error left from earlier work would also make this false; the caller
  // clears the flag first.
  entry_text = detail::Cut(equivalence_entry(number, code), 35);
  Read_Symop_Text(entry_text, 1, entry.Rotation, entry.Translation);
  Inverse_Symop(entry.Rotation, entry.Translation, inverse.Rotation, inverse.Translation);
  return !Symmetry_Error;
}

// ---------------------------------------------------------------- arbitrary settings

Mat3R transpose(const Mat3R& m) {
  Mat3R t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
  return t;
}

// True when the new axes are the columns of the matrix. "IT" and "it" count, the mixed forms "It"
// and "iT" do not, and a text shorter than two characters means rows.
bool columns_kind(std::string_view kind) {
  return kind.size() >= 2 && ((kind[0] == 'I' && kind[1] == 'T') || (kind[0] == 'i' && kind[1] == 't'));
}


Mat3R Mul(const Mat3R& a, const Mat3R& b) {
  Mat3R c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return c;
}

Vec3 Mul(const Mat3R& a, const Vec3& v) {
  Vec3 w{};
  for (int i = 0; i < 3; ++i) w[i] = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2];
  return w;
}

Mat3R Real(const Mat3I& m) {
  Mat3R r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = float(m[i][j]);
  return r;
}

// Gives P with the new axes as columns, the form that P^-1 R P and New_Translation need.
// Setting_Change_Text uses the opposite arrangement, with the axes as rows.
Mat3R Transformation_Matrix(const Mat3R& matrix, std::string_view kind) {
  return columns_kind(kind) ? matrix : transpose(matrix);
}

// P^-1 (t + R p - p) with each component brought into [0, 1).
Vec3 New_Translation(const Mat3R& p_inverse, const Mat3I& rotation, const Vec3& translation, const Vec3& origin) {
  // With P the unit matrix, an inversion at the old origin and a new origin at 1/4 along the first
  // axis, R p - p is -1/4 - 1/4 = -1/2, which is brought to 1/2.
  const Vec3 rp = Mul(Real(rotation), origin);
  Vec3 u{};
  for (int i = 0; i < 3; ++i) u[i] = translation[i] + rp[i] - origin[i];
  return QZTV_Math_General::Modulo_Lat(Mul(p_inverse, u));
}

// A plain sum without absolute values, so it holds just for components that are not negative. The
// callers pass vectors that come from Modulo_Lat.
bool Is_Null(const Vec3& v) { return v[0] + v[1] + v[2] < 2.0e-4f; }

// Candidate centring vectors of a new cell: the old centring vectors and the old unit
// translations in the new basis and, for a larger cell, the lattice points inside it.
// `points` is how many points of the larger cell to look for (the cell's volume ratio).
int Gather_Centring_Candidates(const Mat3R& p_inverse, const SpaceGroup_Type& group, int points,
                               std::array<Vec3, Max_Lattice_Points>& list) {
  // Candidates are collected in three steps: centring vectors, unit translations, then points of a
  // grid. Null vectors are left out, so a cell without centring can return 0.
  int n = 0;
  auto append = [&](const Vec3& w) {
    // The list has a fixed room; a transformation that would gather more is out of range.
    if (n < Max_Lattice_Points) list[std::size_t(n++)] = w;
  };
  // Entry 0 is passed over, as it stands for the null translation that belongs to any lattice.
  for (int l = 1; l < group.Lattice_Count && l < int(group.Centring_Vectors.size()); ++l) {
    const Vec3 w = QZTV_Math_General::Modulo_Lat(Mul(p_inverse, group.Centring_Vectors[std::size_t(l)]));
    if (!Is_Null(w)) append(w);
  }
  for (int k = 0; k < 3; ++k) {
    // Column k of P^-1 is the old unit vector k in the new basis. For a cell doubled along the
    // first axis it is (1/2, 0, 0) for k = 0; the other two are whole vectors, reduce to null and
    // are dropped.
    const Vec3 w = QZTV_Math_General::Modulo_Lat(Vec3{p_inverse[0][k], p_inverse[1][k], p_inverse[2][k]});
    if (!Is_Null(w)) append(w);
  }
  if (points > 1) {
    // An upper limit, not a number that must be reached. In the doubled cell above n is 1 and the
    // target 2, but the grid finds nothing beyond (1/2, 0, 0), so the loops run out and 1 is
    // returned.
    const int target = n + points - 1;
    for (int i = 0; i < points && n < target; ++i)
      for (int j = 0; j < points && n < target; ++j)
        for (int k = 0; k < points && n < target; ++k) {
          if (i == 0 && j == 0 && k == 0) continue;
          const Vec3 w = QZTV_Math_General::Modulo_Lat(Mul(p_inverse, Vec3{float(i), float(j), float(k)}));
          if (Is_Null(w)) continue;
          bool known = false;
          // Different grid points can reduce to the same vector, and the first two steps may
          // already have supplied it; a repeat would use up the target.
          for (int l = 0; l < n && !known; ++l)
            known = std::fabs(w[0] - list[std::size_t(l)][0]) + std::fabs(w[1] - list[std::size_t(l)][1]) +
                        std::fabs(w[2] - list[std::size_t(l)][2]) <
                    2.0e-4f;
          if (known) continue;
          if (n >= Max_Lattice_Points) return n;
          append(w);
        }
  }
  return n;
}

}  // namespace

// ================================================================ Change_Setting_Convention

void Change_Setting_Convention(std::string_view from, std::string_view to, SpaceGroup_Type& group,
                               std::string& entry_text, std::string& second_text) {
  // Each stored operator W becomes F W F^-1, where F combines the entries of the two conventions.
  // The flag is cleared first because read_entry reports through it.
  Init_Err_Symmetry();
  QZTV_Symmetry_Tables::Set_Setting_Equivalence_Table();
  // Codes are padded to two characters and put in upper case before any comparison, so "it" is
  // accepted as "IT". Both output texts are emptied ahead of the first error exit.
  std::string code_from = detail::Pad(from, 2);
  std::string code_to = detail::Pad(to, 2);
  QZTV_Strings::Upper_Case_In_Place(code_from);
  QZTV_Strings::Upper_Case_In_Place(code_to);
  entry_text.clear();
  second_text.clear();
  if (detail::Trim(code_from).empty() || detail::Trim(code_to).empty()) {
    Set_Symmetry_Error(" Blank Option");
    return;
  }
  // The number is used as the index of the equivalence table, hence the limits.
  if (group.Number < 1 || group.Number > 230) {
    Set_Symmetry_Error(" Space Group Not Defined...");
    return;
  }
  // The record is rewritten only once the conversion is known to work: a failure leaves it whole.
  const std::string setting_text = "Changed from " + code_from + " to " + code_to;

  const bool from_known = known_code(code_from);
  const bool to_known = known_code(code_to);
  // Equal known codes need no arithmetic: the operators stay and the setting text alone is
  // rewritten.
  if (from_known && code_from == code_to) {
    group.Setting_Text = setting_text;
    return;
  }

  // s1 and s2 are inverse to each other, and so are s3 and s4. The pair s1, s2 makes the step from
  // or to "IT"; s3, s4 are filled just when both codes differ from "IT" and the change passes
  // through it in two steps.
  Work_Operator s1, s2, s3, s4;
  Vec3 second_translation{};
  if (from_known) {
    if (code_from == "IT") {
      // "IT" to another code, or to an unknown one, whose (blank) entry cannot be inverted.
      if (!read_entry(group.Number, code_to, entry_text, s1, s2)) return;
      second_translation = s2.Translation;
    } else if (code_to == "IT") {
      // Going back to "IT" takes the entry the other way round: the inverse lands in s1, which
      // acts from the left, and the entry itself in s2.
      if (!read_entry(group.Number, code_from, entry_text, s2, s1)) return;
      second_translation = s2.Translation;
    } else if (to_known) {
      if (!read_entry(group.Number, code_from, entry_text, s2, s1)) return;
      // This second read replaces `entry_text`, so the caller receives the entry of the target
      // convention.
      if (!read_entry(group.Number, code_to, entry_text, s3, s4)) return;
      second_translation = s4.Translation;
    }
  }
  second_text = detail::Cut(Symop_To_Text(s4.Rotation, second_translation), 35);

  // The rightmost factor acts first: s1 and then s3. `backward` has the inverses in reversed
  // order, which makes it the inverse of `forward`.
  const Mat4I forward = multiply(augmented(s3.Rotation, s3.Translation), augmented(s1.Rotation, s1.Translation));
  const Mat4I backward = multiply(augmented(s2.Rotation, s2.Translation), augmented(s4.Rotation, s4.Translation));
  // Bounded by both numbers, so a multiplicity larger than the stored list cannot index past its
  // end.
  const int m = std::min(group.Multiplicity, int(group.Operators.size()));
  for (int i = 0; i < m; ++i) {
    Symmetry_Operator_Type& op = group.Operators[std::size_t(i)];
    const Mat4I w = multiply(multiply(forward, augmented(op.Rotation, op.Translation)), backward);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) op.Rotation[r][c] = w[r][c];
      const float t = float(w[r][3]) / 24.0f;
      // Adding 10 before taking the fraction makes the result non-negative for shifts above -10:
      // -6/24 gives 9.75 and then 0.75.
      op.Translation[r] = (t + 10.0f) - std::trunc(t + 10.0f);
    }
  }
  // The texts are rebuilt from the new operators, as the old ones describe the former setting. The
  // list is lengthened if needed but not shortened.
  if (int(group.Operator_Texts.size()) < m) group.Operator_Texts.resize(std::size_t(m));
  for (int i = 0; i < m; ++i)
    group.Operator_Texts[std::size_t(i)] =
        detail::Cut(Symop_To_Text(group.Operators[std::size_t(i)].Rotation, group.Operators[std::size_t(i)].Translation),
                    Operator_Text_Length);
  group.Setting_Text = setting_text;
}

// ================================================================ Setting_Change_Text

std::string Setting_Change_Text(const Mat3R& matrix, const Vec3& origin, std::string_view kind) {
  static const char letters[3] = {'x', 'y', 'z'};
  // Here row i must hold new axis i in terms of the old axes, so it is the column form that is
  // transposed.
  const Mat3R m = columns_kind(kind) ? transpose(matrix) : matrix;
  std::string text;
  for (int i = 0; i < 3; ++i) {
    std::string row;
    for (int k = 0; k < 3; ++k) {
      const float e = m[i][k];
      // Zero coefficients leave no trace in the row; a row of zeros is written "0" further down.
      if (e == 0.0f) continue;
      std::string s = detail::Fraction_Text(e);
      const bool first = row.empty();
      // Near-unit values are handled first so that no "1" is written: 1 at the start of a row
      // gives "x", and -1 in second place gives "-y".
      if (std::fabs(std::fabs(e) - 1.0f) <= 2.0e-4f) {
        // A unit coefficient shows only its sign, and a leading "+" not even that.
        s = first ? (s.front() == '-' ? "-" : "") : s.substr(0, 1);
      } else if (first && !s.empty() && s.front() == '+') {
        s.erase(0, 1);
      }
      const std::size_t slash = s.find('/');
      if (slash != std::string::npos) {
        // Skips a sign so that the numerator alone is compared. A numerator of 1 is replaced by
        // the letter, 1/2 giving "x/2"; another is kept and the letter put before the slash, 2/3
        // giving "2x/3".
        const std::size_t digits = (!s.empty() && (s.front() == '+' || s.front() == '-')) ? 1 : 0;
        if (s.substr(digits, slash - digits) == "1")
          s.replace(digits, 1, 1, letters[k]);
        else
          s.insert(slash, 1, letters[k]);
      } else {
        s += letters[k];
      }
      row += s;
    }
    text += row.empty() ? "0" : row;
    if (i < 2) text += ", ";
  }
  std::string compact = compact_text(text);
  // The rows contain no comma of their own, so the two separators cut the text into exactly three
  // parts.
  const std::size_t first_comma = compact.find(',');
  const std::size_t last_comma = compact.rfind(',');
  compact = "a'=" + compact.substr(0, first_comma) + ", b'=" + compact.substr(first_comma + 1, last_comma - first_comma - 1) +
            ", c'=" + compact.substr(last_comma + 1);
  // The letters are changed before the origin is appended. The a', b' and c' labels contain no x,
  // y or z and pass through unaltered.
  for (char& c : compact) {
    if (c == 'x') c = 'a';
    else if (c == 'y') c = 'b';
    else if (c == 'z') c = 'c';
  }
  return compact + " " + " -> Origin: " + detail::Trim(QZTV_Strings::Vector_To_Fraction_Text(origin));
}

// ================================================================ Setting_Change_NonConv

void Setting_Change_NonConv(const Mat3R& matrix, const Vec3& origin, const SpaceGroup_Type& group,
                            NonConv_SpaceGroup_Type& result, std::string_view kind) {
  // `result` is emptied first, so a failed matrix inversion returns with its fields at their
  // defaults.
  result = NonConv_SpaceGroup_Type{};
  Init_Err_Symmetry();
  std::string work = detail::Cut(Setting_Change_Text(matrix, origin, kind), 180);
  const std::string compact_symbol = compact_text(group.HM_Symbol);

  const Mat3R p = Transformation_Matrix(matrix, kind);
  const Mat3R unit{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  const bool is_unit = QZTV_Math_General::Equal_Matrix_R(p, unit, 3);
  // The matrix may be used as given, because transposing does not change a determinant.
  const float det = detail::Determinant_R(matrix);
  work = detail::Cut(detail::Trim(work) + " det:" + " " + platform::Format("(F6.2)", det), 180);

  Mat3R p_inverse{};
  if (!detail::Invert_R(p, p_inverse)) {
    Set_Symmetry_Error("Inversion Matrix Failed on: Setting_Change_NonConv");
    return;
  }

  std::array<Vec3, Max_Lattice_Points> candidates{};
  // The grid search is asked for when the new cell is larger than the old one. For an equal or
  // smaller cell, or a negative determinant, 0 turns it off.
  int n = Gather_Centring_Candidates(p_inverse, group, det > 1.0f ? detail::Nint(det) : 0, candidates);
  std::string letter;
  Lattice_Type_Of_Centring(n, candidates, letter);
  // Fills the shared Lattice_State, from which the count, vectors and type are read further down.
  // Nothing that sets another lattice may be put in between.
  Set_Lattice_From_Symbol(letter, n, candidates);

  result.Lattice_Letter = letter.substr(0, 1);
  result.Bravais_Symbol = (group.Bravais_Symbol.empty() ? std::string(" ") : group.Bravais_Symbol.substr(0, 1)) +
                          result.Lattice_Letter;

  // The reduced set in the new basis; rotations that coincide there are kept once.
  std::vector<Real_Symmetry_Operator_Type> kept;
  // The first operator is carried over without transformation, which is right for the identity:
  // neither a change of basis nor an origin shift alters it.
  if (!group.Operators.empty()) {
    const auto& first = group.Operators.front();
    kept.push_back({Real(first.Rotation), first.Translation});
  }
  for (int i = 1; i < group.Reduced_Count && i < int(group.Operators.size()); ++i) {
    const auto& op = group.Operators[std::size_t(i)];
    // P^-1 R P is the rotation in the new basis. Its elements may be fractions, which is why the
    // result type stores real rotations.
    const Mat3R r = Mul(Mul(p_inverse, Real(op.Rotation)), p);
    bool repeated = false;
    for (auto it = kept.rbegin(); it != kept.rend() && !repeated; ++it)
      repeated = QZTV_Math_General::Equal_Matrix_R(r, it->Rotation, 3);
    if (repeated) continue;
    kept.push_back({r, New_Translation(p_inverse, op.Rotation, op.Translation, origin)});
  }
  // m, and not the old reduced count, sizes all that follows, since repeated rotations have been
  // left out.
  const int m = int(kept.size());

  result.Centro_Code = group.Centro_Code;
  result.Centre = group.Centre;
  if (group.Centro_Code != 1) {
    // The inversion partner of the identity: minus the unit matrix, twice the centre.
    Symmetry_Operator_Type inversion{detail::Negate(detail::Identity()),
                                     Vec3{2.0f * group.Centre[0], 2.0f * group.Centre[1], 2.0f * group.Centre[2]}};
    // In the stored list the operator just after the reduced set is the inversion partner of the
    // identity. The one built above serves when the list ends sooner.
    if (group.Reduced_Count >= 0 && group.Reduced_Count < int(group.Operators.size()))
      inversion = group.Operators[std::size_t(group.Reduced_Count)];
    const Vec3 t = New_Translation(p_inverse, inversion.Rotation, inversion.Translation, origin);
    // The shift of the inversion decides the code. A shift of (1/2, 0, 0) puts the centre at (1/4,
    // 0, 0) with code 0; a null shift within the tolerance means a centre at the origin, code 2.
    // An origin change can therefore turn one into the other.
    if (std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]) > 6.0e-4f) {
      result.Centro_Code = 0;
      result.Centre = Vec3{t[0] / 2.0f, t[1] / 2.0f, t[2] / 2.0f};
    } else {
      result.Centro_Code = 2;
      result.Centre = Vec3{};
    }
  }
  const int f = group.Centro_Code == 1 ? 1 : 2;

  const int lattice_count = Lattice_State.Count;
  // Centring vectors times reduced operators times 2 for a centre: 2 vectors, 4 operators and a
  // centre give 16. The list is laid out as the m reduced operators, their m inverted partners,
  // then that block repeated for each further centring vector.
  result.Multiplicity = lattice_count * m * f;
  result.Operators.assign(std::size_t(std::max(result.Multiplicity, 0)), Real_Symmetry_Operator_Type{});
  result.Operator_Texts.assign(result.Operators.size(), std::string());
  result.Reduced_Count = m;
  for (int i = 0; i < m && i < int(result.Operators.size()); ++i) result.Operators[std::size_t(i)] = kept[std::size_t(i)];

  result.Lattice_Count = lattice_count;
  result.Centring_Vectors.assign(Lattice_State.Vectors.begin(), Lattice_State.Vectors.begin() + lattice_count);

  result.Crystal_System = group.Crystal_System;
  result.Point_Group = group.Point_Group;
  result.Laue_Class = group.Laue_Class;
  result.Generator_Count = group.Generator_Count;
  result.Number = group.Number;
  result.Setting_Text = detail::Cut(work, 90);
  // Type counts from 1, the text array from 0; a type outside the array leaves the text empty.
  if (Lattice_State.Type >= 1 && Lattice_State.Type <= int(Bravais_Texts.size()))
    result.Bravais_Text = detail::Trim(Bravais_Texts[std::size_t(Lattice_State.Type - 1)]);

  if (result.Centro_Code == 0 || result.Centro_Code == 2)
    result.Centro_Text = detail::Cut("Centric, -1 at " + detail::Trim(QZTV_Strings::Vector_To_Fraction_Text(result.Centre)), 80);
  else
    result.Centro_Text = "Acentric";

  if (f == 2)
    for (int i = 0; i < m; ++i) {
      const auto& op = result.Operators[std::size_t(i)];
      Real_Symmetry_Operator_Type& partner = result.Operators[std::size_t(m + i)];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) partner.Rotation[r][c] = -op.Rotation[r][c];
      Vec3 t{};
      // Inverting through the centre c sends x to 2c - x, so the operator (R, t) becomes (-R, 2c -
      // t). With c = 1/4 and t = 1/2 the new shift is 0.
      for (int r = 0; r < 3; ++r) t[r] = 2.0f * result.Centre[r] - op.Translation[r];
      partner.Translation = QZTV_Math_General::Modulo_Lat(t);
    }
  // These copies read the first m * f operators, so the inverted partners have to be in place
  // before this loop.
  const int block = m * f;
  for (int l = 1; l < lattice_count; ++l)
    for (int i = 0; i < block; ++i) {
      const auto& op = result.Operators[std::size_t(i)];
      Real_Symmetry_Operator_Type& copy = result.Operators[std::size_t(l * block + i)];
      copy.Rotation = op.Rotation;
      Vec3 t{};
      for (int r = 0; r < 3; ++r) t[r] = op.Translation[r] + result.Centring_Vectors[std::size_t(l)][r];
      copy.Translation = QZTV_Math_General::Modulo_Lat(t);
    }
  for (std::size_t i = 0; i < result.Operators.size(); ++i)
    result.Operator_Texts[i] =
        detail::Cut(Real_Symop_To_Text(result.Operators[i].Rotation, result.Operators[i].Translation), Operator_Text_Length);

  result.Hall_Symbol = detail::Cut("From:" + detail::Trim(group.Hall_Symbol), 16);
  result.HM_Symbol = detail::Cut("From:" + detail::Trim(group.HM_Symbol), 20);
  // An unchanged basis keeps the old symbol, even when the origin moves. The "From:" form written
  // above stays for a changed basis, and for number 0 it is rewritten without blanks.
  if (is_unit)
    result.HM_Symbol = detail::Cut(compact_symbol, 20);
  else if (result.Number == 0)
    result.HM_Symbol = detail::Cut("From:" + compact_symbol, 20);

  // The list handed to Generalised_Hall_From_Generators starts with the lattice letter, with a
  // minus when the centre is at the origin. For a centre elsewhere the text at index m follows,
  // the inverted partner of the first operator.
  std::vector<std::string> generators;
  if (result.Centro_Code == 0) {
    generators.push_back(result.Lattice_Letter);
    if (m < int(result.Operator_Texts.size())) generators.push_back(result.Operator_Texts[std::size_t(m)]);
  } else if (result.Centro_Code == 1) {
    generators.push_back(result.Lattice_Letter);
  } else {
    generators.push_back("-" + result.Lattice_Letter);
  }
  // A group of one operator has no second text to offer.
  const int texts = int(result.Operator_Texts.size());
  if (m >= 1 && texts >= 2) generators.push_back(result.Operator_Texts[1]);
  // Groups with at least four reduced operators supply a third operator as a further generator.
  if (m >= 4 && texts >= 3) generators.push_back(result.Operator_Texts[2]);
  result.Generalised_Hall =
      detail::Cut(Generalised_Hall_From_Generators(generators, int(generators.size())), 90);
}

// ================================================================ Generalised_Hall_From_Generators

std::string Generalised_Hall_From_Generators(std::span<const std::string> texts, int n) {
  constexpr int Max_Generators = 24;
  // The count is held within the span, so a negative or too large n is harmless to the indexing
  // below.
  n = std::clamp(n, 0, int(texts.size()));
  std::string symbol;
  std::string centre_text;
  std::string lattice = "P";

  if (n >= 1) {
    const std::string& first = texts[0];
    // The signed marks are tried first, because "-I" also contains the plain letter "I". Lattice
    // letters are capitals, so an operator text such as "-x,-y,z" is not mistaken for one.
    for (std::string_view mark : {"-I", "-A", "-B", "-C", "-R", "-F", "-Z", "-P"})
      if (first.find(mark) != std::string::npos) {
        symbol = std::string(mark);
        break;
      }
    if (symbol.empty())
      for (char c : std::string_view("IABCRFPZ"))
        if (first.find(c) != std::string::npos) {
          symbol = std::string(1, c);
          break;
        }
    if (symbol.size() == 1) lattice = symbol;
  }
  // When the first text names the lattice it is not read as an operator, and the lattice is not
  // derived from translations.
  const bool lattice_part = !symbol.empty();
  const int first_generator = lattice_part ? 1 : 0;

  std::vector<Symmetry_Operator_Type> ops;
  for (int k = first_generator; k < n && int(ops.size()) < Max_Generators; ++k) {
    Symmetry_Operator_Type op;
    Read_Symop_Text(texts[std::size_t(k)], 1, op.Rotation, op.Translation);
    ops.push_back(op);
  }

  if (ops.empty()) {
    if (!lattice_part) symbol = lattice;
  } else {
    std::vector<bool> removed(ops.size(), false);
    if (!lattice_part) {
      // Pure translations among the generators are the centring of the lattice.
      std::array<Vec3, Max_Lattice_Points> centring{};
      int count = 0;
      // Operators with a unit rotation are taken out even when the list of centrings is full, so
      // none of them reaches the element loop.
      for (std::size_t k = 0; k < ops.size(); ++k)
        if (detail::Is_Identity(ops[k].Rotation)) {
          if (count < Max_Lattice_Points) centring[std::size_t(count++)] = ops[k].Translation;
          removed[k] = true;
        }
      if (count > 0) Lattice_Type_Of_Centring(count, centring, lattice);
    }
    const Mat3I minus_one = detail::Negate(detail::Identity());
    bool inversion = false;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      // Just the first inversion is handled. At the origin it becomes the minus before the lattice
      // letter. Elsewhere its text is held in `centre_text` and added after all other elements; a
      // shift of (1/2, 0, 0) is written with the centre (1/4, 0, 0).
      if (removed[k] || ops[k].Rotation != minus_one) continue;
      removed[k] = true;
      inversion = true;
      const Vec3& t = ops[k].Translation;
      if (std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]) < 2.0e-4f) {
        symbol = "-" + lattice;
      } else {
        centre_text =
            "-1" + detail::Trim(QZTV_Strings::Vector_To_Fraction_Text(Vec3{t[0] / 2.0f, t[1] / 2.0f, t[2] / 2.0f}));
        if (!lattice_part) symbol = lattice;
      }
      break;
    }
    if (!inversion && !lattice_part) symbol = lattice;

    for (std::size_t k = 0; k < ops.size(); ++k) {
      if (removed[k]) continue;
      std::string element = detail::Trim(detail::Left_Justify(Symmetry_Element_Symbol(ops[k].Rotation, ops[k].Translation)));
      std::string token;
      if (element.empty()) {
        // No element text: the order of the rotation from its trace and determinant.
        const int trace = QZTV_Math_General::Trace_I(ops[k].Rotation);
        const int det = detail::Determinant_I(ops[k].Rotation);
        int order = 0;
        if (det == 1) {
          // Indexed by trace + 2, with 0 for a trace that no such rotation has. A trace of 1 gives
          // index 3, order 4.
          static const int proper[] = {0, 2, 3, 4, 6, 1};  // traces -2 .. 3
          if (trace >= -2 && trace <= 3) order = proper[trace + 2];
        } else if (det == -1) {
          // Indexed by trace + 3: a mirror has trace 1 and determinant -1, so index 4 gives -2.
          static const int improper[] = {-1, -6, -4, -3, -2, 0};  // traces -3 .. 2
          if (trace >= -3 && trace <= 2) order = improper[trace + 3];
        }
        token = std::to_string(order);
      } else if (const std::size_t close = element.find(')'); close != std::string::npos) {
        // Keeps the text up to the first closing bracket, with the screw or glide part, and drops
        // the location. "3+ (0,0,1/3) 0,0,z" would become "3(0,0,1/3)".
        token = element.substr(0, close + 1);
        if (const std::size_t plus = token.find('+'); plus != std::string::npos) token[plus] = ' ';
        token = compact_text(token);
      } else {
        // Without a bracket the first word is enough, cut at a plus sign: "4+ 0,0,z" would become
        // "4".
        token = element.substr(0, element.find(' '));
        if (const std::size_t plus = token.find('+'); plus != std::string::npos) token.erase(plus);
      }
      symbol = detail::Trim(symbol) + " " + detail::Trim(token);
    }
  }
  // An empty centre text leaves a trailing blank, which the last trim removes.
  symbol = detail::Trim(symbol) + " " + detail::Trim(centre_text);
  return detail::Trim(symbol);
}

// ================================================================ kovarin_SG

namespace {

// Translation windows: a generator is kept only when each translation component is 0 or lies in
// [lo, hi]; the screws and glides of a setting of the crystal system stay inside them.
struct Window {
  float lo, hi;
  // Exact comparison without a tolerance: {0.5, 0.5} lets 0 and 1/2 through and refuses 1/4. A
  // negative value passes, so components are expected in [0, 1).
  bool passes(float u) const { return !((u > 0.0f && u < lo) || u > hi); }
  bool passes(const Vec3& t) const { return passes(t[0]) && passes(t[1]) && passes(t[2]); }
};

// Quarters are let in for tetragonal, cubic and F-centred orthorhombic groups, sixths for the
// trigonal and hexagonal ones. An unknown name gets the narrow window of halves, whereas an
// unknown number in the function below gets the open one.
Window window_of_system_name(std::string_view system, std::string_view letter) {
  const std::string s = detail::Trim(system);
  if (s == "Triclinic") return {0.0f, 1.0f};
  if (s == "Monoclinic") return {0.5f, 0.5f};
  if (s == "Orthorhombic") return letter == "F" ? Window{0.25f, 0.75f} : Window{0.5f, 0.5f};
  if (s == "Tetragonal" || s == "Cubic") return {0.25f, 0.75f};
  if (s == "Rhombohedral" || s == "Hexagonal" || s == "Trigonal") return {1.0f / 6.0f, 5.0f / 6.0f};
  return {0.5f, 0.5f};
}

Window window_of_system_number(int system, std::string_view letter) {
  switch (system) {
    case 1: return {0.0f, 1.0f};
    case 2: return {0.5f, 0.5f};
    case 3: return letter == "F" ? Window{0.25f, 0.75f} : Window{0.5f, 0.5f};
    case 4: case 7: return {0.25f, 0.75f};
    case 5: case 6: return {1.0f / 6.0f, 5.0f / 6.0f};
    default: return {0.0f, 1.0f};
  }
}

// A lattice that the centring analysis could not name: the conventional centrings it holds.
std::string conventional_letter(int count, const std::array<Vec3, Max_Lattice_Points>& vectors) {
  if (count <= 0) return "P";
  bool a = false, b = false, c = false, i = false, r = false;
  for (int k = 0; k < count; ++k) {
    Vec3I v{};
    for (int j = 0; j < 3; ++j) v[j] = detail::Nint(12.0f * vectors[std::size_t(k)][j]);
    // Vectors are compared in whole twelfths, so rounding noise does not matter: 1/2 is 6 and 2/3
    // is 8.
    a = a || v == Vec3I{0, 6, 6};
    b = b || v == Vec3I{6, 0, 6};
    c = c || v == Vec3I{6, 6, 0};
    i = i || v == Vec3I{6, 6, 6};
    r = r || v == Vec3I{8, 4, 4} || v == Vec3I{4, 8, 8};
  }
  // Two different face centrings imply the third: (0, 1/2, 1/2) + (1/2, 0, 1/2) is (1/2, 1/2, 0)
  // up to a whole translation.
  if ((a && (b || c)) || (b && c)) return "F";
  std::string letter = "P";
  if (a) letter = "A";
  if (b) letter = "B";
  if (c) letter = "C";
  if (i) letter = "I";
  if (r) letter = "R";
  return letter;
}

// Drops generators whose rotation mixes axes that the crystal system keeps apart.
bool mixes_axes(std::string_view text, int system) {
  const std::size_t first = text.find(',');
  const std::size_t last = text.rfind(',');
  if (first == std::string_view::npos) return false;
  // Each component is cut out with its commas, which are harmless because the search is for x, y
  // and z.
  const std::string_view c1 = text.substr(0, first + 1);
  const std::string_view c2 = text.substr(first, last - first + 1);
  const std::string_view c3 = text.substr(last);
  auto has = [](std::string_view s, char a, char b) {
    return s.find(a) != std::string_view::npos || s.find(b) != std::string_view::npos;
  };
  // Systems 1 to 3 let each component contain its own letter alone, so "y,x,-z" is reported.
  // Systems 4 to 6 let x and y mix but keep z apart. For other numbers, such as 7, nothing is
  // reported.
  if (system >= 1 && system <= 3) return has(c1, 'y', 'z') || has(c2, 'x', 'z') || has(c3, 'x', 'y');
  if (system >= 4 && system <= 6) {
    const std::string_view before = text.substr(0, last);
    return before.find('z') != std::string_view::npos || has(c3, 'x', 'y');
  }
  return false;
}

}  // namespace

void kovarin_SG(const Mat3R& matrix, const Vec3& origin, const SpaceGroup_Type& group, SpaceGroup_Type& result,
                std::string_view kind, std::string_view lattice) {
  constexpr int Max_Generators = 60;
  // `result` is emptied before `group` is read, so the two must be different objects. The group is
  // then rebuilt from generator texts: centring, transformed operators, and lastly the inversion.
  result = SpaceGroup_Type{};
  Init_Err_Symmetry();
  const std::string transformation = detail::Cut(Setting_Change_Text(matrix, origin, kind), 80);
  const std::string compact_symbol = compact_text(group.HM_Symbol);
  const std::string old_system = group.Crystal_System;

  const Mat3R p = Transformation_Matrix(matrix, kind);
  const int d = int(std::trunc(detail::Determinant_R(matrix)));
  Mat3R p_inverse{};
  if (!detail::Invert_R(p, p_inverse)) {
    Set_Symmetry_Error("Inversion Matrix Failed on: kovarin_SG");
    return;
  }

  std::string letter;
  if (!lattice.empty()) {
    // A lattice given by the caller is taken as it is, first character only, and the centring
    // vectors are not examined.
    letter = std::string(1, lattice.front());
  } else {
    std::array<Vec3, Max_Lattice_Points> candidates{};
    int n = Gather_Centring_Candidates(p_inverse, group, d > 1 ? d : 0, candidates);
    Lattice_Type_Of_Centring(n, candidates, letter);
    if (letter == "Z") letter = conventional_letter(n, candidates);
  }

  std::vector<std::string> generators;
  auto add = [&](std::string text) {
    // Texts beyond the limit of 60 are dropped silently.
    if (int(generators.size()) < Max_Generators) generators.push_back(detail::Cut(text, 40));
  };
  if (letter == "A") add("x,y+1/2,z+1/2");
  else if (letter == "B") add("x+1/2,y,z+1/2");
  else if (letter == "C") add("x+1/2,y+1/2,z");
  else if (letter == "I") add("x+1/2,y+1/2,z+1/2");
  else if (letter == "F") {
    // Two vectors suffice for F, their sum being the third. One does for R: twice (2/3, 1/3, 1/3)
    // is (1/3, 2/3, 2/3) after reduction.
    add("x+1/2,y+1/2,z");
    add("x+1/2,y,z+1/2");
  } else if (letter == "R") add("x+2/3,y+1/3,z+1/3");

  // The crystal system of the new setting is not known yet, so the first selection uses the old
  // system's name with the new lattice letter.
  const Window first_window = window_of_system_name(old_system, letter);
  for (int i = 1; i < group.Reduced_Count && i < int(group.Operators.size()); ++i) {
    const auto& op = group.Operators[std::size_t(i)];
    const Mat3R r = Mul(Mul(p_inverse, Real(op.Rotation)), p);
    Mat3I rounded{};
    bool small = true;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        rounded[a][b] = detail::Nint(r[a][b]);
        small = small && std::abs(rounded[a][b]) < 2;
      }
    // Symop_To_Text is given an integer rotation here, so operators whose new rotation is not
    // integral, or has an element of 2 or more in size, cannot serve as generators.
    if (!small || !QZTV_Math_General::ZbelongM(r)) continue;
    const Vec3 t = New_Translation(p_inverse, op.Rotation, op.Translation, origin);
    if (first_window.passes(t)) add(Symop_To_Text(rounded, t));
  }

  int system = 0;
  {
    std::vector<Mat3I> rotations(generators.size());
    for (std::size_t k = 0; k < generators.size(); ++k) Read_Symop_Text(generators[k], 1, rotations[k]);
    std::string family;
    // The system is worked out from the generators that survived, and its number then selects a
    // second window. The inversion is not among them yet.
    Crystal_System_From_Symops(int(rotations.size()), rotations, system, family);
  }
  const Window second_window = window_of_system_number(system, letter);
  {
    std::vector<std::string> kept;
    // The centring texts go through the same two tests as the operators.
    for (const std::string& text : generators) {
      Mat3I r{};
      Vec3 t{};
      Read_Symop_Text(text, 1, r, t);
      if (!second_window.passes(t)) continue;
      if (mixes_axes(text, system)) continue;
      kept.push_back(text);
    }
    generators = std::move(kept);
  }

  if (group.Centro_Code != 1 && group.Reduced_Count >= 0 && group.Reduced_Count < int(group.Operators.size())) {
    const auto& inversion = group.Operators[std::size_t(group.Reduced_Count)];
    Vec3 t = New_Translation(p_inverse, inversion.Rotation, inversion.Translation, origin);
    // An inversion shift that is a lattice vector of the new cell is equivalent to none, so it is
    // cleared and the centre stays at the origin.
    if (Lattice_Vector_Test(t, letter)) t = Vec3{};
    if (second_window.passes(t)) add(Symop_To_Text(inversion.Rotation, t));
  }

  // Generators whose products hold translations that are not lattice translations of the new
  // cell describe a smaller cell than the one asked for: drop them from the end until none remain.
  for (;;) {
    // The group is rebuilt from scratch on each round. An element symbol starting with 't' marks a
    // pure translation; if that is not a lattice vector, the last generator goes, so the inversion
    // is the first to be given up. Each round shortens the list, which ends the loop.
    Set_SpaceGroup("  ", result, std::span<const std::string>(generators), int(generators.size()), "GEN");
    bool clean = true;
    for (int k = 0; k < result.Multiplicity && k < int(result.Operators.size()) && clean; ++k) {
      const auto& op = result.Operators[std::size_t(k)];
      const std::string element = detail::Left_Justify(Symmetry_Element_Symbol(op.Rotation, op.Translation));
      if (!element.empty() && element.front() == 't' && !Lattice_Vector_Test(op.Translation, result.Lattice_Letter))
        clean = false;
    }
    if (clean || generators.empty()) break;
    generators.pop_back();
  }

  // Set after the loop, as Set_SpaceGroup fills `result`. Identify_Group_Setting then replaces
  // this symbol by the tabulated one or by "Unknown"; it stays when that call stops with an error.
  result.HM_Symbol = lattice.empty() ? detail::Cut("From(" + compact_symbol + ")", 20)
                                     : detail::Cut("From(" + compact_symbol + ") Lat:" + std::string(lattice), 20);
  Identify_Group_Setting(result);
  // Must follow the identification, which writes its own setting text.
  result.Setting_Text = transformation;
}

}  // namespace QZTV_Symmetry

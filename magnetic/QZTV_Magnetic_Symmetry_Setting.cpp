// A magnetic space group described in another setting: operators transformed, centring vectors
// of the new cell found, the operator list completed and checked against the volume ratio.
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <cmath>

namespace QZTV_Magnetic_Symmetry {

namespace {

using QZTV_Symmetry::Mat3I;
using Mat3R = std::array<std::array<float, 3>, 3>;
using detail::Cut;

// Room of the centring list of the new cell.
constexpr int Max_Centring_Vectors = 192;
// Compared with the summed offset of three components in is_null, but with a single component in
// reduced.
constexpr float Null_Tolerance = 0.0002f;

// Distance of a component from the nearest integer.
float off_integer(float c) {
  // Subtracting the floor also works for negative input: -0.1 gives f = 0.9 and so a distance of
  // 0.1.
  const float f = c - std::floor(c);
  return std::min(f, 1.0f - f);
}

// A reduced vector is null when it lies within the tolerance of a lattice vector: components
// just below 1, left by rounding, count as 0.
bool is_null(const Vec3& v) { return off_integer(v[0]) + off_integer(v[1]) + off_integer(v[2]) < Null_Tolerance; }

// Compares modulo the lattice, so 0.99995 and 0 in one component count as the same point, which a
// plain comparison would miss.
bool same_vector(const Vec3& a, const Vec3& b) { return is_null({a[0] - b[0], a[1] - b[1], a[2] - b[2]}); }

Vec3 setting_times(const Mat3R& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

Mat3R setting_times(const Mat3R& a, const Mat3R& b) {
  Mat3R r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

Mat3R to_real(const Mat3I& m) {
  Mat3R r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = float(m[i][j]);
  return r;
}

Mat3R transposed(const Mat3R& m) {
  Mat3R r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m[j][i];
  return r;
}

// A vector brought into [0, 1); a component that rounding leaves just below 1 is the lattice
// point 0, so that one operator is never kept twice as (t) and (t + lattice vector).
Vec3 reduced(const Vec3& v) {
  Vec3 r = QZTV_Math_General::Modulo_Lat(v);
  for (float& c : r)
    if (1.0f - c < Null_Tolerance) c = 0.0f;
  return r;
}

// Float products leave values such as 0.99999, which a plain cast to int would turn into 0.
int nint(float x) { return int(std::lround(x)); }

std::string with_determinant(std::string_view text, float det) {
  return Cut(std::string(QZTV_Strings::Trim(text)) + " -> det: " + platform::Format("(F8.4)", det),
             Transformation_Text_Length);
}

// An operator while it is being transformed. The rotation stays real until the list is complete,
// and time_inversion is 1, or -1 for an operator combined with time reversal.
struct Work_Operator {
  Mat3R rotation{};
  Vec3 translation{};
  int time_inversion = 1;
};

// Translations are compared as they stand, not modulo the lattice, so the caller has to pass them
// through reduced first. Operators differing in time inversion alone are distinct.
bool already_kept(const std::vector<Work_Operator>& kept, const Work_Operator& op) {
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    if (QZTV_Math_General::Equal_Matrix_R(it->rotation, op.rotation, 3) &&
        QZTV_Math_General::Equal_Vector_R(it->translation, op.translation, 3) &&
        it->time_inversion == op.time_inversion)
      return true;
  return false;
}

}  // namespace

// Applies the setting to Given, or its inverse when To_Standard is true, since the text then
// describes the way from New to the standard setting. Without a value the text is applied as given
// and one transformation text is stored. Failures are reported through the module error; New may
// then be partly filled, so the caller must test the error before using it.
void Magnetic_Setting_Change(std::string_view Setting, const Magnetic_Space_Group_Type& Given,
                             Magnetic_Space_Group_Type& New, std::optional<bool> To_Standard) {
  if (&Given == &New) {
    // The result is built from a fresh record: work on a copy of a group handed in as both.
    const Magnetic_Space_Group_Type copy = Given;
    // The local copy is a different object from New, so this call passes the test above and nests
    // just once.
    Magnetic_Setting_Change(Setting, copy, New, To_Standard);
    return;
  }
  New = Magnetic_Space_Group_Type{};
  Clear_Module_Error();
  const std::string setting(QZTV_Strings::Trim(Setting));
  if (setting.empty()) {
    Set_Module_Error(" => The string containing the setting change is empty!");
    return;
  }
  Mat3R M{};
  Vec3 p{};
  QZTV_Strings::Setting_Text_To_Matrix(Setting, M, p);
  if (QZTV_Strings::Strings_Error_Flag) {
    // A half-read matrix or origin would give a wrong group without a word.
    const std::string why(QZTV_Strings::Trim(QZTV_Strings::Strings_Error_Message));
    Set_Module_Error(" => Wrong setting text: " + why.substr(std::min(why.size(), why.find_first_not_of(' '))) +
                     " in: " + setting);
    return;
  }
  // The determinant is the volume ratio of the cells. Zero passes the sign test below and is left
  // to the singular flag of the inversion.
  const float det = QZTV_Math_3D::Determinant_3x3_R(M);
  if (det < 0.0f) {
    Set_Module_Error(" => The transformation matrix should have a positive determinant!");
    return;
  }
  // From here on old and new coordinates are related by x = P x' + p and x' = Q (x - p), which
  // needs the new axes as columns of P.
  Mat3R P = transposed(M), Q{};
  int singular = 0;
  QZTV_Math_3D::Invert_Matrix_3x3(P, Q, singular);
  if (singular != 0) {
    Set_Module_Error(" => Wrong setting! Inversion Matrix Failed in Set_Magnetic_Space_Group!");
    return;
  }
  const Mat3R M_inverse = QZTV_Math_3D::Inverse_3x3(M);
  // The origin of the inverse change: x' = Q x - Q p, so q = -Q p. Doubling the first axis with p
  // = (1/2, 0, 0) gives q = (-1/4, 0, 0).
  Vec3 q = setting_times(Q, p);
  for (float& c : q) c = -c;

  // Texts of both directions.
  std::string origin_text = QZTV_Strings::Vector_To_Fraction_Text(q);
  origin_text = origin_text.substr(1, origin_text.size() >= 2 ? origin_text.size() - 2 : 0);
  std::string matrix_text;
  QZTV_Strings::Matrix_To_Setting_Text(M_inverse, matrix_text, "abc");
  const std::string inverse_text =
      std::string(QZTV_Strings::Trim(matrix_text)) + ";" + std::string(QZTV_Strings::Trim(origin_text));
  // Volume of the new cell over that of the old one, for the direction really applied; it is
  // inverted below together with the matrices.
  float D = det;
  if (To_Standard && *To_Standard) {
    // Matrices and origins must be swapped together, because each origin belongs to its own
    // direction.
    std::swap(P, Q);
    std::swap(p, q);
    D = 1.0f / det;
    New.Transform_To_Standard = with_determinant(setting, det);
    New.Transform_From_Standard = with_determinant(inverse_text, 1.0f / det);
  } else if (To_Standard) {
    New.Transform_To_Standard = with_determinant(inverse_text, 1.0f / det);
    New.Transform_From_Standard = with_determinant(setting, det);
  } else {
    New.Transform_To_Standard = with_determinant(inverse_text, 1.0f / det);
  }

  // Centring vectors of the new cell: the old centrings, the old axes, and for a larger cell
  // the lattice points inside it.
  std::vector<Vec3> centring;
  bool overflow = false;
  auto append = [&](const Vec3& v) {
    // A full list drops the vector and raises the flag, which is turned into an error after the
    // searches.
    if (int(centring.size()) >= Max_Centring_Vectors) {
      overflow = true;
      return;
    }
    centring.push_back(v);
  };
  // Entry 0 is the zero vector, so the centrings proper start at 1.
  for (std::size_t j = 1; j < Given.Centring_Vectors.size(); ++j) {
    const Vec3 v = QZTV_Math_General::Modulo_Lat(setting_times(Q, Given.Centring_Vectors[j]));
    if (!is_null(v)) append(v);
  }
  for (int j = 0; j < 3; ++j) {
    // Column j of Q is old axis j in new coordinates. In a larger cell it can end inside the cell
    // and is then a centring: doubling the first axis gives (1/2, 0, 0).
    const Vec3 v = QZTV_Math_General::Modulo_Lat(Vec3{Q[0][j], Q[1][j], Q[2][j]});
    if (!is_null(v)) append(v);
  }
  if (D > 1.0f) {
    const int m = nint(D);
    // A cell of m times the volume holds at most m - 1 further lattice points, so this is an upper
    // bound. If the axes already supplied some of them, the target is not reached and the loops
    // simply run out.
    const int target = int(centring.size()) + m - 1;
    bool done = int(centring.size()) >= target;
    // Indices 0 to m - 1 are enough when the new axes are old lattice vectors: m times an old
    // lattice vector then belongs to the new lattice, so higher indices repeat points.
    for (int i = 0; i < m && !done; ++i)
      for (int j = 0; j < m && !done; ++j)
        for (int k = 0; k < m && !done; ++k) {
          if (i == 0 && j == 0 && k == 0) continue;
          const Vec3 v = QZTV_Math_General::Modulo_Lat(setting_times(Q, Vec3{float(i), float(j), float(k)}));
          if (is_null(v)) continue;
          bool known = false;
          for (const Vec3& c : centring) known = known || same_vector(v, c);
          if (known) continue;
          append(v);
          done = overflow || int(centring.size()) >= target;
        }
  }
  if (overflow) {
    Set_Module_Error(" => The new setting needs more than 192 centring vectors!");
    return;
  }
  int n = int(centring.size());
  // The vectors go over in a list of full length, with zeros behind the first n entries.
  std::vector<Vec3> room(std::size_t{Max_Centring_Vectors});
  std::copy(centring.begin(), centring.end(), room.begin());
  std::string letter;
  // Resets the error state so that the test below does not pick up an earlier failure.
  QZTV_Symmetry::Init_Err_Symmetry();
  QZTV_Symmetry::Lattice_Type_Of_Centring(n, room, letter);
  if (QZTV_Symmetry::Symmetry_Error) {
    Set_Module_Error(" => The new setting needs more than 192 centring vectors!");
    return;
  }
  QZTV_Symmetry::Set_Lattice_From_Symbol(letter, n, room);
  New.Lattice_Type = Cut(letter, Lattice_Type_Length);
  New.Lattice_Type_Symbol = New.Lattice_Type;
  // n leaves out the zero vector, which is stored as entry 0 and counted here: one centring vector
  // gives two lattice points.
  New.Lattice_Point_Count = n + 1;
  New.Centring_Vectors.assign(std::size_t(n + 1), Vec3{});
  for (int j = 0; j < n; ++j) New.Centring_Vectors[std::size_t(j + 1)] = room[std::size_t(j)];

  // The number of operators per cell grows with its volume: 8 operators and D = 2 give 16, D = 0.5
  // gives 4. The completed list is checked against this number.
  New.General_Multiplicity = nint(D * float(Given.General_Multiplicity));

  // The operators in the new setting, each kept once.
  std::vector<Work_Operator> kept;
  for (std::size_t k = 0; k < Given.Operators.size(); ++k) {
    const auto& op = Given.Operators[k];
    Work_Operator w;
    w.time_inversion = k < Given.Moment_Operators.size() ? nint(Given.Moment_Operators[k].Phase) : 1;
    // The first operator is taken to be the identity, which no change of setting alters, and it
    // keeps its place at the head.
    if (k == 0) {
      w.rotation = to_real(op.Rotation);
      w.translation = op.Translation;
      kept.push_back(w);
      continue;
    }
    const Mat3R W = to_real(op.Rotation);
    // Inserting x = P x' + p into W x + t gives the rotation Q W P and the translation Q (t + W p
    // - p). For an inversion at the old origin and a pure shift p = (1/4, 0, 0), s is -1/2,
    // reduced to 1/2.
    w.rotation = setting_times(setting_times(Q, W), P);
    const Vec3 Wp = setting_times(W, p);
    Vec3 s{};
    for (int i = 0; i < 3; ++i) s[i] = op.Translation[i] + Wp[i] - p[i];
    w.translation = reduced(setting_times(Q, s));
    // In a smaller cell, operators that differed by a centring can coincide once that centring is
    // a lattice vector; one of them is kept.
    if (!already_kept(kept, w)) kept.push_back(w);
  }
  // Fixed before the list grows, so that the loop combines centrings with the transformed
  // operators and not with its own additions.
  const std::size_t first_copies = kept.size();
  for (int c = std::max(1, Given.Lattice_Point_Count); c <= n; ++c) {
    const Vec3& v = New.Centring_Vectors[std::size_t(c)];
    for (std::size_t k = 0; k < first_copies; ++k) {
      Work_Operator w = kept[k];
      Vec3 s{};
      for (int i = 0; i < 3; ++i) s[i] = w.translation[i] + v[i];
      w.translation = reduced(s);
      if (!already_kept(kept, w)) kept.push_back(w);
    }
  }
  // On failure New already holds its lattice and multiplicity, but its operator lists are still
  // empty.
  if (int(kept.size()) != New.General_Multiplicity) {
    Set_Module_Error(" => Error! The total multiplicity has not been recovered");
    return;
  }

  const std::size_t count = kept.size();
  // The four lists run in parallel: index k means the same operator in each.
  New.Operators.assign(count, {});
  New.Moment_Operators.assign(count, {});
  New.Operator_Texts.assign(count, {});
  New.Moment_Operator_Texts.assign(count, {});
  const Mat3I one{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (std::size_t k = 0; k < count; ++k) {
    auto& op = New.Operators[k];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) op.Rotation[i][j] = nint(kept[k].rotation[i][j]);
    op.Translation = kept[k].translation;
    const int s = kept[k].time_inversion;
    // A magnetic moment is an axial vector, so its matrix is the rotation times the determinant
    // and the time inversion. A mirror diag(1, 1, -1) without time reversal gives diag(-1, -1, 1),
    // which keeps a moment along z.
    const int d = nint(QZTV_Math_3D::Determinant_3x3_R(kept[k].rotation));
    auto& mop = New.Moment_Operators[k];
    mop.Phase = float(s);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mop.Rotation[i][j] = op.Rotation[i][j] * d * s;
    // The identity rotation with time reversal is an anti-translation.
    if (QZTV_Math_General::Equal_Matrix_I(op.Rotation, one, 3) && s == -1)
      New.Anti_Centring_Vectors.push_back(op.Translation);
  }
  New.Anti_Translation_Count = int(New.Anti_Centring_Vectors.size());

  New.Magnetic_CIF_Texts = Given.Magnetic_CIF_Texts;
  New.Shubnikov_Number = Given.Shubnikov_Number;
  New.BNS_Number_Text = Given.BNS_Number_Text;
  New.OG_Number_Text = Given.OG_Number_Text;
  New.BNS_Symbol_Text = Given.BNS_Symbol_Text;
  New.OG_Symbol_Text = Given.OG_Symbol_Text;
  New.Point_Group_Symbol = Given.Point_Group_Symbol;
  New.Group_Type = Given.Group_Type;
  New.Parent_Group_Number = Given.Parent_Group_Number;
  New.Parent_Group_Symbol = Given.Parent_Group_Symbol;
  New.Crystal_System = Given.Crystal_System;
  New.Is_Standard_Setting = false;

  // Centrosymmetry in the new setting.
  const Mat3I minus_one{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  // 0 means no inversion, 1 an inversion away from the origin, 2 one at the origin. Inversions
  // combined with time reversal are passed over, and the search goes on after code 1 because a
  // later operator may still give 2.
  New.Centre_Code = 0;
  Vec3 centre{};
  for (std::size_t k = 0; k < count; ++k) {
    const auto& op = New.Operators[k];
    if (!QZTV_Math_General::Equal_Matrix_I(op.Rotation, minus_one, 3) || New.Moment_Operators[k].Phase < 0.0f)
      continue;
    if (New.Centre_Code == 0) New.Centre_Code = 1;
    centre = op.Translation;
    if (std::fabs(centre[0]) + std::fabs(centre[1]) + std::fabs(centre[2]) < 0.001f) {
      New.Centre_Code = 2;
      break;
    }
  }
  New.Centrosymmetry_Text = "Non-Centrosymmetric";
  if (New.Centre_Code == 1) {
    New.Centrosymmetry_Text = "Centrosymmetric, -1 not @the origin";
    // The fixed point of -x + t is t / 2, so a translation of (1/2, 0, 0) puts the centre at (1/4,
    // 0, 0).
    New.Centre_Position = {0.5f * centre[0], 0.5f * centre[1], 0.5f * centre[2]};
  } else if (New.Centre_Code == 2) {
    New.Centrosymmetry_Text = "Centrosymmetric, -1@the origin";
  }
  New.Reduced_Operator_Count = New.General_Multiplicity / New.Lattice_Point_Count;
  // Just an inversion at the origin halves the count: 16 operators with 2 lattice points leave 8,
  // then 4.
  if (New.Centre_Code == 2) New.Reduced_Operator_Count /= 2;

  for (std::size_t k = 0; k < count; ++k) {
    const std::string text = QZTV_Symmetry::Get_Shubnikov_Operator_Text(
        New.Operators[k].Rotation, New.Moment_Operators[k].Rotation, New.Operators[k].Translation,
        Given.Magnetic_CIF_Texts);
    // The split gets the same format flag as the text above, so both follow one notation.
    detail::Split_Shubnikov_Text(text, Given.Magnetic_CIF_Texts, New.Operator_Texts[k], New.Moment_Operator_Texts[k]);
  }
}

}  // namespace QZTV_Magnetic_Symmetry

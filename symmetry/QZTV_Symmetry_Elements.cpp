// Symmetry-element symbols: the kind, sense, intrinsic translation and location of the
// element of an operator ("2 (0,0,1/2) 0,0,z"), the check of generator texts and the
// look-ups that name a rotation through the constant tables.
#include "symmetry/QZTV_Symmetry.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>

namespace QZTV_Symmetry {

namespace {

// Wide enough for a third typed as 0.3333, which is off by about 0.00003, but not for 0.333, which
// is off by 0.00033.
constexpr float Tol = 2.0e-4f;

// The sign counts: -1/2 is not near 1/2, which is why glide_letter has separate tests for negative
// components.
bool near(float a, float b) { return std::fabs(a - b) <= Tol; }

Vec3 mat_vec(const Mat3I& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = float(m[i][0]) * v[0] + float(m[i][1]) * v[1] + float(m[i][2]) * v[2];
  return r;
}

// Despite the name this is W - I. A fixed point obeys W x + t = x, that is (W - I) x = -t, so
// callers pair this matrix with a negated translation.
Mat3I minus_identity_plus(const Mat3I& w) {
  Mat3I a = w;
  for (int i = 0; i < 3; ++i) a[i][i] -= 1;
  return a;
}

std::string point_text(const Vec3& v) { return Point_Set_Text(v, Vec3{}, Vec3I{}); }

// Solves A x = b and writes the solution as text. The set is returned as x_i = x0_i + c_i *
// (parameter k_i), with k_i = 0 for a constant component; sense_of_rotation needs these three
// values, not only the text.
std::string solve_text(const Mat3I& a, const Vec3& b, Vec3& x0, Vec3& c, Vec3I& k) {
  detail::Solve_Integer_System(a, b, x0, c, k);
  return Point_Set_Text(x0, c, k);
}

// '+' or '-': the sense of a rotation about the axis (x0, c, k) seen from its direction.
char sense_of_rotation(const Mat3I& w, const Vec3& t, const Vec3& x0, const Vec3& c, const Vec3I& k, bool proper) {
  // Two points of the axis: p0 has the free parameter at 0, p1 has it at 1. For the axis x,x,1/4
  // they are (0,0,1/4) and (1,1,1/4).
  Vec3 p0{}, p1{1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    if (k[i] == 0) {
      p0[i] = x0[i];
      p1[i] = x0[i];
    } else {
      p0[i] = x0[i] + c[i] * p0[k[i] - 1];
      p1[i] = x0[i] + c[i] * p1[k[i] - 1];
    }
  }
  // Picks a positive component of p1, which can then serve as divisor when q is chosen with a zero
  // scalar product with p1. If there is none, q starts at the origin.
  int j = -1;
  for (int i = 0; i < 3 && j < 0; ++i)
    if (p1[i] > 0.0f) j = i;
  Vec3 q{};
  if (j == 0) {
    q[1] = 0.7f * p1[1];
    q[2] = 0.5f * p1[2];
    q[0] = -(q[1] * p1[1] + q[2] * p1[2]) / p1[0];
  } else if (j == 1) {
    q[0] = 0.5f * p1[0];
    q[2] = 0.7f * p1[2];
    q[1] = -(q[0] * p1[0] + q[2] * p1[2]) / p1[1];
  } else if (j == 2) {
    q[0] = 0.5f * p1[0];
    q[1] = 0.7f * p1[1];
    q[2] = -(q[0] * p1[0] + q[1] * p1[1]) / p1[2];
  }
  // A third point on the axis would make the determinant below vanish, so components of q that
  // coincide with p0 are moved by unequal amounts. For the axis 0,0,z this turns q from (0,0,0)
  // into (0.5, 1, 1.5).
  static const float add[3] = {0.5f, 1.0f, 1.5f};
  for (int i = 0; i < 3; ++i)
    if (std::fabs(q[i] - p0[i]) <= Tol) q[i] = q[i] * q[i] + add[i];
  Vec3 qp = mat_vec(w, q);
  for (int i = 0; i < 3; ++i) qp[i] += t[i];
  Mat3R m{};
  for (int i = 0; i < 3; ++i) {
    m[0][i] = p1[i] - p0[i];
    m[1][i] = q[i] - p0[i];
    m[2][i] = qp[i] - p0[i];
  }
  // The sign tells to which side the image of q turns. For -y,x,z the rows are (0,0,1),
  // (0.5,1,1.5) and (-1,0.5,1.5), giving 1.25 and so '+'. A screw translation only adds a multiple
  // of the first row and leaves the value unchanged.
  const float D = detail::Determinant_R(m);
  // A rotoinversion also sends q through the inversion point, which reverses the determinant;
  // y,-x,-z gives -1.25 but has the same sense as -y,x,z.
  if (proper) return D > 0.0f ? '+' : '-';
  return D > 0.0f ? '-' : '+';
}

// The tests run in sequence and a later match replaces an earlier one; 'g' remains when none
// applies. Halves are compared as given, quarters only after folding.
char glide_letter(const Vec3& g) {
  char L = 'g';
  const float h = 0.5f;
  if (near(g[0], h) && near(g[1], 0) && near(g[2], 0)) L = 'a';
  if (near(g[1], h) && near(g[0], 0) && near(g[2], 0)) L = 'b';
  if (near(g[2], h) && near(g[0], 0) && near(g[1], 0)) L = 'c';
  if (near(g[0], h) && near(g[1], h) && near(g[2], 0)) L = 'n';
  if (near(g[1], h) && near(g[2], h) && near(g[0], 0)) L = 'n';
  if (near(g[0], h) && near(g[2], h) && near(g[1], 0)) L = 'n';
  if (near(g[0], h) && near(g[1], h) && near(g[2], h)) L = 'n';
  if (near(g[0], -h) && near(g[1], h) && near(g[2], h)) L = 'n';
  if (near(g[0], h) && near(g[1], -h) && near(g[2], h)) L = 'n';
  if (near(g[0], h) && near(g[1], h) && near(g[2], -h)) L = 'n';
  Vec3 f{};
  for (int i = 0; i < 3; ++i) {
    // Folds the component into the range above -1/2 up to 1/2, so 3/4 becomes -1/4. Adding 10
    // first keeps the value positive for moderate input, where trunc acts as a floor: -1/4 gives
    // 9.75, then 0.75, then -1/4.
    f[i] = (g[i] + 10.0f) - std::trunc(g[i] + 10.0f);
    if (f[i] > 0.5f) f[i] -= 1.0f;
  }
  const float q = 0.25f;
  auto a = [](float v) { return std::fabs(v); };
  if (near(f[0], q) && near(a(f[1]), q) && near(f[2], 0)) L = 'd';
  if (near(f[1], q) && near(a(f[2]), q) && near(f[0], 0)) L = 'd';
  if (near(f[2], q) && near(a(f[0]), q) && near(f[1], 0)) L = 'd';
  if (near(f[0], q) && near(f[1], q) && near(a(f[2]), q)) L = 'd';
  if (near(f[1], q) && near(a(f[0]), q) && near(f[2], q)) L = 'd';
  if (near(f[0], q) && near(a(f[1]), q) && near(f[2], q)) L = 'd';
  if (near(f[0], -q) && near(a(f[2]), q) && near(f[1], q)) L = 'd';
  if (near(f[1], -q) && near(a(f[0]), q) && near(f[2], q)) L = 'd';
  if (near(f[2], -q) && near(a(f[1]), q) && near(f[0], q)) L = 'd';
  return L;
}

// Knows lower-case letters only, so texts must be lowered before they reach drop_translation.
bool has_letter(std::string_view s) {
  return s.find_first_of("xyz") != std::string_view::npos;
}

// The component without its translation part ("x+1/2" -> "x", "1/2-x" -> "-x").
std::string drop_translation(std::string s) {
  bool shortened = false;
  // A part without a letter is the translation, whether it stands last ("x+1/2") or first
  // ("1/2+x"). In "x+y" both sides hold a letter and nothing is cut.
  const std::size_t last_plus = s.rfind('+');
  if (last_plus != std::string::npos) {
    if (!has_letter(std::string_view(s).substr(last_plus + 1))) {
      s = s.substr(0, last_plus);
      shortened = true;
    } else {
      const std::size_t first_plus = s.find('+');
      if (first_plus >= 1 && !has_letter(std::string_view(s).substr(0, first_plus))) {
        s = s.substr(first_plus + 1);
        shortened = true;
      }
    }
  }
  // Reached only if no plus sign marked a translation. A leading number is cut in front of the
  // minus, which belongs to the letter: "1/2-x+y" becomes "-x+y".
  if (!shortened) {
    const std::size_t last_minus = s.rfind('-');
    if (last_minus != std::string::npos) {
      if (!has_letter(std::string_view(s).substr(last_minus + 1))) {
        s = s.substr(0, last_minus);
      } else {
        const std::size_t first_minus = s.find('-');
        if (first_minus >= 1 && !has_letter(std::string_view(s).substr(0, first_minus))) s = s.substr(first_minus);
      }
    }
  }
  return s;
}

// Finds the rotation among the tables: a signed index, 0 when absent (error state set).
int table_index(const Mat3I& rot, int first, int last) {
  int e = 0;
  Get_Rotation_Index(rot, first, last, e);
  return e;
}

}  // namespace

// Writes the set x0 + c * parameter, such as "x,x+1/2,0". Components with a coefficient near zero
// show only their constant; with all coefficients zero the result is a plain point or vector.
std::string Point_Set_Text(const Vec3& x0, const Vec3& c, const Vec3I& k) {
  Vec3 d = c;
  // One coefficient of 1/2 doubles all three, since scaling the parameter leaves the line the
  // same: 1/2 and 1 on y give "y,2y,0" instead of halves.
  for (int i = 0; i < 3; ++i)
    if (detail::Fraction_Text(c[i]).find("1/2") != std::string::npos) {
      for (int q = 0; q < 3; ++q) d[q] = 2.0f * c[q];
      break;
    }
  static const char letters[3] = {'x', 'y', 'z'};
  std::string out;
  for (int i = 0; i < 3; ++i) {
    std::string s;
    if (std::fabs(d[i]) <= Tol) {
      s = detail::Fraction_Text(x0[i]);
      if (!s.empty() && s[0] == '+') s.erase(0, 1);
    } else {
      s = detail::Fraction_Text(d[i]);
      // A coefficient of one is shown by its sign alone: "+1" vanishes and "-1" leaves "-", giving
      // "x" and "-x".
      if (std::fabs(std::fabs(d[i]) - 1.0f) <= Tol) {
        if (s.rfind("+1", 0) == 0) s.erase(0, 2);
        else if (s.rfind("-1", 0) == 0) s = "-" + s.substr(2);
      } else if (!s.empty() && s[0] == '+') {
        s.erase(0, 1);
      }
      if (k[i] >= 1 && k[i] <= 3) s += letters[k[i] - 1];
      if (std::fabs(x0[i]) > 0.0f) s += detail::Fraction_Text(x0[i]);
    }
    if (i > 0) out += ',';
    out += s;
  }
  std::string clean;
  for (char ch : out)
    if (ch != ' ') clean += ch;
  return clean;
}

// The rotation type selects how the translation is split into an intrinsic part and a part that
// only locates the element. A type without a case gives an empty text.
std::string Symmetry_Element_Symbol(const Mat3I& w, const Vec3& t) {
  const int n = Get_Rotation_Type(w);
  // Clears whatever error state the type search or a caller left behind.
  Init_Err_Symmetry();
  Vec3 x0{}, c{};
  Vec3I k{};
  switch (n) {
    case 1: {
      // The limit is three times Tol, as three components are added up.
      if (std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]) <= 6.0e-4f) return "1";
      return "t (" + point_text(t) + ")";
    }
    case -1:
      // The inversion -x + t leaves x = t/2 in place: a translation of (1/2,0,0) puts the centre
      // at 1/4,0,0.
      return "-1 " + point_text(Vec3{t[0] / 2.0f, t[1] / 2.0f, t[2] / 2.0f});
    case 2:
    case 3:
    case 4:
    case 6: {
      // Sums t + Wt + W²t and so on, the translation of the n-th power, whose rotation is the
      // identity. Divided by n it is the screw part. For -x+1/2,-y,z+1/2 the sum is (0,0,1) and
      // the screw part (0,0,1/2).
      Vec3 s = t;
      Mat3I M = detail::Identity();
      for (int p = 1; p < n; ++p) {
        M = detail::Multiply(M, w);
        const Vec3 mw = mat_vec(M, t);
        for (int i = 0; i < 3; ++i) s[i] += mw[i];
      }
      const Mat3I a = minus_identity_plus(w);
      const bool pure = std::fabs(s[0]) <= Tol && std::fabs(s[1]) <= Tol && std::fabs(s[2]) <= Tol;
      Vec3 g{};
      if (!pure)
        for (int i = 0; i < 3; ++i) g[i] = s[i] / float(n);
      // With the screw part left in, no point would be fixed and the system would have no
      // solution. In the same example (1/2,0,0) remains, -2x = -1/2 gives x = 1/4, and the symbol
      // is "2 (0,0,1/2) 1/4,0,z".
      const std::string axis = solve_text(a, Vec3{-(t[0] - g[0]), -(t[1] - g[1]), -(t[2] - g[2])}, x0, c, k);
      const char sense = sense_of_rotation(w, t, x0, c, k, true);
      std::string out = std::to_string(n);
      // Turning by 180 degrees is the same either way, so a two-fold axis shows no sense.
      if (n != 2) out += sense;
      if (!pure) out += " (" + point_text(g) + ")";
      return out + " " + axis;
    }
    case -2: {
      // A reflection applied twice is the identity, so half of Wt + t is the glide part. For
      // x,-y+1/2,z+1/2 it is (0,0,1/2), and the rest puts the plane at y = 1/4: "c x,1/4,z".
      const Vec3 wt = mat_vec(w, t);
      Vec3 s{};
      for (int i = 0; i < 3; ++i) s[i] = wt[i] + t[i];
      const Mat3I a = minus_identity_plus(w);
      if (std::fabs(s[0]) <= Tol && std::fabs(s[1]) <= Tol && std::fabs(s[2]) <= Tol)
        return "m " + solve_text(a, Vec3{-t[0], -t[1], -t[2]}, x0, c, k);
      const Vec3 g{s[0] / 2.0f, s[1] / 2.0f, s[2] / 2.0f};
      const std::string plane = solve_text(a, Vec3{-(t[0] - g[0]), -(t[1] - g[1]), -(t[2] - g[2])}, x0, c, k);
      const char L = glide_letter(g);
      // The letters a, b and c already fix the glide vector; n, d and g do not, so there it is
      // written out.
      if (L == 'a' || L == 'b' || L == 'c') return std::string(1, L) + " " + plane;
      return std::string(1, L) + " (" + point_text(g) + ") " + plane;
    }
    case -3:
    case -4:
    case -6: {
      const Mat3I a = minus_identity_plus(w);
      // The inversion point gets its own variables, because x0, c and k must describe the axis
      // when the sense is determined.
      Vec3 xi{}, ci{};
      Vec3I ki{};
      const std::string inversion_point = solve_text(a, Vec3{-t[0], -t[1], -t[2]}, xi, ci, ki);
      // The operator itself fixes just one point, but its square is a proper rotation that fixes
      // the whole axis. The square moves x to W²x + Wt + t, hence the right-hand side below.
      const Mat3I a2 = minus_identity_plus(detail::Multiply(w, w));
      const Vec3 wt = mat_vec(w, t);
      const std::string axis = solve_text(a2, Vec3{-(wt[0] + t[0]), -(wt[1] + t[1]), -(wt[2] + t[2])}, x0, c, k);
      const char sense = sense_of_rotation(w, t, x0, c, k, false);
      return std::to_string(n) + sense + " " + axis + "; " + inversion_point;
    }
    default:
      return std::string();
  }
}

std::string Symmetry_Element_Symbol_Op(const Symmetry_Operator_Type& op) {
  return Symmetry_Element_Symbol(op.Rotation, op.Translation);
}

std::string Symmetry_Element_Symbol_Text(std::string_view text) {
  Mat3I r{};
  Vec3 t{};
  Read_Symop_Text(text, 1, r, t);
  return Symmetry_Element_Symbol(r, t);
}

// Judges the rotation part of a generator by determinant and trace. The type text is written even
// when the matrix is then refused, so valid and the error state decide whether it means anything.
// On entry type_text serves as the fallback when no case applies.
void Check_Generator_Matrix(std::string_view generator, bool& valid, std::string& type_text) {
  valid = false;
  Init_Err_Symmetry();
  const std::string g(generator);
  const std::size_t first = g.find(',');
  const std::size_t last = g.rfind(',');
  std::string parts[3];
  // Without a comma the whole text is the first component; with a single one the middle component
  // stays empty.
  if (first == std::string::npos) {
    parts[0] = g;
  } else {
    parts[0] = g.substr(0, first);
    parts[1] = first == last ? std::string() : g.substr(first + 1, last - first - 1);
    parts[2] = g.substr(last + 1);
  }
  Mat3R R{};
  for (int i = 0; i < 3; ++i) {
    std::string comp;
    for (char ch : detail::Trim(parts[i]))
      if (ch != ' ') comp += ch;
    comp = drop_translation(QZTV_Strings::Lower_Case(comp));
    std::array<float, 3> row{};
    QZTV_Strings::Row_From_Component_Text(comp, row, "xyz");
    R[i] = row;
  }
  Mat3R N{};
  // Sum of the distances of the entries from their nearest integers; "x/2,y,z" gives 0.5 and is
  // refused below.
  float off = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      N[i][j] = float(detail::Nint(R[i][j]));
      off += std::fabs(R[i][j] - N[i][j]);
    }
  const float det = detail::Determinant_R(R);
  const int d = detail::Nint(det);
  const int trace = detail::Nint(QZTV_Math_General::Trace_R(R));
  std::string type = type_text;
  // Translations were dropped, so a rotation cannot be told from its screws, nor a mirror from a
  // glide: "-y,x,z+1/2" has determinant 1 and trace 1 and is reported as "4 or 41,42...".
  if (d == -1) {
    switch (trace) {
      case -3: type = "-1"; break;
      case -2: type = "-6"; break;
      case -1: type = "-4"; break;
      case 0: type = "-3"; break;
      case 1: type = "m or g"; break;
      default: break;
    }
  } else if (d == 1) {
    switch (trace) {
      case -1: type = "2 or 21"; break;
      case 0: type = "3 or 31/32"; break;
      case 1: type = "4 or 41,42..."; break;
      case 2: type = "6 or 61,62,..."; break;
      case 3: type = "1"; break;
      default: break;
    }
  }
  type_text = detail::Trim(type) + "  [undet. loc.]";
  if (off > Tol) {
    Set_Symmetry_Error("The matrix corresponding to a generator has non-integer values!");
  } else if (std::fabs(std::fabs(det) - 1.0f) > Tol) {
    Set_Symmetry_Error("The matrix corresponding to a generator has a determinant with absolute value different of 1.0");
  } else {
    valid = true;
  }
}

void Check_Generator_Matrix(std::string_view generator, bool& valid) {
  // Without the type text the check is the same; only the text is not handed back.
  std::string type;
  Check_Generator_Matrix(generator, valid, type);
}

// Finds for the entries of the symbol an operator each, by comparing them with the element symbols
// of the operators. For "P 21/c" the entries become "2" and "c". The numbers count from 1; an
// entry without a match keeps number 0 and an empty text, yet is included in count.
void Operators_For_HM_Symbol(const SpaceGroup_Type& group, std::vector<std::string>& texts, std::vector<int>& numbers,
                             int& count) {
  // Removes the leading lattice letter; a setting suffix after a colon goes below.
  std::string hm = group.HM_Symbol.size() > 1 ? group.HM_Symbol.substr(1) : std::string();
  hm = detail::Trim(detail::Left_Justify(detail::Cut(hm, 19)));
  const std::size_t colon = hm.find(':');
  if (colon != std::string::npos) hm = hm.substr(0, colon);
  std::vector<std::string> entries;
  std::size_t pos = 0;
  int parts = 0;
  while (pos < hm.size() && parts < 3) {
    while (pos < hm.size() && hm[pos] == ' ') ++pos;
    if (pos >= hm.size()) break;
    std::size_t end = hm.find(' ', pos);
    if (end == std::string::npos) end = hm.size();
    const std::string part = hm.substr(pos, end - pos);
    ++parts;
    const std::size_t slash = part.find('/');
    if (slash != std::string::npos) {
      entries.push_back(detail::Cut(part.substr(0, slash), 6));
      entries.push_back(detail::Cut(part.substr(slash + 1), 6));
    } else {
      entries.push_back(detail::Cut(part, 6));
    }
    pos = end;
  }
  static const char* screws[] = {"21", "31", "32", "41", "42", "43", "61", "62", "63", "64", "65"};
  static const char* orders[] = {"2", "3", "3", "4", "4", "4", "6", "6", "6", "6", "6"};
  std::vector<std::string> kept;
  for (std::string e : entries) {
    // An entry of "1" names no element to look for; "-1" stays, as it begins with the minus sign.
    if (e.empty() || e[0] == '1') continue;
    // The symbol of a screw axis starts with its order, as in "2 (0,0,1/2) 0,0,z", so "21" would
    // find nothing and is replaced by "2".
    for (int s = 0; s < 11; ++s)
      if (e == screws[s]) {
        e = orders[s];
        break;
      }
    kept.push_back(e);
  }
  count = int(kept.size());
  numbers.assign(kept.size(), 0);
  std::vector<bool> matched(kept.size(), false);
  // Starts at the second operator, the first being taken as the identity, and ends as soon as no
  // entry is open.
  for (int op = 2; op <= group.Multiplicity && op <= int(group.Operator_Texts.size()); ++op) {
    bool open = false;
    for (bool m : matched) open = open || !m;
    if (!open) break;
    std::string symbol = Symmetry_Element_Symbol_Text(group.Operator_Texts[op - 1]);
    symbol = detail::Cut(symbol, 60);
    const std::string word = symbol.substr(0, std::min<std::size_t>(symbol.find(' '), 6));
    // An operator fills only the first open entry that it matches, so the three entries of "P 21
    // 21 21" receive three different operators.
    for (std::size_t e = 0; e < kept.size(); ++e)
      if (!matched[e] && word.find(kept[e]) != std::string::npos) {
        numbers[e] = op;
        matched[e] = true;
        break;
      }
  }
  texts.assign(kept.size(), std::string());
  for (std::size_t e = 0; e < kept.size(); ++e)
    if (numbers[e] > 0) texts[e] = group.Operator_Texts[numbers[e] - 1];
}

// The sign of the index selects the half of the text table: without it -1 leads to position 24 of
// the cubic table, counted from 0, and -25 to position 12 of the hexagonal one.
std::string Rotation_Moment_Text(const Mat3I& rot) {
  Init_Err_Symmetry();
  const int e = table_index(rot, 1, 36);
  if (e == 0) return std::string();
  const int a = std::abs(e);
  if (Lattice_State.Hexagonal && a >= 25 && a <= 36) return Hexagonal_Moment_Texts[a - 24 + (e < 0 ? 12 : 0) - 1];
  // Indices above 24 belong to the hexagonal tables and have no text unless hexagonal axes are
  // set.
  if (a > 24) return std::string();
  return Cubic_Moment_Texts[a + (e < 0 ? 24 : 0) - 1];
}

// Searches only the index range of the current axes, so Lattice_State must be set before the call;
// a rotation outside that range gives an empty text.
std::string Rotation_Element_Symbol(const Mat3I& rot) {
  const bool hex = Lattice_State.Hexagonal;
  const int e = hex ? table_index(rot, 25, 36) : table_index(rot, 1, 24);
  if (e == 0) return std::string();
  const int a = std::abs(e);
  if (hex) return std::string(Hexagonal_Element_Symbols[a - 24 + (e < 0 ? 12 : 0) - 1]);
  return std::string(Cubic_Element_Symbols[a + (e < 0 ? 24 : 0) - 1]);
}

std::string Rotation_Element_Label(const Mat3I& rot) {
  const bool hex = Lattice_State.Hexagonal;
  const int e = hex ? table_index(rot, 25, 36) : table_index(rot, 1, 24);
  if (e == 0) return std::string();
  const int a = std::abs(e);
  if (hex) {
    const int i = a - 24 + (e < 0 ? 12 : 0) - 1;
    return std::string(Hexagonal_Element_Symbols[i]) + " -> " + std::string(Hexagonal_Operator_Labels[i]);
  }
  const int i = a + (e < 0 ? 24 : 0) - 1;
  return std::string(Cubic_Element_Symbols[i]) + " -> " + std::string(Cubic_Operator_Labels[i]);
}

// The index counts from 1 through both halves of a table, up to 24 for hexagonal and 48 for other
// axes. One outside the range leaves the part before the bar empty.
std::string Tabulated_Symop_Text(int index, const Vec3& trans) {
  std::string out = "{";
  if (Lattice_State.Hexagonal) {
    if (index >= 1 && index <= 24) out += std::string(Hexagonal_Operator_Texts[index - 1].substr(1, 12));
  } else {
    if (index >= 1 && index <= 48) out += std::string(Cubic_Operator_Texts[index - 1].substr(1, 8));
  }
  out += "|";
  for (int i = 0; i < 3; ++i) {
    const float t = trans[i];
    // Sizes are compared without sign, and the sign or a blank is put in front. A component that
    // matches no tabulated fraction adds nothing to the text.
    for (int k = 0; k < 16; ++k)
      if (std::fabs(Special_Fractions[k] - std::fabs(t)) < Tol) {
        out += (t < 0.0f) ? "-" : " ";
        out += Special_Fraction_Texts[k];
        break;
      }
  }
  out += "}";
  return out;
}

}  // namespace QZTV_Symmetry

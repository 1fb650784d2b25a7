// Reflection records, asymmetric units of the Laue classes, absences, equivalence,
// multiplicities and the metrics of single reflections.
#include "crystal/QZTV_Reflections.h"

#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace QZTV_Reflections {

bool Reflections_Error_Flag = false;
std::string Reflections_Error_Message;

void Clear_Module_Error() {
  Reflections_Error_Flag = false;
  Reflections_Error_Message.clear();
}

// ---------------------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------------------

namespace detail {

int Nint(float x) { return int(std::lround(x)); }

bool Is_Zero(const Vec3I& h) { return h[0] == 0 && h[1] == 0 && h[2] == 0; }

Vec3I Negate(const Vec3I& h) { return {-h[0], -h[1], -h[2]}; }

Vec3 Negate(const Vec3& h) { return {-h[0], -h[1], -h[2]}; }

char Monoclinic_Axis(const SpaceGroup_Type& group) {
  const std::string& s = group.Setting_Choice;
  char c = s.empty() ? ' ' : s[0];
  if (c == '-') c = s.size() > 1 ? s[1] : ' ';
  return (c == 'a' || c == 'b' || c == 'c') ? c : 'b';
}

}  // namespace detail

namespace {

using detail::Is_Zero;
using detail::Negate;

constexpr Vec3I Zero{0, 0, 0};

// Of h and -h, the one whose first non-zero component in the given order is positive.
Vec3I Friedel_Choice(const Vec3I& h, int first, int second, int third) {
  for (int i : {first, second, third}) {
    if (h[i] > 0) return h;
    if (h[i] < 0) return Negate(h);
  }
  return h;
}

// The class name of a text argument: lower case, trailing blanks removed.
std::string Class_Text(std::string_view laue) {
  return std::string(QZTV_Strings::Trim(QZTV_Strings::Lower_Case(laue)));
}

std::string Trimmed(std::string_view s) { return std::string(QZTV_Strings::Trim(s)); }

bool Real_Equal(float a, float b) { return std::fabs(a - b) <= Reflection_Tolerance; }

bool Non_Integral(float x) { return std::fabs(x - float(detail::Nint(x))) > Reflection_Tolerance; }

float Phase_Shift(const Vec3& h, const Vec3& t) { return h[0] * t[0] + h[1] * t[1] + h[2] * t[2]; }

Vec3 To_Real(const Vec3I& h) { return {float(h[0]), float(h[1]), float(h[2])}; }

int Operator_Limit(const SpaceGroup_Type& g, int n) { return std::min<int>(n, int(g.Operators.size())); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Class tests
// ---------------------------------------------------------------------------------------

Vec3I Asu_Test_Triclinic(const Vec3I& h) { return Friedel_Choice(h, 2, 0, 1); }

Vec3I Asu_Test_Monoclinic(const Vec3I& h, std::optional<std::string_view> axis) {
  char letter = 'b';
  if (axis && !axis->empty() && (*axis)[0] != ' ') letter = char(std::tolower((unsigned char)(*axis)[0]));
  switch (letter) {
    case 'b': {
      const Vec3I c = Friedel_Choice(h, 2, 1, 0);
      if ((c[2] == 0 && c[0] >= 0) || (c[2] != 0 && c[1] >= 0)) return c;
      return Zero;
    }
    case 'c': {
      const Vec3I c = Friedel_Choice(h, 2, 1, 0);
      if ((c[1] == 0 && c[0] >= 0) || (c[1] > 0 && c[2] >= 0)) return c;
      return Zero;
    }
    case 'a': {
      // Two-fold along a: the class of (h k l) is h k l, h -k -l, -h -k -l, -h k l.  After the
      // Friedel choice h >= 0; the zone h = 0 holds only Friedel pairs (the choice settles it),
      // and in the zone l = 0 the pair h k 0, h -k 0 is split by the sign of k.
      const Vec3I c = Friedel_Choice(h, 0, 2, 1);
      if (Is_Zero(c)) return Zero;
      if (c[0] == 0) return c;
      if (c[2] > 0) return c;
      if (c[2] == 0 && c[1] >= 0) return c;
      return Zero;
    }
    default:
      return Zero;
  }
}

Vec3I Asu_Test_Orthorhombic(const Vec3I& h) {
  const Vec3I c = Friedel_Choice(h, 0, 1, 2);
  if (c[0] >= 0 && c[1] >= 0 && c[2] >= 0) return c;
  return Zero;
}

namespace {

Vec3I Four_Or_Six(const Vec3I& h, const std::string& cls, const char* low, const char* high) {
  const Vec3I c = Friedel_Choice(h, 0, 1, 2);
  if (cls == low) {
    if (c[2] >= 0 && ((c[0] > 0 && c[1] > 0) || (c[0] == 0 && c[1] >= 0))) return c;
    return Zero;
  }
  if (cls == high) {
    if (c[0] >= 0 && c[1] >= 0 && c[2] >= 0 && c[0] >= c[1]) return c;
    return Zero;
  }
  return Zero;
}

}  // namespace

Vec3I Asu_Test_Tetragonal(const Vec3I& h, std::string_view laue) {
  return Four_Or_Six(h, Class_Text(laue), "4/m", "4/mmm");
}

Vec3I Asu_Test_Hexagonal(const Vec3I& h, std::string_view laue) {
  return Four_Or_Six(h, Class_Text(laue), "6/m", "6/mmm");
}

Vec3I Asu_Test_Trigonal(const Vec3I& h, std::string_view laue) {
  const std::string cls = Class_Text(laue);
  const Vec3I c = Friedel_Choice(h, 0, 1, 2);
  const int a = c[0], b = c[1], l = c[2];
  if (cls == "-3") {
    if ((l > 0 && a + b > 0) || (a == 0 && b == 0 && l > 0) || (l == 0 && a > 0 && b >= 0)) return c;
    return Zero;
  }
  if (cls == "-31m") {
    if ((a >= b && b > 0) || (b == 0 && a >= 0 && l >= 0)) return c;
    return Zero;
  }
  if (cls == "-3m") {
    if ((l > 0 && a >= 0 && b >= 0) || (l == 0 && a >= b && b >= 0)) return c;
    return Zero;
  }
  return Zero;
}

Vec3I Asu_Test_Cubic(const Vec3I& h, std::string_view laue) {
  const std::string cls = Class_Text(laue);
  const Vec3I c = Friedel_Choice(h, 0, 1, 2);
  const int a = c[0], b = c[1], l = c[2];
  if (cls == "m-3") {
    if (l >= 0 && a >= l && (b == l || (a > l && b > l))) return c;
    return Zero;
  }
  if (cls == "m-3m") {
    if (a >= b && b >= l && l >= 0) return c;
    return Zero;
  }
  return Zero;
}

Vec3I Laue_Asu_Test(const Vec3I& h, const SpaceGroup_Type& group) {
  const int n = group.Number;
  if (n >= 1 && n <= 230) {
    if (n <= 2) return Asu_Test_Triclinic(h);
    if (n <= 15) return Asu_Test_Monoclinic(h, std::string(1, detail::Monoclinic_Axis(group)));
    if (n <= 74) return Asu_Test_Orthorhombic(h);
    if (n <= 88) return Asu_Test_Tetragonal(h, "4/m");
    if (n <= 142) return Asu_Test_Tetragonal(h, "4/mmm");
    if (n <= 148) return Asu_Test_Trigonal(h, "-3");
    if (n <= 167) {
      switch (n) {
        case 149: case 151: case 153: case 157: case 159: case 162: case 163:
          return Asu_Test_Trigonal(h, "-31m");
        default:
          return Asu_Test_Trigonal(h, "-3m");
      }
    }
    if (n <= 176) return Asu_Test_Hexagonal(h, "6/m");
    if (n <= 194) return Asu_Test_Hexagonal(h, "6/mmm");
    if (n <= 206) return Asu_Test_Cubic(h, "m-3");
    return Asu_Test_Cubic(h, "m-3m");
  }
  // Not a tabulated number: the Laue class text decides, compared as it is stored.
  const std::string laue = Trimmed(group.Laue_Class);
  if (laue == "-1") return Asu_Test_Triclinic(h);
  if (laue == "2/m") return Asu_Test_Monoclinic(h, "b");
  if (laue == "mmm") return Asu_Test_Orthorhombic(h);
  if (laue == "4/m" || laue == "4/mmm") return Asu_Test_Tetragonal(h, laue);
  if (laue == "-3" || laue == "-3m") return Asu_Test_Trigonal(h, laue);
  if (laue == "6/m" || laue == "6/mmm") return Asu_Test_Hexagonal(h, laue);
  if (laue == "m-3" || laue == "m-3m") return Asu_Test_Cubic(h, laue);
  return Zero;
}

Vec3I Hkl_To_Asu(const Vec3I& h, const SpaceGroup_Type& group) {
  Vec3I result = h;
  const int n = Operator_Limit(group, group.Reduced_Count);
  for (int i = 0; i < n; ++i) {
    result = Hkl_Times_Rotation(h, group.Operators[i]);
    const Vec3I c = Laue_Asu_Test(result, group);
    if (!Is_Zero(c)) return c;
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Absence, equality, equivalence
// ---------------------------------------------------------------------------------------

Vec3I Hkl_Times_Rotation(const Vec3I& h, const Symmetry_Operator_Type& op) {
  const auto& r = op.Rotation;
  Vec3I g{};
  for (int j = 0; j < 3; ++j) g[j] = h[0] * r[0][j] + h[1] * r[1][j] + h[2] * r[2][j];
  return g;
}

Vec3 Vector_Times_Rotation(const Vec3& v, const Symmetry_Operator_Type& op) {
  const auto& r = op.Rotation;
  Vec3 g{};
  for (int j = 0; j < 3; ++j) g[j] = v[0] * float(r[0][j]) + v[1] * float(r[1][j]) + v[2] * float(r[2][j]);
  return g;
}

bool Hkl_Is_Absent(const Vec3I& h, const SpaceGroup_Type& group) {
  const int n = Operator_Limit(group, group.Multiplicity);
  const Vec3 hr = To_Real(h);
  for (int i = 0; i < n; ++i) {
    const auto& op = group.Operators[i];
    if (Hkl_Times_Rotation(h, op) != h) continue;
    if (Non_Integral(Phase_Shift(hr, op.Translation))) return true;
  }
  return false;
}

bool Vector_Absent(const Vec3& v, const SpaceGroup_Type& group) {
  const int n = Operator_Limit(group, group.Multiplicity);
  for (int i = 0; i < n; ++i) {
    const auto& op = group.Operators[i];
    if (!Vector_Equal(Vector_Times_Rotation(v, op), v)) continue;
    if (Non_Integral(Phase_Shift(v, op.Translation))) return true;
  }
  return false;
}

bool Hkl_Same(const Vec3I& a, const Vec3I& b) { return a == b; }

bool Vector_Equal(const Vec3& a, const Vec3& b) {
  return Real_Equal(a[0], b[0]) && Real_Equal(a[1], b[1]) && Real_Equal(a[2], b[2]);
}

namespace {

// Operators run over by the equivalence tests: the reduced set, and the operators combined
// with the centre when the group stores them after it (code 2).
int Equivalence_Range(const SpaceGroup_Type& g) {
  const int n = g.Centro_Code > 0 ? g.Reduced_Count * g.Centro_Code : g.Reduced_Count;
  return Operator_Limit(g, n);
}

}  // namespace

bool Hkl_Equivalent(const Vec3I& h, const Vec3I& k, const SpaceGroup_Type& group, std::optional<bool> friedel) {
  const bool fr = friedel.value_or(false);
  const int n = Equivalence_Range(group);
  const Vec3I mk = Negate(k);
  for (int i = 0; i < n; ++i) {
    const Vec3I g = Hkl_Times_Rotation(h, group.Operators[i]);
    if (g == k) return true;
    if (fr && g == mk) return true;
  }
  return false;
}

bool Vector_Equiv(const Vec3& h, const Vec3& k, const SpaceGroup_Type& group, std::optional<bool> friedel) {
  const bool fr = friedel.value_or(false);
  const int n = Equivalence_Range(group);
  const Vec3 mk = Negate(k);
  for (int i = 0; i < n; ++i) {
    const Vec3 g = Vector_Times_Rotation(h, group.Operators[i]);
    if (Vector_Equal(g, k)) return true;
    if (fr && Vector_Equal(g, mk)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Multiplicities and lists of equivalents
// ---------------------------------------------------------------------------------------

namespace {

template <class V, class Equal, class Times>
std::vector<V> Distinct_Images(const V& h, const SpaceGroup_Type& g, bool merge_negatives, Equal eq, Times times) {
  std::vector<V> list{h};
  const int n = Operator_Limit(g, g.Reduced_Count);
  for (int i = 1; i < n; ++i) {
    const V img = times(h, g.Operators[i]);
    bool seen = false;
    for (const V& e : list) {
      if (eq(img, e) || (merge_negatives && eq(img, Negate(e)))) {
        seen = true;
        break;
      }
    }
    if (!seen) list.push_back(img);
  }
  return list;
}

// An acentric group without Friedel's law keeps h and -h apart; otherwise a reflection and
// its Friedel mate belong together (by the law, or by the centre of the group).
bool Keeps_Mates_Apart(const SpaceGroup_Type& g, bool friedel) { return !friedel && g.Centro_Code == 1; }

template <class V, class Equal, class Times>
int Multiplicity_Of(const V& h, const SpaceGroup_Type& g, bool friedel, Equal eq, Times times) {
  if (Keeps_Mates_Apart(g, friedel)) return int(Distinct_Images(h, g, false, eq, times).size());
  return 2 * int(Distinct_Images(h, g, true, eq, times).size());
}

template <class V, class Equal, class Times>
void Equivalent_List_Of(const V& h, const SpaceGroup_Type& g, bool friedel, int& n, std::vector<V>& list, Equal eq,
                        Times times) {
  list.assign(std::size_t(std::max(2 * std::max(g.Reduced_Count, 0), 2)), V{});
  // With code 2 the centre makes -h an equivalent whatever the flag, so the list is the one
  // of Friedel's law; with codes 0 and 1 and no law only the images themselves are listed.
  const bool mates = friedel || g.Centro_Code == 2;
  const std::vector<V> images = Distinct_Images(h, g, mates, eq, times);
  const int m = std::min<int>(int(images.size()), int(list.size()) / (mates ? 2 : 1));
  for (int i = 0; i < m; ++i) list[i] = images[i];
  if (mates) {
    for (int i = 0; i < m; ++i) list[m + i] = Negate(images[i]);
    n = 2 * m;
  } else {
    n = m;
  }
}

auto Int_Equal = [](const Vec3I& a, const Vec3I& b) { return a == b; };
auto Int_Times = [](const Vec3I& h, const Symmetry_Operator_Type& op) { return Hkl_Times_Rotation(h, op); };
auto Real_Vec_Equal = [](const Vec3& a, const Vec3& b) { return Vector_Equal(a, b); };
auto Real_Times = [](const Vec3& h, const Symmetry_Operator_Type& op) { return Vector_Times_Rotation(h, op); };

}  // namespace

int Hkl_Multiplicity(const Vec3I& h, const SpaceGroup_Type& group, bool friedel) {
  return Multiplicity_Of(h, group, friedel, Int_Equal, Int_Times);
}

int Vector_Multiplicity(const Vec3& v, const SpaceGroup_Type& group, bool friedel) {
  return Multiplicity_Of(v, group, friedel, Real_Vec_Equal, Real_Times);
}

void Hkl_Equivalent_List(const Vec3I& h, const SpaceGroup_Type& group, bool friedel, int& n,
                         std::vector<Vec3I>& list) {
  Equivalent_List_Of(h, group, friedel, n, list, Int_Equal, Int_Times);
}

void Vector_Equivalent_List(const Vec3& v, const SpaceGroup_Type& group, bool friedel, int& n,
                            std::vector<Vec3>& list) {
  Equivalent_List_Of(v, group, friedel, n, list, Real_Vec_Equal, Real_Times);
}

// ---------------------------------------------------------------------------------------
// Metrics
// ---------------------------------------------------------------------------------------

namespace {

float Quadratic_Form(float h, float k, float l, const QZTV_Cell_Metrics::Mat3& gr) {
  const float q = gr[0][0] * (h * h) + gr[1][1] * (k * k) + gr[2][2] * (l * l) +
                  2.0f * (gr[0][1] * (h * k) + gr[0][2] * (h * l) + gr[1][2] * (k * l));
  return q;
}

Vec3 Unit_Reciprocal(const Vec3& h, const Cell_Type& cell) {
  Vec3 g{};
  for (int i = 0; i < 3; ++i) g[i] = cell.GR[i][0] * h[0] + cell.GR[i][1] * h[1] + cell.GR[i][2] * h[2];
  Vec3 w{};
  for (int i = 0; i < 3; ++i)
    w[i] = cell.Cr_Orth_cel[i][0] * g[0] + cell.Cr_Orth_cel[i][1] * g[1] + cell.Cr_Orth_cel[i][2] * g[2];
  const float len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (len <= 0.0f) return {0.0f, 0.0f, 0.0f};
  return {w[0] / len, w[1] / len, w[2] / len};
}

}  // namespace

float Hkl_Stl(const Vec3& v, const Cell_Type& cell) {
  return 0.5f * std::sqrt(Quadratic_Form(v[0], v[1], v[2], cell.GR));
}

float Hkl_Stl_Integer(const Vec3I& h, const Cell_Type& cell) {
  return 0.5f * std::sqrt(Quadratic_Form(float(h[0]), float(h[1]), float(h[2]), cell.GR));
}

Vec3 Hkl_Cartesian(const Vec3I& h, const Cell_Type& cell) { return Unit_Reciprocal(To_Real(h), cell); }

Vec3 Hkl_Unit_Cartesian(const Vec3& v, const Cell_Type& cell) { return Unit_Reciprocal(v, cell); }

bool Hkl_Half_Parity(const Vec3I& h, std::span<const Vec3> vectors, int n) {
  if (n < 2 || vectors.size() < 2) return false;
  const float x = Phase_Shift(To_Real(h), vectors[1]);
  return std::abs(detail::Nint(2.0f * x)) % 2 == 1;
}

int Max_Reflections_Estimate(float smax, float volume, std::optional<float> smin, std::optional<int> multiplicity) {
  const float s1 = smax;
  float b = 8.0f * (s1 * s1 * s1) * 1.05f;
  if (smin) {
    const float s0 = *smin;
    b = b - 8.0f * (s0 * s0 * s0);
  }
  int n = int(double(b) * 12.566370614359172 * double(volume) / 3.0);
  if (multiplicity) n = (2 * n) / std::max(*multiplicity, 1);
  return n;
}

}  // namespace QZTV_Reflections

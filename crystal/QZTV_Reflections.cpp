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

// h R, kept inline: the absence and multiplicity tests of the generators run it for every
// operator of the group on thousands of reflections.
inline Vec3I Times(const Vec3I& h, const QZTV_Symmetry::Mat3I& r) {
  return {h[0] * r[0][0] + h[1] * r[1][0] + h[2] * r[2][0], h[0] * r[0][1] + h[1] * r[1][1] + h[2] * r[2][1],
          h[0] * r[0][2] + h[1] * r[1][2] + h[2] * r[2][2]};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Class tests
// ---------------------------------------------------------------------------------------

namespace {

using detail::Asu_Region;

// Whether c (after the Friedel choice of its class) lies in the region.
bool In_Region(const Vec3I& c, Asu_Region region) {
  const int a = c[0], b = c[1], l = c[2];
  switch (region) {
    case Asu_Region::Triclinic:
      return true;
    case Asu_Region::Monoclinic_B:
      return (l == 0 && a >= 0) || (l != 0 && b >= 0);
    case Asu_Region::Monoclinic_C:
      return (b == 0 && a >= 0) || (b > 0 && l >= 0);
    case Asu_Region::Monoclinic_A:
      // Two-fold along a: the class of (h k l) is h k l, h -k -l, -h -k -l, -h k l.  After the
      // Friedel choice h >= 0; the zone h = 0 holds only Friedel pairs (the choice settles it),
      // and in the zone l = 0 the pair h k 0, h -k 0 is split by the sign of k.
      return a == 0 || l > 0 || (l == 0 && b >= 0);
    case Asu_Region::Orthorhombic:
      return a >= 0 && b >= 0 && l >= 0;
    case Asu_Region::Four_Six:
      return l >= 0 && ((a > 0 && b > 0) || (a == 0 && b >= 0));
    case Asu_Region::Four_Six_Mirrors:
      return a >= 0 && b >= 0 && l >= 0 && a >= b;
    case Asu_Region::Trigonal:
      return (l > 0 && a + b > 0) || (a == 0 && b == 0 && l > 0) || (l == 0 && a > 0 && b >= 0);
    case Asu_Region::Trigonal_31m:
      return (a >= b && b > 0) || (b == 0 && a >= 0 && l >= 0);
    case Asu_Region::Trigonal_3m1:
      return (l > 0 && a >= 0 && b >= 0) || (l == 0 && a >= b && b >= 0);
    case Asu_Region::Cubic:
      return l >= 0 && a >= l && (b == l || (a > l && b > l));
    case Asu_Region::Cubic_Mirrors:
      return a >= b && b >= l && l >= 0;
    case Asu_Region::None:
      break;
  }
  return false;
}

// The class test on the axes the regions are drawn on: the Friedel choice in the priority
// order of the class, then the region.
Vec3I Region_Test(const Vec3I& h, Asu_Region region) {
  Vec3I c;
  switch (region) {
    case Asu_Region::None:
      return Zero;
    case Asu_Region::Triclinic:
      c = Friedel_Choice(h, 2, 0, 1);
      break;
    case Asu_Region::Monoclinic_B:
    case Asu_Region::Monoclinic_C:
      c = Friedel_Choice(h, 2, 1, 0);
      break;
    case Asu_Region::Monoclinic_A:
      c = Friedel_Choice(h, 0, 2, 1);
      break;
    default:
      c = Friedel_Choice(h, 0, 1, 2);
      break;
  }
  if (Is_Zero(c) || !In_Region(c, region)) return Zero;
  return c;
}

// The region of a class text of the tetragonal, trigonal, hexagonal and cubic tests.
Asu_Region Region_Of_Text(std::string_view laue, const char* low, Asu_Region low_region, const char* high,
                          Asu_Region high_region, const char* third = nullptr,
                          Asu_Region third_region = Asu_Region::None) {
  const std::string cls = Class_Text(laue);
  if (cls == low) return low_region;
  if (cls == high) return high_region;
  if (third && cls == third) return third_region;
  return Asu_Region::None;
}

// Hexagonal (obverse) indices of a reflection given on rhombohedral axes: with
// a_H = a_R - b_R, b_H = b_R - c_R and c_H = a_R + b_R + c_R, the indices transform as the
// axes do.
Vec3I Obverse_Indices(const Vec3I& h) { return {h[0] - h[1], h[1] - h[2], h[0] + h[1] + h[2]}; }

bool Is_Rhombohedral_Number(int n) {
  return n == 146 || n == 148 || n == 155 || n == 160 || n == 161 || n == 166 || n == 167;
}

// On rhombohedral axes the three-fold axis runs along [111] and permutes x, y and z cyclically.
bool Has_Body_Diagonal_Threefold(const SpaceGroup_Type& g) {
  constexpr QZTV_Symmetry::Mat3I zxy{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
  constexpr QZTV_Symmetry::Mat3I yzx{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};
  const int n = Operator_Limit(g, g.Multiplicity);
  for (int i = 0; i < n; ++i) {
    const auto& r = g.Operators[std::size_t(i)].Rotation;
    if (r == zxy || r == yzx) return true;
  }
  return false;
}

}  // namespace

namespace detail {

Asu_Class Asu_Class_Of(const SpaceGroup_Type& group) {
  // The Laue classes of the tabulated groups, by the last number of each run.
  struct Number_Run {
    int last;
    Asu_Region region;
  };
  static constexpr Number_Run runs[] = {
      {2, Asu_Region::Triclinic},      {15, Asu_Region::Monoclinic_B},      {74, Asu_Region::Orthorhombic},
      {88, Asu_Region::Four_Six},      {142, Asu_Region::Four_Six_Mirrors}, {148, Asu_Region::Trigonal},
      {167, Asu_Region::Trigonal_3m1}, {176, Asu_Region::Four_Six},         {194, Asu_Region::Four_Six_Mirrors},
      {206, Asu_Region::Cubic},        {230, Asu_Region::Cubic_Mirrors}};
  Asu_Class cls;
  const int n = group.Number;
  if (n >= 1 && n <= 230) {
    for (const Number_Run& run : runs) {
      if (n > run.last) continue;
      cls.region = run.region;
      break;
    }
    if (cls.region == Asu_Region::Monoclinic_B) {
      const char axis = Monoclinic_Axis(group);
      if (axis == 'a') cls.region = Asu_Region::Monoclinic_A;
      if (axis == 'c') cls.region = Asu_Region::Monoclinic_C;
    }
    switch (n) {
      case 149: case 151: case 153: case 157: case 159: case 162: case 163:
        cls.region = Asu_Region::Trigonal_31m;
        break;
      default:
        break;
    }
    cls.rhombohedral_axes = Is_Rhombohedral_Number(n) && Has_Body_Diagonal_Threefold(group);
    return cls;
  }
  // Not a tabulated number: the Laue class text decides, compared as it is stored.
  const std::string laue = Trimmed(group.Laue_Class);
  if (laue == "-1") cls.region = Asu_Region::Triclinic;
  else if (laue == "2/m") cls.region = Asu_Region::Monoclinic_B;
  else if (laue == "mmm") cls.region = Asu_Region::Orthorhombic;
  else if (laue == "4/m" || laue == "6/m") cls.region = Asu_Region::Four_Six;
  else if (laue == "4/mmm" || laue == "6/mmm") cls.region = Asu_Region::Four_Six_Mirrors;
  else if (laue == "-3") cls.region = Asu_Region::Trigonal;
  else if (laue == "-3m") cls.region = Asu_Region::Trigonal_3m1;
  else if (laue == "m-3") cls.region = Asu_Region::Cubic;
  else if (laue == "m-3m") cls.region = Asu_Region::Cubic_Mirrors;
  return cls;
}

Vec3I Asu_Test(const Vec3I& h, const Asu_Class& cls) {
  if (!cls.rhombohedral_axes) return Region_Test(h, cls.region);
  // The index map is linear, so the Friedel mate of the hexagonal indices is the mate of h.
  const Vec3I hex = Obverse_Indices(h);
  const Vec3I c = Region_Test(hex, cls.region);
  if (Is_Zero(c)) return Zero;
  return c == hex ? h : Negate(h);
}

}  // namespace detail

Vec3I Asu_Test_Triclinic(const Vec3I& h) { return Region_Test(h, Asu_Region::Triclinic); }

Vec3I Asu_Test_Monoclinic(const Vec3I& h, std::optional<std::string_view> axis) {
  char letter = 'b';
  if (axis && !axis->empty() && (*axis)[0] != ' ') letter = char(std::tolower((unsigned char)(*axis)[0]));
  switch (letter) {
    case 'a': return Region_Test(h, Asu_Region::Monoclinic_A);
    case 'b': return Region_Test(h, Asu_Region::Monoclinic_B);
    case 'c': return Region_Test(h, Asu_Region::Monoclinic_C);
    default: return Zero;
  }
}

Vec3I Asu_Test_Orthorhombic(const Vec3I& h) { return Region_Test(h, Asu_Region::Orthorhombic); }

Vec3I Asu_Test_Tetragonal(const Vec3I& h, std::string_view laue) {
  return Region_Test(h, Region_Of_Text(laue, "4/m", Asu_Region::Four_Six, "4/mmm", Asu_Region::Four_Six_Mirrors));
}

Vec3I Asu_Test_Hexagonal(const Vec3I& h, std::string_view laue) {
  return Region_Test(h, Region_Of_Text(laue, "6/m", Asu_Region::Four_Six, "6/mmm", Asu_Region::Four_Six_Mirrors));
}

Vec3I Asu_Test_Trigonal(const Vec3I& h, std::string_view laue) {
  return Region_Test(h, Region_Of_Text(laue, "-3", Asu_Region::Trigonal, "-31m", Asu_Region::Trigonal_31m, "-3m",
                                       Asu_Region::Trigonal_3m1));
}

Vec3I Asu_Test_Cubic(const Vec3I& h, std::string_view laue) {
  return Region_Test(h, Region_Of_Text(laue, "m-3", Asu_Region::Cubic, "m-3m", Asu_Region::Cubic_Mirrors));
}

Vec3I Laue_Asu_Test(const Vec3I& h, const SpaceGroup_Type& group) {
  return detail::Asu_Test(h, detail::Asu_Class_Of(group));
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

Vec3I Hkl_Times_Rotation(const Vec3I& h, const Symmetry_Operator_Type& op) { return Times(h, op.Rotation); }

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
    const auto& r = op.Rotation;
    // Most operators move h; the first component usually shows it.
    if (h[0] * r[0][0] + h[1] * r[1][0] + h[2] * r[2][0] != h[0]) continue;
    if (Times(h, r) != h) continue;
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
auto Int_Times = [](const Vec3I& h, const Symmetry_Operator_Type& op) { return Times(h, op.Rotation); };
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

// Magnetic symmetry: a magnetic group given as a flat list of operators (as a magnetic CIF lists
// them) made canonical: identity first, lattice and anti-translations apart, the inversion found,
// the reduced set checked against the multiplicity, the list rebuilt with fresh texts.
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"

#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace QZTV_Magnetic_Symmetry {

namespace {

using Mat3I = std::array<std::array<int, 3>, 3>;

// Room of the two translation tables of a completion.
constexpr int Max_Translations = 192;

constexpr Mat3I Identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr Mat3I Minus_Identity{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};

bool equal(const Mat3I& a, const Mat3I& b) { return QZTV_Math_General::Equal_Matrix_I(a, b, 3); }

// Takes its argument by value and flips that copy, so a reference into the group's list can be
// passed without changing the list.
Mat3I negated(Mat3I m) {
  for (auto& row : m)
    for (int& v : row) v = -v;
  return m;
}

// The sum of absolute components, without reduction by the lattice: (1,0,0) has key 1, so is_zero
// rejects it although it is a lattice vector.
float key_of(const Vec3& t) { return std::abs(t[0]) + std::abs(t[1]) + std::abs(t[2]); }
bool is_zero(const Vec3& t) { return key_of(t) < 0.0001f; }
// Halves away from zero.
int complete_rounded(float theta) { return int(std::lround(theta)); }

// One operator gathered from the four parallel lists, so that a move keeps matrix, moment part and
// both texts in step.
struct Entry {
  QZTV_Symmetry::Symmetry_Operator_Type op;
  Magnetic_Operator_Type mop;
  std::string text, moment_text;
};

// Operators are numbered from 1 throughout the completion; entry_of and put do the shift to the
// lists' indices.
Entry entry_of(const Magnetic_Space_Group_Type& g, int i) {
  const std::size_t k = std::size_t(i - 1);
  return {g.Operators[k], g.Moment_Operators[k], g.Operator_Texts[k], g.Moment_Operator_Texts[k]};
}
void put(Magnetic_Space_Group_Type& g, int i, const Entry& e) {
  const std::size_t k = std::size_t(i - 1);
  g.Operators[k] = e.op;
  g.Moment_Operators[k] = e.mop;
  g.Operator_Texts[k] = e.text;
  g.Moment_Operator_Texts[k] = e.moment_text;
}

// Puts `fixed` in place `place`, the entry found at `found` taking what stood there.
void move_to(Magnetic_Space_Group_Type& g, int found, int place, const Entry& fixed) {
  // The displaced entry must be copied out before `fixed` overwrites its place. The entry that
  // stood at `found` is dropped, because `fixed` replaces it.
  if (found != place) put(g, found, entry_of(g, place));
  put(g, place, fixed);
}

// Lattice vectors count as listed too, so this can hold even with an empty table.
bool listed(const Vec3& v, const std::vector<Vec3>& table) {
  int index = 0;
  return Is_Listed_Translation(v, table, int(table.size()), index);
}

Vec3 difference(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 sum(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

}  // namespace

bool Is_Listed_Translation(const Vec3& v, std::span<const Vec3> table, int count, int& index) {
  index = 0;
  if (QZTV_Math_General::ZbelongV(v)) return true;
  for (int i = 1; i <= count && i <= int(table.size()); ++i) {
    if (QZTV_Math_General::ZbelongV(difference(v, table[std::size_t(i - 1)]))) {
      index = i;
      return true;
    }
  }
  return false;
}

// Works in place: the checks that fail return early and leave the group sorted or partly
// rewritten, so a caller must look at the error state before using it. A multiplicity of zero or
// less empties the four lists and ends in the missing-identity error.
void Complete_Magnetic_Space_Group(Magnetic_Space_Group_Type& g) {
  const int n = g.General_Multiplicity;
  g.Group_Type = 1;
  for (auto* list : {&g.Operator_Texts, &g.Moment_Operator_Texts}) list->resize(std::size_t(std::max(n, 0)));
  g.Operators.resize(std::size_t(std::max(n, 0)));
  g.Moment_Operators.resize(std::size_t(std::max(n, 0)));
  // These lambdas read the live lists, so their results follow every later move. The references
  // stay valid because the operator lists are not resized after this point.
  auto R = [&](int i) -> const Mat3I& { return g.Operators[std::size_t(i - 1)].Rotation; };
  auto t = [&](int i) -> const Vec3& { return g.Operators[std::size_t(i - 1)].Translation; };
  auto theta = [&](int i) { return g.Moment_Operators[std::size_t(i - 1)].Phase; };
  // One extra element lets the flags be indexed by operator number. A marked operator follows from
  // others and stays out of the reduced set; number 1, the identity, is never marked.
  std::vector<char> marked(std::size_t(std::max(n, 0)) + 1, 0);

  // Sort by the length of the translation, so that pure rotations come first.
  if (n > 1) {
    std::vector<float> keys(static_cast<std::size_t>(n));
    std::vector<int> index(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) keys[std::size_t(i - 1)] = key_of(t(i));
    QZTV_Math_General::Sort_R(keys, n, index);
    std::vector<Entry> sorted;
    sorted.reserve(std::size_t(n));
    // All entries are collected before any is written back, since writing directly would overwrite
    // entries still to be read.
    for (int i = 1; i <= n; ++i) sorted.push_back(entry_of(g, index[std::size_t(i - 1)]));
    for (int i = 1; i <= n; ++i) put(g, i, sorted[std::size_t(i - 1)]);
  }

  // Identity first.  When 1' is listed too, its key ties with that of the identity; the identity
  // is the one without time inversion, and 1' goes with the anti-translations.
  int found = 0;
  for (int pass = 0; pass < 2 && found == 0; ++pass)
    for (int i = 1; i <= n && found == 0; ++i)
      if (equal(R(i), Identity) && is_zero(t(i)) && (pass == 1 || theta(i) > 0.0f)) found = i;
  if (found == 0) {
    Set_Module_Error("The identity operator is not provided in the mCIF file");
    return;
  }
  if (found != 1)
    move_to(g, found, 1, {{Identity, {}}, {Identity, 1.0f}, "x,y,z", "mx,my,mz"});

  // The anti-inversion at the origin, when listed, second.
  for (int i = 2; i <= n; ++i) {
    if (equal(R(i), Minus_Identity) && is_zero(t(i)) && theta(i) < 0.0f) {
      move_to(g, i, 2, {{Minus_Identity, {}}, {Minus_Identity, -1.0f}, "-x,-y,-z", "-mx,-my,-mz"});
      break;
    }
  }
  Magnetic_Symmetry_Error_Flag = false;

  // Pure translations: centrings without time inversion, anti-translations with it.
  std::vector<Vec3> centring, anti;
  for (int p = 2; p <= n; ++p) {
    if (marked[std::size_t(p)]) continue;
    const int k = complete_rounded(theta(p));
    // A single time-inverted operator is enough for type 3; the type becomes 4 below if a pure
    // anti-translation turns up.
    if (k < 0) g.Group_Type = 3;
    if (!equal(R(p), Identity)) continue;
    marked[std::size_t(p)] = 1;
    std::vector<Vec3>& table = k == 1 ? centring : anti;
    if (int(table.size()) == Max_Translations) {
      Set_Module_Error(k == 1 ? " Too many centring translations in the magnetic group, the maximum is 192"
                              : " Too many anti-translations in the magnetic group, the maximum is 192");
      return;
    }
    table.push_back(t(p));
  }
  const int nc = int(centring.size()), na = int(anti.size());
  // The zero vector always leads the table, so one centring gives a count of 2, and the loop that
  // appends centring copies starts at 2.
  g.Centring_Vectors.assign(1, Vec3{});
  g.Centring_Vectors.insert(g.Centring_Vectors.end(), centring.begin(), centring.end());
  g.Lattice_Point_Count = nc + 1;
  if (na >= 1) {
    g.Group_Type = 4;
    g.Anti_Centring_Vectors = anti;
    // Written only when there are anti-translations; a nonzero count left from before would make
    // the copying loop below run over old vectors.
    g.Anti_Translation_Count = na;
  }

  // The inversion centre: at the origin when some inversion has no translation.
  std::vector<int> inversions, anti_inversions;
  for (int q = 2; q <= n; ++q)
    if (equal(R(q), Minus_Identity)) (complete_rounded(theta(q)) == 1 ? inversions : anti_inversions).push_back(q);
  int centre = 0;
  bool at_origin = false;
  int f = 1;
  if (!inversions.empty()) {
    // The first inversion serves as centre unless one without translation is found. Only the
    // latter is marked and doubles the count through f; an inversion off the origin stays among
    // the reduced operators.
    centre = inversions.front();
    for (int q : inversions) {
      if (is_zero(t(q))) {
        centre = q;
        marked[std::size_t(q)] = 1;
        at_origin = true;
        f = 2;
        break;
      }
    }
  }
  for (int q : anti_inversions)
    if (!is_zero(t(q)) && (listed(t(q), centring) || listed(t(q), anti))) marked[std::size_t(q)] = 1;

  // Operators that are lattice (or inversion) copies of an earlier one.
  for (int i = 2; i <= n - 1; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      if (marked[std::size_t(j)]) continue;
      if (equal(R(j), R(i))) {
        const Vec3 d = difference(t(j), t(i));
        if (listed(d, centring) || listed(d, anti)) marked[std::size_t(j)] = 1;
      }
      if (!marked[std::size_t(j)] && at_origin && equal(R(j), negated(R(i)))) {
        // Inversion times operator i has translation t(centre) - t(i). With the centre at the
        // origin and both translations (0,1/2,1/2), d is (0,-1,-1), a lattice vector, so j is a
        // copy when the phases agree. Phases that differ call for an anti-translation instead.
        const Vec3 d = difference(difference(t(centre), t(j)), t(i));
        if (complete_rounded(theta(j)) == complete_rounded(theta(i)) ? listed(d, centring) : listed(d, anti))
          marked[std::size_t(j)] = 1;
      }
    }
  }

  std::vector<int> reduced;
  for (int i = 1; i <= n; ++i)
    if (!marked[std::size_t(i)]) reduced.push_back(i);
  const int l = int(reduced.size());
  // For example, 2 reduced operators, no extra translations and a centre at the origin give 2 * 1
  // * 2 = 4.
  const int expected = l * (na + nc + 1) * f;
  if (expected != n) {
    Set_Module_Error(platform::Format("(A,I4,A,I4)", " Warning! Multip=", n, " Calculated Multip: ", expected));
    return;
  }
  // Copied now because the compaction below may overwrite the centre's entry.
  const Vec3 centre_translation = centre > 0 ? t(centre) : Vec3{};
  for (int k = 1; k <= l; ++k) {
    const int from = reduced[std::size_t(k - 1)];
    // `from` is never below k, so no entry is overwritten before it has been read. The texts are
    // not moved and no longer match until the last loop.
    g.Operators[std::size_t(k - 1)] = g.Operators[std::size_t(from - 1)];
    g.Moment_Operators[std::size_t(k - 1)] = g.Moment_Operators[std::size_t(from - 1)];
  }
  g.Reduced_Operator_Count = l;
  int m = l;

  // Room for the copies; the multiplicity check makes them fill the n entries exactly.
  auto append = [&](const QZTV_Symmetry::Symmetry_Operator_Type& op, const Magnetic_Operator_Type& mop) {
    if (m >= n) {
      // Counting goes on past n without writing, so the final comparison sees the surplus.
      ++m;
      return;
    }
    g.Operators[std::size_t(m)] = op;
    g.Moment_Operators[std::size_t(m)] = mop;
    ++m;
  };
  if (at_origin) {
    g.Centre_Code = 2;
    g.Centrosymmetry_Text = detail::Cut("Centric (-1 at origin)", Centrosymmetry_Text_Length);
    // The moment operator is reused unchanged: a moment is an axial vector, which inversion leaves
    // as it is.
    for (int i = 1; i <= l; ++i) {
      const Vec3 ti = t(i);
      append({negated(R(i)), QZTV_Math_General::Modulo_Lat(Vec3{-ti[0], -ti[1], -ti[2]})},
             g.Moment_Operators[std::size_t(i - 1)]);
    }
  } else if (centre != 0) {
    // Codes as everywhere else in the record: 1 for a centre off the origin, 0 for none.
    g.Centre_Code = 1;
    g.Centrosymmetry_Text = "Centric (-1 not at origin)";
    // An inversion with translation t maps x to t - x, so its fixed point is t/2: (1/2,1/2,0) puts
    // the centre at (1/4,1/4,0).
    g.Centre_Position = {centre_translation[0] / 2.0f, centre_translation[1] / 2.0f, centre_translation[2] / 2.0f};
  } else {
    g.Centre_Code = 0;
    g.Centrosymmetry_Text = "Acentric";
  }

  // Fixed before the copies are appended, because m grows meanwhile. Both loops below copy just
  // these first o operators, which gives o * (1 + na + nc) in total.
  const int o = m;
  for (int k = 1; k <= g.Anti_Translation_Count; ++k) {
    const Vec3 a = g.Anti_Centring_Vectors[std::size_t(k - 1)];
    for (int i = 1; i <= o; ++i) {
      Magnetic_Operator_Type mop = g.Moment_Operators[std::size_t(i - 1)];
      // Time inversion reverses the moment, so the moment matrix and phase change sign while the
      // spatial matrix stays.
      mop.Rotation = negated(mop.Rotation);
      mop.Phase = -mop.Phase;
      append({R(i), QZTV_Math_General::Modulo_Lat(sum(a, t(i)))}, mop);
    }
  }
  for (int k = 2; k <= g.Lattice_Point_Count; ++k) {
    const Vec3 c = g.Centring_Vectors[std::size_t(k - 1)];
    for (int i = 1; i <= o; ++i)
      append({R(i), QZTV_Math_General::Modulo_Lat(sum(c, t(i)))}, g.Moment_Operators[std::size_t(i - 1)]);
  }

  if (m != n) {
    Set_Module_Error(platform::Format("(A,I3,A,I3)", " => Problem! the multiplicity ", n,
                                      " has not been recovered, value of ng=", m));
    return;
  }
  // Every text is regenerated, as the operators have changed places and the appended copies never
  // had texts of their own.
  for (int i = 1; i <= n; ++i) {
    const std::string text = QZTV_Symmetry::Get_Shubnikov_Operator_Text(
        R(i), g.Moment_Operators[std::size_t(i - 1)].Rotation, t(i), true);
    detail::Split_Shubnikov_Text(text, true, g.Operator_Texts[std::size_t(i - 1)],
                                 g.Moment_Operator_Texts[std::size_t(i - 1)]);
  }
}

}  // namespace QZTV_Magnetic_Symmetry

// The module's current lattice and everything it knows about centring: setting the lattice
// from a letter, naming a list of centring vectors, lattice-translation tests.
#include "symmetry/QZTV_Symmetry.h"

#include "numerics/QZTV_Math_General.h"

#include <cmath>

namespace QZTV_Symmetry {

// Keeps the current lattice as shared state and answers questions about centring. The setters all
// pass through set_lattice, which picks a letter out of the symbol and rewrites Lattice_State. The
// lattice-vector tests read those stored vectors only for the letter 'Z', so such a lattice must
// be set before it is tested; other letters are looked up in Lattice_Translations. Naming runs the
// other way: Lattice_Type_Of_Centring closes a list under addition before matching it, while the
// two letter functions compare the vectors as given, in twelfths.
Lattice_State_Type Lattice_State;

namespace {

// The letter found by the last call of either setter; a symbol without one reuses it.
char remembered_letter = '\0';

// Held against the sum of the three component differences, not against each one. For (2/3, 1/3,
// 1/3), the decimals (0.6667, 0.3333, 0.3333) differ by about 0.0001 and match, while (0.667,
// 0.333, 0.333) differ by about 0.001 and do not.
constexpr float Centring_Tolerance = 6.0e-4f;

float abs_sum(const Vec3& v) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }

float abs_difference(const Vec3& a, const Vec3& b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// The comparison is exact, so callers pass an upper-case letter. The result points into the table
// itself and is null when no set has the letter.
const Lattice_Translation_Set* translations_of(char upper) {
  for (const auto& set : Lattice_Translations)
    if (set.Letter == upper) return &set;
  return nullptr;
}

char to_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// A letter argument names a lattice when, without its trailing blanks, it is one character.
char letter_of(std::string_view letter) {
  const std::string t = detail::Trim(letter);
  return t.size() == 1 ? t[0] : '\0';
}

bool integral(const Vec3& v) { return QZTV_Math_General::ZbelongV(v); }

// True when d differs from a centring vector of the lattice by a lattice vector of P.
bool centring_related(const Vec3& d, std::string_view letter) {
  const char c = letter_of(letter);
  if (c == 'Z') {
    // 'Z' has no fixed vectors, so the ones stored by the last setter are used. Entry 0 is the
    // null vector and is skipped: callers test for a plain lattice vector themselves.
    for (int j = 1; j < Lattice_State.Count; ++j) {
      const Vec3& v = Lattice_State.Vectors[j];
      if (integral(Vec3{v[0] - d[0], v[1] - d[1], v[2] - d[2]})) return true;
    }
    return false;
  }
  const Lattice_Translation_Set* set = translations_of(to_upper(c));
  if (!set) return false;
  // With C and d = (0.5, 0.5, 1), the vector (0.5, 0.5, 0) leaves (0, 0, -1), which is integral,
  // so d counts as a centring translation.
  for (int j = 1; j < set->Count; ++j) {
    const Vec3& v = set->Vectors[j];
    if (integral(Vec3{v[0] - d[0], v[1] - d[1], v[2] - d[2]})) return true;
  }
  return false;
}

void set_lattice(std::string_view symbol, std::optional<int> count, std::span<const Vec3> vectors, bool allow_z) {
  Init_Err_Symmetry();
  const std::string s = detail::Trim(detail::Left_Justify(symbol));
  // The leading minus of a centrosymmetric Hall symbol is passed over, so "-C 2yc" yields 'C'.
  for (char ch : s)
    if (ch != '-' && ch != ' ') {
      remembered_letter = ch;
      break;
    }
  const char found = remembered_letter;
  // The lattice is first reduced to its null vector. P needs nothing more, and a refused symbol
  // leaves no centring vectors of the previous lattice counted.
  Lattice_State.Count = 1;
  Lattice_State.Vectors[0] = Vec3{};
  char letter = found;
  // The position in this string fixes the type number: P is 1, R is 6 and F is 7, the same
  // numbering as lattice_index in Hall_Symbol_To_Symops. Reordering it would change both the type
  // and the P shortcut below.
  static const char conventional[] = "PABCIRF";
  const char up = to_upper(found);
  bool matched = false;
  for (int t = 0; t < 7; ++t) {
    if (up == conventional[t]) {
      matched = true;
      letter = up;
      Lattice_State.Type = t + 1;
      if (t == 0) break;
      const Lattice_Translation_Set* set = nullptr;
      if (up == 'F') {
        // The current lattice keeps the F vectors in the order C, B, A.
        Lattice_State.Count = 4;
        Lattice_State.Vectors[1] = Vec3{0.5f, 0.5f, 0.0f};
        Lattice_State.Vectors[2] = Vec3{0.5f, 0.0f, 0.5f};
        Lattice_State.Vectors[3] = Vec3{0.0f, 0.5f, 0.5f};
      } else {
        set = translations_of(up);
        Lattice_State.Count = set->Count;
        for (int j = 1; j < set->Count; ++j) Lattice_State.Vectors[j] = set->Vectors[j];
      }
      break;
    }
  }
  if (!matched) {
    if (up == 'Z' || up == 'X') {
      if (allow_z && count) {
        // The caller's count leaves out the null vector: three vectors go to places 1 to 3 and
        // make Count 4. That is why k + 1 is held against the capacity but k against the span.
        const int k = *count;
        if (k + 1 > Max_Lattice_Points || k > int(vectors.size())) {
          Set_Symmetry_Error(" Too many centring vectors: the lattice holds at most 192 lattice points");
        } else {
          letter = 'Z';
          Lattice_State.Type = 8;
          Lattice_State.Count = k + 1;
          for (int i = 0; i < k; ++i) Lattice_State.Vectors[i + 1] = vectors[i];
        }
      } else {
        Set_Symmetry_Error("Unconventional Lattice Symbol Z needs centring vectors");
      }
    } else {
      Set_Symmetry_Error(std::string("Wrong Lattice Symbol ") + found);
    }
  }
  // Stored even after an error, so the error state, not the letter, tells whether the symbol was
  // accepted.
  Lattice_State.Letter = letter;
}

}  // namespace

// No vectors can be passed here, so a Z or X symbol ends in the error; only the overload with a
// count can set such a lattice.
void Set_Lattice_From_Symbol(std::string_view symbol) { set_lattice(symbol, std::nullopt, {}, true); }

void Set_Lattice_From_Symbol(std::string_view symbol, int count, std::span<const Vec3> vectors) {
  set_lattice(symbol, count, vectors, true);
}

void Set_Conventional_Lattice(std::string_view symbol) { set_lattice(symbol, std::nullopt, {}, false); }

// Both the count and the list are rewritten: repeated and null vectors are dropped, then the sums
// that close the list are appended. The span's size is the room for that growth, so it should be
// larger than the count when the list may not be closed yet.
void Lattice_Type_Of_Centring(int& count, std::span<Vec3> vectors, std::string& letter) {
  letter = "P";
  if (count == 0) return;
  const int capacity = int(vectors.size());
  // A negative count holds no vector: it ends as an empty list, named "Z" like any list
  // without a non-null vector.
  int k = std::max(0, std::min(count, capacity));
  std::vector<Vec3> work(vectors.begin(), vectors.begin() + k);
  for (int i = 0; i + 1 < k; ++i) {
    if (work[i][0] + work[i][1] + work[i][2] < Centring_Tolerance) continue;
    for (int j = i + 1; j < k; ++j)
      if (abs_difference(work[i], work[j]) < Centring_Tolerance) work[j] = Vec3{};
  }
  int m = 0;
  // Repeats were zeroed above, so this one test removes them together with the null vectors.
  // Reading from the copy lets the survivors be packed to the front of the caller's list.
  for (int i = 0; i < k; ++i)
    if (abs_sum(work[i]) >= Centring_Tolerance) vectors[m++] = work[i];
  count = m;

  // Close the list under addition modulo the cell.
  auto bound = [](const Vec3& v) {
    // The largest rounded reciprocal of the components is how many multiples of the vector are
    // tried. For (2/3, 1/3, 1/3) the reciprocals round to 2, 3 and 3, giving 3; a component near
    // zero counts as 0, which avoids dividing by it.
    int b = 0;
    bool first = true;
    for (float c : v) {
      const int nc = std::fabs(c) <= Centring_Tolerance ? 0 : detail::Nint(1.0f / c);
      b = first ? nc : std::max(b, nc);
      first = false;
    }
    return b;
  };
  bool full = false;
  for (;;) {
    // A pass combines the vectors present at its start, and passes repeat until one adds nothing.
    // From A and B, u = w = 1 gives (0.5, 0.5, 1), reduced to (0.5, 0.5, 0); the next pass finds
    // nothing new, and three vectors are left to be named F.
    const int start = count;
    for (int i = 0; i < start && !full; ++i) {
      const int row_end = count;
      const int bi = bound(vectors[i]);
      for (int j = i; j < row_end && !full; ++j) {
        const int bj = bound(vectors[j]);
        for (int u = 0; u <= bi && !full; ++u)
          for (int w = 0; w <= bj && !full; ++w) {
            Vec3 v{};
            for (int c = 0; c < 3; ++c) v[c] = float(u) * vectors[i][c] + float(w) * vectors[j][c];
            v = QZTV_Math_General::Modulo_Lat(v);
            if (abs_sum(v) < Centring_Tolerance) continue;
            // A component just below 1 is a whole cell blurred by rounding: 3 x 0.3333 is 0.9999.
            // Without this test it would enter the list as a false new vector.
            if (v[0] > 0.9994f || v[1] > 0.9994f || v[2] > 0.9994f) continue;
            bool known = false;
            for (int l = 0; l < count && !known; ++l) known = abs_difference(v, vectors[l]) < Centring_Tolerance;
            if (known) continue;
            if (count >= capacity) {
              // The list has no room for the closure: report it instead of writing past it.
              Set_Symmetry_Error(" Too many centring vectors in the closure of the lattice");
              full = true;
              break;
            }
            vectors[count++] = v;
          }
      }
    }
    if (full || count == start) break;
  }

  auto matches = [](const Vec3& v, const Vec3& ref) { return abs_difference(v, ref) < Centring_Tolerance; };
  const Vec3 vI{0.5f, 0.5f, 0.5f}, vA{0.0f, 0.5f, 0.5f}, vB{0.5f, 0.0f, 0.5f}, vC{0.5f, 0.5f, 0.0f};
  // R is taken by its place in the table, so entry 4 of Lattice_Translations must stay the R set.
  const Vec3& r1 = Lattice_Translations[4].Vectors[1];
  const Vec3& r2 = Lattice_Translations[4].Vectors[2];
  if (count == 1) {
    if (matches(vectors[0], vI)) letter = "I";
    else if (matches(vectors[0], vA)) letter = "A";
    else if (matches(vectors[0], vB)) letter = "B";
    else if (matches(vectors[0], vC)) letter = "C";
    else letter = "Z";
  } else if (count == 2) {
    // Repeats are already gone, so two matches mean both R vectors are there. The F test below
    // relies on the same fact for its three vectors.
    const bool a = matches(vectors[0], r1) || matches(vectors[0], r2);
    const bool b = matches(vectors[1], r1) || matches(vectors[1], r2);
    letter = (a && b) ? "R" : "Z";
  } else if (count == 3) {
    bool all = true;
    for (int i = 0; i < 3; ++i) all = all && (matches(vectors[i], vA) || matches(vectors[i], vB) || matches(vectors[i], vC));
    letter = all ? "F" : "Z";
  } else {
    letter = "Z";
  }
}

namespace {

// Marks A, B, C, I, R of vectors compared in twelfths; returns false at a vector that matches
// none when strict.
bool mark_centrings(int count, std::span<const Vec3> vectors, bool strict, bool marks[5]) {
  // Twelfths turn halves and thirds into whole numbers: 0.3333 x 12 rounds to 4 and 0.6667 x 12 to
  // 8. Nothing is reduced into the cell first, so -1/3 gives -4 and matches no row.
  static const int rows[6][3] = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}};
  static const int mark_of_row[6] = {0, 1, 2, 3, 4, 4};
  for (int m = 0; m < 5; ++m) marks[m] = false;
  for (int i = 0; i < count && i < int(vectors.size()); ++i) {
    const int t[3] = {detail::Nint(12.0f * vectors[i][0]), detail::Nint(12.0f * vectors[i][1]),
                      detail::Nint(12.0f * vectors[i][2])};
    bool hit = false;
    for (int r = 0; r < 6 && !hit; ++r)
      if (t[0] == rows[r][0] && t[1] == rows[r][1] && t[2] == rows[r][2]) {
        marks[mark_of_row[r]] = true;
        hit = true;
      }
    // The marks are only partly filled at this point, so a caller that asks for strict matching
    // must not use them after false.
    if (!hit && strict) return false;
  }
  return true;
}

std::string letter_from_marks(const bool marks[5]) {
  // Two face centrings imply the third, since A + B is C modulo the cell, so any two are enough
  // for F. Otherwise the last mark in the order A, B, C, I, R decides.
  if (int(marks[0]) + int(marks[1]) + int(marks[2]) >= 2) return "F";
  std::string letter = "P";
  static const char names[5] = {'A', 'B', 'C', 'I', 'R'};
  for (int m = 0; m < 5; ++m)
    if (marks[m]) letter = std::string(1, names[m]);
  return letter;
}

}  // namespace

// The count leaves out the null vector, and a null vector in the list matches no row and gives
// "Z". Four or more vectors exceed the three of F, the largest conventional centring.
void Lattice_Letter_From_Centring(int count, std::span<const Vec3> vectors, std::string& letter) {
  if (count >= 4) {
    letter = "Z";
    return;
  }
  if (count <= 0) {
    letter = "P";
    return;
  }
  bool marks[5];
  if (!mark_centrings(count, vectors, true, marks)) {
    letter = "Z";
    return;
  }
  letter = letter_from_marks(marks);
}

void Conventional_Lattice_Letter(int count, std::span<const Vec3> vectors, std::string& letter) {
  if (count <= 0) {
    letter = "P";
    return;
  }
  bool marks[5];
  // The result can be ignored because unmatched vectors are simply passed over here; a list with
  // no recognised vector therefore ends as "P", not "Z".
  mark_centrings(count, vectors, false, marks);
  letter = letter_from_marks(marks);
}

bool Lattice_Vector_Test(const Vec3& v, std::string_view letter) {
  // This must come first: centring_related skips the null centring vector and would miss a plain
  // lattice translation.
  if (integral(v)) return true;
  return centring_related(v, letter);
}

bool Equal_Symop_Modulo_Lattice(const Symmetry_Operator_Type& op1, const Symmetry_Operator_Type& op2,
                                std::string_view letter) {
  const Vec3 d{op1.Translation[0] - op2.Translation[0], op1.Translation[1] - op2.Translation[1],
               op1.Translation[2] - op2.Translation[2]};
  // With the letter C, translations (0.5, 0.5, 0.25) and (0, 0, 0.25) count as equal, and the
  // rotations then decide by exact comparison.
  if (!integral(d) && !centring_related(d, letter)) return false;
  return op1.Rotation == op2.Rotation;
}

Symmetry_Operator_Type Symop_Product_Reduced(const Symmetry_Operator_Type& op1, const Symmetry_Operator_Type& op2,
                                             bool reduce) {
  Symmetry_Operator_Type p = Symop_Product(op1, op2);
  // Only whole cells are taken out; a centring translation stays in the product.
  if (reduce) p.Translation = QZTV_Math_General::Modulo_Lat(p.Translation);
  return p;
}

}  // namespace QZTV_Symmetry

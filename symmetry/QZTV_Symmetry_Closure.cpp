// Closing generators into a group: pure translations and inversions are sorted out of the
// generators, the rest is closed under multiplication in twelfths of the cell edges.  Also
// the analysis of a complete operator list (lattice, centre, crystal system).
#include "symmetry/QZTV_Symmetry.h"

#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace QZTV_Symmetry {

namespace {

using detail::Mod12;
using detail::Seitz;
using detail::Seitz_Product;

// Rounds to the nearest twelfth, so 0.3333 becomes 4. The result is not brought into one cell;
// callers apply Mod12 where they need 0 to 11.
Vec3I twelfths(const Vec3& t) { return Vec3I{detail::Nint(12.0f * t[0]), detail::Nint(12.0f * t[1]), detail::Nint(12.0f * t[2])}; }

// The zero matrix marks a generator that has been used up; the compaction step later removes it.
bool is_null(const Mat3I& r) { return r == Mat3I{}; }
bool multiple_of_12(const Vec3I& a, const Vec3I& b) {
  // The remainder of a negative number may be negative, but it is zero for the same differences,
  // so no Mod12 is needed.
  for (int c = 0; c < 3; ++c)
    if ((a[c] - b[c]) % 12 != 0) return false;
  return true;
}

constexpr int Max_Table = 24;
// Centring vectors in twelfths, (0, 6, 6) being (0, 1/2, 1/2) and (8, 4, 4) being (2/3, 1/3, 1/3).
// Flag_Of_Row runs parallel to these rows, and both rhombohedral vectors share one flag.
const int Standard_Rows[6][3] = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}};
// Lattice flags: 0 A, 1 B, 2 C, 3 I, 4 R.
const int Flag_Of_Row[6] = {0, 1, 2, 3, 4, 4};

// Work storage of the closure, set up afresh on every call.
struct Closure_Work {
  std::array<Seitz, Max_Table> table{};
  int count = 0;
  std::array<Vec3, Max_Lattice_Points> centring{};
  std::array<Vec3I, Max_Lattice_Points> z_bounds{};
  int centring_count = 0;
};
// Shared at file level: reduce_translation and centring_equivalent read centring_count and
// z_bounds from it for lattice type 8, so these must be filled before either is called. Two
// closures cannot run at the same time.
Closure_Work closure_work;

// Reduction of a translation by the lattice; returns true when the translation is to be
// dropped (a reduction left it null).  For the Z lattice `test_original` tells whether the
// conditions look at the values from before the first reduction.
bool reduce_translation(int type, Vec3I& t, bool test_original) {
  auto pair_reduce = [&](int a, int b) {
    if (t[a] >= 6 && t[b] >= 6) {
      // For values from 6 to 11 the remainder takes off half a cell, so (6, 9) becomes (0, 3).
      t[a] %= 6;
      t[b] %= 6;
      return t[a] == 0 && t[b] == 0;
    }
    return false;
  };
  switch (type) {
    case 2: return pair_reduce(1, 2);
    case 3: return pair_reduce(0, 2);
    case 4: return pair_reduce(0, 1);
    case 5:
      if (t[0] >= 6 && t[1] >= 6 && t[2] >= 6) {
        for (int& v : t) v %= 6;
        return t == Vec3I{0, 0, 0};
      }
      return false;
    case 6:
      // Takes off a rhombohedral vector when no component would go below zero: (10, 6, 5) becomes
      // (2, 2, 1) by the vector (8, 4, 4). At most one of the two vectors is taken off per call.
      if (t[0] >= 8 && t[1] >= 4 && t[2] >= 4) {
        t[0] -= 8; t[1] -= 4; t[2] -= 4;
        return t == Vec3I{0, 0, 0};
      }
      if (t[0] >= 4 && t[1] >= 8 && t[2] >= 8) {
        t[0] -= 4; t[1] -= 8; t[2] -= 8;
        return t == Vec3I{0, 0, 0};
      }
      return false;
    case 7:
      // For the face-centred lattice the first pair of components that both reach half a cell is
      // reduced: (6, 3, 9) gives (0, 3, 3).
      if (t[1] >= 6 && t[2] >= 6) {
        t[1] %= 6; t[2] %= 6;
      } else if (t[1] >= 6 && t[0] >= 6) {
        t[0] %= 6; t[1] %= 6;
      } else if (t[1] < 6 && t[0] >= 6 && t[2] >= 6) {
        t[0] %= 6; t[2] %= 6;
      } else {
        return false;
      }
      return t == Vec3I{0, 0, 0};
    case 8: {
      const Vec3I original = t;
      bool reduced = false;
      for (int k = 0; k < closure_work.centring_count; ++k) {
        const int m = closure_work.z_bounds[k][0];
        // A reference, not a copy: without test_original the probe follows t as earlier vectors of
        // this loop reduce it, with it the values at entry decide for each vector.
        const Vec3I& probe = test_original ? original : t;
        if (probe[0] >= m && probe[1] >= m && probe[2] >= m) {
          for (int& v : t) v %= m;
          reduced = true;
        }
      }
      return reduced && t == Vec3I{0, 0, 0};
    }
    default: return false;
  }
}

// Expects s with components in 0 to 11, as Mod12 leaves them, and asks whether it is null or a
// centring vector of the lattice type.
bool centring_equivalent(int type, const Vec3I& s) {
  auto pair = [&](int a, int b) { return (s[a] == 0 && s[b] == 0) || (s[a] == 6 && s[b] == 6); };
  switch (type) {
    case 2: return pair(1, 2);
    case 3: return pair(0, 2);
    case 4: return pair(0, 1);
    case 5: return s == Vec3I{0, 0, 0} || s == Vec3I{6, 6, 6};
    case 6: return s == Vec3I{0, 0, 0} || s == Vec3I{8, 4, 4} || s == Vec3I{4, 8, 8};
    case 7: return pair(1, 2) || pair(0, 2) || pair(0, 1);
    case 8:
      if (s == Vec3I{0, 0, 0}) return true;
      for (int k = 0; k < closure_work.centring_count; ++k)
        if (s == closure_work.z_bounds[k]) return true;
      return false;
    // A primitive lattice (type 1) ends here, so for it two operators are the same only when
    // already_listed finds them exactly equal.
    default: return false;
  }
}

// P equals a listed entry, or has its rotation with a translation that differs from it (or
// adds up with it) to a centring equivalent.
bool already_listed(const std::array<Seitz, Max_Table>& table, int cnt, const Seitz& P, int lattice_type) {
  for (int e = 0; e < cnt; ++e) {
    if (table[e] == P) return true;
    if (table[e].r == P.r) {
      const Vec3I sum{Mod12(P.t[0] + table[e].t[0]), Mod12(P.t[1] + table[e].t[1]), Mod12(P.t[2] + table[e].t[2])};
      // Mod12 brings the difference back into the cell before the comparison: 1 - 7 = -6 becomes
      // 6, half a cell.
      const Vec3I dif{Mod12(P.t[0] - table[e].t[0]), Mod12(P.t[1] - table[e].t[1]), Mod12(P.t[2] - table[e].t[2])};
      if (centring_equivalent(lattice_type, sum) || centring_equivalent(lattice_type, dif)) return true;
    }
  }
  return false;
}

// Indexed by lattice_type - 1, so type 1 is P and type 8 is Z.
const char Lattice_Letters[] = "PABCIRFZ";

}  // namespace

// On entry count is the number of generators, on return the number of operators, and both lists
// are rewritten in place, so the spans need room for the whole group with the inversion images
// that arise as products. The generators pass through stages that use them up: equal or opposite
// pairs are reduced, pure translations go to the lattice, inversions to the centre, and the rest
// is multiplied out. The order matters, since the first stage creates translations and inversions
// for the next two, and the products are reduced by the finished lattice. The arguments are
// altered even when an error is set.
void Complete_Group_From_Generators(int& crystal_system, int& centro_code, int& lattice_type, int& count,
                                    std::span<Mat3I> rotations, std::span<Vec3> translations,
                                    std::string& bravais, Vec3& centre, int& generators_kept,
                                    std::string& lattice_symbol, int& centring_count,
                                    std::vector<Vec3>& centring_vectors) {
  crystal_system = 0;
  centro_code = 1;
  lattice_type = 0;
  centre = Vec3{};
  bravais.clear();
  lattice_symbol.clear();
  centring_vectors.clear();
  // Drop_Repeated_Cosets compares translations with this shared state at the end, so vectors of an
  // earlier group must not remain in it.
  Lattice_State.Count = 0;
  for (auto& v : Lattice_State.Vectors) v = Vec3{};
  closure_work = Closure_Work{};
  bool flagA = false, flagB = false, flagC = false, flagI = false, flagR = false, flagF = false, flagZ = false,
       flagP = true;
  int c = 0;
  const int n = std::min<int>(count, int(std::min(rotations.size(), translations.size())));
  const Mat3I identity = detail::Identity();
  const Mat3I minus_identity = detail::Negate(identity);
  // Null matrices are spent, and the identity and the inversion have their own stages below. The
  // test reads the current lists, so a generator turned into one of these is passed over from then
  // on.
  auto skip = [&](int i) {
    return is_null(rotations[i]) || rotations[i] == identity || rotations[i] == minus_identity;
  };

  // Pairs of generators whose rotations are equal or opposite.
  for (int i = 0; i + 1 < n; ++i) {
    if (skip(i)) continue;
    for (int j = i + 1; j < n; ++j) {
      if (skip(j) || skip(i)) continue;
      const Vec3I Ti = twelfths(translations[i]);
      const Vec3I Tj = twelfths(translations[j]);
      if (rotations[i] == rotations[j]) {
        if (multiple_of_12(Ti, Tj)) {
          rotations[j] = Mat3I{};
          translations[j] = Vec3{};
        } else {
          // The quotient of the two operators is the pure translation of the difference.
          const Vec3I s{Mod12(Tj[0] - Ti[0]), Mod12(Tj[1] - Ti[1]), Mod12(Tj[2] - Ti[2])};
          if (s == Vec3I{0, 0, 0}) {
            rotations[j] = Mat3I{};
            translations[j] = Vec3{};
          } else {
            // Example: R with (0, 0, 0) and R with (1/2, 1/2, 0) keep the first and turn the
            // second into the pure translation (1/2, 1/2, 0), which the next stage counts as C
            // centring.
            rotations[j] = identity;
            for (int k = 0; k < 3; ++k) translations[j][k] = float(s[k]) / 12.0f;
          }
        }
      } else if (rotations[i] == detail::Negate(rotations[j])) {
        rotations[j] = minus_identity;
        if (multiple_of_12(Ti, Tj)) {
          translations[j] = Vec3{};
        } else {
          // For (R, ti) and (-R, tj) the quotient, the second times the inverse of the first, is
          // the inversion with the translation ti + tj. With ti = (0, 0, 6) and tj = (0, 6, 0) in
          // twelfths it becomes (0, 1/2, 1/2).
          for (int k = 0; k < 3; ++k) translations[j][k] = float(Mod12(Ti[k] + Tj[k])) / 12.0f;
        }
      }
    }
  }

  // Pure translations become centring vectors.
  for (int i = 0; i < n; ++i) {
    if (rotations[i] != identity) continue;
    const Vec3I T = twelfths(translations[i]);
    if (T == Vec3I{0, 0, 0}) {
      // The bare identity adds nothing, as the table starts with it.
      rotations[i] = Mat3I{};
      continue;
    }
    // Checked before the store, because the work array has a fixed size.
    if (c == Max_Lattice_Points) {
      Set_Symmetry_Error(" Too many centring translations among the generators (at most 192)");
      return;
    }
    bool hit = false;
    for (int r = 0; r < 6 && !hit; ++r)
      if (T[0] == Standard_Rows[r][0] && T[1] == Standard_Rows[r][1] && T[2] == Standard_Rows[r][2]) {
        hit = true;
        switch (Flag_Of_Row[r]) {
          case 0: flagA = true; break;
          case 1: flagB = true; break;
          case 2: flagC = true; break;
          case 3: flagI = true; break;
          default: flagR = true; break;
        }
      }
    closure_work.centring[c++] = translations[i];
    rotations[i] = Mat3I{};
    translations[i] = Vec3{};
    // A vector that is no standard one makes the whole lattice non-standard, whatever else was
    // found.
    if (!hit) flagZ = true;
  }

  // The lattice.
  if (int(flagA) + int(flagB) + int(flagC) >= 2) {
    flagF = true;
    flagA = flagB = flagC = flagI = flagP = false;
  }
  if (flagR && (flagF || flagI || flagA || flagB || flagC)) flagZ = true;
  if (flagZ) flagA = flagB = flagC = flagF = flagP = flagI = flagR = false;
  // The collected vectors are replaced by the full standard set, so that one rhombohedral
  // generator is enough to get both vectors.
  auto set_vectors = [&](std::initializer_list<Vec3> list) {
    c = 0;
    for (const Vec3& v : list) closure_work.centring[c++] = v;
  };
  // flagP is still set when a single centring was found, so this line has to come first for the
  // later ones to overwrite its symbol and type.
  if (flagP) { lattice_symbol = "P"; lattice_type = 1; c = 0; }
  if (flagA) { lattice_symbol = "A"; lattice_type = 2; set_vectors({{0, 0.5f, 0.5f}}); }
  if (flagB) { lattice_symbol = "B"; lattice_type = 3; set_vectors({{0.5f, 0, 0.5f}}); }
  if (flagC) { lattice_symbol = "C"; lattice_type = 4; set_vectors({{0.5f, 0.5f, 0}}); }
  if (flagI) { lattice_symbol = "I"; lattice_type = 5; set_vectors({{0.5f, 0.5f, 0.5f}}); }
  if (flagR) {
    lattice_symbol = "R";
    lattice_type = 6;
    set_vectors({{2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}});
  }
  if (flagF) {
    lattice_symbol = "F";
    lattice_type = 7;
    set_vectors({{0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}});
  }
  if (flagZ) {
    lattice_type = 8;
    Lattice_Type_Of_Centring(c, std::span<Vec3>(closure_work.centring), lattice_symbol);
    if (Symmetry_Error) return;
    for (int k = 0; k < c; ++k) {
      int m = 0;
      // The bound is the largest component in twelfths: (1/2, 1/4, 0) gives 6 and is stored as (6,
      // 6, 6). Zero has to be refused below, since reduce_translation divides by it.
      for (int q = 0; q < 3; ++q) m = std::max(m, detail::Nint(12.0f * closure_work.centring[k][q]));
      if (m <= 0) {
        // The reduction of translations works modulo this bound.
        Set_Symmetry_Error(" A centring translation of the generators has no positive component");
        return;
      }
      closure_work.z_bounds[k] = Vec3I{m, m, m};
    }
  }
  closure_work.centring_count = c;
  centring_count = c;
  centring_vectors.assign(closure_work.centring.begin(), closure_work.centring.begin() + c);
  Set_Lattice_From_Symbol(lattice_symbol, c, std::span<const Vec3>(closure_work.centring.data(), std::size_t(c)));

  // Inversions among the generators.
  for (int i = 0; i < n; ++i) {
    if (rotations[i] != minus_identity) continue;
    const Vec3I T = twelfths(translations[i]);
    if (T == Vec3I{0, 0, 0}) {
      centro_code = 2;
    } else if (centro_code != 2) {
      centro_code = 0;
      // An inversion (-1, t) leaves the point t/2 fixed, so a translation of 1/2 along a puts the
      // centre at 1/4.
      for (int k = 0; k < 3; ++k) centre[k] = translations[i][k] / 2.0f;
    }
    // The inversion does not enter the table. The closure then works on the group without it, and
    // centro_code carries the centre instead.
    rotations[i] = Mat3I{};
    translations[i] = Vec3{};
  }

  // Remove the null generators.
  int g = 0;
  for (int i = 0; i < n; ++i) {
    if (is_null(rotations[i])) continue;
    // g never passes i, so no generator is overwritten before it was read.
    rotations[g] = rotations[i];
    translations[g] = translations[i];
    ++g;
  }
  generators_kept = g;

  auto fail_size = [&](std::string_view message) {
    crystal_system = 0;
    bravais.clear();
    Set_Symmetry_Error(message);
  };
  // One more place than there are generators, because the identity takes the first.
  if (g + 1 > Max_Table) {
    fail_size(" Dimension of Table exceeded (I)");
    return;
  }
  auto& table = closure_work.table;
  // The identity stands first and generator k at place k + 1; the loop over powers relies on this
  // by starting at 1.
  table[0].r = identity;
  table[0].t = Vec3I{0, 0, 0};
  for (int k = 0; k < g; ++k) {
    table[k + 1].r = rotations[k];
    const Vec3I T = twelfths(translations[k]);
    table[k + 1].t = Vec3I{Mod12(T[0]), Mod12(T[1]), Mod12(T[2])};
  }
  int cnt = g + 1;

  // Powers of the generators.
  for (int m = 1; m <= g; ++m) {
    const int type = Get_Rotation_Type(table[m].r);
    // The order of an improper rotation is not always its number: the inversion has order 2, and
    // the cube of -3 is the inversion, so -3 needs six steps to return to the identity. Type 0
    // gives order 0 and no powers.
    const int order = type == -1 ? 2 : type == -3 ? 6 : std::abs(type);
    Seitz Q;
    Q.r = identity;
    for (int p = 1; p <= order - 1; ++p) {
      Q = Seitz_Product(Q, table[m]);
      bool listed = false;
      for (int e = 0; e < cnt && !listed; ++e) listed = table[e] == Q;
      if (listed) continue;
      // The reduction works on a copy, so a power that is left out leaves Q unreduced for the next
      // multiplication; one that is appended continues from its reduced form.
      Seitz R = Q;
      if (reduce_translation(lattice_type, R.t, false)) continue;
      // A power that is a centring translate of a listed operator adds nothing; appending it
      // would list one operator twice.
      if (already_listed(table, cnt, R, lattice_type)) continue;
      if (cnt == Max_Table) {
        fail_size(" Dimension of Table exceeded (I)");
        return;
      }
      Q = R;
      table[cnt++] = Q;
    }
  }

  // Closure passes.
  for (;;) {
    // The length is fixed for the pass, and operators appended during it are multiplied in the
    // next one. Each repeated pass has added at least one entry, so the loop ends either with
    // nothing new or with the error of a full table.
    const int N = cnt;
    bool appended = false;
    for (int i = 0; i < N; ++i)
      for (int j = i; j < N; ++j) {
        Seitz P = Seitz_Product(table[i], table[j]);
        // The result is not used here, unlike for the powers: a product whose translation becomes
        // null is still an operator that may have to be listed.
        reduce_translation(lattice_type, P.t, true);
        if (already_listed(table, cnt, P, lattice_type)) continue;
        if (cnt == Max_Table) {
          fail_size(" Dimension of Table exceeded (II): " + platform::Format("(I5)", cnt + 1));
          return;
        }
        table[cnt++] = P;
        appended = true;
      }
    if (!appended) break;
  }

  // The table may hold more operators than the caller's lists; count then keeps its old value.
  if (cnt > int(std::min(rotations.size(), translations.size()))) {
    fail_size(" Dimension of Table exceeded (II): " + platform::Format("(I5)", cnt));
    return;
  }
  count = cnt;
  int first_inversion = -1;
  for (int k = 0; k < cnt; ++k) {
    rotations[k] = table[k].r;
    for (int q = 0; q < 3; ++q) translations[k][q] = float(table[k].t[q]) / 12.0f;
    // Inversions among the generators were taken out earlier, so one found here arose as a
    // product, as the square of a four-fold rotation times the mirror across it does.
    if (first_inversion < 0 && table[k].r == minus_identity) first_inversion = k;
  }
  if (first_inversion >= 0) {
    if (centro_code == 1) {
      if (table[first_inversion].t == Vec3I{0, 0, 0}) {
        centro_code = 2;
      } else {
        centro_code = 0;
        for (int q = 0; q < 3; ++q) centre[q] = translations[first_inversion][q] / 2.0f;
      }
    }
    // One operator of each pair related by the centre.  The second half of the table is not
    // always the images of the first: when the inversion arises as a product (4 and m), halving
    // the count would keep both members of some pairs and lose others.
    Vec3 at{};
    for (int q = 0; q < 3; ++q) at[q] = translations[first_inversion][q] / 2.0f;
    // For 4/m built from 4 and m the table has eight operators, and four remain, one of each pair
    // R and -R.
    count = detail::Drop_Repeated_Cosets(cnt, rotations, translations, true, at);
  }
  std::string family(1, ' ');
  // Has to follow the halving, since the axis counts suppose one operator of each pair related by
  // the centre.
  Crystal_System_From_Symops(count, rotations, crystal_system, family);
  // Family letter and lattice letter together, such as "mC" for a monoclinic C lattice.
  bravais = std::string(1, family[0]) + Lattice_Letters[std::max(1, lattice_type) - 1];
}

// The same closure for callers that do not need the centring vectors; they are collected locally
// and dropped.
void Complete_Group_From_Generators(int& crystal_system, int& centro_code, int& lattice_type, int& count,
                                    std::span<Mat3I> rotations, std::span<Vec3> translations,
                                    std::string& bravais, Vec3& centre, int& generators_kept,
                                    std::string& lattice_symbol) {
  int nc = 0;
  std::vector<Vec3> vectors;
  Complete_Group_From_Generators(crystal_system, centro_code, lattice_type, count, rotations, translations, bravais,
                                 centre, generators_kept, lattice_symbol, nc, vectors);
}

namespace {

// Reads the lattice, centre and crystal system off a list that is taken as complete: nothing is
// multiplied out and the operators are not changed. Pure translations are collected in the order
// of the list, with an error when they exceed the fixed storage.
void analyse_fixed(int& crystal_system, int& centro_code, int& lattice_type, int n, std::span<const Mat3I> rotations,
                   std::span<const Vec3> translations, std::string& bravais, Vec3& centre,
                   std::string& lattice_letter, char given) {
  crystal_system = 0;
  centro_code = 1;
  lattice_type = 0;
  centre = Vec3{};
  bravais.clear();
  n = std::min<int>(n, int(std::min(rotations.size(), translations.size())));
  const Mat3I identity = detail::Identity();
  const Mat3I minus_identity = detail::Negate(identity);
  std::array<Vec3, Max_Lattice_Points> list{};
  int collected = 0;
  char letter = 'P';
  auto room = [&]() {
    if (collected < Max_Lattice_Points) return true;
    Set_Symmetry_Error(" Too many pure translations in the operator list (at most 192)");
    return false;
  };
  // A lattice letter given by the caller switches off the classification. Which letter it is makes
  // no difference: the type is 8 (Z) when centring vectors are found and 1 (P) when none are.
  if (given != ' ') {
    // The first operator is passed over as the identity, so in this mode the list has to begin
    // with it; a later identity rotation is stored as a centring vector without looking at its
    // translation.
    if (n >= 2)
      for (int i = 1; i < n; ++i)
        if (rotations[i] == identity) {
          if (!room()) return;
          list[collected++] = translations[i];
        }
    letter = collected > 0 ? 'Z' : 'P';
    lattice_type = collected > 0 ? 8 : 1;
  } else {
    bool fA = false, fB = false, fC = false, fI = false, fR = false, fF = false, fZ = false;
    for (int i = 0; i < n; ++i) {
      if (rotations[i] != identity) continue;
      const Vec3I T = twelfths(translations[i]);
      // The identity itself may stand at any place in this mode and is no centring vector.
      if (T == Vec3I{0, 0, 0}) continue;
      if (!room()) return;
      list[collected++] = translations[i];
      bool hit = false;
      for (int r = 0; r < 6 && !hit; ++r)
        if (T[0] == Standard_Rows[r][0] && T[1] == Standard_Rows[r][1] && T[2] == Standard_Rows[r][2]) {
          hit = true;
          switch (Flag_Of_Row[r]) {
            case 0: fA = true; break;
            case 1: fB = true; break;
            case 2: fC = true; break;
            case 3: fI = true; break;
            default: fR = true; break;
          }
        }
      if (!hit) fZ = true;
    }
    if (int(fA) + int(fB) + int(fC) >= 2) {
      fF = true;
      fA = fB = fC = fI = false;
    }
    // Starts from P, and later lines overwrite earlier ones; Z comes last so that one non-standard
    // vector decides.
    letter = 'P';
    lattice_type = 1;
    if (fA) { letter = 'A'; lattice_type = 2; }
    if (fB) { letter = 'B'; lattice_type = 3; }
    if (fC) { letter = 'C'; lattice_type = 4; }
    if (fI) { letter = 'I'; lattice_type = 5; }
    if (fR) { letter = 'R'; lattice_type = 6; }
    if (fF) { letter = 'F'; lattice_type = 7; }
    if (fZ) { letter = 'Z'; lattice_type = 8; }
  }
  lattice_letter = std::string(1, letter);
  // The vectors are handed over as collected from the list, not replaced by a standard set as in
  // the closure.
  Set_Lattice_From_Symbol(lattice_letter, collected, std::span<const Vec3>(list.data(), std::size_t(collected)));
  for (int i = 0; i < n; ++i) {
    if (rotations[i] != minus_identity) continue;
    if (twelfths(translations[i]) == Vec3I{0, 0, 0}) {
      centro_code = 2;
    } else {
      centro_code = 0;
      for (int q = 0; q < 3; ++q) centre[q] = translations[i][q] / 2.0f;
    }
  }
  std::string family(1, ' ');
  Crystal_System_From_Symops(n, rotations, crystal_system, family);
  bravais = std::string(1, family[0]) + Lattice_Letters[lattice_type - 1];
}

}  // namespace

void Analyse_Fixed_Symops(int& crystal_system, int& centro_code, int& lattice_type, int n,
                          std::span<const Mat3I> rotations, std::span<const Vec3> translations,
                          std::string& bravais, Vec3& centre, std::string& lattice_letter,
                          std::optional<std::string_view> lattice_text) {
  // An absent or empty text counts as a blank, which asks analyse_fixed to classify the lattice
  // itself.
  const char given = (lattice_text && !lattice_text->empty()) ? (*lattice_text)[0] : ' ';
  analyse_fixed(crystal_system, centro_code, lattice_type, n, rotations, translations, bravais, centre,
                lattice_letter, given);
}

void Analyse_Fixed_Symops_Z(int& crystal_system, int& centro_code, int& lattice_type, int n,
                            std::span<const Mat3I> rotations, std::span<const Vec3> translations,
                            std::string& bravais, Vec3& centre, std::string& lattice_letter) {
  // The fixed letter selects the branch without classification, so a list with centring vectors is
  // reported as Z even if they are those of a standard lattice.
  analyse_fixed(crystal_system, centro_code, lattice_type, n, rotations, translations, bravais, centre,
                lattice_letter, 'Z');
}

// Starts from a fresh object, so nothing of earlier contents remains. A negative n gives empty
// storage instead of a huge size after the conversion to an unsigned type.
void Allocate_Column_List(Column_List_Type& list, int n, bool four_rows) {
  list = Column_List_Type{};
  list.Rows = four_rows ? 4 : 3;
  list.Values.assign(std::size_t(list.Rows) * std::size_t(std::max(n, 0)), 0.0f);
  list.Allocated = true;
  list.Count = n;
  list.Second = 0;
}

namespace detail {

namespace {

// Is d a lattice translation: a centring vector of `Lattice_State` up to whole cells, within the
// tolerance of operator equality?
bool is_lattice_translation(const Vec3& d) {
  constexpr float tolerance = 2.0e-4f;
  // At least one pass is made even when no lattice is set, so whole-cell translations are
  // recognised in that case too.
  const int points = std::clamp(Lattice_State.Count, 1, Max_Lattice_Points);
  for (int L = 0; L < points; ++L) {
    bool same = true;
    for (int q = 0; q < 3 && same; ++q) {
      const float v = d[q] - (L == 0 ? 0.0f : Lattice_State.Vectors[L][q]);
      // Subtracting the nearest integer removes whole cells: 0.9999 leaves -0.0001 and passes, 0.5
      // leaves a half and fails.
      same = std::abs(v - std::round(v)) <= tolerance;
    }
    if (same) return true;
  }
  return false;
}

// Is (r, t) among the first `count` representatives, up to the centring and the centre?
bool among_cosets(int count, std::span<const Mat3I> rotations, std::span<const Vec3> translations, bool centric,
                  const Vec3& centre, const Mat3I& r, const Vec3& t) {
  const Mat3I minus_r = Negate(r);
  for (int k = 0; k < count; ++k) {
    const Vec3& u = translations[k];
    if (rotations[k] == r && is_lattice_translation(Vec3{t[0] - u[0], t[1] - u[1], t[2] - u[2]})) return true;
    // The centre times (R, u) is (-R, 2c - u), so t stands for the same coset when t - 2c + u is a
    // lattice translation. With c = (1/4, 0, 0) and u = 0 the partner has the translation (1/2, 0,
    // 0).
    if (centric && rotations[k] == minus_r &&
        is_lattice_translation(Vec3{t[0] - 2.0f * centre[0] + u[0], t[1] - 2.0f * centre[1] + u[1],
                                    t[2] - 2.0f * centre[2] + u[2]}))
      return true;
  }
  return false;
}

// The representatives by rotation, for the closure test of a list whose rotations are all
// different (as in every group once the repeats are dropped): one look-up per product instead
// of a scan of the list.
class Rotation_Index {
 public:
  // An open hash table of positions in the list. It keeps a view of the rotations, not a copy, so
  // they must outlive it and stay unchanged. The list has to stay shorter than the 1024 slots, or
  // a search would find no empty one to stop at.
  Rotation_Index(int count, std::span<const Mat3I> rotations) : rotations_(rotations) {
    slots_.fill(-1);
    for (int k = 0; k < count && distinct_; ++k) {
      std::size_t s = slot(rotations[k]);
      while (slots_[s] >= 0 && distinct_) {
        distinct_ = rotations[slots_[s]] != rotations[k];
        s = (s + 1) % slots_.size();
      }
      slots_[s] = k;
    }
  }
  // find may be used only when this is true: filling stops at the first repeated rotation, and the
  // table is then incomplete.
  bool distinct() const { return distinct_; }
  // The representative with rotation r, or -1.
  int find(const Mat3I& r) const {
    for (std::size_t s = slot(r); slots_[s] >= 0; s = (s + 1) % slots_.size())
      if (rotations_[slots_[s]] == r) return slots_[s];
    return -1;
  }

 private:
  static std::size_t slot(const Mat3I& r) {
    // Three bits per entry tell the values -4 to 3 apart. Rotations that still share a slot do no
    // harm, because full matrices are compared and the search moves on to the next slot.
    std::uint64_t key = 0;
    for (const auto& row : r)
      for (int v : row) key = (key << 3) | std::uint64_t(v & 7);
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 54);  // 1024 slots
  }
  std::span<const Mat3I> rotations_;
  std::array<int, 1024> slots_;
  bool distinct_ = true;
};

}  // namespace

// Keeps the first operator of each coset and moves it forward in place, in the old order. The
// number kept is returned; places after it hold leftovers that callers must not read.
// Lattice_State has to describe the lattice of the list beforehand.
int Drop_Repeated_Cosets(int count, std::span<Mat3I> rotations, std::span<Vec3> translations, bool centric,
                         const Vec3& centre) {
  int kept = 0;
  for (int k = 0; k < count; ++k) {
    if (among_cosets(kept, rotations, translations, centric, centre, rotations[k], translations[k])) continue;
    rotations[kept] = rotations[k];
    translations[kept] = translations[k];
    ++kept;
  }
  return kept;
}

namespace {

// Inline forms of the matrix product and negation, for the closure test's inner loop.
inline Mat3I product(const Mat3I& a, const Mat3I& b) {
  Mat3I c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return c;
}

inline Mat3I negated(const Mat3I& a) {
  Mat3I c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = -a[i][j];
  return c;
}

// The closure test of Why_Cosets_Are_Not_A_Group, for translations V either in cell fractions
// (Vec3) or in whole 24ths (Vec3I); is_lattice tells whether a translation is a lattice one.
template <class V, class Lattice_Test>
std::string why_not_closed(int count, std::span<const Mat3I> rotations, std::span<const V> translations,
                           bool centric, const V& twice_centre, std::span<const V> centring,
                           Lattice_Test is_lattice) {
  // Applies the operator (r, t) to the vector v; with v a translation this is also the translation
  // part of a product of two operators.
  auto image = [](const Mat3I& r, const V& v, const V& t) {
    V w{};
    for (int q = 0; q < 3; ++q) w[q] = r[q][0] * v[0] + r[q][1] * v[1] + r[q][2] * v[2] + t[q];
    return w;
  };
  // Every rotation maps the centring onto itself.
  for (int k = 0; k < count; ++k)
    for (std::size_t L = 1; L < centring.size(); ++L)
      if (!is_lattice(image(rotations[k], centring[L], V{}))) return "a rotation does not keep the centring of the lattice";
  // Products of two representatives, and of each with the centre, are again in the group; with
  // the centring kept, the expanded list is then closed.
  const Rotation_Index index(count, rotations);
  // Asks whether (r, t) is a listed operator, or with a centre the image of one, up to a lattice
  // translation.
  auto in_group = [&](const Mat3I& r, const V& t) {
    auto same = [&](int k) {
      // A negative k is a failed look-up; the comparison of rotations is needed by the scan below,
      // which offers each position in turn.
      if (k < 0 || rotations[k] != r) return false;
      const V& u = translations[k];
      return is_lattice(V{t[0] - u[0], t[1] - u[1], t[2] - u[2]});
    };
    auto centre_image = [&](int k, const Mat3I& minus_r) {
      if (k < 0 || rotations[k] != minus_r) return false;
      const V& u = translations[k];
      return is_lattice(V{t[0] - twice_centre[0] + u[0], t[1] - twice_centre[1] + u[1], t[2] - twice_centre[2] + u[2]});
    };
    // With distinct rotations at most one entry can match r and one can match -r, so two look-ups
    // settle the question. With repeats the translations may differ between entries of one
    // rotation, and the whole list has to be scanned.
    if (index.distinct()) {
      if (same(index.find(r))) return true;
      if (!centric) return false;
      const Mat3I minus_r = negated(r);
      return centre_image(index.find(minus_r), minus_r);
    }
    const Mat3I minus_r = negated(r);
    for (int k = 0; k < count; ++k)
      if (same(k) || (centric && centre_image(k, minus_r))) return true;
    return false;
  };
  for (int i = 0; i < count; ++i) {
    // Both orders of a pair are tested, since the product does not commute. (Ri, ti) times (Rj,
    // tj) is (Ri Rj, Ri tj + ti).
    for (int j = 0; j < count; ++j)
      if (!in_group(product(rotations[i], rotations[j]), image(rotations[i], translations[j], translations[i])))
        return "a product of two operators is missing";
    // The centre is the operator (-1, 2c), so (Ri, ti) times it is (-Ri, Ri 2c + ti).
    if (centric && !in_group(negated(rotations[i]), image(rotations[i], twice_centre, translations[i])))
      return "a product with the centre is missing";
  }
  return "";
}

// A translation as whole 24ths of the cell edges, within the tolerance of operator equality.
bool in_24ths(const Vec3& v, Vec3I& out) {
  for (int q = 0; q < 3; ++q) {
    const float x = 24.0f * v[q];
    out[q] = int(std::lround(x));
    // The tolerance is scaled with the value, 24 times 0.0002 or 0.0048: 1/3 gives 8 and passes,
    // 0.3 gives 7.2 and is refused. On false, out may be partly filled.
    if (std::abs(x - float(out[q])) > 24.0f * 2.0e-4f) return false;
  }
  return true;
}

}  // namespace

// Returns an empty string when the representatives, the centring of Lattice_State and the centre
// form a group, and otherwise the first reason found against it. Lattice_State must therefore be
// set for this list before the call.
std::string Why_Cosets_Are_Not_A_Group(int count, std::span<const Mat3I> rotations,
                                       std::span<const Vec3> translations, bool centric, const Vec3& centre) {
  // This bound also keeps free slots in Rotation_Index, on which its searches depend.
  if (count > Max_Work_Operators) return "more than 384 operators";
  const int points = std::clamp(Lattice_State.Count, 1, Max_Lattice_Points);
  const Vec3 twice_centre{2.0f * centre[0], 2.0f * centre[1], 2.0f * centre[2]};
  std::vector<Vec3> centring(Lattice_State.Vectors.begin(), Lattice_State.Vectors.begin() + points);
  // Place 0 stands for the null vector whatever the state holds there; is_lattice_translation
  // treats it the same way.
  centring[0] = Vec3{};

  // The translations of every symbol are whole 24ths: then the test runs in integers, the lattice
  // translations marked in a table of the 24^3 translations of the cell.
  bool whole = true;
  std::vector<Vec3I> t24(std::size_t(std::max(0, count)));
  std::vector<Vec3I> c24(centring.size());
  Vec3I twice_centre24{};
  // Stops at the first translation that is no 24th; the integer lists are then incomplete and not
  // used.
  for (int k = 0; k < count && whole; ++k) whole = in_24ths(translations[k], t24[k]);
  for (std::size_t L = 0; L < centring.size() && whole; ++L) whole = in_24ths(centring[L], c24[L]);
  // Twice the centre is tested, not the centre, as it alone enters the products; a centre at 1/48
  // still allows integers.
  whole = whole && in_24ths(twice_centre, twice_centre24);
  if (whole) {
    auto cell_index = [](const Vec3I& v) {
      // The remainder of a negative number can be negative, so 24 is added before the second one:
      // -6 becomes 18. The index below then runs from 0 to 13823, and (0, 12, 12) has the place
      // 300.
      auto m = [](int x) { return ((x % 24) + 24) % 24; };
      return std::size_t(m(v[0]) * 576 + m(v[1]) * 24 + m(v[2]));
    };
    std::vector<bool> lattice(24 * 24 * 24, false);
    for (const Vec3I& c : c24) lattice[cell_index(c)] = true;
    return why_not_closed<Vec3I>(count, rotations, t24, centric, twice_centre24, c24,
                                 [&](const Vec3I& v) { return bool(lattice[cell_index(v)]); });
  }
  // Other translations are tested in cell fractions with the tolerance, by a search through the
  // centring vectors for each one.
  return why_not_closed<Vec3>(count, rotations, translations.first(std::size_t(std::max(0, count))), centric,
                              twice_centre, centring, [](const Vec3& v) { return is_lattice_translation(v); });
}

}  // namespace detail

}  // namespace QZTV_Symmetry

// Propagation vectors: equality modulo the reciprocal lattice, the little group and the star
// of k, the space group of G(k) and the report of a little group.
#include "crystal/QZTV_Propagation_Vectors.h"

#include "crystal/QZTV_Reflections.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QZTV_Propagation_Vectors {

bool Propagation_Error_Flag = false;
std::string Propagation_Error_Message;

void Clear_Module_Error() {
  Propagation_Error_Flag = false;
  Propagation_Error_Message.clear();
}

namespace {

using QZTV_Reflections::Vector_Equal;
using QZTV_Reflections::Vector_Times_Rotation;
using QZTV_Reflections::detail::Nint;

Vec3 Minus_Vectors(const Vec3& v) { return {-v[0], -v[1], -v[2]}; }

// d is a vector of the reciprocal lattice of the lattice named by the letter.
bool Reciprocal_Lattice_Vector(const Vec3& d, std::string_view letter) {
  if (!QZTV_Math_General::ZbelongV(d)) return false;
  const int p = Nint(d[0]), q = Nint(d[1]), r = Nint(d[2]);
  const auto even = [](int x) { return x % 2 == 0; };
  const char c = letter.empty() ? ' ' : char(std::toupper((unsigned char)letter[0]));
  switch (c) {
    case 'P': return true;
    case 'A': return even(q + r);
    case 'B': return even(p + r);
    case 'C': return even(p + q);
    case 'I': return even(p + q + r);
    case 'R': return (-p + q + r) % 3 == 0;
    case 'F': return even(q + r) && even(r + p) && even(p + q);
    default: return false;
  }
}

// Entry i (from 1) of an array that the record counts from 1.
int& Gk(K_Little_Group_Type& g, int i) { return g.Gk_Ops[std::size_t(i - 1)]; }
int Gk(const K_Little_Group_Type& g, int i) { return g.Gk_Ops[std::size_t(i - 1)]; }
int& Coset(K_Little_Group_Type& g, int row, int col) { return g.Coset_Ops[std::size_t(row - 1)][std::size_t(col - 1)]; }
int Coset(const K_Little_Group_Type& g, int row, int col) {
  return g.Coset_Ops[std::size_t(row - 1)][std::size_t(col - 1)];
}

// The fill counter of every arm during one build.
std::array<int, Max_Star_Arms> Arm_Counters{};

}  // namespace

bool K_Equal_Modulo_Lattice(const Vec3& k1, const Vec3& k2, std::string_view letter) {
  return Reciprocal_Lattice_Vector({k1[0] - k2[0], k1[1] - k2[1], k1[2] - k2[2]}, letter);
}

bool K_Equal_To_Minus_K(const Vec3& k, std::string_view letter) {
  return Reciprocal_Lattice_Vector({2.0f * k[0], 2.0f * k[1], 2.0f * k[2]}, letter);
}

void Build_K_Little_Group(const Vec3& k, const SpaceGroup_Type& group, K_Little_Group_Type& gk,
                          std::optional<bool> extended) {
  gk = K_Little_Group_Type{};
  Arm_Counters.fill(1);
  gk.Space_Group = group;

  gk.Gk_Count = 1;
  Gk(gk, 1) = 1;
  Gk(gk, Gk_Ops_Length) = 1;
  gk.Star_Count = 1;
  gk.Star_Vectors[0] = k;
  gk.K_Equiv_Minus_K = true;

  const SpaceGroup_Type& g = gk.Space_Group;
  const std::string letter = g.Lattice_Letter;
  const int n = g.Reduced_Count;
  const int available = int(g.Operators.size());
  const Vec3 minus_k = Minus_Vectors(k);
  int last = 0;
  if (g.Centro_Code != 1) {
    gk.Minus_K_In_Star = true;
    // Operator N + 1 is the centre of symmetry.
    const Vec3 kc = n + 1 <= available ? Vector_Times_Rotation(k, g.Operators[std::size_t(n)]) : minus_k;
    if (!K_Equal_Modulo_Lattice(kc, k, letter)) gk.K_Equiv_Minus_K = false;
    last = 2 * n;
  } else {
    bool found = false;
    for (int i = 2; i <= std::min(n, available) && !found; ++i)
      found = K_Equal_Modulo_Lattice(Vector_Times_Rotation(k, g.Operators[std::size_t(i - 1)]), minus_k, letter);
    gk.Minus_K_In_Star = found;
    if (!found) gk.K_Equiv_Minus_K = false;
    last = n;
  }
  last = std::min(last, available);

  for (int i = 2; i <= last; ++i) {
    const Vec3 kp = Vector_Times_Rotation(k, g.Operators[std::size_t(i - 1)]);
    if (K_Equal_Modulo_Lattice(kp, k, letter)) {
      if (gk.Gk_Count >= Max_Star_Arms) continue;
      ++gk.Gk_Count;
      Gk(gk, gk.Gk_Count) = i;
      Coset(gk, gk.Gk_Count, 1) = i;
      continue;
    }
    int arm = 0;
    for (int j = 1; j <= gk.Star_Count; ++j)
      if (K_Equal_Modulo_Lattice(kp, gk.Star_Vectors[std::size_t(j - 1)], letter)) {
        arm = j;
        break;
      }
    if (arm > 0) {
      int& counter = Arm_Counters[std::size_t(arm - 1)];
      if (counter >= Max_Star_Arms) continue;
      ++counter;
      Coset(gk, counter, arm) = i;
    } else {
      if (gk.Star_Count >= Max_Star_Arms) continue;
      ++gk.Star_Count;
      gk.Star_Vectors[std::size_t(gk.Star_Count - 1)] = kp;
      Gk(gk, Gk_Ops_Length + 1 - gk.Star_Count) = i;
      Coset(gk, 1, gk.Star_Count) = i;
    }
  }

  if (extended && !gk.K_Equiv_Minus_K && gk.Minus_K_In_Star) {
    for (int j = 2; j <= gk.Star_Count; ++j) {
      if (!K_Equal_Modulo_Lattice(gk.Star_Vectors[std::size_t(j - 1)], minus_k, letter)) continue;
      int pos = gk.Gk_Count;
      for (int row = 1; row <= Max_Star_Arms && Coset(gk, row, j) != 0; ++row) Gk(gk, ++pos) = Coset(gk, row, j);
      break;
    }
  }
}

bool K_Equivalent(const Vec3& k1, const Vec3& k2, const K_Little_Group_Type& gk, std::optional<bool> extended) {
  if (gk.Gk_Count <= 0) return false;
  const SpaceGroup_Type& g = gk.Space_Group;
  const bool with_minus = extended.value_or(false) && g.Centro_Code != 2 && gk.K_Equiv_Minus_K;
  const int n = std::min(gk.Gk_Count, Gk_Ops_Length);
  for (int i = 1; i <= n; ++i) {
    const int op = Gk(gk, i);
    if (op < 1 || op > int(g.Operators.size())) continue;
    const Vec3 kp = Vector_Times_Rotation(k1, g.Operators[std::size_t(op - 1)]);
    if (Vector_Equal(k2, kp)) return true;
    if (with_minus && Vector_Equal(k2, Minus_Vectors(kp))) return true;
  }
  return false;
}

void K_Little_Group_To_SpaceGroup(const K_Little_Group_Type& gk, SpaceGroup_Type& group,
                                  std::optional<bool> extended) {
  group = SpaceGroup_Type{};
  const SpaceGroup_Type& g = gk.Space_Group;
  const int limit = g.Reduced_Count + (g.Centro_Code != 1 ? 1 : 0);
  std::vector<std::string> texts;
  auto text_of = [&](int op) {
    return op >= 1 && op <= int(g.Operator_Texts.size()) ? g.Operator_Texts[std::size_t(op - 1)] : std::string();
  };
  for (int i = 2; i <= std::min(gk.Gk_Count, Gk_Ops_Length); ++i) {
    if (Gk(gk, i) > limit) break;
    texts.push_back(text_of(Gk(gk, i)));
  }
  if (extended && !gk.K_Equiv_Minus_K) {
    for (int i = gk.Gk_Count + 1; i <= std::min(2 * gk.Gk_Count, Gk_Ops_Length); ++i)
      if (Gk(gk, i) != 0) texts.push_back(text_of(Gk(gk, i)));
  }
  const char c = g.Lattice_Letter.empty() ? ' ' : g.Lattice_Letter[0];
  switch (c) {
    case 'A': texts.push_back("x,y+1/2,z+1/2"); break;
    case 'B': texts.push_back("x+1/2,y,z+1/2"); break;
    case 'C': texts.push_back("x+1/2,y+1/2,z"); break;
    case 'I': texts.push_back("x+1/2,y+1/2,z+1/2"); break;
    case 'F':
      texts.push_back("x+1/2,y+1/2,z");
      texts.push_back("x+1/2,y,z+1/2");
      break;
    case 'R': texts.push_back("x+2/3,y+1/3,z+1/3"); break;
    default: break;
  }
  QZTV_Symmetry::Set_SpaceGroup(" ", group, std::span<const std::string>(texts), int(texts.size()), "GEN");
}

// ---------------------------------------------------------------------------------------
// Report
// ---------------------------------------------------------------------------------------

void Write_K_Little_Group(const K_Little_Group_Type& gk, std::optional<int> unit) {
  using platform::Format;
  const int u = unit.value_or(platform::Stdout_Unit);
  auto line = [u](std::string_view text) { platform::Write_Line(u, text); };
  const SpaceGroup_Type& g = gk.Space_Group;
  auto text_of = [&](int op) -> std::string {
    if (op < 1 || op > int(g.Operator_Texts.size())) return std::string();
    return std::string(QZTV_Strings::Trim(g.Operator_Texts[std::size_t(op - 1)]));
  };
  const Vec3& k = gk.Star_Vectors[0];

  line("");
  line("      PROPAGATION VECTOR GROUP INFORMATION");
  line("      ====================================");
  line("");
  line(Format("(A,3F8.4,A)", " => The input propagation vector is: K=(", k, " )"));
  if (gk.K_Equiv_Minus_K)
    line(" =>  K .. IS .. equivalent to -K, the extended little group is G(k) ");
  else if (gk.Minus_K_In_Star)
    line(" =>  K .. IS NOT .. equivalent to -K, the extended little group is G(k,-k) ");
  else
    line(" => -K .. IS NOT .. in the star of k, the extended little group is G(k,-k)=G(k) ");
  line(" => The operators following the k-vectors constitute the co-set decomposition G[Gk]");
  line("    The list of equivalent k-vectors are also given on the right of operators.     ");

  int m = gk.Gk_Count;
  if (!gk.K_Equiv_Minus_K && gk.Minus_K_In_Star) m *= 2;
  m = std::min(m, Gk_Ops_Length);
  const std::string head = " => Numerals of the extended little group operators:  {";
  if (m >= 2) {
    platform::Out_List items = platform::Make_Out_List(head);
    for (int i = 1; i < m; ++i) {
      platform::detail::add_item(items, Gk(gk, i));
      platform::detail::add_item(items, ",");
    }
    platform::detail::add_item(items, Gk(gk, m));
    platform::detail::add_item(items, " }");
    for (const std::string& rec : platform::Format_Records("(A,48(I3,A))", items)) line(rec);
  } else if (m == 1) {
    line(Format("(A,I3,A)", head, Gk(gk, 1), "}"));
  }
  line(Format("(A,I3,A)", " => The star of K is formed by the following ", gk.Star_Count, " vectors:"));
  line("");

  std::size_t width = 0;
  const int mult = std::min<int>(g.Multiplicity, int(g.Operator_Texts.size()));
  for (int i = 1; i <= mult; ++i) width = std::max(width, text_of(i).size());

  const int arms = std::min(gk.Star_Count, Max_Star_Arms);
  for (int i = 1; i <= arms; ++i) {
    std::string label = "k_" + std::to_string(i);
    label.resize(4, ' ');
    const int rep = Gk(gk, Gk_Ops_Length + 1 - i);
    const Vec3& arm = gk.Star_Vectors[std::size_t(i - 1)];
    const bool eqv = Reciprocal_Lattice_Vector({-k[0] - arm[0], -k[1] - arm[1], -k[2] - arm[2]}, g.Lattice_Letter);
    line("");
    line(Format("(A,A,A,3F8.4,A,I3,A,A)", eqv ? "  Eqv. -K: " : "           ", label, " = (", arm, " )    Op: (",
                rep, ") ", text_of(rep)));
    for (int row = 2; row <= Max_Star_Arms; ++row) {
      const int op = Coset(gk, row, i);
      if (op == 0) break;
      std::string text = text_of(op);
      text.resize(width, ' ');
      Vec3 kr{};
      if (op >= 1 && op <= int(g.Operators.size())) kr = Vector_Times_Rotation(k, g.Operators[std::size_t(op - 1)]);
      line(Format("(A,I3,A,A,A,3F8.4,A)", std::string(49, ' ') + "Op: (", op, ") ", text, "  -> ( ", kr, " )"));
    }
  }

  line("");
  line(" => G_k has the following symmetry operators: ");
  line("");
  for (int i = 1; i <= std::min(gk.Gk_Count, Gk_Ops_Length); ++i)
    line(Format("(A,I3,A,I3,A,A)", "    ", i, " SYMM(", Gk(gk, i), ") = ", text_of(Gk(gk, i))));

  if (!gk.K_Equiv_Minus_K && g.Centro_Code == 1) {
    line("");
    line(" => The original space group is non-centrosymmetric and K is not equivalent to -K");
    line("    If the vector k=-K does not appear within the arm of the K-vector, the propagation");
    line("    vector k=-K should be included in applications where final vector components have ");
    line("    to be real values.   ");
    line("");
  }
}

}  // namespace QZTV_Propagation_Vectors

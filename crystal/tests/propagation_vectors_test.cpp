// Propagation vectors: equality modulo the reciprocal lattice, the little group G(k) and the
// star of k for points of known symmetry, the space group of G(k) and the report.
#include "crystal/QZTV_Propagation_Vectors.h"
#include "crystal/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace propagation_vectors_test {

using namespace QZTV_Propagation_Vectors;
using namespace crystal_test;
using QZTV_Symmetry::SpaceGroup_Type;

namespace {

K_Little_Group_Type Little(const Vec3& k, const std::string& symbol, bool extended = false) {
  K_Little_Group_Type gk;
  if (extended)
    Build_K_Little_Group(k, make_group(symbol), gk, true);
  else
    Build_K_Little_Group(k, make_group(symbol), gk);
  return gk;
}

std::vector<std::string> Report(const K_Little_Group_Type& gk) {
  return unit_output(73, "kvec_report.txt", [&](int u) { Write_K_Little_Group(gk, u); });
}

}  // namespace

TEST(PropagationVectors, EqualityModuloTheLattice) {
  struct Row {
    Vec3 k;
    const char* letter;
    bool minus_k;
  };
  const std::vector<Row> rows = {
      {{0.5f, 0.0f, 0.0f}, "P", true},   {{0.5f, 0.0f, 0.0f}, "C", false}, {{0.5f, 0.0f, 0.0f}, "I", false},
      {{0.5f, 0.0f, 0.0f}, "F", false},  {{0.5f, 0.5f, 0.0f}, "C", true},  {{0.5f, 0.5f, 0.0f}, "c", true},
      {{0.5f, 0.5f, 0.5f}, "I", false},  {{0.5f, 0.5f, 0.5f}, "F", true}, {{1.0f, 1.0f, 1.0f}, "F", true},
      {{0.0f, 0.5f, 0.5f}, "A", true},   {{0.5f, 0.0f, 0.5f}, "B", true},  {{0.5f, 0.0f, 0.5f}, "p", true},
      {{0.5f, 0.0f, 0.0f}, "Z", false},
  };
  for (const auto& letter : {"P", "A", "B", "C", "I", "R", "F"})
    EXPECT_FALSE(K_Equal_To_Minus_K({1.0f / 3.0f, 1.0f / 3.0f, 0.0f}, letter)) << letter;
  for (const Row& r : rows) EXPECT_EQ(K_Equal_To_Minus_K(r.k, r.letter), r.minus_k) << r.letter;
  EXPECT_FALSE(K_Equal_Modulo_Lattice({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, "R"));
  EXPECT_TRUE(K_Equal_Modulo_Lattice({-1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, "R"));
  EXPECT_TRUE(K_Equal_Modulo_Lattice({1.25f, 0.0f, 0.0f}, {0.25f, 0.0f, 0.0f}, "P"));
  EXPECT_FALSE(K_Equal_Modulo_Lattice({1.25f, 0.0f, 0.0f}, {0.25f, 0.0f, 0.0f}, "I"));
}

TEST(PropagationVectors, StarAndLittleGroupOfCubicPoints) {
  struct Row {
    Vec3 k;
    const char* symbol;
    int arms, order;
    bool equiv_minus_k;
  };
  // Points of the cubic Brillouin zones: arms of the star times the order of G(k) is 48.
  const std::vector<Row> rows = {
      {{0.0f, 0.0f, 0.0f}, "P m -3 m", 1, 48, true},   // Gamma
      {{0.5f, 0.5f, 0.5f}, "P m -3 m", 1, 48, true},   // R
      {{0.5f, 0.0f, 0.0f}, "P m -3 m", 3, 16, true},   // X
      {{0.5f, 0.5f, 0.0f}, "P m -3 m", 3, 16, true},   // M
      {{0.25f, 0.0f, 0.0f}, "P m -3 m", 6, 8, false},  // Delta line
      {{0.1f, 0.2f, 0.3f}, "P m -3 m", 48, 1, false},  // general point
      {{1.0f, 0.0f, 0.0f}, "I m -3 m", 1, 48, true},   // H of the body-centred lattice
      {{1.0f, 0.0f, 0.0f}, "F m -3 m", 3, 16, true},   // X of the face-centred lattice
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.symbol) + " k=" + std::to_string(r.k[0]) + "," + std::to_string(r.k[1]));
    const K_Little_Group_Type gk = Little(r.k, r.symbol);
    EXPECT_EQ(gk.Star_Count, r.arms);
    EXPECT_EQ(gk.Gk_Count, r.order);
    EXPECT_EQ(gk.K_Equiv_Minus_K, r.equiv_minus_k);
    EXPECT_TRUE(gk.Minus_K_In_Star);
    EXPECT_EQ(gk.Gk_Ops[0], 1);
    EXPECT_EQ(gk.Gk_Ops[191], 1);
    EXPECT_EQ(gk.Star_Vectors[0], r.k);
    // G(k) ascending, each operator fixing k modulo the lattice; every operator in one place.
    std::vector<int> seen(49, 0);
    for (int i = 1; i <= gk.Gk_Count; ++i) {
      const int op = gk.Gk_Ops[std::size_t(i - 1)];
      if (i > 1) {
        EXPECT_GT(op, gk.Gk_Ops[std::size_t(i - 2)]);
        EXPECT_EQ(gk.Coset_Ops[std::size_t(i - 1)][0], op);
      }
      ++seen[std::size_t(op)];
    }
    for (int j = 2; j <= gk.Star_Count; ++j) {
      EXPECT_EQ(gk.Coset_Ops[0][std::size_t(j - 1)], gk.Gk_Ops[std::size_t(192 - j)]);
      int members = 0;
      for (int row = 1; row <= 48 && gk.Coset_Ops[std::size_t(row - 1)][std::size_t(j - 1)] != 0; ++row) {
        ++seen[std::size_t(gk.Coset_Ops[std::size_t(row - 1)][std::size_t(j - 1)])];
        ++members;
      }
      EXPECT_EQ(members, r.order);  // every coset as large as G(k)
    }
    for (int op = 1; op <= 48; ++op) EXPECT_EQ(seen[std::size_t(op)], 1) << op;
  }
}

TEST(PropagationVectors, AcentricGroups) {
  // P1: no operator but the identity is tried.
  for (const Vec3& k : {Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.5f, 0.0f, 0.0f}}) {
    const K_Little_Group_Type gk = Little(k, "P 1");
    EXPECT_FALSE(gk.Minus_K_In_Star);
    EXPECT_FALSE(gk.K_Equiv_Minus_K);
    EXPECT_EQ(gk.Gk_Count, 1);
    EXPECT_EQ(gk.Star_Count, 1);
    EXPECT_TRUE(K_Equal_To_Minus_K(k, "P"));
  }
  // P 4: the four-fold axis never turns l into -l.
  const K_Little_Group_Type p4 = Little({0.1f, 0.2f, 0.3f}, "P 4", true);
  EXPECT_FALSE(p4.Minus_K_In_Star);
  EXPECT_FALSE(p4.K_Equiv_Minus_K);
  EXPECT_EQ(p4.Star_Count, 4);
  EXPECT_EQ(p4.Gk_Ops[1], 0);  // no extension
  const std::vector<std::string> lines = Report(p4);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[5], " => -K .. IS NOT .. in the star of k, the extended little group is G(k,-k)=G(k) ");
  EXPECT_EQ(lines[lines.size() - 5], " => The original space group is non-centrosymmetric and K is not equivalent to -K");
  EXPECT_EQ(lines.back(), "");
  // P 21 21 21 with k along a*: the two-fold along a fixes it, the other two send it to -k.
  const K_Little_Group_Type p212121 = Little({0.25f, 0.0f, 0.0f}, "P 21 21 21");
  EXPECT_TRUE(p212121.Minus_K_In_Star);
  EXPECT_TRUE(p212121.K_Equiv_Minus_K);
  EXPECT_EQ(p212121.Gk_Count, 2);
  EXPECT_EQ(p212121.Star_Count, 2);
}

TEST(PropagationVectors, EquivalenceAndSpaceGroupOfGk) {
  const K_Little_Group_Type x = Little({0.5f, 0.0f, 0.0f}, "P m -3 m");
  EXPECT_TRUE(K_Equivalent({0.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, x));  // the mirror x -> -x is in G(k)
  EXPECT_FALSE(K_Equivalent({0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, x));
  EXPECT_FALSE(K_Equivalent({0.5f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}, x));  // no lattice reduction here
  EXPECT_TRUE(K_Equal_Modulo_Lattice({0.5f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}, "P"));

  SpaceGroup_Type gx;
  K_Little_Group_To_SpaceGroup(x, gx);
  EXPECT_FALSE(QZTV_Symmetry::Symmetry_Error) << QZTV_Symmetry::Symmetry_Error_Message;
  EXPECT_EQ(gx.Multiplicity, 16);
  EXPECT_EQ(gx.Laue_Class, "4/mmm");

  // The X point of the face-centred cube keeps its centring: 16 x 4 operators.
  SpaceGroup_Type gf;
  K_Little_Group_To_SpaceGroup(Little({1.0f, 0.0f, 0.0f}, "F m -3 m"), gf);
  EXPECT_EQ(gf.Multiplicity, 64);
  EXPECT_EQ(gf.Lattice_Letter, "F");

  // A general k of P -1: G(k) = {1}, the extension adds the centre.
  const K_Little_Group_Type general = Little({0.1f, 0.2f, 0.3f}, "P -1", true);
  EXPECT_EQ(general.Gk_Count, 1);
  EXPECT_EQ(general.Star_Count, 2);
  EXPECT_EQ(general.Gk_Ops[1], 2);
  SpaceGroup_Type ge;
  K_Little_Group_To_SpaceGroup(general, ge, true);
  EXPECT_EQ(ge.Multiplicity, 2);
  EXPECT_EQ(ge.Centro_Code, 2);
}

TEST(PropagationVectors, Report) {
  const std::vector<std::string> expected = {
      "",
      "      PROPAGATION VECTOR GROUP INFORMATION",
      "      ====================================",
      "",
      " => The input propagation vector is: K=(  0.1000  0.2000  0.3000 )",
      " =>  K .. IS NOT .. equivalent to -K, the extended little group is G(k,-k) ",
      " => The operators following the k-vectors constitute the co-set decomposition G[Gk]",
      "    The list of equivalent k-vectors are also given on the right of operators.     ",
      " => Numerals of the extended little group operators:  {  1,  2 }",
      " => The star of K is formed by the following   2 vectors:",
      "",
      "",
      "           k_1  = (  0.1000  0.2000  0.3000 )    Op: (  1) x,y,z",
      "",
      "  Eqv. -K: k_2  = ( -0.1000 -0.2000 -0.3000 )    Op: (  2) -x,-y,-z",
      "",
      " => G_k has the following symmetry operators: ",
      "",
      "      1 SYMM(  1) = x,y,z",
  };
  EXPECT_EQ(Report(Little({0.1f, 0.2f, 0.3f}, "P -1", true)), expected);
  // Built without the extension the count is doubled all the same.
  EXPECT_EQ(Report(Little({0.1f, 0.2f, 0.3f}, "P -1"))[8],
            " => Numerals of the extended little group operators:  {  1,  0 }");

  // One operator: no blank before the brace.  Further operators of arm 1 map k onto itself.
  const std::vector<std::string> r = Report(Little({0.0f, 0.0f, 0.0f}, "P 1"));
  EXPECT_EQ(r[8], " => Numerals of the extended little group operators:  {  1}");
  const std::vector<std::string> m = Report(Little({0.0f, 0.0f, 0.5f}, "P 1 2/m 1"));
  // Operator 2 (-x,y,-z) sends k to -k, which equals k modulo the lattice.
  ASSERT_GE(m.size(), 14u);
  EXPECT_EQ(m[12], "  Eqv. -K: k_1  = (  0.0000  0.0000  0.5000 )    Op: (  1) x,y,z");
  // The texts are padded to the longest operator text of the group, "-x,-y,-z".
  EXPECT_EQ(m[13], std::string(49, ' ') + "Op: (  2) -x,y,-z   -> (   0.0000  0.0000 -0.5000 )");
}

}  // namespace propagation_vectors_test

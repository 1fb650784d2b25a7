// Instability index with a repulsion sum: the like-charge terms, the atoms left out, the bond
// limit, and rutile against the indices of the bond-valence report.
#include "bondvalence/QZTV_Bond_Valence.h"
#include "bondvalence/tests/test_support.h"
#include "crystal/QZTV_Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gii_test {

using namespace QZTV_Bond_Valence;
using bv_test::Config;
using bv_test::Set_Neighbours;

namespace {

using Repulsion = bv_test::BV;

BV_Atom_Config_Type Prepared(const std::vector<bv_test::Atom_Spec>& atoms) {
  auto A = Config(atoms);
  Species_From_Atom_List(A);
  Prepare_BV_Pairs(A);
  EXPECT_FALSE(Bond_Valence_Error_Flag);
  return A;
}

// Two like-charged ions at x R of each other, each seeing the other once.
TEST_F(Repulsion, LikeChargeTerms) {
  const std::vector<bv_test::Atom_Spec> cations{{"Fe1", "Fe", 2.0f}, {"Fe2", "Fe", 3.0f}};
  const std::vector<bv_test::Atom_Spec> anions{{"O1", "O", -2.0f}, {"F1", "F", -1.0f}};
  for (const auto& atoms : {cations, anions})
    for (const float x : {0.8f, 1.0f, 1.5f}) {
      auto A = Prepared(atoms);
      const float R = A.Radius[0] + A.Radius[1];
      Set_Neighbours({{{2, x * R, 0.0f}}, {{1, x * R, 0.0f}}});
      float gii = -1, P = -1, Pv = -1;
      GII_With_Repulsion(A, gii, &P);
      // From each side (0.8 R / d)^18; with the variant q q'/d + (R/d)^18.
      EXPECT_NEAR(P, 2 * std::pow(0.8 / x, 18), 2e-6 * P) << x;
      GII_Variant(A, gii, Pv);
      const double qq = atoms[0].charge * atoms[1].charge;
      EXPECT_NEAR(Pv, 2 * (qq / (x * R) + std::pow(1.0 / x, 18)), 2e-6 * std::fabs(Pv)) << x;
      // No bonds: each atom adds |q| w, over the two atoms of the cell.
      EXPECT_NEAR(gii, 100.0 * (std::fabs(atoms[0].charge) + std::fabs(atoms[1].charge)) / 2.0, 1e-4);
      EXPECT_EQ(A.Atom[0].Var[2], 0.0f);
    }
}

// A marked atom (Var[4] = 1) adds nothing through its own neighbours to the repulsion form, yet
// its bonds count for its counter-ion; the variant takes every atom.
TEST_F(Repulsion, MarkedAtomsAndTheBondLimit) {
  auto A = Prepared({{"Fe1", "Fe", 3.0f}, {"Fe2", "Fe", 3.0f}, {"O1", "O", -2.0f, 1.0f, 2}});
  const float R = A.Radius[0] + A.Radius[1];
  const float R_cc = 2 * A.Radius[0];
  const float limit = R * 1.2f;
  // Fe1 bonds at the limit, Fe2 just beyond it; O1 sees both irons.
  Set_Neighbours({{{3, limit, 0.0f}, {2, 0.8f * R_cc, 0.0f}},
                  {{3, std::nextafter(limit, 10.0f), 0.0f}, {1, 0.8f * R_cc, 0.0f}},
                  {{1, limit, 0.0f}, {2, std::nextafter(limit, 10.0f), 0.0f}}});
  const double s = std::exp((1.759 - limit) / 0.37);
  const auto expected = [&](bool with_fe2) {
    // r1 of Fe1 = s - 3 (w 1), Fe2 = -3 (w 1), O1 = s - 2 (w 2), over N_Atoms_UCell = 4.
    return 100.0 * (std::fabs(s - 3) + (with_fe2 ? 3.0 : 0.0) + 2 * std::fabs(s - 2)) / 4.0;
  };
  float gii = 0, P = 0;
  GII_With_Repulsion(A, gii, &P);
  EXPECT_NEAR(gii, expected(true), 1e-3);
  EXPECT_NEAR(P, 2.0f, 1e-5f);
  EXPECT_EQ(A.Atom[0].Var[2], 1.0f);
  EXPECT_EQ(A.Atom[1].Var[2], 0.0f);
  EXPECT_EQ(A.Atom[2].Var[2], 1.0f);

  A.Atom[1].Var[4] = 1.0f;
  A.Atom[1].Var[2] = 7.0f;
  GII_With_Repulsion(A, gii, &P);
  EXPECT_NEAR(gii, expected(false), 1e-3);
  EXPECT_NEAR(P, 1.0f, 1e-5f);
  EXPECT_EQ(A.Atom[1].Var[2], 7.0f);  // not handled
  float gii_v = 0, P_v = 0;
  GII_Variant(A, gii_v, P_v);
  EXPECT_NEAR(gii_v, expected(true), 1e-3);

  // The root-mean-square form, and repeated calls give the same.
  A.Atom[1].Var[4] = 0.0f;
  float rms = 0, again = 0;
  GII_With_Repulsion(A, rms, nullptr, true);
  GII_With_Repulsion(A, again, nullptr, true);
  EXPECT_EQ(rms, again);
  EXPECT_NEAR(rms, 100.0 * std::sqrt((std::pow(s - 3, 2) + 9 + 2 * std::pow(s - 2, 2)) / 4.0), 1e-3);

  // No atoms in the cell, or tables for other atoms: 0.
  A.N_Atoms_UCell = 0.0f;
  GII_With_Repulsion(A, gii, &P);
  EXPECT_EQ(gii, 0.0f);
  EXPECT_NEAR(P, 2.0f, 1e-5f);
  QZTV_Geometry::Neighbour_Table.Atom_Count = 2;
  GII_Variant(A, gii, P);
  EXPECT_TRUE(Bond_Valence_Error_Flag);
  EXPECT_EQ(gii + P, 0.0f);
}

// Rutile: with every atom coordinated the two forms are GII(a) and GII(c) of the report; the
// repulsion sum comes from the like-charged neighbours that the distance listing found.
TEST_F(Repulsion, Rutile) {
  auto A = bv_test::Structure_Config("P 42/m n m", bv_test::Rutile_Cell, bv_test::Rutile_Atoms, 3.0f);
  float mean = 0, rms = 0, P = 0;
  GII_With_Repulsion(A, mean, &P);
  GII_With_Repulsion(A, rms, nullptr, true);
  EXPECT_NEAR(mean, 4.56f, 0.01f);
  EXPECT_NEAR(rms, 4.84f, 0.01f);
  // Like-charged neighbours within 3 A: Ti-Ti along c (2.96 A), O-O across the shared edge
  // (2.54 A), between chains (2.78 A) and along c; every entry of the table adds its term.
  const auto& T = QZTV_Geometry::Neighbour_Table;
  double expected = 0;
  int like = 0;
  for (int i = 1; i <= 2; ++i)
    for (int k = 1; k <= T.Neighbour_Count[std::size_t(i - 1)]; ++k) {
      const int j = T.Neighbour_Atom(k, i);
      if (j != i) continue;  // rutile's like-charged neighbours are images of the atom itself
      ++like;
      const double R = 2.0 * A.Radius[std::size_t(i - 1)];
      expected += std::pow(0.8 * R / T.Neighbour_Distance(k, i), 18);
    }
  EXPECT_GT(like, 4);
  EXPECT_NEAR(P, expected, 1e-5 * expected);
  EXPECT_EQ(A.Atom[0].Var[2], 6.0f);
  EXPECT_EQ(A.Atom[1].Var[2], 3.0f);
}

}  // namespace

}  // namespace gii_test

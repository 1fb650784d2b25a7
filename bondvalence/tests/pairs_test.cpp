// Pair parameters of a configuration: from the built-in tables, from the energy table first,
// from the caller's lines, and the failures; the bond valence of one bond.
#include "bondvalence/QZTV_BV_Parameters.h"
#include "bondvalence/QZTV_Bond_Valence.h"
#include "bondvalence/tests/test_support.h"
#include "numerics/QZTV_Strings.h"

#include <gtest/gtest.h>

#include <tuple>

namespace pairs_test {

using namespace QZTV_Bond_Valence;
using bv_test::Config;

namespace {

using Pairs = bv_test::BV;

std::string Message() { return std::string(QZTV_Strings::Trim(Bond_Valence_Error_Message)); }

// Species texts are made from element and charge: one atom per species.
BV_Atom_Config_Type Prepared(const std::vector<std::pair<std::string, float>>& ions) {
  std::vector<bv_test::Atom_Spec> atoms;
  for (const auto& [symbol, charge] : ions) atoms.push_back({symbol + "1", symbol, charge});
  auto A = Config(atoms);
  Species_From_Atom_List(A);
  EXPECT_FALSE(Bond_Valence_Error_Flag);
  return A;
}

std::tuple<float, float, int> Pair(int i, int j) { return {Pair_D0(i, j), Pair_B0(i, j), Pair_Ref(i, j)}; }

TEST_F(Pairs, FromTheBondValenceTable) {
  auto A = Prepared({{"Fe", 3.0f}, {"O", -2.0f}});
  Prepare_BV_Pairs(A);
  ASSERT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_EQ(Pair(1, 2), std::make_tuple(1.759f, 0.37f, 1));
  EXPECT_EQ(Pair(2, 1), std::make_tuple(1.759f, 0.37f, 1));
  EXPECT_EQ(Pair(1, 1), std::make_tuple(0.0f, 0.37f, 0));
  EXPECT_EQ(Pair(2, 2), std::make_tuple(0.0f, 0.37f, 0));
  EXPECT_TRUE(QZTV_BV_Parameters::BV_Table.empty());  // released at the normal end

  // A pair the table has no parameters for is no failure.
  auto B = Prepared({{"Fe", 3.0f}, {"I", -1.0f}});
  Prepare_BV_Pairs(B);
  EXPECT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_EQ(Pair(1, 2), std::make_tuple(0.0f, 0.37f, 0));

  // Only anions: tables of initial values, no failure.
  auto C = Prepared({{"O", -2.0f}, {"F", -1.0f}});
  Prepare_BV_Pairs(C);
  EXPECT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_EQ(Pair_D0.ubound(1), 2);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(Pair(i, j), std::make_tuple(0.0f, 0.37f, 0));
}

TEST_F(Pairs, Failures) {
  // A cation no table lists: the cations after it keep their initial values; the table stays
  // loaded after the failure.
  auto A = Prepared({{"Fe", 5.0f}, {"Li", 1.0f}, {"O", -2.0f}});
  Prepare_BV_Pairs(A);
  EXPECT_EQ(Message(), " Cation not found on the internal list: FE+5");
  EXPECT_EQ(Pair(2, 3), std::make_tuple(0.0f, 0.37f, 0));
  EXPECT_FALSE(QZTV_BV_Parameters::BV_Table.empty());

  Init_Err_Bond_Valence();
  auto B = Prepared({{"Fe", 3.0f}, {"S", -1.0f}});
  Prepare_BV_Pairs(B);
  EXPECT_EQ(Message(), " Anion not found on the internal list: S-1");

  Init_Err_Bond_Valence();
  BV_Atom_Config_Type none;
  Prepare_BV_Pairs(none);
  EXPECT_EQ(Message(), " The number of different species is zero, tables cannot be set");

  // Counts without their species texts are never read past.
  Init_Err_Bond_Valence();
  BV_Atom_Config_Type counts_only;
  counts_only.Num_Species = counts_only.Num_Cations = 2;
  Prepare_BV_Pairs(counts_only);
  EXPECT_EQ(Message(), " The bond-valence configuration does not hold its atoms and species");
}

// With the energy table, a cation it lists takes every pair from there; a pair it lacks is a
// pair without parameters (b 0.37, never 0); a cation it does not list uses the other table.
TEST_F(Pairs, EnergyTableFirst) {
  auto A = Prepared({{"Fe", 3.0f}, {"Ac", 3.0f}, {"O", -2.0f}, {"S", -2.0f}});
  ASSERT_EQ(A.Species, (std::vector<std::string>{"AC+3", "FE+3", "O-2 ", "S-2 "}));
  Prepare_BV_Pairs(A, std::nullopt, std::nullopt, true);
  ASSERT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_EQ(Pair(2, 3), std::make_tuple(1.7084f, 0.42f, 33));
  EXPECT_EQ(Pair(2, 4), std::make_tuple(0.0f, 0.37f, 0));
  EXPECT_EQ(Pair(1, 3), std::make_tuple(2.24f, 0.37f, 2));
  EXPECT_TRUE(QZTV_BV_Parameters::BVEL_Table.empty() && QZTV_BV_Parameters::BV_Table.empty());
}

TEST_F(Pairs, CallerLines) {
  auto A = Prepared({{"Fe", 3.0f}, {"Li", 1.0f}, {"O", -2.0f}, {"F", -1.0f}});
  ASSERT_EQ(A.Species, (std::vector<std::string>{"FE+3", "LI+1", "F-1 ", "O-2 "}));
  Prepare_BV_Pairs(A);
  // line, the pair it sets (species numbers) and its values; or the message it fails with.
  const std::vector<std::tuple<std::string, int, int, float, float, std::string>> cases{
      {"fe+3 O-2 1.76", 1, 4, 1.76f, 0.37f, ""},
      {"  O-2 Fe+3 1.76 0.40", 1, 4, 1.76f, 0.40f, ""},
      {"Li+1 F-1 1.36E0 0.37 extra words", 2, 3, 1.36f, 0.37f, ""},
      {"Fe+3 Li+1 2.5", 1, 2, 2.5f, 0.37f, ""},  // two cations are accepted
      {"Fe+3 O-2", 0, 0, 0, 0, "Cation-Anion D0,b parameters must be provided"},
      {"Fe+3", 0, 0, 0, 0, "Cation-Anion D0,b parameters must be provided"},
      {"Fe+3 O-2 d0", 0, 0, 0, 0, "Cation-Anion D0,b parameters must be provided"},
      {"Fe+3 O-2 1.7 b", 0, 0, 0, 0, "Cation-Anion D0,b parameters must be provided"},
      {"Fe+3 O-2 1.7 0", 0, 0, 0, 0, "Cation-Anion D0,b parameters must be provided"},
      {"Fe+2 O-2 1.7", 0, 0, 0, 0, "The given Cation or Anion cannot be found in the atom list"},
      {"Fe +3 O-2 1.7", 0, 0, 0, 0, "The given Cation or Anion cannot be found in the atom list"},
      {"F-1 O-2 1.7", 0, 0, 0, 0, "One of the given cations is not found in the atom list"},
  };
  for (const auto& [line, i, j, d0, b0, message] : cases) {
    Init_Err_Bond_Valence();
    const std::vector<std::string> lines{"", line};
    Set_External_BV_Pairs(A, 2, lines);
    EXPECT_EQ(Message(), message) << line;
    if (message.empty()) {
      EXPECT_EQ(Pair(i, j), std::make_tuple(d0, b0, 0)) << line;
      EXPECT_EQ(Pair(j, i), std::make_tuple(d0, b0, 0)) << line;
    }
  }
  // The lines are read up to the first failure.
  Init_Err_Bond_Valence();
  Set_External_BV_Pairs(A, 3, std::vector<std::string>{"Li+1 O-2 1.1 0.3", "Li+1 O-2", "Li+1 O-2 1.2 0.3"});
  EXPECT_TRUE(Bond_Valence_Error_Flag);
  EXPECT_EQ(Pair(2, 4), std::make_tuple(1.1f, 0.3f, 0));
}

// A line stands whatever the order of the species: here a cation without parameters (CO+5)
// comes before the one the line names.
TEST_F(Pairs, LinesStandOverTheTables) {
  auto A = Prepared({{"Fe", 3.0f}, {"Co", 5.0f}, {"O", -2.0f}});
  ASSERT_EQ(A.Species, (std::vector<std::string>{"CO+5", "FE+3", "O-2 "}));
  const std::vector<std::string> lines{"Fe+3 O-2 1.80 0.36", "Co+5 O-2 1.7"};
  Prepare_BV_Pairs(A, 2, lines);
  ASSERT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_EQ(Pair(2, 3), std::make_tuple(1.80f, 0.36f, 0));
  EXPECT_EQ(Pair(1, 3), std::make_tuple(1.7f, 0.37f, 0));

  // A count of 0 leaves a cation without parameters at the initial values, without failure.
  Prepare_BV_Pairs(A, 0);
  EXPECT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_EQ(Pair(1, 3), std::make_tuple(0.0f, 0.37f, 0));
  EXPECT_EQ(Pair(2, 3), std::make_tuple(1.759f, 0.37f, 1));

  // Tables set up for another configuration are never written.
  auto B = Prepared({{"Fe", 3.0f}, {"O", -2.0f}});
  Set_External_BV_Pairs(B, 1, std::vector<std::string>{"Fe+3 O-2 1.7"});
  EXPECT_EQ(Message(), " The pair tables are not set up for the species of this configuration");
  EXPECT_EQ(Pair(2, 3), std::make_tuple(1.759f, 0.37f, 1));
}

TEST_F(Pairs, BondValenceOfOneBond) {
  float s = 0, sigma = 0;
  Bond_Valence_Value(1.759f, 0.37f, 2.0f, 0.002f, s, sigma);
  EXPECT_NEAR(s, 0.52134f, 5e-6f);
  EXPECT_NEAR(sigma, 0.0028181f, 5e-8f);
  Bond_Valence_Value(1.759f, 0.37f, 1.759f, 0.002f, s, sigma);
  EXPECT_EQ(s, 1.0f);
}

}  // namespace

}  // namespace pairs_test

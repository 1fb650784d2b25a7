// Bond-valence-energy (Morse) parameters: derived from the energy and species tables, copied
// from the cation-oxide table, or from the caller's lines; the two built-in sources agree.
#include "bondvalence/QZTV_BV_Parameters.h"
#include "bondvalence/QZTV_Bond_Valence.h"
#include "bondvalence/tests/test_support.h"
#include "numerics/QZTV_Strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace bvel_pairs_test {

using namespace QZTV_Bond_Valence;
using namespace QZTV_BV_Parameters;

namespace {

using Energy = bv_test::BV;

std::string Message() { return std::string(QZTV_Strings::Trim(Bond_Valence_Error_Message)); }

// A configuration of species alone (cations first), as the species set-up leaves it.
BV_Atom_Config_Type Species(const std::vector<std::string>& cations, const std::vector<std::string>& anions) {
  BV_Atom_Config_Type A;
  A.Species = cations;
  A.Species.insert(A.Species.end(), anions.begin(), anions.end());
  A.Num_Cations = static_cast<int>(cations.size());
  A.Num_Anions = static_cast<int>(anions.size());
  A.Num_Species = A.Num_Cations + A.Num_Anions;
  return A;
}

std::array<float, 6> Morse(int i, int j) {
  return {BVEL_Av_Coord(i, j), BVEL_R0(i, j), BVEL_R_Cutoff(i, j), BVEL_D0(i, j), BVEL_Rmin(i, j), BVEL_Alpha(i, j)};
}

// Lithium with oxide worked by hand from the tables: R0 1.17096, b 0.516, Nc 5.021; softness
// 0.02847 and 0.14752; quantum numbers 1 and 2.  Rmin = (0.9185 + 0.2285 x 0.11905) R0 -
// b ln(1/5.021) = 1.9400, D0 = 14.4 x 2 x b^2 / (sqrt 2 x 2 x Rmin) = 1.3975.
TEST_F(Energy, DerivedForLithiumOxide) {
  const auto A = Species({"LI+1"}, {"O-2 "});
  Prepare_BVEL_Pairs(A, std::nullopt, std::nullopt, true);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
  const auto m = Morse(1, 2);
  EXPECT_EQ(m, Morse(2, 1));
  EXPECT_EQ(m[0], 5.021f);
  EXPECT_EQ(m[1], 1.17096f);
  EXPECT_EQ(m[2], 5.5f);
  EXPECT_NEAR(m[3], 1.3975f, 1e-4f);
  EXPECT_NEAR(m[4], 1.9400f, 1e-4f);
  EXPECT_FLOAT_EQ(m[5], 1.0f / 0.516f);
  EXPECT_EQ(Pair_Ref(1, 2), 33);
  EXPECT_EQ(Morse(1, 1), (std::array<float, 6>{}));
  EXPECT_TRUE(BVEL_Table.empty() && Species_Table.empty());  // released at the normal end

  // A slot without a coordination number works with 6.
  const auto B = Species({"RE+4"}, {"S-2 "});
  Prepare_BVEL_Pairs(B, std::nullopt, std::nullopt, true);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
  EXPECT_EQ(BVEL_Av_Coord(1, 2), 6.0f);
}

// The published oxide well depths and minima against the derivation: equal for main-group ions,
// divided by sqrt 2 for Li+ and B3+ (principal quantum number 1), times sqrt 2 for d and f ions.
TEST_F(Energy, DerivedAndOxideTablesAgree) {
  Load_Cation_Table();
  Load_Species_Table();
  Load_BVEL_Table();
  std::vector<std::pair<std::string, int>> cations;  // key and block
  for (const auto& row : Cation_Table) {
    const std::string key = row.Symb.substr(0, 4);
    int block = -1;
    for (const auto& s : Species_Table)
      if (s.Symb == key) block = s.Block_Type;
    bool in_energy_table = false;
    for (const auto& e : BVEL_Table) in_energy_table = in_energy_table || (e.Symb == key && e.R0[0] != 0.0f);
    if (row.Symb[4] == ' ' && row.R0 != 0.0f && block >= 0 && in_energy_table) cations.push_back({key, block});
  }
  // Every row with parameters: ammonium too, keyed as the other tables key it.
  EXPECT_EQ(cations.size(), 131u);
  for (const auto& [key, block] : cations) {
    const auto A = Species({key}, {"O-2 "});
    Init_Err_Bond_Valence();
    Prepare_BVEL_Pairs(A, std::nullopt, std::nullopt, true);
    const auto derived = Morse(1, 2);
    Prepare_BVEL_Pairs(A);
    ASSERT_FALSE(Bond_Valence_Error_Flag) << key << Message();
    const auto oxide = Morse(1, 2);
    EXPECT_EQ(derived[0], oxide[0]) << key;
    EXPECT_EQ(derived[1], oxide[1]) << key;
    EXPECT_EQ(derived[2], oxide[2]) << key;
    EXPECT_NEAR(derived[4], oxide[4], 2e-5f) << key;
    EXPECT_NEAR(derived[5], oxide[5], 8e-7f) << key;  // 1/b against 1/b to six decimals
    const double factor = (key == "LI+1" || key == "B+3 ") ? 1 / std::sqrt(2.0) : block >= 2 ? std::sqrt(2.0) : 1.0;
    EXPECT_NEAR(derived[3] * factor, oxide[3], 2e-5 + 1e-5 * oxide[3]) << key;
  }
}

TEST_F(Energy, Failures) {
  // species, derived mode, message, and whether the cation-oxide table stays loaded
  const std::vector<std::tuple<std::vector<std::string>, std::vector<std::string>, bool, std::string>> cases{
      {{"LI+1"}, {"P-3 "}, true, " Anion not found on the internal list: P-3"},
      {{"LI+1"}, {"CL-2"}, true, " Anion not found on the internal list: CL-2"},
      {{"ZR+3"}, {"O-2 "}, true, " Bond-Valence parameters not found for pair: ZR+3-O-2"},
      {{"AC+3"}, {"O-2 "}, true, " Cation not found on the internal list: AC+3"},
      {{"XE+2"}, {"O-2 "}, true, " Bond-Valence parameters not found for pair: XE+2-O-2"},
      {{"K+1 "}, {"O-2 ", "F-1 "}, false, " Anion not found on the internal list: F-1"},
      {{"XE+2"}, {"O-2 "}, false, " Cation not found on the internal list: XE+2"},
      // The supplied Re3+ oxide line is not used: the cation counts as missing.
      {{"RE+3"}, {"O-2 "}, false, " Cation not found on the internal list: RE+3"},
  };
  for (const auto& [cations, anions, derived, message] : cases) {
    Init_Err_Bond_Valence();
    Prepare_BVEL_Pairs(Species(cations, anions), std::nullopt, std::nullopt, derived);
    EXPECT_EQ(Message(), message);
    EXPECT_EQ(BVEL_Av_Coord.ubound(1), static_cast<int>(cations.size() + anions.size()));
    if (!derived) {
      EXPECT_FALSE(Cation_Table.empty()) << message;
    }
  }
  // The anion before the failing one keeps its values.
  Init_Err_Bond_Valence();
  Prepare_BVEL_Pairs(Species({"K+1 "}, {"O-2 ", "F-1 "}));
  EXPECT_EQ(BVEL_R0(1, 2), Cation_Table[20].R0);
  EXPECT_EQ(BVEL_R0(1, 3), 0.0f);

  Init_Err_Bond_Valence();
  Prepare_BVEL_Pairs(BV_Atom_Config_Type{});
  EXPECT_EQ(Message(), " The number of different species is zero, tables cannot be set");

  // No cations: zero tables, the loaded table released, no failure.
  Init_Err_Bond_Valence();
  Prepare_BVEL_Pairs(Species({}, {"O-2 ", "F-1 "}));
  EXPECT_FALSE(Bond_Valence_Error_Flag);
  EXPECT_TRUE(Cation_Table.empty());
  EXPECT_EQ(Morse(1, 2), (std::array<float, 6>{}));
}

TEST_F(Energy, CallerLines) {
  const auto A = Species({"LI+1", "XE+2", "XE+4"}, {"O-2 "});
  const std::string li = "5.021 1.17096 5.5 0.98816 1.94001 1.937984";
  // Two cations missing: all the lines are applied once for each, with the same result; the
  // table's LI+1, met before them, gives way to a line that names it.
  const std::vector<std::string> lines{"o-2 li+1 5 1.2 5.5 1 1.9 1.8", "",
                                       "Xe+2 O-2 6 2.0 6.0 1.0 2.5 2.0 ten words here", "XE+4 O-2 " + li,
                                       "XE+2 XE+4 " + li};
  Prepare_BVEL_Pairs(A, static_cast<int>(lines.size()), lines);
  ASSERT_FALSE(Bond_Valence_Error_Flag) << Message();
  EXPECT_EQ(Morse(4, 1), (std::array<float, 6>{5, 1.2f, 5.5f, 1, 1.9f, 1.8f}));
  EXPECT_EQ(Pair_Ref(1, 4), 0);
  EXPECT_EQ(Morse(4, 2), (std::array<float, 6>{6, 2, 6, 1, 2.5f, 2}));
  EXPECT_EQ(Morse(3, 4), (std::array<float, 6>{5.021f, 1.17096f, 5.5f, 0.98816f, 1.94001f, 1.937984f}));
  EXPECT_EQ(Morse(3, 2), Morse(3, 4));  // two cations pass
  EXPECT_TRUE(Cation_Table.empty());

  const std::vector<std::pair<std::string, std::string>> failing{
      {"LI+1 O-2 5.021 1.17096 5.5 0.98816 1.94001", "Cation-Anion {Nc,R0,D0,Rmin,alpha} parameters must be provided"},
      {"LI+1 O-2 5.021 1.17096 5.5 0.98816 x 1.9", "Cation-Anion {Nc,R0,D0,Rmin,alpha} parameters must be provided"},
      {"LI+2 O-2 " + li, "The given Cation or Anion cannot be found in the atom list"},
      {"O-2 O-2 " + li, "One of the given cations is not found in the atom list"},
  };
  for (const auto& [line, message] : failing) {
    Init_Err_Bond_Valence();
    Set_External_BVEL_Pairs(A, 1, std::vector<std::string>{line});
    EXPECT_EQ(Message(), message) << line;
  }
  Init_Err_Bond_Valence();
  // Tables set up for other species are never written.
  Set_External_BVEL_Pairs(Species({"LI+1"}, {"O-2 "}), 1, std::vector<std::string>{"LI+1 O-2 " + li});
  EXPECT_EQ(Message(), " The energy tables are not set up for the species of this configuration");
}

// Both set-ups write the one reference table: after the energy set-up it holds its references.
TEST_F(Energy, SharedReferences) {
  const auto A = Species({"FE+3"}, {"O-2 "});
  Prepare_BV_Pairs(A);
  EXPECT_EQ(Pair_Ref(1, 2), 1);
  Prepare_BVEL_Pairs(A);
  EXPECT_EQ(Pair_Ref(1, 2), 33);
  EXPECT_EQ(Pair_D0(1, 2), 1.759f);
}

}  // namespace

}  // namespace bvel_pairs_test

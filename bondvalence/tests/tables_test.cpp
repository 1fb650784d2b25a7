// The built-in bond-valence tables as loaded: keys and their order, rows checked against the
// published values, whole-table checks that catch a slip in rows not listed here, the tables
// against the data files they are generated from, and the load/release lifecycle.
#include "bondvalence/QZTV_BV_Parameters.h"
#include "bondvalence/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace tables_test {

using namespace QZTV_BV_Parameters;

namespace {

using Tables = bv_test::BV;

// Loads the built-in tables into their shared vectors and compares them with literal rows, with
// one another and with rows parsed from the CSV files. Each test runs on the BV fixture, which
// frees the four loadable tables before and after it, so a test has to call the Load routine of
// each of those it reads. Keys are blank-padded to a fixed width, and row numbers and anion
// columns count from 1 with 0 for absent, hence the many "- 1" when indexing. Values are compared
// for exact equality, which works because strtof on the file text and the compiled float literals
// give the same nearest float.
float Real(const std::string& text) { return std::strtof(text.c_str(), nullptr); }
// The resize also cuts: text longer than n loses its tail, so n has to be the key width of the
// table in question, 4 or, for the cation-oxide table, 5.
std::string Pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// Returns the 1-based position of the first entry whose Symb equals the key, blanks included:
// "B+3" without its trailing blank finds nothing and gives 0. Callers that index with the result
// have to rule out 0 first or use a key known to be present.
template <class Table>
int Row_Of(const Table& table, const std::string& key) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].Symb == key) return static_cast<int>(i) + 1;
  return 0;
}

TEST_F(Tables, KeysCountsAndOrder) {
  Load_Species_Table();
  Load_Cation_Table();
  Load_BV_Table();
  Load_BVEL_Table();
  // The sizes are asserted, not just expected, because the fixed indices further down (such as
  // 182) would run past the end of a shorter table.
  ASSERT_EQ(Species_Table.size(), 183u);
  ASSERT_EQ(Cation_Table.size(), 132u);
  ASSERT_EQ(BV_Table.size(), 246u);
  ASSERT_EQ(BVEL_Table.size(), 168u);

  // Species: by atomic number, the pseudo-species last; cations 170, anions 11, neutral 2.
  EXPECT_EQ(Species_Table[0].Symb, "H+1 ");
  EXPECT_EQ(Species_Table[11].Symb, "O-2 ");
  EXPECT_EQ(Species_Table[12].Symb, "OX-2");
  EXPECT_EQ(Species_Table[182].Symb, "DU-1");
  EXPECT_EQ(Species_Table[181].Symb, "NH+1");
  std::set<std::string> seen;
  int cations = 0, anions = 0;
  for (std::size_t i = 0; i < Species_Table.size(); ++i) {
    const auto& e = Species_Table[i];
    EXPECT_EQ(e.Symb.size(), 4u);
    // insert reports false in second when the key is already in the set, so a duplicate species
    // fails here under its own name.
    EXPECT_TRUE(seen.insert(e.Symb).second) << e.Symb;
    // The range stops before index 181 because the last two entries, NH+1 and DU-1, carry Z = -1
    // and would break the ascending order. Equal neighbours are allowed, since one element has
    // several charge states.
    if (i > 0 && i < 181) {
      EXPECT_GE(e.Z, Species_Table[i - 1].Z) << e.Symb;
    }
    if (e.Charge > 0) ++cations;
    if (e.Charge < 0) ++anions;
  }
  // The neutral species are not counted on their own: 170 + 11 = 181 of 183 entries leaves two
  // with charge 0.
  EXPECT_EQ(cations, 170);
  EXPECT_EQ(anions, 11);
  // Within one element the rows do not follow the charge: CR+5 stands after CR+2. The sequence is
  // pinned so that sorting the rows by charge would fail.
  const std::vector<std::string> chromium{"CR+6", "CR+4", "CR+3", "CR+2", "CR+5"};
  const int cr = Row_Of(Species_Table, "CR+6");
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Species_Table[cr - 1 + k].Symb, chromium[k]);

  // The two pair tables stand in ascending byte order of their blank-padded keys.
  const auto strictly_ascending = [](const auto& table) {
    // The comparison is strict, so two equal keys fail as well: passing proves both the order and
    // that no key occurs twice. A table with fewer than two rows passes trivially.
    for (std::size_t i = 1; i < table.size(); ++i)
      if (!(table[i - 1].Symb < table[i].Symb)) return false;
    return true;
  };
  EXPECT_TRUE(strictly_ascending(BV_Table));
  EXPECT_TRUE(strictly_ascending(BVEL_Table));
  EXPECT_EQ(BV_Table.front().Symb, "AC+3");
  EXPECT_EQ(BV_Table.back().Symb, "ZR+4");
  // In byte order "+" comes before the letters, so the one-letter symbol "B+3 " precedes "BA+2";
  // an order by element name and then charge could place them differently.
  EXPECT_EQ(Row_Of(BV_Table, "B+3 ") + 1, Row_Of(BV_Table, "BA+2"));
  EXPECT_EQ(Row_Of(BV_Table, "CE+9") + 1, Row_Of(BV_Table, "CF+3"));
  // An absent key gives 0, and so does a present one in lower case, because the lookup compares
  // bytes.
  EXPECT_EQ(Row_Of(BV_Table, "FE+5"), 0);
  EXPECT_EQ(Row_Of(BV_Table, "fe+3"), 0);
  EXPECT_EQ(BVEL_Table.front().Symb, "AG+1");
  EXPECT_EQ(BVEL_Table.back().Symb, "ZR+4");
  EXPECT_EQ(Row_Of(BVEL_Table, "B+3 "), 9);
  EXPECT_EQ(Row_Of(BVEL_Table, "AC+3"), 0);

  // The cation-oxide table in its own order, 5-character keys; ammonium keyed as elsewhere.
  const std::map<int, std::string> cation_rows{{1, "H+1  "},  {2, "LI+1 "}, {6, "C+2  "},  {7, "N+5  "},
                                               {9, "NH+1 "},  {10, "NA+1 "}, {70, "RE+3 "}, {89, "MO+5 "},
                                               {111, "CS+1 "}, {132, "W+6  "}};
  // The map is keyed by the 1-based row, so row 132 reads index 131, the last entry. These keys
  // have one blank more than those of the other tables.
  for (const auto& [row, key] : cation_rows) EXPECT_EQ(Cation_Table[row - 1].Symb, key) << row;
}

TEST_F(Tables, SpeciesRows) {
  Load_Species_Table();
  const std::vector<BV_Species_Entry_Type> rows{
      {1, "H+1 ", 1, 1, 1.0079f, 1, 1, 0, 0.37f, 0.0f},
      {1, "HX+1", 1, 1, 1.008f, 1, 1, 0, 0.37f, 0.0f},
      {1, "D+1 ", 1, 1, 2.0141f, 1, 1, 0, 0.37f, 0.0f},
      {3, "LI+1", 1, 1, 6.941f, 1, 1, 1, 1.31f, 0.02847f},
      {8, "O-2 ", -2, -2, 15.9994f, 2, 6, 1, 1.33f, 0.14752f},
      {8, "OX-2", -2, -2, 15.9994f, 2, 6, 1, 1.33f, 0.14752f},
      {8, "O+6 ", 6, -2, 15.9994f, 2, 6, 1, 0.74f, 0.00333f},
      {18, "AR-0", 0, 0, 39.948f, 3, 8, 1, 0.0f, 0.99999f},
      {21, "SC+3", 3, 3, 44.9559f, 4, 3, 2, 1.46f, 0.04104f},
      {26, "FE+3", 3, 3, 55.845f, 4, 8, 2, 1.26f, 0.08271f},
      {26, "FE+2", 2, 3, 55.845f, 4, 8, 2, 1.26f, 0.13832f},
      {57, "LA+3", 3, 3, 138.906f, 6, 0, 3, 1.81f, 0.065f},
      {65, "TB+4", 4, 3, 158.9254f, 6, 0, 3, 1.61f, 0.99999f},
      {-1, "NH+1", 1, 1, 18.04f, 4, 1, 0, 2.1f, 0.06993f},
      {-1, "DU-1", -1, -1, 1.0079f, 1, 1, 0, 0.0f, 0.0f},
  };
  for (const auto& r : rows) {
    const int row = Row_Of(Species_Table, r.Symb);
    // The assertion ends the test before a missing key could turn into index -1 in the next line.
    ASSERT_GT(row, 0) << r.Symb;
    // The whole record is compared in one step, so a slip in any compared field fails, and the
    // printed key tells which species is concerned.
    EXPECT_EQ(Species_Table[row - 1], r) << r.Symb;
  }
  EXPECT_EQ(Row_Of(Species_Table, "B+3 "), 6);
  // Index 5 is the row 6 just found for "B+3 ".
  EXPECT_EQ(Species_Table[5].Principal_Quantum_Number, 1);
  EXPECT_EQ(Species_Table[Row_Of(Species_Table, "KR-0") - 1].Radius, 0.0f);
  EXPECT_EQ(Species_Table[Row_Of(Species_Table, "CS+1") - 1].Radius, 2.46f);
  EXPECT_EQ(Species_Table[Row_Of(Species_Table, "N-3 ") - 1].Radius, 1.32f);
  // These five have a column among the BV_Anions but no species row, so a successful column lookup
  // does not imply that the species table knows the ion.
  for (const char* anion : {"P-3 ", "AS-3", "H-1 ", "O-1 ", "SE-1"}) EXPECT_EQ(Row_Of(Species_Table, anion), 0);
}

TEST_F(Tables, CationOxideRows) {
  Load_Cation_Table();
  const std::map<int, BV_Cation_Entry_Type> rows{
      {1, {"H+1  ", 1.923f, 0.87045f, 4.0f, 1.8858f, 1.12768f, 2.188184f, 33}},
      {6, {"C+2  ", 1.0f, 1.41368f, 5.0f, 2.40553f, 1.03098f, 2.409639f, 33}},
      {7, {"N+5  ", 3.0f, 1.46267f, 5.0f, 6.27677f, 1.16142f, 2.222222f, 33}},
      {9, {"NH+1 ", 3.467f, 2.0338f, 6.0f, 0.40537f, 2.45364f, 2.262443f, 33}},
      {111, {"CS+1 ", 11.79f, 2.25899f, 6.5f, 0.23307f, 3.13121f, 2.386635f, 33}},
      {132, {"W+6  ", 5.688f, 1.90641f, 5.0f, 1.84267f, 1.77713f, 2.493766f, 33}},
      // The supplied Re3+ line holds sulfide values: the row has no parameters.
      {70, {"RE+3 ", 0, 0, 0, 0, 0, 0, 0}},
  };
  // Rows are addressed by position here, not by key, so an entry that moved fails even when its
  // numbers are unchanged.
  for (const auto& [row, r] : rows) EXPECT_EQ(Cation_Table[row - 1], r) << row;
}

// Pairs of one cation: anion text, d0, b, reference; every other column has none.
struct BV_Row {
  // Four characters with trailing blanks, exactly as stored in BV_Table, because Row_Of compares
  // it unchanged.
  std::string key;
  std::vector<std::tuple<std::string, float, float, int>> pairs;
};

TEST_F(Tables, BondValenceRows) {
  Load_BV_Table();
  const float b = 0.37f;
  const std::vector<BV_Row> rows{
      {"AC+3", {{"O-2 ", 2.24f, b, 2}, {"F-1 ", 2.13f, b, 2}, {"CL-1", 2.63f, b, 2}, {"BR-1", 2.75f, 0.40f, 16}}},
      {"FE+3",
       {{"O-2 ", 1.759f, b, 1}, {"F-1 ", 1.679f, b, 1}, {"CL-1", 2.09f, b, 2}, {"S-2 ", 2.149f, b, 1},
        {"N-3 ", 1.815f, b, 10}}},
      {"FE+9",
       {{"O-2 ", 1.74f, 0.38f, 15}, {"BR-1", 2.26f, b, 2}, {"I-1 ", 2.47f, b, 2}, {"S-2 ", 2.16f, b, 2},
        {"SE-2", 2.28f, b, 2}, {"TE-2", 2.53f, b, 2}, {"N-3 ", 1.86f, b, 2}, {"P-3 ", 2.27f, b, 2},
        {"AS-3", 2.35f, b, 2}, {"H-1 ", 1.53f, b, 2}}},
      {"SI+4",
       {{"O-2 ", 1.624f, b, 2}, {"F-1 ", 1.58f, b, 2}, {"CL-1", 2.03f, b, 2}, {"BR-1", 2.20f, b, 2},
        {"I-1 ", 2.41f, b, 2}, {"S-2 ", 2.126f, b, 1}, {"SE-2", 2.26f, b, 2}, {"TE-2", 2.49f, b, 2},
        {"N-3 ", 1.724f, b, 1}, {"P-3 ", 2.23f, b, 2}, {"AS-3", 2.31f, b, 2}, {"H-1 ", 1.47f, b, 2}}},
      {"H+1 ", {{"O-2 ", 0.569f, 0.94f, 5}, {"F-1 ", 0.70779f, 0.558f, 34}}},
      {"U+6 ", {{"O-2 ", 2.051f, 0.519f, 18}, {"F-1 ", 1.98f, 0.40f, 16}, {"CL-1", 2.42f, 0.40f, 16},
                {"N-3 ", 1.93f, 0.35f, 5}}},
      {"U+2 ", {{"O-1 ", 2.08f, b, 5}}},
      {"GA+1", {{"SE-1", 2.55f, b, 5}}},
      {"MN+9",
       {{"O-2 ", 1.754f, b, 7}, {"BR-1", 2.26f, b, 2}, {"I-1 ", 2.49f, b, 2}, {"S-2 ", 2.20f, b, 2},
        {"TE-2", 2.55f, b, 2}, {"N-3 ", 1.87f, b, 2}, {"P-3 ", 2.24f, b, 2}, {"AS-3", 2.36f, b, 2},
        {"H-1 ", 1.55f, b, 2}, {"SE-1", 2.32f, b, 2}}},
      {"NH+1", {{"O-2 ", 2.226f, b, 19}, {"F-1 ", 2.129f, b, 19}, {"CL-1", 2.619f, b, 19}}},
      // No edition of the compilation has an O+2 entry: the key stays, without parameters.
      {"O+2 ", {}},
      {"ZR+4",
       {{"O-2 ", 1.928f, b, 1}, {"F-1 ", 1.846f, b, 1}, {"CL-1", 2.33f, b, 2}, {"BR-1", 2.48f, b, 2},
        {"I-1 ", 2.69f, b, 2}, {"S-2 ", 2.41f, b, 2}, {"SE-2", 2.53f, b, 2}, {"TE-2", 2.67f, b, 2},
        {"N-3 ", 2.11f, b, 2}, {"P-3 ", 2.52f, b, 2}, {"AS-3", 2.57f, b, 2}, {"H-1 ", 1.79f, b, 2}}},
      {"CF+3", {{"CL-1", 2.45f, b, 2}}},
  };
  for (const auto& r : rows) {
    const int row = Row_Of(BV_Table, r.key);
    ASSERT_GT(row, 0) << r.key;
    // The expected row starts empty and receives only the listed pairs, so a surplus pair in the
    // table fails just like a wrong or missing one. For "O+2 " nothing is added and the row must
    // be entirely without pairs.
    BV_Pair_Entry_Type expected{r.key, {}, {}, {}};
    // A column without a pair still holds b = 0.37 while D0 and Refnum are 0; without this fill
    // the comparison would fail on the unused columns.
    expected.B0.fill(0.37f);
    for (const auto& [anion, d0, b0, ref] : r.pairs) {
      // The column comes back 1-based: "N-3 " is column 9, so the 1.815 of FE+3 goes to D0[8]. An
      // anion text that is not known would give index -1, so the literals above have to be spelled
      // as in BV_Anions.
      const int k = BV_Anion_Column(anion) - 1;
      expected.D0[k] = d0;
      expected.B0[k] = b0;
      expected.Refnum[k] = ref;
    }
    // CF+3 is checked for its chloride pair only.
    if (r.key == "CF+3") {
      // Index 2 is the chloride column, the third anion.
      EXPECT_EQ(BV_Table[row - 1].D0[2], 2.45f);
      EXPECT_EQ(BV_Table[row - 1].Refnum[2], 2);
      continue;
    }
    EXPECT_EQ(BV_Table[row - 1], expected) << r.key;
  }
}

// Every filled pair within the published range, with a reference that the table cites; b as
// often as the compilation gives it; the nine pairs with an unusual b.
TEST_F(Tables, BondValenceColumnsHoldTogether) {
  Load_BV_Table();
  const std::set<int> refs{1, 2, 4, 5, 7, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 23, 26, 27, 34};
  std::map<float, int> b_count;
  std::array<int, Num_BV_Anions> per_anion{};
  int pairs = 0;
  for (const auto& e : BV_Table)
    for (int k = 0; k < Num_BV_Anions; ++k) {
      // D0 = 0 is the mark of an absent pair. The skipped slot must still hold the default b and
      // no reference, which is why the counts below cover real pairs only.
      if (e.D0[k] == 0.0f) {
        EXPECT_EQ(e.B0[k], 0.37f) << e.Symb << k;
        EXPECT_EQ(e.Refnum[k], 0) << e.Symb << k;
        continue;
      }
      ++pairs;
      ++per_anion[k];
      // Floats serve as map keys here, which is sound because equal decimals in the table yield
      // the identical float; the lookups below use the same literals.
      ++b_count[e.B0[k]];
      // The lower bound is the H+1 to O-2 value itself, so the comparison has to include equality.
      EXPECT_GE(e.D0[k], 0.569f) << e.Symb << k;
      EXPECT_LE(e.D0[k], 3.18f) << e.Symb << k;
      EXPECT_TRUE(refs.count(e.Refnum[k])) << e.Symb << k << " ref " << e.Refnum[k];
    }
  EXPECT_EQ(pairs, 1309);
  // The three common values cover 1180 + 64 + 56 = 1300 of the 1309 pairs, which leaves nine. A
  // value that is absent from the map would be read as 0 and fail.
  EXPECT_EQ(b_count[0.37f], 1180);
  EXPECT_EQ(b_count[0.35f], 64);
  EXPECT_EQ(b_count[0.40f], 56);
  const std::vector<std::pair<std::string, float>> unusual{{"MO+9", 0.30f}, {"CR+9", 0.34f}, {"V+9 ", 0.34f},
                                                           {"FE+9", 0.38f}, {"CO+9", 0.42f}, {"PB+2", 0.49f},
                                                           {"U+6 ", 0.519f}, {"H+1 ", 0.94f}};
  // Column 0 is the oxide, so eight of the nine unusual pairs are checked here. The ninth is H+1
  // with F-1, b = 0.558, which stands in the BondValenceRows test.
  for (const auto& [key, b] : unusual) EXPECT_EQ(BV_Table[Row_Of(BV_Table, key) - 1].B0[0], b) << key;
  // The fourteen counts add up to the 1309 pairs above, so a pair shifted to a neighbouring column
  // keeps the total but fails here.
  EXPECT_EQ(per_anion, (std::array<int, Num_BV_Anions>{181, 169, 142, 125, 99, 128, 78, 70, 108, 68, 68, 68, 1, 4}));
}

TEST_F(Tables, EnergyRows) {
  Load_BVEL_Table();
  // cation, anion, R0, b, coordination, cut-off, reference (the published coordination numbers
  // and hydrogen R0 where they differ from older prints).
  const std::vector<std::tuple<std::string, std::string, float, float, float, float, int>> slots{
      {"AG+1", "O-2 ", 1.78239f, 0.394f, 4.438f, 5.0f, 33}, {"AG+1", "F-1 ", 1.58298f, 0.498f, 8.0f, 5.0f, 34},
      {"AG+1", "CL-1", 1.98819f, 0.429f, 5.667f, 5.0f, 34}, {"AG+1", "BR-1", 2.03699f, 0.47f, 5.0f, 5.5f, 34},
      {"AG+1", "I-1 ", 2.08036f, 0.53f, 4.0f, 6.0f, 34},    {"AG+1", "S-2 ", 2.11006f, 0.365f, 3.569f, 5.0f, 34},
      {"AG+1", "SE-2", 2.17409f, 0.385f, 4.308f, 5.0f, 34}, {"AG+1", "TE-2", 2.34487f, 0.42f, 3.909f, 5.0f, 34},
      {"H+1 ", "O-2 ", 0.87045f, 0.457f, 1.923f, 4.0f, 33}, {"H+1 ", "F-1 ", 0.70779f, 0.558f, 1.8f, 4.5f, 35},
      {"H+1 ", "CL-1", 1.01044f, 0.685f, 1.67f, 5.5f, 34},  {"H+1 ", "BR-1", 1.07054f, 0.725f, 1.8f, 6.0f, 34},
      {"H+1 ", "I-1 ", 1.17777f, 0.786f, 1.0f, 6.5f, 34},   {"H+1 ", "S-2 ", 1.19164f, 0.591f, 1.0f, 5.5f, 35},
      {"H+1 ", "SE-2", 1.2975f, 0.625f, 1.0f, 6.0f, 34},    {"H+1 ", "TE-2", 1.4039f, 0.678f, 1.0f, 6.5f, 34},
      {"H+1 ", "N-3 ", 0.91281f, 0.54f, 1.2f, 5.0f, 34},    {"ZR+3", "I-1 ", 2.56625f, 0.472f, 6.0f, 6.0f, 34},
      {"ZR+4", "O-2 ", 1.84505f, 0.49f, 6.765f, 5.5f, 33},  {"ZR+4", "F-1 ", 1.83174f, 0.388f, 7.083f, 5.5f, 34},
      {"ZR+4", "CL-1", 2.18437f, 0.608f, 6.0f, 6.5f, 34},   {"ZR+4", "BR-1", 2.32815f, 0.648f, 6.0f, 7.0f, 34},
      {"ZR+4", "S-2 ", 2.26265f, 0.626f, 6.333f, 7.0f, 34}, {"ZR+4", "I-1 ", 0, 0, 0, 0, 0},
      {"ZR+3", "O-2 ", 0, 0, 0, 0, 0},
  };
  for (const auto& [key, anion, r0, b, nc, rc, ref] : slots) {
    // There is no check for row 0, so a key added to the list has to exist in BVEL_Table.
    const auto& e = BVEL_Table[Row_Of(BVEL_Table, key) - 1];
    const int k = BV_Anion_Column(anion) - 1;
    // The five values are compared as one tuple, so a slot listed with zeros must be empty
    // throughout. Unlike BV_Table, this table has no default b: an absent pair has B_Par = 0.
    EXPECT_EQ(std::make_tuple(e.R0[k], e.B_Par[k], e.Av_Coord[k], e.R_Cutoff[k], e.Refnum[k]),
              std::make_tuple(r0, b, nc, rc, ref))
        << key << " " << anion;
  }
  // No energy parameters beyond the nitride column; twenty cations without an oxide slot.
  int without_oxide = 0;
  for (const auto& e : BVEL_Table) {
    // The comparison yields 0 or 1 and is added as a number. With 168 cations and 20 without an
    // oxide slot, 148 have one.
    without_oxide += e.R0[0] == 0.0f;
    // Index 8 is the nitride, so 9 is the first column after it, P-3.
    for (int k = 9; k < Num_BV_Anions; ++k) EXPECT_EQ(e.R0[k] + e.B_Par[k] + e.R_Cutoff[k] + e.Refnum[k], 0) << e.Symb;
  }
  EXPECT_EQ(without_oxide, 20);
}

// Each cation-oxide row with parameters repeats the oxide slot of the energy table: R0,
// coordination and cut-off, and alpha = 1/b to six decimals.
TEST_F(Tables, CationRowsAgreeWithTheEnergyTable) {
  Load_Cation_Table();
  Load_BVEL_Table();
  int tied = 0;
  for (const auto& c : Cation_Table) {
    // This passes over RE+3, the row without parameters, and accounts for the count of 131 out of
    // 132 at the end.
    if (c.R0 == 0.0f) continue;
    // Cation keys have five characters and energy keys four: "LI+1 " becomes "LI+1", and "H+1  "
    // becomes "H+1 ".
    const int row = Row_Of(BVEL_Table, c.Symb.substr(0, 4));
    ASSERT_GT(row, 0) << c.Symb;
    const auto& e = BVEL_Table[row - 1];
    EXPECT_EQ(c.R0, e.R0[0]) << c.Symb;
    EXPECT_EQ(c.Av_Coord, e.Av_Coord[0]) << c.Symb;
    EXPECT_EQ(c.R_Cutoff, e.R_Cutoff[0]) << c.Symb;
    // b has three decimals: recover them before forming 1/b to six.
    const double b = std::round(e.B_Par[0] * 1000.0) / 1000.0;
    // For H+1, b = 0.457 gives 1e6 / 0.457 = 2188183.8, rounded to 2188184, thus 2.188184. The
    // work is done in double and narrowed last, so that the result is the same float as the
    // literal in the table.
    EXPECT_EQ(c.Alpha, static_cast<float>(std::round(1e6 / b) / 1e6)) << c.Symb;
    EXPECT_EQ(c.Refnum, 33);
    ++tied;
  }
  // Without this count the test would also pass if every row had been skipped.
  EXPECT_EQ(tied, 131);
}

TEST_F(Tables, AnionsAndReferences) {
  const std::vector<std::pair<std::string, float>> anions{
      {"O-2 ", 1.40f}, {"F-1 ", 1.19f}, {"CL-1", 1.67f}, {"BR-1", 1.95f}, {"I-1 ", 2.16f},
      {"S-2 ", 1.84f}, {"SE-2", 1.98f}, {"TE-2", 2.21f}, {"N-3 ", 1.71f}, {"P-3 ", 2.12f},
      {"AS-3", 2.22f}, {"H-1 ", 2.08f}, {"O-1 ", 1.35f}, {"SE-1", 1.80f}};
  for (int k = 0; k < Num_BV_Anions; ++k) {
    EXPECT_EQ(BV_Anions[k], anions[k].first);
    EXPECT_EQ(BV_Anion_Radii[k], anions[k].second);
    // The lookup must return the position plus one, which ties the order of BV_Anions to the
    // column order of D0, B0 and the other per-anion arrays.
    EXPECT_EQ(BV_Anion_Column(anions[k].first), k + 1);
  }
  // A missing trailing blank is accepted here, in contrast to Row_Of, but the case of the letter
  // and the charge have to match.
  EXPECT_EQ(BV_Anion_Column("O-2"), 1);
  EXPECT_EQ(BV_Anion_Column("o-2 "), 0);
  EXPECT_EQ(BV_Anion_Column("CL-2"), 0);
  // Entry 0 is the placeholder that goes with Refnum 0, so real references start at index 1.
  EXPECT_EQ(BV_References[0], "Unknown");
  EXPECT_EQ(BV_References[1], "Brown and Altermatt, (1985), Acta Cryst. B41, 244-247 (empirical)");
  for (const auto& text : BV_References) {
    EXPECT_LE(text.size(), 80u);
    // The test for empty text comes first because back() must not be called on an empty string.
    EXPECT_TRUE(text.empty() || text.back() != ' ');
  }
}

// The compiled rows against the committed data files: a generated source edited by hand, or not
// generated again after a data file changed, shows here.
TEST_F(Tables, AgreeWithTheDataFiles) {
  Load_Species_Table();
  Load_Cation_Table();
  Load_BV_Table();
  Load_BVEL_Table();
  const auto species = bv_test::Csv_Rows("species_table.csv");
  ASSERT_EQ(species.size(), Species_Table.size());
  for (std::size_t i = 0; i < species.size(); ++i) {
    const auto& r = species[i];
    // The braces fill the record member by member in the order of the file's columns, so a change
    // in either order has to be made in both. Only the key needs padding.
    const BV_Species_Entry_Type e{std::atoi(r[0].c_str()), Pad(r[1], 4), std::atoi(r[2].c_str()),
                                  std::atoi(r[3].c_str()), Real(r[4]), std::atoi(r[5].c_str()),
                                  std::atoi(r[6].c_str()), std::atoi(r[7].c_str()), Real(r[8]), Real(r[9])};
    EXPECT_EQ(Species_Table[i], e) << r[1];
  }
  const auto cations = bv_test::Csv_Rows("cation_table.csv");
  ASSERT_EQ(cations.size(), Cation_Table.size());
  for (std::size_t i = 0; i < cations.size(); ++i) {
    const auto& r = cations[i];
    // The file writes ammonium as "NH4+1" while the table uses "NH+1 "; the name is replaced
    // before padding to five characters.
    BV_Cation_Entry_Type e{Pad(r[0] == "NH4+1" ? "NH+1" : r[0], 5), Real(r[1]), Real(r[2]), Real(r[3]), Real(r[4]),
                           Real(r[5]), Real(r[6]), std::atoi(r[7].c_str())};
    // The file has numbers for this ion that the table leaves out, so the expected row is replaced
    // by zeros.
    if (r[0] == "RE+3") e = {"RE+3 ", 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Cation_Table[i], e) << r[0];
  }
  // The file has one line per pair and the table one row per cation, so the lines are gathered by
  // key first. The order of lines in the file does not matter for the comparison.
  std::map<std::string, BV_Pair_Entry_Type> bv;
  for (const auto& r : bv_test::Csv_Rows("bv_table.csv")) {
    auto [it, fresh] = bv.try_emplace(Pad(r[0], 4));
    // The defaults are set only on the first line of a cation; filling B0 again on a later line
    // would wipe out pairs already stored.
    if (fresh) {
      it->second.Symb = Pad(r[0], 4);
      it->second.B0.fill(0.37f);
    }
    // A line without a value still created the map entry above, which is how a cation without
    // parameters keeps its row.
    if (r[2].empty()) continue;
    const int k = BV_Anion_Column(Pad(r[1], 4)) - 1;
    ASSERT_GE(k, 0) << r[1];
    it->second.D0[k] = Real(r[2]);
    it->second.B0[k] = Real(r[3]);
    it->second.Refnum[k] = std::atoi(r[4].c_str());
  }
  ASSERT_EQ(bv.size(), BV_Table.size());
  // With equal sizes and unique keys this covers both directions. A key missing from the file
  // makes operator[] insert a blank record, which then differs in its Symb.
  for (const auto& e : BV_Table) EXPECT_EQ(e, bv[e.Symb]) << e.Symb;
  std::map<std::string, BVEL_Pair_Entry_Type> bvel;
  for (const auto& r : bv_test::Csv_Rows("bvel_table.csv")) {
    // No fill is needed as for the other pair table, since a new record starts with zeros and an
    // absent pair is zero in all columns here.
    auto& e = bvel[Pad(r[0], 4)];
    e.Symb = Pad(r[0], 4);
    const int k = BV_Anion_Column(Pad(r[1], 4)) - 1;
    ASSERT_GE(k, 0) << r[1];
    e.R0[k] = Real(r[2]);
    e.B_Par[k] = Real(r[3]);
    e.Av_Coord[k] = Real(r[4]);
    e.R_Cutoff[k] = Real(r[5]);
    e.Refnum[k] = std::atoi(r[6].c_str());
  }
  ASSERT_EQ(bvel.size(), BVEL_Table.size());
  for (const auto& e : BVEL_Table) EXPECT_EQ(e, bvel[e.Symb]) << e.Symb;
  const auto refs = bv_test::Csv_Rows("bv_references.csv");
  ASSERT_EQ(refs.size(), BV_References.size());
  // The text is the second column. References contain commas themselves, so the comparison depends
  // on Csv_Rows keeping commas inside double quotes.
  for (std::size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(BV_References[i], refs[i][1]) << i;
}

// A load rewrites every entry in the storage it finds; a release of an unloaded table is
// harmless; a load after a release gives the same contents.
TEST_F(Tables, LoadAndReleaseLifecycle) {
  Load_Species_Table();
  // This is a copy of the whole vector and stays as it was when the table is altered below;
  // storage, in contrast, points into the live table.
  const auto first = Species_Table;
  const auto* storage = Species_Table.data();
  Species_Table[11].Radius = 9.0f;
  Species_Table[0].Symb = "XX+1";
  Load_Species_Table();
  // A second load must fill the existing storage instead of allocating anew, so that pointers into
  // a loaded table stay valid.
  EXPECT_EQ(Species_Table.data(), storage);
  EXPECT_EQ(Species_Table, first);
  Free_Species_Table();
  EXPECT_TRUE(Species_Table.empty());
  Free_Species_Table();
  Load_Species_Table();
  EXPECT_EQ(Species_Table, first);

  Load_BV_Table();
  const auto bv = BV_Table;
  BV_Table[70].D0[0] = 0.0f;
  Load_BV_Table();
  EXPECT_EQ(BV_Table, bv);
  // Two of the three tables have not been loaded in this test, so their first release already
  // meets an empty table; the second call repeats that for BV_Table.
  for (auto release : {Free_Cation_Table, Free_BVEL_Table, Free_BV_Table}) {
    release();
    release();
  }
  EXPECT_TRUE(Cation_Table.empty() && BVEL_Table.empty() && BV_Table.empty());
  Load_Cation_Table();
  Load_BVEL_Table();
  const auto cation = Cation_Table;
  const auto bvel = BVEL_Table;
  Free_Cation_Table();
  Free_BVEL_Table();
  Load_Cation_Table();
  Load_BVEL_Table();
  EXPECT_EQ(Cation_Table, cation);
  EXPECT_EQ(BVEL_Table, bvel);
}

}  // namespace

}  // namespace tables_test

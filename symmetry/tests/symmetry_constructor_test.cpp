// Space-group constructor: every tabulated setting built from its Hermann-Mauguin symbol,
// its Hall symbol, its number, the generator table and its own operators.
#include "symmetry/QZTV_Symmetry.h"
#include "symmetry/QZTV_Symmetry_Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace symmetry_constructor_test {

using namespace QZTV_Symmetry;
namespace T = QZTV_Symmetry_Tables;

namespace {

// Orders of the 32 point groups (crystallographic facts, independent of the module).
const std::map<std::string, int> Point_Group_Order = {
    {"1", 1},    {"-1", 2},   {"2", 2},     {"m", 2},    {"2/m", 4},   {"222", 4},   {"mm2", 4},  {"m2m", 4},
    {"2mm", 4},  {"mmm", 8},  {"4", 4},     {"-4", 4},   {"4/m", 8},   {"422", 8},   {"4mm", 8},  {"-42m", 8},
    {"-4m2", 8}, {"4/mmm", 16}, {"3", 3},   {"-3", 6},   {"32", 6},    {"3m", 6},    {"-3m", 12}, {"312", 6},
    {"31m", 6},  {"-31m", 12}, {"6", 6},    {"-6", 6},   {"6/m", 12},  {"622", 12},  {"6mm", 12}, {"-62m", 12},
    {"-6m2", 12}, {"6/mmm", 24}, {"23", 12}, {"m-3", 24}, {"432", 24},  {"-43m", 24}, {"m-3m", 48}};

std::string Crystal_System_Of_Number(int n) {
  if (n <= 2) return "Triclinic";
  if (n <= 15) return "Monoclinic";
  if (n <= 74) return "Orthorhombic";
  if (n <= 142) return "Tetragonal";
  if (n <= 167) return "Trigonal";
  if (n <= 194) return "Hexagonal";
  return "Cubic";
}

// Lattice points of a setting from the letter of its symbol; rhombohedral axes are primitive.
int Lattice_Points(const std::string& hm) {
  if (hm.find(":R") != std::string::npos) return 1;
  switch (hm[0]) {
    case 'P': return 1;
    case 'A': case 'B': case 'C': case 'I': return 2;
    case 'R': return 3;
    case 'F': return 4;
    default: return 0;
  }
}

struct Expected {
  int number;
  std::string hm;
  std::string hall;
  std::string laue;
  std::string point_group;
  int multiplicity;
};

Expected Expect(int r) {
  T::Set_SpaceGroup_Info_Table();
  const auto& rec = T::SpaceGroup_Info_Table[r - 1];
  Expected e;
  e.number = rec.Group_Number;
  e.hm = rec.HM_Symbol;
  e.hall = rec.Hall_Symbol;
  e.laue = std::string(Laue_Class_List[rec.Laue_Number - 1]);
  e.point_group = std::string(Point_Group_List[rec.Point_Group_Number - 1]);
  e.multiplicity = Point_Group_Order.at(e.point_group) * Lattice_Points(e.hm);
  return e;
}

// derive: the operators come in the order of the Hermann-Mauguin reading, for which the
// order-dependent rules of the point-group derivation name every tabulated setting.
void Check_Group(const SpaceGroup_Type& g, const Expected& e, const std::string& how, bool derive = false) {
  SCOPED_TRACE(how + " " + e.hm + " / " + e.hall);
  ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
  EXPECT_EQ(g.Multiplicity, e.multiplicity);
  EXPECT_EQ(g.Lattice_Count, Lattice_Points(e.hm));
  EXPECT_EQ(g.Crystal_System, Crystal_System_Of_Number(e.number));
  EXPECT_EQ(g.Number, e.number);
  EXPECT_EQ(g.Laue_Class, e.laue);
  EXPECT_EQ(g.Point_Group, e.point_group);
  // Every operator is listed once.
  std::set<std::string> texts(g.Operator_Texts.begin(), g.Operator_Texts.end());
  EXPECT_EQ(int(texts.size()), g.Multiplicity);
  if (!derive) return;
  // The point group derived from the operators agrees with the table (the Laue classes of
  // the trigonal settings carry their axes in the table only).
  std::string laue, pg;
  Point_Group_From_Symops(g, laue, pg);
  EXPECT_EQ(pg, e.point_group);
  std::string table_laue = e.laue;
  if (table_laue == "-3 R") table_laue = "-3";
  if (table_laue == "-3m R" || table_laue == "-3m1") table_laue = "-3m";
  EXPECT_EQ(laue, table_laue);
}

// The operator set as (rotation, translation in 24ths reduced into the cell).
std::set<std::pair<Mat3I, Vec3I>> Operator_Set(const SpaceGroup_Type& g) {
  std::set<std::pair<Mat3I, Vec3I>> s;
  for (const auto& op : g.Operators) {
    Vec3I t{};
    for (int c = 0; c < 3; ++c) t[c] = ((int(std::lround(24.0f * op.Translation[c])) % 24) + 24) % 24;
    s.insert({op.Rotation, t});
  }
  return s;
}

}  // namespace

TEST(SetSpaceGroup, EveryTabulatedSettingFromItsSymbols) {
  T::Set_SpaceGroup_Info_Table();
  for (int r = 1; r <= 612; ++r) {
    const Expected e = Expect(r);
    SpaceGroup_Type from_hm, from_hall;
    Set_SpaceGroup(e.hm, from_hm);
    Check_Group(from_hm, e, "HM", from_hm.Setting_Text == "IT (Generated from Hermann-Mauguin symbol)");
    Set_SpaceGroup(e.hall, from_hall, std::nullopt, std::nullopt, "HAL");
    // Records sharing a Hall symbol are named after the first of them.
    int first = r;
    while (first > 1 && T::SpaceGroup_Info_Table[first - 2].Hall_Symbol == e.hall) --first;
    Check_Group(from_hall, Expect(first), "Hall");
    EXPECT_TRUE(Same_Space_Group(from_hm, from_hall)) << e.hm;
    EXPECT_TRUE(Same_Space_Group(from_hall, from_hm)) << e.hm;
    EXPECT_EQ(Operator_Set(from_hm), Operator_Set(from_hall)) << e.hm;
  }
}

TEST(SetSpaceGroup, EveryGroupFromItsNumberAndGeneratorTable) {
  for (int n = 1; n <= 230; ++n) {
    SpaceGroup_Type by_number, by_generators;
    Set_SpaceGroup(std::to_string(n), by_number);
    int first = 0;
    for (int r = 1; r <= 612 && first == 0; ++r)
      if (T::SpaceGroup_Info_Table[r - 1].Group_Number == n) first = r;
    Check_Group(by_number, Expect(first), "number");
    EXPECT_EQ(by_number.Setting_Text, "Generated from Hall symbol");

    // The generator table holds the origin-choice-2 setting of groups with two origins: the
    // first record without a suffix.
    int standard = first;
    while (T::SpaceGroup_Info_Table[standard - 1].HM_Symbol.find(':') != std::string::npos) ++standard;
    SpaceGroup_Type reference;
    Set_SpaceGroup(T::SpaceGroup_Info_Table[standard - 1].Hall_Symbol, reference, std::nullopt, std::nullopt, "HAL");
    Set_SpaceGroup(std::to_string(n), by_generators, std::nullopt, std::nullopt, "ITC");
    Check_Group(by_generators, Expect(standard), "ITC");
    EXPECT_EQ(by_generators.Setting_Text, "Generated from explicit IT generators");
    EXPECT_EQ(Operator_Set(by_generators), Operator_Set(reference)) << n;
  }
}

TEST(SetSpaceGroup, EverySettingRebuiltFromItsOwnOperators) {
  for (int r = 1; r <= 612; ++r) {
    const Expected e = Expect(r);
    SpaceGroup_Type g, gen, fix;
    Set_SpaceGroup(e.hall, g, std::nullopt, std::nullopt, "HAL");
    ASSERT_FALSE(Symmetry_Error) << e.hall;
    Set_SpaceGroup(" ", gen, g.Operator_Texts, g.Multiplicity, "GEN");
    ASSERT_FALSE(Symmetry_Error) << e.hm << ": " << Symmetry_Error_Message;
    EXPECT_EQ(gen.Multiplicity, g.Multiplicity) << e.hm;
    EXPECT_EQ(Operator_Set(gen), Operator_Set(g)) << e.hm;
    EXPECT_EQ(gen.Lattice_Count, g.Lattice_Count) << e.hm;
    EXPECT_EQ(gen.Centro_Code == 1, g.Centro_Code == 1) << e.hm;

    Set_SpaceGroup(" ", fix, g.Operator_Texts, g.Multiplicity, "FIX");
    ASSERT_FALSE(Symmetry_Error) << e.hm << ": " << Symmetry_Error_Message;
    EXPECT_EQ(fix.Multiplicity, g.Multiplicity);
    EXPECT_EQ(fix.Lattice_Count, g.Lattice_Count) << e.hm;
  }
}

TEST(SetSpaceGroup, GeneralMultiplicitiesOfTheInternationalTables) {
  // Number, symbol, general multiplicity as printed in the International Tables.
  const std::vector<std::tuple<int, std::string, int>> cases = {
      {1, "P 1", 1},          {2, "P -1", 2},        {14, "P 21/c", 4},     {15, "C 2/c", 8},
      {19, "P 21 21 21", 4},  {43, "F d d 2", 16},   {62, "P n m a", 8},    {70, "F d d d", 32},
      {88, "I 41/a", 16},     {141, "I 41/a m d", 32}, {148, "R -3", 18},   {166, "R -3 m", 36},
      {167, "R -3 c", 36},    {176, "P 63/m", 12},   {194, "P 63/m m c", 24}, {205, "P a -3", 24},
      {216, "F -4 3 m", 96},  {225, "F m -3 m", 192}, {227, "F d -3 m", 192}, {230, "I a -3 d", 96}};
  for (const auto& [number, symbol, multiplicity] : cases) {
    SpaceGroup_Type g;
    Set_SpaceGroup(symbol, g);
    ASSERT_FALSE(Symmetry_Error) << symbol;
    EXPECT_EQ(g.Number, number) << symbol;
    EXPECT_EQ(g.Multiplicity, multiplicity) << symbol;
  }
}

// The Wyckoff table keys the monoclinic groups by their short symbols; a group built from its
// number (full symbol "P 1 21/c 1") or its Hall symbol gets the same special positions.
TEST(SymmetryConstructor, MonoclinicWyckoffPositionsWhateverTheSymbol) {
  SpaceGroup_Type reference, by_number, by_hall;
  Set_SpaceGroup("P 21/c", reference);
  ASSERT_FALSE(Symmetry_Error);
  ASSERT_EQ(reference.Wyckoff.Orbit_Count, 4);
  Set_SpaceGroup("14", by_number);
  ASSERT_FALSE(Symmetry_Error);
  Set_SpaceGroup("-P 2ybc", by_hall, std::nullopt, std::nullopt, "HAL");
  ASSERT_FALSE(Symmetry_Error);
  for (const SpaceGroup_Type* g : {&by_number, &by_hall}) {
    ASSERT_EQ(g->Wyckoff.Orbit_Count, reference.Wyckoff.Orbit_Count) << g->HM_Symbol;
    for (int j = 0; j < reference.Wyckoff.Orbit_Count; ++j) {
      EXPECT_EQ(g->Wyckoff.Orbits[j].Multiplicity, reference.Wyckoff.Orbits[j].Multiplicity);
      EXPECT_EQ(g->Wyckoff.Orbits[j].Positions[0], reference.Wyckoff.Orbits[j].Positions[0]);
    }
  }
}

}  // namespace symmetry_constructor_test

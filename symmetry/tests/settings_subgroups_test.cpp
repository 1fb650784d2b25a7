// Multiplication tables, subgroups and common subgroups.
#include "symmetry/QZTV_Symmetry_Settings.h"
#include "symmetry/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace settings_subgroups_test {

using namespace QZTV_Symmetry;
using symmetry_test::Group;

namespace {

}  // namespace

TEST(MultiplicationTable, SmallGroupsAndClosure) {
  // Both indices run from 1 to 4 and every cell starts at -1, so a cell the call does not write
  // would be noticed.
  platform::Array2<int> t(1, 4, 1, 4, -1);
  Set_Multiplication_Table(Group("P 1"), t);
  EXPECT_EQ(t(1, 1), 1);
  // Cells beyond the order of the group are set to 0, which is no operator number.
  EXPECT_EQ(t(2, 2), 0);

  Set_Multiplication_Table(Group("P -1"), t);
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(t(1, 1), 1);
  EXPECT_EQ(t(1, 2), 2);
  EXPECT_EQ(t(2, 1), 2);
  // Entries are operator numbers counted from 1, the identity; the inversion applied twice gives
  // it back.
  EXPECT_EQ(t(2, 2), 1);

  // Every row and column of a group table is a permutation.
  for (const char* symbol : {"P 21 21 21", "I 41/a m d", "F m -3 m"}) {
    const SpaceGroup_Type g = Group(symbol);
    for (bool full : {false, true}) {
      // By default the table leaves out the centring translations: 48 operators for F m -3 m,
      // against 192 in the full one.
      const int m = full ? g.Multiplicity : (g.Centro_Code == 1 ? 1 : 2) * g.Reduced_Count;
      platform::Array2<int> table(1, m, 1, m);
      Init_Err_Symmetry();
      Set_Multiplication_Table(g, table, full);
      ASSERT_FALSE(Symmetry_Error) << symbol << Symmetry_Error_Message;
      for (int i = 1; i <= m; ++i) {
        std::vector<bool> row(std::size_t(m + 1)), column(std::size_t(m + 1));
        for (int j = 1; j <= m; ++j) {
          // Stops at a product that was not found, before the entry is used as an index.
          ASSERT_GE(table(i, j), 1);
          row[std::size_t(table(i, j))] = true;
          column[std::size_t(table(j, i))] = true;
        }
        // With m entries in a row, reaching all m numbers means that none occurs twice.
        for (int k = 1; k <= m; ++k) EXPECT_TRUE(row[std::size_t(k)] && column[std::size_t(k)]) << symbol << i;
      }
    }
  }
}

TEST(MultiplicationTable, WrongLatticeAndSmallTable) {
  SpaceGroup_Type g = Group("I 2 2 2");
  g.Lattice_Letter = "P";  // the centring translations then close nothing
  g.Operators[1].Translation = Vec3{0.5f, 0.5f, 0.5f};
  platform::Array2<int> t(1, 4, 1, 4);
  Set_Multiplication_Table(g, t);
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Symmetry_Error_Message,
            " Problems constructing the multiplication Table of the space group: " + g.HM_Symbol);

  // Four operators do not fit a 2 by 2 table, and the call must report this as an error.
  platform::Array2<int> small(1, 2, 1, 2);
  Set_Multiplication_Table(Group("P 2 2 2"), small);
  EXPECT_TRUE(Symmetry_Error);
}

TEST(Subgroups, OrdersDivideTheGroupOrder) {
  for (const char* symbol : {"P 1", "P -1", "P 2/m", "P m m m", "C 2/c", "P 4/m m m"}) {
    const SpaceGroup_Type g = Group(symbol);
    // The caller sizes the vector, and its length is the limit on how many subgroups are returned.
    std::vector<SpaceGroup_Type> sub(200);
    int count = 0;
    std::vector<std::vector<bool>> member;
    Subgroups_Of_SpaceGroup(g, sub, count, &member);
    ASSERT_GE(count, 1) << symbol;
    for (int s = 0; s < count; ++s) {
      ASSERT_GT(sub[s].Multiplicity, 0) << symbol;
      // By Lagrange's theorem the order of a subgroup divides that of the group.
      EXPECT_EQ(g.Multiplicity % sub[s].Multiplicity, 0) << symbol << " " << sub[s].HM_Symbol;
      // A marked operator is one of the subgroup's (matches out of the group's order are not marked).
      EXPECT_TRUE(member[0][s]);
      for (int k = 0; k < g.Multiplicity; ++k)
        if (member[k][s]) {
          EXPECT_NE(std::find(sub[s].Operator_Texts.begin(), sub[s].Operator_Texts.end(), g.Operator_Texts[k]),
                    sub[s].Operator_Texts.end());
        }
      // Comparing each result with all earlier ones shows that no subgroup is listed twice.
      for (int e = 0; e < s; ++e) EXPECT_FALSE(Same_Space_Group(sub[e], sub[s]));
    }
  }
}

TEST(Subgroups, CountsAndCapacity) {
  std::vector<SpaceGroup_Type> sub(10);
  int count = 0;
  Subgroups_Of_SpaceGroup(Group("P 1"), sub, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(sub[0].Multiplicity, 1);
  Subgroups_Of_SpaceGroup(Group("P -1"), sub, count);
  // P -1 has two subgroups, P 1 and itself, so the group counts among its own subgroups.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(sub[1].Multiplicity, 2);

  // With room for one record the list is cut short and count stays within the vector.
  std::vector<SpaceGroup_Type> one(1);
  Subgroups_Of_SpaceGroup(Group("P 2 2 2"), one, count);
  EXPECT_EQ(count, 1);
  Subgroups_Of_SpaceGroup(Group("P -1"), one, count);
  EXPECT_EQ(count, 1);
}

TEST(CommonSubgroup, Intersections) {
  const SpaceGroup_Type pm3m = Group("P m -3 m");
  std::vector<SpaceGroup_Type> one{pm3m};
  SpaceGroup_Type r;
  Intersection_SpaceGroups(one, r);
  EXPECT_TRUE(Same_Space_Group(r, pm3m) || r.Multiplicity == pm3m.Multiplicity);

  std::vector<SpaceGroup_Type> two{Group("P -1"), Group("P 1 2/m 1")};
  // The two groups share the identity and the inversion at the origin, hence order 2 and centre
  // code 2. The result record is reused, so the call must replace its earlier content.
  Intersection_SpaceGroups(two, r);
  EXPECT_EQ(r.Multiplicity, 2);
  EXPECT_EQ(r.Centro_Code, 2);
}

}  // namespace settings_subgroups_test

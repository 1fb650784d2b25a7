// Reports of the reflection module: the reflection-condition search, the description of the
// reciprocal asymmetric unit, the structure-factor set and the reflection-list writer.
#include "crystal/QZTV_Reflections.h"
#include "crystal/tests/test_support.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace reflections_reports_test {

using namespace QZTV_Reflections;
using namespace crystal_test;
using QZTV_Symmetry::SpaceGroup_Type;

namespace {

// The reports of this file go through unit 72, each to a temporary file of its own.
template <class Writer>
std::vector<std::string> Captured(const std::string& name, Writer write) {
  return unit_output(72, "refl_" + name, write);
}

std::vector<std::string> Collected(const SpaceGroup_Type& g) {
  std::vector<std::string> lines(80);
  int n = 0;
  Reflection_Conditions_Search(g, n, lines);
  lines.resize(std::size_t(n));
  return lines;
}

// The condition numbers of the "     #nn: " lines of a report.
std::vector<int> Numbers(const std::vector<std::string>& lines) {
  std::vector<int> numbers;
  for (const std::string& l : lines)
    if (l.rfind("     #", 0) == 0) numbers.push_back(std::stoi(l.substr(6, 2)));
  return numbers;
}

std::vector<int> Between(const std::vector<int>& v, int lo, int hi) {
  std::vector<int> out;
  std::copy_if(v.begin(), v.end(), std::back_inserter(out), [&](int x) { return x >= lo && x <= hi; });
  return out;
}

}  // namespace

TEST(ReflectionConditions, TriclinicHasNoCondition) {
  const std::vector<std::string> lines = Collected(make_group("P 1"));
  const std::vector<std::string> expected = {
      "  ",
      "  >>> Integral reflections conditions for centred lattices:",
      " " + std::string(58, '-'),
      "  ",
      "      =====>>> no general reflection condition",
      "  ",
      "  >>> Zonal reflections conditions for glide planes:",
      " " + std::string(51, '-'),
      "  ",
      "      =====>>> no zonal reflection condition",
      "  ",
      "  >>> Serial reflections conditions for screw axes:",
      " " + std::string(51, '-'),
      "  ",
      "      =====>>> no serial reflection condition",
  };
  // Blank lines come back without their trailing blanks.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string e = expected[i];
    while (!e.empty() && e.back() == ' ') e.pop_back();
    EXPECT_EQ(lines[i], e) << i;
  }
}

TEST(ReflectionConditions, ConditionsOfKnownGroups) {
  struct Row {
    const char* symbol;
    std::vector<int> integral, zonal, serial;
  };
  const std::vector<Row> rows = {
      // Centring extinguishes whole zones and rows, so they report glide and screw conditions.
      {"F m -3 m", {1, 2, 3, 5}, {7, 8, 9, 11, 12, 13, 15, 16, 17}, {40, 41, 44, 45, 48, 49}},
      {"I m m m", {4}, {9, 13, 17, 25, 26, 27}, {40, 44, 48}},
      {"R -3", {6}, {}, {53, 54}},
      // The c glide also extinguishes 0 0 l with l odd.
      {"P 1 21/c 1", {}, {12}, {44, 48}},
      {"P 42 2 2", {}, {}, {49}},
      {"P 21 3", {}, {}, {40, 41, 44, 45, 48, 49}},
      {"P 63/m", {}, {}, {52}},
      {"P 61 2 2", {}, {}, {52, 53, 54, 55, 56, 57, 58}},
      {"P b c a", {}, {7, 12, 15}, {40, 44, 48}},
      {"F d d d", {1, 2, 3, 5}, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {40, 44, 48}},
      // hhl: l = 2n in a cubic group: the diagonal glides are reported again under 28, 32 and
      // 36, and their images under 30, 34 and 38.
      {"P m -3 n", {}, {25, 26, 27, 28, 30, 32, 34, 36, 38}, {40, 41, 44, 45, 48, 49}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.symbol);
    const std::vector<int> numbers = Numbers(Collected(make_group(r.symbol)));
    EXPECT_EQ(Between(numbers, 1, 6), r.integral);
    EXPECT_EQ(Between(numbers, 7, 39), r.zonal);
    EXPECT_EQ(Between(numbers, 40, 58), r.serial);
  }
  // Cubic groups repeat the diagonal glides under 28, 32 and 36 (here: P a -3 has none, I a -3
  // has the body centring and the axial glides).
  const std::vector<int> ia3 = Numbers(Collected(make_group("I a -3")));
  EXPECT_EQ(Between(ia3, 1, 6), std::vector<int>{4});
}

TEST(ReflectionConditions, LinesOnAUnitAndInMemory) {
  const SpaceGroup_Type g = make_group("I m m m");
  const std::vector<std::string> written = Captured("conditions.txt", [&](int u) { Write_Reflection_Conditions(g, u); });
  const std::vector<std::string> collected = Collected(g);
  ASSERT_EQ(written.size(), collected.size());
  const std::string body = "     # 4: (h k l)  h+k+l=2n : body centred (I)";
  const std::string padded = body + std::string(90 - body.size(), ' ');
  EXPECT_EQ(written[4], padded);
  EXPECT_EQ(collected[4], body);
  EXPECT_EQ(written[5], "  ");  // the free-format line of a blank

  // The search works in memory: nothing appears in the working directory.
  EXPECT_FALSE(std::filesystem::exists("search_extin_xyx.tmp"));

  // A short array takes the first lines; the rest of the report is dropped.
  std::vector<std::string> three(3, "old");
  int n = 0;
  Reflection_Conditions_Search(g, n, three, 20);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(three[1], "  >>> Integral refle");

  // Without a unit the searches write nothing.
  Search_Integral_Conditions(g);
  Search_Zonal_Conditions(g);
  Search_Serial_Conditions(g);
  EXPECT_EQ(Reflection_Condition_Texts[5], "(h k l) -h+k+l=3n : rhombohedrally centred (R)");
}

TEST(AsuDescription, LinesAndErrors) {
  Clear_Module_Error();
  const std::vector<std::string> lines =
      Captured("asu62.txt", [](int u) { Write_Asu_Description(make_group("P n m a"), u); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " => Reciprocal Asymmetric Unit ");
  std::string second = "    [mmm  ]  hkl: h >=0, k >=0, l >=0";
  second.resize(123, ' ');
  EXPECT_EQ(lines[1], second);

  SpaceGroup_Type mono = make_group("P 1 1 21/m");
  mono.Setting_Choice = "-c";
  const auto mono_lines = Captured("asu_c.txt", [&](int u) { Write_Asu_Description(mono, u); });
  EXPECT_EQ(mono_lines[1].substr(13, 30), "hkl: k >=0, l >=0   h0l: h >=0");

  SpaceGroup_Type g;
  g.Laue_Class = "-3";
  const auto trig = Captured("asu_3.txt", [&](int u) { Write_Asu_Description(g, u); });
  EXPECT_EQ(trig[1].substr(0, 46), "    [-3   ]  hkl: h+k>0, l>0    hk0: h>0, k>=0");
  EXPECT_FALSE(Reflections_Error_Flag);

  g.Laue_Class = "m3m";
  const auto none = Captured("asu_bad.txt", [&](int u) { Write_Asu_Description(g, u); });
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(Reflections_Error_Flag);
  EXPECT_EQ(Reflections_Error_Message, " SpaceGroup Laue Wrong");
  EXPECT_EQ(Asu_Description_Text.substr(0, 10), " [m3m  ]  ");
  Captured("asu_again.txt", [&](int u) { Write_Asu_Description(make_group("P n m a"), u); });
  EXPECT_TRUE(Reflections_Error_Flag);  // only the clearing routine resets it
  Clear_Module_Error();
  EXPECT_FALSE(Reflections_Error_Flag);
}

TEST(ReflectionList, AllocationAndWriter) {
  Hkl_SF_Set_Type set;
  Allocate_Hkl_SF_Set(set, 3);
  ASSERT_EQ(set.Nref, 3);
  for (int i = 0; i < 3; ++i) set.Ref[std::size_t(i)].S = 0.1f * float(i + 1);
  set.Ref[1].H = {1, -2, 3};
  set.Ref[1].Fo = 10.5f;
  set.Ref[1].Fc = 9.25f;
  set.Ref[1].Mult = 4;
  const auto lines = Captured("list.txt", [&](int u) { Write_Reflection_List(set, u, "nuc"); });
  const std::vector<std::string> expected = {
      "",
      "",
      "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)",
      "    ===================================================",
      "",
      "   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta",
      "",
      "   0   0   0    0     0.10000     0.00000     0.00000     0.00000     0.00000",
      "   1  -2   3    4     0.20000    10.50000     0.00000     9.25000     1.25000",
      "   0   0   0    0     0.30000     0.00000     0.00000     0.00000     0.00000",
      " ",
      " ",
      " => Number of Reflections:      3",
      " => H_max:    1    K_max:    0    L_max:    3",
      " => H_min:    0    K_min:   -2    L_min:    0",
      " ",
  };
  EXPECT_EQ(lines, expected);

  Allocate_Hkl_SF_Set(set);
  EXPECT_EQ(set.Nref, 0);
  EXPECT_TRUE(set.Ref.empty());
  const auto empty = Captured("empty.txt", [&](int u) { Write_Reflection_List(set, u); });
  ASSERT_EQ(empty.size(), 11u);
  EXPECT_EQ(empty[0], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
  EXPECT_EQ(empty[7], " => Number of Reflections:      0");
  EXPECT_EQ(empty[8], " => H_max: ****    K_max: ****    L_max: ****");
  const auto blank_mode = Captured("xray.txt", [&](int u) { Write_Reflection_List(set, u, "   "); });
  EXPECT_EQ(blank_mode[0], "");
  EXPECT_EQ(blank_mode[2], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
  EXPECT_EQ(blank_mode[3], "    =================================================");

  Allocate_Hkl_SF_Set(set, -2);
  EXPECT_EQ(set.Nref, -2);
  EXPECT_TRUE(set.Ref.empty());
}

}  // namespace reflections_reports_test

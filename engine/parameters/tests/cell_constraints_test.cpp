#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/parameters/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Refinement_Codes;
using namespace Engine_State;
using namespace param_test;

namespace {

constexpr std::array<float, 6> Cell_All_Different = {5.1f, 6.2f, 7.3f, 81.0f, 95.0f, 101.0f};
constexpr std::array<float, 6> Codes_All_Different = {11.0f, 21.0f, 31.0f, 41.0f, 51.0f, 61.0f};

void Set_Cell_Codes(int n, int p, const std::array<float, 6>& codes) {
  for (int i = 0; i < 6; ++i) Phase_Code(n, p, 6 + i) = codes[std::size_t(i)];
}
std::array<float, 6> Cell_Codes(int n, int p) {
  std::array<float, 6> c{};
  for (int i = 0; i < 6; ++i) c[std::size_t(i)] = Phase_Code(n, p, 6 + i);
  return c;
}

}  // namespace

// Metric conditions of every Laue class on a cell whose six values all differ.
TEST(CellConst, EveryLaueClass) {
  struct Case {
    int laue;
    const char* setting;
    std::array<float, 6> cell;
    std::array<float, 6> codes;
  };
  const float a = 5.1f, b = 6.2f, c = 7.3f, al = 81.0f, be = 95.0f, ga = 101.0f;
  const Case cases[] = {
      {1, "", Cell_All_Different, Codes_All_Different},
      {2, "b", {a, b, c, 90, be, 90}, {11, 21, 31, 0, 51, 0}},
      {2, "c", {a, b, c, 90, 90, ga}, {11, 21, 31, 0, 0, 61}},
      {2, "-c", {a, b, c, 90, 90, ga}, {11, 21, 31, 0, 0, 61}},
      {2, "a", {a, b, c, al, 90, 90}, {11, 21, 31, 41, 0, 0}},
      {2, "x", Cell_All_Different, Codes_All_Different},
      {3, "", {a, b, c, 90, 90, 90}, {11, 21, 31, 0, 0, 0}},
      {4, "", {a, a, c, 90, 90, 90}, {11, 11, 31, 0, 0, 0}},
      {5, "", {a, a, c, 90, 90, 90}, {11, 11, 31, 0, 0, 0}},
      {6, "", {a, a, a, al, al, al}, {11, 11, 11, 41, 41, 41}},
      {7, "", {a, a, a, al, al, al}, {11, 11, 11, 41, 41, 41}},
      {8, "", {a, a, c, 90, 90, 120}, {11, 11, 31, 0, 0, 0}},
      {12, "", {a, a, c, 90, 90, 120}, {11, 11, 31, 0, 0, 0}},
      {13, "", {a, a, a, 90, 90, 90}, {11, 11, 11, 0, 0, 0}},
      {14, "", {a, a, a, 90, 90, 90}, {11, 11, 11, 0, 0, 0}},
      {0, "", Cell_All_Different, Codes_All_Different},
  };
  for (const Case& k : cases) {
    Fresh_Job(1, 1);
    Phase(1).Phase_Laue_Class = k.laue;
    Phase(1).Phase_Space_Group.Setting_Choice = k.setting;
    Set_Cell_Codes(1, 1, Codes_All_Different);
    Working_Cell = Cell_All_Different;
    int counter = 7;
    CELL_const(1, 1, &counter);
    EXPECT_EQ(Working_Cell, k.cell) << "class " << k.laue << " " << k.setting;
    EXPECT_EQ(Cell_Codes(1, 1), k.codes) << "class " << k.laue << " " << k.setting;
    EXPECT_EQ(counter, 7);
  }
}

TEST(CellConst, CounterNumbersFreeMultipliers) {
  Fresh_Job(1, 1);
  Phase(1).Phase_Laue_Class = 14;
  Working_Cell = {5.43f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Set_Cell_Codes(1, 1, {-1.0f, 0, 0, 0, 0, 0});
  int counter = 4;
  CELL_const(1, 1, &counter);
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(Cell_Codes(1, 1), (std::array<float, 6>{51, 51, 51, 0, 0, 0}));
  EXPECT_EQ(Working_Cell, (std::array<float, 6>{5.43f, 5.43f, 5.43f, 90, 90, 90}));
  Set_Cell_Codes(1, 1, {0.005f, 0, 0, 0, 0, 0});
  CELL_const(1, 1, &counter);
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(Phase_Code(1, 1, 6), 0.005f);

  // Rhombohedral axes number alpha too.
  Phase(1).Phase_Laue_Class = 6;
  Working_Cell = {5.0f, 0.0f, 0.0f, 89.5f, 0.0f, 0.0f};
  Set_Cell_Codes(1, 1, {1.0f, 0, 0, 0.5f, 0, 0});
  CELL_const(1, 1, &counter);
  EXPECT_EQ(counter, 7);
  EXPECT_EQ(Cell_Codes(1, 1), (std::array<float, 6>{61, 61, 61, 71, 71, 71}));
  EXPECT_EQ(Working_Cell, (std::array<float, 6>{5.0f, 5.0f, 5.0f, 89.5f, 89.5f, 89.5f}));
}

TEST(CellConst, CellRecordAndReciprocalForm) {
  Fresh_Job(2, 1);
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) Engine_State::Phase(n).Phase_Cell_Stored = false;
  Phase(1).Phase_Laue_Class = 12;
  Working_Cell = {3.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f};
  Set_Cell_Codes(1, 1, {21.0f, 0, 31.0f, 0, 0, 41.0f});
  CELL_const(1, 1);
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 0);
  EXPECT_EQ(Phase_Code(1, 1, 8), 31.0f);
  EXPECT_EQ(Phase_Code(1, 1, 11), 0.0f);
  // Hexagonal: 1/d^2 = 4/(3a^2) (h^2 + k^2 + hk) + l^2/c^2.
  const float g = 4.0f / (3.0f * 9.0f);
  EXPECT_NEAR(Reciprocal_Form[0][0], g, 1e-6);
  EXPECT_NEAR(Reciprocal_Form[1][1], g, 1e-6);
  EXPECT_NEAR(Reciprocal_Form[0][1], g, 1e-6);
  EXPECT_NEAR(Reciprocal_Form[2][2], 1.0f / 25.0f, 1e-7);
  EXPECT_NEAR(Reciprocal_Form[0][2], 0.0f, 1e-7);
  EXPECT_EQ(Reciprocal_Form[1][0], 0.0f);
  EXPECT_TRUE(Engine_State::Phase(1).Phase_Cell_Stored);
  EXPECT_FLOAT_EQ(Engine_State::Phase(1).Phase_Cell_Record.Cell_Volume, 9.0f * 5.0f * std::sqrt(3.0f) / 2.0f);

  // The second pattern's cell changes the form, not the phase's record.
  Working_Cell = {4.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f};
  CELL_const(1, 2);
  EXPECT_NEAR(Reciprocal_Form[0][0], 4.0f / (3.0f * 16.0f), 1e-6);
  EXPECT_FLOAT_EQ(Engine_State::Phase(1).Phase_Cell_Record.Cell_Volume, 9.0f * 5.0f * std::sqrt(3.0f) / 2.0f);

  // A cell whose metric has no inverse is an error of the control file and is kept nowhere.
  Phase(1).Phase_Laue_Class = 1;
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) Engine_State::Phase(n).Phase_Cell_Stored = false;
  const auto form = Reciprocal_Form;
  Working_Cell = {4.0f, 4.0f, 5.0f, 90.0f, 90.0f, 180.0f};
  CELL_const(1, 1);
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 100);
  EXPECT_EQ(QZTV_Strings::FindFMT_Report.lines[0], " Bad cell parameters");
  EXPECT_EQ(QZTV_Strings::FindFMT_Report.lines[1], "    Cell of phase  1 in pattern  1");
  EXPECT_FALSE(Engine_State::Phase(1).Phase_Cell_Stored);
  EXPECT_EQ(Reciprocal_Form, form);
}

// The peaks a point's pass left go back with its values, each to its own reflection however
// the rows were sorted since; a list that is no longer the one of that pass is left alone.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/least_squares/Pass_Peaks.h"
#include "engine/least_squares/tests/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace pass_peaks_test {

namespace {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;
namespace LS = Least_Squares;

class Pass_Peaks_Test : public lsq_test::Job_Test {
 protected:
  // Two phases, reflections 100 and 111 of phase 1, 110 of phase 2, in rows 1..3 as `order`
  // gives them (1 = 100, 2 = 110, 3 = 111); reflection r's peak is r + its column / 10
  // (position, width, d-spacing, the two exponential terms and the right-side width), plus
  // `plus`.
  static void Rows(std::array<int, 3> order, float plus) {
    static const std::array<std::array<int, 4>, 3> hklp{{{1, 0, 0, 1}, {1, 1, 0, 2}, {1, 1, 1, 1}}};
    Job.Nph = 2;
    Phase_Pattern(1, 1).NREF = 2;
    Phase_Pattern(2, 1).NREF = 1;
    Pattern(1).Pattern_Flag = 1;
    Pattern(1).NPTS = 4;
    for (int row = 1; row <= 3; ++row) {
      const int r = order[std::size_t(row - 1)];
      const auto& h = hklp[std::size_t(r - 1)];
      IREFS(row, 1) = Reflection_Input::Pack_Irefs(h[0], h[1], h[2], 1, h[3]);
      for (int c : {1, 2, 4, 5, 6}) REFS(row, c, 1) = float(r) + 0.1f * float(c) + plus;
      REFS(row, 3, 1) = -1.0f;  // not a peak's: never put back
      HALFL(row, 1) = float(r) + 0.7f + plus;
    }
  }
  // Reflection r's peak as Rows gave it, in the row it now stands in.
  static void Expect_Peak(int row, int r, float plus, const char* name) {
    for (int c : {1, 2, 4, 5, 6}) EXPECT_FLOAT_EQ(REFS(row, c, 1), float(r) + 0.1f * float(c) + plus) << name << ", row " << row << ", column " << c;
    EXPECT_FLOAT_EQ(REFS(row, 3, 1), -1.0f) << name;
    EXPECT_FLOAT_EQ(HALFL(row, 1), float(r) + 0.7f + plus) << name << ", row " << row;
  }
};

TEST_F(Pass_Peaks_Test, GoBackToTheirReflections) {
  struct Case {
    const char* name;
    std::array<int, 3> order_after;  // the rows when the point's values go back
    int nref2_after;                 // phase 2's count of reflections then
    float want_plus;                 // 0: the point's peaks back; 5: the step's left
  };
  for (const Case& c : {Case{"rows as they were", {1, 2, 3}, 1, 0.0f}, Case{"rows sorted since", {3, 1, 2}, 1, 0.0f},
                        Case{"another list since", {1, 2, 3}, 2, 5.0f}}) {
    Rows({1, 2, 3}, 0.0f);
    LS::Pass_Peaks point;
    point.Take();
    ASSERT_TRUE(point.Taken());
    Rows(c.order_after, 5.0f);  // the pass of the step that climbed
    Phase_Pattern(2, 1).NREF = c.nref2_after;
    point.Restore();
    Phase_Pattern(2, 1).NREF = 1;
    for (int row = 1; row <= 3; ++row) Expect_Peak(row, c.order_after[std::size_t(row - 1)], c.want_plus, c.name);
  }
}

TEST_F(Pass_Peaks_Test, AReflectionNoLongerListedLeavesThePattern) {
  Rows({1, 2, 3}, 0.0f);
  LS::Pass_Peaks point;
  point.Take();
  Rows({3, 1, 2}, 5.0f);
  IREFS(2, 1) = Reflection_Input::Pack_Irefs(2, 0, 0, 1, 1);  // in place of 100
  point.Restore();
  Expect_Peak(1, 3, 5.0f, "111");
  Expect_Peak(3, 2, 5.0f, "110");
  LS::Pass_Peaks none;
  none.Restore();  // nothing taken: nothing put back
  Expect_Peak(1, 3, 5.0f, "111, none taken");
  point.Forget();
  EXPECT_FALSE(point.Taken());
}

}  // namespace

}  // namespace pass_peaks_test

// What a profile matching's step taken back is tried again with: the intensities its point's
// pass used, each back on its own reflection however the rows were sorted since, and that
// pass's windows, or those found from its peaks, only where the rows still hold the same
// reflections.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/least_squares/Matching_Steps.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/least_squares/tests/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace matching_steps_test {

namespace {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
namespace LS = Least_Squares;

class Matching_Steps_Test : public lsq_test::Job_Test {
 protected:
  // Phase 1 a fixed-scale matching (reflections 100 and 111), phase 2 a structure (110), in
  // rows 1..3 as given by `order` (1 = 100, 2 = 110, 3 = 111), FF 10, 20, 30 for each; 4 points.
  static void Rows(std::array<int, 3> order, std::array<float, 3> ff) {
    static const std::array<std::array<int, 4>, 3> hklp{{{1, 0, 0, 1}, {1, 1, 0, 2}, {1, 1, 1, 1}}};
    Job.Nph = 2;
    Phase(1).Jbt = 2;
    Phase(2).Jbt = 0;
    Phase_Pattern(1, 1).NREF = 2;
    Phase_Pattern(2, 1).NREF = 1;
    Pattern(1).Pattern_Flag = 1;
    Pattern(1).NPTS = 4;
    for (int r = 1; r <= 3; ++r) {
      const auto& h = hklp[std::size_t(order[std::size_t(r - 1)] - 1)];
      IREFS(r, 1) = Reflection_Input::Pack_Irefs(h[0], h[1], h[2], 1, h[3]);
      FF(r, 1) = ff[std::size_t(order[std::size_t(r - 1)] - 1)];
    }
  }
  static void Windows(std::array<std::int64_t, 4> kr) {
    for (int i = 1; i <= 4; ++i) KR(i, 1) = kr[std::size_t(i - 1)];
  }
};

TEST_F(Matching_Steps_Test, IntensitiesGoBackToTheirReflections) {
  struct Case {
    const char* name;
    std::array<int, 3> order_after;  // the rows when the step is tried again
    std::array<float, 3> want;       // FF of rows 1..3 then
  };
  for (const Case& c : {Case{"rows as they were", {1, 2, 3}, {10.0f, 30.0f, 30.0f}},
                        // 111 sorted before 100: each intensity follows its reflection; the
                        // structure's 110 keeps the F^2 of its own cycle.
                        Case{"rows sorted since", {3, 1, 2}, {30.0f, 10.0f, 30.0f}}}) {
    Rows({1, 2, 3}, {10.0f, 20.0f, 30.0f});
    Reliability_Factors::Keep_Pass_Intensities(1);
    LS::Matching_Pass_State point;
    point.Take();
    // The listing after the step that climbed settled them anew.
    Rows(c.order_after, {15.0f, 30.0f, 45.0f});
    point.Restore_Intensities();
    for (int r = 1; r <= 3; ++r) EXPECT_FLOAT_EQ(FF(r, 1), c.want[std::size_t(r - 1)]) << c.name << ", row " << r;
  }
}

TEST_F(Matching_Steps_Test, WindowsGoBackOnlyOverTheSameRows) {
  const std::int64_t m = MaxREFLX;
  const std::array<std::int64_t, 4> own{1 + 1 * m, 1 + 2 * m, 2 + 3 * m, 3 + 3 * m};
  const std::array<std::int64_t, 4> step{1 + 2 * m, 1 + 3 * m, 1 + 3 * m, 2 + 3 * m};
  const std::array<std::int64_t, 4> later{m, m, m, m};
  Rows({1, 2, 3}, {10.0f, 20.0f, 30.0f});
  Windows(own);
  LS::Matching_Pass_State point;
  point.Take();
  EXPECT_FALSE(point.Step_Windows_Differ()) << "none found from its peaks yet";
  Windows(step);
  point.Take_Step_Windows();
  EXPECT_TRUE(point.Step_Windows_Differ());
  struct Case {
    const char* name;
    std::array<int, 3> order;
    int npts;
    bool step;
    bool restored;
    std::array<std::int64_t, 4> want;
  };
  for (const Case& c : {Case{"its own", {1, 2, 3}, 4, false, true, own}, Case{"its step's", {1, 2, 3}, 4, true, true, step},
                        Case{"rows sorted since", {3, 1, 2}, 4, false, false, later},
                        Case{"other points", {1, 2, 3}, 3, true, false, later}}) {
    Rows(c.order, {10.0f, 20.0f, 30.0f});
    Pattern(1).NPTS = c.npts;
    Windows(later);
    EXPECT_EQ(point.Restore_Windows(1, c.step), c.restored) << c.name;
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(KR(i, 1), c.want[std::size_t(i - 1)]) << c.name << ", point " << i;
  }
  LS::Matching_Pass_State nothing;
  EXPECT_FALSE(nothing.Restore_Windows(1, false));
  EXPECT_FALSE(nothing.Taken());
}

TEST_F(Matching_Steps_Test, OnlyAMatchingOfFixedScaleTakesItsStepsBack) {
  struct Case {
    const char* name;
    int npar, jbt1, jbt2, dum, nli, convergence_test;
    bool want;
  };
  for (const Case& c : {Case{"two fixed-scale matchings", 5, 2, -2, 0, 0, 0, true},
                        Case{"a structure beside one", 5, 2, 0, 0, 0, 0, false},
                        Case{"variable scale", 5, 3, 3, 0, 0, 1, false},
                        Case{"nothing refined", 0, 2, 2, 0, 0, 0, false},
                        Case{"stop on a rise (Dum 2)", 5, 2, 2, 2, 0, 0, false},
                        Case{"linear restraints", 5, 2, 2, 0, 1, 0, false}}) {
    Job.Nph = 2;
    Phase(1).Jbt = c.jbt1;
    Phase(2).Jbt = c.jbt2;
    Job.Dum = c.dum;
    Job.NLI = c.nli;
    Engine_State::Refinement_Controls.Convergence_Test = c.convergence_test;
    EXPECT_EQ(LS::Matching_Steps_Taken_Back(c.npar), c.want) << c.name;
  }
}

}  // namespace

}  // namespace matching_steps_test

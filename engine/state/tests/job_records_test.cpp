// The job's values taken at one cycle and put back at a later one: every value the cycles refine
// comes back, while the reflection rows of a phase (their number, and the window of positions a
// list was generated over) stay as they are, since a list generated again in between holds other
// rows than the taken count would say.
#include "engine/state/Job_Records.h"

#include <gtest/gtest.h>

namespace job_records_test {

namespace {

using namespace Engine_State;

TEST(JobRecords, ARestoreBringsBackTheValuesAndKeepsTheReflectionRows) {
  struct Case {
    int rows_then, rows_now;
    float high_then, high_now;
  };
  // A list that grew, one that lost rows, and one left as it was.
  for (const Case c : {Case{213, 216, 166.6f, 171.7f}, Case{235, 219, 60.1f, 52.9f}, Case{84, 84, 120.0f, 120.0f}}) {
    SCOPED_TRACE(c.rows_then);
    auto& pp = Phase_Pattern(2, 1);
    pp.NREF = c.rows_then;
    pp.Generated_Window = {10.0f, c.high_then};
    pp.Slots.Value[2] = 0.2f;
    pp.Irf = 0;
    Job_Records taken;
    taken.Take();
    pp.NREF = c.rows_now;
    pp.Generated_Window = {10.0f, c.high_now};
    pp.Slots.Value[2] = 0.35f;
    pp.Irf = 2;
    taken.Restore();
    EXPECT_EQ(Phase_Pattern(2, 1).NREF, c.rows_now);
    EXPECT_EQ(Phase_Pattern(2, 1).Generated_Window[1], c.high_now);
    EXPECT_EQ(Phase_Pattern(2, 1).Slots.Value[2], 0.2f);
    EXPECT_EQ(Phase_Pattern(2, 1).Irf, 0);
  }
}

}  // namespace

}  // namespace job_records_test

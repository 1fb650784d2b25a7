// The gates of a listing call: the last and full listings by cycle, Sho and the convergence
// status, the method labels by the weighting; and the global block ends with the reliability
// factors of the least squares.
#include "engine/least_squares/tests/test_support.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/results/Cycle_Results.h"

namespace listing_call_test {

namespace {

using lsq_test::Job;
namespace CR = Cycle_Results;

class Listing_Call : public lsq_test::Job_Test {};

TEST_F(Listing_Call, GatesOfTheCall) {
  struct Case {
    int cycle, ncy, sho, status;
    bool last, full;
  };
  for (const Case& c : {Case{3, 10, 0, 0, false, true}, Case{3, 10, 1, 0, false, false}, Case{10, 10, 1, 0, true, true},
                        Case{4, 10, 1, 123, true, true}}) {
    Job.NCY = c.ncy;
    Job.Sho = c.sho;
    CR::Start_Listing_Call(c.cycle, c.status);
    EXPECT_EQ(CR::last_call, c.last) << c.cycle << " " << c.sho << " " << c.status;
    EXPECT_EQ(CR::full_listing, c.full) << c.cycle << " " << c.sho << " " << c.status;
  }
  Engine_State::Pattern(1).Iwg = 1;
  CR::Start_Listing_Call(1, 0);
  EXPECT_EQ(CR::method_labels[0], "M.L.");
  EXPECT_EQ(CR::method_labels[1], "L.S.");
}

TEST(Reliability_Stage, TheGlobalBlockEndsWithTheReliabilityFactors) {
  EXPECT_EQ(CR::Write_Reliability_Factors, &Reliability_Factors::Write_Reliability_Factors);
}

}  // namespace

}  // namespace listing_call_test

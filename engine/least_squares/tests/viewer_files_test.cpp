// The per-cycle viewer files: one file per phase named by the job code and the phase number,
// and a magnetic phase hosted in the file of an earlier phase whose name holds "magph" and
// its number.
#include "engine/exchange/Viewer_Files.h"
#include "engine/least_squares/Refinement_Cycles.h"
#include "engine/least_squares/tests/test_support.h"

#include <tuple>

namespace viewer_files_test {

namespace {

using lsq_test::Job;
using lsq_test::Phase;

std::vector<std::tuple<int, int, int, int>>& Calls() {
  static std::vector<std::tuple<int, int, int, int>> calls;
  return calls;
}
void Writer(int phase, int first_atom, int unit, int mode) {
  Calls().emplace_back(phase, first_atom, unit, mode);
  platform::Write_Line(unit, "phase " + std::to_string(phase));
}

class Cycle_Viewer_Files : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Calls().clear();
    Least_Squares::Write_Viewer_File = &Writer;
    Run_IO::Job_Code = test_scratch::Path("job");
  }
  void TearDown() override {
    Least_Squares::Write_Viewer_File = saved_;
    Job_Test::TearDown();
  }
  void (*saved_)(int, int, int, int) = Least_Squares::Write_Viewer_File;
};

TEST_F(Cycle_Viewer_Files, NamesAndTheHostOfAMagneticPhase) {
  // Phase 1 (crystal, 3 atoms) hosts magnetic phase 2 (2 atoms): its name ends on "magph2",
  // whose blank of the fixed field still counts.  Phase 3 is crystal and magnetic (Jbt -10),
  // phase 4 magnetic with no host: "magph4" is in no earlier name ("magph40" is not it).
  Job.Nph = 4;
  const std::array<int, 4> jbt{0, 1, -10, 5};
  const std::array<int, 4> nat{3, 2, 4, 1};
  const std::array<const char*, 4> names{"Crystal magph2", "Magnetic", "Both magph40", "Alone"};
  for (int k = 1; k <= 4; ++k) {
    Phase(k).Jbt = jbt[std::size_t(k - 1)];
    Phase(k).Nat = nat[std::size_t(k - 1)];
    Phase(k).Phase_Name = names[std::size_t(k - 1)];
  }
  EXPECT_EQ(Viewer_Files::Viewer_Host_Phase(2), 1);
  EXPECT_EQ(Viewer_Files::Viewer_Host_Phase(4), 0);
  Least_Squares::Write_Viewer_Files();
  EXPECT_EQ(Calls(), (std::vector<std::tuple<int, int, int, int>>{{1, 0, 131, 0}, {2, 3, 131, 1}, {3, 5, 133, -10}, {4, 9, 134, -1}}));
  EXPECT_EQ(lsq_test::File_Lines(test_scratch::Path("job") + "1.hvx"), (lsq_test::Lines{"phase 1", "phase 2"}));
  EXPECT_FALSE(platform::File_Exists(test_scratch::Path("job") + "2.hvx"));
  EXPECT_EQ(lsq_test::File_Lines(test_scratch::Path("job") + "4.hvx"), (lsq_test::Lines{"phase 4"}));
  for (int u = 131; u <= 134; ++u) EXPECT_FALSE(platform::Unit_Connected(u));
}

TEST_F(Cycle_Viewer_Files, TwoDigitPhaseNumbers) {
  Job.Nph = 11;
  for (int k = 1; k <= 11; ++k) Phase(k).Jbt = 0;
  Phase(11).Jbt = -1;
  Phase(4).Phase_Name = "host of magph11";
  Phase(3).Phase_Name = "magph1 is not it";
  EXPECT_EQ(Viewer_Files::Viewer_Host_Phase(11), 4);
  EXPECT_EQ(Viewer_Files::Viewer_Host_Phase(1), 0);
}

}  // namespace

}  // namespace viewer_files_test

// Synchrotron files: intensity and deviation line pairs (code 4) and dead-time corrected
// count blocks (code -4).
#include "engine/data/tests/profile_support.h"

#include "platform/format.h"

#include <cmath>

namespace profile_synchrotron_test {

namespace pdi = Profile_Data_Input;
using Engine_State::Pattern;
using namespace profile_test;

namespace {

std::string Pairs_File(int points, int pairs) {
  std::string text = "! comment\n   ! another\n10 0.1 " + platform::Format("(F7.2)", 10.0f + 0.1f * float(points - 1)) + "\n";
  for (int j = 0; j < pairs; ++j) {
    for (int k = 1; k <= 10; ++k) text += platform::Format("(F8.0)", (j == 0 && k == 5) ? 0.0f : float(100 + k));
    text += "\n";
    for (int k = 1; k <= 10; ++k) text += k == 1 ? "     123" : "     4.0";  // 12.3 by the implied decimal
    text += "\n";
  }
  return text;
}

TEST(ProfileSynchrotron, IntensityAndDeviationPairs) {
  New_Job(1, 4);
  Data_File("a.dat", Pairs_File(400, 41));
  pdi::Read_Profile_Data(1);
  const auto& p = Pattern(1);
  ASSERT_EQ(p.NPTS, 400);
  EXPECT_NEAR(rd::VAR(1, 1), 151.29f, 1e-3);
  EXPECT_FLOAT_EQ(rd::VAR(2, 1), 16.0f);
  EXPECT_FLOAT_EQ(rd::Y(5, 1), 104.0f);  // takes the intensity of point 4
  EXPECT_NEAR(rd::TXV(400, 1), 49.9f, 1e-4);

  New_Job(1, 4);
  const std::string file = Data_File("b.dat", Pairs_File(400, 40));
  Expect_Refusal(file, ", line 83:", " Error on Intensity file, check your instr parameter!");
}

// The AUG86 layout starts at column 52 and puts the monitor before the count; the other starts at
// column 25 and puts the count first.
std::string Point_Line(bool aug86, float c, float m) {
  return aug86 ? std::string(51, ' ') + platform::Format("(F10.0,1X,F10.0)", m, c) + "\n"
               : std::string(24, ' ') + platform::Format("(F7.0,1X,F7.0)", c, m) + "\n";
}

// Block 0 runs from 10 to 11 and block 1 from 11 to 12, eleven points each, so the angle 11 occurs
// twice and 22 point lines give 21 points.
std::string Counts_File(const std::string& tag, bool aug86) {
  std::string text = tag + "title of the scan\n" + platform::Format("(I8,F8.0,F10.0)", 2, 1000.0f, 0.0f) + "\n";
  for (int b = 0; b < 2; ++b) {
    text += platform::Format("(6F8.3)", 10.0f + float(b), 0.1f, 11.0f + float(b), 10.0f, 0.0f, 0.0f) + "\n";
    for (int k = 0; k < 11; ++k) text += Point_Line(aug86, k == 3 ? 0.0f : 1000.0f, 1000.0f);
  }
  return text;
}

TEST(ProfileSynchrotron, DeadTimeCorrectedBlocks) {
  for (bool aug86 : {false, true}) {
    SCOPED_TRACE(aug86);
    New_Job(1, -4);
    Data_File("a.dat", Counts_File(aug86 ? "AUG86" : "FEB86", aug86));
    pdi::Read_Profile_Data(1);
    const auto& p = Pattern(1);
    ASSERT_EQ(p.NPTS, 21);  // 11, then 10 after the dropped first point line
    EXPECT_FLOAT_EQ(p.Thmin, 10.0f);
    EXPECT_FLOAT_EQ(p.Thmax, 12.0f);
    // c = 1000 in T = 10 s against a monitor of M0: r = 100, f = 1 - tau r.
    const float f = 1.0f - 2.4621e-6f * 100.0f;
    // Here f is 0.99975379, so the rate of 100 becomes about 100.0246 and its variance about
    // 10.0049.
    EXPECT_FLOAT_EQ(rd::Y(1, 1), 100.0f / f);
    EXPECT_FLOAT_EQ(rd::VAR(1, 1), 1000.0f / (10.0f * f * 10.0f * f));
    EXPECT_FLOAT_EQ(rd::Y(4, 1), 1.0f);  // no counts: stored as 1.0
    EXPECT_NEAR(rd::TXV(21, 1), 12.0f, 1e-4);
  }
  New_Job(1, -4);
  const std::string file = Data_File("b.dat", Counts_File("MAY90", false));
  Expect_Refusal(file, ", line 2:", " Unknown date tag");
  EXPECT_TRUE(Has_Line(Listing(), "     When was this data taken. OCT85,FEB86 or AUG86 ?"));
}

TEST(ProfileSynchrotron, MonitorEqualToBackground) {
  New_Job(1, -4);
  std::string text = "OCT85title\n" + platform::Format("(I8,F8.0,F10.0)", 1, 1000.0f, 0.0f) + "\n" +
                     platform::Format("(6F8.3)", 10.0f, 0.5f, 10.5f, 10.0f, 500.0f, 0.0f) + "\n" +
                     Point_Line(false, 100.0f, 1000.0f) + Point_Line(false, 100.0f, 500.0f);
  const std::string file = Data_File("a.dat", text);
  Expect_Refusal(file, ", line 5:", " The monitor count equals the monitor background");
}

}  // namespace

}  // namespace profile_synchrotron_test

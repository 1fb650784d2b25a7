// Run clock report, date and time texts, random seed.
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "platform/random.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace clock_test {

namespace {

using engine_test::File_Lines;
using engine_test::Screen_Capture;

TEST(DateTime, TextsFromAReadingOfTheClock) {
  std::string date, time;
  // The last field of the reading is the UTC offset in minutes, here 60, after the milliseconds.
  Run_IO::Set_Date_Time({2026, 12, 15, 19, 24, 58, 123, 60}, date, time);
  EXPECT_EQ(date, "20261215  ");
  EXPECT_EQ(time, "192458.123");
  // The composed text fills 40 characters, and the 30 blanks pad it to the fixed length of 70.
  EXPECT_EQ(Run_IO::Date_Time_Text, "    Date: 15/12/2026  Time: 19:24:58.123" + std::string(30, ' '));
  // The offset moves to fourth place, between the day and the hour, so the two orders must not be
  // mixed up.
  EXPECT_EQ(Run_IO::Date_Values, (std::array<int, 8>{2026, 12, 15, 60, 19, 24, 58, 123}));
  // Single digits keep their leading zeros.
  Run_IO::Set_Date_Time({2027, 1, 2, 3, 4, 5, 6, 0}, date, time);
  EXPECT_EQ(Run_IO::Date_Time_Text.substr(0, 40), "    Date: 02/01/2027  Time: 03:04:05.006");
}

TEST(RunClock, ReportOnScreenAndInBothListings) {
  const std::string out = test_scratch::Path("job.out"), sum = test_scratch::Path("job.sum");
  // Write_Run_Time opens nothing itself, so both listing units have to be connected before it is
  // called.
  platform::Open_Unit(7, out, {platform::File_Status::Replace, platform::File_Action::Write});
  platform::Open_Unit(8, sum, {platform::File_Status::Replace, platform::File_Action::Write});
  {
    Screen_Capture screen;
    // The minutes line comes from the CPU time alone: 90.0 / 60 gives 1.500, and the wall time has
    // no such line.
    Run_IO::Write_Run_Time(90.0, 31.25);
    EXPECT_EQ(screen.lines(), (std::vector<std::string>{"  ", "  ", " =>               CPU Time:    90.000 seconds",
                                                        " => " + std::string(23, ' ') + "     1.500 minutes",
                                                        " =>              Wall Time:    31.250 seconds"}));
  }
  platform::Close_Unit(7);
  platform::Close_Unit(8);
  // The first listing line is empty and the second holds one blank, while the screen shows two
  // identical lines.
  const std::vector<std::string> listing{"", " ", "              CPU Time:    90.000 seconds",
                                         std::string(23, ' ') + "     1.500 minutes",
                                         "             Wall Time:    31.250 seconds"};
  EXPECT_EQ(File_Lines(out), listing);
  EXPECT_EQ(File_Lines(sum), listing);
}

TEST(RunClock, OtherModesDoNothingAndTheMarkUsesTheMonotonicClock) {
  Screen_Capture screen;
  Run_IO::Cpu_Time(1);
  const std::int64_t start = Run_IO::Clock_Start;
  EXPECT_EQ(Run_IO::Clock_Rate, platform::Clock_Rate());
  // Modes 0 and 3 match neither branch, so the start mark set by mode 1 must survive them.
  Run_IO::Cpu_Time(0);
  Run_IO::Cpu_Time(3);
  EXPECT_EQ(Run_IO::Clock_Start, start);
  EXPECT_TRUE(screen.lines().empty());
}

// The CPU line is the processor time of the process, not the time elapsed: across a sleep the
// wall time grows and the CPU time hardly does.
TEST(RunClock, CpuTimeIsTheProcessorTimeAndWallTimeHasItsOwnLine) {
  const std::string out = test_scratch::Path("sleep.out"), sum = test_scratch::Path("sleep.sum");
  platform::Open_Unit(7, out, {platform::File_Status::Replace, platform::File_Action::Write});
  platform::Open_Unit(8, sum, {platform::File_Status::Replace, platform::File_Action::Write});
  {
    Screen_Capture screen;
    // Mode 1 has to come first, since mode 2 reports differences from the marks it stores.
    Run_IO::Cpu_Time(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Run_IO::Cpu_Time(2);
  }
  platform::Close_Unit(7);
  platform::Close_Unit(8);
  const auto listing = File_Lines(out);
  ASSERT_EQ(listing.size(), 5u);
  // Each label takes 23 characters and the F10.3 number the next 10; index 3, skipped here, is the
  // minutes line.
  const double cpu = std::stod(listing[2].substr(23, 10)), wall = std::stod(listing[4].substr(23, 10));
  EXPECT_GE(wall, 0.3);
  // Half the sleep is the limit: a CPU line that showed elapsed time would read at least 0.3 and
  // fail.
  EXPECT_LT(cpu, 0.15);
}

TEST(RandomSeed, APairRepeatsItsDraws) {
  Run_IO::Init_Random_Seed({12345, 678});
  std::vector<float> first(20);
  for (float& x : first) x = platform::Random_Number();
  Run_IO::Init_Random_Seed({12345, 678});
  for (float x : first) EXPECT_EQ(platform::Random_Number(), x);
  Run_IO::Init_Random_Seed({12345, 679});
  // Only the second word differs from the earlier seed, so this shows that it counts too.
  EXPECT_NE(platform::Random_Number(), first[0]);
  // A first word of 0 takes a seed of the platform's choosing.
  Run_IO::Init_Random_Seed({0, 678});
  // With a first word of 0 the second is ignored, so 678 must not come back as part of that pair.
  EXPECT_NE(platform::Random_Seed_Get(), (std::vector<std::int32_t>{0, 678}));
}

}  // namespace

}  // namespace clock_test

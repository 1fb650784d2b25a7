// The stop/finish request file.
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace stop_request_test {

namespace {

using engine_test::File_Lines;
using engine_test::Write_File;

class StopRequest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("HELVORIN");
    Engine_State::Job.NCY = 10;
    // The job started a minute ago: files written now count.
    Run_Driver::Job_Start_Time = platform::Wall_Clock_Ns() - 60'000'000'000LL;
  }
  void TearDown() override {
    unsetenv("HELVORIN");
    Engine_State::Job = {};
  }
  static int Poll(int cycle) {
    Run_Driver::Poll_Stop_Request(cycle);
    return cycle;
  }
  engine_test::In_Scratch_Directory here_;
};

TEST_F(StopRequest, FinishRequestAndTextsThatAreNone) {
  EXPECT_EQ(Poll(3), 3);  // no file
  struct Case {
    const char* text;
    int cycle;
  };
  for (const Case& c : {Case{"HELVORIN FINISH REQUIRED\n", 11}, Case{"   HELVORIN FINISH REQUIRED    \nmore\n", 11},
                        Case{"helvorin finish required\n", 3}, Case{"HELVORIN  FINISH REQUIRED\n", 3},
                        Case{"\nHELVORIN FINISH REQUIRED\n", 3}, Case{"      \n", 3}, Case{"anything\n", 3}}) {
    Write_File("helvorin.tmp", c.text);
    EXPECT_EQ(Poll(3), c.cycle) << c.text;
  }
  // The file is read, never changed: the request stays in force for the next poll.
  Write_File("helvorin.tmp", "HELVORIN FINISH REQUIRED\n");
  EXPECT_EQ(Poll(1), 11);
  EXPECT_EQ(Poll(2), 11);
  EXPECT_EQ(File_Lines("helvorin.tmp"), std::vector<std::string>{"HELVORIN FINISH REQUIRED"});
  // A first line that cannot be read asks for nothing, whatever the last poll read.
  Write_File("helvorin.tmp", "");
  EXPECT_EQ(Poll(4), 4);
}

TEST_F(StopRequest, RequestOfAnEarlierJobIsIgnored) {
  Write_File("helvorin.tmp", "HELVORIN FINISH REQUIRED\n");
  const auto written = std::filesystem::last_write_time("helvorin.tmp");
  std::filesystem::last_write_time("helvorin.tmp", written - std::chrono::hours(2));
  EXPECT_EQ(Poll(3), 3);
  std::filesystem::last_write_time("helvorin.tmp", written);
  EXPECT_EQ(Poll(3), 11);
}

TEST_F(StopRequest, FileInTheHelvorinDirectory) {
  Write_File("helvorin.tmp", "HELVORIN FINISH REQUIRED\n");
  std::filesystem::create_directory("inst");
  setenv("HELVORIN", (test_scratch::Dir() + "inst").c_str(), 1);
  EXPECT_EQ(Poll(3), 3);  // the current directory's file is not looked at
  Write_File("inst/helvorin.tmp", "HELVORIN FINISH REQUIRED\n");
  EXPECT_EQ(Poll(3), 11);
}

TEST_F(StopRequest, StopRequestEndsTheProgram) {
  Write_File("helvorin.tmp", "  HELVORIN STOP REQUIRED\n");
  EXPECT_EQ(engine_test::Screen_Of_Failing_Child([] { Poll(3); }),
            (std::vector<std::string>{" => HELVORIN INTERRUPTED"}));
}

}  // namespace

}  // namespace stop_request_test

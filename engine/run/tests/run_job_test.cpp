// The run driver with test stages in place of the subsystems it calls.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace run_job_test {

namespace {

using engine_test::File_Lines;
using engine_test::Screen_Capture;
using engine_test::Screen_Of_Failing_Child;
using Engine_State::Job;

// What the test stages do, and what they saw.
struct Scenario {
  // Test_Read copies these four into the run state, where a real reader would leave what it found
  // in the control file.
  int npatt = 1, cry = 0, nre = 0, refined = 0;
  // Each status goes into FindFMT_Status after its stage, and abort is handed back through the
  // cycles' abort_flag. The tests below pin the meaning: -1 ends the run when it comes from the
  // reader but not when it comes from the set-up.
  int read_status = 0, setup_status = 0, abort = 0;
  bool read_io_error = false, ext_warning = false;
  std::array<float, 4> r_factors{};  // Rp, Rwp, conventional Rp and Rwp the final stage leaves
};
// The stages are plain function pointers that capture nothing, so a test passes its wishes to them
// through this global and reads back what happened from Calls.
Scenario S;
std::vector<std::string> Calls;

// Appends one line to the report. The stages set count to 0 first, so the texts of an earlier
// stage are not shown again.
void Report(const char* line) {
  auto& r = QZTV_Strings::FindFMT_Report;
  r.lines[std::size_t(r.count++)] = line;
}

// The warning flag is recorded as found on entry, before any stage of this job could set it: "read
// - warning" would mean that it was left over from the previous job.
void Test_Read(std::optional<int> plot) {
  Calls.push_back("read " + (plot ? std::to_string(*plot) : std::string("-")) +
                  (Job.Ext_Warning_Flag ? " warning" : ""));
  // Only the flag is cleared here, not the message, so an empty IO_Error_Message after a run is
  // not this stage's doing.
  Run_IO::IO_Error_Flag = false;
  Run_Dimensions::NPATT = S.npatt;
  Job.Cry = S.cry;
  Job.Nre = S.nre;
  Job.N_Refined_Par = S.refined;
  QZTV_Strings::FindFMT_Status = S.read_status;
  QZTV_Strings::FindFMT_Report.count = 0;
  if (S.read_status != 0) {
    Report(" => Error in line 12");
    Report("   the line");
  }
  if (S.read_io_error) Run_IO::Set_IO_Error(" => Error opening file: data.dat Unit: 4");
}
// Records whether the suffix is on at the moment of the set-up, which is when several patterns
// need it.
void Test_Setup() {
  Calls.push_back(std::string("setup") + (Run_IO::Pattern_Suffix_On ? " suffix" : ""));
  QZTV_Strings::FindFMT_Status = S.setup_status;
  QZTV_Strings::FindFMT_Report.count = 0;
  if (S.setup_status != 0) Report(" => Wrong atom");
}
void Test_Cycles(int& abort_flag, int count) {
  // Notes the incoming abort flag before overwriting it, so that "cycles 0 7" shows both that the
  // driver passed 0 and that it passed the number of refined parameters.
  Calls.push_back("cycles " + std::to_string(abort_flag) + " " + std::to_string(count));
  abort_flag = S.abort;
  if (S.ext_warning) {
    Job.Ext_Warning_Flag = true;
    Job.Ext_Warning_Text = " ----> WARNING!: Extinction correction fixed to 1.0 for reflection:   1  2  3";
  }
}
void Test_Final(int bound) {
  Calls.push_back("final " + std::to_string(bound));
  // Only pattern 1 gets statistics; the tests that look at R-factors run with one pattern.
  auto& st = Reliability_Factors::Pattern_Statistics[1];
  st.Rp = S.r_factors[0];
  st.Rwp = S.r_factors[1];
  st.Rp_Conv = S.r_factors[2];
  st.Rwp_Conv = S.r_factors[3];
}
void Test_Annealing(int phase, int nre) { Calls.push_back("annealing " + std::to_string(phase) + " " + std::to_string(nre)); }
void Test_Monte_Carlo(int phase) { Calls.push_back("monte carlo " + std::to_string(phase)); }

// Filled by position: the order must follow the members of Job_Stages. Final, annealing and Monte
// Carlo come after the cycles although a run calls at most one of the three main stages, and calls
// it before the final one.
const Run_Driver::Job_Stages Test_Stages = {&Test_Read,  &Test_Setup,     &Test_Cycles,
                                            &Test_Final, &Test_Annealing, &Test_Monte_Carlo};

// The driver keeps its state in globals, so each test starts from a known state and puts the
// globals back for the tests that follow in the same process.
class RunJob : public testing::Test {
 protected:
  void SetUp() override {
    S = {};
    Calls.clear();
    Run_Driver::Stages = Test_Stages;
    Run_IO::Job_Code = "job";
    Run_IO::IO_Error_Flag = false;
    QZTV_Strings::FindFMT_Status = 0;
    // The file has to exist even though Test_Read never looks into it: the driver stops with an
    // error when it cannot open the control file.
    engine_test::Write_File("job.pcr", "COMM test\n");
  }
  void TearDown() override {
    Run_Driver::Stages = Run_Driver::Engine_Stages;
    // Unit 1 is still connected after a run, so it is closed here, before the scratch directory
    // object is destroyed.
    platform::Close_All_Units();
    Run_IO::Pattern_Suffix_On = false;
    Run_Dimensions::NPATT = 1;
    Job = {};
    Reliability_Factors::Pattern_Statistics[1] = {};
  }
  // Built before SetUp writes job.pcr and destroyed after TearDown, so every file named without a
  // folder in these tests belongs to it.
  engine_test::In_Scratch_Directory here_;
};

// The first ten lines of a listing, compared character for character, trailing blanks included.
const std::vector<std::string> Banner = {
    "",
    "",
    "        **********************************************************",
    "        ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **",
    "        **********************************************************",
    "                       M U L T I -- P A T T E R N                 ",
    "            Rietveld, Profile Matching & Integrated Intensity     ",
    "                 Refinement of X-ray and/or Neutron Data",
    "",
    "",
};

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool Starts_With(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST_F(RunJob, ListingsScreenAndStageOrder) {
  Screen_Capture screen;
  S.refined = 7;
  Run_Driver::Run_Job();
  EXPECT_EQ(Calls, (std::vector<std::string>{"read -", "setup", "cycles 0 7", "final 16"}));
  const std::vector<std::string> out = File_Lines("job.out");
  ASSERT_EQ(out.size(), 23u);
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 10), Banner);
  EXPECT_EQ(out[10].size(), 70u);  // the date text in full, trailing blanks included
  EXPECT_TRUE(Starts_With(out[10], "    Date: ")) << out[10];
  EXPECT_EQ(out[11], "");
  EXPECT_EQ(out[12], " => PCR file code: job");
  EXPECT_EQ(out[13], "");
  // A line of one blank, not an empty line as at index 13; the comparison tells them apart.
  EXPECT_EQ(out[14], " ");
  EXPECT_TRUE(Starts_With(out[15], "              CPU Time:")) << out[15];
  EXPECT_TRUE(out[16].ends_with(" minutes")) << out[16];
  EXPECT_TRUE(Starts_With(out[17], "             Wall Time:")) << out[17];
  // The .out listing alone says where the outputs went: here only the .sum.
  EXPECT_EQ(out[18], "");
  EXPECT_EQ(out[19], " => Files written by this run (names relative to the folder of the run):");
  EXPECT_EQ(out[20], "      job.sum");
  EXPECT_EQ(out[21], "");
  EXPECT_TRUE(Starts_With(out[22], " => Run finished at:     Date: ")) << out[22];
  // The label " => Run finished at: " takes 21 characters and the date text its full 70, 91 in
  // all.
  EXPECT_EQ(out[22].size(), 21u + 70u);
  std::vector<std::string> sum = out;
  // Drops indices 18 to 20 (the blank line, the heading and the one file name), leaving 20 of the
  // 23 lines. The rest, times included, must be identical in both listings.
  sum.erase(sum.begin() + 18, sum.begin() + 21);
  EXPECT_EQ(File_Lines("job.sum"), sum);

  const std::vector<std::string> lines = screen.lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "  ");
  EXPECT_TRUE(Starts_With(lines[1], " => START Date:")) << lines[1];
  // 15 characters of label, 10 of date, 10 of "  Time => " and 12 of time with milliseconds make
  // 47.
  EXPECT_EQ(lines[1].size(), 47u);
  EXPECT_EQ(lines[2], " => Reading control file *.PCR ...");
  EXPECT_EQ(lines[3], "  ");
  EXPECT_EQ(lines[4], "  ");
  EXPECT_TRUE(Starts_With(lines[5], " =>               CPU Time:")) << lines[5];
  EXPECT_TRUE(lines[6].ends_with(" minutes"));
  EXPECT_TRUE(Starts_With(lines[7], " =>              Wall Time:")) << lines[7];
  EXPECT_EQ(lines[8], "  ");
  EXPECT_TRUE(Starts_With(lines[9], " => END   Date:")) << lines[9];
  // The listings are closed at the end; the control file is left to its reader.
  EXPECT_FALSE(platform::Unit_Connected(7));
  EXPECT_FALSE(platform::Unit_Connected(8));
  EXPECT_TRUE(platform::Unit_Connected(1));
}

TEST_F(RunJob, StartLineFromGivenDateAndBlankJobCode) {
  std::string date, time;
  Run_IO::Set_Date_Time({2026, 12, 15, 19, 24, 58, 123, 0}, date, time);
  EXPECT_EQ(Run_Driver::Run_Date_Line(" => START Date:", date, time), " => START Date:15/12/2026  Time => 19:24:58.123");
  EXPECT_EQ(Run_Driver::Run_Date_Line(" => END   Date:", date, time), " => END   Date:15/12/2026  Time => 19:24:58.123");
  // A blank code: the label alone.
  Run_IO::Job_Code = "   ";
  // The blank code is trimmed to nothing, so the file names are the bare extensions .pcr and .out.
  engine_test::Write_File(".pcr", "");
  Screen_Capture screen;
  Run_Driver::Run_Job(1);
  EXPECT_EQ(File_Lines(".out").at(12), " => PCR file code: ");
  EXPECT_EQ(Calls.at(0), "read 1");  // the plot request reaches the reader
}

TEST_F(RunJob, MainStageByTheMagnitudeOfCry) {
  struct Case {
    int cry;
    std::vector<std::string> calls;
  };
  // Nre is 5 and the refined count 4, so the number in each text shows which of the two the driver
  // passed. Magnitudes 3 and 2 choose their own stage whatever the sign; 0 and 4 fall through to
  // the cycles.
  const Case cases[] = {
      {-3, {"read -", "setup", "annealing 1 5", "final 16"}},
      {3, {"read -", "setup", "annealing 1 5", "final 16"}},
      {-2, {"read -", "setup", "monte carlo 1", "final 16"}},
      {2, {"read -", "setup", "monte carlo 1", "final 16"}},
      {0, {"read -", "setup", "cycles 0 4", "final 16"}},
      {4, {"read -", "setup", "cycles 0 4", "final 16"}},
  };
  Screen_Capture screen;
  for (const Case& c : cases) {
    Calls.clear();
    S.cry = c.cry;
    S.nre = 5;
    S.refined = 4;
    Run_Driver::Run_Job();
    EXPECT_EQ(Calls, c.calls) << c.cry;
  }
}

// Both jobs run without a TearDown between them, so it is the driver that must drop the suffix of
// the first.
TEST_F(RunJob, SuffixOnlyForSeveralPatternsAndOnlyForThatJob) {
  Screen_Capture screen;
  S.npatt = 2;
  Run_Driver::Run_Job();
  EXPECT_EQ(Calls.at(1), "setup suffix");
  Calls.clear();
  S.npatt = 1;
  Run_Driver::Run_Job();
  EXPECT_EQ(Calls.at(1), "setup");
}

TEST_F(RunJob, AbortedCyclesSkipTheFinalOutputsButNotTheEndLines) {
  Screen_Capture screen;
  S.abort = 1;
  S.ext_warning = true;
  Run_Driver::Run_Job();
  // No "final 16" follows: a nonzero abort flag from the cycles leaves out the last stage and
  // marks the job abnormal.
  EXPECT_EQ(Calls, (std::vector<std::string>{"read -", "setup", "cycles 0 0"}));
  EXPECT_TRUE(Run_Driver::Last_Job_Abnormal);
  const std::vector<std::string> out = File_Lines("job.out");
  EXPECT_TRUE(Starts_With(out.at(15), "              CPU Time:"));
  EXPECT_TRUE(Starts_With(out.at(22), " => Run finished at: "));
  const std::vector<std::string> lines = screen.lines();
  // The driver puts " => " before the stored text, whose own leading blank gives the second space.
  EXPECT_EQ(lines.at(3), " =>  ----> WARNING!: Extinction correction fixed to 1.0 for reflection:   1  2  3");
  EXPECT_TRUE(Starts_With(lines.back(), " => END   Date:"));
  // The next job starts without the warning of this one.
  Calls.clear();
  S = {};
  Run_Driver::Run_Job();
  // Nothing in this test resets Job, so the missing " warning" shows that the driver cleared the
  // flag before calling the reader.
  EXPECT_EQ(Calls.at(0), "read -");
  EXPECT_EQ(Calls.back(), "final 16");
  EXPECT_FALSE(Run_Driver::Last_Job_Abnormal);
}

// R-factors that are not finite, or negative, measure no fit (a data file read as another
// format): the run names the pattern and ends with an error status.  Large ones are a bad fit,
// still a result.
TEST_F(RunJob, RFactorsThatMeasureNoFitEndTheRunWithAnErrorStatus) {
  const float nan = std::nanf("");
  // The values are in the order Rp, Rwp, conventional Rp, conventional Rwp, and one bad value is
  // enough. Zero is not negative and passes, as do 163 and 240; -260, -4970, infinity and NaN do
  // not.
  const struct {
    std::array<float, 4> r;
    bool abnormal;
  } cases[] = {{{8.5f, 10.8f, 12.0f, 14.0f}, false},  {{163.0f, 100.0f, 240.0f, 100.0f}, false},
               {{0.0f, 0.0f, 0.0f, 0.0f}, false},      {{-260.0f, 100.0f, 12.0f, 14.0f}, true},
               {{8.5f, 10.8f, -4970.0f, 100.0f}, true}, {{nan, nan, nan, nan}, true},
               {{8.5f, INFINITY, 12.0f, 14.0f}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r[0]);
    S = {};
    S.r_factors = c.r;
    // A new capture for each case, so that a message from the case before cannot be taken for this
    // one's.
    Screen_Capture screen;
    Run_Driver::Run_Job();
    EXPECT_EQ(Run_Driver::Last_Job_Abnormal, c.abnormal);
    const std::string head = " => The R-factors of pattern 1 (Rp, conventional Rp:";
    const auto lines = screen.lines();
    const bool said = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return Starts_With(l, head); });
    EXPECT_EQ(said, c.abnormal);
    const auto out = File_Lines("job.out");
    EXPECT_EQ(std::any_of(out.begin(), out.end(), [&](const std::string& l) { return Starts_With(l, head); }), c.abnormal);
  }
}

// Run_Job does not return after these errors, so each of them runs through the helper for a
// failing child.
TEST_F(RunJob, ErrorsOfTheReaderAndTheSetUpEndTheRunWithAnErrorStatus) {
  S.read_status = -1;  // a control file that ends early
  const std::vector<std::string> read = Screen_Of_Failing_Child([] { Run_Driver::Run_Job(); });
  ASSERT_EQ(read.size(), 7u);
  // The first two lines are skipped because the second carries the clock. A report line that lacks
  // the " =>" mark gets it on the screen, as "   the line" shows.
  EXPECT_EQ(std::vector<std::string>(read.begin() + 2, read.end()),
            (std::vector<std::string>{" => Reading control file *.PCR ...", " =>  Error reading the PCR file:",
                                      " => Error in line 12", " =>    the line", " =>  Program interrupted"}));
  S = {};
  S.setup_status = 5;
  const std::vector<std::string> setup = Screen_Of_Failing_Child([] { Run_Driver::Run_Job(); });
  EXPECT_EQ(std::vector<std::string>(setup.begin() + 3, setup.end()),
            (std::vector<std::string>{" =>  Error during treating the content of the PCR file:", " => Wrong atom",
                                      " =>  Program interrupted"}));
  S = {};
  S.read_io_error = true;
  // A file error ends with its own message, without the "Program interrupted" line that closes a
  // report.
  EXPECT_EQ(Screen_Of_Failing_Child([] { Run_Driver::Run_Job(); }).back(), " => Error opening file: data.dat Unit: 4");
  // End of file after the set-up is no error.
  S = {};
  S.setup_status = -1;
  Screen_Capture screen;
  Run_Driver::Run_Job();
  EXPECT_EQ(Calls.back(), "final 16");
}

TEST_F(RunJob, FileErrorOfAnEarlierJobDoesNotStopTheNext) {
  // A series runs many jobs in one process: an error state left by one job (a reader that
  // set it and was not followed by a stop) must not stop the next one with the old message.
  Screen_Capture screen;
  Run_IO::Set_IO_Error(" => Error opening file: old.dat Unit: 4");
  Run_Driver::Run_Job();
  EXPECT_EQ(Calls, (std::vector<std::string>{"read -", "setup", "cycles 0 0", "final 16"}));
  EXPECT_FALSE(Run_IO::IO_Error_Flag);
  EXPECT_EQ(Run_IO::IO_Error_Message, "");
}

TEST_F(RunJob, MissingOrEmptyControlFile) {
  std::filesystem::remove("job.pcr");
  // The error is the only line: the control file is opened before the start line is printed.
  EXPECT_EQ(Screen_Of_Failing_Child([] { Run_Driver::Run_Job(); }),
            (std::vector<std::string>{" => Error opening file: job.pcr Unit: 1"}));
  engine_test::Write_File("job.pcr", "");
  // The real reader is needed here, since Test_Read would accept the empty file without reading
  // it.
  Run_Driver::Stages = Run_Driver::Engine_Stages;
  // An empty control file is read and refused with its report.
  EXPECT_EQ(Screen_Of_Failing_Child([] { Run_Driver::Run_Job(); }).back(), " =>  Program interrupted");
}

}  // namespace

}  // namespace run_job_test

// The console program in a child process with test stages in place of the engine's: single
// jobs, the log, the final wait, the dialogue at the keyboard and the sequential starts.
#include "frontend/console/Console_Main.h"
#include "frontend/console/Sequential_Mode.h"
#include "frontend/console/tests/test_stages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace main_program_test {

namespace {

using console_test::File_Lines;
using console_test::Scenario;
using console_test::Write_File;

class MainProgram : public console_test::Console_Test {};

const std::vector<std::string> Screen_Banner = {
    " =>         **********************************************************",
    " =>         ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **",
    " =>         **********************************************************",
    " =>                        M U L T I -- P A T T E R N",
    " =>             Rietveld, Profile Matching & Integrated Intensity",
    " =>                  Refinement of X-ray and/or Neutron Data",
    " =>                      (Multi_Pattern: Linux-version)",
    "  ",
};

// The program in a child with the given keyboard input; its exit status is checked and its
// standard output returned.
std::vector<std::string> Program(const std::vector<std::string>& args, const std::string& input, int status) {
  const std::string path = test_scratch::Path("program_stdout.txt");
  platform::Flush_All_Units();
  EXPECT_EXIT(
      {
        console_test::Redirect_Standard_Streams(input, path);
        Console_Main::Console_Main_Program(args);
      },
      testing::ExitedWithCode(status), "");
  return File_Lines(path);
}

std::vector<std::string> Head(const std::vector<std::string>& lines, std::size_t n) {
  return {lines.begin(), lines.begin() + std::ptrdiff_t(std::min(n, lines.size()))};
}
std::vector<std::string> Tail(const std::vector<std::string>& lines, std::size_t n) {
  return {lines.end() - std::ptrdiff_t(std::min(n, lines.size())), lines.end()};
}
long Count(const std::vector<std::string>& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

TEST_F(MainProgram, OneJobOnTheConsoleEndsWithoutAQuestion) {
  Write_File("job.pcr", "");
  const std::vector<std::string> lines = Program({"job"}, "", 0);
  EXPECT_EQ(Head(lines, 8), Screen_Banner);
  EXPECT_EQ(Tail(lines, 5), (std::vector<std::string>{"  ", " => Data Files :", " =>             - job",
                                                      " => PCR  File  : job", " => END"}));
}

TEST_F(MainProgram, CyclesEndedAbnormallyGiveAnErrorStatus) {
  // The job still writes its end lines, but not its final outputs: not a success.
  Write_File("job.pcr", "");
  Scenario.abort = 1;
  Scenario.outputs = {".prf"};
  const std::vector<std::string> lines = Program({"job"}, "", 1);
  EXPECT_EQ(lines.back(), " => END");
  EXPECT_FALSE(platform::File_Exists("job.prf"));
}

TEST_F(MainProgram, ThirdWordSendsTheScreenToTheLog) {
  Write_File("job.pcr", "");
  Scenario.npatt = 3;
  const std::vector<std::string> console = Program({"job", "data.dat", "out"}, "", 0);
  std::vector<std::string> expected = Screen_Banner;
  expected.insert(expected.end(), {" =>                        PCR file: job.pcr", " =>                        DAT file: data.dat",
                                   " =>     Helvorin log-output in file: job.log"});
  EXPECT_EQ(console, expected);
  const std::vector<std::string> log = File_Lines("job.log");
  EXPECT_EQ(Head(log, 8), Screen_Banner);
  // Three patterns, three data-file lines (the later names are the control file's).
  EXPECT_EQ(Tail(log, 6), (std::vector<std::string>{" => Data Files :", " =>             - data.dat", " =>             -",
                                                    " =>             -", " => PCR  File  : job", " => END"}));
}

TEST_F(MainProgram, LpromptWaitsForEnter) {
  Write_File("job.pcr", "");
  EXPECT_EQ(Program({"job.pcr", "x.xrdml", "lprompt"}, "\n", 0).back(),
            "  ==> Please press <Enter> to finish ...   => END");
  // Nobody left to press Enter.
  EXPECT_EQ(Program({"job", "x.xrdml", "lprompt"}, "", 1).back(),
            " => End of input: no answer to the question, the program stops.");
}

TEST_F(MainProgram, DialogueRunsTheSameAndAnotherJob) {
  Write_File("job.pcr", "");
  Write_File("other.pcr", "");
  const std::vector<std::string> lines = Program({}, "job\ns\nS\na\nother\nn\n", 0);
  EXPECT_EQ(Count(lines, " => PCR  File  : job"), 3);
  EXPECT_EQ(Count(lines, " => PCR  File  : other"), 1);
  EXPECT_EQ(Count(lines, " => Do you want to continue (<cr>=N)? "), 4);
  EXPECT_EQ(Count(lines, Screen_Banner[1]), 2);
  EXPECT_EQ(lines.at(8).rfind("  ==> Give the code of the files (xx for xx.pcr): ", 0), 0u) << lines.at(8);
  EXPECT_EQ(lines.back(), "         (s:same, a:another problem):  => END");
  // Enter alone, or any other letter, ends the session.
  EXPECT_EQ(Count(Program({}, "job\n\n", 0), " => PCR  File  : job"), 1);
  EXPECT_EQ(Count(Program({}, "job\nx\n", 0), " => PCR  File  : job"), 1);
}

TEST_F(MainProgram, DialogueErrors) {
  EXPECT_EQ(Program({}, "\n", 1).back(), "  ==> Give the code of the files (xx for xx.pcr):  =>   No input file has been provided!");
  EXPECT_EQ(Program({}, "", 1).back(), " => End of input: no answer to the question, the program stops.");
  Write_File("job.pcr", "");
  // An end of input at the continue question stops too, instead of asking again.
  EXPECT_EQ(Program({}, "job\n", 1).back(), " => End of input: no answer to the question, the program stops.");
}

TEST_F(MainProgram, SequentialStarts) {
  Write_File("job.pcr", "");
  Write_File("scan1.dat", "");
  Scenario.chi2 = {{"scan1.dat", 3.0f}};
  // From the command line: the log gets the end line.
  std::vector<std::string> lines = Program({"seq", "job", "scan.dat", "1", "1", "NNNNN", "N"}, "", 0);
  EXPECT_EQ(Count(lines, Console_Sequential::Progress_Line("scan1.dat", 3.0f)), 1);
  EXPECT_EQ(File_Lines("job.log").back(), " => END");
  // "multi_pattern" anywhere runs every number.
  lines = Program({"SEQ", "job", "scan", "1", "2", "NNNNN", "N", "multi_pattern"}, "", 0);
  EXPECT_EQ(Count(lines, Console_Sequential::Multi_Pattern_Progress_Line(2, 0.0f)), 1);
  // The rest of the line is taken from its fifth character: after "Cycle", "e job ...".
  EXPECT_EQ(Program({"Cycle", "job", "scan.dat", "1", "2"}, "", 1).back(),
            "  ==> Error in command line! cmd_line=e job scan.dat 1 2");
  // SEQ typed at the prompt asks for everything.
  lines = Program({}, "SEQ\njob\nscan\n1\n1\nn\nn\nn\nn\n\n", 0);
  EXPECT_EQ(Count(lines, Console_Sequential::Progress_Line("scan1.dat", 3.0f)), 1);
}

}  // namespace

}  // namespace main_program_test

// The sequential mode without a display: the command's words, the order of the jobs, the
// zero-padded search, the log, the deletions and copies on disk, the end when nothing fits,
// the command error, and the dialog refused when it cannot be shown.
#include "frontend/desktop/Sequential_Mode.h"
#include "frontend/desktop/tests/test_support.h"

#include <gtest/gtest.h>

namespace sequential_test {

namespace {

namespace win = platform::window;
using namespace Desktop_Front_End;
using desktop_test::File_Lines;
using desktop_test::Jobs;
using desktop_test::Job_Parval;
using desktop_test::Scenario;
using desktop_test::Write_File;

// Runs whole series in the scratch directory with recording stages in place of the engine, then
// checks the jobs, their PARVAL values, the files left on disk and the log. A test first writes
// the data files and the starting .pcr, sets Scenario, and then passes a command line to
// Sequential_Mode. Jobs and Job_Parval collect what the stages saw, so they must be empty before a
// series whose jobs are compared.
class Sequential : public desktop_test::Desktop_Test {};

TEST_F(Sequential, SeriesByCommand) {
  struct Case {
    std::vector<std::string> files;  // data files present
    std::string command;
    std::vector<std::string> jobs;
    std::vector<int> parval;
    std::vector<std::string> kept, gone;  // files on disk afterwards, and not
  };
  // The numbers may run downwards: "12 10" gives the jobs 12, 11 and 10. PARVAL starts at 0 unless
  // the command gives a start value, and grows by one per job run, so the skipped data2.xy uses up
  // no value.
  const Case cases[] = {
      {{"ni10.dat", "ni11.dat", "ni12.dat"},
       "ni ni 12 10 Y N N N N",
       {"ni:ni12.dat", "ni:ni11.dat", "ni:ni10.dat"},
       {0, 1, 2},
       {"ni12.prf", "ni11.prf", "ni10.prf", "ni_init_save.pcr", "ni.log"},
       {"ni.out", "ni.sum", "ni12_1.hkl"}},
      {{"data1.xy", "data3.xy"},  // a missing number is skipped
       "run data.xy 1 3",
       {"run:data1.xy", "run:data3.xy"},
       {0, 1},
       {"run.prf"},
       {"data1.prf", "data3.prf"}},
      {{"scan0001.dat", "scan0002.dat"}, "run scan 1 2 N Y", {"run:scan0001.dat", "run:scan0002.dat"}, {0, 1},
       {"scan0001_1.hkl", "scan0002_1.hkl", "scan0002_12.hkl"}, {"scan0002_1.prf"}},
      {{"data1.dat", "data2.dat", "data3.dat"},
       "run data 1 3 N N N N N 150 -temp temps.txt",
       {"run:data1.dat", "run:data2.dat", "run:data3.dat"},
       {150, 151, 152},
       {},
       {}},
      {{"d7.dat"}, "run d 7 7 NNYY", {"run:d7.dat"}, {0}, {"d7_1.mic", "d7_strain_1.str", "d7_size_1.siz", "d7_1.dis"},
       {"d7.prf"}},
  };
  for (const Case& c : cases) {
    // Called by hand because the cases share one test body; without it Jobs and Job_Parval would
    // still hold the previous case's entries.
    SetUp();
    Scenario.nph = 12;
    // Each name is appended to the job code, so code d7's series "run" first writes run1.mic,
    // which is then kept as d7_1.mic. Twelve phases bring in two-digit phase numbers such as
    // 12.hkl.
    Scenario.outputs = {".out", ".sum", ".prf", "1.hkl", "12.hkl", "1.mic", "_strain_1.str", "_size_1.siz", "_1.dis"};
    for (const std::string& f : c.files) Write_File(f, "");
    const std::string code = c.command.substr(0, c.command.find(' '));
    Write_File(code + ".pcr", "pcr\n");
    Sequential_Mode(c.command);
    EXPECT_EQ(Jobs, c.jobs) << c.command;
    EXPECT_EQ(Job_Parval, c.parval) << c.command;
    // PARVAL is left one past the last job's value: 150, 151, 152 ends at 153.
    EXPECT_EQ(Run_IO::PARVAL, c.parval.back() + 1) << c.command;
    for (const std::string& f : c.kept) EXPECT_TRUE(platform::File_Exists(f)) << c.command << ": " << f;
    for (const std::string& f : c.gone) EXPECT_FALSE(platform::File_Exists(f)) << c.command << ": " << f;
    TearDown();
  }
}

TEST_F(Sequential, WordsOfTheCommand) {
  Write_File("data1.dat", "");
  Write_File("run.pcr", "");
  // The single Y is the fifth option and turns on Save_Calc_Files; 150 is the start value, so one
  // job leaves 151. The extra blanks around the file name must not reach Temperature_File.
  Sequential_Mode("run data 1 1 N N N N Y 150 -temp  temps.txt ");
  EXPECT_EQ(Run_IO::Temperature_File, "temps.txt");
  EXPECT_TRUE(Run_IO::Temperature_File_Given);
  EXPECT_TRUE(Run_IO::Save_Calc_Files);
  EXPECT_EQ(Run_IO::PARVAL, 151);
  EXPECT_EQ(Data_Code, "data");
  // data1.dat fits the plain number, so the padded format stays empty; scan0001.dat in the log
  // test needs "(i4.4)" instead.
  EXPECT_EQ(Number_Format, "(a,i1)");
  EXPECT_TRUE(Padded_Format.empty());
  // 'YNNYN' and 'Y N N Y N' are the same options; a start value that is not a number is 0.
  for (const char* command : {"run data 1 1 YNNYN x", "run data 1 1 Y N N Y N x"}) {
    // Cleared so that the second spelling cannot pass on options left by the first.
    Sequential_Options.fill(false);
    Sequential_Mode(command);
    EXPECT_EQ(Sequential_Options, (std::array<bool, 5>{true, false, false, true, false})) << command;
    EXPECT_EQ(Run_IO::PARVAL, 1) << command;
  }
}

TEST_F(Sequential, LogHeaderAndCopiedListingLines) {
  Write_File("scan0001.dat", "");
  Write_File("job.pcr", "");
  Scenario.chi2["scan0001.dat"] = 1.234f;
  Sequential_Mode("job scan 1 1 Y");
  const std::vector<std::string> log = File_Lines("job.log");
  const std::vector<std::string> header = {
      "",
      "",
      "        **********************************************************",
      "        ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **",
      "        **********************************************************",
      "           Rietveld, Profile Matching & Integrated Intensity",
      "                Refinement of X-ray and/or Neutron Data",
      "             (Multi_Pattern: Windows-version - Sequential mode)",
      "",
      "                     L O G   F I L E",
      "",
      "",
      " => Analysis of data files of code: scan",
      "    between  numbers    1 and    1",
      " => The code of the starting *.pcr file is:job"};
  // Guards the iterator range below, which would run past the end of a shorter log.
  ASSERT_GE(log.size(), header.size() + 1);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + header.size()), header);
  EXPECT_EQ(log.back(), std::string(80, '-'));
  EXPECT_EQ(Padded_Format, "(i4.4)");
}

TEST_F(Sequential, FailedCopyIsSaidInTheLog) {
  Write_File("d1.dat", "");
  Write_File("job.pcr", "");
  Scenario.outputs = {".prf"};
  // The job writes job.prf without trouble; it is the copy to d1.prf that fails.
  platform::Make_Directory("d1.prf");  // a directory where the copy should go
  Sequential_Mode("job d 1 1 Y");
  const std::vector<std::string> log = File_Lines("job.log");
  ASSERT_GE(log.size(), 2u);
  // The closing line of dashes is last, so the message is the line before it.
  EXPECT_EQ(log[log.size() - 2], " => The file d1.prf could not be written: Cannot open file 'd1.prf': Is a directory");
  // Kept for the end of the process, which then does not end as a success.
  EXPECT_EQ(platform::Unwritten_Files(), (std::vector<std::string>{"d1.prf: Cannot open file 'd1.prf': Is a directory"}));
}

TEST_F(Sequential, MultiPatternJobRunsEveryNumber) {
  Run_IO::Multi_Pattern_Job = true;
  Scenario.npatt = 2;
  Write_File("mp.pcr", "");
  // Pattern 1 takes the series name and pattern 2 the name pat2 set by the read stage. So mp_2.prf
  // is kept as pat2.prf, and mp1_2.hkl, phase 1 of pattern 2, as pat2_1.hkl.
  Scenario.outputs = {"_1.prf", "_2.prf", "1_2.hkl"};
  Sequential_Mode("mp multi_pattern 1 2 YY");
  EXPECT_EQ(Jobs, (std::vector<std::string>{"mp:multi_pattern1.dat", "mp:multi_pattern2.dat"}));
  for (const char* f : {"multi_pattern2.prf", "pat2.prf", "pat2_1.hkl"}) EXPECT_TRUE(platform::File_Exists(f)) << f;
}

TEST_F(Sequential, NoNamingFitsTheFirstNumber) {
  Write_File("x6.dat", "");
  const std::size_t before = win::Boxes_Shown().size();
  // The naming is settled on the first number, 5, so x6.dat does not rescue the series.
  Sequential_Mode("run x 5 6");
  EXPECT_TRUE(Jobs.empty());
  ASSERT_EQ(win::Boxes_Shown().size(), before + 1);
  EXPECT_EQ(win::Boxes_Shown().back().text, "Abnormal end... Illegal format of data files' names!: x0");
  EXPECT_EQ(File_Lines("run.log").size(), 15u);  // the header only
  EXPECT_EQ(Padded_Search_Name("x", 12345678, 8), "x00000000");
  // The same name as in the box text above: one zero for a width of one.
  EXPECT_EQ(Padded_Search_Name("x", 5, 1), "x0");
}

TEST_F(Sequential, CommandErrors) {
  // The commands fail for lack of a data code, of both numbers, of the last number, and for words
  // that are not numbers. Each runs in a child process because the stop ends the program.
  for (const char* command : {"oneword", "run data", "run data 1", "run data a b"})
    EXPECT_EXIT(Sequential_Mode(command), testing::ExitedWithCode(1), "Stop/Warning Box: Helvorin stopped!") << command;
}

TEST_F(Sequential, DialogThatCannotBeShownCancels) {
  Sequential_Mode("");
  EXPECT_TRUE(Jobs.empty());
  // An empty job code would have produced a log with this name, so its absence shows that no
  // series was started.
  EXPECT_FALSE(platform::File_Exists(".log"));
}

TEST_F(Sequential, LastNumberAtTheTopEndsTheSeries) {
  // A multi-pattern job tests no data file, so both numbers run; the count must not wrap.
  Run_IO::Multi_Pattern_Job = true;
  Write_File("big.pcr", "");
  // The last number is the largest 32-bit int, so there is no value after it for the counter to
  // take.
  Sequential_Mode("big t 2147483646 2147483647");
  EXPECT_EQ(Jobs.size(), 2u);
}

}  // namespace

}  // namespace sequential_test

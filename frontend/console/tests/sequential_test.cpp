// The sequential mode: its command line, the naming of the numbered data files from the
// files present, the series with its progress lines, deletions and copies, and the
// prompting form.
#include "frontend/console/Sequential_Mode.h"
#include "frontend/console/tests/test_stages.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace sequential_test {

namespace {

namespace seq = Console_Sequential;
using console_test::File_Lines;
using console_test::File_Text;
using console_test::Jobs;
using console_test::Scenario;
using console_test::Write_File;
namespace fs = std::filesystem;

class Sequential : public console_test::Console_Test {};

TEST_F(Sequential, CommandLineParameters) {
  struct Case {
    std::string text, code, stem, ext;
    int first, last;
    std::string flags;  // prf hkl mic dis calc, wait, as 0/1
    int start;
    std::string temperature;
  };
  const Case cases[] = {
      {"job scan.dat 1 3", "job", "scan", ".dat", 1, 3, "000001", 0, ""},
      {"job scan 10 8 YNNN", "job", "scan", ".dat", 10, 8, "100001", 0, ""},
      {"job scan.dat 1 3 Y N N N", "job", "scan", ".dat", 1, 3, "100001", 0, ""},
      // The 5 takes the sixth place: no start count is read.
      {"job scan.dat 1 3 YNNNN 5", "job", "scan", ".dat", 1, 3, "100001", 0, ""},
      {"job scan.dat 1 3 YNNNNY 5", "job", "scan", ".dat", 1, 3, "100001", 5, ""},
      {"job scan.dat 1 3 nnnny n 7", "job", "scan", ".dat", 1, 3, "000010", 7, ""},
      {"job scan.dat 1 3 yyyyy N x", "job", "scan", ".dat", 1, 3, "111110", 0, ""},
      {"job scan.dat 1 3 YNNN -temp  T.dat", "job", "scan", ".dat", 1, 3, "100001", 0, "T.dat"},
      {"job run.1.dat 1 2", "job", "run", ".1.dat", 1, 2, "000001", 0, ""},
      {"job scan.xrdmlx 1 2", "job", "scan", ".xrdmlx", 1, 2, "000001", 0, ""},  // the extension whole
      {"job ../d/scan.dat 1 2", "job", "../d/scan", ".dat", 1, 2, "000001", 0, ""},
  };
  for (const Case& c : cases) {
    seq::Save_Prf_Flag = seq::Save_Hkl_Flag = seq::Save_Micro_Flag = seq::Save_Dis_Flag = false;
    Run_IO::Save_Calc_Files = false;
    seq::Wait_At_End_Flag = true;
    Run_IO::PARVAL = 0;
    Run_IO::Temperature_File_Given = false;
    Run_IO::Temperature_File.clear();
    ASSERT_TRUE(seq::Read_Command_Parameters(c.text)) << c.text;
    EXPECT_EQ(Run_IO::Job_Code, c.code) << c.text;
    EXPECT_EQ(seq::Data_Code, c.stem) << c.text;
    EXPECT_EQ(Run_IO::Data_File_Ext(1), c.ext) << c.text;
    EXPECT_EQ(seq::First_Number, c.first) << c.text;
    EXPECT_EQ(seq::Last_Number, c.last) << c.text;
    const std::string flags = {char('0' + seq::Save_Prf_Flag),   char('0' + seq::Save_Hkl_Flag),
                               char('0' + seq::Save_Micro_Flag), char('0' + seq::Save_Dis_Flag),
                               char('0' + Run_IO::Save_Calc_Files), char('0' + seq::Wait_At_End_Flag)};
    EXPECT_EQ(flags, c.flags) << c.text;
    EXPECT_EQ(Run_IO::PARVAL, c.start) << c.text;
    EXPECT_EQ(Run_IO::Temperature_File_Given, !c.temperature.empty()) << c.text;
    EXPECT_EQ(Run_IO::Temperature_File, c.temperature) << c.text;
  }
  for (const char* bad : {"job", "job scan.dat", "job scan.dat 1", "job scan.dat a b", "job scan.dat 1 x"})
    EXPECT_FALSE(seq::Read_Command_Parameters(bad)) << bad;
}

TEST_F(Sequential, NamingFromTheFilesPresent) {
  for (const char* f : {"scan1.dat", "scan8.dat", "pad001.dat", "pad120.dat", "wide00000005.dat", "run1.1.dat"})
    Write_File(f, "");
  struct Case {
    std::string stem, ext;
    int first, last;
    bool found;
    int width;
    std::string name_of_7;
  };
  const Case cases[] = {
      {"scan", ".dat", 1, 3, true, 0, "scan7"},        {"scan", ".dat", 10, 8, true, 0, "scan7"},
      {"pad", ".dat", 1, 120, true, 3, "pad007"},      {"wide", ".dat", 5, 6, true, 8, "wide00000007"},
      {"run", ".1.dat", 1, 2, true, 0, "run7"},       {"none", ".dat", 1, 3, false, 0, ""},
      {"scan", ".uxd", 1, 3, false, 0, ""},
  };
  for (const Case& c : cases) {
    seq::Data_Code = c.stem;
    seq::First_Number = c.first;
    seq::Last_Number = c.last;
    EXPECT_EQ(seq::Find_Padded_Width(c.ext), c.found) << c.stem << c.first;
    if (!c.found) continue;
    EXPECT_EQ(seq::Padded_Width, c.width) << c.stem;
    EXPECT_EQ(seq::Numbered_Name(7), c.name_of_7) << c.stem;
  }
  // A series of any numbers runs when several patterns are read per job.
  Run_IO::Multi_Pattern_Job = true;
  seq::Data_Code = "none";
  EXPECT_TRUE(seq::Find_Padded_Width(".dat"));
  EXPECT_EQ(seq::Padded_Width, 0);
  // A series may start at 0; numbers below 0 take nine columns; a number too wide for the
  // padding, asterisks.
  EXPECT_EQ(seq::Numbered_Name(0), "none0");
  EXPECT_EQ(seq::Numbered_Name(-1), "none       -1");
  seq::Padded_Width = 2;
  EXPECT_EQ(seq::Numbered_Name(123), "none**");
}

TEST_F(Sequential, ProgressLines) {
  EXPECT_EQ(seq::Progress_Line("scan1.dat", 1.234f),
            "      ## Helvorin processing scan1.dat" + std::string(31, ' ') + ": Chi2 =     1.23    ");
  // A name running past column 70 is written over; what stands past the chi-square stays.
  EXPECT_EQ(seq::Progress_Line(std::string(60, 'x') + ".dat", 12345.6f),
            "      ## Helvorin processing " + std::string(40, 'x') + ": Chi2 =    0.123E+05dat");
  EXPECT_EQ(seq::Multi_Pattern_Progress_Line(7, 0.05f),
            "      ## Helvorin processing sequential multi_pattern file number:   7 : Chi2 =    0.500E-01");
}

TEST_F(Sequential, SeriesDownwardsWithCopiesAndDeletions) {
  Write_File("job.pcr", "");
  Write_File("scan10.dat", "");
  Write_File("scan8.dat", "");
  Scenario.nph = 2;
  Scenario.chi2 = {{"scan10.dat", 2.5f}, {"scan8.dat", 1234.5f}};
  Scenario.outputs = {".prf", "1.hkl", "2.hkl", "1.mic", "_strain_2.str", "_size_1.siz", "_2.dis"};
  Capture_Console();
  // scan9.dat is missing: named, not run, and the series does not end as a success.
  EXPECT_EQ(seq::Sequential_Mode("job scan.dat 10 8 YYYYN N"), 1);
  EXPECT_EQ(Jobs, (std::vector<std::string>{"job:scan10.dat", "job:scan8.dat"}));
  EXPECT_EQ(Run_IO::PARVAL, 2);
  const std::string dashes = "    " + std::string(76, '-');
  EXPECT_EQ(Console_Lines(),
            (std::vector<std::string>{
                " ", "", "", dashes, "    -- Running Helvorin (Version 6.20 - Jan2018-KQY XQJ) in sequential mode ... ",
                dashes, "", " => The starting control file job.pcr is kept as job_init.pcr",
                seq::Progress_Line("scan10.dat", 2.5f), seq::Progress_Line("scan9.dat", 0.0f).substr(0, 69) + ": NOT FOUND",
                seq::Progress_Line("scan8.dat", 1234.5f), "", "", "    ", " => Number of processed files:     2",
                " => NOT FOUND, not run (marked above):     1", " => Abnormal end...Details in job.log file"}));
  EXPECT_EQ(seq::Progress_Line("scan8.dat", 1234.5f).substr(69), ": Chi2 =    0.123E+04");
  // The listings are gone; each kept file holds what its own job wrote.
  EXPECT_FALSE(fs::exists("job.out"));
  EXPECT_FALSE(fs::exists("job.sum"));
  for (const std::string scan : {"scan10", "scan8"})
    for (const std::string tail : {".prf", "_1.hkl", "_2.hkl", "_1.mic", "_strain_2.str", "_size_1.siz", "_2.dis"})
      EXPECT_EQ(File_Text(scan + tail), scan + "\n") << scan + tail;
  EXPECT_FALSE(fs::exists("scan9.prf"));

  platform::Close_Unit(Console_Services::Log_Unit);
  const std::vector<std::string> log = File_Lines("job.log");
  ASSERT_GE(log.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 17),
            (std::vector<std::string>{
                "", "", "        **********************************************************",
                "        ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **",
                "        **********************************************************",
                "                       M U L T I -- P A T T E R N                ",
                "            Rietveld, Profile Matching & Integrated Intensity",
                "                 Refinement of X-ray and/or Neutron Data",
                "                 (LinuxConsole-version - Sequential mode)", "", "                       L O G   F I L E",
                "", "", " => Analysis of data files of code: scan", "    between  numbers   10 and    8",
                " => The code of the starting *.pcr file is:job", "  "}));
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string(80, '-')), 3);
  EXPECT_EQ(std::count(log.begin(), log.end(), " => Data file scan9.dat not found: not run"), 1);
  EXPECT_EQ(log.back(), std::string(80, '-'));
}

TEST_F(Sequential, SeveralPatternsTwelvePhasesAndNamesWithBlanks) {
  Write_File("job.pcr", "");
  Run_IO::Multi_Pattern_Job = true;
  Scenario.npatt = 2;
  Scenario.nph = 12;
  Scenario.second_pattern_names = {"other file", "third file"};
  Scenario.outputs = {"_1.prf", "_2.prf", "10_1.hkl", "12_2.hkl", "3_2.hkl"};
  Capture_Console();
  // No file of the series exists: with several patterns every number runs.
  EXPECT_EQ(seq::Sequential_Mode("job scan 1 2 YYNNN N"), 0);
  EXPECT_EQ(Jobs.size(), 2u);
  EXPECT_EQ(Console_Lines().at(8), seq::Multi_Pattern_Progress_Line(1, 0.0f));
  EXPECT_EQ(File_Text("scan1.prf"), "scan1\n");
  EXPECT_EQ(File_Text("other file.prf"), "scan1\n");
  EXPECT_EQ(File_Text("scan2_10.hkl"), "scan2\n");
  EXPECT_EQ(File_Text("third file_12.hkl"), "scan2\n");
  EXPECT_EQ(File_Text("third file_3.hkl"), "scan2\n");
}

TEST_F(Sequential, CopyThatFailsIsSaidInTheLog) {
  Write_File("job.pcr", "");
  Write_File("scan1.dat", "");
  fs::create_directory("scan1.prf");  // the target cannot be written
  Scenario.outputs = {".prf"};
  Capture_Console();
  // A copy asked for and not made is a series that did not do all it was asked.
  EXPECT_EQ(seq::Sequential_Mode("job scan.dat 1 1 YNNNN N"), 1);
  platform::Close_Unit(Console_Services::Log_Unit);
  const std::vector<std::string> log = File_Lines("job.log");
  EXPECT_EQ(log.at(log.size() - 2), " => The file scan1.prf could not be written: Cannot open file 'scan1.prf': Is a directory");
  EXPECT_EQ(platform::Unwritten_Files(), (std::vector<std::string>{"scan1.prf: Cannot open file 'scan1.prf': Is a directory"}));
}

// Runs the series in a child process with the given keyboard input; the child exits with the
// series' status plus 10.
std::vector<std::string> Child_Series(const std::string& text, const std::string& input, int expected_status) {
  const std::string path = test_scratch::Path("child_console.txt");
  platform::Flush_All_Units();
  EXPECT_EXIT(
      {
        console_test::Redirect_Standard_Streams(input, path);
        const int status = seq::Sequential_Mode(text);
        platform::Stop({}, status + 10);
      },
      testing::ExitedWithCode(expected_status), "");
  return File_Lines(path);
}

TEST_F(Sequential, NoNamingOrNoAnswerEndsWithAnErrorStatus) {
  Write_File("job.pcr", "");
  // No name of the series fits: the abnormal end, after Enter.
  std::vector<std::string> lines = Child_Series("job scan.dat 1 3", "\n", 11);
  const std::string named = " => No data file scan1.dat, nor the same number with leading zeros (up to 8 digits), was found";
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{" => Abnormal end... Illegal format of names of data files! ", named,
                                      " => Press <Enter> to close this session ...."}));
  // The no-wait switch holds for that end too: no keyboard line is read.
  lines = Child_Series("job scan.dat 1 3 nnnnn n", "", 11);
  EXPECT_EQ(lines.back(), named);
  // End of the input at the final wait.
  Write_File("scan6.dat", "");
  lines = Child_Series("job scan.dat 6 6", "", 1);
  EXPECT_EQ(lines.at(lines.size() - 3), " => Press <Enter> to close this session ....");
  EXPECT_EQ(lines.back(), " => End of input: no answer to the question, the program stops.");
}

TEST_F(Sequential, PromptedSeriesWithBlanksInNames) {
  Write_File("my job.pcr", "");
  Write_File("my scan1.uxd", "");
  Write_File("my scan2.uxd", "");
  Scenario.outputs = {".prf", "1.hkl"};
  const std::vector<std::string> lines =
      Child_Series("", "my job\nmy scan\nx\n1\n2\ny\nY\n\nn\n\n", 10);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "  ==> Code of the starting *.pcr file (xx for xx.pcr):   ==> Give the code of data files (yy for yynnn.dat,uxd,acq)  ");
  EXPECT_EQ(lines[1],
            "                               (<cr> =my job           ):   ==> Number of the starting *.dat file:  => Please give a whole number.");
  EXPECT_EQ(File_Text("my scan1.prf"), "my scan1\n");
  EXPECT_EQ(File_Text("my scan2_1.hkl"), "my scan2\n");
  EXPECT_FALSE(fs::exists("my job.out"));
  const std::string log = File_Text("my job.log");
  EXPECT_NE(log.find(" => Analysis of data files of code: my scan\n"), std::string::npos);
}

}  // namespace

}  // namespace sequential_test

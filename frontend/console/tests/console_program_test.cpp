// The built console program run as a child process, each run in the test's own scratch
// directory: the bundled example, the exit statuses and the log.
#include "frontend/console/Console_Main.h"
#include "frontend/console/tests/test_support.h"
#include "platform/usage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace console_program_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
namespace fs = std::filesystem;

std::string Dir() {
  std::string dir = test_scratch::Dir();
  dir.pop_back();  // no trailing separator
  return dir;
}

bool Has_Line_Starting(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The bundled NaCl control file with its Ppl and Rpa flags set (words 2 and 12 of line 7).
std::string Nacl_Job_With(int ppl, int rpa) {
  std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string flags = "   0   0   1   0   1   0   0   0   0   1   0   0   0   0   0   0   0";
  const std::size_t at = pcr.find(flags);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return pcr;
  auto field = [](int v) {
    const std::string t = std::to_string(v);
    return std::string(4 - t.size(), ' ') + t;
  };
  std::string line = flags;
  line.replace(4, 4, field(ppl));
  line.replace(44, 4, field(rpa));
  return pcr.replace(at, flags.size(), line);
}

TEST(ConsoleProgram, BundledExampleEndsNormally) {
  for (const char* file : {"nacl.pcr", "nacl.dat"})
    fs::copy_file(std::string(EXAMPLES_DIR) + "/" + file, test_scratch::Path(file));
  const auto run = Run_Console(Dir(), {"nacl"});
  ASSERT_FALSE(run.output.empty());
  EXPECT_EQ(run.output[1], " =>         ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **");
  EXPECT_TRUE(Has_Line_Starting(run.output, " => START Date:"));
  EXPECT_FALSE(Has_Line_Starting(run.output, " =>  Error reading the PCR file:")) << run.text;
  // Every stage of a job is built: the example runs to its end.
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(run.output.back(), " => END");
  EXPECT_TRUE(Has_Line_Starting(run.output, " => PCR  File  : nacl"));
  EXPECT_TRUE(Has_Line_Starting(run.output, " =>               CPU Time:"));
}

TEST(ConsoleProgram, MissingDataFileIsNamedWithWhereAndWhy) {
  // The control file's job line (line 4, Job = 0) asks for observed data; the data file is
  // named on the command line, or not at all (the job's name is taken).
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.pcr", test_scratch::Path("nacl.pcr"));
  const std::string tried = " ==> as {}.dat, {}.uxd, {}.acq, {}.csv, {}.udf, {}.jcp, {}.xrdml";
  auto names = [&](const std::string& stem) {
    std::string t = tried;
    for (std::size_t at = t.find("{}"); at != std::string::npos; at = t.find("{}")) t.replace(at, 2, stem);
    return t;
  };
  struct Case {
    std::vector<std::string> args;
    std::string input, stem, how;
  };
  const Case cases[] = {
      {{"nacl", "NOFILE"}, "", "NOFILE", "its name was given on the command line"},
      {{"nacl"}, "", "nacl", "its name is the job's own (no other was given)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    const auto run = Run_Console(Dir(), c.args, c.input);
    EXPECT_EQ(run.status, 1);
    ASSERT_GE(run.output.size(), 4u) << run.text;
    const std::size_t n = run.output.size();
    // The prescribed stop stays the last line; the three lines before it say where and why.
    EXPECT_EQ(run.output[n - 1],
              " ==> Error opening file CODEFIL.DAT(UXD,ACQ,CSV,UDF,JCP,XRDML) with CODEFIL=" + c.stem + " Unit: 4");
    EXPECT_EQ(run.output[n - 4], " ==> The data file of pattern 1 was looked for in " + fs::canonical(Dir()).string());
    EXPECT_EQ(run.output[n - 3], names(c.stem));
    EXPECT_EQ(run.output[n - 2], " ==> Line 4 of nacl.pcr (Job = 0) asks for observed data; " + c.how);
  }
  // An extension of any length is the file's own: named whole when missing, opened when there.
  const auto missing = Run_Console(Dir(), {"nacl", "nacl.measured"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Has_Line_Starting(missing.output, " ==> as nacl.measured, nacl.uxd,")) << missing.text;
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.dat", test_scratch::Path("nacl.measured"));
  const auto found = Run_Console(Dir(), {"nacl", "nacl.measured"});
  EXPECT_EQ(found.status, 0) << found.text;
  EXPECT_TRUE(Has_Line_Starting(found.output, " => Reading intensity file of pattern  1  nacl.measured")) << found.text;
}

TEST(ConsoleProgram, ExitStatusesOfTheDialogueAndOfFailures) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string last_line;
  };
  Write_File(test_scratch::Path("job.pcr"), "");
  fs::create_directory(test_scratch::Path("locked.log"));  // a log that cannot be created
  Write_File(test_scratch::Path("locked.pcr"), "");
  const Case cases[] = {
      {{}, "", " => End of input: no answer to the question, the program stops."},
      {{}, "\n", "  ==> Give the code of the files (xx for xx.pcr):  =>   No input file has been provided!"},
      {{"missing"}, "", " => Error opening file: missing.pcr Unit: 1"},
      {{"locked", "data.dat", "out"}, "", " => The log file locked.log cannot be created, the program stops."},
      {{"seq", "job", "scan.dat"}, "", "  ==> Error in command line! cmd_line=job scan.dat"},
  };
  for (const Case& c : cases) {
    const auto run = Run_Console(Dir(), c.args, c.input);
    EXPECT_EQ(run.status, 1) << c.last_line;
    ASSERT_FALSE(run.output.empty()) << c.last_line;
    EXPECT_EQ(run.output.back(), c.last_line);
  }
}

// -h and --help print the usage and --version the version, and end at once; any other word
// starting with '-' is refused with the usage and status 2 (no job named "-x" is looked for);
// the sequential form keeps its own -temp option, and a job name may still be a path.
TEST(ConsoleProgram, HelpOptionsAndUnknownOptions) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first_line;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: helvorin_console [job [data_file [lprompt | log]]]"},
      {{"-h"}, 0, "Usage: helvorin_console [job [data_file [lprompt | log]]]"},
      {{"-x"}, 2, " => Unknown option: -x"},
      {{"--threads=2"}, 2, " => Unknown option: --threads=2"},
      {{"job", "-h"}, 2, " => Unknown option: -h"},
      {{"job", "data.dat", "--log"}, 2, " => Unknown option: --log"},
  };
  for (const Case& c : cases) {
    const auto run = Run_Console(Dir(), c.args);
    EXPECT_EQ(run.status, c.status) << c.first_line;
    ASSERT_FALSE(run.output.empty()) << c.first_line;
    EXPECT_EQ(run.output.front(), c.first_line);
    EXPECT_TRUE(Has_Line_Starting(run.output, "How to write a job: docs/USER_GUIDE.md")) << run.text;
    EXPECT_FALSE(Has_Line_Starting(run.output, " => Error opening file")) << run.text;
    // The sequential form with its switches.
    if (c.status == 0) {
      for (const char* head : {"       helvorin_console seq job data.ext first last [flags] [n] [start] [-temp file]",
                               "    flags    up to five letters y or n", "    n        after the five flags",
                               "    start    after n", "    -temp    a file of sample temperatures"})
        EXPECT_TRUE(Has_Line_Starting(run.output, head)) << head;
    }
  }
  // --version: the program and the version its banner shows, one line, status 0.
  const auto version = Run_Console(Dir(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::vector<std::string>{std::string("helvorin_console ") + platform::Suite_Version});
  EXPECT_NE(Console_Main::Banner_Lines("LIN")[1].find(std::string("(Version ") + platform::Suite_Version + ")"), std::string::npos);
  EXPECT_EQ(Run_Console(Dir(), {"job", "--version"}).status, 2);  // an option only as the first word
  // Not options: a path as the job, and the sequential form's own -temp.
  const auto path = Run_Console(Dir(), {"./missing"});
  EXPECT_EQ(path.status, 1);
  EXPECT_EQ(path.output.back(), " => Error opening file: ./missing.pcr Unit: 1");
  const auto sequential = Run_Console(Dir(), {"seq", "job", "scan.dat", "-temp", "t.dat"});
  EXPECT_FALSE(Has_Line_Starting(sequential.output, " => Unknown option")) << sequential.text;
}

// Results that do not reach their files are a failed run: a file-size limit that cuts the
// listing and the profile file (as a full disk would), and a control file that may not be
// rewritten.  Each ends with a non-zero status and names what was lost; the control file is
// never left cut.
TEST(ConsoleProgram, LostResultsEndWithAnErrorStatus) {
  for (const char* file : {"nacl.pcr", "nacl.dat"})
    fs::copy_file(std::string(EXAMPLES_DIR) + "/" + file, test_scratch::Path(file));
  const std::string original = console_test::File_Text(test_scratch::Path("nacl.pcr"));
  auto run = Run_Console(Dir(), {"nacl"}, "", 6144);
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_TRUE(Has_Line_Starting(run.output, " => Error writing file nacl.out: File too large (the file is incomplete)"))
      << run.text;
  EXPECT_EQ(fs::file_size(test_scratch::Path("nacl.out")), 6144u);
  EXPECT_FALSE(fs::exists(test_scratch::Path("nacl.pcr.partial")));

  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.pcr", test_scratch::Path("nacl.pcr"),
                fs::copy_options::overwrite_existing);
  fs::permissions(test_scratch::Path("nacl.pcr"), fs::perms::owner_read | fs::perms::group_read);
  run = Run_Console(Dir(), {"nacl"});
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_TRUE(Has_Line_Starting(run.output, " => The refined parameters were NOT saved: Error opening file: ")) << run.text;
  EXPECT_EQ(run.output.back(), " => END");
  EXPECT_EQ(console_test::File_Text(test_scratch::Path("nacl.pcr")), original);
}

// A count out of its range in the control file is refused where it is read, with the count,
// its range, the line and the file, never left to size an array (a negative count of refined
// parameters once aborted the process without a word).
TEST(ConsoleProgram, CountsOutOfRangeAreRefusedWithTheirLine) {
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.dat", test_scratch::Path("nacl.dat"));
  const std::string original = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string field = "       7    !Number of refined parameters";
  ASSERT_NE(original.find(field), std::string::npos);
  struct Case {
    std::string value, message;
  };
  const Case cases[] = {
      {"     -2", " =>  Number of refined parameters = -2 is outside its range 0 to 500"},
      {"    501", " =>  Number of refined parameters = 501 is outside its range 0 to 500"},
  };
  for (const Case& c : cases) {
    std::string text = original;
    text.replace(text.find(field), 8, " " + c.value);
    Write_File(test_scratch::Path("nacl.pcr"), text);
    const auto run = Run_Console(Dir(), {"nacl"});
    EXPECT_EQ(run.status, 1) << run.text;
    const auto at = std::find(run.output.begin(), run.output.end(), c.message);
    ASSERT_NE(at, run.output.end()) << run.text;
    ASSERT_LT(at + 2, run.output.end());
    EXPECT_EQ(at[1], " => Please check your input file at line:     16 !");
    EXPECT_EQ(at[2], " => Control file: " + fs::canonical(test_scratch::Path("nacl.pcr")).string());
    EXPECT_EQ(console_test::File_Text(test_scratch::Path("nacl.pcr")), text);
  }
}

// A data file named as one of the job's outputs is never overwritten: the run refuses the
// output with a message, before anything is written when the listings are the ones that
// collide, and ends with an error status.
TEST(ConsoleProgram, AnOutputNeverOverwritesAnInput) {
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.pcr", test_scratch::Path("nacl.pcr"));
  const std::string data = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.dat");
  struct Case {
    std::string data_file, unit;
    bool nothing_written;
  };
  // The viewer file is written on a unit above 99, and after the listings are closed.
  // The rewritten control file's temporaries are removed before they are made.
  const Case cases[] = {{"nacl.sum", " 8", true},          {"nacl.out", " 7", true},
                        {"nacl.prf", "17", false},         {"nacl1.hvx", "131", false},
                        {"nacl.pcr.partial", "19", false}, {"nacl.new.partial", "19", false}};
  for (const Case& c : cases) {
    Write_File(test_scratch::Path(c.data_file), data);
    const auto run = Run_Console(Dir(), {"nacl", c.data_file});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " => Error opening file: " + c.data_file + " Unit:" + c.unit +
                                                  " (an input of this run: it is not overwritten;"))
        << run.text;
    EXPECT_EQ(console_test::File_Text(test_scratch::Path(c.data_file)), data) << c.data_file;
    const std::string other_listing = c.data_file == "nacl.out" ? "nacl.sum" : "nacl.out";
    EXPECT_EQ(fs::exists(test_scratch::Path(other_listing)), !c.nothing_written) << c.data_file;
    for (const char* file : {"nacl.out", "nacl.sum", "nacl.prf", "nacl1.hvx"}) fs::remove(test_scratch::Path(file));
  }
}

// The outputs that are appended to, or read and written, are outputs all the same: a data file
// named as the background file (Ppl 2), the sequential summary (Rpa -4, -5) or the run record
// (Rpa 1) is refused before the cycles and left as it was.  A summary that cannot be made (a
// folder of its name) is named, and the run does not end as a success.
TEST(ConsoleProgram, AppendedAndUpdatedOutputsNeverChangeAnInput) {
  const std::string data = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.dat");
  const struct {
    int ppl, rpa;
    std::string data_file, unit;
  } cases[] = {{2, 0, "nacl.bac", "12"}, {3, 0, "nacl.bac", "12"}, {0, -4, "nacl.seq", "35"},
               {0, -5, "nacl.seq", "35"}, {0, 1, "nacl.rpa", " 2"}, {0, 2, "nacl.sav", "11"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_file + " " + std::to_string(c.ppl) + " " + std::to_string(c.rpa));
    Write_File(test_scratch::Path("nacl.pcr"), Nacl_Job_With(c.ppl, c.rpa));
    Write_File(test_scratch::Path(c.data_file), data);
    const auto run = Run_Console(Dir(), {"nacl", c.data_file});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " => Error opening file: " + c.data_file + " Unit:" + c.unit +
                                                  " (an input of this run: it is not overwritten;"))
        << run.text;
    EXPECT_FALSE(Has_Line_Starting(run.output, " => Normal end")) << run.text;
    EXPECT_EQ(console_test::File_Text(test_scratch::Path(c.data_file)), data);
    fs::remove(test_scratch::Path(c.data_file));
  }
  Write_File(test_scratch::Path("nacl.pcr"), Nacl_Job_With(0, -5));
  Write_File(test_scratch::Path("nacl.dat"), data);
  fs::create_directory(test_scratch::Path("nacl.seq"));
  const auto run = Run_Console(Dir(), {"nacl"});
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_TRUE(Has_Line_Starting(run.output, " => Error opening file: nacl.seq (sequential summary not written)"))
      << run.text;
}

// A control file with a line far longer than any control file holds (a file that is an
// endless stream) is refused once the bound is passed, naming the line, whichever read met it.
TEST(ConsoleProgram, ControlFileLinesAreBounded) {
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.dat", test_scratch::Path("nacl.dat"));
  const std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  for (const int line : {1, 4, 12, 30}) {
    SCOPED_TRACE(line);
    std::size_t end = 0;
    for (int k = 0; k < line; ++k) end = pcr.find('\n', end) + 1;
    Write_File(test_scratch::Path("nacl.pcr"), pcr.substr(0, end - 1) + std::string(70000, ' ') + pcr.substr(end - 1));
    const auto run = Run_Console(Dir(), {"nacl"});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " => Line " + std::to_string(line) +
                                                  " of the control file nacl.pcr is longer than 65536 characters: "
                                                  "no control file holds such lines"))
        << run.text.substr(0, 3000);
  }
}

// A cell so large that none of its reflections reaches the pattern (an edge of 1703 A typed
// for 17.03) is said to be implausible at once, not searched for seconds to find nothing.
TEST(ConsoleProgram, ImplausibleCellIsSaidAtOnce) {
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.dat", test_scratch::Path("nacl.dat"));
  std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string cell = "   5.640200   5.640200   5.640200";
  ASSERT_NE(pcr.find(cell), std::string::npos);
  for (const char* edges : {"1703.000000 1703.000000 1703.000000", "2000.000000 3000.000000 1703.000000"}) {
    SCOPED_TRACE(edges);
    std::string text = pcr;
    text.replace(text.find(cell), cell.size(), edges);
    Write_File(test_scratch::Path("nacl.pcr"), text);
    const auto run = Run_Console(Dir(), {"nacl"});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " => The cell of phase 1 (a, b, c:")) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " =>  Implausible cell: check the cell parameters of the phase")) << run.text;
  }
}

// An entry of an output's name that is not a file (a FIFO would hold the run until something
// read it) is refused by its name at once, and the run ends with an error status.
TEST(ConsoleProgram, OutputsThatAreNotFilesAreRefusedAtOnce) {
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.dat", test_scratch::Path("nacl.dat"));
  const struct {
    int ppl;
    std::string fifo, message;
  } cases[] = {{0, "nacl.out", "Error opening file: nacl.out Unit: 7"},
               {0, "nacl.prf", "Error opening file: nacl.prf Unit:17"},
               {2, "nacl.bac", "Error opening a BAC-file: nacl.bac"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fifo);
    Write_File(test_scratch::Path("nacl.pcr"), Nacl_Job_With(c.ppl, 0));
    ASSERT_EQ(::mkfifo(test_scratch::Path(c.fifo).c_str(), 0666), 0);
    const auto run = Run_Console(Dir(), {"nacl"});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_TRUE(Has_Line_Starting(run.output, " => " + c.message + " (a FIFO, not a file)"))
        << run.text;
    EXPECT_TRUE(fs::is_fifo(test_scratch::Path(c.fifo)));
    fs::remove(test_scratch::Path(c.fifo));
  }
}

// A job folder received from someone else may hold links under the names of the run's
// outputs (the temporary control file included), pointing anywhere its user may write: the
// run replaces each link by a file of its own, nothing outside the folder changes and the
// control file stays a plain file.
TEST(ConsoleProgram, OutputsNeverGoThroughLinks) {
  const std::string job_dir = test_scratch::Path("linked");
  fs::create_directories(job_dir);
  for (const char* file : {"nacl.pcr", "nacl.dat"}) fs::copy_file(std::string(EXAMPLES_DIR) + "/" + file, job_dir + "/" + file);
  const std::string precious = test_scratch::Path("precious.txt");
  Write_File(precious, "precious\n");
  // Ppl 2: the background file, opened to read and write, is an output too.
  Write_File(job_dir + "/nacl.pcr", Nacl_Job_With(2, 0));
  const char* symbolic[] = {"nacl.pcr.partial", "nacl.out", "nacl1.hvx", "nacl.bac"};
  const char* hard[] = {"nacl.sum", "nacl.prf"};
  for (const char* name : symbolic) fs::create_symlink("../precious.txt", job_dir + "/" + name);
  for (const char* name : hard) fs::create_hard_link(precious, job_dir + "/" + name);
  const auto run = Run_Console(job_dir, {"nacl"});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(console_test::File_Text(precious), "precious\n");
  EXPECT_EQ(fs::hard_link_count(precious), 1u);
  for (const char* name : {"nacl.pcr", "nacl.out", "nacl1.hvx", "nacl.sum", "nacl.prf", "nacl.bac"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(job_dir + "/" + name))) << name;
    EXPECT_EQ(fs::hard_link_count(job_dir + "/" + name), 1u) << name;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(job_dir + "/nacl.pcr.partial")));
  EXPECT_NE(console_test::File_Text(job_dir + "/nacl.out").find("NaCl"), std::string::npos);
}

// Outputs named after the data file go beside it, in another folder than the job's (a CIF
// with Rpa -4): the listing says where every file of the run went, by the name it was written
// under, and each name listed leads to the file.
TEST(ConsoleProgram, TheListingNamesWhereEachOutputWent) {
  const std::string job_dir = test_scratch::Path("job"), data_dir = test_scratch::Path("data");
  fs::create_directories(job_dir);
  fs::create_directories(data_dir);
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.dat", data_dir + "/nacl.dat");
  std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string flags = "   0   0   1   0   1   0   0   0   0   1   0   0   0";  // Ipr .. Rpa Sym
  ASSERT_NE(pcr.find(flags), std::string::npos);
  pcr.replace(pcr.find(flags), flags.size(), "   0   0   1   0   1   0   0   0   0   1   0  -4   0");
  Write_File(job_dir + "/nacl.pcr", pcr);
  const auto run = Run_Console(job_dir, {"nacl", "../data/nacl.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const std::vector<std::string> out = File_Lines(job_dir + "/nacl.out");
  const auto head = std::find(out.begin(), out.end(),
                              " => Files written by this run (names relative to the folder of the run):");
  ASSERT_NE(head, out.end());
  std::vector<std::string> listed;
  for (auto it = head + 1; it != out.end() && it->rfind("      ", 0) == 0; ++it) listed.push_back(it->substr(6));
  for (const char* name : {"../data/nacl.cif", "../data/nacl_prof.cif", "nacl.sum", "nacl.prf", "nacl.pcr"})
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << "\n" << run.text;
  // The listing itself is not among them, nor any file the run did not leave.
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "nacl.out"), listed.end());
  for (const std::string& name : listed) EXPECT_TRUE(fs::exists(job_dir + "/" + name)) << name;
  EXPECT_FALSE(fs::exists(job_dir + "/nacl.cif"));
}

TEST(ConsoleProgram, LogHoldsTheJobAndItsStop) {
  Write_File(test_scratch::Path("job.pcr"), "");
  const auto run = Run_Console(Dir(), {"job", "my data.dat", "log"});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.output.size(), 11u) << run.text;
  EXPECT_EQ(run.output[9], " =>                        DAT file: my data.dat");
  EXPECT_EQ(run.output[10], " =>     Helvorin log-output in file: job.log");
  const auto log = File_Lines(test_scratch::Path("job.log"));
  ASSERT_GT(log.size(), 8u);
  EXPECT_EQ(log[6], " =>                      (Multi_Pattern: Linux-version)");
  EXPECT_EQ(log.back(), " =>  Program interrupted");
}

}  // namespace

}  // namespace console_program_test

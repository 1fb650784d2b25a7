// The supercell program run whole, in its text form: names, settings, the supercell search
// on peaks computed from a known supercell, the no-solution path, the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/units.h"
#include "platform/usage.h"
#include "platform/window/window.h"
#include "tools/supercell/Supercell_Main.h"
#include "tools/supercell/tests/test_support.h"
#include "tools/supercell/window_module.h"

namespace tool_test {

using supercell_test::Read_Lines;
using supercell_test::Run_Supercell;
using supercell_test::Write_File;
namespace sm = supercell_main;

namespace {

const double Lambda = 1.5406;

// 2theta in degrees of (h, k, l) of an orthorhombic cell, from the direct metric in double.
double Two_Theta(double a, double b, double c, int h, int k, int l) {
  double s = std::sqrt(h * h / (a * a) + k * k / (b * b) + l * l / (c * c));
  return 2.0 * std::asin(0.5 * Lambda * s) * 180.0 / M_PI;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Index of the first line that starts with the text, or -1.
int Find_Prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

// Peaks of the supercell 2a x b x 2c of the orthorhombic cell 4 x 5 x 6.
const int Peaks[][3] = {{1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {3, 0, 1}, {1, 2, 3}};

std::string Supercell_Sat(const std::string& tail) {
  std::string t = "Orthorhombic cell doubled along a and c\n5 0.02 10 1 1 0\n4.0 5.0 6.0 90 90 90 1.5406\n";
  char buf[64];
  for (const auto& p : Peaks) {
    std::snprintf(buf, sizeof buf, "%.5f\n", Two_Theta(8, 5, 12, p[0], p[1], p[2]));
    t += buf;
  }
  t += tail;
  return t;
}

}  // namespace

TEST(Tool, FindsTheKnownSupercell) {
  const std::string dir = test_scratch::Dir();
  Write_File(dir + "ortho.sat", Supercell_Sat("2 2 2\n"));
  auto run = Run_Supercell(dir, {"ortho"});
  ASSERT_EQ(run.status, 0);
  const auto& w = run.window;
  ASSERT_GE(w.size(), 5u);
  EXPECT_EQ(w[0], "   *******************************************");
  EXPECT_EQ(w[1], "   *            PROGRAM SUPERCELL            *");
  EXPECT_EQ(w[2], "   *******************************************");
  EXPECT_EQ(w[3].substr(0, 12), "           (");
  EXPECT_EQ(w[4].substr(0, 9), "        (");
  // Only 2a x b x 2c and 2a x 2b x 2c index the half-integer peaks; the first is solution 1.
  int r_line = Find_Prefix(w, " => SOLUTION No:    1 (  2  1  2 )  R_factor:");
  ASSERT_GE(r_line, 0);
  EXPECT_EQ(w[r_line].size(), 57u);
  EXPECT_LT(std::stod(w[r_line].substr(45)), 1e-3);
  ASSERT_EQ(w[r_line + 1].substr(0, 43), " => SOLUTION No:    1 (  2  1  2 )  F.O.M.:");
  EXPECT_EQ(w[r_line + 1].size(), 57u);
  EXPECT_TRUE(Contains(w, " => The best cell is: 2a x 1b x 2c   (F.O.M. = " + w[Find_Prefix(w, " => The best cell is: 2a x 1b x 2c   (F.O.M. = ")].substr(47)));
  EXPECT_GE(Find_Prefix(w, " => Best solution for  F.O.M (Preferred criterion) = "), 0);
  EXPECT_GE(Find_Prefix(w, " => The best cell is: 2a x 1b x 2c  (R_factor = "), 0);
  EXPECT_EQ(w.back(), " ==> Results stored in the ortho.sup file ... press <enter> to close");
  int cpu = Find_Prefix(w, "                  Total CPU-Time");
  ASSERT_GE(cpu, 0);
  // One block of CPU times, then the closing line.
  EXPECT_EQ(w[cpu + 4], "  ");
  EXPECT_EQ(w[cpu + 5], w.back());
  EXPECT_EQ(std::count(w.begin(), w.end(), "                  Total CPU-Time"), 1);

  const auto rep = Read_Lines(dir + "ortho.sup");
  // The observed and calculated table of the best F.O.M. block, against 2theta worked here.
  int fom = Find_Prefix(rep, " => Best solution for  F.O.M (Preferred criterion) = ");
  ASSERT_GE(fom, 0);
  EXPECT_EQ(rep[fom + 5], "   h   k   l   2theta(obs) 2theta(cal)    Sobs        Scal        Diff");
  // Of reflections with equal S the first generated is kept (k, then l ascending).
  const int shown[][3] = {{1, 0, 0}, {0, 0, 1}, {1, -1, -1}, {3, 0, -1}, {1, -2, -3}};
  for (int i = 0; i < 5; ++i) {
    const std::string& row = rep[fom + 6 + i];
    ASSERT_EQ(row.size(), 72u) << row;
    char hkl[16];
    std::snprintf(hkl, sizeof hkl, "%4d%4d%4d", shown[i][0], shown[i][1], shown[i][2]);
    EXPECT_EQ(row.substr(0, 12), hkl);
    double tth = Two_Theta(8, 5, 12, Peaks[i][0], Peaks[i][1], Peaks[i][2]);
    EXPECT_NEAR(std::stod(row.substr(12, 12)), tth, 6e-5);
    EXPECT_NEAR(std::stod(row.substr(24, 12)), tth, 2e-4);
    EXPECT_NEAR(std::stod(row.substr(60, 12)), 0.0, 2e-5);
  }
  int by_r = Find_Prefix(rep, " => ORDERING by R_factor");
  ASSERT_GE(by_r, 0);
  EXPECT_EQ(rep[by_r + 2], " => The best   2 solutions are:");
  EXPECT_EQ(rep[by_r + 4], "   N    Cell indices       R_factor   No.of Reflections   F.O.M.");
  int by_f = Find_Prefix(rep, " => ORDERING by F.O.M.");
  ASSERT_GE(by_f, 0);
  EXPECT_EQ(rep[by_f + 4], "   N    Cell indices       R_factor   No.of Reflections   F.O.M.");
  EXPECT_EQ(rep[by_f + 5].substr(0, 27), "   1 (    2    1    2 )    ");
  EXPECT_EQ(rep[by_f + 5].size(), 64u);
  EXPECT_EQ(rep[by_f + 6].substr(0, 27), "   2 (    2    2    2 )    ");
  EXPECT_EQ(by_f + 7, static_cast<int>(rep.size()));
}

// The bundled sample input, as the user guide shows it: its five peaks come from the cell
// 8 x 5 x 12 A, and 2a x b x 2c is the first solution.
TEST(Tool, BundledSampleInput) {
  const std::string dir = test_scratch::Dir();
  Write_File(dir + "supercell_ortho.sat", supercell_test::Read_File(std::string(EXAMPLES_DIR) + "/supercell_ortho.sat"));
  const auto run = Run_Supercell(dir, {"supercell_ortho"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(Find_Prefix(run.window, " => SOLUTION No:    1 (  2  1  2 )  R_factor:") >= 0, true);
  EXPECT_TRUE(std::filesystem::exists(dir + "supercell_ortho.sup"));
}

TEST(Tool, TiedFiguresNameTheSmallestCell) {
  // 2a x 2b x 2c and 2a x 3b x 2c index the peaks of 2a x b x 2c with the same reflections:
  // their R_factors differ only by rounding, and the smallest of the three cells is named.
  const std::string dir = test_scratch::Dir();
  Write_File(dir + "tied.sat", Supercell_Sat("2 3 2\n"));
  auto run = Run_Supercell(dir, {"tied"});
  ASSERT_EQ(run.status, 0);
  EXPECT_GE(Find_Prefix(run.window, " => The best cell is: 2a x 1b x 2c   (F.O.M. = "), 0);
  EXPECT_GE(Find_Prefix(run.window, " => The best cell is: 2a x 1b x 2c  (R_factor = "), 0);
  EXPECT_EQ(Find_Prefix(run.window, " => SOLUTION No:    3"), -1);
  const auto rep = Read_Lines(dir + "tied.sup");
  for (const char* heading : {" => ORDERING by R_factor", " => ORDERING by F.O.M."}) {
    const int at = Find_Prefix(rep, heading);
    ASSERT_GE(at, 0);
    EXPECT_EQ(rep[at + 5].substr(0, 27), "   1 (    2    1    2 )    ") << heading;
    EXPECT_EQ(rep[at + 6].substr(0, 27), "   2 (    2    2    2 )    ") << heading;
    EXPECT_EQ(rep[at + 7].substr(0, 27), "   3 (    2    3    2 )    ") << heading;
  }
}

TEST(Tool, DrawnBasicCellsListTheirCells) {
  const std::string dir = test_scratch::Dir();
  Write_File(dir + "drawn.sat", Supercell_Sat("2 1 2\n2 3\n0.0005 0.0005 0.0005 0 0 0\n"));
  auto run = Run_Supercell(dir, {"drawn.sat"});
  ASSERT_EQ(run.status, 0);
  const auto rep = Read_Lines(dir + "drawn.sup");
  int by_f = Find_Prefix(rep, " => ORDERING by F.O.M.");
  ASSERT_GE(by_f, 0);
  EXPECT_EQ(rep[by_f + 4], "   N    Cell indices       R_factor   No.of Reflections   F.O.M.      Basic Cell");
  EXPECT_EQ(rep[by_f + 5].size(), 124u);
  EXPECT_EQ(rep[by_f + 5].substr(0, 27), "   1 (    2    1    2 )    ");
  EXPECT_EQ(rep[by_f + 5].substr(94), "   90.0000   90.0000   90.0000");
}

TEST(Tool, NoSolutionEndsAsAResult) {
  const std::string dir = test_scratch::Dir();
  Write_File(dir + "none.sat", "No multiple fits\n1 0.01 5 1 1 0\n4 5 6 90 90 90 1.5406\n17.3\n1 1 1\n");
  auto run = Run_Supercell(dir, {"none"});
  EXPECT_EQ(run.status, 0);
  ASSERT_GE(run.window.size(), 2u);
  EXPECT_EQ(run.window[run.window.size() - 2], " => There is no SOLUTION!");
  EXPECT_EQ(run.window.back(), " => No solution ... press <enter> to close");
  EXPECT_EQ(Read_Lines(dir + "none.sup").back(), " => There is no SOLUTION!");
}

TEST(Tool, NamesErrorsAndOtherModes) {
  const std::string dir = test_scratch::Dir();
  auto run = Run_Supercell(dir, {"run7", "x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.window.back(), " => Warning! ... File: run7 x.sat not found! ... press <enter> to close");
  EXPECT_FALSE(std::filesystem::exists(dir + "run7 x.sup"));

  // No argument and no display: the dialog counts as cancelled.
  run = Run_Supercell(dir, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.window.back(), " => Warning! ... File:  not found! ... press <enter> to close");

  // A long name is kept whole.
  const std::string longname(120, 'n');
  Write_File(dir + longname + ".sat", "t\n1 0.1 5 1 1 1\n4 5 6 90 90 90 1.5406\n20\n1 1\n0 0 0 0 0 0 0 0\n15\n");
  run = Run_Supercell(dir, {longname});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.window.back(), " ==> Results stored in the " + longname + ".sup file ... press <enter> to close");
  EXPECT_TRUE(std::filesystem::exists(dir + longname + ".sup"));
  // A search mode other than 0 or 1 is refused at its line, before any search.
  Write_File(dir + "kvt2.sat", "t\n1 0.1 5 1 1 2\n4 5 6 90 90 90 1.5406\n20\n");
  run = Run_Supercell(dir, {"kvt2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.window.back(), " => Error: Kvt = 2 must be 0 (supercell search) or 1 (propagation-vector search) (file kvt2.sat, "
                               "line 2)... press <enter> to close");

  // A report that cannot be created stops the run.
  std::filesystem::create_directory(dir + "blocked.sup");
  Write_File(dir + "blocked.sat", "t\n1 0.1 5 1 1 1\n4 5 6 90 90 90 1.5406\n20\n1 1\n0 0 0 0 0 0 0 0\n15\n");
  run = Run_Supercell(dir, {"blocked"});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.window.back(), " => Error! ... The report file blocked.sup cannot be created ... press <enter> to close");

  // A bad cell is an input error.
  Write_File(dir + "flat.sat", "t\n1 0.1 5 1 1 0\n4 5 -6 90 90 90 1.5406\n20\n1 1 1\n");
  run = Run_Supercell(dir, {"flat"});
  EXPECT_EQ(run.status, 1);
}

// -h and --help print the usage and --version the version, and end at once; another word starting with '-' is refused with
// status 2 (its usage goes to the standard error), and no input of that name is looked for.
TEST(Tool, HelpOptionsAndUnknownOptions) {
  const std::string dir = test_scratch::Dir();
  for (const char* help : {"-h", "--help"}) {
    const auto run = Run_Supercell(dir, {help});
    EXPECT_EQ(run.status, 0) << help;
    ASSERT_FALSE(run.window.empty()) << help;
    EXPECT_EQ(run.window.front(), "Usage: supercell [input[.sat]]");
    EXPECT_EQ(run.window.back(), "The input file: docs/USER_GUIDE.md in the Helvorin sources.");
  }
  const auto version = Run_Supercell(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.window, std::vector<std::string>{std::string("supercell ") + platform::Suite_Version});
  const std::vector<std::vector<std::string>> refused = {{"-v"}, {"ortho", "--report"}};
  for (const auto& args : refused) {
    const auto run = Run_Supercell(dir, args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_TRUE(run.window.empty()) << args.back();
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "-v.sup"));
}

TEST(Tool, SettingsDirectoryWrittenBack) {
  const std::string dir = test_scratch::Dir();
  const std::string suite = dir + "suite/";
  std::filesystem::create_directory(suite);
  const std::string long_line = "Other=" + std::string(100, 'x');
  Write_File(suite + "yvq.set", "Theme=dark\nLastDirectory = /data/runs\n" + long_line + "\nA=1\nB=2\n");
  Write_File(dir + "k.sat", "t\n1 0.1 5 1 1 1\n4 5 6 90 90 90 1.5406\n20\n1 1\n0 0 0 0 0 0 0 0\n15\n");
  auto run = Run_Supercell(dir, {"k"}, "\n", suite);
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> expected = {"Theme=dark", "LastDirectory=/data/runs/", long_line, "A=1", "B=2"};
  EXPECT_EQ(Read_Lines(suite + "yvq.set"), expected);
}

TEST(Names, FromTheArgumentText) {
  struct Case {
    const char* command;
    const char* input;
    const char* report;
  } cases[] = {
      {"run7", "run7.sat", "run7.sup"},
      {"run7.sat", "run7.sat", "run7.sup"},
      {"RUN7.SAT", "RUN7.SAT.sat", "RUN7.SAT.sup"},
      {"a.sat.b.sat", "a.sat.b.sat", "a.sat.b.sup"},
      {"run7 x", "run7 x.sat", "run7 x.sup"},
  };
  for (const Case& c : cases) {
    std::string in, rep;
    sm::Names_From_Command(c.command, in, rep);
    EXPECT_EQ(in, c.input);
    EXPECT_EQ(rep, c.report);
  }
  EXPECT_EQ(sm::Report_Name_Of_Choice("run.1.sat"), "run.1.sup");
  EXPECT_EQ(sm::Report_Name_Of_Choice("run"), "run.sup");
}

TEST(Names, SplitOfAPath) {
  std::string name, dir;
  window_module::get_name_directory("run.sat", name, dir);
  EXPECT_EQ(name, "run.sat");
  EXPECT_EQ(dir, "");
  window_module::get_name_directory("/data/", name, dir);
  EXPECT_EQ(name, "");
  EXPECT_EQ(dir, "/data/");
  window_module::get_name_directory("/run.sat", name, dir);
  EXPECT_EQ(name, "run.sat");
  EXPECT_EQ(dir, "/");
  std::string same = "/d/e/run.1.sat  ";
  window_module::get_name_directory(same, same, dir);
  EXPECT_EQ(same, "run.1.sat");
  EXPECT_EQ(dir, "/d/e/");
}

TEST(Settings, LookupCases) {
  const std::string dir = test_scratch::Dir();
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "line\n";
  struct Case {
    std::string text;
    std::string last;
    int key_line;
  } cases[] = {
      {"LastDirectory = /data\n", "/data/", 1},
      {"x\nLastDirectory=/data/\n", "/data/", 2},
      {"LastDirectory=C:\n", "C:", 1},
      {"LastDirectory\n", "", 1},
      {"a=b LastDirectory=/c\n", "b LastDirectory=/c/", 1},
      {forty + "LastDirectory=/late\n", "", 0},
  };
  for (const Case& c : cases) {
    Write_File(dir + "yvq.set", c.text);
    sm::Settings s = sm::Settings_Lookup(dir);
    EXPECT_TRUE(s.read);
    EXPECT_EQ(s.last_directory, c.last) << c.text;
    EXPECT_EQ(s.key_line, c.key_line) << c.text;
    s.last_directory = "/new/";
    sm::Settings_Write_Back(s);
    if (c.key_line == 0) {
      EXPECT_EQ(supercell_test::Read_File(dir + "yvq.set"), c.text);
    }
  }
  EXPECT_FALSE(sm::Settings_Lookup("").read);
  EXPECT_FALSE(sm::Settings_Lookup(dir + "nowhere").read);
}

TEST(Settings, DialogChoiceSetsTheLastDirectory) {
  const std::string dir = test_scratch::Dir();
  std::filesystem::create_directories(dir + "data");
  Write_File(dir + "yvq.set", "A=1\nLastDirectory=/old/\nB=2\nC=3\nD=4\n");
  // A search that ends with its results (the bundled input): the settings are written back then.
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/supercell_ortho.sat", dir + "data/run.1.sat");
  Write_File(dir + "empty_input", "");
  platform::Open_Unit(platform::Stdin_Unit, dir + "empty_input", {platform::File_Status::Old, platform::File_Action::Read});
  const std::string cwd = std::filesystem::current_path().string();
  setenv("HELVORIN", dir.c_str(), 1);
  platform::window::Queue_File_Answer({true, dir + "data/run.1.sat"});
  testing::internal::CaptureStdout();
  int status = sm::Supercell_Main(false);
  std::string out = testing::internal::GetCapturedStdout();
  unsetenv("HELVORIN");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(std::filesystem::exists(dir + "data/run.1.sup"));
  const std::vector<std::string> expected = {"A=1", "LastDirectory=" + dir + "data/", "B=2", "C=3", "D=4"};
  EXPECT_EQ(Read_Lines(dir + "yvq.set"), expected);
}

TEST(CpuTime, BlockShownOnce) {
  auto lines = sm::Cpu_Time_Lines(7200.0f);
  const std::vector<std::string> expected = {
      "                  Total CPU-Time",
      "             CPU-seconds:        7200.00",
      "             CPU-minutes:         120.00",
      "             CPU-hours  :           2.00",
      " ",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(sm::Cpu_Time_Lines(1.0e12f)[1], "             CPU-seconds: **************");
}

TEST(Tool, ExactFitShowsAnInfiniteFigureOfMerit) {
  // No peaks: every candidate is accepted with R_factor 0, and its F.O.M. has no finite value.
  const std::string dir = test_scratch::Dir();
  Write_File(dir + "zero.sat", "No peaks\n0 0.1 5 1 1 0\n4 5 6 90 90 90 1.5406\n1 1 2\n");
  auto run = Run_Supercell(dir, {"zero"});
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(Contains(run.window, " => SOLUTION No:    1 (  1  1  1 )  R_factor:      0.0000"));
  EXPECT_TRUE(Contains(run.window, " => SOLUTION No:    1 (  1  1  1 )  F.O.M.:      Infinity"));
  EXPECT_TRUE(Contains(run.window, " => Best solution for  F.O.M (Preferred criterion) = Infinity"));
  EXPECT_TRUE(Contains(run.window, " => The best cell is: 1a x 1b x 1c   (F.O.M. = Infinity )"));
  const auto rep = Read_Lines(dir + "zero.sup");
  EXPECT_EQ(rep.back(), "   2 (    1    1    2 )      0.0000              0      Infinity");
}

}  // namespace tool_test

// Malformed inputs of the files beside the control file, and outputs that cannot be written:
// the single-crystal and flipping-ratio list refused at the row it cannot take, the data file
// named on the command line read in place of a reflection file a former run left, inputs that
// are no regular file refused at once, outputs that could not be written ending the run with
// an error status, a series whose job is refused, and the smaller messages (the .int header, an
// implausible cell, a CIF operator).  The runs of the console program are those of a user.
#include "formats/QZTV_Structure_Files.h"
#include "frontend/console/tests/test_support.h"
#include "platform/format.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace malformed_input_files_test {

namespace {

namespace fs = std::filesystem;
using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

using end_to_end::Has_Line;

// The console program on the arguments, stopped by an alarm after 30 seconds: an input that
// held the run for ever ends with a signal here, not with a hung test.
console_test::Program_Run Run_Or_Alarm(const std::string& dir, const std::vector<std::string>& args) {
  const std::string out_path = dir + "/.stdout.txt";
  std::vector<std::string> words = {HELVORIN_CONSOLE_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    alarm(30);
    execv(argv[0], argv.data());
    _exit(127);
  }
  console_test::Program_Run run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.output = File_Lines(out_path);
  run.text = File_Text(out_path);
  return run;
}

std::string Example(const std::string& name) { return File_Text(std::string(EXAMPLES_DIR) + "/" + name); }

// The text with line n (from 1) replaced.
std::string With_Line(const std::string& text, int n, const std::string& line) {
  std::string out;
  std::size_t start = 0;
  for (int k = 1; start < text.size(); ++k) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += (k == n ? line : text.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return out;
}

// Rows of the single-crystal list that cannot be taken: refused at their line, with the file,
// status 1, never the end of the list; a deviation of 0 (the cluster files the program writes
// hold such rows) stays the file's way of giving none.  The header too names its line.
TEST(MalformedInputs, SingleCrystalRowsAreRefusedAtTheirLine) {
  end_to_end::Copy_Example("cuo_sxtal.pcr");
  const std::string intensities = Example("cuo_sxtal.int");
  const std::string head = intensities.substr(0, intensities.find('\n', intensities.find('\n') + 1) + 1);  // title, format
  const struct {
    const char* what;
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {"an unreadable row", With_Line(intensities, 50, "   1   3   x       0.893       0.500    1"), 50,
       " => This reflection line cannot be read with the format (3i4,2f12.3,i5,3f8.0) (only a line 0 0 0 ends the list)"},
      {"an F^2 of nan", With_Line(intensities, 50, "   1   3   6         nan       0.500    1"), 50,
       " => The intensity of this reflection is not a finite number"},
      {"an infinite F^2", With_Line(intensities, 60, "   1   3   6        -inf       0.500    1"), 60,
       " => The intensity of this reflection is not a finite number"},
      {"a negative sigma", With_Line(intensities, 50, "   1   3   6       0.893      -0.500    1"), 50,
       " => The standard deviation of this reflection is negative or not a finite number: -0.5000"},
      {"a sigma of nan", With_Line(intensities, 175, "   1   3   6       0.893         nan    1"), 175,
       " => The standard deviation of this reflection is negative or not a finite number: NaN"},
      {"no format line", intensities.substr(0, intensities.find('\n') + 1), 2,
       " => Error reading the format item in the integrated intensity file: no line \"(...)\" gives it"},
      {"no header line", head, 3, " => The integrated intensity file ends before its header lines do"},
      {"an unreadable header line", head + "  0.8000   x   0\n", 3, " => Error reading a header line of the integrated intensity file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write_File(test_scratch::Path("bad.int"), c.text);
    const auto run = Run_Console(test_scratch::Dir(), {"cuo_sxtal", "bad.int"});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_TRUE(Has_Line(run.output, " => File bad.int, line " + std::to_string(c.line) + ":")) << run.text;
    EXPECT_TRUE(Has_Line(run.output, c.message)) << c.message << "\n" << run.text;
  }
  // A deviation of 0 is taken as the design's deviation, and the list goes on to its end.
  Write_File(test_scratch::Path("zero.int"), With_Line(intensities, 50, "   1   3   6       0.893       0.000    1"));
  const auto run = Run_Console(test_scratch::Dir(), {"cuo_sxtal", "zero.int"});
  EXPECT_EQ(run.status, 0) << run.text;
}

// A reflection file of the job's name left in the folder (F^2 doubled, as a profile matching of
// the same name writes one) does not replace the data file named on the command line; without
// a data file the search finds it, and the screen names the file it read.
TEST(MalformedInputs, TheDataFileNamedIsTheOneRead) {
  end_to_end::Copy_Example("cuo_sxtal.pcr");
  end_to_end::Copy_Example("cuo_sxtal.int");
  const std::string pcr = Example("cuo_sxtal.pcr");
  auto first_chi2 = [](const console_test::Program_Run& run) {
    for (const std::string& line : run.output)
      if (line.find("=>    Chi2(Intens):") != std::string::npos) return line;
    return std::string();
  };
  const auto alone = Run_Console(test_scratch::Dir(), {"cuo_sxtal", "cuo_sxtal.int"});
  ASSERT_EQ(alone.status, 0) << alone.text;
  // The reflection lines (after the title, format and header lines) with F^2 doubled.
  std::string doubled;
  const std::vector<std::string> lines = File_Lines(test_scratch::Path("cuo_sxtal.int"));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string l = lines[k];
    if (k >= 3 && l.size() >= 36) l = l.substr(0, 12) + platform::Format("(F12.3)", 2.0f * std::stof(l.substr(12, 12))) + l.substr(24);
    doubled += l + "\n";
  }
  Write_File(test_scratch::Path("cuo_sxtal1.hkl"), doubled);
  Write_File(test_scratch::Path("cuo_sxtal.pcr"), pcr);
  const auto named = Run_Console(test_scratch::Dir(), {"cuo_sxtal", "cuo_sxtal.int"});
  EXPECT_EQ(named.status, 0) << named.text;
  EXPECT_EQ(first_chi2(named), first_chi2(alone)) << named.text;
  EXPECT_TRUE(Has_Line(named.output, " => Pattern:   1  cuo_sxtal.int")) << named.text;
  Write_File(test_scratch::Path("cuo_sxtal.pcr"), pcr);
  const auto searched = Run_Console(test_scratch::Dir(), {"cuo_sxtal"});
  EXPECT_NE(first_chi2(searched), first_chi2(alone)) << searched.text;
  EXPECT_FALSE(first_chi2(alone).empty()) << alone.text;
  EXPECT_TRUE(Has_Line(searched.output, " => Pattern:   1  cuo_sxtal1.hkl")) << searched.text;
  EXPECT_NE(File_Text(test_scratch::Path("cuo_sxtal.out")).find(" -> File: cuo_sxtal1.hkl"), std::string::npos);
}

// Every input given as a FIFO is refused at once with its name, never waited on: the control
// file, the data file, an intensity file and the clusters a search reads.
TEST(MalformedInputs, InputsThatAreNoRegularFileAreRefused) {
  for (const char* f : {"nacl.pcr", "nacl.dat", "cuo_sxtal.pcr", "aminoquinoline_sa.pcr"}) end_to_end::Copy_Example(f);
  const struct {
    const char* fifo;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"job.pcr", {"job", "nacl.dat"}, " => Error opening file: job.pcr Unit: 1 (a FIFO, not a file)"},
      {"fifo.dat", {"nacl", "fifo.dat"}, " ==> fifo.dat (a FIFO, not a file): only a regular file is read"},
      {"fifo.int", {"cuo_sxtal", "fifo.int"}, "; fifo.int (a FIFO, not a file)"},
      {"clusters_cltr.int", {"aminoquinoline_sa", "clusters_cltr"}, "; clusters_cltr.int (a FIFO, not a file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fifo);
    ASSERT_EQ(mkfifo(test_scratch::Path(c.fifo).c_str(), 0644), 0);
    const auto run = Run_Or_Alarm(test_scratch::Dir(), c.args);
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_NE(run.text.find(c.message), std::string::npos) << run.text;
    EXPECT_TRUE(fs::is_fifo(test_scratch::Path(c.fifo)));
  }
}

// An output that could not be written (a FIFO or a folder in its place, a file-size limit) is
// named at the end and the run ends with status 1, its other outputs written.
TEST(MalformedInputs, OutputsNotWrittenEndTheRunWithAnError) {
  for (const char* f : {"cuo_sxtal.pcr", "cuo_sxtal.int", "aminoquinoline_pm.pcr", "aminoquinoline_xray.dat"})
    end_to_end::Copy_Example(f);
  ASSERT_EQ(mkfifo(test_scratch::Path("cuo_sxtal_bad_refl.hkl").c_str(), 0644), 0);
  auto run = Run_Or_Alarm(test_scratch::Dir(), {"cuo_sxtal", "cuo_sxtal.int"});
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_NE(run.text.find(" => File not written: cuo_sxtal_bad_refl.hkl: "), std::string::npos) << run.text;
  EXPECT_TRUE(fs::exists(test_scratch::Path("cuo_sxtal.cif")));
  fs::create_directory(test_scratch::Path("aminoquinoline_pm1_cltr.int"));
  run = Run_Or_Alarm(test_scratch::Dir(), {"aminoquinoline_pm", "aminoquinoline_xray.dat"});
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_NE(run.text.find(" => File not written: aminoquinoline_pm1_cltr.int: "), std::string::npos) << run.text;
  EXPECT_TRUE(fs::exists(test_scratch::Path("aminoquinoline_pm.prf")));
}

// The best configurations of a search and its viewer file, with a folder, or a link to one, in
// their place: named at the end, the run ends with status 1, and the other configurations are
// written.
TEST(MalformedInputs, SearchOutputsNotWrittenEndTheRunWithAnError) {
  for (const char* f : {"aminoquinoline_pm.pcr", "aminoquinoline_xray.dat"}) end_to_end::Copy_Example(f);
  // Five temperatures of the search instead of fifty: what is looked at is the outputs, and the
  // whole search under the sanitizers comes near the alarm on a loaded machine.
  const std::string search = Example("aminoquinoline_sa.pcr");
  const std::string temperatures = " 20.00000   0.9000  0.01000       50        2        0            3";
  ASSERT_NE(search.find(temperatures), std::string::npos);
  engine_test::Write_File(test_scratch::Path("aminoquinoline_sa.pcr"),
                          end_to_end::Replaced(search, temperatures, " 20.00000   0.9000  0.01000        5        2        0            3"));
  auto run = Run_Or_Alarm(test_scratch::Dir(), {"aminoquinoline_pm", "aminoquinoline_xray.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  fs::create_directory(test_scratch::Path("aminoquinoline_sa.so1"));
  fs::create_directory(test_scratch::Path("folder"));
  fs::create_directory_symlink("folder", test_scratch::Path("simann.hvx"));
  run = Run_Or_Alarm(test_scratch::Dir(), {"aminoquinoline_sa", "aminoquinoline_pm1_cltr"});
  EXPECT_EQ(run.status, 1) << run.text;
  for (const char* name : {"aminoquinoline_sa.so1", "simann.hvx"})
    EXPECT_NE(run.text.find(std::string(" => File not written: ") + name + ": "), std::string::npos) << name << "\n" << run.text;
  EXPECT_TRUE(fs::is_regular_file(test_scratch::Path("aminoquinoline_sa.so2")));
  EXPECT_TRUE(fs::is_directory(test_scratch::Path("folder")));
  EXPECT_TRUE(fs::is_empty(test_scratch::Path("folder")));
}

// A blank line, or one of spaces, inside a reflection list is read past: only the end mark
// ends the list, and the refinement is the one of the whole list.
TEST(MalformedInputs, BlankLinesInsideAReflectionListAreReadPast) {
  end_to_end::Copy_Example("cuo_sxtal.int");
  const std::string pcr = Example("cuo_sxtal.pcr"), intensities = Example("cuo_sxtal.int");
  auto chi2_lines = [](const console_test::Program_Run& run) {
    std::vector<std::string> found;
    for (const std::string& line : run.output)
      if (line.find("=>    Chi2(Intens):") != std::string::npos) found.push_back(line);
    return found;
  };
  Write_File(test_scratch::Path("cuo_sxtal.pcr"), pcr);
  const auto whole = Run_Console(test_scratch::Dir(), {"cuo_sxtal", "cuo_sxtal.int"});
  ASSERT_EQ(whole.status, 0) << whole.text;
  ASSERT_FALSE(chi2_lines(whole).empty()) << whole.text;
  // Line 50 is a reflection: the blank line goes before it.
  const std::size_t at = [&] {
    std::size_t p = 0;
    for (int k = 1; k < 50; ++k) p = intensities.find('\n', p) + 1;
    return p;
  }();
  for (const std::string blank : {"", "      ", "\t "}) {
    SCOPED_TRACE("\"" + blank + "\"");
    std::string text = intensities;
    text.insert(at, blank + "\n");
    Write_File(test_scratch::Path("blank.int"), text);
    Write_File(test_scratch::Path("cuo_sxtal.pcr"), pcr);
    const auto run = Run_Console(test_scratch::Dir(), {"cuo_sxtal", "blank.int"});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(chi2_lines(run), chi2_lines(whole)) << run.text;
  }
}

// Values of the control file that would crash the run, or change its result without a word:
// an operator that names nothing (soft constraints, the time inversion of a magnetic
// operator), a standard deviation of 0 or below, a linear restraint of no terms or of a
// parameter that is not refined, search limits that leave a parameter no room.  Each is
// refused with its line and the control file, status 1, the control file kept.
TEST(MalformedInputs, ValuesThatNameNothingAreRefusedAtTheirLine) {
  using Edits = std::vector<std::pair<std::string, std::string>>;
  const Edits distance_one = {{"   2   0   0 0.0", "   2   1   0 0.0"}}, angle_one = {{"   2   0   0 0.0", "   2   0   1 0.0"}};
  const Edits restraint_one = {{"   0   0   1   0   1   0   0   0   0   1", "   0   0   1   0   1   0   0   0   1   1"}};
  auto before_plot = [](Edits e, const std::string& lines) {
    e.push_back({"!  2Th1/TOF1", lines + "!  2Th1/TOF1"});
    return e;
  };
  const std::string ops = " names no operator (1 to 36, or -1 to -36 with the inversion)";
  const struct {
    const char* what;
    std::vector<std::string> files;  // the control file first, then the data
    Edits edits;
    std::string message;
    int line;
  } cases[] = {
      {"distance operator the most negative integer", {"nacl.pcr", "nacl.dat"},
       before_plot(distance_one, "Na    Cl    -2147483648   0.5 0 0 2.82 0.01\n"),
       " =>  Distance constraint 1 of phase 1: the operator -2147483648" + ops, 50},
      {"distance operator 193", {"nacl.pcr", "nacl.dat"}, before_plot(distance_one, "Na    Cl    193   0.5 0 0 2.82 0.01\n"),
       " =>  Distance constraint 1 of phase 1: the operator 193" + ops, 50},
      {"distance operator 0", {"nacl.pcr", "nacl.dat"}, before_plot(distance_one, "Na    Cl    0   0.5 0 0 2.82 0.01\n"),
       " =>  Distance constraint 1 of phase 1: the operator 0" + ops, 50},
      {"distance sigma 0", {"nacl.pcr", "nacl.dat"}, before_plot(distance_one, "Na    Cl    1   0.5 0 0 2.82 0.0\n"),
       " =>  Distance constraint 1 of phase 1: the standard deviation Sigma must be above 0, not 0.00000", 50},
      {"angle operator the most negative integer", {"nacl.pcr", "nacl.dat"},
       before_plot(angle_one, "Na  Cl  Na     1 -2147483648 0 0 0 0.5 0.5 0.5 90.0 1.0\n"),
       " =>  Angle constraint 1 of phase 1: the operator -2147483648" + ops, 50},
      {"angle operator 99999", {"nacl.pcr", "nacl.dat"}, before_plot(angle_one, "Na  Cl  Na     99999 1 0 0 0 0.5 0.5 0.5 90.0 1.0\n"),
       " =>  Angle constraint 1 of phase 1: the operator 99999" + ops, 50},
      {"linear restraint of no terms", {"nacl.pcr", "nacl.dat"}, before_plot(restraint_one, "Res1  0  1.0  0.1\n1.0 1\n"),
       " =>  Number of coefficients 0 of linear restraint #1 is below 1", 50},
      {"linear restraint of a parameter not refined", {"nacl.pcr", "nacl.dat"}, before_plot(restraint_one, "Res1  1  1.0  0.1\n1.0 9\n"),
       " =>  Linear restraint #1: the parameter number 9 of term 1 is outside the refined parameters 1 to 7", 51},
      {"linear restraint of sigma 0", {"nacl.pcr", "nacl.dat"}, before_plot(restraint_one, "Res1  1  1.0  0.0\n1.0 1\n"),
       " =>  Linear restraint #1: the standard deviation Sigma must be above 0, not 0.00000", 50},
      {"time inversion 99", {"perovskite_k100_group.pcr", "perovskite_k100.dat"}, {{"SYMM x,-y,-z,-1", "SYMM x,-y,-z,99"}},
       " =>  The time inversion 99 is neither +1 nor -1 in line: SYMM x,-y,-z,99", 43},
      {"time inversion the most negative integer", {"perovskite_k100_group.pcr", "perovskite_k100.dat"},
       {{"SYMM -x,y,z,+1", "SYMM -x,y,z,-2147483648"}},
       " =>  The time inversion -2147483648 is neither +1 nor -1 in line: SYMM -x,y,z,-2147483648", 47},
      {"search limits high-low", {"aminoquinoline_sa.pcr", "aminoquinoline_xray.dat"},
       {{"   4      0.0000    180.0000", "   4    180.0000      0.0000"}},
       " =>  Limit line #4 (parameter 4): the lower limit 180.00000 is above the upper limit 0.00000", 0},
      {"search step of 0", {"aminoquinoline_sa.pcr", "aminoquinoline_xray.dat"},
       {{"   2      0.0000      1.0000      0.1000", "   2      0.0000      1.0000      0.0000"}},
       " =>  Limit line #2 (parameter 2): the step is 0, and the search would never move the parameter", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pcr = Example(c.files[0]);
    for (const auto& [from, to] : c.edits) {
      ASSERT_NE(pcr.find(from), std::string::npos) << from;
      pcr.replace(pcr.find(from), from.size(), to);
    }
    Write_File(test_scratch::Path(c.files[0]), pcr);
    end_to_end::Copy_Example(c.files[1]);
    const std::string job = c.files[0].substr(0, c.files[0].size() - 4);
    const auto run = Run_Or_Alarm(test_scratch::Dir(), {job, c.files[1]});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_TRUE(Has_Line(run.output, c.message)) << c.message << "\n" << run.text;
    // The line of the value (for a limit line, the one the file holds it on).
    int line = c.line;
    if (line == 0) {
      const std::vector<std::string> lines = File_Lines(test_scratch::Path(c.files[0]));
      for (std::size_t k = 0; k < lines.size() && line == 0; ++k)
        if (lines[k].find(c.edits[0].second) != std::string::npos) line = int(k + 1);
    }
    EXPECT_TRUE(Has_Line(run.output, platform::Format("(A,I6,A)", " => Please check your input file at line: ", line, " !"))) << run.text;
    EXPECT_TRUE(Has_Line(run.output, " => Control file: " + fs::canonical(test_scratch::Path(c.files[0])).string())) << run.text;
    EXPECT_EQ(File_Text(test_scratch::Path(c.files[0])), pcr);
  }
}

// What users get wrong, told at its place while the job runs: an occupancy above what its
// site holds, a fractional coordinate beyond 1.2, two phases of one name.  Each warning names
// the control file's line; the run ends well.
TEST(MalformedInputs, MistakesThatRunAreToldAtTheirLine) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> edits;
    std::vector<std::string> said;
  } cases[] = {
      {"site fractions given as 1.0 on the mirror", {"pbso4_cwn.pcr", "PBSO4.CWN"},
       {{"Pb     PB       0.18820  0.25000  0.16700  0.78957   0.50000", "Pb     PB       0.18820  0.25000  0.16700  0.78957   1.00000"},
        {"O1     O       -0.09500  0.25000  0.60000  0.78957   0.50000", "O1     O       -0.09500  0.25000  0.60000  0.78957   1.00000"}},
       {" => Warning! Atom Pb of phase 1: its occupancy Occ = 1.00000 is above what its site holds, m/M = 0.50000 (multiplicity 4 of 8)",
        " => Please check your input file at line:     35 !",
        " => Warning! Atom O1 of phase 1: its occupancy Occ = 1.00000 is above what its site holds, m/M = 0.50000 (multiplicity 4 of 8)",
        " => Please check your input file at line:     39 !"}},
      {"a coordinate beyond 1.2", {"nacl.pcr", "nacl.dat"},
       {{"Na     NA       0.00000  0.00000  0.00000", "Na     NA       2.00000  0.00000  0.00000"}},
       {" =>  Warning!!, Fractional coordidate of atom Na     exceeds 1.2!", " => Please check your input file at line:     33 !"}},
      // A job of several patterns names its data files itself.
      {"two phases of one name", {"nac_caf2_joint.pcr", "PG3_22048.gsa", "nac_caf2_xray.dat"}, {{"\nCaF2\n", "\nNa2Ca3Al2F14\n"}},
       {" => Warning! Phase 2 has the name of phase 1, \"Na2Ca3Al2F14\": give each phase a name of its own",
        " => Please check your input file at line:    116 !"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pcr = Example(c.files[0]);
    for (const auto& [from, to] : c.edits) {
      ASSERT_NE(pcr.find(from), std::string::npos) << from;
      pcr.replace(pcr.find(from), from.size(), to);
    }
    Write_File(test_scratch::Path(c.files[0]), pcr);
    for (std::size_t k = 1; k < c.files.size(); ++k) end_to_end::Copy_Example(c.files[k]);
    std::vector<std::string> args = {c.files[0].substr(0, c.files[0].size() - 4)};
    if (c.files.size() == 2) args.push_back(c.files[1]);
    const auto run = Run_Or_Alarm(test_scratch::Dir(), args);
    EXPECT_EQ(run.status, 0) << run.text;
    for (const std::string& line : c.said) EXPECT_TRUE(Has_Line(run.output, line)) << line << "\n" << run.text;
    EXPECT_NE(run.text.find(" => Control file: "), std::string::npos) << run.text;
  }
}

// A job named with dots keeps its whole name: its control file, its data file found by that
// name, its listing; ".pcr" given with it is cut.
TEST(MalformedInputs, AJobNamedWithDotsKeepsItsName) {
  const std::string job = "g111_2.0_2.0_2";
  end_to_end::Copy_Example("nacl.pcr", job + ".pcr");
  end_to_end::Copy_Example("nacl.dat", job + ".dat");
  for (const std::string& given : {job, job + ".pcr"}) {
    SCOPED_TRACE(given);
    fs::remove(test_scratch::Path(job + ".out"));
    const auto run = Run_Or_Alarm(test_scratch::Dir(), {given});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_TRUE(fs::exists(test_scratch::Path(job + ".out"))) << run.text;
    EXPECT_FALSE(fs::exists(test_scratch::Path("g111_2.0_2.0.out"))) << run.text;
  }
}

// A few short refinements of the bundled examples, two cycles each on three threads: under the
// sanitizers (the stage of ./test.sh that runs these tests) they check the cycles themselves,
// the per-thread scratch arrays of the pattern pass and of the reflection terms among them,
// where the other inputs of these tests stop before the first cycle.
TEST(MalformedInputs, ShortRefinementsOfTheExamplesRunClean) {
  const console_test::Thread_Setting three_threads("3");
  const std::vector<std::vector<std::string>> jobs = {{"nacl.pcr", "nacl.dat"},
                                                      {"pbso4_cwn.pcr", "PBSO4.CWN"},
                                                      {"cuo_sxtal.pcr", "cuo_sxtal.int"},
                                                      {"perovskite_k100_group.pcr", "perovskite_k100.dat"}};
  for (const auto& files : jobs) {
    SCOPED_TRACE(files[0]);
    std::string pcr = Example(files[0]);
    // The cycle count is the first number of the line after the "!NCY" comment.
    const std::size_t head = pcr.find("\n!NCY");
    ASSERT_NE(head, std::string::npos);
    const std::size_t line = pcr.find('\n', head + 1) + 1;
    const std::size_t first = pcr.find_first_not_of(' ', line), end = pcr.find(' ', first);
    pcr.replace(first, end - first, "2");
    Write_File(test_scratch::Path(files[0]), pcr);
    end_to_end::Copy_Example(files[1]);
    const auto run = Run_Console(test_scratch::Dir(), {files[0].substr(0, files[0].size() - 4), files[1]});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find("CYCLE:       2"), std::string::npos) << run.text;
    for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
      EXPECT_EQ(run.text.find(report), std::string::npos) << run.text;
  }
}

// A series: the calculated pattern of a file (.calc) that cannot be written, and the copies of
// the plot files cut by a file-size limit, end the series with status 1; a control file whose
// count of refined parameters no table holds stops the series with the job's own message.
TEST(MalformedInputs, SeriesOutputsAndRefusedJobs) {
  for (const char* f : {"cuo_series.pcr", "cuo_t1.dat", "cuo_t2.dat"}) end_to_end::Copy_Example(f);
  const std::string pcr = Example("cuo_series.pcr");
  fs::create_directory(test_scratch::Path("cuo_t1.calc"));
  auto run = Run_Or_Alarm(test_scratch::Dir(), {"seq", "cuo_series", "cuo_t.dat", "1", "2", "NNNNY", "n"});
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_NE(run.text.find(" => File not written: cuo_t1.calc: "), std::string::npos) << run.text;
  EXPECT_TRUE(fs::exists(test_scratch::Path("cuo_t2.calc")));
  fs::remove_all(test_scratch::Path("cuo_t1.calc"));

  Write_File(test_scratch::Path("cuo_series.pcr"), pcr);
  run = console_test::Run_Console(test_scratch::Dir(), {"seq", "cuo_series", "cuo_t.dat", "1", "2", "YNNNN", "n"}, "", 20000);
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_NE(run.text.find(" => Error writing file "), std::string::npos) << run.text;
  // The plot file kept for each data file is a copy of the cut one, and named with it.
  for (const char* kept : {"cuo_t1.prf", "cuo_t2.prf"})
    EXPECT_TRUE(Has_Line(run.output, std::string(" => File not written: ") + kept + ": a copy of cuo_series.prf, which could not be written whole"))
        << kept << "\n" << run.text;

  const std::string count = "    !Number of refined parameters";
  const std::size_t at = pcr.find(count);
  ASSERT_NE(at, std::string::npos);
  std::string text = pcr;
  const std::size_t start = text.rfind('\n', at) + 1;
  text.replace(start, at - start, "     501");
  Write_File(test_scratch::Path("cuo_series.pcr"), text);
  run = Run_Or_Alarm(test_scratch::Dir(), {"seq", "cuo_series", "cuo_t.dat", "1", "2", "NNNNN", "n"});
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_TRUE(Has_Line(run.output, " => The series stops at cuo_t1.dat:")) << run.text;
  EXPECT_NE(run.text.find("Number of refined parameters = 501 is outside its range 0 to 500"), std::string::npos) << run.text;
}

// A cell that no reflection of the pattern reaches is refused with its three edges set apart.
TEST(MalformedInputs, ImplausibleCellNamesItsEdgesApart) {
  end_to_end::Copy_Example("nacl.dat");
  std::string pcr = Example("nacl.pcr");
  const std::string cell = "   5.640200   5.640200   5.640200";
  ASSERT_NE(pcr.find(cell), std::string::npos);
  pcr.replace(pcr.find(cell), cell.size(), "   123456.7   123456.7   123456.7");
  Write_File(test_scratch::Path("nacl.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"nacl", "nacl.dat"});
  EXPECT_EQ(run.status, 1) << run.text;
  // 123456.7 in single precision is 123456.703125.
  EXPECT_TRUE(Has_Line(run.output, " => The cell of phase 1 (a, b, c: 123456.7031, 123456.7031, 123456.7031 A) is implausible: no "
                                   "reflection of it reaches pattern 1"))
      << run.text;
}

// A CIF operator that is no symmetry operation is refused at its own line, not at the loop's.
TEST(MalformedInputs, CifOperatorRefusedAtItsLine) {
  const std::string path = test_scratch::Path("op.cif");
  Write_File(path,
             "data_t\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 90\n_cell_angle_beta 100\n"
             "_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,y+1/2,-z'\n'2x,y,z'\n"
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0.1 0.2 0.3\n");
  QZTV_Structure_Files::Cell_Type cell;
  QZTV_Structure_Files::SpaceGroup_Type spg;
  QZTV_Structure_Files::Atom_Set_Type atoms;
  QZTV_Structure_Files::Init_Err_Structure_Files();
  QZTV_Structure_Files::Read_Structure_File(path, cell, spg, atoms, "cif");
  EXPECT_TRUE(QZTV_Structure_Files::Structure_Files_Error);
  EXPECT_NE(QZTV_Structure_Files::Structure_Files_Error_Message.find("(file: " + path + ", line: 12)"), std::string::npos)
      << QZTV_Structure_Files::Structure_Files_Error_Message;
}

}  // namespace

}  // namespace malformed_input_files_test

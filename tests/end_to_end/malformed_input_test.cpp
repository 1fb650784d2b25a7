// Malformed inputs, as careless users and damaged files make them: a fixed-seed table of
// mutations of the bundled control and data files (numbers replaced by extreme values, lines
// dropped, doubled or cut, files truncated), each run by the built console program in a fresh
// copy.  No run may crash or hang (a time limit per run), end with status 0 after reporting an
// error, change its data file, or leave the control file cut or a partial file behind, and a
// refusal names the file and line it is about.  The bundled structure files get the same
// mutations through the structure-file reader.
#include "engine/control_file/Integer_Fields.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "formats/QZTV_Structure_Files.h"
#include "platform/format.h"
#include "frontend/console/tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace malformed_input_test {

namespace {

namespace fs = std::filesystem;
using console_test::File_Text;
using console_test::Write_File;

constexpr int Runs = 100;
constexpr int Parallel_Runs = 4;
constexpr int Seconds_Per_Run = 30;

const char* const Extreme_Integers[] = {"-2", "-1", "0", "99999999", "2147483647", "-2147483648", "99999999999"};
const char* const Extreme_Reals[] = {"1e38", "-1e38", "1d5", "NaN", "0.0", "-0.0", "1.0e-38"};

std::vector<std::string> Split_Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// One mutation of the text, chosen by the generator.
std::string Mutate(const std::string& text, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return std::size_t(std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)); };
  std::vector<std::string> lines = Split_Lines(text);
  if (lines.empty()) return text;
  const std::size_t kind = pick(6);
  if (kind <= 2) {
    static const std::regex number(R"(-?\d+(\.\d*)?([eE][-+]?\d+)?)");
    std::vector<std::size_t> with_numbers;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find_first_not_of(' ') != std::string::npos && lines[i][lines[i].find_first_not_of(' ')] != '!' &&
          std::regex_search(lines[i], number))
        with_numbers.push_back(i);
    if (with_numbers.empty()) return text;
    std::string& line = lines[with_numbers[pick(with_numbers.size())]];
    std::vector<std::smatch> found;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
      found.push_back(*it);
    const std::smatch& m = found[pick(found.size())];
    const bool real = m.str().find('.') != std::string::npos;
    const std::string value = real ? Extreme_Reals[pick(std::size(Extreme_Reals))] : Extreme_Integers[pick(std::size(Extreme_Integers))];
    line = line.substr(0, std::size_t(m.position())) + value + line.substr(std::size_t(m.position() + m.length()));
  } else if (kind == 3) {
    lines.erase(lines.begin() + long(pick(lines.size())));
  } else if (kind == 4) {
    const std::size_t i = pick(lines.size());
    lines.insert(lines.begin() + long(i), lines[i]);
  } else {
    return text.substr(0, pick(text.size()));
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

struct Job {
  std::string code, data;
};

struct Outcome {
  int seed = 0;
  std::string dir, mutated;
  pid_t pid = -1;
  std::chrono::steady_clock::time_point start;
};

// Whether the program's output places its refusal: a line number with the control or the
// data file.
bool Names_File_And_Line(const std::string& output) {
  static const std::regex line_number(R"(line:? +\d+)");
  static const std::regex file(R"((Control file: |Data file )\S*nacl\.(pcr|dat))");
  return std::regex_search(output, line_number) && std::regex_search(output, file);
}

// Starts the console program on the job in dir; its output goes to dir/.stdout.txt.
pid_t Start(const std::string& dir, const Job& job) {
  std::vector<std::string> words = {HELVORIN_CONSOLE_BINARY, job.code};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = dir + "/.stdout.txt";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (fd < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    const struct rlimit cpu = {Seconds_Per_Run, Seconds_Per_Run};
    setrlimit(RLIMIT_CPU, &cpu);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Everything a finished run must satisfy.
void Check(const Outcome& o, int status, bool timed_out, const Job& job, const std::string& original_pcr,
           const std::string& original_data) {
  const std::string what = "seed " + std::to_string(o.seed) + " (" + o.mutated + ") in " + o.dir;
  ASSERT_FALSE(timed_out) << "hangs: " << what;
  ASSERT_TRUE(WIFEXITED(status)) << "crashes with signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ": " << what;
  const int code = WEXITSTATUS(status);
  const std::string output = File_Text(o.dir + "/.stdout.txt");
  EXPECT_TRUE(code == 0 || code == 1) << "status " << code << ": " << what << "\n" << output;
  EXPECT_EQ(output.find("internal error"), std::string::npos) << what << "\n" << output;
  if (code == 0) {
    EXPECT_EQ(output.find("Program interrupted"), std::string::npos) << "status 0 after an error: " << what;
  }
  // A refusal of the input names the file and the line it is about.
  if (code != 0 && output.find("Program interrupted") != std::string::npos) {
    EXPECT_TRUE(Names_File_And_Line(output)) << "refused without a place: " << what << "\n" << output;
  }
  // The data file is never touched; the control file is rewritten only by a run that ended
  // well, and never left cut.
  const std::string data_now = File_Text(o.dir + "/" + job.data);
  const std::string data_before = o.mutated == job.data ? File_Text(o.dir + "/.mutated") : original_data;
  EXPECT_EQ(data_now, data_before) << "data file changed: " << what;
  if (code != 0) {
    const std::string pcr_before = o.mutated == job.code + ".pcr" ? File_Text(o.dir + "/.mutated") : original_pcr;
    EXPECT_EQ(File_Text(o.dir + "/" + job.code + ".pcr"), pcr_before) << "control file changed by a failed run: " << what;
  }
  for (const auto& entry : fs::directory_iterator(o.dir))
    EXPECT_NE(entry.path().extension(), ".partial") << what;
}

TEST(MalformedInputs, ConsoleRunsEndCleanly) {
  const Job job{"nacl", "nacl.dat"};
  // One cycle is enough to reach every stage; the example's ten would only take longer.
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string cycles = "\n 10  0.10";
  ASSERT_NE(pcr.find(cycles), std::string::npos);
  pcr.replace(pcr.find(cycles), cycles.size(), "\n  1  0.10");
  const std::string data = File_Text(std::string(EXAMPLES_DIR) + "/nacl.dat");

  std::mt19937 rng(87);
  std::vector<Outcome> running;
  int next = 0;
  auto finish = [&](std::size_t i, int status, bool timed_out) {
    Check(running[i], status, timed_out, job, pcr, data);
    if (!HasFailure()) fs::remove_all(running[i].dir);
    running.erase(running.begin() + long(i));
  };
  while (next < Runs || !running.empty()) {
    while (next < Runs && int(running.size()) < Parallel_Runs) {
      Outcome o;
      o.seed = next++;
      o.dir = test_scratch::Path("run" + std::to_string(o.seed));
      fs::create_directories(o.dir);
      const bool mutate_pcr = std::uniform_int_distribution<int>(0, 2)(rng) != 0;
      o.mutated = mutate_pcr ? job.code + ".pcr" : job.data;
      const std::string changed = Mutate(mutate_pcr ? pcr : data, rng);
      Write_File(o.dir + "/" + job.code + ".pcr", mutate_pcr ? changed : pcr);
      Write_File(o.dir + "/" + job.data, mutate_pcr ? data : changed);
      Write_File(o.dir + "/.mutated", changed);
      o.pid = Start(o.dir, job);
      ASSERT_GT(o.pid, 0);
      o.start = std::chrono::steady_clock::now();
      running.push_back(o);
    }
    bool any = false;
    for (std::size_t i = 0; i < running.size(); ++i) {
      int status = 0;
      if (waitpid(running[i].pid, &status, WNOHANG) == running[i].pid) {
        finish(i, status, false);
        any = true;
        break;
      }
      if (std::chrono::steady_clock::now() - running[i].start > std::chrono::seconds(Seconds_Per_Run)) {
        kill(running[i].pid, SIGKILL);
        waitpid(running[i].pid, &status, 0);
        finish(i, status, true);
        any = true;
        break;
      }
    }
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Each refusal names the file and the line, and the parameter where one is at fault: codewords
// that give no parameter number (found only after the set-up has read the data), counts and
// codes out of range, a count of refined parameters that the codewords leave short, a reflection-input
// code refused at the reflection stage, a pattern left without reflections by its wavelength, a
// refined preferred orientation of zero, a control file or a data file that ends
// early or holds a number out of range.
TEST(MalformedInputs, RefusalsNameTheFileAndLine) {
  const std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string data = File_Text(std::string(EXAMPLES_DIR) + "/nacl.dat");
  struct Case {
    const char* what;
    bool in_data;
    int line;                  // the line changed (from 1); 0: the file is cut
    std::string from, to;      // in that line; for a cut, `to` is the number of bytes kept
    std::vector<std::string> expected;  // output lines, the control file's own added below
  };
  auto at = [](int line) { return platform::Format("(A,I6,A)", " => Please check your input file at line: ", line, " !"); };
  const Case cases[] = {
      {"codeword beyond 32 bits", false, 40, "     11.00000", "   2147483647", {" => Parameter: Scale_ph1_pat1", at(40)}},
      {"codeword of 1e38", false, 22, "21.00", "1e38 ", {" => Parameter: Bck_0_pat1", at(22)}},
      {"codeword with a D exponent", false, 34, "0.00      0.00", "0.00      1d5", {" => Parameter: Occ_Na_ph1", at(34)}},
      {"negative count", false, 16, "       7", "      -2",
       {" =>  Number of refined parameters = -2 is outside its range 0 to 500", at(16)}},
      {"count beyond the codewords", false, 16, "       7", "       9", {at(16), " =>  Hole(s) in the Normal Matrix"}},
      {"reflection input code out of range", false, 29, "   0   0   0   0   0        233",
       "   0   7   0   0   0        233", {" => Irf = 7 of phase 1 in pattern 1", at(29), " =>  Illegal IRF value"}},
      {"wavelength of zero", false, 10, " 1.540560", " 0.000000", {" => Pattern 1: Lambda1 =   0.00000", at(10)}},
      {"preferred orientation of zero refined", false, 49, "0.00     0.00", "0.00    61.00",
       {" => Phase 1 in pattern 1: Pref1 and Pref2 are zero and Pref2 is refined", at(48), " => Nor = 0 of pattern 1", at(4)}},
      // Counts beyond what the tables hold, and codes that name nothing, refused on their own
      // line with their value: never left to overflow a sum, to run past an array or to stop
      // the run later without a place.
      {"atoms beyond a 32-bit sum", false, 29, "   2   0   0 0.0", "2147483642   0   0 0.0",
       {" =>  Wrong number of atoms (all phases together at most 830) in Phase:   1", " =>  Nat = 2147483642 is outside its range 0 to 830", at(29)}},
      {"further parameters one beyond the slots", false, 29, "   0   0   0   0   0        233", "   0   0   0   0 1704        233",
       {" =>  Further parameters Furth of phase 1 = 1704 is outside its range 0 to 1703", at(29)}},
      {"further parameters far beyond the slots", false, 29, "   0   0   0   0   0        233", "   0   0   0   0 65536        233",
       {" =>  Further parameters Furth of phase 1 = 65536 is outside its range 0 to 1703", at(29)}},
      {"further parameters 99999", false, 29, "   0   0   0   0   0        233", "   0   0   0   0 99999        233",
       {" =>  Further parameters Furth of phase 1 = 99999 is outside its range 0 to 1703", at(29)}},
      {"job code -7", false, 4, "   0   5   1", "  -7   5   1", {" =>  Job of pattern 1 = -7 is outside its range -4 to 4", at(4)}},
      {"job code 21", false, 4, "   0   5   1", "  21   5   1", {" =>  Job of pattern 1 = 21 is outside its range -4 to 4", at(4)}},
      {"job code 999", false, 4, "   0   5   1", " 999   5   1", {" =>  Job of pattern 1 = 999 is outside its range -4 to 4", at(4)}},
      {"profile function -1 of the pattern", false, 4, "   0   5   1", "   0  -1   1",
       {" =>  Profile function Npr of pattern 1 = -1 is outside its range 0 to 13", at(4)}},
      {"profile function 25 of the pattern", false, 4, "   0   5   1", "   0  25   1",
       {" =>  Profile function Npr of pattern 1 = 25 is outside its range 0 to 13", at(4)}},
      {"profile function 999 of the pattern", false, 4, "   0   5   1", "   0 999   1",
       {" =>  Profile function Npr of pattern 1 = 999 is outside its range 0 to 13", at(4)}},
      {"profile function -1 of the phase", false, 29, "233.770   0   5   0", "233.770   0  -1   0",
       {" =>  Profile function Npr of phase 1 in pattern 1 = -1 is outside its range 0 to 13", at(29)}},
      {"profile function 14 of the phase", false, 29, "233.770   0   5   0", "233.770   0  14   0",
       {" =>  Profile function Npr of phase 1 in pattern 1 = 14 is outside its range 0 to 13", at(29)}},
      {"Pearson VII with the pseudo-Voigt's shape", false, 29, "233.770   0   5   0", "233.770   0   6   0",
       {" => Phase 1 in pattern 1: the Pearson VII exponent m = 0.5000 is below 0.6 (Shape1, X, Y)", at(39),
        " =>  Pearson VII M-value unacceptable!"}},
      {"preferred orientation model -1", false, 4, "   0   5   1   0   0   0   0", "   0   5   1   0   0   0  -1",
       {" =>  Preferred orientation model Nor of pattern 1 = -1 is outside its range 0 to 3", at(4)}},
      {"preferred orientation model 4", false, 4, "   0   5   1   0   0   0   0", "   0   5   1   0   0   0   4",
       {" =>  Preferred orientation model Nor of pattern 1 = 4 is outside its range 0 to 3", at(4)}},
      {"data-file format -1", false, 7, "   0   0   1   0   1   0   0   0   0   1   0", "   0   0   1   0   1   0   0   0   0   1  -1",
       {" =>  Data-file format Ins of pattern 1 = -1 is not a format of the data-file reader (0 to 14, -4, -11 or -14)", at(7)}},
      {"data-file format 15", false, 7, "   0   0   1   0   1   0   0   0   0   1   0", "   0   0   1   0   1   0   0   0   0   1  15",
       {" =>  Data-file format Ins of pattern 1 = 15 is not a format of the data-file reader (0 to 14, -4, -11 or -14)", at(7)}},
      {"data-file format 99", false, 7, "   0   0   1   0   1   0   0   0   0   1   0", "   0   0   1   0   1   0   0   0   0   1  99",
       {" =>  Data-file format Ins of pattern 1 = 99 is not a format of the data-file reader (0 to 14, -4, -11 or -14)", at(7)}},
      // A line the user meant otherwise, told in the user's terms.
      {"an atom line beyond Nat", false, 29, "   2   0   0 0.0", "   1   0   0 0.0",
       {" =>  Phase 1 declares Nat = 1, and this line holds one more atom: raise Nat or remove the line", at(35)}},
      {"an atom label beyond its six characters", false, 33, "Na     NA       0.00000", "Natrium1 NA     0.00000",
       {" =>  The label \"Natrium1\" of atom 1 in phase 1 is longer than 6 characters", at(33)}},
      {"Nat beyond the atom lines", false, 29, "   2   0   0 0.0", "   3   0   0 0.0",
       {" =>  Phase 1 declares Nat = 3, and its atom lines end after atom 2: this line is not an atom line", at(39)}},
      {"a space-group text that is no symbol", false, 31, "F m -3 m", "X Y Z   ",
       {" =>  The symbol \"X Y Z\" is not a space-group symbol (no table symbol, group number or Hall symbol) Phase:   1",
        at(31)}},
      {"a refined wavelength of zero", false, 19, "0.000000    0.00   0", "0.000000   81.00   0",
       {" =>  Pattern 1: the wavelength Lambda = 0.00000 of the zero-point line is refined, and must then hold the "
        "wavelength it starts from",
        at(19)}},
      {"a space-group text the library refuses without quoting it", false, 31, "F m -3 m", "P 21/q  ",
       {" => Error in the provided symbol/number of the space group Phase:   1", " =>  The space-group text was \"P 21/q\"",
        at(31)}},
      {"a space-group text refused with a long reason", false, 31, "F m -3 m   ", "P 4/m m m m",
       {" =>  character \"/\" is not part of a rotation symbol) Phase:   1", at(31)}},
      {"a Hall text without its lattice letter", false, 31, "F m -3 m", "HALL 222",
       {" =>  The text \"222\" is not a Hall symbol: no lattice letter (P A B C I R F) leads it Phase:   1", at(31)}},
      // Values whose absolute value, or whose parameter number, no integer holds: refused on
      // their line before anything takes the absolute value or converts them.
      {"atom type the most negative integer", false, 33, "   0   0   0    0", "   0   0 -2147483648    0",
       {" =>  Atom type N_t of atom Na = -2147483648 is outside its range -5 to 5", at(33)}},
      {"atom type the largest integer", false, 35, "   0   0   0    0", "   0   0 2147483647    0",
       {" =>  Atom type N_t of atom Cl = 2147483647 is outside its range -5 to 5", at(35)}},
      {"phase kind the most negative integer", false, 29, " 1.0   0   0", " 1.0 -2147483648   0",
       {" =>  Phase kind Jbt of phase 1 = -2147483648 is outside its range -15 to 15", at(29)}},
      {"phase kind 16", false, 29, " 1.0   0   0", " 1.0  16   0",
       {" =>  Phase kind Jbt of phase 1 = 16 is outside its range -15 to 15", at(29)}},
      // Codes whose absolute value is taken as soon as they are read: the most negative
      // integer, which has none, is refused on its own line.
      {"reflection input the most negative integer", false, 29, "   0   0   0   0   0        233",
       "   0 -2147483648   0   0   0        233",
       {" => Irf = -2147483648 of phase 1 in pattern 1", at(29), " =>  Illegal IRF value"}},
      {"propagation vectors the most negative integer", false, 29, "233.770   0   5   0", "233.770 -2147483648   5   0",
       {" =>  Propagation vectors Nvk of phase 1 = -2147483648 is outside its range -384 to 384", at(29)}},
      {"propagation vectors beyond the table", false, 29, "233.770   0   5   0", "233.770 385   5   0",
       {" =>  Propagation vectors Nvk of phase 1 = 385 is outside its range -384 to 384", at(29)}},
      {"plot option the most negative integer", false, 7, "   0   0   1   0   1   0   0   0   0   1   0",
       "   0   0   1   0   1   0 -2147483648   0   0   1   0",
       {" =>  Plot option Ls2 of pattern 1 = -2147483648 is outside its range -2147483647 to 2147483647", at(7)}},
      {"job kind the most negative integer", false, 4, "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
       "   0   5   1   0   0   0   0   0   0   0   0   0   0   0 -2147483648   0   0   0   0",
       {" =>  Job kind Cry = -2147483648 is outside its range -2147483647 to 2147483647", at(4)}},
      // b and c follow a in the cubic lattice, and their numbers are given back: a number
      // beyond the parameters stays as the file gave it, and its refusal finds its line.
      {"cell codeword beyond the parameters", false, 46, "   61.00000   61.00000   61.00000", "   99990.00   61.00000   61.00000",
       {" => Parameter: Cell_A_ph1_pat1", at(46)}},
      {"codeword of 1e20 at a special position", false, 34, "0.00     0.00     0.00     0.00", "1e20     0.00     0.00     0.00",
       {" => Parameter: X_Na_ph1", at(34)}},
      // The value that upsets the run is named, not what it upsets: an energy in keV given as
      // the X-ray wavelength, the right-side width line of the split pseudo-Voigt left out.
      {"an X-ray wavelength given as an energy in keV", false, 10, " 1.540560", " 8.047800",
       {" => Pattern 1: the X-ray wavelength Lambda1 = 8.04780 A is longer than any X-ray tube gives (3.0 A)",
        " => Is it an energy in keV? 8.04780 keV is a wavelength of 1.54060 A", at(10)}},
      {"the split pseudo-Voigt without its right-side widths", false, 29, "233.770   0   5   0", "233.770   0  11   0",
       {" => Phase 1 in pattern 1: the profile function Npr = 11 (split pseudo-Voigt)",
        " => takes a line of five right-side widths (and its line of codes) after the width lines; this line holds six values",
        " => (the cell line?): the line of the five widths is missing before it", at(45)}},
      {"control file cut", false, 0, "", "900", {at(19)}},
      {"range of the data file", true, 3, "75.000", "1e38", {" => Data file nacl.dat, line 3:"}},
      {"data file cut", true, 0, "", "425", {" => Data file nacl.dat, line 6:"}},
  };
  const std::string dir = test_scratch::Path("refusals");
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.in_data ? data : pcr;
    if (c.line == 0) {
      text.resize(std::stoul(c.to));
    } else {
      std::vector<std::string> lines = Split_Lines(text);
      ASSERT_LE(std::size_t(c.line), lines.size());
      std::string& line = lines[std::size_t(c.line - 1)];
      ASSERT_NE(line.find(c.from), std::string::npos) << line;
      line.replace(line.find(c.from), c.from.size(), c.to);
      text.clear();
      for (const std::string& l : lines) text += l + "\n";
    }
    Write_File(dir + "/nacl.pcr", c.in_data ? pcr : text);
    Write_File(dir + "/nacl.dat", c.in_data ? text : data);
    const auto run = console_test::Run_Console(dir, {"nacl", "nacl.dat"});
    EXPECT_EQ(run.status, 1) << run.text;
    std::vector<std::string> expected = c.expected;
    if (!c.in_data) expected.push_back(" => Control file: " + fs::canonical(dir + "/nacl.pcr").string());
    for (const std::string& line : expected)
      EXPECT_NE(std::find(run.output.begin(), run.output.end(), line), run.output.end()) << line << "\n" << run.text;
    EXPECT_TRUE(Names_File_And_Line(run.text)) << run.text;
  }
  fs::remove_all(dir);
}

// A refusal met by the points' blocks on several threads at once (the Pearson VII exponent of
// a phase below 0.6 is found at every point of its peaks): one thread writes it and stops the
// run, its lines whole and once, never interleaved with another thread's.  Run a few times on
// eight threads, where two blocks meet it within the same moment.
TEST(MalformedInputs, RefusalOfThePointsBlocksIsWrittenOnceOnManyThreads) {
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string shape = "233.770   0   5   0";
  ASSERT_NE(pcr.find(shape), std::string::npos);
  pcr.replace(pcr.find(shape), shape.size(), "233.770   0   6   0");
  const std::string dir = test_scratch::Path("pearson");
  fs::create_directories(dir);
  Write_File(dir + "/nacl.pcr", pcr);
  Write_File(dir + "/nacl.dat", File_Text(std::string(EXAMPLES_DIR) + "/nacl.dat"));
  const console_test::Thread_Setting eight_threads("8");
  const std::vector<std::string> lines = {" => Phase 1 in pattern 1: the Pearson VII exponent m = 0.5000 is below 0.6 (Shape1, X, Y)",
                                          " =>  Pearson VII M-value unacceptable!"};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const auto run = console_test::Run_Console(dir, {"nacl", "nacl.dat"});
    EXPECT_EQ(run.status, 1) << run.text;
    for (const std::string& line : lines)
      EXPECT_EQ(std::count(run.output.begin(), run.output.end(), line), 1) << line << "\n" << run.text;
    // Nothing of the refusal on a line of its own making with another's.
    for (const std::string& l : run.output) {
      if (l.find("Pearson VII") == std::string::npos) continue;
      EXPECT_TRUE(std::find(lines.begin(), lines.end(), l) != lines.end()) << l << "\n" << run.text;
    }
  }
  fs::remove_all(dir);
}

// Every integer field of the control file's table, in a bundled job, at both ends of its
// range and beyond them (the integer's own extremes too): a value outside is refused on the
// field's line with its name, owner, value and range, before anything negates, sums or sizes
// by it; a value at an end passes the field (the run may stop later, for another reason, but
// never crashes and never names the field).  Every row of the table has its case here, and each
// case is a test of its own, so that CTest runs them side by side.
namespace integer_fields {

using Control_File::Integer_Field;
struct Place {
  const char* job;
  std::vector<const char*> data;
  const char* anchor;  // the field's line is the one after the first line holding this text
  int after, word;     // (after 0: that line itself), word counted from 1
  bool operators = false;  // the phase of nacl.pcr given by its operator (Isy 1) in place of its symbol
  bool scattering = false;  // nacl.pcr with one additional scattering factor (Nsc 1)
};
struct Case {
  Integer_Field field;
  Place place;
  std::string owner;  // as the refusal names it
  int low = 0, high = 0;  // the range the refusal gives, when the job narrows the table's
};

const std::vector<Case>& Cases() {
  const Place nacl_job{"nacl", {"nacl.dat"}, "!Job Npr Nph Nba", 1, 0}, nacl_out{"nacl", {"nacl.dat"}, "!Ipr Ppl Ioc", 1, 0},
      nacl_phase{"nacl", {"nacl.dat"}, "!Nat Dis Ang", 1, 0},
      joint{"nac_caf2_joint", {"PG3_22048.gsa", "nac_caf2_xray.dat"}, "", 0, 0},
      more{"aminoquinoline_pm", {"aminoquinoline_xray.dat"}, "!Jvi Jdi Hel", 1, 0},
      ops{"nacl", {"nacl.dat"}, "!Nsym Cen Laue MagMat", 1, 0, true},
      anneal{"aminoquinoline_sa", {"aminoquinoline_xray.dat"}, "!  T_ini", 1, 0},
      scattering{"nacl", {"nacl.dat"}, "! Additional scattering factors", 1, 0, false, true};
  auto at = [](Place p, int word, const char* anchor = nullptr, int after = -1) {
    p.word = word;
    if (anchor) p.anchor = anchor;
    if (after >= 0) p.after = after;
    return p;
  };
  static const std::vector<Case> cases = {
      {Integer_Field::Job, at(nacl_job, 1), " of pattern 1"},
      {Integer_Field::Npr, at(nacl_job, 2), " of pattern 1"},
      {Integer_Field::Nba, at(nacl_job, 4), ""},
      {Integer_Field::Nsc, at(nacl_job, 6), ""},
      {Integer_Field::Nor, at(nacl_job, 7), " of pattern 1"},
      {Integer_Field::Cry, at(nacl_job, 15), ""},
      {Integer_Field::Pattern_Flag, at(joint, 3, "NPATT", 0), ""},
      {Integer_Field::Ls2, at(nacl_out, 7), " of pattern 1"},
      {Integer_Field::Fou, at(nacl_out, 15), " of pattern 1"},
      {Integer_Field::Refined_Count, at(nacl_job, 1, "!Number of refined parameters", 0), "", 0, Run_Dimensions::MaxPARAM},
      {Integer_Field::Nat, at(nacl_phase, 1), ""},
      {Integer_Field::Furth, at(nacl_phase, 11), " of phase 1"},
      {Integer_Field::Jbt, at(nacl_phase, 7), " of phase 1"},
      {Integer_Field::Nvk, at(nacl_phase, 13), " of phase 1"},
      {Integer_Field::N_Domains, at(more, 14), ""},
      {Integer_Field::Irf, at(nacl_phase, 8), ""},
      {Integer_Field::Phase_Npr, at(nacl_phase, 14), " of phase 1 in pattern 1"},
      {Integer_Field::Phase_Contrib, at(joint, 1, "!Contributions", 1), " of phase 1 to pattern 1"},
      {Integer_Field::Nsp_Ref, at(more, 12), " of phase 1 in pattern 1"},
      {Integer_Field::N_t, at(nacl_phase, 10, "!Atom   Typ", 1), " of atom Na"},
      {Integer_Field::Size_Model, at(nacl_phase, 8, "Size-Model", 1), " of phase 1"},
      {Integer_Field::Magnetic_Operators, at(ops, 1), " of phase 1"},
      {Integer_Field::Magnetic_Centre, at(ops, 2), " of phase 1"},
      {Integer_Field::Magnetic_Matrices, at(ops, 4), " MagMat of phase 1"},
      {Integer_Field::Rigid_Body_Deg, {"aminoquinoline_rb", {"aminoquinoline_xray.dat"}, "     -0.88335  1.52636", 0, 9},
       " of the group Q1 in phase 1"},
      {Integer_Field::Dum, at(nacl_job, 8), ""},
      {Integer_Field::Ias, at(nacl_job, 11), ""},
      {Integer_Field::Nre, at(nacl_job, 14), ""},
      {Integer_Field::Opt, at(nacl_job, 18), ""},
      {Integer_Field::Aut, at(nacl_job, 19), ""},
      {Integer_Field::Nex, at(nacl_job, 5), " of pattern 1"},
      {Integer_Field::Iwg, at(nacl_job, 9), " of pattern 1"},
      {Integer_Field::Ilo, at(nacl_job, 10), " of pattern 1"},
      {Integer_Field::Res, at(nacl_job, 12), " of pattern 1"},
      {Integer_Field::Ste, at(nacl_job, 13), " of pattern 1"},
      {Integer_Field::Cor, at(nacl_job, 17), " of pattern 1"},
      {Integer_Field::Anm, at(joint, 13, "!Job Npr Nba Nex", 1), " of pattern 1"},
      {Integer_Field::Int, at(joint, 14, "!Job Npr Nba Nex", 2), " of pattern 2"},
      {Integer_Field::Mat, at(nacl_out, 4), ""},
      {Integer_Field::Pcr, at(nacl_out, 5), ""},
      {Integer_Field::NLI, at(nacl_out, 9), ""},
      {Integer_Field::Rpa, at(nacl_out, 12), ""},
      {Integer_Field::Sym, at(nacl_out, 13), ""},
      {Integer_Field::Sho, at(nacl_out, 16), ""},
      {Integer_Field::Ipr, at(nacl_out, 1), " of pattern 1"},
      {Integer_Field::Ppl, at(nacl_out, 2), " of pattern 1"},
      {Integer_Field::Ioc, at(nacl_out, 3), " of pattern 1"},
      {Integer_Field::Ls1, at(nacl_out, 6), " of pattern 1"},
      {Integer_Field::Ls3, at(nacl_out, 8), " of pattern 1"},
      {Integer_Field::Prf, at(nacl_out, 10), " of pattern 1"},
      {Integer_Field::Ins, at(nacl_out, 11), " of pattern 1"},
      {Integer_Field::Hkl, at(nacl_out, 14), " of pattern 1"},
      {Integer_Field::Ana, at(nacl_out, 17), " of pattern 1"},
      {Integer_Field::NCY, at(nacl_job, 1, "!NCY", 1), ""},
      {Integer_Field::Dis, at(nacl_phase, 2), " of phase 1"},
      {Integer_Field::Ang, at(nacl_phase, 3), " of phase 1"},
      {Integer_Field::Isy, at(nacl_phase, 9), " of phase 1"},
      {Integer_Field::Str, at(nacl_phase, 10), " of phase 1"},
      {Integer_Field::More, at(nacl_phase, 15), " of phase 1"},
      {Integer_Field::Jvi, at(more, 1), " of phase 1"},
      {Integer_Field::Jdi, at(more, 2), " of phase 1"},
      {Integer_Field::Hel, at(more, 3), " of phase 1"},
      {Integer_Field::Sol, at(more, 4), " of phase 1"},
      {Integer_Field::Mom, at(more, 5), " of phase 1"},
      {Integer_Field::Ter, at(more, 6), " of phase 1"},
      {Integer_Field::Jtyp, at(more, 11), " of phase 1 in pattern 1"},
      {Integer_Field::Ph_Shift, at(more, 13), " of phase 1 in pattern 1"},
      // The multi-pattern layout gives its phase's codes in a pattern on a line of their own.
      {Integer_Field::Jtyp, at(joint, 3, "!Irf Npr Jtyp", 1), " of phase 1 in pattern 1"},
      {Integer_Field::In, at(nacl_phase, 8, "!Atom   Typ", 1), " of atom Na"},
      {Integer_Field::Fin, at(nacl_phase, 9, "!Atom   Typ", 3), " of atom Cl"},
      {Integer_Field::Spc, at(nacl_phase, 11, "!Atom   Typ", 1), " of atom Na"},
      {Integer_Field::Spc, {"aminoquinoline_rb", {"aminoquinoline_xray.dat"}, "!    r/xc/rho", 1, 11}, " of atom Q1"},
      {Integer_Field::Mag, {"lamno3_magnetic", {"LaMnO3_50k.gsas"}, "!Atom   Typ    Mag Vek", 1, 3}, " of atom La"},
      // The annealing job is given a profile in place of the intensities another run extracts: a
      // value within its range stops the run there, once the control file is read.
      {Integer_Field::NumTemps, at(anneal, 4), ""},
      {Integer_Field::NumThCyc, at(anneal, 5), ""},
      {Integer_Field::InitConf, at(anneal, 6), ""},
      {Integer_Field::Seed, at(anneal, 7), ""},
      {Integer_Field::NCyclM, at(anneal, 1, "! NCyclM", 1), ""},
      {Integer_Field::Nsolu, at(anneal, 2, "! NCyclM", 1), ""},
      {Integer_Field::Num_Ref, at(anneal, 3, "! NCyclM", 1), ""},
      {Integer_Field::Nscalef, at(anneal, 4, "! NCyclM", 1), ""},
      {Integer_Field::NAlgor, at(anneal, 5, "! NCyclM", 1), ""},
      {Integer_Field::ISwap, at(anneal, 1, "! ISwap", 1), ""},
      {Integer_Field::Species_Kind, at(scattering, 4), " of entry 1 of pattern 1"},
      {Integer_Field::Pattern_More, at(nacl_job, 9, "!  Zero    Code", 1), " of pattern 1"},
      {Integer_Field::Iabscor, at(joint, 3, "Iabscor for Pattern#  1", 1), " of pattern 1"},
      {Integer_Field::Laue, at(ops, 3), " of phase 1"},
      {Integer_Field::Nph, at(nacl_job, 3), ""},
      {Integer_Field::Bound, at(anneal, 5, "! Limits for selected parameters", 1), " of the limit line 1"},
      // The single-crystal job takes its Job within the same range.
      {Integer_Field::Job, {"cuo_sxtal", {"cuo_sxtal.int"}, "!Job Npr Nph Nba", 1, 1}, " of pattern 1"},
  };
  return cases;
}

// The refusal of a value: the fields that keep the wording their lines always had, else the
// table's.
std::string Refusal(const Case& c, int v) {
  const auto& r = Control_File::Range_Of(c.field);
  const int low = c.high > c.low ? c.low : r.low, high = c.high > c.low ? c.high : r.high;
  switch (c.field) {
    case Integer_Field::Nba: return " =>          Number of backg. points/pattern: " + std::to_string(v);
    case Integer_Field::Nsc: return " =>           Number of scattering entries/pattern: " + std::to_string(v);
    case Integer_Field::Irf: return " => Irf = " + std::to_string(v) + " of phase 1 in pattern 1";
    case Integer_Field::Magnetic_Operators:
      if (v > r.high) return " =>  Too many symmetry operators (at most 384) in phase  1";
      break;
    case Integer_Field::Nph:
      return " => " + platform::Format("(A,I6,A,I3)", " Number of phases, Nph =", v, ", outside 0 ..", r.high);
    case Integer_Field::Nex:
      if (v > r.high) return " =>           Number of excl. regions/pattern: " + std::to_string(v);
      break;
    case Integer_Field::Pattern_Flag:
      return " =>  The flag of pattern 1 on the NPATT line is " + std::to_string(v) + ": 1 refines the pattern, 0 leaves it out";
    default:
      break;
  }
  return " => " + std::string(r.name) + c.owner + " = " + std::to_string(v) + " is outside its range " + std::to_string(low) +
         " to " + std::to_string(high);
}

// The test's name: the field's name and the case's place in the table (a field may have several).
std::string Case_Name(const testing::TestParamInfo<std::size_t>& info) {
  std::string name = Control_File::Range_Of(Cases()[info.param].field).name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  const auto first = name.find_first_not_of('_');
  return (first == std::string::npos ? std::string("field") : name.substr(first)) + "_" + std::to_string(info.param);
}

}  // namespace integer_fields

TEST(MalformedInputs, EveryIntegerFieldHasItsRangeCase) {
  using namespace integer_fields;
  const std::vector<Case>& cases = Cases();
  for (const auto& row : Control_File::Integer_Field_Table()) {
    const bool covered = std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.field == row.field; });
    EXPECT_TRUE(covered) << "no case for the field" << row.name;
  }
}

class IntegerFieldsTakeTheirRangesAtTheirLine : public testing::TestWithParam<std::size_t> {};

TEST_P(IntegerFieldsTakeTheirRangesAtTheirLine, AtBothEndsAndBeyond) {
  using namespace integer_fields;
  const std::size_t case_number = GetParam();
  const Case& c = Cases()[case_number];
  struct Run {
    std::string what, dir, refusal;
    int line = 0;
    bool refused = false;
    std::future<console_test::Program_Run> result;
  };
  std::vector<Run> runs;
  {
    const auto& r = Control_File::Range_Of(c.field);
    const int low = c.high > c.low ? c.low : r.low, high = c.high > c.low ? c.high : r.high;
    std::vector<std::pair<int, bool>> values = {{low, false}, {high, false}, {INT_MIN, INT_MIN < low}, {INT_MAX, INT_MAX > high}};
    if (low > INT_MIN) values.push_back({low - 1, true});
    if (high < INT_MAX) values.push_back({high + 1, true});
    std::string original = File_Text(std::string(EXAMPLES_DIR) + "/" + c.place.job + ".pcr");
    if (c.place.operators && original.find("!Nsym Cen Laue MagMat") == std::string::npos) {
      const std::string flags = "   0   0   0   0   0        233.770", symbol = "F m -3 m                 <--Space group symbol\n";
      ASSERT_NE(original.find(flags), std::string::npos);
      original.replace(original.find(flags), flags.size(), "   0   0   1   0   0        233.770");
      original.insert(original.find(symbol) + symbol.size(),
                      "!Nsym Cen Laue MagMat\n   1   2  13   0\n   1   0   0  0.0000   0   1   0  0.0000   0   0   1  0.0000\n");
    }
    if (c.place.scattering && original.find("! Additional scattering factors") == std::string::npos) {
      // Sodium's X-ray coefficients by its name (kind 2), before the count of refined parameters.
      const std::string job = "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n",
                        refined = "       7    !Number of refined parameters";
      ASSERT_NE(original.find(job), std::string::npos);
      original.replace(original.find(job), job.size(), "   0   5   1   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0\n");
      original.insert(original.find(refined), "! Additional scattering factors for Pattern#  1\nNA      0.00000    0.00000   2\n");
    }
    std::vector<std::string> lines = Split_Lines(original);
    std::size_t line = 0;
    while (line < lines.size() && lines[line].find(c.place.anchor) == std::string::npos) ++line;
    line += std::size_t(c.place.after);
    ASSERT_LT(line, lines.size()) << r.name << " in " << c.place.job;
    for (const auto& [v, refused] : values) {
      std::vector<std::string> edited = lines;
      // The word replaced in place, the rest of the line as it stands.
      std::string& text = edited[line];
      std::size_t start = 0, end = 0;
      for (int w = 0; w < c.place.word; ++w) {
        start = text.find_first_not_of(' ', end);
        ASSERT_NE(start, std::string::npos) << r.name << ": " << text;
        end = std::min(text.find(' ', start), text.size());
      }
      text.replace(start, end - start, std::to_string(v));
      Run run;
      run.what = std::string(r.name) + " = " + std::to_string(v) + " in " + c.place.job;
      run.dir = test_scratch::Path("field" + std::to_string(case_number) + "_" + std::to_string(runs.size()));
      run.refusal = Refusal(c, v);
      run.line = int(line) + 1;
      run.refused = refused;
      fs::create_directories(run.dir);
      std::string pcr;
      for (const std::string& l : edited) pcr += l + "\n";
      Write_File(run.dir + "/" + c.place.job + ".pcr", pcr);
      for (const char* data : c.place.data) fs::copy_file(std::string(EXAMPLES_DIR) + "/" + data, run.dir + "/" + data);
      // A job of one pattern is given its data file; a job of several names them itself.
      std::vector<std::string> words = {c.place.job};
      if (c.place.data.size() == 1) words.push_back(c.place.data[0]);
      const std::string dir = run.dir;
      run.result = std::async(std::launch::deferred, [dir, words] { return console_test::Run_Console(dir, words); });
      runs.push_back(std::move(run));
    }
  }
  // Four runs at a time.
  for (std::size_t first = 0; first < runs.size(); first += Parallel_Runs) {
    std::vector<std::future<console_test::Program_Run>> started;
    for (std::size_t k = first; k < std::min(runs.size(), first + Parallel_Runs); ++k)
      started.push_back(std::async(std::launch::async, [&runs, k] { return runs[k].result.get(); }));
    for (std::size_t k = first; k < std::min(runs.size(), first + Parallel_Runs); ++k) {
      const Run& run = runs[k];
      const console_test::Program_Run out = started[k - first].get();
      SCOPED_TRACE(run.what);
      EXPECT_TRUE(out.status == 0 || out.status == 1) << out.text;
      const bool named = std::find(out.output.begin(), out.output.end(), run.refusal) != out.output.end();
      EXPECT_EQ(named, run.refused) << run.refusal << "\n" << out.text;
      if (run.refused) {
        EXPECT_EQ(out.status, 1) << out.text;
        EXPECT_NE(std::find(out.output.begin(), out.output.end(),
                            platform::Format("(A,I6,A)", " => Please check your input file at line: ", run.line, " !")),
                  out.output.end())
            << out.text;
      }
      if (!HasFailure()) fs::remove_all(run.dir);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MalformedInputs, IntegerFieldsTakeTheirRangesAtTheirLine,
                         testing::Range(std::size_t(0), integer_fields::Cases().size()), integer_fields::Case_Name);

// A time-reversal value is a sign: every other value on the line of the magnetic example,
// far from +-1 (once a signed overflow and a read past the rotation table) or near it, is
// refused at its line with the value and the operator it belongs to; a missing value reads as 0.
TEST(MalformedInputs, TimeReversalValuesOtherThanPlusOrMinusOneAreRefused) {
  const std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/lamno3_magnetic.pcr");
  const std::string line = "\n  1 -1  1 -1  1\n";
  ASSERT_NE(pcr.find(line), std::string::npos);
  const int line_number = int(std::count(pcr.begin(), pcr.begin() + long(pcr.find(line)) + 1, '\n')) + 1;
  const std::string dir = test_scratch::Path("time_reversal");
  fs::create_directories(dir);
  fs::copy_file(std::string(EXAMPLES_DIR) + "/LaMnO3_50k.gsas", dir + "/LaMnO3_50k.gsas");
  struct Case {
    const char* values;
    const char* operator_and_value;
  } cases[] = {
      {"  1 -1 2147483647 -1  1", "value 2147483647 of operator 3"},
      {"  1 -1 -2147483648 -1  1", "value -2147483648 of operator 3"},
      {"  1 -1  1 -1 99", "value 99 of operator 5"},
      {"  2 -1  1 -1  1", "value 2 of operator 1"},
      {"  1 -2  1 -1  1", "value -2 of operator 2"},
      {"  1 -1  3 -1  1", "value 3 of operator 3"},
      {"  1 -1  1  0  1", "value 0 of operator 4"},
      {"  1 -1  1 -1", "value 0 of operator 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    std::string text = pcr;
    text.replace(text.find(line), line.size(), "\n" + std::string(c.values) + "\n");
    Write_File(dir + "/magnetic.pcr", text);
    const auto run = console_test::Run_Console(dir, {"magnetic", "LaMnO3_50k.gsas"});
    EXPECT_EQ(run.status, 1) << run.text;
    for (const std::string& expected :
         {std::string(" =>  Error Reading time reversal symbols! ...please provide +1 or -1 for the first  5 symmetry operators"),
          std::string(" => Time reversal ") + c.operator_and_value + " in phase 1",
          platform::Format("(A,I6,A)", " => Please check your input file at line: ", line_number, " !"),
          " => Control file: " + fs::canonical(dir + "/magnetic.pcr").string()})
      EXPECT_NE(std::find(run.output.begin(), run.output.end(), expected), run.output.end()) << expected << "\n" << run.text;
    EXPECT_EQ(File_Text(dir + "/magnetic.pcr"), text);
  }
  fs::remove_all(dir);
}

// A refinement stopped by a parameter without derivative names it and, when it is one of all
// the parameters of a phase whose every peak the corrections take to zero (Pref1 0 and Pref2
// 1e8: a preferred-orientation factor of 0), the phase and its preferred orientation; a
// parameter that alone has none (the B of an atom of occupancy 0) is named alone.
TEST(MalformedInputs, ParametersWithoutDerivativeAreNamedWithTheirCause) {
  const std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string data = File_Text(std::string(EXAMPLES_DIR) + "/nacl.dat");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;
    std::string parameter;
    bool phase_named;
  } cases[] = {
      {"Pref2 of 1e8",
       {{"!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n  0.00000  0.00000",
         "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n  0.00000  1e8    "}},
       "Scale_ph1_pat1", true},
      {"B of an empty site",
       {{"Cl     CL       0.50000  0.50000  0.50000  1.00000   0.02083   0   0   0    0\n"
         "                   0.00     0.00     0.00     0.00      0.00",
         "Cl     CL       0.50000  0.50000  0.50000  1.00000   0.00000   0   0   0    0\n"
         "                   0.00     0.00     0.00    81.00      0.00"},
        {"       7    !Number of refined parameters", "       8    !Number of refined parameters"}},
       "Biso_Cl_ph1", false},
      // A value the phase's profile function does not use has no name of its own: it is named
      // by the control-file value it was coded on.
      {"Shape1 of a Thompson-Cox-Hastings peak", {{"233.770   0   5   0", "233.770   0   7   0"}},
       "Shape1 of phase 1 in pattern 1 (profile function 7 takes none)", false},
  };
  const std::string dir = test_scratch::Path("no_derivative");
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = pcr;
    for (const auto& [from, to] : c.edits) {
      ASSERT_NE(text.find(from), std::string::npos) << from;
      text.replace(text.find(from), from.size(), to);
    }
    Write_File(dir + "/nacl.pcr", text);
    Write_File(dir + "/nacl.dat", data);
    const auto run = console_test::Run_Console(dir, {"nacl", "nacl.dat"});
    EXPECT_EQ(run.status, 1) << run.text;
    bool named = false, phase = false;
    for (const std::string& line : run.output) {
      named = named || line.rfind("    ==> Singular matrix!!, problem with " + c.parameter + " no.:", 0) == 0;
      phase = phase || line == " =>   -> Every peak of phase 1 in pattern 1 is corrected to zero intensity: preferred "
                               "orientation Pref1 = 0.0000, Pref2 = 0.10000E+09 (no parameter of the phase has a derivative)";
    }
    EXPECT_TRUE(named) << run.text;
    EXPECT_EQ(phase, c.phase_named) << run.text;
  }
  fs::remove_all(dir);
}

// A symmetry operator whose fraction no integer holds, in a CIF or a SHELX file: refused by the
// reader with the operator and the file, never wrapped round to another translation.
TEST(MalformedInputs, OperatorFractionsBeyondAnInteger) {
  const std::string cif_head =
      "data_t\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 90\n_cell_angle_beta 100\n"
      "_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n";
  const std::string cif_atoms = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0.1 0.2 0.3\n";
  const std::string res_head = "TITL t\nCELL 0.71 5 6 7 90 100 90\nLATT -1\n";
  const std::string res_atoms = "SFAC C\nC1 1 0.1 0.2 0.3 11 0.05\nEND\n";
  const struct {
    const char* name;
    std::string kind, op;
  } cases[] = {{"t.cif", "cif", "-x,y+1/2147483648,-z"}, {"u.cif", "cif", "x,y,z+1/99999999999999999999"},
               {"t.res", "shx", "-x,y+1/2147483648,-z"}, {"u.res", "shx", "x+1/0,y,z"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    const std::string path = test_scratch::Path(c.name);
    Write_File(path, c.kind == "cif" ? cif_head + "'" + c.op + "'\n" + cif_atoms : res_head + "SYMM " + c.op + "\n" + res_atoms);
    QZTV_Structure_Files::Cell_Type cell;
    QZTV_Structure_Files::SpaceGroup_Type spg;
    QZTV_Structure_Files::Atom_Set_Type atoms;
    QZTV_Structure_Files::Init_Err_Structure_Files();
    QZTV_Structure_Files::Read_Structure_File(path, cell, spg, atoms, c.kind);
    EXPECT_TRUE(QZTV_Structure_Files::Structure_Files_Error);
    const std::string& message = QZTV_Structure_Files::Structure_Files_Error_Message;
    EXPECT_NE(message.find(c.op), std::string::npos) << message;
    EXPECT_NE(message.find("(file: " + path), std::string::npos) << message;
  }
  // An operator that is not a symmetry operation: the library's reason is quoted whole.
  const std::string path = test_scratch::Path("det.cif");
  Write_File(path, cif_head + "'2x,y,z'\n" + cif_atoms);
  QZTV_Structure_Files::Cell_Type cell;
  QZTV_Structure_Files::SpaceGroup_Type spg;
  QZTV_Structure_Files::Atom_Set_Type atoms;
  QZTV_Structure_Files::Init_Err_Structure_Files();
  QZTV_Structure_Files::Read_Structure_File(path, cell, spg, atoms, "cif");
  EXPECT_TRUE(QZTV_Structure_Files::Structure_Files_Error);
  EXPECT_NE(QZTV_Structure_Files::Structure_Files_Error_Message.find("a determinant with absolute value different of 1.0 (file: " + path),
            std::string::npos)
      << QZTV_Structure_Files::Structure_Files_Error_Message;
}

// The supercell tool on values that are not finite or out of range, in both searches: each is
// refused with the file and the line, never a crash or a search on NaN.
TEST(MalformedInputs, SupercellRefusesValuesAtTheirLine) {
  const std::string cell = " 4 5 6 90 90 90 1.5406\n";
  const std::string k_block = "1 1\n0 0 0 0 0 0 0 0\n15\n";
  const struct {
    const char* what;
    std::string text, message;
  } cases[] = {
      {"NaN peak, vector search", "t\n2 0.02 5 1 1 1\n" + cell + "nan\n30\n" + k_block,
       "a number of the list of input data (2theta/ d*) is not finite (file in.sat, line 4)"},
      {"infinite peak, vector search", "t\n2 0.02 5 1 1 1\n" + cell + "20\ninf\n" + k_block,
       "a number of the list of input data (2theta/ d*) is not finite (file in.sat, line 5)"},
      {"NaN peak, supercell search", "t\n1 0.02 5 1 1 0\n" + cell + "NaN\n2 2 2\n",
       "a number of the list of input data (2theta/ d*) is not finite (file in.sat, line 4)"},
      {"edge of 1e300, vector search", "t\n1 0.02 5 1 1 1\n 1e300 5 6 90 90 90 1.5406\n20\n" + k_block,
       "a number of the cell parameters & Wavelength is not finite (file in.sat, line 3)"},
      {"edge of 1e30, vector search", "t\n1 0.02 5 1 1 1\n 1e30 5 6 90 90 90 1.5406\n20\n" + k_block,
       "a cell edge above 1000 angstroms is not a basic cell for the search (file in.sat, line 3)"},
      {"tolerance of 1e30", "t\n1 1e30 5 2 1 0\n" + cell + "0.2\n2 2 2\n",
       "the tolerance must lie from 0 to 100.0 (file in.sat, line 2)"},
      // Counts that size the searches: below zero, or one whose search would never end.
      {"negative count of peaks", "t\n! NOBS Tol Nsol Idat Ind Kvt\n-3 0.02 5 1 1 0\n" + cell + "20\n30\n2 2 2\n",
       "NOBS = -3 is a count of peaks: it must be 0 or more (file in.sat, line 3)"},
      {"multiple of zero", "t\n1 0.02 5 1 1 0\n" + cell + "20\n2 0 2\n",
       "the multiples IaMax, IbMax and IcMax must lie from 1 to 99: one is 0 (file in.sat, line 5)"},
      {"negative multiple", "t\n1 0.02 5 1 1 0\n" + cell + "20\n-2 2 2\n",
       "the multiples IaMax, IbMax and IcMax must lie from 1 to 99: one is -2 (file in.sat, line 5)"},
      {"multiple of the largest integer", "t\n1 0.02 5 1 1 0\n" + cell + "20\n2 2 2147483647\n",
       "the multiples IaMax, IbMax and IcMax must lie from 1 to 99: one is 2147483647 (file in.sat, line 5)"},
      // Heading values that choose no kind of peak, no search or no solution.
      {"peak kind Idat 0", "t\n1 0.02 5 0 1 0\n" + cell + "20\n2 2 2\n",
       "Idat = 0 must be 1 (peaks in degrees 2theta) or 2 (peaks as d* = 1/d) (file in.sat, line 2)"},
      {"peak kind Idat 3", "t\n1 0.02 5 3 1 1\n" + cell + "20\n" + k_block,
       "Idat = 3 must be 1 (peaks in degrees 2theta) or 2 (peaks as d* = 1/d) (file in.sat, line 2)"},
      {"peak kind Idat the most negative integer", "t\n1 0.02 5 -2147483648 1 0\n" + cell + "20\n2 2 2\n",
       "Idat = -2147483648 must be 1 (peaks in degrees 2theta) or 2 (peaks as d* = 1/d) (file in.sat, line 2)"},
      {"search Kvt -1", "t\n1 0.02 5 1 1 -1\n" + cell + "20\n2 2 2\n",
       "Kvt = -1 must be 0 (supercell search) or 1 (propagation-vector search) (file in.sat, line 2)"},
      {"search Kvt the largest integer", "t\n1 0.02 5 1 1 2147483647\n" + cell + "20\n2 2 2\n",
       "Kvt = 2147483647 must be 0 (supercell search) or 1 (propagation-vector search) (file in.sat, line 2)"},
      {"no solution kept", "t\n1 0.02 0 1 1 0\n" + cell + "20\n2 2 2\n",
       "Nsol = 0 is the number of solutions to keep: it must lie from 1 to 6000 (file in.sat, line 2)"},
      {"solutions the most negative integer", "t\n1 0.02 -2147483648 1 1 1\n" + cell + "20\n" + k_block,
       "Nsol = -2147483648 is the number of solutions to keep: it must lie from 1 to 6000 (file in.sat, line 2)"},
      {"solutions the largest integer", "t\n1 0.02 2147483647 1 1 0\n" + cell + "20\n2 2 2\n",
       "Nsol = 2147483647 is the number of solutions to keep: it must lie from 1 to 6000 (file in.sat, line 2)"},
      {"region Ind 9", "t\n1 0.02 5 1 9 0\n" + cell + "20\n2 2 2\n",
       "Ind = 9 must be 1 (h >= 0), 2 (h, k >= 0) or 3 (h, k, l >= 0): the region of the reflections generated (file in.sat, line 2)"},
      // Cells and wavelengths that no search can take.
      {"angle alpha -4", "t\n1 0.02 5 1 1 0\n 4 5 6 -4 90 90 1.5406\n20\n2 2 2\n",
       "a cell angle must lie above 0 and below 180 degrees, not -4.0000 (file in.sat, line 3)"},
      {"angle alpha 180", "t\n1 0.02 5 1 1 0\n 4 5 6 180 90 90 1.5406\n20\n2 2 2\n",
       "a cell angle must lie above 0 and below 180 degrees, not 180.0000 (file in.sat, line 3)"},
      {"wavelength 1e-30", "t\n1 0.02 5 1 1 0\n 4 5 6 90 90 90 1e-30\n20\n2 2 2\n",
       "the wavelength must be at least 0.02 angstroms (file in.sat, line 3)"},
  };
  const std::string dir = test_scratch::Path("supercell");
  fs::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write_File(dir + "/in.sat", c.text);
    const auto run = console_test::Run_Program(SUPERCELL_BINARY, dir, {"in.sat"});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_NE(run.text.find(" => Error: " + c.message), std::string::npos) << run.text;
  }
  fs::remove_all(dir);
}

// A run whose R-factors measure no fit (a background coefficient of 1e5 that the one cycle
// cannot bring back) ends with an error status: the control file is left as it was and the
// values go to the .new file, which the run names.
TEST(MalformedInputs, RunsWhoseRFactorsMeasureNoFitKeepTheControlFile) {
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\n 10  0.10", "\n  1  0.10"},
                                 {"      60.000       0.000       0.000", "      60.000       0.000       1d5  "}}) {
    ASSERT_NE(pcr.find(from), std::string::npos) << from;
    pcr.replace(pcr.find(from), from.size(), to);
  }
  const std::string dir = test_scratch::Path("no_fit");
  fs::create_directories(dir);
  fs::copy_file(std::string(EXAMPLES_DIR) + "/nacl.dat", dir + "/nacl.dat");
  Write_File(dir + "/nacl.pcr", pcr);
  const auto run = console_test::Run_Console(dir, {"nacl", "nacl.dat"});
  EXPECT_EQ(run.status, 1) << run.text;
  EXPECT_EQ(File_Text(dir + "/nacl.pcr"), pcr);
  EXPECT_TRUE(fs::exists(dir + "/nacl.new"));
  EXPECT_NE(std::find(run.output.begin(), run.output.end(),
                      " => Results saved in nacl.new, not in nacl.pcr: the R-factors measure no fit"),
            run.output.end())
      << run.text;
  fs::remove_all(dir);
}

// A value of an atom that is refused only once the structure factors are formed (a matrix set
// the phase does not have) is refused with the atom's line of the control file.
TEST(MalformedInputs, AtomValuesRefusedInTheCyclesNameTheAtomLine) {
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/lamno3_magnetic.pcr");
  const std::string atom = "\nMn     MMN3      1  0";
  ASSERT_NE(pcr.find(atom), std::string::npos);
  const int line = int(std::count(pcr.begin(), pcr.begin() + long(pcr.find(atom)) + 1, '\n')) + 1;
  pcr.replace(pcr.find(atom), atom.size(), "\nMn     MMN3      5  0");
  const std::string dir = test_scratch::Path("matrix_set");
  fs::create_directories(dir);
  fs::copy_file(std::string(EXAMPLES_DIR) + "/LaMnO3_50k.gsas", dir + "/LaMnO3_50k.gsas");
  Write_File(dir + "/lamno3_magnetic.pcr", pcr);
  const auto run = console_test::Run_Console(dir, {"lamno3_magnetic", "LaMnO3_50k.gsas"});
  EXPECT_EQ(run.status, 1) << run.text;
  for (const std::string& expected :
       {platform::Format("(A,I6,A)", " => Please check your input file at line: ", line, " !"),
        std::string(" => Magnetic-matrix set 5 outside 1..1 of atom Mn in phase 1")})
    EXPECT_NE(std::find(run.output.begin(), run.output.end(), expected), run.output.end()) << expected << "\n" << run.text;
  fs::remove_all(dir);
}

// A magnetic phase given by its group is bounded in its reflections as a nuclear phase is: a
// cell far too large for the pattern (an edge of 200 A, a few of 60 A) is refused with "Too many
// reflections" once the bound is passed, not after its whole sphere of reflections was made.
TEST(MalformedInputs, MagneticGroupReflectionsAreBounded) {
  const std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/lamno3_magnetic_ops.pcr");
  const std::string cell = "   5.732700   7.673810   5.535440";
  ASSERT_NE(pcr.find(cell), std::string::npos);
  const std::string dir = test_scratch::Path("magnetic_group_cells");
  fs::create_directories(dir);
  fs::copy_file(std::string(EXAMPLES_DIR) + "/LaMnO3_50k.gsas", dir + "/LaMnO3_50k.gsas");
  for (const char* edges : {" 200.000000 200.000000 200.000000", "  60.000000  60.000000  60.000000"}) {
    SCOPED_TRACE(edges);
    std::string text = pcr;
    text.replace(text.find(cell), cell.size(), edges);
    Write_File(dir + "/lamno3_magnetic_ops.pcr", text);
    const auto run = console_test::Run_Console(dir, {"lamno3_magnetic_ops", "LaMnO3_50k.gsas"});
    EXPECT_EQ(run.status, 1) << run.text;
    EXPECT_NE(std::find(run.output.begin(), run.output.end(), " =>  Too many reflections"), run.output.end()) << run.text;
  }
  fs::remove_all(dir);
}

// The structure files through the library's reader: every mutation is read or refused with
// the error state, never a crash, and the file itself stays as it was.
TEST(MalformedInputs, StructureFilesAreReadOrRefused) {
  std::mt19937 rng(870);
  for (const char* name : {"NAC.cif", "CaF2.cif", "PbSO4-Wyckoff.cif"}) {
    const std::string original = File_Text(std::string(EXAMPLES_DIR) + "/" + name);
    for (int k = 0; k < 60; ++k) {
      const std::string path = test_scratch::Path(std::to_string(k) + "_" + name);
      const std::string text = Mutate(original, rng);
      Write_File(path, text);
      QZTV_Structure_Files::Cell_Type cell;
      QZTV_Structure_Files::SpaceGroup_Type spg;
      QZTV_Structure_Files::Atom_Set_Type atoms;
      QZTV_Structure_Files::Read_Structure_File(path, cell, spg, atoms, "cif");
      EXPECT_EQ(File_Text(path), text) << name << " mutation " << k;
      fs::remove(path);
    }
  }
}

// ---- Mistakes a new user makes, each told with its place --------------------------------
// A bundled job with one line changed (or its data file replaced), run by the console
// program: a refusal ends with status 1 and names the file and the line, a warning lets the
// run go on and says what the user did.
TEST(MalformedInputs, UsersMistakesAreToldAtTheirPlace) {
  auto Fields = [](int n, const std::string& field) {
    std::string s;
    for (int k = 0; k < n; ++k) s += field;
    return s;
  };
  auto at = [](int line) { return platform::Format("(A,I6,A)", " => Please check your input file at line: ", line, " !"); };
  // A file of a diffractometer's own binary layout (a Bruker RAW: a short magic, then counts
  // and floats full of zero bytes) given with a text format.
  std::string raw = "RAW1.01";
  for (int k = 0; k < 3000; ++k) raw += std::string{char(k & 0xff), '\0', '\0', '\x3f'};
  // The control bytes of its first 4096, counted here: all below a blank but tab, line feed,
  // carriage return, form feed, vertical tab and the end-of-file mark 0x1A.
  int controls = 0;
  for (std::size_t k = 0; k < 4096; ++k) {
    const auto c = static_cast<unsigned char>(raw[k]);
    if (c < 0x20 && c != 9 && c != 10 && c != 11 && c != 12 && c != 13 && c != 0x1A) ++controls;
  }
  struct Case {
    const char* what;
    std::string job, data;      // a bundled control file and its data file
    int line;                   // the line changed (from 1); 0 for none
    std::string from, to;       // in that line
    std::string data_text;      // the data file's text in place of the bundled one, when not empty
    int status;
    std::vector<std::string> expected;  // output lines; a refusal of the control file also names it
  };
  const Case cases[] = {
      {"a wavelength in nm", "pbso4_cwn", "PBSO4.CWN", 12, " 1.912100 1.912100", " 0.191210 0.191210", "", 1,
       {" => Phase 1 in pattern 1: more than 20000 reflections down to d =    0.0969 A",
        " => Lambda1 =   0.19121 A up to 2theta =  155.90 degrees (a wavelength is given in A, not nm)", at(12),
        " =>  Too many reflections"}},
      {"a binary data file given as format 10", "cuo_neutron", "cuo_neutron.dat", 0, "", "", raw, 1,
       {" => Data file cuo_neutron.dat:",
        " => It is not a text file (" + std::to_string(controls) +
            " control bytes in its first 4096): every data format read (Ins 0 to 14, -4, -11, -14) is text; export the "
            "pattern as x y sigma (Ins 10) or as another of them"}},
      {"an abscissa kind Uni 3", "nacl", "nacl.dat", 4, "   1" + Fields(16, "   0"),
       "   1" + Fields(12, "   0") + "   3" + Fields(3, "   0"), "", 1,
       {" =>  Abscissa Uni of pattern 1 = 3 is not an abscissa of the program (0 2theta, 1 time of flight, 2 energy, 10 "
        "single crystal)",
        at(4)}},
      {"an element symbol that names none", "nacl", "nacl.dat", 33, "Na     NA ", "Na     NQ ", "", 1,
       {" => Scattering coefficients NOT FOUND for * NQ   *",
        " => The type \"NQ\" of atom Na names no element, ion or object of the scattering tables", at(33)}},
      {"an atom label used twice", "nacl", "nacl.dat", 35, "Cl     CL", "Na     CL", "", 0,
       {" => Warning! The label \"Na\" of atom 2 in phase 1 (line 35) is that of atom 1 (line 33): their parameters share "
        "one name; give each atom its own label"}},
  };
  const std::string dir = test_scratch::Path("users_mistakes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/" + c.job + ".pcr");
    if (c.line > 0) {
      std::vector<std::string> lines = Split_Lines(pcr);
      ASSERT_LE(std::size_t(c.line), lines.size());
      std::string& line = lines[std::size_t(c.line - 1)];
      ASSERT_NE(line.find(c.from), std::string::npos) << line;
      line.replace(line.find(c.from), c.from.size(), c.to);
      pcr.clear();
      for (const std::string& l : lines) pcr += l + "\n";
    }
    Write_File(dir + "/" + c.job + ".pcr", pcr);
    if (c.data_text.empty())
      fs::copy_file(std::string(EXAMPLES_DIR) + "/" + c.data, dir + "/" + c.data);
    else
      Write_File(dir + "/" + c.data, c.data_text);
    const auto run = console_test::Run_Console(dir, {c.job, c.data});
    EXPECT_EQ(run.status, c.status) << run.text;
    std::vector<std::string> expected = c.expected;
    if (c.status != 0 && c.line > 0) expected.push_back(" => Control file: " + fs::canonical(dir + "/" + c.job + ".pcr").string());
    for (const std::string& line : expected)
      EXPECT_NE(std::find(run.output.begin(), run.output.end(), line), run.output.end()) << line << "\n" << run.text;
    // Nothing of a binary file reaches the terminal.
    EXPECT_EQ(run.text.find('\0'), std::string::npos);
    if (c.status == 0) {
      // A warning is in the listing too.
      const std::string out = File_Text(dir + "/" + c.job + ".out");
      for (const std::string& line : c.expected) EXPECT_NE(out.find(line), std::string::npos) << line;
    } else {
      EXPECT_EQ(File_Text(dir + "/" + c.job + ".pcr"), pcr) << "a refused run keeps its control file";
    }
  }
  fs::remove_all(dir);
}

}  // namespace

}  // namespace malformed_input_test

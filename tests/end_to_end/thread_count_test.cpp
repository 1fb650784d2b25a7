// The pattern pass gives the same bits on any number of threads: bundled jobs run with
// HELVORIN_THREADS=1 and =4 write the same listing, summary, plot files and rewritten control
// file, byte for byte but for the date, time and CPU-time lines.  One job for each of the
// constant-wavelength point routines: the general one (PbSO4 neutrons as bundled; LaMnO3
// nuclear plus magnetic; PbSO4 with widths repaired), the fast pass (PbSO4 X-rays, two
// wavelengths and asymmetry, with the routine-task optimisation) and the pseudo-Voigt pass
// (LaMnO3 nuclear plus magnetic, profile 7, optimised); the time-of-flight routine (two
// phases of one POWGEN bank, three cycles to keep it short); and profile matching with two
// wavelengths (LaB6), whose listing carries each intensity to the next cycle from its observed
// share, the second line of a doublet copying the first.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace thread_count_test {

namespace {

namespace fs = std::filesystem;
using end_to_end::File_Lines;
using end_to_end::Run_Console;
using end_to_end::Starts;
using end_to_end::Words;

using console_test::Thread_Setting;

// The file's lines with those of the run's clock blanked: the date and time lines and the
// CPU time with the line of minutes under it and the wall time.
std::vector<std::string> Without_Clock(const std::string& path) {
  std::vector<std::string> lines = File_Lines(path);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Date:") != std::string::npos) lines[i] = "(date)";
    if (lines[i].find("Wall Time:") != std::string::npos) lines[i] = "(wall)";
    if (lines[i].find("CPU Time") != std::string::npos) {
      lines[i] = "(cpu)";
      if (i + 1 < lines.size() && lines[i + 1].find("minutes") != std::string::npos) lines[++i] = "(cpu)";
    }
  }
  return lines;
}

// A value of the control file: word k of the line after the first line that starts with head.
struct Word_Edit {
  const char* head;
  std::size_t k;
  std::string value;
};

// How a bundled job is changed for the test: the routine-task optimisation switched on, the
// number of cycles (0: as bundled), and other values.
struct Job_Edit {
  bool optimised = false;
  int cycles = 0;
  std::vector<Word_Edit> words = {};
};

// The index of the line after the first one that starts with `head`; false when there is none.
bool Line_After(const std::vector<std::string>& pcr, const char* head, std::size_t& at) {
  for (std::size_t i = 0; i + 1 < pcr.size(); ++i)
    if (Starts(pcr[i], head)) {
      at = i + 1;
      return true;
    }
  return false;
}

// Word k of the line after `head` replaced by `value`.
void Set_Word(std::vector<std::string>& pcr, const char* head, std::size_t k, const std::string& value) {
  std::size_t at = 0;
  ASSERT_TRUE(Line_After(pcr, head, at)) << head;
  std::vector<std::string> w = Words(pcr[at]);
  ASSERT_GT(w.size(), k) << head;
  w[k] = value;
  pcr[at].clear();
  for (const auto& f : w) pcr[at] += "   " + f;
}

// The job (changed by `edit`) run in a directory of its own with the given thread count; the
// files it wrote.
std::vector<fs::path> Run_With_Threads(const std::string& dir, const char* threads, const std::string& job,
                                       const std::vector<std::string>& data, const Job_Edit& edit) {
  fs::create_directories(dir);
  for (const std::string& d : data) fs::copy_file(std::string(EXAMPLES_DIR) + "/" + d, dir + "/" + d);
  std::vector<std::string> pcr = File_Lines(std::string(EXAMPLES_DIR) + "/" + job + ".pcr");
  if (edit.optimised) Set_Word(pcr, "!Job", 17, "1");  // Opt
  if (edit.cycles > 0) Set_Word(pcr, "!NCY", 0, std::to_string(edit.cycles));
  for (const Word_Edit& w : edit.words) Set_Word(pcr, w.head, w.k, w.value);
  std::string text;
  for (const auto& l : pcr) text += l + "\n";
  end_to_end::Write_File(dir + "/" + job + ".pcr", text);
  const Thread_Setting setting(threads);
  std::vector<std::string> args = {job};
  args.insert(args.end(), data.begin(), data.end());
  const auto run = Run_Console(dir, args);
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_TRUE(!run.output.empty() && run.output.back() == " => END") << run.text;
  std::vector<fs::path> written;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".out" || ext == ".sum" || ext == ".prf" || ext == ".pcr") written.push_back(e.path().filename());
  }
  return written;
}

void Expect_Same_Files_With_1_And_4_Threads(const std::string& job, const std::vector<std::string>& data,
                                             const Job_Edit& edit) {
  const std::string base = test_scratch::Dir();
  const auto one = Run_With_Threads(base + "/threads_1", "1", job, data, edit);
  const auto four = Run_With_Threads(base + "/threads_4", "4", job, data, edit);
  EXPECT_EQ(one.size(), four.size());
  int compared = 0;
  for (const fs::path& name : one) {
    const auto a = Without_Clock(base + "/threads_1/" + name.string());
    const auto b = Without_Clock(base + "/threads_4/" + name.string());
    ASSERT_FALSE(a.empty()) << name;
    ASSERT_EQ(a.size(), b.size()) << name;
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << name << " line " << i + 1;
    ++compared;
  }
  // The listing, the summary, the rewritten control file and at least one plot file.
  EXPECT_GE(compared, 4) << job;
}

TEST(EndToEndThreadCount, GeneralPointRoutine) {
  Expect_Same_Files_With_1_And_4_Threads("pbso4_cwn", {"PBSO4.CWN"}, {});
}

TEST(EndToEndThreadCount, FastPassTwoWavelengthsAndAsymmetry) {
  Expect_Same_Files_With_1_And_4_Threads("pbso4_xra", {"PBSO4.XRA"}, {.optimised = true});
}

TEST(EndToEndThreadCount, PseudoVoigtPassMagnetic) {
  Expect_Same_Files_With_1_And_4_Threads("lamno3_magnetic", {"LaMnO3_50k.gsas"}, {.optimised = true});
}

// The crystal-plus-magnetic phase through the general routine: its first reflection builds
// the moment table, the others run in blocks.
TEST(EndToEndThreadCount, GeneralPointRoutineMagnetic) {
  Expect_Same_Files_With_1_And_4_Threads("lamno3_magnetic", {"LaMnO3_50k.gsas"}, {.cycles = 3});
}

// W = 0.05 makes the squared Gaussian width 0.2 T^2 - 0.3 T + 0.05 (T = tan theta) negative
// from 21.6 to 105.4 degrees: the terms of some 110 reflections, spread over many blocks of
// reflections, repair it, and each pass lists the repairs of the phase in one line, merged
// over the blocks in reflection order into the same count, lowest value and angle on any
// number of threads.  The lowest is that of the reflection nearest the quadratic's least,
// 0.05 - 0.3^2 / 0.8 = -0.0625 at T = 0.75 (73.7 degrees).  The first cycle's step brings the
// variance up to the square of the step at its lowest reflection (the bound of the variance), so
// only the first pass repairs.
TEST(EndToEndThreadCount, RepairedWidthsListedInOrder) {
  Expect_Same_Files_With_1_And_4_Threads("pbso4_cwn", {"PBSO4.CWN"},
                                         {.cycles = 2, .words = {{"!       U", 2, "0.05"}}});
  std::vector<std::vector<std::string>> repairs;
  for (const std::string& line : File_Lines(test_scratch::Dir() + "/threads_4/pbso4_cwn.out"))
    if (Starts(line, " => Square of FWHM(G) < 0")) repairs.push_back(Words(line));
  ASSERT_EQ(repairs.size(), 1u);
  for (const auto& w : repairs) {
    ASSERT_EQ(w.size(), 22u);
    EXPECT_EQ(w[9], "1");
    EXPECT_GT(std::stoi(w[11]), 100);
    const double lowest = std::stod(w[14]), angle = std::stod(w[17]);
    EXPECT_GE(lowest, -0.0625);
    EXPECT_LT(lowest, -0.06);
    const double t = std::tan(angle / 2.0 * 3.14159265358979 / 180.0);
    EXPECT_NEAR(lowest, (0.2 * t - 0.3) * t + 0.05, 2e-4) << angle;
    EXPECT_NEAR(angle, 73.74, 2.0);
  }
}

TEST(EndToEndThreadCount, TimeOfFlight) {
  Expect_Same_Files_With_1_And_4_Threads("nac_caf2_tof", {"PG3_22048.gsa"}, {.cycles = 3});
}

TEST(EndToEndThreadCount, ProfileMatchingTwoWavelengths) {
  Expect_Same_Files_With_1_And_4_Threads("lab6", {"NIST660CBI.gsas"}, {});
}

}  // namespace

}  // namespace thread_count_test

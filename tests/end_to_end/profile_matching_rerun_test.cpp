// A profile matching ends at its minimum, and a rerun of the files it rewrote starts where it
// ended.  PbSO4 (PBSO4.CWN) matched from the start of the Rietveld job (its cell and widths,
// the zero, background, shape, widths, cell and asymmetry refined), over the whole pattern and
// over the pattern cut at the top of a peak, so that it ends among peaks whose reflections lie
// partly beyond its last point.
//   - The match ends at or below the chi2 of the Rietveld refinement of the same data: the
//     intensities free can give any calculated pattern the structure gives with those widths,
//     and the profile matching divides by fewer degrees of freedom lost (13 parameters against
//     30), so its lowest chi2 is below the Rietveld one; 1 % over it is allowed for the
//     rounding of the sums and of the files it starts from.
//   - "Convergence reached" only where chi2 stopped moving: the fall over the cycle within
//     half a unit of the last printed digit.
//   - Its rewritten control file and reflection list (Irf 2), rerun with no cycle refined,
//     print the chi2 it ended with; rerun with the same codes refined, the chi2 falls by no
//     more than a printed digit.
//   - The same files and chi2 at 1 and 8 threads.
#include "frontend/console/tests/test_support.h"
#include "platform/format.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace profile_matching_rerun_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Thread_Setting;
using console_test::Write_File;

const std::string Chi2_Text = "Global user-weigthed Chi2 (Bragg contrib.):";
const std::string Converged_Text = "Convergence reached at this CYCLE !!!!: CYCLE No.";

struct Run_End {
  int status = -1;
  std::vector<double> chi2;  // of every listing, as printed
  int converged_listing = -1;  // the listing after which convergence was printed (index), -1: none
  std::string screen;
};

Run_End Run_Job(const std::string& job, const std::string& data) {
  const auto run = Run_Console(test_scratch::Dir(), {job, data});
  Run_End end;
  end.status = run.status;
  end.screen = run.text;
  for (const std::string& line : run.output) {
    if (const auto at = line.find(Chi2_Text); at != std::string::npos)
      end.chi2.push_back(std::atof(line.c_str() + at + Chi2_Text.size()));
    if (line.find(Converged_Text) != std::string::npos) end.converged_listing = int(end.chi2.size()) - 1;
  }
  return end;
}

// One unit of the last of the four digits chi2 is printed with.
double Printed_Digit(double chi2) { return std::pow(10.0, std::floor(std::log10(std::fabs(chi2))) - 3); }

// Convergence is printed before the closing listing: the chi2 of the cycle it was found at and
// of the one before fall by no more than half a printed digit.
void Expect_Converged_Only_When_Still(const Run_End& r, const std::string& what) {
  if (r.converged_listing < 0) return;
  // The line comes before the closing listing: `at` is the cycle convergence was found at.
  const int at = r.converged_listing;
  ASSERT_GE(at, 1) << what;
  const double fall = r.chi2[std::size_t(at - 1)] - r.chi2[std::size_t(at)];
  EXPECT_LE(fall, 0.5 * Printed_Digit(r.chi2[std::size_t(at)]) + 1e-12) << what << ": converged while chi2 fell by " << fall;
}

// PBSO4.CWN with its first `lines` lines of ten points (0: all), the header and the bank line
// saying so; the lines of points are kept as they stand, in their fixed columns.
std::string Data_With_Lines(int lines) {
  const std::vector<std::string> all = File_Lines(std::string(EXAMPLES_DIR) + "/PBSO4.CWN");
  std::string text;
  if (lines == 0) {
    for (const auto& l : all) text += l + "\n";
    return text;
  }
  const int points = 10 * lines;
  std::string head = all[0];
  const auto at = head.find("155.9");
  head.replace(at, 5, platform::Format("(F5.2)", 10.0f + 0.05f * float(points - 1)));
  text = head + "\n" + platform::Format("(A,I0,A,I0,A)", "BANK 1 ", points, " ", lines, " CONST 1000 5 0 0") + "\n";
  for (int i = 0; i < lines; ++i) text += all[std::size_t(2 + i)] + "\n";
  return text;
}

// The listing without its lines of dates and times (the times in minutes among them).
std::string Listing_Without_Times(const std::string& path) {
  std::string text;
  for (const std::string& line : File_Lines(path))
    if (line.find("Time") == std::string::npos && line.find("Date") == std::string::npos &&
        line.find(" minutes") == std::string::npos)
      text += line + "\n";
  return text;
}

struct Rerun_Case {
  const char* name;
  int lines;  // of ten points of PBSO4.CWN kept; 0: all
};

void PrintTo(const Rerun_Case& c, std::ostream* os) { *os << c.name; }

class ProfileMatchingRerun : public ::testing::TestWithParam<Rerun_Case> {};

std::string With_Cycles(const std::string& pcr, int cycles) {
  std::vector<std::string> lines = File_Lines(pcr);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && lines[i - 1].rfind("!NCY", 0) == 0) {
      std::istringstream in(lines[i]);
      std::string ncy, rest;
      in >> ncy;
      std::getline(in, rest);
      std::ostringstream line;
      line.width(3);
      line << cycles;
      lines[i] = line.str() + rest;
    }
    text += lines[i] + "\n";
  }
  return text;
}

TEST_P(ProfileMatchingRerun, EndsAtItsMinimumAndARerunStartsThere) {
  const Rerun_Case& c = GetParam();
  const std::string data = Data_With_Lines(c.lines);
  Write_File(test_scratch::Path("PBSO4.CWN"), data);

  // The Rietveld refinement of the same data.
  // Its cycles as many as the profile matching's: cut, it needs more than the job's 20.
  Write_File(test_scratch::Path("pbso4_cwn.pcr"), With_Cycles(std::string(EXAMPLES_DIR) + "/pbso4_cwn.pcr", 200));
  const Run_End rietveld = Run_Job("pbso4_cwn", "PBSO4.CWN");
  ASSERT_EQ(rietveld.status, 0) << rietveld.screen;
  ASSERT_GT(rietveld.converged_listing, 0) << "the Rietveld refinement did not converge";
  const double rietveld_chi2 = rietveld.chi2.back();

  const std::string job = "pbso4_pm", pcr = test_scratch::Path(job + ".pcr"), hkl = test_scratch::Path(job + "1.hkl");
  const std::string start = File_Text(std::string(TESTDATA_DIR) + "/pbso4_pm_start.pcr");
  Write_File(pcr, start);
  Run_End first;
  {
    const Thread_Setting threads("1");
    first = Run_Job(job, "PBSO4.CWN");
  }
  ASSERT_EQ(first.status, 0) << first.screen;
  ASSERT_GT(first.converged_listing, 0) << c.name << " did not converge";
  Expect_Converged_Only_When_Still(first, std::string(c.name) + " first run");
  const double end = first.chi2.back();
  EXPECT_LE(end, 1.01 * rietveld_chi2) << c.name << ": the profile matching ends above the Rietveld chi2";
  const std::string rewritten = File_Text(pcr), list = File_Text(hkl);
  const std::string out = Listing_Without_Times(test_scratch::Path(job + ".out"));
  ASSERT_NE(rewritten, start);
  ASSERT_FALSE(list.empty());

  // The same at 8 threads, to the bit.
  Write_File(pcr, start);
  {
    const Thread_Setting threads("8");
    const Run_End eight = Run_Job(job, "PBSO4.CWN");
    ASSERT_EQ(eight.status, 0) << eight.screen;
    EXPECT_TRUE(eight.chi2 == first.chi2) << c.name << ": the chi2 of the cycles differ at 8 threads";
  }
  // Compared whole, not line by line: a listing of a thousand cycles is too long for a diff.
  EXPECT_TRUE(File_Text(hkl) == list) << c.name << ": the reflection list differs at 8 threads";
  EXPECT_TRUE(File_Text(pcr) == rewritten) << c.name << ": the control file differs at 8 threads";
  EXPECT_TRUE(Listing_Without_Times(test_scratch::Path(job + ".out")) == out) << c.name << ": the listing differs at 8 threads";

  // Rerun with no cycle refined: the pass of the files as written prints the chi2 of the end.
  // Pcr 0 leaves the control file as it is for the next rerun; the list is put back.
  std::string still = With_Cycles(pcr, 1);
  const auto pcr_line = still.find("!Ipr Ppl Ioc Mat Pcr");
  ASSERT_NE(pcr_line, std::string::npos);
  const auto values = still.find('\n', pcr_line) + 1;
  still.replace(values + 16, 4, "   0");
  Write_File(pcr, still);
  const Run_End fixed = Run_Job(job, "PBSO4.CWN");
  ASSERT_EQ(fixed.status, 0) << fixed.screen;
  ASSERT_FALSE(fixed.chi2.empty());
  EXPECT_NEAR(fixed.chi2.front(), end, 0.5 * Printed_Digit(end) + 1e-9) << c.name << ": the rerun starts elsewhere";

  // Rerun with the same codes refined: no lower minimum is left to find.
  Write_File(pcr, rewritten);
  Write_File(hkl, list);
  const Run_End again = Run_Job(job, "PBSO4.CWN");
  ASSERT_EQ(again.status, 0) << again.screen;
  ASSERT_FALSE(again.chi2.empty());
  EXPECT_NEAR(again.chi2.front(), end, 0.5 * Printed_Digit(end) + 1e-9) << c.name;
  // The printed values compared: a digit below the end, with the rounding of the subtraction.
  const bool falls_on = std::any_of(again.chi2.begin(), again.chi2.end(),
                                    [&](double x) { return x < end - Printed_Digit(end) - 1e-9; });
  EXPECT_FALSE(falls_on) << c.name << ": the rerun falls on";
  Expect_Converged_Only_When_Still(again, std::string(c.name) + " rerun");
}

// The whole pattern, and the pattern cut at the top of its strongest peak, at 102.95 degrees
// (point 1860, 2069 counts), the reflections of its far side beyond the last point.
INSTANTIATE_TEST_SUITE_P(PbSO4, ProfileMatchingRerun,
                         ::testing::Values(Rerun_Case{"whole", 0}, Rerun_Case{"ends_on_a_peak", 186}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace profile_matching_rerun_test

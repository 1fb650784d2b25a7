// The end of a refinement is what a fresh calculation of the values it wrote gives: the job run
// again on its rewritten control file with nothing refined counts the same Bragg points (those
// some peak window reaches, which chi2 divides the weighted residual by) and the same residual.
//
// With Ias 1 the windows are found at the head of every cycle from the peaks of the pass before.
// A step whose chi2 rose is taken back to the values of the point it came from; the peaks of the
// step stayed in the reflection lists, and the next pass at those values took its windows from
// them: LaB6 with S_L and D_L refined from 0 tried its shortened steps over 5197 points against a
// point of 5238, came to the end a point off a rerun of what it wrote, and the chi2 at the same
// values moved by 0.8 % with the count alone.  Here the runs that take steps back with Ias 1
// (an X-ray doublet, a neutron pattern, two phases by time of flight), one that finds its
// windows once (Ias 0) and a profile matching (Ias 1) are each checked against their own rerun.
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace taken_back_windows_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;

struct Job_Case {
  const char* name;
  const char* folder;  // of the control file (the data are bundled examples)
  const char* pcr;     // the control file the job starts from
  const char* data;
  const char* ias;     // the job line's Ias
  std::vector<std::pair<std::string, std::string>> edits;  // text replaced in it (each must be there)
  std::vector<std::string> says;  // what lines the run prints must hold: the route it ends by
};

void PrintTo(const Job_Case& c, std::ostream* os) { *os << c.name; }

// The job line's Ias (the 11th field under the header that names it) set to `ias`.
std::string With_Ias(const std::string& text, const std::string& ias) {
  std::string out;
  bool next = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (next) {
      auto words = end_to_end::Words(line);
      EXPECT_GE(words.size(), 11u) << line;
      if (words.size() >= 11) words[10] = ias;
      std::string set;
      for (const auto& w : words) set += std::string(std::size_t(std::max(0, 4 - int(w.size()))), ' ') + w;
      out += set + "\n";
      next = false;
      continue;
    }
    next = end_to_end::Starts(line, "!Job Npr") && line.find(" Ias ") != std::string::npos;
    out += line + "\n";
  }
  return out;
}

// The counts of points the listing gives for the pattern's fit ("N-P+C": all its points, then
// the Bragg points, each less the refined parameters) and its global chi2 over the Bragg points
// (the last the screen prints).
struct Run_End {
  std::vector<long> n_p_c;
  double chi2 = -1.0;
};

Run_End End_Of(const std::string& job, const console_test::Program_Run& run) {
  Run_End end;
  for (const auto& line : File_Lines(test_scratch::Path(job + ".sum")))
    if (line.find("=> N-P+C:") != std::string::npos) end.n_p_c.push_back(std::stol(line.substr(line.find(':') + 1)));
  for (const auto& line : run.output)
    if (line.find("Global user-weigthed Chi2 (Bragg contrib.):") != std::string::npos)
      end.chi2 = std::stod(line.substr(line.find("):") + 2));
  return end;
}

const std::vector<Job_Case> Cases = {
    // LaB6, Cu K-alpha 1+2 (measured), Thompson-Cox-Hastings peaks with the axial divergence,
    // S_L and D_L refined from 0: steps taken back, the point calculated again with the windows
    // of its own peaks, and the run ends at the cycles' limit on the closing pass of the last
    // accepted point.
    {"xray_doublet_ias1", TESTDATA_DIR, "lab6_axial_rietveld.pcr", "NIST660CBI.gsas", "1",
     {{"   0   0   1   0   1   0   4   0   0   3  10", "   0   0   1   0   1   0   4   0   0   3  12"},
      {"  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
       "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00",
       "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
       "     0.00     0.00     0.00     0.00     0.00     0.00     1.00     1.00"}},
     {" calculated again with the peak windows found from their peaks: the cycles go on from them",
      ", the last accepted, calculated again for the end of the run"}},
    // The same with the windows found in the first cycle and at convergence only.
    {"xray_doublet_ias0", TESTDATA_DIR, "lab6_axial_rietveld.pcr", "NIST660CBI.gsas", "0",
     {{"   0   0   1   0   1   0   4   0   0   3  10", "   0   0   1   0   1   0   4   0   0   3  12"},
      {"\n 30  0.10  1.00", "\n150  0.10  1.00"},
      {"  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
       "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00",
       "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
       "     0.00     0.00     0.00     0.00     0.00     0.00     1.00     1.00"}},
     {" => Convergence reached at this CYCLE !!!!"}},
    // PbSO4 by neutrons (one wavelength) from widths far too wide at low angles: steps taken
    // back from the first cycles, the points calculated again, converged at the minimum.
    {"neutron_ias1", EXAMPLES_DIR, "pbso4_cwn.pcr", "PBSO4.CWN", "1",
     {{"   0.200000  -0.300000   0.200000", "   0.200000  -0.600000   0.100000"}, {"\n 20  0.10  1.00", "\n 80  0.10  1.00"}},
     {" calculated again with the peak windows found from their peaks: the cycles go on from them",
      " => Convergence reached at this CYCLE !!!!"}},
    // NaCl and CaF2 by time of flight (one bank), both phases' Gaussian widths started five
    // times too wide: the rows of the two phases are sorted by position at every cycle, and the
    // peaks of a point go back each to its reflection.
    {"tof_two_phases_ias1", EXAMPLES_DIR, "nac_caf2_tof.pcr", "PG3_22048.gsa", "1",
     {{"    240.000      0.000", "   1200.000      0.000"}, {"    240.000      0.000", "   1200.000      0.000"}},
     {" calculated again with the peak windows found from their peaks: the cycles go on from them",
      " => Convergence reached at this CYCLE !!!!"}},
    // The bundled profile matching (synchrotron X-rays), Ias 1.
    {"matching_ias1", EXAMPLES_DIR, "lactose_pm.pcr", "lactose_synchrotron.xye", "1", {}, {" => Convergence reached at this CYCLE !!!!"}},
};

class EndOfTheCycles : public ::testing::TestWithParam<Job_Case> {};

TEST_P(EndOfTheCycles, IsWhatARerunOfItsValuesGives) {
  const Job_Case& c = GetParam();
  const std::string job = "job";
  std::string pcr = File_Text(std::string(c.folder) + "/" + c.pcr);
  for (const auto& [from, to] : c.edits) {
    ASSERT_NE(pcr.find(from), std::string::npos) << from;
    pcr = end_to_end::Replaced(pcr, from, to);
  }
  pcr = With_Ias(pcr, c.ias);
  Write_File(test_scratch::Path(job + ".pcr"), pcr);
  end_to_end::Copy_Example(c.data);

  const auto run = Run_Console(test_scratch::Dir(), {job, c.data});
  ASSERT_EQ(run.status, 0) << run.text;
  ASSERT_EQ(run.output.back(), " => END") << run.text;
  for (const auto& said : c.says)
    EXPECT_TRUE(std::any_of(run.output.begin(), run.output.end(),
                            [&](const std::string& line) { return line.find(said) != std::string::npos; }))
        << said << "\n" << run.text;
  const Run_End refined = End_Of(job, run);
  // The values a run writes: the control file's, or those of a .new file beside it.
  const std::string written = std::filesystem::exists(test_scratch::Path(job + ".new")) ? job + ".new" : job + ".pcr";
  Write_File(test_scratch::Path(job + ".pcr"), end_to_end::Held_Everything(File_Lines(test_scratch::Path(written))));
  const auto rerun = Run_Console(test_scratch::Dir(), {job, c.data});
  ASSERT_EQ(rerun.status, 0) << rerun.text;
  const Run_End fresh = End_Of(job, rerun);

  ASSERT_EQ(refined.n_p_c.size(), 2u);
  ASSERT_EQ(fresh.n_p_c.size(), 2u);
  // All the points are there in both; the refined parameters are what they differ by.
  const long refined_parameters = fresh.n_p_c[0] - refined.n_p_c[0];
  EXPECT_GT(refined_parameters, 5);
  EXPECT_EQ(fresh.n_p_c[1], refined.n_p_c[1] + refined_parameters) << "Bragg points of the end and of a fresh calculation";
  // The weighted residuals (chi2 times the points less the parameters) agree to the digits the
  // screen prints (four) and the rounding of the values written.
  const double residual = refined.chi2 * double(refined.n_p_c[1]), fresh_residual = fresh.chi2 * double(fresh.n_p_c[1]);
  EXPECT_NEAR(fresh_residual / residual, 1.0, 1.5e-3) << refined.chi2 << " over " << refined.n_p_c[1] << ", rerun " << fresh.chi2
                                                      << " over " << fresh.n_p_c[1];
}

INSTANTIATE_TEST_SUITE_P(Jobs, EndOfTheCycles, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Job_Case>& c) { return std::string(c.param.name); });

}  // namespace

}  // namespace taken_back_windows_test

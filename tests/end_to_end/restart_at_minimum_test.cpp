// A converged job run again from the control file it rewrote starts at the minimum it reached
// and stays there: the second run's chi2 is the first's within a fraction of a percent, and it
// converges within a few cycles.  A first run that ends above the minimum its own values give
// (peak windows kept from the starting widths, say) shows as a rerun that goes on lower.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace restart_at_minimum_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

struct Restart_Job {
  const char* job;   // examples/<job>.pcr
  const char* data;  // the data file, copied beside it and given on the command line
  // A profile matching, whose extracted intensities settle slowly: its first run may end at
  // its cycle limit, but not climbing at its end, and its rerun stays within 1 %.
  bool extraction = false;
};

void PrintTo(const Restart_Job& e, std::ostream* os) { *os << e.job; }

// The global chi2 of the run's last listing, and the cycle its convergence line names (0: none).
struct Run_End {
  double chi2 = -1.0;
  int converged_at = 0;
  std::vector<double> cycles;  // the global chi2 of every listing
};

Run_End Run_Job(const Restart_Job& e) {
  const auto run = Run_Console(test_scratch::Dir(), {e.job, e.data});
  EXPECT_EQ(run.status, 0) << run.text;
  Run_End end;
  const std::string chi2_text = "Global user-weigthed Chi2 (Bragg contrib.):";
  const std::string converged_text = "Convergence reached at this CYCLE !!!!: CYCLE No.";
  for (const std::string& line : run.output) {
    if (const auto at = line.find(chi2_text); at != std::string::npos) {
      end.chi2 = std::atof(line.c_str() + at + chi2_text.size());
      end.cycles.push_back(end.chi2);
    }
    if (const auto at = line.find(converged_text); at != std::string::npos)
      end.converged_at = std::atoi(line.c_str() + at + converged_text.size());
  }
  return end;
}

class RestartAtMinimum : public ::testing::TestWithParam<Restart_Job> {};

TEST_P(RestartAtMinimum, RerunOfTheRewrittenFileStaysAtItsChi2) {
  const Restart_Job& e = GetParam();
  const std::string pcr = std::string(e.job) + ".pcr";
  end_to_end::Copy_Example(pcr);
  end_to_end::Copy_Example(e.data);
  // The file is rewritten in place whatever the job says (the profile-matching job of the
  // molecule route does not rewrite itself).
  std::vector<std::string> lines = File_Lines(test_scratch::Path(pcr));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].rfind("!Ipr Ppl Ioc Mat Pcr", 0) == 0) lines[i + 1].replace(16, 4, "   1");
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  Write_File(test_scratch::Path(pcr), text);

  const Run_End first = Run_Job(e);
  ASSERT_GT(first.chi2, 0.0);
  if (e.extraction && first.converged_at == 0) {
    // Ended at its cycle limit: its last five listings do not rise beyond the last printed
    // digit (the first cycles, from intensities all alike, may swing).
    ASSERT_GE(first.cycles.size(), 6u) << e.job;
    for (std::size_t n = first.cycles.size() - 4; n < first.cycles.size(); ++n)
      EXPECT_LE(first.cycles[n], first.cycles[n - 1] * (1.0 + 1e-3)) << e.job << " climbs at listing " << n + 1;
  } else {
    ASSERT_GT(first.converged_at, 0) << "the first run of " << e.job << " did not converge";
  }
  ASSERT_FALSE(std::filesystem::exists(test_scratch::Path(std::string(e.job) + ".new")));
  const Run_End second = Run_Job(e);
  ASSERT_GT(second.chi2, 0.0);
  EXPECT_GT(second.converged_at, 0) << "the rerun of " << e.job << " did not converge";
  // An extraction that stands still a cycle after a rise beyond the rounding converges a few
  // cycles later (LaB6: 10, a rise of 1.5e-4 at its seventh).
  EXPECT_LE(second.converged_at, e.extraction ? 10 : 4) << e.job;
  EXPECT_NEAR(second.chi2, first.chi2, (e.extraction ? 1e-2 : 2e-3) * first.chi2) << e.job;
  for (const double c : second.cycles) EXPECT_LE(c, first.chi2 * (1.0 + 1e-2)) << e.job << ": the rerun climbs";
}

// Jobs that converge, among them the ones whose peaks widen and move most from their starting
// values (PbSO4 from both radiations, CuO).
INSTANTIATE_TEST_SUITE_P(Examples, RestartAtMinimum,
                         ::testing::Values(Restart_Job{"pbso4_cwn", "PBSO4.CWN"}, Restart_Job{"pbso4_xra", "PBSO4.XRA"},
                                           Restart_Job{"cuo_neutron", "cuo_neutron.dat"},
                                           Restart_Job{"cuo_xray", "cuo_xray.dat"}, Restart_Job{"nacl", "nacl.dat"}),
                         [](const auto& param_info) { return std::string(param_info.param.job); });

// Profile matchings with a refined background, whose rewritten files read back the intensities
// they extracted (Irf 2): aminoquinoline_pm (flat background, fixed scale), lab6 (polynomial
// background, two wavelengths).
INSTANTIATE_TEST_SUITE_P(ProfileMatching, RestartAtMinimum,
                         ::testing::Values(Restart_Job{"aminoquinoline_pm", "aminoquinoline_xray.dat", true},
                                           Restart_Job{"lab6", "NIST660CBI.gsas", true}),
                         [](const auto& param_info) { return std::string(param_info.param.job); });

}  // namespace

}  // namespace restart_at_minimum_test

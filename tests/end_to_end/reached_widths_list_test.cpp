// A refinement ends where a rerun of the control file it rewrites ends.  The reflections of a
// 2theta pattern are generated up to a margin beyond its last point that the widths give; the
// list made from the starting widths is not the one the widths reached give, and a run kept it to
// the end: the bundled PbSO4 neutron job, whose widths grow, ended at chi2 3.987 with 213
// reflections while its rerun generated 216 and ended at 3.988; from narrow widths the list held
// 203 and the run ended at 3.990 to 4.017.  Each job of the table is run, then run again from the
// file it rewrote: the rerun holds as many reflections, starts at the chi2 the run ended with
// and ends there (the printed digits, and the shift test stopping within a tenth of a deviation).
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace reached_widths_list_test {

namespace {

using end_to_end::Replaced;

struct Job_Case {
  const char* name;
  const char* pcr;   // a bundled control file
  const char* data;  // its data file on the command line ("" for a job of several patterns)
  std::vector<std::pair<std::string, std::string>> changes;  // made to the control file
  std::vector<std::string> data_files = {};  // the data files a job of several patterns names
};

void PrintTo(const Job_Case& c, std::ostream* os) { *os << c.name; }

// The numbers of reflections the summary gives, phase after phase and pattern after pattern.
std::vector<int> Reflection_Counts(const std::string& sum) {
  const std::string head = " =>  No. of reflections for pattern#:";
  std::vector<int> counts;
  for (const auto& line : console_test::File_Lines(sum))
    if (line.rfind(head, 0) == 0) counts.push_back(std::stoi(line.substr(line.rfind(':') + 1)));
  return counts;
}

struct Run_End {
  std::vector<double> chi2;
  std::vector<int> reflections;
};

Run_End Run_Job(const std::string& job, const std::string& data) {
  std::vector<std::string> args{job};
  if (!data.empty()) args.push_back(data);
  const auto run = console_test::Run_Console(test_scratch::Dir(), args);
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_TRUE(end_to_end::Has_Line(run.output, " => Normal end, final calculations and writing...")) << run.text;
  return {end_to_end::Cycle_Chi2(run.text), Reflection_Counts(test_scratch::Path(job + ".sum"))};
}

class ReachedWidthsList : public ::testing::TestWithParam<Job_Case> {};

TEST_P(ReachedWidthsList, TheRunEndsWhereItsRerunEnds) {
  const Job_Case& c = GetParam();
  std::string pcr = console_test::File_Text(std::string(EXAMPLES_DIR) + "/" + c.pcr + ".pcr");
  for (const std::string& data : c.data_files) end_to_end::Copy_Example(data);
  for (const auto& [from, to] : c.changes) {
    ASSERT_NE(pcr.find(from), std::string::npos) << from;
    pcr = Replaced(pcr, from, to);
  }
  if (*c.data != '\0') end_to_end::Copy_Example(c.data);
  console_test::Write_File(test_scratch::Path("job.pcr"), pcr);
  const Run_End first = Run_Job("job", c.data);
  ASSERT_FALSE(first.chi2.empty());
  ASSERT_FALSE(first.reflections.empty());
  // The program rewrote job.pcr with the values it ended at.
  const Run_End again = Run_Job("job", c.data);
  ASSERT_FALSE(again.chi2.empty());
  EXPECT_EQ(again.reflections, first.reflections) << c.name;
  EXPECT_NEAR(again.chi2.front(), first.chi2.back(), 0.0015) << c.name;
  EXPECT_NEAR(again.chi2.back(), first.chi2.back(), 0.0015) << c.name;
}

// The bundled widths (U V W 0.2 -0.3 0.2), and the narrow widths of a generic instrument file,
// W 0.001 alone (80 cycles, the Gaussian widths below one step).
const std::string Bundled_Widths =
    "   0.200000  -0.300000   0.200000   0.000000   0.000000   0.000000   0.000000    0\n";

INSTANTIATE_TEST_SUITE_P(
    PbSO4Neutron, ReachedWidthsList,
    ::testing::Values(Job_Case{"bundled", "pbso4_cwn", "PBSO4.CWN", {}},
                      Job_Case{"narrow",
                               "pbso4_cwn",
                               "PBSO4.CWN",
                               {{" 20  0.10  1.00", " 80  0.10  1.00"},
                                {Bundled_Widths,
                                 "   0.000000   0.000000   0.001000   0.000000   0.000000   0.000000   0.000000    0\n"}}}),
    [](const ::testing::TestParamInfo<Job_Case>& i) { return std::string(i.param.name); });

// Two phases in a time-of-flight and a constant-wavelength pattern: the widths reached give the
// 2theta pattern a shorter margin than its start (235 and 19 reflections at the start, 219 and 18
// at the end and in the rerun).
INSTANTIATE_TEST_SUITE_P(NacCaf2Joint, ReachedWidthsList,
                         ::testing::Values(Job_Case{"joint", "nac_caf2_joint", "", {}, {"PG3_22048.gsa", "nac_caf2_xray.dat"}}),
                         [](const ::testing::TestParamInfo<Job_Case>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace reached_widths_list_test

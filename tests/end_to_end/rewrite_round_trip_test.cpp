// What a run keeps: a job run again on its own rewritten control file with nothing refined
// leaves every value of that file as it was, to the digit, and a cell that no code refines
// stays as given however often the file is run again while other parameters refine.
//
// Each bundled job is first refined as it stands (so that the file holds refined values in
// the writer's own layout), then every parameter is taken out of the refinement through the
// control file alone (the number of refined parameters set to 0, automatic numbering off:
// every codeword is then numbered above the count and held), and the job is run twice more.
// Every line that is not a comment must come back unchanged; the comment lines carry the
// chi2 and R-factors of the run, which a run without shifts still changes (a refined job
// writes the chi2 of its last cycle, before that cycle's shifts).
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace rewrite_round_trip_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

struct Example_Job {
  const char* job;                 // control file examples/<job>.pcr
  std::vector<std::string> files;  // the data files the job reads, copied beside it
  const char* data;                // the data file given on the command line ("" when the file names its own)
};

void PrintTo(const Example_Job& e, std::ostream* os) { *os << e.job; }

// Every bundled job that runs in about a second. A job added to examples/ gets a row here.
const std::vector<Example_Job> Example_Jobs = {
    {"pbso4_cwn", {"PBSO4.CWN"}, "PBSO4.CWN"},
    {"pbso4_xra", {"PBSO4.XRA"}, "PBSO4.XRA"},
    {"pbso4_joint", {"PBSO4.CWN", "PBSO4.XRA"}, ""},
    {"lab6", {"NIST660CBI.gsas"}, "NIST660CBI.gsas"},
    {"nac_caf2_tof", {"PG3_22048.gsa"}, "PG3_22048.gsa"},
    {"nac_caf2_tof_exp", {"PG3_22048.gsa"}, "PG3_22048.gsa"},
    {"lactose_pm", {"lactose_synchrotron.xye"}, "lactose_synchrotron.xye"},
    {"nacl", {"nacl.dat"}, "nacl.dat"},
    {"cuo_neutron", {"cuo_neutron.dat"}, "cuo_neutron.dat"},
    {"cuo_xray", {"cuo_xray.dat"}, "cuo_xray.dat"},
    {"lamno3_magnetic", {"LaMnO3_50k.gsas"}, "LaMnO3_50k.gsas"},
    {"lamno3_magnetic_group", {"LaMnO3_50k.gsas"}, "LaMnO3_50k.gsas"},
    {"lamno3_magnetic_ops", {"LaMnO3_50k.gsas"}, "LaMnO3_50k.gsas"},
    {"perovskite_k100", {"perovskite_k100.dat"}, "perovskite_k100.dat"},
    {"perovskite_k100_group", {"perovskite_k100.dat"}, "perovskite_k100.dat"},
    {"cuo_sxtal", {"cuo_sxtal.int"}, "cuo_sxtal.int"},
    {"nac_caf2_joint", {"PG3_22048.gsa", "nac_caf2_xray.dat"}, ""},
    {"cuo_series", {"cuo_t1.dat"}, "cuo_t1.dat"},
    {"aminoquinoline_pm", {"aminoquinoline_xray.dat"}, "aminoquinoline_xray.dat"},
};

std::vector<std::string> Arguments(const std::string& job, const std::string& data) {
  if (data.empty()) return {job};
  return {job, data};
}

void Run_Job(const std::string& job, const std::string& data) {
  const auto run = Run_Console(test_scratch::Dir(), Arguments(job, data));
  ASSERT_EQ(run.status, 0) << run.text;
  ASSERT_FALSE(run.output.empty());
  ASSERT_EQ(run.output.back(), " => END") << run.text;
}

// The lines that hold values: every line that is not a comment.
std::vector<std::string> Value_Lines(const std::vector<std::string>& lines) {
  std::vector<std::string> v;
  for (const auto& line : lines)
    if (line.empty() || line[0] != '!') v.push_back(line);
  return v;
}

class RewriteRoundTrip : public ::testing::TestWithParam<Example_Job> {};

TEST_P(RewriteRoundTrip, NothingRefinedChangesNoValue) {
  const Example_Job& e = GetParam();
  const std::string pcr = std::string(e.job) + ".pcr";
  end_to_end::Copy_Example(pcr);
  for (const auto& f : e.files) end_to_end::Copy_Example(f);
  Run_Job(e.job, e.data);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(std::filesystem::exists(test_scratch::Path(std::string(e.job) + ".new")));
  Write_File(test_scratch::Path(pcr), end_to_end::Held_Everything(File_Lines(test_scratch::Path(pcr))));
  auto before = Value_Lines(File_Lines(test_scratch::Path(pcr)));
  for (int run = 1; run <= 2; ++run) {
    Run_Job(e.job, e.data);
    if (HasFatalFailure()) return;
    const auto after = Value_Lines(File_Lines(test_scratch::Path(pcr)));
    ASSERT_EQ(after.size(), before.size()) << "run " << run;
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "run " << run << ", line " << i + 1;
    before = after;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, RewriteRoundTrip, ::testing::ValuesIn(Example_Jobs),
                         [](const auto& param_info) { return std::string(param_info.param.job); });

// A cell that no code refines, on a simulated pattern whose background refines: the cell line
// of the rewritten file stays the one given through four runs on the file each run rewrote.
// The angles that are not 90 are where a rebuilt cell moved (the metric terms are single
// precision, and a single-precision pi biased every angle).
struct Held_Cell_Case {
  const char* name;
  const char* space_group;
  simulated::Cell cell;
  bool (*absent)(int, int, int);
};

bool None(int, int, int) { return false; }
bool C_Centred_C_Glide(int h, int k, int l) { return (h + k) % 2 != 0 || (k == 0 && l % 2 != 0); }

void PrintTo(const Held_Cell_Case& c, std::ostream* os) { *os << c.name; }

class HeldCellReruns : public ::testing::TestWithParam<Held_Cell_Case> {};

TEST_P(HeldCellReruns, KeepsTheCellToTheDigit) {
  const Held_Cell_Case& c = GetParam();
  simulated::Job job;
  job.space_group = c.space_group;
  job.start = c.cell;
  job.cell_codes = {0, 0, 0, 0, 0, 0};
  job.background_codes = "       11.00        0.00        0.00        0.00        0.00        0.00";
  job.refined = 1;
  job.cycles = 5;
  Write_File(test_scratch::Path("sim.dat"), simulated::Data_File(job.scan, simulated::Counts(c.cell, job.scan, c.absent)));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  auto cell_line = [] {
    const auto pcr = File_Lines(test_scratch::Path("sim.pcr"));
    for (std::size_t i = 0; i + 1 < pcr.size(); ++i)
      if (pcr[i].rfind("!     a ", 0) == 0) return pcr[i + 1].substr(0, 66);
    return std::string();
  };
  const std::string given = cell_line();
  ASSERT_EQ(given.size(), 66u);
  for (int run = 1; run <= 4; ++run) {
    Run_Job("sim", "sim.dat");
    if (HasFatalFailure()) return;
    EXPECT_EQ(cell_line(), given) << "run " << run;
  }
}

INSTANTIATE_TEST_SUITE_P(Lattices, HeldCellReruns,
                         ::testing::Values(Held_Cell_Case{"delafossite_rhombohedral", "R -3 m:R", {5.984287, 5.984287, 5.984287, 29.379008, 29.379008, 29.379008}, None},
                                           Held_Cell_Case{"triclinic", "P -1", {5.123457, 6.234561, 7.345613, 81.234567, 97.654321, 103.456789}, None},
                                           Held_Cell_Case{"cuo_monoclinic", "C 1 2/c 1", {4.683712, 3.422604, 5.128815, 90.0, 99.541236, 90.0}, C_Centred_C_Glide}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace rewrite_round_trip_test

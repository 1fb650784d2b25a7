// The axial-divergence widths refined on neutrons, over a pattern that crosses 90 deg: the PbSO4
// job of tests/end_to_end/testdata/pbso4_neutron_axial.pcr (1.9121 A, 10 to 155.9 deg by 0.05,
// Thompson-Cox-Hastings peaks, the axial divergence over the whole pattern), its pattern
// calculated by the program with known S_L and D_L on the points of PBSO4.CWN, with counting
// noise of a fixed seed, and refined back with everything the job refines for the 30 cycles a
// user gives.  Neutron peaks are wide (0.4 to 1.3 deg): a D_L of 0.03 and an S_L of 0.02 or of 0
// are what the data can tell apart (an S_L of 0.004 changes chi2 by less than its noise).
//   - S_L refined alone, D_L held at its true value, from its bound 0, from just inside it and
//     from either side of the minimum: each run converged, passing the minimum check, and all at
//     one end (the weighted residual within a part in 10^4, S_L within a tenth of its deviation),
//     within three deviations of the truth.
//   - S_L and D_L refined together from small unequal starts either way round, from (0, 0) and
//     from above: each converged, passing the minimum check, at the residual of the start from the
//     truth.  The data see the widths' root sum of squares, so the pair ends anywhere along that
//     valley within its deviations (here from (0, 0.039) to (0.039, 0)).
#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "tests/end_to_end/end_to_end_support.h"
#include "tests/end_to_end/minimum_check_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace neutron_axial_widths_test {

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Replaced;

std::string Width(double v) {
  char b[16];
  std::snprintf(b, sizeof b, "%7.5f", v);
  return b;
}

// The fixture with its job line's `job` (1 refine, 3 calculate only), data layout `ins` (12 the
// measured file, 10 the simulated one) and S_L, D_L with their codes.  Calculated only, nothing
// else is refined either.
std::string Axial_Job(int job, int ins, double S_L, double D_L, bool refine_S, bool refine_D) {
  std::string pcr = File_Text(std::string(TESTDATA_DIR) + "/pbso4_neutron_axial.pcr");
  pcr = Replaced(pcr, "\n   1   7   1   0", "\n   " + std::to_string(job) + "   7   1   0");
  pcr = Replaced(pcr, "   0   0   1   0   1   0   0   0   0   3  10", "   0   0   1   0   1   0   0   0   0   3  " + std::to_string(ins));
  pcr = Replaced(pcr,
                 "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.02000  0.03000\n"
                 "     0.00     0.00     0.00     0.00     0.00     0.00     1.00     1.00",
                 "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  " + Width(S_L) + "  " + Width(D_L) + "\n" +
                     "     0.00     0.00     0.00     0.00     0.00     0.00     " + (refine_S ? "1.00" : "0.00") + "     " +
                     (refine_D ? "1.00" : "0.00"));
  return pcr;
}

// The simulated pattern of S_L, D_L (noise of `seed`) in the scratch directory as `name`.dat,
// data layout 10: the calculated column on the points of the measured pattern, whose counts lie
// above the background everywhere (a background above every count would be taken as 0).
void Simulate(double S_L, double D_L, unsigned seed, const std::string& name) {
  end_to_end::Copy_Example("PBSO4.CWN");
  Write_File(test_scratch::Path(name + "_calc.pcr"), Axial_Job(3, 12, S_L, D_L, false, false));
  const auto run = Run_Console(test_scratch::Dir(), {name + "_calc", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  const std::vector<double> ycal = end_to_end::Plot_Calculated_Column(name + "_calc");
  ASSERT_EQ(ycal.size(), 2919u);
  const std::vector<double> y = end_to_end::With_Counting_Noise(ycal, seed);
  std::ostringstream out;
  for (int k = 0; k < 6; ++k) out << "! PbSO4, neutrons, calculated with S_L " << S_L << " and D_L " << D_L << ", noise of seed " << seed << "\n";
  for (std::size_t i = 0; i < y.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%10.3f %10.0f %10.4f\n", 10.0 + 0.05 * double(i), y[i], std::sqrt(y[i]));
    out << line;
  }
  Write_File(test_scratch::Path(name + ".dat"), out.str());
}

struct End {
  minimum_check::Outcome o;
  double S_L = 0.0, D_L = 0.0, S_sigma = 0.0;
};

// The run of one start, through the minimum check, with every expectation on a single run.
End Refine(const std::string& data, const std::string& job, double S_L, double D_L, bool refine_D) {
  const std::string dir = test_scratch::Path(job);
  std::filesystem::create_directories(dir);
  Write_File(dir + "/" + job + ".pcr", Axial_Job(1, 10, S_L, D_L, true, refine_D));
  std::filesystem::copy_file(test_scratch::Path(data + ".dat"), dir + "/" + data + ".dat",
                             std::filesystem::copy_options::overwrite_existing);
  End end;
  end.o = minimum_check::Check_Job({dir, job, data + ".dat"});
  const auto& o = end.o;
  EXPECT_TRUE(o.checked) << o.cycles_end;
  const std::string seen = minimum_check::Describe(o);
  EXPECT_GT(o.converged_at, 0) << o.cycles_end << "\n" << seen;
  EXPECT_TRUE(o.lower.empty()) << seen;
  EXPECT_EQ(minimum_check::Rise_Before_Convergence(o), "") << seen;
  EXPECT_TRUE(minimum_check::Convergence_After_Rise(o.screen).empty()) << seen;
  for (std::size_t m = 0; m < o.names.size(); ++m) {
    if (o.names[m] == "SL_asym_ph1_pat1") end.S_L = o.values[m], end.S_sigma = o.esds[m];
    if (o.names[m] == "DL_asym_ph1_pat1") end.D_L = o.values[m];
  }
  if (!refine_D) end.D_L = D_L;
  return end;
}

struct Truth {
  const char* name;
  double S_L, D_L;
};
void PrintTo(const Truth& t, std::ostream* os) { *os << t.name; }

class NeutronAxialWidths : public ::testing::TestWithParam<Truth> {};

TEST_P(NeutronAxialWidths, SourceWidthAloneEndsAtOneMinimumFromEveryStart) {
  const Truth& t = GetParam();
  Simulate(t.S_L, t.D_L, 4001u, "alone");
  const End inside = Refine("alone", "inside", 0.0005, t.D_L, false);
  for (const double start : {0.0, 0.0001, 0.012, 0.05}) {
    SCOPED_TRACE("S_L from " + Width(start));
    const End end = Refine("alone", "start", start, t.D_L, false);
    EXPECT_NEAR(end.o.end_residual, inside.o.end_residual, 1e-4 * inside.o.end_residual);
    EXPECT_NEAR(end.S_L, inside.S_L, 0.1 * inside.S_sigma + 1e-6);
  }
  // The minimum is near the truth (the noise moves it by about its deviation).
  EXPECT_NEAR(inside.S_L, t.S_L, 3.0 * inside.S_sigma) << inside.S_sigma;
}

TEST_P(NeutronAxialWidths, BothWidthsEndAtTheMinimumOfTheStartFromTheTruth) {
  const Truth& t = GetParam();
  Simulate(t.S_L, t.D_L, 4002u, "pair");
  const End truth = Refine("pair", "truth", t.S_L, t.D_L, true);
  struct Start {
    double S_L, D_L;
  };
  for (const Start start : {Start{0.001, 0.002}, Start{0.002, 0.001}, Start{0.0005, 0.0003}, Start{0.003, 0.006},
                            Start{0.02, 0.001}, Start{0.0, 0.0}, Start{0.05, 0.05}}) {
    SCOPED_TRACE("from " + Width(start.S_L) + ", " + Width(start.D_L));
    const End end = Refine("pair", "pair", start.S_L, start.D_L, true);
    EXPECT_NEAR(end.o.end_residual, truth.o.end_residual, 3e-4 * truth.o.end_residual);
  }
}

INSTANTIATE_TEST_SUITE_P(Truths, NeutronAxialWidths,
                         ::testing::Values(Truth{"source_and_detector", 0.02, 0.03}, Truth{"detector_only", 0.0, 0.03}),
                         [](const ::testing::TestParamInfo<Truth>& param_info) { return std::string(param_info.param.name); });

}  // namespace

}  // namespace neutron_axial_widths_test

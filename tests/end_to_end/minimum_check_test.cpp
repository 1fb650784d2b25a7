// Every bundled refinement, and the refinement fixtures of the end-to-end tests that are cheap to
// run, ends at a minimum of its chi2: no refined parameter moved alone by +-0.1 or +-1 standard
// deviation lowers it beyond the rounding of the printed chi2, and the run does not declare
// convergence at a cycle whose chi2 rose (see minimum_check_support.h).
//
// What the check finds today is listed by job in Known_Today, each with why; an entry that no
// longer shows fails the test as well, so that the list is taken down as the causes are mended.
#include "tests/end_to_end/minimum_check_support.h"

#include "frontend/console/tests/test_support.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace minimum_check_test {

namespace {

struct Job {
  const char* job;
  const char* data;  // "" when the control file names its data files
  std::vector<std::string> files = {};
  bool fixture = false;           // a control file of tests/end_to_end/testdata
  bool data_beside_it = false;    // the fixture's data there too (else in examples/)
  bool converges = false;         // must end converged: its cycle limit is no excuse
};

void PrintTo(const Job& j, std::ostream* os) { *os << j.job; }

// What the check flags today.
struct Known {
  std::set<std::string> parameters;  // with a moved point below the end
  bool rise = false;                 // convergence declared at a cycle whose chi2 rose
  const char* why;
};

const std::map<std::string, Known> Known_Today = {
};

class EndsAtMinimum : public ::testing::TestWithParam<Job> {};

TEST_P(EndsAtMinimum, NoParameterMovedAloneLowersChi2) {
  const Job& j = GetParam();
  const std::string examples = EXAMPLES_DIR;
  const std::string testdata = TESTDATA_DIR;
  const auto o = minimum_check::Check_Job(
      {j.fixture ? testdata : examples, j.job, j.data, j.files, j.data_beside_it ? testdata : examples});
  ASSERT_TRUE(o.checked) << j.job << ": " << o.cycles_end;
  const std::string seen = std::string(j.job) + ": " + minimum_check::Describe(o);
  // Every move was undone: the end point evaluated again after them all gives its chi2 again.
  EXPECT_NEAR(o.end_chi2_again, o.end_chi2, 1e-3 * o.tolerance) << seen;
  EXPECT_TRUE(o.unmoved.empty()) << seen << "moves that changed nothing, first " << o.unmoved.front();
  // One standard deviation is the engine's: at a minimum where chi2 is quadratic, a parameter
  // moved alone by sigma_k (c (N^-1)_kk, c the covariance factor) raises the residual sum by
  // sigma_k^2 N_kk >= c, equal when it is uncorrelated with the others: in the end's chi2 units
  // chi2 c / S. The mean of the rises at -1 and +1 esd (the slope cancels) is held to 0.9 of it;
  // a deviation without its factor c, or a move that went in shortened, falls below. (Not for a
  // parameter known to end off its minimum: that is what its entry below says.)
  const auto known = Known_Today.find(j.job);
  const Known none{{}, false, ""};
  const Known& k = known != Known_Today.end() ? known->second : none;
  if (o.converged_at > 0 && o.end_residual > 0.0)
    for (std::size_t m = 0; m < o.names.size(); ++m) {
      if (k.parameters.count(o.names[m]) != 0) continue;
      const double rise = (o.moved[m][0] + o.moved[m][3]) / 2.0 - o.end_chi2;
      EXPECT_GE(rise, 0.9 * o.end_chi2 * o.covariance_scale / o.end_residual) << j.job << ": " << o.names[m];
    }

  const auto flagged = minimum_check::Flagged_Names(o);
  // A run that used up its cycles says that it did not converge: where it stopped is reported,
  // not held against it.
  EXPECT_TRUE(!j.converges || o.converged_at > 0) << seen;
  if (o.converged_at == 0) {
    std::cout << seen;
    return;
  }
  EXPECT_EQ(std::set<std::string>(flagged.begin(), flagged.end()), k.parameters)
      << seen << (k.parameters.empty() ? "" : "known: ") << k.why;

  const std::string rise = minimum_check::Rise_Before_Convergence(o);
  const auto printed = minimum_check::Convergence_After_Rise(o.screen);
  if (k.rise) {
    EXPECT_NE(rise, "") << j.job << ": the known rise before convergence is gone; take it off the list";
  } else {
    EXPECT_EQ(rise, "") << j.job;
    EXPECT_TRUE(printed.empty()) << j.job << ": " << printed.front();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, EndsAtMinimum,
    ::testing::Values(Job{"pbso4_cwn", "PBSO4.CWN"}, Job{"pbso4_xra", "PBSO4.XRA"},
                      Job{"pbso4_joint", "", {"PBSO4.CWN", "PBSO4.XRA"}}, Job{"lab6", "NIST660CBI.gsas"},
                      Job{"nac_caf2_tof", "PG3_22048.gsa"}, Job{"nac_caf2_tof_exp", "PG3_22048.gsa", {"NAC-2015A.EXP"}},
                      Job{"lactose_pm", "lactose_synchrotron.xye", {"BNL-II.instprm"}}, Job{"nacl", "nacl.dat"},
                      Job{"cuo_neutron", "cuo_neutron.dat"}, Job{"cuo_xray", "cuo_xray.dat"},
                      Job{"nac_caf2_joint", "", {"PG3_22048.gsa", "nac_caf2_xray.dat"}}, Job{"cuo_sxtal", "cuo_sxtal.int"},
                      Job{"lamno3_magnetic", "LaMnO3_50k.gsas"}, Job{"lamno3_magnetic_group", "LaMnO3_50k.gsas"},
                      Job{"lamno3_magnetic_ops", "LaMnO3_50k.gsas"}, Job{"perovskite_k100", "perovskite_k100.dat"},
                      Job{"perovskite_k100_group", "perovskite_k100.dat"},
                      Job{"aminoquinoline_pm", "aminoquinoline_xray.dat"},
                      Job{"aminoquinoline_rb", "aminoquinoline_xray.dat"},
                      // The series job on the first pattern of its series, as one job.
                      Job{"cuo_series", "cuo_t1.dat"}),
    [](const ::testing::TestParamInfo<Job>& i) { return std::string(i.param.job); });

INSTANTIATE_TEST_SUITE_P(Fixtures, EndsAtMinimum,
                         ::testing::Values(Job{"pbso4_pm", "PBSO4.CWN", {}, true}, Job{"pbso4_lebail", "PBSO4.CWN", {}, true},
                                           Job{"pbso4_xra_axial", "PBSO4.XRA", {}, true, false, true},
                                           Job{"lab6_axial", "NIST660CBI.gsas", {}, true},
                                           Job{"flipping_w0", "flipping_w0.int", {}, true, true},
                                           Job{"flipping_w0_time_reversal", "flipping_w0.int", {}, true, true}),
                         [](const ::testing::TestParamInfo<Job>& i) { return std::string(i.param.job); });

// The check tells a run stopped short of its minimum: PbSO4 after 3 of the 14 cycles it takes.
// (The refinement fixtures pbso4_pm and pbso4_lebail end at their cycle limits too, and are run
// for the moves and their undoing on profile matching.)
TEST(MinimumCheck, FlagsARunStoppedShortOfItsMinimum) {
  const std::string dir = test_scratch::Path("short");
  std::filesystem::create_directories(dir);
  auto lines = console_test::File_Lines(std::string(EXAMPLES_DIR) + "/pbso4_cwn.pcr");
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && lines[i - 1].rfind("!NCY", 0) == 0) lines[i].replace(0, 3, "  3");
    text += lines[i] + "\n";
  }
  console_test::Write_File(dir + "/pbso4_cwn.pcr", text);
  const auto o = minimum_check::Check_Job({dir, "pbso4_cwn", "PBSO4.CWN", {}, EXAMPLES_DIR});
  ASSERT_TRUE(o.checked) << o.cycles_end;
  EXPECT_EQ(o.cycles_end, "not converged in 3 cycles");
  EXPECT_NEAR(o.end_chi2_again, o.end_chi2, 1e-3 * o.tolerance);
  // Still far from the minimum: many parameters lower chi2 when moved, and the report names them.
  const auto flagged = minimum_check::Flagged_Names(o);
  EXPECT_GE(flagged.size(), 3u) << minimum_check::Describe(o);
  for (const auto& name : flagged) EXPECT_NE(minimum_check::Describe(o).find(name + " moved by"), std::string::npos);
}

// Chi2 along a width through the end, on a grid of a hundredth of a deviation, is smooth: no
// second difference beyond a fifth of the printed rounding (a window edge crossing a point made
// one of 0.0026 within 0.02 esd of the CuO series' U), and nowhere below the end.
TEST(MinimumCheck, ChiSquaredAlongAWidthIsSmoothThroughTheEnd) {
  struct Case {
    const char *job, *data;
    std::vector<std::string> files;
    const char* parameter;
  };
  const std::vector<Case> cases = {{"cuo_series", "cuo_t1.dat", {}, "U-Cagl_ph1_pat1"},
                                   {"cuo_series", "cuo_t1.dat", {}, "W-Cagl_ph1_pat1"},
                                   {"pbso4_joint", "", {"PBSO4.CWN", "PBSO4.XRA"}, "W-Cagl_ph1_pat2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.job) + " " + c.parameter);
    minimum_check::Job_Files f{EXAMPLES_DIR, c.job, c.data, c.files};
    f.along = c.parameter;
    for (int i = -20; i <= 20; ++i) f.along_steps.push_back(0.01 * i);
    const auto o = minimum_check::Check_Job(f);
    ASSERT_TRUE(o.checked) << o.cycles_end;
    ASSERT_EQ(o.along_chi2.size(), f.along_steps.size());
    for (std::size_t i = 0; i < o.along_chi2.size(); ++i) {
      EXPECT_GE(o.along_chi2[i], o.end_chi2 - o.tolerance) << f.along_steps[i] << " esd";
      if (i == 0 || i + 1 == o.along_chi2.size()) continue;
      const double second = o.along_chi2[i + 1] - 2.0 * o.along_chi2[i] + o.along_chi2[i - 1];
      EXPECT_LT(std::abs(second), 0.2 * o.tolerance) << f.along_steps[i] << " esd";
    }
    // The grid's own end point is the end.
    EXPECT_NEAR(o.along_chi2[20], o.end_chi2, 1e-3 * o.tolerance);
  }
}

// The listing check on screen lines: a rise of more than a unit of the printed last digit before
// the convergence line is found, in the job it belongs to.
TEST(MinimumCheck, ConvergenceAfterAPrintedRise) {
  const auto cycle = [](int n) { return "    ===================>>> CYCLE:       " + std::to_string(n); };
  const auto chi2 = [](const char* v) { return std::string("    => Global user-weigthed Chi2 (Bragg contrib.):   ") + v; };
  const auto converged = [](int n) { return " => Convergence reached at this CYCLE !!!!: CYCLE No.       " + std::to_string(n); };
  struct Case {
    std::vector<std::string> lines;
    std::size_t found;
  };
  // Four digits printed: a rise of the last is beyond their rounding (2.209 -> 2.210 was a rise
  // from 2.20863 to 2.21018, 2.163 -> 2.164 one from 2.16282 to 2.16372).
  const std::vector<Case> cases = {
      {{cycle(1), chi2("1.700"), cycle(2), chi2("1.648"), cycle(3), chi2("1.658"), converged(3), chi2("1.658")}, 1},
      {{cycle(1), chi2("1.700"), cycle(2), chi2("1.648"), cycle(3), chi2("1.649"), converged(3), chi2("1.649")}, 1},
      {{cycle(1), chi2("1.700"), cycle(2), chi2("1.648"), cycle(3), chi2("1.650"), converged(3), chi2("1.650")}, 1},
      {{cycle(1), chi2("49.64"), cycle(2), chi2("49.65"), converged(2), chi2("49.65")}, 1},
      {{cycle(1), chi2("49.64"), cycle(2), chi2("49.66"), converged(2), chi2("49.66")}, 1},
      {{cycle(138), chi2("2.209"), cycle(139), chi2("2.210"), converged(139), chi2("2.210")}, 1},
      {{cycle(12), chi2("2.163"), cycle(13), chi2("2.164"), converged(13), chi2("2.164")}, 1},
      {{cycle(1), chi2("0.1295E+08"), cycle(2), chi2("0.1296E+08"), converged(2), chi2("0.1296E+08")}, 1},
      {{cycle(1), chi2("1.700"), cycle(2), chi2("1.648"), cycle(3), chi2("1.648"), converged(3), chi2("1.648")}, 0},
      {{cycle(1), chi2("49.64"), cycle(2), chi2("49.63"), converged(2), chi2("49.63")}, 0},
      {{cycle(1), chi2("0.1296E+08"), cycle(2), chi2("0.1296E+08"), converged(2), chi2("0.1296E+08")}, 0},
      {{cycle(1), chi2("1.700"), cycle(2), chi2("1.648"), converged(2), chi2("1.648")}, 0},
      {{cycle(1), chi2("1.700"), converged(1), chi2("1.700")}, 0},
      // A second job of a series starts again at cycle 1: its first cycle is not compared with
      // the first job's last.
      {{cycle(1), chi2("1.700"), cycle(2), chi2("1.600"), converged(2), cycle(1), chi2("1.900"), cycle(2), chi2("1.890"),
        converged(2)},
       0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(minimum_check::Convergence_After_Rise(cases[i].lines).size(), cases[i].found) << "case " << i + 1;
}

}  // namespace

}  // namespace minimum_check_test

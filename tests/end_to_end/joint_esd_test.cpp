// The standard deviations of a joint refinement: the neutron PbSO4 pattern given twice (the
// second time under another file name) is twice the data, so every structural parameter keeps
// its value and its standard deviation falls by sqrt 2 from that of the single-pattern job.
// The covariance is scaled by the reduced chi2 of all observations together; a sum of the
// per-pattern chi2 would count the same misfit twice and keep the single-pattern deviations.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using console_test::File_Lines;
using console_test::Run_Console;
using end_to_end::Copy_Example;

// The final "Parameter number n : name value ( +/- esd )" lines of a listing, by name.
std::map<std::string, std::array<double, 2>> Final_Parameters(const std::string& out) {
  std::map<std::string, std::array<double, 2>> p;
  for (const auto& line : File_Lines(out)) {
    const auto at = line.find("->  Parameter number");
    const auto colon = line.find(" : ");
    const auto open = line.find("( +/-");
    if (at == std::string::npos || colon == std::string::npos || open == std::string::npos) continue;
    std::istringstream head(line.substr(colon + 3, open - colon - 3));
    std::string name;
    double value = 0.0;
    head >> name >> value;
    p[name] = {value, std::stod(line.substr(open + 5))};
  }
  return p;
}

TEST(JointEsds, APatternGivenTwiceDividesTheDeviationsBySqrt2) {
  Copy_Example("PBSO4.CWN", "PBSO4.CWN");
  Copy_Example("PBSO4.CWN", "PBSO4_COPY.CWN");
  Copy_Example("pbso4_cwn.pcr", "single.pcr");
  end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/pbso4_double.pcr", "double.pcr");
  const auto single = Run_Console(test_scratch::Dir(), {"single", "PBSO4.CWN"});
  ASSERT_EQ(single.status, 0) << single.text;
  const auto twice = Run_Console(test_scratch::Dir(), {"double"});
  ASSERT_EQ(twice.status, 0) << twice.text;
  const auto one = Final_Parameters(test_scratch::Path("single.out"));
  const auto two = Final_Parameters(test_scratch::Path("double.out"));
  int compared = 0;
  for (const char* name : {"X_O1_ph1", "Z_O1_ph1", "X_Pb_ph1", "Z_S_ph1", "Biso_O3_ph1", "Cell_A_ph1_pat1"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(one.count(name) && two.count(name));
    const auto& a = one.at(name);
    const auto& b = two.at(name);
    EXPECT_NEAR(b[0], a[0], 0.2 * a[1]);
    EXPECT_NEAR(b[1] / a[1], 1.0 / std::sqrt(2.0), 0.03);
    ++compared;
  }
  EXPECT_EQ(compared, 6);

  // The overall Rwp of the two patterns (of all non-excluded points, not corrected for
  // background) pools their sums: for two near copies it lies between the Rwp of each, where a
  // sum or a mean of the two R-factors would not. The listing's last line is that of the last
  // cycle. A job of one pattern has no such line.
  const std::string overall = " => Overall Rwp of all patterns (non-excluded points, not corrected for background): ";
  auto overall_rwp = [&](const std::string& file) {
    double last = -1.0;
    for (const auto& line : File_Lines(test_scratch::Path(file)))
      if (line.rfind(overall, 0) == 0) last = std::stod(line.substr(overall.size()));
    return last;
  };
  std::vector<double> pattern_rwp;
  const auto sum = File_Lines(test_scratch::Path("double.sum"));
  for (std::size_t i = 0; i + 1 < sum.size(); ++i)
    if (sum[i].rfind(" ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS", 0) == 0)
      for (std::size_t j = i; j < sum.size(); ++j)
        if (sum[j].rfind(" => Rp:", 0) == 0) {
          pattern_rwp.push_back(std::stod(sum[j].substr(sum[j].find("Rwp:") + 4)));
          break;
        }
  ASSERT_EQ(pattern_rwp.size(), 2u);
  EXPECT_NEAR(pattern_rwp[0], pattern_rwp[1], 0.1);
  for (const char* file : {"double.sum", "double.out"}) {
    EXPECT_GE(overall_rwp(file), std::min(pattern_rwp[0], pattern_rwp[1]) - 0.006) << file;
    EXPECT_LE(overall_rwp(file), std::max(pattern_rwp[0], pattern_rwp[1]) + 0.006) << file;
  }
  for (const char* file : {"single.sum", "single.out"}) EXPECT_EQ(overall_rwp(file), -1.0) << file;
}

}  // namespace

namespace {

// The joint neutron and X-ray job with its neutron pattern given a second time: the oxygen
// coordinates, which the neutron data fix almost alone, fall by about sqrt 2 (O1 x from 2.0e-4
// to 1.4e-4), while the X-ray data keep their share of the rest.
TEST(JointEsds, TheJointJobWithItsNeutronPatternTwice) {
  for (const char* name : {"PBSO4.CWN", "PBSO4.XRA", "pbso4_joint.pcr"}) Copy_Example(name, name);
  Copy_Example("PBSO4.CWN", "PBSO4_COPY.CWN");
  end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/pbso4_joint_double.pcr", "pbso4_joint_double.pcr");
  for (const char* job : {"pbso4_joint", "pbso4_joint_double"}) {
    const auto run = Run_Console(test_scratch::Dir(), {job});
    ASSERT_EQ(run.status, 0) << job << "\n" << run.text;
  }
  const auto one = Final_Parameters(test_scratch::Path("pbso4_joint.out"));
  const auto two = Final_Parameters(test_scratch::Path("pbso4_joint_double.out"));
  for (const char* name : {"X_O1_ph1", "Z_O1_ph1"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(one.count(name) && two.count(name));
    const auto& a = one.at(name);
    const auto& b = two.at(name);
    EXPECT_NEAR(b[0], a[0], a[1]);
    EXPECT_NEAR(b[1] / a[1], 1.0 / std::sqrt(2.0), 0.03);
  }
}

}  // namespace

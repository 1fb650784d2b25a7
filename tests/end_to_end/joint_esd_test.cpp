// The standard deviations of a joint refinement: the neutron PbSO4 pattern given twice (the
// second time under another file name, with every value and code of the first) is twice the
// data, so every structural parameter keeps its value and its standard deviation falls by
// sqrt((Nb - P1) / (2 Nb - P2)) from that of the single-pattern job: the normal matrix of the
// shared parameters doubles, the residual sum doubles, and the degrees of freedom go from
// Nb - P1 to 2 Nb - P2 (Nb Bragg points, P1 and P2 parameters of the two jobs).  The covariance
// is scaled by the reduced chi2 of all observations together; a sum of the per-pattern chi2
// would count the same misfit twice and keep the single-pattern deviations.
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

namespace joint_esd_test {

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

// The last number after `head` in a listing or summary.
double Last_Number_After(const std::string& path, const std::string& head) {
  double v = -1.0;
  for (const auto& line : File_Lines(path))
    if (const auto at = line.find(head); at != std::string::npos) v = std::stod(line.substr(at + head.size()));
  return v;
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
  // Nb - P1 is the single job's last "N-P+C" (the Bragg points; no constraint); P1 and P2 the
  // parameter counts the two jobs list.
  const double p1 = Last_Number_After(test_scratch::Path("single.sum"), " => No. of fitted parameters:");
  const double p2 = Last_Number_After(test_scratch::Path("double.sum"), " => No. of fitted parameters:");
  ASSERT_EQ(p1, 30.0);
  ASSERT_EQ(p2, 41.0);
  const double nb = Last_Number_After(test_scratch::Path("single.sum"), " => N-P+C:") + p1;
  const double ratio = std::sqrt((nb - p1) / (2.0 * nb - p2));
  int compared = 0;
  for (const char* name : {"X_O1_ph1", "Z_O1_ph1", "X_Pb_ph1", "Z_S_ph1", "Biso_O3_ph1", "Cell_A_ph1_pat1"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(one.count(name) && two.count(name));
    const auto& a = one.at(name);
    const auto& b = two.at(name);
    EXPECT_NEAR(b[0], a[0], 0.01 * a[1]);
    EXPECT_NEAR(b[1] / a[1], ratio, 1e-3 * ratio);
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

// A pattern that takes no part in the fit, left out by its flag on the NPATT line (written as
// the guide lays the line out, the flags right after the number) or given weight 0 with its own
// values held, changes nothing: every value, every deviation and the chi2 are the single job's.
TEST(JointEsds, APatternLeftOutOrOfWeight0LeavesTheSingleJob) {
  Copy_Example("PBSO4.CWN", "PBSO4.CWN");
  Copy_Example("PBSO4.CWN", "PBSO4_COPY.CWN");
  Copy_Example("pbso4_cwn.pcr", "single.pcr");
  end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/pbso4_double_weight0.pcr", "weight0.pcr");
  std::string excluded;
  for (const auto& line : File_Lines(std::string(TESTDATA_DIR) + "/pbso4_double.pcr"))
    excluded += (line.rfind("NPATT", 0) == 0 ? std::string("NPATT   2   1 0") : line) + "\n";
  console_test::Write_File(test_scratch::Path("excluded.pcr"), excluded);
  const auto single = Run_Console(test_scratch::Dir(), {"single", "PBSO4.CWN"});
  ASSERT_EQ(single.status, 0) << single.text;
  const auto one = Final_Parameters(test_scratch::Path("single.out"));
  ASSERT_EQ(one.size(), 30u);
  const double chi2 = Last_Number_After(test_scratch::Path("single.sum"), "Global user-weigthed Chi2 (Bragg contrib.):");
  for (const char* job : {"weight0", "excluded"}) {
    SCOPED_TRACE(job);
    const auto run = Run_Console(test_scratch::Dir(), {job});
    ASSERT_EQ(run.status, 0) << run.text;
    const auto other = Final_Parameters(test_scratch::Path(std::string(job) + ".out"));
    EXPECT_EQ(other.size(), one.size());
    for (const auto& [name, a] : one) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(other.count(name));
      EXPECT_NEAR(other.at(name)[0], a[0], 1e-6 * std::max(std::abs(a[0]), a[1]));
      EXPECT_NEAR(other.at(name)[1], a[1], 1e-5 * a[1]);
    }
    EXPECT_EQ(Last_Number_After(test_scratch::Path(std::string(job) + ".sum"), "Global user-weigthed Chi2 (Bragg contrib.):"),
              chi2);
  }
  // The left-out pattern keeps its flag when the file is rewritten.
  bool flags_kept = false;
  for (const auto& line : File_Lines(test_scratch::Path("excluded.pcr")))
    if (line.rfind("NPATT", 0) == 0) flags_kept = end_to_end::Words(line).size() > 3 && end_to_end::Words(line)[3] == "0";
  EXPECT_TRUE(flags_kept);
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

namespace {

// Lines of a several-pattern job that cannot work, refused with the line or the cause named:
// a weight below 0 (it would turn the pattern's sums against the fit) at the W_PAT line, and one
// data file named for two patterns, which the second reads on from the end of the first's data.
TEST(JointEsds, SeveralPatternLinesThatCannotWork) {
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"W_PAT   1.000 1.000", "W_PAT   1.000 -1.000",
       {" =>  The weight of pattern 2 on the W_PAT line must be 0 or more:  -1.0000",
        " => Please check your input file at line:      3 !"}},
      {"PBSO4_COPY.CWN", "PBSO4.CWN",
       {" =>  The same data file is named for patterns 1 and 2: pattern 2 reads on after the data of pattern 1"
        " (the next bank or data set of the file)"}},
  };
  Copy_Example("PBSO4.CWN", "PBSO4.CWN");
  Copy_Example("PBSO4.CWN", "PBSO4_COPY.CWN");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text;
    int edited = 0;
    for (const auto& line : File_Lines(std::string(TESTDATA_DIR) + "/pbso4_double.pcr")) {
      const bool hit = line == c.from;
      edited += hit;
      text += (hit ? std::string(c.to) : line) + "\n";
    }
    ASSERT_EQ(edited, 1);
    console_test::Write_File(test_scratch::Path("refused.pcr"), text);
    const auto run = Run_Console(test_scratch::Dir(), {"refused"});
    EXPECT_NE(run.status, 0) << run.text;
    for (const std::string& s : c.said)
      EXPECT_NE(std::find(run.output.begin(), run.output.end(), s), run.output.end()) << s << "\n" << run.text;
    EXPECT_EQ(console_test::File_Text(test_scratch::Path("refused.pcr")), text);
  }
}

}  // namespace

namespace {

// NaCl given twice, every parameter shared by both patterns (scale, eta, background, U V W, the
// cell and the B of Na), each pattern of weight 0.5: twice the data, so every value is the
// single job's and every standard deviation falls by sqrt((N - P) / (2N - P)), N the Bragg
// points of one pattern, P the parameters, each counted once for the two patterns.  The weights
// halve the normal matrix and the residual sum alike, so the deviations cannot depend on them.
TEST(JointEsds, EveryParameterSharedByTwoPatternsOfWeightHalf) {
  Copy_Example("nacl.dat", "nacl.dat");
  Copy_Example("nacl.dat", "nacl_copy.dat");
  std::string single;
  int edited = 0;
  for (const auto& line : File_Lines(std::string(EXAMPLES_DIR) + "/nacl.pcr")) {
    std::string l = line;
    if (l == "       7    !Number of refined parameters") l = "       8    !Number of refined parameters", ++edited;
    if (l == "                   0.00     0.00     0.00     0.00      0.00" && edited == 1)
      l = "                   0.00     0.00     0.00    81.00      0.00", ++edited;
    single += l + "\n";
  }
  ASSERT_EQ(edited, 2);
  console_test::Write_File(test_scratch::Path("single.pcr"), single);
  end_to_end::Copy_File(std::string(TESTDATA_DIR) + "/nacl_double_shared.pcr", "double.pcr");
  const auto one_run = Run_Console(test_scratch::Dir(), {"single", "nacl.dat"});
  ASSERT_EQ(one_run.status, 0) << one_run.text;
  const auto two_run = Run_Console(test_scratch::Dir(), {"double"});
  ASSERT_EQ(two_run.status, 0) << two_run.text;
  const auto one = Final_Parameters(test_scratch::Path("single.out"));
  const auto two = Final_Parameters(test_scratch::Path("double.out"));
  const double p = Last_Number_After(test_scratch::Path("single.sum"), " => No. of fitted parameters:");
  ASSERT_EQ(p, 8.0);
  ASSERT_EQ(Last_Number_After(test_scratch::Path("double.sum"), " => No. of fitted parameters:"), p);
  const double n = Last_Number_After(test_scratch::Path("single.sum"), " => N-P+C:") + p;
  const double ratio = std::sqrt((n - p) / (2.0 * n - p));
  ASSERT_EQ(one.size(), 8u);
  ASSERT_EQ(two.size(), one.size());
  for (const auto& [name, a] : one) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(two.count(name));
    const auto& b = two.at(name);
    EXPECT_NEAR(b[0], a[0], 0.01 * a[1]);
    EXPECT_NEAR(b[1] / a[1], ratio, 2e-3 * ratio);
  }
}

}  // namespace

}  // namespace joint_esd_test

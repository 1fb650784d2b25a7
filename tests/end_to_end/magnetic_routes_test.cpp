// The three ways the user guide gives the magnetic symmetry of a k = 0 phase, on the bundled
// LaMnO3 data: the time reversal of each operator of P n m a (lamno3_magnetic.pcr), the
// magnetic group Pn'ma' by its symbol from the group table (lamno3_magnetic_group.pcr), and the
// same group operator by operator (lamno3_magnetic_ops.pcr). The three describe one group, so
// they must give one refinement: the same moment and R-factors to the printed digit, every refined
// value within a hundredth of its deviation (the operators are summed in another order), and each
// rewritten control file must be read again by the next run.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace magnetic_routes_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using end_to_end::Copy_Example;
using end_to_end::Starts;
using end_to_end::Words;

struct Route_Result {
  std::vector<std::string> moment;   // the Mn row of the .sum moment table
  std::vector<std::string> r_lines;  // the .sum lines of the profile R-factors
  std::vector<std::array<double, 2>> values;  // the final refined values of the .out with their deviations
  // "h k l" -> the Code of the final reflection list, for the reflections with an intensity (one
  // without any keeps the mark of its route's symmetry)
  std::map<std::string, std::string> codes;
  std::vector<std::string> magnetic_r;        // the .out lines of the magnetic R-factor of the phase
};

Route_Result Run_Route(const std::string& job) {
  Route_Result r;
  const auto run = Run_Console(test_scratch::Dir(), {job, "LaMnO3_50k.gsas"});
  EXPECT_EQ(run.status, 0) << job << "\n" << run.text;
  const auto sum = File_Lines(test_scratch::Path(job + ".sum"));
  bool in_table = false;
  for (const auto& l : sum) {
    if (Starts(l, " ==> MAGNETIC MOMENT PARAMETERS:")) in_table = true;
    else if (in_table && Starts(l, " Mn ")) {
      r.moment = Words(l);
      in_table = false;
    }
    if (Starts(l, " => Rp:")) r.r_lines.push_back(l);
  }
  const auto out = File_Lines(test_scratch::Path(job + ".out"));
  for (const auto& l : out) {
    if (const auto open = l.find("( +/-"); l.find("->  Parameter number") != std::string::npos && open != std::string::npos) {
      const auto w = Words(l.substr(0, open));
      r.values.push_back({std::stod(w.back()), std::stod(l.substr(open + 5))});
    }
    if (Starts(l, " => Magnetic R-factor:")) r.magnetic_r.push_back(l);
  }
  for (const auto& row : end_to_end::Listing_Reflections(out))
    if (row.Has("Imag") && row.Number("Icalc") >= 0.1) r.codes[row["H"] + " " + row["K"] + " " + row["L"]] = row["Code"];
  return r;
}

TEST(MagneticRoutes, TimeReversalGroupSymbolAndOperatorsGiveOneRefinement) {
  Copy_Example("LaMnO3_50k.gsas");
  const char* jobs[] = {"lamno3_magnetic", "lamno3_magnetic_group", "lamno3_magnetic_ops"};
  std::vector<Route_Result> results;
  for (const char* job : jobs) {
    Copy_Example(std::string(job) + ".pcr");
    results.push_back(Run_Route(job));
  }
  ASSERT_GE(results[0].moment.size(), 2u);
  EXPECT_NEAR(std::stod(results[0].moment[1]), 3.5, 0.1);  // Mx, the moment along a
  ASSERT_FALSE(results[0].r_lines.empty());
  // (0 1 0), absent for the nuclear structure of P n m a, is pure magnetic; (2 7 4) holds both
  // parts, and (3 1 6) only the nuclear one; the list has all three kinds.
  EXPECT_EQ(results[0].codes["0 1 0"], "1");
  EXPECT_EQ(results[0].codes["2 7 4"], "2");
  EXPECT_EQ(results[0].codes["3 1 6"], "0");
  ASSERT_FALSE(results[0].magnetic_r.empty());
  const double last_magnetic_r = std::stod(results[0].magnetic_r.back().substr(results[0].magnetic_r.back().find(':') + 1));
  EXPECT_GT(last_magnetic_r, 0.0);
  EXPECT_LT(last_magnetic_r, 30.0);
  // The final block of the .sum lists it below the Bragg R-factor, with the cycles' last value.
  const auto sum = File_Lines(test_scratch::Path("lamno3_magnetic.sum"));
  bool listed = false;
  for (std::size_t i = 1; i < sum.size(); ++i)
    if (Starts(sum[i], " => Magnetic R-factor:") && sum[i - 1].find("Rf-factor=") != std::string::npos)
      listed = std::fabs(std::stod(sum[i].substr(sum[i].find(':') + 1)) - last_magnetic_r) < 0.01;
  EXPECT_TRUE(listed);
  ASSERT_GT(results[0].values.size(), 20u);
  for (std::size_t k = 1; k < results.size(); ++k) {
    SCOPED_TRACE(jobs[k]);
    EXPECT_EQ(results[k].moment, results[0].moment);
    EXPECT_EQ(results[k].r_lines, results[0].r_lines);
    // The code of each reflection (0 nuclear, 1 magnetic, 2 both) comes from its intensities,
    // on the time-reversal route as on the group's; so does the magnetic R-factor listed beside
    // the Bragg R-factor of the phase, in every cycle.
    EXPECT_EQ(results[k].codes, results[0].codes);
    EXPECT_EQ(results[k].magnetic_r, results[0].magnetic_r);
    ASSERT_EQ(results[k].values.size(), results[0].values.size());
    for (std::size_t i = 0; i < results[0].values.size(); ++i)
      EXPECT_NEAR(results[k].values[i][0], results[0].values[i][0], 0.01 * results[0].values[i][1]) << "parameter " << i + 1;
  }
  // The rewritten files, run again from the refined values: each route reads its own block
  // back and ends at the same moment.
  for (const char* job : jobs) {
    const Route_Result again = Run_Route(job);
    ASSERT_GE(again.moment.size(), 2u) << job;
    EXPECT_NEAR(std::stod(again.moment[1]), std::stod(results[0].moment[1]), 0.002) << job;
  }
}

}  // namespace

}  // namespace magnetic_routes_test

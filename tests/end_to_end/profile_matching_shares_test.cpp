// Profile matching shares each point's net count among the reflections in proportion to their
// parts of the calculated count of the last pass.  The partition of a cycle then replaces each
// intensity by its observed share; a listing made after that (the closing listing after
// convergence, the final reflection list) must take the parts with the intensities that made
// the calculated count, and by the same rule as the cycles, or a reflection takes counts its
// calculated profile does not put there: one update that raised an intensity by a factor gave
// its observed intensity that factor once more, and a weak reflection whose calculated count is
// below the floor got its calculated intensity reported as the observed one.
//
// The case: the noise-free hexagonal pattern of P 63/m refined in P 6/m, whose 0 0 l with l odd
// have nothing under them (a flat stretch at 0 0 1), from equal starting intensities.  Once the
// cycles have converged every intensity is the simulation's, and the final listing, which lists
// the intensities of the last pass, must report for each reflection an observed intensity equal
// to its calculated one.
#include "frontend/console/tests/test_support.h"
#include "tests/end_to_end/simulated_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace profile_matching_shares_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;

struct Listed_Reflection {
  int h = 0, k = 0, l = 0;
  double tth = 0, icalc = 0, iobs = 0;
};

// The reflection list of the .out listing: No. Code H K L Mult Hw ETA 2theta Icalc Iobs ...
std::vector<Listed_Reflection> Reflection_List(const std::vector<std::string>& out) {
  std::vector<Listed_Reflection> list;
  bool in_list = false;
  for (const std::string& line : out) {
    if (line.find("No.  Code     H   K   L  Mult") != std::string::npos) {
      in_list = true;
      continue;
    }
    if (!in_list) continue;
    std::istringstream in(line);
    int no = 0, code = 0, mult = 0;
    double hw = 0, eta = 0;
    Listed_Reflection r;
    if (in >> no >> code >> r.h >> r.k >> r.l >> mult >> hw >> eta >> r.tth >> r.icalc >> r.iobs) list.push_back(r);
    else if (!list.empty() && line.find_first_not_of(' ') != std::string::npos) break;
  }
  return list;
}

TEST(ProfileMatchingShares, FinalListingTakesTheSharesOfTheCountsItWasComparedWith) {
  simulated::Job job = simulated::Hexagonal_Job();
  job.space_group = "P 6/m";
  job.cycles = 200;
  Write_File(test_scratch::Path("sim.dat"), simulated::Hexagonal_Data(job.scan));
  Write_File(test_scratch::Path("sim.pcr"), simulated::Control_File(job));
  const auto run = Run_Console(test_scratch::Dir(), {"sim", "sim.dat"});
  ASSERT_EQ(run.status, 0) << run.text;
  const std::vector<Listed_Reflection> list = Reflection_List(File_Lines(test_scratch::Path("sim.out")));
  ASSERT_GT(list.size(), 100u);
  int flat = 0;
  for (const Listed_Reflection& r : list) {
    const std::string name = std::to_string(r.h) + " " + std::to_string(r.k) + " " + std::to_string(r.l);
    // Counts rounded to whole numbers and a one-decimal listing: agreement to 0.2 % or 0.15.
    EXPECT_NEAR(r.iobs, r.icalc, std::max(0.15, 2.0e-3 * r.icalc)) << name << " at " << r.tth;
    if (r.h == 0 && r.k == 0 && r.l == 1) {
      ++flat;
      EXPECT_LT(r.iobs, 1.0) << "nothing is under 0 0 1";
    }
  }
  EXPECT_EQ(flat, 1);
}

}  // namespace

}  // namespace profile_matching_shares_test

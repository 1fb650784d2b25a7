// Magnetic jobs as a user runs them with the console program: a moment component that the
// magnetic symmetry of its site forbids is held at zero, named in the listing, and the control
// file the run rewrites is read by the next run; a phase given by its magnetic space group lists
// its moments in the .out and .sum files.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace magnetic_symmetry_jobs_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using end_to_end::Copy_File;
using end_to_end::Has_Line_Starting;
using end_to_end::Starts;
using end_to_end::Words;

std::vector<std::string> Moment_Codes(const std::string& pcr) {
  const auto lines = File_Lines(pcr);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].find("<-MagPar") != std::string::npos) return Words(lines[i + 1]);
  return {};
}

// Cr on 4e of Pnnm with the time reversal 1 1 1 1 1 (only Mz allowed) refining My and Mz; Mn on
// 4c of Pn'ma' (only My allowed) refining Mx and My.
TEST(MagneticSymmetryJobs, ForbiddenComponentIsHeldAndTheRewrittenFileIsReadByTheNextRun) {
  struct Case {
    const char* job;
    const char* line;
    std::vector<std::string> codes;  // the moment codes the run writes back
  } cases[] = {
      {"forbidden_moment_pnnm",
       " => Moment component My of atom Cr (phase 1) is zero by the magnetic symmetry of its site: held at 0, not refined",
       {"0.00", "0.00", "11.00", "0.00", "0.00", "0.00", "0.00"}},
      {"forbidden_moment_pnma",
       " => Moment component Mx of atom Mn1 (phase 1) is zero by the magnetic symmetry of its site: held at 0, not refined",
       {"0.00", "11.00", "0.00", "0.00", "0.00", "0.00", "0.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    const std::string job = c.job;
    Copy_File(std::string(TESTDATA_DIR) + "/" + job + ".pcr", job + ".pcr");
    const auto first = Run_Console(test_scratch::Dir(), {job});
    EXPECT_EQ(first.status, 0) << first.text;
    ASSERT_FALSE(first.output.empty());
    EXPECT_EQ(first.output.back(), " => END") << first.text;
    EXPECT_TRUE(Has_Line_Starting(first.output, c.line)) << first.text;
    EXPECT_TRUE(Has_Line_Starting(File_Lines(test_scratch::Path(job + ".out")), c.line));
    const std::string pcr = test_scratch::Path(job + ".pcr");
    EXPECT_EQ(Moment_Codes(pcr), c.codes);

    const auto second = Run_Console(test_scratch::Dir(), {job});
    EXPECT_EQ(second.status, 0) << second.text;
    ASSERT_FALSE(second.output.empty());
    EXPECT_EQ(second.output.back(), " => END") << second.text;
    EXPECT_FALSE(Has_Line_Starting(second.output, c.line));  // nothing left to hold
    EXPECT_EQ(Moment_Codes(pcr), c.codes);
  }
}

// The bundled LaMnO3 job with its magnetic symmetry given as the group Pn'ma' instead of the
// time reversal of the operators of Pnma: refined on the real data, its moment table (Mn along
// a, near the published 3.7 muB) is in both listings, as on the time-reversal route.
TEST(MagneticSymmetryJobs, PhaseOfAMagneticSpaceGroupListsItsMoments) {
  end_to_end::Copy_Example("LaMnO3_50k.gsas");
  std::string text;
  for (const auto& line : File_Lines(std::string(EXAMPLES_DIR) + "/lamno3_magnetic.pcr")) text += line + "\n";
  const auto replace = [&text](const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("  10   0   0   0   0        0.000   0   7   0", "  10   0   2   0   0        0.000   0   7   0");  // Isy 2
  replace("P n m a              Magnetic symmetry below\n! Time Reversal Operations on Crystal Space Group\n  1 -1  1 -1  1\n",
          "Pn'ma'                   <--Magnetic Space Group symbol\n"
          "Transform to standard: a,b,c;0,0,0  <--Nonmagnetic basis transformation from current to Standard\n");
  console_test::Write_File(test_scratch::Path("lamno3_group.pcr"), text);
  const auto run = Run_Console(test_scratch::Dir(), {"lamno3_group", "LaMnO3_50k.gsas"});
  EXPECT_EQ(run.status, 0) << run.text;
  const auto row = [](const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> found;
    bool in_table = false;
    for (const auto& l : lines) {
      if (Starts(l, head)) in_table = true;
      else if (in_table && Starts(l, " Mn ")) {
        found = Words(l);  // the last table is the final one
        in_table = false;
      }
    }
    return found;
  };
  const auto out = row(File_Lines(test_scratch::Path("lamno3_group.out")), " => Magnetic moment parameters");
  ASSERT_GE(out.size(), 11u);
  EXPECT_NEAR(std::abs(std::stod(out[1])), 3.7, 0.4);  // Mx
  EXPECT_EQ(std::stod(out[4]), 0.0);                   // My
  EXPECT_EQ(std::stod(out[7]), 0.0);                   // Mz
  const auto sum = row(File_Lines(test_scratch::Path("lamno3_group.sum")), " ==> MAGNETIC MOMENT PARAMETERS:");
  ASSERT_GE(sum.size(), 2u);
  EXPECT_NEAR(std::abs(std::stod(sum[1])), 3.7, 0.4);
}

// What a magnetic-group phase writes about its group and sites, on the table route in the
// standard setting and in another one, and from an explicit block: the magnetic CIF names the
// transformation to the standard setting alone (no determinant after it) and says whether the
// setting is the standard one; the listing gives the multiplicity of each site in the cell
// (Mn and O on 4c of Pn'ma'; the five sites of 8 in the F m m m cell of the block, whose
// operators carry the centrings and anti-centrings), not the general multiplicity, in the
// atom table of the listing.
TEST(MagneticSymmetryJobs, MagneticGroupFileAndSiteMultiplicities) {
  std::string pnma;
  for (const auto& line : File_Lines(std::string(TESTDATA_DIR) + "/forbidden_moment_pnma.pcr")) pnma += line + "\n";
  std::string block;
  for (const auto& line : File_Lines(std::string(EXAMPLES_DIR) + "/perovskite_k100.pcr")) block += line + "\n";
  const auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  // The block job calculated, with its magnetic group written out.
  replace(block, "   1   5   1   0   0   0   0", "   3   5   1   0   0   0   0");
  replace(block, "   5   0   0 0.0 0.0 1.0  10   0   0   0   0        0.000   1   5   0",
          "   5   0   0 0.0 0.0 1.0  10   0   2   0   0        0.000   0   5   0");
  const auto from = block.find("F m m m              Magnetic symmetry below");
  block.replace(from, block.find("!Atom   Typ") - from,
                "F m m m, k = (1,0,0) number: - <--Magnetic Space Group (operators below)\n"
                "N_Clat\n   8   1   1   2\nCentring vectors\n  0.0 0.5 0.5\n"
                "Anti-Centring vectors\n  0.5 0.0 0.5\n  0.5 0.5 0.0\n"
                "SYMM x,y,z,+1\nSYMM x,-y,-z,-1\nSYMM -x,y,-z,-1\nSYMM -x,-y,z,+1\n"
                "SYMM -x,-y,-z,-1\nSYMM -x,y,z,+1\nSYMM x,-y,z,+1\nSYMM x,y,-z,-1\n");
  block.erase(block.find("! Propagation vectors:"), block.find("!  2Th1/TOF1") - block.find("! Propagation vectors:"));
  std::string pnma_other = pnma;
  replace(pnma_other, "Transform to standard: a,b,c;0,0,0", "Transform to standard: b,c,a;0,0,0");
  struct Case {
    const char* job;
    std::string text;
    const char* standard;
    const char* transform;
    std::vector<std::pair<std::string, std::string>> mult;  // atom, Mult in the listing
  } cases[] = {
      {"table_standard", pnma, "'yes'", "'a,b,c;0,0,0'", {{"Mn1", "4"}, {"O1", "4"}}},
      {"table_other", pnma_other, "'no'", "'b,c,a;0,0,0'", {}},
      {"block", block, "'no'", "''", {{"Mn", "8"}, {"La", "8"}, {"O1", "8"}, {"O2", "8"}, {"O3", "8"}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.job);
    // Rpa -1: the CIF files.
    const auto at = c.text.find("!Ipr Ppl Ioc");
    ASSERT_NE(at, std::string::npos);
    const auto rpa = c.text.find('\n', at) + 1;
    const std::string line = c.text.substr(rpa, c.text.find('\n', rpa) - rpa);
    auto w = Words(line);
    ASSERT_GE(w.size(), 12u) << line;
    w[11] = "-1";
    std::string rewritten;
    for (const auto& x : w) rewritten += std::string(4 - std::min<std::size_t>(4, x.size()), ' ') + x;
    c.text.replace(rpa, line.size(), rewritten);
    console_test::Write_File(test_scratch::Path(std::string(c.job) + ".pcr"), c.text);
    const auto run = Run_Console(test_scratch::Dir(), {c.job});
    EXPECT_EQ(run.status, 0) << run.text;
    const auto mcif = File_Lines(test_scratch::Path(std::string(c.job) + "1.mcif"));
    EXPECT_EQ(std::count(mcif.begin(), mcif.end(), std::string("_magnetic_space_group_standard_setting  ") + c.standard), 1);
    EXPECT_EQ(std::count(mcif.begin(), mcif.end(), std::string("_magnetic_space_group.transform_BNS_Pp_abc  ") + c.transform), 1);
    // The atom table of the listing ends each atom's line with its multiplicity.
    const auto out = File_Lines(test_scratch::Path(std::string(c.job) + ".out"));
    for (const auto& [atom, mult] : c.mult) {
      std::string found;
      bool table = false;
      for (const auto& l : out) {
        if (Starts(l, " Atom    Ntyp")) table = Words(l).back() == "Mult";
        if (table && Starts(l, " " + atom + " ")) found = Words(l).back();
      }
      EXPECT_EQ(found, mult) << atom;
    }
  }
}

}  // namespace

}  // namespace magnetic_symmetry_jobs_test

// The floating origin of a polar group is decided from the codes and their multipliers: PbSO4
// written in P 1, its 24 atoms generated from P n m a with each image's coordinates tied to its
// atom's parameters by the multipliers +-1 of the operator, refines the same model as the P n m a
// job of the bundled data: the ties relating x and -x (and z and -z) fix the origin, so nothing
// may be held, and both ends must agree.  With the images of multiplier -1 given numbers of their
// own the origin floats again, and the coordinate held takes the images tied to it along.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace origin_ties_test {

namespace {

using console_test::File_Text;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Final_Value;

struct Atom {
  const char* label;
  const char* type;
  double x, y, z;
  int nx, ny, nz, nb;  // parameter numbers of x, y, z and B (0: not refined)
};
// The atoms of the bundled P n m a job with the numbers of its codes.
const Atom Pnma_Atoms[] = {
    {"Pb", "PB", 0.18820, 0.25000, 0.16700, 7, 0, 8, 17},  {"S", "S", 0.06300, 0.25000, 0.68600, 9, 0, 10, 18},
    {"O1", "O", -0.09500, 0.25000, 0.60000, 11, 0, 12, 19}, {"O2", "O", 0.18100, 0.25000, 0.54300, 13, 0, 14, 20},
    {"O3", "O", 0.08500, 0.02600, 0.80600, 15, 16, 30, 21},
};

// The operators of P n m a: the rotation's diagonal (all are diagonal) and the translation.
struct Operator {
  std::array<int, 3> r;
  std::array<double, 3> t;
};
const Operator Pnma[8] = {
    {{1, 1, 1}, {0, 0, 0}},         {{-1, -1, 1}, {0.5, 0, 0.5}},  {{-1, 1, -1}, {0, 0.5, 0}},
    {{1, -1, -1}, {0.5, 0.5, 0.5}}, {{-1, -1, -1}, {0, 0, 0}},      {{1, 1, -1}, {0.5, 0, 0.5}},
    {{1, -1, 1}, {0, 0.5, 0}},      {{-1, 1, 1}, {0.5, 0.5, 0.5}},
};

// The P 1 atom block: every distinct image of every atom, its codes the atom's numbers with the
// operator's signs (own_numbers: a coordinate of sign -1 numbered on its own instead, from 31).
std::string P1_Atoms(bool own_numbers, int& count) {
  std::string text;
  count = 0;
  int next = 31;
  for (const Atom& a : Pnma_Atoms) {
    std::vector<std::array<double, 3>> seen;
    for (const Operator& op : Pnma) {
      std::array<double, 3> x{};
      const double given[3] = {a.x, a.y, a.z};
      for (int i = 0; i < 3; ++i) {
        x[std::size_t(i)] = op.r[std::size_t(i)] * given[i] + op.t[std::size_t(i)];
        x[std::size_t(i)] -= std::floor(x[std::size_t(i)]);
      }
      bool repeat = false;
      for (const auto& s : seen) {
        double d = 0.0;
        for (int i = 0; i < 3; ++i) d += std::fabs(std::remainder(s[std::size_t(i)] - x[std::size_t(i)], 1.0));
        repeat = repeat || d < 1e-6;
      }
      if (repeat) continue;
      seen.push_back(x);
      ++count;
      char line[200];
      const std::string label = std::string(a.label) + std::to_string(seen.size());
      std::snprintf(line, sizeof line, "%-7s%-7s%10.5f%9.5f%9.5f%9.5f%10.5f   0   0   0    0\n", label.c_str(), a.type, x[0],
                    x[1], x[2], 0.78957, 1.0);
      text += line;
      const int n[3] = {a.nx, a.ny, a.nz};
      double code[3];
      for (int i = 0; i < 3; ++i) {
        if (n[i] == 0) {
          code[i] = 0.0;
        } else if (own_numbers && op.r[std::size_t(i)] < 0) {
          code[i] = 10.0 * next++ + 1.0;
        } else {
          code[i] = op.r[std::size_t(i)] * (10.0 * n[i] + 1.0);
        }
      }
      std::snprintf(line, sizeof line, "               %8.2f %8.2f %8.2f %8.2f      0.00\n", code[0], code[1], code[2],
                    10.0 * a.nb + 1.0);
      text += line;
    }
  }
  return text;
}

std::string P1_Job(bool own_numbers, int& parameters) {
  std::string pcr = File_Text(std::string(EXAMPLES_DIR) + "/pbso4_cwn.pcr");
  const auto first = pcr.find("Pb     PB");
  const auto last = pcr.find("!-------> Profile");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(last, std::string::npos);
  int count = 0;
  const std::string atoms = P1_Atoms(own_numbers, count);
  EXPECT_EQ(count, 24);
  pcr.replace(first, last - first, atoms);
  pcr = end_to_end::Replaced(pcr, "   5   0   0 0.0 0.0 1.0   0", "  24   0   0 0.0 0.0 1.0   0");
  pcr = end_to_end::Replaced(pcr, "P n m a                  <--", "P 1                      <--");
  parameters = own_numbers ? 30 + 4 * 4 + 12 : 30;
  return end_to_end::Replaced(pcr, "      30    !Number of refined", "      " + std::to_string(parameters) + "    !Number of refined");
}

// The conventional chi2 over every point at the end of a listing: the first of the closing
// statistics (the second is that of the points under peaks).
double Chi2_Of_Every_Point(const std::string& out) {
  const auto lines = console_test::File_Lines(test_scratch::Path(out));
  double chi2 = -1.0;
  bool closing = false;
  for (const auto& line : lines) {
    if (line.find("Convergence reached at this CYCLE") != std::string::npos) closing = true;
    const std::string head = "=> Conventional Rietveld Rp,Rwp,Re and Chi2:";
    if (const auto at = line.find(head); closing && at != std::string::npos) {
      const auto w = end_to_end::Words(line.substr(at + head.size()));
      if (w.size() >= 4) chi2 = std::stod(w[3]);
      closing = false;
    }
  }
  return chi2;
}

TEST(OriginTies, TiesThatRelateXAndMinusXFixTheOriginOfP1) {
  end_to_end::Copy_Example("pbso4_cwn.pcr", "pnma.pcr");
  end_to_end::Copy_Example("PBSO4.CWN");
  end_to_end::Run_And_Check_Normal_End("pnma", "PBSO4.CWN");
  int parameters = 0;
  Write_File(test_scratch::Path("p1.pcr"), P1_Job(false, parameters));
  const auto run = Run_Console(test_scratch::Dir(), {"p1", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  EXPECT_EQ(run.text.find("has no fixed origin"), std::string::npos) << run.text;
  // The same model on both sides: the same minimum, each Pb coordinate within a tenth of its
  // deviation of the P n m a one (the run held x and z of Pb1 and ended 25.7 and 15.4
  // deviations away).
  // The chi2 over every point (that of the points under peaks counts the reflections P 1 does
  // not extinguish).
  const double chi2_pnma = Chi2_Of_Every_Point("pnma.out");
  const double chi2_p1 = Chi2_Of_Every_Point("p1.out");
  ASSERT_GT(chi2_pnma, 0.0);
  for (const char* name : {"X_Pb_ph1", "Z_Pb_ph1", "X_O3_ph1", "Y_O3_ph1"}) {
    SCOPED_TRACE(name);
    const auto [v, s] = Final_Value(test_scratch::Path("pnma.out"), name);
    std::string p1_name = name;
    p1_name.insert(p1_name.find("_ph"), "1");
    const auto [w, t] = Final_Value(test_scratch::Path("p1.out"), p1_name);
    ASSERT_GT(s, 0.0);
    ASSERT_GT(t, 0.0) << p1_name;
    EXPECT_LT(std::fabs(v - w), 0.1 * s) << v << " " << w;
    EXPECT_NEAR(s, t, 0.05 * s);
  }
  EXPECT_NEAR(chi2_p1, chi2_pnma, 0.002 * chi2_pnma);
  // Pb1's codes stay those of the file.
  const std::string rewritten = File_Text(test_scratch::Path("p1.pcr"));
  const auto pb1 = rewritten.find("Pb1    PB");
  ASSERT_NE(pb1, std::string::npos);
  const auto codes = rewritten.find('\n', pb1) + 1;
  EXPECT_EQ(end_to_end::Words(rewritten.substr(codes, rewritten.find('\n', codes) - codes)),
            (std::vector<std::string>{"71.00", "0.00", "81.00", "171.00", "0.00"}));
}

TEST(OriginTies, AFloatingOriginHoldsTheWholeTieOfTheHeldCoordinate) {
  end_to_end::Copy_Example("PBSO4.CWN");
  int parameters = 0;
  std::string pcr = P1_Job(true, parameters);
  pcr = end_to_end::Replaced(pcr, " 20  0.10  1.00", "  3  0.10  1.00");
  Write_File(test_scratch::Path("floats.pcr"), pcr);
  const auto run = Run_Console(test_scratch::Dir(), {"floats", "PBSO4.CWN"});
  ASSERT_EQ(run.status, 0) << run.text;
  // x of Pb1 and Pb4 (the image by x+1/2,-y+1/2,-z+1/2) share parameter 7; y is not refined for
  // the atoms on the mirrors, so only x and z float.
  for (const char* line : {" => Phase 1 (P 1) has no fixed origin along x and every atom's x is refined: x of Pb1, x of Pb4 held, "
                           "not refined",
                           " => Phase 1 (P 1) has no fixed origin along z and every atom's z is refined: z of Pb1, z of Pb2 held, "
                           "not refined"})
    EXPECT_NE(run.text.find(line), std::string::npos) << line << "\n" << run.text;
  EXPECT_EQ(run.text.find("along y"), std::string::npos);
  const std::string rewritten = File_Text(test_scratch::Path("floats.pcr"));
  EXPECT_NE(rewritten.find("      " + std::to_string(parameters - 2) + "    !Number of refined"), std::string::npos);
  for (const char* label : {"Pb1    PB", "Pb4    PB"}) {
    const auto at = rewritten.find(label);
    ASSERT_NE(at, std::string::npos);
    const auto codes = rewritten.find('\n', at) + 1;
    EXPECT_EQ(end_to_end::Words(rewritten.substr(codes, rewritten.find('\n', codes) - codes)).at(0), "0.00") << label;
  }
}

}  // namespace

}  // namespace origin_ties_test

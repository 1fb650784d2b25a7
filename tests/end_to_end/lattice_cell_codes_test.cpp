// A cell parameter that the lattice fixes or ties, coded by hand with a number of its own: the
// run names it, releases the number that no parameter would drive (instead of stopping on a
// hole in the normal matrix) and refines what the bundled NaCl job refines: b and c coded
// apart from a, and alpha coded, the job must end where the bundled job ends.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lattice_cell_codes_test {

namespace {

using console_test::File_Lines;
using console_test::File_Text;
using end_to_end::Replaced;
using end_to_end::Words;

// The edges a, b, c of the cell line of the rewritten control file, and the codes below them.
struct Cell_Lines {
  std::vector<double> cell, codes;
  int refined = 0;
};
Cell_Lines Read_Cell(const std::string& job) {
  Cell_Lines c;
  const auto lines = File_Lines(test_scratch::Path(job + ".pcr"));
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i].find("!Number of refined parameters") != std::string::npos) c.refined = std::stoi(Words(lines[i])[0]);
    if (lines[i].find("#Cell Info") == std::string::npos) continue;
    for (const auto& w : Words(lines[i + 1])) c.cell.push_back(std::stod(w));
    for (const auto& w : Words(lines[i + 2])) c.codes.push_back(std::stod(w));
  }
  return c;
}

TEST(LatticeCellCodes, CodedParametersTheLatticeFixesAreNamedAndReleased) {
  end_to_end::Copy_Example("nacl.dat");
  end_to_end::Copy_Example("nacl.pcr", "nacl_reference.pcr");
  end_to_end::Run_And_Check_Normal_End("nacl_reference", "nacl.dat");
  const Cell_Lines reference = Read_Cell("nacl_reference");
  ASSERT_EQ(reference.cell.size(), 6u);
  const double a = reference.cell[0];

  const std::string given = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string cell_codes = "   61.00000   61.00000   61.00000    0.00000    0.00000    0.00000";
  ASSERT_NE(given.find(cell_codes), std::string::npos);
  struct Case {
    const char* job;
    std::string text;
    std::vector<std::string> lines;  // the lines the run writes, in the order written
    std::vector<double> cell, codes;  // the cell and its codes written back
    int more = 0;                     // parameters refined beyond those of the bundled job
  };
  const Case cases[] = {
      {"nacl_cubic_codes",
       Replaced(Replaced(given, cell_codes, "   61.00000   81.00000   91.00000  101.00000    0.00000    0.00000"),
                "       7    !Number", "      10    !Number"),
       {" => Cell parameter alpha (phase 1, pattern 1) is fixed at  90.00 degrees by its lattice: held, not refined",
        " => Cell parameter c (phase 1, pattern 1) follows a in its lattice: refined with it, not on its own",
        " => Cell parameter b (phase 1, pattern 1) follows a in its lattice: refined with it, not on its own"},
       {a, a, a, 90, 90, 90},
       {61, 61, 61, 0, 0, 0},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    ASSERT_NE(c.text, given);
    console_test::Write_File(test_scratch::Path(std::string(c.job) + ".pcr"), c.text);
    const auto run = console_test::Run_Console(test_scratch::Dir(), {c.job, "nacl.dat"});
    EXPECT_EQ(run.status, 0) << run.text;
    std::vector<std::string> named;
    for (const auto& line : run.output)
      if (line.rfind(" => Cell parameter ", 0) == 0) named.push_back(line);
    EXPECT_EQ(named, c.lines) << run.text;
    EXPECT_EQ(run.text.find("Hole in the matrix"), std::string::npos) << run.text;
    EXPECT_TRUE(end_to_end::Has_Line_Starting(run.output, " => Convergence reached at this CYCLE !!!!")) << run.text;
    const auto out = File_Text(test_scratch::Path(std::string(c.job) + ".out"));
    for (const auto& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line;
    const Cell_Lines cell = Read_Cell(c.job);
    EXPECT_EQ(cell.refined, reference.refined + c.more);
    ASSERT_EQ(cell.cell.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(cell.cell[k], c.cell[k], 2.0e-5) << k;
    EXPECT_EQ(cell.codes, c.codes);
  }
}

}  // namespace

namespace {

// A cell value that its lattice overrides (b unlike a in a cubic group, beta 95 in an
// orthorhombic one) is said with the value used, and the run goes on from that value: it ends
// where the job with the right value ends.
TEST(LatticeCellCodes, ValuesTheLatticeOverridesAreSaid) {
  end_to_end::Copy_Example("nacl.dat");
  end_to_end::Copy_Example("nacl.pcr", "nacl_values_reference.pcr");
  end_to_end::Run_And_Check_Normal_End("nacl_values_reference", "nacl.dat");
  const Cell_Lines reference = Read_Cell("nacl_values_reference");
  const std::string given = File_Text(std::string(EXAMPLES_DIR) + "/nacl.pcr");
  const std::string cell = "   5.640200   5.640200   5.640200  90.000000  90.000000  90.000000";
  ASSERT_NE(given.find(cell), std::string::npos);
  const struct {
    const char* job;
    std::string values;
    std::vector<std::string> lines;
  } cases[] = {
      {"nacl_b_unlike_a", "   5.640200   5.700000   5.640200  90.000000  90.000000  90.000000",
       {" => Cell of phase 1, pattern 1: b = 5.70000 is not a value its lattice allows: 5.64020 used"}},
      {"nacl_beta_95", "   5.640200   5.640200   5.640200  90.000000  95.000000  90.000000",
       {" => Cell of phase 1, pattern 1: beta = 95.00000 is not a value its lattice allows: 90.00000 used"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    console_test::Write_File(test_scratch::Path(std::string(c.job) + ".pcr"), Replaced(given, cell, c.values));
    const auto run = console_test::Run_Console(test_scratch::Dir(), {c.job, "nacl.dat"});
    EXPECT_EQ(run.status, 0) << run.text;
    std::vector<std::string> said;
    for (const auto& line : run.output)
      if (line.find("is not a value its lattice allows") != std::string::npos) said.push_back(line);
    EXPECT_EQ(said, c.lines) << run.text;
    const auto out = File_Text(test_scratch::Path(std::string(c.job) + ".out"));
    for (const auto& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line;
    const Cell_Lines cell_read = Read_Cell(c.job);
    ASSERT_EQ(cell_read.cell.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(cell_read.cell[k], reference.cell[k], 2.0e-5) << k;
  }
}

}  // namespace

}  // namespace lattice_cell_codes_test

// A magnetic-only phase takes its reflections from the symbol of its reflection line, with every
// condition of that symbol.  A symbol with glides or screws (conditions beyond its lattice) drops
// magnetic reflections without a word unless the run warns, on the screen and in the .out file;
// a lattice-only symbol, a symmorphic one or a centred lattice alone gives no warning.  The job is
// the magnetic-only fixture (one moment) with k = 0 and the symbol replaced: (0 1 0), which
// 0k0: k = 2n forbids, carries the moment's intensity.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace magnetic_only_symbol_test {

namespace {

using console_test::File_Lines;
using console_test::Run_Console;
using console_test::Write_File;
using end_to_end::Words;

const std::string Warning_Start = " => Warning: the symbol ";

bool Has_Warning(const std::vector<std::string>& lines) {
  for (const auto& line : lines)
    if (line.rfind(Warning_Start, 0) == 0) return true;
  return false;
}

// The rows of the listing's reflection table, and whether (0 1 0) is among them.
struct Listed {
  std::size_t rows = 0;
  bool has_010 = false;
};

Listed Listed_Reflections(const std::vector<std::string>& out) {
  Listed listed;
  for (const auto& row : end_to_end::Listing_Reflections(out)) {
    ++listed.rows;
    if (row["H"] == "0" && std::abs(std::stoi(row["K"])) == 1 && row["L"] == "0") listed.has_010 = true;
  }
  return listed;
}

TEST(MagneticOnlySymbol, SymbolWithConditionsBeyondItsLatticeIsWarnedOf) {
  // P m m m first: the glides and screws of the two orthorhombic symbols after it drop
  // reflections of its list.
  const char* const symbols[] = {"P m m m", "P n m a", "P 21 21 21", "P -1", "P 1"};
  std::size_t mmm_rows = 0;
  std::string fixture;
  for (const auto& line : File_Lines(std::string(TESTDATA_DIR) + "/magnetic_only.pcr")) fixture += line + "\n";
  const std::string original = "P 1                      <--Space group symbol";
  const auto at = fixture.find(original);
  ASSERT_NE(at, std::string::npos);
  const std::string with_vector = "0.0   1   5   0\n", without = "0.0   0   5   0\n";
  const auto phase_line = fixture.find(with_vector);
  ASSERT_NE(phase_line, std::string::npos);
  fixture.replace(phase_line, with_vector.size(), without);
  const auto vectors = fixture.find("! Propagation vectors:");
  ASSERT_NE(vectors, std::string::npos);
  fixture.erase(vectors);
  for (const std::string symbol : symbols) {
    SCOPED_TRACE(symbol);
    const bool warned = symbol == "P n m a" || symbol == "P 21 21 21";
    std::string job = fixture;
    job.replace(at, 3, symbol);
    Write_File(test_scratch::Path("symbol.pcr"), job);
    const auto run = Run_Console(test_scratch::Dir(), {"symbol"});
    EXPECT_EQ(run.status, 0) << run.text;
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.back(), " => END") << run.text;
    const auto out = File_Lines(test_scratch::Path("symbol.out"));
    EXPECT_EQ(Has_Warning(run.output), warned) << run.text;
    EXPECT_EQ(Has_Warning(out), warned);
    const Listed listed = Listed_Reflections(out);
    EXPECT_GT(listed.rows, 5u);
    EXPECT_EQ(listed.has_010, !warned);
    if (symbol == "P m m m") mmm_rows = listed.rows;
    if (warned) {
      EXPECT_LT(listed.rows, mmm_rows);
      const std::string line = Warning_Start + symbol +
                               " of magnetic phase 1 has reflection conditions beyond its lattice: the magnetic "
                               "reflections they forbid are not generated (give the lattice-only symbol P -1 to keep them)";
      EXPECT_TRUE(end_to_end::Has_Line_Starting(run.output, line)) << run.text;
    }
  }
}

}  // namespace

}  // namespace magnetic_only_symbol_test

// The block layout of the .prf file against a file written by hand for the tiny pattern, and
// the cases that change its shape: the decimals of the profile blocks, partial and empty
// blocks, no propagation vectors.
#include <gtest/gtest.h>

#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/plotfiles/tests/test_support.h"
#include "platform/format.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace prf_blocks_test {

namespace pf = Plot_Files;
using namespace prf_test;

TEST(PrfBlocks, TinyPatternMatchesHandWrittenFile) {
  Tiny_Job();
  const std::string path = Open_Prf();
  pf::Write_Prf_Blocks(1, Tiny_Kvector_Total, Tiny_Reflection_Count, 0.01f, Tiny_Plot_Maximum);
  Expect_Lines(Prf_Lines(path), Fixture("tiny_blocks.prf"));
}

TEST(PrfBlocks, DecimalsFollowThePlotMaximum) {
  struct Case {
    float maximum;
    const char* value;  // 12.3456 in the block field
  };
  for (const Case& c : {Case{99.9f, "12.3456"}, Case{100.0f, " 12.346"}, Case{9999.9f, "  12.35"},
                        Case{99999.9f, "   12.3"}, Case{100000.0f, "    12."}}) {
    const std::string path = test_scratch::Path("block.txt");
    platform::Open_Unit(30, path, {platform::File_Status::Replace, platform::File_Action::Write});
    pf::Write_Prf_Profile_Block(30, std::vector<float>{12.3456f}, pf::Block_Decimals(c.maximum));
    platform::Close_Unit(30);
    EXPECT_EQ(Lines(path), std::vector<std::string>{c.value}) << c.maximum;
  }
}

TEST(PrfBlocks, SeventeenPointsNoReflectionsNoVectors) {
  Tiny_Job();
  auto& pt = Pattern(1);
  pt.NPTS = 17;
  pt.Nex = 0;
  for (int i = 1; i <= 17; ++i) rd::Y(i, 1) = rd::YC(i, 1) = float(i);
  rd::IHKL(1, 1) = 3;  // not written without propagation vectors
  const std::string path = Open_Prf();
  pf::Write_Prf_Blocks(1, 0, 0, 0.0f, 17.0f);
  const auto lines = Prf_Lines(path);
  ASSERT_EQ(lines.size(), 6u + 3u + 3u + 3u);
  EXPECT_EQ(lines[6], " 1.0000  2.0000  3.0000  4.0000  5.0000  6.0000  7.0000  8.0000");
  EXPECT_EQ(lines[8], "17.0000");
  EXPECT_EQ(lines[11], "17.0000");
  EXPECT_EQ(lines[12], "");        // reflection words
  EXPECT_EQ(lines[13], "");        // positions
  EXPECT_EQ(lines[14], "       0");  // excluded count, no regions
}

// Profile blocks of every length the records and the writes split at (one value, a record
// less one, a record, a record and one, past the thousands of records a write), with values
// of every magnitude and sign, are the bytes the formatter writes for the layout.
TEST(PrfBlocks, ProfileBlocksAreTheFormattersBytes) {
  std::vector<float> values;
  for (int i = 0; i < 40000; ++i) {
    const float v = float(std::sin(0.37 * i)) * std::pow(10.0f, float(i % 9) - 2.0f);
    values.push_back(i % 97 == 0 ? -0.0f : v);
  }
  for (const std::size_t count : {std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(9), std::size_t(32768),
                                  std::size_t(32769), values.size()}) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
      SCOPED_TRACE(std::to_string(count) + " values, F7." + std::to_string(decimals));
      const std::span<const float> block(values.data(), count);
      const std::string written = test_scratch::Path("written.txt"), formatted = test_scratch::Path("formatted.txt");
      platform::Open_Unit(30, written, {platform::File_Status::Replace, platform::File_Action::Write});
      pf::Write_Prf_Profile_Block(30, block, decimals);
      platform::Close_Unit(30);
      platform::Open_Unit(30, formatted, {platform::File_Status::Replace, platform::File_Action::Write});
      platform::Write(30, "(8(F7." + std::to_string(decimals) + ",1X))", block);
      platform::Close_Unit(30);
      EXPECT_EQ(Lines(written), Lines(formatted));
    }
  }
}

}  // namespace prf_blocks_test

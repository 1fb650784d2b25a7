// The block layout of the .prf file against a file written by hand for the tiny pattern, and
// the cases that change its shape: the decimals of the profile blocks, partial and empty
// blocks, no propagation vectors.
#include <gtest/gtest.h>

#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/plotfiles/tests/test_support.h"
#include "platform/format.h"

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

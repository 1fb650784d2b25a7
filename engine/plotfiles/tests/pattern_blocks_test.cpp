// The point blocks of the listing: the pages of 240, 250 and 120 points, the heading of an
// energy pattern, and values too wide for their fields.
#include <gtest/gtest.h>

#include "engine/plotfiles/Profile_Files.h"
#include "engine/plotfiles/tests/test_support.h"

namespace pattern_blocks_test {

namespace pf = Plot_Files;
using namespace prf_test;

namespace {

// The heading names all four columns even where the points left fill only one or two of them.
const std::string Heading = "1 2THETA   YOBS    YCALC VARIANCE 2THETA   YOBS    YCALC VARIANCE "
                            "2THETA   YOBS    YCALC VARIANCE 2THETA   YOBS    YCALC VARIANCE ";

// npts points with abscissa i, Y = 10 i, YC = 10 i + 1 and variance i, printed into the listing.
std::vector<std::string> Blocks(int npts, int uni = 0) {
  New_Arrays(1, 1, npts, 10);
  auto& pt = Pattern(1);
  pt.NPTS = npts;
  pt.Uni = uni;
  for (int i = 1; i <= npts; ++i) {
    rd::TXV(i, 1) = float(i);
    rd::Y(i, 1) = 10.0f * float(i);
    rd::YC(i, 1) = 10.0f * float(i) + 1.0f;
    rd::VAR(i, 1) = float(i);
  }
  // Write_Pattern_Blocks takes only the pattern number and prints to unit 7, so the unit must be
  // open before the call and closed before the file is read back.
  const std::string path = test_scratch::Path("listing.out");
  platform::Open_Unit(7, path, {platform::File_Status::Replace, platform::File_Action::Write});
  pf::Write_Pattern_Blocks(1);
  platform::Close_Unit(7);
  return Lines(path);
}

}  // namespace

// Points run down the columns, 60 to each, so row r of a full page holds points r, r + 60, r + 120
// and r + 180. Heading, 60 rows and a closing blank line make 62 lines.
TEST(PatternBlocks, OneFullPage) {
  const auto lines = Blocks(240);
  ASSERT_EQ(lines.size(), 62u);
  EXPECT_EQ(lines[0], Heading);
  EXPECT_EQ(lines[1], "   1.000     10.     11.      1.  61.000    610.    611.     61."
                      " 121.000   1210.   1211.    121. 181.000   1810.   1811.    181.");
  EXPECT_EQ(lines[60], "  60.000    600.    601.     60. 120.000   1200.   1201.    120."
                       " 180.000   1800.   1801.    180. 240.000   2400.   2401.    240.");
  EXPECT_EQ(lines[61], "");
}

TEST(PatternBlocks, FullPageAndTenPointsLeft) {
  const auto lines = Blocks(250);
  // The 10 points left take a blank line, the heading and 60 rows, of which the last 50 are empty.
  ASSERT_EQ(lines.size(), 62u + 2u + 60u);
  EXPECT_EQ(lines[62], "");
  EXPECT_EQ(lines[63], Heading);
  EXPECT_EQ(lines[64], " 241.000   2410.   2411.    241.");
  EXPECT_EQ(lines[73], " 250.000   2500.   2501.    250.");
  for (std::size_t k = 74; k < lines.size(); ++k) EXPECT_EQ(lines[k], "") << k;
}

TEST(PatternBlocks, TwoColumnsOnTheOnlyPage) {
  const auto lines = Blocks(120);
  ASSERT_EQ(lines.size(), 62u);
  // A page that is not full has its blank line before the heading, not after the rows, so row r is
  // at index r + 1 instead of r.
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], Heading);
  EXPECT_EQ(lines[2], "   1.000     10.     11.      1.  61.000    610.    611.     61.");
  EXPECT_EQ(lines[61], "  60.000    600.    601.     60. 120.000   1200.   1201.    120.");
}

TEST(PatternBlocks, EnergyHeadingAndOverflow) {
  const auto lines = Blocks(70, 2);
  EXPECT_EQ(lines[1].substr(0, 34), "1 Energy   YOBS    YCALC VARIANCE ");
  EXPECT_EQ(lines[2], "      1.     10.     11.      1.     61.    610.    611.     61.");
  // The second column ends with point 70 in row 10, so row 60 holds point 60 alone.
  EXPECT_EQ(lines[61], "     60.    600.    601.     60.");
  // 10 000 000 needs nine columns; a 2theta of 1000 does not fit seven with three decimals.
  New_Arrays(1, 1, 4, 4);
  Pattern(1).NPTS = 1;
  rd::TXV(1, 1) = 1000.0f;
  rd::Y(1, 1) = 1.0e7f;
  rd::YC(1, 1) = 5.0f;
  rd::VAR(1, 1) = 5.0f;
  const std::string path = test_scratch::Path("overflow.out");
  platform::Open_Unit(7, path, {platform::File_Status::Replace, platform::File_Action::Write});
  pf::Write_Pattern_Blocks(1);
  platform::Close_Unit(7);
  // The 15 asterisks are two full fields side by side, seven columns of abscissa and eight of Y;
  // the fields after them keep their places.
  EXPECT_EQ(Lines(path)[2], " ***************      5.      5.");
}

}  // namespace pattern_blocks_test

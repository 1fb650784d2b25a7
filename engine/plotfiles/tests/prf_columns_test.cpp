// The column layout of the .prf file against files written by hand for the tiny pattern (both
// layouts), the switch of a -3 pattern with more reflections than points, the scale and
// decimals of large and small maxima, the positions of the other abscissa kinds, and the
// lines of long patterns of both layouts against the formatter's.
#include <gtest/gtest.h>

#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/plotfiles/Profile_Files.h"
#include "engine/plotfiles/tests/test_support.h"
#include "engine/profiles/Background_Point.h"
#include "platform/format.h"

#include <cmath>
#include <string>

namespace prf_columns_test {

namespace pf = Plot_Files;
using namespace prf_test;

TEST(PrfColumns, BothLayoutsMatchHandWrittenFiles) {
  for (const int layout : {3, -3}) {
    Tiny_Job();
    Pattern(1).Prf = layout;
    const std::string path = Open_Prf();
    pf::Write_Prf_Columns(1, Tiny_Reflection_Count, Tiny_Kvector_Total, Tiny_Plot_Maximum);
    SCOPED_TRACE(layout);
    Expect_Lines(Prf_Lines(path), Fixture("tiny_columns" + std::to_string(layout) + ".prf"));
    EXPECT_EQ(Pattern(1).Prf, layout);
  }
}

TEST(PrfColumns, MoreReflectionsThanPointsSwitchesToLayoutThree) {
  Tiny_Job();
  auto& pt = Pattern(1);
  pt.Prf = -3;
  pt.NPTS = 4;  // five reflections
  const std::string path = Open_Prf();
  pf::Write_Prf_Columns(1, Tiny_Reflection_Count, Tiny_Kvector_Total, Tiny_Plot_Maximum);
  EXPECT_EQ(pt.Prf, 3);
  const auto lines = Prf_Lines(path);
  const auto hand = Fixture("tiny_columns3.prf");
  ASSERT_EQ(lines.size(), 7u + 4u + 5u);
  EXPECT_EQ(lines[6], hand[6]);    // header without Bragg
  EXPECT_EQ(lines[11], hand[13]);  // the first tick line after the four points
}

TEST(PrfColumns, OtherPlotCodesWriteNothing) {
  Tiny_Job();
  Pattern(1).Prf = 1;
  const std::string path = Open_Prf();
  pf::Write_Prf_Columns(1, Tiny_Reflection_Count, Tiny_Kvector_Total, Tiny_Plot_Maximum);
  EXPECT_TRUE(Prf_Lines(path).empty());
}

TEST(PrfColumns, ScaleDecimalsAndTickUnit) {
  struct Case {
    float maximum, fac, M;
    int decimals, tick;
  };
  for (const Case& c : {Case{12345678.0f, 0.01f, 123456.78f, 0, 7716}, Case{99.9f, 1.0f, 99.9f, 4, 6},
                        Case{100.0f, 1.0f, 100.0f, 3, 6}, Case{999999.0f, 1.0f, 999999.0f, 0, 62499},
                        Case{1.0e6f, 0.1f, 1.0e5f, 0, 6250}}) {
    const pf::Column_Scale s = pf::Column_Scale_Of(c.maximum);
    EXPECT_FLOAT_EQ(s.fac, c.fac) << c.maximum;
    EXPECT_NEAR(s.M, c.M, 1.0e-6f * c.M) << c.maximum;
    EXPECT_EQ(s.decimals, c.decimals) << c.maximum;
    EXPECT_EQ(s.tick_unit, c.tick) << c.maximum;
  }
  // With a maximum of 12 345 678 the intensities are written in hundredths, no decimals, and
  // the difference is shifted down by 30 864.195.
  Tiny_Job();
  Pattern(1).Prf = 3;
  const std::string path = Open_Prf();
  pf::Write_Prf_Columns(1, Tiny_Reflection_Count, Tiny_Kvector_Total, 12345678.0f);
  const auto lines = Prf_Lines(path);
  EXPECT_EQ(lines[7], "     10.0000\t      0.\t      0.\t -30864.\t      0.");
  // The title line ends with the factor, so that a reader can give the counts back.
  EXPECT_EQ(lines[0], pf::Prf_Title_Line() + "   INTENSITIES x 0.01");
  EXPECT_EQ(pf::Column_Scale_Note(pf::Column_Scale_Of(1.0e6f)), "   INTENSITIES x 0.1");
  EXPECT_EQ(pf::Column_Scale_Note(pf::Column_Scale_Of(999999.0f)), "");
}

// A value that eight columns cannot hold is written with its decimals in the columns it needs,
// never as asterisks: a calculated peak of 86 000 counts over an observed 40 (one decimal, the
// difference moved down by 21 500), and a negative count at a maximum of 42 (four decimals).
// The other points keep their eight columns.
TEST(PrfColumns, AValuePastEightColumnsIsWrittenWider) {
  struct Case {
    int point;
    float y, yc, maximum;
    std::string line;
  };
  for (const Case& c : {Case{3, 40.0f, 86000.0f, 86000.0f, "     10.2000\t    40.0\t 86000.0\t-107460.0\t     5.0"},
                        Case{1, -1234.5f, 11.0f, 42.0f, "     10.0000\t-1234.5000\t 11.0000\t-1256.0000\t  5.0000"}}) {
    SCOPED_TRACE(c.line);
    Tiny_Job();
    Pattern(1).Prf = 3;
    rd::Y(c.point, 1) = c.y;
    rd::YC(c.point, 1) = c.yc;
    const std::string path = Open_Prf();
    pf::Write_Prf_Columns(1, Tiny_Reflection_Count, Tiny_Kvector_Total, c.maximum);
    const auto lines = Prf_Lines(path);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[6 + std::size_t(c.point)], c.line);
    EXPECT_EQ(lines[6 + std::size_t(c.point)].find('*'), std::string::npos);
    const int other = c.point == 1 ? 2 : 1;
    const std::string fields = "(F12.4,4(A,F8." + std::to_string(pf::Column_Scale_Of(c.maximum).decimals) + "))";
    EXPECT_EQ(lines[6 + std::size_t(other)].size(), platform::Format(fields, 0.0f, "\t", 0.0f, "\t", 0.0f, "\t", 0.0f, "\t", 0.0f).size());
  }
}

TEST(PrfColumns, PositionsOfTimeOfFlightAndEnergyPatterns) {
  Tiny_Job();
  auto& pt = Pattern(1);
  pt.Global.Value[0] = 2.0f;
  pt.Zero_i = 1.0f;
  pt.Dtt2_Total = 3.0f;
  rd::REFS(1, 2, 1) = 5000.0f;
  rd::REFS(1, 4, 1) = 2.0f;
  pt.Uni = 1;
  pt.Npr = 10;
  EXPECT_EQ(pf::Reflection_Position(1, 1), 5000.0f);
  pt.Npr = 9;
  EXPECT_EQ(pf::Reflection_Position(1, 1), 5000.0f + 2.0f + 1.0f + 12.0f);
  pt.Uni = 2;
  EXPECT_EQ(pf::Reflection_Position(1, 1), 5000.0f + 2.0f + 0.75f);
  // A scattering angle with the cos 2theta displacement term: 2theta 90 has cos 2theta 0.
  pt.Uni = 0;
  pt.Pattern_Kind_Mark = true;
  pt.Global.Value[1] = 0.5f;
  pt.Global.Value[2] = 0.0f;
  rd::REFS(1, 2, 1) = 90.0f;
  EXPECT_NEAR(pf::Reflection_Position(1, 1), 92.0f, 1.0e-5f);
  pt.Pattern_Kind_Mark = false;  // cos theta: 0.5 cos 45
  EXPECT_NEAR(pf::Reflection_Position(1, 1), 92.0f + 0.5f * 0.70710678f, 1.0e-5f);
}

// A pattern of more points and reflections than one write takes, in both layouts: every
// point line is what the formatter writes for "(F12.4,4(A,F8.d))", every tick (after the
// points, or beside them) what it writes for its fields, the last line of each write and the
// first of the next among them, with values of every sign and magnitude the columns hold and
// indices of both signs.
TEST(PrfColumns, LongPatternLinesAreTheFormattersBytes) {
  constexpr int Points = 9000, Reflections = 5000;
  for (const int layout : {3, -3}) {
    SCOPED_TRACE(layout);
    New_Arrays(1, 2, Points + 1, Reflections + 1);
    auto& pt = Pattern(1);
    pt.Uni = 0;
    pt.Npr = 7;
    pt.Constant_Step = 1;
    pt.Thmin = 5.0f;
    pt.Step = 0.01f;
    pt.NPTS = Points;
    pt.Thmax = 5.0f + 0.01f * float(Points - 1);
    pt.Nex = 1;
    pt.Excluded_Regions[0] = {30.0f, 31.0f};
    pt.Prf = layout;
    Job.Nph = 2;
    for (int i = 1; i <= Points; ++i) {
      rd::TXV(i, 1) = 5.0f + 0.01f * float(i - 1);
      rd::Y(i, 1) = 100.0f + 900.0f * float(std::fabs(std::sin(0.01 * i)));
      rd::YC(i, 1) = rd::Y(i, 1) * (1.0f + 0.1f * float(std::cos(0.37 * i)));
      rd::BK(i, 1) = 50.0f + float(i % 7);
    }
    struct Tick {
      int h, k, l, wavelength, phase, kvector;
    };
    const auto tick = [](int j) { return Tick{j % 19 - 9, (j / 19) % 23 - 11, j % 5, 1 + j % 2, 1 + j % 2, j % 3}; };
    for (int j = 1; j <= Reflections; ++j) {
      const Tick t = tick(j);
      rd::IREFS(j, 1) = Reflection_Input::Pack_Irefs(t.h, t.k, t.l, t.wavelength, t.phase);
      rd::REFS(j, 2, 1) = 5.0f + 0.017f * float(j);
      rd::IHKL(j, 1) = t.kvector;
      ++Phase_Pattern(t.phase, 1).NREF;
    }
    const float maximum = 1000.0f;
    const std::string path = Open_Prf();
    pf::Write_Prf_Columns(1, Reflections, 0, maximum);
    const auto lines = Prf_Lines(path);
    std::size_t head = 0;
    while (head < lines.size() && lines[head].find("Yobs") == std::string::npos) ++head;
    ASSERT_EQ(lines.size(), head + 1 + Points + (layout == 3 ? Reflections : 0));
    const pf::Column_Scale sc = pf::Column_Scale_Of(maximum);
    const std::string format = "(F12.4,4(A,F8." + std::to_string(sc.decimals) + "))";
    const auto tick_fields = [&](int j) {
      const Tick t = tick(j);
      return platform::Format("(A,I8,A,A,3I3,A,A,2I3)", "\t", sc.tick_unit * (1 - t.phase), "\t", "(", t.h, t.k, t.l, ")",
                              "\t", t.kvector, t.wavelength);
    };
    for (int i = 1; i <= Points; ++i) {
      const float x = rd::TXV(i, 1);
      const float D = x >= 30.0f && x <= 31.0f ? 0.0f : (rd::Y(i, 1) - rd::YC(i, 1)) * sc.fac;
      const float B = Peak_Profiles::Background_At_Point(i, 1) * sc.fac;
      std::string expected = platform::Format(format, x, "\t", rd::Y(i, 1) * sc.fac, "\t", rd::YC(i, 1) * sc.fac, "\t",
                                              D - 0.25f * sc.M, "\t", B);
      if (layout == -3 && i <= Reflections)
        expected += platform::Format("(A,F12.4)", "\t", pf::Reflection_Position(i, 1)) + tick_fields(i);
      ASSERT_EQ(lines[head + std::size_t(i)], expected) << "point " << i;
    }
    if (layout == -3) continue;
    const std::string blank = "\t        ";
    for (int j = 1; j <= Reflections; ++j)
      ASSERT_EQ(lines[head + std::size_t(Points + j)],
                platform::Format("(F12.4)", pf::Reflection_Position(j, 1)) + blank + blank + blank + blank + tick_fields(j))
          << "reflection " << j;
  }
}

}  // namespace prf_columns_test

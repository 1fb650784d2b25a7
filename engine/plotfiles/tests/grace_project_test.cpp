// The Grace project file: a tiny pattern against a file written by hand from the plotting
// program's settings (trailing blanks included), the tick spacings, names, titles, the
// decimals chosen by the plot maximum, an empty pattern and a file that cannot be created.
#include "engine/plotfiles/Plot_Files.h"
#include "engine/plotfiles/tests/test_support.h"

#include <algorithm>

namespace grace_project_test {

namespace {

namespace pf = Plot_Files;
using namespace prf_test;
using Records = std::vector<std::string>;

// Points i = 1.. of pattern p at abscissae x with observed y and calculated yc.
void Points(int p, const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& yc) {
  Pattern(p).NPTS = int(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    rd::TXV(int(i) + 1, p) = x[i];
    rd::Y(int(i) + 1, p) = y[i];
    rd::YC(int(i) + 1, p) = yc[i];
  }
}
// Reflection k of pattern p: stored position, d-spacing and phase.
void Reflection(int p, int k, float position, float d, int phase) {
  rd::REFS(k, 2, p) = position;
  rd::REFS(k, 4, p) = d;
  rd::IREFS(k, p) = Reflection_Input::Pack_Irefs(1, 0, 0, 1, phase);
}

class Grace_Project : public testing::Test {
 protected:
  void SetUp() override {
    New_Arrays(3, 1, 40, 20);
    rd::NPATT = 1;
    Run_IO::Job_Code = test_scratch::Path("tiny");
    Control_File::PCR_Title = "COMM Tiny pattern";
  }
  // Five points from 10 to 11 with the fourth on the lower limit of an excluded region, and
  // four reflections of phases 1, 2, 9 and 1, the last inside that region.
  static void Tiny_Pattern() {
    Points(1, {10.0f, 10.25f, 10.5f, 10.75f, 11.0f}, {120.5f, 340.25f, 980.0f, 410.75f, 150.0f},
           {118.0f, 350.5f, 1001.0f, 400.0f, 149.5f});
    auto& pt = Pattern(1);
    pt.Nex = 1;
    pt.Excluded_Regions[0] = {10.75f, 10.8f};
    pt.Global.Value[0] = 0.125f;  // zero
    pt.Global.Value[1] = 0.03f;   // cos(theta) shift
    Reflection(1, 1, 10.1f, 2.0f, 1);
    Reflection(1, 2, 10.4f, 2.0f, 2);
    Reflection(1, 3, 10.3f, 2.0f, 9);
    Reflection(1, 4, 10.62f, 2.0f, 1);
  }
  static Records Written(const std::string& name) { return prf_test::Lines(test_scratch::Path(name)); }
  static std::string Line_Starting(const Records& lines, const std::string& head) {
    for (const auto& l : lines)
      if (l.rfind(head, 0) == 0) return l;
    return "";
  }
};

TEST_F(Grace_Project, TinyPatternMatchesTheHandWrittenFile) {
  Tiny_Pattern();
  pf::Write_Grace_Project(1, 4, 1001.0f, 5);
  const Records got = Written("tiny.agr");
  const Records want = Fixture("grace_tiny.agr");
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "@timestamp def  \"DATE\" ") {
      // The run's date and time: "    Date: dd/mm/yyyy  Time: hh:mm:ss.sss" in quotes.
      EXPECT_TRUE(got[i].rfind("@timestamp def  \"    Date: ", 0) == 0) << got[i];
      EXPECT_EQ(got[i].size(), std::string("@timestamp def  \"    Date: dd/mm/yyyy  Time: hh:mm:ss.sss\" ").size());
      continue;
    }
    EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  }
}

TEST_F(Grace_Project, SpacingDoublesWhileTheRangeRoundsToTen) {
  EXPECT_EQ(pf::Doubled_Spacing(1000, 5000.0f + 1250.0f), 1000);  // 6.25 rounds to 6
  EXPECT_EQ(pf::Doubled_Spacing(1000, 5000.0f + 4500.0f), 2000);  // 9.5 rounds to 10
  EXPECT_EQ(pf::Doubled_Spacing(500, 20000.0f - 1000.0f), 4000);  // 38, 19, 9.5 -> 4000
  // A range beyond any 32-bit spacing stops at the largest doubling that stays valid.
  EXPECT_EQ(pf::Doubled_Spacing(1000, 1.0e30f), 1000 * (1 << 21));
  EXPECT_EQ(pf::Doubled_Spacing(100, -5.0f), 100);
}

TEST_F(Grace_Project, PlotMaximumChoosesDecimalsAndTimeOfFlightSpacing) {
  struct Case {
    float M;
    int uni;
    std::string y_tick, x_tick, first_point;
  };
  // Points 1000 to 20000 (time of flight) or 10 to 29 (angle), Y = YC = M / 2, so the
  // difference curve lies at -M / 4 and the ordinate range is 1.25 M (999.9: the first
  // spacing 100 doubles once).
  for (const Case& c : {Case{1000.0f, 0, "tick major    1000", "tick major      10", "    10.00000     500.000"},
                        Case{999.9f, 0, "tick major     200", "tick major      10", "    10.00000    499.9500"},
                        Case{5000.0f, 1, "tick major    1000", "tick major    4000", "    1000.000    2500.000"}}) {
    std::vector<float> x, y;
    for (int i = 0; i < 20; ++i) {
      x.push_back(c.uni == 1 ? 1000.0f + 1000.0f * float(i) : 10.0f + float(i));
      y.push_back(c.M / 2.0f);
    }
    Points(1, x, y, y);
    Pattern(1).Uni = c.uni;
    pf::Write_Grace_Project(1, 0, c.M, 20);
    const Records got = Written("tiny.agr");
    EXPECT_EQ(Line_Starting(got, "@    yaxis  tick major "), "@    yaxis  " + c.y_tick) << c.M;
    EXPECT_EQ(Line_Starting(got, "@    xaxis  tick major "), "@    xaxis  " + c.x_tick) << c.M;
    EXPECT_EQ(Line_Starting(got, "@target G0.S0"), "@target G0.S0");
    const auto s0 = std::find(got.begin(), got.end(), "@target G0.S0");
    ASSERT_NE(s0, got.end());
    EXPECT_EQ(*(s0 + 2), c.first_point) << c.M;
    // No reflections: set 3 has its two head lines and nothing after them.
    EXPECT_EQ(got.back(), "@type xy");
  }
}

TEST_F(Grace_Project, NamesAndTitles) {
  Tiny_Pattern();
  rd::NPATT = 12;
  for (int p : {3, 12}) {
    Pattern(p) = Pattern(1);
    pf::Write_Grace_Project(p, 0, 1001.0f, 0);
    EXPECT_FALSE(Written("tiny_" + std::to_string(p) + ".agr").empty()) << p;
  }
  rd::NPATT = 1;
  struct Case {
    std::string title, line;
  };
  for (const Case& c : {Case{"COMM Tiny pattern   ", "@    title \"  Tiny pattern \" "},
                        Case{"comm lower case", "@    title \" comm lower case \" "},
                        Case{"   ", "@    title \"  \" "}, Case{"COMM", "@    title \"  \" "}}) {
    Control_File::PCR_Title = c.title;
    pf::Write_Grace_Project(1, 0, 1001.0f, 5);
    EXPECT_EQ(Line_Starting(Written("tiny.agr"), "@    title \""), c.line) << c.title;
  }
}

TEST_F(Grace_Project, PatternWithoutPointsSpansZeroToOne) {
  Pattern(1).Uni = 2;
  pf::Write_Grace_Project(1, 0, 0.0f, 0);
  const Records got = Written("tiny.agr");
  EXPECT_EQ(Line_Starting(got, "@    world xmin"), "@    world xmin        0.00000");
  EXPECT_EQ(Line_Starting(got, "@    world xmax"), "@    world xmax        1.00000");
  EXPECT_EQ(Line_Starting(got, "@    world ymin"), "@    world ymin **************");
  EXPECT_EQ(Line_Starting(got, "@    xaxis  label"), "@    xaxis  label \"Energy(KeV)\"  ");
  const auto s1 = std::find(got.begin(), got.end(), "@target G0.S1");
  ASSERT_NE(s1, got.end());
  EXPECT_EQ(*(s1 - 1), "@type xy");  // set 0 holds no point
}

TEST_F(Grace_Project, FileThatCannotBeCreatedSetsTheErrorState) {
  Run_IO::Job_Code = test_scratch::Path("missing/dir/tiny");
  pf::Write_Grace_Project(1, 0, 1001.0f, 0);
  EXPECT_TRUE(Run_IO::IO_Error_Flag);
  EXPECT_NE(Run_IO::IO_Error_Message.find("missing/dir/tiny.agr"), std::string::npos) << Run_IO::IO_Error_Message;
  EXPECT_NE(Run_IO::IO_Error_Message.find("Unit:98"), std::string::npos) << Run_IO::IO_Error_Message;
}

}  // namespace

}  // namespace grace_project_test

// The resonant-difference file: the resampling onto a constant step (exact on a straight
// line, 0 outside the curve), the Lorentz-polarisation reduction at a point worked by hand,
// equal patterns giving zero curves, the name and records of the file, and the patterns too
// short for a grid.
#include "engine/plotfiles/Plot_Files.h"
#include "engine/plotfiles/tests/test_support.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>

namespace resonant_difference_test {

namespace {

namespace pf = Plot_Files;
using namespace prf_test;
using Records = std::vector<std::string>;

TEST(Interpolate_To_Constant_Step, StraightLineIsExactAndTheRestCleared) {
  const std::vector<float> x = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  std::vector<float> y = {3.0f, 5.0f, 7.0f, 9.0f, 11.0f, 99.0f, 99.0f, 99.0f};
  pf::Interpolate_To_Constant_Step(5, x, y, 1.5f, 0.5f, 7);
  EXPECT_EQ(y, (std::vector<float>{4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 0.0f}));
}

TEST(Interpolate_To_Constant_Step, PointsOutsideTheCurveGetZero) {
  const std::vector<float> x = {1.0f, 2.0f, 3.0f};
  struct Case {
    float start, step;
    std::vector<float> want;
  };
  for (const Case& c : {Case{0.5f, 1.0f, {0.0f, 0.0f, 0.0f}},           // starts below x(1): nothing found
                        Case{2.0f, 0.5f, {5.0f, 6.0f, 7.0f}},           // ends on x(n)
                        Case{1.0f, 1.0000001f, {3.0f, 5.0f, 0.0f}}}) {  // rounding puts the last one beyond
    std::vector<float> y = {3.0f, 5.0f, 7.0f};
    pf::Interpolate_To_Constant_Step(3, x, y, c.start, c.step, 3);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(y[k], c.want[k], 1e-5f) << c.start << " " << k;
  }
}

class Resonant_Difference : public testing::Test {
 protected:
  void SetUp() override {
    New_Arrays(2, 1, 10, 10);
    Run_IO::Job_Code = test_scratch::Path("abc");
    Run_IO::Data_File_Names(1) = "ref";
    Run_IO::Data_File_Names(2) = "res";
    Control_File::PCR_Title = "Two wavelengths";
  }
  // Pattern p at 2theta 60, 90 and 120 with wavelength 1: observed y, calculated yc and
  // background bk at every point.
  static void Points(int p, std::array<float, 3> y, std::array<float, 3> yc, float bk, float polarisation) {
    auto& pt = Pattern(p);
    pt.NPTS = 3;
    pt.Lambda1 = 1.0f;
    pt.Rpolarz = polarisation;
    for (int i = 1; i <= 3; ++i) {
      rd::TXV(i, p) = 30.0f + 30.0f * float(i);
      rd::Y(i, p) = y[std::size_t(i - 1)];
      rd::YC(i, p) = yc[std::size_t(i - 1)];
      rd::BK(i, p) = bk;
    }
  }
  static std::vector<float> Curve(const Records& lines, int b) {
    std::vector<float> v;
    const std::string head = platform::Format("(A,I6)", "# >>>>>>>> PATTERN #: ", b);
    auto it = std::find(std::find(lines.begin(), lines.end(), head), lines.end(), "#        DATA: X Y  ");
    for (++it; it != lines.end() && (*it)[0] != '#'; ++it) v.push_back(std::stof(it->substr(10)));
    return v;
  }
};

TEST_F(Resonant_Difference, ReductionAtAPointWorkedByHand) {
  // 2theta 60: sin(theta) = 1/2, cos(theta) = sqrt(3)/2, cos(2 theta) = 1/2, x = 2 sin(theta) / 1
  // = 1.  LP = 0.5 (1 - P + P/4) / (sqrt(3)/8): 2.3094011 for P = 0, 1.4433757 for P = 1/2.
  // The reference holds no net intensity and the same calculated curve, so Dobs(1) is the
  // reduced net intensity of the resonant pattern at the point.
  for (const auto& [P, LP] : {std::pair{0.0f, 2.3094011f}, std::pair{0.5f, 1.4433757f}}) {
    Points(2, {10.0f + 100.0f * LP, 50.0f, 50.0f}, {30.0f, 20.0f, 10.0f}, 10.0f, P);
    Points(1, {10.0f, 10.0f, 10.0f}, {30.0f, 20.0f, 10.0f}, 10.0f, P);
    pf::Write_Resonant_Difference(2, 1, 3, 3);
    const Records got = prf_test::Lines(test_scratch::Path("abc_21.zkq"));
    ASSERT_EQ(got.size(), std::size_t(24 + 3 * (11 + 3) + 1));
    EXPECT_NEAR(Curve(got, 1)[0], 100.0f, 1e-3f) << P;
    EXPECT_EQ(Curve(got, 2), (std::vector<float>{0.0f, 0.0f, 0.0f})) << P;
    EXPECT_EQ(got[7], "# XMIN XMAX:       1.000000      1.732051      1.000000      1.732051   1   1");
  }
}

TEST_F(Resonant_Difference, EqualPatternsGiveZeroCurves) {
  Points(2, {40.0f, 80.0f, 30.0f}, {38.0f, 81.0f, 29.0f}, 10.0f, 0.3f);
  Points(1, {40.0f, 80.0f, 30.0f}, {38.0f, 81.0f, 29.0f}, 10.0f, 0.3f);
  pf::Write_Resonant_Difference(2, 1, 3, 3);
  const Records got = prf_test::Lines(test_scratch::Path("abc_21.zkq"));
  ASSERT_FALSE(got.empty());
  for (int b = 1; b <= 3; ++b)
    for (float v : Curve(got, b)) EXPECT_EQ(v, 0.0f) << b;
  EXPECT_EQ(got[0], "# .ZKQ (Tracevex Graphics file) created by Helvorin:");
  EXPECT_EQ(got[4], "# MAIN LEGEND TEXT:  Two wavelengths");
  EXPECT_EQ(got[5], "# X LEGEND TEXT   : SinTheta/Lambda (1/Angtr.)");
  EXPECT_EQ(got[23], "# NUMBER OF PATTERNS:            3          ");
  EXPECT_EQ(got[24], "#" + std::string(128, '-'));
  EXPECT_EQ(got[25], "# >>>>>>>> PATTERN #:      1");
  EXPECT_EQ(got[26], "#        FILE NAME  :  Observed: res minus ref");
  EXPECT_EQ(got[27], "#            TITLE  :  Delta{Yobs(res)-Yobs(nres)} ");
  EXPECT_EQ(got[28], "#  NUMBER OF POINTS :          3");
  EXPECT_EQ(got.back(), "# END OF FILE ");
}

TEST_F(Resonant_Difference, PatternsTooShortForAGridWriteNothing) {
  std::vector<std::string> screen;
  static std::vector<std::string>* caught = nullptr;
  caught = &screen;
  Run_IO::Screen_Line_Form = [](std::string_view t) { caught->push_back(std::string(t)); };
  Points(2, {40.0f, 80.0f, 30.0f}, {38.0f, 81.0f, 29.0f}, 10.0f, 0.3f);
  Points(1, {40.0f, 80.0f, 30.0f}, {38.0f, 81.0f, 29.0f}, 10.0f, 0.3f);
  Pattern(1).NPTS = 1;
  pf::Write_Resonant_Difference(2, 1, 3, 1);
  Run_IO::Screen_Line_Form = nullptr;
  EXPECT_FALSE(platform::File_Exists(test_scratch::Path("abc_21.zkq")));
  ASSERT_EQ(screen.size(), 1u);
  EXPECT_NE(screen[0].find("fewer than two points"), std::string::npos) << screen[0];
}

TEST_F(Resonant_Difference, FileThatCannotBeCreatedSetsTheErrorState) {
  Run_IO::Job_Code = test_scratch::Path("no/such/abc");
  Points(2, {40.0f, 80.0f, 30.0f}, {38.0f, 81.0f, 29.0f}, 10.0f, 0.3f);
  Points(1, {40.0f, 80.0f, 30.0f}, {38.0f, 81.0f, 29.0f}, 10.0f, 0.3f);
  pf::Write_Resonant_Difference(2, 1, 3, 3);
  EXPECT_TRUE(Run_IO::IO_Error_Flag);
  EXPECT_NE(Run_IO::IO_Error_Message.find("no/such/abc_21.zkq"), std::string::npos) << Run_IO::IO_Error_Message;
}

}  // namespace

}  // namespace resonant_difference_test

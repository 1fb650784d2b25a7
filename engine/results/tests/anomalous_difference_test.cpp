// The anomalous-difference files: the non-resonant profile of a Gaussian peak worked by hand,
// the file names, the normalisation to 100 (or none when nothing is positive), and the
// simulated observation judged by its moments (a Poisson count of the background minus the
// background where no reflection reaches).
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Irefs_Code.h"
#include "engine/least_squares/tests/test_support.h"
#include "engine/results/Anomalous_Difference.h"
#include "platform/format.h"

#include <cmath>
#include <algorithm>
#include <sstream>

namespace anomalous_difference_test {

namespace {

using namespace Run_Dimensions;
using namespace Engine_State;
namespace pf = Plot_Files;
using lsq_test::Lines;

class Anomalous_Difference : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    NPATT = 3;
    MaxPOINT = 2000;
    MaxREFLX = 10;
    Allocate_Arrays();
    for (int p = 1; p <= 3; ++p) {
      Pattern(p) = Pattern_Record{};
      Phase_Pattern(1, p) = Phase_Pattern_Record{};
      Phase_Pattern(1, p).Slots.Value[0] = 2.0f;  // scale
      Phase_Pattern(1, p).Npr = 0;                // Gaussian
    }
    Run_IO::Job_Code = test_scratch::Path("abc");
    Run_IO::Data_File_Names(1) = "ref";
    Run_IO::Data_File_Names(3) = "res";
    Control_File::PCR_Title = "COMM anomalous test";
  }

  // Pattern p of n points from 20 in steps of 0.25, observed y, calculated yc, background bk.
  static void Points(int p, int n, float y, float yc, float bk) {
    auto& pt = Pattern(p);
    pt.NPTS = n;
    pt.Thmin = 20.0f;
    pt.Step = 0.25f;
    pt.Thmax = 20.0f + 0.25f * float(n - 1);
    for (int i = 1; i <= n; ++i) {
      TXV(i, p) = 20.0f + 0.25f * float(i - 1);
      Y(i, p) = y;
      YC(i, p) = yc;
      BK(i, p) = bk;
    }
  }
  // Reflection k of pattern p with indices (h 0 0), at 2theta x, width H, F^2.
  static void Reflection(int p, int k, int h, float x, float H, float F2) {
    IREFS(k, p) = Reflection_Input::Pack_Irefs(h, 0, 0, 1, 1);
    REFS(k, 1, p) = H;
    REFS(k, 2, p) = x;
    REFS(k, 3, p) = 3.0f;  // Lorentz factor
    CORR(k, p) = 1.0f;
    FF(k, p) = F2;
    ++Phase_Pattern(1, p).NREF;
  }

  // The values of curve b of a .zkq file, and the values of profile block `block` (0 the
  // observed, 1 the calculated) of a .prf file of n points.
  static std::vector<float> Zkq_Curve(const Lines& lines, int b) {
    std::vector<float> v;
    const std::string head = platform::Format("(A,I6)", "# >>>>>>>> PATTERN #: ", b);
    auto it = std::find(lines.begin(), lines.end(), head);
    it = std::find(it, lines.end(), "#        DATA: X Y  ");
    for (++it; it != lines.end() && (*it)[0] != '#'; ++it) v.push_back(std::stof(it->substr(10)));
    return v;
  }
  static std::vector<float> Prf_Block(const Lines& lines, int block, int n) {
    const int records = (n + 7) / 8;
    std::vector<float> v;
    for (int r = 0; r < records; ++r) {
      std::istringstream in(lines[std::size_t(5 + block * records + r)]);
      for (float x; in >> x;) v.push_back(x);
    }
    return v;
  }
};

TEST_F(Anomalous_Difference, NonresonantProfileOfAGaussianPeak) {
  Points(3, 5, 0.0f, 0.0f, 0.0f);
  Pattern(3).Wdt = 0.9f;
  // Reflection 1 (100) matches reflection 2 of the reference, whose F^2 is 5; reflection 2
  // (200) has no partner there.
  Reflection(3, 1, 1, 20.5f, 0.5f, 1.0f);
  Reflection(3, 2, 2, 20.5f, 0.5f, 1.0f);
  Reflection(1, 1, 3, 20.0f, 0.5f, 7.0f);
  Reflection(1, 2, 1, 20.5f, 0.5f, 5.0f);
  for (int i = 1; i <= 5; ++i) KR(i, 3) = 1 + std::int64_t(MaxREFLX) * 2;
  std::vector<float> C(7, -1.0f);
  pf::Nonresonant_Calculated_Profile(3, 1, C);
  // scale 2 x Lorentz 3 x F^2 5 x the Gaussian 0.93943727 / H exp(-4 ln2 (delta/H)^2); a
  // window of 0.9 widths reaches 0.25 off the peak, not 0.5.
  const float peak = 2.0f * 3.0f * 5.0f * 0.93943727f / 0.5f;
  const std::vector<float> want = {0.0f, peak * std::exp(-2.7725887f * 0.25f), peak, peak * std::exp(-2.7725887f * 0.25f),
                                   0.0f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(C[i], want[i], 1e-4f * peak) << i;
}

TEST_F(Anomalous_Difference, NamesAndTheSimulatedObservationByItsMoments) {
  // One broad peak of the reference's F^2 over part of the pattern, a background of 20 and Y
  // equal to it: no net intensity is positive, so the curves keep their units.  The simulated
  // observation D is a Poisson count of C + b minus b: D - C has the mean 0 and the variance
  // C + b, also where no peak reaches (C = 0).
  constexpr int n = 2000;
  Points(3, n, 20.0f, 40.0f, 20.0f);
  Points(1, n, 20.0f, 40.0f, 20.0f);
  Reflection(3, 1, 1, 100.0f, 20.0f, 1.0f);
  Reflection(1, 1, 1, 100.0f, 20.0f, 200.0f);
  for (int i = 1; i <= n; ++i) KR(i, 3) = 1 + std::int64_t(MaxREFLX);
  pf::Write_Anomalous_Difference(3, 1, n);
  const Lines prf = lsq_test::File_Lines(test_scratch::Path("abc_31.prf"));
  const Lines zkq = lsq_test::File_Lines(test_scratch::Path("abc_31.zkq"));
  ASSERT_FALSE(prf.empty());
  ASSERT_FALSE(zkq.empty());
  EXPECT_EQ(prf[0], "Anomalous-Difference patterns for :  anomalous test");
  EXPECT_EQ(prf[1], "3111   1.0000   0.0000");
  EXPECT_EQ(zkq[4], "# MAIN LEGEND TEXT:  COMM anomalous test");
  EXPECT_EQ(zkq[5], "# MAIN LEGEND TEXT:  Anomalous dispersion patterns for :  anomalous test");
  EXPECT_EQ(zkq[6], "# X LEGEND TEXT   : 2Theta (degrees)");
  EXPECT_EQ(zkq[24], "# NUMBER OF PATTERNS:            4          ");
  EXPECT_EQ(zkq.back(), "# END OF FILE ");
  EXPECT_TRUE(lsq_test::Has(zkq, "#        FILE NAME  :  Calculated: res minus ref"));

  // O = A - D with A = 0; K = B - C with B = YC.
  const auto O = Prf_Block(prf, 0, n), K = Prf_Block(prf, 1, n), C = Zkq_Curve(zkq, 3);
  ASSERT_EQ(O.size(), std::size_t(n));
  ASSERT_EQ(C.size(), std::size_t(n));
  EXPECT_NEAR(*std::max_element(C.begin(), C.end()), 2.0f * 3.0f * 200.0f * 0.93943727f / 20.0f, 1e-3f);
  EXPECT_EQ(C.back(), 0.0f);
  double sum = 0.0, sum2 = 0.0, variance = 0.0;
  for (std::size_t i = 0; i < C.size(); ++i) {
    EXPECT_NEAR(K[i], 40.0f - C[i], 1.5e-3f) << i;
    const double r = -double(O[i]) - C[i];
    sum += r;
    sum2 += r * r;
    variance += C[i] + 20.0;
  }
  EXPECT_NEAR(sum / n, 0.0, 4.0 * std::sqrt(variance) / n);
  EXPECT_NEAR(sum2 / variance, 1.0, 0.13);  // standard error 0.03
}

TEST_F(Anomalous_Difference, LargestNetIntensityBecomesOneHundred) {
  Points(2, 4, 10.0f, 6.0f, 2.0f);
  Points(1, 4, 10.0f, 6.0f, 2.0f);
  Y(3, 2) = 42.0f;  // net 40: the factor is 2.5
  Run_Dimensions::NPATT = 2;
  pf::Write_Anomalous_Difference(2, 1, 4);
  const Lines zkq = lsq_test::File_Lines(test_scratch::Path("abc_21.zkq"));
  EXPECT_EQ(Zkq_Curve(zkq, 1), (std::vector<float>{20.0f, 20.0f, 100.0f, 20.0f}));
  EXPECT_EQ(Zkq_Curve(zkq, 2), (std::vector<float>{15.0f, 15.0f, 15.0f, 15.0f}));
  EXPECT_FALSE(lsq_test::File_Lines(test_scratch::Path("abc_21.prf")).empty());
}

}  // namespace

}  // namespace anomalous_difference_test

// The background recomputed at the start of a cycle: every kind against its formula (evaluated
// here in double), the flat extension of a point background, the clipping of a refinement and
// the patterns the pass leaves alone.
#include "engine/least_squares/Normal_Equations.h"
#include "engine/least_squares/Reliability_Factors.h"
#include "engine/least_squares/tests/test_support.h"
#include "engine/state/Background_Arrays.h"

#include <cmath>
#include <vector>

namespace cycle_background_test {

namespace {

using namespace lsq_test;
using Engine_State::Pattern;
using Run_Dimensions::BK;
using Run_Dimensions::TXV;

constexpr double Pi = 3.14159265358979323846;
constexpr double Rad = Pi / 180.0;

class Cycle_Background_Test : public Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Run_Dimensions::Deallocate_Arrays();
    Run_Dimensions::MaxPOINT = 16;
    Run_Dimensions::Allocate_Arrays();
    Prepare();
  }
  // A refined pattern of constant-wavelength data with nothing else set.
  static void Prepare() {
    Pattern(1) = Engine_State::Pattern_Record{};
    auto& pt = Pattern(1);
    pt.Pattern_Flag = 1;
    pt.Job = 0;
    pt.Ymax = 1.0e6f;
    pt.Lambda1 = 1.54056f;
    pt.Bkpos = 40.0f;
  }
  // Abscissae given one by one (a pattern of variable step).
  static void Points(const std::vector<float>& x, float thmin, float thmax) {
    auto& pt = Pattern(1);
    pt.NPTS = int(x.size());
    pt.Constant_Step = 0;
    pt.Thmin = thmin;
    pt.Thmax = thmax;
    for (int i = 1; i <= pt.NPTS; ++i) {
      TXV(i, 1) = x[std::size_t(i - 1)];
      BK(i, 1) = -999.0f;  // stale value of the last cycle
    }
  }
  static void Kind(int nba, int sign) {
    Pattern(1).Nba = nba;
    Pattern(1).Nba_Sign = sign;
  }
  // Background points (position, height) with refined heights.
  static void Refined_Points(const std::vector<std::array<float, 2>>& points) {
    auto& pt = Pattern(1);
    for (std::size_t k = 0; k < points.size(); ++k) {
      pt.Background_Positions[k] = points[k][0];
      B(int(k)) = points[k][1];
    }
    pt.Bkg_Points_Refined = true;
  }
  static float& B(int j) { return Pattern(1).Global.Value[std::size_t(13 + j)]; }
  static double b(int j) { return double(B(j)); }
  static void Run() {
    Least_Squares::Set_Recompute_Background();
    Least_Squares::Recompute_Backgrounds();
  }
};

TEST_F(Cycle_Background_Test, PolynomialWithInverseTermsAndTheFloorAtPointOne) {
  Kind(0, 1);
  Points({0.0f, 0.05f, 0.1f, 12.0f, 40.0f, 75.0f, 130.0f}, 0.0f, 130.0f);
  const std::vector<float> c = {120.0f, -8.0f, 3.0f, 1.5f, -0.7f, 0.2f, 0.1f, -0.05f, 0.02f, 2.0f, 0.5f, 0.01f};
  for (int j = 0; j < 12; ++j) B(j) = c[std::size_t(j)];
  Run();
  for (int i = 1; i <= 7; ++i) {
    const double u = std::max(double(TXV(i, 1)), 0.1), x = u / 40.0 - 1.0;
    double y = b(9) / u + b(10) / (u * u) + b(11) / (u * u * u);
    for (int j = 0; j <= 8; ++j) y += b(j) * std::pow(x, j);
    EXPECT_NEAR(BK(i, 1), y, 2e-6 * std::abs(y)) << TXV(i, 1);
  }
  // Below 0.1 the background is the one at 0.1.
  EXPECT_EQ(BK(1, 1), BK(3, 1));
  EXPECT_EQ(BK(2, 1), BK(3, 1));
}

TEST_F(Cycle_Background_Test, DebyeLikeTermsByKindOfPattern) {
  // A polynomial of B0 only, and three Debye-like terms (the third at distance 0 adds its
  // amplitude, the limit of sin(x)/x).
  struct Case {
    int uni;
    std::vector<float> x;
  };
  const float C = 5000.0f;  // time of flight (microseconds per angstrom) or energy constant
  for (const Case& cs : {Case{0, {10.0f, 45.0f, 120.0f}}, Case{1, {2000.0f, 9000.0f, 20000.0f}}, Case{2, {10.0f, 30.0f, 80.0f}},
                         Case{3, {0.5f, 3.0f, 8.0f}}, Case{4, {0.1f, 0.4f, 0.9f}}}) {
    Prepare();
    Kind(1, -1);
    Pattern(1).Uni = cs.uni;
    Pattern(1).Dtt1_Total = C;
    Points(cs.x, cs.x.front(), cs.x.back());
    B(0) = 50.0f;
    const std::vector<std::array<float, 2>> terms = {{30.0f, 2.5f}, {-12.0f, 4.1f}, {7.0f, 0.0f}};
    for (std::size_t m = 0; m < terms.size(); ++m) {
      B(12 + int(m)) = terms[m][0];
      B(18 + int(m)) = terms[m][1];
    }
    Run();
    for (int i = 1; i <= 3; ++i) {
      const double T = TXV(i, 1);
      const double q = cs.uni == 0   ? 4.0 * Pi * std::sin(T / 2.0 * Rad) / 1.54056
                       : cs.uni == 1 ? 2.0 * Pi * C / T
                       : cs.uni == 2 ? 2.0 * Pi * T / C
                       : cs.uni == 3 ? T
                                     : T / (4.0 * Pi);
      double y = 50.0;
      for (const auto& t : terms) y += t[1] == 0.0f ? t[0] : t[0] * std::sin(t[1] * q) / (t[1] * q);
      EXPECT_NEAR(BK(i, 1), y, 2e-5 * std::abs(y)) << "Uni " << cs.uni << " at " << T;
    }
  }
}

TEST_F(Cycle_Background_Test, CosineSeriesInDegreesAndScaledForTimeOfFlight) {
  for (const int uni : {0, 1}) {
    Prepare();
    Kind(4, -1);
    Pattern(1).Uni = uni;
    const float thmax = uni == 1 ? 30000.0f : 150.0f;
    Points({thmax * 0.05f, thmax * 0.3f, thmax * 0.77f, thmax}, thmax * 0.05f, thmax);
    for (int j = 0; j <= 17; ++j) B(j) = 10.0f / float(j + 1) * (j % 2 ? -1.0f : 1.0f);
    Run();
    const double f = uni == 1 ? 180.0 / thmax : 1.0;
    for (int i = 1; i <= 4; ++i) {
      double y = b(0);
      for (int j = 1; j <= 17; ++j) y += b(j) * std::cos(j * f * TXV(i, 1) * Rad);
      EXPECT_NEAR(BK(i, 1), y, 2e-5) << uni << " " << TXV(i, 1);
    }
  }
}

TEST_F(Cycle_Background_Test, ChebyshevAgainstCosOfArccosHeldAtTheEnds) {
  Kind(5, -1);
  // Two abscissae lie outside [Thmin, Thmax]: they take the value at the nearer end.
  Points({2.0f, 5.0f, 17.3f, 60.0f, 99.0f, 110.0f, 140.0f}, 5.0f, 110.0f);
  for (int k = 0; k <= 23; ++k) B(k) = 1.0f + 0.5f * float(k % 5) - 0.1f * float(k);
  B(0) = 100.0f;  // clear of the clipping at 0
  Run();
  const auto reference = [&](double t) {
    double y = b(0);
    for (int k = 1; k <= 23; ++k) y += b(k) * std::cos(k * std::acos(t));
    return y;
  };
  for (int i = 1; i <= 7; ++i) {
    const double t = std::clamp(2.0 * (TXV(i, 1) - 57.5) / 105.0, -1.0, 1.0);
    EXPECT_NEAR(BK(i, 1), reference(t), 1e-4) << TXV(i, 1);
  }
  EXPECT_NEAR(BK(1, 1), reference(-1.0), 1e-4);
  EXPECT_NEAR(BK(7, 1), reference(1.0), 1e-4);
}

TEST_F(Cycle_Background_Test, RefinedPointsInterpolateLinearlyAndExtendFlatToThmax) {
  // Constant step 10 from 10 to 120; points 25 -> 100, 65 -> 300, 85 -> 500, then flat to 100,
  // below Thmax.  Nba negative (splines for fixed heights) still interpolates linearly once
  // the heights are refined.
  for (const int sign : {1, -1}) {
    Prepare();
    Kind(6, sign);
    auto& pt = Pattern(1);
    std::vector<float> x;
    for (int i = 1; i <= 12; ++i) x.push_back(10.0f * float(i));
    Points(x, 10.0f, 120.0f);
    pt.Constant_Step = 1;
    pt.Step = 10.0f;
    Refined_Points({{25, 100}, {65, 300}, {85, 500}, {90, 500}, {95, 500}, {100, 500}});
    Run();
    // Up to the point nearest the first background point its height, from there the lines.
    const std::vector<float> expected = {100, 100, 125, 175, 225, 275, 350, 450, 500, 500, 500};
    for (int i = 1; i <= 11; ++i) EXPECT_FLOAT_EQ(BK(i, 1), expected[std::size_t(i - 1)]) << sign << " at " << TXV(i, 1);
    EXPECT_EQ(BK(12, 1), BK(11, 1)) << sign << ": the last point, at the appended one, repeats the point before it";
    EXPECT_TRUE(pt.Background_Point_Appended);
    EXPECT_EQ(pt.Appended_Background_Position, 120.0f);
    EXPECT_EQ(pt.Appended_Background_Value, 500.0f);
  }
}

TEST_F(Cycle_Background_Test, PointsCloserThanTenThousandthGiveAFlatSegment) {
  Kind(6, 1);
  auto& pt = Pattern(1);
  Points({40.0f, 60.00002f, 70.0f, 75.0f}, 40.0f, 75.0f);
  Refined_Points({{20, 100}, {60, 300}, {60.00005f, 900}, {80, 500}, {85, 500}, {90, 500}});
  Run();
  EXPECT_FLOAT_EQ(BK(1, 1), 200.0f);
  EXPECT_FLOAT_EQ(BK(2, 1), 300.0f);  // inside the 5e-5 step: the first height
  EXPECT_FLOAT_EQ(BK(3, 1), 900.0f - 400.0f * (70.0f - 60.00005f) / (80.0f - 60.00005f));
  EXPECT_EQ(BK(4, 1), BK(3, 1));  // the last point takes the value of the one before it
  EXPECT_FALSE(pt.Background_Point_Appended);  // the last point lies beyond Thmax
}

TEST_F(Cycle_Background_Test, RefinementClipsToObservedRangeSimulationDoesNot) {
  // B0 + B1 t about Bkpos 40: -100 at 20, 0 at 40, 150 at 70; Ymax 120.
  struct Case {
    int job;
    std::vector<float> expected;
  };
  for (const Case& c : {Case{0, {0.0f, 0.0f, 50.0f, 0.0f}}, Case{-1, {0.0f, 0.0f, 50.0f, 0.0f}}, Case{2, {-100.0f, 0.0f, 50.0f, 150.0f}},
                        Case{-3, {-100.0f, 0.0f, 50.0f, 150.0f}}}) {
    Prepare();
    Kind(0, 1);
    Pattern(1).Job = c.job;
    Pattern(1).Ymax = 120.0f;
    Points({20.0f, 40.0f, 50.0f, 70.0f}, 20.0f, 70.0f);
    B(1) = 200.0f;
    Run();
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(BK(i, 1), c.expected[std::size_t(i - 1)], 1e-4f) << c.job << " " << i;
  }
}

// The coefficients then give another background than the one used at the clipped points: the
// listing says so once in a run (at the cycle it first happens), with the number of points,
// and again in the next run.
TEST_F(Cycle_Background_Test, ClippingIsSaidOnceInTheListingOfARun) {
  Kind(0, 1);
  Pattern(1).Ymax = 120.0f;
  Points({20.0f, 40.0f, 50.0f, 70.0f}, 20.0f, 70.0f);
  B(1) = 200.0f;  // -100 at 20 and 150 at 70: two points outside 0 .. Ymax
  const auto said = [] {
    int n = 0;
    for (const auto& line : Read(7))
      if (line.find("the background of pattern 1 is below 0 (or above the largest count) at 2 points") != std::string::npos) ++n;
    return n;
  };
  Engine_State::Job.Current_Cycle = 1;
  Run();
  Engine_State::Job.Current_Cycle = 2;
  Least_Squares::Recompute_Backgrounds();
  EXPECT_EQ(said(), 1);
  bool at_cycle_1 = false;
  for (const auto& line : Read(7)) at_cycle_1 = at_cycle_1 || line.rfind(" => Cycle 1: the background of pattern 1", 0) == 0;
  EXPECT_TRUE(at_cycle_1);
  Run();  // the next run's cycles
  EXPECT_EQ(said(), 2);
  // Within 0 .. Ymax nothing is said.
  B(1) = 10.0f;
  B(0) = 50.0f;
  Run();
  EXPECT_EQ(said(), 2);
}

TEST_F(Cycle_Background_Test, BackgroundProfilesAreAddedBeforeClipping) {
  Kind(0, 1);
  Points({30.0f, 40.0f, 50.0f}, 30.0f, 50.0f);
  Pattern(1).MORE = 2;
  Pattern(1).N_Back_Profiles = 2;
  Pattern(1).Ymax = 60.0f;
  Engine_State::Bkg_Profiles.allocate(1, 3, 1, 2, 1, 1, 0.0f);
  for (int i = 1; i <= 3; ++i) {
    Engine_State::Bkg_Profiles(i, 1, 1) = float(i);
    Engine_State::Bkg_Profiles(i, 2, 1) = -10.0f;
  }
  Pattern(1).Global.Value[290] = 20.0f;  // slot 291
  Pattern(1).Global.Value[291] = 1.0f;   // slot 292
  B(0) = 20.0f;
  Run();
  EXPECT_FLOAT_EQ(BK(1, 1), 30.0f);
  EXPECT_FLOAT_EQ(BK(2, 1), 50.0f);
  EXPECT_FLOAT_EQ(BK(3, 1), 0.0f);  // 70 is above the largest observation
  Engine_State::Bkg_Profiles.release();
}

TEST_F(Cycle_Background_Test, WhichPatternsAreRecomputed) {
  struct Case {
    int nba, sign;
    bool refined_points, pattern_refined, recomputed;
  };
  const std::vector<Case> cases = {
      {0, 1, false, true, true},    {1, -1, false, true, true},  {3, -1, false, true, true},
      {4, -1, false, true, true},   {5, -1, false, true, true},  {1, 1, false, true, false},   // file
      {2, -1, false, true, false},  // Fourier filtering
      {5, 1, false, true, false},   // fixed points
      {5, 1, true, true, true},     {7, -1, true, true, true},   {0, 1, false, false, false},  // pattern not refined
  };
  for (const Case& c : cases) {
    Prepare();
    Kind(c.nba, c.sign);
    Points({30.0f, 40.0f}, 30.0f, 40.0f);
    Pattern(1).Pattern_Flag = c.pattern_refined ? 1 : 0;
    Pattern(1).Bkg_Points_Refined = c.refined_points;
    B(0) = 5.0f;
    auto& st = Reliability_Factors::Pattern_Statistics[1];
    st.N_Points = 7;
    st.N_Bragg_Points = 3;
    Least_Squares::Set_Recompute_Background();
    EXPECT_EQ(Least_Squares::Recompute_Background[1], c.recomputed) << c.nba << " " << c.sign;
    Least_Squares::Recompute_Backgrounds();
    // A pattern left alone keeps its background; every refined pattern starts its counts anew.
    if (!c.recomputed) {
      EXPECT_EQ(BK(1, 1), -999.0f) << c.nba << " " << c.sign;
    }
    EXPECT_EQ(st.N_Points, c.pattern_refined ? 0 : 7);
    EXPECT_EQ(st.N_Bragg_Points, c.pattern_refined ? 0 : 3);
  }
}

}  // namespace

}  // namespace cycle_background_test

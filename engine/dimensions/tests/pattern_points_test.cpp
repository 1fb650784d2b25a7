// The point of an abscissa: the nearest point, a position halfway between two taking the upper
// one, for abscissae at a constant step and read point by point alike.
#include "engine/dimensions/Pattern_Points.h"

#include <gtest/gtest.h>

#include <limits>

namespace pattern_points_test {

namespace {

namespace rd = Run_Dimensions;

void Abscissae(const std::vector<float>& x, int constant_step) {
  rd::TXV.allocate(1, int(x.size()) + 1, 1, 1, 0.0f);
  for (std::size_t i = 0; i < x.size(); ++i) rd::TXV(int(i) + 1, 1) = x[i];
  auto& pt = Engine_State::Pattern(1);
  pt.Constant_Step = constant_step;
  pt.Thmin = x.front();
  pt.Step = x.size() > 1 ? x[1] - x[0] : 0.0f;
  pt.NPTS = int(x.size());
}

TEST(PatternPoints, NearestPointOfUnevenAbscissae) {
  Abscissae({10.0f, 10.5f, 11.5f, 13.0f, 15.0f}, 0);
  const struct {
    float x;
    int point;
  } cases[] = {
      {9.0f, 0},    // a step of 0.5 below the first point: (9 - 10) / 0.5 + 1.5 = 0.5, truncated
      {9.8f, 1},    // less than half the first step below it
      {10.2f, 1},   // 0.2 from 10, 0.3 from 10.5
      {10.25f, 2},  // halfway: the upper point
      {11.0f, 3},   // halfway between 10.5 and 11.5
      {11.9f, 3},   // 0.4 from 11.5, 1.1 from 13
      {12.3f, 4},   // 0.8 from 11.5, 0.7 from 13
      {15.0f, 5},  {20.0f, 5},  // at and above the last point
  };
  for (const auto& c : cases) EXPECT_EQ(Pattern_Points::Point_Index(1, 5, c.x), c.point) << c.x;
}

TEST(PatternPoints, EvenAbscissaeGiveTheConstantStepsPoint) {
  std::vector<float> x;
  for (int k = 0; k < 41; ++k) x.push_back(10.0f + 0.25f * float(k));
  for (float q = 8.0f; q <= 22.0f; q += 0.0625f) {
    Abscissae(x, 1);
    const int constant = Pattern_Points::Point_Index(1, 41, q);
    Abscissae(x, 0);
    EXPECT_EQ(Pattern_Points::Point_Index(1, 41, q), std::min(constant, 41)) << q;
  }
}

// An abscissa of a window worked out from a width far off the pattern, infinite or not a number
// (a negative time-of-flight width made one) gives an index within 0 .. npts + 1, never one that
// overflows or lies beyond them, by a constant step and point by point.
TEST(PatternPoints, AbscissaeOffThePatternOrNotANumberGiveBoundedIndices) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float x;
    int constant, uneven;
  } cases[] = {
      {nan, 0, 0}, {-inf, 0, 0}, {inf, 6, 5}, {-1.0e30f, 0, 0}, {1.0e30f, 6, 5}, {-3.0e9f, 0, 0}, {3.0e9f, 6, 5},
      {12.0f, 5, 3},  // within the points: unchanged (constant step 0.5 from 10; uneven as above)
  };
  for (const auto& c : cases) {
    Abscissae({10.0f, 10.5f, 11.0f, 11.5f, 12.0f}, 1);
    EXPECT_EQ(Pattern_Points::Point_Index(1, 5, c.x), c.constant) << c.x;
    Abscissae({10.0f, 10.5f, 11.5f, 13.0f, 15.0f}, 0);
    EXPECT_EQ(Pattern_Points::Point_Index(1, 5, c.x), c.uneven) << c.x;
  }
}

}  // namespace

}  // namespace pattern_points_test

// The small geometry routines against values worked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/plotfiles/Plot_Files.h"

namespace geometry_test {

namespace pf = Plot_Files;

TEST(Geometry, InRangeIncludesBothEnds) {
  EXPECT_TRUE(pf::In_Range(1.0f, 1.0f, 2.0f));
  EXPECT_TRUE(pf::In_Range(2.0f, 1.0f, 2.0f));
  EXPECT_FALSE(pf::In_Range(2.5f, 1.0f, 2.0f));
  for (float x : {-1.0f, 1.5f, 2.0f, 3.0f}) EXPECT_FALSE(pf::In_Range(x, 2.0f, 1.0f));
}

TEST(Geometry, MomentsAndTransformsWorkedByHand) {
  pf::Vec3 out{};
  // gamma = 90, theta = 90: the moment lies along (cos phi, sin phi, 0).
  pf::Moment_Spherical_To_Crystal(2.0f, 30.0f, 90.0f, 90.0f, out);
  EXPECT_NEAR(out[0], 2.0f * std::sqrt(3.0f) / 2.0f, 1e-5f);
  EXPECT_NEAR(out[1], 1.0f, 1e-5f);
  EXPECT_NEAR(out[2], 0.0f, 1e-6f);
  // A hexagonal cell, moment along b* direction at phi = 90: components (m cot-term, m/sin g).
  pf::Moment_Spherical_To_Crystal(1.0f, 90.0f, 90.0f, 120.0f, out);
  EXPECT_NEAR(out[0], 1.0f / std::sqrt(3.0f), 1e-5f);  // -sin(phi) cos(120)/sin(120)
  EXPECT_NEAR(out[1], 2.0f / std::sqrt(3.0f), 1e-5f);
  // Column order: M(1,2) = 2 sits at position 4, M(3,1) = 5 at position 3.
  const pf::Matrix9 M{1, 0, 5, 2, 1, 0, 0, 0, 1};
  pf::Moment_Spherical_To_Crystal_Matrix(1.0f, 0.0f, 0.0f, M, {1.0f, 2.0f, 3.0f}, out);  // c = (0, 0, 1)
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_NEAR(out[2], 3.0f, 1e-6f);
  pf::Apply_Affine_Transform(M, {1.0f, 1.0f, 1.0f}, out, {1.0f, 2.0f, 3.0f}, 0);
  EXPECT_EQ(out, (pf::Vec3{3.0f, 1.0f, 6.0f}));  // R v alone with n = 0
  pf::Apply_Affine_Transform(M, {1.0f, 1.0f, 1.0f}, out, {1.0f, 2.0f, 3.0f}, -1);
  EXPECT_EQ(out, (pf::Vec3{2.0f, -1.0f, 3.0f}));
  pf::Vec3 b{2.0f, 1.0f, 1.0f};
  pf::Transform_Difference_Vector(M, {1.0f, 1.0f, 0.0f}, b);  // d = (1, 0, 1) as a row: d M
  EXPECT_EQ(b, (pf::Vec3{6.0f, 2.0f, 1.0f}));
}

}  // namespace geometry_test

// The small geometry routines against values worked by hand.
#include "engine/plotfiles/Plot_Files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pf = Plot_Files;

TEST(Geometry, InRangeIncludesBothEnds) {
  EXPECT_TRUE(pf::In_Range(1.0f, 1.0f, 2.0f));
  EXPECT_TRUE(pf::In_Range(2.0f, 1.0f, 2.0f));
  EXPECT_FALSE(pf::In_Range(2.5f, 1.0f, 2.0f));
  for (float x : {-1.0f, 1.5f, 2.0f, 3.0f}) EXPECT_FALSE(pf::In_Range(x, 2.0f, 1.0f));
}

// The peak values a pass keeps for the Bragg R-factors: at every point they rebuild the
// calculated count of the pass (each routine of constant-wavelength patterns, with
// asymmetry and a window that leaves reflections out), and a pair the pass did not reach, a
// point whose range changed, or a pattern without a pass gives nothing.
#include "engine/profiles/pattern/Pass_Peak_Values.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pattern/tests/test_support.h"

#include "platform/threads.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pass_peak_values_test {

namespace {

using namespace cw_test;
namespace PP = Peak_Profiles;


void Run_Pass_With(Terms_Routine terms, Point_Routine point) {
  PP::Begin_Pass_Peak_Values(1, Pattern(1).NPTS);
  Routine_Pass(terms, point);
}

TEST(PassPeakValues, RebuildTheCalculatedCountOfEveryPoint) {
  for (const Pass_Route& c : Pass_Routes()) {
    SCOPED_TRACE(c.name);
    // Overlapping peaks with asymmetry, cut at 3 widths: points reached by a reflection that
    // the window leaves out.
    New_Pattern(c.code, 20.0f, 50.0f, 0.01f, 4.0f, 3.0f,
                {{1, 0, 0, 10.0f, 100.0f}, {1, 1, 0, 8.0f, 60.0f}, {1, 1, 1, 6.0f, 80.0f}, {2, 0, 0, 5.0f, 40.0f}});
    Slot(3) = 0.02f;
    Slot(5) = 0.05f;
    Slot(17) = 0.4f;
    Slot(15) = c.code == 7 ? 0.05f : 0.002f;
    Slot(14) = 0.05f;  // Asy1
    Slot(1) = 2.5f;
    Engine_State::Job.N_Refined_Par = 0;
    PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    Run_Pass_With(c.terms, c.point);
    int kept = 0, left_out = 0;
    for (int i = 1; i <= Pattern(1).NPTS; ++i) {
      const auto r = PP::Unpack_KR(rd::KR(i, 1));
      if (r.first == 0) continue;
      float sum = 0.0f;
      for (int k = r.first; k <= r.last; ++k) {
        float phi = -1.0f;
        const auto s = PP::Pass_Peak_Value(i, 1, k, phi);
        ASSERT_NE(s, PP::Pass_Peak::Unknown) << "point " << i << " reflection " << k;
        if (s == PP::Pass_Peak::Left_Out) {
          ++left_out;
          continue;
        }
        ++kept;
        sum += phi * rd::REFS(k, 3, 1) * Slot(1) * rd::FF(k, 1) * rd::CORR(k, 1);
      }
      // The routines multiply in their own orders: the same to rounding.
      ASSERT_NEAR(sum, rd::YC(i, 1), 2.0e-6f * std::abs(rd::YC(i, 1))) << "point " << i;
    }
    EXPECT_GT(kept, 400);
    EXPECT_GT(left_out, 0);
    // The rows a loop over many pairs reads tell the same, pair by pair, bit for bit.
    std::vector<PP::Kept_Point> rows;
    PP::Kept_Points(1, Pattern(1).NPTS, rows);
    const float* values = PP::Kept_Values(1);
    for (int i = 1; i <= Pattern(1).NPTS; ++i)
      for (int k = 1; k <= 4; ++k) {
        float phi = 0.0f;
        const auto s = PP::Pass_Peak_Value(i, 1, k, phi);
        const PP::Kept_Point& r = rows[std::size_t(i)];
        const bool in_row = k >= r.first && k < r.end;
        ASSERT_EQ(in_row, s != PP::Pass_Peak::Unknown) << "point " << i << " reflection " << k;
        if (!in_row) continue;
        const float v = values[std::size_t(r.base + k)];
        if (s == PP::Pass_Peak::Left_Out) ASSERT_TRUE(std::isnan(v));
        else ASSERT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(phi));
      }
    // Beyond the range of a point, another pattern, and a point whose range the reflections'
    // new order changed: nothing kept.
    float phi = 0.0f;
    const int mid = Pattern(1).NPTS / 2;
    EXPECT_EQ(PP::Pass_Peak_Value(mid, 1, 4000, phi), PP::Pass_Peak::Unknown);
    EXPECT_EQ(PP::Pass_Peak_Value(mid, 2, 1, phi), PP::Pass_Peak::Unknown);
    for (int k = 1; k <= 4; ++k) rd::REFS(k, 1, 1) *= 3.0f;
    PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    int changed = 0;
    for (int i = 1; i <= Pattern(1).NPTS; ++i) {
      const auto r = PP::Unpack_KR(rd::KR(i, 1));
      for (int k = r.first; r.first > 0 && k <= r.last; ++k)
        if (PP::Pass_Peak_Value(i, 1, k, phi) == PP::Pass_Peak::Unknown) ++changed;
    }
    EXPECT_GT(changed, 0);
  }
}

// The stretches of a long pattern, laid out over the threads in ranges of points: the offset
// of every reached point is the count of the values of the points before it, on 1, 3 and 8
// threads alike, across points no reflection reaches, excluded points (KR at MaxREFLX) and
// ranges with no reached point at all.
TEST(PassPeakValues, StretchesOfALongPatternFollowOneSweep) {
  New_Pattern(5, 20.0f, 50.0f, 0.001f);
  const int npts = Pattern(1).NPTS;
  ASSERT_GT(npts, 3 * 8192);
  const std::int64_t M = rd::MaxREFLX;
  for (int i = 1; i <= npts; ++i) {
    const int first = 1 + i % 37, count = i % 5;
    std::int64_t kr = first + M * (first + count - 1);
    if (i % 11 == 0) kr = M;                     // excluded
    if (count == 0 || (i > 9000 && i < 17500)) kr = 0;  // reached by none
    rd::KR(i, 1) = kr;
  }
  const int threads = platform::Thread_Count();
  for (const int t : {1, 3, 8}) {
    SCOPED_TRACE(t);
    platform::Set_Thread_Count(t);
    PP::Begin_Pass_Peak_Values(1, npts);
    const auto& points = PP::Pass_Peak_Store::Stores[1].points;
    ASSERT_EQ(points.size(), std::size_t(npts) + 1);
    std::int64_t before = 0;
    for (int i = 1; i <= npts; ++i) {
      const std::int64_t kr = rd::KR(i, 1);
      const auto& p = points[std::size_t(i)];
      if (kr == 0 || kr == M) {
        ASSERT_EQ(p.count, 0) << "point " << i;
        continue;
      }
      const int first = int(kr % M), last = int(kr / M);
      ASSERT_EQ(p.first, first) << "point " << i;
      ASSERT_EQ(p.count, last - first + 1) << "point " << i;
      ASSERT_EQ(p.offset, before) << "point " << i;
      ASSERT_FALSE(p.reached);
      before += last - first + 1;
    }
  }
  platform::Set_Thread_Count(threads);
}

}  // namespace

}  // namespace pass_peak_values_test

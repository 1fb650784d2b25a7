// Which reflections reach each point: the index edges of constant and variable steps, the
// excluded regions, the first-point adjustment, the overlap, reach, asymmetry and preferred-
// orientation stops, and the two listings.
#include "engine/profiles/pattern/tests/test_support.h"

#include "engine/dimensions/Pattern_Points.h"
#include "engine/services/Run_IO.h"
#include "platform/format.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace contributing_reflections_test {

namespace {

using namespace cw_test;
using Peak_Profiles::Order_Contributing_Reflections;
using Peak_Profiles::Unpack_KR;

// Points 10, 11, .., 20 (constant step 1) and reflections at the given (position, FWHM), Wdt 1.
void Reflections(const std::vector<std::pair<float, float>>& r) {
  std::vector<Reflection> refs;
  for (std::size_t i = 0; i < r.size(); ++i) refs.push_back({1, 0, 0, 1.0f, 1.0f});
  New_Pattern(0, 10.0f, 20.0f, 1.0f, 4.0f, 1.0f, refs);
  for (std::size_t i = 0; i < r.size(); ++i) {
    rd::REFS(int(i) + 1, 2, 1) = r[i].first;
    rd::REFS(int(i) + 1, 1, 1) = r[i].second;
  }
}

std::vector<std::pair<int, int>> Ranges() {
  std::vector<std::pair<int, int>> v;
  for (int i = 1; i <= Pattern(1).NPTS; ++i) {
    const auto r = Unpack_KR(rd::KR(i, 1));
    v.push_back({r.first, r.last});
  }
  return v;
}

TEST(ContributingReflections, IndexEdgesOfConstantAndVariableSteps) {
  // Constant step: an upper edge below Thmin - Step/2 reaches nothing, one just above it the
  // first point; a peak above the pattern reaches the last point.
  Reflections({{8.0f, 1.4f}, {8.2f, 1.4f}, {30.0f, 1.0f}});
  Order_Contributing_Reflections(1, 11);
  auto r = Ranges();
  EXPECT_EQ(r[0], std::make_pair(1, 2));  // first 2, raised to 1 by the first-point rule
  EXPECT_EQ(r[1], std::make_pair(0, 0));
  EXPECT_EQ(r[10], std::make_pair(3, 3));
  // The same abscissae read point by point: the windows take the same points, the nearest to
  // each edge.
  const auto constant = r;
  Reflections({{8.0f, 1.4f}, {8.2f, 1.4f}, {30.0f, 1.0f}});
  Pattern(1).Constant_Step = 0;
  Order_Contributing_Reflections(1, 11);
  EXPECT_EQ(Ranges(), constant);
  // The 2theta window is moved by the zero and displacement shifts of the pattern and phase.
  Reflections({{15.0f, 1.0f}});
  Glb(1) = 2.0f;
  Slot(95) = 1.0f;
  Order_Contributing_Reflections(1, 11);
  r = Ranges();
  // 15 + 2 + 1 = 18: points 8 to 10 (x = 17 to 19).
  EXPECT_EQ(r[6], std::make_pair(0, 0));
  EXPECT_EQ(r[7], std::make_pair(1, 1));
  EXPECT_EQ(r[9], std::make_pair(1, 1));
  EXPECT_EQ(r[10], std::make_pair(0, 0));
}

TEST(ContributingReflections, ExcludedRegionsAndTheFirstPointAdjustment) {
  Reflections({{11.0f, 1.0f}, {16.0f, 1.5f}, {16.5f, 1.5f}});
  auto& pt = Pattern(1);
  pt.Nex = 3;
  pt.Excluded_Regions[0] = {2.0f, 9.0f};    // below Thmin: passed over
  pt.Excluded_Regions[1] = {13.6f, 14.4f};  // point 5 (x = 14)
  pt.Excluded_Regions[2] = {12.6f, 12.9f};  // between points 3 and 4, nearer 4: no point
  Order_Contributing_Reflections(1, 11);
  const auto r = Ranges();
  EXPECT_EQ(r[0], std::make_pair(1, 1));
  EXPECT_EQ(rd::KR(5, 1), std::int64_t(rd::MaxREFLX));  // excluded, whatever covers it
  EXPECT_EQ(r[3], std::make_pair(0, 0));  // x = 13 lies outside every region
  // Point 6 (x = 15) is the first whose first reflection is above 1: it takes 1.
  EXPECT_EQ(r[5], std::make_pair(1, 3));
  EXPECT_EQ(r[6], std::make_pair(2, 3));
  EXPECT_EQ(r[8], std::make_pair(2, 3));
  EXPECT_EQ(r[9], std::make_pair(0, 0));
}

// The packed entries' quotient and remainder without a division, against the division itself:
// small and large divisors (MaxREFLX beyond 46340 packs past 32 bits), entries next to every
// multiple, at the edge of the exact doubles and beyond it, and below zero.
TEST(ContributingReflections, PackedEntriesDivideAsTheDivision) {
  const std::int64_t edge = std::int64_t(1) << 52;
  for (const std::int64_t d : {std::int64_t(1), std::int64_t(2), std::int64_t(3), std::int64_t(7), std::int64_t(400),
                               std::int64_t(3000), std::int64_t(46341), std::int64_t(200000), std::int64_t(2147483647)}) {
    SCOPED_TRACE(testing::Message() << "divisor " << d);
    const Peak_Profiles::KR_Divisor packed(d);
    std::vector<std::int64_t> entries = {0, 1, d - 1, d, d + 1, 2 * d - 1, edge - 1, edge, edge + 1, -1, -d, -d - 1,
                                         std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min() + 1};
    for (std::int64_t q : {std::int64_t(5), std::int64_t(999), std::int64_t(46340), std::int64_t(1234567), (edge - 1) / d})
      for (std::int64_t r : {std::int64_t(-1), std::int64_t(0), std::int64_t(1), d - 1}) entries.push_back(q * d + r);
    for (const std::int64_t kr : entries) {
      std::int64_t q = 0, r = 0;
      packed.Divide(kr, q, r);
      EXPECT_EQ(q, kr / d) << kr;
      EXPECT_EQ(r, kr % d) << kr;
      if (kr >= 0 && kr / d <= std::numeric_limits<int>::max()) {
        const auto range = packed.Unpack(kr);
        EXPECT_EQ(range.first, int(kr % d)) << kr;
        EXPECT_EQ(range.last, int(kr / d)) << kr;
      }
    }
  }
}

// Points 10, 10.001, .., 30 (20001 points: several ranges of the threaded sweep) and the given
// reflections at (position, FWHM), Wdt 1.
void Many_Points(const std::vector<std::pair<float, float>>& r) {
  std::vector<Reflection> refs(r.size(), {1, 0, 0, 1.0f, 1.0f});
  New_Pattern(0, 10.0f, 30.0f, 0.001f, 4.0f, 1.0f, refs);
  for (std::size_t i = 0; i < r.size(); ++i) {
    rd::REFS(int(i) + 1, 2, 1) = r[i].first;
    rd::REFS(int(i) + 1, 1, 1) = r[i].second;
  }
}

// KR as the rule reads, point by point: every window painted over the points in reflection
// order (the last reflection holding a point its last, the first its first), the excluded
// points 0 and 1, then the first point whose first reflection is above 1 takes 1.
std::vector<std::int64_t> KR_By_The_Rule(int npts, int nr) {
  std::vector<int> first(std::size_t(npts) + 1, 0), last(first);
  for (int d = 1; d <= nr; ++d) {
    const float P = rd::REFS(d, 2, 1), H = rd::REFS(d, 1, 1), W = Pattern(1).Wdt;
    const int lo = std::min(std::max(Pattern_Points::Point_Index(1, npts, P - W * H), 1), npts);
    const int hi = std::min(Pattern_Points::Point_Index(1, npts, P + W * H), npts);
    for (int i = lo; i <= hi; ++i) {
      last[std::size_t(i)] = d;
      if (first[std::size_t(i)] == 0) first[std::size_t(i)] = d;
    }
  }
  Pattern_Points::For_Excluded_Points(1, npts, [&](int lo, int hi) {
    for (int i = lo; i <= hi; ++i) first[std::size_t(i)] = 0, last[std::size_t(i)] = 1;
  });
  for (int i = 1; i <= npts; ++i)
    if (first[std::size_t(i)] > 1) {
      first[std::size_t(i)] = 1;
      break;
    }
  std::vector<std::int64_t> kr(std::size_t(npts) + 1, 0);
  for (int i = 1; i <= npts; ++i) kr[std::size_t(i)] = first[std::size_t(i)] + std::int64_t(rd::MaxREFLX) * last[std::size_t(i)];
  return kr;
}

// Windows out of reflection order, nested, wide and narrow, off the pattern on either side and
// empty, over several ranges of points, with excluded regions across the ranges' edges and a
// first reached point far into the pattern: the same KR as the rule on 1, 3 and 8 threads.
TEST(ContributingReflections, ManyPointsTakeTheRulesRangesOnAnyThreads) {
  std::vector<std::pair<float, float>> peaks = {{14.2f, 0.05f}, {13.0f, 2.0f}, {25.0f, 0.0005f}, {8.0f, 1.0f},
                                                {31.0f, 0.5f},  {29.995f, 0.2f}, {14.1f, 4.0f},  {20.0f, 0.0f}};
  std::uint32_t seed = 12345;
  const auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  for (int k = 0; k < 300; ++k) peaks.push_back({12.0f + 18.0f * uniform(), 0.002f + 0.3f * uniform() * uniform()});
  const int threads = platform::Thread_Count();
  for (const bool excluded : {false, true})
    for (const int t : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "threads " << t << (excluded ? ", excluded regions" : ""));
      Many_Points(peaks);
      rd::MaxOVERL = 400;
      auto& pt = Pattern(1);
      if (excluded) {
        pt.Nex = 3;
        pt.Excluded_Regions[0] = {9.0f, 12.5f};      // the low end, points 1 to 2501
        pt.Excluded_Regions[1] = {14.0905f, 14.1005f};  // across the edge of the first two ranges
        pt.Excluded_Regions[2] = {18.19f, 22.3f};    // over a whole range
      }
      const int npts = pt.NPTS, nr = int(peaks.size());
      platform::Set_Thread_Count(t);
      Order_Contributing_Reflections(1, npts);
      platform::Set_Thread_Count(threads);
      const auto expected = KR_By_The_Rule(npts, nr);
      int wrong = 0;
      for (int i = 1; i <= npts; ++i)
        if (rd::KR(i, 1) != expected[std::size_t(i)] && ++wrong <= 5) ADD_FAILURE() << "point " << i;
      EXPECT_EQ(wrong, 0);
    }
}

// Death-test helper: the screen on a scratch file, the listing on another.
struct Stop_Files {
  std::string screen = test_scratch::Path("screen.txt");
  std::string listing = test_scratch::Path("stop.out");
};
void Open_Stop_Files(const Stop_Files& f) {
  platform::Open_Unit(60, f.screen, {platform::File_Status::Replace, platform::File_Action::Write});
  Run_IO::Screen_Unit = 60;
  platform::Open_Unit(7, f.listing, {platform::File_Status::Replace, platform::File_Action::Write});
}
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}
bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST(ContributingReflections, ExactlyMaxOverlPassesOneMoreStopsWithItsCount) {
  Reflections({{15.0f, 20.0f}, {15.1f, 20.0f}, {15.2f, 20.0f}});
  rd::MaxOVERL = 3;
  Order_Contributing_Reflections(1, 11);
  EXPECT_EQ(Ranges()[4], std::make_pair(1, 3));

  Reflections({{15.0f, 20.0f}, {15.1f, 20.0f}, {15.2f, 20.0f}, {15.3f, 20.0f}});
  rd::MaxOVERL = 3;
  const Stop_Files f;
  EXPECT_EXIT(
      {
        Open_Stop_Files(f);
        Order_Contributing_Reflections(1, 11);
      },
      testing::ExitedWithCode(1), "");
  const auto out = Lines(f.listing);
  const std::vector<std::string> expected = {
      " => Excessive peak overlap for pattern   1",
      "    at the     1th step there are     4 reflections",
      " => Solutions: ",
      "    Decrease the value of *WDT* which is now    1.000",
      "    Perhaps the FWHM parameters give too broad peaks",
      "    Change the starting values of FWHM parameters!",
      "    The maximun allowed number of reflections contributing",
      "    to a single point is:      3"};
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(Has(Lines(f.screen), "Excessive peak overlap! (see *.OUT)"));
  EXPECT_TRUE(Has(Lines(f.screen), "Excessive peak overlap"));
}

// The first point reached lies in a later range of the sweep and takes reflection 1 beside
// its own: its grown range is what counts against MaxOVERL (six reflections pass; the run stops
// at that point with its six when five may overlap, whether its own five passed or not).
TEST(ContributingReflections, TheGrownRangeOfALaterRangesPointCountsForTheOverlap) {
  // Reflection 1 reaches points 1 to 11; points 12 to 4999 none; reflections 2 to 6 reach
  // points about 5001 (x = 15.000) to 6001.
  std::vector<std::pair<float, float>> peaks = {{10.0f, 0.005f}};
  for (int k = 0; k < 5; ++k) peaks.push_back({15.5f + 0.0001f * float(k), 0.5f});
  Many_Points(peaks);
  rd::MaxOVERL = 6;
  Order_Contributing_Reflections(1, Pattern(1).NPTS);
  const auto expected = KR_By_The_Rule(Pattern(1).NPTS, 6);
  int grown = 0;
  for (int i = 1; i <= Pattern(1).NPTS && grown == 0; ++i)
    if (Unpack_KR(rd::KR(i, 1)).last > 1) grown = i;
  ASSERT_GT(grown, 4096);
  EXPECT_EQ(Unpack_KR(rd::KR(grown, 1)).first, 1);
  EXPECT_EQ(Unpack_KR(rd::KR(grown, 1)).last, 6);
  EXPECT_EQ(rd::KR(grown, 1), expected[std::size_t(grown)]);
  EXPECT_EQ(Unpack_KR(rd::KR(grown + 1, 1)).first, 2);

  // Too many once grown (5), or already before (4): the point with its grown count either way.
  for (const int most : {5, 4}) {
    SCOPED_TRACE(testing::Message() << "MaxOVERL " << most);
    Many_Points(peaks);
    rd::MaxOVERL = most;
    const Stop_Files f;
    EXPECT_EXIT(
        {
          Open_Stop_Files(f);
          Order_Contributing_Reflections(1, Pattern(1).NPTS);
        },
        testing::ExitedWithCode(1), "");
    const auto out = Lines(f.listing);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[1], platform::Format("(2(A,I5),A)", "    at the ", grown, "th step there are ", 6, " reflections"));
  }
}

TEST(ContributingReflections, RefusalsStopTheRun) {
  struct Case {
    std::string name, screen, listing;
    std::function<void()> set;
  };
  const std::vector<Case> cases = {
      {"nothing reached", "NO REFLECTIONS FOUND -> Check your input data", "",
       [] { rd::REFS(1, 2, 1) = 50.0f; rd::REFS(1, 1, 1) = 0.1f; Pattern(1).Nex = 1; Pattern(1).Excluded_Regions[0] = {5.0f, 20.0f}; }},
      {"asymmetry beyond its limit", "Asymmetry parameters usage invalid !! ... Check RLIM or diminish WDT!",
       " => Asymmetry parameters usage invalid !!", [] { Pattern(1).AsyLim = 14.0f; Code(14) = 3; }},
      {"preferred orientation of zero", "Preferred orientation usage invalid !!",
       " => Preferred orientation usage invalid !!", [] { Code(13) = 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reflections({{15.0f, 1.0f}});
    c.set();
    const Stop_Files f;
    EXPECT_EXIT(
        {
          Open_Stop_Files(f);
          Order_Contributing_Reflections(1, 11);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_TRUE(Has(Lines(f.screen), c.screen));
    if (!c.listing.empty()) {
      EXPECT_EQ(Lines(f.listing), std::vector<std::string>{c.listing});
    }
  }
  // The asymmetry limit above the first reached reflection, or Asy1 fixed, passes.
  Reflections({{15.0f, 1.0f}});
  Pattern(1).AsyLim = 16.0f;
  Code(14) = 3;
  Order_Contributing_Reflections(1, 11);
  Slot(12) = 1.0f;  // Pref1 not zero
  Code(13) = 2;
  Order_Contributing_Reflections(1, 11);
}

// The reflection listing repeats its header every 100 rows, in the variant of the row's phase;
// the point listing gives first and last of every point.
TEST(ContributingReflections, ReflectionAndPointListings) {
  std::vector<std::pair<float, float>> peaks;
  for (int i = 0; i < 150; ++i) peaks.push_back({10.0f + 0.05f * float(i), 0.5f});
  Reflections(peaks);
  rd::MaxOVERL = 200;
  Phase(1).Nvk = 1;
  rd::IHKL(101, 1) = 1;
  Engine_State::Job.Ls3[0] = 1;
  Engine_State::Job.Ls2[0] = 1;
  refl_test::Open_Listing();
  Order_Contributing_Reflections(1, 11);
  const auto lines = refl_test::Listing();
  const std::string plain = " No.  Code    H   K   L  Phase      Hw           2THETA/TOF   ";
  const std::string vectors = " No.  Code    H   K   L  IVK   Phase      Hw           2THETA/TOF ";
  ASSERT_GE(lines.size(), 154u + 3u + 11u);
  EXPECT_EQ(lines[0], vectors);  // the phase has a vector: the variant with IVK
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], platform::Format("(1X,2I4,3X,4I4,I8,6F12.3)", 1, 1, 1, 0, 0, 0, 1, 0.5f, 10.0f, 1.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(lines[102], vectors);
  EXPECT_EQ(lines[104], platform::Format("(1X,2I4,3X,4I4,I8,6F12.3)", 101, 1, 1, 0, 0, 1, 1, 0.5f, 15.0f, 1.0f, 0.0f, 0.0f, 0.0f));
  std::size_t p = 154;
  EXPECT_EQ(lines[p], "");
  EXPECT_EQ(lines[p + 1], platform::Format("(A,F15.6,A,F15.6,A,F11.6,A,A10)", " Pattern from ", 10.0f, " to ", 20.0f,
                                           " in steps of ", 1.0f, " ", "  2theta  "));
  EXPECT_EQ(lines[p + 2], std::string("   ") + "  2theta  " + "       Ytotal         Backg" + "         Ynet      Variance  K11  K21");
  const auto r = Ranges();
  EXPECT_EQ(lines[p + 3], platform::Format("(1X,F12.3,3F14.2,F12.3,2I5)", 10.0f, 0.0f, 0.0f, 0.0f, 1.0f, r[0].first, r[0].second));
  EXPECT_EQ(lines.back(), platform::Format("(1X,F12.3,3F14.2,F12.3,2I5)", 20.0f, 0.0f, 0.0f, 0.0f, 1.0f, r[10].first, r[10].second));
}

}  // namespace

}  // namespace contributing_reflections_test

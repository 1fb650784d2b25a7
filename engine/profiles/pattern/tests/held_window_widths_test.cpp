// The peaks cut at held widths: a peak widened after its widths were held reaches, in every
// route that sums peaks at a point, exactly as far as the held widths' window (Wdt of them) and
// no farther, with the values of the wide peak inside it; holding the widths a pass has just
// used changes nothing, to the bit; released, the pass cuts at its own widths again.
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pattern/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace held_window_widths_test {

namespace {

using namespace cw_test;
namespace PP = Peak_Profiles;

TEST(HeldWindowWidths, APeakReachesAsFarAsTheHeldWidthsWindow) {
  constexpr float Wdt = 3.0f;
  for (const Pass_Route& c : Pass_Routes()) {
    SCOPED_TRACE(c.name);
    // One peak, with asymmetry, its windows cut at 3 widths.
    New_Pattern(c.code, 18.0f, 27.0f, 0.005f, 4.0f, Wdt, {{1, 0, 0, 10.0f, 100.0f}});
    Pattern(1).Pattern_Flag = 1;
    Phase(1).Jbt = 3;  // the stored intensity, kept
    Slot(17) = 0.4f;
    Slot(15) = c.code == 7 ? 0.05f : 0.002f;
    Slot(14) = 0.05f;  // Asy1
    PP::Release_Window_Widths();
    const auto widths = [](float W) { Slot(5) = W; };
    // The points each reflection reaches (KR) found from the wide peak, so that they hold
    // every point either cut reaches.
    widths(0.2f);
    Routine_Pass(c.terms, c.point);
    PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    const float H_wide = rd::REFS(1, 1, 1);

    widths(0.02f);
    const std::vector<float> narrow = Routine_Pass(c.terms, c.point);
    const float H_narrow = rd::REFS(1, 1, 1), P = rd::REFS(1, 2, 1);
    ASSERT_LT(H_narrow, 0.5f * H_wide);
    PP::Hold_Window_Widths();
    EXPECT_EQ(Routine_Pass(c.terms, c.point), narrow);

    widths(0.2f);
    const std::vector<float> held = Routine_Pass(c.terms, c.point);
    PP::Release_Window_Widths();
    const std::vector<float> wide = Routine_Pass(c.terms, c.point);
    ASSERT_EQ(held.size(), wide.size());
    int inside = 0, between = 0;
    for (int i = 1; i <= Pattern(1).NPTS; ++i) {
      const float z = std::abs(rd::TXV(i, 1) - P);
      const float h = held[std::size_t(i - 1)], w = wide[std::size_t(i - 1)];
      if (z < 0.999f * Wdt * H_narrow) {
        ++inside;
        EXPECT_EQ(h, w) << "point " << i;
      } else if (z > 1.001f * Wdt * H_narrow && z < 0.999f * Wdt * H_wide) {
        ++between;
        EXPECT_EQ(h, 0.0f) << "point " << i;
        EXPECT_GT(w, 0.0f) << "point " << i;
      } else if (z > 1.001f * Wdt * H_wide) {
        EXPECT_EQ(h, 0.0f) << "point " << i;
        EXPECT_EQ(w, 0.0f) << "point " << i;
      }
    }
    EXPECT_GT(inside, 20);
    EXPECT_GT(between, 20);
  }
  PP::Release_Window_Widths();
}

// The widths are held for the reflection they were taken from: a reflection of another
// index in that place (the order of the list changed) is cut at its own.
TEST(HeldWindowWidths, AnotherReflectionInThePlaceIsCutAtItsOwn) {
  New_Pattern(5, 18.0f, 27.0f, 0.005f, 4.0f, 3.0f, {{1, 0, 0, 10.0f, 100.0f}});
  Pattern(1).Pattern_Flag = 1;
  Phase(1).Jbt = 3;
  Slot(17) = 0.4f;
  PP::Release_Window_Widths();
  Slot(5) = 0.2f;
  Run_Pass(0);
  PP::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  const std::vector<float> wide = Run_Pass(0).y;
  Slot(5) = 0.02f;
  Run_Pass(0);
  PP::Hold_Window_Widths();
  Slot(5) = 0.2f;
  EXPECT_NE(Run_Pass(0).y, wide);
  rd::IREFS(1, 1) = Reflection_Input::Pack_Irefs(0, 0, 1, 1, 1);
  EXPECT_EQ(Run_Pass(0).y, wide);
  PP::Release_Window_Widths();
}

}  // namespace

}  // namespace held_window_widths_test

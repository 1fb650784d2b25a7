// The pattern plot's arithmetic without a display: ranges with excluded regions and the
// empty, inverted and flat cases, the tick rows and shifts by abscissa unit, captions and the
// title layouts.
#include "frontend/desktop/Pattern_Plot.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plot_test {

namespace {

using namespace Desktop_Front_End;
namespace win = platform::window;

// 5 to 125 degrees in steps of 1, shown from 9.5 to 120.5; 100 + x, with a tall point and a low one inside the
// excluded region 0 to 12.
Plot_Input Powder() {
  Plot_Input in;
  for (int i = 5; i <= 125; ++i) {
    in.TXV.push_back(float(i));
    in.Y.push_back(100.0f + float(i));
  }
  in.Y[8 - 5] = 1000.0f;
  in.Y[11 - 5] = 50.0f;
  in.YC = in.Y;
  // Limits between the points: an exact hit's position is the search's own business.
  in.Plot_Low = 9.5f;
  in.Plot_High = 120.5f;
  in.Excluded = {{0.0f, 12.0f}};
  return in;
}

TEST(PatternPlot, RangesOfAProfile) {
  Plot_Input in = Powder();
  EXPECT_FLOAT_EQ(Set_Plot_Ranges(in), 0.08f * (220.0f - 50.0f));
  EXPECT_FLOAT_EQ(Plot_X_Min, 12.0f);   // the region's upper limit
  EXPECT_FLOAT_EQ(Plot_X_Max, 120.0f);  // the last point below the plot limit
  EXPECT_FLOAT_EQ(Plot_Y_Min, 50.0f);   // the minimum looks at every point of the window
  EXPECT_FLOAT_EQ(Plot_Y_Max, 220.0f);  // the maximum at none inside a region

  // A window that holds no point (2Th1 above 2Th2): the extreme values.
  in.Plot_Low = 50;
  in.Plot_High = 40;
  Set_Plot_Ranges(in);
  EXPECT_FLOAT_EQ(Plot_X_Min, 1e10f);
  EXPECT_FLOAT_EQ(Plot_X_Max, -1e10f);
  EXPECT_FLOAT_EQ(Plot_Y_Max, -1e10f);
  Init_Plot_Area();  // handed on as 0 to 1 in both directions
  const win::Box u = win::Current_Placement().plot_units;
  EXPECT_EQ(std::vector<double>({u.x1, u.y1, u.x2, u.y2}), std::vector<double>({0, 0, 1, 1}));

  // A flat pattern: no margin, and the plot units one wide around the value.
  in = Powder();
  in.Excluded.clear();
  std::fill(in.Y.begin(), in.Y.end(), 100.0f);
  EXPECT_FLOAT_EQ(Set_Plot_Ranges(in), 0.0f);
  Init_Plot_Area();
  const win::Box f = win::Current_Placement().plot_units;
  EXPECT_EQ(std::vector<double>({f.x1, f.y1, f.x2, f.y2}), std::vector<double>({9.5, 99.5, 120, 100.5}));
}

TEST(PatternPlot, RangesOfIntegratedIntensities) {
  Plot_Input in;
  in.Cry = 1;
  in.TXV = {0.1f, 0.3f, 0.2f};
  in.Y = {5, 9, 7};
  Set_Plot_Ranges(in);
  EXPECT_FLOAT_EQ(Plot_X_Min, 0.1f - 0.02f);
  EXPECT_FLOAT_EQ(Plot_X_Max, 0.3f + 0.02f);
  EXPECT_FLOAT_EQ(Plot_Y_Min, 0.0f);
  EXPECT_FLOAT_EQ(Plot_Y_Max, 9.0f);
  in.TXV.clear();
  in.Y.clear();
  Set_Plot_Ranges(in);
  EXPECT_FLOAT_EQ(Plot_X_Min, 3.4028235e38f);
  EXPECT_FLOAT_EQ(Plot_X_Max, -3.4028235e38f);
  EXPECT_FLOAT_EQ(Plot_Y_Max, -1e10f);
}

TEST(PatternPlot, TickRowsAndShifts) {
  Plot_X_Min = 0;
  Plot_X_Max = 100;
  Plot_Y_Min = 0;
  Plot_Margin = 8;
  Plot_Input in;
  in.Nph = 2;  // m = 4, s = 2
  in.Phases.resize(2);
  in.Reflections = {{30, 1, 1}, {40, 1, 2}, {100, 1, 1}};  // the last one is outside
  std::vector<Tick_Line> t = Reflection_Ticks(in);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FLOAT_EQ(t[0].y_top, -2.0f);
  EXPECT_FLOAT_EQ(t[0].y_bottom, -6.0f);
  EXPECT_FLOAT_EQ(t[1].y_top, -4.0f);
  EXPECT_FLOAT_EQ(t[1].y_bottom, -8.0f);
  in.Nph = 5;  // m = 6
  in.Phases.resize(5);
  in.Reflections = {{30, 1, 5}};
  t = Reflection_Ticks(in);
  EXPECT_FLOAT_EQ(t[0].y_top, -5.0f * 8.0f / 6.0f);
  EXPECT_FLOAT_EQ(t[0].y_bottom, -7.0f * 8.0f / 6.0f);

  // Time of flight: a phase with Npr 10 stands exactly at its position; another is shifted by
  // Dtt2 d^2; energy by Dtt2 / d^2.
  in.IXUNIT = 1;
  in.Nph = 2;
  in.Phases = {{0, 0, 0, 10}, {0, 0, 0, 9}};
  in.Zero = 5;
  in.Dtt2 = 2;
  in.Reflections = {{50, 1.5f, 1}, {50, 1.5f, 2}};
  t = Reflection_Ticks(in);
  EXPECT_EQ(t[0].x, 50.0f);
  EXPECT_FLOAT_EQ(t[1].x, 50.0f + 5.0f + 2.0f * 2.25f);
  in.IXUNIT = 2;
  EXPECT_FLOAT_EQ(Reflection_Ticks(in)[1].x, 50.0f + 5.0f + 2.0f / 2.25f);

  // 2theta = 60: sin(2theta) = cos(theta) = 0.8660254, cos(2theta) = 0.5.
  in.IXUNIT = 0;
  in.Zero = 0.05f;
  in.SyCos = 0.1f;
  in.SySin = 0.2f;
  in.Phases = {{0.03f, 0.01f, 0.02f, 7}};
  in.Nph = 1;
  in.Reflections = {{60, 1, 1}};
  EXPECT_NEAR(Reflection_Ticks(in)[0].x, 60.0f + 0.05f + 0.22f * 0.8660254f + 0.11f * 0.8660254f + 0.03f, 2e-5);
  in.Cos2Theta_Shift = true;
  EXPECT_NEAR(Reflection_Ticks(in)[0].x, 60.0f + 0.05f + 0.22f * 0.8660254f + 0.11f * 0.5f + 0.03f, 2e-5);
}

TEST(PatternPlot, CaptionsAndTitles) {
  Plot_Input in;
  const struct {
    int unit;
    const char *x, *y;
  } units[] = {{0, "2Theta", "Intensity (arb. units)"}, {1, "TOF (usec)", "Intensity (arb. units)"},
               {2, "Energy (KeV)", ""}, {10, "", ""}};
  for (const auto& u : units) {
    in.IXUNIT = u.unit;
    EXPECT_EQ(Axis_Captions(in)[0], u.x);
    EXPECT_EQ(Axis_Captions(in)[1], u.y);
  }
  in.Cry = 1;
  EXPECT_EQ(Axis_Captions(in)[0], "sin(Theta)/Lambda");
  in.Ipr = -1;  // a negative Ipr shows a profile
  EXPECT_EQ(Axis_Captions(in)[0], "");

  in = {};
  in.Name = "run1.dat  ";
  in.Cycle_Number = 5;
  in.Chi2 = 1.2345f;
  EXPECT_EQ(Plot_Title(in), "Cycle:  5     Chi2:  1.23    run1.dat");
  in.Temperature = 295.5f;
  in.Chi2 = 123456.0f;
  EXPECT_EQ(Plot_Title(in), "Temperature:   295.50    Cycle:  5     Chi2: 0.123E+06run1.dat");
  in.Cry = 3;
  in.Cycle_Number = 1234;
  EXPECT_EQ(Plot_Title(in), "Function evaluations:       1234           run1.dat");
}

}  // namespace

}  // namespace plot_test

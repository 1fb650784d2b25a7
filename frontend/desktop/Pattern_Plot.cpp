/*
 * Draws one pattern into an off-screen bitmap and copies it to the plot pane. Set_Plot_Ranges
 * reduces the data to four limits and a margin held in globals, Init_Plot_Area passes them to the
 * window layer as plot units, and Plot_Pattern places curves, ticks and masks by both. That order
 * matters: units set before the ranges would describe the previous data. Refresh_Plot keeps it,
 * redoing the first two steps on the first call or when Plot_Reset is set, then drawing for a
 * positive count.
 */
#include "frontend/desktop/Pattern_Plot.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Desktop_Front_End {

namespace win = platform::window;

// These keep the raw results of Set_Plot_Ranges, even an inverted range; Init_Plot_Area widens
// copies of them.
float Plot_X_Min = 0, Plot_X_Max = 1, Plot_Y_Min = 0, Plot_Y_Max = 1, Plot_Margin = 0;
// While Plot_Reset stays false, later refreshes reuse the first call's ranges, so the axes stand
// still from cycle to cycle.
bool Plot_Initialised = false, Plot_Reset = false;
// 0 means no bitmap. Plot_Pattern owns the handle and destroys the old bitmap before it makes the
// next.
int Plot_Bitmap = 0;

namespace {

// Start value for the minimum searches. It is finite, so Usable recognises it by its size and not
// by isfinite.
constexpr float Huge = 3.4028235e38f;
// Colours are packed as red + 256 * green + 65536 * blue: 16711680 is 255 * 65536, and 32768 is
// 128 * 256, a half-bright green.
constexpr std::int32_t Red = 255, Black = 0, Blue = 16711680, Green = 32768, White = 16777215;

bool In_Region(const Plot_Input& in, float x) {
  for (const auto& r : in.Excluded)
    if (x >= r[0] && x <= r[1]) return true;
  return false;
}

// lo..hi as plot units: 0 to 1 for the extreme values of an empty range (or values that are
// not finite), unit width around the value for a range of no width.
void Usable(double& lo, double& hi) {
  // The start value -1e10f of the maximum searches is exact in float, so >= catches it when no
  // point has replaced it.
  const auto extreme = [](double v) { return !std::isfinite(v) || std::abs(v) >= 1e10; };
  if (extreme(lo) || extreme(hi)) {
    lo = 0;
    hi = 1;
  } else if (hi <= lo) {
    // Both 5..5 and the inverted 8..2 have the middle 5 and become 4.5..5.5.
    const double mid = 0.5 * (lo + hi);
    lo = mid - 0.5;
    hi = mid + 0.5;
  }
}

}  // namespace

bool Integrated_Display(const Plot_Input& in) { return (in.Cry > 0 || in.Reflections_In_Data_File) && in.Ipr >= 0; }

// With Cry above 0 and a negative Ipr both this and Integrated_Display are false: curves are
// drawn, but without added background, ticks or masks.
bool Model_Items_Shown(const Plot_Input& in) { return in.Cry == 0 || in.Ipr >= 0; }

float Set_Plot_Ranges(const Plot_Input& in) {
  const int n = static_cast<int>(in.TXV.size());
  if (in.Cry > 0 || in.Reflections_In_Data_File) {
    if (n <= 0) {
      Plot_X_Min = Huge;
      Plot_X_Max = -Huge;
      Plot_Y_Min = 0;
      Plot_Y_Max = -1e10f;
    } else {
      // The 0.02 on each side keeps the outermost points off the frame. The x values need not be
      // sorted here.
      Plot_X_Min = *std::min_element(in.TXV.begin(), in.TXV.end()) - 0.02f;
      Plot_X_Max = *std::max_element(in.TXV.begin(), in.TXV.end()) + 0.02f;
      Plot_Y_Min = 0;
      Plot_Y_Max = std::max(-1e10f, *std::max_element(in.Y.begin(), in.Y.begin() + n));
    }
  } else {
    // Locate_R's results are used as positions counted from 1, hence the i - 1 below. An empty
    // pattern gets 1 and 0, so neither loop runs.
    const int i1 = n > 0 ? QZTV_Math_General::Locate_R(in.TXV, n, in.Plot_Low) : 1;
    const int i2 = n > 0 ? QZTV_Math_General::Locate_R(in.TXV, n, in.Plot_High) : 0;
    float xa = Huge, xb = -Huge, ya = Huge;
    for (int i = i1; i <= i2; ++i) {
      xa = std::min(xa, in.TXV[i - 1]);
      xb = std::max(xb, in.TXV[i - 1]);
      ya = std::min(ya, in.Y[i - 1]);
    }
    xa = std::min(1e10f, xa);
    xb = std::max(-1e10f, xb);
    Plot_Y_Min = std::max(0.0f, std::min(1e10f, ya));
    // A limit inside an excluded region moves to that region's inner edge. Regions apply in list
    // order: with 0..12 and then 12..15, a lower limit of 10 moves to 12 and on to 15.
    for (const auto& r : in.Excluded) {
      if (r[0] <= xa && xa < r[1]) xa = r[1];
      if (r[0] <= xb && xb <= r[1]) xb = r[0];
    }
    Plot_X_Min = std::max(xa, in.Plot_Low);
    Plot_X_Max = std::min(xb, in.Plot_High);
    // Excluded points do not count for the maximum, so a tall peak under a mask cannot flatten the
    // visible curve.
    Plot_Y_Max = -1e10f;
    for (int i = i1; i <= i2; ++i)
      if (!In_Region(in, in.TXV[i - 1])) Plot_Y_Max = std::max(Plot_Y_Max, in.Y[i - 1]);
  }
  // For y from 0 to 1000 the margin is 80, and Init_Plot_Area then spans -240 to 1080.
  Plot_Margin = 0.08f * (Plot_Y_Max - Plot_Y_Min);
  return Plot_Margin;
}

void Init_Plot_Area() {
  win::Select_Pane(win::Plot_Pane);
  win::Set_Area({0, 0, 1, 1});
  win::Set_Units({0, 0, 1, 1});
  win::Clear();
  win::Set_Presentation_Area({0.15, 0.15, 0.85, 0.85});
  double x1 = Plot_X_Min, x2 = Plot_X_Max;
  double y1 = double(Plot_Y_Min) - 3.0 * Plot_Margin, y2 = double(Plot_Y_Max) + Plot_Margin;
  Usable(x1, x2);
  Usable(y1, y2);
  win::Set_Plot_Units({x1, y1, x2, y2});
}

std::vector<Tick_Line> Reflection_Ticks(const Plot_Input& in) {
  std::vector<Tick_Line> ticks;
  // A tick is two steps long and starts one step lower per phase. With a margin of 80 and two
  // phases the step is 20: phase 1 runs from 20 to 60 below Plot_Y_Min, phase 2 from 40 to 80.
  const int m = std::max(4, in.Nph + 1);
  const float s = Plot_Margin / float(m);
  for (const Plot_Reflection& r : in.Reflections) {
    // The unshifted position is tested, and the negated form also drops a NaN.
    if (!(Plot_X_Min < r.x && r.x < Plot_X_Max)) continue;
    // A phase number without an entry gets zero corrections instead of reading past the vector.
    const Plot_Phase ph = r.phase >= 1 && r.phase <= int(in.Phases.size()) ? in.Phases[r.phase - 1] : Plot_Phase{};
    float shift = 0;
    if (in.IXUNIT == 0) {
      const float two_theta = r.x * float(M_PI / 180.0);
      const float c = in.Cos2Theta_Shift ? std::cos(two_theta) : std::cos(0.5f * two_theta);
      shift = (in.SySin + ph.SySin_Ph) * std::sin(two_theta) + (in.SyCos + ph.SyCos_Ph) * c + ph.Zero_Ph;
    } else if (in.IXUNIT == 1) {
      // For Npr 10 the shift cancels the Zero added below, so the tick stays at r.x.
      shift = ph.Npr == 10 ? -in.Zero : in.Dtt2 * r.d * r.d;
    } else if (in.IXUNIT == 2) {
      shift = r.d != 0 ? in.Dtt2 / (r.d * r.d) : 0.0f;
    }
    ticks.push_back({r.x + in.Zero + shift, Plot_Y_Min - float(r.phase) * s, Plot_Y_Min - float(r.phase + 2) * s});
  }
  return ticks;
}

std::array<std::string, 2> Axis_Captions(const Plot_Input& in) {
  if (Integrated_Display(in)) return {"sin(Theta)/Lambda", "Intensity (arb. units)"};
  switch (in.IXUNIT) {
    case 0: return {"2Theta", "Intensity (arb. units)"};
    case 1: return {"TOF (usec)", "Intensity (arb. units)"};
    case 2: return {"Energy (KeV)", ""};
    default: return {"", ""};
  }
}

std::string Plot_Title(const Plot_Input& in) {
  const std::string name(QZTV_Strings::Trim(in.Name));
  if (in.Cry == 3) return platform::Format("(A,I10,A,A)", "Function evaluations: ", in.Cycle_Number, "           ", name);
  if (in.Temperature > 1e-6f)
    return platform::Format("(A,F8.2,A,I3,A,G10.3,A)", "Temperature: ", in.Temperature, "    Cycle:", in.Cycle_Number,
                            "     Chi2:", in.Chi2, name);
  return platform::Format("(A,I3,A,G10.3,A)", "Cycle:", in.Cycle_Number, "     Chi2:", in.Chi2, name);
}

Plot_Input (*Plot_Source)() = nullptr;

void Refresh_Plot(int n) {
  if (!Plot_Source) return;
  const Plot_Input in = Plot_Source();
  if (!Plot_Initialised || Plot_Reset) {
    Set_Plot_Ranges(in);
    Init_Plot_Area();
    Plot_Initialised = true;
    Plot_Reset = false;
  }
  if (n > 0) Plot_Pattern(in, false);
}

void Plot_Pattern(const Plot_Input& in, bool from_window) {
  const int n = static_cast<int>(in.TXV.size());
  win::Select_Pane(win::Plot_Pane);
  if (Plot_Bitmap != 0) win::Destroy_Bitmap(Plot_Bitmap);
  const win::Pixel_Rect size = win::Pane_Size(win::Plot_Pane);
  Plot_Bitmap = win::Create_Bitmap(size.w, size.h);
  // The handle is 0 here, so the next call has nothing to destroy and simply tries again.
  if (Plot_Bitmap == 0) return;
  win::Select_Bitmap(Plot_Bitmap);
  win::Set_Draw_Mode(win::Draw_Mode::Normal);  // never in the zoom box's exclusive-or mode
  win::Clear();
  win::Set_Text_Size(0.004, 0.005);

  // Zero line of the difference curve. With a minimum of 0 and a margin of 80 it lies at -160, and
  // a difference of 30 is drawn at -130.
  const float base = Plot_Y_Min - 2.0f * Plot_Margin;
  // Y and YC must hold at least n values, since the loops index them unchecked; a short Background
  // counts as 0.
  std::vector<float> d(n);
  win::New_Plot(win::Plot_Kind::Markers, n);
  win::Set_Data_Style(Red);
  win::Plot_Data(in.TXV, in.Y);
  if (Integrated_Display(in)) {
    win::New_Plot(win::Plot_Kind::Markers, n);
    win::Set_Data_Style(Black);
    win::Plot_Data(in.TXV, in.YC);
    for (int i = 0; i < n; ++i) d[i] = in.Y[i] - in.YC[i] + base;
    win::New_Plot(win::Plot_Kind::Markers, n);
    win::Set_Data_Style(Blue);
    win::Plot_Data(in.TXV, d);
    win::Set_Colour(Blue);
    win::Move_To(win::Plot_To_User(win::Current_Placement(), {Plot_X_Min, base}));
    win::Line_To(win::Plot_To_User(win::Current_Placement(), {Plot_X_Max, base}));
  } else {
    const bool model = Model_Items_Shown(in);
    std::vector<float> c(n);
    for (int i = 0; i < n; ++i) {
      const float b = model && i < int(in.Background.size()) ? in.Background[i] : 0.0f;
      c[i] = from_window ? in.YC[i] : in.YC[i] + b;
      d[i] = in.Y[i] - c[i] + base;
    }
    win::New_Plot(win::Plot_Kind::Line, n);
    win::Set_Data_Style(Black);
    win::Plot_Data(in.TXV, c);
    win::New_Plot(win::Plot_Kind::Line, n);
    win::Set_Data_Style(Blue);
    win::Plot_Data(in.TXV, d);
    if (model) {
      win::Set_Colour(Green);
      for (const Tick_Line& t : Reflection_Ticks(in)) {
        win::Move_To(win::Plot_To_User(win::Current_Placement(), {t.x, t.y_top}));
        win::Line_To(win::Plot_To_User(win::Current_Placement(), {t.x, t.y_bottom}));
      }
      // Masks come after the curves and ticks in order to cover them, and before the frame and
      // axes, which they would otherwise overpaint.
      win::Set_Colour(White);
      win::Set_Fill(win::Fill::Solid);
      for (const auto& r : in.Excluded) {
        const float lo = std::max(Plot_X_Min, r[0]), hi = std::min(Plot_X_Max, r[1]);
        // A region outside the x range fails here: for a range of 10..100, the region 0..5 is
        // clipped to lo 10 and hi 5.
        if (Plot_X_Min < hi && lo < Plot_X_Max)
          win::Rectangle(win::Plot_To_User(win::Current_Placement(), {lo, Plot_Y_Min - 3.0 * Plot_Margin}),
                         win::Plot_To_User(win::Current_Placement(), {hi, Plot_Y_Max + Plot_Margin}));
      }
      win::Set_Fill(win::Fill::Outline);
    }
  }
  win::Set_Colour(Black);
  win::Draw_Frame();
  win::Set_Text_Size(0.013333, 0.04);
  win::Set_X_Axis_Position(Plot_Y_Min - 3.0 * Plot_Margin);
  win::Draw_Axes();
  const std::array<std::string, 2> captions = Axis_Captions(in);
  if (!captions[0].empty()) win::X_Caption(captions[0]);
  if (Integrated_Display(in) || in.IXUNIT == 0 || in.IXUNIT == 1 || in.IXUNIT == 2) win::Y_Caption(captions[1]);
  win::Title(Plot_Title(in));
  win::Select_Pane(win::Plot_Pane);
  win::Copy_Bitmap_To_Pane(Plot_Bitmap, win::Plot_Pane);
}

}  // namespace Desktop_Front_End

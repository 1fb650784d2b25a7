// Drawing on a bitmap and on the plot pane, checked in the captured pixels.
#include <cmath>

#include "platform/window/tests/display/display_support.h"

namespace graphics_test {

namespace w = platform::window;

namespace {

constexpr std::int32_t Red = 255, Green = 32768, Blue = 16711680, Black = 0;

// The placement of the pattern plot: the whole pane in units 0..1, the frame from 0.15 to
// 0.85 of it, plot units x 10..50 and y -100..300.
void Plot_Placement(w::Box plot_units) {
  w::Set_Area({0, 0, 1, 1});
  w::Set_Units({0, 0, 1, 1});
  w::Set_Presentation_Area({0.15, 0.15, 0.85, 0.85});
  w::Set_Plot_Units(plot_units);
}

// Pixel of a plot point worked by hand: the fraction of the pane, times (size - 1), rows
// counted from the top.
struct Px {
  int x, y;
};
Px Hand(double x, double y, const w::Pixel_Rect& pane) {
  double fx = 0.15 + 0.7 * (x - 10) / 40, fy = 0.15 + 0.7 * (y + 100) / 400;
  return Px{static_cast<int>(std::lround(fx * (pane.w - 1))), static_cast<int>(std::lround((1 - fy) * (pane.h - 1)))};
}

bool White(w::Rgb c) { return c == w::Rgb{255, 255, 255}; }

bool Open_Window() {
  w::Main_Window_Spec s;
  s.title = "Plot";
  s.width = 700;
  s.height = 600;
  return w::Open_Main_Window(s);
}

w::Point User(double x, double y) { return w::Plot_To_User(w::Current_Placement(), {x, y}); }

}  // namespace

TEST(WindowGraphics, BitmapCopiedToThePaneShowsItsDrawingsWhereTheConversionPutsThem) {
  NEED_DISPLAY();
  ASSERT_TRUE(Open_Window());
  w::Pixel_Rect pane = w::Pane_Size(w::Plot_Pane);
  ASSERT_GT(pane.w, 100);
  w::Select_Pane(w::Plot_Pane);
  Plot_Placement({10, -100, 50, 300});
  int bitmap = w::Create_Bitmap(pane.w, pane.h);
  ASSERT_GT(bitmap, 0);
  ASSERT_TRUE(w::Select_Bitmap(bitmap));
  w::Clear();
  w::Set_Colour(Blue);  // a filled rectangle
  w::Set_Fill(w::Fill::Solid);
  w::Rectangle(User(12, 200), User(16, 250));
  w::Set_Fill(w::Fill::Outline);
  w::Set_Colour(Green);  // a line along y = 0
  w::Move_To(User(20, 0));
  w::Line_To(User(40, 0));
  w::New_Plot(w::Plot_Kind::Markers, 3);
  w::Set_Data_Style(Red);
  std::vector<float> x{30, 45, 60}, y{100, -50, 0};  // the third lies outside the frame
  w::Plot_Data(x, y);
  w::Select_Pane(w::Plot_Pane);
  w::Copy_Bitmap_To_Pane(bitmap, w::Plot_Pane);

  w::Image img = w::Capture_Pane(w::Plot_Pane);
  ASSERT_EQ(img.width, pane.w);
  Px r1 = Hand(12, 200, pane), r2 = Hand(16, 250, pane);
  EXPECT_EQ(img.At((r1.x + r2.x) / 2, (r1.y + r2.y) / 2), (w::Rgb{0, 0, 255}));
  EXPECT_EQ(img.At(r1.x, r1.y), (w::Rgb{0, 0, 255}));
  EXPECT_TRUE(White(img.At(r1.x - 2, r1.y)));
  Px l1 = Hand(20, 0, pane), l2 = Hand(40, 0, pane);
  EXPECT_EQ(img.At((l1.x + l2.x) / 2, l1.y), (w::Rgb{0, 128, 0}));
  EXPECT_TRUE(White(img.At((l1.x + l2.x) / 2, l1.y - 3)));
  for (Px m : {Hand(30, 100, pane), Hand(45, -50, pane)}) EXPECT_EQ(img.At(m.x, m.y), (w::Rgb{255, 0, 0}));
  // Everything else is background: count what is not white against what was drawn.
  int coloured = 0;
  for (int j = 0; j < img.height; ++j)
    for (int i = 0; i < img.width; ++i) coloured += !White(img.At(i, j));
  int expected = (r2.x - r1.x + 1) * (r1.y - r2.y + 1) + (l2.x - l1.x + 1) + 2 * 25;
  EXPECT_EQ(coloured, expected);
  EXPECT_TRUE(w::Write_Png(img, display_test::Capture_File("plot_pane_drawings")));

  // The exclusive-or box drawn twice leaves the pane as it was.
  w::Set_Draw_Mode(w::Draw_Mode::Exclusive_Or);
  w::Set_Colour(Red);
  w::Rectangle({0.3, 0.3}, {0.6, 0.7});
  w::Image boxed = w::Capture_Pane(w::Plot_Pane);
  EXPECT_NE(boxed.rgb, img.rgb);
  w::Rectangle({0.3, 0.3}, {0.6, 0.7});
  w::Set_Draw_Mode(w::Draw_Mode::Normal);
  EXPECT_EQ(w::Capture_Pane(w::Plot_Pane).rgb, img.rgb);

  // A press and a release on the pane arrive with the pane's user units.
  w::Enable_Mouse_Releases(true);
  w::Pixel_Rect g = w::Main_Window_Geometry();
  int px = 100, py = 50;
  int top = g.h - 22 - pane.h;  // the pane sits above the status bar
  display_test::Drive({"search", "--sync", "--onlyvisible", "--name", "^Plot$", "mousemove", "--window", "%1", std::to_string(px),
                       std::to_string(top + py), "click", "3"});
  w::Event press = w::Next_Event();
  while (press.kind == w::Event_Kind::Pane_Expose) press = w::Next_Event();
  ASSERT_EQ(press.kind, w::Event_Kind::Mouse_Pressed);
  EXPECT_EQ(press.value, 3);
  EXPECT_NEAR(press.x, px / double(pane.w - 1), 1e-9);
  EXPECT_NEAR(press.y, 1 - py / double(pane.h - 1), 1e-9);
  w::Event release = w::Next_Event();
  EXPECT_EQ(release.kind, w::Event_Kind::Mouse_Released);
  w::Enable_Mouse_Releases(false);
  w::Destroy_Bitmap(bitmap);
  EXPECT_FALSE(w::Bitmap_Exists(bitmap));
  w::Shut_Down();
}

TEST(WindowGraphics, FrameAxesCaptionsAndTitle) {
  NEED_DISPLAY();
  ASSERT_TRUE(Open_Window());
  w::Pixel_Rect pane = w::Pane_Size(w::Plot_Pane);
  w::Select_Pane(w::Plot_Pane);
  Plot_Placement({0, -0.37, 100, 0.52});
  w::Clear();
  w::Set_Colour(Black);
  w::Draw_Frame();
  w::Set_Text_Size(0.013333, 0.04);
  w::Set_X_Axis_Position(-0.37);
  w::Draw_Axes();
  w::X_Caption("2Theta");
  w::Y_Caption("Intensity (arb. units)");
  w::Title("          Cycle:  3     Chi2:  1.23    run1.dat");

  std::vector<std::string> xs, ys, other;
  for (const w::Drawn_Text& t : w::Texts_Drawn(w::Plot_Pane)) {
    if (t.role == w::Text_Role::X_Number) xs.push_back(t.text);
    else if (t.role == w::Text_Role::Y_Number) ys.push_back(t.text);
    else other.push_back(t.text);
    EXPECT_GE(t.pixel.x, 0);
    EXPECT_LT(t.pixel.x, pane.w);
  }
  EXPECT_EQ(xs, (std::vector<std::string>{"0", "20", "40", "60", "80", "100"}));
  EXPECT_EQ(ys, (std::vector<std::string>{"-0.2", "0.0", "0.2", "0.4"}));
  EXPECT_EQ(other, (std::vector<std::string>{"2Theta", "Intensity (arb. units)", "Cycle:  3     Chi2:  1.23    run1.dat"}));

  w::Image img = w::Capture_Pane(w::Plot_Pane);
  auto dark = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int j = y0; j < y1; ++j)
      for (int i = x0; i < x1; ++i) n += img.At(i, j).r < 128;
    return n;
  };
  // The frame's foot is dark along its length; the title's row and the axis numbers are inked.
  Px foot{static_cast<int>(std::lround(0.5 * (pane.w - 1))), static_cast<int>(std::lround(0.85 * (pane.h - 1)))};
  EXPECT_LT(img.At(foot.x, foot.y).r, 128);
  EXPECT_GT(dark(0, 0, pane.w, static_cast<int>(0.15 * pane.h)), 50);                      // title
  EXPECT_GT(dark(0, static_cast<int>(0.86 * pane.h), pane.w, pane.h), 50);                  // numbers, caption
  EXPECT_GT(dark(0, 0, static_cast<int>(0.15 * pane.w), pane.h), 50);                       // y numbers, caption
  EXPECT_TRUE(w::Write_Png(img, display_test::Capture_File("plot_axes")));
  w::Shut_Down();
}

}  // namespace graphics_test

// Rules of the window layer that need no display.
#include <gtest/gtest.h>

#include "platform/tests/scratch.h"
#include "platform/window/layout.h"
#include "platform/window/window.h"

namespace layout_test {

namespace w = platform::window;

TEST(WindowColour, PackedValuesUnpackToTheirChannels) {
  struct Case {
    std::int32_t packed;
    w::Rgb rgb;
  } cases[] = {{255, {255, 0, 0}},        // red
               {32768, {0, 128, 0}},      // green
               {16711680, {0, 0, 255}},   // blue
               {0, {0, 0, 0}},            // black
               {16777215, {255, 255, 255}}};
  for (const Case& c : cases) {
    EXPECT_EQ(w::Unpack_Colour(c.packed), c.rgb) << c.packed;
    EXPECT_EQ(w::Pack_Colour(c.rgb), c.packed);
  }
}

// A pane of 801 x 601 pixels; drawing area the whole pane in units 0..1; presentation area
// 0.15..0.85; plot units x 10..50, y -100..300 (the placement of the pattern plot).
static w::Placement Plot_Placement() {
  w::Placement p;
  p.presentation = {0.15, 0.15, 0.85, 0.85};
  p.plot_units = {10, -100, 50, 300};
  return p;
}

TEST(WindowCoordinates, PlotUserAndPixelUnitsAgreeWithHandWorkedValues) {
  w::Placement p = Plot_Placement();
  // x = 30 is half-way: user 0.15 + 0.5 x 0.7 = 0.5; pixel 0.5 x 800 = 400.
  // y = 0 is a quarter up: user 0.15 + 0.25 x 0.7 = 0.325; pixel row (1 - 0.325) x 600 = 405.
  w::Point u = w::Plot_To_User(p, {30, 0});
  EXPECT_NEAR(u.x, 0.5, 1e-12);
  EXPECT_NEAR(u.y, 0.325, 1e-12);
  w::Point px = w::User_To_Pixel(p, u, 801, 601);
  EXPECT_NEAR(px.x, 400, 1e-9);
  EXPECT_NEAR(px.y, 405, 1e-9);
  // And back, from the pixel to plot units (the zoom box's way).
  w::Point back = w::User_To_Plot(p, w::Pixel_To_User(p, px, 801, 601));
  EXPECT_NEAR(back.x, 30, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);
  // The frame's corners are the presentation area's.
  w::Point corner = w::User_To_Pixel(p, w::Plot_To_User(p, {10, -100}), 801, 601);
  EXPECT_NEAR(corner.x, 120, 1e-9);
  EXPECT_NEAR(corner.y, 510, 1e-9);
}

TEST(WindowCoordinates, AreaAndUnitsOtherThanTheWholePane) {
  // Area: the right half of the pane, units 100..200 across and 0..10 upwards.
  w::Placement p;
  p.area = {0.5, 0, 1, 1};
  p.units = {100, 0, 200, 10};
  w::Point px = w::User_To_Pixel(p, {150, 2.5}, 201, 101);
  EXPECT_NEAR(px.x, 150, 1e-9);  // 0.5 + 0.5 x 0.5 = 0.75 of 200
  EXPECT_NEAR(px.y, 75, 1e-9);   // (1 - 0.25) x 100
  w::Point u = w::Pixel_To_User(p, {200, 0}, 201, 101);
  EXPECT_NEAR(u.x, 200, 1e-9);
  EXPECT_NEAR(u.y, 10, 1e-9);
}

TEST(WindowAxes, TicksAtRoundStepsWorkedByHand) {
  struct Case {
    double lo, hi;
    std::vector<std::string> texts;
  } cases[] = {
      {0, 100, {"0", "20", "40", "60", "80", "100"}},
      {10, 120, {"20", "40", "60", "80", "100", "120"}},
      {-0.37, 0.52, {"-0.2", "0.0", "0.2", "0.4"}},
      {9999.9995, 10000.0005, {"9999.9996", "9999.9998", "10000.0000", "10000.0002", "10000.0004"}},
      {0, 8, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},  // exactly eight steps of 1
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const w::Tick& t : w::Axis_Ticks(c.lo, c.hi)) got.push_back(t.text);
    EXPECT_EQ(got, c.texts) << c.lo << " .. " << c.hi;
  }
  EXPECT_DOUBLE_EQ(w::Tick_Step(-0.37, 0.52), 0.2);
  EXPECT_TRUE(w::Axis_Ticks(5, 5).empty());  // no range, no ticks
}

TEST(WindowClip, PolylineLeavingAndReEnteringTheFrameIsCut) {
  w::Box frame{0, 0, 10, 10};
  // From inside, out over the top, back in, and along inside.
  std::vector<w::Point> line{{2, 5}, {4, 15}, {6, 5}, {8, 5}};
  auto pieces = w::Clip_Polyline(line, frame);
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_EQ(pieces[0].size(), 2u);
  EXPECT_NEAR(pieces[0][1].x, 3, 1e-12);  // y = 10 reached half-way up the first segment
  EXPECT_NEAR(pieces[0][1].y, 10, 1e-12);
  ASSERT_EQ(pieces[1].size(), 3u);
  EXPECT_NEAR(pieces[1][0].x, 5, 1e-12);
  EXPECT_NEAR(pieces[1][0].y, 10, 1e-12);
  EXPECT_EQ(pieces[1][2].x, 8);
  // Wholly outside: nothing; crossing the frame with both ends outside: one piece.
  EXPECT_TRUE(w::Clip_Polyline({{-5, -5}, {-1, 20}}, frame).empty());
  auto across = w::Clip_Polyline({{-5, 5}, {15, 5}}, frame);
  ASSERT_EQ(across.size(), 1u);
  EXPECT_EQ(across[0][0].x, 0);
  EXPECT_EQ(across[0][1].x, 10);
}

TEST(WindowDialogUnits, ControlsOfATableLandInsideTheirDialogInOrder) {
  // A dialog of 397 x 130 dialog units in an 8-point face: 6 x 13 pixel characters, so a unit
  // is 1.5 pixels across and 1.625 down.
  w::Pixel_Rect dlg = w::Dialog_To_Pixels(0, 0, 397, 130, 8);
  EXPECT_EQ(dlg.w, 596);  // 595.5 rounded away from zero
  EXPECT_EQ(dlg.h, 211);  // 211.25
  struct Du {
    int x, y, w, h;
  } controls[] = {{8, 8, 138, 32}, {14, 20, 126, 14}, {157, 20, 40, 14}, {232, 8, 154, 115}, {14, 108, 40, 14}};
  w::Pixel_Rect prev{-1, -1, 0, 0};
  for (const Du& c : controls) {
    w::Pixel_Rect r = w::Dialog_To_Pixels(c.x, c.y, c.w, c.h, 8);
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + r.w, dlg.w);
    EXPECT_LE(r.y + r.h, dlg.h);
    EXPECT_EQ(r.x > prev.x || r.y > prev.y, true);  // the places keep the table's order
    prev = r;
  }
  w::Pixel_Rect ok = w::Dialog_To_Pixels(14, 108, 40, 14, 8);
  EXPECT_EQ(ok.x, 21);
  EXPECT_EQ(ok.y, 176);  // 175.5
  EXPECT_EQ(ok.w, 60);
  EXPECT_EQ(ok.h, 23);   // 22.75
  // A 10-point face scales the unit.
  EXPECT_EQ(w::Dialog_To_Pixels(40, 0, 40, 8, 10).x, 75);
}

TEST(WindowFileFilters, FilterTextsBecomeChooserPatterns) {
  struct Case {
    std::vector<w::File_Filter> filters;
    std::string pattern;
  } cases[] = {
      {w::Parse_Filter_Text("PCR files|*.pcr;*.new|"), "PCR files (*.{pcr,new})"},
      {w::Parse_Filter_Text("Starting PCR File (*.pcr)|*.pcr|"), "Starting PCR File (*.pcr) (*.pcr)"},
      {w::Parse_Filter_Text("Data files|*.dat; *.xys; *.uxd; *.int; *.acq; *.udf; *.csv; *.xrdml|"),
       "Data files (*.{dat,xys,uxd,int,acq,udf,csv,xrdml})"},
      {{w::Make_Filter("Input Supercell files", "*.sat; *.pic")}, "Input Supercell files (*.{sat,pic})"},
      {w::Parse_Filter_Text("A|*.a|B|*.b|"), "A (*.a)\tB (*.b)"},
      {w::Parse_Filter_Text(""), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(w::Chooser_Pattern(c.filters), c.pattern);
  auto f = w::Parse_Filter_Text("PCR files|*.pcr;*.new|");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.pcr", "*.new"}));
}

TEST(WindowEvents, QueueKeepsOrderAndDropsDisabledMovesAndReleases) {
  w::Event_Queue q;
  using K = w::Event_Kind;
  q.Push({K::Menu_Selected, 40001});
  q.Push({K::Mouse_Moved});       // dropped: moves are off at start
  q.Push({K::Mouse_Released, 1});  // dropped
  q.Push({K::Mouse_Pressed, 1, 0.25, 0.5});
  q.Enable_Moves(true);
  q.Enable_Releases(true);
  q.Push({K::Mouse_Moved, 0, 0.3, 0.6});
  q.Push({K::Mouse_Released, 1, 0.4, 0.7});
  q.Enable_Moves(false);
  q.Enable_Releases(false);
  q.Push({K::Mouse_Moved});
  q.Push({K::Window_Closed});  // a close asked for meanwhile waits its turn
  std::vector<K> kinds;
  while (auto e = q.Pop()) kinds.push_back(e->kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::Menu_Selected, K::Mouse_Pressed, K::Mouse_Moved, K::Mouse_Released,
                                   K::Window_Closed}));
  EXPECT_FALSE(q.Pop().has_value());
}

TEST(WindowText, CarriageReturnLineFeedIsOneLine) {
  EXPECT_EQ(w::Pane_Text(" => Hello\r\n"), " => Hello\n");
  EXPECT_EQ(w::Pane_Text("a\r\n\r\nb\rc\n"), "a\n\nb\nc\n");
  EXPECT_EQ(w::Pane_Text(""), "");
}

TEST(WindowPng, WrittenAndReadBack) {
  w::Image img;
  img.width = 3;
  img.height = 2;
  img.rgb = {255, 0, 0, 0, 128, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 10, 20, 30};
  std::string file = test_scratch::Path("small.png");
  ASSERT_TRUE(w::Write_Png(img, file));
  w::Image back;
  ASSERT_TRUE(w::Read_Png(file, back));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.rgb, img.rgb);
  EXPECT_EQ(back.At(2, 1), (w::Rgb{10, 20, 30}));
  EXPECT_FALSE(w::Read_Png(test_scratch::Path("missing.png"), back));
  EXPECT_FALSE(w::Write_Png(w::Image{}, test_scratch::Path("empty.png")));
}

}  // namespace layout_test

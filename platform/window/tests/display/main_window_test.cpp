// The main window, its menu and its text pane, on a real X server.
#include <cmath>

#include "platform/window/tests/display/display_support.h"

namespace main_window_test {

namespace w = platform::window;

namespace {

// A menu like the desktop program's: five top-level entries, one a popup of two checkable items.
std::vector<w::Menu_Entry> Program_Menu() {
  w::Menu_Entry mode{0, "Mode", "", false, false,
                     {{40005, "Sequential", "", true, false, {}}, {40006, "Normal", "Normal Operation", true, true, {}}}};
  return {{40001, "Load", "Load PCR File", false, false, {}},
          {40007, "Edit PCR", "", false, false, {}},
          mode,
          {40003, "Run", "Execute Helvorin Program", false, false, {}},
          {40004, "Exit", "Quit of the Program", false, false, {}}};
}

w::Main_Window_Spec Spec(double factor) {
  w::Main_Window_Spec s;
  s.title = "Helvorin Program";
  s.width = static_cast<int>(std::lround(w::Screen_Width() * factor));
  s.height = static_cast<int>(std::lround(w::Screen_Height() * factor));
  s.menu = Program_Menu();
  s.icon.assign(48 * 48, 16711680);
  return s;
}

bool Has_Dark_Pixels(const w::Image& img, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      w::Rgb c = img.At(x, y);
      if (c.r < 80 && c.g < 80 && c.b < 80) return true;
    }
  return false;
}

}  // namespace

TEST(WindowMain, SizeTitleMenuChecksAndStatus) {
  NEED_DISPLAY();
  if (w::Screen_Width() == 1280 && w::Screen_Height() == 1024) {
    // The test server's screen: 0.7 of 1280 x 1024 is 896 x 716.8, so 896 x 717.
    EXPECT_EQ(Spec(0.7).width, 896);
    EXPECT_EQ(Spec(0.7).height, 717);
  }
  ASSERT_TRUE(w::Open_Main_Window(Spec(0.7)));
  w::Pixel_Rect g = w::Main_Window_Geometry();
  EXPECT_EQ(g.w, Spec(0.7).width);
  EXPECT_EQ(g.h, Spec(0.7).height);
  EXPECT_EQ(w::Main_Window_Title(), "Helvorin Program");

  std::vector<w::Menu_Entry> menu = w::Menu_Record();
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu[2].text, "Mode");
  ASSERT_EQ(menu[2].items.size(), 2u);
  EXPECT_FALSE(menu[2].items[0].checked);
  EXPECT_TRUE(menu[2].items[1].checked);
  // Move the check mark from Normal to Sequential.
  w::Set_Menu_Check(40006, false);
  w::Set_Menu_Check(40005, true);
  menu = w::Menu_Record();
  EXPECT_TRUE(menu[2].items[0].checked);
  EXPECT_FALSE(menu[2].items[1].checked);

  // The menu bar shows its texts: dark pixels in the bar, under "Load" at its left end.
  w::Image shot = w::Capture_Main_Window();
  ASSERT_EQ(shot.width, g.w);
  EXPECT_TRUE(Has_Dark_Pixels(shot, 0, 0, 60, 25));
  EXPECT_TRUE(w::Write_Png(shot, display_test::Capture_File("main_window")));

  // Choosing "Load" with the pointer: a menu event with its identifier, and its status text.
  display_test::Drive({"search", "--sync", "--onlyvisible", "--name", "^Helvorin Program$", "mousemove", "--window", "%1", "20", "12",
                       "click", "1"});
  w::Event e = w::Next_Event();
  EXPECT_EQ(e.kind, w::Event_Kind::Menu_Selected);
  EXPECT_EQ(e.value, 40001);
  EXPECT_EQ(w::Status_Text(), "Load PCR File");

  // Closing the window is an event; the window stays until the program shuts down.
  display_test::Ask_To_Close(fl_xid(Fl::first_window()));
  EXPECT_EQ(w::Next_Event().kind, w::Event_Kind::Window_Closed);
  w::Shut_Down();
}

TEST(WindowMain, TextPaneAfterTenAppendedLines) {
  NEED_DISPLAY();
  ASSERT_TRUE(w::Open_Main_Window(Spec(0.5)));
  w::Select_Text(w::Text_Pane);
  std::string expected;
  for (int i = 1; i <= 10; ++i) {
    std::string line = " => Line " + std::to_string(i);
    w::Insert_Text(w::Text_Length() + 1, line + "\r\n");
    expected += line + "\n";
  }
  EXPECT_EQ(w::Text_Length(), static_cast<int>(expected.size()));
  EXPECT_EQ(w::Pane_Contents(w::Text_Pane), expected);

  // A child text window collects its own lines; closing it leaves the main pane as it was.
  int info = w::Open_Text_Window("Info Window", w::Screen_Width() / 2);
  ASSERT_GT(info, 0);
  EXPECT_TRUE(w::Text_Window_Open(info));
  w::Select_Text(info);
  w::Insert_Text(w::Text_Length() + 1, "first\r\n");
  w::Insert_Text(w::Text_Length() + 1, "second\r\n");
  EXPECT_EQ(w::Pane_Contents(info), "first\nsecond\n");
  w::Close_Text_Window(info);
  EXPECT_FALSE(w::Text_Window_Open(info));
  EXPECT_EQ(w::Pane_Contents(w::Text_Pane), expected);
  w::Shut_Down();
}

namespace {

struct Loss {
  bool destroyed;
  std::string what;
};
std::vector<Loss> Losses;
void Note_Loss(bool destroyed, std::string_view what) { Losses.push_back({destroyed, std::string(what)}); }

// Lets the layer look at the display for a while, as a busy program does between its lines.
void Look_For(double seconds) {
  w::Event e;
  for (int i = 0; i < int(seconds / 0.02); ++i) {
    w::Poll_Event(e);
    usleep(20000);
  }
}

}  // namespace

// What the display reports against the program reaches it at the layer's next look, outside
// the X library, and does not end the process: a request it refused (mapping a window that is
// gone) once, with the error named, the window staying; then the main window destroyed by
// another program, once, as a close of the window, the refusals that follow about the window
// that is gone passed over.
TEST(WindowMain, RefusedRequestAndDestroyedWindowReachTheProgram) {
  NEED_DISPLAY();
  w::On_Window_Lost(&Note_Loss);
  ASSERT_TRUE(w::Open_Main_Window(Spec(0.5)));
  const Window gone = XCreateSimpleWindow(fl_display, RootWindow(fl_display, fl_screen), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(fl_display, gone);
  XMapWindow(fl_display, gone);
  XSync(fl_display, False);
  EXPECT_TRUE(Losses.empty());  // the error handler only keeps it
  Look_For(0.2);
  ASSERT_EQ(Losses.size(), 1u);
  EXPECT_FALSE(Losses[0].destroyed);
  EXPECT_EQ(Losses[0].what, "the X display refused a request of the program (X error BadWindow (invalid Window parameter), request X_MapWindow 8.0)");
  EXPECT_GT(w::Capture_Main_Window().width, 0);

  display_test::Drive({"search", "--sync", "--onlyvisible", "--name", "^Helvorin Program$", "windowclose"});
  EXPECT_EQ(w::Next_Event().kind, w::Event_Kind::Window_Closed);
  Look_For(0.5);
  ASSERT_EQ(Losses.size(), 2u);
  EXPECT_TRUE(Losses[1].destroyed);
  EXPECT_EQ(Losses[1].what, "the program's window was destroyed by another program");
  w::Shut_Down();
  Look_For(0.2);
  EXPECT_EQ(Losses.size(), 2u);
  display_test::Stop_Drivers();
}

}  // namespace main_window_test

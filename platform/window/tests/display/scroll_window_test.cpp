// The scrolling text window on a real X server: placed by screen fractions, lines written,
// a line typed in the window and read back.
#include <cmath>

#include "platform/window/scroll_window.h"
#include "platform/window/tests/display/display_support.h"

namespace scroll_window_test {

namespace w = platform::window;

TEST(WindowScroll, LinesWrittenAndATypedLineRead) {
  NEED_DISPLAY();
  w::Scroll_Window_Spec spec;
  spec.title = "Super Cell";
  ASSERT_EQ(w::Open_Scroll_Window(spec), w::Scroll_Form::Window);
  w::Pixel_Rect g = w::Scroll_Window_Geometry();
  EXPECT_EQ(g.w, static_cast<int>(std::lround(0.6 * w::Screen_Width())));
  EXPECT_EQ(g.h, static_cast<int>(std::lround(0.45 * w::Screen_Height())));
  if (w::Screen_Width() == 1280 && w::Screen_Height() == 1024) {
    EXPECT_EQ(g.w, 768);  // 0.6 x 1280
    EXPECT_EQ(g.h, 461);  // 0.45 x 1024 = 460.8
  }
  w::Scroll_Write_Line("   *******************************************");
  w::Scroll_Write_Line("  ");
  w::Scroll_Write_Line(" => Results stored in the run7.sup file ... press <enter> to close");
  display_test::Drive_Steps({{"search", "--sync", "--onlyvisible", "--name", "^Super Cell$", "windowfocus", "--sync", "%1",
                              "type", "--delay", "20", "done"},
                             {"key", "Return"}});
  std::string line;
  EXPECT_TRUE(w::Scroll_Read_Line(line));
  EXPECT_EQ(line, "done");
  EXPECT_EQ(w::Scroll_Window_Text(),
            "   *******************************************\n  \n"
            " => Results stored in the run7.sup file ... press <enter> to close\ndone");
  // A window closed while a line is awaited ends the reading, as the end of input would.
  display_test::Ask_To_Close(fl_xid(Fl::first_window()));
  EXPECT_FALSE(w::Scroll_Read_Line(line));
  w::Close_Scroll_Window();
}

}  // namespace scroll_window_test

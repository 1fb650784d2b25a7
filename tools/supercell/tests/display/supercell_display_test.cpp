// The supercell tool once in its real window: title, place and size, the banner in the
// window's text, a file chosen in the dialog (answered through the layer) setting the last
// directory, and a typed Enter ending the run.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/tests/scratch.h"
#include "platform/window/scroll_window.h"
#include "platform/window/tests/display/display_support.h"
#include "tools/supercell/Supercell_Main.h"

namespace supercell_display_test {

namespace w = platform::window;

// Both the queued file answer and the driver steps are prepared before Supercell_Main, because
// that call returns only once the typed Enter has ended the run. Everything checked afterwards
// reads a window that is still open.
TEST(SupercellWindow, RunInTheWindowEndsOnATypedEnter) {
  NEED_DISPLAY();
  const std::string dir = test_scratch::Dir();
  std::filesystem::create_directories(dir + "data");
  // LastDirectory stands between two other entries, so the two getline calls further down also
  // show that the rewritten entry kept its place in the file.
  std::ofstream(dir + "yvq.set") << "A=1\nLastDirectory=/old/\nB=2\n";
  // One peak of the doubled a of the bundled example, searched for a supercell (Kvt 0).
  std::ofstream(dir + "data/run.1.sat") << "t\n1 0.1 5 1 1 0\n4 5 6 90 90 90 1.5406\n11.051\n2 2 2\n";
  const std::string start = platform::Current_Directory();
  setenv("HELVORIN", dir.c_str(), 1);
  w::Queue_File_Answer({true, dir + "data/run.1.sat"});
  // The search waits until a visible window with exactly this title exists, then gives it the
  // focus; without the focus the Return would go to another window.
  display_test::Drive_Steps({{"search", "--sync", "--onlyvisible", "--name", "^Super Cell$", "windowfocus", "--sync", "%1"},
                             {"sleep", "0.5"},
                             {"key", "Return"}});
  const int status = supercell_main::Supercell_Main(true);
  unsetenv("HELVORIN");
  EXPECT_EQ(status, 0);
  ASSERT_EQ(w::Current_Scroll_Form(), w::Scroll_Form::Window);
  ASSERT_NE(Fl::first_window(), nullptr);
  EXPECT_STREQ(Fl::first_window()->label(), "Super Cell");
  const int sw = w::Screen_Width(), sh = w::Screen_Height();
  const w::Pixel_Rect r = w::Scroll_Window_Geometry();
  // Place and size are fractions of the screen, rounded: on 1920 x 1080 they come to x 384, y 43
  // (from 43.2), width 1152 and height 486.
  EXPECT_EQ(r.x, std::lround(0.2 * sw));
  EXPECT_EQ(r.y, std::lround(0.04 * sh));
  EXPECT_EQ(r.w, std::lround(0.6 * sw));
  EXPECT_EQ(r.h, std::lround(0.45 * sh));
  const std::string text = w::Scroll_Window_Text();
  EXPECT_EQ(text.rfind("   *******************************************\n   *            PROGRAM SUPERCELL            *\n", 0), 0u);
  // Only the last extension is replaced, so run.1.sat gives run.1.sup and not run.sup.
  EXPECT_NE(text.find(" ==> Results stored in the run.1.sup file ... press <enter> to close"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir + "data/run.1.sup"));
  std::ifstream set(dir + "yvq.set");
  std::string line;
  std::getline(set, line);
  std::getline(set, line);
  EXPECT_EQ(line, "LastDirectory=" + dir + "data/");
  w::Close_Scroll_Window();
  w::Shut_Down();
  platform::Change_Directory(start);
}

TEST(SupercellWindow, ToleranceQuestionAnsweredByTypedLines) {
  NEED_DISPLAY();
  const std::string dir = test_scratch::Dir();
  // The peaks are given as S and belong to k = (0, 0, 1/2): 0.5/6 = 0.083333 and sqrt(1/16 +
  // 0.25/36) = 0.263523. The closing 0 of the flag line selects the automatic grid, which is the
  // one that asks about the tolerance.
  std::ofstream(dir + "k.sat") << "t\n2 0.01 3 2 1 1\n4 4 6 90 90 90 1.5406\n0.083333\n0.263523\n1 0\n"
                                  "0 0 0 0 0 0 0 0\n10\n";
  const std::string start = platform::Current_Directory();
  unsetenv("HELVORIN");
  w::Queue_File_Answer({true, dir + "k.sat"});
  const std::vector<std::string> focus = {"search", "--sync", "--onlyvisible", "--name", "^Super Cell$",
                                          "windowfocus", "--sync", "%1"};
  // The typed lines follow the order of the questions: y, the new tolerance, n to the repeated
  // question, then the Enter that closes. The pauses give the program time to ask before the next
  // line is typed.
  display_test::Drive_Steps({focus, {"sleep", "0.5"}, {"type", "y"}, {"key", "Return"}, {"sleep", "0.3"},
                             {"type", "0.05"}, {"key", "Return"}, {"sleep", "0.3"}, {"type", "n"}, {"key", "Return"},
                             {"sleep", "0.5"}, {"key", "Return"}});
  const int status = supercell_main::Supercell_Main(true);
  EXPECT_EQ(status, 0);
  const std::string text = w::Scroll_Window_Text();
  // Typed answers are echoed into the window's text, so 0.05 and n are expected between the
  // program's own lines.
  EXPECT_NE(text.find(" => New tolerance in (1/Angstroms):\n0.05\n => The number of points is"), std::string::npos) << text;
  EXPECT_NE(text.find(" for tolerance 0.0500\n => Do you want to chage the tolerance? (y/n):\nn\n"), std::string::npos);
  EXPECT_NE(text.find(" ==> Results stored in the k.sup file ... press <enter> to close"), std::string::npos);
  w::Close_Scroll_Window();
  w::Shut_Down();
  platform::Change_Directory(start);
}

}  // namespace supercell_display_test

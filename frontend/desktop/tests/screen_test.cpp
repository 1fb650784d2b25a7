// The desktop screen services without a display: the pane's line rule, the file branch left to
// the engine, the stop and error boxes as the window layer records them, the blank keyboard.
#include "frontend/desktop/Desktop_Screen.h"
#include "frontend/desktop/tests/test_support.h"

#include <gtest/gtest.h>

namespace screen_test {

namespace {

namespace win = platform::window;
using namespace Desktop_Front_End;

TEST(DesktopScreen, PaneLineRule) {
  const struct {
    const char* text;
    const char* pane;
  } cases[] = {
      {"", ""},
      {"     ", ""},
      {" Hello", " => Hello"},
      {"Hello   ", " => Hello"},
      {" => Done", " => Done"},
      {"==> Done  ", "==> Done"},
      {"  ==> Error", " => ==> Error"},  // "=" only in column 3: the prefix is added
  };
  for (const auto& c : cases) EXPECT_EQ(Pane_Screen_Line(c.text), c.pane) << '"' << c.text << '"';
}

TEST(DesktopScreen, OtherUnitsGetTheFileLines) {
  engine_test::Screen_Capture capture;
  Write_Screen_Line(" Hello");
  Write_Screen_Line("");
  Write_Message_Value(" => Phase:", 2, 0.0f, 1);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{" =>  Hello", "  ", "    => Phase:       2"}));
}

TEST(DesktopScreen, StopAndErrorBoxes) {
  const std::size_t before = win::Boxes_Shown().size();
  win::Queue_Box_Answer(win::Answer::Ok);
  Stop_With_Message(" Cycle limit reached   ", 0);  // returns once the box is answered
  Show_Error_Box("Cannot open x.pcr  ");
  EXPECT_EQ(Error_Box_Title, "Error Message");
  Show_Error_Box("No data", "Load error   ");
  EXPECT_EQ(Error_Box_Title, "Load error");
  const auto& boxes = win::Boxes_Shown();
  ASSERT_EQ(boxes.size(), before + 3);
  EXPECT_EQ(boxes[before].title, "Stop/Warning Box");
  EXPECT_EQ(boxes[before].text, " Cycle limit reached");
  EXPECT_EQ(boxes[before].icon, win::Icon::Warning);
  EXPECT_EQ(boxes[before].buttons, win::Buttons::Ok);
  EXPECT_EQ(boxes[before + 1].title, "Error Message");
  EXPECT_EQ(boxes[before + 1].text, "Cannot open x.pcr");
  EXPECT_EQ(boxes[before + 1].icon, win::Icon::Error);
  EXPECT_EQ(boxes[before + 2].title, "Load error");
}

TEST(DesktopScreen, StopWithFlagEndsWithErrorStatus) {
  // The box is written on the standard error without a display; the status says the job failed.
  EXPECT_EXIT(Stop_With_Message("Helvorin stopped!", 1), testing::ExitedWithCode(1), "Stop/Warning Box");
}

TEST(DesktopScreen, KeyboardAnswerIsBlank) {
  std::string text = "old";
  Read_Keyboard_Line(text);
  EXPECT_TRUE(text.empty());
}

}  // namespace

}  // namespace screen_test

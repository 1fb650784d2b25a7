// The window form of the library's message module without a display: each box as the layer
// records it, the echo lines on a unit, the stop in a child process, one box per text and job.
#include "frontend/desktop/Desktop_Message_Module.h"
#include "frontend/desktop/tests/test_support.h"

#include <gtest/gtest.h>

namespace message_module_test {

namespace {

namespace win = platform::window;
namespace mm = Desktop_Message_Module;
using desktop_test::File_Lines;

// Drives the message calls and compares three records of them: the boxes the window layer lists,
// the lines echoed to a unit, and the exit of a child process. Open_Echo_File and Echo_Lines
// bracket the calls whose echo is wanted. The box list and the memory of error texts outlive a
// single test, so tests count boxes from a starting size and forget old texts first.
constexpr int Echo_Unit = 42;

std::string Open_Echo_File() {
  const std::string path = test_scratch::Path("echo.txt");
  platform::Open_Unit(Echo_Unit, path, {platform::File_Status::Replace, platform::File_Action::Write});
  return path;
}

// Closes the unit before reading, so a message echoed after this call is not in the result.
std::vector<std::string> Echo_Lines(const std::string& path) {
  platform::Close_Unit(Echo_Unit);
  return File_Lines(path);
}

TEST(DesktopMessageModule, BoxesAndEchoes) {
  mm::Forget_Error_Boxes();
  const std::string path = Open_Echo_File();
  // Boxes of earlier tests stay in the list, so the new ones are addressed from this offset.
  const std::size_t before = win::Boxes_Shown().size();
  mm::Show_Information("Cell refined  ", Echo_Unit);
  mm::Show_Warning("Negative Biso  ", Echo_Unit);
  mm::Show_Error_And_Stop("Orbital not found  ", Echo_Unit, "Form_Factor ");
  // Without a unit the message gives a box but adds nothing to the echo compared below.
  mm::Show_Error_And_Stop("No unit given");
  mm::Prompt_Answer("Go on?", "Question");
  mm::Prompt_Answer_Alt("Really?");
  const std::vector<std::string> echo = Echo_Lines(path);
  EXPECT_EQ(echo, (std::vector<std::string>{"  ", "  Cell refined", "  ", " ****", " **** WARNING: Negative Biso",
                                            " ****", " ****", " **** ERROR: Orbital not found", " ****", "  ",
                                            " **** Subroutine: Form_Factor"}));

  const struct {
    const char* title;
    const char* text;
    win::Icon icon;
    win::Buttons buttons;
  } expected[] = {
      {"Information Message", "Cell refined", win::Icon::Information, win::Buttons::Ok},
      {"Warning Message", "Negative Biso", win::Icon::Error, win::Buttons::Ok},
      {"Error Message", "Orbital not found", win::Icon::Error, win::Buttons::Ok},
      {"Error Message", "No unit given", win::Icon::Error, win::Buttons::Ok},
      {"Question", "Go on?", win::Icon::Question, win::Buttons::Yes_No},
      {"", "Really?", win::Icon::Warning, win::Buttons::Yes_No},
  };
  const auto& boxes = win::Boxes_Shown();
  // Fatal on a mismatch, because the loop below would otherwise index past the end of the list.
  ASSERT_EQ(boxes.size(), before + std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // The prompt boxes pass their full 80-character titles.
    EXPECT_EQ(std::string(QZTV_Strings::Trim(boxes[before + i].title)), expected[i].title) << i;
    EXPECT_EQ(boxes[before + i].text, expected[i].text) << i;
    EXPECT_EQ(boxes[before + i].icon, expected[i].icon) << i;
    EXPECT_EQ(boxes[before + i].buttons, expected[i].buttons) << i;
  }
  EXPECT_EQ(mm::Prompt_Title.size(), 80u);
  // An all-blank title trims to nothing, which is why the last expected row has an empty title.
  EXPECT_EQ(mm::Prompt_Title_Alt, std::string(80, ' '));
}

TEST(DesktopMessageModule, StopFlagEndsTheProgramAfterItsLines) {
  const std::string path = test_scratch::Path("stop_echo.txt");
  // The unit is opened inside the statement, so it belongs to the child that exits; the parent
  // then reads the file the child left.
  EXPECT_EXIT(
      {
        platform::Open_Unit(Echo_Unit, path, {platform::File_Status::Replace, platform::File_Action::Write});
        mm::Show_Error_And_Stop("Bad orbital", Echo_Unit, std::nullopt, true);
      },
      testing::ExitedWithCode(1), "Error Message: Bad orbital");
  EXPECT_EQ(File_Lines(path), (std::vector<std::string>{" ****", " **** ERROR: Bad orbital", " ****", "  ", "",
                                                        " **** The Program Will Stop Here."}));
  // A stop flag given as false returns.
  mm::Show_Error_And_Stop("Bad orbital", std::nullopt, std::nullopt, false);
}

TEST(DesktopMessageModule, OneBoxPerTextAndJob) {
  mm::Forget_Error_Boxes();
  const std::string path = Open_Echo_File();
  const std::size_t before = win::Boxes_Shown().size();
  mm::Show_Error_And_Stop("No orbital data for Q", Echo_Unit);
  mm::Show_Error_And_Stop("No orbital data for Q", Echo_Unit);
  mm::Show_Error_And_Stop("Another text");
  // Three calls give two boxes, since the repeated text is not shown again.
  EXPECT_EQ(win::Boxes_Shown().size(), before + 2);
  // Two echoing calls of four lines each; the third call has no unit.
  EXPECT_EQ(Echo_Lines(path).size(), 8u);  // both calls echo
  mm::Forget_Error_Boxes();                // the next job
  mm::Show_Error_And_Stop("No orbital data for Q");
  // The text already shown before gets a box again, so forgetting really cleared the memory.
  EXPECT_EQ(win::Boxes_Shown().size(), before + 3);
}

TEST(DesktopMessageModule, CloseWithoutWindowResetsTheHandle) {
  mm::Close_Info_Window();
  EXPECT_EQ(mm::Info_Window, -1);
  EXPECT_FALSE(mm::Info_Window_Open);
}

}  // namespace

}  // namespace message_module_test

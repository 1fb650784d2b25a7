// The desktop program's menu and banner, and the program started where no display can be
// opened.
#include "frontend/desktop/Desktop_Main.h"
#include "frontend/desktop/tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace Desktop_Front_End;

TEST(DesktopMain, RunBannerPlatformLine) {
  const struct {
    const char *family, *tag, *line;
  } cases[] = {{"UNIX", "LIN", "              (Multi_Pattern:  Linux-version)"},
               {"UNIX", "MAC", "              (Multi_Pattern:  MAC OS-version)"},
               {"WIND", "WIN", "              (Multi_Pattern: Windows-version)"},
               {"UNIX", "SOL", nullptr}};
  for (const auto& c : cases) {
    const std::vector<std::string> lines = Run_Banner(c.family, c.tag);
    ASSERT_EQ(lines.size(), c.line ? 9u : 8u) << c.tag;
    EXPECT_EQ(lines[2], "  ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **");
    if (c.line) {
      EXPECT_EQ(lines[7], c.line);
    }
    EXPECT_EQ(lines.back(), " ");
  }
}

TEST(DesktopMain, MenuEntries) {
  const auto menu = Main_Menu();
  ASSERT_EQ(menu.size(), 5u);
  const struct {
    int id;
    const char *text, *status;
  } top[] = {{40001, "Load", "Load PCR File"}, {40007, "Edit PCR", ""}, {0, "Mode", ""},
             {40003, "Run", "Execute Helvorin Program"}, {40004, "Exit", "Quit of the Program"}};
  for (std::size_t i = 0; i < menu.size(); ++i) {
    EXPECT_EQ(menu[i].id, top[i].id);
    EXPECT_EQ(menu[i].text, top[i].text);
    EXPECT_EQ(menu[i].status, top[i].status);
  }
  ASSERT_EQ(menu[2].items.size(), 2u);
  EXPECT_EQ(menu[2].items[0].id, 40005);
  EXPECT_FALSE(menu[2].items[0].checked);
  EXPECT_EQ(menu[2].items[1].id, 40006);
  EXPECT_EQ(menu[2].items[1].status, "Normal Operation");
  EXPECT_TRUE(menu[2].items[1].checked);
  EXPECT_EQ(Program_Icon().size(), 48u * 48u);
}

TEST(DesktopMain, NoDisplayEndsWithErrorStatus) {
  engine_test::In_Scratch_Directory here;
  setenv("HOME", platform::Current_Directory().c_str(), 1);
  unsetenv("DISPLAY");
  EXPECT_EQ(platform::Run_Program({HELVORIN_DESKTOP_BINARY}), 1);
}

}  // namespace

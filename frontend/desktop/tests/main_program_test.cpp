// The desktop program's menu and banner, and the program started where no display can be
// opened, with and without an option.
#include "frontend/desktop/Desktop_Main.h"
#include "frontend/desktop/tests/test_support.h"
#include "platform/usage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace main_program_test {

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

// The options are answered before any display is asked for: --help prints the usage (it once
// looked for a control file "--help.pcr"), --version the version line of the banner, an unknown
// option the usage with status 2; no file of the option's name is made.
TEST(DesktopMain, OptionsAnsweredWithoutADisplay) {
  engine_test::In_Scratch_Directory here;
  setenv("HOME", platform::Current_Directory().c_str(), 1);
  unsetenv("DISPLAY");
  struct Case {
    const char* option;
    int status;
    std::string first_line;
  };
  const Case cases[] = {
      {"--help", 0, "Usage: helvorin [job [data_file]]"},
      {"-h", 0, "Usage: helvorin [job [data_file]]"},
      {"--version", 0, std::string("helvorin ") + platform::Suite_Version},
      {"--plot", 2, " => Unknown option: --plot"},
  };
  for (const Case& c : cases) {
    std::FILE* run = popen((std::string(HELVORIN_DESKTOP_BINARY) + " " + c.option + " 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::vector<std::string> lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, run)) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    const int status = pclose(run);
    ASSERT_TRUE(WIFEXITED(status)) << c.option;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.option;
    ASSERT_FALSE(lines.empty()) << c.option;
    EXPECT_EQ(lines.front(), c.first_line) << c.option;
    if (std::string(c.option) != "--version") {
      EXPECT_EQ(lines.back(), "How to write a job: docs/USER_GUIDE.md in the Helvorin sources.");
    }
    EXPECT_FALSE(std::filesystem::exists(std::string(c.option) + ".pcr")) << c.option;
  }
  // The version is the one the banner of every run shows.
  EXPECT_NE(Run_Banner("Linux", "LIN")[2].find(std::string("(Version ") + platform::Suite_Version + ")"), std::string::npos);
}

}  // namespace

}  // namespace main_program_test

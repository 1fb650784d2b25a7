// Directory test and the date-and-time line.
#include "numerics/QZTV_System_Utils.h"

#include "platform/system.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

namespace system_utils_test {

namespace su = QZTV_System_Utils;
namespace fs = std::filesystem;

namespace {

struct Temp_Dir {
  fs::path path = fs::temp_directory_path() / ("sysutils_" + std::to_string(::getpid()));
  Temp_Dir() { fs::create_directories(path); }
  ~Temp_Dir() { fs::remove_all(path); }
};

}  // namespace

TEST(DirectoryExists, DirectoriesFilesAndBlanks) {
  Temp_Dir t;
  const std::string dir = t.path.string();
  std::ofstream(t.path / "plain.txt") << "x\n";
  EXPECT_TRUE(su::Directory_Exists(dir));
  EXPECT_TRUE(su::Directory_Exists(dir + "/"));
  EXPECT_TRUE(su::Directory_Exists(dir + "   "));  // trailing blanks carry no meaning
  EXPECT_FALSE(su::Directory_Exists(dir + "/plain.txt"));
  EXPECT_FALSE(su::Directory_Exists(dir + "/missing"));
  EXPECT_FALSE(su::Directory_Exists(""));
  EXPECT_FALSE(su::Directory_Exists("     "));
  EXPECT_TRUE(su::Directory_Exists("/"));
}

TEST(WriteDateTime, TextAndUnitForms) {
  const std::regex text_form(R"(#   Date: (\d\d)/(\d\d)/(\d\d\d\d)  Time: (\d\d):(\d\d):(\d\d)\.(\d\d\d))");
  std::string text = "old";
  const platform::Date_Time before = platform::Now();
  su::Write_Date_Time(std::nullopt, &text, 132);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, text_form)) << text;
  EXPECT_EQ(text.size(), 40u);
  // The date read is today's (unless the test straddles midnight).
  const platform::Date_Time after = platform::Now();
  if (before.day == after.day) {
    EXPECT_EQ(std::stoi(m[1]), after.day);
    EXPECT_EQ(std::stoi(m[2]), after.month);
    EXPECT_EQ(std::stoi(m[3]), after.year);
  }

  // A short text keeps its first characters: the label and the date.
  std::string shorter;
  su::Write_Date_Time(std::nullopt, &shorter, 20);
  EXPECT_EQ(shorter.size(), 20u);
  EXPECT_TRUE(std::regex_match(shorter, std::regex(R"(#   Date: \d\d/\d\d/\d\d\d\d)"))) << shorter;

  // On a unit: an empty record, then the line.
  Temp_Dir t;
  const fs::path file = t.path / "dt.txt";
  platform::Open_Options opt;
  opt.status = platform::File_Status::Replace;
  ASSERT_EQ(platform::Open_Unit(43, file.string(), opt), 0);
  std::string both;
  su::Write_Date_Time(43, &both, 256);
  platform::Close_Unit(43);
  std::ifstream in(file);
  std::string first, second, rest;
  ASSERT_TRUE(std::getline(in, first));
  ASSERT_TRUE(std::getline(in, second));
  EXPECT_FALSE(std::getline(in, rest));
  EXPECT_EQ(first, "");
  EXPECT_EQ(second.size(), 40u);
  EXPECT_EQ(second.substr(0, 10), " => Date: ");
  // Both forms come from one reading of the clock.
  EXPECT_EQ(second.substr(10), both.substr(10));

  su::Write_Date_Time();  // neither form asked for: only reads the clock
}

}  // namespace system_utils_test

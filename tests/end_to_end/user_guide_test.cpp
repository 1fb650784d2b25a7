// The user guide shows control files and data files by excerpts: every line of an excerpt (an
// indented block of docs/USER_GUIDE.md that is not a command line) must stand in a bundled file
// of examples/, so that what the guide shows is what the test suite runs. A "..." line stands for
// lines left out.
#include "tests/end_to_end/end_to_end_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Stripped(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

TEST(UserGuide, EveryExcerptStandsInABundledFile) {
  std::set<std::string> bundled;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".pcr" && ext != ".int" && ext != ".sat" && ext != ".txt") continue;
    for (const auto& line : console_test::File_Lines(entry.path().string())) bundled.insert(Stripped(line));
  }
  ASSERT_GT(bundled.size(), 100u);
  const auto guide = console_test::File_Lines(std::string(EXAMPLES_DIR) + "/../docs/USER_GUIDE.md");
  std::vector<std::vector<std::string>> blocks;
  bool after_blank = true;
  for (const auto& line : guide) {
    const bool indented = line.rfind("    ", 0) == 0 && !Stripped(line).empty();
    if (indented && (after_blank || (!blocks.empty() && !blocks.back().empty()))) {
      if (after_blank) blocks.emplace_back();
      blocks.back().push_back(line);
    } else if (!blocks.empty() && !blocks.back().empty()) {
      blocks.emplace_back();
    }
    after_blank = Stripped(line).empty();
  }
  int checked = 0;
  for (const auto& block : blocks) {
    if (block.empty() || end_to_end::Starts(Stripped(block[0]), "helvorin")) continue;  // command lines
    // What the program shows on the screen ("## Helvorin processing ...", " => ...") is no file.
    if (end_to_end::Starts(Stripped(block[0]), "##") || end_to_end::Starts(Stripped(block[0]), "=>")) continue;
    ++checked;
    for (const auto& line : block) {
      const std::string text = Stripped(line);
      if (text == "...") continue;
      EXPECT_TRUE(bundled.count(text)) << "the guide's excerpt line is in no bundled file: " << text;
    }
  }
  EXPECT_GT(checked, 15);
}

}  // namespace

// Files held in memory: whole lines, missing and empty files, the error state left alone by
// a good load.
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

using namespace QZTV_Structure_Files;

TEST(File_Lines, LinesAreKeptWhole) {
  const std::string long_line = std::string(299, 'x') + "9";
  const std::string path = formats_test::Write_File("three.txt", "first\n" + long_line + "\n  third\n");
  Init_Err_Structure_Files();
  Structure_Files_Error = true;  // an earlier failure stands after a good load
  File_Lines_Type lines;
  Read_File_Lines(path, lines);
  EXPECT_TRUE(Structure_Files_Error);
  ASSERT_EQ(lines.Line_Count, 3);
  EXPECT_EQ(lines.Line_Texts[1], long_line);
  EXPECT_EQ(lines.Line_Texts[2], "  third");
}

TEST(File_Lines, MissingFileCannotBeOpenedEmptyFileContainsNothing) {
  File_Lines_Type lines;
  const std::string folder = test_scratch::Path("folder.kxq");
  std::filesystem::create_directory(folder);
  const std::pair<std::string, std::string> cases[] = {
      {test_scratch::Path("absent.kxq"), " cannot be opened"},
      {folder, " cannot be opened"},
      {formats_test::Write_File("empty.kxq", ""), " contains nothing"},
  };
  for (const auto& [path, what] : cases) {
    Read_File_Lines(path, lines);  // a reused record is returned fresh
    EXPECT_TRUE(Structure_Files_Error);
    EXPECT_EQ(Structure_Files_Error_Message, "The file " + path + what + " (file: " + path + ", line: 1)");
    EXPECT_EQ(lines.Line_Count, 0);
    EXPECT_TRUE(lines.Line_Texts.empty());
    Read_File_Lines(formats_test::Write_File("one.txt", "x\n"), lines);
    EXPECT_EQ(lines.Line_Count, 1);
    Init_Err_Structure_Files();
  }
}

// Files held in memory: whole lines, missing and empty files, the error state left alone by
// a good load.
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>
#include <utility>

namespace file_lines_test {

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

// A line no structure file holds (a file that is an endless stream) is refused at its number
// once the bound is passed, through every reader that takes the file whole.
TEST(File_Lines, LineLongerThanAnyFileHoldsIsRefused) {
  const std::string bound(65536, 'x');
  const std::string path =
      formats_test::Write_File("long.cif", "data_x\n" + bound + "\n" + bound + "y\n_cell_length_a 4\n");
  File_Lines_Type lines;
  Init_Err_Structure_Files();
  Read_File_Lines(path, lines);
  EXPECT_TRUE(Structure_Files_Error);
  EXPECT_EQ(Structure_Files_Error_Message, "The line is longer than 65536 characters: no structure file holds such lines"
                                           " (file: " + path + ", line: 3)");
  EXPECT_EQ(lines.Line_Count, 0);
  // The readers of every kind, and the phase counters, say the same.
  const std::string expected = "The line is longer than 65536 characters: no structure file holds such lines"
                               " (file: " + path + ", line: 3)";
  for (const char* kind : {"cif", "shx", "kxq", "pcr"}) {
    SCOPED_TRACE(kind);
    formats_test::Structure st;
    Init_Err_Structure_Files();
    Read_Structure_File(path, st.cell, st.spg, st.atoms, kind);
    EXPECT_EQ(Structure_Files_Error_Message, expected);
  }
  int phases = -1;
  std::vector<std::string> names;
  std::vector<std::array<int, 2>> ranges;
  for (auto count : {&Count_CIF_Phases, &Count_PCR_Phases}) {
    Init_Err_Structure_Files();
    count(path, phases, names, ranges);
    EXPECT_TRUE(Structure_Files_Error);
    EXPECT_EQ(Structure_Files_Error_Message, expected);
    EXPECT_EQ(phases, 0);
  }
  // A line at the bound is kept whole.
  Init_Err_Structure_Files();
  Read_File_Lines(formats_test::Write_File("at_bound.cif", "data_x\n" + bound + "\n"), lines);
  EXPECT_FALSE(Structure_Files_Error);
  ASSERT_EQ(lines.Line_Count, 2);
  EXPECT_EQ(lines.Line_Texts[1], bound);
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

}  // namespace file_lines_test

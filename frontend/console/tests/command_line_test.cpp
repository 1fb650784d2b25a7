// The console program's reading of its command line: joining, the code and data-file words,
// the output choice and the start of a sequential series; the banner.
#include "engine/services/Run_IO.h"
#include "frontend/console/Console_Main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_line_test {

namespace {

using Console_Main::Screen_Output;

// Pins the joining rules: no words give an empty line, an empty word adds neither quotes nor a
// blank, and trailing blanks go before a word with an inner blank is quoted.
TEST(CommandLine, JoinedWithQuotesAroundBlanksAndCutAt256) {
  EXPECT_EQ(Console_Main::Join_Command_Line({}), "");
  EXPECT_EQ(Console_Main::Join_Command_Line({"job", "my data.dat  ", "out"}), "job \"my data.dat\" out");
  EXPECT_EQ(Console_Main::Join_Command_Line({"", "job"}), "job");
  // 200 a's, one blank and 100 b's make 301 characters; the cut at 256 leaves 55 b's, and the
  // blank sits at index 200.
  const std::string joined = Console_Main::Join_Command_Line({std::string(200, 'a'), std::string(100, 'b')});
  EXPECT_EQ(joined.size(), 256u);
  EXPECT_EQ(joined.substr(199, 3), "a b");
}

// Each row goes through the joined line, as the words of a real command line would, so quoting and
// splitting are checked together.
TEST(CommandLine, CodeDataFileAndOutputChoice) {
  struct Case {
    std::vector<std::string> args;
    std::string code, data, ext;
    Screen_Output output;
  };
  // With no second word the data name falls back to the job's code, with an empty extension.
  const Case cases[] = {
      {{"job"}, "job", "job", "", Screen_Output::Console},
      {{"job", "data.dat", "out"}, "job", "data", ".dat", Screen_Output::Log},
      // "lprompt" counts only as the third word.
      {{"job", "lprompt"}, "job", "lprompt", "", Screen_Output::Console},
      {{"job.pcr", "x.xrdml", "lprompt"}, "job", "x", ".xrdml", Screen_Output::Console_Then_Wait},
      {{"job", "my data.dat"}, "job", "my data", ".dat", Screen_Output::Console},
      {{"my job.pcr", "d.dat", "log please"}, "my job", "d", ".dat", Screen_Output::Log},
      // The control-file extension goes whatever it is; a data extension is kept whole, as
      // the file is named.
      {{"a.b.new", "run.1.longext"}, "a.b", "run.1", ".longext", Screen_Output::Console},
      // A dot of a directory is no extension.
      {{"../jobs/job", "../d/scan"}, "../jobs/job", "../d/scan", "", Screen_Output::Console},
      {{"job", "data.dat", "lprompt", "x"}, "job", "data", ".dat", Screen_Output::Log},
  };
  for (const Case& c : cases) {
    // Take_Job_Words leaves the names in Run_IO, which outlives the row, and returns the rest of
    // the line. It must run before the checks below, or they would see the previous row's names.
    const std::string rest = Console_Main::Take_Job_Words(Console_Main::Join_Command_Line(c.args));
    EXPECT_EQ(Run_IO::Job_Code, c.code) << c.args[0];
    EXPECT_EQ(Run_IO::Data_File_Names(1), c.data) << c.args[0];
    EXPECT_EQ(Run_IO::Data_File_Ext(1), c.ext) << c.args[0];
    // Only the rest decides the output: empty gives Console, lprompt alone gives
    // Console_Then_Wait, and other text gives Log, even "lprompt x".
    EXPECT_EQ(Console_Main::Output_Choice(rest), c.output) << c.args[0];
  }
}

// Cut_Word returns the first word and shortens its argument in place, so the successive calls on
// line depend on their order.
TEST(CommandLine, WordsAndSequentialStart) {
  // Blanks are dropped before the quote, inside both ends of the quotes and after the word, while
  // the inner blank of "my job" stays.
  std::string line = "  \"  my job \"  next";
  EXPECT_EQ(Console_Main::Cut_Word(line), "my job");
  EXPECT_EQ(line, "next");
  EXPECT_EQ(Console_Main::Cut_Word(line), "next");
  EXPECT_EQ(line, "");
  // Without a closing quote the word runs to the end of the line.
  line = "\"unclosed word";
  EXPECT_EQ(Console_Main::Cut_Word(line), "unclosed word");
  EXPECT_EQ(line, "");
  // The first three letters decide, in either case; a leading blank or only two letters is not
  // enough.
  for (const char* text : {"seq job", "Cycle job", "SEQ", "cyc"}) EXPECT_TRUE(Console_Main::Starts_Sequential(text)) << text;
  for (const char* text : {"se", "job", " seq", "cy"}) EXPECT_FALSE(Console_Main::Starts_Sequential(text)) << text;
}

TEST(Banner, LinesAndThePlatformLine) {
  const std::vector<std::string> lines = Console_Main::Banner_Lines("LIN");
  // ASSERT stops the test here on a wrong count, since the checks below index up to lines[7].
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "        **********************************************************");
  EXPECT_EQ(lines[1], "        ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **");
  EXPECT_EQ(lines[2], lines[0]);
  EXPECT_EQ(lines[3], "                       M U L T I -- P A T T E R N                ");
  EXPECT_EQ(lines[4], "            Rietveld, Profile Matching & Integrated Intensity");
  EXPECT_EQ(lines[5], "                 Refinement of X-ray and/or Neutron Data");
  EXPECT_EQ(lines[6], "                     (Multi_Pattern: Linux-version)");
  EXPECT_EQ(lines[7], " ");
  EXPECT_EQ(Console_Main::Banner_Lines("WIN")[6], "                 (Multi_Pattern: WindowsConsole-version)");
  EXPECT_EQ(Console_Main::Banner_Lines("MAC")[6], "                     (Multi_Pattern: MacIntosh-version)");
  EXPECT_EQ(Console_Main::Banner_Lines("SOL")[6], "                     (Multi_Pattern: Solaris-version)");
  // An unknown platform code still gets a line, the generic one.
  EXPECT_EQ(Console_Main::Banner_Lines("XYZ")[6], "                     (Multi_Pattern: generic-version)");
}

}  // namespace

}  // namespace command_line_test

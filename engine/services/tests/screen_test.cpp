// Screen lines, messages, the stop and the number formats.
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace screen_test {

namespace {

using engine_test::Screen_Capture;

TEST(Screen, PrefixRulesOfScreenLines) {
  // The capture must exist before the first write: its constructor points Run_IO::Screen_Unit at a
  // scratch file, lines() flushes and reads that file back, and the destructor restores the old
  // unit.
  Screen_Capture screen;
  for (const char* text : {"", "     ", " Hello", "abc   ", " => Done", "==> Done  ", "x=1", "ab=1"})
    Run_IO::Write_Screen_Line(text);
  // Blank text of any length comes out as two blanks, and trailing blanks are dropped. In these
  // cases a line with '=' as its second character stays as it is ("x=1", "==> Done"); "ab=1" has
  // it third and gets the " => " prefix.
  EXPECT_EQ(screen.lines(), (std::vector<std::string>{"  ", "  ", " =>  Hello", " => abc", " => Done", "==> Done",
                                                      "x=1", " => ab=1"}));
}

TEST(Screen, MessageWithValue) {
  Screen_Capture screen;
  // The fourth argument picks what follows the text: 1 the integer in eight columns, 2 the real, 3
  // both joined by "and". The text loses its trailing blanks first, so 5 follows the colon after
  // seven blanks.
  Run_IO::Write_Message_Value(" Number of processed files: ", 5, 0.0f, 1);
  // Text that brings its own arrow gets three blanks in place of the " =>" prefix, so the arrow is
  // not doubled.
  Run_IO::Write_Message_Value(" => Phase:", 2, 0.0f, 1);
  Run_IO::Write_Message_Value("Count", 1234, 0.0f, 1, "  items  ");
  // With 7 neither the numbers nor the tail are written.
  Run_IO::Write_Message_Value(" Text only", 3, 1.5f, 7, "tail");
  // The 12-column general form with 4 significant digits.
  Run_IO::Write_Message_Value(" a", 0, 12.3456f, 2);
  Run_IO::Write_Message_Value(" b", 0, 0.5f, 2);
  Run_IO::Write_Message_Value(" c", 0, 0.0f, 2);
  // 123456 is too large for four significant digits in fixed form and 0.05 below is under 0.1, so
  // both switch to the exponent form.
  Run_IO::Write_Message_Value(" d", 0, 123456.0f, 2, "end");
  Run_IO::Write_Message_Value(" e", -7, 0.05f, 3);
  EXPECT_EQ(screen.lines(), (std::vector<std::string>{
                                " => Number of processed files:       5",
                                "    => Phase:       2",
                                " =>Count    1234   items",  // the tail keeps its leading blanks
                                " => Text only",
                                " => a   12.35",
                                " => b  0.5000",
                                " => c   0.000",
                                " => d  0.1235E+06 end",
                                " => e      -7 and   0.5000E-01",
                            }));
  // Trailing blanks of the general form stay inside the composed line.
  Run_IO::Write_Message_Value(" a", 0, 12.3456f, 2, "x");
  // Five blanks stand before the x: four that end the general form and one that separates the
  // tail.
  EXPECT_EQ(Run_IO::Message_Line, " => a   12.35     x");
  EXPECT_EQ(Run_IO::Message_Prefix, " =>");
}

TEST(Screen, MessageLineIsCutAt132) {
  Screen_Capture screen;
  Run_IO::Write_Message_Value(std::string(200, 'x'), 1, 0.0f, 1);
  EXPECT_EQ(Run_IO::Message_Line.size(), 132u);
  // The three-character prefix counts towards the limit: 3 + 129 = 132, so 71 of the 200
  // characters are lost.
  EXPECT_EQ(screen.lines().at(0), " =>" + std::string(129, 'x'));
}

TEST(Stop, FlagZeroReturnsNonZeroEndsWithErrorStatus) {
  Screen_Capture screen;
  Run_IO::Stop_With_Message(" Just a warning", 0);
  EXPECT_EQ(screen.lines(), (std::vector<std::string>{" =>  Just a warning"}));
  // The stop ends the process, so it runs in a child. EXPECT_EXIT matches its pattern against the
  // child's standard error, hence the screen unit is moved there first.
  EXPECT_EXIT(
      {
        Run_IO::Screen_Unit = platform::Stderr_Unit;
        Run_IO::Stop_With_Message("HELVORIN INTERRUPTED", 1);
      },
      testing::ExitedWithCode(1), " => HELVORIN INTERRUPTED");
}

// A front end that binds its own forms gets every call of the four services, with what the
// engine passed; unbound again, the unit forms serve.
std::vector<std::string> form_calls;
TEST(Screen, FormsBoundByAFrontEndTakeTheCalls) {
  Run_IO::Screen_Line_Form = [](std::string_view t) { form_calls.push_back("line:" + std::string(t)); };
  Run_IO::Message_Value_Form = [](std::string_view t, int i, float r, int k, std::string_view tail) {
    // The real is cut to an integer so that 2.0 is recorded as "2" and not as "2.000000".
    form_calls.push_back("value:" + std::string(t) + "|" + std::to_string(i) + "|" + std::to_string(int(r)) + "|" +
                         std::to_string(k) + "|" + std::string(tail));
  };
  Run_IO::Stop_Form = [](std::string_view t, int flag) {
    form_calls.push_back("stop:" + std::string(t) + "|" + std::to_string(flag));
  };
  Run_IO::Keyboard_Form = [](std::string& t) { t = "typed"; };
  Screen_Capture screen;
  Run_IO::Write_Screen_Line(" Reading");
  Run_IO::Write_Message_Value(" Cycle:", 3, 2.0f, 1, "end");
  Run_IO::Stop_With_Message(" Program interrupted", 1);  // the form decides; the process goes on
  std::string answer;
  Run_IO::Read_Keyboard_Line(answer);
  // The forms are shared by the whole process; left bound, they would take the calls of later
  // tests too.
  Run_IO::Screen_Line_Form = nullptr;
  Run_IO::Message_Value_Form = nullptr;
  Run_IO::Stop_Form = nullptr;
  Run_IO::Keyboard_Form = nullptr;
  Run_IO::Write_Screen_Line("back on the unit");
  EXPECT_EQ(form_calls, (std::vector<std::string>{"line: Reading", "value: Cycle:|3|2|1|end",
                                                   "stop: Program interrupted|1"}));
  EXPECT_EQ(answer, "typed");
  // Only the line written after unbinding reaches the unit, and the prefix is added there: the
  // forms above received their text unprefixed.
  EXPECT_EQ(screen.lines(), (std::vector<std::string>{" => back on the unit"}));
}

// Replacing descriptor 0 affects a whole process, so this happens in a child. The write end is
// closed before reading, otherwise the second read would wait instead of meeting the end. Both
// strings start as "old" to show that the end of input clears the variable. Status 9 means the
// pipe failed, 3 a wrong answer.
TEST(Keyboard, LineOfStandardInputAndBlankAtItsEnd) {
  // The child reads from a pipe: one line, then the end.
  EXPECT_EXIT(
      {
        int fd[2];
        if (pipe(fd) != 0) std::exit(9);
        const char text[] = "answer one\n";
        if (write(fd[1], text, sizeof text - 1) < 0) std::exit(9);
        close(fd[1]);
        dup2(fd[0], 0);
        std::string a = "old";
        std::string b = "old";
        Run_IO::Read_Keyboard_Line(a);
        Run_IO::Read_Keyboard_Line(b);
        std::exit(a == "answer one" && b.empty() ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// A series may be numbered from 0: the 0 has its one digit; negative numbers take nine columns.
TEST(NumberFormats, DigitsFormat) {
  struct Case {
    int n;
    int digits;
  };
  // The pairs sit on both sides of a power of ten, where a digit count is most easily off by one:
  // 99 gives 2 and "(a,i2)", 100 gives 3 and "(a,i3)".
  for (const Case& c : {Case{1, 1}, Case{9, 1}, Case{10, 2}, Case{99, 2}, Case{100, 3}, Case{9999, 4},
                        Case{10000, 5}, Case{999999, 6}, Case{1000000, 7}, Case{99999999, 8}, Case{100000000, 9},
                        Case{0, 1}, Case{-5, 9}}) {
    std::string format;
    int digits = 0;
    Run_IO::Digits_Format(c.n, format, digits);
    EXPECT_EQ(digits, c.digits) << c.n;
    EXPECT_EQ(format, "(a,i" + std::to_string(c.digits) + ")") << c.n;
    std::string only;
    Run_IO::Digits_Format_Only(c.n, only);
    EXPECT_EQ(only, format);
  }
}

}  // namespace

}  // namespace screen_test

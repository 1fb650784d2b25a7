// The console message module: its lines to the character, and the error routine that
// stops only when asked to.
#include "frontend/console/Console_Message_Module.h"
#include "frontend/console/tests/test_support.h"
#include "platform/system.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace message_module_test {

namespace {

namespace cm = Console_Message_Module;
using console_test::File_Lines;

// Runs the statement in a child with the given standard input; returns the child's standard
// output, line by line, after checking its exit status.
template <class F>
std::vector<std::string> Stdout_Of_Child(F statement, int status, const std::string& input = "") {
  const std::string path = test_scratch::Path("child_stdout.txt");
  platform::Flush_All_Units();
  EXPECT_EXIT(
      {
        console_test::Redirect_Standard_Streams(input, path);
        statement();
        platform::Stop();
      },
      testing::ExitedWithCode(status), "");
  return File_Lines(path);
}

TEST(MessageModule, ConsoleLinesToTheCharacter) {
  const auto lines = Stdout_Of_Child(
      [] {
        cm::Append_Info_Window("abc  ");
        cm::Append_Info_Window("   ");
        cm::Append_Info_Window(" = kept");
        cm::Append_Info_Window("=x  ");
        cm::Write_Trimmed_Line("  text   ");
        cm::Show_Information("info  ");
        cm::Prompt_Answer("Answer? ");
        platform::Write_Line(6, std::string(1, cm::Last_Answer));
        cm::Prompt_Answer();
        platform::Write_Line(6, std::string(1, cm::Last_Answer));
      },
      0, "yes\n");
  EXPECT_EQ(lines, (std::vector<std::string>{" =>abc", "  ", " = kept", "=x", "  text", " => info  ", " ",
                                             "Answer? y", " ", " "}));
}

TEST(MessageModule, ErrorGoesOnWithoutTheStopArgument) {
  const std::string log = test_scratch::Path("log.txt");
  const auto lines = Stdout_Of_Child(
      [&] {
        // A log is open, as in a job sent to its log file; the message still reaches the console.
        platform::Open_Unit(34, log, {platform::File_Status::Replace, platform::File_Action::Write});
        cm::Show_Error_And_Stop("Orbital not found   ");
        cm::Show_Error_And_Stop("Second", 6, "Get_Orbital ", false);
        cm::Show_Error_And_Stop("Into the log", 34);
        platform::Write_Line(6, "still running");
      },
      0);
  EXPECT_EQ(lines, (std::vector<std::string>{" => Message Error: Orbital not found", " => Error in Subroutine: Get_Orbital",
                                             " => Message Error: Second", "still running"}));
  EXPECT_EQ(File_Lines(log), (std::vector<std::string>{" => Message Error: Into the log"}));
}

TEST(MessageModule, ErrorStopsWhenAskedAndWaitsForEnter) {
  const auto lines = Stdout_Of_Child(
      [] {
        cm::Show_Error_And_Stop("Fatal", std::nullopt, "Routine", true);
        platform::Write_Line(6, "not reached");
      },
      1, "\n");
  EXPECT_EQ(lines, (std::vector<std::string>{" => Error in Subroutine: Routine", " => Message Error: Fatal",
                                             " => Fatal error: the program stops here.", "",
                                             " => Press <enter> to finish "}));
}

}  // namespace

}  // namespace message_module_test

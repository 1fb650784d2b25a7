/*
 * Ties the engine's hooks to the terminal and ends the process when the console or the log fails.
 * Prompts and replies use Console_Unit, while the closing line follows Run_IO's screen unit, so
 * the two can go to different places.
 */
#include "frontend/console/Console_Services.h"

#include "engine/services/Run_IO.h"
#include "frontend/console/Console_Message_Module.h"
#include "platform/system.h"
#include "platform/units.h"

namespace Console_Services {

int Console_Unit = platform::Stdout_Unit;

void Refresh_Plot(int) {}
void Check_Stop_Request(int&) {}

void Show_Error(std::string_view text, std::optional<int> unit) {
  // No stop argument is passed, so the error is shown and control returns to the engine.
  Console_Message_Module::Show_Error_And_Stop(text, unit);
}

void Bind_Engine_Hooks() {
  Run_IO::Refresh_Plot = &Refresh_Plot;
  Run_IO::Check_Stop_Request = &Check_Stop_Request;
  Run_IO::Show_Error_Form = &Show_Error;
}

void Console_Line(std::string_view text) { platform::Write_Line(Console_Unit, text); }

void Console_Prompt(std::string_view text) {
  platform::Write_Partial(Console_Unit, text);
  // A prompt has no line end, so it is flushed to be visible before the read blocks.
  platform::Flush_Unit(Console_Unit);
}

std::string Keyboard_Answer() {
  std::string line;
  if (platform::Read_Line(platform::Stdin_Unit, line) != 0) {
    Console_Line("");
    Console_Line(" => End of input: no answer to the question, the program stops.");
    platform::Error_Stop();
  }
  return line;
}

void Open_Log(const std::string& file) {
  const int ios = platform::Open_Unit(Log_Unit, file, {platform::File_Status::Replace, platform::File_Action::Write});
  if (ios == 0) return;
  // The caller may already have pointed the screen lines at the log unit, which is not open here.
  Run_IO::Screen_Unit = platform::Stdout_Unit;
  Console_Line(" => The log file " + file + " cannot be created, the program stops.");
  platform::Error_Stop();
}

void Console_End(int status) {
  Run_IO::Write_Screen_Line("END ");
  if (status == 0) platform::Stop();
  platform::Error_Stop({}, status);
}

}  // namespace Console_Services

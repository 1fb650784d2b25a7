/*
 * Puts messages and prompts on the terminal as finished lines, and reads replies through one
 * helper. A prompt and the wait after a fatal error therefore both overwrite the same Last_Answer,
 * which a caller must look at before the next question.
 */
#include "frontend/console/Console_Message_Module.h"

#include "numerics/QZTV_Strings.h"
#include "platform/system.h"
#include "platform/units.h"

namespace Console_Message_Module {

using QZTV_Strings::Trim;

char Last_Answer = ' ';

namespace {

constexpr int Out = platform::Stdout_Unit;

void Read_Answer() {
  std::string line;
  // Any non-zero read status counts as an empty line, so Last_Answer becomes a blank instead of
  // keeping the previous reply.
  if (platform::Read_Line(platform::Stdin_Unit, line) != 0) line.clear();
  Last_Answer = line.empty() ? ' ' : line[0];
}

}  // namespace

void Show_Information(std::string_view text, std::optional<int> unit) {
  platform::Write_Line(unit.value_or(Out), " => " + std::string(text));
}

void Append_Info_Window(std::string_view text) {
  const std::string_view t = Trim(text);
  // The size is tested before t[1] is read: the one-character text "a" falls through and prints "
  // =>a".
  if (t.empty())
    platform::Write_Line(Out, "  ");
  else if (t[0] == '=' || (t.size() >= 2 && t[1] == '='))
    platform::Write_Line(Out, t);
  else
    platform::Write_Line(Out, " =>" + std::string(t));
}

void Prompt_Answer(std::optional<std::string_view> text) {
  platform::Write_Line(Out, " ");
  if (text) platform::Write_Partial(Out, *text);
  Read_Answer();
}

void Write_Trimmed_Line(std::string_view text) { platform::Write_Line(Out, Trim(text)); }

void Show_Error_And_Stop(std::string_view message, std::optional<int> unit, std::optional<std::string_view> routine,
                         std::optional<bool> stop) {
  const int u = unit.value_or(Out);
  if (routine) platform::Write_Line(u, " => Error in Subroutine: " + std::string(Trim(*routine)));
  platform::Write_Line(u, " => Message Error: " + std::string(Trim(message)));
  if (!stop.value_or(false)) return;
  platform::Write_Line(u, " => Fatal error: the program stops here.");
  // From here the lines go to the standard output even when the message went to another unit,
  // since Enter is awaited at the keyboard.
  platform::Write_Line(Out, "");
  platform::Write_Line(Out, " => Press <enter> to finish ");
  Read_Answer();
  platform::Error_Stop();
}

}  // namespace Console_Message_Module

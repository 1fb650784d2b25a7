// The console form of the library's message module: information, error and prompt lines
// on the terminal.  Except for Show_Information and Show_Error_And_Stop, which take a unit,
// everything goes to the standard output, whether or not a log is open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Console_Message_Module {

// The first character of the last answer read by Prompt_Answer or Show_Error_And_Stop.
extern char Last_Answer;

// " => " and the whole text, trailing blanks included, on the unit (6 when none is given).
void Show_Information(std::string_view text, std::optional<int> unit = std::nullopt);
// A blank text gives two blanks; a text with "=" in its first or second character goes out
// as it is; any other text follows " =>" directly.  Trailing blanks are dropped.
void Append_Info_Window(std::string_view text);
// A line " ", then the text left open for the answer; one keyboard line is read and its first
// character kept.  An end of input reads as a blank answer.
void Prompt_Answer(std::optional<std::string_view> text = std::nullopt);
// The text without its trailing blanks.
void Write_Trimmed_Line(std::string_view text);
// " => Error in Subroutine: " and the routine (when given), then " => Message Error: " and
// the message, on the unit (6 when none is given).  Only a stop argument given as true ends
// the program, after a fatal-error line and a wait for Enter; otherwise the caller goes on.
void Show_Error_And_Stop(std::string_view message, std::optional<int> unit = std::nullopt,
                         std::optional<std::string_view> routine = std::nullopt,
                         std::optional<bool> stop = std::nullopt);

}  // namespace Console_Message_Module

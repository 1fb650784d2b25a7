// The window form of the library's message module: message boxes, an optional echo of the
// message into an open text file, and the child text window "Info Window" that collects
// lines.  The console program links its own form (Console_Message_Module).
//
// The library's routines may report one failure once per reflection in every cycle; a modal
// box at each call would hold the refinement until the user had closed thousands of them.
// So an error box of a given text is shown once per job (the sequential mode forgets them
// before each job); its echo lines are written at every call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Desktop_Message_Module {

// The child text window: its handle (-1 when closed) and whether it is open.
extern int Info_Window;
extern bool Info_Window_Open;
// The titles of the two prompt boxes (80 characters), kept between calls.
inline constexpr int Prompt_Title_Length = 80;
extern std::string Prompt_Title;
extern std::string Prompt_Title_Alt;

// Each echoed line is one blank and the text.
void Show_Information(std::string_view text, std::optional<int> unit = std::nullopt);
void Show_Warning(std::string_view text, std::optional<int> unit = std::nullopt);
// The box, then with a unit the echo lines ("****", "**** ERROR: " + text, "****", " ",
// and "**** Subroutine: " + routine when one is given).  A stop flag given and true writes an
// empty line and "**** The Program Will Stop Here." (with a unit) and ends the program with a
// non-zero status; otherwise the call returns and the caller goes on.
void Show_Error_And_Stop(std::string_view text, std::optional<int> unit = std::nullopt,
                         std::optional<std::string_view> routine = std::nullopt,
                         std::optional<bool> stop = std::nullopt);
// Yes/No boxes; the desktop prompts return no answer.
void Prompt_Answer(std::string_view text, std::optional<std::string_view> title = std::nullopt);
void Prompt_Answer_Alt(std::string_view text, std::optional<std::string_view> title = std::nullopt);
// Appends a line to the "Info Window", opening it (half the screen wide) on the first call;
// mode 0 or absent and mode 1 give it a text pane, any other mode none.
void Append_Info_Window(std::string_view text, std::optional<int> mode = std::nullopt);
void Close_Info_Window();

// Lets the error boxes shown so far be shown again (before each job).
void Forget_Error_Boxes();

}  // namespace Desktop_Message_Module

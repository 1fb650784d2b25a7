// The tool's screen: one scrolling text window (or, with no display, the terminal), the one
// line writer `mess`, the waits for Enter and the split of a path into folder and name.
#pragma once

#include <string>
#include <string_view>

namespace window_module {

// Handle of the main window (1 once opened, in either form).
extern int Main_Window;
// Line buffer: window lines that carry numbers are formatted into it; every wait reads into it.
extern std::string Window_Line;

// Opens the "Super Cell" window; with allow_window false, or with no display, the text form.
void Open_Main_Window(bool allow_window = true);
// Appends one line: trailing blanks dropped, an empty text shown as two blanks.
void mess(std::string_view text);
// Waits until the user has entered a line (its text is ignored).  False when the input ended
// or the window was closed, which counts as the Enter waited for.
bool Wait_Enter();
// Reads one typed line into Window_Line; false at the end of the input or a closed window.
bool Read_Window_Line(std::string& line);
// Splits path at its last directory separator: dir keeps the separator, name is the rest
// without trailing blanks.  path and name may be the same variable.
void get_name_directory(const std::string& path, std::string& name, std::string& dir);

}  // namespace window_module

// The desktop forms of the engine's screen, message and stop services: screen lines go to the
// main window's text pane while Run_IO::Screen_Unit is 6 (to the unit's file otherwise, as in
// the engine), a stop or a warning comes as a box, and there is no keyboard.
#pragma once

#include "platform/window/window.h"

#include <optional>
#include <string>
#include <string_view>

namespace Desktop_Front_End {

// The value of Run_IO::Screen_Unit that means the text pane.
inline constexpr int Pane_Unit = 6;

// The line the pane shows for a screen line: nothing for a blank text (an empty line), the
// text without trailing blanks when "=" stands in column 1 or 2, else " => " and the text
// without its leading and trailing blanks.
std::string Pane_Screen_Line(std::string_view text);

// Appends one line to the end of the text pane.
void Append_Pane_Line(std::string_view line);

// Write_Screen_Line and Write_Message_Value of the desktop: the pane line while the screen
// unit is the pane, the engine's file line otherwise.  A message line reads the same in the
// pane as in a file.
void Write_Screen_Line(std::string_view text);
void Write_Message_Value(std::string_view text, int int_value, float real_value, int kind = 1,
                         std::string_view tail = {});

// The kit's button sets (0 OK, 3 Yes/No) and icon codes (1 stop/warning, 2 question,
// 3 error, 4 information) in the window layer's terms.
platform::window::Buttons Kit_Buttons(int set);
platform::window::Icon Kit_Icon(int code);

// Shows the text in the box "Stop/Warning Box"; with 0 the call returns once the box is
// closed.  With a non-zero flag the job ends: while a job of the window runs (Job_Running) the
// stop is thrown as Job_Stopped to the command that started it, which closes the job's files
// and goes back to the window, so that a mistake in a control file does not cost the user the
// program; outside a job the program ends, units flushed and closed, with a non-zero status.
void Stop_With_Message(std::string_view text, int stop_flag);

// A job stopped by the engine, thrown on the thread that met the stop and handed back to the
// main thread by the thread pool.  Not a std::exception: no handler of the engine or of the
// process's main takes it for an internal error.
struct Job_Stopped {};
extern bool Job_Running;
// Ends the job in the way a stop asks: thrown while a job runs, the error stop otherwise.
[[noreturn]] void Stop_The_Job();

// An error box that never stops, titled "Error Message" unless a title is given.
inline constexpr int Error_Box_Title_Length = 80;
extern std::string Error_Box_Title;
void Show_Error_Box(std::string_view text, std::optional<std::string_view> title = std::nullopt);

// The desktop has no keyboard input: the answer is blank at once.
void Read_Keyboard_Line(std::string& text, std::optional<int> prompt_flag = std::nullopt);

}  // namespace Desktop_Front_End

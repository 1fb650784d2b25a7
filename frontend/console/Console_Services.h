// What the console program and its sequential mode share: the console itself (prompts,
// answers and lines written straight to the terminal, never to the log), the log unit, the
// console bodies of the engine's two front-end hooks, and the program's end.
#pragma once

#include <string>
#include <string_view>

namespace Console_Services {

// The unit of the console lines and prompts: the standard output (tests point it at a file).
extern int Console_Unit;
// The unit of the job's log file once one is open.
inline constexpr int Log_Unit = 34;

// The console has no live plot and no stop or finish request between cycles.
void Refresh_Plot(int cycle);
void Check_Stop_Request(int& cycle);
// Points the engine's hooks at the two bodies above.
void Bind_Engine_Hooks();

// One whole line, and a prompt left open for the answer, on the console.
void Console_Line(std::string_view text);
void Console_Prompt(std::string_view text);

// One line typed at the keyboard (the standard input).  At the end of the input nobody is
// left to answer: the program says so on the console and ends with an error status, rather
// than taking an empty answer again and again.
std::string Keyboard_Answer();

// Opens the log file on Log_Unit, emptied.  A log that cannot be created ends the program
// with a message and an error status: the job's output must not vanish unseen.
void Open_Log(const std::string& file);

// The program's own end: "END " on the screen unit (the log when it is open), then the
// process ends with the status (0 for a finished session).
[[noreturn]] void Console_End(int status);

}  // namespace Console_Services

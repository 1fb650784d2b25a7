// The console program: turns its command line into one job, a session of jobs asked for at
// the keyboard, or a sequential series, and runs them through the run driver.
//
//   helvorin_console                      prompts for the code, runs, asks whether to go on
//   helvorin_console job [data [word]]    one job on job.pcr; a third word other than
//                                         "lprompt" sends the screen lines to job.log,
//                                         "lprompt" waits for Enter at the end
//   helvorin_console seq ... / cyc ...    one control file against numbered data files
//   helvorin_console -h | --help          the usage, --version the version (any other word
//                                         starting with '-' is refused with the usage and
//                                         status 2)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Console_Main {

inline constexpr int Command_Line_Length = 256;

// The joined command line, consumed word by word while it is parsed.
extern std::string Command_Line;
extern std::string Log_File_Name;
// Set by "lprompt": wait for Enter before the program ends.
extern bool End_Prompt_Flag;
// Answer to the continue question ('s' runs the same job, 'a' asks for another one).
extern char Continue_Answer;

// The arguments joined by single blanks, an argument holding a blank put in double quotes,
// the whole cut to 256 characters.
std::string Join_Command_Line(const std::vector<std::string>& args);

// Cuts the first word off the line (left-adjusted first) and returns it: the text between
// double quotes when the line starts with one, else the text before the first blank.  The
// line is left with the rest, left-adjusted.
std::string Cut_Word(std::string& line);

// Splits a file name at the last dot of its last path component: the name before the dot
// and the extension from the dot on (blank when there is no dot).  A dot in a directory
// part ("../jobs/x") is not an extension.
void Split_At_Last_Dot(std::string_view name, std::string& stem, std::string& extension);

// The job code of a control file's name: the name cut before its last dot, unless only the
// whole name names a control file (name + ".pcr" there, the cut name's not).
std::string Job_Code_Of(std::string_view name);

// Takes the control-file code and the data-file name from the front of the line into
// Job_Code and the first data-file name and extension of Run_IO, and returns the rest.
std::string Take_Job_Words(std::string line);

// Where the screen lines of a job go, from what follows the two words.
enum class Screen_Output { Console, Console_Then_Wait, Log };
Screen_Output Output_Choice(std::string_view rest);

// True when the text starts with "cyc" or "seq" in any case.
bool Starts_Sequential(std::string_view text);

// The program's banner, eight screen lines; the platform line follows the OS tag.
std::vector<std::string> Banner_Lines(std::string_view os_tag);
void Write_Banner();

// The usage that -h and --help print.
std::vector<std::string> Usage_Lines();

// The whole program; ends the process.
[[noreturn]] void Console_Main_Program(const std::vector<std::string>& args);

}  // namespace Console_Main

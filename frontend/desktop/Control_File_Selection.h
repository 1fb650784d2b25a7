// What the desktop program shares between its start-up, its menu and its Load command: the
// working directory and its memo, the job's control file taken from the command line or
// chosen in a file dialog, and the data file found beside it or asked for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Desktop_Front_End {

// "UNIX" or "WIND"; the directory separator; the settings directory (HOME, or HELVORIN on
// Windows) ending in the separator; the memo file in it; the working directory ending in the
// separator; the sequential command; whether a control file has been chosen.
extern std::string OS_Family;
extern std::string Path_Separator;
extern std::string Settings_Dir;
extern std::string Memo_File;
extern std::string Current_Dir;
extern std::string Sequential_Command;
extern bool Job_Loaded;

// Unit of the working-directory memo, and whether it is open.
inline constexpr int Memo_Unit = 33;
extern bool Memo_Open;
// The control file's first lines are looked at on this unit.
inline constexpr int Look_Unit = 73;

// The system, its separator, the settings directory and the memo file's name.
void Set_System_Names();

// The window-size factor from the first line holding "shorten" in the dimension file: the
// real after its first "=".  0.7 without such a line, without "=", or for a value that cannot
// be read; a factor of zero or below would give a window of no size, so it is 0.7 as well.
float Window_Factor(const std::string& dimension_file);

// Opens the memo and sets the working directory: with arguments the current directory and an
// emptied memo; without them the memo's first line (kept), or a new memo.  Then the current
// directory is changed to Current_Dir (a failure is ignored).
void Open_Memo(bool with_arguments);
// True when the start took its working directory from the memo (an existing folder).
extern bool Memo_Restored;
// The pane's line at a start without a job: the working folder, in which Load's file dialog
// opens, and, when it came from the memo, that it is the last job's and where that is kept.
std::string Working_Folder_Line();
// The working directory and the job's code on the memo's two lines.
void Write_Memo();

// dir_out: the path up to and including its last separator (blank without one); name_out:
// the rest, trailing blanks off.
void Split_Path(std::string_view path, std::string& name_out, std::string& dir_out);

// The text between the first and the last double quote (blank when they are one or side by
// side); a text without a quote as it is.
std::string Unquote(std::string_view text);

// A control file named on the command line, with the data file that may follow it: the job's
// code and directory (a relative path behind Current_Dir), the look at its first ten lines for
// "NPATT" or a job code of magnitude 2 or 3, and the data file given, found or asked for.
void Take_Control_File_Argument(std::string_view argument, std::optional<std::string_view> data_argument);

// The data file beside the control file: Job_Code with the first of ".dat", ".uxd", ".int",
// "1.int" (taken as ".int"), ".udf", ".csv", ".xrdml", ".xys" that exists.
bool Guess_Data_File();
// The data-file dialog; false (name and extension blank) when it is cancelled.
bool Choose_Data_File();

// The Load command of the normal mode: the control file (or a ".new" file, copied over the
// ".pcr" file first) chosen in a file dialog, then its data file.  cancelled when either
// dialog is closed without a choice.
void Load_Control_File_Dialog(bool& cancelled);

// Starts the control-file editor "quillet" on the job's control file, without a shell and
// without waiting; an error box when it cannot be started.
void Edit_Control_File();

// Appends the text, trailing blanks off, to the text pane with no prefix.
void Write_Text_Window_Line(std::string_view text);

}  // namespace Desktop_Front_End

// The engine's input-output services, the bottom of the engine: every engine routine writes
// its screen lines, shows its messages and stops through them, and opens every job file by
// its code.  They hold what the front ends set before a job (the job's code and data-file
// names, the operating-system tag, the sequential-run switches) and the I/O error state that
// readers set and callers test.
//
// The bodies here are the ones both builds share: a screen line goes to Screen_Unit (6, the
// standard output, unless a front end points it at a log), and the keyboard is the standard
// input.  A desktop build adds its window forms on top; the two hooks below are the only
// calls from the engine into a front end.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "platform/array.h"
#include "platform/system.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace Run_IO {

// ---------------------------------------------------------------------------------------
// What the front ends set
// ---------------------------------------------------------------------------------------

// "WIN", "LIN", "MAC" (or "SOL"): the system the program runs on; the dimension-file search
// takes its directory separator from it.  Starts as the tag of the system built for.
extern std::string OS_Tag;
std::string System_OS_Tag();

// Unit of the screen lines: 6 is the standard output, any other the unit of an open text
// file (a log).
extern int Screen_Unit;

// The job's code: the control file's name without extension.
extern std::string Job_Code;

// Per pattern (1..80): data-file name without extension, its extension (".dat"; blank lets
// the opener try its known extensions), the instrumental resolution file, and whether the
// reflections are read from the data file itself.
extern platform::Array1<std::string> Data_File_Names;
extern platform::Array1<std::string> Data_File_Ext;
extern platform::Array1<std::string> Resolution_File_Names;
extern platform::Array1<bool> Reflections_In_Data_File;

// Switches of the sequential modes.  Sequential_Run is 1 in a sequential series; PARVAL is
// the job's sequence value (0 for a single run); Save_Calc_Files asks for one more
// calculated-pattern file per pattern; Temperature_File names the file the job's
// temperature is read from when Temperature_File_Given.
extern int Sequential_Run;
extern bool Multi_Pattern_Job;
extern int PARVAL;
extern bool Save_Calc_Files;
extern std::string Temperature_File;
extern bool Temperature_File_Given;
// Set when a job of the running series has made the .seq file afresh (Rpa -3 or -5): the later
// jobs append to it, even when the job that made it failed and left Rpa as it was in the
// control file.  The sequential mode clears it when a series starts.
extern bool Sequential_Summary_Started;

// ---------------------------------------------------------------------------------------
// Screen lines, messages, the stop, the keyboard
// ---------------------------------------------------------------------------------------

// Last failure to open or read a job file (message at most 512 characters).  Set by the
// opener and the readers, which then return; the caller stops with the message.  Only the
// control-file reader clears the flag, at the start of every read.
inline constexpr int IO_Error_Message_Length = 512;
extern bool IO_Error_Flag;
extern std::string IO_Error_Message;
// Sets the flag and keeps the message cut to 512 characters.
void Set_IO_Error(std::string_view message);
// Set when the refined parameters of the job could not be saved (a read-only or full control
// file): the job's results are lost, and the program must not end as a success.
extern bool Results_Not_Saved;
// Set when an analysis the job asked for at its end (distances and bond-valence sums) stopped in
// error: the error is said on the screen, and the program must not end as a success.
extern bool Analysis_Failed;
// Set when the job's results went to another file than its control file (the `.new` file): the
// line that says which file holds them and why, repeated at the end of the screen and of the
// listings (empty when the results are in the control file).
extern std::string Results_File_Note;

// One screen line: a blank text gives two blanks; a text with "=" in column 1 or 2 goes out
// as it is; any other text gets " => " in front (its own leading blanks kept).  Trailing
// blanks are dropped.
void Write_Screen_Line(std::string_view text);
// The rule that keeps a line as it is: "=" in column 1 or 2 of the text.
bool Has_Equals_In_First_Two(std::string_view text);

// One line with a value, after the prefix " =>" (three blanks when the text has "=" in
// column 1 or 2) and the text:  kind 1 the integer in 8 columns; 2 the real in the
// 12-column general form of 4 significant digits; 3 both, joined by " and "; then a blank
// and the tail when one is given.  Any other kind writes the text alone.  The line is cut at
// 132 characters.
inline constexpr int Message_Line_Length = 132;
extern std::string Message_Line;
extern std::string Message_Prefix;
void Write_Message_Value(std::string_view text, int int_value, float real_value, int kind,
                         std::string_view tail = {});

// Writes the text as a screen line; with a non-zero flag the process then ends with a
// non-zero exit status (a failed job must not read as a success), with 0 the call returns.
void Stop_With_Message(std::string_view text, int stop_flag);

// One line of the standard input; blank at its end.
void Read_Keyboard_Line(std::string& text);

// The front end's hooks, called by the cycle loop between cycles: the plot refresh and the
// stop/finish poll (which may raise the cycle past the last one).  Both do nothing unless
// a front end binds them.
extern void (*Refresh_Plot)(int cycle);
extern void (*Check_Stop_Request)(int& cycle);
// The front end's error message without a stop (its message module's Show_Error_And_Stop):
// left null, the engine writes the error lines itself on the unit it names.
extern void (*Show_Error_Form)(std::string_view text, std::optional<int> unit);

// A front end with a window of its own (the desktop build) binds its forms of the four
// services above: lines to its text pane, the stop in a box, a blank keyboard answer.  Left
// null (the console build), the forms below serve, which write to Screen_Unit and read the
// standard input.  A bound form may call these to write a line to a unit.
extern void (*Screen_Line_Form)(std::string_view text);
extern void (*Message_Value_Form)(std::string_view text, int int_value, float real_value, int kind,
                                  std::string_view tail);
extern void (*Stop_Form)(std::string_view text, int stop_flag);
extern void (*Keyboard_Form)(std::string& text);
void Write_Screen_Line_To_Unit(std::string_view text);
void Write_Message_Value_To_Unit(std::string_view text, int int_value, float real_value, int kind,
                                 std::string_view tail = {});

// ---------------------------------------------------------------------------------------
// Run clock, date and random seed
// ---------------------------------------------------------------------------------------

// Monotonic clock at the start mark and its rate (ticks per second); the count at the
// last report.
extern std::int64_t Clock_Start;
extern std::int64_t Clock_Rate;
extern std::int64_t Clock_Now;
// CPU time of the process at the start mark, in seconds (every thread counts).
extern double Cpu_Start;

// Last date query: year, month, day, offset from UTC in minutes, hour, minute, second,
// millisecond.
extern std::array<int, 8> Date_Values;
// "    Date: dd/mm/yyyy  Time: hh:mm:ss.sss", blank-padded to 70 characters.
inline constexpr int Date_Time_Text_Length = 70;
extern std::string Date_Time_Text;

// Mode 1 marks the start of the run clock; mode 2 reports the CPU time of the process and
// the elapsed (wall) time since the mark on the screen and in both listings (units 7 and 8);
// other modes do nothing.
void Cpu_Time(int mode);
// The report lines of Cpu_Time (2) for cpu seconds of processor time and wall seconds elapsed.
void Write_Run_Time(double cpu, double wall);

// date "yyyymmdd" and time "hhmmss.sss" (10 characters each, blank-padded) of the local
// clock; refreshes Date_Values and Date_Time_Text.
void Get_Date_Time(std::string& date, std::string& time);
// The same from a given reading of the clock.
void Set_Date_Time(const platform::Date_Time& now, std::string& date, std::string& time);
// "dd/mm/yyyy" and "hh:mm:ss.sss" from the two texts of Get_Date_Time.
std::string Date_Slashes(std::string_view date);
std::string Time_Colons(std::string_view time);

// A first word of 0 seeds the generator from the clock; any other pair becomes the seed, so
// that the same pair repeats the same draws.
void Init_Random_Seed(const std::array<int, 2>& seed);

// ---------------------------------------------------------------------------------------
// Number formats of the sequential modes
// ---------------------------------------------------------------------------------------

// "(a,iK)" with K the number of decimal digits of n for 0 <= n <= 99999999, K = 9 for any
// other n; digits receives K.
void Digits_Format(int n, std::string& format, int& digits);
void Digits_Format_Only(int n, std::string& format);

// ---------------------------------------------------------------------------------------
// Job files
// ---------------------------------------------------------------------------------------

// Name and unit of the last file the opener tried.
extern std::string Job_File_Name;
extern int Job_File_Unit;
// Per-pattern name suffix: "_n" while Pattern_Suffix_On (switched on by code 1000; the run
// driver switches it off at the start of every job), blank otherwise.
extern bool Pattern_Suffix_On;
extern std::string Pattern_Suffix;
// "1".."16": the phase number as it stands in file names.
extern const std::array<std::string, Engine_Limits::NPHT> Phase_Number_Text;
// The name of a file of one phase and pattern for the outside programs in a job of `phases`
// phases: empty for one phase and one pattern (the job's own name serves), else the job, the
// phase number when there are several, "_" and the pattern number when the job has several
// patterns, and the extension (job2.ins, job1_2.fou, job_2.inp).
std::string Phase_Pattern_File_Name(int pattern, int phase, int phases, const char* extension);
// 1 when the reflection-input code (6) had to try a name other than its first.
extern int Hkl_Fallback_Used;

// Opens the file of kind `code` for `pattern` and phase or option `number` on the unit of
// its code (msf_tag: the Fourier file is the ".msf" form).  Code 1000 opens nothing and
// switches the per-pattern suffix on.  A failure sets IO_Error_Flag and IO_Error_Message and
// returns; the caller decides.
void Open_Job_File(int code, int pattern, int number, bool msf_tag = false);
// The longest line the control file's reads take (code 1 sets it on its unit): no control file
// holds longer ones, and a file that is an endless stream must not fill the memory.
inline constexpr std::size_t Longest_Control_Line = 65536;
// " => Error opening file: " + the last name tried + " Unit:" + the unit (Unit_Text), and
// why, when the file is an input of the run that an output would overwrite.
// An output that the failed open would have made is noted as not written
// (platform::Note_Unwritten): the run then ends with a non-zero status, naming it.
void Open_Error_Report(int unit);
// An output opened on the unit to be written anew; when it cannot be, the open error is set and
// said on the screen, the file is noted as not written, and false is returned (the run goes on
// with its other outputs).
bool Open_Output(int unit, const std::string& name);
// A unit number as the open messages print it: in 2 digits, or in as many as it takes (units
// go up to 499).
std::string Unit_Text(int unit);
// A count in `width` columns (Iw), or, when it fills them or does not fit there, a blank and
// all its digits: a message never shows stars in place of a count, nor a count run into the
// word before it.
std::string Count_Text(int n, int width);

// A title or heading line of an input file as the run writes it: its printable characters only
// (a tab as a blank).  A measured file may carry stray bytes in its title; copied into the
// listing they make text tools take the whole listing for a binary file.
std::string Printable_Text(std::string_view text);
// The reason a file could not be opened that the open itself does not tell: a directory, or
// an output refused because it is an input of the run; "" otherwise.
std::string Input_Collision_Text(const std::string& file);
// " (a directory, not a file)", " (a FIFO, not a file)" and the like for a name that is there but
// is no regular file (links followed), "" otherwise.
std::string Not_A_File_Text(const std::string& file);
// At the start of a job: the control file and the data file named for the first pattern are
// the run's inputs before anything is written (platform::Protect_Input); every file the job
// opens only to read is added when it is opened.
void Protect_Job_Inputs();
// The name of a job file of the pattern that carries the per-pattern suffix: the job code, the
// suffix and the extension (".bac", ".prf").
std::string Pattern_Job_File(int pattern, const std::string& ext);
// When the output `name` is an input of the run, the open error of its unit is set (as
// Open_Error_Report words it) and true is returned: the caller stops before writing anything.
bool Refuse_Output_Over_Input(int unit, const std::string& name);

// The names, in order, under which code 5 looks for the data file of a pattern, each with the
// extension it leaves in Data_File_Ext: the name with its own extension (".dat" when it has
// none), then the other data extensions.
struct Data_File_Candidate {
  std::string name, ext;
};
std::vector<Data_File_Candidate> Data_File_Candidates(int pattern);

}  // namespace Run_IO

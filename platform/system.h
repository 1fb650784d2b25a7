// Process services: clocks, date and time, the environment and command line, the current
// directory, files and directories, running a program, and stopping.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Local date and time with the offset from UTC, as the run time's date_and_time gives them.
struct Date_Time {
  int year, month, day;
  int hour, minute, second, millisecond;
  int utc_offset_minutes;
};
Date_Time Now();

// CPU time of the process in seconds.
double Cpu_Time();
// Monotonic clock: a tick count and its rate (ticks per second).
std::int64_t Clock_Ticks();
std::int64_t Clock_Rate();
// Wall-clock time in nanoseconds since 1970-01-01 UTC, on the same scale as file times.
std::int64_t Wall_Clock_Ns();

// Environment and command line.
std::string Get_Environment(std::string_view name, bool* present = nullptr);
void Set_Command_Line(int argc, char** argv);      // called once by each main program
std::vector<std::string> Command_Arguments();      // the words after the program name
std::string Program_Name();

// Directories and files.
std::string Current_Directory();
bool Change_Directory(std::string_view dir);
// Overwrites `to` as every output is written (Copy_To_Output): the reason of a failure is in
// Iostat_Message.
bool Copy_File(std::string_view from, std::string_view to);
bool Delete_File(std::string_view file);
bool Make_Directory(std::string_view dir);
// Last modification time of a file in nanoseconds since 1970-01-01 UTC (comparable with
// Wall_Clock_Ns), or -1 when the file cannot be looked at.
std::int64_t File_Modification_Time(std::string_view file);

// Runs a program given as an argument vector (argv[0] is looked up on PATH), never
// through a shell.  With wait, returns the exit status (or -1 when it could not start);
// without, returns 0 once the program is started.
int Run_Program(const std::vector<std::string>& argv, bool wait = true);

// Ends the process.  An error stop exits with status 1 after printing the message, if any,
// on the standard error; a normal stop exits 0 after printing it on the standard output.
// Units are flushed and closed first; a file that could not be written whole is then named on
// the standard error and the status is non-zero.
[[noreturn]] void Stop(std::string_view message = {}, int status = 0);
[[noreturn]] void Error_Stop(std::string_view message = {}, int status = 1);

// The whole of a main program: takes the command line, runs the body and stops with its
// status.  A write beyond a file-size limit fails as a write (and is reported) instead of
// killing the process, and an exception that escapes the body is named before the error
// stop instead of aborting the process without a word.
[[noreturn]] void Run_Main(int argc, char** argv, const std::function<int()>& body);

}  // namespace platform

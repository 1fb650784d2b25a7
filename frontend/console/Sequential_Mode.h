// The sequential mode of the console program: one control file refined against a numbered
// series of data files (scan1, scan2, ... or scan001, scan002, ...), one job per file, the
// screen lines of the jobs in the log, one progress line per file on the console.  After
// each job its listings are deleted and, on request, its plot, reflection, microstructure
// and distance files are kept under the data file's own name.
//
// Command-line form:  code data.ext first last [flags] [n] [start] [-temp file]
//   flags: up to five characters y/Y (blanks between them allowed) keep the .prf, .hkl,
//   .mic/.str/.siz and .dis files and write the calculated-pattern files; then "n" skips
//   the final wait for Enter; then the start value of the file count.
#pragma once

#include <string>
#include <string_view>

namespace Console_Sequential {

inline constexpr int Data_Code_Length = 256;

extern std::string Data_Code;  // stem of the data-file names
extern int First_Number;
extern int Last_Number;
extern bool Save_Prf_Flag;
extern bool Save_Hkl_Flag;
extern bool Save_Micro_Flag;
extern bool Save_Dis_Flag;
extern bool Wait_At_End_Flag;
// Digits of every data-file number with leading zeros, or 0 for the numbers as they are.
extern int Padded_Width;

// Runs the series.  text is the rest of the command line after the start word, or blank to
// ask for everything at the keyboard.  Returns 0 when the series ran, 1 when the data-file
// names could not be worked out, no file was processed or a job of the series refined nothing.
// The starting control file is kept as code_init.pcr, and code_series.tsv gets one row of
// refined values per job.  A stop inside a job (a damaged data file) ends the process: the
// console names the file, the reason and the files not run, and the .seq file and the table
// end with that record.
int Sequential_Mode(std::string_view text);

// The parameters of the command-line form into the state above and the engine's switches;
// false when the line lacks the data-file name or the two numbers.
bool Read_Command_Parameters(std::string_view text);

// Works out Padded_Width from the files present: the smallest number as it is, else with
// leading zeros up to 8 digits.  False when no such file exists.
bool Find_Padded_Width(std::string_view extension);

// Data_Code followed by the number, as Padded_Width says.
std::string Numbered_Name(int number);

// The console line after each job.
std::string Progress_Line(std::string_view data_file, float chi2);
std::string Multi_Pattern_Progress_Line(int file_count, float chi2);
// The line of a job that refined nothing, with what went wrong in place of its chi2.
std::string Failed_Progress_Line(std::string_view data_file, std::string_view what);

// Copies of the job's files that the save flags ask for, each made only when its source
// exists; a copy that fails is reported in the log.
void Save_Job_Files();

}  // namespace Console_Sequential

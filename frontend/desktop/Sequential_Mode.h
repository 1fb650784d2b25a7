// The desktop's sequential mode: one starting control file refined against a numbered series
// of data files, one job per file, each starting from the control file the previous job
// rewrote.  The jobs' screen lines go to the log (code.log, unit 34), one chi-square line per
// file to the text pane, and chosen outputs of every job are kept under the data file's name.
//
// Command form (from the command line after "cyc"/"seq"):
//   code data[.ext] first last [five Y/N letters] [start of PARVAL] [-temp file]
// A blank command asks for the settings in dialog 101.
#pragma once

#include "platform/window/window.h"

#include <array>
#include <string>
#include <string_view>

namespace Desktop_Front_End {

// Save PRF, HKL, MIC/STR/SIZ and DIS files, write the CALC files.  The dialog sets all five;
// the command only switches options on.
extern std::array<bool, 5> Sequential_Options;
inline constexpr int Data_Code_Length = 256;
extern std::string Data_Code;
// The run-time formats of the file number: plain "(a,iK)" and zero-padded "(iW.W)" (blank
// when the numbers are not padded).
extern std::string Number_Format;
extern std::string Padded_Format;

inline constexpr int Log_Unit = 34;
inline constexpr int Sequential_Dialog = 101;

// Dialog 101 as it is laid out, in dialog units.
platform::window::Dialog_Table Sequential_Dialog_Table();

// Loads and shows dialog 101 (false when it cannot be shown), then waits for its buttons:
// Browse fills the starting control file from a file dialog; OK returns the fields; Cancel
// or closing the dialog's window returns cancelled.
void Sequential_Options_Dialog(std::string& pcr_code, std::string& data_code, std::string& data_ext,
                               int& first, int& last, std::array<bool, 5>& options, bool& cancelled);
// The same, for a dialog already shown.
void Answer_Sequential_Dialog(std::string& pcr_code, std::string& data_code, std::string& data_ext,
                              int& first, int& last, std::array<bool, 5>& options, bool& cancelled);

// Runs the series; command holds the command form above, or is blank.
void Sequential_Mode(std::string_view command);

// The name the zero-padded search reports when no width fits: the code and eight zeros when
// no width was tried, else the last padded name tried without its last character.
std::string Padded_Search_Name(std::string_view data_code, int start, int digits);

}  // namespace Desktop_Front_End

// Line reading of the resolution file on unit 13, shared by its three layouts: records cut
// to 132 characters and left-adjusted, comments skipped, a line stepped back over, values
// in free format over several lines, and the stop that names the file and the line.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Resolution_Function::Irf_Lines {

inline constexpr int IRF_Unit = 13;

// The file of pattern n was just opened: lines are counted from 0 again.
void Opened(int n);

// The next record into `line` (and IRF_Line); returns the iostat.
int Read_Record(std::string& line);
// The next record that is neither blank nor a comment ("!" or "#" first).
int Next_Data_Line(std::string& line);
bool Is_Comment_Or_Blank(std::string_view line);
// The last record read is read again next time.
void Step_Back();

// Words of a free-format text: separated by blanks and commas.
std::vector<std::string> Value_Tokens(std::string_view text);

// Fills `values` from the following records in free format.  Returns 0, IOSTAT_END when the
// file ends first, or a positive iostat for a word that is not a number (the record holding
// it is the last one read).
int Read_Free_Values(std::span<float> values);

// Ends the run: "<what>", in the resolution file of pattern n at the line read last.
[[noreturn]] void Stop_On_Line(int n, const std::string& what);

}  // namespace Resolution_Function::Irf_Lines

// What the layouts of the profile data reader share: the data file on unit 4 read record by
// record with the number of the line last read, the stops that name the file and that line,
// the point limit, the TSAMP keyword and the "DATT " line of the .rpa file.
#pragma once

#include <string>
#include <string_view>

namespace Profile_Data_Input::Data_Lines {

inline constexpr int Data_Unit = 4;
inline constexpr int Line_Length = 132;

// The file was just opened: lines count from 0 again.
void Opened();
// Number of the data-file line read last.
int Line_Number();
// The next record, cut or blank-padded to `length` characters; returns the iostat.
int Read_Record(std::string& line, int length = Line_Length);
// The last record read is read again next time.
void Step_Back();
// FindFMT on unit 4 with the line count kept in step with it.
void Find_Format(std::string& line, std::string_view descriptor, std::string& format);
// The data file of pattern n as it was opened: the name followed by its extension.
std::string File_Name(int n);

// Ends the run with `message` after a screen line naming the data file of pattern n and
// the line read last.
[[noreturn]] void Stop_On_Line(int n, std::string_view message);
// Ends the run with `message` after a screen line naming the data file of pattern n.
[[noreturn]] void Stop_On_File(int n, std::string_view message);
// Shows the FindFMT report and ends the run (" Program interrupted").
[[noreturn]] void Stop_On_FindFMT_Error(int n);

// Stops when `count` points exceed MaxPOINT, with the listing and screen lines of the limit.
void Check_Point_Limit(int n, int count);
// Refuses a scan whose step or range gives no point.
void Check_Scan(int n, float first, float step, float last);

// The TSAMP keyword anywhere in the line sets Tsample of pattern n (0 when unreadable).
void Read_Tsample(std::string_view line, int n);
// "DATT " with Numor, the set number and Tsample of pattern n, on unit 2.
void Write_DATT_Line(int n, int set_number);

}  // namespace Profile_Data_Input::Data_Lines

namespace Profile_Data_Input {
// The layouts chosen by the format code.
void Read_XY_Sigma_Data(int n);
}  // namespace Profile_Data_Input

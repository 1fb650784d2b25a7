// The whole control file of a job: the reading frame (title, header comments, layout, the
// job, file-name, output-flag, instrument, range, background and scattering lines, then the
// patterns and phases and the closing lines) and the writing frame that writes the same
// sections in the same order.  Every reader follows the error contract of Control_File.h.
#pragma once

#include "engine/services/Engine_Limits.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Control_File {

// The first line of the file (150 characters), kept for the writer.
extern std::string PCR_Title;
// The global chi-square of the previous run, read back from the comment the writer puts
// after the title (1.0e8 when absent), and the chi-square of this run that the writer puts
// there (nothing is written while it is 0 or less).
extern float Initial_Global_Chi2;
extern float Current_Global_Chi2;
// Pattern weights, normalised by the reader to sum 1 over the refined patterns.  They are
// read before the job state is cleared, so they live here.
extern std::array<float, Engine_Limits::Max_Patterns> W_PAT;
// Counts of refined reflections per phase and pattern and a per-phase scattering set-up
// integer that the run set-up fills: cleared before the phases of every read.
extern std::array<std::array<int, Engine_Limits::Max_Patterns>, Engine_Limits::NPHT> Phase_Reflection_Counts;
extern std::array<int, Engine_Limits::NPHT> Phase_Scattering_Setup;

// Reads the control file open on unit 1; arg 1 (the desktop Run command) asks for the
// pattern to be redrawn after every cycle.
void Read_Control_File(std::optional<int> arg);
// Writes the control file back: over itself when Pcr is 1, else to the job code + ".new".
// A failure sets FindFMT_Status 100 and IO_Error_Flag with the message; the control file
// is then left as it was.
void Write_Control_File();

// The sections of the reading frame, in file order.
void Read_Job_Lines();              // job lines and WGHT blocks (after the layout lines)
bool Read_Multi_Pattern_Lines(const std::string& npatt_line, int& counter);  // NPATT and W_PAT
void Read_Data_File_Names();
void Apply_Cry_Consequences();
void Read_Resolution_Names_And_Limits();
void Read_Output_Flags(std::optional<int> arg);
void Read_Instrument_Lines();       // wavelength, Bkpos/Wdt/Iabscor or sets, each with VARY/FIX
void Read_Vary_Fix_Lines(int p);
void Read_Sxtal_Laue_Sets(int p);
void Read_Range_Lines();
void Read_Background_Points_And_Regions();
void Read_Scattering_Entries();
void Read_Pattern_And_Phases();
void Read_Pattern_Instrument(int p);  // instrument line, microabsorption and background
// The writing sides, to `unit`.
void Write_Job_Lines(int unit);
void Write_File_Names(int unit);
void Write_Output_Flags(int unit);
void Write_Instrument_Lines(int unit);
void Write_Sxtal_Laue_Sets(int unit, int p);
void Write_Range_Lines(int unit);
void Write_Background_Points_And_Regions(int unit);
void Write_Pattern_Instrument(int unit, int p);

// The data-file name of a text: the extension is the text from the first point of its last
// path component on (6 characters); without one, the extension is blank.
void Split_Data_File_Name(const std::string& text, std::string& name, std::string& ext);
// The next existing file of a numbered series name_NNN (same digit count), or the name itself.
std::string Next_Series_Name(const std::string& name, const std::string& ext);
// The pattern's global values and codewords by slot (from 1); a run of slots of either
// array; one data line of `count` values (at most 10) into the values or the codewords.
float& GLB_Value(int p, int slot);
float& GLB_Code(int p, int slot);
std::span<const float> GLB_Slots(const std::array<float, Engine_Limits::NGL>& a, int first, int count);
bool Read_GLB_Line(int p, int first, int count, bool codes);
// The report line that names the line FindFMT counted last.
std::string At_Line_Text();
// The next line of unit 1 that is not a comment ("!" in column 1 once left-adjusted),
// left-adjusted and echoed; counted in `counter`.  The read's iostat.
int Next_Name_Line(std::string& line, int& counter);
inline bool Contains(const std::string& line, std::string_view key) { return line.find(key) != std::string::npos; }
// Keyword number: the integer read list-directed after `key` in `line`; false when the key
// is absent or the number cannot be read.
bool Keyword_Number(const std::string& line, const std::string& key, int& n);

}  // namespace Control_File

namespace Control_File {
// Puts the first file in place of the second in one step; false on failure.  Tests replace
// it to make the last step fail.
using Replace_File_Function = bool (*)(const std::string& from, const std::string& to);
extern Replace_File_Function Replace_File;
}  // namespace Control_File

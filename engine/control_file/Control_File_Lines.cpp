// How the control file is read, line by line, and how a section reports its own errors.
#include "engine/control_file/Control_File.h"

#include "engine/parameters/Refinement_Codes.h"
#include "engine/services/Engine_Limits.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <limits>
#include <array>

namespace Control_File {

using namespace QZTV_Strings;

// Fetches lines of the control file into shared buffers and turns failures into a status and a
// short report that the sections test. A section asks for a line by descriptor, which leaves the
// text in PCR_Line and its scanned layout in PCR_Format, or takes a raw record. A refused value
// ends in Report_Error with status 100, while an exhausted file gives -1. Since the buffers are
// global, a line's fields must be taken before the next line is read.
std::string PCR_Line;
std::string PCR_Descriptor;
std::string PCR_Format;
bool Echo_PCR = false;
int Echo_Unit = 0;
bool Single_Pattern_Layout = true;
int Refined_Count_Line = 0;

// Phase and pattern count from 1. An index outside the table gets a scratch integer reset to 0 on
// each such call, so it reads as 0 and a write to it is lost.
int& Irf_Line(int phase, int pattern) {
  static std::array<std::array<int, Engine_Limits::Max_Patterns>, Engine_Limits::NPHT> lines{};
  static int outside = 0;
  if (phase < 1 || phase > Engine_Limits::NPHT || pattern < 1 || pattern > Engine_Limits::Max_Patterns) return outside = 0;
  return lines[std::size_t(phase - 1)][std::size_t(pattern - 1)];
}

namespace {
constexpr std::size_t Basis_Size = std::size_t(3) * 12 * 9 * 384;
}

// The table is allocated, zeroed, on first access. Indices count from 0 and are unchecked, with
// component running fastest: (2, 11, 8, 383) gives 2 + 3 * (11 + 12 * (8 + 9 * 383)) = 124415, the
// last element.
float& Basis_Functions::operator()(int component, int function, int slot, int op) {
  if (Values.empty()) Values.assign(Basis_Size, 0.0f);
  return Values[std::size_t(component) + 3 * (std::size_t(function) + 12 * (std::size_t(slot) + 9 * std::size_t(op)))];
}
Basis_Functions BASR, BASI;

bool Read_Data_Line(std::string_view descriptor) {
  PCR_Descriptor = std::string(descriptor);
  FindFMT(Control_Unit, PCR_Line, PCR_Descriptor, PCR_Format, Echo_Unit);
  return FindFMT_Status == 0;
}

void Note_Read_Numbers(std::span<const float> values) {
  for (float v : values) Refinement_Codes::Note_Control_Number(v, FindFMT_Line_Number);
}

void Report_Read_Error(int ios) {
  // The offset of 100 keeps a read error apart from the end of file: an iostat of 5 becomes -105,
  // never -1.
  FindFMT_Status = ios == platform::IOSTAT_END ? -1 : -(100 + std::abs(ios));
  Report_FindFMT_Error(PCR_Line, 0);
  if (FindFMT_Report.count < 5)
    FindFMT_Report.lines[std::size_t(FindFMT_Report.count++)] =
        Run_IO::Input_Line_Text(FindFMT_Line_Number);
}

int Read_Direct_Line(std::string& text, int width, bool echo) {
  std::string record;
  const int ios = platform::Read_Line(Control_Unit, record);
  if (ios != 0) return ios;
  if (echo && Echo_PCR && Echo_Unit > 0) platform::Write_Line(Echo_Unit, Trim(record));
  // Resizing cuts as well as pads, and comes after the echo so that the echo shows the whole
  // record. On a failed read the caller's text is untouched.
  if (width > 0) record.resize(std::size_t(width), ' ');
  text = std::move(record);
  return 0;
}

// The flag must match the echo argument the line was read with, or the echo file steps back over a
// line that belongs to it.
void Put_Back_Line(bool echoed) {
  platform::Backspace_Unit(Control_Unit);
  if (echoed && Echo_PCR && Echo_Unit > 0) platform::Backspace_Unit(Echo_Unit);
}

void Report_Error(const std::vector<std::string>& lines) {
  FindFMT_Status = 100;
  FindFMT_Report = {};
  for (const std::string& line : lines) {
    if (FindFMT_Report.count >= 5) break;
    FindFMT_Report.lines[std::size_t(FindFMT_Report.count++)] = line.substr(0, FindFMT_Report_Line_Length);
  }
}

void Append_Error(std::string_view line) {
  FindFMT_Status = 100;
  // A full report loses its last line to the new one: with 5 lines n is 4 and the count stays 5.
  const int n = std::min(FindFMT_Report.count, 4);
  FindFMT_Report.lines[std::size_t(n)] = std::string(line.substr(0, FindFMT_Report_Line_Length));
  FindFMT_Report.count = n + 1;
}

bool Code_Known(int n, bool known, std::string_view what, std::string_view why) {
  if (known) return true;
  Report_Error({platform::Format("(A,A,I0,A,A)", what, " = ", n, " ", why)});
  return false;
}

bool Profile_Fits_Pattern(int npr, int uni, std::string_view what) {
  const auto& shape = Engine_State::Profile_Kind(npr);
  const bool tof_shape = shape.time_of_flight;
  // Uni 1 is time of flight and 0 constant wavelength. Npr 0 passes here whatever its table entry
  // says.
  if (uni == 1 && !shape.on_time_of_flight_pattern && npr != 0)
    return Code_Known(npr, false, what, "is a constant-wavelength shape: a time-of-flight pattern takes 7, 9, 10 or 13");
  if (uni == 0 && tof_shape)
    return Code_Known(npr, false, what, "is a time-of-flight shape: a constant-wavelength pattern takes 0 to 8, 11 or 12");
  return true;
}

bool Count_Within(int n, int low, int high, std::string_view what) {
  // Every count of the file passes here: the refusal is worded only for one out of range.
  if (n >= low && n <= high) return true;
  return Code_Known(n, false, what, platform::Format("(A,I0,A,I0)", "is outside its range ", low, " to ", high));
}


void Report_Non_Finite_Field(int field) {
  // The field's text: the blank-separated words of the line before any comment.
  std::string_view line(PCR_Line);
  line = line.substr(0, std::min(line.find('!'), line.size()));
  std::string text;
  // Runs of blanks, tabs and commas count as one separator: for "0.5, nan 3" and field 2, the
  // second pass finds "nan". A field beyond the last word leaves the text empty.
  for (std::size_t k = 0, n = 0; k < line.size() && n < std::size_t(field);) {
    const std::size_t start = line.find_first_not_of(" \t,", k);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t,", start), line.size());
    if (++n == std::size_t(field)) text = std::string(line.substr(start, end - start));
    k = end;
  }
  Report_Error({platform::Format("(A,I0,A,A,A)", " => Field ", field, " of the line (", text,
                                 ") is not a finite number in single precision"),
                Run_IO::Input_Line_Text(FindFMT_Line_Number)});
}

void Report_End_Of_File() {
  FindFMT_Status = -1;
  FindFMT_Report = {};
  FindFMT_Report.count = 1;
  FindFMT_Report.lines[0] = platform::Format("(A,I4)", " => Non FATAL End of file !,  logical unit: ", Control_Unit);
}

}  // namespace Control_File

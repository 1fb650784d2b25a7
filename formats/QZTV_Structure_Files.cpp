// Structure-file module base: the error state, files held in memory and the helpers that the
// readers share.
#include "formats/QZTV_Structure_Files.h"

#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace QZTV_Structure_Files {

bool Structure_Files_Error = false;
std::string Structure_Files_Error_Message;
std::string Structure_Files_Source;

void Init_Err_Structure_Files() {
  Structure_Files_Error = false;
  Structure_Files_Error_Message.clear();
}

namespace {
// The last Read_File_Lines met a line longer than any structure file holds.
bool Line_Too_Long = false;
}  // namespace

void Read_File_Lines(std::string_view File_Name, File_Lines_Type& Lines) {
  Lines = File_Lines_Type{};
  Line_Too_Long = false;
  const std::string name(QZTV_Strings::Trim(File_Name));
  int count = 0;
  QZTV_Strings::Init_Err_Strings();
  QZTV_Strings::Count_File_Lines(name, count);
  if (QZTV_Strings::Strings_Error_Flag) {
    // A line no structure file holds: the file is not one (or is an endless stream).
    Line_Too_Long = true;
    Structure_Files_Error = true;
    Structure_Files_Error_Message = "The line is longer than " + std::to_string(QZTV_Strings::Longest_File_Line) +
                                    " characters: no structure file holds such lines" + File_Place(name, count + 1);
    return;
  }
  if (count == 0) {
    Structure_Files_Error = true;
    // A missing file, a directory or one the user may not read is not an empty file; nor is a
    // FIFO or a device, which is not opened at all (a FIFO would wait for a writer).
    const std::string kind = platform::Input_File_Kind(name);
    const bool readable = platform::File_Exists(name) && kind.empty() && std::ifstream(name).is_open();
    Structure_Files_Error_Message =
        "The file " + name +
        (readable ? " contains nothing" : kind.empty() ? " cannot be opened" : " cannot be opened: it is " + kind + ", not a regular file") +
        File_Place(name, 1);
    return;
  }
  // Lines are kept whole: a reader that cut them would lose the values beyond the cut.
  Lines.Line_Texts.assign(std::size_t(count), std::string());
  QZTV_Strings::Get_File_Lines(name, count, Lines.Line_Texts);
  Lines.Line_Count = count;
}

std::string File_Place(std::string_view file, int line) {
  const std::string name(QZTV_Strings::Strip(file));
  const std::string at = "line: " + std::to_string(line) + ")";
  return name.empty() ? " (" + at : " (file: " + name + ", " + at;
}

std::string File_Place_Range(std::string_view file, int first, int last) {
  const std::string name(QZTV_Strings::Strip(file));
  const std::string at = "lines: " + std::to_string(first) + "-" + std::to_string(last) + ")";
  return name.empty() ? " (" + at : " (file: " + name + ", " + at;
}

namespace detail {

std::string_view Left_Adjusted(std::string_view text) {
  const auto p = text.find_first_not_of(' ');
  return p == std::string_view::npos ? std::string_view() : text.substr(p);
}

bool Begins_With(std::string_view text, std::string_view key) {
  const std::string_view t = Left_Adjusted(text);
  if (t.size() < key.size()) return false;
  return QZTV_Strings::Lower_Case(t.substr(0, key.size())) == QZTV_Strings::Lower_Case(key);
}

std::string Place(int line) { return File_Place(Structure_Files_Source, line); }

std::string Place_Range(int first, int last) { return File_Place_Range(Structure_Files_Source, first, last); }

void Fail(std::string_view message, std::string_view place) {
  Structure_Files_Error = true;
  Structure_Files_Error_Message = std::string(message.substr(0, std::min<std::size_t>(message.size(), Error_Message_Length)));
  Structure_Files_Error_Message += place;
}

Source_Name::Source_Name(std::string_view name) : saved(Structure_Files_Source) {
  Structure_Files_Source = std::string(name);
}

Source_Name::~Source_Name() { Structure_Files_Source = saved; }

bool Start_Counter(std::string_view file_name, int& n_phases, std::vector<std::string>& names,
                   std::vector<std::array<int, 2>>& ranges, File_Lines_Type& lines, std::string& name) {
  n_phases = 0;
  names.clear();
  ranges.clear();
  name = std::string(QZTV_Strings::Trim(file_name));
  Read_File_Lines(name, lines);
  // A file refused for what it holds keeps its own reason.
  if (Structure_Files_Error && Line_Too_Long) return false;
  Init_Err_Structure_Files();
  if (lines.Line_Count >= 1) return true;
  Fail("No lines were readen for " + name + " !!", File_Place(name, 1));
  return false;
}

int Open_Writer_Unit(const std::string& name) {
  int unit = platform::Unit_Of_File(name);
  if (unit > 0) {
    platform::Close_Unit(unit);
  } else {
    // Unit 61 only when free: another writer's connection is never taken over.
    unit = platform::Unit_Connected(61) ? platform::Get_Free_Unit_Number() : 61;
  }
  if (unit < 1 || platform::Open_Unit(unit, name, {platform::File_Status::Replace, platform::File_Action::Write}) != 0) {
    Fail("Error opening the file: " + name, "");
    return -1;
  }
  return unit;
}

Keyword_Line Find_Keyword_Line(std::span<const std::string> lines, int first, int last, std::string_view keyword,
                               char comment) {
  Keyword_Line found;
  const int top = std::min(last, int(lines.size()));
  for (int i = std::max(first, 1); i <= top; ++i) {
    const std::string_view line = Left_Adjusted(lines[std::size_t(i - 1)]);
    if (line.empty() || line[0] == '!' || (comment != '\0' && line[0] == comment)) continue;
    if (!Begins_With(line, keyword)) continue;
    found.index = i;
    const auto end = line.find(' ');
    found.rest = end == std::string_view::npos ? std::string() : std::string(Left_Adjusted(line.substr(end)));
    return found;
  }
  return found;
}

int Keyword_Numbers(std::span<const std::string> lines, int first, int last, std::string_view keyword,
                    std::span<float> values, Keyword_Line& found, char comment) {
  std::fill(values.begin(), values.end(), 0.0f);
  found = Find_Keyword_Line(lines, first, last, keyword, comment);
  if (found.index == 0) return 0;
  std::vector<int> ints(values.size());
  int n = 0;
  QZTV_Strings::GETNUM(found.rest, values, ints, n);
  return n;
}

}  // namespace detail
}  // namespace QZTV_Structure_Files

/*
 * Reads the resolution file on unit 13 one record at a time and keeps the line count that the
 * error stop reports. The other readers take their lines through Read_Record, so the count moves
 * forward there and back in Step_Back. Opened must come first for each file, since it resets the
 * count and sets the pattern whose file a stop names by default.
 */
#include "engine/data/Resolution_Function_Lines.h"

#include "engine/data/Resolution_Function.h"
#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cstdlib>

namespace Resolution_Function::Irf_Lines {

namespace {
int Resolution_Line_Number = 0;
int File_Pattern = 0;
}  // namespace

void Opened(int n) {
  Resolution_Line_Number = 0;
  File_Pattern = n;
}

// The cut comes before the left adjustment, so leading blanks use up part of the 132 characters:
// with 10 of them at most 122 remain. A failed read leaves the count, `line` and IRF_Line as they
// were.
int Read_Record(std::string& line) {
  std::string record;
  const int ios = platform::Read_Line(IRF_Unit, record);
  if (ios != 0) return ios;
  ++Resolution_Line_Number;
  record.resize(std::min(record.size(), std::size_t(IRF_Line_Length)));
  const std::size_t first = record.find_first_not_of(' ');
  line = first == std::string::npos ? std::string() : record.substr(first);
  IRF_Line = line;
  return 0;
}

bool Is_Comment_Or_Blank(std::string_view line) {
  // The length test must stay first, because front() on an empty view is undefined.
  return QZTV_Strings::Len_Trim(line) == 0 || line.front() == '!' || line.front() == '#';
}

int Next_Data_Line(std::string& line) {
  for (;;) {
    const int ios = Read_Record(line);
    if (ios != 0 || !Is_Comment_Or_Blank(line)) return ios;
  }
}

void Step_Back() {
  // The count goes back only when the unit did, otherwise later stops would name the wrong line.
  if (platform::Backspace_Unit(IRF_Unit) == 0) --Resolution_Line_Number;
}

std::vector<std::string> Value_Tokens(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Blank records add no words and are passed over, but comments are not skipped here: their words
// must read as numbers too. With 5 values wanted and 3 on each line, two records are read and the
// sixth number is dropped.
int Read_Free_Values(std::span<float> values) {
  std::size_t filled = 0;
  std::string line;
  while (filled < values.size()) {
    const int ios = Read_Record(line);
    if (ios != 0) return ios;
    for (const std::string& word : Value_Tokens(line)) {
      if (filled == values.size()) break;
      float v = 0.0f;
      const int bad = platform::List_Read_Word(word, v);
      // A negative code is replaced by a positive one, so that a bad word is not taken for the end
      // of the file.
      if (bad != 0) return bad > 0 ? bad : platform::IOSTAT_READ_VALUE;
      values[filled++] = v;
    }
  }
  return 0;
}

void Stop_On_Line(int n, const std::string& what) {
  // An n of 0 or less falls back on the pattern given to Opened.
  const std::string name(QZTV_Strings::Trim(Run_IO::Resolution_File_Names(n > 0 ? n : File_Pattern)));
  Run_IO::Stop_With_Message(" => Error in the instrumental resolution file " + name + ", line " +
                                std::to_string(Resolution_Line_Number) + ": " + what,
                            1);
  std::exit(1);  // the stop above ends the run; never reached
}

}  // namespace Resolution_Function::Irf_Lines

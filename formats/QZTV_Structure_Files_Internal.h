// Helpers shared by the source files of the structure-file module (not for callers).
#pragma once

#include "formats/QZTV_Structure_Files.h"

#include <array>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QZTV_Structure_Files::detail {

// The text without its leading blanks.
std::string_view Left_Adjusted(std::string_view text);
// Whether the left-adjusted text begins with the key, case ignored.
bool Begins_With(std::string_view text, std::string_view key);
// " (file: NAME, line: N)" or " (line: N)" when the lines came from no file.
std::string Place(int line);
// The same for a range: " (file: NAME, lines: N1-N2)".
std::string Place_Range(int first, int last);
// Sets the module error state: the message (cut to 150 characters) and the place.
void Fail(std::string_view message, std::string_view place);

// Names the file of the lines being read while it lives (messages then carry it).
struct Source_Name {
  std::string saved;
  explicit Source_Name(std::string_view name);
  ~Source_Name();
};

// The start of a phase counter: the error state cleared, the outputs emptied and the file's
// lines loaded; false with "No lines were readen for NAME !!" when it has none.
bool Start_Counter(std::string_view file_name, int& n_phases, std::vector<std::string>& names,
                   std::vector<std::array<int, 2>>& ranges, File_Lines_Type& lines, std::string& name);

// The unit for a writer of the module: the unit that has the file open (closed first), else
// 61 when it is free, else the first free unit; the file opened afresh for writing.  -1 with
// "Error opening the file: NAME" in the error state when it cannot be opened.
int Open_Writer_Unit(const std::string& name);

// The lines First..Last of phase Phase of a KXQ file: phase k runs from its own "phase_" line to
// the next one (included).  More than 21 "phase_" lines, or a phase outside 1 to 20, is an
// error with a message (false).
bool KXQ_Phase_Range(std::span<const std::string> Lines, int n, int Phase, int& First, int& Last);

struct Keyword_Line {
  int index = 0;     // 0 when no line of the range holds the keyword
  std::string rest;  // the line after its first word, left-adjusted, in its own case
};
// The first line of first..last (within the array) whose first word begins with the keyword,
// case ignored; blank lines, lines beginning with "!" and lines beginning with the comment
// character (when not '\0') are passed over.  A keyword is taken only at the start of a line,
// so a title holding the word is never read as the keyword's line.
Keyword_Line Find_Keyword_Line(std::span<const std::string> lines, int first, int last, std::string_view keyword,
                               char comment = '\0');

// The plain numbers after the keyword's word on that line (GETNUM; the string module's error
// state tells a word that is no number); 0 when no line holds the keyword.  Values beyond the
// room of `values` are not stored.
int Keyword_Numbers(std::span<const std::string> lines, int first, int last, std::string_view keyword,
                    std::span<float> values, Keyword_Line& found, char comment = '\0');

// ---------------------------------------------------------------------------------------
// CIF 1.1 syntax: values are tokens (bare words, quoted values whose quote closes only before
// white space, semicolon text fields, the unknown "?" and the inapplicable "."); data names
// are matched whole and without regard to case; loops are token streams, one value per data
// name of their header.
// ---------------------------------------------------------------------------------------
struct CIF_Value {
  std::string text;   // without quotes; a text field without its semicolon lines
  int line = 0;       // where the value begins
  char kind = 'b';    // 'b' bare, 'q' quoted, 't' text field, '?' unknown, '.' inapplicable
  bool stray = false; // more values followed it before the next data name (a value with blanks
                      // that was not quoted)
  bool Missing() const { return kind == '?' || kind == '.'; }
};

struct CIF_Loop {
  std::vector<std::string> tags;  // lower case
  std::vector<CIF_Value> values;  // row by row
  int line = 0;                   // of the loop_ word
  int Column(std::string_view tag) const;  // from 0; -1 when absent
  int Rows() const { return tags.empty() ? 0 : int(values.size() / tags.size()); }
  const CIF_Value& At(int row, int column) const { return values[std::size_t(row) * tags.size() + std::size_t(column)]; }
};

struct CIF_Item {
  std::string tag;  // lower case
  int line = 0;
  CIF_Value value;
};

struct CIF_Block {
  std::string name;      // after "data_", as written; blank for lines before any data_ word
  bool header = false;   // a data_ word opened it
  int first_line = 0;
  std::vector<CIF_Item> items;
  std::vector<CIF_Loop> loops;
  // The value of a data name given alone, or the first value of its loop column.
  const CIF_Value* Value(std::string_view tag, int* tag_line = nullptr) const;
  const CIF_Loop* Loop_With(std::string_view tag) const;
};

// Parses lines first..last into blocks: one for the lines before the first data_ word (when it
// holds anything or when there is no data_ word), then one per data_ word.  A malformed file
// (a quote or text field that does not close) gives false with the message and its line.
bool Parse_CIF(std::span<const std::string> lines, int first, int last, std::vector<CIF_Block>& blocks,
               std::string& message, int& line);

}  // namespace QZTV_Structure_Files::detail

// Helpers shared by the source files of the structure-file module (not for callers).
#pragma once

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

}  // namespace QZTV_Structure_Files::detail

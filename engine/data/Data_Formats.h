// The data-file formats: one row per format code Ins of a pattern whose profile is read from a
// data file, and everything that tells one format from another reads it.  A row holds the
// code, the layout in a few words, the routine that reads it, the line of the listings that
// names it for a pattern, and the keywords that open the headings of its files.  The control
// file refuses a code that has no row (with the list of codes made from the rows), the reader
// calls the routine of the pattern's row, the set-up lists the row's line, and a file that opens
// with the heading keyword of another format is refused by every code whose row does not name
// that keyword.  A new format is one new row (and its reader).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace Profile_Data_Input {

struct Data_Format {
  int code = 0;           // Ins
  std::string_view name;  // the layout, in a few words
  // Reads the observed profile of pattern n from its open data file (as Read_Profile_Data).
  void (*reader)(int n) = nullptr;
  // The line of the .out and .sum that names the format, the pattern number following.
  std::string_view listing;
  // The keywords that may open the heading of a file of this format: a file read with any
  // other format code is refused at a line that opens with one of them.  A code with a minus
  // sign reads the files of its positive code in another layout, so only the positive codes'
  // rows name keywords.
  std::array<std::string_view, 5> headings = {};
};

// Every format, in the order of their codes, the codes with a minus sign after the others.
std::span<const Data_Format> Data_Formats();
// The row of code `ins`, or nullptr for a code the reader does not know.
const Data_Format* Find_Data_Format(int ins);
inline bool Known_Data_Format(int ins) { return Find_Data_Format(ins) != nullptr; }
// The known codes for a message: the runs of consecutive codes from 0 up as "a to b", then
// the codes with a minus sign, the last joined by "or" ("0 to 14, -4, -11 or -14").
std::string Known_Data_Formats_Text();
// True when the files of format code `ins` (read as its positive code) may open with the
// heading keyword `keyword`.
bool Format_Opens_With(int ins, std::string_view keyword);

}  // namespace Profile_Data_Input

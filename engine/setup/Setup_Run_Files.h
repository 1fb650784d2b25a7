// The small text files that the set-up reads (numerical profile, intensity corrections,
// backgrounds, variance corrections, histograms, temperatures): read record by record on an
// open unit with the number of the line read last, so that a file that does not read stops
// the run with a message naming the file and the line.
#pragma once

#include "platform/format.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Setup_Run {

struct Input_File {
  int unit = 0;
  std::string name;
  int line = 0;  // number of the line read last

  // The next record; its iostat (0, IOSTAT_END, or an error).
  int Next_Record(std::string& text);
  // The next `count` words of free-format input, starting with the next record and going on
  // over as many records as needed (the rest of the last record is ignored); words are
  // separated by blanks or commas, a slash ends the input.  0, or IOSTAT_END when the file
  // (or a slash) ends first.
  int Next_Words(int count, std::vector<std::string>& words);
  // Free-format reals (and integers) from the next records: 0, IOSTAT_END when the file ends
  // first, a positive value at a word that is not a number of its kind.
  int Free_Reals(std::span<float> values);
  int Free_Integers(std::span<int> values);
  // A screen line naming the file and the line read last, then the stop with `message`.
  [[noreturn]] void Stop_At_Line(std::string_view message) const;
  // A screen line naming the file, then the stop with `message`.
  [[noreturn]] void Stop_On_File(std::string_view message) const;
};

// The words of a record of free-format input: separated by blanks, commas or tabs, up to a
// slash (slash_met tells whether one ended them).
std::vector<std::string> Split_Words(std::string_view text, bool* slash_met = nullptr);

// A word of free-format input read as a value of its kind: false when it is not one.
bool Word_Value(const std::string& word, float& value);
bool Word_Value(const std::string& word, int& value);

// Opens an existing file for reading on the unit, positioned at its start: false when it
// cannot be opened.
bool Open_Old(int unit, const std::string& name);

}  // namespace Setup_Run

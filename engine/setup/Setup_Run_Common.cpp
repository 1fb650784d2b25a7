// The set-up state shared by its stages, the helpers they share, and the reading of the small
// text files of the set-up.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/data/Profile_Data_Lines.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Run_Files.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <cstdlib>
#include <string>

namespace Setup_Run {

// Turns small text files into words and numbers and routes set-up messages to the listings or to a
// stop. Input_File reads in layers: Free_Reals and Free_Integers ask Next_Words for words, which
// draws records through Next_Record, the one place that advances the line count. That count is
// what Stop_At_Line reports, so reading the unit by another way would make its messages name the
// wrong line. A failed read is handed back as a status, except for an over-long record, which
// stops the run at once.
bool Numerical_Profile_Read = false;
std::array<std::array<float, Engine_Limits::NPR>, Engine_Limits::INPR> Numerical_Profile_Second{};

void Start_Setup() {
  // Only the flag is reset; Numerical_Profile_Second keeps whatever it held.
  Numerical_Profile_Read = false;
}

std::string Listing_Title() {
  std::string_view title = Control_File::PCR_Title;
  // substr shortens itself at the end of the title, so a title under four characters just compares
  // unequal. The cut at 146 below counts from after the removed prefix.
  if (title.substr(0, 4) == "COMM") title.remove_prefix(4);
  return std::string(QZTV_Strings::Trim(title.substr(0, 146)));
}

void Out(std::string_view line) { platform::Write_Line(Out_Unit, line); }
void Sum(std::string_view line) { platform::Write_Line(Sum_Unit, line); }

void Stop(std::string_view message) {
  Run_IO::Stop_With_Message(message, 1);
  std::abort();  // not reached: a stop with flag 1 ends the program
}

void Write_Both(std::string_view line) {
  platform::Write_Line(Out_Unit, line);
  platform::Write_Line(Sum_Unit, line);
}

void Stop_On_Open_Error() {
  if (Run_IO::IO_Error_Flag) Stop(Run_IO::IO_Error_Message);
}

// ---------------------------------------------------------------------------------------
// Input files
// ---------------------------------------------------------------------------------------

int Input_File::Next_Record(std::string& text) {
  // No such file holds a line longer than a data file may: a file that is an endless stream
  // stops at the bound, with its line, instead of filling the memory.
  const std::size_t longest = Profile_Data_Input::Data_Lines::Longest_Line();
  // The limit must be in place before the first read; line is still 0 then.
  if (line == 0) platform::Set_Record_Limit(unit, longest);
  const int ios = platform::Read_Line(unit, text);
  if (ios == platform::IOSTAT_LONG_RECORD) {
    // The over-long record is counted before the stop, so that the message names that line and not
    // the one before it.
    ++line;
    Stop_At_Line(" The line is longer than " + std::to_string(longest) + " characters: no such file holds such lines ");
  }
  // End of file or an error leaves the count at the last record that was read.
  if (ios == 0) ++line;
  return ios;
}

std::vector<std::string> Split_Words(std::string_view text, bool* slash_met) {
  std::vector<std::string> words;
  if (slash_met) *slash_met = false;
  // The carriage return counts as a separator so that lines ending in CR LF do not leave it stuck
  // to their last word. A run of separators is skipped as one: "1,,2" gives two words, not an
  // empty one between.
  auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r'; };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && separator(text[i])) ++i;
    if (i >= text.size()) break;
    // A slash also ends a word it touches: "12/3" gives the word "12" and sets slash_met.
    if (text[i] == '/') {
      if (slash_met) *slash_met = true;
      break;
    }
    const std::size_t start = i;
    while (i < text.size() && !separator(text[i]) && text[i] != '/') ++i;
    words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

int Input_File::Next_Words(int count, std::vector<std::string>& words) {
  words.clear();
  while (int(words.size()) < count) {
    std::string text;
    // On a failed read, words still holds what was gathered before it.
    if (const int ios = Next_Record(text); ios != 0) return ios;
    bool slash = false;
    for (auto& w : Split_Words(text, &slash)) {
      if (int(words.size()) == count) break;
      words.push_back(std::move(w));
    }
    // A slash matters only when words are still wanted: "1 2 /" satisfies a count of 2, but ends
    // the input for a count of 3.
    if (slash && int(words.size()) < count) return platform::IOSTAT_END;
  }
  return 0;
}

namespace {
template <class T>
int Free_Values(Input_File& f, std::span<T> values) {
  std::vector<std::string> words;
  // Nothing is converted until enough words are there. If a word then fails to convert, the values
  // before it are already stored.
  if (const int ios = f.Next_Words(int(values.size()), words); ios != 0) return ios;
  for (std::size_t k = 0; k < values.size(); ++k)
    if (!Word_Value(words[k], values[k])) return 1;
  return 0;
}
}  // namespace

int Input_File::Free_Reals(std::span<float> values) { return Free_Values(*this, values); }
int Input_File::Free_Integers(std::span<int> values) { return Free_Values(*this, values); }

void Input_File::Stop_At_Line(std::string_view message) const {
  Run_IO::Write_Screen_Line(" File " + name + ", line " + std::to_string(line) + ":");
  Run_IO::Stop_With_Message(message, 1);
  std::abort();
}

void Input_File::Stop_On_File(std::string_view message) const {
  Run_IO::Write_Screen_Line(" File " + name + ":");
  Run_IO::Stop_With_Message(message, 1);
  std::abort();
}

bool Word_Value(const std::string& word, float& value) { return platform::List_Read(word, value) == 0; }
bool Word_Value(const std::string& word, int& value) { return platform::List_Read(word, value) == 0; }

bool Open_Old(int unit, const std::string& name) {
  return platform::Open_Unit(unit, name, {platform::File_Status::Old, platform::File_Action::Read}) == 0;
}

}  // namespace Setup_Run

// String utilities and free-format readers of the crystallographic library.
#include "numerics/QZTV_Strings.h"

#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>

namespace QZTV_Strings {

// Handles blank-padded text: trimming, searching and replacing, reading numbers, fractions and
// matrix settings, and writing them back. FindFMT turns a short field descriptor and a data line
// into an explicit edit format, and the keyword readers search stored lines and pass what follows
// the keyword to the number readers. Two separate error states are shared, one for the general
// string routines and one for FindFMT with its line counter and report. Many readers clear the
// string error on entry, so it has to be tested before the next call. Columns are mostly counted
// from 1, with 0 for not found, while the string class counts from 0.
bool Strings_Error_Flag = false;
std::string Strings_Error_Message;

void Init_Err_Strings() {
  Strings_Error_Flag = false;
  Strings_Error_Message.clear();
}

// The latest message replaces the earlier one, so callers that want to keep the cause build it
// into the new text. Longer messages are cut.
void Set_Strings_Error(std::string_view message) {
  Strings_Error_Flag = true;
  Strings_Error_Message.assign(message.substr(0, Error_Message_Length));
}

// ---------------------------------------------------------------------------------------
// Text case, blanks, substrings and file names
// ---------------------------------------------------------------------------------------
int Len_Trim(std::string_view text) {
  // Only blanks count as padding: a trailing tab is part of the text and adds to the length.
  const auto p = text.find_last_not_of(' ');
  return p == std::string_view::npos ? 0 : int(p) + 1;
}

std::string_view Trim(std::string_view text) { return text.substr(0, std::size_t(Len_Trim(text))); }

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view Strip(std::string_view text) {
  const auto p = text.find_first_not_of(' ');
  if (p == std::string_view::npos) return {};
  return Trim(text.substr(p));
}

std::string_view Field(std::string_view text, std::size_t length) {
  // The cut comes before the trim, so blanks that end up last after the cut are dropped as well.
  return Trim(text.substr(0, std::min(text.size(), length)));
}

// The result has exactly the given length: with length 5, "abc" gains two blanks and "abcdef"
// loses its last letter.
std::string Padded(std::string_view text, std::size_t length) {
  std::string out(text.substr(0, std::min(text.size(), length)));
  out.resize(length, ' ');
  return out;
}

void Upper_Case_In_Place(std::string& text) {
  // Works on the 26 plain letters only and does not depend on the locale; the length stays the
  // same, so positions found in a converted copy fit the original.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
}

void Lower_Case_In_Place(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
}

std::string Upper_Case(std::string_view text) {
  std::string s(text);
  Upper_Case_In_Place(s);
  return s;
}

std::string Lower_Case(std::string_view text) {
  std::string s(text);
  Lower_Case_In_Place(s);
  return s;
}

std::string Remove_Blanks(std::string_view text) {
  const std::size_t lt = std::size_t(Len_Trim(text));
  std::string s;
  s.reserve(lt);
  for (std::size_t i = 0; i < lt; ++i)
    if (text[i] != ' ') s.push_back(text[i]);
  // The length stays that of the trimmed input: "a b" becomes "ab" and one blank. Callers that
  // need the bare text trim the result again.
  s.resize(lt, ' ');
  return s;
}

bool Same_Text_Sets(std::span<const std::string> list1, int count1,
                    std::span<const std::string> list2, int count2) {
  if (count1 != count2) return false;
  // The counts are held to the real list sizes, so a count that is too large cannot read past a
  // list. Order and trailing blanks do not matter.
  const int n1 = std::min<int>(count1, int(list1.size()));
  const int n2 = std::min<int>(count2, int(list2.size()));
  for (int i = 0; i < n1; ++i) {
    const std::string_view a = Trim(list1[std::size_t(i)]);
    bool found = false;
    for (int j = 0; j < n2 && !found; ++j) found = Trim(list2[std::size_t(j)]) == a;
    if (!found) return false;
  }
  return true;
}

int Count_Substring(std::string_view text, std::string_view sub) {
  const std::string_view s = Trim(sub);
  // An empty pattern matches everywhere without advancing: count nothing.
  if (s.empty()) return 0;
  const std::string_view t = Trim(text);
  int n = 0;
  std::size_t from = 0;
  for (;;) {
    const auto p = t.find(s, from);
    if (p == std::string_view::npos) break;
    ++n;
    // The search goes on behind the hit, so overlapping occurrences count once: "aaaa" holds "aa"
    // twice.
    from = p + s.size();
  }
  return n;
}

std::string Before_Last_Substring(std::string_view text, std::string_view sub) {
  const std::string_view t = Trim(text);
  const std::string_view s = Trim(sub);
  std::string r(t);
  if (!s.empty()) {
    const auto p = t.rfind(s);
    if (p != std::string_view::npos) {
      // The result is padded back to the trimmed length: "a.b.c" cut at "." gives "a.b" and two
      // blanks. Without a match the trimmed text comes back whole.
      r.assign(t.substr(0, p));
      r.resize(t.size(), ' ');
    }
  }
  return r;
}

std::string After_Last_Separator(std::string_view text, std::string_view sep) {
  const std::string_view s = Trim(sep);
  if (s.empty()) return std::string();
  const auto p = text.rfind(s);
  // Text without the separator comes back unchanged, while an empty separator gives an empty
  // result.
  if (p == std::string_view::npos) return std::string(text);
  return std::string(text.substr(p + 1));
}

namespace {
// Position (0-based) of the last directory separator, or npos.
std::size_t last_separator(std::string_view path) { return path.find_last_of("/\\"); }
}  // namespace

std::string Directory_Part(std::string_view path) {
  const auto p = last_separator(path);
  // A path without a separator is returned as it is, not as an empty directory.
  if (p == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, p));
}

std::string Extension_Part(std::string_view path, bool keep_dot) {
  const auto sep = last_separator(path);
  const std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  const auto p = path.rfind('.');
  // A dot before the last separator belongs to a directory name, so "run.1/data" has no extension.
  if (p == std::string_view::npos || p < start) return std::string();
  return std::string(path.substr(keep_dot ? p : p + 1));
}

void Char_Positions(std::string_view text, char ch, std::span<int> pos, int& n) {
  n = 0;
  const std::size_t lt = std::size_t(Len_Trim(text));
  for (std::size_t i = 0; i < lt; ++i) {
    char c = text[i];
    if (c == '"') {
      // A quoted part is passed over whole; an unclosed quote runs to the end of the text.
      const auto q = text.find('"', i + 1);
      i = (q == std::string_view::npos || q >= lt) ? lt - 1 : q;
      c = text[i];
    }
    // Hits beyond the room of pos are dropped silently, and n counts the stored ones only.
    if (c == ch && std::size_t(n) < pos.size()) pos[std::size_t(n++)] = int(i) + 1;
  }
}

void Substring_Positions(std::string_view text, std::string_view sub, std::span<int> pos, int& n) {
  n = 0;
  const std::string_view s = Trim(sub);
  const std::size_t lt = std::size_t(Len_Trim(text));
  // The search moves on one column at a time, so overlapping hits are all reported: "aa" in "aaa"
  // gives 1 and 2. It ends when pos is full.
  for (std::size_t i = 0; i < lt && std::size_t(n) < pos.size(); ++i)
    if (text.substr(i, s.size()) == s && i + s.size() <= text.size()) pos[std::size_t(n++)] = int(i) + 1;
}

void Replace_Substring(std::string& text, std::string_view old_text, std::string_view new_text,
                       std::string& message) {
  message.clear();
  const std::size_t length = text.size();
  // An empty pattern would be found everywhere without advancing.
  if (old_text.empty()) return;
  // This branch covers the case where the new text cannot bring back the old one by itself.
  // Replacing "ab" by "b" in "aab" takes two passes, through "ab" to "b", padded to the original
  // three characters.
  if (new_text.find(old_text) == std::string_view::npos) {
    // A replacement may form a new occurrence across its edges, so each pass searches the
    // whole text again.  The bound on the size only stops pathological patterns that would
    // keep forming occurrences.
    const std::size_t limit = std::max<std::size_t>(length, 1) * 64 + 65536;
    for (;;) {
      const auto p = text.find(old_text);
      if (p == std::string::npos) break;
      std::string r(text.substr(0, p));
      r.append(new_text);
      r.append(text.substr(p + old_text.size()));
      // The text does not become shorter than it was on entry, so fixed-width callers keep their
      // length.
      if (r.size() < length) r.resize(length, ' ');
      // Trailing blanks past the original length carry nothing.
      if (r.size() > length) r.resize(std::max<std::size_t>(length, std::size_t(Len_Trim(r))));
      text.swap(r);
      if (text.size() > limit) break;
    }
    return;
  }
  // new_text holds old_text: replace all occurrences in one cut-and-join.
  const std::string_view s = Trim(old_text);
  if (s.empty()) return;
  const std::string_view t = Trim(text);
  // The hits are collected before anything is replaced. Searching again after each replacement
  // would find the old text inside the new one without end.
  std::vector<std::size_t> starts;
  for (std::size_t from = 0;;) {
    const auto p = t.find(s, from);
    if (p == std::string_view::npos) break;
    starts.push_back(p);
    from = p + s.size();
  }
  const std::size_t k = starts.size();
  if (k == 0) return;
  constexpr std::size_t Piece_Length = 1024;
  const std::string_view full(text);
  // A piece loses its trailing blanks and is held to Piece_Length characters.
  auto piece = [&](std::size_t from, std::size_t to) {  // [from, to) of the text
    if (from >= to || from >= full.size()) return std::string_view();
    return Trim(full.substr(from, std::min(to - from, Piece_Length)));
  };
  std::size_t largest_gap = 0;
  for (std::size_t j = 1; j < k; ++j) largest_gap = std::max(largest_gap, starts[j] - starts[j - 1]);
  // A longer gap between two hits can lose its end to that limit. The message warns of it, but the
  // replacement is still carried out.
  if (k >= 2 && largest_gap > Piece_Length)
    message = " => Warning! ... string too long to be fetch into the splitted_string";
  std::string r;
  for (std::size_t j = 0; j < k; ++j) {
    const std::size_t from = j == 0 ? 0 : starts[j - 1] + old_text.size();
    r.resize(std::size_t(Len_Trim(r)));
    r.append(piece(from, starts[j]));
    r.append(new_text);
  }
  r.resize(std::size_t(Len_Trim(r)));
  r.append(piece(starts[k - 1] + old_text.size(), full.size()));
  if (r.size() < length) r.resize(length, ' ');
  // The text changes only here, because the pieces are views into it until the result is complete.
  text.swap(r);
}

// Takes the lowest unit that is not connected, or -1 when none is left. Nothing is reserved: a
// second call before the unit is opened gives the same number.
void Get_Free_Unit(int& unit) {
  unit = -1;
  for (int u = platform::Min_Unit; u <= platform::Max_Unit; ++u)
    if (!platform::Unit_Connected(u)) {
      unit = u;
      return;
    }
}

int Get_Free_Unit() {
  int u;
  Get_Free_Unit(u);
  return u;
}


// ---------------------------------------------------------------------------------------
// Free-format data line reader
// ---------------------------------------------------------------------------------------
int FindFMT_Status = 0;
// FindFMT raises this once per call and once more for each blank or comment line it skips, so that
// reports can name the line in the input file.
int FindFMT_Line_Number = 0;
FindFMT_Report_Type FindFMT_Report;

// The entry for a status is found at status + 2: entry 0 is the read error, entry 1 the end of
// file and entry 2 no error. Status 12 is the last one, at entry 14.
const std::array<std::string_view, 15> FindFMT_Messages = {
    "FindFMT: data line FORTRAN read error nber:",
    "FindFMT: End of file !",
    "FindFMT: no error",
    "FindFMT: empty format descriptor (0 field) !",
    "FindFMT: data string, read error !",
    "FindFMT: integer field found real !",
    "FindFMT: begged dot, sign or 'e' character !",
    "FindFMT: invalid character in an integer field !",
    "FindFMT: invalid field in format descriptor !",
    "FindFMT: invalid character in a numeric field !",
    "FindFMT: 0 character in current field !",
    "FindFMT: format string length exceeded !",
    "FindFMT: separator missing !",
    "FindFMT: incomplete E or D format !",
    "FindFMT: incomplete number !",
};

namespace {
// The number codes are negative so that they cannot meet the text codes, which are 48 plus the
// field width.
constexpr int Code_Integer = -1;
constexpr int Code_Real = -2;

std::string report_line(std::string text) {
  if (text.size() > std::size_t(FindFMT_Report_Line_Length)) text.resize(std::size_t(FindFMT_Report_Line_Length));
  return text;
}

// Adds a report line when there is room (the report holds five).
void add_report_line(std::string text) {
  if (FindFMT_Report.count >= int(FindFMT_Report.lines.size())) return;
  FindFMT_Report.lines[std::size_t(FindFMT_Report.count++)] = report_line(std::move(text));
}

void add_line_number_line() {
  add_report_line(platform::Format("(A,I6,A)", " => Please check your input file at line: ", FindFMT_Line_Number, " !"));
}

void report_with_line_number(std::string_view line, int position) {
  // The report has to come first, because it empties the stored lines before it writes its own.
  Report_FindFMT_Error(line, position);
  add_line_number_line();
}

inline char at(std::string_view s, int col) {  // column col (1-based); blank beyond the end
  return col >= 1 && std::size_t(col) <= s.size() ? s[std::size_t(col - 1)] : ' ';
}

inline bool is_sign(char c) { return c == '+' || c == '-'; }
inline bool is_exponent(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

void FindFMT_Reset(int start) {
  // Because FindFMT counts up before it reads, a start of 0 makes the first line number 1.
  FindFMT_Line_Number = start;
  FindFMT_Report = FindFMT_Report_Type{};
}

void Add_To_Line_Number(int n) { FindFMT_Line_Number += n; }

// Turns the next descriptor character into a field code and moves index on. The digits 1 to 9 are
// text widths and the letters A to E widths 10 to 14, so C gives 48 + 12 = 60. The descriptor must
// be in upper case. Past its end the code is 0 with no error.
void FindFMT_Next_Descriptor(int& code, std::string_view descriptor, int& index, int length) {
  ++index;
  code = 0;
  if (index > length) return;
  const char c = at(descriptor, index);
  if (c == 'I')
    code = Code_Integer;
  else if (c == 'F')
    code = Code_Real;
  else if (c >= '1' && c <= '9')
    code = 48 + (c - '0');
  else if (c >= 'A' && c <= 'E')
    code = 48 + 10 + (c - 'A');
  else
    FindFMT_Status = 6;
}

// The position is the last column already used, so the field starts at the next one. The skipped
// columns are returned separately and become a tr edit, while the code is changed to the width
// really found.
void FindFMT_Scan_Text_Field(int& code, std::string_view line, int nl, int& position, int& skip) {
  skip = 0;
  // At the end of the line the code keeps its full width, and the field will read blanks.
  if (position >= nl) return;
  // Once two or more columns have been used, a blank or tab must separate the fields. Otherwise
  // the position moves to the offending column, so that the report can mark it.
  if (position >= 2) {
    const char c = at(line, position + 1);
    if (c != ' ' && c != '\t') {
      FindFMT_Status = 10;
      position = position + 1;
      return;
    }
    ++position;
    skip = 1;
  }
  while (position < nl && at(line, position + 1) == ' ') {
    ++position;
    ++skip;
  }
  if (position >= nl) return;
  const int w = code - 48;
  int k = 0;
  // The word ends at the given width or at the first blank or tab. With descriptor 4 and the line
  // "AB 12" it takes two columns, and the code becomes 50.
  while (k < w && position < nl) {
    const char c = at(line, position + 1);
    if (c == ' ' || c == '\t') break;
    ++position;
    ++k;
  }
  if (k == 0) {
    // A tab where the text should begin; the marker goes to the column before it.
    FindFMT_Status = 8;
    return;
  }
  code = 48 + k;
}

// Finds the width of an integer or real field without converting it. The count includes the
// leading blanks, so it can be used directly as the edit width.
void FindFMT_Scan_Number_Field(int kind, std::string& line, int nl, int& position, int& count) {
  const bool real = kind == Code_Real;
  const int start = position;
  int n = 0;
  bool sign = false;
  count = 0;
  // Leading blanks and sign.
  int col = start;
  for (;;) {
    ++col;
    ++n;
    // The line ended before a digit was found. If blanks were passed, they form a blank field;
    // with no column at all the status becomes 8.
    if (col > nl) {
      count = n - 1;
      if (count == 0) FindFMT_Status = 8;
      position = start + count;
      return;
    }
    char c = at(line, col);
    if (c == '\t') {
      // A tab right after the previous field is turned into a blank in the line itself, because
      // the line is read later with the format built here. A later tab ends the field as a blank
      // one, unless a sign came before it.
      if (n == 1 && col >= 2) {
        line[std::size_t(col - 1)] = ' ';
        c = ' ';
      } else {
        if (sign) {
          FindFMT_Status = 12;
          position = col;
          return;
        }
        count = n - 1;
        if (count == 0) FindFMT_Status = 8;
        position = start + count;
        return;
      }
    }
    if (is_sign(c)) {
      sign = true;
      continue;
    }
    if (c == ' ') {
      // A sign must be followed directly by its number; a blank after it is an incomplete number.
      if (sign) {
        FindFMT_Status = 12;
        position = col;
        return;
      }
      continue;
    }
    break;
  }
  // First significant character.
  const char first = at(line, col);
  // The failing column is kept as the position so that the report can put its marker under it.
  auto fail = [&](int status) {
    FindFMT_Status = status;
    position = col;
  };
  // A number may not touch the previous field. A sign does separate, because it makes n larger
  // than 1 here: "12-5" gives widths 2 and 2.
  if (start >= 2 && n == 1) return fail(10);
  bool point = false;
  if (first == '.') {
    if (!real) return fail(3);
    point = true;
  } else if (is_exponent(first)) {
    return fail(real ? 11 : 5);
  } else if (!is_digit(first)) {
    return fail(7);
  }
  // The rest of the field.
  for (;;) {
    const char prev = at(line, col);
    ++col;
    // The number reaches the end of the line. The position goes one past it, which tells FindFMT
    // that the line is used up.
    if (col > nl) {
      count = nl - start;
      position = nl + 1;
      return;
    }
    const char c = at(line, col);
    if (c == '.') {
      if (!real) return fail(3);
      if (point) return fail(4);
      point = true;
    } else if (c == ' ' || c == '\t') {
      if (is_sign(prev)) return fail(12);
      break;
    } else if (is_sign(c)) {
      if (is_sign(prev)) return fail(4);
      // A sign inside a number is allowed only after the exponent letter of a real, as in 1.5E-3.
      // Elsewhere it ends this field and begins the next.
      if (!(real && is_exponent(prev))) break;
    } else if (is_exponent(c)) {
      if (!real) return fail(5);
      if (is_sign(prev)) return fail(11);
      if (prev == c) return fail(4);
    } else if (!is_digit(c)) {
      return fail(7);
    }
  }
  // The character that ended the field is not consumed; the next field starts with it.
  count = col - 1 - start;
  position = col - 1;
}

// Appends one edit and a comma: code 50 with one skipped column gives "tr1,a2,", and an integer of
// width 3 gives "i3,". The last comma is turned into the closing bracket by FindFMT.
void FindFMT_Add_Item(int code, int count, int& format_position, std::string& format) {
  std::string item;
  if (code == Code_Integer) {
    item = "i" + std::to_string(count);
  } else if (code == Code_Real) {
    item = "f" + std::to_string(count) + ".0";
  } else {
    if (count > 0) item = "tr" + std::to_string(count) + ",";
    item += "a" + std::to_string(code - 48);
  }
  item += ",";
  format.resize(std::size_t(format_position));
  for (char c : item) {
    // The length is checked for each character, so an overflow leaves the part that fitted and
    // sets status 9.
    if (format_position + 1 > FindFMT_Format_Length) {
      FindFMT_Status = 9;
      return;
    }
    format.push_back(c);
    ++format_position;
  }
}

void Report_FindFMT_Error(std::string_view line, int position) {
  // A new report replaces the previous one.
  FindFMT_Report.count = 0;
  std::string first;
  // A read error is stored as -(100 + code), and this gives back the code: status -105 prints 5.
  if (FindFMT_Status <= -2)
    first = platform::Format("(1X,A,I4)", FindFMT_Messages[0], -FindFMT_Status - 100);
  else if (FindFMT_Status >= 1 && FindFMT_Status <= 12)
    first = " " + std::string(Trim(FindFMT_Messages[std::size_t(FindFMT_Status + 2)]));
  else
    first = platform::Format("(A,I2)", " FMT decode error number:", FindFMT_Status);
  add_report_line(first);
  const int m = std::max(Len_Trim(line), 1);
  const std::string shown(line.substr(0, std::size_t(m)));
  // Lines of up to 129 characters are shown in quotes, longer ones without. The marker below is
  // drawn one column further right for a quoted line, to make up for the opening quote.
  const bool quoted = m <= 129;
  if (quoted)
    add_report_line(" '" + shown + std::string(std::size_t(std::max(0, m - int(shown.size()))), ' ') + "'");
  else
    add_report_line(" " + shown);
  if (position >= 1) {
    if (quoted)
      add_report_line(position == 1 ? std::string("   ^----") : " " + std::string(std::size_t(position), '-') + "^");
    else
      add_report_line(" " + std::string(std::size_t(position - 1), '-') + "^");
  }
}

// Builds a format with one edit for each descriptor character. With descriptor "4I" the line "AB
// 12" gives "(a2,i3)": the word has two columns, and the number takes three with its leading
// blank. A unit of 0 or less takes the line as passed; otherwise lines are read until one holds
// data. The outcome is in FindFMT_Status, with 0 for success.
void FindFMT(int unit, std::string& line, std::string_view descriptor, std::string& format, int echo_unit) {
  int position = 0;
  format = "()";
  int format_position = 1;
  FindFMT_Status = 0;
  const int nd = Len_Trim(descriptor);
  // Counted before anything can fail, so that an error report names this line.
  ++FindFMT_Line_Number;
  if (nd == 0) {
    FindFMT_Status = 1;
    report_with_line_number(line, 0);
    return;
  }
  const std::string desc = Upper_Case(descriptor.substr(0, std::size_t(nd)));
  int nl = 0;
  if (unit <= 0) {
    nl = Len_Trim(line);
  } else {
    for (;;) {
      std::string record;
      const int ios = platform::Read_Line(unit, record);
      // The end of the file is an expected outcome: the status becomes -1, the format stays "()"
      // and no line number is added to the report.
      if (ios == platform::IOSTAT_END || ios < 0) {
        add_report_line(platform::Format("(A,I4)", " => Non FATAL End of file !,  logical unit: ", unit));
        FindFMT_Status = -1;
        return;
      }
      if (ios > 0) {
        FindFMT_Status = -(100 + ios);
        report_with_line_number(line, 0);
        return;
      }
      // Left-adjust; only blanks count here, a tab is kept.
      const auto lead = record.find_first_not_of(' ');
      // The blanks taken from the front are added at the end, so the record keeps its length.
      // Columns in the format and in reports count from the first character that is not blank.
      line = lead == std::string::npos ? std::string(record.size(), ' ')
                                       : record.substr(lead) + std::string(lead, ' ');
      nl = Len_Trim(line);
      if (echo_unit >= 1) platform::Write_Line(echo_unit, std::string_view(line).substr(0, std::size_t(nl)));
      // Blank lines and lines that begin with ! or # are passed over, but still counted to keep
      // the line number in step with the file. A line passed in by the caller is not filtered this
      // way.
      if (nl == 0 || line[0] == '!' || line[0] == '#') {
        ++FindFMT_Line_Number;
        continue;
      }
      break;
    }
  }
  format.resize(1);  // "(" and the items that follow
  // A failed call leaves what was built so far, "()" when nothing was.
  auto fail = [&]() {
    if (format_position == 1) format = "()";
    report_with_line_number(line, position);
  };
  // The index is moved by FindFMT_Next_Descriptor; j only tells how many descriptors have been
  // handled.
  int index = 0;
  for (int j = 1; j <= nd; ++j) {
    int code = 0;
    FindFMT_Next_Descriptor(code, desc, index, nd);
    if (FindFMT_Status != 0) return fail();
    int count = 0;
    if (code > 0) {
      FindFMT_Scan_Text_Field(code, line, nl, position, count);
    } else {
      FindFMT_Scan_Number_Field(code, line, nl, position, count);
      if (FindFMT_Status == 8) {  // no column at all: nothing to show
        if (format_position == 1) format = "()";
        return;
      }
    }
    if (FindFMT_Status != 0) return fail();
    FindFMT_Add_Item(code, count, format_position, format);
    if (FindFMT_Status != 0) return fail();
    if (position < nl) {
      if (j < nd) continue;
      break;
    }
    // The line has ended: the remaining fields read blanks.
    for (int r = j + 1; r <= nd; ++r) {
      FindFMT_Next_Descriptor(code, desc, index, nd);
      if (FindFMT_Status != 0) return fail();
      FindFMT_Add_Item(code, 1, format_position, format);
      if (FindFMT_Status != 0) return fail();
    }
    break;
  }
  // The comma of the last edit becomes the closing bracket.
  format[std::size_t(format_position - 1)] = ')';
  format.resize(std::size_t(format_position));
}

// ---------------------------------------------------------------------------------------
// Number and word readers
// ---------------------------------------------------------------------------------------
namespace {
// 10^n in single precision by repeated squaring, as a real raised to an integer power is.
float power_of_ten(int m) {
  // The sign is changed in 64 bits, because the smallest int has no positive counterpart in 32
  // bits.
  unsigned n = m < 0 ? unsigned(-(long long)m) : unsigned(m);
  float x = 10.0f;
  float y = (n % 2) ? x : 1.0f;
  while (n >>= 1) {
    x = x * x;
    if (n % 2) y = y * x;
  }
  // Negative powers are the reciprocal of the positive power, not repeated products of 0.1, which
  // is not exact in binary.
  return m < 0 ? 1.0f / y : y;
}

// Left-adjusts keeping the length.
void left_adjust(std::string& s) {
  const auto p = s.find_first_not_of(' ');
  if (p == std::string::npos) {
    s.assign(s.size(), ' ');
  } else if (p > 0) {
    s.erase(0, p);
    s.append(p, ' ');
  }
}

// Parses one upper-cased word; false with the error state set when it is not a number.
bool parse_number_word(std::string_view word, float& real, int& integer) {
  // The word must be upper-cased and not empty. A plus sign is not among the accepted characters,
  // in front or in the exponent.
  for (char c : word)
    if (c != 'E' && std::string_view("0123456789.-").find(c) == std::string_view::npos) {
      Set_Strings_Error("The variable cannot be computed as a number in GETNUM ");
      return false;
    }
  const int w = int(word.size());
  const bool negative = word[0] == '-';
  // Columns count from 1: j is the first digit, m the last column before the exponent, and e and p
  // the columns of E and the dot, 0 when absent.
  const int j = negative ? 2 : 1;
  const auto ep = word.find('E');
  const int e = ep == std::string_view::npos ? 0 : int(ep) + 1;
  const int m = e > 0 ? e - 1 : w;
  const auto pp = word.find('.');
  const int p = pp == std::string_view::npos ? 0 : int(pp) + 1;
  // P is the power of ten of the first digit. For "12.5" the dot is in column 3, so P is 1 and the
  // sum is 10 + 2 + 0.5. For "125" it is 2.
  int P = p > 0 ? p - j - 1 : m - j;
  float v = 0.0f;
  long long n = 0;
  for (int col = j; col <= m; ++col) {
    const char c = word[std::size_t(col - 1)];
    if (is_digit(c)) {
      const int d = c - '0';
      v = v + float(d) * power_of_ten(P);
      // The integer takes only the digits before the dot, so it is cut toward zero. The limit
      // keeps long digit strings from overflowing.
      if (P >= 0) n = std::min<long long>(10 * n + d, 2147483648LL);
      --P;
    } else if (c != '.') {
      Set_Strings_Error("Limits of digit variable exceeded in GETNUM");
      return false;
    }
  }
  int x = 0;
  bool negative_exponent = false;
  if (e > 0) {
    // An exponent without digits leaves x at 0, a factor of 1. The limit on x stops integer
    // overflow, and such large powers run to infinity in single precision.
    int k = e + 1;
    if (k <= w && word[std::size_t(k - 1)] == '-') {
      negative_exponent = true;
      ++k;
    }
    for (; k <= w; ++k) {
      const char c = word[std::size_t(k - 1)];
      if (!is_digit(c)) {
        Set_Strings_Error("Limits of digit variable exceeded in GETNUM");
        return false;
      }
      x = int(std::min<long long>(10LL * x + (c - '0'), 1000000));
    }
  }
  // Integer parts beyond the 4-byte range are held at its ends.
  integer = int(negative ? -std::min(n, 2147483648LL) : std::min(n, 2147483647LL));
  real = (negative ? -1.0f : 1.0f) * v;
  // The exponent acts on the real value only: "1.5E3" gives 1500 as real and 1 as integer.
  if (e > 0) real = negative_exponent ? real * (1.0f / power_of_ten(x)) : real * power_of_ten(x);
  return true;
}
}  // namespace

// Reads blank-separated numbers and stores each one both as real and as integer at the same index.
// Reading stops at the first word that is not a number; the numbers before it stay stored and
// counted, and the error state tells that the text was not read to its end.
void GETNUM(std::string_view text, std::span<float> reals, std::span<int> ints, int& count) {
  Init_Err_Strings();
  count = 0;
  std::fill(reals.begin(), reals.end(), 0.0f);
  std::fill(ints.begin(), ints.end(), 0);
  const std::size_t room = std::min(reals.size(), ints.size());
  // The words are cut off a copy, since the cutting uses up its text.
  std::string copy = Upper_Case(text);
  std::string word;
  for (;;) {
    int word_length = 0, rest = 0;
    Cut_First_Word(copy, &rest, &word, &word_length);
    if (word_length == 0) return;
    float r = 0.0f;
    int i = 0;
    if (!parse_number_word(std::string_view(word).substr(0, std::size_t(word_length)), r, i)) return;
    // Numbers beyond the room of the arrays are checked but not stored.
    if (std::size_t(count) < room) {
      reals[std::size_t(count)] = r;
      ints[std::size_t(count)] = i;
      ++count;
    }
    if (rest == 0) return;
  }
}

// Reads values with an optional standard deviation in brackets, given in units of the last
// decimal. Each value has its sigma at the same index, and 0 means none was given. An error ends
// the reading but keeps the pairs stored before it.
void Get_Numbers_Sigma(std::string_view text, std::span<float> values, std::span<float> sigmas, int& count) {
  std::fill(values.begin(), values.end(), 0.0f);
  std::fill(sigmas.begin(), sigmas.end(), 0.0f);
  count = 0;
  Init_Err_Strings();
  if (Len_Trim(text) == 0) {
    Set_Strings_Error("Blank line");
    return;
  }
  const std::size_t room = std::min(values.size(), sigmas.size());
  std::string work;
  const auto bang = text.find('!');
  const auto hash = text.find('#');
  if (bang != std::string_view::npos)
    work = text.substr(0, bang);
  else if (hash != std::string_view::npos)
    work = text.substr(0, hash);
  else
    work = text;
  left_adjust(work);
  // Reads exactly one number from a part of a word; the error state tells a failure.
  auto one_number = [](std::string_view part, float& value) {
    // The arrays have room for two numbers so that a second one would show up in n. An empty part
    // gives n = 0 and is refused, too.
    float r[2] = {0.0f, 0.0f};
    int iv[2] = {0, 0};
    int n = 0;
    GETNUM(part, r, iv, n);
    if (Strings_Error_Flag || n != 1) {
      Set_Strings_Error("Bad format");
      return false;
    }
    value = r[0];
    return true;
  };
  std::string word;
  while (Len_Trim(work) > 0) {
    int wl = 0, rest = 0;
    Cut_First_Word(work, &rest, &word, &wl);
    const std::string_view wv = std::string_view(word).substr(0, std::size_t(wl));
    const auto ip = wv.find('('), kp = wv.find(')');
    const int i = ip == std::string_view::npos ? 0 : int(ip) + 1;
    const int k = kp == std::string_view::npos ? 0 : int(kp) + 1;
    // The brackets must come as a pair and in order; i and k are their columns, 0 when absent.
    if (k < i || (i == 0) != (k == 0)) {
      Set_Strings_Error("Wrong format using Standard values");
      return;
    }
    float value = 0.0f, sigma = 0.0f;
    const std::string_view value_part = i == 0 ? wv : wv.substr(0, std::size_t(i - 1));
    if (!one_number(value_part, value)) return;
    // Values beyond the room of the arrays are still parsed, so a bad format further on is
    // noticed.
    const bool stored = std::size_t(count) < room;
    if (stored) values[std::size_t(count)] = value;
    if (stored) ++count;
    if (i == 0) continue;
    const std::string_view sigma_part = wv.substr(std::size_t(i), std::size_t(k - i - 1));
    if (!one_number(sigma_part, sigma)) return;
    const auto q = value_part.find('.');
    // Scales by the number of decimals of the value. In "1.234(5)" the bracket is column 6 and the
    // dot column 2, so 5 is divided by 10^3 and gives 0.005. Without a dot sigma is taken as
    // written: "12(3)" gives 3.
    if (q != std::string_view::npos) sigma = sigma / power_of_ten(i - (int(q) + 1) - 1);
    if (stored) sigmas[std::size_t(count - 1)] = sigma;
  }
}

// Moves the first word out of the line and left-adjusts the rest, keeping the line's length: "ab
// cd" gives "ab" and leaves "cd" with four blanks. Output pointers may be null. A blank line gives
// word length 0, which the calling loops use as their end.
void Cut_First_Word(std::string& line, int* rest_length, std::string* word, int* word_length) {
  if (rest_length) *rest_length = 0;
  if (word_length) *word_length = 0;
  if (word) word->clear();
  left_adjust(line);
  if (Len_Trim(line) == 0) return;
  const auto b = line.find(' ');
  // With no blank in the line, the whole of it is the word, and only blanks remain.
  if (line.size() == 1 || b == std::string::npos) {
    if (word) *word = std::string(Trim(line));
    if (word_length) *word_length = Len_Trim(line);
    line.assign(line.size(), ' ');
  } else {
    if (word) *word = line.substr(0, b);
    if (word_length) *word_length = Len_Trim(std::string_view(line).substr(0, b));
    const std::size_t length = line.size();
    line.erase(0, b);
    line.resize(length, ' ');
  }
  left_adjust(line);
  if (rest_length) *rest_length = Len_Trim(line);
}

void Cut_First_Word(std::string& line, std::string& word) { Cut_First_Word(line, nullptr, &word, nullptr); }

void Get_Words(std::string_view text, std::span<std::string> words, int& count) {
  Init_Err_Strings();
  count = 0;
  const int limit = int(words.size());
  std::string copy(text);
  for (;;) {
    left_adjust(copy);
    std::string word;
    int length = 0;
    // A quoted part is one word and keeps its inner blanks; the quotes themselves are removed.
    if (!copy.empty() && copy[0] == '"') {
      const auto close = copy.find('"', 1);
      if (close == std::string::npos) {
        Set_Strings_Error("Non balanced quotes!");
        return;
      }
      word = copy.substr(1, close - 1);
      length = Len_Trim(word);
      copy.erase(0, close + 1);
    } else {
      Cut_First_Word(copy, nullptr, &word, &length);
    }
    // A length of 0 ends the list. This is the end of the text, but an empty pair of quotes has
    // the same effect.
    if (length == 0) return;
    ++count;
    // The count was already raised, so after this error it is one more than the number of words
    // stored.
    if (count > limit) {
      Set_Strings_Error("Dimension of DIRE exceeded");
      return;
    }
    words[std::size_t(count - 1)] = word;
  }
}

// Adds up the columns that an edit list covers: "(i4,2f8.2,1x)" gives 4 + 16 + 1 = 21. Decimals
// after the dot do not add columns and are cut off first.
void NumCol_from_NumFmt(std::string_view edit_list, int& columns) {
  columns = 0;
  std::string f = Remove_Blanks(Upper_Case(edit_list));
  // Remove_Blanks pads its result, so the text is trimmed again before its last character is
  // dropped as the closing bracket.
  f.resize(std::size_t(Len_Trim(f)));
  const int L = int(f.size());
  auto fail = [&]() {
    columns = 0;
    Set_Strings_Error("Illegal format string passed to subroutine:  NumCol_from_NumFmt");
  };
  if (L <= 1) return fail();
  const std::string inner = f.substr(1, std::size_t(L - 2));
  std::size_t from = 0;
  for (;;) {
    const auto comma = inner.find(',', from);
    std::string item = inner.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (item.size() > 10) item.resize(10);
    const auto dot = item.find('.');
    if (dot != std::string::npos) item.resize(dot);
    const auto letter = item.find_first_of("FIGEX");
    if (letter == std::string::npos) return fail();
    const bool is_x = item[letter] == 'X';
    // With the letter blanked out, the repeat count and the width become two numbers that one list
    // read can take: "2F8" turns into "2 8".
    item[letter] = ' ';
    int w = 0, r = 0;
    if (letter == 0) {
      if (platform::List_Read(item, w) != 0) w = 0;
      columns += w;
    } else if (is_x) {
      if (platform::List_Read(item.substr(0, letter), w) != 0) w = 0;
      columns += w;
    } else {
      if (platform::List_Read(item, r, w) == 0) columns += r * w;
    }
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // A list that covers no columns is reported as illegal, too.
  if (columns == 0) fail();
}


// ---------------------------------------------------------------------------------------
// Number and fraction texts
// ---------------------------------------------------------------------------------------
namespace {
std::string cut(std::string s, int length) {
  // Cuts like an assignment to a fixed-length text; a negative length counts as 0.
  if (int(s.size()) > length) s.resize(std::size_t(std::max(length, 0)));
  return s;
}

std::string edit(char kind, int w, int d) {
  return "(" + std::string(1, kind) + std::to_string(w) + "." + std::to_string(d) + ")";
}
}  // namespace

// Writes a real into the given width, held between 3 and 40, with as many decimals as fit. The
// result has 40 characters and is padded with blanks.
std::string Real_To_Text(float x, int width) {
  std::string r(40, ' ');
  width = std::clamp(width, 3, 40);
  if (std::isnan(x) || std::isinf(x)) {
    r.replace(std::size_t(width - 3), 3, std::isnan(x) ? "NaN" : "INF");
    return r;
  }
  // The small shift is used only for judging sign and size; the number written is x itself.
  float y = x + 0.001f;
  int s = 0;
  if (!(y > 0.0f)) {
    s = 1;
    y = std::fabs(y);
  }
  // The largest size for the F edit, leaving a column for the dot and one for a minus sign. For
  // width 8 and a positive number it is 10^7 - 1; beyond that the E edit is used.
  const float limit = power_of_ten(width - 1 - s) - 1.0f;
  std::string field;
  if (y > limit) {
    int d = width - s - 6;
    if (d < 0) d = 1;
    field = platform::Format(edit('E', width, d), x);
  } else {
    int m = 2;
    // Counts the digits before the dot, plus spare columns. For 12.345 in width 8, y goes to 1.23
    // and 0.123, m ends at 4, and the edit is F8.4.
    do {
      y = y / 10.0f;
      ++m;
    } while (y > 1.0f);
    field = platform::Format(edit('F', width, std::max(0, width - s - m)), x);
  }
  r.replace(0, field.size(), field);
  return r;
}

// Writes a value with its standard deviation in brackets, in units of the last decimal shown. A
// value of 1.234 with sigma 0.012 gives " 1.234(12)". Text that is not negative starts with a
// blank, so that it lines up with negative values.
void Value_Sigma_Text(float value, float sigma, std::string& text, int length) {
  auto put = [&](std::string s) { text = cut(std::move(s), length); };
  auto value_alone = [&]() {
    put(Real_To_Text(value, 8));
    if (text.empty() || text[0] != '-') put(" " + std::string(Trim(text)));
  };
  // A standard deviation is a magnitude; one that is not a number (a failed inversion)
  // is shown as such instead of scaling for ever.
  float sg = std::fabs(sigma);
  // A sigma this small counts as none, and the value is written alone. Without this test, a sigma
  // of 0 would keep the scaling loop below from ending.
  if (sg < 1.0e-7f) {
    value_alone();
    text = std::string(Trim(text));
    return;
  }
  if (!std::isfinite(sg)) {
    value_alone();
    put(std::string(Trim(text)) + (std::isnan(sg) ? "(NaN)" : "(INF)"));
    text = std::string(Trim(text));
    return;
  }
  int i = 0;
  // Scales sigma to at least 2 and counts the decimals in i. For 0.012 this takes three steps and
  // gives 12; for 0.05 it takes two and gives 5. A leading 1 therefore keeps a second digit.
  while (sg < 2.0f) {
    sg = sg * 10.0f;
    ++i;
  }
  // The limit keeps the rounding inside the range of a 64-bit integer.
  const long long n = sg < 9.0e18f ? std::llround(sg) : 9000000000000000000LL;
  const int L = Len_Trim(cut(platform::List_Write_Text(value), 40));
  // The field gets at least six columns besides the decimals; unused ones are trimmed away.
  const int w = L - i >= 6 ? L : i + 6;
  put(std::string(Trim(cut(platform::Format(edit('F', w, i), value), 40))));
  if (!text.empty() && text.back() == '.') text.pop_back();
  put(std::string(Trim(text)) + "(");
  const int M = Len_Trim(text);
  const std::string digits(Trim(Remove_Blanks(platform::List_Write_Text(n))));
  // This is the room left for the digits of sigma once the closing bracket is counted.
  const int S = length - M - 1;
  if (int(digits.size()) <= S)
    put(text.substr(0, std::size_t(M)) + digits + ")");
  else
    put(text.substr(0, std::size_t(std::max(M - 2, 0))) + "(" + digits.substr(0, std::size_t(std::max(S, 0))) + ")");
  put(std::string(Trim(Remove_Blanks(text))));
  if (text.empty() || text[0] != '-') put(" " + std::string(Trim(text)));
  text = std::string(Trim(text));
}

std::string Value_Sigma_Text(float value, float sigma, int length) {
  std::string t;
  Value_Sigma_Text(value, sigma, t, length);
  return t;
}

namespace {
// The limits and edits that tell the two families of fraction texts apart; the search itself is
// shared.
struct Fraction_Edits {
  int max_term;             // numerators and denominators up to this
  const char* int_pos;      // integer edits
  const char* int_neg;
  const char* dec_pos;      // decimal edits
  const char* dec_neg;
};

std::string fraction_text(float x, const Fraction_Edits& e) {
  using QZTV_Math_General::NegligibleR;
  using QZTV_Math_General::ZbelongN;
  if (ZbelongN(x)) {
    const int n = int(std::round(x));
    const std::string t = x > 0.0f ? platform::Format(e.int_pos, "+", n) : platform::Format(e.int_neg, n);
    return std::string(Trim(Remove_Blanks(t)));
  }
  const float ax = std::fabs(x);
  for (int i = 1; i <= e.max_term; ++i)
    for (int j = 2; j <= e.max_term; ++j)
      if (NegligibleR(float(i) / float(j) - ax))
        return std::string(x > 0.0f ? "+" : "-") + std::to_string(i) + "/" + std::to_string(j);
  const std::string t = x > 0.0f ? platform::Format(e.dec_pos, "+", x) : platform::Format(e.dec_neg, x);
  return std::string(Trim(Remove_Blanks(t)));
}

// With terms up to 24 a value such as 1/12 is found as a fraction; the set with terms up to 9
// writes it as a decimal.
constexpr Fraction_Edits Edits_24{24, "(A,I3)", "(I4)", "(A,F9.4)", "(F10.4)"};
constexpr Fraction_Edits Edits_9{9, "(A,I2)", "(I3)", "(A,F7.3)", "(F8.4)"};

// The three pieces in a frame of brackets and commas, their plus signs dropped.
std::string vector_text(const std::array<float, 3>& v, const Fraction_Edits& e) {
  std::string t = "(";
  for (std::size_t k = 0; k < 3; ++k) {
    std::string piece = fraction_text(v[k], e);
    const auto plus = piece.find('+');
    // The plus becomes a blank and goes with the other blanks at the end: 0.5, 0 and -1 give
    // "(1/2,0,-1)".
    if (plus != std::string::npos) piece[plus] = ' ';
    t += piece;
    t += k < 2 ? "," : ")";
  }
  return std::string(Trim(Remove_Blanks(t)));
}
}  // namespace

void Real_To_Fraction_Text(float x, std::string& text) { text = fraction_text(x, Edits_24); }
std::string Real_To_Fraction_Text(float x) { return fraction_text(x, Edits_24); }
void Real_To_Fraction_Text_9(float x, std::string& text) { text = fraction_text(x, Edits_9); }
std::string Real_To_Fraction_Text_9(float x) { return fraction_text(x, Edits_9); }
void Vector_To_Fraction_Text(const std::array<float, 3>& v, std::string& text) { text = vector_text(v, Edits_24); }
std::string Vector_To_Fraction_Text(const std::array<float, 3>& v) { return vector_text(v, Edits_24); }
void Vector_To_Fraction_Text_9(const std::array<float, 3>& v, std::string& text) { text = vector_text(v, Edits_9); }
std::string Vector_To_Fraction_Text_9(const std::array<float, 3>& v) { return vector_text(v, Edits_9); }

// ---------------------------------------------------------------------------------------
// Setting and component texts
// ---------------------------------------------------------------------------------------
namespace {
const char* const Illegal_Symbol = " The provided symbol is illegal: ";

bool read_real(std::string_view t, float& v) {
  float x = 0.0f;
  // The value is read into a local first, so the caller's variable keeps its content when the read
  // fails.
  if (platform::List_Read(t, x) != 0) return false;
  v = x;
  return true;
}

// Positions (1-based) of ch outside quoted parts.
std::vector<int> unquoted_positions(std::string_view text, char ch) {
  // There is a slot for each character, so no position can be dropped for lack of room.
  std::vector<int> pos(text.size() + 1);
  int n = 0;
  Char_Positions(text, ch, pos, n);
  pos.resize(std::size_t(n));
  return pos;
}
}  // namespace

// Reads the number that stands before a letter, as a real or as a quotient. Nothing or "+" means 1
// and "-" means -1, because a bare letter has an unwritten factor. On a failed read the value is 0
// and the error is set; an error from an earlier call is not cleared.
void Fraction_From_Text(std::string_view text, float& value) {
  const std::string_view t = Trim(text);
  if (t.empty() || t == "+") {
    value = 1.0f;
    return;
  }
  if (t == "-") {
    value = -1.0f;
    return;
  }
  const auto slash = t.find('/');
  if (slash == std::string_view::npos) {
    if (!read_real(t, value)) {
      value = 0.0f;
      Set_Strings_Error(std::string(Illegal_Symbol) + std::string(t));
    }
    return;
  }
  float num = 0.0f, den = 1.0f;
  if (!read_real(t.substr(0, slash), num)) {
    value = 0.0f;
    Set_Strings_Error(std::string(Illegal_Symbol) + std::string(t.substr(0, slash)));
    return;
  }
  if (!read_real(t.substr(slash + 1), den)) {
    value = 0.0f;
    Set_Strings_Error(std::string(Illegal_Symbol) + std::string(t.substr(slash + 1)));
    return;
  }
  value = num / den;
}

// Reads one component such as "x-y/3" into the coefficients of the three letters. The text is
// split at its signs, and each term is stripped of its letter and read as a number. Constants
// without a letter are ignored. More than three signs or terms leave the row at zero without an
// error.
void Row_From_Component_Text(std::string_view text, std::array<float, 3>& coef, std::string_view letters) {
  const std::vector<int> plus = unquoted_positions(text, '+');
  const std::vector<int> minus = unquoted_positions(text, '-');
  coef = {0.0f, 0.0f, 0.0f};
  const int o = int(plus.size() + minus.size());
  if (o > 3) return;
  std::vector<int> signs(plus);
  signs.insert(signs.end(), minus.begin(), minus.end());
  // The plus and minus columns were collected separately; sorting them puts the terms back in the
  // order of the text.
  std::sort(signs.begin(), signs.end());
  std::vector<std::string> terms;
  const int lt = Len_Trim(text);
  // A first term without a sign is not reached by the loop below, so it is added here.
  if (signs.empty() || signs[0] > 1) terms.emplace_back(text.substr(0, std::size_t(signs.empty() ? lt : signs[0] - 1)));
  for (std::size_t s = 0; s < signs.size(); ++s) {
    const int from = signs[s];  // the sign's column
    const int to = s + 1 < signs.size() ? signs[s + 1] - 1 : lt;
    const bool is_minus = text[std::size_t(from - 1)] == '-';
    // A minus stays with its term to give the coefficient its sign; a plus is left out.
    const int start = is_minus ? from : from + 1;
    terms.emplace_back(start <= to ? text.substr(std::size_t(start - 1), std::size_t(to - start + 1)) : std::string_view());
  }
  // Four terms lie outside the grammar of a component: no coefficients.
  if (terms.size() > 3) return;
  bool used[3] = {false, false, false};
  for (std::string term : terms) {
    term = std::string(Trim(Remove_Blanks(term)));
    int k = -1;
    std::size_t p = std::string::npos;
    for (int l = 0; l < 3 && l < int(letters.size()); ++l) {
      p = term.find(letters[std::size_t(l)]);
      if (p != std::string::npos) {
        k = l;
        break;
      }
    }
    if (k < 0) continue;  // a constant
    // A letter may occur once in a component. Coefficients found before the repeat stay in the
    // row.
    if (used[k]) {
      Set_Strings_Error(std::string(Illegal_Symbol) + std::string(Trim(text)));
      return;
    }
    used[k] = true;
    const bool slash_after = p + 1 < term.size() && term[p + 1] == '/';
    // The letter becomes 1 when nothing else forms the number: "x" gives "1", "x/2" gives "1/2"
    // and "-y/3" gives "-1/3". In "1/2y" and "-x" it is just removed, leaving "1/2" and "-".
    if ((p == 0 && (term.size() == 1 || slash_after)) || (p > 0 && term[p - 1] == '-' && slash_after))
      term[p] = '1';
    else
      term[p] = ' ';
    float v = 0.0f;
    Fraction_From_Text(Trim(Remove_Blanks(term)), v);
    coef[std::size_t(k)] = v;
  }
}

// Each of the three parts between commas fills one row. The first and the last comma are used for
// the split, and text without a comma goes to the third row while the other rows become zero.
void Matrix_From_Triplet_Text(std::string_view text, Matrix3& matrix, std::string_view letters) {
  Init_Err_Strings();
  const auto c1 = text.find(','), c2 = text.rfind(',');
  std::string_view parts[3];
  if (c1 == std::string_view::npos) {
    parts[2] = text;
  } else {
    parts[0] = text.substr(0, c1);
    parts[1] = c1 == c2 ? std::string_view() : text.substr(c1 + 1, c2 - c1 - 1);
    parts[2] = text.substr(c2 + 1);
  }
  for (std::size_t i = 0; i < 3; ++i) Row_From_Component_Text(Remove_Blanks(parts[i]), matrix[i], letters);
}

// Reads a setting such as "a-b,a+b,c;0,0,1/2" into a matrix and an origin shift. The last argument
// holds the three letters followed by the separator. The letters have to be in lower case, because
// the text is lowered before they are searched for.
void Setting_Text_To_Matrix(std::string_view text, Matrix3& matrix, std::array<float, 3>& origin,
                            std::string_view letters_and_separator) {
  Init_Err_Strings();
  std::string sp(letters_and_separator);
  sp.resize(4, ' ');
  const std::string letters = sp.substr(0, 3);
  const char separator = sp[3];
  std::string work(text);
  const auto open = work.find('(');
  if (open != std::string::npos) work[open] = ' ';
  const auto close = work.find(')');
  if (close != std::string::npos) work[close] = ' ';
  Lower_Case_In_Place(work);
  const auto g = work.find(separator);
  if (g == std::string::npos) {
    Set_Strings_Error(" No appropriate separator (" + std::string(1, separator) +
                      ") is present in the input string:" + std::string(Trim(text)));
    return;
  }
  std::string matrix_part = work.substr(0, g), origin_part = work.substr(g + 1);
  // The two parts may come in either order: if the first letter is not in the front part, the
  // parts are exchanged.
  if (matrix_part.find(letters[0]) == std::string::npos) std::swap(matrix_part, origin_part);
  Matrix_From_Triplet_Text(matrix_part, matrix, letters);
  // The reading goes on after a matrix error, so the origin is still filled in. The message is
  // wrapped to tell which part failed.
  if (Strings_Error_Flag) Set_Strings_Error(" Bad matrix setting...: " + std::string(Trim(Strings_Error_Message)));
  const std::vector<int> commas = unquoted_positions(origin_part, ',');
  // The origin needs exactly three components.
  if (commas.size() != 2) {
    Set_Strings_Error(" Bad origin setting...: " + std::string(Trim(origin_part)));
    return;
  }
  const std::string_view o(origin_part);
  Fraction_From_Text(o.substr(0, std::size_t(commas[0] - 1)), origin[0]);
  Fraction_From_Text(o.substr(std::size_t(commas[0]), std::size_t(commas[1] - commas[0] - 1)), origin[1]);
  Fraction_From_Text(o.substr(std::size_t(commas[1])), origin[2]);
  if (Strings_Error_Flag)
    Set_Strings_Error(" Bad origing setting...: " + std::string(Trim(Strings_Error_Message)) + " :: " +
                      std::string(Trim(origin_part)));
}

// Writes each row as a sum over the letters. The row (1, -1, 0) passes through the terms "1", "-1
// +" and "0", becomes "a", "-b  +" and nothing, and ends as "a-b" once the blanks and the loose
// plus are gone.
void Matrix_To_Setting_Text(const Matrix3& matrix, std::string& text, std::string_view letters) {
  std::string rows[3];
  for (std::size_t i = 0; i < 3; ++i) {
    std::string numbers = Vector_To_Fraction_Text(matrix[i]);
    numbers = numbers.substr(1, numbers.size() - 2);  // without the brackets
    const auto c1 = numbers.find(','), c2 = numbers.rfind(',');
    std::string terms[3] = {numbers.substr(0, c1), numbers.substr(c1 + 1, c2 - c1 - 1), numbers.substr(c2 + 1)};
    // The fraction text carries no plus signs, so the sign that joins a term that is not negative
    // is hung on the end of the term before it.
    if (matrix[i][1] >= 0.0f) terms[0] += "  +";
    if (matrix[i][2] >= 0.0f) terms[1] += "  +";
    for (std::size_t k = 0; k < 3; ++k) {
      std::string& t = terms[k];
      const std::string_view tt = Trim(t);
      // A zero term is dropped together with the joining plus that hangs on it.
      if (tt == "0" || tt == "0  +") {
        t.clear();
        continue;
      }
      const char letter = k < letters.size() ? letters[k] : ' ';
      const auto slash = t.find('/');
      int n = 0;
      if (slash != std::string::npos) {
        // A numerator of 1 is replaced by the letter, so 1/2 gives "a/2", while 3/4 gives "3a/4".
        // The number is read as a whole because 11/12 also has a 1 before the slash.
        if (slash > 0 && t[slash - 1] == '1' && platform::List_Read(t.substr(0, slash), n) == 0 &&
            (n == 1 || n == -1))
          t[slash - 1] = letter;
        else
          t.insert(slash, 1, letter);
      } else if (platform::List_Read(t, n) == 0 && (n == 1 || n == -1)) {
        t[t.find('1')] = letter;
      } else if (const auto plus = t.find('+'); plus != std::string::npos) {
        // A decimal (not a simple fraction) takes the letter the same way as an integer.
        t[plus - 1] = letter;
      } else {
        t.insert(std::size_t(Len_Trim(t)), 1, letter);
      }
    }
    std::string row = Remove_Blanks(terms[0] + terms[1] + terms[2]);
    row.resize(std::size_t(Len_Trim(row)));
    // When the last terms are zero, the plus that was to join them is left over and removed.
    if (!row.empty() && row.back() == '+') row.pop_back();
    rows[i] = row;
  }
  text = std::string(Trim(Remove_Blanks(rows[0] + "," + rows[1] + "," + rows[2])));
}

// ---------------------------------------------------------------------------------------
// Stored file lines and keyword readers
// ---------------------------------------------------------------------------------------
namespace {
// Counts records up to the first one that begins (after its leading blanks) with the
// keyword, when a keyword is given.
int count_lines(std::string_view file, const std::string* keyword) {
  const int unit = Get_Free_Unit();
  // A missing file, or one that cannot be opened, counts as 0 lines and sets no error here.
  if (unit < 1 || !platform::File_Exists(file)) return 0;
  if (platform::Open_Unit(unit, file, {platform::File_Status::Old, platform::File_Action::Read}) != 0) return 0;
  platform::Set_Record_Limit(unit, Longest_File_Line);
  int count = 0;
  const std::string key = keyword ? Lower_Case(Trim(*keyword)) : std::string();
  std::string record;
  int ios = 0;
  while ((ios = platform::Read_Line(unit, record)) == 0) {
    // The cut only affects the keyword test; a longer record is still counted as one line.
    if (record.size() > 256) record.resize(256);
    if (keyword) {
      const std::string_view r = Strip(record);
      // The line that holds the keyword ends the loop before it is counted, so the result is the
      // number of lines in front of it.
      if (Lower_Case(r.substr(0, std::min(r.size(), key.size()))) == key && r.size() >= key.size()) break;
    }
    ++count;
  }
  // A record over the limit also ends the count, and the error is what tells this apart from the
  // end of the file.
  if (ios == platform::IOSTAT_LONG_RECORD)
    Set_Strings_Error("Line " + std::to_string(count + 1) + " is longer than " + std::to_string(Longest_File_Line) +
                      " characters");
  platform::Close_Unit(unit);
  return count;
}

struct Keyword_Match {
  int index = 0;      // 0 when no line holds the keyword
  std::string after;  // the text after the keyword, in the line's case
};

Keyword_Match find_keyword(std::span<const std::string> lines, int first, int last, std::string_view keyword,
                           char comment) {
  Keyword_Match m;
  // Leading blanks of the keyword are dropped but trailing ones are kept, so "cell " matches only
  // where a blank follows.
  const std::string key = Lower_Case(Strip(keyword).empty() ? std::string_view() : keyword.substr(keyword.find_first_not_of(' ')));
  const int top = std::min(int(lines.size()), last);
  // The bounds count from 1, include both ends and are held to the lines that exist.
  for (int i = std::max(first, 1); i <= top; ++i) {
    const std::string_view line = lines[std::size_t(i - 1)];
    const auto lead = line.find_first_not_of(' ');
    if (lead == std::string_view::npos) continue;
    const std::string_view adj = line.substr(lead);
    if (adj[0] == '!' || (comment != '\0' && adj[0] == comment)) continue;
    // The keyword may stand anywhere in the line, not only at its beginning, and case does not
    // matter.
    const auto d = Lower_Case(adj).find(key);
    if (d == std::string::npos) continue;
    m.index = i;
    std::string rest(adj.substr(d));
    std::string word;
    // Removes the whole word that the keyword begins, not just the keyword: for "cell" the line
    // "Cell_abc 1 2" leaves "1 2".
    Cut_First_Word(rest, word);
    m.after = std::string(Trim(rest));
    return m;
  }
  return m;
}
}  // namespace

void Count_File_Lines(std::string_view file, int& count) { count = count_lines(file, nullptr); }

void Count_File_Lines(std::string_view file, int& count, std::string_view keyword) {
  const std::string key(keyword);
  count = count_lines(file, &key);
}

void Get_File_Lines(std::string_view file, int n, std::span<std::string> lines) {
  Init_Err_Strings();
  const int unit = Get_Free_Unit();
  if (!platform::File_Exists(file)) {
    Set_Strings_Error("The file" + std::string(Trim(file)) + " does not exist ");
    return;
  }
  if (unit < 1 || platform::Open_Unit(unit, file, {platform::File_Status::Old, platform::File_Action::Read}) != 0) {
    Set_Strings_Error("The file" + std::string(Trim(file)) + " cannot be opened ");
    return;
  }
  platform::Set_Record_Limit(unit, Longest_File_Line);
  const int room = std::min(n, int(lines.size()));
  for (int i = 0; i < room; ++i) {
    std::string record;
    // A file with fewer lines ends the reading without an error, and the remaining entries keep
    // their old content.
    if (platform::Read_Line(unit, record) != 0) break;
    lines[std::size_t(i)] = record;
  }
  platform::Close_Unit(unit);
}

// On a match first becomes the number of the matching line, so a repeated search starts at that
// same line; the caller has to step past it to find the next one. Without a match text is empty
// and first is unchanged.
void Get_Keyword_Text(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                      std::string& text, char comment) {
  text.clear();
  const Keyword_Match m = find_keyword(lines, first, last, keyword, comment);
  if (m.index == 0) return;
  text = m.after;
  first = m.index;
}

void Get_Keyword_Word_Numbers(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                              std::string& text, char comment) {
  Get_Keyword_Text(lines, first, last, keyword, text, comment);
}

void Get_Keyword_Word_Numbers(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                              std::string& text, std::span<float> reals, std::span<int> ints, int& count,
                              char comment) {
  std::fill(reals.begin(), reals.end(), 0.0f);
  std::fill(ints.begin(), ints.end(), 0);
  count = 0;
  Get_Keyword_Text(lines, first, last, keyword, text, comment);
  // With nothing after the keyword, GETNUM is not called, so an older string error stays as it
  // was.
  if (Len_Trim(text) == 0) return;
  // Here first has already moved to the matching line and stays there even if the numbers cannot
  // be read.
  GETNUM(text, reals, ints, count);
  if (count <= 0) {
    std::fill(reals.begin(), reals.end(), 0.0f);
    std::fill(ints.begin(), ints.end(), 0);
  }
}

void Get_Keyword_Numbers(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                         std::span<float> reals, std::span<int> ints, int& count, char comment, std::string* text) {
  // The outputs are zeroed before the search, so a missing keyword leaves zeros and count 0.
  std::fill(reals.begin(), reals.end(), 0.0f);
  std::fill(ints.begin(), ints.end(), 0);
  count = 0;
  const Keyword_Match m = find_keyword(lines, first, last, keyword, comment);
  if (m.index == 0) return;
  const std::string lower = Lower_Case(m.after);
  GETNUM(lower, reals, ints, count);
  if (text) *text = lower;
  // The line is accepted only when its numbers were read without error; otherwise first stays put,
  // so the caller can tell a failed read from a good one.
  if (!Strings_Error_Flag) first = m.index;
}

void Get_Keyword_Numbers_Sigma(std::span<const std::string> lines, int& first, int last, std::string_view keyword,
                               std::span<float> values, std::span<float> sigmas, int& count, char comment) {
  std::fill(values.begin(), values.end(), 0.0f);
  std::fill(sigmas.begin(), sigmas.end(), 0.0f);
  count = 0;
  const Keyword_Match m = find_keyword(lines, first, last, keyword, comment);
  if (m.index == 0) return;
  // A keyword with nothing after it is an error here, because the reader refuses a blank text;
  // first then stays where it was.
  Get_Numbers_Sigma(Lower_Case(m.after), values, sigmas, count);
  if (!Strings_Error_Flag) first = m.index;
}

}  // namespace QZTV_Strings

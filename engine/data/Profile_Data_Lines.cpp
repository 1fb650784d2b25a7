#include "engine/data/Profile_Data_Lines.h"
#include "engine/data/Data_Formats.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/format_parse.h"
#include "platform/threads.h"
#include "platform/units.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input::Data_Lines {

namespace {
int Lines_Read = 0;
int Pattern_Read = 1;
bool Reads_On = false;

constexpr const char* Not_Finite = " A number of the data file is not finite (NaN or infinity) ";

[[noreturn]] void Stop_Long_Line(int line) {
  Stop_On_Line(Pattern_Read,
               " The line is longer than " + std::to_string(Longest_Line()) +
                   " characters: no data file holds such lines (is it a data file?) ",
               line);
}
}  // namespace

std::string Trimmed(std::string_view s) { return std::string(QZTV_Strings::Trim(s)); }

void Opened() {
  Lines_Read = 0;
  platform::Set_Record_Limit(Data_Unit, Longest_Line());
}

void Reading_Pattern(int n, bool reads_on) {
  Pattern_Read = n;
  Reads_On = reads_on;
}

std::size_t Longest_Line() { return std::size_t(64) * std::size_t(std::max(Run_Dimensions::MaxPOINT, 0)) + 65536; }

int Line_Number() { return Lines_Read; }

int Read_Record_View(std::string_view& record) {
  const int ios = platform::Read_Line_View(Data_Unit, record);
  if (ios == platform::IOSTAT_LONG_RECORD) Stop_Long_Line(Lines_Read + 1);
  if (ios != 0) return ios;
  ++Lines_Read;
  return 0;
}


namespace {
// A plain number from text[pos] up to its end (the end of the text or the stop character):
// its value, the single nearest to it, with `implied` decimals placed by the descriptor when
// it has no point, and pos moved past it.  False for anything else, for a negative zero (the
// general reader gives its sign) and for a value outside the normal singles, all left to the
// general readers.  As the formatted and list-directed reads do: a decimal of up to 15
// digits and a power of ten up to 22 make one exact double operation, correctly rounded,
// whose rounding to single is the single nearest to the number unless it lies just halfway
// between two singles; that case and every other take the full conversion.  One pass over
// the characters.
constexpr double Powers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t Below_Single = (std::uint64_t(1) << 29) - 1, Halfway = std::uint64_t(1) << 28;

bool General_Plain_Value(std::string_view text, std::size_t& pos, char stop, int implied, float& out) {
  const char* const begin = text.data() + pos;
  const char* const end = text.data() + text.size();
  const char* p = begin;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Leading zeros, then up to 19 significant digits into m; the digits after the point counted.
  std::uint64_t m = 0;
  int significant = 0, after_point = 0;
  const char* digits_from = p;
  while (p < end && *p == '0') ++p;
  const char* first_digit = p;
  while (p < end && unsigned(*p - '0') < 10u) m = 10 * m + std::uint64_t(*p++ - '0');
  significant = int(p - first_digit);
  bool point = false;
  if (p < end && *p == '.') {
    point = true;
    const char* after = ++p;
    if (significant == 0) {
      while (p < end && *p == '0') ++p;
      first_digit = p;
    }
    const char* run = p;
    while (p < end && unsigned(*p - '0') < 10u) m = 10 * m + std::uint64_t(*p++ - '0');
    significant += int(p - run);
    after_point = int(p - after);
  }
  if (p == digits_from || (point && p == digits_from + 1)) return false;  // no digit at all
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool minus = false;
    if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
    const char* first = p;
    while (p < end && unsigned(*p - '0') < 10u && p - first < 7) exponent = 10 * exponent + (*p++ - '0');
    if (p == first || p - first > 6) return false;
    if (minus) exponent = -exponent;
  }
  if (p < end && *p != stop) return false;
  pos = std::size_t(p - text.data());
  if (significant == 0) {
    if (negative) return false;
    out = 0.0f;
    return true;
  }
  const int e = exponent - (point ? after_point : implied);
  float v = 0.0f;
  bool done = false;
  if (significant <= 15 && e >= -22 && e <= 22) {
    const double d = e >= 0 ? double(m) * Powers[e] : double(m) / Powers[-e];
    if ((std::bit_cast<std::uint64_t>(d) & Below_Single) != Halfway) {
      v = float(d);
      done = true;
    }
  }
  if (!done) {
    // The digits written, with the power of ten of the last one.
    char number[64];
    int n = 0;
    for (const char* c = begin; c < p && *c != 'e' && *c != 'E'; ++c)
      if (unsigned(*c - '0') < 10u) {
        if (n >= 40) return false;
        number[n++] = *c;
      }
    const int last = exponent - (point ? after_point : implied);
    const auto [power_end, power_ec] = std::to_chars(number + n + 1, number + sizeof number, last);
    if (power_ec != std::errc()) return false;
    number[n] = 'e';
    const auto [stop_at, ec] = std::from_chars(number, power_end, v, std::chars_format::general);
    if (ec != std::errc() || stop_at != power_end) return false;
  }
  if (!(v >= std::numeric_limits<float>::min() && v <= std::numeric_limits<float>::max())) return false;
  out = negative ? -v : v;
  return true;
}

// Plain_Value as above, the form data files write nearly always taken in a shorter pass: a
// sign, digits with or without a point, no exponent, at most 19 digits, so that they are
// the integer m exactly and fewer than 15 significant ones is m below 10^15.  Any other
// form, and the halfway case, goes to the full reading above, which gives the same value
// for this form by the same operation.
inline bool Plain_Value(std::string_view text, std::size_t& pos, char stop, int implied, float& out) {
  const char* const end = text.data() + text.size();
  const char* p = text.data() + pos;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const first = p;
  std::uint64_t m = 0;
  unsigned digit = 0;
  while (p < end && (digit = unsigned(*p) - '0') < 10u) {
    m = 10 * m + digit;
    ++p;
  }
  int digits = int(p - first), decimals = implied;
  if (p < end && *p == '.') {
    const char* const after = ++p;
    while (p < end && (digit = unsigned(*p) - '0') < 10u) {
      m = 10 * m + digit;
      ++p;
    }
    decimals = int(p - after);
    digits += decimals;
  }
  constexpr std::uint64_t Exact_Digits = 1000000000000000;  // 10^15
  if (digits == 0 || digits > 19 || (p < end && *p != stop) || m >= Exact_Digits || decimals > 22)
    return General_Plain_Value(text, pos, stop, implied, out);
  if (m == 0) {
    if (negative) return false;
    pos = std::size_t(p - text.data());
    out = 0.0f;
    return true;
  }
  const double d = double(m) / Powers[decimals];
  if ((std::bit_cast<std::uint64_t>(d) & Below_Single) == Halfway) return General_Plain_Value(text, pos, stop, implied, out);
  // Between 10^-22 and 10^15: a normal single.
  const float v = float(d);
  pos = std::size_t(p - text.data());
  out = negative ? -v : v;
  return true;
}
}  // namespace

std::vector<Fixed_Field> Fixed_Fields(std::string_view format) {
  std::vector<Fixed_Field> fields;
  std::shared_ptr<const platform::Parsed_Format> parsed;
  try {
    parsed = platform::Parse_Format(format);
  } catch (...) {
    return {};
  }
  const auto& items = parsed->items;
  int column = 0;
  // Items first..last (a group's inside) repeated `times`; false at anything but I, F, X, TR
  // and one level of groups.
  const auto walk = [&](auto&& self, std::size_t first, std::size_t last, int times, int depth) -> bool {
    for (int t = 0; t < times; ++t) {
      for (std::size_t i = first; i < last; ++i) {
        const platform::Edit_Item& e = items[i];
        switch (e.kind) {
          case platform::Edit::I:
          case platform::Edit::F:
            if (e.w <= 0) return false;
            for (int r = 0; r < e.repeat; ++r) {
              fields.push_back({e.kind == platform::Edit::I ? 'i' : 'f', column, e.w, std::max(e.d, 0)});
              column += e.w;
            }
            break;
          case platform::Edit::X:
          case platform::Edit::TR:
            column += e.n;
            break;
          case platform::Edit::Group_Open:
            if (depth > 0 || !self(self, i + 1, std::size_t(e.n), e.repeat, depth + 1)) return false;
            i = std::size_t(e.n);
            break;
          default:
            return false;
        }
      }
    }
    return true;
  };
  if (items.size() < 2 || !walk(walk, 1, items.size() - 1, 1, 0)) return {};
  return fields;
}

namespace {
// One field of a record read by an I or F descriptor, when it is plain: blanks around a plain
// number (no blank inside), or blanks only (zero).  The value is the formatted read's: a real
// without a point has the descriptor's decimals implied.
bool Plain_Field(std::string_view record, const Fixed_Field& f, int& integer, float& real) {
  std::string_view text;
  if (std::size_t(f.column) < record.size()) text = record.substr(std::size_t(f.column), std::size_t(f.width));
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) {
    integer = 0;
    real = 0.0f;
    return true;
  }
  const std::string_view body = text.substr(a, text.find_last_not_of(' ') + 1 - a);
  if (f.kind == 'i') {
    std::size_t i = body[0] == '+' || body[0] == '-' ? 1 : 0;
    if (i == body.size() || body.size() - i > 9) return false;
    int v = 0;
    for (std::size_t k = i; k < body.size(); ++k) {
      if (body[k] < '0' || body[k] > '9') return false;
      v = 10 * v + (body[k] - '0');
    }
    integer = body[0] == '-' ? -v : v;
    return true;
  }
  std::size_t pos = 0;
  return Plain_Value(body, pos, ' ', f.decimals, real) && pos == body.size();
}
}  // namespace

bool Plain_Fields(std::string_view record, std::span<const Fixed_Field> fields, std::string_view kinds,
                  std::size_t count, int* ints, float* reals) {
  if (count > fields.size()) return false;
  const std::size_t k = kinds.size();
  for (std::size_t v = 0; v < count; ++v) {
    const Fixed_Field& f = fields[v];
    if (f.kind != kinds[v % k]) return false;
    if (!Plain_Field(record, f, ints[v], reals[v])) return false;
  }
  return true;
}

int Plain_Numbers(std::string_view text, std::span<float> values) {
  int words = 0;
  std::size_t pos = 0;
  const std::size_t size = text.size();
  float unused = 0.0f;
  for (;;) {
    while (pos < size && text[pos] == ' ') ++pos;
    if (pos == size) return words;
    float& v = std::size_t(words) < values.size() ? values[std::size_t(words)] : unused;
    if (!Plain_Value(text, pos, ' ', 0, v)) return -1;
    ++words;
  }
}

int Read_Record(std::string& line, int length) {
  std::string_view record;
  const int ios = Read_Record_View(record);
  if (ios != 0) return ios;
  line.assign(record);
  if (length > 0) line.resize(std::size_t(length), ' ');
  return 0;
}

std::string Next_Line(int n) {
  std::string line;
  if (Read_Record(line) != 0) Stop_On_Line(n, Read_Failure);
  Refuse_Other_Format(n, line);
  return line;
}

void Refuse_Other_Format(int n, std::string_view line) {
  const std::string_view other = Other_Format_Heading(line, Engine_State::Pattern(n).Ins);
  if (!other.empty())
    Stop_On_Line(n, " This line opens the heading of " + std::string(other) + ", not a file of format code " +
                        std::to_string(Engine_State::Pattern(n).Ins) + " ");
}

void Step_Back() {
  if (platform::Backspace_Unit(Data_Unit) == 0 && Lines_Read > 0) --Lines_Read;
}

void Find_Format(std::string& line, std::string_view descriptor, std::string& format) {
  const int before = QZTV_Strings::FindFMT_Line_Number;
  QZTV_Strings::FindFMT(Data_Unit, line, descriptor, format);
  if (QZTV_Strings::FindFMT_Status != -1) Lines_Read += QZTV_Strings::FindFMT_Line_Number - before;
  if (QZTV_Strings::FindFMT_Status == -(100 + platform::IOSTAT_LONG_RECORD)) Stop_Long_Line(Lines_Read);
}

std::string File_Name(int n) { return Trimmed(Run_IO::Data_File_Names(n)) + Trimmed(Run_IO::Data_File_Ext(n)); }

namespace {
void Say_Read_On(int n) {
  if (!Reads_On || n != Pattern_Read || n < 2) return;
  Run_IO::Write_Screen_Line(platform::Format("(A,I0,A,I0,A,I0,A,I0,A)", " The same data file is named for patterns ",
                                             n - 1, " and ", n, ": pattern ", n, " reads on after the data of pattern ",
                                             n - 1, " (the next bank or data set of the file)"));
}
}  // namespace

void Stop_On_Line(int n, std::string_view message, int line) {
  Run_IO::Write_Screen_Line("Data file " + File_Name(n) + ", line " + std::to_string(line > 0 ? line : Lines_Read) +
                            ":");
  Say_Read_On(n);
  Run_IO::Stop_With_Message(message, 1);
  std::abort();  // the stop service does not return with a non-zero flag
}

void Write_Heading_Line(std::string_view lead, std::string_view line, bool gap) {
  platform::Write(Out_Unit, gap ? "(A,A,/)" : "(A,A)", std::string(lead), Run_IO::Printable_Text(line));
}

void Refuse_Binary_File(int n, const std::string& path) {
  // Only a regular file is looked into ahead of its reader: a pipe would lose what is read here.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return;
  std::ifstream in(path, std::ios::binary);
  char block[4096];
  in.read(block, sizeof block);
  const std::streamsize got = in.gcount();
  int controls = 0;
  for (std::streamsize k = 0; k < got; ++k) {
    const auto c = static_cast<unsigned char>(block[k]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A) ++controls;
  }
  // Text of any of the formats holds hardly a control byte (a measured GSAS file may carry a
  // stray one in its title); a binary file, full of zero bytes, printed as heading lines or
  // read as numbers only fills the terminal with its bytes.
  if (controls * 20 <= got) return;
  Stop_On_File(n, platform::Format("(A,I0,A,I0,A)", " => It is not a text file (", controls, " control bytes in its first ",
                                   int(got), "): every data format read (Ins 0 to 14, -4, -11, -14) "
                                   "is text; export the pattern as x y sigma (Ins 10) or as another of them"));
}

void Stop_On_File(int n, std::string_view message) {
  Run_IO::Write_Screen_Line("Data file " + File_Name(n) + ":");
  Say_Read_On(n);
  Run_IO::Stop_With_Message(message, 1);
  std::abort();
}

void Stop_On_FindFMT_Error(int n) {
  Run_IO::Write_Screen_Line(" Error reading a profile DATA file:");
  const auto& report = QZTV_Strings::FindFMT_Report;
  for (int k = 0; k < report.count; ++k) Run_IO::Write_Screen_Line(report.lines[std::size_t(k)]);
  Stop_On_Line(n, " Program interrupted");
}

void Check_Finite(int n, std::span<const float> values, int line) {
  for (const float v : values)
    if (!std::isfinite(v)) Stop_On_Line(n, Not_Finite, line);
}

void Check_Step(int n, float step) {
  if (step > 0.0f && std::isfinite(step)) return;
  const std::string value = platform::Format("(G14.6)", step);
  Stop_On_Line(n, " The scan step must be above 0, not " + Trimmed(value.substr(value.find_first_not_of(' '))) + " ");
}

std::string_view Other_Format_Heading(std::string_view line, int ins) {
  struct Heading {
    std::string_view start;
    std::string_view format;
  };
  // The keywords that open the headings of the formats; the rows of the formats that read them
  // name them.
  static constexpr Heading headings[] = {
      {"BANK", "a GSAS or multi-bank file (BANK line, format code 12 or 14)"},
      {"XYDATA", "an X, Y, sigma file (format code 10)"},
      {"_2THETA", "a UXD file (format code 9)"},
      {"_COUNTS", "a UXD file (format code 9)"},
      {"_STEPSIZE", "a UXD file (format code 9)"},
      {"_FILEVERSION", "a UXD file (format code 9)"},
      {"<?xml", "an XML file (XRDML, format code 13)"},
      {"[Scan points]", "a CSV file (format code 13)"},
      {"RawScan", "a UDF file (format code 13)"},
      {"##TITLE=", "a JCP file (format code 13)"},
      {"## TITLE=", "a JCP file (format code 13)"},
  };
  const auto first = line.find_first_not_of(' ');
  const std::string_view text = first == std::string_view::npos ? std::string_view() : line.substr(first);
  for (const Heading& h : headings)
    if (text.starts_with(h.start) && !Format_Opens_With(ins, h.start)) return h.format;
  return {};
}

void Check_Point_Limit(int n, int count) {
  const int limit = Run_Dimensions::MaxPOINT;
  if (count <= limit) return;
  const std::string limit_text = Run_IO::Count_Text(limit, 5), count_text = Run_IO::Count_Text(count, 5);
  platform::Write(Out_Unit, "(A,A,A,/,22X,A,A)", " => Program can handle", limit_text, " points, ", count_text,
                  " points were input");
  std::string screen =
      platform::Format("(A,A,A,A,A)", " => Program can handle", limit_text, " points, ", count_text, " points were input");
  screen.resize(std::min<std::size_t>(screen.size(), 80));
  Run_IO::Write_Screen_Line(screen);
  Stop_On_Line(n, " Too many points ");
}

int Scan_Points(int n, float first, float step, float last, float add) {
  Check_Finite(n, {first, step, last});
  Check_Step(n, step);
  const float points = (last - first) / step + add;
  if (!(points >= 1.0f)) Stop_On_Line(n, " The scan range and step give no point ");
  if (points > 2.0e9f) return 2000000000;  // far beyond any point limit
  return int(points);
}

void Read_Scan_Range(int n, std::string_view failure, float add) {
  auto& p = Engine_State::Pattern(n);
  float range[3] = {0.0f, 0.0f, 0.0f};
  if (Read_Free_Values(range) != 0) Stop_On_Line(n, failure);
  p.Thmin = range[0];
  p.Step = range[1];
  p.Thmax = range[2];
  p.NPTS = Scan_Points(n, p.Thmin, p.Step, p.Thmax, add);
}

namespace {
bool Free_Separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// A long run of free values is parsed over the threads: the text of the records ahead is cut
// at line ends into parts, each part parsed into its own values, and the parts joined in
// order, so that the values, the records taken and the position after them are those of the
// reading record by record.  A part stops at the first record that holds anything but plain
// numbers (a repeat count, a slash, a quote, a special value, a bad word) or a line over the
// limit: the reading record by record takes it from there, with its own rules and messages.
// Below this many values the threads cost more than they save.
constexpr std::size_t Parallel_Values = 8192;
// The text of one part, at least (a part costs the hand-over of its values).
constexpr std::size_t Part_Chars = 32768;
// The text taken at a time: the unit's buffer is filled again in place, from memory that
// is already the process's and in the cache, rather than grown to hold the whole run.
constexpr std::size_t Round_Chars = 524288;

struct Free_Part {
  std::size_t first = 0, last = 0;  // the part's text: whole records of the text ahead
  std::vector<float> values;
  // For each record parsed: the values of the part up to its end, and the text up to its end.
  std::vector<std::size_t> record_values, record_ends;
  bool stopped = false;  // the last record parsed is one the fast parse does not take
};

// The records of text[part.first, part.last) as Read_Record_View gives them (a line end cut
// with a carriage return before it), parsed as the loop of Read_Free_Values does.  In a
// stopped record, record_values counts the values before the word that stopped it.
void Parse_Free_Part(std::string_view text, Free_Part& part) {
  const std::size_t limit = Longest_Line();
  part.values.clear();
  part.record_values.clear();
  part.record_ends.clear();
  part.stopped = false;
  part.values.reserve((part.last - part.first) / 6);
  std::size_t at = part.first;
  while (at < part.last) {
    const char* const from = text.data() + at;
    const void* const nl = std::memchr(from, '\n', part.last - at);
    std::size_t length = nl ? std::size_t(static_cast<const char*>(nl) - from) : part.last - at;
    const std::size_t end = nl ? at + length + 1 : part.last;
    if (nl && length > 0 && from[length - 1] == '\r') --length;
    part.record_ends.push_back(end);
    if (length > limit) {
      part.record_values.push_back(part.values.size());
      part.stopped = true;
      return;
    }
    const std::string_view record(from, std::min<std::size_t>(length, Line_Length));
    const std::size_t size = record.size();
    std::size_t pos = 0;
    for (;;) {
      while (pos < size && Free_Separator(record[pos])) ++pos;
      if (pos == size) break;
      float v = 0.0f;
      std::size_t word = 0;
      if (!platform::List_Read_Plain_Word(record.substr(pos), v, word) || !std::isfinite(v)) {
        part.record_values.push_back(part.values.size());
        part.stopped = true;
        return;
      }
      part.values.push_back(v);
      pos += word;
    }
    part.record_values.push_back(part.values.size());
    at = end;
  }
}

// Fills values from `filled` on from the records ahead of the data unit, as far as the parts
// reach, and passes over the records taken.  Returns the values filled.
std::size_t Read_Free_Values_Ahead(std::span<float> values, std::size_t filled) {
  const int threads = platform::Thread_Count();
  double chars_per_value = 16.0;
  while (threads > 1 && values.size() - filled >= Parallel_Values) {
    const std::size_t need = values.size() - filled;
    std::string_view text;
    bool file_end = false;
    const std::size_t want = std::min(std::size_t(double(need) * chars_per_value * 1.125) + 4096, Round_Chars);
    if (!platform::Records_Ahead(Data_Unit, want, text, file_end)) return filled;
    // Whole records only: an unended last one unless it ends the file.
    std::size_t usable = text.size();
    if (!file_end) {
      const std::size_t nl = text.rfind('\n');
      usable = nl == std::string_view::npos ? 0 : nl + 1;
    }
    if (usable == 0) return filled;
    const int parts = int(std::clamp<std::size_t>(usable / Part_Chars, 1, std::size_t(4 * threads)));
    std::vector<Free_Part> cut(static_cast<std::size_t>(parts));
    std::size_t from = 0;
    for (int b = 0; b < parts; ++b) {
      Free_Part& part = cut[std::size_t(b)];
      part.first = from;
      std::size_t to = b + 1 == parts ? usable : usable * std::size_t(b + 1) / std::size_t(parts);
      if (to < usable) {
        const std::size_t nl = text.find('\n', std::max(to, from));
        to = nl == std::string_view::npos || nl + 1 > usable ? usable : nl + 1;
      }
      part.last = to;
      from = to;
    }
    // The join, part after part: values taken up to the record that fills the run or up to a
    // record the parts do not take, and the text and records passed over with them.
    std::size_t taken_chars = 0;
    long taken_records = 0;
    bool finished = false;  // the run is filled, or a record is left to the reading by records
    const std::size_t start = filled;
    platform::Run_Ordered_Blocks(
        parts,
        [&](int b) {
          Free_Part& part = cut[std::size_t(b)];
          if (part.first < part.last) Parse_Free_Part(text, part);
        },
        [&](int b) {
          Free_Part& part = cut[std::size_t(b)];
          if (finished) return;
          const std::size_t records = part.record_ends.size();
          std::size_t copied = 0;
          for (std::size_t r = 0; r < records && !finished; ++r) {
            const std::size_t upto = part.record_values[r];
            const bool stops = part.stopped && r + 1 == records;
            const std::size_t room = values.size() - filled;
            if (stops && upto - copied < room) {
              finished = true;  // the reading by records takes this record from its start
              break;
            }
            const std::size_t take = std::min(upto - copied, room);
            std::copy_n(part.values.begin() + std::ptrdiff_t(copied), take, values.begin() + std::ptrdiff_t(filled));
            filled += take;
            copied = upto;
            taken_chars = part.record_ends[r];
            ++taken_records;
            if (filled == values.size()) finished = true;
          }
          std::vector<float>().swap(part.values);
        });
    platform::Pass_Records(Data_Unit, taken_chars, taken_records);
    Lines_Read += int(taken_records);
    if (filled > start) platform::detail::Clear_Io_Error();
    if (finished || filled == start || file_end) return filled;
    chars_per_value = double(taken_chars) / double(filled - start);
  }
  return filled;
}
}  // namespace

int Read_Free_Values(std::span<float> values) {
  std::size_t filled = 0;
  if (values.size() >= Parallel_Values) filled = Read_Free_Values_Ahead(values, 0);
  while (filled < values.size()) {
    std::string_view record;
    const int ios = Read_Record_View(record);
    if (ios != 0) return ios;
    // The columns past Line_Length are not read, as Read_Record cuts them.
    record = record.substr(0, std::min<std::size_t>(record.size(), Line_Length));
    std::size_t pos = 0;
    const std::size_t size = record.size();
    while (filled < values.size()) {
      while (pos < size && Free_Separator(record[pos])) ++pos;
      if (pos == size) break;
      std::size_t length = 0;
      const int bad = platform::List_Read_Word(record.substr(pos), values[filled], &length);
      if (bad != 0) return bad > 0 ? bad : platform::IOSTAT_READ_VALUE;
      Check_Finite(Pattern_Read, values[filled]);
      ++filled;
      pos += length;
    }
  }
  return 0;
}

float Mean_Variance_Ratio(int n, int count) {
  float sum = 0.0f;
  for (int i = 1; i <= count; ++i) sum += Run_Dimensions::VAR(i, n) / std::max(Run_Dimensions::Y(i, n), 0.001f);
  return sum / float(count);
}

bool Says_Counts_Per_Bin(std::string_view line) {
  std::string text(line);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const auto at = text.find("multiplied by");
  return at != std::string::npos && text.find("bin width", at) != std::string::npos;
}

bool Divide_By_Bin_Width(int n, int count) {
  for (int i = 1; i < count; ++i)
    if (Run_Dimensions::TXV(i + 1, n) == Run_Dimensions::TXV(i, n)) return false;
  for (int i = 1; i < count; ++i) {
    const float d = Run_Dimensions::TXV(i + 1, n) - Run_Dimensions::TXV(i, n);
    Run_Dimensions::Y(i, n) /= d;
    Run_Dimensions::VAR(i, n) /= d * d;
  }
  return true;
}

void Write_Per_Bin_Note(std::string_view reason, float factor) {
  platform::Write(Out_Unit, "(A,A,A)", " => Intensities read as counts per bin (", std::string(reason),
                  "): they are divided by the bin width");
  platform::Write(Out_Unit, "(A,F9.2,A)", "          Ycorr(i)=", factor, "*Yread(i)/(TOF(i+1)-TOF(i))");
  platform::Write(Out_Unit, "(A,F9.2,A)", "          Scorr(i)=", factor, "*Sread(i)/(TOF(i+1)-TOF(i))");
  platform::Write(Out_Unit, "(A)", "    to give counts per unit time of flight; the last point, with no bin width, is dropped");
}

void Finish_Counted_Points(int n) {
  const auto& p = Engine_State::Pattern(n);
  for (int i = 1; i <= p.NPTS; ++i) {
    const bool zero = Run_Dimensions::Y(i, n) <= Zero_Count_Limit;
    if (zero) Run_Dimensions::Y(i, n) = 1.0f;
    if (Run_Dimensions::IWW(i, n) <= 0) Run_Dimensions::IWW(i, n) = 1;
    Run_Dimensions::VAR(i, n) = zero ? 0.0f : Run_Dimensions::Y(i, n) / float(Run_Dimensions::IWW(i, n));
    Run_Dimensions::TXV(i, n) = p.Thmin + float(i - 1) * p.Step;
  }
}

void Constant_Step_Abscissae(int n) {
  const auto& p = Engine_State::Pattern(n);
  for (int i = 1; i <= p.NPTS; ++i) Run_Dimensions::TXV(i, n) = p.Thmin + float(i - 1) * p.Step;
}

void Points_End(int n, int kept) {
  platform::Write(Out_Unit, "(A,A,A,I6,A,I6,A)", " => Data of file ", File_Name(n), " end at line ", Lines_Read, ": ", kept,
                  " points kept");
}

void Read_Tsample(std::string_view line, int n) {
  const std::string_view text = line.substr(0, std::min<std::size_t>(line.size(), Line_Length));
  const auto at = text.find("TSAMP");
  if (at == std::string_view::npos) return;
  float t = 0.0f;
  if (platform::List_Read(text.substr(at + 5), t) != 0) t = 0.0f;
  Engine_State::Pattern(n).Tsample = t;
}

void Write_DATT_Line(int n, int set_number) {
  const auto& p = Engine_State::Pattern(n);
  platform::Write(2, "(A,I8,I4,F12.2)", "DATT ", p.Numor, set_number, p.Tsample);
}

}  // namespace Profile_Data_Input::Data_Lines

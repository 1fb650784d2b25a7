#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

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

namespace {
// The next record as it stands, looking into the unit's buffer (valid until the next read).
int Read_Record_View(std::string_view& record) {
  const int ios = platform::Read_Line_View(Data_Unit, record);
  if (ios == platform::IOSTAT_LONG_RECORD) Stop_Long_Line(Lines_Read + 1);
  if (ios != 0) return ios;
  ++Lines_Read;
  return 0;
}
}  // namespace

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
    int codes[3];
  };
  // The keywords that open the headings of the formats, with the format codes that read them.
  static constexpr Heading headings[] = {
      {"BANK", "a GSAS or multi-bank file (BANK line, format code 12 or 14)", {0, 12, 14}},
      {"XYDATA", "an X, Y, sigma file (format code 10)", {10, 10, 10}},
      {"_2THETA", "a UXD file (format code 9)", {9, 9, 9}},
      {"_COUNTS", "a UXD file (format code 9)", {9, 9, 9}},
      {"_STEPSIZE", "a UXD file (format code 9)", {9, 9, 9}},
      {"_FILEVERSION", "a UXD file (format code 9)", {9, 9, 9}},
      {"<?xml", "an XML file (XRDML, format code 13)", {13, 13, 13}},
      {"[Scan points]", "a CSV file (format code 13)", {13, 13, 13}},
      {"RawScan", "a UDF file (format code 13)", {13, 13, 13}},
      {"##TITLE=", "a JCP file (format code 13)", {13, 13, 13}},
      {"## TITLE=", "a JCP file (format code 13)", {13, 13, 13}},
  };
  const auto first = line.find_first_not_of(' ');
  const std::string_view text = first == std::string_view::npos ? std::string_view() : line.substr(first);
  const int code = std::abs(ins);
  for (const Heading& h : headings)
    if (text.starts_with(h.start) && code != h.codes[0] && code != h.codes[1] && code != h.codes[2]) return h.format;
  return {};
}

void Check_Point_Limit(int n, int count) {
  const int limit = Run_Dimensions::MaxPOINT;
  if (count <= limit) return;
  const std::string limit_text = Run_IO::Count_Text(limit, 5), count_text = Run_IO::Count_Text(count, 5);
  platform::Write(7, "(A,A,A,/,22X,A,A)", " => Program can handle", limit_text, " points, ", count_text,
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

int Read_Free_Values(std::span<float> values) {
  std::size_t filled = 0;
  const auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t'; };
  while (filled < values.size()) {
    std::string_view record;
    const int ios = Read_Record_View(record);
    if (ios != 0) return ios;
    // The columns past Line_Length are not read, as Read_Record cuts them.
    record = record.substr(0, std::min<std::size_t>(record.size(), Line_Length));
    std::size_t pos = 0;
    const std::size_t size = record.size();
    while (filled < values.size()) {
      while (pos < size && separator(record[pos])) ++pos;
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
  platform::Write(7, "(A,A,A)", " => Intensities read as counts per bin (", std::string(reason),
                  "): they are divided by the bin width");
  platform::Write(7, "(A,F9.2,A)", "          Ycorr(i)=", factor, "*Yread(i)/(TOF(i+1)-TOF(i))");
  platform::Write(7, "(A,F9.2,A)", "          Scorr(i)=", factor, "*Sread(i)/(TOF(i+1)-TOF(i))");
  platform::Write(7, "(A)", "    to give counts per unit time of flight; the last point, with no bin width, is dropped");
}

void Finish_Counted_Points(int n) {
  const auto& p = Engine_State::Pattern(n);
  for (int i = 1; i <= p.NPTS; ++i) {
    if (Run_Dimensions::Y(i, n) <= 1.0e-5f) Run_Dimensions::Y(i, n) = 1.0f;
    if (Run_Dimensions::IWW(i, n) <= 0) Run_Dimensions::IWW(i, n) = 1;
    Run_Dimensions::VAR(i, n) = Run_Dimensions::Y(i, n) / float(Run_Dimensions::IWW(i, n));
    Run_Dimensions::TXV(i, n) = p.Thmin + float(i - 1) * p.Step;
  }
}

void Constant_Step_Abscissae(int n) {
  const auto& p = Engine_State::Pattern(n);
  for (int i = 1; i <= p.NPTS; ++i) Run_Dimensions::TXV(i, n) = p.Thmin + float(i - 1) * p.Step;
}

void Points_End(int n, int kept) {
  platform::Write(7, "(A,A,A,I6,A,I6,A)", " => Data of file ", File_Name(n), " end at line ", Lines_Read, ": ", kept,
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

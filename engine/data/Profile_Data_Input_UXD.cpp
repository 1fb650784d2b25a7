// UXD text files: a heading of "keyword = value" lines giving the scan, then one block of
// intensities, with or without an angle column, separated by blanks, tabs, ";" or ",".
// The abscissae are the constant-step grid of the heading.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

namespace {

namespace dl = Data_Lines;
using Data_Lines::Trimmed;
namespace rd = Run_Dimensions;

constexpr const char* UXD_Failure = " Error on Socabim UXD Intensity file, check your instr parameter! ";

bool Starts(const std::string& line, std::string_view key) { return line.compare(0, key.size(), key) == 0; }

// The value after the first "=" (the whole line without one); blank text keeps the value.
template <class T>
void Heading_Value(int n, const std::string& line, T& value) {
  const auto eq = line.find('=');
  const std::string text = Trimmed(eq == std::string::npos ? line : line.substr(eq + 1));
  if (text.find_first_not_of(' ') == std::string::npos) return;
  if (platform::List_Read(text, value) != 0) dl::Stop_On_Line(n, UXD_Failure);
  if constexpr (std::is_same_v<T, float>) dl::Check_Finite(n, value);
}

// The fields of a data line: at the separator, or the blank-separated words.
std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  if (separator != ' ') {
    std::size_t start = 0;
    for (;;) {
      const auto at = line.find(separator, start);
      fields.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + 1;
    }
    return fields;
  }
  std::size_t pos = 0;
  while ((pos = line.find_first_not_of(' ', pos)) != std::string::npos) {
    const auto end = line.find(' ', pos);
    fields.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end;
  }
  return fields;
}

}  // namespace

void Read_UXD_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(/,A,/)", " => Reading intensity in a UXD file, the heading of the file is written below:");
  bool angle_column = false, per_second = false;
  float step_time = 1.0f;  // a rate block without _STEPTIME keeps its counts per second
  std::string line;
  for (;;) {
    if (dl::Read_Record(line) != 0) dl::Stop_On_Line(n, UXD_Failure);
    dl::Read_Tsample(line, n);
    dl::Write_Heading_Line("    ", Trimmed(line));
    if (Starts(line, "_COUNTS") || Starts(line, "_CPS")) break;
    if (Starts(line, "_2THETACOUNTS")) {
      angle_column = true;
      break;
    }
    if (Starts(line, "_2THETACPS")) {
      angle_column = per_second = true;
      break;
    }
    if (Starts(line, "2THETA ") || Starts(line, "_START")) {
      Heading_Value(n, line, p.Thmin);
    } else if (Starts(line, "_STEPSIZE")) {
      Heading_Value(n, line, p.Step);
      dl::Check_Step(n, p.Step);
    } else if (Starts(line, "_STEPTIME")) {
      Heading_Value(n, line, step_time);
    } else if (Starts(line, "_STEPCOUNT")) {
      Heading_Value(n, line, p.NPTS);
      dl::Check_Point_Limit(n, p.NPTS);
    }
  }
  if (line.find('=') != std::string::npos && dl::Read_Record(line) != 0) dl::Stop_On_Line(n, UXD_Failure);
  if (dl::Read_Record(line) != 0) dl::Stop_On_Line(n, UXD_Failure);
  const char separator = line.find('\t') != std::string::npos   ? '\t'
                         : line.find(';') != std::string::npos ? ';'
                         : line.find(',') != std::string::npos ? ','
                                                                : ' ';
  const std::size_t first_fields = Fields(line, separator).size();
  dl::Step_Back();

  int k = 0;
  constexpr std::size_t Plain_Words = 64;
  std::vector<float> values;
  std::string_view record;
  while (dl::Read_Record_View(record) == 0) {
    // The columns past Line_Length are not read, as Read_Record cuts them.
    record = record.substr(0, std::min<std::size_t>(record.size(), dl::Line_Length));
    // A line of plain numbers between blanks is taken at once; any other word by word, as
    // Read_Record gives it, blank-padded.
    values.resize(Plain_Words);
    const int words = separator == ' ' ? dl::Plain_Numbers(record, values) : -1;
    bool complete = true;
    if (words >= 0 && std::size_t(words) <= Plain_Words) {
      values.resize(std::size_t(words));
    } else {
      line.assign(record);
      line.resize(std::size_t(dl::Line_Length), ' ');
      std::vector<std::string> fields = Fields(line, separator);
      if (separator != ' ' && fields.size() > first_fields) fields.resize(first_fields);
      values.assign(fields.size(), 0.0f);
      for (std::size_t f = 0; f < fields.size() && complete; ++f)
        complete = platform::List_Read(fields[f], values[f]) == 0;
    }
    if (!complete) {
      // The data end at a line that does not read in full; say where, and what is kept.
      dl::Points_End(n, k);
      break;
    }
    dl::Check_Finite(n, values);
    const std::size_t first = angle_column ? 1 : 0;
    if (values.size() > first) dl::Check_Point_Limit(n, k + int(values.size() - first));
    for (std::size_t f = first; f < values.size(); ++f) rd::Y(++k, n) = values[f];
  }
  p.NPTS = k;
  p.Thmax = p.Thmin + float(p.NPTS - 1) * p.Step;
  if (per_second)
    for (int i = 1; i <= p.NPTS; ++i) rd::Y(i, n) *= step_time;
  for (int i = 1; i <= p.NPTS; ++i) rd::VAR(i, n) = dl::Count_Variance(rd::Y(i, n));
  for (int i = p.NPTS + 1; i <= rd::MaxPOINT; ++i)
    if (rd::VAR(i, n) <= 1.0e-5f) rd::VAR(i, n) = 1.0f;
}

}  // namespace Profile_Data_Input

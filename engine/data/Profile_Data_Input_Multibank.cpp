// Time-of-flight text files of several detector banks: a title, a free heading, then one
// block of time of flight, intensity and deviation lines per bank.  One pattern takes one
// bank; the next pattern naming the same file takes the next bank.  Banks binned as RALF or
// SLOG, or whose heading says the intensities were multiplied by the bin widths, are turned
// from counts per bin into counts per unit of time of flight.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <string>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

bool Ralf_Binning = false;

namespace {

namespace dl = Data_Lines;
using Data_Lines::Trimmed;
namespace rd = Run_Dimensions;

// Kept between the patterns that read one file: its first BANK line and instrument name, and
// why its banks are counts per bin when the BANK line does not name RALF binning (blank: they
// are not, or RALF says so).
std::string Heading_Line, Instrument_Name, Per_Bin_Reason;

template <class T>
void Value_After(int n, const std::string& line, std::size_t after, T& value, const char* what) {
  if (platform::List_Read(std::string_view(line).substr(after), value) != 0)
    dl::Stop_On_Line(n, std::string(" The value after ") + what + " cannot be read ");
}

void Read_Heading(int n) {
  auto& p = Engine_State::Pattern(n);
  fac_y = 1000.0f;
  Instrument_Name.clear();
  Ralf_Binning = false;  // every file follows its own first BANK line
  Data_Line_Counter = 1;
  float t = -1.0f;
  std::string title;
  if (dl::Read_Record(title) != 0) dl::Stop_On_Line(n, " The data file is empty ");
  const auto at = title.find("T=");
  const auto kelvin = title.rfind('K');
  if (at != std::string::npos && kelvin != std::string::npos && kelvin > at) {
    std::string text = "    " + title.substr(at + 2, kelvin - at - 2) + "   ";
    text.resize(18, ' ');
    float value = 0.0f;
    if (platform::List_Read(text, value) == 0) {
      t = value;
      p.Tsample = t;
    }
  }
  platform::Write(Out_Unit, "(A)", " -> Format ISIS multi-bank ");
  dl::Write_Heading_Line(" -> Title: ", title);
  if (t > 0.0f) platform::Write(Out_Unit, "(A,F8.2)", " -> Temperature read in Kelvin:", p.Tsample);
  std::string line;
  bool heading_per_bin = false;
  for (;;) {
    if (dl::Read_Record(line) != 0) dl::Stop_On_Line(n, " The data file ends before its first BANK line ");
    ++Data_Line_Counter;
    if (line.compare(0, 4, "BANK") == 0) break;
    if (dl::Says_Counts_Per_Bin(line)) heading_per_bin = true;
    if (const auto k = line.find("fac_y"); k != std::string::npos) Value_After(n, line, k + 5, fac_y, "fac_y");
    if (const auto k = line.find("Instrument:"); k != std::string::npos) {
      const std::string rest = line.substr(k + 11);
      const auto first = rest.find_first_not_of(' ');
      Instrument_Name = first == std::string::npos ? std::string() : Trimmed(rest.substr(first));
    }
    if (line.find("Run number :") != std::string::npos && !Instrument_Name.empty()) {
      if (const auto k = line.find(Instrument_Name); k != std::string::npos)
        Value_After(n, line, k + Instrument_Name.size(), p.Numor, "the instrument name");
    }
    if (const auto k = line.find("TEMP2"); k != std::string::npos) {
      Value_After(n, line, k + 5, p.Tsample, "TEMP2");
    } else {
      dl::Read_Tsample(line, n);
    }
    dl::Write_Heading_Line(" -> COMMENT: ", line);
  }
  Heading_Line = line;
  // Logarithmic binning, or a heading that says the intensities were multiplied by the bin
  // widths, make counts per bin as RALF binning does.
  Per_Bin_Reason.clear();
  if (line.find("RALF") == std::string::npos) {
    if (line.find("SLOG") != std::string::npos) {
      Per_Bin_Reason = "binning type SLOG";
    } else if (heading_per_bin) {
      Per_Bin_Reason = "the heading says Y was multiplied by the bin widths";
    }
  }
  // The multiplier is why these banks read larger than the same numbers in other layouts.
  platform::Write(Out_Unit, "(A,F12.4,A)", " -> Intensities and sigmas multiplied by fac_y =", fac_y,
                  " (a heading line \"fac_y 1\" keeps them as read)");
}

}  // namespace

void Read_Multibank_TOF_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  if (!Data_Unit_Kept_Open) Read_Heading(n);
  p.Constant_Step = 0;
  p.Cnorm = 1.0f;
  if (!Per_Bin_Reason.empty()) {
    Ralf_Binning = true;
    dl::Write_Per_Bin_Note(Per_Bin_Reason, fac_y);
  } else if (Heading_Line.find("RALF") != std::string::npos || Ralf_Binning) {
    Ralf_Binning = true;
    platform::Write(Out_Unit, "(A)", " => Input Data for RALF binning type are internally modified");
    platform::Write(Out_Unit, "(A)", "    Intensities and Standard deviations are trasformed as:");
    platform::Write(Out_Unit, "(A,/,A)", "          Ycorr(i)=fac_y*Yread(i)/(TOF(i+1)-TOF(i))",
                    "          Scorr(i)=fac_y*Sread(i)/(TOF(i+1)-TOF(i))  (with fac_y=1000 by default)");
  }
  int i = 0, m = 0;
  float step_sum = 0.0f, variance_sum = 0.0f;
  std::string line, format;
  std::string_view record;
  while (dl::Read_Record_View(record) == 0) {
    Data_Line_Counter = dl::Line_Number();
    // The line as Read_Record gives it, its columns past Line_Length not read; the blanks that
    // pad it only where the field finder reads it.
    record = record.substr(0, std::min<std::size_t>(record.size(), dl::Line_Length));
    if (!record.empty() && (record[0] == '!' || record[0] == '#')) continue;
    if (record.substr(0, 4) == "BANK") break;  // the next pattern starts with this bank's data
    // A line of plain numbers is taken at once; any other goes through the field finder.
    float xys[3] = {0.0f, 0.0f, 0.0f};
    if (dl::Plain_Numbers(record, xys) < 1) {
      line.assign(record);
      line.resize(dl::Line_Length, ' ');
      QZTV_Strings::FindFMT_Reset(dl::Line_Number() - 1);
      QZTV_Strings::FindFMT(0, line, "fff", format);
      if (QZTV_Strings::FindFMT_Status == -1) break;
      if (QZTV_Strings::FindFMT_Status != 0) dl::Stop_On_FindFMT_Error(n);
      if (platform::Read(line, format, xys[0], xys[1], xys[2]) != 0) continue;
    }
    const float x = xys[0], intensity = xys[1], sigma = xys[2];
    dl::Check_Finite(n, {x, intensity, sigma});
    if (p.TOF_Range_Min > 1.0f && x < p.TOF_Range_Min) continue;
    if (p.TOF_Range_Max > 1.0f && x > p.TOF_Range_Max) continue;
    if (std::fabs(x) < 1.0e-5f && intensity < 1.0e-5f && sigma < 1.0e-5f) break;  // the bank ends at zeros
    dl::Check_Point_Limit(n, i + 1);
    ++i;
    const float y = intensity * fac_y;
    const float s = sigma * fac_y;
    float v = s * s;
    variance_sum += v;
    rd::TXV(i, n) = x;
    if (dl::Zero_Count(y, v)) {
      rd::Y(i, n) = y;
      rd::VAR(i, n) = 0.0f;
      rd::IWW(i, n) = 1;
    } else if (!Ralf_Binning) {
      float yy = y;
      if (v < 1.0e-5f) v = fac_y;
      if (yy < 1.0e-5f) {
        yy = 1.0e-5f;
        v = fac_y;
      }
      rd::Y(i, n) = yy;
      rd::VAR(i, n) = v;
      rd::IWW(i, n) = std::max(1, int(std::lround(yy / v)));
    } else if (y < 1.0e-5f) {
      rd::Y(i, n) = 1.0e-5f;
      rd::VAR(i, n) = fac_y;
    } else {
      rd::Y(i, n) = y;
      rd::VAR(i, n) = v < 1.0e-5f ? fac_y : v;
    }
    if (i > 1) {
      ++m;
      step_sum += rd::TXV(i, n) - rd::TXV(i - 1, n);
    }
  }
  if (i == 0) dl::Stop_On_File(n, " The bank gives no point ");
  if (Ralf_Binning) {
    const std::string bank = Per_Bin_Reason.empty() ? "RALF bank" : "bank read per bin";
    if (m == 0) dl::Stop_On_File(n, " A " + bank + " needs two points or more ");
    if (!dl::Divide_By_Bin_Width(n, m + 1)) dl::Stop_On_File(n, " Two equal times of flight in a " + bank + " ");
    for (int j = 1; j <= m; ++j)
      rd::IWW(j, n) = rd::VAR(j, n) > 0.0f ? std::max(1, int(std::lround(rd::Y(j, n) / rd::VAR(j, n)))) : 1;
    --m;
    step_sum -= rd::TXV(m + 2, n) - rd::TXV(m + 1, n);  // the last point has no bin width
  }
  p.NPTS = m + 1;
  p.Step = m > 0 ? step_sum / float(m) : 0.0f;
  p.Thmin = rd::TXV(1, n);
  p.Thmax = rd::TXV(p.NPTS, n);
  platform::Write(Out_Unit, "(A,E14.6)", "    Sum of variances: ", variance_sum);
  if (variance_sum < 1.0e-5f) {
    for (int j = 1; j <= p.NPTS; ++j) rd::VAR(j, n) = dl::Count_Variance(rd::Y(j, n));
    p.Cnorm = 1.0f;
    platform::Write(Out_Unit, "(A)", "    Warning! Problem reading variances! => Variance assumed to be equal to Intensity ");
  } else {
    float sum = 0.0f;
    for (int j = 1; j <= p.NPTS; ++j)
      if (rd::VAR(j, n) > 0.0f) sum += rd::Y(j, n) * rd::Y(j, n) / rd::VAR(j, n);
    platform::Write(Out_Unit, "(A,F12.4)", "    Maximum R-expected: ", 100.0f * std::sqrt(float(p.NPTS) / sum));
  }
}

}  // namespace Profile_Data_Input

// Files of one point a line, abscissa, intensity and standard deviation, with an optional
// six-line heading ("XYDATA") that scales the values, gives the temperature and asks for
// the points to be put on a constant step by a natural cubic spline.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

namespace {

namespace dl = Data_Lines;
namespace rd = Run_Dimensions;

std::span<float> Column(platform::Array2<float>& a, int n) {
  return std::span<float>(&a(1, n), std::size_t(rd::MaxPOINT));
}

// Reads the next heading line, counting it; the file may not end inside the heading.
void Heading_Line(int n, std::string& line) {
  if (dl::Read_Record(line) != 0) dl::Stop_On_Line(n, " The data file ends inside its heading ");
  ++Data_Line_Counter;
}

// The INTER line, read again through FindFMT: the multipliers, the interpolation code and
// its step.
void Read_Inter_Line(int n, int& code, float& step) {
  dl::Step_Back();
  Data_Line_Counter -= 2;
  QZTV_Strings::FindFMT_Reset(Data_Line_Counter + 1);
  std::string line(dl::Line_Length, ' '), format;
  dl::Find_Format(line, "5ffif", format);
  Data_Line_Counter = dl::Line_Number();
  if (QZTV_Strings::FindFMT_Status != 0) dl::Stop_On_FindFMT_Error(n);
  std::string keyword;
  if (platform::Read(line, format, platform::Fixed_Text{keyword, 5}, fac_x, fac_y, code, step) != 0)
    dl::Stop_On_Line(n, " The INTER line of the data file cannot be read ");
  if (fac_x <= 0.0f) fac_x = 1.0f;
  if (fac_y <= 0.0f) fac_y = 1.0f;
  platform::Write(Out_Unit, "(A,F12.4)", " -> Input X-values multiplied internally by ", fac_x);
  platform::Write(Out_Unit, "(A,F12.4)", " -> Input Y & Sigma-values multiplied internally by ", fac_y);
}

// Resamples column `values` of pattern n onto Thmin + k s, k = 0..N-1, from the P points
// read, through a natural spline; BK and YC serve as work space and are left at zero.
void Resample(int n, platform::Array2<float>& values, int P, int N, float s) {
  const float thmin = Engine_State::Pattern(n).Thmin;
  QZTV_Math_General::Spline(Column(rd::TXV, n), Column(values, n), P, 9.9e32f, 9.9e32f, Column(rd::BK, n));
  for (int k = 0; k < N; ++k) {
    float v = 0.0f;
    QZTV_Math_General::Splint(Column(rd::TXV, n), Column(values, n), Column(rd::BK, n), P, thmin + float(k) * s, v);
    rd::YC(k + 1, n) = std::max(1.0f, v);
  }
  for (int j = 1; j <= N; ++j) {
    values(j, n) = rd::YC(j, n);
    rd::BK(j, n) = 0.0f;
    rd::YC(j, n) = 0.0f;
  }
  for (int j = N + 1; j <= P; ++j) rd::BK(j, n) = 0.0f;
}

// True when the line holds at least one word and every word reads whole as a number: a data
// line, not a comment.
bool Only_Numbers(const std::string& line) {
  int words = 0;
  for (std::size_t at = line.find_first_not_of(" \t,"); at != std::string::npos; at = line.find_first_not_of(" \t,", at)) {
    const std::size_t end = std::min(line.find_first_of(" \t,", at), line.size());
    const std::string word = line.substr(at, end - at);
    char* stop = nullptr;
    std::strtod(word.c_str(), &stop);
    if (stop != word.c_str() + word.size()) return false;
    ++words;
    at = end;
  }
  return words > 0;
}

// A file without its heading would lose its first points without a word: say which of the
// skipped lines look like data, on the screen and in the listing.
void Warn_Of_Numeric_Heading(int n, const std::string& numeric_lines) {
  if (numeric_lines.empty()) return;
  const std::string lines[] = {
      " => Warning! Data file " + dl::File_Name(n) + ": heading line(s)" + numeric_lines +
          " hold only numbers and are skipped",
      "    (without XYDATA the first six lines of an x, y, sigma file are its heading)"};
  for (const std::string& line : lines) {
    Run_IO::Write_Screen_Line(line);
    platform::Write(Out_Unit, "(A)", line);
  }
}

// The next data line: blank lines and lines that begin with "!" or "#" are passed over, the
// first three numbers go to xys (those the line does not give are 0).  A line of plain numbers
// is taken at once; any other goes through the field finder, which reads it or names what is
// wrong with it.  False at the end of the file.
bool Next_Point_Line(int n, float (&xys)[3], std::string& line, std::string& format) {
  for (;;) {
    std::string_view record;
    const int ios = dl::Read_Record_View(record);
    if (ios == platform::IOSTAT_END || ios < 0) return false;
    if (ios > 0) dl::Stop_On_Line(n, " Error reading a profile DATA file:");
    const std::size_t lead = record.find_first_not_of(' ');
    if (lead == std::string_view::npos) continue;
    const std::string_view text = record.substr(lead);
    if (text[0] == '!' || text[0] == '#') continue;
    // Plain numbers are finite by their form: only the general reading can give a NaN or an
    // infinity.
    if (dl::Plain_Numbers(text, xys) >= 0) return true;
    // As the field finder takes a line from the unit: left-adjusted, blanks moved to its end.
    line.assign(text);
    line.append(lead, ' ');
    QZTV_Strings::FindFMT_Line_Number = dl::Line_Number() - 1;
    QZTV_Strings::FindFMT(0, line, "fff", format);
    if (QZTV_Strings::FindFMT_Status != 0) dl::Stop_On_FindFMT_Error(n);
    if (platform::Read(line, format, xys[0], xys[1], xys[2]) != 0)
      dl::Stop_On_Line(n, " Error reading a profile DATA file:");
    dl::Check_Finite(n, xys);
    return true;
  }
}

}  // namespace

void Read_XY_Sigma_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  fac_x = fac_y = 1.0f;
  int code = 0;
  float inter_step = 0.0f;
  std::string line;
  if (dl::Read_Record(line) != 0) dl::Stop_On_Line(n, " The data file is empty ");
  Data_Line_Counter = 1;
  p.Constant_Step = 0;

  if (line.compare(0, 6, "XYDATA") == 0) {
    platform::Write(Out_Unit, "(A,/)", " => Heading of input data file X,Y,sigma");
    for (int k = 1; k <= 5; ++k) {
      Heading_Line(n, line);
      dl::Write_Heading_Line(" -> ", line);
      if (line.compare(0, 5, "INTER") == 0) {
        Read_Inter_Line(n, code, inter_step);
      } else if (line.compare(0, 4, "TEMP") == 0) {
        float t = 0.0f;
        if (platform::List_Read(std::string_view(line).substr(4, 76), t) != 0)
          dl::Stop_On_Line(n, " The temperature of the TEMP line cannot be read ");
        p.Tsample = t;
        Data_Set_Number = 1;
        p.Numor = 1;
        if (Engine_State::Job.Rpa > 0) dl::Write_DATT_Line(n, Data_Set_Number);
      }
    }
    // Lines that do not read as two numbers come before the data.
    for (;;) {
      if (dl::Read_Record(line) != 0) dl::Stop_On_Line(n, " The data file ends before its first data line ");
      ++Data_Line_Counter;
      const auto first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      const auto last = line.find_last_not_of(' ');
      if (first == last && (line[first] == '!' || line[first] == '#')) continue;
      float a = 0.0f, b = 0.0f;
      if (platform::List_Read(line, a, b) == 0) {
        dl::Step_Back();
        --Data_Line_Counter;
        break;
      }
    }
  } else {
    platform::Write(Out_Unit, "(A,/,A)", " -> No recognizable heading in input data file X,Y,sigma",
                    "    First 6 lines are considered as COMMENTS (except for TSAMP keyword)");
    std::string numeric_lines;
    for (int k = 1; k <= 6; ++k) {
      if (k > 1) Heading_Line(n, line);
      dl::Read_Tsample(line, n);
      dl::Write_Heading_Line(" -> COMMENT: ", line);
      if (Only_Numbers(line)) numeric_lines += " " + std::to_string(k);
    }
    Warn_Of_Numeric_Heading(n, numeric_lines);
  }

  if (code == 1) platform::Write(Out_Unit, "(A,F9.5)", " -> Internal interpolation for constant STEP =", inter_step);
  if (code == 2) platform::Write(Out_Unit, "(A,F9.5)", " -> XY-DATA are supplied with constant STEP =", inter_step);
  p.Constant_Step = (code == 1 || code == 2) ? 1 : 0;
  if (code != 0 && !(inter_step > 0.0f))
    dl::Stop_On_Line(n, " The interpolation step of the INTER line must be above 0 ");

  // The data loop: every line up to the end of the file; more points than the arrays hold
  // stop through the point limit.
  // The columns of pattern n, each contiguous and MaxPOINT long: a point is stored only after
  // the point limit let it in.  The sums are kept in locals, added in the same order.
  const bool room = rd::MaxPOINT >= 1;
  float* const txv = room ? &rd::TXV(1, n) : nullptr;
  float* const yobs = room ? &rd::Y(1, n) : nullptr;
  float* const var = room ? &rd::VAR(1, n) : nullptr;
  const float tof_min = p.TOF_Range_Min, tof_max = p.TOF_Range_Max, scale_x = fac_x, scale_y = fac_y;
  float cnorm = 0.0f, variance_sum = 0.0f, step_sum = 0.0f;
  int i = 0, m = 0;
  QZTV_Strings::FindFMT_Reset(dl::Line_Number());
  std::string format, data;
  for (;;) {
    float xys[3] = {0.0f, 0.0f, 0.0f};
    if (!Next_Point_Line(n, xys, data, format)) break;
    Data_Line_Counter = dl::Line_Number();
    float x = xys[0], y = xys[1], sigma = xys[2];
    if (tof_min > 1.0f && x < tof_min) continue;
    if (tof_max > 1.0f && x > tof_max) continue;
    if (std::fabs(x) < 1.0e-5f && y < 1.0e-5f && sigma < 1.0e-5f) continue;  // a line of zeros is no point
    // Points of one scan come in the order of their abscissae: lines whose first number goes
    // back are not X, Y, sigma points (intensities of another format, several scans).
    if (i > 0 && x * scale_x < txv[i - 1])
      dl::Stop_On_Line(n, " The abscissa goes back from the line before: the lines are not the X, Y, sigma points "
                          "of one scan (format code 10) ");
    if (i + 1 > rd::MaxPOINT) dl::Check_Point_Limit(n, i + 1);
    ++i;
    x *= scale_x;
    y *= scale_y;
    const float s = sigma * scale_y;
    float v = s * s;
    variance_sum += v;
    if (dl::Zero_Count(y, v)) {
      v = 0.0f;
    } else if (v < 1.0e-5f) {
      v = 1.0f;
    }
    if (y < 1.0e-5f && v != 0.0f) {
      y = 1.0e-5f;
      v = 1.0f;
    }
    txv[i - 1] = x;
    yobs[i - 1] = y;
    var[i - 1] = v;
    cnorm += v / std::max(y, 0.001f);
    if (i > 1) {
      ++m;
      step_sum += txv[i - 1] - txv[i - 2];
    }
  }
  p.Cnorm = cnorm;
  if (i == 0) dl::Stop_On_File(n, " The data file gives no point ");
  p.NPTS = m + 1;
  p.Thmin = rd::TXV(1, n);
  p.Thmax = rd::TXV(p.NPTS, n);
  if (variance_sum >= 1.0e-5f) {
    p.Cnorm /= float(p.NPTS);
  } else {
    for (int j = 0; j < p.NPTS; ++j) var[j] = dl::Count_Variance(yobs[j]);
    p.Cnorm = 1.0f;
  }
  if (code == 0) {
    // One point has no step to average.
    p.Step = m > 0 ? step_sum / float(m) : 0.0f;
    return;
  }
  const int P = p.NPTS;
  const int N = int((rd::TXV(P, n) - rd::TXV(1, n)) / inter_step + 1.05f);
  dl::Check_Point_Limit(n, N);
  p.NPTS = N;
  p.Step = inter_step;
  if (P >= 2) {  // a single point has no spline through it and stays as read
    Resample(n, rd::Y, P, N, inter_step);
    Resample(n, rd::VAR, P, N, inter_step);
  }
  for (int j = 1; j <= N; ++j) rd::TXV(j, n) = p.Thmin + float(j - 1) * inter_step;
  p.Thmax = p.Thmin + float(N - 1) * inter_step;
}

}  // namespace Profile_Data_Input

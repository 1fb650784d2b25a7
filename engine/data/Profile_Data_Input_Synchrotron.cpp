// Synchrotron files: code 4, lines of ten intensities alternating with lines of their ten
// deviations; code -4, scan blocks of raw detector and monitor counts corrected for the
// detector dead time, the backgrounds and the monitor, in the column layout of the file's
// date tag.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

namespace {
namespace dl = Data_Lines;
namespace rd = Run_Dimensions;
using Data_Lines::Next_Line;
using Data_Lines::Read_Failure;
using Data_Lines::Read_Line_As;

// Dead time of the detector, in seconds.
constexpr float Dead_Time = 2.4621e-6f;
}  // namespace

void Read_Synchrotron_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  std::string line;
  for (;;) {
    line = Next_Line(n);
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] != '!') break;
  }
  if (platform::List_Read(line, p.Thmin, p.Step, p.Thmax) != 0) dl::Stop_On_Line(n, Read_Failure);
  p.NPTS = dl::Scan_Points(n, p.Thmin, p.Step, p.Thmax);
  dl::Check_Point_Limit(n, p.NPTS);
  // NPTS / 10 + 1 line pairs, one more than needed when NPTS is a multiple of ten.
  for (int j = 1; j <= p.NPTS / 10 + 1; ++j) {
    std::array<float, 10> y{}, sigma{};
    Read_Line_As(n, Next_Line(n), "(10F8.0)", y);
    Read_Line_As(n, Next_Line(n), "(10F8.1)", sigma);
    for (int k = 0; k < 10; ++k) {
      const int i = 10 * (j - 1) + k + 1;
      if (i > rd::MaxPOINT) break;
      rd::Y(i, n) = y[std::size_t(k)];
      rd::VAR(i, n) = sigma[std::size_t(k)];
    }
  }
  // In the ratio an intensity below 1e-5 counts as 1e-5 (point 1 is never corrected).
  auto ratio = [&](int i) { return rd::VAR(i, n) / std::max(rd::Y(i, n), 1.0e-5f); };
  rd::VAR(1, n) *= rd::VAR(1, n);
  rd::TXV(1, n) = p.Thmin;
  float sum = ratio(1);
  for (int i = 2; i <= p.NPTS; ++i) {
    if (dl::Zero_Count(rd::Y(i, n), rd::VAR(i, n) * rd::VAR(i, n))) {
      rd::VAR(i, n) = 0.0f;
      continue;
    }
    if (rd::VAR(i, n) < 1.0e-5f) rd::VAR(i, n) = 1.0f;
    if (rd::Y(i, n) < 1.0e-5f) rd::Y(i, n) = rd::Y(i - 1, n);
  }
  for (int i = 2; i <= p.NPTS; ++i) {
    rd::VAR(i, n) *= rd::VAR(i, n);
    sum += ratio(i);
    rd::TXV(i, n) = p.Thmin + float(i - 1) * p.Step;
  }
  p.Cnorm = sum / float(p.NPTS);
  if (Engine_State::Job.Rpa > 0) dl::Write_DATT_Line(n, Data_Set_Number);
}

void Read_Synchrotron_Counts(int n) {
  auto& p = Engine_State::Pattern(n);
  std::string tag, title;
  Read_Line_As(n, Next_Line(n), "(A5,A56)", platform::Fixed_Text{tag, 5}, platform::Fixed_Text{title, 56});
  platform::Write(Out_Unit, "(A56)", title);
  int blocks = 0;
  float m0 = 0.0f, unused = 0.0f;
  Read_Line_As(n, Next_Line(n), "(I8,F8.0,F10.0)", blocks, m0, unused);
  const bool aug86 = tag == "AUG86";
  if (tag != "OCT85" && tag != "FEB86" && !aug86) {
    platform::Write(Out_Unit, "(A)", "     When was this data taken. OCT85,FEB86 or AUG86 ?");
    dl::Stop_On_Line(n, " Unknown date tag of the synchrotron file: OCT85, FEB86 or AUG86 expected ");
  }
  p.NPTS = 0;
  p.Cnorm = 0.0f;
  float sum = 0.0f;
  for (int b = 1; b <= blocks; ++b) {
    float x1 = 0.0f, x2 = 0.0f, T = 0.0f, B = 0.0f, D = 0.0f;
    Read_Line_As(n, Next_Line(n), "(6F8.0)", x1, p.Step, x2, T, B, D);
    int points = dl::Scan_Points(n, x1, p.Step, x2);
    if (!(T > 0.0f)) dl::Stop_On_Line(n, " The counting time of the block must be above 0 ");
    if (b == 1) p.Thmin = x1;
    if (b == blocks) p.Thmax = x2;
    if (b > 1) {
      Next_Line(n);  // the first point of a later block repeats the last of the block before
      --points;
    }
    dl::Check_Point_Limit(n, p.NPTS + points);
    for (int k = p.NPTS + 1; k <= p.NPTS + points; ++k) {
      float c = 0.0f, m = 0.0f;
      if (aug86) {
        Read_Line_As(n, Next_Line(n), "(51X,F10.0,1X,F10.0)", m, c);
      } else {
        Read_Line_As(n, Next_Line(n), "(24X,F7.0,1X,F7.0)", c, m);
      }
      if (m - B == 0.0f) dl::Stop_On_Line(n, " The monitor count equals the monitor background ");
      const float r = c / T;
      const float f = 1.0f - Dead_Time * r;
      const float a = ((m - B) / m0) * T * f;
      float intensity = (r / f - D) * m0 / (m - B);
      rd::VAR(k, n) = T * r / (a * a);
      if (std::fabs(intensity) < 0.01f) intensity = 1.0f;
      rd::Y(k, n) = intensity;
      sum += rd::VAR(k, n) / rd::Y(k, n);
      rd::TXV(k, n) = p.Thmin + float(k - 1) * p.Step;
    }
    p.NPTS += points;
  }
  if (p.NPTS > 0) p.Cnorm = sum / float(p.NPTS);
  if (Engine_State::Job.Rpa > 0) dl::Write_DATT_Line(n, Data_Set_Number);
}

}  // namespace Profile_Data_Input

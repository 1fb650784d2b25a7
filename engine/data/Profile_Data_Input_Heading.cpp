// Four layouts that open with a short heading giving the scan and counting conditions:
// code 5, the general two-axis layout with monitors and optional deviations; code 6, summed
// data with count numbers and an end marker; code 7, abscissa, intensity and deviation
// triplets; code 8, two titles then blocks of intensities and deviations.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

namespace {

namespace dl = Data_Lines;
using Data_Lines::Next_Line;
using Data_Lines::Read_Failure;
using Data_Lines::Read_Line_As;
namespace rd = Run_Dimensions;

std::span<float> Points(platform::Array2<float>& a, int n, int count) {
  // A negative count becomes an empty span; converted straight to size_t it would be a huge
  // length. The span also relies on the points of one pattern lying next to each other in memory.
  return std::span<float>(&a(1, n), std::size_t(std::max(count, 0)));
}

void Read_Free_Points(int n, platform::Array2<float>& a, int count) {
  if (count > 0 && dl::Read_Free_Values(Points(a, n, count)) != 0) dl::Stop_On_Line(n, Read_Failure);
}

// Ten values a line in 8 columns; the file may not end before `count` values.
void Read_Ten_Per_Line(int n, platform::Array2<float>& a, int count) {
  dl::Read_Fixed_Points(
      n, count, dl::Line_Length, 10, "(10F8.0)", "f", [&](int i, const int*, const float* v) { a(i, n) = v[0]; },
      [](int, bool) { return std::string(Read_Failure); });
}

void DATT_Line(int n) {
  if (Engine_State::Job.Rpa > 0) dl::Write_DATT_Line(n, Data_Set_Number);
}

}  // namespace

// The heading is read strictly in file order: three titles, any '!' lines, the line of counts and
// monitors, then the range. The number of points comes from the heading, not from the range, and
// the flag on the same line decides whether a block of deviations follows the intensities.
void Read_Two_Axis_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(A,/)", " -> Heading of input data:");
  for (int k = 1; k <= 3; ++k) dl::Write_Heading_Line("   -> ", Next_Line(n));
  std::string line;
  for (;;) {
    line = Next_Line(n);
    const auto first = line.find_first_not_of(' ');
    // Leading blanks are moved to the end, so the '!' test sees the first printed character while
    // the line keeps its length.
    line = first == std::string::npos ? line : line.substr(first) + std::string(first, ' ');
    if (line[0] != '!') break;
    dl::Write_Heading_Line("   -> ", line);
  }
  float regulation = 0.0f, monitor = 0.0f, scan_monitor = 0.0f;
  int flag = 0;
  if (platform::List_Read(line, p.NPTS, p.Tsample, regulation, flag, monitor, scan_monitor) != 0)
    dl::Stop_On_Line(n, Read_Failure);
  platform::Write(Out_Unit, "(A,I5,A,2F8.2)", "   -> NPTS: ", p.NPTS, " Temperature (Sample & Regul): ", p.Tsample, regulation);
  float range[3] = {0.0f, 0.0f, 0.0f};
  if (dl::Read_Free_Values(range) != 0) dl::Stop_On_Line(n, Read_Failure);
  p.Thmin = range[0];
  p.Step = range[1];
  p.Thmax = range[2];
  dl::Check_Step(n, p.Step);
  // A scan of this format runs up from THMIN: a range that runs down is a line of another
  // format (the counts of a free-format file read as the heading and the range).
  if (p.Thmax < p.Thmin)
    dl::Stop_On_Line(n, platform::Format("(A,F0.4,A,F0.4,A)", " THMAX (", p.Thmax, ") lies below THMIN (", p.Thmin,
                                         "): the line is not the range of a file of format code 5 "));
  platform::Write(Out_Unit, "(A,3F12.5,2F12.1)", "   -> THMIN,STEP,THMAX,MONITs: ", p.Thmin, p.Step, p.Thmax, monitor,
                  scan_monitor);
  // The limit is checked before the first value is stored, since NPTS comes straight from the file
  // and sets how much of the column is filled.
  dl::Check_Point_Limit(n, p.NPTS);
  Read_Free_Points(n, rd::Y, p.NPTS);
  if (flag != 0) {
    platform::Write(Out_Unit, "(A,/)", "   -> Standard deviations of Yi read from file ");
    Read_Free_Points(n, rd::VAR, p.NPTS);
    float sum = 0.0f;
    for (int i = 1; i <= p.NPTS; ++i) {
      const float v = rd::VAR(i, n) * rd::VAR(i, n);
      // The zero test must see the intensity as read, before the next line raises it to at least
      // 1.0e-4. That floor keeps the ratio summed below finite.
      const bool zero = dl::Zero_Count(rd::Y(i, n), v);
      rd::Y(i, n) = std::max(rd::Y(i, n), 1.0e-4f);
      // A zero count keeps variance 0, and any other variance under 1.0e-6 is replaced by 1: a
      // deviation of 0.0005 squares to 2.5e-7 and becomes 1, while a deviation of 5 gives 25.
      rd::VAR(i, n) = zero ? 0.0f : v < 1.0e-6f ? 1.0f : v;
      sum += rd::VAR(i, n) / rd::Y(i, n);
    }
    // Cnorm is the mean of variance over intensity. Points of zero count add nothing to the sum
    // but still count in NPTS.
    p.Cnorm = p.NPTS > 0 ? sum / float(p.NPTS) : 1.0f;
  } else {
    // Both monitors must exceed 1 for the scaling to apply. With 20000 and 10000, Cnorm is 2 and
    // each variance below is twice what Count_Variance gives.
    const bool monitors = monitor > 1.0f && scan_monitor > 1.0f;
    p.Cnorm = monitors ? monitor / scan_monitor : 1.0f;
    platform::Write(Out_Unit, "(A,/)", monitors ? "   -> Standard deviations of Yi assumed SQRT(Yi*Cnorm/Monitor) "
                                         : "   -> Standard deviations of Yi assumed SQRT(Yi) ");
    for (int i = 1; i <= p.NPTS; ++i) rd::VAR(i, n) = p.Cnorm * dl::Count_Variance(rd::Y(i, n));
  }
  dl::Constant_Step_Abscissae(n);
  DATT_Line(n);
}

// The number of points is not in the heading: it follows from the data lines read before the end
// marker, so NPTS and Thmax are set only after the loop.
void Read_Summed_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(A,/)", " -> Heading of input data:");
  const std::string title = Next_Line(n);
  dl::Read_Tsample(title, n);
  dl::Write_Heading_Line("   ->   Title: ", title, true);
  Read_Line_As(n, Next_Line(n), "(16X,F8.3)", p.Step);
  platform::Write(Out_Unit, "(A,F6.3)", "   ->    Step: ", p.Step);
  dl::Check_Step(n, p.Step);
  Read_Line_As(n, Next_Line(n), "(F8.3)", p.Thmin);
  platform::Write(Out_Unit, "(A,F8.3)", "   ->   Thmin: ", p.Thmin);
  float m1 = 0.0f, m2 = 0.0f;
  Read_Line_As(n, Next_Line(n), "(2F8.0)", m1, m2);
  // Without a usable second monitor the data are left unscaled, and m2 is copied from m1 only for
  // the listing. With 50000 and 25000, Cnorm is 2.
  if (m2 < 1.0f) {
    p.Cnorm = 1.0f;
    m2 = m1;
  } else {
    p.Cnorm = m1 / m2;
  }
  platform::Write(Out_Unit, "(A,2F8.0)", "   -> Monitors: ", m1, m2);
  // At most the lines of a scan over 180 degrees; a line whose first intensity is -1000
  // ends the data.
  const int max_lines = int(std::lround(18.0f / p.Step));
  int lines = 0;
  // With ten points a line, a step of 0.05 allows 360 lines, or 3600 points. Reaching this limit
  // ends the data just as the marker does.
  for (int j = 1; j <= max_lines; ++j) {
    std::array<int, 10> counts{};
    std::array<float, 10> y{};
    // The targets alternate count, intensity, because the format repeats that pair ten times and
    // fills them in order.
    platform::In_List items;
    for (int k = 0; k < 10; ++k) {
      platform::detail::add_target(items, counts[std::size_t(k)]);
      platform::detail::add_target(items, y[std::size_t(k)]);
    }
    const std::string line = Next_Line(n);
    if (platform::Read_Text_List(line, "(10(I2,F6.0))", items) != 0) dl::Stop_On_Line(n, Read_Failure);
    dl::Check_Finite(n, y);
    // The marker is tested before the point limit and before anything is stored, so its line
    // neither counts as data nor trips the limit.
    if (std::fabs(y[0] + 1000.0f) <= 0.001f) break;
    dl::Check_Point_Limit(n, 10 * j);
    for (int k = 0; k < 10; ++k) {
      rd::IWW(10 * (j - 1) + k + 1, n) = counts[std::size_t(k)];
      rd::Y(10 * (j - 1) + k + 1, n) = y[std::size_t(k)];
    }
    lines = j;
  }
  // Twelve lines before the marker give 110 points. The lower bound of 0 covers a marker on the
  // first data line, where the difference would be -10.
  p.NPTS = std::max(10 * lines - 10, 0);  // the last data line is not kept
  p.Thmax = p.Thmin + float(p.NPTS - 1) * p.Step;
  for (int i = 1; i <= p.NPTS; ++i) {
    // The zero test comes before the intensity is replaced by 1, and a count number of 0 becomes 1
    // before it divides. An intensity of 400 with Cnorm 2 and count number 4 gets variance 200.
    const bool zero = rd::Y(i, n) <= dl::Zero_Count_Limit;
    if (zero) rd::Y(i, n) = 1.0f;
    if (rd::IWW(i, n) == 0) rd::IWW(i, n) = 1;
    rd::VAR(i, n) = zero ? 0.0f : rd::Y(i, n) * p.Cnorm / float(rd::IWW(i, n));
  }
  dl::Constant_Step_Abscissae(n);
  DATT_Line(n);
}

// The abscissae are taken from the file point by point, so Thmin, Step and Thmax are derived from
// them afterwards instead of being read.
void Read_Triplet_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  std::string title;
  Read_Line_As(n, Next_Line(n), "(I5,1X,F5.0,1X,A72)", p.NPTS, p.Tsample, platform::Fixed_Text{title, 72});
  dl::Check_Point_Limit(n, p.NPTS);
  dl::Read_Fixed_Points(
      n, p.NPTS, dl::Line_Length, 5, "(5(F7.2,1X,F8.1,1X,F5.1))", "fff",
      [&](int i, const int*, const float* v) {
        rd::TXV(i, n) = v[0];
        rd::Y(i, n) = v[1];
        rd::VAR(i, n) = 0.5f * v[2] * v[2];  // half the square of the deviation
      },
      [](int, bool) { return std::string(Read_Failure); });
  // This stop has to come before the first and last points are looked up below.
  if (p.NPTS < 1) dl::Stop_On_File(n, " The data file gives no point ");
  p.Constant_Step = 0;
  p.Thmin = rd::TXV(1, n);
  // Step is only the first interval and need not hold for the rest of the scan; a single point
  // gives 0.
  p.Step = p.NPTS >= 2 ? rd::TXV(2, n) - rd::TXV(1, n) : 0.0f;
  p.Thmax = rd::TXV(p.NPTS, n);
  p.Cnorm = dl::Mean_Variance_Ratio(n, p.NPTS);
  DATT_Line(n);
}

void Read_Two_Title_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(A,/)", " -> Heading of input data:");
  const std::string title1 = Next_Line(n);
  dl::Read_Tsample(title1, n);
  const std::string title2 = Next_Line(n);
  dl::Write_Heading_Line("   -> ", title1);
  dl::Write_Heading_Line("   -> ", title2, true);
  dl::Read_Scan_Range(n, Read_Failure, 1.005f);  // 1.005, not the 1.5 of the free format
  if (p.NPTS < 20) dl::Stop_On_Line(n, Read_Failure);
  dl::Check_Point_Limit(n, p.NPTS);
  // All intensities stand in the file before all deviations, so these two calls cannot change
  // places.
  Read_Ten_Per_Line(n, rd::Y, p.NPTS);
  Read_Ten_Per_Line(n, rd::VAR, p.NPTS);
  for (int i = 1; i <= p.NPTS; ++i) {
    // VAR holds deviations until this line squares them, which must happen before
    // Mean_Variance_Ratio uses the column as variances.
    rd::VAR(i, n) *= rd::VAR(i, n);
    rd::IWW(i, n) = 1;
  }
  p.Cnorm = dl::Mean_Variance_Ratio(n, p.NPTS);
  dl::Constant_Step_Abscissae(n);
  DATT_Line(n);
}

}  // namespace Profile_Data_Input

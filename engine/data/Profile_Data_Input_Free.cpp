// The two simplest layouts: code 0, the scan range then the intensities in free format
// (with the variants of a "BANK" heading and of ".mdi" files), and code 1, the scan range
// then ten pairs of count number and intensity a line in fixed columns.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/threads.h"

#include <span>
#include <string>

namespace Profile_Data_Input {

namespace {

namespace dl = Data_Lines;
using Data_Lines::Next_Line;
using Data_Lines::Read_Failure;
using Data_Lines::Read_Line_As;
namespace rd = Run_Dimensions;

std::string_view Columns(const std::string& line, std::size_t first, std::size_t last) {
  return std::string_view(line).substr(first - 1, last - first + 1);
}

}  // namespace

void Read_Free_Format_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  std::string line;
  int attempts = 0;
  for (;;) {
    if (dl::Read_Record(line) != 0) dl::Stop_On_Line(n, " End of file *.DAT ");
    if (line[0] == '!' || line[0] == '#') continue;
    // A title may be anything but the heading of another layout, whose numbers would be
    // taken for a scan range and counts.
    dl::Refuse_Other_Format(n, line);
    if (line.compare(0, 4, "BANK") == 0) {
      if (platform::List_Read(Columns(line, 5, 41), Data_Set_Number, p.NPTS) != 0 ||
          platform::List_Read(Columns(line, 47, 90), p.Thmin, p.Step) != 0)
        dl::Stop_On_Line(n, Read_Failure);
      dl::Check_Finite(n, {p.Thmin, p.Step});
      dl::Check_Step(n, p.Step);
      p.Thmax = p.Thmin + float(p.NPTS - 1) * p.Step;
      break;
    }
    if (QZTV_Strings::Lower_Case(QZTV_Strings::Trim(Run_IO::Data_File_Ext(n))) == ".mdi") {
      if (dl::Read_Record(line) != 0 || platform::List_Read(line, p.Thmin, p.Step) != 0 ||
          platform::List_Read(Columns(line, 33, 132), p.Thmax, p.NPTS) != 0)
        dl::Stop_On_Line(n, Read_Failure);
      dl::Check_Finite(n, {p.Thmin, p.Step, p.Thmax});
      dl::Check_Step(n, p.Step);
      break;
    }
    if (platform::List_Read(line, p.Thmin, p.Step, p.Thmax) == 0) {
      dl::Read_Tsample(line, n);
      p.NPTS = dl::Scan_Points(n, p.Thmin, p.Step, p.Thmax);
      break;
    }
    if (++attempts >= 8) dl::Stop_On_Line(n, Read_Failure);  // titles: at most seven
  }
  dl::Check_Point_Limit(n, p.NPTS);
  if (p.NPTS > 0 && dl::Read_Free_Values(std::span<float>(&rd::Y(1, n), std::size_t(p.NPTS))) != 0)
    dl::Stop_On_Line(n, Read_Failure);
  // Each point on its own: over the threads, whose first touch of the arrays also spares the
  // main thread their page faults.
  const float first = p.Thmin, step = p.Step;
  platform::Run_Ranges(1, p.NPTS, 16384, [&](int lo, int hi) {
    for (int i = lo; i <= hi; ++i) {
      rd::VAR(i, n) = dl::Count_Variance(rd::Y(i, n));
      rd::TXV(i, n) = first + float(i - 1) * step;
    }
  });
  if (Engine_State::Job.Rpa > 0) dl::Write_DATT_Line(n, Data_Set_Number);
}

void Read_Fixed_Format_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  dl::Read_Scan_Range(n, Read_Failure);
  dl::Check_Point_Limit(n, p.NPTS);
  dl::Read_Fixed_Points(
      n, p.NPTS, dl::Line_Length, 10, "(10(I2,F6.0))", "if",
      [&](int i, const int* count, const float* y) {
        rd::IWW(i, n) = count[0];
        rd::Y(i, n) = y[1];
      },
      [](int, bool) { return std::string(Read_Failure); });
  dl::Finish_Counted_Points(n);
  if (Engine_State::Job.Rpa > 0) dl::Write_DATT_Line(n, Data_Set_Number);
}

}  // namespace Profile_Data_Input

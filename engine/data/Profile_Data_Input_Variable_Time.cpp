// Constant-step scans counted for a time of their own at every point: the counts are
// brought to the mean counting time.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"

#include <string>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

namespace {
namespace dl = Data_Lines;
using Data_Lines::Next_Line;
using Data_Lines::Read_Failure;
using Data_Lines::Read_Line_As;
namespace rd = Run_Dimensions;
}  // namespace

// Reads the points in one pass and scales them in a second, because the mean counting time is
// known only after the last point. BK holds each point's time in between and is back at zero on
// return.
void Read_Variable_Time_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(A,/)", " -> Heading of input data:");
  std::string line;
  for (int k = 1; k <= 4; ++k) {
    line = Next_Line(n);  // the heading of another layout is refused
    if (k == 1) dl::Read_Tsample(line, n);
    dl::Write_Heading_Line("   -> ", line);
  }
  dl::Read_Scan_Range(n, Read_Failure);
  platform::Write(Out_Unit, "(A,3F10.4,I8)", "   -> THMIN,STEP,THMAX, NPTS: ", p.Thmin, p.Step, p.Thmax, p.NPTS);
  // Must come before the points are read, since they are stored by index straight into the columns
  // of pattern n.
  dl::Check_Point_Limit(n, p.NPTS);
  // Each record holds up to five pairs, the time in six columns and then the counts in ten.
  dl::Read_Fixed_Points(
      n, p.NPTS, dl::Line_Length, 5, "(5(F6.0,F10.0))", "ff",
      [&](int i, const int*, const float* v) {
        rd::BK(i, n) = v[0];
        rd::Y(i, n) = v[1];
      },
      [](int, bool) { return std::string(Read_Failure); });
  float time_sum = 0.0f;
  for (int i = 1; i <= p.NPTS; ++i) {
    // The scaling below divides by this time.
    if (rd::BK(i, n) < 1.0e-6f) {
      for (int j = 1; j <= p.NPTS; ++j) rd::BK(j, n) = 0.0f;
      dl::Stop_On_File(n, " Zero time in *.DAT ");
    }
    rd::TXV(i, n) = p.Thmin + float(i - 1) * p.Step;
    time_sum += rd::BK(i, n);
  }
  const float tmean = time_sum / float(p.NPTS);
  for (int i = 1; i <= p.NPTS; ++i) {
    // With times 2 and 4 the mean is 3, so counts of 100 and 200 both become 150. The variance on
    // the next line is taken from this scaled value.
    rd::Y(i, n) = rd::Y(i, n) * tmean / rd::BK(i, n);
    rd::VAR(i, n) = dl::Count_Variance(rd::Y(i, n));
    rd::BK(i, n) = 0.0f;
  }
  platform::Write(Out_Unit, "(A,A,F10.4)", " => Variable time data collection,", " Normalizing Time: ", tmean);
}

}  // namespace Profile_Data_Input

// Numbered run files of the institute's two-axis diffractometers: code 2, a fixed scan of
// 400 points at 0.2 degrees under five text lines; code 3, a parameter line, a point count
// and pairs of count number and intensity.
#include "engine/data/Profile_Data_Input.h"
#include "engine/data/Profile_Data_Lines.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Units.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"

#include <array>
#include <string>

using Engine_Units::Out_Unit;

namespace Profile_Data_Input {

namespace {

namespace dl = Data_Lines;
using Data_Lines::Next_Line;
using Data_Lines::Read_Failure;
using Data_Lines::Read_Line_As;
namespace rd = Run_Dimensions;

// Reads free-format values from a line already fetched by Next_Line, as many as there are items; a
// line that does not give them ends the run with the same Read_Failure text as the fixed-format
// reads.
template <class... A>
void Read_Free_Line(int n, const std::string& line, A&&... items) {
  if (platform::List_Read(line, items...) != 0) dl::Stop_On_Line(n, Read_Failure);
}

}  // namespace

// Each Next_Line call takes one record, so the order of the calls is the layout of the file: date,
// title, io with run number, two more titles, then 40 data lines. Moving a call shifts every later
// field.
void Read_Numor_Q3J_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(A)", "  -> Parameters from *.dat file:");
  const std::string date = Next_Line(n);
  platform::Write(Out_Unit, "(/,A,A80)", "=> Date of experiment: ", date.substr(0, 80));
  const std::string title = Next_Line(n);
  int io = 0;
  Read_Free_Line(n, Next_Line(n), io, p.Numor);
  p.Tsample = float(p.Numor);  // no temperature in these files: the run number stands for it
  Data_Set_Number = 1;
  if (Engine_State::Job.Rpa > 0) dl::Write_DATT_Line(n, 1);
  platform::Write(8, "(A,I6,F8.2)", " -> Numor & Tsample: ", p.Numor, p.Tsample);
  // The declarators are evaluated left to right, so title2 is the earlier line; as two arguments
  // of one call their order would not be fixed.
  const std::string title2 = Next_Line(n), title3 = Next_Line(n);
  const std::string blanks(11, ' ');
  platform::Write(Out_Unit, "(A,I7,A,A,/,A,A,/,A,A,A,I5)", " => Numor: ", p.Numor, " Title of experiment: ", title, blanks,
                  title2, blanks, title3, "IO: ", io);
  dl::Check_Point_Limit(n, 400);
  float theta = 0.0f;
  dl::Read_Fixed_Points(
      n, 40, dl::Line_Length, 1, "(F7.3,10F6.0)", "fffffffffff",
      [&](int line, const int*, const float* v) {
        if (line == 1) theta = v[0];
        for (int k = 1; k <= 10; ++k) rd::Y(10 * (line - 1) + k, n) = v[k];
      },
      [](int, bool) { return std::string(Read_Failure); });
  // Done before the variance loop, so that the end points get variances from the counts they
  // finally hold.
  rd::Y(1, n) = rd::Y(2, n);  // the two end cells of the detector take their neighbours' counts
  rd::Y(400, n) = rd::Y(399, n);
  // The angle in the file is half the scattering angle: 5.0 gives Thmin 10.0, and 399 steps of 0.2
  // add 79.8, so Thmax is 89.8.
  p.Thmin = 2.0f * theta;
  p.Step = 0.2f;
  p.NPTS = 400;
  p.Thmax = p.Thmin + 79.8f;
  for (int i = 1; i <= 400; ++i) {
    rd::VAR(i, n) = dl::Count_Variance(rd::Y(i, n));
    rd::TXV(i, n) = p.Thmin + float(i - 1) * 0.2f;
  }
}

void Read_Numor_Q7Z_Data(int n) {
  auto& p = Engine_State::Pattern(n);
  platform::Write(Out_Unit, "(A)", "  -> Parameters from *.dat file:");
  int nset = 0;
  Read_Line_As(n, Next_Line(n), "(I5)", nset);
  platform::Write(Out_Unit, "(A,I5)", "     Nset:", nset);
  std::string text1, text2, rest;
  Read_Line_As(n, Next_Line(n), "(1X,A18,A10,A)", platform::Fixed_Text{text1, 18}, platform::Fixed_Text{text2, 10},
               rest);
  rest.resize(103, ' ');
  platform::Write(Out_Unit, "(A18,1X,A10,1X,A72)", text1, text2, rest);
  int first = 0;
  Read_Free_Line(n, Next_Line(n), first, p.Numor);
  platform::Write(Out_Unit, "(3I8)", first, p.Numor);
  // Twelve values in the order of the format: v[2] is the start angle, v[8] the step and v[11] the
  // temperature. The first two are only echoed; the others go to the DATT line.
  std::array<float, 12> v{};
  const char* parameters = "(F13.0,F9.0,1X,10(F8.3,1X))";
  Read_Line_As(n, Next_Line(n), parameters, v);
  platform::Write(Out_Unit, parameters, v);
  p.Thmin = v[2];
  p.Step = v[8];
  dl::Check_Step(n, p.Step);
  p.Tsample = v[11];
  std::string text5;
  Read_Line_As(n, Next_Line(n), "(I4,A)", p.NPTS, text5);
  text5.resize(dl::Line_Length, ' ');
  platform::Write(Out_Unit, "(I4,1X,A)", p.NPTS, text5);
  platform::Write(Out_Unit, "(A,I6,F8.4)", " -> Numor & Tsample: ", p.Numor, p.Tsample);
  if (Engine_State::Job.Rpa > 0)
    platform::Write(2, "(A,I8,I4,F12.2,7F8.3,A)", "DATT ", p.Numor, 1, p.Tsample, v[9], v[10], v[3], v[4], v[5], v[6],
                    v[7], text5);
  platform::Write(8, "(A,I6,F8.2)", " => Numor & Tsample: ", p.Numor, p.Tsample);
  // Ten pairs a line: the last line may be partly filled, so the count is rounded up.
  const int lines = p.NPTS > 0 ? (p.NPTS + 9) / 10 : 0;
  platform::Write(Out_Unit, "(A,I5,/)", " => Number of data lines: ", lines);
  dl::Check_Point_Limit(n, p.NPTS);
  p.Thmax = p.Thmin + float(p.NPTS - 1) * p.Step;
  // Whole lines are read: 23 points take 3 lines and 30 pairs, so the callback also receives pairs
  // 24 to 30.
  dl::Read_Fixed_Points(
      n, 10 * lines, dl::Line_Length, 10, "(10(I2,F8.0))", "if",
      [&](int i, const int* c, const float* y) {
        // Rounding up to full lines can carry i past the end of the arrays even when NPTS itself
        // fits.
        if (i > rd::MaxPOINT) return;
        // Values are indexed by their place in the "if" pattern, so the integer is c[0] and the
        // intensity y[1], not y[0].
        rd::IWW(i, n) = c[0];
        rd::Y(i, n) = y[1];
      },
      [](int, bool) { return std::string(Read_Failure); });
  // This number stands on the line after the last data line, so it can be read only once the whole
  // block is consumed.
  Read_Line_As(n, Next_Line(n), "(I10)", Data_Set_Number);
  dl::Finish_Counted_Points(n);
}

}  // namespace Profile_Data_Input

// Whole-pattern files of the end of a run besides the plot files: the background, difference
// or XYDATA file chosen by Ppl, the anomalous-difference plots chosen by Anm, the noisy
// pattern of a simulation (.sim), the rescaling of the calculated profile to monitor counts
// (Ins -11) and the frame of the .sav file (Rpa 2).
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/profiles/Background_Point.h"
#include "engine/results/Anomalous_Difference.h"
#include "engine/results/End_Of_Run.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Random.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>
#include <vector>

namespace End_Of_Run {

using Engine_State::Job;
using Engine_State::Pattern;
using Peak_Profiles::Background_At_Point;
using platform::Write;
using Run_Dimensions::TXV;
using Run_Dimensions::VAR;
using Run_Dimensions::Y;
using Run_Dimensions::YC;

namespace {

// A name written whole: the 512-character field with its trailing blanks.
std::string Full_Name(const std::string& name) { return QZTV_Strings::Padded(name, 512); }

// The listing gets the line only while Out_Unit is connected; the screen gets it in either case.
void Warn(const std::string& line) {
  Run_IO::Write_Screen_Line(line);
  if (platform::Unit_Connected(Out_Unit)) Write(Out_Unit, "(A)", line);
}

}  // namespace

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3; a plain int conversion would cut
// both towards zero.
int Nearest(float v) { return int(std::lround(v)); }

float Total_Zero(int p) { return Pattern(p).Global.Value[0] + Pattern(p).Zero_i; }

// Ppl 2 gives the background, 3 the difference and 4 the XYDATA file; for other values the return
// comes before the open, so no file is touched. The abscissae are written with total_zero
// subtracted.
void Write_Ppl_File(int p, float total_zero) {
  const int ppl = Job.Ppl[std::size_t(p - 1)];
  if (ppl != 2 && ppl != 3 && ppl != 4) return;
  const auto& pt = Pattern(p);
  const int n = pt.NPTS;
  // The integer form holds no abscissa per point, just start, step and end, so it needs a constant
  // step. Ppl 4 has its own layout whatever the step.
  const bool counts = pt.Constant_Step == 1 && ppl != 4;
  Outside_Inputs::Open_Job_File_Or_Stop(-12, p);
  const int u = Pattern_File_Unit;
  const std::string job = Full_Name(Run_IO::Job_Code);
  // The background is taken off beside YC, so YC is used here as the calculated profile without
  // background. Ppl 4 subtracts YC alone, which leaves the background in its difference.
  auto value = [&](int i) {
    const float b = Background_At_Point(i, p);
    return ppl == 2 ? b : Y(i, p) - b - YC(i, p);
  };
  if (ppl == 4) {
    Write(u, "(A)", "XYDATA");
    Write(u, "(A,A)", "Zero-corrected difference pattern + background of:", job);
    Write(u, "(A,F14.6)", "INTER   1.0  1.0  0", pt.Step);
    Write(u, "(A,F12.4)", "TEMP  ", pt.Tsample);
    Write(u, "(A)", "2Theta/TOF/E(KeV)     Intensity         Sigma");
    Write(u, "(A)", std::string(45, '-'));
    for (int i = 1; i <= n; ++i)
      Write(u, "(F17.4,2F14.2)", TXV(i, p) - total_zero, Y(i, p) - YC(i, p), std::sqrt(VAR(i, p)));
  } else if (counts) {
    Write(u, "(3F16.6,A,A)", pt.Thmin - total_zero, pt.Step, pt.Thmax - total_zero,
          ppl == 2 ? "  Background of: " : "  Difference of: ",
          ppl == 2 ? Full_Name(Run_IO::Data_File_Names(p)) : job);
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) v[std::size_t(i - 1)] = Nearest(value(i));
    if (n > 0) Write(u, "(10I8)", v);
  } else {
    if (ppl == 2)
      Write(u, "(A,A)", "!  Background of: ", Full_Name(Run_IO::Data_File_Names(p)));
    else
      Write(u, "(A,A)", "!  Difference pattern for : ", job);
    for (int i = 1; i <= n; ++i) Write(u, "(2F14.4)", TXV(i, p) - total_zero, value(i));
  }
  platform::Close_Unit(u);
}

void Write_Anomalous_Differences() {
  const int R = Reference_Pattern;
  for (int p = 1; p <= Run_Dimensions::NPATT; ++p) {
    const int anm = Job.Anm[std::size_t(p - 1)];
    if (anm == 1) {
      Plot_Files::Write_Resonant_Difference(p, R, Pattern(p).NPTS, Pattern(R).NPTS);
      Run_IO::Write_Screen_Line(" Calculating Anomalous_Difference_Patterns ");
    } else if (anm == 2) {
      Plot_Files::Write_Anomalous_Difference(p, R, Pattern(p).NPTS);
      Run_IO::Write_Screen_Line(" Calculating Anomalous_Simulated_Difference_Patterns ");
    }
  }
}

void Write_Simulated_Pattern(int p) {
  const auto& pt = Pattern(p);
  Outside_Inputs::Open_Job_File_Or_Stop(14, p);
  // Seeding on each call starts this pattern's noise from Noise_Seed, not from wherever an earlier
  // pattern left the generator.
  Run_IO::Init_Random_Seed(Noise_Seed);
  std::vector<int> counts(static_cast<std::size_t>(pt.NPTS));
  for (int i = 1; i <= pt.NPTS; ++i) {
    int k = 0;
    QZTV_Random::Poisson_Deviate(Y(i, p), k);
    // The deviate replaces its own mean in Y, so later readers of Y see the noisy pattern, and a
    // second call would draw noise on top of noise.
    Y(i, p) = float(k);
    counts[std::size_t(i - 1)] = k;
  }
  Write(Sim_Unit, "(3F16.6,2X,A)", pt.Thmin, pt.Step, pt.Thmax, Exchange_Files::Title_Text());
  if (!counts.empty()) Write(Sim_Unit, "(8I10)", counts);
  platform::Close_Unit(Sim_Unit);
}

// Reads pairs of monitor and counts into VAR and Y, overwriting what they held, then multiplies YC
// by monitor over mean monitor. Failures up to the range line leave all three arrays as they were;
// a zero mean is found after VAR and Y have been replaced.
void Monitor_Rescale(int p) {
  const std::string name = std::string(QZTV_Strings::Trim(Run_IO::Data_File_Names(p))) + ".dat";
  const int u = Monitor_Unit;
  if (platform::Open_Unit(u, name, {platform::File_Status::Old, platform::File_Action::Read}) != 0) {
    Warn(" => Error opening file: " + name + " (calculated profile not rescaled to the monitor counts)");
    return;
  }
  std::string line;
  int ios = 0;
  for (int k = 0; k < 4 && ios == 0; ++k) ios = platform::Read_Line(u, line);
  float start = 0.0f, step = 0.0f, end = 0.0f;
  if (ios == 0) ios = platform::Read_Line(u, line);
  if (ios == 0) ios = platform::List_Read(line, start, step, end);
  // The zero step is tested before the division, and isfinite stops a range whose quotient is
  // infinite or not a number.
  if (ios != 0 || step == 0.0f || !std::isfinite((end - start) / step)) {
    platform::Close_Unit(u);
    Warn(" => No range in file: " + name + " (calculated profile not rescaled to the monitor counts)");
    return;
  }
  // One is added for the end point and a half for rounding: 10 to 20 by 0.1 may give 99.9999,
  // which becomes 101.4999 and truncates to 101 points.
  const double declared = double(end - start) / double(step) + 1.5;
  // Bounded before the conversion, because a double outside the range of int has no defined
  // result. A reversed range, 20 to 10 by 0.1, gives -98.5 and so 0 points.
  int m = declared < 1.0 ? 0 : declared > 2.0e9 ? 2000000000 : int(declared);
  const int npts = Pattern(p).NPTS;
  // The file's own count must not write past the pattern: excess points are ignored.
  if (m > npts) {
    Warn(platform::Format("(A,I0,A,I0,A)", " => Monitor file " + name + " declares ", m, " points, the pattern has ",
                          npts, ": the points beyond are ignored"));
    m = npts;
  }
  int read = 0;
  while (read < m && platform::Read_Line(u, line) == 0) {
    std::array<float, 10> v{};
    if (platform::Read(line, "(5(F6.0,F10.0))", v) > 0) break;
    // The bound on read lets the last line be partly used: with m = 12, the third line gives two
    // points.
    for (int k = 0; k < 5 && read < m; ++k) {
      ++read;
      VAR(read, p) = v[std::size_t(2 * k)];
      Y(read, p) = v[std::size_t(2 * k + 1)];
    }
  }
  platform::Close_Unit(u);
  float sum = 0.0f;
  for (int i = 1; i <= read; ++i) sum += VAR(i, p);
  const float mean = read > 0 ? sum / float(read) : 0.0f;
  if (mean == 0.0f) {
    Warn(" => Mean monitor count of " + name + " is zero: calculated profile not rescaled");
    return;
  }
  // With a mean of 1000, a monitor of 1100 turns a YC of 500 into 550. Points past the last one
  // read keep their YC.
  for (int i = 1; i <= read; ++i) YC(i, p) = YC(i, p) * VAR(i, p) / mean;
}

void Write_Sav_Header(int p) {
  const std::string title(QZTV_Strings::Field(Control_File::PCR_Title, 150));
  Write(Final_Results::Sav_Unit, "(A)", title.compare(0, 4, "COMM") == 0 ? title.substr(4) : title);
  Write(Final_Results::Sav_Unit, "(2I8,F8.2)", Job.Nph, Pattern(p).Numor, Pattern(p).Tsample);
}

// The -100 record must come after the last data written to the unit, as the unit is closed right
// behind it.
void Close_Sav_File() {
  Write(Final_Results::Sav_Unit, "(I4)", -100);
  platform::Close_Unit(Final_Results::Sav_Unit);
}

}  // namespace End_Of_Run

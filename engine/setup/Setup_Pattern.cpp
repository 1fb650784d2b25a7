// Pattern data: every pattern's global instrument parameters listed, its observed data read
// (or the abscissae of a pattern calculation generated), the intensity corrections of its
// .cor file applied, its variances set, its range listed, its sample temperature read from
// the run's temperature file, and its point count checked against the run dimensions; after
// the backgrounds, the anomalous-dispersion column of every pattern.
#include "engine/data/Profile_Data_Input.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Limits.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/setup/Setup_Run.h"
#include "engine/setup/Setup_Run_Files.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Pattern_Job.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace Setup_Run {

namespace {

using Engine_State::Job;
using Engine_State::Pattern;
using QZTV_Strings::Trim;
using Run_Dimensions::NPATT;

float GLB(int p, int slot) { return Pattern(p).Global.Value[std::size_t(slot - 1)]; }
float Code(int p, int slot) { return Pattern(p).Global.Mult[std::size_t(slot - 1)]; }

std::string Data_File_Text(int p) {
  return std::string(Trim(Run_IO::Data_File_Names(p))) + std::string(Trim(Run_IO::Data_File_Ext(p)));
}

void Write_Global_Parameters(int p) {
  auto& pt = Pattern(p);
  Out(" => Global parameters and codes ==>");
  Out(platform::Format("(A,2F10.4)", " => Zero-point: ", GLB(p, 1), Code(p, 1)));
  if (Code(p, 9) > 0.5f && GLB(p, 9) > 0.01f && pt.Uni == 0) {
    pt.Lambda1 = pt.Lambda2 = GLB(p, 9);
    Sum(" => Wavelength is refined");
    Out(platform::Format("(A,F9.6,F8.2)", " => Refined Wavelength: ", GLB(p, 9), Code(p, 9)));
  }
  if ((pt.MORE == 1 || pt.MORE == 3) && (pt.Ilo == 0 || pt.Ilo == 3 || pt.Ilo == -1)) {
    Sum(" => Microabsorption is refined");
    Out(platform::Format("(A,3(F8.4,F8.2))", " => Microabsorption parameters P0,Cp,Tau: ", GLB(p, 10), Code(p, 10),
                         GLB(p, 11), Code(p, 11), GLB(p, 12), Code(p, 12)));
  }
}

void Write_Instrument_Coefficients(int p) {
  const auto& pt = Pattern(p);
  const char* f = "(A,2F10.3)";
  if (pt.Uni == 1) {
    Out(platform::Format(f, " => D-spacing to T.O.F. coefficient dtt1 and code: ", pt.Dtt1_Total, Code(p, 2)));
    // The two regimes of profile 10 place their peaks at Zero + Dtt1 d (epithermal) and
    // Zerot + Dtt1t d - Dtt2t / d (thermal): Dtt2 has no part in them, and the listing says so
    // rather than showing a value that moves nothing (a code on it is refused on reading).
    if (Engine_State::Profile_Kind(pt.Npr).two_regimes)
      Out(platform::Format("(A,F10.3)", " => D-spacing to T.O.F. coefficient dtt2, not used by Npr 10: ", pt.Dtt2_Total));
    else
      Out(platform::Format(f, " => D-spacing to T.O.F. coefficient dtt2 and code: ", pt.Dtt2_Total, Code(p, 3)));
    Out(platform::Format("(A,F10.3)", " => T.O.F. 2theta average detector angle      : ", pt.TwoThetaBank));
    if (Engine_State::Profile_Kind(pt.Npr).two_regimes) {
      Out(platform::Format(f, " => T.O.F. Zero for Thermal spectrum and code : ", GLB(p, 4), Code(p, 4)));
      Out(platform::Format(f, " => D-spacing to T.O.F. coefficient 1 and code: ", pt.Dtt1t_Total, Code(p, 5)));
      Out(platform::Format(f, " => D-spacing to T.O.F. coefficient 2 and code: ", pt.Dtt2t_Total, Code(p, 6)));
      Out(platform::Format(f, " => Cross-over position in s=1/d      and code: ", GLB(p, 7), Code(p, 7)));
      Out(platform::Format(f, " => Width of the cross-over region    and code: ", GLB(p, 8), Code(p, 8)));
    }
  } else if (pt.Uni == 2) {
    Out(platform::Format(f, " =>    s=1/d to Energy(Kev) coefficient dtt1 and code: ", pt.Dtt1_Total, Code(p, 2)));
    Out(platform::Format(f, " =>    s=1/d to Energy(Kev) coefficient dtt2 and code: ", pt.Dtt2_Total, Code(p, 3)));
    Out(platform::Format("(A,F10.3)", " => X-rays Energy Dispersive 2theta detector angle: ", pt.TwoThetaBank));
  } else if (pt.Pattern_Kind_Mark) {
    Out(platform::Format("(A,2F8.2)", " => Perpendicular Displacement parameter and code: ", GLB(p, 2), Code(p, 2)));
    Out(platform::Format("(A,2F8.2)", " => Parallel      Displacement parameter and code: ", GLB(p, 3), Code(p, 3)));
  } else {
    Out(platform::Format("(A,2F8.2)", " => Displacement peak-shift parameter and code: ", GLB(p, 2), Code(p, 2)));
    Out(platform::Format("(A,2F8.2)", " => Transparency peak-shift parameter and code: ", GLB(p, 3), Code(p, 3)));
  }
}

void Write_Range(int p) {
  const auto& pt = Pattern(p);
  // Six columns hold the count up to 999999; a larger one keeps a blank before it.
  const std::string count = pt.NPTS <= 999999 ? "I6" : "I8";
  std::string text;
  if (pt.Uni == 1) {
    text = platform::Format("(A,/,A,F14.6,A,F14.6,/,A," + count + ")", " ==> T.O.F. range, and number of points:",
                            "    TOFmin: ", pt.Thmin, "  TOFmax: ", pt.Thmax, "    No. of points: ", pt.NPTS);
  } else if (pt.Uni == 2) {
    text = platform::Format("(A,/,A,F14.6,A,F14.6,/,A," + count + ")", " ==> Energy range, and number of points:",
                            "   Emin: ", pt.Thmin, "  Emax: ", pt.Thmax, "    No. of points: ", pt.NPTS);
  } else {
    text = platform::Format("(A,/,A,F14.6,A,F14.6,A,F14.6,A," + count + ")",
                            " ==> Angular range, step and number of points:", "     2Thmin: ", pt.Thmin, "  2Thmax: ",
                            pt.Thmax, "  Step: ", pt.Step, "  No. of points: ", pt.NPTS);
  }
  platform::Write_Line(Sum_Unit, text);
  platform::Write_Line(Out_Unit, text);
}

void Read_Observed_Data(int p) {
  auto& pt = Pattern(p);
  Run_IO::Write_Screen_Line(platform::Format("(A,I2,A,A)", " => Reading intensity file of pattern ", p, "  ", Data_File_Text(p)));
  Profile_Data_Input::Read_Profile_Data(p);
  pt.Range_Line = 0;  // the range is the data file's now, not the control file's
  Apply_Intensity_Correction(p);
  if (pt.Constant_Step == 0 && pt.Prf == 1) pt.Prf = -3;
  if (pt.Iwg == 2) {
    for (int i = 1; i <= pt.NPTS; ++i) Run_Dimensions::VAR(i, p) = 1.0f;
  } else if (pt.Iwg == 3) {
    Read_Variance_Correction(p, pt.NPTS);
  }
  if (pt.Ste > 1) Out(platform::Format("(A,I2)", " => The number of data points has been reduced by a factor of ", pt.Ste));
  Write_Range(p);
}

// The abscissae of a pattern calculation: int((Thmax - Thmin) / Step + 1.5) equal steps from
// Thmin.  Only the points the arrays hold are filled; a count beyond them is stopped by the
// point limit that follows.
void Generate_Abscissae(int p) {
  auto& pt = Pattern(p);
  pt.Constant_Step = 1;
  const float count = (pt.Thmax - pt.Thmin) / pt.Step + 1.5f;
  if (!std::isfinite(count) || count > float(Run_Dimensions::MaxPOINT) + 1.0f) {
    pt.NPTS = Run_Dimensions::MaxPOINT + 1;
  } else {
    pt.NPTS = int(count);
  }
  const int filled = std::min(pt.NPTS, Run_Dimensions::MaxPOINT);
  for (int i = 1; i <= filled; ++i) Run_Dimensions::TXV(i, p) = float(i - 1) * pt.Step + pt.Thmin;
}

void Check_Point_Limits(int p) {
  const auto& pt = Pattern(p);
  const int limit = Run_Dimensions::MaxPOINT;
  if (pt.NPTS > limit) {
    Out(platform::Format("(A,A,A,/,5X,A,A)", " => Program can handle only", Run_IO::Count_Text(limit, 5), " points",
                         Run_IO::Count_Text(pt.NPTS, 5), " points were input"));
    Run_IO::Write_Screen_Line(" Too many data points NPTS>MaxPOINT!");
    Stop(" Too many data points ");
  }
  if (pt.Nba != 2 || pt.Nba_Sign >= 0) return;
  const std::int64_t w = std::llround(double(pt.Fourier_Window));
  const std::int64_t d = 2 * (std::int64_t(pt.NPTS) + w);
  std::int64_t m = 2;
  while (m < d) m *= 2;
  if (m <= limit) return;
  const auto clamp = [](std::int64_t v) { return int(std::min<std::int64_t>(v, INT32_MAX)); };
  Run_IO::Write_Message_Value(" Too many data points for Fourier filtering, NPTS= ", pt.NPTS, 0.0f, 1);
  Run_IO::Write_Message_Value("                                          FWINDOW= ", 0, pt.Fourier_Window, 2);
  Run_IO::Write_Message_Value(" Power of 2 higher than 2*(NPTS+FWINDOW)-> M(2^k)= ", clamp(m), 0.0f, 1);
  Run_IO::Write_Message_Value(" M(2^k) should be less than ", limit, 0.0f, 1);
  Stop(" You should diminish your maximum 2Theta/TOF/En ! ");
}

// A background point or an excluded region that lies outside the range of the pattern (of its
// data, once read) shapes or excludes nothing there: most often the numbers of another
// pattern's block, or a mistyped one.  Refused at its line, with the range.  A point or a limit
// within a step of an end is at that end.  The nearest point beyond an end shapes the
// background up to that end (the line from the last point inside runs to it), so it is taken
// when it lies within the length of the pattern of that end; a point beyond it shapes nothing.
void Refuse_Points_And_Regions_Outside(int p) {
  const auto& pt = Pattern(p);
  const float low = std::min(pt.Thmin, pt.Thmax), high = std::max(pt.Thmin, pt.Thmax), span = high - low;
  const float tolerance = std::max(std::fabs(pt.Step), 1.0e-5f * std::max(std::fabs(low), std::fabs(high)));
  const auto refuse = [&](const std::string& what, int line) {
    Run_IO::Write_Screen_Line(what + platform::Format("(A,F0.4,A,F0.4)", " lies outside the range of the pattern, ", low, " to ", high));
    Run_IO::Write_Control_File_Place(line);
    Stop(" Background point outside the pattern");
  };
  const bool points = (pt.Nba >= 2 && pt.Nba_Sign == 1) || (pt.Nba >= 6 && pt.Nba_Sign == -1);
  const int nba = points ? std::min(pt.Nba, Engine_Limits::IBACP) : 0;
  // The points are in increasing order of position (the reader sorted them).
  int below = 0, above = 0;  // how many lie below low and above high, beyond the tolerance
  for (int j = 1; j <= nba; ++j) {
    const float x = pt.Background_Positions[std::size_t(j - 1)];
    if (x < low - tolerance) ++below;
    if (x > high + tolerance) ++above;
  }
  for (int j = 1; j <= nba; ++j) {
    const float x = pt.Background_Positions[std::size_t(j - 1)];
    const bool nearest_below = j == below && low - x <= span, nearest_above = j == nba - above + 1 && x - high <= span;
    const bool outside = (j <= below && !nearest_below) || (j > nba - above && !nearest_above);
    if (outside)
      refuse(platform::Format("(A,I0,A,F0.4)", " => A background point of pattern ", p, " at ", x),
             pt.Background_Point_Lines[std::size_t(j - 1)]);
  }
  // A region wholly outside excludes nothing and takes nothing from the background: a warning
  // with its line, and the job goes on.
  for (int j = 1; j <= std::min(pt.Nex, Engine_Limits::IEXCL); ++j) {
    const auto& r = pt.Excluded_Regions[std::size_t(j - 1)];
    if (r[1] < low - tolerance || r[0] > high + tolerance) {
      const std::string line =
          platform::Format("(A,I0,A,I0,A,F0.4,A,F0.4,A,F0.4,A,F0.4,A)", " => Warning! Excluded region ", j, " of pattern ", p, " (", r[0],
                           " to ", r[1], ") lies outside the range of the pattern, ", low, " to ", high, ": it excludes nothing");
      Run_IO::Write_Screen_Line(line);
      Out(line);
      Run_IO::Write_Control_File_Place(pt.Excluded_Region_Lines[std::size_t(j - 1)]);
    }
  }
}

}  // namespace

// Divides the observed values of a pattern by the correction of its .cor file (kind 2) and
// propagates the variance of the correction.  A point observed at 0 or below keeps VAR / c^2:
// the term v / y would make its variance infinite, undefined or negative.
void Apply_Intensity_Correction(int p) {
  const auto& pt = Pattern(p);
  const auto& c = pt.Intensity_Correction;
  if (pt.Cor != 2 || c.Kind != 2 || (c.Function != 1 && c.Function != 2)) return;
  const int n = c.Count;
  // Coefficients from 1; one beyond those the file gave is 0.
  auto a = [&](int k) { return k >= 1 && k <= n ? double(c.Coeff[std::size_t(k - 1)]) : 0.0; };
  auto s = [&](int k) { return k >= 1 && k <= n ? double(c.Sigma[std::size_t(k - 1)]) : 0.0; };
  for (int i = 1; i <= pt.NPTS; ++i) {
    const double x = Run_Dimensions::TXV(i, p);
    double corr = 0.0, v = 0.0;
    if (c.Function == 1) {
      for (int k = 1; k <= n; ++k) {
        corr += a(k) * Int_Power(x, k - 1);
        v += s(k) * s(k) * Int_Power(x, 2 * (k - 1));
      }
    } else {
      const double x2 = Int_Power(x, 2), x5 = Int_Power(x, 5);
      const double e = std::exp(-a(3) / x2);
      const int m = n >= 4 ? (n - 2) / 2 : 0;
      corr = a(1) + a(2) * e / x5;
      v = s(1) * s(1) + Int_Power(e / x5, 2) * (s(2) * s(2) - s(3) * s(3) * a(2) * a(2) / x2);
      for (int j = 1; j <= m; ++j) {
        const double g = std::exp(-a(2 * j + 3) * x2);
        corr += a(2 * j + 2) * g;
        v += g * g * (s(2 * j + 2) * s(2 * j + 2) - a(2 * j + 2) * a(2 * j + 2) * x2);
      }
    }
    const double y = Run_Dimensions::Y(i, p);
    Run_Dimensions::Y(i, p) = float(y / corr);
    double var = Run_Dimensions::VAR(i, p) / (corr * corr);
    if (y > 0.0) var += v / y;
    Run_Dimensions::VAR(i, p) = float(var);
  }
}

namespace {

// A line of a temperature file names a data file when the name stands on it whole: nothing
// that could go on a file name touches it on either side, so the line of xrun1.dat, run1.dat2
// or run1.dat.bak is not the line of run1.dat.  A folder before the name bounds it too: a line
// that gives the file with its path still names it.
bool Names_Data_File(std::string_view line, std::string_view name) {
  if (name.empty()) return false;
  auto bounds = [](char c, bool before) {
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c))) return true;
    if (before && (c == '/' || c == '\\')) return true;
    return std::string_view(",;:=\"'()[]<>|").find(c) != std::string_view::npos;
  };
  for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || bounds(line[at - 1], true)) && (end == line.size() || bounds(line[end], false))) return true;
  }
  return false;
}

}  // namespace

void Read_Sample_Temperature(int p) {
  const std::string file(Trim(Run_IO::Temperature_File));
  Out(" => Trying to read temperature in the external file: " + file);
  constexpr int Unit = 53;
  Input_File f{Unit, file};
  // A temperature file that is not there, or not a plain file (a FIFO would hold the run, a
  // device never ends), gives no temperature to any pattern: a series would tabulate 0 K.
  std::error_code ec;
  if (std::filesystem::status(file, ec).type() != std::filesystem::file_type::regular)
    f.Stop_On_File(std::filesystem::exists(file, ec) ? " The temperature file is not a regular file "
                                                     : " The temperature file does not exist ");
  if (!Open_Old(Unit, file)) f.Stop_On_File(" The temperature file cannot be opened ");
  const std::string key = Data_File_Text(p);
  bool found = false, any_tsamp = false;
  std::string line;
  int ios = 0;
  while ((ios = f.Next_Record(line)) == 0) {
    line = QZTV_Strings::Padded(line, 132);
    const std::size_t tsamp = line.find("TSAMP");
    any_tsamp = any_tsamp || tsamp != std::string::npos;
    if (tsamp == std::string::npos || !Names_Data_File(line, key)) continue;
    float t = 0.0f;
    const std::vector<std::string> words = Split_Words(std::string_view(line).substr(tsamp + 5));
    if (words.empty() || !Word_Value(words[0], t) || !std::isfinite(t))
      f.Stop_At_Line(" The temperature after TSAMP is not a finite number ");
    Pattern(p).Tsample = t;
    found = true;
    break;
  }
  if (ios > 0) f.Stop_At_Line(" Error reading the temperature file ");
  platform::Close_Unit(Unit);
  if (!found && !any_tsamp) f.Stop_On_File(" The temperature file holds no line with TSAMP and a temperature ");
  if (found) {
    Out(platform::Format("(A,I3,A,F8.2)", " => The temperature of pattern ", p, " is ", Pattern(p).Tsample));
  } else {
    Out(platform::Format("(A,I3,A,A)", " => Unable to read the temperature of pattern ", p, ":  ", file));
  }
}

void Setup_Pattern_Data() {
  for (int p = 1; p <= NPATT; ++p) {
    auto& pt = Pattern(p);
    if (pt.Integrated_Pattern && pt.Uni != 10) continue;
    Out("");
    Out(" =>--------------------------->");
    Out(platform::Format("(A,I3)", " =>------->  PATTERN number:", p));
    Out(" =>--------------------------->");
    if (pt.Uni == 10) {
      Write_Laue_Models(p);
      continue;
    }
    Write_Global_Parameters(p);
    Write_Background_Parameters(p);
    Write_Instrument_Coefficients(p);
    if (Engine_State::Observed_Pattern_Job(pt.Job)) {
      Read_Observed_Data(p);
    } else {
      Generate_Abscissae(p);
    }
    if (Run_IO::Temperature_File_Given) Read_Sample_Temperature(p);
    Check_Point_Limits(p);
    if (Job.Cry == 0) Refuse_Points_And_Regions_Outside(p);
  }
}

int Anomalous_Column(float lambda1) {
  const float l = lambda1 + 0.1f;
  if (l > 2.28962f) return 1;
  if (l > 1.93597f) return 2;
  if (l > 1.54051f) return 3;
  if (l > 0.70926f) return 4;
  return 5;
}

void Choose_Anomalous_Columns() {
  for (int p = 1; p <= NPATT; ++p) {
    auto& pt = Pattern(p);
    pt.Anomalous_Column = 0;
    if (pt.Job == 0 || pt.Job == 2 || std::abs(pt.Job) == 4) pt.Anomalous_Column = Anomalous_Column(pt.Lambda1);
  }
}

}  // namespace Setup_Run

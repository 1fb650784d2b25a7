// The .prf file as an IGOR text script: the profile, the Bragg ticks of every phase and the
// excluded regions declared as waves, then the commands that draw them.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/plotfiles/Profile_Files.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Plot_Files {

using Engine_State::Job;
using Engine_State::Pattern;
using Engine_State::Phase;
namespace rd = Run_Dimensions;

namespace {

constexpr int Unit = 17;

void Line(std::string_view text) { platform::Write_Line(Unit, text); }

// A phase or region number in wave names: one digit up to 9, two from 10 on, so that every
// phase and region has a name of its own.
std::string Number(int n) { return platform::Format(n <= 9 ? "(I1)" : "(I2)", n); }

// The names of phases 1..nph, each cut to 30 characters, joined by IGOR's line break "\r";
// at most 240 characters.
std::string Phase_Name_List(int nph) {
  std::string list;
  for (int q = 1; q <= nph; ++q) {
    if (q > 1) list += "\\r";
    list += QZTV_Strings::Field(Phase(q).Phase_Name, 30);
  }
  return list.substr(0, 240);
}

}  // namespace

void Write_Prf_Igor(int p, int n, int nph, int npts) {
  const auto& pt = Pattern(p);
  const bool fit = std::abs(pt.Job) <= 1;
  const bool tof = pt.Job < 0;
  const int phases = std::clamp(nph, 0, Engine_Limits::NPHT);

  // Points outside Thmin..Thmax of a fit keep a difference of 0.
  float ymax = 0.0f, dmax = -99999.0f;
  std::vector<float> diff(std::size_t(std::max(npts, 0)), 0.0f);
  for (int i = 1; i <= npts; ++i) {
    const float x = rd::TXV(i, p);
    if (x < pt.Thmin || x > pt.Thmax) continue;
    ymax = std::max(ymax, rd::YC(i, p));
    if (!fit) continue;
    ymax = std::max(ymax, rd::Y(i, p));
    diff[std::size_t(i - 1)] = rd::Y(i, p) - rd::YC(i, p);
    dmax = std::max(dmax, diff[std::size_t(i - 1)]);
  }
  const int T = int(ymax / 30.0f), Q = T / 4;
  const int bar_level = -(phases * T + (phases - 1) * Q);
  const int diff_offset = -int(dmax + float(phases * (T + Q)));

  std::vector<std::vector<float>> ticks(static_cast<std::size_t>(phases));
  const float zero = pt.Global.Value[0];
  for (int j = 1; j <= n; ++j) {
    const int q = Reflection_Input::Decode_Irefs(rd::IREFS(j, p)).phase;
    if (q >= 1 && q <= phases) ticks[std::size_t(q - 1)].push_back(rd::REFS(j, 2, p) + zero);
  }

  std::string date, time;
  Run_IO::Get_Date_Time(date, time);
  const std::string day = Run_IO::Date_Slashes(date), hour = Run_IO::Time_Colons(time).substr(0, 10);
  const std::string x_name = tof ? "TOF" : "TwoTheta";

  Line("IGOR");
  Line(fit ? "WAVES     " + x_name + ",       Iobs,   Icalc,  Diff" : "WAVES     " + x_name + ",       Icalc");
  Line("BEGIN");
  // The profile records (F12.3,3F12.2) or (F12.3,F12.2), formatted over the threads.
  Write_Lines_In_Order(Unit, 1, npts, 48, [&](char* c, int i) {
    c = platform::Put_F(c, rd::TXV(i, p), 12, 3);
    if (fit) {
      c = platform::Put_F(c, rd::Y(i, p), 12, 2);
      c = platform::Put_F(c, rd::YC(i, p), 12, 2);
      return platform::Put_F(c, diff[std::size_t(i - 1)], 12, 2);
    }
    return platform::Put_F(c, rd::YC(i, p), 12, 2);
  });
  Line("END");
  for (int q = 1; q <= phases; ++q) {
    Line("WAVES     Phase" + Number(q) + ", tik" + Number(q));
    Line("BEGIN");
    // One output statement for all ticks: a phase without ticks leaves one empty record.
    const auto& list = ticks[std::size_t(q - 1)];
    if (list.empty()) Line("");
    Write_Lines_In_Order(Unit, 1, int(list.size()), 23, [&](char* c, int k) {
      c = platform::Put_F(c, list[std::size_t(k - 1)], 12, 3);
      *c++ = ' ';
      return platform::Put_I(c, -T, 10);
    });
    Line("END");
  }
  for (int r = 1; r <= std::min(pt.Nex, Engine_Limits::IEXCL); ++r) {
    const auto& e = pt.Excluded_Regions[std::size_t(r - 1)];
    Line("WAVES Excrg" + Number(r) + ", excl" + Number(r));
    Line("BEGIN");
    platform::Write(Unit, "(F12.2,1X,I10)", std::max(pt.Thmin, e[0]), bar_level);
    platform::Write(Unit, "(F12.2,1X,I10)", std::min(pt.Thmax, e[1]), bar_level);
    Line("END");
  }
  Line("X Silent 1");
  Line("X DefaultFont Times");
  if (fit) {
    Line("X Display Iobs, Icalc, Diff vs " + x_name);
    Line("X Modify mode(Iobs)=2, rgb(Iobs)=(0,0,0), rgb(Diff)=(3800,44400,4000)");
    // Times of flight reach 1e5 microseconds and more, past the eight characters of an angle.
    platform::Write(Unit, tof ? "(A,F10.2,A,F10.2)" : "(A,F8.2,A,F8.2)", "X SetAxis bottom ", pt.Thmin, ", ", pt.Thmax);
    Line("X Modify lsize(Iobs)=2");
    platform::Write(Unit, "(A,I7,A)", "X Modify offset(Diff)={0,", diff_offset, "}");
  } else {
    Line("X Display Icalc vs " + x_name);
  }
  Line("X Modify wbRGB=(48483,64909,65535), gbRGB=(64612,65535,49415)");
  Line("X Modify mirror(left)=2, mirror(bottom)=2");
  Line("X Modify gfSize=12");
  for (int r = 1; r <= std::min(pt.Nex, Engine_Limits::IEXCL); ++r) {
    const std::string e = Number(r);
    Line("X Append excl" + e + " vs Excrg" + e);
    Line("X Modify mode(excl" + e + ")=7, hbFill(excl" + e + ")=4");
    Line("X Modify rgb(excl" + e + ")=(6421,62320,64794)");
  }
  for (int q = 1; q <= phases; ++q) {
    Line("X Append tik" + Number(q) + " vs Phase" + Number(q));
    Line("X Modify mode(tik" + Number(q) + ")=1");
  }
  for (int q = 2; q <= phases; ++q)
    platform::Write(Unit, "(A,I6,A)", "X Modify offset(tik" + Number(q) + ")={0,", -(q - 1) * (T + Q), "}");

  const std::string code(QZTV_Strings::Trim(Run_IO::Job_Code));
  const std::string names = Phase_Name_List(phases);
  const std::string stamp = day + "/ " + hour;
  std::string box = "X TextBox /F=2/S=3/A=RT \"";
  if (fit)
    box += "Files: " + code + "\\rDate of fit: \\Z09 " + stamp + "\\Z12\\r" + names + "\\rChi2 = " +
           platform::Format("(F7.2)", pt.Pattern_Chi2) + "\"";
  else if (Job.Dum == 0)
    box += "File:" + code + "   \\rPattern calculation: \\Z09 " + stamp + "\\Z12\\r" + names + "\"";
  else
    box += "File:" + code + "\\rPattern calculation: \\Z09 " + stamp + "\\Z12\\rRandomized with Poisson noise\\r" +
           names + "\"";
  Line(box);
  Line("X Label left \"\\Z14Intensity\"");
  Line(tof ? "X Label bottom \"\\Z14 TOF(in micro-seconds)\"" : "X Label bottom \"\\Z142-Theta (in degrees)\"");
  Line("X TileWindows/O=1/C");
  Line("X ShowInfo");
  Line("X | Title of data set: " + Plot_Title());
  Line("X | Date of run: " + day + " / " + hour);
  Line("X Beep");
  Line("X Beep");
  platform::Close_Unit(Unit);
}

}  // namespace Plot_Files

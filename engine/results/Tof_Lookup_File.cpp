// The time-of-flight look-up resolution file: for every time-of-flight pattern refined without
// a resolution file, the instrument constants and a table of the refined peak-shape values
// against d-spacing, in the form the resolution-file reader takes with profile 9.
#include "engine/results/Final_Reflections.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Profile_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

namespace Final_Results {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase_Pattern;
using platform::Write;
namespace G = Peak_Profiles::Global_Slots;

// Writes one text file holding a block per qualifying pattern, and does nothing when no pattern
// qualifies. Opening chooses the patterns and sets the unit; then, for each pattern, the bank
// header, the table lines and the bank's closing lines must follow in that order, before the file
// is closed. The flags and the unit number are shared state that the bank and line writers test on
// entry, so callers may call them for any pattern. Banks go straight to the one unit, so their
// calls must not be interleaved.
std::array<bool, Engine_Limits::Max_Patterns + 1> Tof_Lookup_Flag{};
int Tof_Lookup_Unit = 0;
std::string Tof_Lookup_Path;

std::string Tof_Lookup_File_Name() {
  return Tof_Lookup_Path.empty() ? std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + "_tof.irf" : Tof_Lookup_Path;
}

namespace {

// Per pattern: d of the last table line and the lines written.
std::array<float, Engine_Limits::Max_Patterns + 1> Last_d{};
std::array<int, Engine_Limits::Max_Patterns + 1> Table_Lines{};

// Unit 0 means that no file is open. The range tests come before the flag is read, so a pattern
// number below 1 or above NPATT never indexes the array.
bool Writing(int p) { return Tof_Lookup_Unit > 0 && p >= 1 && p <= NPATT && Tof_Lookup_Flag[std::size_t(p)]; }

}  // namespace

void Open_Tof_Lookup_File() {
  Tof_Lookup_Flag.fill(false);
  Tof_Lookup_Unit = 0;
  bool any = false;
  for (int p = 1; p <= NPATT && p <= Engine_Limits::Max_Patterns; ++p) {
    Tof_Lookup_Flag[std::size_t(p)] = Pattern(p).Res == 0 && Pattern(p).Uni == 1;
    any = any || Tof_Lookup_Flag[std::size_t(p)];
  }
  if (!any) return;
  const int unit = platform::Get_Free_Unit_Number();
  if (unit < 0) {
    platform::Note_Unwritten(Tof_Lookup_File_Name(), "no free unit");
    return;
  }
  if (!Run_IO::Open_Output(unit, Tof_Lookup_File_Name())) return;
  // Set only once the file is open: after a failure it stays 0 and the later calls write nothing.
  Tof_Lookup_Unit = unit;
  Write(unit, "(A)", "  Instrumental Resolution Parameters for TOF (numerical look-up table)");
  Write(unit, "(A)", "! To be used with function NPROF=9 in Helvorin (Res=5)");
}

void Write_Tof_Lookup_Bank(int p) {
  if (!Writing(p)) return;
  const auto& pt = Pattern(p);
  const int u = Tof_Lookup_Unit;
  // Starting from zero lets the first reflection with d above 0.001 through, and keeps a repeated
  // bank from inheriting the previous count.
  Last_d[std::size_t(p)] = 0.0f;
  Table_Lines[std::size_t(p)] = 0;
  Write(u, "(A,I2)", "! ----------------------------------------------------  Bank", p);
  Write(u, "(A)", "!  Type of profile function: back-to-back expon * pseudo-Voigt");
  Write(u, "(A)", "NPROF   9");
  Write(u, "(A)", "!       Tof-min(us)       step      Tof-max(us)");
  Write(u, "(A,3F14.5)", "TOFRG", pt.Thmin, pt.Step, pt.Thmax);
  Write(u, "(A)", "!             Zero        Dtt1              Dtt2");
  Write(u, "(A,3F14.5)", "ZD2TOF", pt.Global.Value[G::Zero - 1], pt.Dtt1_Total, pt.Dtt2_Total);
  Write(u, "(A)", "!     TOF-TWOTH of the bank");
  Write(u, "(A,F12.3)", "TWOTH", pt.Global.Value[G::Lambda - 1]);  // slot 9: the bank's 2theta in time of flight
  Write(u, "(A,I2)",
        "!  d-spacing       Sigma^2         Gamma         Alpha          Beta        Shift    for pattern #", p);
  Write(u, "(A)", "LIST_SIG_GAM_ALF_BET_SHIFT    NPOINTS <- Put here the number of points by editing NPOINTS below");
}

void Write_Tof_Lookup_Line(int p, int j, int r) {
  if (!Writing(p)) return;
  const float d = REFS(r, 4, p);
  float& last = Last_d[std::size_t(p)];
  // Reflections must arrive in ascending d, since a smaller d is dropped as well as a near
  // duplicate. The comparison is with the last line written: after 1.0000, d = 1.0005 is skipped
  // but 1.0012 is written.
  if (d - last <= 0.001f) return;
  const auto& pp = Phase_Pattern(j, p);
  float shift = 0.0f;
  if (Engine_State::Profile_Kind(pp.Npr).two_regimes) shift = REFS(r, 2, p) - Pattern(p).Dtt1_Total * d;
  // A reflection with broadening parameters of its own carries its own shift after its two widths.
  const int g = SPEC_REF(r, p) ? ICOD(r, p) : 0;
  // g is a slot number counted from 1 and the shift is two slots further on: g = 20 reads slot 22,
  // which is Value[21].
  if (g > 0) shift += pp.Slots.Value[std::size_t(g + 2 - 1)];
  Write(Tof_Lookup_Unit, "(F12.5,5F14.5)", d, HALFG(r, p), HALFL(r, p), REFS(r, 5, p), REFS(r, 6, p), shift);
  last = d;
  ++Table_Lines[std::size_t(p)];
}

void Close_Tof_Lookup_Bank(int p) {
  if (!Writing(p)) return;
  // The number of points is known only now, after the skipped reflections have been left out, so
  // it follows the table.
  Write(Tof_Lookup_Unit, "(A,I6,A)", "NPOINTS", Table_Lines[std::size_t(p)],
        "   <- Remove this line and put NPOINTS in the item LIST_SIG_GAM_ALF_BET");
  Write(Tof_Lookup_Unit, "(A)", "END");
}

void Close_Tof_Lookup_File() {
  if (Tof_Lookup_Unit > 0) platform::Close_Unit(Tof_Lookup_Unit);
  // Makes a second close, or a late write, do nothing.
  Tof_Lookup_Unit = 0;
}

}  // namespace Final_Results

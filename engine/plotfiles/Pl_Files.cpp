// The .pl1 (points) and .pl2 (ticks) pairs of a scattering-angle pattern for Prf 4, 5 and 6.
// Each file goes on a free unit and is closed once written, so that no unit another file of
// the run holds open (the .rpa file on unit 2) receives plot records.
#include "engine/dimensions/Irefs_Code.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/plotfiles/Profile_Files.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>
#include <vector>

namespace Plot_Files {

using Engine_State::Pattern;
namespace rd = Run_Dimensions;

namespace {

// Truncation toward zero held inside the integer range (a background minimum of 1e20 stands
// for a pattern without background points).
int Truncate(float x) {
  if (!(x > float(INT_MIN))) return INT_MIN;
  if (!(x < float(INT_MAX))) return INT_MAX;
  return int(x);
}

// The tick position of these files: the pattern's zero and displacement shifts only.
float Pl_Position(int j, int p) {
  const auto& pt = Pattern(p);
  const auto& g = pt.Global.Value;
  const float t2d = rd::REFS(j, 2, p);
  const float t2 = t2d / 57.2958f, t = t2 / 2.0f;
  return pt.Pattern_Kind_Mark ? t2d + g[0] + g[1] * std::cos(t2) + g[2] * std::sin(t2)
                              : t2d + g[0] + g[1] * std::cos(t) + g[2] * std::sin(t2);
}

// A unit with the named file created on it, or 0 with the job's I/O error state set.
int Create_On_Free_Unit(const std::string& name) {
  const int unit = platform::Get_Free_Unit_Number();
  return Create_Plot_File(unit, name) ? unit : 0;
}

// Both files created, or none (an error state set and nothing left open).
bool Create_Pair(int p, int& u1, int& u2) {
  u1 = Create_On_Free_Unit(Pl_File_Name(p, ".pl1"));
  if (u1 == 0) return false;
  u2 = Create_On_Free_Unit(Pl_File_Name(p, ".pl2"));
  if (u2 != 0) return true;
  platform::Close_Unit(u1);
  return false;
}

// Codes 5 and 6: one fixed-width record per point and per reflection.
void Write_Fixed_Pl_Files(int p, int n, float background_minimum, float plot_maximum, bool reals) {
  int u1 = 0, u2 = 0;
  if (!Create_Pair(p, u1, u2)) return;
  const auto& pt = Pattern(p);
  for (int i = 1; i <= pt.NPTS; ++i) {
    const float x = rd::TXV(i, p), y = rd::Y(i, p), yc = rd::YC(i, p), bk = rd::BK(i, p);
    const bool excluded = In_Excluded_Region(p, x);
    if (reals) {
      platform::Write(u1, "(5F14.4)", x, y, yc, (excluded ? 0.0f : y - yc) - 0.25f * plot_maximum,
                      bk - 0.25f * background_minimum);
    } else {
      const int D = excluded ? 0 : Truncate(y - yc);
      platform::Write(u1, "(F14.4,4(1X,I8))", x, Truncate(y), Truncate(yc), D - Truncate(0.25f * plot_maximum),
                      Truncate(bk) - Truncate(0.25f * background_minimum));
    }
  }
  const int C = Truncate(plot_maximum / 16.0f);
  for (int j = 1; j <= n; ++j) {
    const auto f = Reflection_Input::Decode_Irefs(rd::IREFS(j, p));
    const int tick = reals ? Truncate(-float(f.phase - 1) * plot_maximum / 16.0f) : C * (1 - f.phase);
    platform::Write(u2, "(F14.4,I8,A,3I3,A,I3)", Pl_Position(j, p), tick, " (", f.h, f.k, f.l, ") ", rd::IHKL(j, p));
  }
  platform::Close_Unit(u1);
  platform::Close_Unit(u2);
}

}  // namespace

std::string Pl_File_Name(int p, const char* extension) {
  std::string name(QZTV_Strings::Trim(Run_IO::Job_Code));
  if (rd::NPATT > 1) name += "_" + std::to_string(p);
  return name + extension;
}

void Write_Pl_Files_Prf4(int p, int n, float background_minimum, float plot_maximum) {
  if (plot_maximum - background_minimum <= 0.0f) return;
  const auto& pt = Pattern(p);
  const int npts = pt.NPTS;
  const int nex = std::min(pt.Nex, Engine_Limits::IEXCL);
  // The excluded points are zeroed in a copy: the global profile stays as it is for the
  // outputs that follow.
  std::vector<float> y(std::size_t(std::max(npts, 0))), yc(y.size());
  for (int i = 1; i <= npts; ++i) {
    y[std::size_t(i - 1)] = rd::Y(i, p);
    yc[std::size_t(i - 1)] = rd::YC(i, p);
  }
  Pattern_Points::For_Excluded_Points(p, npts, [&](int lo, int hi) {
    for (int i = lo; i <= hi; ++i) y[std::size_t(i - 1)] = yc[std::size_t(i - 1)] = 0.0f;
  });

  int u1 = 0, u2 = 0;
  if (!Create_Pair(p, u1, u2)) return;
  for (int i = 1; i <= npts; ++i) {
    const float x = rd::TXV(i, p), yi = y[std::size_t(i - 1)], yci = yc[std::size_t(i - 1)];
    platform::List_Write(u1, x, yi, yci, yi - yci);
    // The edges of the regions, so that a plot drops to zero there.
    for (int r = 0; r < nex; ++r) {
      const auto& e = pt.Excluded_Regions[std::size_t(r)];
      if (Truncate(10.0f * (e[0] - pt.Step)) == Truncate(10.0f * x))
        platform::List_Write(u1, e[0] - pt.Step, 0.0f, 0.0f, 0.0f);
      else if (Truncate(10.0f * e[1]) == Truncate(10.0f * x))
        platform::List_Write(u1, e[1] + pt.Step, 0.0f, 0.0f, 0.0f);
    }
  }
  for (int j = 1; j <= n; ++j) {
    const int m = Truncate(10.0f * rd::REFS(j, 2, p));
    bool inside = false;
    for (int r = 0; r < nex; ++r) {
      const auto& e = pt.Excluded_Regions[std::size_t(r)];
      if (Truncate(10.0f * e[0]) < m && m < Truncate(10.0f * e[1])) inside = true;
    }
    if (inside) continue;
    const int phase = Reflection_Input::Decode_Irefs(rd::IREFS(j, p)).phase;
    platform::List_Write(u2, Pl_Position(j, p), float(10 - phase), 0.8f);
  }
  platform::Close_Unit(u1);
  platform::Close_Unit(u2);
}

void Write_Pl_Files_Prf5(int p, int n, float background_minimum, float plot_maximum) {
  Write_Fixed_Pl_Files(p, n, background_minimum, plot_maximum, false);
}

void Write_Pl_Files_Prf6(int p, int n, float background_minimum, float plot_maximum) {
  Write_Fixed_Pl_Files(p, n, background_minimum, plot_maximum, true);
}

}  // namespace Plot_Files

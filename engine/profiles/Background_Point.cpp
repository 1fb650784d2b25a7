/*
 * Gives the background of a pattern point, straight from BK or, for a scaled background file, by
 * turning the transformed abscissa into a fractional index and interpolating BK linearly there.
 */
#include "engine/profiles/Background_Point.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"

#include <algorithm>

namespace Peak_Profiles {

using Engine_State::Pattern;
using Run_Dimensions::BK;
using Run_Dimensions::TXV;

namespace {
float GLB(int n, int slot) { return Pattern(n).Global.Value[std::size_t(slot - 1)]; }
}  // namespace

File_Index File_Background_Index(int i, int n) {
  const auto& pt = Pattern(n);
  const float xp = (1.0f + GLB(n, 16)) * TXV(i, n) + GLB(n, 17);
  File_Index f;
  if (pt.Constant_Step == 1) {
    f.r = 1.0f + (xp - pt.Thmin) / pt.Step;
    f.dr = 1.0f / pt.Step;
  } else if (i >= 2) {
    // Uneven steps use the mean spacing up to point i, so an unchanged abscissa gives r = i; point
    // 1 keeps r = 1 and dr = 0.
    f.dr = float(i - 1) / (TXV(i, n) - pt.Thmin);
    f.r = 1.0f + (xp - pt.Thmin) * f.dr;
  }
  return f;
}

int File_Base_Point(int n, float r) { return std::max(std::min(int(r), Pattern(n).NPTS - 1), 1); }

bool Scaled_File_Background(int n) {
  const auto& pt = Pattern(n);
  return pt.Nba == 1 && pt.Nba_Sign > 0;
}

float Background_At_Point(int i, int n) {
  const auto& pt = Pattern(n);
  if (!Scaled_File_Background(n)) return BK(i, n);
  const float a = GLB(n, 14), b = GLB(n, 15);
  const File_Index f = File_Background_Index(i, n);
  if (pt.NPTS < 2) return a * BK(1, n) + b;
  const int m = File_Base_Point(n, f.r);
  // Outside the stored points the end segment is extended: r = 0.5 gives m = 1 and BK(1) - 0.5
  // (BK(2) - BK(1)).
  return a * (BK(m, n) + (BK(m + 1, n) - BK(m, n)) * (f.r - float(m))) + b;
}

}  // namespace Peak_Profiles

// The whole profile of a pattern printed in the listing: abscissa, observed and calculated
// intensity and variance of every point, pages of 240 points read down four columns of 60.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Profile_Files.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"
#include "platform/units.h"

#include <string>

namespace Plot_Files {

namespace rd = Run_Dimensions;

namespace {

constexpr int Unit = 7;
constexpr int Lines_Per_Page = 60, Points_Per_Page = 4 * Lines_Per_Page;

}  // namespace

void Write_Pattern_Blocks(int p) {
  const auto& pt = Engine_State::Pattern(p);
  const char* name = pt.Uni == 1 ? "T.O.F." : pt.Uni == 2 ? "Energy" : "2THETA";
  std::string heading = "1 ";
  for (int c = 0; c < 4; ++c) heading += std::string(name) + "   YOBS    YCALC VARIANCE ";
  const std::string group = pt.Uni == 1 || pt.Uni == 2 ? "1X,F7.0,3F8.0" : "1X,F7.3,3F8.0";

  // Line k (1..60) of the page that starts after point `base`: the points base + k + 60 m
  // for m = 0 .. columns - 1.
  const auto line = [&](int base, int k, int columns) {
    std::vector<float> v;
    for (int m = 0; m < columns; ++m) {
      const int i = base + k + Lines_Per_Page * m;
      v.insert(v.end(), {rd::TXV(i, p), rd::Y(i, p), rd::YC(i, p), rd::VAR(i, p)});
    }
    if (v.empty()) return platform::Write_Line(Unit, "");
    return platform::Write(Unit, "(4(" + group + "))", v);
  };

  const int pages = pt.NPTS / Points_Per_Page;
  for (int b = 0; b < pages; ++b) {
    platform::Write_Line(Unit, heading);
    for (int k = 1; k <= Lines_Per_Page; ++k) line(b * Points_Per_Page, k, 4);
    platform::Write_Line(Unit, "");
  }
  const int rest = pt.NPTS - pages * Points_Per_Page;
  if (rest <= 0) return;
  platform::Write_Line(Unit, "");
  platform::Write_Line(Unit, heading);
  const int full = rest / Lines_Per_Page, partial = rest % Lines_Per_Page;
  for (int k = 1; k <= Lines_Per_Page; ++k) line(pages * Points_Per_Page, k, k <= partial ? full + 1 : full);
}

}  // namespace Plot_Files

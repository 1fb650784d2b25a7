// The calculated profile of a pattern saved as a data file beside the pattern's own, so that a
// sequential run keeps every calculated pattern: abscissa and intensity pairs, or for equally
// spaced points a header and blocks of intensities.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/plotfiles/Prf_Blocks.h"
#include "engine/plotfiles/Profile_Files.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <span>
#include <string>

namespace Plot_Files {

using Engine_State::Pattern;
using QZTV_Strings::Trim;
namespace rd = Run_Dimensions;

void Write_Calc_Pattern(int p, float plot_maximum) {
  const auto& pt = Pattern(p);
  const std::string data(Trim(Run_IO::Data_File_Names(p)));
  const int unit = platform::Get_Free_Unit_Number();
  if (!Create_Plot_File(unit, data + ".calc")) return;
  const std::string title = "! TITLE: " + std::string(Trim(Control_File::PCR_Title));
  const float x1 = pt.Plot_Low, x2 = pt.Plot_High;
  const int npts = pt.NPTS;

  if (pt.Constant_Step != 1) {
    platform::Write_Line(unit, "XYDATA");
    platform::Write_Line(unit, "! Calculated pattern for data  file: " + data);
    platform::Write_Line(unit, "! Calculated pattern using PCR file: " + std::string(Trim(Run_IO::Job_Code)));
    platform::Write_Line(unit, "! Step size is not constant");
    platform::Write_Line(unit, title);
    platform::Write(unit, "(A,F10.3)", "TEMP  ", pt.Tsample);
    if (npts >= 1) {
      const std::span<const float> x(&rd::TXV(1, p), std::size_t(npts));
      const int i1 = QZTV_Math_General::Locate_R(x, npts, x1), i2 = QZTV_Math_General::Locate_R(x, npts, x2);
      for (int i = i1; i <= i2; ++i) platform::Write(unit, "(2F14.4)", rd::TXV(i, p), rd::YC(i, p));
    }
  } else {
    platform::Write_Line(unit, "! Calculated Pattern for " + data);
    platform::Write_Line(unit, title);
    platform::Write(unit, "(3F15.6,A,F10.3)", x1, pt.Step, x2, "   TSAMP ", pt.Tsample);
    // The indices of the plot range, kept inside the pattern's points.
    const int i1 = std::max(int((x1 - pt.Thmin) / pt.Step + 1.05f), 1);
    const int i2 = std::min(int((x2 - pt.Thmin) / pt.Step + 1.05f), npts);
    const int count = std::max(0, i2 - i1 + 1);
    const int decimals = Block_Decimals(plot_maximum);
    const std::string format = decimals == 0 ? "(8(F9.0,1X))" : "(8(F7." + std::to_string(decimals) + ",1X))";
    platform::Write(unit, format, count > 0 ? std::span<const float>(&rd::YC(i1, p), std::size_t(count))
                                            : std::span<const float>());
  }
  platform::Close_Unit(unit);
}

}  // namespace Plot_Files

// The records of a .zkq graphics file for the plotting program Tracevex: the head with the
// legends, ranges and drawing settings, one block per curve, and the closing record.
#include "engine/control_file/Control_File_Frame.h"
#include "engine/plotfiles/Plot_Files.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"
#include "platform/units.h"

#include <string>

namespace Plot_Files {

namespace {

void Put(int unit, const std::string& text) { platform::Write_Line(unit, text); }

}  // namespace

// Must come first in the file. The value of curves is written as given, so the caller has to
// follow with that number of Write_Zkq_Curve calls and then Write_Zkq_End.
void Write_Zkq_Head(int unit, const std::string& second_legend, const std::string& x_legend, float x_min, float x_max,
                    float y_min, float y_max, int curves) {
  const platform::Date_Time now = platform::Now();
  Put(unit, "# .ZKQ (Tracevex Graphics file) created by Helvorin:");
  // The two-character fields are padded with blanks, not zeros: five past nine appears as " 9: 5".
  platform::Write(unit, "(A,I2,A,I2,A,I4,A,I2,A,I2,A,I2)", "# ", now.day, "-", now.month, "-", now.year, "  at ", now.hour,
                  ":", now.minute, ":", now.second);
  Put(unit, "#");
  Put(unit, "# X SPACE:           1  0");
  Put(unit, "# MAIN LEGEND TEXT:  " + std::string(QZTV_Strings::Trim(Control_File::PCR_Title)));
  // An empty second legend leaves the record out instead of writing a blank legend.
  if (!second_legend.empty()) Put(unit, "# MAIN LEGEND TEXT:  " + second_legend);
  Put(unit, "# X LEGEND TEXT   : " + x_legend);
  Put(unit, "# Y LEGEND TEXT   : Dif-Intensity (a.u.)");
  // Each limit pair is written twice in the record, and the same holds for the y limits below.
  platform::Write(unit, "(A,4F14.6,2I4)", "# XMIN XMAX: ", x_min, x_max, x_min, x_max, 1, 1);
  platform::Write(unit, "(A,4F14.6,2I4)", "# YMIN YMAX: ", y_min, y_max, y_min, y_max, 1, 1);
  for (const char* line : {"# X AND Y GRADUATIONS:   6  8  5  5",
                           "# WRITE TEXT (X grad., Y grad. , Yneg. grad. , file_name):   1  1  1  1",
                           "# GRID (X and Y):            0  0",
                           "# FRAME FEATURES:           0.70    3    3    1    4    3",
                           "# DRAW ERROR BARRS       :  N",
                           "# MAIN TITLE COLOR       :  RGB(  0,  0,  0)",
                           "# X LEGEND COLOR         :  RGB(  0,  0,  0)",
                           "# Y LEGEND COLOR         :  RGB(  0,  0,  0)",
                           "# X GRADUATIONS COLOR    :  RGB(  0,  0,  0)",
                           "# Y GRADUATIONS COLOR    :  RGB(  0,  0,  0)",
                           "# BACKGROUND SCREEN COLOR:  RGB(240,202,166)",
                           "# BACKGROUND TEXT COLOR  :  RGB(255,  0,  0)",
                           "# BACKGROUND PLOT COLOR  :  RGB(255,255,255)",
                           "# PLOT FRAME COLOR       :  RGB(  0,  0,  0)"})
    Put(unit, line);
  Put(unit, "# NUMBER OF PATTERNS:            " + std::to_string(curves) + "          ");
}

// Writes one curve block: its description, then the data. v sets the number of points, so x must
// hold at least as many values. b is the curve's number counted from 1.
void Write_Zkq_Curve(int unit, int b, const Zkq_Curve& c, const std::string& file_names, std::span<const float> x,
                     std::span<const float> v) {
  Put(unit, "#" + std::string(128, '-'));
  platform::Write(unit, "(A,I6)", "# >>>>>>>> PATTERN #: ", b);
  // The label ends in a blank of its own, so the file names are joined to it directly.
  Put(unit, std::string("#        FILE NAME  : ") + c.label + file_names);
  Put(unit, std::string("#            TITLE  : ") + c.title);
  // The count precedes the data and equals the number of lines the loop below writes.
  platform::Write(unit, "(A,I10)", "#  NUMBER OF POINTS : ", int(v.size()));
  Put(unit, "#            MARKER : 4");
  // These three strings go out unchanged and must already carry the leading # and the keyword.
  Put(unit, c.size);
  Put(unit, c.colour);
  Put(unit, c.style);
  Put(unit, "#         PEN WIDTH : 1");
  Put(unit, "#        DATA: X Y  ");
  // Six decimals keep neighbouring abscissae of a fine grid apart. Example: 0.5 and 12.25 become "
  // 0.500000     12.250000".
  for (std::size_t k = 0; k < v.size(); ++k) platform::Write(unit, "(F10.6,F14.6)", x[k], v[k]);
}

// Goes after the last curve; the unit stays open, and closing it is left to the caller.
void Write_Zkq_End(int unit) { Put(unit, "# END OF FILE "); }

}  // namespace Plot_Files

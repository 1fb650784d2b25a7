#include "engine/services/Open_For_Writing.h"

#include "engine/services/Run_IO.h"
#include "platform/format.h"
#include "platform/units.h"

namespace Exchange_Files {

int Open_For_Writing(const std::string& file, int unit) {
  if (unit < 1) unit = platform::Get_Free_Unit_Number();
  platform::Open_Options opt;
  opt.status = platform::File_Status::Replace;
  opt.action = platform::File_Action::Write;
  if (unit >= 1 && platform::Open_Unit(unit, file, opt) == 0) return unit;
  const std::string message =
      " => Error opening file: " + file + " Unit:" + platform::Format("(I2)", unit) + Run_IO::Input_Collision_Text(file);
  Run_IO::Write_Screen_Line(message);
  if (platform::Unit_Connected(7)) platform::Write_Line(7, message);
  return -1;
}

}  // namespace Exchange_Files

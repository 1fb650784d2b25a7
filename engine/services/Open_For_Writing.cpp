#include "engine/services/Engine_Units.h"
#include "engine/services/Open_For_Writing.h"

#include "engine/services/Run_IO.h"
#include "platform/format.h"
#include "platform/units.h"

using Engine_Units::Out_Unit;

namespace Exchange_Files {

int Open_For_Writing(const std::string& file, int unit) {
  if (unit < 1) unit = platform::Get_Free_Unit_Number();
  platform::Open_Options opt;
  opt.status = platform::File_Status::Replace;
  opt.action = platform::File_Action::Write;
  if (unit >= 1 && platform::Open_Unit(unit, file, opt) == 0) return unit;
  Report_Unwritten(file, unit);
  return -1;
}

void Report_Unwritten(const std::string& file, int unit) {
  // The run time's own reason, taken before anything else is written.
  const std::string reason = unit < 1 ? std::string("no free unit") : platform::Iostat_Message(platform::IOSTAT_OS);
  const std::string message =
      " => Error opening file: " + file + " Unit:" + Run_IO::Unit_Text(unit) + Run_IO::Input_Collision_Text(file);
  Run_IO::Write_Screen_Line(message);
  if (platform::Unit_Connected(Out_Unit)) platform::Write_Line(Out_Unit, message);
  // The run goes on with its other outputs, but it has not done all it was asked.
  platform::Note_Unwritten(file, reason);
}

}  // namespace Exchange_Files

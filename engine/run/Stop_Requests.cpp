// The stop/finish request file polled between cycles.
#include "engine/run/Run_Job.h"

#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/system.h"
#include "platform/units.h"

namespace Run_Driver {

std::string Last_Request_Line;

namespace {
constexpr int Request_Unit = 66;
constexpr int Request_Line_Length = 256;
}  // namespace

void Poll_Stop_Request(int& cycle) {
  const std::string dir(QZTV_Strings::Trim(platform::Get_Environment("HELVORIN")));
  std::string file = "helvorin.tmp";
  if (!QZTV_Strings::Strip(dir).empty()) file = dir + (Run_IO::OS_Tag == "WIN" ? "\\" : "/") + file;
  if (!platform::File_Exists(file)) return;
  // A request left over from an earlier job does not count: only one written since this
  // job started.
  if (platform::File_Modification_Time(file) < Job_Start_Time) return;

  std::string line;
  const bool opened = platform::Open_Unit(Request_Unit, file, {platform::File_Status::Old, platform::File_Action::Read}) == 0;
  const bool read = opened && platform::Read_Line(Request_Unit, line) == 0;
  if (opened) platform::Close_Unit(Request_Unit);
  if (!read) return;  // a line that cannot be read asks for nothing
  if (int(line.size()) > Request_Line_Length) line.resize(Request_Line_Length);
  Last_Request_Line = std::string(QZTV_Strings::Strip(line));
  if (Last_Request_Line.empty()) return;

  if (Last_Request_Line == "HELVORIN STOP REQUIRED")
    Run_IO::Stop_With_Message("HELVORIN INTERRUPTED", 1);
  else if (Last_Request_Line == "HELVORIN FINISH REQUIRED")
    cycle = Engine_State::Job.NCY + 1;
}

}  // namespace Run_Driver

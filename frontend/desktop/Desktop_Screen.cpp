/*
 * Carries the engine's screen output and stops to the desktop window. Run_IO::Screen_Unit is read
 * at each write: Pane_Unit sends the line to the text pane, and another value hands it to the
 * engine's own file writer. Stops show their box first and then go to Stop_The_Job, where
 * Job_Running decides between an exception and the end of the process.
 */
#include "frontend/desktop/Desktop_Screen.h"

#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/system.h"

namespace Desktop_Front_End {

using QZTV_Strings::Strip;
using QZTV_Strings::Trim;
namespace win = platform::window;

std::string Error_Box_Title;

using Run_IO::Has_Equals_In_First_Two;

std::string Pane_Screen_Line(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t.empty()) return {};
  // Tested before the leading blanks are stripped, since they count as columns: " ====" stays as
  // it is, while "  Cycle 3  " becomes " => Cycle 3".
  if (Has_Equals_In_First_Two(t)) return std::string(t);
  return " => " + std::string(Strip(t));
}

void Append_Pane_Line(std::string_view line) {
  win::Select_Text(win::Text_Pane);
  const int length = win::Text_Length();
  // Inserting at one past the current length appends: with 10 characters held, the text goes in at
  // position 11.
  win::Insert_Text(length + 1, std::string(line) + "\r\n");
}

void Write_Screen_Line(std::string_view text) {
  if (Run_IO::Screen_Unit != Pane_Unit) {
    Run_IO::Write_Screen_Line_To_Unit(text);
    return;
  }
  Append_Pane_Line(Pane_Screen_Line(text));
}

void Write_Message_Value(std::string_view text, int int_value, float real_value, int kind,
                         std::string_view tail) {
  if (Run_IO::Screen_Unit != Pane_Unit) {
    Run_IO::Write_Message_Value_To_Unit(text, int_value, real_value, kind, tail);
    return;
  }
  // The engine composes the line into Run_IO::Message_Line as it writes it: a scratch file
  // takes the write, and the pane gets the composed line, the same as a file would.
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Unit(unit, "", {platform::File_Status::Scratch, platform::File_Action::Write});
  Run_IO::Screen_Unit = unit;
  Run_IO::Write_Message_Value_To_Unit(text, int_value, real_value, kind, tail);
  // Put back before the scratch unit closes; otherwise later screen lines would be sent to a
  // closed unit.
  Run_IO::Screen_Unit = Pane_Unit;
  platform::Close_Unit(unit);
  // Bypasses Pane_Screen_Line, so no " => " is added.
  Append_Pane_Line(Trim(Run_IO::Message_Line));
}

win::Buttons Kit_Buttons(int set) { return set == 3 ? win::Buttons::Yes_No : win::Buttons::Ok; }

win::Icon Kit_Icon(int code) {
  switch (code) {
    case 1: return win::Icon::Warning;
    case 2: return win::Icon::Question;
    case 3: return win::Icon::Error;
    default: return win::Icon::Information;
  }
}

// Run_From_Menu holds this true through a guard object whose destructor clears it, also when an
// exception leaves the job.
bool Job_Running = false;

[[noreturn]] void Stop_The_Job() {
  if (Job_Running) throw Job_Stopped{};
  platform::Error_Stop();
}

void Stop_With_Message(std::string_view text, int stop_flag) {
  win::Message_Box(Kit_Buttons(0), Kit_Icon(1), 1, Trim(text), "Stop/Warning Box");
  if (stop_flag != 0) Stop_The_Job();
}

void Show_Error_Box(std::string_view text, std::optional<std::string_view> title) {
  Error_Box_Title = title ? std::string(Trim(*title)) : std::string("Error Message");
  if (int(Error_Box_Title.size()) > Error_Box_Title_Length) Error_Box_Title.resize(Error_Box_Title_Length);
  // Trimmed again because the cut to 80 characters can leave blanks at the end.
  win::Message_Box(Kit_Buttons(0), Kit_Icon(3), 1, Trim(text), Trim(Error_Box_Title));
}

void Read_Keyboard_Line(std::string& text, std::optional<int>) { text.clear(); }

}  // namespace Desktop_Front_End

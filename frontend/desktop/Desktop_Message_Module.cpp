/*
 * Shows the messages of the library as boxes and, when a unit is given, repeats them as text lines
 * in that open file. The box comes first and the echo follows once the box call returns. Errors
 * also pass through a set of texts already shown, which silences a repeated box but not its echo,
 * and a stopping error leaves through Desktop_Front_End::Stop_The_Job. A separate text window
 * gathers appended lines; its handle and flags persist between calls until Close_Info_Window
 * resets them.
 */
#include "frontend/desktop/Desktop_Message_Module.h"

#include "frontend/desktop/Desktop_Screen.h"
#include "numerics/QZTV_Strings.h"
#include "platform/system.h"
#include "platform/units.h"
#include "platform/window/window.h"

#include <cmath>
#include <set>

namespace Desktop_Message_Module {

using Desktop_Front_End::Kit_Buttons;
using Desktop_Front_End::Kit_Icon;
using QZTV_Strings::Trim;
namespace win = platform::window;

int Info_Window = -1;
bool Info_Window_Open = false;
std::string Prompt_Title(Prompt_Title_Length, ' ');
std::string Prompt_Title_Alt(Prompt_Title_Length, ' ');

namespace {

// Holds the trimmed texts of non-stopping errors; it grows until Forget_Error_Boxes empties it.
std::set<std::string> Error_Boxes_Shown;
// Fixed by the mode of the call that opens the window; the mode of later calls is ignored while
// Info_Window_Open stays true.
bool Info_Has_Pane = false;

// Dereferences the unit unchecked, so callers must test it first.
void Echo(std::optional<int> unit, std::string_view line) { platform::Write_Line(*unit, " " + std::string(line)); }

// 80 blanks, then the given title (cut to 80) in front of them.
void Set_Title(std::string& title, std::optional<std::string_view> given) {
  title.assign(Prompt_Title_Length, ' ');
  // The count replaced equals the count inserted, so the length stays 80: a title of 5 characters
  // keeps 75 blanks after it, and one of 100 loses its last 20.
  if (given) title.replace(0, std::min<std::size_t>(given->size(), Prompt_Title_Length), given->substr(0, Prompt_Title_Length));
}

}  // namespace

void Show_Information(std::string_view text, std::optional<int> unit) {
  win::Message_Box(Kit_Buttons(0), Kit_Icon(4), 1, Trim(text), "Information Message");
  if (!unit) return;
  Echo(unit, " ");
  Echo(unit, " " + std::string(Trim(text)));
  Echo(unit, " ");
}

void Show_Warning(std::string_view text, std::optional<int> unit) {
  win::Message_Box(Kit_Buttons(0), Kit_Icon(3), 1, Trim(text), "Warning Message");
  if (!unit) return;
  Echo(unit, "****");
  Echo(unit, "**** WARNING: " + std::string(Trim(text)));
  Echo(unit, "****");
}

void Show_Error_And_Stop(std::string_view text, std::optional<int> unit, std::optional<std::string_view> routine,
                         std::optional<bool> stop) {
  const std::string message(Trim(text));
  const bool stopping = stop && *stop;
  // A box that ends the program is always shown; a repeated one only once per job.
  if (stopping || Error_Boxes_Shown.insert(message).second)
    win::Message_Box(Kit_Buttons(0), Kit_Icon(3), 1, message, "Error Message");
  if (unit) {
    Echo(unit, "****");
    Echo(unit, "**** ERROR: " + message);
    Echo(unit, "****");
    Echo(unit, " ");
    if (routine) Echo(unit, "**** Subroutine: " + std::string(Trim(*routine)));
    if (stopping) {
      // Written directly because Echo would put a blank in the line.
      platform::Write_Line(*unit, "");
      Echo(unit, "**** The Program Will Stop Here.");
    }
  }
  // This call does not return, so the echo has to be complete before it.
  if (stopping) Desktop_Front_End::Stop_The_Job();
}

void Prompt_Answer(std::string_view text, std::optional<std::string_view> title) {
  Set_Title(Prompt_Title, title);
  win::Message_Box(Kit_Buttons(3), Kit_Icon(2), 1, Trim(text), Prompt_Title);
}

void Prompt_Answer_Alt(std::string_view text, std::optional<std::string_view> title) {
  Set_Title(Prompt_Title_Alt, title);
  win::Message_Box(Kit_Buttons(3), Kit_Icon(1), 1, Trim(text), Prompt_Title_Alt);
}

void Append_Info_Window(std::string_view text, std::optional<int> mode) {
  if (!Info_Window_Open) {
    const int width = static_cast<int>(std::lround(win::Screen_Width() * 0.5));
    Info_Window = win::Open_Text_Window("Info Window", width);
    // The kit's two editor options differ in one flag that the layer's read-only pane does
    // not have; both modes get the same pane.
    const int m = mode.value_or(0);
    Info_Has_Pane = m == 0 || m == 1;
    Info_Window_Open = true;
  }
  // With no pane, or with the window gone, the line is dropped; Info_Window_Open stays true, so a
  // new window is opened only after Close_Info_Window.
  if (!Info_Has_Pane || !win::Text_Window_Open(Info_Window)) return;
  win::Select_Text(Info_Window);
  win::Insert_Text(win::Text_Length() + 1, std::string(Trim(text)) + "\r\n");
  // The selection is shared by the text calls, so it goes back to the main pane.
  win::Select_Text(win::Text_Pane);
}

void Close_Info_Window() {
  if (Info_Window_Open) win::Close_Text_Window(Info_Window);
  Info_Window = -1;
  Info_Window_Open = false;
}

void Forget_Error_Boxes() { Error_Boxes_Shown.clear(); }

}  // namespace Desktop_Message_Module

// The desktop program: start-up (processor mode, screen routing, system names, working
// directory and memo, window size), the main window "Helvorin Program" with its menu, a text
// pane and a plot pane, the command line (a control file run at once, or the sequential mode),
// and the menu loop until Exit or the window's close.
#pragma once

#include "platform/window/window.h"

#include <string>
#include <string_view>
#include <vector>

namespace Desktop_Front_End {

// Menu identifiers.
inline constexpr int Menu_Load = 40001;
inline constexpr int Menu_Run = 40003;
inline constexpr int Menu_Exit = 40004;
inline constexpr int Menu_Sequential = 40005;
inline constexpr int Menu_Normal = 40006;
inline constexpr int Menu_Edit = 40007;

// The menu bar: Load, Edit PCR, Mode (Sequential, Normal checked), Run, Exit.
std::vector<platform::window::Menu_Entry> Main_Menu();
// The program's own 48 x 48 icon.
std::vector<std::uint32_t> Program_Icon();

// The usage that -h and --help print.
std::vector<std::string> Usage_Lines();

// The banner of a Run; its platform line follows the system.
std::vector<std::string> Run_Banner(std::string_view os_family, std::string_view os_tag);

// The Run command: the plot pane cleared, then the sequential mode or one job with the plot
// request.  A job the engine stops ends there, its files closed, and the window goes on; a
// close of the window meanwhile waits for the job's end.
void Run_From_Menu();

// A mouse or pane event of the plot pane, once a control file is loaded: a drag of button 1
// zooms to its box, button 3 shows the whole pattern again, an expose copies the plot's
// bitmap, a resize draws the plot again.
void Plot_Event(const platform::window::Event& e);

// One menu command; false when the loop is to end (Exit).
bool Menu_Command(int id);

// Flush-to-zero and denormals-are-zero for the whole run.
void Set_Processor_Mode();

// The whole program: returns its exit status (0 after Exit or the window's close; 1 with a
// line on the standard error when no display can be opened).  A display lost, or the window
// destroyed by another program, while a job writes its files ends the process there with
// status 1, the listing's last line saying why.
int Gui_Main_Program(const std::vector<std::string>& args);

}  // namespace Desktop_Front_End

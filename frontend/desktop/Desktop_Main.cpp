#include "frontend/desktop/Desktop_Main.h"

#include "engine/run/Run_Job.h"
#include "engine/services/Run_IO.h"
#include "frontend/console/Console_Main.h"
#include "frontend/desktop/Control_File_Selection.h"
#include "frontend/desktop/Desktop_Message_Module.h"
#include "frontend/desktop/Desktop_Screen.h"
#include "frontend/desktop/Pattern_Plot.h"
#include "frontend/desktop/Sequential_Mode.h"
#include "numerics/QZTV_Strings.h"
#include "platform/system.h"
#include "platform/units.h"
#include "platform/usage.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Desktop_Front_End {

using QZTV_Strings::Strip;
using QZTV_Strings::Trim;
namespace win = platform::window;

std::vector<win::Menu_Entry> Main_Menu() {
  win::Menu_Entry mode{0, "Mode", "", false, false, {}};
  mode.items = {{Menu_Sequential, "Sequential", "", true, false, {}},
                {Menu_Normal, "Normal", "Normal Operation", true, true, {}}};
  return {{Menu_Load, "Load", "Load PCR File", false, false, {}},
          {Menu_Edit, "Edit PCR", "", false, false, {}},
          mode,
          {Menu_Run, "Run", "Execute Helvorin Program", false, false, {}},
          {Menu_Exit, "Exit", "Quit of the Program", false, false, {}}};
}

std::vector<std::uint32_t> Program_Icon() {
  // A white tile with a blue frame, a red peak over a black base line.
  const std::uint32_t white = 16777215, blue = 16711680, red = 255, black = 0;
  std::vector<std::uint32_t> icon(48 * 48, white);
  for (int i = 0; i < 48; ++i) icon[i] = icon[47 * 48 + i] = icon[i * 48] = icon[i * 48 + 47] = blue;
  for (int x = 4; x < 44; ++x) {
    icon[40 * 48 + x] = black;
    const int top = 40 - static_cast<int>(std::lround(32.0 * std::exp(-(x - 24.0) * (x - 24.0) / 18.0)));
    for (int y = top; y < 40; ++y) icon[y * 48 + x] = red;
  }
  return icon;
}

std::vector<std::string> Usage_Lines() {
  return {
      "Usage: helvorin [job [data_file]]",
      "       helvorin seq job data.ext first last [five Y/N letters] [start] [-temp file]",
      "       helvorin -h | --help | --version",
      "  job        the control file job.pcr, loaded and run at once (a path may come before the name)",
      "  data_file  the data file of a single-pattern job; a multi-pattern job names its own",
      "  seq (cyc)  one control file against numbered data files data1.ext ... (first to last)",
      "  With no arguments the window opens empty: Load picks a control file, then a data file.",
      "  The program needs an X display; helvorin_console runs the same jobs in a terminal.",
      "How to write a job: docs/USER_GUIDE.md in the Helvorin sources.",
  };
}

std::vector<std::string> Run_Banner(std::string_view os_family, std::string_view os_tag) {
  std::vector<std::string> lines = {" ",
                                    "  **********************************************************",
                                    "  ** PROGRAM Helvorin.q5 (Version 6.20 - Jan2018-KQY XQJ) **",
                                    "  **********************************************************",
                                    "                  M U L T I -- P A T T E R N                ",
                                    "       Rietveld, Profile Matching & Integrated Intensity",
                                    "           Refinement of X-ray and/or Neutron Data"};
  if (os_family == "WIND") lines.push_back("              (Multi_Pattern: Windows-version)");
  if (os_family == "UNIX" && os_tag == "LIN") lines.push_back("              (Multi_Pattern:  Linux-version)");
  if (os_family == "UNIX" && os_tag == "MAC") lines.push_back("              (Multi_Pattern:  MAC OS-version)");
  lines.push_back(" ");
  return lines;
}

namespace {

constexpr int Listing_Unit = 7;

// A job the engine stopped leaves its files open where the stop met it: they are closed here,
// whole as far as the job wrote them (the memo of the working folder stays open), the screen
// lines go to the pane again (a series sends them to its log), and the pane says that the
// window is ready for the next job.
void End_Stopped_Job() {
  for (int unit = platform::Min_Unit; unit <= platform::Max_Unit; ++unit) {
    if (unit == platform::Stdin_Unit || unit == platform::Stdout_Unit || unit == Memo_Unit) continue;
    if (platform::Unit_Connected(unit)) platform::Close_Unit(unit);
  }
  Run_IO::Screen_Unit = Pane_Unit;
  Write_Screen_Line(" ");
  Write_Screen_Line(" => The job stopped (the lines above say why); the window is ready for the next job.");
}

void Run_The_Job() {
  if (Run_IO::Sequential_Run != 0) {
    if (Sequential_Command.find("multi_pattern") != std::string::npos) Run_IO::Multi_Pattern_Job = true;
    Sequential_Mode(Sequential_Command);
    return;
  }
  for (const std::string& line : Run_Banner(OS_Family, Run_IO::OS_Tag)) Write_Screen_Line(line);
  Run_IO::PARVAL = 0;
  Run_Driver::Run_Job(1);
}

}  // namespace

namespace {

// A job (or a series) is writing its files: the window's job, or a series from the command line.
bool Job_In_Hand() {
  return Job_Running || platform::Unit_Connected(Listing_Unit) || platform::Unit_Connected(Log_Unit);
}

// Without a display or a window the job cannot go on: the listing (and a series' log) says
// where and why, and the stop closes every file, whole as far as the job wrote it, names any
// that could not be written, and ends the process with status 1.
[[noreturn]] void End_Without_Window(std::string_view what) {
  std::string line = " => " + std::string(what) + ": the job stopped here.";
  line[4] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[4])));
  for (int unit : {Listing_Unit, Log_Unit})
    if (platform::Unit_Connected(unit)) platform::Write_Line(unit, line);
  platform::Error_Stop("helvorin: " + std::string(what) + "; the program stops");
}

// The server gone, or the program killed by a window manager.
void Display_Lost() { End_Without_Window("the connection to the X display was lost"); }

// The window destroyed by another program, or a request the display refused.  Between jobs a
// destroyed window is the window's close (the loop then ends as Exit does).
void Window_Lost(bool destroyed, std::string_view what) {
  if (destroyed && !Job_In_Hand()) return;
  End_Without_Window(what);
}

}  // namespace

void Run_From_Menu() {
  win::Select_Pane(win::Plot_Pane);
  win::Clear();
  // The next plot of the cycles computes its ranges afresh.
  Plot_Reset = true;
  // A close of the window during the job waits for its end, as Exit does: the status bar
  // says so.
  struct Running {
    Running() {
      Job_Running = true;
      win::Set_Close_Notice("The program closes when the job ends");
    }
    ~Running() {
      Job_Running = false;
      win::Set_Close_Notice("");
    }
  } running;
  try {
    Run_The_Job();
  } catch (const Job_Stopped&) {
    End_Stopped_Job();
  }
}



namespace {

void Set_Mode(bool sequential) {
  win::Set_Menu_Check(Menu_Sequential, sequential);
  win::Set_Menu_Check(Menu_Normal, !sequential);
  Run_IO::Sequential_Run = sequential ? 1 : 0;
}

}  // namespace

bool Menu_Command(int id) {
  switch (id) {
    case Menu_Load:
      if (Run_IO::Sequential_Run != 0) {
        Sequential_Command.clear();
        Sequential_Mode(Sequential_Command);
        Job_Loaded = true;
      } else {
        bool cancelled = false;
        Load_Control_File_Dialog(cancelled);
        if (!cancelled) {
          Run_From_Menu();
          Job_Loaded = true;
        }
      }
      return true;
    case Menu_Run:
      Write_Memo();
      Run_From_Menu();
      return true;
    case Menu_Exit:
      return false;
    case Menu_Sequential:
      Set_Mode(true);
      return true;
    case Menu_Normal:
      Set_Mode(false);
      return true;
    case Menu_Edit:
      Edit_Control_File();
      return true;
    default:
      return true;
  }
}

namespace {

struct Zoom_Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool dragging = false;
};
Zoom_Box Zoom;

void Box_Outline(const Zoom_Box& z) { win::Rectangle({z.x0, z.y0}, {z.x1, z.y1}); }

// A zoom box still open (its release was never seen: a quick click can be over before the
// press is handled) ends here, so that the plot is never drawn in the box's exclusive-or mode.
void End_Zoom_Box() {
  win::Enable_Mouse_Moves(false);
  win::Enable_Mouse_Releases(false);
  Zoom.dragging = false;
  win::Set_Draw_Mode(win::Draw_Mode::Normal);
}

void Redraw_Plot() {
  End_Zoom_Box();
  if (!Plot_Source) return;
  Init_Plot_Area();
  Plot_Pattern(Plot_Source(), true);
}

}  // namespace

void Plot_Event(const win::Event& e) {
  if (!Job_Loaded) return;
  switch (e.kind) {
    case win::Event_Kind::Mouse_Pressed:
      win::Select_Pane(win::Plot_Pane);
      if (e.value == 1) {
        win::Enable_Mouse_Releases(true);
        win::Enable_Mouse_Moves(true);
        win::Set_Colour(255);
        Zoom = {e.x, e.y, e.x, e.y, true};
        win::Set_Draw_Mode(win::Draw_Mode::Exclusive_Or);
        win::Set_Fill(win::Fill::Outline);
        Box_Outline(Zoom);
      } else if (e.value == 3 && Plot_Source) {
        Set_Plot_Ranges(Plot_Source());
        Redraw_Plot();
      }
      break;
    case win::Event_Kind::Mouse_Moved:
      if (!Zoom.dragging) break;
      Box_Outline(Zoom);
      Zoom.x1 = e.x;
      Zoom.y1 = e.y;
      Box_Outline(Zoom);
      break;
    case win::Event_Kind::Mouse_Released: {
      if (e.value != 1 || !Zoom.dragging) break;
      win::Enable_Mouse_Moves(false);
      win::Enable_Mouse_Releases(false);
      Zoom.dragging = false;
      Box_Outline(Zoom);
      win::Set_Draw_Mode(win::Draw_Mode::Normal);
      Zoom.x1 = e.x;
      Zoom.y1 = e.y;
      // A box of no width or of no height would give a range of no size: it counts as a click,
      // and the plot is shown again without the box (a flat box would stay as a line on it).
      if (std::abs(Zoom.x1 - Zoom.x0) <= 0.001 || std::abs(Zoom.y1 - Zoom.y0) <= 0.001) {
        if (Plot_Bitmap != 0) win::Copy_Bitmap_To_Pane(Plot_Bitmap, win::Plot_Pane);
        break;
      }
      Box_Outline(Zoom);
      const win::Point a = win::User_To_Plot(win::Current_Placement(), {Zoom.x0, Zoom.y0});
      const win::Point b = win::User_To_Plot(win::Current_Placement(), {Zoom.x1, Zoom.y1});
      Plot_X_Min = float(std::min(a.x, b.x));
      Plot_X_Max = float(std::max(a.x, b.x));
      Plot_Y_Min = float(std::min(a.y, b.y));
      Plot_Y_Max = float(std::max(a.y, b.y));
      Plot_Margin = 0.08f * (Plot_Y_Max - Plot_Y_Min);
      Redraw_Plot();
      break;
    }
    case win::Event_Kind::Pane_Expose:
      if (Plot_Bitmap != 0) win::Copy_Bitmap_To_Pane(Plot_Bitmap, win::Plot_Pane);
      break;
    case win::Event_Kind::Pane_Resized:
      Redraw_Plot();
      break;
    default:
      break;
  }
}

void Set_Processor_Mode() {
#if defined(__SSE__) || defined(__x86_64__)
  // Flush-to-zero (bit 15) and denormals-are-zero (bit 6).
  _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

int Gui_Main_Program(const std::vector<std::string>& args) {
  // The sequential form has options of its own (-temp); every other form takes only names, and
  // an option is answered before a window or a file is opened.
  if (args.empty() || !Console_Main::Starts_Sequential(args[0])) platform::Handle_Options("helvorin", Usage_Lines(), args);
  Set_Processor_Mode();
  Run_IO::Screen_Unit = Pane_Unit;
  Sequential_Command.clear();
  for (int p = 1; p <= Run_IO::Data_File_Ext.size(); ++p) Run_IO::Data_File_Ext(p).clear();
  Set_System_Names();
  const float factor = Window_Factor(Settings_Dir + "helvorin.dim");
  Open_Memo(!args.empty());

  // The toolkit ends the process when it cannot open a display: the start asks first.
  if (!win::Start()) {
    std::fprintf(stderr, "helvorin: no display can be opened; the desktop program needs one\n");
    return 1;
  }
  win::Main_Window_Spec spec;
  spec.title = "Helvorin Program";
  spec.width = static_cast<int>(std::lround(win::Screen_Width() * double(factor)));
  spec.height = static_cast<int>(std::lround(win::Screen_Height() * double(factor)));
  spec.menu = Main_Menu();
  spec.icon = Program_Icon();
  if (!win::Open_Main_Window(spec)) {
    std::fprintf(stderr, "helvorin: the main window cannot be opened\n");
    return 1;
  }
  win::On_Display_Lost(&Display_Lost);
  win::On_Window_Lost(&Window_Lost);
  Run_IO::Check_Stop_Request = &Run_Driver::Poll_Stop_Request;
  Run_IO::Refresh_Plot = &Refresh_Plot;
  Plot_Source = &Engine_Plot_Input;
  // The engine's screen lines go to the text pane, its stops to a box, and the keyboard
  // answers with a blank.
  Run_IO::Screen_Line_Form = &Write_Screen_Line;
  Run_IO::Message_Value_Form = &Write_Message_Value;
  Run_IO::Stop_Form = &Stop_With_Message;
  Run_IO::Keyboard_Form = [](std::string& text) { Read_Keyboard_Line(text); };
  Run_IO::Show_Error_Form = [](std::string_view text, std::optional<int> unit) {
    Desktop_Message_Module::Show_Error_And_Stop(text, unit);
  };
  Run_IO::Data_File_Names(1).clear();
  Run_IO::Data_File_Ext(1).clear();

  // A start without a job opens in the folder of the memo, the last job's: the pane says so,
  // before a Load picks a control file there.
  if (args.empty()) Write_Screen_Line(Working_Folder_Line());

  if (!args.empty()) {
    if (Console_Main::Starts_Sequential(args[0])) {
      for (std::size_t i = 1; i < args.size(); ++i) Sequential_Command += (i > 1 ? " " : "") + args[i];
      Sequential_Command = std::string(Strip(Sequential_Command));
      Set_Mode(true);
      if (Sequential_Command.find("multi_pattern") != std::string::npos) Run_IO::Multi_Pattern_Job = true;
      Sequential_Mode(Sequential_Command);
    } else {
      Take_Control_File_Argument(args[0], args.size() > 1 ? std::optional<std::string_view>(args[1]) : std::nullopt);
      Set_Mode(false);
      Run_From_Menu();
    }
    Job_Loaded = true;
  }

  for (bool going = true; going;) {
    const win::Event e = win::Next_Event();
    if (e.kind == win::Event_Kind::Menu_Selected) going = Menu_Command(e.value);
    if (e.kind == win::Event_Kind::Window_Closed) going = false;
    Plot_Event(e);
  }
  Write_Memo();
  if (Memo_Open) platform::Close_Unit(Memo_Unit);
  Memo_Open = false;
  win::Shut_Down();
  return 0;
}

}  // namespace Desktop_Front_End

// The window layer of the desktop program and of the supercell tool: start and screen, the
// main window with its menu and panes, text panes and child text windows, 2-D and
// presentation graphics on a pane or an off-screen bitmap, message boxes, the file-open
// dialog, numbered dialogs, the event queue, capture and PNG files.
//
// Everything is single-threaded.  No call ends the process or throws: a display that cannot
// be opened, a bitmap that cannot be made or a missing font is reported by the result.
// Only the desktop build and supercell link this layer; the library and the engine never do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/layout.h"

namespace platform::window {

// ---- Start and screen ---------------------------------------------------------------------
// True when an X display can be opened: the toolkit ends the process when it cannot, so this
// is asked first.  Start opens the display (false, with nothing else done, when it cannot).
bool Display_Available();
bool Start();
bool Started();
int Screen_Width();   // pixels; 0 before Start
int Screen_Height();
void Shut_Down();     // closes every window of the layer

// ---- Main window and menu -----------------------------------------------------------------
struct Menu_Entry {
  int id = 0;               // 0 for a popup title
  std::string text;
  std::string status;       // shown in the status bar when the item is chosen
  bool checkable = false;
  bool checked = false;
  std::vector<Menu_Entry> items;  // a popup when not empty (one level)
};

struct Main_Window_Spec {
  std::string title;
  int width = 0, height = 0;            // pixels
  std::vector<Menu_Entry> menu;
  std::vector<std::uint32_t> icon;      // 48 x 48 packed colours, row by row; empty for none
  double text_share = 0.35;             // the text pane's share of the client height
};

// While the text is not empty, a close request of the main window (which waits in the event
// queue until the program takes it) shows the text in the status bar at once.
void Set_Close_Notice(std::string_view text);
// Called when the connection to the display is lost, before the process ends with status 1:
// the program's last chance to close its files with a word on why they end there.
void On_Display_Lost(void (*handler)());
// Called when the main window was destroyed by another program (destroyed true), or when the
// display refused a request of the layer (an X error: what names it), at the layer's next look
// at the display after it happened, never inside the X library.  The toolkit has by then
// closed a destroyed window as a close request of the window would.  Without a handler a
// destroyed window is only that close, and a refused request ends the process with status 1
// and a line on the standard error.
void On_Window_Lost(void (*handler)(bool destroyed, std::string_view what));

// Handles of the main window's two panes.
constexpr int Text_Pane = 1;
constexpr int Plot_Pane = 2;

// Opens the main window (menu bar, text pane above the plot pane, status bar at the foot) and
// waits until it is on the screen.  False before Start.
bool Open_Main_Window(const Main_Window_Spec& spec);
void Set_Menu_Check(int id, bool checked);
// The menu as it stands (texts, identifiers, check marks), and the status bar's text.
std::vector<Menu_Entry> Menu_Record();
std::string Status_Text();
std::string Main_Window_Title();
// Size of the main window (the whole window, menu and status bar included), in pixels.
Pixel_Rect Main_Window_Geometry();

// ---- Text panes ---------------------------------------------------------------------------
// A child window with one read-only text pane; returns its handle (0 on failure).
int Open_Text_Window(std::string_view title, int width);
void Close_Text_Window(int handle);
bool Text_Window_Open(int handle);
// Later text calls act on this pane (Text_Pane or a child window's handle).
void Select_Text(int handle);
int Text_Length();                                   // characters in the selected pane
void Insert_Text(int position, std::string_view text);  // position counts from 1
std::string Pane_Contents(int handle);

// Lets the toolkit draw pending changes (at most a few dozen times a second) while the
// program is busy; window events that arrive meanwhile wait in the queue.
void Show_Pending();

// ---- Events -------------------------------------------------------------------------------
Event Next_Event();                  // blocks; Window_Closed when no window is left to wait on
bool Poll_Event(Event& e);           // the next queued event, without waiting
void Enable_Mouse_Moves(bool on);
void Enable_Mouse_Releases(bool on);
void Post_Event(const Event& e);     // as a callback of the toolkit would

// ---- 2-D graphics -------------------------------------------------------------------------
// Target handles: Plot_Pane, or a bitmap from Create_Bitmap.  Drawing state (area, units,
// colour, fill, text size, presentation area, plot units) belongs to the layer, not to a
// target, so a bitmap is drawn with the placement set up on the pane.
void Select_Pane(int pane);
bool Select_Bitmap(int bitmap);
int Create_Bitmap(int width, int height);  // 0 when it cannot be made
void Destroy_Bitmap(int bitmap);
bool Bitmap_Exists(int bitmap);
void Copy_Bitmap_To_Pane(int bitmap, int pane);
Pixel_Rect Pane_Size(int pane);            // w and h in pixels

void Set_Area(Box fraction);
void Set_Units(Box units);
const Placement& Current_Placement();
void Set_Colour(std::int32_t packed);
void Clear();                               // the drawing area, in white
void Set_Text_Size(double width, double height);  // fractions of the drawing area
enum class Fill { Outline, Solid };
void Set_Fill(Fill f);
void Rectangle(Point a, Point b);           // user units
void Move_To(Point p);
void Line_To(Point p);
enum class Draw_Mode { Normal, Exclusive_Or };
void Set_Draw_Mode(Draw_Mode m);

// ---- Presentation graphics ----------------------------------------------------------------
enum class Plot_Kind { Markers, Line };
enum class Marker { Square, Cross, Plus, Circle };
void Set_Presentation_Area(Box fraction_of_area);
void Set_Plot_Units(Box units);
void New_Plot(Plot_Kind kind, int values);
void Set_Data_Style(std::int32_t colour, Marker marker = Marker::Square);
// x-y data as markers or as a line (by the plot's kind), clipped to the frame.
void Plot_Data(std::span<const float> x, std::span<const float> y);
void Draw_Frame();
void Set_X_Axis_Position(double y);         // plot units; the foot of the frame by default
void Draw_Axes();                           // both axes, tick marks and numbers
void X_Caption(std::string_view text);      // under the x axis, right-justified
void Y_Caption(std::string_view text);      // along the y axis
void Title(std::string_view text);          // above the frame, right-justified

enum class Text_Role { X_Number, Y_Number, X_Caption, Y_Caption, Title };
struct Drawn_Text {
  Text_Role role;
  std::string text;
  Point pixel;  // where it was placed on the target
};
// The texts drawn on the target since it was last cleared (a copy of a bitmap carries them).
std::vector<Drawn_Text> Texts_Drawn(int target);

// ---- Boxes --------------------------------------------------------------------------------
enum class Buttons { Ok, Ok_Cancel, Yes_No, Yes_No_Cancel };
enum class Icon { Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No };
struct Box_Record {
  std::string title, text;
  Icon icon;
  Buttons buttons;
};
// default_button counts from 1 in the button set's order.  Without a display the box is
// written on the standard error and the default button is the answer.
Answer Message_Box(Buttons buttons, Icon icon, int default_button, std::string_view text,
                   std::string_view title);
// Tests answer a box without showing it; every box shown or answered is recorded.
void Queue_Box_Answer(Answer a);
const std::vector<Box_Record>& Boxes_Shown();

// ---- File-open dialog ---------------------------------------------------------------------
struct File_Options {
  bool existing_only = false;        // only an existing file can be confirmed
  bool change_directory = false;     // the chosen file's folder becomes the current directory
};
struct File_Choice {
  bool confirmed = false;
  std::string path;  // full path of the chosen file
};
// start: a file name or a folder (blank: the current directory).  Without a display the
// dialog is reported as cancelled.
File_Choice Choose_File(const std::vector<File_Filter>& filters, std::string_view start,
                        std::string_view title, File_Options options);
void Queue_File_Answer(const File_Choice& c);
// The entries the last file dialog shown listed when it opened (folders end with '/'): what
// its filters let a user see.
const std::vector<std::string>& Chooser_Files_Listed();

// ---- Numbered dialogs ---------------------------------------------------------------------
enum class Control_Kind { Group_Box, Edit_Field, Label, Integer_Spin, Check_Box, Push_Button, Default_Button };
struct Dialog_Control {
  int id;
  Control_Kind kind;
  std::string text;
  int x, y, w, h;                     // dialog units
  int low = 0, high = 0;              // an integer field's range
};
struct Dialog_Table {
  int number = 0;
  std::string title;
  int width = 0, height = 0;          // dialog units
  std::string face;
  int point_size = 8;
  std::vector<Dialog_Control> controls;
};
bool Load_Dialog(const Dialog_Table& table);  // replaces a dialog still loaded
// Shows the loaded dialog (x, y in pixels, -1 to centre it); its push buttons then arrive
// as Dialog_Button events and closing its window as Dialog_Closed.
bool Show_Dialog(int x = -1, int y = -1);
void Dialog_Put_String(int id, std::string_view text);
std::string Dialog_Get_String(int id);
int Dialog_Get_Integer(int id);    // held to the field's range
bool Dialog_Get_Check_Box(int id);
void Unload_Dialog();
bool Dialog_Loaded();
// Pixel place of a control inside the dialog's window (for tests that click it).
Pixel_Rect Dialog_Control_Place(int id);

// ---- Capture ------------------------------------------------------------------------------
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // row by row from the top, 3 bytes a pixel
  Rgb At(int x, int y) const {
    const std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
    return Rgb{p[0], p[1], p[2]};
  }
};
// What the screen shows of the main window, of a pane, of the loaded dialog; a bitmap's pixels.
Image Capture_Main_Window();
Image Capture_Pane(int pane);
Image Capture_Dialog();
Image Capture_Bitmap(int bitmap);
// What the screen shows of a top-level window of that title, whichever program opened it
// (empty when none is on the screen): a test looks at another process's windows.
Image Capture_Top_Window(std::string_view title);
bool Write_Png(const Image& image, const std::string& file);
bool Read_Png(const std::string& file, Image& image);

}  // namespace platform::window

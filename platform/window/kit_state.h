// State the window layer's sources share (not for callers).
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/Fl_Tile.H>
#include <FL/x.H>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace platform::window::detail {

// A drawing surface: an off-screen X pixmap and the texts drawn on it.
struct Surface {
  Fl_Offscreen pixmap = 0;
  int w = 0, h = 0;
  std::vector<Drawn_Text> texts;
};
bool Make_Surface(Surface& s, int w, int h);  // white; false when it cannot be made
void Free_Surface(Surface& s);

// The plot pane: shows its surface, turns mouse actions into events.
class Plot_Widget : public Fl_Widget {
 public:
  Plot_Widget(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
  Surface surface;
};

struct Text_Window {
  Fl_Double_Window* window = nullptr;
  Fl_Text_Display* display = nullptr;
  Fl_Text_Buffer* buffer = nullptr;
};

struct Kit {
  bool started = false;
  Event_Queue queue;

  // Main window.
  Fl_Double_Window* main = nullptr;
  Fl_Menu_Bar* menu_bar = nullptr;
  Fl_Box* status = nullptr;
  Fl_Text_Editor* editor = nullptr;
  Fl_Text_Buffer* editor_buffer = nullptr;
  Plot_Widget* plot = nullptr;
  std::vector<Menu_Entry> menu;
  std::string title;
  std::string close_notice;  // shown in the status bar when a close request has to wait
  Window main_xid = 0;       // the main window on the server, while it is ours to lose
  std::unique_ptr<Fl_RGB_Image> icon;
  std::vector<std::uint8_t> icon_pixels;

  std::map<int, Text_Window> text_windows;
  int next_text_window = 100;
  int text_target = Text_Pane;
  double last_show = 0;

  // Graphics.
  std::map<int, Surface> bitmaps;
  int next_bitmap = 1;
  int target = 0;          // Plot_Pane, a bitmap handle, or 0 for none
  bool target_is_bitmap = false;
  Placement place;
  Rgb colour{0, 0, 0};
  Fill fill = Fill::Outline;
  Draw_Mode mode = Draw_Mode::Normal;
  double text_w = 0.01, text_h = 0.02;
  Point pen;
  Plot_Kind plot_kind = Plot_Kind::Markers;
  Rgb data_colour{0, 0, 0};
  Marker marker = Marker::Square;
  bool x_axis_set = false;
  double x_axis_y = 0;
};
Kit& K();

// The pane or bitmap the drawing calls act on, or null.
Surface* Target_Surface();
// Lets the toolkit draw what is pending, without waiting.
void Settle();
// The loaded dialog's window, or null.
Fl_Window* Dialog_Window();
// Acts on what the display reported since the last look: the main window destroyed by another
// program, or a request the display refused (an X error), goes to the program's handler
// (On_Window_Lost).  Called where the layer has let the toolkit read from the display.
void Act_On_Window_Loss();
// While one lives, a refused request is the caller's own to expect (a window that may be
// gone) and is not reported.
struct Expect_Errors {
  Expect_Errors();
  ~Expect_Errors();
  Expect_Errors(const Expect_Errors&) = delete;
  Expect_Errors& operator=(const Expect_Errors&) = delete;
};
// Waits until the window is on the screen and drawn.
void Wait_Shown(Fl_Window* w);
// A label text that the toolkit shows as it stands (an "@" starts a symbol otherwise).
std::string Plain_Label(std::string_view text);

}  // namespace platform::window::detail

/*
 * Runs a line-by-line conversation either in one FLTK window or over standard input and output.
 * Opening settles which form is in force, and the writer and reader branch on it at each call. A
 * single shared state holds the form, the widgets and the flag by which the input's callback ends
 * the reader's wait. Opening again first closes the window before it.
 */
#include "platform/window/scroll_window.h"

#include <FL/Fl_Input.H>

#include <algorithm>
#include <cmath>

#include "platform/units.h"
#include "platform/window/kit_state.h"

namespace platform::window {

using namespace detail;

namespace {

struct Scroll_State {
  Scroll_Form form = Scroll_Form::Text;
  Fl_Double_Window* window = nullptr;
  Fl_Text_Display* display = nullptr;
  Fl_Text_Buffer* buffer = nullptr;
  Fl_Input* input = nullptr;
  bool entered = false;
};
Scroll_State& S() {
  static Scroll_State s;
  return s;
}

void Line_Entered(Fl_Widget*, void*) { S().entered = true; }

// FLTK also calls a window's callback for Escape, which is ignored here. A real close only hides
// the window, so the widgets and text stay valid until Close_Scroll_Window.
void Scroll_Closed(Fl_Widget* w, void*) {
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  w->hide();
}

void Append(const std::string& line) {
  Scroll_State& s = S();
  // The line feed goes before a new line, not after it: "a" then "b" gives "a\nb", with no empty
  // last line.
  if (s.buffer->length() > 0) s.buffer->append("\n");
  s.buffer->append(line.c_str());
  s.display->insert_position(s.buffer->length());
  s.display->scroll(s.buffer->count_lines(0, s.buffer->length()) + 1, 0);
  s.display->show_insert_position();
}

}  // namespace

Scroll_Form Open_Scroll_Window(const Scroll_Window_Spec& spec, bool allow_window) {
  Scroll_State& s = S();
  Close_Scroll_Window();
  s.form = Scroll_Form::Text;
  if (!allow_window || !Start()) return s.form;
  int sw = Screen_Width(), sh = Screen_Height();
  auto at = [](double f, int n) { return static_cast<int>(std::lround(f * n)); };
  // At least 200 x 120 pixels: on a 1280 x 1024 screen, 0.6 and 0.45 give 768 x 461.
  int w = std::max(200, at(spec.width, sw)), h = std::max(120, at(spec.height, sh));
  const int input_h = 26;
  s.window = new Fl_Double_Window(at(spec.left, sw), at(spec.top, sh), w, h);
  s.window->copy_label(spec.title.c_str());
  s.window->callback(Scroll_Closed);
  s.buffer = new Fl_Text_Buffer();
  s.display = new Fl_Text_Display(0, 0, w, h - input_h);
  s.display->buffer(s.buffer);
  s.display->textfont(FL_COURIER);  // fixed pitch: the tool's lines are column-aligned tables
  // Points to pixels at 96 per inch, never below 8: 8 points give 10.67, so 11.
  s.display->textsize(std::max(8, static_cast<int>(std::lround(spec.point_size * 96.0 / 72.0))));
  s.input = new Fl_Input(0, h - input_h, w, input_h);
  s.input->textfont(FL_COURIER);
  // Enter counts even when the text is unchanged, so an empty line can be an answer.
  s.input->when(FL_WHEN_ENTER_KEY_ALWAYS);
  s.input->callback(Line_Entered);
  s.window->resizable(s.display);
  s.window->end();
  s.window->show();
  Wait_Shown(s.window);
  s.form = Scroll_Form::Window;
  return s.form;
}

Scroll_Form Current_Scroll_Form() { return S().form; }

void Scroll_Write_Line(std::string_view text) {
  Scroll_State& s = S();
  std::string line(text);
  if (s.form == Scroll_Form::Text) {
    Write_Line(Stdout_Unit, line);
    Flush_Unit(Stdout_Unit);
    return;
  }
  Append(line);
  Show_Pending();
}

bool Scroll_Read_Line(std::string& line) {
  Scroll_State& s = S();
  line.clear();
  if (s.form == Scroll_Form::Text) return Read_Line(Stdin_Unit, line) == 0;
  if (!s.window->shown()) return false;
  s.window->show();  // to the front
  s.input->take_focus();
  s.entered = false;
  // Ends on Enter or when the window is hidden; only the flag tells them apart.
  while (!s.entered && s.window->shown()) {
    Fl::wait();
    Act_On_Window_Loss();
  }
  if (!s.entered) return false;
  line = s.input->value();
  s.input->value("");
  Append(line);
  Settle();
  return true;
}

std::string Scroll_Window_Text() {
  Scroll_State& s = S();
  if (!s.buffer) return {};
  char* t = s.buffer->text();
  std::string out = t;
  // FLTK's text() hands over a malloc'ed copy, which the caller must free.
  free(t);
  return out;
}

Pixel_Rect Scroll_Window_Geometry() {
  Scroll_State& s = S();
  if (!s.window) return {};
  return Pixel_Rect{s.window->x(), s.window->y(), s.window->w(), s.window->h()};
}

void Close_Scroll_Window() {
  Scroll_State& s = S();
  if (s.window) {
    s.window->hide();
    // Deletes the display and input as its children; the buffer is no child and goes after the
    // display that uses it.
    delete s.window;
    delete s.buffer;
    Fl::check();
  }
  s.window = nullptr;
  s.display = nullptr;
  s.buffer = nullptr;
  s.input = nullptr;
  s.form = Scroll_Form::Text;
}

}  // namespace platform::window

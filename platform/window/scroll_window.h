// A main window whose client area is one scrolling text in a fixed-pitch face, with a line
// writer and a line reader, for a tool that talks to its user line by line.  When no display
// can be opened the same calls use the standard output and input instead (the text form), so
// the tool also runs in a terminal, in scripts and in tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/window/layout.h"

namespace platform::window {

struct Scroll_Window_Spec {
  std::string title;
  // Place and size as fractions of the screen.
  double left = 0.2, top = 0.04, width = 0.6, height = 0.45;
  int point_size = 8;
};

enum class Scroll_Form { Text, Window };

// Opens the window when allowed and a display can be opened; otherwise takes the text form.
Scroll_Form Open_Scroll_Window(const Scroll_Window_Spec& spec, bool allow_window = true);
Scroll_Form Current_Scroll_Form();
// Appends one line and scrolls it into view (text form: one line on the standard output).
void Scroll_Write_Line(std::string_view text);
// Brings the window to the front and waits for a line typed in it and Enter; the line is
// shown in the window and returned.  False at the end of the standard input (text form) or
// when the window was closed: the caller goes on as after an empty answer, never loops.
bool Scroll_Read_Line(std::string& line);
// What the window shows, lines joined by line feeds (tests).
std::string Scroll_Window_Text();
Pixel_Rect Scroll_Window_Geometry();
void Close_Scroll_Window();

}  // namespace platform::window

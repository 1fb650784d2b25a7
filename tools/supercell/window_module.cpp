#include "tools/supercell/window_module.h"

#include "platform/window/scroll_window.h"

namespace window_module {

int Main_Window = 0;
std::string Window_Line;

namespace {
std::string_view Window_Trim_Right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

void Open_Main_Window(bool allow_window) {
  platform::window::Scroll_Window_Spec spec;
  spec.title = "Super Cell";
  spec.left = 0.2;
  spec.top = 0.04;
  spec.width = 0.6;
  spec.height = 0.45;
  spec.point_size = 8;
  platform::window::Open_Scroll_Window(spec, allow_window);
  Main_Window = 1;
}

void mess(std::string_view text) {
  std::string_view t = Window_Trim_Right(text);
  // A long line is shown whole: cutting it could hide the end of a file name.
  platform::window::Scroll_Write_Line(t.empty() ? std::string_view("  ") : t);
}

bool Read_Window_Line(std::string& line) { return platform::window::Scroll_Read_Line(line); }

bool Wait_Enter() { return Read_Window_Line(Window_Line); }

void get_name_directory(const std::string& path, std::string& name, std::string& dir) {
  std::string p = path;  // path and name may be one variable
  std::size_t at = p.rfind('/');
  if (at == std::string::npos) {
    dir.clear();
    name = std::string(Window_Trim_Right(p));
    return;
  }
  dir = p.substr(0, at + 1);
  name = std::string(Window_Trim_Right(std::string_view(p).substr(at + 1)));
}

}  // namespace window_module

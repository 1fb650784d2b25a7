// The line that places a refusal of the control file, in the one form every reader and the
// run set-up print it.
#pragma once

#include "engine/services/Run_IO.h"
#include "platform/format.h"
#include "platform/units.h"

#include <string>

namespace Run_IO {

// " => Please check your input file at line: N !"
inline std::string Input_Line_Text(int line) {
  return platform::Format("(A,I6,A)", " => Please check your input file at line: ", line, " !");
}

// The unit the control file is read on, named here so that a refusal found after reading, in
// any layer, can name the file.
inline constexpr int Control_File_Unit = 1;

// The place of a refusal found after the control file was read, on the screen: the line the
// reader kept (none when it kept 0) and, with_file, the control file.
inline void Write_Control_File_Place(int line, bool with_file = true) {
  if (line > 0) Write_Screen_Line(Input_Line_Text(line));
  if (with_file) Write_Screen_Line(" => Control file: " + platform::Unit_File_Name(Control_File_Unit));
}

}  // namespace Run_IO

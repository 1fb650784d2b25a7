// The line that places a refusal of the control file, in the one form every reader and the
// run set-up print it.
#pragma once

#include "platform/format.h"

#include <string>

namespace Run_IO {

// " => Please check your input file at line: N !"
inline std::string Input_Line_Text(int line) {
  return platform::Format("(A,I6,A)", " => Please check your input file at line: ", line, " !");
}

}  // namespace Run_IO

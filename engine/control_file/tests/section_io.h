// Single sections read from a text on unit 1 and written to a scratch file.
#pragma once

#include "engine/control_file/tests/test_support.h"

#include <functional>
#include <string>

namespace pcr_test {

// What the writer writes, as text.
inline std::string Write_With(const std::function<void(int)>& writer, const std::string& name) {
  const std::string path = test_scratch::Path(name);
  platform::Open_Options options;
  options.status = platform::File_Status::Replace;
  options.action = platform::File_Action::Write;
  EXPECT_EQ(platform::Open_Unit(19, path, options), 0);
  writer(19);
  platform::Close_Unit(19);
  return File_Text(path);
}

// Reads the text with the reader, counting lines from 0; false on a reader error.
inline bool Read_With(const std::string& text, const std::function<void()>& reader, const std::string& name) {
  Open_Text(text, name);
  QZTV_Strings::FindFMT_Reset(0);
  reader();
  platform::Close_Unit(Control_File::Control_Unit);
  return QZTV_Strings::FindFMT_Status == 0;
}

}  // namespace pcr_test

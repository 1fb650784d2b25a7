// The library's calls on the operating system: whether a directory exists, and the
// date-and-time line that the file writers put at the head of their outputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace QZTV_System_Utils {

// True when a directory of that name exists (trailing blanks ignored, at most 512
// characters used; "/" separates directories, a trailing one is optional).  A plain file
// of that name does not count.
bool Directory_Exists(std::string_view path);

// Reads the local clock once.  With a unit, writes an empty line and then
// " => Date: DD/MM/YYYY  Time: hh:mm:ss.sss" to it; with a text, stores
// "#   Date: DD/MM/YYYY  Time: hh:mm:ss.sss" cut at text_length characters.
void Write_Date_Time(std::optional<int> unit = std::nullopt, std::string* text = nullptr, int text_length = 256);

}  // namespace QZTV_System_Utils

/*
 * Formats a number one or two digits wide, and trims or cuts a finished name to a field length.
 */
#include "engine/parameters/Name_Text.h"

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>

namespace Name_Text {

std::string Short_Number(int n) { return platform::Format(n <= 9 ? "(i1)" : "(i2)", n); }

std::string Fit(const std::string& text, int length, bool marker) {
  const std::size_t room = std::size_t(std::max(length, 0));
  if (text.size() <= room) return std::string(QZTV_Strings::Trim(text));
  if (!marker) return std::string(QZTV_Strings::Trim(text.substr(0, room)));
  static constexpr std::string_view mark = " ..?";
  // A field shorter than the marker's 4 characters gets only its start; with 20 characters, 16
  // remain for the text.
  if (room < mark.size()) return std::string(mark.substr(0, room));
  return std::string(QZTV_Strings::Trim(text.substr(0, room - mark.size()))) + std::string(mark);
}

}  // namespace Name_Text

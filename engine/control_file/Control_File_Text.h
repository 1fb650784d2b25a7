// Column helpers of the control-file sections: columns count from 1, and columns past a
// line's end read as blanks.
#pragma once

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace Control_File {

// Columns first..last of the text (blank-padded where the text is shorter); empty when
// last < first.
inline std::string Columns(std::string_view text, int first, int last) {
  if (first < 1) first = 1;
  if (last < first) return {};
  std::string out(std::size_t(last - first + 1), ' ');
  for (int c = first; c <= last && std::size_t(c) <= text.size(); ++c) out[std::size_t(c - first)] = text[std::size_t(c - 1)];
  return out;
}

// Position (from 1) of the first occurrence of sub, 0 when absent.
inline int Index_Of(std::string_view text, std::string_view sub) {
  const auto p = text.find(sub);
  return p == std::string_view::npos ? 0 : int(p) + 1;
}

// Leading blanks moved to the end (the length is kept).
inline std::string Left_Adjusted(std::string_view text) {
  const auto lead = text.find_first_not_of(' ');
  if (lead == std::string_view::npos) return std::string(text.size(), ' ');
  return std::string(text.substr(lead)) + std::string(lead, ' ');
}

// The text as a field of fixed length: cut or blank-padded to n characters.
inline std::string Padded(std::string_view text, int n) { return QZTV_Strings::Padded(text, std::size_t(n)); }

// One report line: a message followed by the phase number in 3 or in 2 columns.
inline std::string Phase_Message(std::string_view text, int phase) { return platform::Format("(A,I3)", text, phase); }
inline std::string Phase_Message2(std::string_view text, int phase) { return platform::Format("(A,I2)", text, phase); }

// A value a refusal quotes, in fixed form with five decimals and no blanks around it.
inline std::string Value_Text(float v) {
  const std::string text = platform::Format("(F16.5)", v);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}
inline char First_Char(std::string_view text) { return text.empty() ? ' ' : text[0]; }

}  // namespace Control_File

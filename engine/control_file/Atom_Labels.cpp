// Digit tests of atom labels: a rigid-body group line carries a label without a digit, and
// the first atom of a group is numbered 1.
#include "engine/control_file/Control_File.h"

#include "numerics/QZTV_Strings.h"

namespace Control_File {

namespace {
bool Is_Nonzero_Digit(char c) { return c >= '1' && c <= '9'; }
}  // namespace

bool Label_Has_No_Digit(std::string_view label) {
  for (char c : QZTV_Strings::Trim(label))
    if (Is_Nonzero_Digit(c)) return false;
  return true;
}

bool Label_Number_Is_One(std::string_view label) {
  const std::string_view text = QZTV_Strings::Trim(label);
  const int n = int(text.size());
  int start = 0;
  if (n >= 2 && Is_Nonzero_Digit(text[1]))
    start = 2;
  else if (n >= 3 && Is_Nonzero_Digit(text[2]))
    start = 3;
  else
    return false;
  int number = 0;
  if (platform::List_Read(text.substr(std::size_t(start - 1)), number) != 0) return false;
  return number == 1;
}

}  // namespace Control_File

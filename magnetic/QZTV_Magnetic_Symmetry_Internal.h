// Helpers shared by the source files of the magnetic-symmetry module (not for callers).
#pragma once

#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include <string>
#include <string_view>

namespace QZTV_Magnetic_Symmetry::detail {

// A text cut to its field width, trailing blanks removed.
std::string Cut(std::string_view text, std::size_t width);

// The coordinate and the moment parts of a text of Get_Shubnikov_Operator_Text: "(x,y,z;u,v,w)",
// or the first two words of its magnetic-CIF form "x,y,z mx,my,mz +1".
void Split_Shubnikov_Text(std::string_view text, bool magnetic_cif_form, std::string& operator_text,
                          std::string& moment_text);

}  // namespace QZTV_Magnetic_Symmetry::detail

// Pieces of the parameter names: numbers in the widths the names give them, and the fit of a
// name into its field.
#pragma once

#include <string>
#include <string_view>

namespace Name_Text {

// One digit up to 9, two from 10 (asterisks when two are not enough).
std::string Short_Number(int n);
// A name cut to its field.  With the marker, a name that does not fit keeps what leaves room
// for " ..?" and ends with it; without, it is cut at the field's end.
std::string Fit(const std::string& text, int length, bool marker);

}  // namespace Name_Text

// Writers of the cycle listings gated by the call's flags: the .out on full_listing, the
// .sum on last_call, the .rpa when its records are due; and the warning of a repair, which
// goes to the screen and the .out whatever the flags say.
#pragma once

#include "engine/results/Cycle_Results.h"
#include "engine/services/Run_IO.h"
#include "platform/format.h"

#include <string_view>

namespace Cycle_Results::Listing {

template <class... A>
void Out(std::string_view fmt, const A&... a) {
  if (full_listing) platform::Write(Out_Unit, fmt, a...);
}
template <class... A>
void Sum(std::string_view fmt, const A&... a) {
  if (last_call) platform::Write(Sum_Unit, fmt, a...);
}
template <class... A>
void Rpa(std::string_view fmt, const A&... a) {
  if (Rpa_Records()) platform::Write(Rpa_Unit, fmt, a...);
}
inline void Warn(std::string_view screen, std::string_view out) {
  Run_IO::Write_Screen_Line(screen);
  platform::Write(Out_Unit, "(A)", out);
}

}  // namespace Cycle_Results::Listing

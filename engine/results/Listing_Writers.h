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
// Tables of values with their deviations: value, shift, deviation in the .out, value and
// deviation in the .sum, each written with the figures that show it to its deviation (see
// platform::Fitted_Columns).
template <class... A>
void Out_Table(std::string_view fmt, const A&... a) {
  if (!full_listing) return;
  const platform::Fitted_Columns columns(platform::Fitted_Columns::Figures::Shown, 3);
  platform::Write(Out_Unit, fmt, a...);
}
template <class... A>
void Sum_Table(std::string_view fmt, const A&... a) {
  if (!last_call) return;
  const platform::Fitted_Columns columns(platform::Fitted_Columns::Figures::Shown, 2);
  platform::Write(Sum_Unit, fmt, a...);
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

// The profile functions: one row per profile-function code Npr (of a pattern, or of a phase in a
// pattern), holding what the code's shape takes, so that a place asks the row ("does this shape
// take S_L and D_L?") rather than testing the code where it happens to look.  A new shape is one
// new row; the test beside this header walks every row.
//
// Only tests of an exact set of codes read the rows; the tests of ranges of codes (Npr < 4,
// Npr >= 7, Npr == 4 || Npr > 7) are still written in place, since a code outside 0..13 (which
// the peak-shape routines refuse only when they meet it) falls in those ranges too.
#pragma once

#include <span>
#include <string_view>

namespace Engine_State {

struct Profile_Shape {
  int code = -1;          // Npr
  std::string_view name;  // the shape, in a few words
  // A shape of a time-of-flight peak (back-to-back exponentials or Ikeda-Carpenter, convoluted
  // with a pseudo-Voigt).
  bool time_of_flight = false;
  // A time-of-flight pattern takes it as its default profile (any other becomes code 9).
  bool on_time_of_flight_pattern = false;
  // Thompson-Cox-Hastings pseudo-Voigt: eta and the widths from the Gaussian and Lorentzian
  // widths (X, Y), with axial divergence.
  bool thompson_cox_hastings = false;
  // The axial-divergence asymmetry with S_L and D_L (slots 41, 42).
  bool axial_divergence = false;
  // S_L and D_L are read, written and listed with the asymmetry parameters (on their line of
  // the control file), not on a line of their own.
  bool sl_dl_with_asymmetry = false;
  // The split pseudo-Voigt: a left and a right half with widths of their own (slots 46-50).
  bool split = false;
  // The epithermal and thermal regimes of time of flight with a crossover (Zerot, Dtt1t,
  // Dtt2t, x-cross, width; alph0t..beta1t): its reflection positions need no shift.
  bool two_regimes = false;
  // Ikeda-Carpenter: a third shape parameter (Kappa, slot 37).
  bool ikeda_carpenter = false;
};

// Every known code, 0 to 13, in order.
std::span<const Profile_Shape> Profile_Shapes();
// The row of code `npr`; a code that is no profile function has a row that takes nothing
// (code -1, no name).
const Profile_Shape& Profile_Kind(int npr);

}  // namespace Engine_State

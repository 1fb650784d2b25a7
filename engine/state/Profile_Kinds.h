// The profile functions: one row per profile-function code Npr (of a pattern, or of a phase in a
// pattern), holding what the code's shape takes, so that a place asks the row ("does this shape
// take S_L and D_L?") rather than testing the code where it happens to look.
//
// A row carries the layout of its phase's profile lines in the control file (S_L and D_L on the
// asymmetry line, the lines of the second time-of-flight regime, the line of slots 41 and 42),
// which the reader and the writer both follow, and names its shape routine, which the peak-shape
// dispatcher maps to its code (this layer cannot reach it).  A new shape is one new row with its
// routine there; the tests beside this header and beside the dispatcher walk every row, and name
// a code whose routine is missing.
//
// Every Npr is refused on its line outside 0..13, so a code without a row reaches no reader.
// Places of the listings (engine/results/) still test ranges of codes in place.
#pragma once

#include <span>
#include <string_view>

namespace Engine_State {

// The line of slots 41 and 42 after the phase's U2 V2 W2 line: none, the further shape pair
// (Shp1, Shp2) or S_L and D_L on a line of their own.  A pattern of job -1 holds its absorption
// pair (ABSCOR1, ABSCOR2) on that line, whatever the shape.
enum class Pair_Line { None, Shape, Asymmetry };

// The shape routines of the peak-shape dispatcher, one per function; codes of one function with
// other widths or lines (7 and 12, 9 and 10) share one.
enum class Shape_Routine {
  None,
  Gaussian,
  Lorentzian,
  Modified_Lorentzian_2,
  Modified_Lorentzian_1_5,
  Tripled_Pseudo_Voigt,
  Pseudo_Voigt,
  Pearson_VII,
  Axial_Divergence_Pseudo_Voigt,
  Numerical,
  Back_To_Back_Pseudo_Voigt,
  Split_Pseudo_Voigt,
  Ikeda_Carpenter_Pseudo_Voigt,
};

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
  // A shape without parameters of its own: Shape1 (slot 17) is taken as 0, and it and
  // Str1..Str3 (slots 18-20) are never refined.
  bool no_shape_parameters = false;
  // The Gaussian and Lorentzian widths of every reflection kept apart (HALFG, HALFL, sorted with
  // the reflections), the strain model adding its Lorentzian coefficient (slot 33) to the latter.
  bool separate_widths = false;
  Pair_Line pair_line = Pair_Line::None;     // the line of slots 41 and 42, read and written
  Shape_Routine shape = Shape_Routine::None;  // the routine of its peak shape
};

// The codes run from 0 to this one without a gap; the control file refuses any other.
inline constexpr int Last_Profile_Code = 13;

// Every known code, 0 to Last_Profile_Code, in order.
std::span<const Profile_Shape> Profile_Shapes();
// The row of code `npr`; a code that is no profile function has a row that takes nothing
// (code -1, no name).
const Profile_Shape& Profile_Kind(int npr);

}  // namespace Engine_State

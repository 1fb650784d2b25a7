// The note a powder reflection row keeps of the Lorentz factor its REFS(k, 3) holds
// (engine/reflections/Current_Lorentz.h follows it through the cycles).
#pragma once

namespace Reflection_Input {

// What a row's REFS(k, 3) holds of the factor: the row's code, the geometry (r, x) of the factor
// L it holds, with the slope of ln L by ln r once worked out; and the value `made` it had at the
// factor L_made, from which it is scaled afresh each time, so that the same geometry gives the
// same REFS(k, 3) to the bit whatever the path to it (a move of the cycles undone gives its chi2
// again).  `left` is what REFS(k, 3) was left at: where it differs, it was written since (the
// set-up multiplies in the multiplicity), and is taken as made at the factor it holds.
struct Row_Lorentz_Note {
  int code = 0;
  float r = 0.0f, x = 0.0f, L = 0.0f, slope = 0.0f, position_slope = 0.0f;
  float made = 0.0f, L_made = 0.0f, left = 0.0f;
  bool sloped = false;
};

}  // namespace Reflection_Input

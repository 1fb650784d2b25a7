// The view of a phase's profile slots in a pattern that the profile listing blocks print
// from: values with the shifts and standard deviations of the current call.
#pragma once

#include "engine/results/Cycle_Results.h"
#include "engine/state/Engine_State.h"

#include <initializer_list>
#include <vector>

namespace Cycle_Results {

struct Profile_View {
  const Engine_State::Slot_Group<Engine_Limits::MPAR>& g;
  float v(int s) const { return g.Value[std::size_t(s - 1)]; }
  // Value, shift, sigma (triples) or value, sigma (pairs) of the slots given or of a range.
  std::vector<float> triples(std::initializer_list<int> slots) const;
  std::vector<float> pairs(std::initializer_list<int> slots) const;
  std::vector<float> triples(int first, int last) const;
  std::vector<float> pairs(int first, int last) const;
  std::vector<float> values(int first, int last) const;
  static std::vector<float> sigmas(int first, int last);
};

}  // namespace Cycle_Results

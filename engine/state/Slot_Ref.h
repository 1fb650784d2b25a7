// A refinable slot as a derivative reaches it.
#pragma once

#include "engine/state/Engine_State.h"

#include <cstddef>

namespace Engine_State {

// The parameter that drives a slot (0: fixed) and the multiplier by which a shift of that
// parameter moves the slot: the derivative by the parameter is the multiplier times the
// derivative by the slot, summed over the slots the parameter drives.
struct Slot_Ref {
  int Code = 0;
  float Mult = 1.0f;
};

template <int N>
Slot_Ref Slot_Of(const Slot_Group<N>& group, int slot) {
  return {group.Lcode[std::size_t(slot - 1)], group.Mult[std::size_t(slot - 1)]};
}

}  // namespace Engine_State

// The element symbols and masses of the centre-of-mass calculation (Element_Mass_Table.cpp).
#pragma once

#include <array>
#include <string_view>

namespace Rigid_Bodies {

inline constexpr int Element_Mass_Count = 98;
// Symbol i (from 0) is characters 2i and 2i + 1.
extern const std::string_view Element_Mass_Symbols;
extern const std::array<float, Element_Mass_Count> Element_Masses;

}  // namespace Rigid_Bodies

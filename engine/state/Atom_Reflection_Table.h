// The atom-reflection table of the searches and the fast simulation pass: the
// scattering factor (column 1) and the magnetic form factor (column 2) of every
// atom of one phase at every reflection of one pattern, filled once and then
// only read.  Reflections run from R1 down to R2; atom i (1..Nat) of reflection
// r sits in row (R1 - r) Nat + i.  It has MaxPOINT rows (the fill checks the
// limit) and storage of its own, so the second column exists in a job of one
// pattern too.
#pragma once

#include <array>
#include <vector>

namespace Engine_State {

extern std::vector<std::array<float, 2>> Atom_Reflection_Rows;

// Entry (row, column), both from 1.
inline float& Atom_Reflection_Table(int row, int column) {
  return Atom_Reflection_Rows[std::size_t(row - 1)][std::size_t(column - 1)];
}

}  // namespace Engine_State

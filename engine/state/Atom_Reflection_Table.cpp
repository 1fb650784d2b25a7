/*
 * Defines the table's storage, which starts empty and must be sized before indexing.
 */
#include "engine/state/Atom_Reflection_Table.h"

namespace Engine_State {

std::vector<std::array<float, 2>> Atom_Reflection_Rows;

}  // namespace Engine_State

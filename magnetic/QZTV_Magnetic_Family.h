// The Laue class of a magnetic group's nuclear part (its operators without their time
// inversion), a text of QZTV_Symmetry::Laue_Class_List, and the unique axis of a monoclinic
// one: what ties the cell and makes reflections equivalent, as the space group of that nuclear
// part does. Whatever built the record (the table, control-file lines, a magnetic CIF), its
// operators tell.
#pragma once

#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include <string>

namespace QZTV_Magnetic_Symmetry {

std::string Family_Laue_Class(const Magnetic_Space_Group_Type& group);
char Family_Unique_Axis(const Magnetic_Space_Group_Type& group);

}  // namespace QZTV_Magnetic_Symmetry

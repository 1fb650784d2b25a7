// The Laue class of a set of rotations, whatever made the set: the operators of a space group
// or of a magnetic group (time inversion leaves a rotation as it is, so a magnetic group's
// operators give the class of its nuclear part), read operator by operator.
#pragma once

#include "symmetry/QZTV_Symmetry.h"

#include <span>
#include <string>

namespace QZTV_Symmetry {

// The Laue class of the point group that the rotations make (repeats, inversion partners and
// proper or improper forms of one rotation allowed): a text of Laue_Class_List, empty when the
// rotations are no crystallographic point group. The trigonal classes are told by their axes:
// "-3 R" and "-3m R" when the three-fold axis permutes the cell edges (rhombohedral axes), "-3",
// "-3m1" or "-31m" on hexagonal axes (-3m1 when a two-fold axis lies along a). The class is that
// of the cell's own orientation, the one its ties take: a principal axis along c, the three-fold
// axis of rhombohedral axes along a + b + c, the two-fold axes of an orthorhombic or cubic set
// along the edges; a set on other axes (a four-fold axis along a, say) gives an empty text.
std::string Laue_Class_From_Rotations(std::span<const Mat3I> rotations);

// The edge ('a', 'b' or 'c') along which the two-fold rotation of a set of Laue class 2/m lies;
// a blank for any other set, or when the axis is none of the three edges.
char Unique_Axis_From_Rotations(std::span<const Mat3I> rotations);

}  // namespace QZTV_Symmetry

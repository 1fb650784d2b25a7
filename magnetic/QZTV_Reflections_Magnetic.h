// Reflections of phases described by a magnetic space group: absence, equivalence and
// multiplicity by the magnetic group's operators, the magnetic absence of a reflection, and the
// generator of the independent reflections of a magnetic phase, each marked nuclear only,
// magnetic only or both.  These routines belong to the reflection module and share its
// namespace and records (crystal/QZTV_Reflections.h); they live here because they read the
// magnetic space-group record.
#pragma once

#include "crystal/QZTV_Reflections.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"

#include <limits>
#include <vector>

namespace QZTV_Reflections {

using QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type;

// Systematic absence by all operators of the magnetic group (centring and anti-centring
// images included).
bool Hkl_Is_Absent_MGroup(const Vec3I& h, const Magnetic_Space_Group_Type& group);
// k is h R or -(h R) for a reduced operator R.
bool Hkl_Equivalent_MGroup(const Vec3I& h, const Vec3I& k, const Magnetic_Space_Group_Type& group);
// Twice the number of distinct h R over the reduced operators, a vector and its negative
// counted once.
int Hkl_Multiplicity_MGroup(const Vec3I& h, const Magnetic_Space_Group_Type& group);

// True when the magnetic contribution of the reflection vanishes by symmetry.
bool Magnetic_Hkl_Absent(const Vec3I& h, const Magnetic_Space_Group_Type& group);

// The independent reflections with 0 < s <= smax in ascending s, Kind 0 nuclear only,
// 1 magnetic only, 2 both; the list is replaced.  When there are more than max_count of them
// the scan stops early, the list is left empty and count is max_count + 1: a cell far too large
// for the range would otherwise take the time and memory of every reflection of its sphere.
void Generate_Magnetic_Reflections(const Cell_Type& cell, const Magnetic_Space_Group_Type& group, float smax,
                                   int& count, std::vector<Hkl_Entry_Type>& list,
                                   int max_count = std::numeric_limits<int>::max() - 1);

}  // namespace QZTV_Reflections

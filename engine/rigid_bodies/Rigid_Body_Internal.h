// What the source files of the rigid-body module share and nothing else calls.
#pragma once

#include "engine/rigid_bodies/Rigid_Bodies.h"

#include <string>
#include <string_view>

namespace Rigid_Bodies::rb_detail {

// Slot j (from 1) of job-wide atom a, and three slots from j as a vector.
float& Slot(int a, int j);
Vec3 Slot_Vector(int a, int j);
void Set_Slot_Vector(int a, int j, const Vec3& v);
// The atom's label and type at their fixed lengths (6 and 4 characters).
std::string Label_Text(int a);
std::string Type_Text(int a);
// The mass of atom a's element (false when its type names no element of the mass table).
bool Atom_Mass(int a, float& mass);

// Stops the run with the text (the caller returns at once: a front end's stop form may return).
void Stop(std::string_view text);

// The group listing of a phase after its set-up, with the conversion of the displacement
// parameters of its free atoms (which the listing reports); false when the run was stopped.
bool List_Phase_Groups(int phase, int nat, int first_atom);

}  // namespace Rigid_Bodies::rb_detail

/*
 * Answers questions about a phase job code from one constant table. A lookup hands back a
 * reference to the matching row, or to a shared empty row when there is none, and the table can
 * also be walked as a span. Everything is constant data of static lifetime, so references and span
 * stay valid for the whole run.
 */
#include "engine/state/Phase_Kinds.h"

#include "engine/state/Code_Table.h"

namespace Engine_State {

namespace {

// The sign is part of the code: 4 has a row while -4 falls to the empty one, and 1 and -1 share a
// member but differ in spherical_moments. A flag left out is false, and a profile-matching row
// keeps structure_factor at None by leaving it out. Initialisers must follow the declaration order
// of Phase_Kind_Row.
constexpr Phase_Kind_Row Kinds[] = {
    {.code = 0, .name = "crystal structure", .structure_factor = Strfac_Member::Nuclear},
    {.code = 1, .name = "magnetic structure, moments in components", .structure_factor = Strfac_Member::Magnetic_Moments},
    {.code = -1, .name = "magnetic structure, moments in spherical coordinates",
     .structure_factor = Strfac_Member::Magnetic_Moments, .spherical_moments = true},
    {.code = 2, .name = "profile matching, fixed scale", .profile_matching_fixed_scale = true},
    {.code = -2, .name = "profile matching, fixed scale", .profile_matching_fixed_scale = true},
    {.code = 3, .name = "profile matching, variable scale", .profile_matching_variable_scale = true},
    {.code = -3, .name = "profile matching, variable scale", .profile_matching_variable_scale = true},
    {.code = 4, .name = "rigid-body structure", .structure_factor = Strfac_Member::Rigid_Body, .rigid_body = true},
    {.code = 5, .name = "conical spiral", .structure_factor = Strfac_Member::Conical_Spiral, .conical_spiral = true},
    {.code = -5, .name = "conical spiral", .structure_factor = Strfac_Member::Conical_Spiral, .conical_spiral = true},
    {.code = 6, .name = "symmetry-mode amplitudes", .structure_factor = Strfac_Member::Symmetry_Modes, .symmetry_modes = true},
    {.code = -6,
     .name = "structural and magnetic mode amplitudes",
     .structure_factor = Strfac_Member::Magnetic_Modes,
     .symmetry_modes = true,
     .magnetic_modes = true},
    {.code = 10,
     .name = "crystal and magnetic structure",
     .structure_factor = Strfac_Member::Crystal_And_Magnetic,
     .crystal_and_magnetic = true},
    {.code = -10,
     .name = "crystal and magnetic structure",
     .structure_factor = Strfac_Member::Crystal_And_Magnetic,
     .crystal_and_magnetic = true,
     .spherical_moments = true},
    {.code = 15, .name = "modulated structure", .structure_factor = Strfac_Member::Modulated, .modulated = true},
    {.code = -15, .name = "modulated structure", .structure_factor = Strfac_Member::Modulated, .modulated = true,
     .spherical_moments = true},
};

// Its code is the default 0, the same as the crystal structure's, so an unknown code shows by its
// empty name, not by its code.
constexpr Phase_Kind_Row No_Kind{};

}  // namespace

std::span<const Phase_Kind_Row> Phase_Kinds() { return Kinds; }

const Phase_Kind_Row& Phase_Kind(int jbt) { return Row_Of_Code(Kinds, jbt, No_Kind); }

}  // namespace Engine_State

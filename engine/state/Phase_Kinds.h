// The phase kinds: one row per phase job code Jbt, holding what a phase of the kind takes, so
// that a place asks the row ("is this a conical spiral?") rather than testing the code where it
// happens to look.  A new kind is one new row; the test beside this header walks every row.
//
// A row names the structure-factor member of its kind, which the dispatcher
// (engine/structure_factors/dispatch/) maps to its routine; this layer cannot reach it.  The
// test beside the dispatcher names a row whose member is missing there.
//
// A code without a row (-4 among them) takes nothing: no structure factor.  Where a place
// tests a code by its magnitude and the codes of both signs have rows, the row of either sign
// answers alike.
#pragma once

#include <span>
#include <string_view>

namespace Engine_State {

// The structure-factor members of the dispatcher, one per way of working out a phase's F^2;
// None for a kind whose intensities are no structure factor's (profile matching).
enum class Strfac_Member {
  None,
  Nuclear,
  Magnetic_Moments,
  Rigid_Body,
  Conical_Spiral,
  Symmetry_Modes,
  Magnetic_Modes,
  Crystal_And_Magnetic,
  Modulated,
};

struct Phase_Kind_Row {
  int code = 0;           // Jbt
  std::string_view name;  // the kind, in a few words
  // The member that works out its intensities (None: profile matching).
  Strfac_Member structure_factor = Strfac_Member::None;
  bool has_structure_factor() const { return structure_factor != Strfac_Member::None; }
  // Profile matching: intensities refined freely, with the scale fixed (2, -2) or refined with
  // them (3, -3, which read their reflections from a file).
  bool profile_matching_fixed_scale = false;
  bool profile_matching_variable_scale = false;
  bool profile_matching() const { return profile_matching_fixed_scale || profile_matching_variable_scale; }
  bool rigid_body = false;      // atoms placed by rigid bodies
  bool conical_spiral = false;  // a magnetic conical spiral
  bool symmetry_modes = false;  // atoms displaced by symmetry-mode amplitudes
  bool magnetic_modes = false;  // moments from magnetic mode amplitudes too (-6)
  bool crystal_and_magnetic = false;  // one phase for the crystal and its magnetic structure
  bool modulated = false;       // a modulated structure
  // Moments given as a modulus and two angles (the negative codes of the moment, crystal-and-
  // magnetic and modulated kinds); the conical spiral and the mode amplitudes have their own.
  bool spherical_moments = false;
};

// Every code that has a row.
std::span<const Phase_Kind_Row> Phase_Kinds();
// The row of code `jbt`; a code without one has a row that takes nothing (no name).
const Phase_Kind_Row& Phase_Kind(int jbt);

}  // namespace Engine_State

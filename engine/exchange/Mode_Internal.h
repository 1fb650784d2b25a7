// What the scene, symmetry-mode and distance writers share inside this folder: the phase's base
// name, lines of the .out listing and the .sum summary, the amplitudes of a mode phase, the
// KXQ head and atom lines, and the mode viewer files.
#pragma once

#include "engine/services/Engine_Units.h"
#include "platform/format.h"
#include "platform/units.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Scene_Files::detail {

// Job_Code + "_" + p (as many digits as p needs).
std::string Phase_Base_Name(int phase);
// Sum of Nat over the phases before `phase`.
int Atom_Offset(int phase);

// Records on the .out listing (unit 7) or the .sum summary (unit 8), when it is open.
template <class... A>
void Out(std::string_view fmt, const A&... a) {
  if (platform::Unit_Connected(Engine_Units::Out_Unit)) platform::Write(Engine_Units::Out_Unit, fmt, a...);
}
template <class... A>
void Sum(std::string_view fmt, const A&... a) {
  if (platform::Unit_Connected(8)) platform::Write(8, fmt, a...);
}

// SVALX of the parameter behind a code; 0 for a fixed slot.
float Sigma_Of(int code);

// Amplitude m (1..) of a mode phase: its value and the parameter that drives it (0: fixed).
float Mode_Amplitude(int phase, int m);
int Mode_Amplitude_Param(int phase, int m);

// The six cell texts of a phase (value and deviation), the KXQ title line, and the species of an
// atom in a KXQ atom line (its ion name when the phase asks for bond-valence sums, else its Typ).
std::array<std::string, 6> Cell_Value_Texts(int phase);
std::string Kxq_Title_Line(int phase);
std::string Kxq_Species(int phase, int atom);

// "Atom " in columns 1-5, the label from column 6, the species from column 13, then each value
// text from its column (19, 33, 47, 61, 75), each placed after the line is cut to the column
// before it, so a long text is cut by the next one.  The line is returned without trailing
// blanks.  Labels of six characters stay apart from the species.
std::string Kxq_Atom_Line(std::string_view label, std::string_view species, const std::array<std::string, 5>& values);
// The text kept up to column `column` - 1 (blank-padded), with `piece` appended.
std::string Place_At(std::string text, int column, std::string_view piece);

// The final positions and occupancies of the atoms of a mode phase, as mode sums over the
// amplitudes with the deviations of the refined ones.
struct Mode_Atom_Values {
  std::array<float, 3> x{}, sx{};
  float occ = 0.0f, socc = 0.0f;
};
Mode_Atom_Values Mode_Derived_Values(int phase, int atom);

// The moment rule of an operator for the arrow blocks: "x,-y+1/2,z" gives "MSYM u,-v,w, 0.0".
std::string Msym_Text(std::string_view operator_text);

// The viewer files of single modes or of representations that the mode writer makes before the
// final structure (selection code of the first amplitude: |S1| < 2 single modes, 2
// representations).
void Write_Mode_Viewer_Files(int phase);

}  // namespace Scene_Files::detail

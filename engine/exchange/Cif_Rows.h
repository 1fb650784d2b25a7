// The pieces the CIF writers share: opening their file, unique block names, the cell texts with
// the hexagonal rule, the displacement and occupancy values of an atom, its type symbol, the
// atom-site and anisotropic rows, and the character-set trailer.
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "symmetry/QZTV_Symmetry.h"
#include "engine/exchange/Cif_Files.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace Cif_Files::Rows {

// Lines kept in memory and written to the unit in one go, then the unit is closed.
struct Lines {
  std::vector<std::string> text;
  void Add(const std::string& l) { text.push_back(l); }
  void Add(std::initializer_list<std::string> ls) { text.insert(text.end(), ls); }
  void Write_And_Close(int unit) const;
};

// The unit already holding the file (closed there and reopened), else 61 when free, else a free
// unit; "replace", or appended to when `append`.  A failed open is named on the screen and in
// the .out listing and gives -1.
int Open_Cif(const std::string& file_name, bool append = false);

// A block name unique within one file: an empty name becomes "phase" + n, one used before
// (compared without case, as CIF does) gets "_" + n.  Blanks inside become "_".
struct Block_Names {
  std::vector<std::string> used;
  std::string Unique(std::string name, int n);
};

// The first word of a title (leading blanks dropped); empty when the title is blank.
std::string First_Word(const std::string& title);

// `Value_Sigma_Text` of a value and its deviation, trailing blanks dropped (the leading blank
// of a non-negative value stays).
std::string Value_Text(float value, float sigma);

// The six cell texts (a, b, c, alpha, beta, gamma) of a phase in a pattern: the refined value
// with its deviation when the slot is refined and `refined_allowed`, else the plain value;
// on hexagonal axes (Laue classes 8 to 12) b repeats a and the angles are plain.
std::array<std::string, 6> Cell_Texts(int phase, int pattern, bool refined_allowed);
// The numbers behind those texts: value and deviation (0 for a plain value) of each parameter.
std::array<std::array<float, 2>, 6> Cell_Values(int phase, int pattern, bool refined_allowed);

// The displacement of an atom: ADP type ("Uiso", "Uani", or "." with U "?" for a kind that
// has none), the U value text, and for "Uani" the six U and their deviations; the U of an
// anisotropic atom includes its Biso, which the structure factors apply on top of the betas.
struct Displacement {
  std::string adp = ".";
  std::string u_text = "?";
  bool aniso = false;
  QZTV_Cell_Metrics::Tensor6 u{}, su{};
};
Displacement Atom_Displacement(int phase, int atom);

// Coordinate k (1..3) of an atom with its deviation; in a phase refined through symmetry-mode
// amplitudes the deviation comes from the refined amplitudes that move the atom.
std::string Coordinate_Text(int phase, int atom, int k, bool from_modes);

// The occupancy over m/M and the phase's occupancy scale, with its deviation (from the
// occupational mode amplitudes when `from_modes` and the phase has them); `unit_snap` writes
// exactly 1 within 0.001 of it.
std::string Occupancy_Text(int phase, int atom, int general_multiplicity, bool from_modes, bool unit_snap);
// The chemical occupancy of an atom's site: its occupancy over m/M and the phase's occupancy
// scale, exactly 1 within 0.001 of it when `unit_snap`.
float Chemical_Occupancy(int phase, int atom, int general_multiplicity, bool unit_snap);

// The 6-character type symbol of an atom: the element of an orbital-model or magnetic atom,
// first letter upper case, second lower case.
std::string Type_Symbol(int phase, int atom);

// " " + label, then each piece after one blank (trailing blanks of each dropped).
std::string Row(const std::string& label, std::initializer_list<std::string> pieces);

// The anisotropic loop of the atoms with N_t 2 or 3 of a phase (nothing when there is none).
void Add_Aniso_Loop(Lines& out, int phase, int first_atom);

// The formula of a phase in pattern J from its atoms: Z, the formula units in the cell (the
// cell content counted from the occupancies and site multiplicities, as SHELX's ZERR takes it),
// and the sum formula of one unit, elements in Hill order ("O4 Pb S").  Both "?" for a phase
// without atoms.
struct Cell_Formula {
  std::string z = "?";
  std::string sum = "?";
  std::string weight = "?";  // of the formula, from the elements' atomic weights
};
Cell_Formula Formula_Of(int phase, int J);

// The Hermann-Mauguin name of a group with its setting qualifier where the name alone does not
// tell the setting: "F d d d :2" (second origin), "R -3 m :H" or "R -3 m :R" (axes).
std::string Hermann_Mauguin_With_Setting(const QZTV_Symmetry::SpaceGroup_Type& group);

// The symmetry lines, the operator loop and the cell lines of a phase block (full and simple
// CIF): cell values of pattern J, refined ones only when its |JOBTYP| is below 2.
void Add_Symmetry_And_Cell(Lines& out, int phase, int J);

// The atom-site loop of a phase (full and simple CIF): label, x, y, z, U, occupancy, ADP type
// and type symbol; nothing for a phase without atoms.
void Add_Atom_Sites(Lines& out, int phase, int first_atom, bool from_modes);

// The block name of a magnetic CIF: its file name without directory and extension.
std::string File_Block_Name(const std::string& file_name, int phase);

// The data_ line and the citation and sample items that open both magnetic CIF files.
void Add_Mcif_Citation(Lines& out, const std::string& block);

// The profile R-factors, corrected and not for the background, and the two chi2 of a pattern.
void Add_Profile_Agreement(Lines& out, const Pattern_Figures& figures);

// The four lines that test the character set of a file in transit.
void Add_Trailer(Lines& out);

// Atoms of the phases before `phase`.
int First_Atom(int phase);

}  // namespace Cif_Files::Rows

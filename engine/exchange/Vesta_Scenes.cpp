// Scene files of the VESTA visualisation program (text format 3.1.9).  A scene holds no
// structure of its own: it imports the CIF (or magnetic CIF, or the parent CIF of a mode phase)
// and a density grid that the end-of-run outputs write, and adds the box, the bond-search rules
// and the drawing style from the viewer keywords of the first phase.
#include "engine/exchange/Scene_Files.h"

#include "engine/control_file/Control_File.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Mode_Internal.h"
#include "engine/exchange/Spin_Density_Map.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>

namespace Scene_Files {

using Engine_State::Atom;
using Engine_State::Phase;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;
using QZTV_Strings::Upper_Case;

namespace {

constexpr std::string_view Default_Box = "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ";

void Scene_Line(int unit, std::string_view text) { platform::Write(unit, "(A)", text); }

// The bond lines and the polyhedron flag from the first phase's atom comments.
struct Bond_Rules {
  std::vector<std::string> lines;
  bool polyhedra = false;
};

// The text without its leading blanks.
std::string Left(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

Bond_Rules Make_Bond_Rules() {
  Bond_Rules rules;
  std::vector<std::string> bonds, symbols;
  for (int a = 1; a <= Phase(1).Nat; ++a) {
    const std::string info = Padded(Atom(a).Atom_Info, 80);
    std::string symbol = "  ";
    if (!Trim(info).empty()) {
      const std::string W = Upper_Case(info);
      if (const std::size_t c = W.find("CONN"); c != std::string::npos) {
        // "CONN Fe O 1.5 2.5" gives "Fe  O   1.5 2.5": the first species in two columns.
        const std::string rest = Left(info.substr(c + 4));
        const std::size_t b1 = rest.find(' ');
        const std::string s1 = Padded(rest.substr(0, std::min<std::size_t>(b1, 2)), 2);
        const std::string after = b1 == std::string::npos ? std::string() : Left(rest.substr(b1));
        const std::size_t b2 = after.find(' ');
        const std::string w2 = b2 == std::string::npos ? after + " " : after.substr(0, b2 + 1);
        const std::string r = b2 == std::string::npos ? std::string() : after.substr(b2 + 1);
        bonds.push_back(Padded(s1 + "  " + w2 + "  " + r, 80));
      }
      if (const std::size_t j = W.find("POLY"); j != std::string::npos) {
        rules.polyhedra = true;
        symbol = Padded(Left(info.substr(j + 4)).substr(0, 2), 2);
      }
    }
    symbols.push_back(symbol);
  }
  for (std::size_t k = 0; k < bonds.size(); ++k) {
    const std::string& bond = bonds[k];
    const std::string first(Trim(bond.substr(0, std::min(bond.find(' '), std::size_t(2)))));
    int f = 0;
    for (const std::string& s : symbols)
      if (std::string(Trim(s)) == first) f = 1;
    rules.lines.push_back(platform::Format("(I3,A,5I3)", int(k + 1), "  " + std::string(Trim(bond)), 0, 1, f, 0, 1));
  }
  return rules;
}

// The head lines shared by both scenes, up to the title line.
void Write_Head(int unit, std::string_view title) {
  Scene_Line(unit, "#VESTA_FORMAT_VERSION 3.1.9");
  Scene_Line(unit, " ");
  Scene_Line(unit, " ");
  Scene_Line(unit, "CRYSTAL");
  Scene_Line(unit, "TITLE");
  Scene_Line(unit, title);
}

// BOUND with its box line, then the bonds.
void Write_Bound_And_Bonds(int unit, const std::string& box, const Bond_Rules& rules) {
  Scene_Line(unit, " ");
  Scene_Line(unit, "BOUND");
  Scene_Line(unit, box);
  Scene_Line(unit, "  0   0   0   0  0");
  Scene_Line(unit, "SBOND");
  for (const std::string& l : rules.lines) Scene_Line(unit, l);
  Scene_Line(unit, "  0 0 0 0");
}

void Write_Style(int unit, const Bond_Rules& rules) {
  Scene_Line(unit, " ");
  Scene_Line(unit, "STYLE");
  Scene_Line(unit, "MODEL   2  1  0");
  Scene_Line(unit, "SURFS   0  1  1");
  Scene_Line(unit, "SECTS  96  0");
  platform::Write(unit, "(A,I1)", "POLYS  ", rules.polyhedra ? 1 : 0);
}

std::string Cell_Comment() { return Padded(Phase(1).Cell_Info_Text, 80); }

std::string Number(int n) { return std::to_string(n); }

void Scene(const std::string* mode_letter, int phase) {
  const std::string code = Exchange_Files::Job_Stem();
  // Phases 10 to 16 keep both digits, as the magnetic CIF files of those phases are named.
  const std::string base = mode_letter ? code + Number(phase) : code;
  const int unit = Exchange_Files::Open_For_Writing(base + ".vesta");
  if (unit < 1) return;
  const int plot = Engine_State::Refinement_Controls.Pattern_To_Plot;
  const bool several = Run_Dimensions::NPATT > 1;
  std::string structure;
  if (!several) structure = base + (mode_letter ? ".mcif" : ".cif");
  else if (mode_letter) structure = code + Number(phase) + "_" + Number(plot) + ".mcif";
  else structure = code + "_" + Number(plot) + ".cif";

  Write_Head(unit, "  " + Exchange_Files::Title_Text());
  Scene_Line(unit, " ");
  Scene_Line(unit, "IMPORT_STRUCTURE");
  Scene_Line(unit, structure);
  Scene_Line(unit, " ");
  Scene_Line(unit, "IMPORT_DENSITY 1");
  // The only grid a run writes is the spin-density map; a scene naming a grid that no run
  // writes would not open, so without the map the density import stays empty.
  if (Spin_Density_Map::Any_Map_Written()) Scene_Line(unit, "+1.000000E+000 " + code + "_dens.pgrid");
  const std::string T = Cell_Comment();
  const std::size_t B = Upper_Case(T).find("BOX");
  const Bond_Rules rules = Make_Bond_Rules();
  Write_Bound_And_Bonds(unit, B == std::string::npos ? std::string(Default_Box) : T.substr(B + 3), rules);
  Write_Style(unit, rules);
  platform::Flush_Unit(unit);
  platform::Close_Unit(unit);
}

}  // namespace

void Write_Vesta_File() { Scene(nullptr, 0); }

void Write_Vesta_File(std::string_view mode_letter, int phase) {
  const std::string letter(mode_letter);
  Scene(&letter, phase);
}

void Write_Vesta_Mode_File(const std::string& name, const std::vector<std::string>& vector_lines,
                           const std::vector<std::string>& vector_type_lines, int count, float arrow_scale, int phase) {
  const std::string trimmed(Trim(name));
  const int unit = Exchange_Files::Open_For_Writing(trimmed + (phase > 0 ? Number(phase) : "") + ".vesta");
  if (unit < 1) return;
  Write_Head(unit, "  Symmetry Modes: " + trimmed);
  Scene_Line(unit, " ");
  Scene_Line(unit, "IMPORT_STRUCTURE");
  Scene_Line(unit, Exchange_Files::Job_Stem() + "_parent.cif");
  Scene_Line(unit, " ");
  Scene_Line(unit, "IMPORT_DENSITY 1");
  const std::string T = Cell_Comment();
  const std::string V = Upper_Case(T);
  const std::size_t B = V.find("BOX"), M = V.find("MULTCELL");
  std::string box(Default_Box);
  if (B != std::string::npos && M == std::string::npos) box = T.substr(B + 3);
  else if (B != std::string::npos) box = M > B + 3 ? T.substr(B + 3, M - B - 3) : std::string();
  const Bond_Rules rules = Make_Bond_Rules();
  Write_Bound_And_Bonds(unit, box, rules);
  Scene_Line(unit, " ");
  Scene_Line(unit, "VECTR");
  const int n = std::min({count, int(vector_lines.size()), int(vector_type_lines.size())});
  for (int k = 0; k < n; ++k) {
    // Number, three components and flag (I3,3F10.5,I3); the atom in the last I3.
    const std::string v = Padded(vector_lines[std::size_t(k)], 40);
    Scene_Line(unit, Trim(v.substr(0, 36)));
    int atom = 0;
    platform::List_Read(v.substr(36, 3), atom);
    platform::Write(unit, "(I3,A)", atom, "  0  0  0  0");
    Scene_Line(unit, "  0  0  0  0  0");
  }
  Scene_Line(unit, "  0  0  0  0  0");
  Scene_Line(unit, " ");
  Scene_Line(unit, "VECTT");
  for (int k = 0; k < n; ++k) Scene_Line(unit, Trim(vector_type_lines[std::size_t(k)]));
  Scene_Line(unit, "  0  0  0  0  0");
  Write_Style(unit, rules);
  platform::Write(unit, "(A,F10.5)", "VECTS  ", arrow_scale);
  platform::Flush_Unit(unit);
  platform::Close_Unit(unit);
}

}  // namespace Scene_Files

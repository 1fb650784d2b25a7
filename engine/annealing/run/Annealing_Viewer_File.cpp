// The viewer file of a phase of symmetry-mode amplitudes while the annealing runs: the atoms
// at their positions displaced by the current amplitudes, with the drawing keywords of their
// control-file comments.
#include <array>
#include <string>

#include "engine/annealing/run/Simulated_Annealing.h"
#include "engine/exchange/Viewer_Files.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

namespace Annealing {

using Engine_State::Atom;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using QZTV_Strings::Padded;

namespace {

// The same number as Viewer_Unit in the driver, which opens and closes it around the call.
constexpr int Unit = 30;
// The amplitude of mode Nm is phase slot 97 + Nm counted from 1, so Nm = 1 reads slot 98, at index
// 97 of the array.
constexpr int Mode_Slot_Base = 97;

void Line(const std::string& text) { platform::Write(Unit, "(A)", text); }

std::string Trimmed(const std::string& text) { return std::string(QZTV_Strings::Trim(text)); }

}  // namespace

// The displaced positions exist only in local copies. The atoms keep their undisplaced
// coordinates, so repeated refreshes do not add up.
void Write_Annealing_Viewer_File(int p) {
  const auto& ph = Phase(p);
  if (ph.Nat <= 0) return;
  const auto& slots = Phase_Pattern(p, 1).Slots.Value;
  Line("!Title: Current Structure output by Simulated Annealing");
  Line(Padded("SPACEG " + Padded(ph.Phase_Space_Group.HM_Symbol, 20), 80));
  Line(Padded(platform::Format("(A,3F12.5,3F12.3)", "CELL ", Phase_Pattern(p, 1).Phase_Pattern_Cell), 80));
  Line("box -0.29 1.29  -0.31 1.31 -0.25 1.25");
  int first = 0;
  for (int q = 1; q < p; ++q) first += Phase(q).Nat;
  for (int i = 1; i <= ph.Nat; ++i) {
    const auto& atom = Atom(first + i);
    // Label and mode atom name are both padded to 6 characters, so trailing blanks cannot spoil
    // the comparison.
    const std::string label = Padded(atom.Atom_Label, 6);
    std::array<float, 3> x{atom.Slots.Value[0], atom.Slots.Value[1], atom.Slots.Value[2]};
    for (const auto& mode : ph.Vector_Modes) {
      // Skips modes of other atoms and mode numbers whose slot would fall outside the phase slots.
      if (Padded(mode.Atm, 6) != label || mode.Nm < 1 || Mode_Slot_Base + mode.Nm > int(slots.size())) continue;
      const float amplitude = slots[std::size_t(Mode_Slot_Base + mode.Nm - 1)];
      // Several modes on one atom add up. With Coeff 0.5, V = (0, 0, 1) and amplitude 0.02, z
      // moves by 0.01.
      for (int j = 0; j < 3; ++j) x[std::size_t(j)] += mode.Coeff * mode.V[std::size_t(j)] * amplitude;
    }
    // Each coordinate's text from columns 17, 29 and 41, a longer one cut by the next.
    std::string buffer = "Atom " + label + " " + Padded(atom.Typ, 4);
    for (int j = 0; j < 3; ++j)
      buffer = Padded(buffer, std::size_t(16 + 12 * j)) + Trimmed(QZTV_Strings::Value_Sigma_Text(x[std::size_t(j)], 0.0f, 80));
    const std::string fragment = Viewer_Files::Atom_Drawing_Text(atom.Atom_Info, {"BOND", "CONN", "POLY"});
    Line(Trimmed(buffer) + "  " + Trimmed(fragment));
  }
  for (int i = 1; i <= ph.Nat; ++i) {
    const std::string info = Padded(Atom(first + i).Atom_Info, 80);
    if (Trimmed(info).empty()) continue;
    // The search runs on the upper-case copy but the text is cut from the original at the same
    // position, so its case is kept. A comment with two keywords gives two lines, each running
    // from its keyword to the end.
    const std::string upper = QZTV_Strings::Upper_Case(info);
    for (const char* keyword : {"BOND", "CONN", "POLY"})
      if (const auto at = upper.find(keyword); at != std::string::npos) Line(info.substr(at));
  }
}

}  // namespace Annealing

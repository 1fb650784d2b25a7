// The origin of a polar group: along a direction that every operator leaves as it is, a shift
// of every atom together changes no intensity, so when every atom's coordinate along it is
// refined the normal matrix is singular in that direction (or nearly so, by rounding) and the
// coordinates wander together with huge deviations.  One coordinate is held to pin the origin.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "scattering/QZTV_Element_Tables.h"

#include <cmath>
#include <string>
#include <vector>

namespace Refinement_Codes {

using namespace Engine_State;

namespace {

using Direction = std::array<int, 3>;

bool Left_Alone(const QZTV_Symmetry::SpaceGroup_Type& group, const Direction& d) {
  for (const auto& op : group.Operators)
    for (int i = 0; i < 3; ++i) {
      int image = 0;
      for (int j = 0; j < 3; ++j) image += op.Rotation[std::size_t(i)][std::size_t(j)] * d[std::size_t(j)];
      if (image != d[std::size_t(i)]) return false;
    }
  return true;
}

std::string Direction_Text(const Direction& d) {
  static constexpr const char* Axes[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    Direction e{};
    e[std::size_t(i)] = 1;
    if (d == e) return Axes[i];
  }
  return platform::Format("(A,3I3,A)", "[", d[0], d[1], d[2], " ]");
}

// The coordinates that move along d.
std::string Along(const Direction& d) {
  std::string text;
  for (int i = 0; i < 3; ++i)
    if (d[std::size_t(i)] != 0) text += std::string(text.empty() ? "" : ",") + "xyz"[i];
  return text;
}

bool Refined(float code) { return Job.Aut ? std::fabs(code) >= 0.001f : Codeword_Number(code) != 0; }

int Atomic_Number(const Atom_Record& atom) {
  std::string symbol;
  int z = 0;
  QZTV_Element_Tables::Element_Symbol_From_Label(atom.Typ, symbol, z);
  return z;
}

}  // namespace

std::vector<std::array<int, 3>> Floating_Origin_Directions(const QZTV_Symmetry::SpaceGroup_Type& group) {
  std::vector<Direction> free;
  if (group.Operators.empty() || group.Centro_Code != 1) return free;
  for (int i = 0; i < 3; ++i) {
    Direction e{};
    e[std::size_t(i)] = 1;
    if (Left_Alone(group, e)) free.push_back(e);
  }
  if (!free.empty()) return free;
  // A polar axis off the cell edges: the threefold axis of rhombohedral axes, a twofold axis
  // or mirror normal along a face diagonal of a non-standard setting.
  static constexpr Direction Diagonals[] = {{1, 1, 1}, {1, 1, 0}, {1, -1, 0}, {1, 0, 1},
                                           {1, 0, -1}, {0, 1, 1}, {0, 1, -1}, {2, 1, 0}, {1, 2, 0}};
  for (const Direction& d : Diagonals)
    if (Left_Alone(group, d)) return {d};
  return free;
}

void Hold_Floating_Origin(int phase, int first_atom, int last_atom) {
  const Phase_Record& ph = Phase(phase);
  if (ph.Jbt != 0 || last_atom <= first_atom) return;
  for (const Direction& d : Floating_Origin_Directions(ph.Phase_Space_Group)) {
    bool every = true;
    int heaviest = 0, heaviest_z = -1;
    for (int g = first_atom + 1; g <= last_atom && every; ++g) {
      const auto& code = Atom(g).Slots.Mult;
      for (int i = 0; i < 3; ++i)
        if (d[std::size_t(i)] != 0 && !Refined(code[std::size_t(i)])) every = false;
      if (const int z = Atomic_Number(Atom(g)); z > heaviest_z) {
        heaviest_z = z;
        heaviest = g;
      }
    }
    if (!every || heaviest == 0) continue;
    Atom_Record& atom = Atom(heaviest);
    auto& code = atom.Slots.Mult;
    int axis = 0;
    while (d[std::size_t(axis)] == 0) ++axis;
    // The coordinates that the site ties to the held one go with it, so the atom stays on its site.
    const float held = code[std::size_t(axis)];
    const int number = Codeword_Number(held);
    std::string names;
    for (int i = 0; i < 3; ++i) {
      const bool tied = i == axis || (number != 0 && Codeword_Number(code[std::size_t(i)]) == number);
      if (!tied) continue;
      code[std::size_t(i)] = 0.0f;
      names += std::string(names.empty() ? "" : ",") + "xyz"[i];
    }
    Release_Parameter_Number(number);
    const std::string line = " => Phase " + std::to_string(phase) + " (" +
                             std::string(QZTV_Strings::Trim(ph.Phase_Space_Group.HM_Symbol)) +
                             ") has no fixed origin along " + Direction_Text(d) + " and every atom's " +
                             Along(d) + " is refined: " + names + " of " +
                             std::string(QZTV_Strings::Trim(atom.Atom_Label)) + " held, not refined";
    Write_Constraint_Line(line);
  }
}

}  // namespace Refinement_Codes

// The origin of a polar group: along a direction that every operator leaves as it is, a shift
// of every atom together changes no intensity, so when every atom's coordinate along it is
// refined the normal matrix is singular in that direction (or nearly so, by rounding) and the
// coordinates wander together with huge deviations.  One coordinate is held to pin the origin,
// but only where the codes leave that shift free: ties between atoms (the images of a structure
// written in a subgroup, tied by multipliers +-1) often fix it already, and holding one member
// of a tie would break the model the user wrote.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Slot_Walk.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "scattering/QZTV_Element_Tables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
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

namespace {

// Whether one shift t of every atom of the phase along d is a direction of the parameters that
// moves nothing else: each refined coordinate moves by its multiplier times the shift of its
// parameter, so the parameter must shift by d_i / m wherever it appears, by the same amount
// for every slot it drives, and by 0 where it drives anything but the phase's positions; a
// coordinate along d that is not refined pins the origin.  Ties that relate x and -x of two
// atoms, or x of an atom and its B, fix the origin so.  With automatic numbering a refined slot
// without a number is a parameter of its own.
bool Origin_Floats(int first_atom, int last_atom, const Direction& d) {
  std::map<long, double> shift;  // parameter (a number, or minus the slot for one of its own) -> shift
  std::set<const float*> positions;
  for (int g = first_atom + 1; g <= last_atom; ++g) {
    const auto& code = Atom(g).Slots.Mult;
    for (std::size_t i = 0; i < 3; ++i) {
      positions.insert(&code[i]);
      int n = 0;
      float m = 0.0f;
      if (!Refined(code[i]) || !Split_Codeword(code[i], n, m) || std::fabs(m) < 0.001f) {
        if (d[i] != 0) return false;
        continue;
      }
      const long key = n != 0 ? long(n) : -long(3 * g + int(i) + 1);
      const double want = double(d[i]) / double(m);
      const auto [at, first] = shift.emplace(key, want);
      if (!first && std::fabs(at->second - want) > 1.0e-4 * std::max(1.0, std::fabs(want))) return false;
    }
  }
  bool elsewhere = false;
  Walk_All_Slots([&](Slot_Ref slot) {
    if (elsewhere || positions.count(slot.mult)) return;
    const int n = Codeword_Number(*slot.mult);
    if (n == 0) return;
    if (const auto at = shift.find(long(n)); at != shift.end() && at->second != 0.0) elsewhere = true;
  });
  return !elsewhere;
}

}  // namespace

void Hold_Floating_Origin(int phase, int first_atom, int last_atom) {
  const Phase_Record& ph = Phase(phase);
  if (ph.Jbt != 0 || last_atom <= first_atom) return;
  for (const Direction& d : Floating_Origin_Directions(ph.Phase_Space_Group)) {
    if (!Origin_Floats(first_atom, last_atom, d)) continue;
    int heaviest = 0, heaviest_z = -1;
    for (int g = first_atom + 1; g <= last_atom; ++g)
      if (const int z = Atomic_Number(Atom(g)); z > heaviest_z) {
        heaviest_z = z;
        heaviest = g;
      }
    int axis = 0;
    while (d[std::size_t(axis)] == 0) ++axis;
    // The held coordinate takes every slot tied to it (what its site or the user ties to it),
    // so that no tie is broken and the atoms stay on their sites.
    const float held = Atom(heaviest).Slots.Mult[std::size_t(axis)];
    const int number = Codeword_Number(held);
    std::string names;
    for (int g = first_atom + 1; g <= last_atom; ++g) {
      auto& code = Atom(g).Slots.Mult;
      std::string coordinates;
      for (int i = 0; i < 3; ++i) {
        const bool tied = (g == heaviest && i == axis) || (number != 0 && Codeword_Number(code[std::size_t(i)]) == number);
        if (!tied) continue;
        code[std::size_t(i)] = 0.0f;
        coordinates += std::string(coordinates.empty() ? "" : ",") + "xyz"[i];
      }
      if (!coordinates.empty())
        names += (names.empty() ? "" : ", ") + coordinates + " of " + std::string(QZTV_Strings::Trim(Atom(g).Atom_Label));
    }
    Release_Parameter_Number(number);
    const std::string line = " => Phase " + std::to_string(phase) + " (" +
                             std::string(QZTV_Strings::Trim(ph.Phase_Space_Group.HM_Symbol)) +
                             ") has no fixed origin along " + Direction_Text(d) + " and every atom's " +
                             Along(d) + " is refined: " + names + " held, not refined";
    Write_Constraint_Line(line);
  }
}

}  // namespace Refinement_Codes

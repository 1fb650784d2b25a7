// What the magnetic results of one phase share between their shift loop and their listing.
#pragma once

#include "engine/results/Magnetic_Results.h"
#include "engine/state/Engine_State.h"

#include <array>
#include <vector>

namespace Cycle_Results::Magnetic_Results_Support {

using QZTV_Cell_Metrics::Mat3;
using QZTV_Cell_Metrics::Vec3;

// One call for one phase: the cell copied at its start, the model, the count m of magnetic
// atoms met so far and the shift and sigma of each magnetic slot (6..15) of the current atom.
struct Call {
  int phase = 0, nat = 0, first_atom = 0, m = 0, last_slot = 12;
  bool spherical = false;
  Magnetic_Model model = Magnetic_Model::Components;
  Vec3 abc{};
  Mat3 cr_orth{}, orth_cr{};
  std::array<float, 3> cos_angles{1.0f, 1.0f, 1.0f};  // cos alpha, cos beta, cos gamma
  std::array<float, 16> shift{}, sigma{};
};

// The m-th magnetic moment of the phase and its sigmas stored, the tables grown to hold it.
void Store_Moment(const Call& call, int m, const Vec3& components, const Vec3& sigmas);
// The lines of atom i of the phase (from 1) in its model's layout, with its .rpa records and
// its stored moment; occupancies[m - 1] receives its occupancy when the moment is stored.
void Write_Atom_Lines(const Call& call, int i, std::vector<float>& occupancies);

}  // namespace Cycle_Results::Magnetic_Results_Support

// The profile parameters of a phase in a pattern after a cycle, as the cycle's shifts left
// them (Least_Squares::Apply_Profile_Shifts): the shifts and sigmas of the 1800 slots, the
// propagation vectors and the rebuilt phase cell, with the warnings of the repairs.
#include "engine/least_squares/Apply_Shifts.h"
#include "engine/results/Cycle_Results.h"

namespace Cycle_Results {

std::array<float, Profile_Slots + 1> Slot_Shift{}, Slot_Sigma{};
std::array<std::array<float, 3>, Max_Kvec_Listed + 1> Kvec_Shift{}, Kvec_Sigma{};
std::array<float, 6> Cell_Values{}, Cell_Sigmas{};

void Load_Applied_Profile(int pattern, int phase) {
  const Least_Squares::Applied_Profile& a = Least_Squares::Applied_Of_Profile(pattern, phase);
  Slot_Shift = a.shift;
  Slot_Sigma = a.sigma;
  Kvec_Shift = a.kvec_shift;
  Kvec_Sigma = a.kvec_sigma;
  Cell_Values = a.cell;
  Cell_Sigmas = a.cell_sigma;
}

void Write_Profile_Results(int pattern, int phase) {
  const Least_Squares::Applied_Profile& a = Least_Squares::Applied_Of_Profile(pattern, phase);
  Load_Applied_Profile(pattern, phase);
  Least_Squares::Write_Shift_Notes(a.at_shift);
  Write_Further_Parameters(pattern, phase);
  Write_Profile_Header(pattern, phase);
  Least_Squares::Write_Shift_Notes(a.at_repair);
  Write_Profile_Blocks(pattern, phase);
}

}  // namespace Cycle_Results

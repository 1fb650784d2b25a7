// One refinable slot seen alike in every group: its codeword or multiplier, its parameter
// number (an integer, or for the domain populations a real holding a whole number) and its
// value; and the walk over every slot of the job in the order of the automatic numbering.
#pragma once

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"

#include <algorithm>
#include <cstddef>

namespace Refinement_Codes {

struct Slot_Ref {
  float* mult = nullptr;
  int* ilcode = nullptr;    // integer numbers
  float* flcode = nullptr;  // numbers held as reals (domain populations)
  float value = 0.0f;

  bool Is_Real_Number() const { return flcode != nullptr; }
  int Number() const { return flcode ? int(*flcode) : *ilcode; }
  void Set_Number(int n) const {
    if (flcode)
      *flcode = float(n);
    else
      *ilcode = n;
  }
};

template <int N>
Slot_Ref Group_Slot(Engine_State::Slot_Group<N>& g, int s) {
  return {&g.Mult[std::size_t(s)], &g.Lcode[std::size_t(s)], nullptr, g.Value[std::size_t(s)]};
}

inline Slot_Ref Kvec_Slot(Engine_State::Phase_Record& ph, int j, int i) {
  return {&ph.Kvec_Mult[std::size_t(j)][std::size_t(i)], &ph.Kvec_Lcode[std::size_t(j)][std::size_t(i)], nullptr,
          ph.Kvec_Value[std::size_t(j)][std::size_t(i)]};
}

// Counts as the control file gave them, kept within the room of their arrays.
inline int Kvec_Count(const Engine_State::Phase_Record& ph) { return std::clamp(ph.Nvk, 0, Engine_Limits::N_EQ); }
inline int Domain_Count(const Engine_State::Magnetic_Domain_Set& set) {
  return std::clamp(set.N_Dom, 0, Engine_State::Max_Magnetic_Domains);
}

inline Slot_Ref Pop_Slot(Engine_State::Magnetic_Domain_Set& set, int d, int e) {
  return {&set.Pop_Mult[std::size_t(d)][std::size_t(e)], nullptr, &set.Pop_Lcode[std::size_t(d)][std::size_t(e)],
          set.Pop_Value[std::size_t(d)][std::size_t(e)]};
}

// Whose a slot is: phase 0 for the global slots of a pattern; for the slots of a phase, its
// number, with the pattern of a phase slot (0 for its propagation vectors, domain populations
// and atoms, which serve every pattern it contributes to) and the slot's place in its group
// (from 0).
struct Slot_Owner {
  int phase = 0, pattern = 0, slot = 0;
};

// Every slot of the job with its owner: the global slots of patterns 1..NPATT; then phase by
// phase its phase slots (pattern outer), its propagation vectors, both populations of every
// domain of its set, and its atoms.
template <class F>
void Walk_All_Owned_Slots(F&& visit) {
  using namespace Engine_State;
  const int npatt = Run_Dimensions::NPATT;
  for (int k = 1; k <= npatt; ++k)
    for (int s = 0; s < Engine_Limits::NGL; ++s) visit(Group_Slot(Pattern(k).Global, s), Slot_Owner{0, k, s});
  int first_atom = 0;
  for (int p = 1; p <= Job.Nph; ++p) {
    Phase_Record& ph = Phase(p);
    for (int k = 1; k <= npatt; ++k)
      for (int s = 0; s < Engine_Limits::MPAR; ++s) visit(Group_Slot(Phase_Pattern(p, k).Slots, s), Slot_Owner{p, k, s});
    for (int j = 0; j < Kvec_Count(ph); ++j)
      for (int i = 0; i < 3; ++i) visit(Kvec_Slot(ph, j, i), Slot_Owner{p, 0, 3 * j + i});
    if (ph.Domain_Set_Index != 0) {
      Magnetic_Domain_Set& set = Magnetic_Domain_Sets(ph.Domain_Set_Index);
      for (int d = 0; d < Domain_Count(set); ++d)
        for (int e = 0; e < 2; ++e) visit(Pop_Slot(set, d, e), Slot_Owner{p, 0, 2 * d + e});
    }
    for (int a = first_atom + 1; a <= std::min(first_atom + ph.Nat, Engine_Limits::NATS); ++a)
      for (int s = 0; s < Engine_Limits::NAT_P; ++s) visit(Group_Slot(Atom(a).Slots, s), Slot_Owner{p, 0, s});
    first_atom += ph.Nat;
  }
}

// The same walk without the owners.
template <class F>
void Walk_All_Slots(F&& visit) {
  Walk_All_Owned_Slots([&](Slot_Ref slot, Slot_Owner) { visit(slot); });
}

}  // namespace Refinement_Codes

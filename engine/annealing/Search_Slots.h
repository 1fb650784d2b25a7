// The walk over the slots of one phase that the searches move: its atoms (items 1..64),
// then its phase slots of the pattern (1..1800), then both populations of every domain of
// its magnetic-domain set.  Internal to the searches.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/annealing/Fast_Structure_Factors.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Engine_Limits.h"
#include "engine/state/Engine_State.h"

namespace Annealing {

struct Slot_Kinds {
  bool atoms = true, phase = true, populations = true;
};

struct Slot_Visit {
  int kind = 0;   // 0 atom, 1 phase slot, 2 population
  int entry = 0;  // code-list entry: 65 a + j, the slot number, or d / Ndom + d
  int code = 0;   // parameter number (0: fixed)
  float* value = nullptr;
  float mult = 0.0f;
};

// The reflections of phase p in pattern n: the block at the top of the arrays, phase 1
// highest (first_all..last, count of them), and the offset of its first atom.
struct Phase_Range {
  int first_atom = 0, count = 0, first_all = 0, last = 0;
};
inline Phase_Range Range_Of(int n, int p) {
  using namespace Engine_State;
  Phase_Range range;
  int sum = 0;
  for (int q = 1; q <= p; ++q) {
    if (q < p) range.first_atom += Phase(q).Nat;
    sum += Phase_Pattern(q, n).Integrated.Nobs_Phase;
  }
  range.count = Phase_Pattern(p, n).Integrated.Nobs_Phase;
  range.first_all = std::max(Run_Dimensions::MaxREFLX - sum, 0) + 1;
  range.last = range.count + std::max(Run_Dimensions::MaxREFLX - sum, 0);
  return range;
}

// The job code stores a magnetic part of each reflection in the tail of BK.
inline bool Magnetic_Route(int jbt) {
  const int a = std::abs(jbt);
  return a == 1 || a == 5 || a == 10;
}
// Whether the tail of BK has a row for every reflection of the block.
inline bool Magnetic_Store_Fits(const Phase_Range& range) {
  return range.count <= 0 || Run_Dimensions::MaxPOINT - Run_Dimensions::MaxREFLX + range.first_all >= 1;
}

// The 1/d^2 coefficients of phase p in pattern n from its slots 6..11 (A..F).
inline Metric Phase_Metric(int n, int p) {
  const auto& v = Engine_State::Phase_Pattern(p, n).Slots.Value;
  Metric metric{};
  metric[0][0] = v[5];
  metric[1][1] = v[6];
  metric[2][2] = v[7];
  metric[1][2] = v[8];
  metric[0][2] = v[9];
  metric[0][1] = v[10];
  return metric;
}

inline int Domain_Count(const Engine_State::Magnetic_Domain_Set& set) {
  return std::clamp(set.N_Dom, 0, Engine_State::Max_Magnetic_Domains);
}

template <class F>
void Walk_Slots(int n, int p, int first, int nat, Slot_Kinds kinds, F&& visit) {
  using namespace Engine_State;
  if (kinds.atoms)
    for (int a = first + 1; a <= std::min(first + nat, Engine_Limits::NATS); ++a) {
      auto& s = Atom(a).Slots;
      for (int j = 1; j <= Engine_Limits::NAT_P; ++j)
        visit(Slot_Visit{0, 65 * a + j, s.Lcode[std::size_t(j - 1)], &s.Value[std::size_t(j - 1)],
                         s.Mult[std::size_t(j - 1)]});
    }
  if (kinds.phase) {
    auto& s = Phase_Pattern(p, n).Slots;
    for (int j = 1; j <= Engine_Limits::MPAR; ++j)
      visit(Slot_Visit{1, j, s.Lcode[std::size_t(j - 1)], &s.Value[std::size_t(j - 1)], s.Mult[std::size_t(j - 1)]});
  }
  const int index = Phase(p).Domain_Set_Index;
  if (kinds.populations && index != 0) {
    auto& set = Magnetic_Domain_Sets(index);
    const int ndom = Domain_Count(set);
    for (int d = 1; d <= ndom; ++d)
      for (int e = 0; e < 2; ++e)
        visit(Slot_Visit{2, d + e * ndom, int(set.Pop_Lcode[std::size_t(d - 1)][std::size_t(e)]),
                         &set.Pop_Value[std::size_t(d - 1)][std::size_t(e)],
                         set.Pop_Mult[std::size_t(d - 1)][std::size_t(e)]});
  }
}

// The common set pass: the first slot of every parameter the pass takes gets its new value
// (SHF records the change), every further slot with that code follows by its multiplier.
template <class Takes, class New_Value, class Old_Value = void (*)(float)>
void Set_Pass(int n, int p, int first, int nat, Slot_Kinds kinds, Takes takes, New_Value new_value,
              Old_Value old_value = [](float) {}) {
  using namespace Run_Dimensions;
  for (int c = 1; c <= MaxPARAM; ++c) IANA(c) = 0;
  Walk_Slots(n, p, first, nat, kinds, [&](const Slot_Visit& s) {
    if (s.code <= 0 || s.code > MaxPARAM || !takes(s.code)) return;
    if (IANA(s.code) == 0) {
      const float old = *s.value;
      old_value(old);
      *s.value = new_value(s.code);
      SHF(s.code) = *s.value - old;
      IANA(s.code) = 1;
    } else {
      *s.value += s.mult * SHF(s.code);
    }
  });
}

// The search parameters in groups of eight for the listings: per group the line of their
// numbers and the line of their values in column k of SOLUC, in the two layouts given.
std::vector<std::pair<std::string, std::string>> Parameter_Groups(int k, const char* number_format,
                                                                  const char* value_format);

}  // namespace Annealing

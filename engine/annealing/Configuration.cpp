// The configuration vector of the searches: the slots a parameter number drives, the code
// lists, the set passes, the moves and the store of the best configurations.
#include <algorithm>
#include <cstdlib>

#include "engine/annealing/Searches.h"
#include "engine/annealing/Search_Slots.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"
#include "platform/random.h"

namespace Annealing {

using namespace Run_Dimensions;
using Engine_State::Job;

// Links parameter numbers to the atom, phase and domain slots they drive, and keeps a ranked store
// of the best configurations. Build_Parameter_Code_Lists finds the slots once, so that
// Set_Coded_Parameter_Value can move them without a new search. Column k of SOLUC holds the values
// of rank k and Solution_Cost their costs, lowest first. Solution_Rank finds where a new cost
// belongs, and Write_Configuration makes room and stores it there.
std::array<float, NSOL> Solution_Cost = Engine_State::Filled<float, NSOL>(Unstored_Cost);

// Numbers outside 0..24 take the nearest end of the table: 30 reads entry 24 and -2 reads entry 0.
int Domain_Scale_Slot(int d) { return Integrated_Intensities::Scale_Slot_Table[std::size_t(std::clamp(d, 0, 24))]; }

// A negative Nsolu counts as 0. The message is written only when tell is set, so that repeated
// calls stay quiet.
int Kept_Solutions(bool tell) {
  if (Job.Nsolu > NSOL && tell)
    Run_IO::Write_Message_Value(" Nsolu above the store of solutions: the searches keep at most", NSOL, 0.0f, 1);
  return std::clamp(Job.Nsolu, 0, NSOL);
}

// At least one column is in use even when Nsolu is 0, because Apply_Configuration_Values reads
// column 1.
int Stored_Solutions() { return std::max(Kept_Solutions(false), 1); }

// Resets only the costs; the old values stay in SOLUC until a new configuration overwrites them.
void Clear_Solutions(float unfilled) {
  for (int k = 1; k <= Stored_Solutions(); ++k) Solution_Cost[std::size_t(k - 1)] = unfilled;
}

// Returns the first rank whose stored cost is greater, or 0 when there is none. With costs 2, 5
// and 9, a new 5 gets rank 3, behind its equal, and a 12 gets 0. A NaN cost passes all comparisons
// and also ends at 0.
int Solution_Rank(float cost) {
  const int stored = Stored_Solutions();
  int k = 1;
  while (k <= stored && !(Solution_Cost[std::size_t(k - 1)] > cost)) ++k;
  return k > stored ? 0 : k;
}

// Entry i of a list holds the first slot of parameter i, and further slots are appended behind
// entry nre. With nre = 3, a parameter 2 driving three atom slots fills Atom[2], Atom[4] and
// Atom[5] and sets Count[2] = 3. Count is positive for atom slots, negative for phase or domain
// slots and 0 when nothing matches.
void Build_Parameter_Code_Lists(int n, int p, int nat, int first, int nre, Parameter_Code_Lists& lists) {
  lists.Atom.assign(std::size_t(nre + 1), 0);
  lists.Phase_Slot.assign(std::size_t(nre + 1), 0);
  lists.Domain.assign(std::size_t(nre + 1), 0);
  lists.Count.assign(std::size_t(nre + 1), 0);
  auto add = [&](std::vector<int>& list, int i, int entry, int& matches) {
    if (matches++ == 0) {
      list[std::size_t(i)] = entry;
      return;
    }
    // The three lists grow together, so that one cursor position is valid in each of them.
    lists.Atom.push_back(0);
    lists.Phase_Slot.push_back(0);
    lists.Domain.push_back(0);
    list.back() = entry;
  };
  for (int i = 1; i <= nre; ++i) {
    const int code = ILI(i);
    int matches = 0;
    Walk_Slots(n, p, first, nat, {true, false, false}, [&](const Slot_Visit& s) {
      if (s.code == code) add(lists.Atom, i, s.entry, matches);
    });
    if (matches > 0) {
      lists.Count[std::size_t(i)] = matches;
      // Atom slots take precedence: once one matches, phase and domain slots with the same code
      // are not listed.
      continue;
    }
    Walk_Slots(n, p, first, nat, {false, true, false}, [&](const Slot_Visit& s) {
      if (s.code == code) add(lists.Phase_Slot, i, s.entry, matches);
    });
    if (matches == 0)
      Walk_Slots(n, p, first, nat, {false, false, true}, [&](const Slot_Visit& s) {
        if (s.code == code) add(lists.Domain, i, s.entry, matches);
      });
    lists.Count[std::size_t(i)] = -matches;
  }
}

// Adds shift, times each slot's multiplier, to the slots of parameter i. The cursor is the last
// appended entry already used, so it starts at nre and parameters must be taken in the order the
// lists were built. With nre = 3 and count = 3, entries 4 and 5 are read and the cursor becomes 5.
// The shift may come back smaller than it went in.
void Set_Coded_Parameter_Value(int n, int p, int i, int& cursor, int count, const Parameter_Code_Lists& lists,
                               float& shift, bool& halved) {
  // An entry packs atom * 65 + slot, with slots counted from 1: 197 is atom 3, slot 2, stored at
  // Value[1].
  auto move_atom = [&](int e) {
    auto& s = Engine_State::Atom(e / 65).Slots;
    s.Value[std::size_t(e % 65 - 1)] += s.Mult[std::size_t(e % 65 - 1)] * shift;
  };
  auto move_phase = [&](int j) {
    auto& s = Engine_State::Phase_Pattern(p, n).Slots;
    s.Value[std::size_t(j - 1)] += s.Mult[std::size_t(j - 1)] * shift;
  };
  if (const int e = lists.Atom[std::size_t(i)]; e != 0) {
    halved = false;
    move_atom(e);
    for (int k = 1; k <= count - 1; ++k) move_atom(lists.Atom[std::size_t(cursor + k)]);
    if (count >= 2) cursor += count - 1;
    return;
  }
  if (const int j = lists.Phase_Slot[std::size_t(i)]; j != 0) {
    halved = false;
    move_phase(j);
    // The count of phase slots is stored negative, so its size is taken before it is used as a
    // length.
    const int c = std::abs(count);
    for (int k = 1; k <= c - 1; ++k) move_phase(lists.Phase_Slot[std::size_t(cursor + k)]);
    if (c >= 2) cursor += c - 1;
    return;
  }
  const int m = lists.Domain[std::size_t(i)];
  const int set_index = Engine_State::Phase(p).Domain_Set_Index;
  if (m == 0 || set_index == 0) return;
  auto& set = Engine_State::Magnetic_Domain_Sets(set_index);
  const int ndom = Domain_Count(set);
  // Entries above ndom mean the second population of a domain: with ndom = 3, entry 5 is domain 2,
  // second column.
  const int d = m <= ndom ? m : m - ndom, e = m <= ndom ? 0 : 1;
  float& moved = set.Pop_Value[std::size_t(d - 1)][std::size_t(e)];
  // The last population, in the second column for a chiral set, takes the opposite change, so the
  // sum of the populations is kept.
  float& comp = set.Pop_Value[std::size_t(ndom - 1)][set.Chirality ? 1 : 0];
  const float mult = set.Pop_Mult[std::size_t(d - 1)][std::size_t(e)];
  float B = mult * shift;
  // Halves the shift until the compensating population stays within 0 and 1. With comp = 0.25 and
  // B = 0.75, B goes to 0.375 and then 0.1875, leaving 0.0625. The caller gets the reduced shift
  // back and sees halved set.
  while (comp - B < 0.0f || comp - B > 1.0f) {
    shift *= 0.5f;
    halved = true;
    B = mult * shift;
    // A compensating population already outside [0, 1] is not brought back by any shift:
    // once halving no longer changes it, nothing moves.
    if (shift == 0.0f || comp - B == comp) {
      shift = 0.0f;
      return;
    }
  }
  comp -= B;
  moved += B;
}

void Apply_Configuration_Values(int n, int p, int first, int nat) {
  Set_Pass(n, p, first, nat, {true, true, true}, [](int code) { return NUMPAR(code) != 0; },
           [](int code) { return SOLUC(code, 1); });
}

// Domain populations are left out of this pass. A draw of 0.25 between limits 2 and 6 gives 3.
void Random_Configuration_Values(int n, int p, int first, int nat) {
  Set_Pass(n, p, first, nat, {true, true, false}, [](int code) { return NUMPAR(code) != 0; },
           [](int code) { return VLIM1(code) + (VLIM2(code) - VLIM1(code)) * platform::Random_Number(); });
}

// Only atom slots are set, from column k of the store, which makes it possible to put any kept
// solution back into the atoms.
void Apply_Solution_To_Atoms(int p, int first, int nat, int k) {
  Set_Pass(1, p, first, nat, {true, false, false}, [](int code) { return NUMPAR(code) != 0; },
           [k](int code) { return SOLUC(code, k); });
}

void Set_Parameter_Code_Value(int n, int p, int first, int nat, int number, float value) {
  Set_Pass(n, p, first, nat, {true, true, true}, [number](int code) { return code == number; },
           [value, number](int) {
             // The number matches by code alone, without the NUMPAR test of the other passes. The
             // old value goes to DERIV(number), from where it can be put back.
             return value;
           },
           [number](float old) { DERIV(number) = old; });
}

void Get_Configuration_Values(int n, int p, int first, int nat, std::vector<float>& values) {
  values.assign(std::size_t(MaxPARAM + 1), 0.0f);
  std::vector<char> seen(std::size_t(MaxPARAM + 1), 0);
  Walk_Slots(n, p, first, nat, {true, true, true}, [&](const Slot_Visit& s) {
    // The first slot of a code gives its value, without the slot's multiplier; later slots with
    // the same code are ignored. Parameters found in no slot stay 0.
    if (s.code <= 0 || s.code > MaxPARAM || seen[std::size_t(s.code)]) return;
    seen[std::size_t(s.code)] = 1;
    values[std::size_t(s.code)] = *s.value;
  });
}

void Write_Configuration(int n, int k, int configuration, int p, int first, int nat, float cost, bool listing) {
  const int stored = Stored_Solutions();
  const int npar = std::min(Job.N_Refined_Par, MaxPARAM);
  // IANA serves as the "already taken" mark of the walk below, so it has to be cleared first.
  for (int c = 1; c <= npar; ++c) IANA(c) = 0;
  // The rows of this phase's search parameters, each at its first slot.
  std::vector<std::pair<int, float>> rows;
  Walk_Slots(n, p, first, nat, {true, true, true}, [&](const Slot_Visit& s) {
    if (s.code <= 0 || s.code > npar || NUMPAR(s.code) == 0 || IANA(s.code) != 0) return;
    IANA(s.code) = 1;
    rows.push_back({s.code, *s.value});
  });
  // Only these rows move down, so that every phase's columns keep their own ranks.
  for (int u = stored; u >= k + 1; --u) {
    Solution_Cost[std::size_t(u - 1)] = Solution_Cost[std::size_t(u - 2)];
    for (const auto& [code, v] : rows) SOLUC(code, u) = SOLUC(code, u - 1);
  }
  if (k < 1 || k > stored) return;
  Solution_Cost[std::size_t(k - 1)] = cost;
  for (const auto& [code, v] : rows) SOLUC(code, k) = v;
  if (!listing) return;
  if (configuration != 1) Run_IO::Write_Message_Value(" -> Parameters of configuration no.: ", configuration, 0.0f, 1);
  for (const auto& [numbers, values] : Parameter_Groups(k, "(8I9)", "(8F9.4)")) {
    Run_IO::Write_Screen_Line(numbers);
    Run_IO::Write_Screen_Line(values);
  }
}

std::vector<std::pair<std::string, std::string>> Parameter_Groups(int k, const char* number_format,
                                                                  const char* value_format) {
  std::vector<std::pair<std::string, std::string>> groups;
  // Eight parameters to a group: Nre = 10 gives 1 to 8 and then 9 and 10, and Nre = 0 gives an
  // empty list.
  for (int g = 1; 8 * (g - 1) + 1 <= Job.Nre; ++g) {
    std::vector<int> numbers;
    std::vector<float> values;
    for (int i = 8 * (g - 1) + 1; i <= std::min(8 * g, Job.Nre); ++i) {
      numbers.push_back(ILI(i));
      values.push_back(SOLUC(ILI(i), k));
    }
    groups.push_back({platform::Format(number_format, numbers), platform::Format(value_format, values)});
  }
  return groups;
}

}  // namespace Annealing

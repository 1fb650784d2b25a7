#include "engine/parameters/Refinement_Codes.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Parameter_Names.h"
#include "engine/parameters/Slot_Walk.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Refinement_Codes {

using namespace Engine_State;
using Engine_Limits::MPAR;
using Engine_Limits::NAT_P;
using Engine_Limits::NGL;
using Run_Dimensions::MaxPARAM;
using Run_Dimensions::NPATT;
using Run_Dimensions::VALX;

bool Codes_Decoded = false;
int Maximum_Lcode = 0;
QZTV_Strings::FindFMT_Report_Type First_Code_Error;

namespace {

// The multipliers the repairs of the run halved, since the last decode of the codewords.
std::vector<const float*> Halved_Multipliers;

// Cosines of the cell angles alpha, beta, gamma of the phase being decoded (moment
// constraint of Hel = 1 phases).
float Cos_Alpha = 0.0f, Cos_Beta = 0.0f, Cos_Gamma = 0.0f;

// Room of a parameter name in a report.
constexpr int Name_Length = 40;

// Numbers read from the control file that no codeword can hold, with their lines: a bad
// codeword is found only at the decode, long after its line was read.
struct Noted_Number {
  float value;
  int line;
};
std::vector<Noted_Number> Unusable_Numbers;
constexpr std::size_t Max_Noted_Numbers = 64;

bool Same_Number(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The report of a codeword that gives no number in 0..MaxPARAM: the codeword and the room,
// then the parameter and the control-file line where they are known.  The first such report
// of a job is also kept, since later readers of the set-up reuse the report lines.
void Report_Code_Error(float c, const std::string& parameter) {
  auto& report = QZTV_Strings::FindFMT_Report;
  QZTV_Strings::FindFMT_Status = 100;
  report = {};
  auto add = [&](const std::string& text) {
    report.lines[std::size_t(report.count++)] = text.substr(0, QZTV_Strings::FindFMT_Report_Line_Length);
  };
  add(platform::List_Write_Text("                        Error in a code: ", c));
  add(platform::List_Write_Text("    The maximum number of parameters is: ", MaxPARAM));
  const std::string name(QZTV_Strings::Trim(parameter));
  if (!name.empty()) add(" => Parameter: " + name);
  for (const Noted_Number& noted : Unusable_Numbers)
    if (Same_Number(noted.value, c)) {
      add(Run_IO::Input_Line_Text(noted.line));
      break;
    }
  if (First_Code_Error.count == 0) First_Code_Error = report;
}

// The initial value of parameter n: the first value above 1e-6 in magnitude of a slot with
// a positive multiplier, in walk order.
void Take_Initial_Value(int n, float m, float value) {
  if (VALX.allocated() && n <= VALX.ubound() && std::fabs(VALX(n)) <= 1.0e-6f && m > 0.0f) VALX(n) = value;
}

// Decodes one slot; false (with the report made, naming the slot, the slot left as it is)
// when the codeword gives no number in 0..MaxPARAM.
template <class Name>
bool Decode_Slot(Slot_Ref slot, int& highest, Name&& name) {
  const float c = *slot.mult;
  int n = 0;
  float m = 0.0f;
  if (!Split_Codeword(c, n, m) || n > MaxPARAM) {
    std::string text;
    name(text);
    Report_Code_Error(c, text);
    return false;
  }
  if (n > highest) highest = n;
  slot.Set_Number(n);
  *slot.mult = m;
  Take_Initial_Value(n, m, slot.value);
  return true;
}

void Raise(int& level, int to) {
  if (level < to) level = to;
}

// Keeps the real and imaginary moments of a Hel = 1 atom perpendicular in the cell metric.
void Perpendicular_Moments(int jbt, Atom_Record& atom) {
  auto& v = atom.Slots.Value;
  auto& mult = atom.Slots.Mult;
  auto& lcode = atom.Slots.Lcode;
  if (jbt == 1 && lcode[7] != 0) {
    const float rx = v[5], ry = v[6], rz = v[7], ix = v[8], iy = v[9];
    const float den = rz + rx * Cos_Beta + ry * Cos_Alpha;
    // No direction is perpendicular when the denominator vanishes: the value stays.
    if (den != 0.0f) {
      const float iz = -(rx * ix + ry * iy + (rx * iy + ry * ix) * Cos_Gamma + rz * (ix * Cos_Beta + iy * Cos_Alpha)) / den;
      if (std::isfinite(iz)) v[10] = iz;
    }
    mult[10] = 0.0f;
    lcode[10] = 0;
  } else if (jbt == -1 && lcode[6] != 0) {
    const float theta_r = v[7], theta_i = v[10];
    if (std::fabs(theta_r - theta_i) > 90.0f) {
      v[10] = theta_r + 90.0f;
      v[9] = v[6];
    } else {
      const float arg = -(1.0f / QZTV_Math_General::Tand_sp(theta_r)) * (1.0f / QZTV_Math_General::Tand_sp(theta_i));
      // Beyond +-1 no angle makes the parts perpendicular: the degree arc cosine then
      // gives the nearest one, 0 or 180.
      if (!std::isnan(arg)) v[9] = v[6] + QZTV_Math_General::Acosd_sp(arg);
    }
    mult[9] = 0.0f;
    lcode[9] = 0;
  }
}

// Steps 3 to 5 of the decode: exclusions, then atoms, vectors and domains phase by phase,
// then the phase and global slots pattern by pattern.
void Decode_Walk(int& highest) {
  const int nph = Job.Nph;
  for (int p = 1; p <= nph; ++p) {
    bool excluded = true;
    for (int k = 1; k <= NPATT; ++k)
      if (Phase_Pattern(p, k).Phase_Contrib + Pattern(k).Pattern_Flag == 2) excluded = false;
    Phase(p).Phase_Excluded = excluded;
  }
  int first_atom = 0;
  for (int p = 1; p <= nph; ++p) {
    Phase_Record& ph = Phase(p);
    Decode_Atom_Codewords(p, ph.Nat, first_atom, highest, ph.Phase_Excluded);
    first_atom += ph.Nat;
    for (int j = 0; j < Kvec_Count(ph); ++j)
      for (int i = 0; i < 3; ++i) {
        if (ph.Phase_Excluded) ph.Kvec_Mult[j][i] = 0.0f;
        if (!Decode_Slot(Kvec_Slot(ph, j, i), highest, [&](std::string& name) {
              Parameter_Names::Kvector_Parameter_Names(p, j + 1, i + 1, name, Name_Length);
            }))
          return;
      }
    if (ph.Domain_Set_Index != 0) {
      Magnetic_Domain_Set& set = Magnetic_Domain_Sets(ph.Domain_Set_Index);
      const int last = Domain_Count(set) - 1;
      // The last population of a set follows from the others.
      if (set.Chirality) {
        if (last >= 0) set.Pop_Mult[last][1] = 0.0f;
      } else {
        for (int d = 0; d < Domain_Count(set); ++d) set.Pop_Mult[d][1] = 0.0f;
        if (last >= 0) set.Pop_Mult[last][0] = 0.0f;
      }
      const int entries = set.Chirality ? 2 : 1;
      for (int d = 0; d < Domain_Count(set); ++d)
        for (int e = 0; e < entries; ++e)
          if (!Decode_Slot(Pop_Slot(set, d, e), highest, [&](std::string& name) {
                Parameter_Names::Domain_Parameter_Names(p, e + 1, d + 1, name, Name_Length);
              }))
            return;
    }
  }
  for (int k = 1; k <= NPATT; ++k) {
    const bool pattern_excluded = Pattern(k).Pattern_Flag == 0;
    for (int p = 1; p <= nph; ++p) {
      Slot_Group<MPAR>& slots = Phase_Pattern(p, k).Slots;
      for (int s = 0; s < MPAR; ++s) {
        if (pattern_excluded) slots.Mult[s] = 0.0f;
        if (!Decode_Slot(Group_Slot(slots, s), highest, [&](std::string& name) {
              Parameter_Names::Phase_Parameter_Names(p, s + 1, k, name, Name_Length);
            }))
          return;
      }
    }
    Slot_Group<NGL>& global = Pattern(k).Global;
    for (int s = 0; s < NGL; ++s) {
      if (pattern_excluded) global.Mult[s] = 0.0f;
      if (!Decode_Slot(Group_Slot(global, s), highest, [&](std::string& name) {
            Parameter_Names::Pattern_Parameter_Names(s + 1, k, name, Name_Length);
          }))
        return;
    }
  }
}

// The largest number a codeword array holds, read as codewords.
template <class Group>
void Raise_To_Highest(const Group& mults, int& highest) {
  for (float c : mults) Raise(highest, Codeword_Number(c));
}

}  // namespace

void Note_Control_Number(float value, int line) {
  if (std::fabs(value) < 10.0f * float(MaxPARAM + 1) || Unusable_Numbers.size() >= Max_Noted_Numbers) return;
  Unusable_Numbers.push_back({value, line});
}

void Forget_Code_Errors() {
  Unusable_Numbers.clear();
  First_Code_Error = {};
}

bool Split_Codeword(float c, int& n, float& m) {
  const float q = std::fabs(c) / 10.0f;
  if (!(q < 2147483648.0f)) return false;
  n = int(q);
  m = (std::fabs(c) - float(10 * std::int64_t(n))) * Codeword_Sign(c);
  return true;
}

float Join_Codeword(float n, float m) { return Codeword_Sign(m) * (10.0f * n + std::fabs(m)); }

int Codeword_Number(float c) {
  int n = 0;
  float m = 0.0f;
  return Split_Codeword(c, n, m) ? n : 0;
}

void Decode_Atom_Codewords(int phase, int atom_count, int first_atom, int& highest, bool excluded) {
  Phase_Record& ph = Phase(phase);
  const int jbt = ph.Jbt;
  if (std::abs(jbt) == 2 || std::abs(jbt) == 3) return;  // profile matching: no atoms refined
  if (ph.Hel == 1) {
    const auto& cell = Phase_Pattern(phase, 1).Slots.Value;
    Cos_Alpha = QZTV_Math_General::Cosd_sp(cell[8]);
    Cos_Beta = QZTV_Math_General::Cosd_sp(cell[9]);
    Cos_Gamma = QZTV_Math_General::Cosd_sp(cell[10]);
  }
  ph.Atom_Extra_Lines = 0;
  for (int a = first_atom + 1; a <= std::min(first_atom + atom_count, Engine_Limits::NATS); ++a) {
    Atom_Record& atom = Atom(a);
    if (atom.N_t == 2 || atom.N_t == 3) Raise(ph.Atom_Extra_Lines, 1);
    if (atom.N_t == 4 || atom.N_t == 5) Raise(ph.Atom_Extra_Lines, 3);
    for (int s = 0; s < NAT_P; ++s) {
      if (excluded) atom.Slots.Mult[s] = 0.0f;
      if (!Decode_Slot(Group_Slot(atom.Slots, s), highest, [&](std::string& name) {
            Parameter_Names::Atom_Parameter_Names(a, s + 1, phase, name, Name_Length);
          }))
        return;
      if (s >= 8 && s <= 10 && std::fabs(atom.Slots.Value[s]) >= 1.0e-9f && jbt != 4) Raise(ph.Atom_Extra_Lines, 2);
    }
    if (ph.Hel == 1) Perpendicular_Moments(jbt, atom);
  }
  if (std::abs(jbt) == 4) Raise(ph.Atom_Extra_Lines, 1);
}

void Decode_Codewords() {
  Halved_Multipliers.clear();
  const bool no_refinement = !Job.Aut && Job.N_Refined_Par == 0;
  int flags = 0;
  for (int k = 1; k <= NPATT; ++k) flags += Pattern(k).Pattern_Flag;
  // With a pattern excluded its parameters leave gaps that only the automatic numbering
  // closes.
  if (flags < NPATT) Job.Aut = true;
  int highest = 0;
  // The status is shared with every free-format reader: a data file read to its end leaves -1
  // behind, which must not pass for a failed decode (the lattice ties and the automatic
  // numbering would be skipped for that data format alone). The decode judges its own walk;
  // an error an earlier stage reported stands.
  const int earlier = QZTV_Strings::FindFMT_Status;
  QZTV_Strings::FindFMT_Status = 0;
  Decode_Walk(highest);
  Codes_Decoded = true;
  if (QZTV_Strings::FindFMT_Status != 0) return;
  if (earlier > 0) QZTV_Strings::FindFMT_Status = earlier;
  if (Job.Aut) Renumber_Parameters(highest);
  Tie_Metric_Terms();
  Maximum_Lcode = highest;
  if (no_refinement) {
    Job.N_Refined_Par = 0;
    Job.Aut = false;
  }
}

void Decode_Codewords_Only(int& highest) {
  highest = 0;
  Decode_Walk(highest);
}

void Renumber_Parameters(int highest) {
  const int top_found = highest;
  // Numbers in use below the top, and the gaps between them in ascending order.
  std::vector<int> uses(std::size_t(std::max(top_found, 0)) + 1, 0);
  Walk_All_Slots([&](Slot_Ref slot) {
    const int n = slot.Number();
    if (n >= 1 && n <= top_found) ++uses[std::size_t(n)];
  });
  std::vector<int> gaps;
  int used = 0;
  for (int k = 1; k <= top_found; ++k) {
    if (uses[std::size_t(k)] == 0)
      gaps.push_back(k);
    else
      ++used;
  }
  // Refined slots without a number take the gaps first, then numbers above the top.
  std::size_t next_gap = 0;
  int top = top_found;
  int added = 0;
  bool stopped = false;
  Walk_All_Slots([&](Slot_Ref slot) {
    if (stopped || slot.Number() != 0 || std::fabs(*slot.mult) <= 0.001f) return;
    float m = *slot.mult;
    if (std::fabs(m) > 1.001f) m = (std::fabs(m) - 1.0f) * Codeword_Sign(m);
    const int n = next_gap < gaps.size() ? gaps[next_gap] : top + 1;
    if (n > MaxPARAM) {
      // No number beyond the parameter arrays: the slot is reported as a bad code.
      Report_Code_Error(Join_Codeword(float(n), m), std::string());
      stopped = true;
      return;
    }
    *slot.mult = m;
    slot.Set_Number(n);
    if (next_gap < gaps.size())
      ++next_gap;
    else
      top = n;
    if (VALX.allocated() && n <= VALX.ubound()) VALX(n) = slot.value;
    ++added;
  });
  if (stopped) return;
  if (next_gap >= gaps.size()) {
    Job.N_Refined_Par = top;
    return;
  }
  // Close the remaining gaps with the highest numbers.
  const int target = used + added;
  Job.N_Refined_Par = target;
  std::vector<std::vector<Slot_Ref>> above(std::size_t(top_found - target));
  Walk_All_Slots([&](Slot_Ref slot) {
    const int n = slot.Number();
    if (n > target && n <= top_found) above[std::size_t(n - target - 1)].push_back(slot);
  });
  for (int t = top_found; t > target && next_gap < gaps.size(); --t) {
    const auto& slots = above[std::size_t(t - target - 1)];
    if (slots.empty()) continue;
    const int g = gaps[next_gap++];
    for (Slot_Ref slot : slots) {
      slot.Set_Number(g);
      if (*slot.mult > 0.0f && VALX.allocated() && g <= VALX.ubound()) VALX(g) = slot.value;
    }
  }
}

void Encode_Codewords() {
  Untie_Metric_Terms();
  const bool aut = Job.Aut;
  Walk_All_Slots([&](Slot_Ref slot) {
    const float m = *slot.mult;
    if (!slot.Is_Real_Number()) {
      const int n = slot.Number();
      *slot.mult = (n == 0 && !aut) ? 0.0f : Join_Codeword(float(n), m);
    } else {
      const float n = *slot.flcode;
      *slot.mult = (n == 0.0f && !aut) ? 0.0f : Join_Codeword(n, m);
    }
  });
  Codes_Decoded = false;
}

void Write_Constraint_Line(const std::string& line) {
  using Engine_Units::Out_Unit;
  Run_IO::Write_Screen_Line(line);
  if (platform::Unit_Connected(Out_Unit)) platform::Write_Line(Out_Unit, line);
}

void Release_Parameter_Number(int n) {
  if (n < 1 || Job.Aut) return;
  const bool decoded = Codes_Decoded;
  const auto number = [&](const Slot_Ref& slot) { return decoded ? slot.Number() : Codeword_Number(*slot.mult); };
  bool used = false;
  Walk_All_Slots([&](Slot_Ref slot) { used = used || number(slot) == n; });
  if (used) return;
  Walk_All_Slots([&](Slot_Ref slot) {
    const int k = number(slot);
    // A number beyond the parameters names none: it is left as the file gave it, so that its
    // refusal finds the line it came from.
    if (k <= n || k > Run_Dimensions::MaxPARAM) return;
    if (decoded) {
      slot.Set_Number(k - 1);
      return;
    }
    int whole = 0;
    float m = 0.0f;
    Split_Codeword(*slot.mult, whole, m);
    *slot.mult = Join_Codeword(float(k - 1), m);
  });
  if (Job.N_Refined_Par >= n) --Job.N_Refined_Par;
}

bool Multiplier_Vanishes(int n, float m) {
  const double word = 10.0 * std::abs(double(n)) + std::fabs(double(m));
  if (n == 0 || word <= 0.0) return false;
  const double figure = std::pow(10.0, std::floor(std::log10(word)) - 4.0);
  return std::fabs(double(m)) < 0.5 * std::min(0.01, figure);
}

void Halve_Multiplier(float& mult) {
  mult *= 0.5f;
  if (std::find(Halved_Multipliers.begin(), Halved_Multipliers.end(), &mult) == Halved_Multipliers.end())
    Halved_Multipliers.push_back(&mult);
}

void Hold_Vanished_Multipliers() {
  if (!Codes_Decoded || Halved_Multipliers.empty()) return;
  std::vector<int> held;
  Walk_All_Slots([&](Slot_Ref slot) {
    const int n = slot.Number();
    if (n == 0 || !Multiplier_Vanishes(n, *slot.mult)) return;
    if (std::find(Halved_Multipliers.begin(), Halved_Multipliers.end(), slot.mult) == Halved_Multipliers.end()) return;
    slot.Set_Number(0);
    *slot.mult = 0.0f;
    if (std::find(held.begin(), held.end(), n) == held.end()) held.push_back(n);
  });
  // Highest first, so that releasing one number leaves the others as they are.
  std::sort(held.rbegin(), held.rend());
  for (int n : held) {
    std::string name = "number " + std::to_string(n);
    if (Run_Dimensions::NAMPAR.allocated() && n >= Run_Dimensions::NAMPAR.lbound() && n <= Run_Dimensions::NAMPAR.ubound() &&
        !QZTV_Strings::Trim(Run_Dimensions::NAMPAR(n)).empty())
      name = std::string(QZTV_Strings::Trim(Run_Dimensions::NAMPAR(n)));
    const std::string line = " => Parameter " + name +
                             " is written held (code 0): its multiplier, halved by the repairs of the run, would read "
                             "back from its codeword as 0, a parameter with no derivative";
    Write_Constraint_Line(line);
    Release_Parameter_Number(n);
  }
}

void Flag_Unrefined_Phases() {
  int first_atom = 0;
  for (int p = 1; p <= Job.Nph; ++p) {
    Phase_Record& ph = Phase(p);
    bool refined = false;
    for (int a = first_atom + 1; a <= std::min(first_atom + ph.Nat, Engine_Limits::NATS) && !refined; ++a)
      for (int n : Atom(a).Slots.Lcode)
        if (n != 0) refined = true;
    first_atom += ph.Nat;
    if ((std::abs(ph.Jbt) == 4 || std::abs(ph.Jbt) == 6) && ph.Furth > 0) {
      const auto& lcode = Phase_Pattern(p, 1).Slots.Lcode;
      for (int s = 98; s <= 97 + ph.Furth && s <= MPAR; ++s)
        if (lcode[std::size_t(s - 1)] != 0) refined = true;
    }
    if (!refined) ph.Unrefined_Phase = true;
  }
}

void Highest_Codeword_Number(int& highest) {
  highest = 0;
  int atoms = 0;
  for (int p = 1; p <= Job.Nph; ++p) atoms += Phase(p).Nat;
  for (int a = 1; a <= atoms && a <= Engine_Limits::NATS; ++a) Raise_To_Highest(Atom(a).Slots.Mult, highest);
  for (int p = 1; p <= Job.Nph; ++p) {
    const Phase_Record& ph = Phase(p);
    for (int j = 0; j < Kvec_Count(ph); ++j) Raise_To_Highest(ph.Kvec_Mult[std::size_t(j)], highest);
    if (ph.Domain_Set_Index != 0) {
      const Magnetic_Domain_Set& set = Magnetic_Domain_Sets(ph.Domain_Set_Index);
      for (int d = 0; d < Domain_Count(set); ++d) Raise_To_Highest(set.Pop_Mult[std::size_t(d)], highest);
    }
  }
  for (int k = 1; k <= NPATT; ++k) {
    for (int p = 1; p <= Job.Nph; ++p) Raise_To_Highest(Phase_Pattern(p, k).Slots.Mult, highest);
    Raise_To_Highest(Pattern(k).Global.Mult, highest);
  }
}

}  // namespace Refinement_Codes

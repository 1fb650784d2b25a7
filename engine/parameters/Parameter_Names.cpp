/*
 * Composes the symbolic names of refined parameters and gives them to the parameter numbers of a
 * job. A slot carries its number either decoded or still inside its codeword;
 * Build_Parameter_Names walks the slots, gets that number and has the matching name routine write
 * into NAMPAR. A name starts with a prefix chosen by slot, component or population, for atoms also
 * by the settings of the phase, and Name_Text::Fit cuts the result to its field. The walk reads
 * the shared engine state, which must be filled beforehand.
 */
#include "engine/parameters/Parameter_Names.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Name_Text.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Slot_Walk.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace Parameter_Names {

using namespace Engine_State;
using Refinement_Codes::Codeword_Number;

namespace {

// Slots 6..11 of an atom: the prefix of the first column that applies (nullptr: the column
// is not tested for the slot).  Columns: Isy -2, Hel 2, Jbt 1 or 10, Jbt -1 or -10, Jbt 5,
// Jbt -6 (spherical form), otherwise.  The Cartesian form of Jbt -6 is kept apart.
constexpr std::array<std::array<const char*, 7>, 6> Moment_Prefixes = {{
    {"C1_", "Mr_", "Rx_", nullptr, nullptr, "Rmom_", "Rmom_"},
    {"C2_", "Mi_", "Ry_", "RPhi_", "RPhi_", "RPhi_", "ThRGB_"},
    {"C3_", "HChi_", "Rz_", "RThet_", "Mphas_", "RThet_", "PhRGB_"},
    {"C4_", "HPhi_", "Ix_", "Imon_", "PhCon_", nullptr, "Dm_In_"},
    {"C5_", "HThet_", "Iy_", "IPhi_", "ThCon_", nullptr, "TheIn_"},
    {"C6_", nullptr, "Iz_", "IThet_", nullptr, nullptr, "PhiIn_"},
}};
// Indexed by slot - 6 for slots 6..8 alone: the Jbt -6 column above is empty for slots 9..11, so
// the lookup passes over it there and does not reach this array.
constexpr std::array<const char*, 3> Cartesian_Prefixes = {"Rx_", "Ry_", "Rz_"};
// Slots 12..15: columns Isy -2, |Jbt| 1 or 10, |Jbt| 4, otherwise.
constexpr std::array<std::array<const char*, 4>, 4> Body_Prefixes = {{
    {nullptr, "Mphas_", nullptr, "X_RGB_"},
    {"C7_", nullptr, "Y_RGB_", "bet11_"},
    {"C8_", nullptr, "Z_RGB_", "bet22_"},
    {"C9_", nullptr, "ChRGB_", "bet33_"},
}};

// Expects slot 1..18: Atom_Parameter_Names turns away slots below 1 and names those from 19
// itself, and the last table is indexed with slot - 12.
std::string Atom_Prefix(int slot, const Phase_Record& ph, float slot12_value) {
  switch (slot) {
    case 1: return "X_";
    case 2: return "Y_";
    case 3: return "Z_";
    case 4: return "Biso_";
    case 5: return "Occ_";
    case 16: return "bet12_";
    case 17: return "bet13_";
    case 18: return "bet23_";
    default: break;
  }
  const int jbt = ph.Jbt;
  if (slot >= 6 && slot <= 11) {
    const auto& row = Moment_Prefixes[std::size_t(slot - 6)];
    const bool applies[7] = {ph.Isy == -2, ph.Hel == 2, jbt == 1 || jbt == 10, jbt == -1 || jbt == -10,
                             jbt == 5, jbt == -6, true};
    // The leftmost column that both applies and has a text wins. With Hel 2 and Jbt 5, slot 11
    // finds both of those columns empty and ends at PhiIn_.
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (!applies[c] || row[c] == nullptr) continue;
      // Jbt -6: a slot-12 value above 1 means the moment is given in spherical form.
      if (c == 5 && !(slot12_value > 1.0f)) return Cartesian_Prefixes[std::size_t(slot - 6)];
      return row[c];
    }
  }
  // Only slots 12..15 get here, since the last column above applies to every phase and has a text
  // for each of slots 6..11. For slot 12 with Isy -2 and Jbt 1 the Isy column is empty, so the
  // result is Mphas_.
  const auto& row = Body_Prefixes[std::size_t(slot - 12)];
  const bool applies[4] = {ph.Isy == -2, std::abs(jbt) == 1 || std::abs(jbt) == 10, std::abs(jbt) == 4, true};
  for (std::size_t c = 0; c < row.size(); ++c)
    if (applies[c] && row[c] != nullptr) return row[c];
  return "";
}

// The number a slot carries: decoded, or read from its codeword.
int Slot_Number(float mult, int lcode) { return Refinement_Codes::Codes_Decoded ? lcode : Codeword_Number(mult); }
// The decoded number of a domain population arrives as a float and is cut to an int here.
int Population_Number(float mult, float lcode) {
  return Refinement_Codes::Codes_Decoded ? int(lcode) : Codeword_Number(mult);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Atom, propagation-vector and domain names
// ---------------------------------------------------------------------------------------

void Atom_Parameter_Names(int atom, int slot, int phase, std::string& name, int length) {
  // Cleared before the slot is tested, so a slot of 0 or less gives an empty name and not the
  // caller's old text.
  name.clear();
  if (slot <= 0) return;
  const std::string label(QZTV_Strings::Trim(Atom(atom).Atom_Label));
  const std::string ph = Name_Text::Short_Number(phase);
  // Slots from 19 are counted from 1 after FF: slot 20 of atom Fe1 in phase 1 becomes FF2_Fe1_ph1.
  if (slot >= 19) {
    name = Name_Text::Fit("FF" + Name_Text::Short_Number(slot - 18) + "_" + label + "_ph" + ph, length, true);
    return;
  }
  // Value[11] is slot 12 counted from 0; it decides between the Cartesian and spherical texts for
  // Jbt -6.
  const std::string prefix = Atom_Prefix(slot, Phase(phase), Atom(atom).Slots.Value[11]);
  name = Name_Text::Fit(prefix + label + "_ph" + ph, length, true);
}

void Kvector_Parameter_Names(int phase, int k, int component, std::string& name, int length) {
  static constexpr std::array<const char*, 3> prefixes = {"Kx_", "Ky_", "Kz_"};
  // The range test keeps the index inside the array; a component outside 1..3 still gets a name,
  // beginning with PVK_unknown.
  const std::string prefix = component >= 1 && component <= 3 ? prefixes[std::size_t(component - 1)] : "PVK_unknown";
  name = Name_Text::Fit(prefix + Name_Text::Short_Number(k) + "_ph" + Name_Text::Short_Number(phase), length, true);
}

void Domain_Parameter_Names(int phase, int population, int domain, std::string& name, int length) {
  const std::string prefix = population == 1 ? "Pop_MagD_" : population == 2 ? "Pop_Chir_MagD_" : "PMagD_unknown";
  name = Name_Text::Fit(prefix + Name_Text::Short_Number(domain) + "_ph" + Name_Text::Short_Number(phase), length, true);
}

// For 12 and 7 the result is (a,i2,a,i1).
void Name_Number_Format(int first, int second, std::string& format) {
  if (first <= 0) return;
  const int k = first <= 9 ? 1 : first <= 99 ? 2 : 3;
  const int l = second <= 9 ? 1 : 2;
  format = "(a,i" + std::to_string(k) + ",a,i" + std::to_string(l) + ")";
}

// ---------------------------------------------------------------------------------------
// All names of a job
// ---------------------------------------------------------------------------------------

void Build_Parameter_Names(int N) {
  using Run_Dimensions::NAMPAR;
  // Entry n tells whether number n has been dealt with. Entry 0 is unused, and a negative N still
  // gives a valid vector of one entry, with every number then refused below.
  std::vector<bool> named(std::size_t(std::max(N, 0)) + 1, false);
  auto name_once = [&](int n, auto&& write) {
    if (n < 1 || n > N || named[std::size_t(n)]) return;
    // A number beyond the end of NAMPAR, or any number while NAMPAR is not allocated, writes
    // nothing but is still marked as dealt with.
    if (NAMPAR.allocated() && n <= NAMPAR.ubound()) write(NAMPAR(n));
    named[std::size_t(n)] = true;
  };
  constexpr int field = 20;
  int first_atom = 0;
  for (int p = 1; p <= Job.Nph; ++p) {
    Phase_Record& ph = Phase(p);
    // Atoms are numbered through all phases: with 3 and 5 atoms, phase 2 takes atoms 4..8. The
    // NATS bound stops the walk at the limit for atoms even if the phase counts add up to more.
    for (int a = first_atom + 1; a <= std::min(first_atom + ph.Nat, Engine_Limits::NATS); ++a) {
      const auto& slots = Atom(a).Slots;
      for (int s = 1; s <= Engine_Limits::NAT_P; ++s)
        name_once(Slot_Number(slots.Mult[std::size_t(s - 1)], slots.Lcode[std::size_t(s - 1)]),
                  [&](std::string& nm) { Atom_Parameter_Names(a, s, p, nm, field); });
    }
    first_atom += ph.Nat;
    for (int k = 1; k <= Refinement_Codes::Kvec_Count(ph); ++k)
      for (int c = 1; c <= 3; ++c)
        name_once(Slot_Number(ph.Kvec_Mult[std::size_t(k - 1)][std::size_t(c - 1)],
                              ph.Kvec_Lcode[std::size_t(k - 1)][std::size_t(c - 1)]),
                  [&](std::string& nm) { Kvector_Parameter_Names(p, k, c, nm, field); });
    if (ph.Domain_Set_Index != 0) {
      const Magnetic_Domain_Set& set = Magnetic_Domain_Sets(ph.Domain_Set_Index);
      for (int d = 1; d <= Refinement_Codes::Domain_Count(set); ++d)
        for (int e = 1; e <= 2; ++e)
          name_once(Population_Number(set.Pop_Mult[std::size_t(d - 1)][std::size_t(e - 1)],
                                      set.Pop_Lcode[std::size_t(d - 1)][std::size_t(e - 1)]),
                    [&](std::string& nm) { Domain_Parameter_Names(p, e, d, nm, field); });
    }
  }
  // Runs after the loop over phases, so a number shared by an atom slot and a global slot keeps
  // the atom's name.
  for (int f = 1; f <= Run_Dimensions::NPATT; ++f) {
    for (int p = 1; p <= Job.Nph; ++p) {
      const auto& slots = Phase_Pattern(p, f).Slots;
      for (int s = 1; s <= Engine_Limits::MPAR; ++s)
        name_once(Slot_Number(slots.Mult[std::size_t(s - 1)], slots.Lcode[std::size_t(s - 1)]),
                  [&](std::string& nm) { Phase_Parameter_Names(p, s, f, nm, field); });
    }
    const auto& global = Pattern(f).Global;
    for (int s = 1; s <= Engine_Limits::NGL; ++s)
      name_once(Slot_Number(global.Mult[std::size_t(s - 1)], global.Lcode[std::size_t(s - 1)]),
                [&](std::string& nm) { Pattern_Parameter_Names(s, f, nm, field); });
  }
}

}  // namespace Parameter_Names

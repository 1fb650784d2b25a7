// The names of a job listed in one go, and a name taken back to the slot it was made for.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Parameter_Names.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

namespace Parameter_Names {

using namespace Engine_State;

std::vector<std::string> Parameter_Name_List;
std::vector<int> Pattern_Name_Count;
// 1 after Count_Parameter_Names ran out of memory for the list, in which case its count is 0;
// reset to 0 by each call before it allocates.
int Name_List_Allocation_Status = 0;

namespace {

// Pairs a text with its slot. Several texts may lead to one slot, as SyCos and Dtt1 both do to
// slot 2, so the way from name to slot cannot be turned round with these tables.
struct Table_Entry {
  std::string_view text;
  int slot;
};

// Compared with the whole part before _pat, except Bck_, which is only the head of a name and is
// followed by a number. The parser knows that entry by its slot 14, so no other entry may use 14.
constexpr std::array<Table_Entry, 17> Pattern_Table = {{
    {"Zero", 1}, {"SyCos", 2}, {"Dtt1", 2}, {"SySin", 3}, {"Dtt2", 3}, {"Ztherm", 4},
    {"Dtt1t", 5}, {"Dtt2t", 6}, {"Xcross", 7}, {"Wcross", 8}, {"Lambda", 9}, {"TOF_2Theta", 9},
    {"P0_mabs", 10}, {"Cp_mabs", 11}, {"Tau_mabs", 12}, {"Lambda_rat", 13}, {"Bck_", 14},
}};

// Heads of atom names, with the atom label as the rest. The 19 of FF marks a numbered head: the
// parser replaces it by 18 plus the number that follows.
constexpr std::array<Table_Entry, 48> Atom_Table = {{
    {"X_", 1},      {"Y_", 2},      {"Z_", 3},      {"Biso_", 4},   {"Occ_", 5},    {"C1_", 6},
    {"Rx_", 6},     {"Rmom_", 6},   {"Mr_", 6},     {"C2_", 7},     {"Ry_", 7},     {"RPhi_", 7},
    {"ThRGB_", 7},  {"Mi_", 7},     {"C3_", 8},     {"Rz_", 8},     {"RThet_", 8},  {"PhRGB_", 8},
    {"HChi_", 8},   {"C4_", 9},     {"Ix_", 9},     {"Imon_", 9},   {"Dm_In_", 9},  {"HPhi_", 9},
    {"C5_", 10},    {"Iy_", 10},    {"IPhi_", 10},  {"TheIn_", 10}, {"HThet_", 10}, {"C6_", 11},
    {"Iz_", 11},    {"IThet_", 11}, {"PhiIn_", 11}, {"Mphas_", 12}, {"X_RGB_", 12}, {"C7_", 13},
    {"bet11_", 13}, {"Y_RGB_", 13}, {"C8_", 14},    {"bet22_", 14}, {"Z_RGB_", 14}, {"C9_", 15},
    {"bet33_", 15}, {"ChRGB_", 15}, {"bet12_", 16}, {"bet13_", 17}, {"bet23_", 18}, {"FF", 19},
}};

// The phase table without its three special-reflection entries, which are read with the
// phase's special-reflection base and the reflection number instead.
constexpr std::array<Table_Entry, 130> Phase_Table = {{
    {"Scale1", 1},    {"Scale", 1},     {"Scale2", 2},    {"Bover", 2},     {"Scale3", 3},    {"Sig-2", 3},
    {"U-left", 3},    {"U-cagl", 3},    {"Scale4", 4},    {"Sig-1", 4},     {"V-left", 4},    {"V-cagl", 4},
    {"Scale5", 5},    {"Sig-0", 5},     {"W-left", 5},    {"W-cagl", 5},    {"Cell_A", 6},    {"Cell_B", 7},
    {"Cell_C", 8},    {"Cell_D", 9},    {"Cell_E", 10},   {"Cell_F", 11},   {"Scale6", 12},   {"Or1", 12},
    {"Ext1", 13},     {"Or2", 13},      {"Ext2", 14},     {"Alpha0", 14},   {"Asym1", 14},    {"Ext3", 15},
    {"XTOF", 15},     {"X-left", 15},   {"X-tan", 15},    {"Ext4", 16},     {"YTOF", 16},     {"Y-left", 16},
    {"Y-cos", 16},    {"Ext5", 17},     {"ExtTOF", 17},   {"EtaPV", 17},    {"MPears", 17},   {"Ext6", 18},
    {"Strain1", 18},  {"Ext7", 19},     {"Strain2", 19},  {"Strain3", 20},  {"Strain4", 21},  {"Strain5", 22},
    {"Strain6", 23},  {"Strain7", 24},  {"Strain8", 25},  {"Strain9", 26},  {"Strain10", 27}, {"Strain11", 28},
    {"Strain12", 29}, {"Strain13", 30}, {"Strain14", 31}, {"Strain15", 32}, {"LorStr", 33},   {"Z1", 34},
    {"G-Size", 34},   {"Beta0", 35},    {"Asym2", 35},    {"Alpha1", 36},   {"Asym3", 36},    {"Beta1", 37},
    {"Asym4", 37},    {"Shift1", 38},   {"Shift2", 39},   {"Shift3", 40},   {"TOF_Abs1", 41}, {"SL_asym", 41},
    {"Shp1", 41},     {"TOF_Abs2", 42}, {"DL_asym", 42},  {"Shp2", 42},     {"U-Lam2", 43},   {"V-Lam2", 44},
    {"W-Lam2", 45},   {"Gam-2", 46},    {"U-Rght", 46},   {"Gam-1", 47},    {"V-Rght", 47},   {"Gam-0", 48},
    {"W-Rght", 48},   {"LStr", 49},     {"EtaRght0", 49}, {"LSiz", 50},     {"X-Rght", 50},   {"Z0", 51},
    {"L-Size", 51},   {"Size1", 51},    {"Size2", 52},    {"Size3", 53},    {"Size4", 54},    {"Size5", 55},
    {"Size6", 56},    {"Size7", 57},    {"Size8", 58},    {"Size9", 59},    {"Alph0t", 60},   {"Beta0t", 61},
    {"Alph1t", 62},   {"Beta1t", 63},   {"D2_Shf", 64},   {"D4_Shf", 70},   {"Shf", 64},      {"PO_MDol_", 85},
    {"PO_Frac_", 86}, {"phZero", 95},   {"phSyCos", 96},  {"phSySin", 97},  {"Scale7", 20},   {"Scale8", 21},
    {"Scale9", 22},   {"Scale10", 23},  {"Scale11", 24},  {"Scale12", 25},  {"Scale13", 26},  {"Scale14", 27},
    {"Scale15", 28},  {"Scale16", 29},  {"Scale17", 30},  {"Scale18", 31},  {"Scale19", 32},  {"Scale20", 33},
    {"Scale21", 34},  {"Scale22", 36},  {"Scale23", 37},  {"Scale24", 38},
}};

// Phase-table entries that stand for a run of slots, the number following in the name:
// slot = first + step (n - 1).
struct Numbered_Entry {
  std::string_view text;
  int first;
  int step;
};
constexpr std::array<Numbered_Entry, 5> Numbered_Phase_Entries = {{
    {"D2_Shf", 64, 1}, {"D4_Shf", 70, 1}, {"Shf", 64, 1}, {"PO_MDol_", 85, 2}, {"PO_Frac_", 86, 2},
}};

std::string Upper(std::string_view text) { return QZTV_Strings::Upper_Case(text); }

// substr stops at the end of the text, so a text shorter than the head compares as different and
// needs no length test.
bool Begins_With(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// A free-format integer: blanks around the digits allowed; an empty or other text fails.
int Read_Integer(std::string_view text, int& value) {
  // value is written only on success; on every failing return the caller's variable stays as it
  // was.
  const std::string_view t = QZTV_Strings::Strip(text);
  if (t.empty()) return platform::IOSTAT_END;
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return platform::IOSTAT_READ_VALUE;
  long long v = 0;
  for (std::size_t j = i; j < t.size(); ++j) {
    if (!std::isdigit(static_cast<unsigned char>(t[j]))) return platform::IOSTAT_READ_VALUE;
    v = v * 10 + (t[j] - '0');
    // Tested after each digit, so v cannot outgrow long long however long the text is. The limit
    // is on the digits before the sign is applied, so -2147483647 is the lowest number accepted.
    if (v > INT_MAX) return platform::IOSTAT_READ_OVERFLOW;
  }
  value = int(t[0] == '-' ? -v : v);
  return 0;
}

// The number of the part from..to (0-based, to excluded) into field; status takes the read.
void Read_Part(std::string_view name, std::size_t from, std::size_t to, int& field, int& status) {
  // Both ends are clipped, so callers may pass npos or a position past the end. An empty or
  // reversed range is read as an empty text and gives the end-of-data status, with field left
  // untouched.
  if (from > name.size()) from = name.size();
  if (to > name.size()) to = name.size();
  int value = 0;
  status = Read_Integer(from < to ? name.substr(from, to - from) : std::string_view{}, value);
  if (status == 0) field = value;
}

// Numbers read from a name can be anything, so the atom and phase parsers test them here before
// using them to index the phases.
bool Is_Job_Phase(int n) { return n >= 1 && n <= Job.Nph && n <= Engine_Limits::NPHT; }

// The number of atoms in the phases before this one: with 3 and 5 atoms in phases 1 and 2, phase 3
// gives 8 and its own atoms start at 9.
int First_Atom_Of(int phase) {
  int first = 0;
  for (int p = 1; p < phase; ++p) first += Phase(p).Nat;
  return first;
}

// The atom of the phase whose label is the text; 0 when none.
int Atom_With_Label(int phase, std::string_view label) {
  // Upper and lower case count as different here, unlike in the prefix tables. If two atoms of the
  // phase share a label, the first is returned.
  const int first = First_Atom_Of(phase);
  for (int a = first + 1; a <= std::min(first + Phase(phase).Nat, Engine_Limits::NATS); ++a)
    if (QZTV_Strings::Trim(Atom(a).Atom_Label) == label) return a;
  return 0;
}

// q is the position of _pat. A known text makes the name recognised even if its pattern number
// cannot be read; status then reports the failed read and the pattern stays 0.
bool Parse_Pattern_Name(std::string_view name, std::size_t q, Parsed_Name_Type& parsed, int& status) {
  Read_Part(name, q + 4, name.size(), parsed.Name_Pattern, status);
  const std::string base = Upper(name.substr(0, q));
  for (const Table_Entry& e : Pattern_Table) {
    if (e.slot == 14) {
      if (!Begins_With(base, Upper(e.text))) continue;
      int n = 0;
      parsed.Name_Slot = 0;
      // Reads the digits between Bck_ and _pat: Bck_3_pat1 gives slot 14 + 3 = 17. This read
      // replaces the status of the pattern number, and on failure the slot remains 0.
      Read_Part(name, e.text.size(), q, n, status);
      if (status == 0) parsed.Name_Slot = 14 + n;
      return true;
    }
    if (base == Upper(e.text)) {
      parsed.Name_Slot = e.slot;
      return true;
    }
  }
  return false;
}

bool Parse_Atom_Name(std::string_view name, std::size_t h, Parsed_Name_Type& parsed, int& status) {
  Read_Part(name, h == std::string_view::npos ? 2 : h + 3, name.size(), parsed.Name_Phase, status);
  // The phase number is tested first, so the record is not looked up for a phase outside the job.
  if (!Is_Job_Phase(parsed.Name_Phase) || Phase(parsed.Name_Phase).Nat <= 0) return false;
  const std::string_view base = name.substr(0, h == std::string_view::npos ? name.size() : h);
  const std::string upper = Upper(base);
  // Every prefix the name begins with, the longest first: the label is the rest.
  std::vector<const Table_Entry*> fits;
  for (const Table_Entry& e : Atom_Table)
    if (Begins_With(upper, Upper(e.text))) fits.push_back(&e);
  // Needed because heads overlap: X_RGB_Fe1 begins with both X_RGB_ and X_. Taking the longer
  // first finds atom Fe1 in slot 12; only if there is no such atom is X_ tried, with the label
  // RGB_Fe1.
  std::stable_sort(fits.begin(), fits.end(),
                   [](const Table_Entry* a, const Table_Entry* b) { return a->text.size() > b->text.size(); });
  for (const Table_Entry* e : fits) {
    int slot = e->slot;
    // Cut from the name as given, not from its upper-case copy, because labels are compared with
    // their case.
    std::string_view label = base.substr(e->text.size());
    // FF carries a number before its label: FF2_Fe1 gives slot 18 + 2 = 20 and label Fe1. Without
    // an underscore or a readable number the entry is passed over.
    if (e->slot == 19) {
      const std::size_t underscore = base.find('_');
      if (underscore == std::string_view::npos) continue;
      int n = 0;
      Read_Part(name, 2, underscore, n, status);
      if (status != 0) continue;
      slot = 18 + n;
      label = base.substr(underscore + 1);
    }
    const int atom = Atom_With_Label(parsed.Name_Phase, label);
    if (atom == 0) continue;
    parsed.Name_Slot = slot;
    parsed.Name_Atom = atom;
    return true;
  }
  return false;
}

// Tries, in this order, the fixed texts, the numbered entries, the phase's own further labels and
// the special reflections. The first two need only the text; the last two look into the phase
// record and so need a valid phase.
bool Parse_Phase_Name(std::string_view name, std::size_t h, std::size_t q, Parsed_Name_Type& parsed, int& status) {
  Read_Part(name, h + 3, q, parsed.Name_Phase, status);
  Read_Part(name, q + 4, name.size(), parsed.Name_Pattern, status);
  const std::string base = Upper(name.substr(0, h));
  for (const Table_Entry& e : Phase_Table)
    if (base == Upper(e.text)) {
      parsed.Name_Slot = e.slot;
      return true;
    }
  for (const Numbered_Entry& e : Numbered_Phase_Entries) {
    const std::string head = Upper(e.text);
    int n = 0;
    // The rest after the head must be a number and nothing else, or the next entry is tried.
    // D4_Shf2 gives 70 + 1 * (2 - 1) = 71, and PO_Frac_3 gives 86 + 2 * (3 - 1) = 90.
    if (Begins_With(base, head) && Read_Integer(std::string_view(base).substr(head.size()), n) == 0) {
      parsed.Name_Slot = e.first + e.step * (n - 1);
      return true;
    }
  }
  const int phase = parsed.Name_Phase, pattern = parsed.Name_Pattern;
  if (!Is_Job_Phase(phase)) return false;
  const Phase_Record& ph = Phase(phase);
  const std::string text = Upper(name);
  // Built from the numbers just read and compared right behind the label, so a label that is
  // merely the start of a longer one does not match. A name that writes its phase with a leading
  // zero does not match either.
  const std::string suffix = "_PH" + std::to_string(phase) + "_PAT" + std::to_string(pattern);
  for (int g = 1; g <= std::min(ph.Furth, Engine_Limits::MPAR); ++g) {
    const std::string label = Upper(QZTV_Strings::Trim(ph.Furth_Label[std::size_t(g - 1)]));
    if (!label.empty() && Begins_With(text, label + suffix)) {
      parsed.Name_Slot = 97 + g;  // further parameter g of every phase, as the names give it
      return true;
    }
  }
  // The pattern number is checked before it serves as an index; a phase without special
  // reflections in that pattern has no such names.
  if (pattern < 1 || pattern > Run_Dimensions::NPATT || Phase_Pattern(phase, pattern).Nsp_Ref == 0) return false;
  // The order matters: the position of a text is its offset within the five slots of a reflection.
  static constexpr std::array<std::string_view, 5> texts = {"DHG2_REF", "DHLO_REF", "SHFT_REF", "DUS1_REF", "DYG2_REF"};
  int slot = 0;
  for (std::size_t m = 0; m < texts.size(); ++m) {
    if (text.find(texts[m]) == std::string::npos) continue;
    // Each of the five texts is 8 characters long, so the reflection number starts at position 8
    // and runs to the next underscore. DHLO_REF3 has m = 1 and n = 3, which gives the base + 5 * 2
    // + 1 + 1, or base + 12.
    const std::size_t underscore = text.find('_', 8);
    int n = 0;
    Read_Part(text, 8, underscore, n, status);
    if (status == 0) slot = ph.Special_Ref_Base + 5 * (n - 1) + int(m) + 1;
  }
  if (slot == 0) return false;
  parsed.Name_Slot = slot;
  return true;
}

}  // namespace

// Sorts a name by its markers and hands it to the parser for that kind. The markers _pat and _ph
// and the heads Kx, Ky and Kz must be in this case, whereas the texts in the tables match in any
// case.
void Parse_Parameter_Name(const std::string& name_in, Parsed_Name_Type& parsed, int& status) {
  status = 0;
  parsed = Parsed_Name_Type{};
  // Positions count from the name's first non-blank character.
  const std::string_view name = QZTV_Strings::Strip(name_in);
  const std::string_view head = name.substr(0, 2);
  const std::size_t q = name.find("_pat");
  const std::size_t h = name.find("_ph");
  const bool has_q = q != std::string_view::npos, has_h = h != std::string_view::npos;
  bool recognised = false;
  if (has_q) {
    // Cell_A_ph1_pat1 has _ph ahead of _pat and is a phase name; Zero_pat1 has no _ph and is a
    // pattern name.
    parsed.Name_Kind = has_h && h < q ? 3 : 1;
    recognised = parsed.Name_Kind == 3 ? Parse_Phase_Name(name, h, q, parsed, status)
                                       : Parse_Pattern_Name(name, q, parsed, status);
  } else if (head == "Kx" || head == "Ky" || head == "Kz") {
    parsed.Name_Kind = 4;
    // x, y and z follow one another in the character set, so Kx, Ky and Kz give 1, 2 and 3.
    parsed.Name_Slot = head[1] - 'x' + 1;
    const std::size_t underscore = name.find('_');
    Read_Part(name, has_h ? h + 3 : name.size(), name.size(), parsed.Name_Phase, status);
    // Read after the phase, so status ends with the result for the vector number. Without any
    // underscore, npos + 1 wraps to 0 and the read starts at the K, which fails as a number.
    Read_Part(name, underscore + 1, has_h ? h : name.size(), parsed.Name_Kvector, status);
    recognised = true;
  } else {
    parsed.Name_Kind = 2;
    recognised = Parse_Atom_Name(name, has_h ? h : std::string_view::npos, parsed, status);
  }
  // The parsers may have filled the kind, phase or pattern before giving up, so everything is
  // reset and any read status is replaced by 1.
  if (!recognised) {
    parsed = Parsed_Name_Type{};
    status = 1;
  }
}

// ---------------------------------------------------------------------------------------
// The list of names
// ---------------------------------------------------------------------------------------

namespace {

// How many names a pattern lists beyond its first 13. A value of 2 or more counts for itself; 1,
// -2 and everything below -4 add none.
int Background_Names(int nba) {
  if (nba >= 2) return nba;
  switch (nba) {
    case 0: return 6;
    case -1: return 18;
    case -3: return 12;
    case -4: return 18;
    default: return 0;
  }
}

// Slots listed for an atom by its type code; none for a code outside 0..5.
int Atom_Slots_Listed(int n_t, int jbt) {
  switch (n_t) {
    case 0: return std::abs(jbt) == 4 ? 15 : 5;
    case 1: return 12;
    case 2:
    case 3: return 18;
    case 4:
    case 5: return 32;
    default: return 0;
  }
}

}  // namespace

// Works in two passes: it first adds up the room needed, then allocates once and writes the names
// in order. A slot group added to the writing loops must be added to the total as well, or the
// list fills up early and the last names are dropped.
void Count_Parameter_Names(int& count) {
  // Both counts are held to the engine's limits, so the loops below cannot index patterns or
  // phases beyond them.
  const int npatt = std::clamp(Run_Dimensions::NPATT, 0, Engine_Limits::Max_Patterns);
  const int nph = std::clamp(Job.Nph, 0, Engine_Limits::NPHT);
  const bool integrated = Job.Cry > 0;
  std::int64_t total = 0;
  // 32 is the largest count Atom_Slots_Listed returns, so this is an upper bound for the atoms.
  // Entries not needed stay empty strings behind the first count ones.
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) total += 32LL * std::as_const(Phase)(n).Nat;
  Pattern_Name_Count.assign(std::size_t(npatt) + 1, 0);
  if (integrated) {
    total += 20LL * nph;
  } else {
    for (int f = 1; f <= npatt; ++f) {
      // With Nba 0 this is 13 + 6 = 19 names for the pattern.
      Pattern_Name_Count[std::size_t(f)] = 13 + Background_Names(Pattern(f).Nba);
      total += Pattern_Name_Count[std::size_t(f)];
    }
    // The cast comes first so that the whole product is formed in 64 bits.
    total += std::int64_t(Engine_Limits::MPAR) * npatt * nph;
    // Every listed vector counts, also those of a phase whose k and -k are distinct.
    for (int p = 1; p <= nph; ++p) total += 3LL * Phase(p).Nvk;
  }
  for (int p = 1; p <= nph; ++p) total += Phase(p).Furth;

  // Set before the allocation, so a caller sees 0 names if that fails.
  count = 0;
  Parameter_Name_List.clear();
  // Asks for the old block to be released first; otherwise it could still be held while a larger
  // one is allocated.
  Parameter_Name_List.shrink_to_fit();
  Name_List_Allocation_Status = 0;
  try {
    Parameter_Name_List.resize(std::size_t(std::max<std::int64_t>(total, 0)));
  } catch (const std::bad_alloc&) {
    Name_List_Allocation_Status = 1;
    return;
  }
  const int length = Listed_Name_Length;
  // Returns false as soon as the list is full, also right after writing the last entry, and the
  // callers then leave the whole function. With a total of 3, the third call writes its name and
  // returns false.
  auto add = [&](auto&& write) {
    if (count >= total) return false;
    write(Parameter_Name_List[std::size_t(count)]);
    ++count;
    return count < total;
  };
  if (!integrated)
    for (int f = 1; f <= npatt; ++f)
      for (int s = 1; s <= Pattern_Name_Count[std::size_t(f)]; ++s)
        if (!add([&](std::string& nm) { Pattern_Parameter_Names(s, f, nm, length); })) return;
  int first_atom = 0;
  for (int p = 1; p <= nph; ++p) {
    const Phase_Record& ph = Phase(p);
    for (int a = first_atom + 1; a <= std::min(first_atom + ph.Nat, Engine_Limits::NATS); ++a)
      for (int s = 1; s <= Atom_Slots_Listed(Atom(a).N_t, ph.Jbt); ++s)
        if (!add([&](std::string& nm) { Atom_Parameter_Names(a, s, p, nm, length); })) return;
    first_atom += ph.Nat;
    // Left out for an integrated job, for which the total above sets aside no room for vectors.
    if (!integrated)
      for (int k = 1; k <= std::clamp(ph.Nvk, 0, Engine_Limits::N_EQ); ++k)
        for (int c = 1; c <= 3; ++c)
          if (!add([&](std::string& nm) { Kvector_Parameter_Names(p, k, c, nm, length); })) return;
  }
  // An integrated job lists slots 1..19 of each phase under pattern 1, within the 20 per phase
  // counted above; otherwise every phase slot is listed for each pattern.
  if (integrated) {
    for (int p = 1; p <= nph; ++p)
      for (int s = 1; s <= 19; ++s)
        if (!add([&](std::string& nm) { Phase_Parameter_Names(p, s, 1, nm, length); })) return;
  } else {
    for (int f = 1; f <= npatt; ++f)
      for (int p = 1; p <= nph; ++p)
        for (int s = 1; s <= Engine_Limits::MPAR; ++s)
          if (!add([&](std::string& nm) { Phase_Parameter_Names(p, s, f, nm, length); })) return;
  }
}

}  // namespace Parameter_Names

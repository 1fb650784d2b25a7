// The phase commands that steer the automatic numbering: DLIM, VARY and FIX on the phase
// name line; DLIM, VARY, FIX, FIX_ and SAME lines of the phase's COMMANDS block.  Keywords
// are upper case and words lower case, as written.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>

namespace Refinement_Codes {

using namespace Engine_State;

namespace {

// A multiplier read from the text at a position; 1.0 when none can be read.
float Read_Multiplier(const std::string& text, std::size_t from) {
  float v = 1.0f;
  // The position is tested first because substr throws when it starts past the end. A failed read
  // returns a literal 1.0, so the result does not depend on what the reader left in v.
  if (from >= text.size() || platform::List_Read(std::string_view(text).substr(from), v) != 0) return 1.0f;
  return v;
}

// The keyword b: a word of its own (a b inside a word, such as the label of xyz_Nb1, is
// not it).  Position, or npos.
std::size_t Find_B_Word(const std::string& text, std::size_t from = 0, std::size_t to = std::string::npos) {
  to = std::min(to, text.size());
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] != 'b') continue;
    const bool starts = i == 0 || text[i - 1] == ' ';
    // The underscore in b_Fe1 fails this test, which keeps a label word from counting as the
    // keyword. The end of the text counts as a blank.
    const bool ends = i + 1 >= text.size() || text[i + 1] == ' ';
    if (starts && ends) return i;
  }
  return std::string::npos;
}

// Every label that follows a label word in the line: the 6 characters after the word, cut at
// the first blank; at most 48 occurrences, and the list keeps at most 48 labels.
void Add_Labels(const std::string& line, std::string_view word, std::vector<std::string>& list) {
  int found = 0;
  for (std::size_t at = line.find(word); at != std::string::npos && found < Max_Command_Labels;
       at = line.find(word, at + 1), ++found) {
    std::string label = line.substr(at + word.size(), 6);
    // With "xyz_Nb1 x_O2" the six characters after xyz_ are "Nb1 x_", and the cut leaves Nb1.
    label = label.substr(0, label.find(' '));
    if (int(list.size()) < Max_Command_Labels) list.push_back(label);
  }
}

void Read_Label_Words(const std::string& line, Phase_Command_Settings::Label_Lists& lists) {
  Add_Labels(line, "xyz_", lists.Xyz);
  Add_Labels(line, "x_", lists.X);
  Add_Labels(line, "y_", lists.Y);
  // The leading blank keeps the tail of xyz_ from being read as a z label; xyz_ contains neither
  // x_ nor y_, so those need no such guard.
  Add_Labels(line, " z_", lists.Z);
  Add_Labels(line, "b_", lists.B);
}

bool Has_Label(const std::vector<std::string>& list, const std::string& label) {
  const std::string_view own = QZTV_Strings::Trim(label);
  for (const std::string& l : list)
    if (QZTV_Strings::Trim(l) == own) return true;
  return false;
}

// Tells the whole-phase word xyz from the label word xyz_Fe1. A word that ends the text has no
// underscore after it.
bool Followed_By_Underscore(const std::string& text, std::size_t at, std::size_t length) {
  return at + length < text.size() && text[at + length] == '_';
}

// Types compare by their first four characters without outer blanks, so both sides of a comparison
// must pass through here.
std::string Type_Key(std::string_view text) { return std::string(QZTV_Strings::Trim(text.substr(0, 4))); }

// A codeword within 0.001 of zero counts as free. One that is already set stays, so the first
// command to write it wins.
void Set_When_Free(float& code, float value) {
  if (std::fabs(code) < 0.001f) code = value;
}

// The next parameter number, multiplier 1, for a free codeword.
void Number_When_Free(float& code) {
  // The codeword is ten times the parameter number plus the multiplier: with Maximum_Lcode at 12,
  // a free code becomes 131 and the counter 13. A code already taken uses up no number.
  if (std::fabs(code) < 0.001f) code = 10.0f * float(++Maximum_Lcode) + 1.0f;
}

// Decides where the B codes sit: slots 12..17 for these kinds, slot 3 for the others.
bool Anisotropic(int n_t) { return n_t == 2 || n_t == 3 || n_t == 5; }

}  // namespace

void Read_Dlim_Keywords(int phase, const std::string& text, bool command_line) {
  int n_pat = 0;
  float dlim = 0.0f;
  std::size_t at = command_line ? (text.compare(0, 4, "DLIM") == 0 ? 0 : text.find("DLIM", 5)) : text.find("DLIM");
  while (at != std::string::npos) {
    // Steps over the keyword and one separator, so "DLIM 2 0.35" is read from "2 0.35" and gives
    // pattern 2 the limit 0.35. An empty rest counts as a failed read.
    const std::size_t from = at + 5;
    const int status = from < text.size() ? platform::List_Read(std::string_view(text).substr(from), n_pat, dlim) : 1;
    Run_IO::Write_Screen_Line(platform::Format("(a,i3,f8.3)", " Values of n_pat and dlim: ", n_pat, dlim));
    // A pattern outside the job has no limit to take.
    if (status == 0 && n_pat >= 1 && n_pat <= Run_Dimensions::NPATT && n_pat <= Engine_Limits::Max_Patterns)
      Phase_Pattern(phase, n_pat).Phase_Dlim = dlim;
    else
      Run_IO::Write_Screen_Line(" => W A R N I N G: Dlim not applied!");
    // A rejected entry does not stop the scan, and a later entry for the same pattern overwrites
    // the earlier one.
    at = text.find("DLIM", at + 1);
  }
}

void Read_Name_Line_Keywords(const std::string& name, Phase_Command_Settings& s) {
  const std::size_t iv = name.find("VARY");
  const std::size_t fx = name.find("FIX");
  if (iv != std::string::npos) {
    const std::size_t end = fx != std::string::npos ? fx : name.size();
    // The section stops at FIX, so in "VARY xyz FIX b" the b is not varied. When FIX comes first,
    // end - iv would wrap around, hence the test and the empty section.
    const std::string section = iv < end ? name.substr(iv, end - iv) : std::string();
    if (const std::size_t p = section.find("xyz"); p != std::string::npos) {
      s.Vary_Xyz = true;
      s.Xyz_Multiplier = Read_Multiplier(section, p + 4);
    }
    if (const std::size_t p = section.find("mxmymz"); p != std::string::npos) {
      s.Vary_Mxmymz = true;
      s.Mxmymz_Multiplier = Read_Multiplier(section, p + 7);
    }
    if (const std::size_t p = Find_B_Word(section); p != std::string::npos) {
      s.Vary_B = true;
      s.B_Multiplier = Read_Multiplier(section, p + 2);
    }
    if (section.find("cell") != std::string::npos) s.Vary_Cell = true;
  }
  if (fx != std::string::npos) {
    const std::string rest = name.substr(fx);
    if (rest.find("xyz") != std::string::npos) s.Fix_Xyz = true;
    if (rest.find("mxmymz") != std::string::npos) s.Fix_Mxmymz = true;
    // No label list is filled from the name line, so a b_ word here fixes B for the whole phase.
    if (Find_B_Word(rest) != std::string::npos || rest.find(" b_") != std::string::npos) s.Fix_B = true;
    if (rest.find("cell") != std::string::npos) s.Fix_Cell = true;
  }
}

// Works on a copy without leading blanks; the stored line itself changes only for SAME. A blank
// line or an unknown key leaves everything as it was.
void Read_Command_Line(int phase, std::string& stored, Phase_Command_Settings& s) {
  const std::size_t lead = stored.find_first_not_of(' ');
  if (lead == std::string::npos) return;
  const std::string line = stored.substr(lead);
  const std::string key = line.substr(0, 4);
  if (key == "DLIM") {
    Read_Dlim_Keywords(phase, line, true);
  } else if (key == "VARY") {
    // With "VARY xyz_Fe1" the whole-phase flag stays off and only the label list below takes the
    // atom.
    if (const std::size_t p = line.find("xyz"); p != std::string::npos && !Followed_By_Underscore(line, p, 3)) {
      s.Vary_Xyz = true;
      s.Xyz_Multiplier = Read_Multiplier(line, p + 4);
    }
    if (const std::size_t p = line.find("mxmymz"); p != std::string::npos && !Followed_By_Underscore(line, p, 6)) {
      s.Vary_Mxmymz = true;
      s.Mxmymz_Multiplier = Read_Multiplier(line, p + 6);
    }
    if (const std::size_t p = Find_B_Word(line); p != std::string::npos) {
      s.Vary_B = true;
      s.B_Multiplier = Read_Multiplier(line, p + 2);
    }
    if (line.find("cell") != std::string::npos) s.Vary_Cell = true;
    Read_Label_Words(line, s.Vary_Labels);
  } else if (key == "FIX_") {
    std::array<std::string, 10> words;
    int count = 0;
    QZTV_Strings::Get_Words(line.size() > 7 ? line.substr(7) : std::string(), words, count);
    // Each FIX_ line replaces the types of the one before; it does not add to them.
    s.Fixed_Types.clear();
    for (int i = 0; i < std::min(count, 10); ++i) s.Fixed_Types.push_back(words[std::size_t(i)].substr(0, 4));
  } else if (key == "SAME") {
    std::array<std::string, 20> words;
    int count = 0;
    const std::size_t from = 9;
    QZTV_Strings::Get_Words(line.size() > from ? line.substr(from) : std::string(), words, count);
    count = std::min(count, 20);
    s.Same_Words.assign(words.begin(), words.begin() + count);
    for (std::string& w : s.Same_Words) w = w.substr(0, 12);
    s.Same_Numbers.clear();
    // Each pair of type and value reserves one parameter number: with Maximum_Lcode at 20, four
    // words get 21 and 22 and the counter ends at 22. An odd last word gets none. The counter must
    // move only after the numbers are taken from it.
    for (int k = 1; k <= count / 2; ++k) s.Same_Numbers.push_back(Maximum_Lcode + k);
    Maximum_Lcode += count / 2;
    // The values lose their minus signs in the stored line (their sign has done its work);
    // the type names keep theirs.
    std::size_t i = lead + from;
    // Walks the same pairs in the stored line, where odd w is a value. Same_Words was copied
    // before this, so it still holds the signs that Apply_Phase_Commands needs.
    for (int w = 0; w < (count / 2) * 2 && i < stored.size(); ++w) {
      while (i < stored.size() && stored[i] == ' ') ++i;
      const std::size_t end = std::min(stored.find(' ', i), stored.size());
      // A blank in place of the minus keeps the line's length, so the positions of later words
      // hold.
      if (w % 2 == 1) std::replace(stored.begin() + std::ptrdiff_t(i), stored.begin() + std::ptrdiff_t(end), '-', ' ');
      i = end;
    }
  } else if (key == "FIX ") {
    if (const std::size_t p = line.find("xyz"); p != std::string::npos && !Followed_By_Underscore(line, p, 3))
      s.Fix_Xyz = true;
    if (Find_B_Word(line) != std::string::npos) s.Fix_B = true;
    if (line.find("cell") != std::string::npos) s.Fix_Cell = true;
    Read_Label_Words(line, s.Fix_Labels);
  }
}

// Hands out a new number for each free B code, six for an anisotropic atom and one otherwise, so
// the numbering follows the order of the calls. A second call for the same atom finds the codes
// taken and changes nothing.
void Apply_Vary_B(const Phase_Command_Settings& s, int a) {
  Atom_Record& atom = Atom(a);
  if (!s.Vary_B && !Has_Label(s.Vary_Labels.B, atom.Atom_Label)) return;
  auto& code = atom.Slots.Mult;
  if (Anisotropic(atom.N_t))
    for (int k = 12; k < 18; ++k) Number_When_Free(code[std::size_t(k)]);
  else
    Number_When_Free(code[3]);
}

// The order of the steps sets the priority: VARY fills free codes only, FIX_ then clears whole
// atoms by type, SAME writes over the B code, and FIX comes last and overrides them all.
void Apply_Phase_Commands(const Phase_Command_Settings& s, int a) {
  Atom_Record& atom = Atom(a);
  auto& code = atom.Slots.Mult;
  const std::string& label = atom.Atom_Label;
  if (Has_Label(s.Vary_Labels.Xyz, label))
    for (int k = 0; k < 3; ++k) Set_When_Free(code[std::size_t(k)], 1.0f);
  if (Has_Label(s.Vary_Labels.X, label)) Set_When_Free(code[0], 1.0f);
  if (Has_Label(s.Vary_Labels.Y, label)) Set_When_Free(code[1], 1.0f);
  if (Has_Label(s.Vary_Labels.Z, label)) Set_When_Free(code[2], 1.0f);
  // Coordinates freed by label already hold 1.0, so this multiplier reaches only those still free.
  // An atom named by x_ alone keeps 1.0 for x and takes the multiplier for y and z.
  if (s.Vary_Xyz)
    for (int k = 0; k < 3; ++k) Set_When_Free(code[std::size_t(k)], s.Xyz_Multiplier);
  if (s.Vary_Mxmymz && (atom.N_t == 1 || atom.N_t == 3))
    for (int k = 5; k < 8; ++k) Set_When_Free(code[std::size_t(k)], s.Mxmymz_Multiplier);
  const std::string type = Type_Key(atom.Typ);
  for (const std::string& t : s.Fixed_Types)
    if (Type_Key(t) == type) code.fill(0.0f);
  // The bound skips an odd last word, which has no entry in Same_Numbers.
  for (std::size_t k = 0; 2 * k + 1 < s.Same_Words.size(); ++k) {
    if (Type_Key(s.Same_Words[2 * k]) != type) continue;
    float v = 1.0f;
    if (platform::List_Read(s.Same_Words[2 * k + 1], v) != 0) v = 1.0f;
    // A negative value also sets the parameter: -0.5 stores 0.5, while 0.5 leaves the stored value
    // alone.
    if (v < 0.0f) atom.Slots.Value[3] = std::fabs(v);
    // Overwrites any earlier code, and all atoms of the type get the same one: number 21 gives
    // 211.
    code[3] = 10.0f * float(s.Same_Numbers[k]) + 1.0f;
    // Only the first pair that matches the type counts.
    break;
  }
  if (Has_Label(s.Fix_Labels.Xyz, label)) code[0] = code[1] = code[2] = 0.0f;
  if (Has_Label(s.Fix_Labels.X, label)) code[0] = 0.0f;
  if (Has_Label(s.Fix_Labels.Y, label)) code[1] = 0.0f;
  if (Has_Label(s.Fix_Labels.Z, label)) code[2] = 0.0f;
  if (Has_Label(s.Fix_Labels.B, label)) {
    if (atom.N_t == 2 || atom.N_t == 3 || std::abs(atom.N_t) == 5)
      std::fill(code.begin() + 12, code.begin() + 18, 0.0f);
    else
      code[3] = 0.0f;
  }
  if (s.Fix_Xyz) code[0] = code[1] = code[2] = 0.0f;
  if (s.Fix_Mxmymz) code[5] = code[6] = code[7] = 0.0f;
  // Clears slot 3 for every atom, which also drops a code shared through SAME; anisotropic atoms
  // lose slots 12..17 as well.
  if (s.Fix_B) {
    code[3] = 0.0f;
    if (Anisotropic(atom.N_t)) std::fill(code.begin() + 12, code.begin() + 18, 0.0f);
  }
}

}  // namespace Refinement_Codes

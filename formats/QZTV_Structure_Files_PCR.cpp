// Phases of a control file read as structures, and the counters of phases and data blocks.
#include "formats/QZTV_Structure_Files.h"

#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cctype>

namespace QZTV_Structure_Files {

using detail::Fail;
using detail::Left_Adjusted;
using detail::Place;
using detail::Place_Range;

namespace {

// Reads one phase of a PCR control file into cell, space group and atoms, and counts the phases of
// PCR files or, chosen by extension, CIF files. Reading and counting share two steps: the number
// of phases is taken from the counters near the top, then the first line of each phase is located.
// The reader scans its phase anew for the cell, the space group and the atoms, so one missing part
// does not hide the next. Line numbers count from 1, so line i is element i - 1. Failures go to
// the shared error state through Fail, followed by an early return.
bool Blank_Or_Comment(std::string_view line) {
  const std::string_view t = Left_Adjusted(line);
  return t.empty() || t[0] == '!';
}

// The line cut before a "#" that is not its first character.
std::string Without_Comment(std::string_view line) {
  const std::string_view t = Left_Adjusted(line);
  // The search starts at the second character; on an empty line it finds nothing and the line
  // comes back empty.
  const auto h = t.find('#', 1);
  return std::string(h == std::string_view::npos ? t : t.substr(0, h));
}

int Numbers(std::string_view text, std::array<float, 30>& v, std::array<int, 30>& iv) {
  int n = 0;
  QZTV_Strings::GETNUM(text, v, iv, n);
  return n;
}

// The number of phases of the control file; 0 with the error state set when it gives none.
int Number_Of_Phases(std::span<const std::string> lines, int n) {
  std::array<float, 30> v{};
  std::array<int, 30> iv{};
  // A line that is not a comment and holds "NPATT " selects the layout with a "!Nph" heading. n
  // must not exceed the number of lines.
  const bool multi = std::any_of(lines.begin(), lines.begin() + n, [](const std::string& l) {
    return !Blank_Or_Comment(l) && l.find("NPATT ") != std::string::npos;
  });
  int phases = 0;
  if (multi) {
    for (int i = 1; i <= n; ++i) {
      // The counters are read from the line right after the heading, so a heading on line n has
      // nothing to give.
      if (!Left_Adjusted(lines[std::size_t(i - 1)]).starts_with("!Nph") || i == n) continue;
      if (Numbers(Left_Adjusted(lines[std::size_t(i)]), v, iv) > 1) {
        phases = iv[0];
        break;
      }
      // The line after this heading held fewer than two numbers; step over it and look for another
      // heading.
      ++i;
    }
  } else {
    for (int i = 2; i <= n; ++i) {
      const std::string& l = lines[std::size_t(i - 1)];
      if (Blank_Or_Comment(l) || Numbers(l, v, iv) <= 3) continue;
      phases = iv[2];
      break;
    }
  }
  if (phases <= 0) {
    Fail(" No Phase information was found in this PCR file. Please, check it! ", Place_Range(1, n));
    return 0;
  }
  if (phases > Max_PCR_Phases) {
    Fail(" More than 21 phases in this PCR file", Place_Range(1, n));
    return 0;
  }
  return phases;
}

// The first line of each phase: the first line that is not a comment after its "Data for
// PHASE" line.  False with the error state set when fewer are found.
bool Locate_Phases(std::span<const std::string> lines, int n, int phases, std::vector<int>& starts) {
  starts.clear();
  bool searching = true;
  for (int i = 1; i <= n && int(starts.size()) < phases; ++i) {
    const std::string_view l = Left_Adjusted(lines[std::size_t(i - 1)]);
    if (searching) {
      if (l.find("Data for PHASE") != std::string_view::npos) searching = false;
    } else if (l.empty() || l[0] != '!') {
      starts.push_back(i);
      searching = true;
    }
  }
  if (int(starts.size()) < phases) {
    Fail(" Locating Phases failed in this PCR. Please, check it!", Place_Range(1, n));
    return false;
  }
  return true;
}

// The first line of first..last that is neither blank nor a comment, after line `after`.
int Next_Data_Line(std::span<const std::string> lines, int after, int last) {
  for (int i = after + 1; i <= last; ++i)
    if (!Blank_Or_Comment(lines[std::size_t(i - 1)])) return i;
  // Lines count from 1, so 0 can stand for "none".
  return 0;
}

// "Fe" from FE3+, "O" from O2-: the second character only when it is a letter.
std::string Symbol_Of_Type(std::string_view type) {
  if (type.empty()) return std::string();
  std::string s = QZTV_Strings::Upper_Case(type.substr(0, 1));
  // The cast matters because isalpha is undefined for a negative char.
  if (type.size() > 1 && std::isalpha(static_cast<unsigned char>(type[1]))) s += QZTV_Strings::Lower_Case(type.substr(1, 1));
  return s;
}

// Counts the phases of the lines of a control file and fills the counter outputs.
void Count_Phases_Of_Lines(const File_Lines_Type& f, int& N_Phases, std::vector<std::string>& Phase_Names,
                           std::vector<std::array<int, 2>>& Phase_Lines) {
  const int n = f.Line_Count;
  N_Phases = Number_Of_Phases(f.Line_Texts, n);
  if (N_Phases == 0) return;
  std::vector<int> starts;
  if (!Locate_Phases(f.Line_Texts, n, N_Phases, starts)) return;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // The starting line of a phase is also its name. Entries are appended, so the lists must
    // arrive empty.
    Phase_Names.push_back(std::string(QZTV_Strings::Trim(Left_Adjusted(f.Line_Texts[std::size_t(starts[k] - 1)]))));
    // Starts at 42 and 90 in 130 lines give the ranges 42 to 89 and 90 to 130.
    Phase_Lines.push_back({starts[k], k + 1 < starts.size() ? starts[k + 1] - 1 : n});
  }
}

}  // namespace

void Read_PCR_Phase(std::span<const std::string> Lines, int n, Cell_Type& Cell, SpaceGroup_Type& SpG,
                    Atom_Set_Type& Atoms, std::optional<std::string_view> Frame, std::optional<int> Phase) {
  // Atoms and space group are emptied before anything can fail; the cell keeps the caller's values
  // until a cell line is read.
  Atoms = Atom_Set_Type{};
  SpG = SpaceGroup_Type{};
  // Number_Of_Phases steps n lines on from the first, so n has to lie within the text.
  n = std::clamp(n, 0, int(Lines.size()));
  const int phases = Number_Of_Phases(Lines, n);
  if (phases == 0) return;
  std::vector<int> starts;
  if (!Locate_Phases(Lines, n, phases, starts)) return;
  const int p = Phase.value_or(1);
  if (p < 1 || p > phases) {
    Fail(" => The phase " + std::to_string(p) + " is not in this PCR file (it holds " + std::to_string(phases) + ")",
         Place_Range(1, n));
    return;
  }
  const int first = starts[std::size_t(p - 1)];
  const int last = p < phases ? starts[std::size_t(p)] : n;
  std::array<float, 30> v{};
  std::array<int, 30> iv{};

  // Cell: the line after the one that names alpha and gamma.
  for (int i = first; i <= last; ++i) {
    const std::string& l = Lines[std::size_t(i - 1)];
    if (l.find("alpha") == std::string::npos || l.find("gamma") == std::string::npos) continue;
    const int c = Next_Data_Line(Lines, i, last);
    if (c == 0) break;
    // Exactly six numbers, three lengths and three angles. A "#" remark is cut off first so that
    // digits in it are not counted.
    if (Numbers(Without_Comment(Lines[std::size_t(c - 1)]), v, iv) != 6) {
      Fail(" => Problems reading Cell Parameters on PCR file ", Place(c));
      return;
    }
    QZTV_Cell_Metrics::Set_Cell_Record({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, Cell, Frame);
    break;
  }

  for (int i = first; i <= last; ++i) {
    const std::string& l = Lines[std::size_t(i - 1)];
    const auto at = l.find("<--Space");
    if (Blank_Or_Comment(l) || at == std::string::npos) continue;
    const std::string_view before = Left_Adjusted(std::string_view(l).substr(0, at));
    const std::string symbol(QZTV_Strings::Trim(before.substr(0, std::min<std::size_t>(before.size(), 20))));
    if (symbol.empty()) {
      Fail(" => Problems reading Space group on PCR file ", Place(i));
      return;
    }
    // Has to come before the atoms, whose multiplicities are worked out from this group.
    QZTV_Symmetry::Set_SpaceGroup(symbol, SpG);
    break;
  }

  int n_atoms = 0;
  for (int i = first; i <= last; ++i) {
    if (!Left_Adjusted(Lines[std::size_t(i - 1)]).starts_with("!Nat")) continue;
    const int c = Next_Data_Line(Lines, i, last);
    if (c > 0 && Numbers(Lines[std::size_t(c - 1)], v, iv) > 0) n_atoms = iv[0];
    break;
  }
  // No atom count, or a count of zero, is not an error: cell and space group stand and the atom
  // list stays empty.
  if (n_atoms < 1) return;
  int header = 0;
  for (int i = first; i <= last && header == 0; ++i) {
    const std::string_view l = Left_Adjusted(Lines[std::size_t(i - 1)]);
    if (l.find("!Atom") != std::string_view::npos && l.find("Typ") != std::string_view::npos) header = i;
  }
  if (header == 0) return;

  QZTV_Atoms::Allocate_Atom_List(n_atoms, Atoms);
  int k = 0;
  bool skip = false;
  for (int i = header + 1; i <= last && k < n_atoms; ++i) {
    if (Blank_Or_Comment(Lines[std::size_t(i - 1)])) continue;
    if (skip) {  // the refinement codes of the line before
      skip = false;
      continue;
    }
    std::string work = Without_Comment(Lines[std::size_t(i - 1)]);
    std::string label, type;
    QZTV_Strings::Cut_First_Word(work, label);
    QZTV_Strings::Cut_First_Word(work, type);
    // Set before the number test, so the line below a refused line is passed over too. A tensor
    // line relies on this: the two word cuts take two of its six numbers, the four left fail the
    // test for five, and the codes under it are skipped.
    skip = true;
    if (Numbers(work, v, iv) < 5) continue;
    // k moves on only for an accepted line, and the loop condition keeps it below the allocated
    // count.
    Atom_Entry_Type& a = Atoms.Atom[std::size_t(k++)];
    a.Label = label.substr(0, std::min<std::size_t>(label.size(), 20));
    a.Chem_Symbol = Symbol_Of_Type(type);
    a.X = {v[0], v[1], v[2]};
    a.Mult = QZTV_Symmetry::Position_Multiplicity(a.X, SpG);
    a.Biso = v[3];
    a.Occ = v[4];
    a.Aniso_Kind = "beta";
    a.Thermal_Type = "isotr";
    if (iv[7] == 2) {
      a.Thermal_Type = "aniso";
      if (i + 2 <= n) {
        std::array<float, 30> t{};
        std::array<int, 30> it{};
        Numbers(Lines[std::size_t(i + 1)], t, it);
        std::copy_n(t.begin(), 6, a.Aniso.begin());
      }
    }
  }
  // Only the atoms read: a phase whose lines run out gives no atoms at the origin.
  Atoms.Atom.resize(std::size_t(k));
  Atoms.N_Atoms = k;
}

void Count_PCR_Phases(std::string_view File_Name, int& N_Phases, std::vector<std::string>& Phase_Names,
                      std::vector<std::array<int, 2>>& Phase_Lines) {
  File_Lines_Type f;
  std::string name;
  if (!detail::Start_Counter(File_Name, N_Phases, Phase_Names, Phase_Lines, f, name)) return;
  const detail::Source_Name source(name);
  Count_Phases_Of_Lines(f, N_Phases, Phase_Names, Phase_Lines);
}

void Count_File_Phases(std::string_view File_Name, int& N_Phases, std::vector<std::string>& Phase_Names,
                       std::vector<std::array<int, 2>>& Phase_Lines) {
  Init_Err_Structure_Files();
  N_Phases = 0;
  Phase_Names.clear();
  Phase_Lines.clear();
  const std::string name(QZTV_Strings::Trim(File_Name));
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) {
    Fail("No extension was found in the name of the file!", "");
    return;
  }
  // At most three characters after the last dot are compared, in any case, so "a.cif2" counts as
  // CIF. A shorter extension is padded with blanks and matches neither kind.
  std::string ext = QZTV_Strings::Upper_Case(name.substr(dot + 1, 3));
  ext.resize(3, ' ');
  if (ext == "CIF") {
    Count_CIF_Phases(name, N_Phases, Phase_Names, Phase_Lines);
  } else if (ext == "PCR") {
    Count_PCR_Phases(name, N_Phases, Phase_Names, Phase_Lines);
  } else {
    Fail("Extension for this file not valid!", "");
  }
}

}  // namespace QZTV_Structure_Files

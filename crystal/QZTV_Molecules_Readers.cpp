// Readers of molecule blocks (MOLE and MOLEX) and of free-atom blocks (ATOM with VARY code lines).
//
// Lines are taken whole; comment ("!") and blank lines are passed over wherever a line of a block
// is due, so a stray blank line neither becomes an atom nor pushes the block's last line out.  An
// atom count is checked against the lines the input still holds before anything is sized for it.
#include "crystal/QZTV_Molecules.h"
#include "crystal/QZTV_Molecules_Internal.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string>
#include <vector>

namespace QZTV_Molecules {

using namespace molecules_detail;
using QZTV_Strings::Len_Trim;
using QZTV_Strings::Trim;
using QZTV_Strings::Upper_Case;

namespace {

constexpr std::size_t Word_Room = 10;
constexpr std::size_t Number_Room = 10;
constexpr std::size_t Name_Length = 20;

std::string left_adjusted(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

// The line up to its first "!", without trailing blanks.
std::string without_comment(std::string_view line) {
  return std::string(Trim(line.substr(0, std::min(line.find('!'), line.size()))));
}

// Blank-separated words, a double-quoted word holding blanks whole (an empty "" is a word: a
// blank molecule name is written so).  Stores up to the room of `words`; `count` is one above
// the room when more words follow, and stops at an unbalanced quote.
void split_words(std::string_view text, std::array<std::string, Word_Room>& words, int& count) {
  count = 0;
  std::size_t p = 0;
  for (;;) {
    p = text.find_first_not_of(' ', p);
    if (p == std::string_view::npos) return;
    std::string word;
    if (text[p] == '"') {
      const std::size_t close = text.find('"', p + 1);
      if (close == std::string_view::npos) return;
      word = std::string(text.substr(p + 1, close - p - 1));
      p = close + 1;
    } else {
      const std::size_t end = std::min(text.find(' ', p), text.size());
      word = std::string(text.substr(p, end - p));
      p = end;
    }
    if (std::size_t(count) == words.size()) {
      ++count;
      return;
    }
    words[std::size_t(count++)] = word;
  }
}

bool passed_over(const std::string& adjusted) { return adjusted.empty() || adjusted[0] == '!'; }

bool starts_upper(std::string_view adjusted, std::string_view key) {
  return adjusted.size() >= key.size() && Upper_Case(adjusted.substr(0, key.size())) == key;
}

struct Numbers {
  std::array<float, Number_Room> r{};
  std::array<int, Number_Room> i{};
  int count = 0;
  explicit Numbers(std::string_view text) { QZTV_Strings::GETNUM(text, r, i, count); }
};

// An optionally signed run of digits that fits an int.
bool read_integer(std::string_view word, int& value) {
  const std::string_view w = Trim(word);
  const char* begin = w.data() + (!w.empty() && w[0] == '+' ? 1 : 0);
  const char* end = w.data() + w.size();
  if (begin == end) return false;
  const auto [p, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && p == end;
}

// The lines of one call, counted from 1, whatever their source.
struct Line_Source {
  std::span<const std::string> lines;
  int last;       // the last line that may be read
  int& current;   // the last line consumed
  // The next line that is not a comment or blank, left-adjusted.
  bool next(std::string& line) {
    while (current < last) {
      ++current;
      line = left_adjusted(lines[std::size_t(current - 1)]);
      if (!passed_over(line)) return true;
    }
    current = last + 1;
    return false;
  }
};

struct Block_Messages {
  const char* not_found;
  const char* instruction;
};

constexpr Block_Messages Lines_Messages{"Not found Molecule",
                                        "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! "};
constexpr Block_Messages Unit_Messages{
    "Molecule not found in file! ",
    "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found in file! "};

bool fail(std::string_view message) {
  Set_Error(message);
  return false;
}

// Exactly `want` numbers of the next line into `values` (in order), else the message.
template <std::size_t N>
bool read_values(Line_Source& src, std::array<float, N>& values, int want, const std::string& message) {
  std::string line;
  if (!src.next(line)) return fail("Error reading Molecule information! ");
  const Numbers n(without_comment(line));
  if (n.count != want) return fail(message);
  std::copy_n(n.r.begin(), N, values.begin());
  return true;
}

template <std::size_t N>
bool read_values(Line_Source& src, Mat3& values, int want, const std::string& message) {
  std::array<float, N> flat{};
  if (!read_values(src, flat, want, message)) return false;
  for (int k = 0; k < 9; ++k) values[std::size_t(k / 3)][std::size_t(k % 3)] = flat[std::size_t(k)];
  return true;
}

bool read_block(Line_Source& src, Molecule_Record_Type& m, const Block_Messages& messages, bool wrap_torsions) {
  Reset_Molecule(m);
  Init_Err_Molecules();
  if (src.current > src.last) return fail(messages.not_found);
  // The start index names the first line that may hold the header.
  --src.current;
  std::string header;
  for (;;) {
    if (src.current >= src.last) {
      src.current = src.last + 1;
      return fail(messages.not_found);
    }
    ++src.current;
    header = left_adjusted(src.lines[std::size_t(src.current - 1)]);
    if (starts_upper(header, "MOLE")) break;
  }
  const bool extended = starts_upper(header, "MOLEX");
  header = without_comment(header);
  std::array<std::string, Word_Room> w;
  int nw = 0;
  split_words(header, w, nw);
  if (nw != 4) return fail(messages.instruction);
  int n_atoms = 0;
  // A count beyond the lines left cannot be read: it is refused before anything is sized.
  if (!read_integer(w[1], n_atoms) || n_atoms < 1 || n_atoms > src.last - src.current)
    return fail("Error reading the number of atoms in a molecule: " + header);
  Reset_Molecule(m, n_atoms);
  m.Molecule_Name = w[2].substr(0, Name_Length);
  m.Molecule_Name.resize(std::size_t(Len_Trim(m.Molecule_Name)));
  const char type = w[3].empty() ? ' ' : Upper_Case(w[3].substr(0, 1))[0];
  if (type != 'C' && type != 'F' && type != 'S' && type != 'Z') return fail("Coordinates Type for Molecule Unknown! ");
  m.Coordinates_Type = std::string(1, type);
  const std::string name = m.Molecule_Name;

  if (extended) {
    const std::string position_message = "Error reading the position and angles of the molecule: " + name;
    std::string line;
    if (!src.next(line)) return fail("Error reading Molecule information! ");
    split_words(without_comment(line), w, nw);
    if (nw != 8) return fail(position_message);
    for (const auto& [first, target] : {std::pair{0, &m.Centre}, std::pair{3, &m.Orientation}}) {
      const std::string triple = std::string(Trim(w[std::size_t(first)])) + "   " +
                                 std::string(Trim(w[std::size_t(first + 1)])) + "   " +
                                 std::string(Trim(w[std::size_t(first + 2)]));
      const Numbers n(triple);
      if (n.count != 3) return fail(position_message);
      *target = {n.r[0], n.r[1], n.r[2]};
    }
    m.Rotation_Type = Upper_Case(w[6].substr(0, 1));
    m.Thermal_Type = Upper_Case(w[7].substr(0, 3));
    std::array<float, 6> codes{};
    if (!read_values(src, codes, 6, position_message)) return false;
    m.Centre_Mult = {codes[0], codes[1], codes[2]};
    m.Orientation_Mult = {codes[3], codes[4], codes[5]};
    m.In_Crystal = true;
    if (m.Rotation_Type != "E") m.Rotation_Type = "P";
    m.Euler_Matrix = Molecule_Rotation_Matrix(m.Rotation_Type, m.Orientation[0], m.Orientation[1], m.Orientation[2]);
    m.Has_Euler_Matrix = true;
    auto announced = [&](std::size_t k, char letter) { return m.Thermal_Type.size() > k && m.Thermal_Type[k] == letter; };
    if (announced(0, 'T')) {
      if (!read_values(src, m.T_Tensor, 6, "Error reading the tensor T of the molecule: " + name)) return false;
      if (!read_values(src, m.T_Tensor_Mult, 6, "Error reading the codes of tensor T of the molecule: " + name))
        return false;
    }
    if (announced(1, 'L')) {
      if (!read_values(src, m.L_Tensor, 6, "Error reading the tensor L of the molecule: " + name)) return false;
      if (!read_values(src, m.L_Tensor_Mult, 6, "Error reading the codes of the tensor L of the molecule: " + name))
        return false;
    }
    if (announced(2, 'S')) {
      if (!read_values<9>(src, m.S_Tensor, 9, "Error reading the tensor S of the molecule: " + name)) return false;
      if (!read_values<9>(src, m.S_Tensor_Mult, 9, "Error reading the code of tensor S of the molecule: " + name))
        return false;
    }
  }

  m.Has_Connectivity = true;
  const bool zmatrix = type == 'Z';
  for (int i = 1; i <= m.N_Atoms; ++i) {
    const std::size_t a = std::size_t(i - 1);
    std::string line;
    if (!src.next(line)) return fail("Error reading Molecule information! ");
    std::string rest = without_comment(line);
    QZTV_Strings::Cut_First_Word(rest, m.Atom_Label[a]);
    QZTV_Strings::Cut_First_Word(rest, m.Atom_Symbol[a]);
    m.Atom_Label[a] = m.Atom_Label[a].substr(0, Molecule_Label_Length);
    m.Atom_Symbol[a] = m.Atom_Symbol[a].substr(0, Molecule_Symbol_Length);
    // The "VARY" word is the rest's own last word, however many words come before it.
    rest = std::string(Trim(rest));
    const std::size_t last_blank = rest.rfind(' ');
    const std::string last_word = last_blank == std::string::npos ? rest : rest.substr(last_blank + 1);
    const bool has_codes = !rest.empty() && starts_upper(last_word, "VARY");
    if (has_codes) {
      if (last_blank == std::string::npos) return fail("Error reading Molecule information (II)! ");
      rest = std::string(Trim(rest.substr(0, last_blank)));
    }
    const Numbers n(rest);
    if (n.count >= 9) return fail("Error reading the atoms in the molecule: " + name);
    Vec3& x = m.Atom_Coords[a];
    for (int k = 0; k < 3; ++k) x[std::size_t(k)] = k < n.count ? n.r[std::size_t(k)] : 0.0f;
    IVec3 refs{};
    for (int k = 0; k < 3; ++k) refs[std::size_t(k)] = k + 3 < n.count ? n.i[std::size_t(k + 3)] : 0;
    m.Zmatrix_Refs[a] = refs;
    m.Atom_Biso[a] = n.count >= 7 ? n.r[6] : 0.5f;
    m.Atom_Occ[a] = n.count >= 8 ? n.r[7] : 1.0f;
    // References point backwards only, and never below 0; atom 2 may leave N1 to default.
    const bool wrong = std::any_of(refs.begin(), refs.end(), [i](int r) { return r >= i || r < 0; }) ||
                       (i == 3 && (refs[0] == 0 || refs[1] == 0)) ||
                       (i >= 4 && std::find(refs.begin(), refs.end(), 0) != refs.end());
    if (zmatrix) {
      if (i == 2 && refs == IVec3{0, 0, 0}) m.Zmatrix_Refs[a][0] = 1;
      if (wrong) return fail("The Z-matrix connectivity is wrong: " + rest);
      if (wrap_torsions) {
        if (x[2] > 180.0f) x[2] -= 360.0f;
        if (x[2] < -180.0f) x[2] += 360.0f;
      }
    } else if (wrong) {
      m.Has_Connectivity = false;
    }
    m.Atom_Coords_Mult[a] = {0, 0, 0};
    m.Atom_Biso_Mult[a] = 0.0f;
    m.Atom_Occ_Mult[a] = 0.0f;
    if (has_codes) {
      const std::string message = "Error reading the refinement codes of atoms in the molecule: " + name;
      if (!src.next(line)) return fail(message);
      const Numbers c(without_comment(line));
      if (c.count != 3 && c.count != 5) return fail(message);
      m.Atom_Coords_Mult[a] = {c.r[0], c.r[1], c.r[2]};
      if (c.count == 5) {
        m.Atom_Biso_Mult[a] = c.r[3];
        m.Atom_Occ_Mult[a] = c.r[4];
      }
    }
  }
  return true;
}

// The records left on a unit, read ahead.  `first_record` receives the number of the first of
// them in the file, found by reading the file again from its start, or 0 when the unit cannot be
// rewound; `rewind_ok` whether the position can be restored that way.
struct Unit_Ahead {
  int unit;
  std::vector<std::string> records;
  int first_record = 0;

  explicit Unit_Ahead(int u) : unit(u) {
    std::string line;
    while (platform::Read_Line(unit, line) == 0) records.push_back(line);
    if (platform::Rewind_Unit(unit) != 0) return;
    int total = 0;
    while (platform::Read_Line(unit, line) == 0) ++total;
    first_record = total - int(records.size()) + 1;
  }

  // Leaves the unit after the first `used` records read ahead.
  void Restore(int used) {
    used = std::clamp(used, 0, int(records.size()));
    if (first_record > 0) {
      platform::Rewind_Unit(unit);
      std::string line;
      for (int k = 1; k < first_record + used; ++k) platform::Read_Line(unit, line);
    } else {
      for (int k = int(records.size()); k > used; --k) platform::Backspace_Unit(unit);
    }
  }

  // " (file: NAME, record: N)" for the k-th record read ahead.
  std::string Place(int k) const {
    const std::string file(QZTV_Strings::Strip(platform::Unit_File_Name(unit)));
    const std::string record = first_record > 0 ? std::to_string(first_record + k - 1) : std::to_string(k);
    return " (file: " + file + ", record: " + record + ")";
  }
};

// The message keeps its own trailing blanks: two messages differ by them alone.
void add_place(const std::string& place) { Set_Error(Molecules_Error_Message + place); }

}  // namespace

// ---------------------------------------------------------------- molecule blocks

void Read_Molecule_From_Lines(std::span<const std::string> Lines, int& Start, int End,
                              Molecule_Record_Type& Molecule) {
  const int last = std::min(End, int(Lines.size()));
  Line_Source src{Lines, last, Start};
  read_block(src, Molecule, Lines_Messages, false);
  if (src.current > last && End > last) Start = End + 1;
}

void Read_Molecule_From_Unit(int Unit, Molecule_Record_Type& Molecule) {
  Unit_Ahead ahead(Unit);
  int current = 1;
  Line_Source src{ahead.records, int(ahead.records.size()), current};
  const bool ok = read_block(src, Molecule, Unit_Messages, true);
  const int used = std::min(current, int(ahead.records.size()));
  if (!ok) add_place(ahead.Place(std::max(used, 1)));
  ahead.Restore(used);
}

// ---------------------------------------------------------------- free atoms

void Read_Free_Atom_Lines(int Unit, std::vector<Atom_Entry_Type>& Atoms, int& Count) {
  Init_Err_Molecules();
  Count = 0;
  Unit_Ahead ahead(Unit);
  const auto& records = ahead.records;
  const int n_records = int(records.size());
  int k = 0;   // records consumed
  auto finish = [&](bool ok, std::string_view message = {}) {
    if (!ok) {
      Set_Error(message);
      add_place(ahead.Place(std::max(k, 1)));
    }
    ahead.Restore(k);
  };
  std::string line;
  for (;;) {
    if (k >= n_records) return finish(false, "Atoms Information not found in file! ");
    line = left_adjusted(records[std::size_t(k++)]);
    if (starts_upper(line, "ATOM")) break;
  }
  QZTV_Strings::Cut_First_Word(line);
  const Numbers count(line);
  if (count.count != 1) return finish(false, "Number of Free atoms not found in file! ");
  Count = count.i[0];
  for (int i = 1; i <= Count; ++i) {
    // Comment and blank lines between the atoms are passed over.
    do {
      if (k >= n_records) return finish(false, "Free atoms Information was incomplete ");
      line = left_adjusted(records[std::size_t(k++)]);
    } while (passed_over(line));
    std::string label, symbol;
    QZTV_Strings::Cut_First_Word(line, label);
    QZTV_Strings::Cut_First_Word(line, symbol);
    std::string rest = Upper_Case(line);
    const std::size_t vary = rest.find("VARY");
    if (vary != std::string::npos) rest.resize(vary);
    const Numbers n(rest);
    // One or two numbers cannot be a position: the line is short of its coordinates.
    if (n.count == 1 || n.count == 2) return finish(false, "Free atoms Information was incomplete ");
    if (Atoms.size() < std::size_t(i)) Atoms.resize(std::size_t(i));
    Atom_Entry_Type& a = Atoms[std::size_t(i - 1)];
    a.Label = label.substr(0, 6);
    a.Chem_Symbol = symbol.substr(0, 4).substr(0, 2);
    a.X = n.count >= 3 ? Vec3{n.r[0], n.r[1], n.r[2]} : Vec3{0, 0, 0};
    a.Biso = n.count >= 4 ? n.r[3] : 0.0f;
    a.Occ = n.count >= 5 ? n.r[4] : 1.0f;
    if (vary == std::string::npos) continue;
    do {
      if (k >= n_records) return finish(false, "Error reading the refinement codes of free atoms ");
      line = left_adjusted(records[std::size_t(k++)]);
    } while (!line.empty() && line[0] == '!');
    const Numbers c(line);
    if (c.count != 3 && c.count != 5) return finish(false, "Error reading the refinement codes of free atoms  ");
    a.X_Mult = {c.r[0], c.r[1], c.r[2]};
    if (c.count == 5) {
      a.Biso_Mult = c.r[3];
      a.Occ_Mult = c.r[4];
    }
  }
  finish(true);
}

}  // namespace QZTV_Molecules

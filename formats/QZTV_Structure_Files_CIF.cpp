// The CIF reader: data blocks, cell, space group (Hermann-Mauguin symbol, Hall symbol or
// operator loop), atom-site loops, the item readers and the block counter.
#include "formats/QZTV_Structure_Files.h"

#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace QZTV_Structure_Files {

using detail::CIF_Block;
using detail::CIF_Loop;
using detail::CIF_Value;
using detail::Fail;
using detail::Place;
using detail::Place_Range;

namespace {

// Factor between the two displacement scales, B = 8 pi^2 U: a U of 0.0100 becomes a B of about
// 0.79.
constexpr float Eight_Pi2 = QZTV_Cell_Metrics::Eight_Pi2;

// The order fixes the meaning of the index: 0 to 2 are the lengths and 3 to 5 the angles, and
// Read_CIF_File splits the values on that basis.
constexpr std::string_view Cell_Tags[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                           "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

std::string Cut(std::string_view text, std::size_t length) {
  return std::string(QZTV_Strings::Trim(text.substr(0, std::min(text.size(), length))));
}

// Value and standard deviation of the first number of a value, 0 and 0 when there is none.
int Number_Sigma(const CIF_Value* v, float& value, float& sigma) {
  // Both outputs are set before the early return, so a null pointer (no such name or column) and
  // an unknown value both read as 0 with deviation 0.
  value = sigma = 0.0f;
  if (!v || v->Missing()) return 0;
  std::array<float, 2> x{}, s{};
  int n = 0;
  QZTV_Strings::Get_Numbers_Sigma(v->text, x, s, n);
  value = x[0];
  sigma = s[0];
  // The count lets a caller tell a true 0 from no number at all; Cell_Of_Block and One_Value
  // accept exactly 1, while the atom columns ignore it and take the zero.
  return n;
}

// "Fe" from Fe3+, FE1 or fe; "O" from O2- or O12.
std::string Chemical_Symbol(std::string_view s) {
  s = QZTV_Strings::Strip(s);
  if (s.empty()) return std::string();
  std::string r = QZTV_Strings::Upper_Case(s.substr(0, 1));
  // The second character joins the symbol unless it is a digit, a sign or a blank. FE1 gives F and
  // then e; in O12 the 1 stops it and O stands alone. Nothing beyond the second character is
  // looked at.
  if (s.size() > 1 && std::string_view("1234567890+- ").find(s[1]) == std::string_view::npos)
    r += QZTV_Strings::Lower_Case(s.substr(1, 1));
  return r;
}

// Setting suffixes written after the symbol in the files (S1, Z, R, H, :H) turned into the
// settings-table form, the suffix directly after the symbol: F d -3 m:1, R -3 m:R.
std::string Rewrite_Suffix(std::string symbol) {
  symbol = std::string(QZTV_Strings::Trim(symbol));
  const std::size_t n = symbol.size();
  // The tests below look at the last two characters, so a shorter symbol goes back as it is.
  if (n < 2) return symbol;
  const char last = QZTV_Strings::Upper_Case(symbol.substr(n - 1))[0];
  const char before = QZTV_Strings::Upper_Case(symbol.substr(n - 2, 1))[0];
  auto stem = [&](std::size_t drop) { return std::string(QZTV_Strings::Trim(symbol.substr(0, n - drop))); };
  // A final 1 is often part of the symbol itself, so it counts as a setting mark only after Z or
  // S. F d -3 m S1 becomes F d -3 m:1, while P 1 21/c 1 has a blank before its 1 and stays
  // unchanged.
  if (last == '1') return (before == 'Z' || before == 'S') ? stem(2) + ":1" : symbol;
  // A bare S or Z is dropped, but an R or H in front of it is a mark as well: R survives as :R and
  // H goes too.
  if (last == 'S' || last == 'Z') {
    if (before == 'H') return stem(2);
    if (before == 'R') return stem(2) + ":R";
    return stem(1);
  }
  // R -3 m R becomes R -3 m:R; a symbol that already ends in :R must pass untouched, or it would
  // get a second colon.
  if (last == 'R') {
    if (before == 'H') return stem(2);
    return before == ':' ? symbol : stem(1) + ":R";
  }
  // The hexagonal mark leaves no suffix: R -3 m H and R -3 m :H both end as R -3 m.
  if (last == 'H') return before == ':' ? stem(2) : stem(1);
  return symbol;
}

// The text of a symbol item: blank when absent or unknown.  A value that was not quoted
// although it has blanks is an error of the file.
std::string Symbol_Value(const CIF_Block& b, std::initializer_list<std::string_view> tags, int& line, bool& bad) {
  bad = false;
  // The order of the tags is their preference. A missing or blank value moves on to the next tag,
  // but an unquoted value with blanks ends the search at once, and line then points to the value
  // instead of its data name.
  for (const std::string_view tag : tags) {
    const CIF_Value* v = b.Value(tag, &line);
    if (!v || v->Missing()) continue;
    if (v->stray) {
      bad = true;
      line = v->line;
      return std::string();
    }
    const std::string text(QZTV_Strings::Strip(v->text));
    if (!text.empty()) return text;
  }
  return std::string();
}

// The Hermann-Mauguin symbol (its setting suffix rewritten) or the Hall symbol of a block;
// false with the error state set for a value with blanks that was not quoted.
bool Group_Symbol(const CIF_Block& b, bool hall, std::string& symbol, int& line) {
  bool bad = false;
  // The older data name is asked before the newer one. A true result with an empty symbol means
  // that neither gave a text, which Read_CIF_File takes as the signal to try its next source.
  symbol = hall ? Symbol_Value(b, {"_symmetry_space_group_name_hall", "_space_group_name_hall"}, line, bad)
                : Symbol_Value(b, {"_symmetry_space_group_name_h-m", "_space_group_name_h-m_alt"}, line, bad);
  if (bad) {
    Fail(" => A space-group symbol with blanks must be quoted", Place(line));
    return false;
  }
  // Only the Hermann-Mauguin symbol carries these setting suffixes; a Hall symbol is passed on as
  // written.
  if (!hall && !symbol.empty()) symbol = Rewrite_Suffix(symbol);
  return true;
}

// The operators of the older loop, else the newer; false when there are too many.
// The line of each operator goes to op_lines when it is given.
bool Operators_Of(const CIF_Block& b, std::vector<std::string>& ops, int& line, std::vector<int>* op_lines = nullptr) {
  ops.clear();
  if (op_lines) op_lines->clear();
  // The newer name is looked at only when the older one gave no usable operator, so the two lists
  // are never mixed.
  for (const std::string_view tag : {"_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz"}) {
    const CIF_Loop* loop = b.Loop_With(tag);
    std::vector<const CIF_Value*> values;
    if (loop) {
      line = loop->line;
      const int c = loop->Column(tag);
      for (int r = 0; r < loop->Rows(); ++r) values.push_back(&loop->At(r, c));
    } else if (const CIF_Value* v = b.Value(tag, &line)) {
      values.push_back(v);
    }
    for (const CIF_Value* v : values) {
      if (v->Missing() || QZTV_Strings::Strip(v->text).empty()) continue;
      // Tested before the insertion: 192 operators are accepted and the 193rd usable one fails,
      // with line set to its own line. The first 192 stay in ops.
      if (int(ops.size()) == Max_CIF_Operators) {
        line = v->line;
        return false;
      }
      ops.push_back(Cut(QZTV_Strings::Strip(v->text), 60));
      // Kept in step with ops, blanks and unknown values being skipped in both, so that
      // op_lines[k] is the line of ops[k] when Read_CIF_File looks for a faulty operator.
      if (op_lines) op_lines->push_back(v->line);
    }
    if (!ops.empty()) return true;
  }
  // Finding no operator is not a failure here; callers test whether ops is empty.
  return true;
}

// The atom-site loop: the loop that holds fractional coordinates, or the items of a single
// atom written without a loop.
CIF_Loop Atom_Site_Table(const CIF_Block& b) {
  // The search goes by coordinate and not by label, because a block may have other atom-site loops
  // without positions. Any one of the three names is enough to pick the loop; Atoms_Of_Block then
  // insists on all three.
  for (const std::string_view tag : {"_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z"})
    if (const CIF_Loop* loop = b.Loop_With(tag)) return *loop;
  CIF_Loop single;
  for (const auto& item : b.items)
    if (item.tag.starts_with("_atom_site_") && !item.tag.starts_with("_atom_site_aniso_")) {
      // Tags and values grow together, one value per tag, which makes a loop of one row. Its line
      // is that of the first item taken.
      if (single.tags.empty()) single.line = item.line;
      single.tags.push_back(item.tag);
      single.values.push_back(item.value);
    }
  return single;
}

// The atoms of a block: false with " Error reading atoms" when the coordinates have no column.
bool Atoms_Of_Block(const CIF_Block& b, Atom_Set_Type& atoms, int& line) {
  atoms = Atom_Set_Type{};
  const CIF_Loop loop = Atom_Site_Table(b);
  // Without a single atom-site column there is no loop line to report, so the start of the block
  // stands in for it in the error message.
  line = loop.tags.empty() ? b.first_line : loop.line;
  const int label = loop.Column("_atom_site_label"), type = loop.Column("_atom_site_type_symbol");
  const int x = loop.Column("_atom_site_fract_x"), y = loop.Column("_atom_site_fract_y"),
            z = loop.Column("_atom_site_fract_z");
  const int occ = loop.Column("_atom_site_occupancy"), u = loop.Column("_atom_site_u_iso_or_equiv"),
            biso = loop.Column("_atom_site_b_iso_or_equiv");
  // A negative column means that the name is absent. Only the coordinates are required; label,
  // type, occupancy and displacement each have a fallback below.
  if (x < 0 || y < 0 || z < 0) {
    Fail(" Error reading atoms", Place(line));
    return false;
  }
  const int rows = loop.Rows();
  QZTV_Atoms::Allocate_Atom_List(rows, atoms);
  for (int r = 0; r < rows; ++r) {
    Atom_Entry_Type& a = atoms.Atom[std::size_t(r)];
    // Gives null for an absent column, which Number_Sigma turns into zeros.
    auto word = [&](int c) -> const CIF_Value* { return c < 0 ? nullptr : &loop.At(r, c); };
    if (label >= 0) a.Label = Cut(loop.At(r, label).text, 20);
    // The symbols come from the type symbol, or from the label when it gives none.
    const bool typed = type >= 0 && !loop.At(r, type).Missing();
    // A type symbol Fe3+ gives the chemical symbol Fe and keeps Fe3+ as the scattering symbol, so
    // the charge is not lost. With no type, a label FE1 gives Fe for both.
    a.Chem_Symbol = Chemical_Symbol(typed ? loop.At(r, type).text : a.Label);
    a.Scatt_Symbol = typed ? Cut(loop.At(r, type).text, 4) : a.Chem_Symbol;
    Number_Sigma(word(x), a.X[0], a.X_Sigma[0]);
    Number_Sigma(word(y), a.X[1], a.X_Sigma[1]);
    Number_Sigma(word(z), a.X[2], a.X_Sigma[2]);
    // No occupancy column means full occupancy. An unknown value in an existing column reads as 0
    // instead, which Read_CIF_File later replaces by a fully occupied site.
    if (occ >= 0) {
      Number_Sigma(word(occ), a.Occ, a.Occ_Sigma);
    } else {
      a.Occ = 1.0f;
    }
    float v = 0.0f, s = 0.0f;
    // The choice between U and B is made by column for the whole loop, with U first. Either one
    // fills both Ueq and Biso, so later code can use whichever it needs.
    if (u >= 0) {
      Number_Sigma(word(u), v, s);
      a.Ueq = v;
      a.Biso = v * Eight_Pi2;
      a.Biso_Sigma = s * Eight_Pi2;
    } else if (biso >= 0) {
      Number_Sigma(word(biso), v, s);
      a.Ueq = v / Eight_Pi2;
      a.Biso = v;
      a.Biso_Sigma = s;
    }
    // Set for isotropic atoms too; it takes effect only once Thermal_Type is "aniso".
    a.Aniso_Kind = "u_ij";
  }

  // Anisotropic U tensors, attached by the whole label.
  const CIF_Loop* aniso = b.Loop_With("_atom_site_aniso_label");
  // A block without tensors is complete as it is, hence success.
  if (!aniso) return true;
  const int al = aniso->Column("_atom_site_aniso_label");
  int uc[6];
  const char* names[6] = {"_atom_site_aniso_u_11", "_atom_site_aniso_u_22", "_atom_site_aniso_u_33",
                          "_atom_site_aniso_u_12", "_atom_site_aniso_u_13", "_atom_site_aniso_u_23"};
  for (int k = 0; k < 6; ++k) {
    uc[k] = aniso->Column(names[k]);
    // All six components are needed. If one column is absent no tensor is attached and the atoms
    // keep their isotropic values, without an error.
    if (uc[k] < 0) return true;
  }
  for (int r = 0; r < aniso->Rows(); ++r) {
    const std::string name(QZTV_Strings::Strip(aniso->At(r, al).text));
    // The comparison respects case and, where a label occurs twice, the first atom gets the
    // tensor. Rows whose label matches no atom are passed over.
    auto it = std::find_if(atoms.Atom.begin(), atoms.Atom.end(),
                           [&](const Atom_Entry_Type& a) { return QZTV_Strings::Strip(a.Label) == name; });
    if (it == atoms.Atom.end()) continue;
    for (int k = 0; k < 6; ++k) Number_Sigma(&aniso->At(r, uc[k]), it->Aniso[std::size_t(k)], it->Aniso_Sigma[std::size_t(k)]);
    // This mark makes Read_CIF_File convert the tensor. The isotropic B is cleared because the
    // tensor replaces it; Ueq keeps the value from the atom loop.
    it->Thermal_Type = "aniso";
    it->Biso = 0.0f;
    it->Biso_Sigma = 0.0f;
  }
  return true;
}

// The blocks of lines first..last merged into one, for the readers of single items.
bool Range_Block(std::span<const std::string> lines, int first, int last, CIF_Block& merged) {
  std::vector<CIF_Block> blocks;
  std::string message;
  int bad = 0;
  merged = CIF_Block{};
  // Atoms_Of_Block reports this line when the range has no atom columns.
  merged.first_line = first;
  if (!detail::Parse_CIF(lines, first, last, blocks, message, bad)) {
    Fail(message, Place(bad));
    return false;
  }
  // Block borders and names are given up, so an item reader sees everything in its range as one
  // block, in file order. A caller that wants one phase only must pass that phase's lines.
  for (CIF_Block& b : blocks) {
    for (auto& i : b.items) merged.items.push_back(std::move(i));
    for (auto& l : b.loops) merged.loops.push_back(std::move(l));
  }
  return true;
}

// Starts from a cell of 1 1 1 90 90 90 and replaces what the block gives, without an error for
// what it lacks. The line, when asked for, ends as that of the last parameter found in the order
// of Cell_Tags.
void Cell_Of_Block(const CIF_Block& b, std::array<float, 6>& values, std::array<float, 6>& sigmas, int* line) {
  values = {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f};
  sigmas.fill(0.0f);
  for (int k = 0; k < 6; ++k) {
    int at = 0;
    float v = 0.0f, s = 0.0f;
    // An unknown or unreadable parameter keeps its default, and its line is not recorded.
    if (Number_Sigma(b.Value(Cell_Tags[k], &at), v, s) != 1) continue;
    values[std::size_t(k)] = v;
    sigmas[std::size_t(k)] = s;
    if (line) *line = at;
  }
}

}  // namespace

// Works in a fixed order: parse, choose the block, build the cell, read the atoms, find the group,
// then bring occupancies and tensors into the library's form, which needs both cell and group.
// Atoms and group are reset first, but the cell is untouched until its block is known. A failure
// at the group leaves the atoms with the occupancies and U tensors of the file.
void Read_CIF_File(std::span<const std::string> Text_Lines, int N_Lines, Cell_Type& Cell, SpaceGroup_Type& SpG,
                   Atom_Set_Type& Atoms, std::optional<std::string_view> Frame, std::optional<int> Phase) {
  Atoms = Atom_Set_Type{};
  SpG = SpaceGroup_Type{};
  // Lets a caller give a count that is negative or larger than the array without reading outside
  // it.
  N_Lines = std::clamp(N_Lines, 0, int(Text_Lines.size()));
  std::vector<CIF_Block> blocks;
  std::string message;
  int bad = 0;
  if (!detail::Parse_CIF(Text_Lines, 1, N_Lines, blocks, message, bad)) {
    Fail(message, Place(bad));
    return;
  }
  // Data blocks from the first one that is not data_global; a file without any is one block.
  std::vector<const CIF_Block*> list;
  const auto first_header = std::find_if(blocks.begin(), blocks.end(), [](const CIF_Block& b) { return b.header; });
  if (first_header == blocks.end()) {
    list.push_back(&blocks.front());
  } else {
    auto start = std::find_if(first_header, blocks.end(), [](const CIF_Block& b) {
      return QZTV_Strings::Lower_Case(b.name) != "global";
    });
    // A file that holds nothing but data_global is read from that block after all.
    if (start == blocks.end()) start = first_header;
    // The list points into blocks, which must therefore not grow or move from here on. Only global
    // blocks at the start are left out; one further down keeps its place in the count.
    for (auto it = start; it != blocks.end(); ++it) list.push_back(&*it);
  }
  // The index Max_CIF_Blocks is the first block beyond the limit, and the message points to its
  // line.
  if (int(list.size()) > Max_CIF_Blocks) {
    Fail(" => Too many phases in this file ", Place(list[Max_CIF_Blocks]->first_line));
    return;
  }
  const int p = Phase.value_or(1);
  if (p < 1 || p > int(list.size())) {
    Fail(" => The data block " + std::to_string(p) + " is not in this file (it holds " + std::to_string(list.size()) +
             ")",
         Place_Range(1, N_Lines));
    return;
  }
  const CIF_Block& b = *list[std::size_t(p - 1)];

  std::array<float, 6> v{}, s{};
  Cell_Of_Block(b, v, s, nullptr);
  const Vec3 lengths{v[0], v[1], v[2]}, angles{v[3], v[4], v[5]};
  const Vec3 ls{s[0], s[1], s[2]}, as{s[3], s[4], s[5]};
  // Comes before the final loop, whose tensor conversions take this cell.
  QZTV_Cell_Metrics::Set_Cell_Record(lengths, angles, Cell, Frame.value_or("A"), &ls, &as);

  int line = 0;
  // The atoms are read before the group, so a block that lacks both is reported for its atoms. The
  // error has already been set by the callee.
  if (!Atoms_Of_Block(b, Atoms, line)) return;

  // The group: each source is tried when the one before is missing or rejected.
  bool built = false;
  for (const bool hall : {false, true}) {
    std::string symbol;
    if (built) break;
    // An unquoted symbol with blanks ends the whole read; it does not fall through to the next
    // source as a missing or rejected symbol does.
    if (!Group_Symbol(b, hall, symbol, line)) return;
    if (symbol.empty()) continue;
    QZTV_Symmetry::Set_SpaceGroup(symbol, SpG);
    // A rejected symbol sets no error in this module. A file with an unknown Hermann-Mauguin
    // symbol but a Hall symbol that is accepted reads without a fault.
    built = !QZTV_Symmetry::Symmetry_Error;
  }
  if (!built) {
    std::vector<std::string> ops;
    std::vector<int> op_lines;
    if (!Operators_Of(b, ops, line, &op_lines)) {
      // Clears whatever a rejected symbol may have left in the record, so that a failure hands
      // back a fresh group.
      SpG = SpaceGroup_Type{};
      Fail(" => More than 192 symmetry operators in this file ", Place(line));
      return;
    }
    if (ops.empty()) {
      SpG = SpaceGroup_Type{};
      Fail(" => No Space Group/No Symmetry information in this file ", Place_Range(b.first_line, N_Lines));
      return;
    }
    // The blank symbol with "GEN" has the group built from the operator texts alone.
    QZTV_Symmetry::Set_SpaceGroup(" ", SpG, std::span<const std::string>(ops), int(ops.size()), "GEN");
    if (QZTV_Symmetry::Symmetry_Error) {
      // Copied before the check below, since each call of Check_Generator_Matrix can change the
      // symmetry library's error state; the copy is put back afterwards.
      const std::string group_message = QZTV_Symmetry::Symmetry_Error_Message;
      const std::string why(QZTV_Strings::Strip(group_message));
      // The place is the first operator that is no symmetry operation by itself, where there is
      // one; a list whose operators are each sound but form no group is placed at its loop.
      for (std::size_t k = 0; k < ops.size(); ++k) {
        bool valid = false;
        QZTV_Symmetry::Check_Generator_Matrix(ops[k], valid);
        if (!valid) {
          line = op_lines[k];
          break;
        }
      }
      QZTV_Symmetry::Symmetry_Error = true;  // the group's own error stands
      QZTV_Symmetry::Symmetry_Error_Message = group_message;
      Fail(" => No Space Group/No Symmetry information in this file -> " + why, Place(line));
      return;
    }
  }

  // At least 1, which keeps the divisions below defined.
  const float general = float(std::max(1, SpG.Multiplicity));
  for (Atom_Entry_Type& a : Atoms.Atom) {
    a.Mult = QZTV_Symmetry::Position_Multiplicity(a.X, SpG);
    // The stored occupancy is the chemical one times the site multiplicity over the general one. A
    // half-filled site of multiplicity 4 in a group of 8 gives 0.5 * 4 / 8 = 0.25.
    const float o = a.Occ * float(a.Mult) / general;
    // An occupancy that is zero or below the limit is taken as not given, and the site counts as
    // full: 4 / 8 = 0.5 for the same site.
    a.Occ = o >= 1.0e-5f ? o : float(a.Mult) / general;
    if (a.Thermal_Type == "aniso") {
      // The conversions are linear: the deviations go through them as the values do.
      if (a.Aniso_Kind == "u_ij") {
        a.Aniso = QZTV_Cell_Metrics::U_To_Beta(a.Aniso, Cell);
        a.Aniso_Sigma = QZTV_Cell_Metrics::U_To_Beta(a.Aniso_Sigma, Cell);
      } else if (a.Aniso_Kind == "b_ij") {
        a.Aniso = QZTV_Cell_Metrics::B_To_Beta(a.Aniso, Cell);
        a.Aniso_Sigma = QZTV_Cell_Metrics::B_To_Beta(a.Aniso_Sigma, Cell);
      }
      // The kind must change together with the numbers, or the next user would take beta values
      // for U.
      a.Aniso_Kind = "beta";
    } else {
      // Only the value is formed again from Ueq; its deviation stays as Atoms_Of_Block set it.
      a.Biso = a.Ueq * Eight_Pi2;
      a.Thermal_Type = "isotr";
    }
  }
}

// Without a group or cell nothing is converted: occupancies stay chemical and tensors stay U,
// unlike the atoms from Read_CIF_File. First_Line and the count change only on success.
void Read_CIF_Atoms(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, int& N_Atoms,
                    Atom_Set_Type& Atoms) {
  Atoms = Atom_Set_Type{};
  N_Atoms = 0;
  CIF_Block b;
  if (!Range_Block(Text_Lines, First_Line, Last_Line, b)) return;
  int line = First_Line;
  if (!Atoms_Of_Block(b, Atoms, line)) return;
  N_Atoms = Atoms.N_Atoms;
  First_Line = line;
}

// ---------------------------------------------------------------------------------------
// Item readers
// ---------------------------------------------------------------------------------------

void Read_CIF_Cell(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                   std::array<float, 6>& Values, std::array<float, 6>* Sigmas) {
  CIF_Block b;
  std::array<float, 6> s{};
  // Set before the parse, so the caller has a defined cell even when the lines cannot be read.
  Values = {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f};
  if (Sigmas) Sigmas->fill(0.0f);
  if (!Range_Block(Text_Lines, First_Line, Last_Line, b)) return;
  Cell_Of_Block(b, Values, s, &First_Line);
  if (Sigmas) *Sigmas = s;
}

namespace {
void Symbol_Item(std::span<const std::string> lines, int& first, int last, std::string& symbol, bool hall) {
  symbol.clear();
  CIF_Block b;
  if (!Range_Block(lines, first, last, b)) return;
  // A local line keeps First_Line unchanged when the symbol is absent or refused.
  int line = 0;
  if (Group_Symbol(b, hall, symbol, line) && !symbol.empty()) first = line;
}
}  // namespace

void Read_CIF_HM_Symbol(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                        std::string& Symbol) {
  Symbol_Item(Text_Lines, First_Line, Last_Line, Symbol, false);
}

void Read_CIF_Hall_Symbol(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                          std::string& Symbol) {
  Symbol_Item(Text_Lines, First_Line, Last_Line, Symbol, true);
}

void Read_CIF_Symmetry_Operators(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                                 int& N_Operators, std::vector<std::string>& Operators) {
  N_Operators = 0;
  Operators.clear();
  CIF_Block b;
  if (!Range_Block(Text_Lines, First_Line, Last_Line, b)) return;
  int line = 0;
  // Too many operators set the error but still hand back the first 192 with their count, and
  // First_Line then moves to the operator that was one too many.
  if (!Operators_Of(b, Operators, line)) Fail(" => More than 192 symmetry operators in this file ", Place(line));
  N_Operators = int(Operators.size());
  if (N_Operators > 0) First_Line = line;
}

namespace {
// The text of an item, blank when absent or unknown; line gets the data name's line.
std::string Text_Item(const CIF_Block& b, std::string_view tag, int& line, char* kind = nullptr) {
  const CIF_Value* v = b.Value(tag, &line);
  if (!v || v->Missing()) return std::string();
  if (kind) *kind = v->kind;
  return v->text;
}
}  // namespace

void Read_CIF_Chemical_Name(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line,
                            std::string& Name) {
  Name.clear();
  CIF_Block b;
  if (!Range_Block(Text_Lines, First_Line, Last_Line, b)) return;
  int line = 0;
  // The common name is preferred; the systematic one is used only when the first is absent,
  // unknown or blank.
  for (const std::string_view tag : {"_chemical_name_common", "_chemical_name_systematic"}) {
    Name = std::string(QZTV_Strings::Strip(Text_Item(b, tag, line)));
    if (Name == "?") Name.clear();  // a text field that says "unknown"
    if (!Name.empty()) {
      First_Line = line;
      return;
    }
  }
}

void Read_CIF_Title(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, std::string& Title) {
  Title.clear();
  CIF_Block b;
  if (!Range_Block(Text_Lines, First_Line, Last_Line, b)) return;
  int line = 0;
  const std::string text = Text_Item(b, "_publ_section_title", line);
  // A text field gives its first line that holds anything.
  std::size_t p = 0;
  // The bound includes the size, so a last line without a line end is covered and an empty text
  // passes once and stops. For a text of a blank line followed by a title line, the first pass
  // finds nothing and the second returns the title.
  while (p <= text.size()) {
    const std::size_t e = std::min(text.find('\n', p), text.size());
    const std::string_view piece = QZTV_Strings::Strip(std::string_view(text).substr(p, e - p));
    if (!piece.empty()) {
      // A text field that says unknown leaves the title blank and First_Line where it was.
      if (piece == "?") return;
      Title = std::string(piece);
      First_Line = line;
      return;
    }
    p = e + 1;
  }
}

void Read_CIF_Formula_Sum(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, int& N_Elements,
                          std::vector<std::string>& Symbols, std::vector<float>* Amounts) {
  N_Elements = 0;
  Symbols.clear();
  if (Amounts) Amounts->clear();
  CIF_Block b;
  if (!Range_Block(Text_Lines, First_Line, Last_Line, b)) return;
  int line = 0;
  std::string text = Text_Item(b, "_chemical_formula_sum", line);
  if (QZTV_Strings::Strip(text).empty()) return;
  First_Line = line;
  // An amount begins with a digit or a point (so the "e2" of Fe2 is not an exponent).
  auto one_number = [](std::string_view t, float& value) {
    if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.')) return false;
    float r[2] = {0.0f, 0.0f};
    int iv[2] = {0, 0};
    int n = 0;
    QZTV_Strings::GETNUM(t, r, iv, n);
    value = r[0];
    // The flag belongs to the GETNUM call just made. The value is written even when the result is
    // false, so a caller must not use it then.
    return n == 1 && !QZTV_Strings::Strings_Error_Flag;
  };
  std::string word;
  for (;;) {
    QZTV_Strings::Cut_First_Word(text, word);
    if (word.empty()) break;
    word = Cut(word, 10);
    float amount = 1.0f;
    std::string symbol;
    // One-letter symbols are tried before two-letter ones. O3 leaves 3 after the first letter and
    // gives O and 3; Fe2 leaves e2, which is refused, then 2, and gives Fe and 2; Na has no amount
    // and counts as 1.
    if (word.size() == 1) {
      symbol = word;
    } else if (one_number(word.substr(1), amount)) {
      symbol = word.substr(0, 1);
    } else if (word.size() >= 3 && one_number(word.substr(2), amount)) {
      symbol = word.substr(0, 2);
    } else {
      symbol = word.substr(0, 2);
      // Needed because a refused attempt above may have overwritten the initial 1.
      amount = 1.0f;
    }
    Symbols.push_back(symbol);
    if (Amounts) Amounts->push_back(amount);
  }
  N_Elements = int(Symbols.size());
}

namespace {
// The single number (value and deviation) of an item; false when it does not hold exactly one.
bool One_Value(std::span<const std::string> lines, int& first, int last, std::string_view tag, float& v, float& s) {
  CIF_Block b;
  if (!Range_Block(lines, first, last, b)) return false;
  int line = 0;
  const CIF_Value* value = b.Value(tag, &line);
  if (!value) return false;
  // Moves as soon as the data name is found, even if its value turns out to be unusable and the
  // caller falls back to a default.
  first = line;
  return Number_Sigma(value, v, s) == 1;
}
}  // namespace

void Read_CIF_Wavelength(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, float& Lambda) {
  float v = 0.0f, s = 0.0f;
  // The default stands in for an absent, unknown or multiple value without an error, so a caller
  // cannot tell it from a value in the file.
  Lambda = One_Value(Text_Lines, First_Line, Last_Line, "_diffrn_radiation_wavelength", v, s) ? v : 0.71073f;
}

void Read_CIF_Z(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, int& Z) {
  float v = 0.0f, s = 0.0f;
  // 0 tells the caller that no number was given; a fraction is cut off.
  Z = One_Value(Text_Lines, First_Line, Last_Line, "_cell_formula_units_z", v, s) ? int(v) : 0;
}

void Read_CIF_Temperature(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, float& T,
                          float& Sigma) {
  float v = 0.0f, s = 0.0f;
  const bool found = One_Value(Text_Lines, First_Line, Last_Line, "_diffrn_ambient_temperature", v, s);
  // The default temperature comes with a deviation of 1, whereas a value read without a deviation
  // gets 0.
  T = found ? v : 298.0f;
  Sigma = found ? s : 1.0f;
}

void Read_CIF_Pressure(std::span<const std::string> Text_Lines, int& First_Line, int Last_Line, float& P,
                       float& Sigma) {
  float v = 0.0f, s = 0.0f;
  const bool found = One_Value(Text_Lines, First_Line, Last_Line, "_diffrn_ambient_pressure", v, s);
  // From kilopascal to gigapascal, the deviation alike: 101.325 becomes 1.01325e-4.
  P = found ? v * 1.0e-6f : 0.0f;
  Sigma = found ? s * 1.0e-6f : 1.0e-5f;
}

void Cell_Keyword_Line(std::string_view Line, std::array<float, 6>& Values) {
  Init_Err_Structure_Files();
  std::string work(Line), word;
  QZTV_Strings::Cut_First_Word(work, word);
  // Only the first four letters count, in any case, so a longer word that begins with CELL is
  // accepted too.
  if (QZTV_Strings::Upper_Case(word.substr(0, std::min<std::size_t>(word.size(), 4))) != "CELL") {
    Fail(" Error reading the CELL keyword", "");
    return;
  }
  std::array<float, 30> v{};
  std::array<int, 30> iv{};
  int n = 0;
  QZTV_Strings::GETNUM(work, v, iv, n);
  // Exactly six are required. The array has room for more, so a seventh number is counted and
  // refuses the line; Values stays unchanged on any failure.
  if (n != 6) {
    Fail(" Error reading the Cell Parameters", "");
    return;
  }
  std::copy_n(v.begin(), 6, Values.begin());
}

void Count_CIF_Phases(std::string_view File_Name, int& N_Phases, std::vector<std::string>& Phase_Names,
                      std::vector<std::array<int, 2>>& Phase_Lines) {
  File_Lines_Type f;
  std::string name;
  if (!detail::Start_Counter(File_Name, N_Phases, Phase_Names, Phase_Lines, f, name)) return;
  std::vector<CIF_Block> blocks;
  std::string message;
  int bad = 0;
  const detail::Source_Name source(name);
  if (!detail::Parse_CIF(f.Line_Texts, 1, f.Line_Count, blocks, message, bad)) {
    Fail(message, Place(bad));
    return;
  }
  for (const CIF_Block& b : blocks) {
    // Passes over every global block wherever it stands, and also lines that come before the first
    // header.
    if (!b.header || QZTV_Strings::Lower_Case(b.name) == "global") continue;
    if (!Phase_Lines.empty()) Phase_Lines.back()[1] = b.first_line - 1;
    Phase_Names.push_back(std::string(QZTV_Strings::Trim(b.name)));
    Phase_Lines.push_back({b.first_line, f.Line_Count});
  }
  N_Phases = int(Phase_Names.size());
}

}  // namespace QZTV_Structure_Files

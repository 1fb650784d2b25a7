// Magnetic symmetry: the magnetic CIF reader.  A line-oriented reader, not a general CIF parser:
// an item and its value share a line, a loop lists its items in a known order and its rows end at
// the first blank line.  The scan collects what the file gives; the building stage turns it into
// the cell, the complete group and the magnetic atoms.
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"

#include "formats/QZTV_Structure_Files.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "scattering/QZTV_Element_Tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <tuple>

namespace QZTV_Magnetic_Symmetry {

namespace {

using detail::Cut;
using detail::Mcif_Scan_Type;
using QZTV_Strings::Len_Trim;
using QZTV_Strings::Trim;
using Mat3I = std::array<std::array<int, 3>, 3>;

// Lengths in bytes. A line is cut to 256 when it is loaded, item lines and most loop rows again to
// 132, and a text value to 50, quotes included. Whatever lies beyond is dropped without a message.
constexpr std::size_t File_Line_Length = 256;
constexpr std::size_t Work_Length = 132;
constexpr std::size_t Value_Length = 50;
constexpr std::size_t Info_Length = 40;
// Labels go through Cut with this length both when they are stored and when they are looked up, so
// the two sides of a comparison are shortened alike.
constexpr std::size_t Atom_Label_Length = 10;
// A limit that stops the read: a loop may hold exactly 384 rows, and the next row makes Rows fail.
constexpr int Long_Table_Rows = 384;   // operators, centrings, atoms, moments
constexpr int Short_Table_Rows = 34;   // propagation vectors, irreps, atom types, constraints
constexpr int Max_Words = 15;
// 8 pi^2 in single precision: B = 8 pi^2 U.
constexpr float Eight_Pi_Squared = 78.95683f;
// The moment value of an atom that carries a moment.
constexpr float Magnetic_Atom_Moment = 99.0f;

// Strips blanks only, which is enough because tabs were turned into blanks at loading. Trailing
// blanks stay, and an all-blank text becomes empty.
std::string cif_left_adjusted(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a));
}

std::string first_chars(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(s.size(), n))); }

// A value between double quotes or apostrophes loses its first and last non-blank characters.
std::string quoted_text(std::string_view value) {
  // Whether a value is quoted is judged by its first character alone, so the caller must have
  // removed leading blanks.
  if (value.empty() || (value[0] != '"' && value[0] != '\'')) return std::string(Trim(value));
  // Trailing blanks are not counted: 'P n m a' with its apostrophes has last = 9 and keeps the 7
  // characters from index 1. A lone quote has last = 1 and gives an empty text instead of a
  // negative length.
  const int last = Len_Trim(value);
  return last >= 2 ? std::string(value.substr(1, std::size_t(last - 2))) : std::string();
}

// The quotes go first and the blanks after, so 'P n m a' becomes Pnma and a transformation such as
// 'a, b, c; 0, 0, 0' becomes a,b,c;0,0,0.
std::string packed_text(std::string_view value) {
  return std::string(Trim(QZTV_Strings::Remove_Blanks(quoted_text(value))));
}

// An exact comparison. The callers pass names already in lower case, so an entry with a capital
// letter in such a list would not match.
bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> words_of(std::string_view row) {
  // Get_Words fills a list that must already have its full size; the list is shortened to the
  // number of words found afterwards.
  std::vector<std::string> words(Max_Words);
  int count = 0;
  QZTV_Strings::Get_Words(row, words, count);
  // The bound is one above the buffer, so a row with too many words can still show a size of 16,
  // its last word empty. A negative count gives an empty list.
  words.resize(std::size_t(std::clamp(count, 0, Max_Words + 1)));
  return words;
}

// A moment text "mx,-my,mz" read as the rotation of "x,-y,z".
void read_moment_text(std::string_view text, Mat3I& rotation) {
  std::string copy(text);
  // Blanking each m and then removing the blanks turns "mx,-my,mz" into "x,-y,z", which the
  // ordinary operator reader understands. The outcome is left in QZTV_Symmetry::Symmetry_Error,
  // which the caller has to check right after the call.
  std::replace(copy.begin(), copy.end(), 'm', ' ');
  QZTV_Symmetry::Read_Symop_Text(Trim(QZTV_Strings::Remove_Blanks(copy)), 1, rotation);
}

// The way back from read_moment_text. The operator is written with a zero translation, since a
// moment is turned but not shifted.
std::string moment_text_of(const Mat3I& rotation) {
  return Cut(Magnetic_Symop_Text(QZTV_Symmetry::Symop_To_Text(rotation, Vec3{}), true), Operator_Text_Length);
}

// ---------------------------------------------------------------- the scan

class Scan {
 public:
  // The lines, the scan record and the group are held by reference and must outlive the scan; the
  // number of lines is taken once, so the list must not change meanwhile.
  Scan(const std::vector<std::string>& lines, std::string_view file, Mcif_Scan_Type& s, Magnetic_Space_Group_Type& g)
      : lines_(lines), n_(int(lines.size())), file_(Trim(file)), s_(s), g_(g) {}

  // Stops at the first failure with the module error set; what was stored before it stays in the
  // scan record and the group.
  bool Run() {
    int i = 0;
    while (i < n_) {
      // Fail falls back on this line when it is given none, so it has to be set before Item is
      // called.
      at_ = i;
      const std::string& raw = lines_[std::size_t(i)];
      // A comment sign counts only as the very first character of the line. An indented one
      // becomes a name that Item does not know and passes over.
      if (Len_Trim(raw) == 0 || raw[0] == '!' || raw[0] == '#') {
        ++i;
        continue;
      }
      const std::string work = first_chars(cif_left_adjusted(raw), Work_Length);
      // Names are compared in lower case, while the value is cut from the copy that keeps its
      // capitals, because symbols depend on them. The blank found in one copy is used as a
      // position in the other, so both must have the same length.
      const std::string low = QZTV_Strings::Lower_Case(work);
      const std::size_t blank = low.find(' ');
      const std::string name(Trim(std::string_view(low).substr(0, blank)));
      // The rest of the line in lower case, for the items read as numbers. It is not cut to the 50
      // characters of a text value.
      const std::string after = blank == std::string::npos ? std::string() : low.substr(blank);
      const std::string value =
          blank == std::string::npos ? std::string() : first_chars(cif_left_adjusted(work.substr(blank)), Value_Length);
      if (name == "loop_") {
        int next = i + 1;
        // Loop gets the line after "loop_" and reports where to go on. That line is beyond i in
        // every case, so the scan moves forward even when the loop holds no rows.
        if (!Loop(i + 1, next)) return false;
        i = next;
        continue;
      }
      if (!Item(name, value, after)) return false;
      ++i;
    }
    return true;
  }

 private:
  // The message ends with the file and the line (from 0) it is about; the line being scanned
  // when none is given.
  bool Fail(std::string_view message, int line = -1) {
    // Lines are counted from 0 here and from 1 in messages, hence the + 1. The return value is
    // false so that a caller can write "return Fail(...)".
    Set_Module_Error(message, QZTV_Structure_Files::File_Place(file_, (line < 0 ? at_ : line) + 1));
    return false;
  }

  // A plain substring search in the line as the file writes it: capitals matter here, and a short
  // name also matches a longer one that contains it. A line past the end matches nothing, so
  // callers may look ahead freely.
  bool Contains(int j, std::initializer_list<std::string_view> names) const {
    if (j >= n_) return false;
    for (std::string_view name : names)
      if (lines_[std::size_t(j)].find(name) != std::string::npos) return true;
    return false;
  }

  // Header lines first..first+count-1 must each name one of the items.
  bool Require(int first, int count, std::initializer_list<std::string_view> names, std::string_view message) {
    // The order of the items is not checked, only that each line names one of them. If the header
    // runs past the end of the file, the error is placed at the last line.
    for (int j = first; j < first + count; ++j)
      if (!Contains(j, names)) return Fail(message, std::min(j, n_ - 1));
    return true;
  }

  // The rows from line `first` up to the first blank line; `next` is the line after that blank.
  bool Rows(int first, std::vector<std::string>& rows, int room, int& next, bool adjust = false,
            int* first_line = nullptr) {
    // Clearing first means that a second loop of the same kind replaces the rows of the first
    // instead of adding to them.
    rows.clear();
    // Stored counting from 1, so the builder can add a row's index and have the line for its
    // message.
    if (first_line) *first_line = first + 1;
    int j = first;
    for (; j < n_ && Len_Trim(lines_[std::size_t(j)]) > 0; ++j) {
      // Tested before the row is added: with room for 34, the 34th row is accepted and the 35th
      // fails.
      if (int(rows.size()) == room)
        return Fail(platform::Format("(A,I0,A,I0,A)", " More than ", room, " rows in the loop at line ", j + 1,
                                     " of the MCIF file ") +
                        file_,
                    j);
      const std::string& line = lines_[std::size_t(j)];
      // Only the atom loop asks for left-adjusted rows; the others keep their leading blanks, and
      // their readers must cope with them.
      rows.push_back(first_chars(adjust ? cif_left_adjusted(line) : line, Work_Length));
    }
    // Steps over the closing blank line. At the end of the file there is none, and the bound keeps
    // next at the number of lines.
    next = std::min(j + 1, n_);
    return true;
  }

  // Reads a number with its deviation in brackets, the CIF way of writing 5.4321(3) for 5.4321
  // with a deviation of 0.0003. Only the first number on the line is used, and on failure value
  // and sigma keep what they had.
  bool Number(std::string_view after, float& value, float& sigma, std::string_view message) {
    std::array<float, 6> v{}, sd{};
    int count = 0;
    QZTV_Strings::Get_Numbers_Sigma(after, v, sd, count);
    // The strings module reports through a shared flag, so it must be looked at before another
    // call to that module can change it.
    if (QZTV_Strings::Strings_Error_Flag)
      return Fail(std::string(message) + std::string(Trim(QZTV_Strings::Strings_Error_Message)));
    value = v[0];
    sigma = sd[0];
    return true;
  }

  // An unknown name is no error and is passed over. Only the parent group number and the cell
  // parameters can fail. If an item is repeated, its last value stands, except for the standard
  // setting flag.
  bool Item(const std::string& name, const std::string& value, const std::string& after) {
    auto& g = g_;
    if (one_of(name, {"_magnetic_space_group_standard_setting", "_magnetic_space_group.standard_setting"})) {
      // Only a yes sets the flag, quoted or not; nothing clears it.
      const std::string v = quoted_text(value);
      if (!v.empty() && (v[0] == 'y' || v[0] == 'Y')) g.Is_Standard_Setting = true;
    } else if (one_of(name, {"_parent_space_group.name_h-m", "_parent_space_group_name_h-m",
                             "_parent_space_group.name_h-m_alt"})) {
      // The parent symbol keeps its inner blanks, unlike the magnetic group symbols, which go
      // through packed_text.
      g.Parent_Group_Symbol = Cut(quoted_text(value), Parent_Symbol_Length);
    } else if (one_of(name, {"_parent_space_group.it_number", "_parent_space_group_it_number"})) {
      // Read into a local first, so a failed read leaves the group's number as it was.
      int number = 0;
      if (platform::List_Read(after, number) != 0) return Fail(" Error reading the number of the parent space group");
      g.Parent_Group_Number = number;
    } else if (one_of(name, {"_magnetic_space_group_bns_number", "_space_group.magn_number_bns",
                             "_space_group_magn.number_bns"})) {
      g.BNS_Number_Text = Cut(quoted_text(value), Number_Text_Length);
    } else if (one_of(name, {"_magnetic_space_group_bns_name", "_space_group_magn.name_bns",
                             "_space_group.magn_name_bns"})) {
      g.BNS_Symbol_Text = Cut(packed_text(value), Symbol_Text_Length);
    } else if (one_of(name, {"_magnetic_space_group_og_number", "_space_group_magn.number_og",
                             "_space_group.magn_number_og"})) {
      g.OG_Number_Text = Cut(quoted_text(value), Number_Text_Length);
    } else if (one_of(name, {"_magnetic_space_group_point_group", "_space_group_magn.point_group",
                             "_space_group.magn_point_group"})) {
      g.Point_Group_Symbol = Cut(packed_text(value), Symbol_Text_Length);
    } else if (one_of(name, {"_magnetic_space_group_og_name", "_space_group_magn.name_og",
                             "_space_group.magn_name_og"})) {
      g.OG_Symbol_Text = Cut(packed_text(value), Symbol_Text_Length);
    } else if (one_of(name, {"_magnetic_space_group.transform_from_parent_pp_abc",
                             "_magnetic_space_group_transform_from_parent_pp_abc",
                             "_parent_space_group.child_transform_pp_abc"})) {
      g.Transform_From_Parent = Cut(packed_text(value), Transformation_Text_Length);
    } else if (name == "_parent_space_group.transform_pp_abc") {
      g.Transform_To_Parent = Cut(packed_text(value), Transformation_Text_Length);
    } else if (one_of(name, {"_magnetic_space_group.transform_to_standard_pp_abc",
                             "_magnetic_space_group_transform_to_standard_pp_abc",
                             "_space_group_magn.transform_bns_pp_abc"})) {
      g.Transform_To_Standard = Cut(packed_text(value), Transformation_Text_Length);
    } else {
      // The order is shared with Cell and Cell_Sigma: 0 to 2 are the lengths and 3 to 5 the
      // angles. Build::Run picks them by these positions, so the lists must change together.
      static constexpr std::array<std::string_view, 6> Cell_Names{"length_a", "length_b", "length_c",
                                                                   "angle_alpha", "angle_beta", "angle_gamma"};
      static constexpr std::array<std::string_view, 6> Cell_Letters{"a", "b", "c", "alpha", "beta", "gamma"};
      for (std::size_t k = 0; k < 6; ++k) {
        const std::string item = std::string("_cell_") + std::string(Cell_Names[k]);
        // Each parameter has two accepted names; for k = 0 they are "_cell_length_a" and
        // "_magnetic_cell_length_a".
        if (name != item && name != "_magnetic" + item) continue;
        const std::string message =
            " Error reading the magnetic unit cell parameter '" + std::string(Cell_Letters[k]) + "' -> ";
        if (!Number(after, s_.Cell[k], s_.Cell_Sigma[k], message)) return false;
        // The length a alone marks the cell as given. Parameters the file leaves out keep the
        // starting values of the scan record.
        if (k == 0) g.Magnetic_Cell_Given = true;
        break;
      }
    }
    return true;
  }

  // The loop whose first item line is h; `next` is where the scan resumes.
  bool Loop(int h, int& next) {
    // The default for a loop that no branch below takes: the scan goes on right after its first
    // item line.
    next = h + 1;
    if (h >= n_) return true;
    // Only this first item line is put in lower case and left-adjusted; the header lines after it
    // are searched as written, through Contains.
    const std::string work = QZTV_Strings::Lower_Case(first_chars(cif_left_adjusted(lines_[std::size_t(h)]), Work_Length));
    const std::string first = work.substr(0, work.find(' '));
    auto& s = s_;
    auto& g = g_;
    if (first == "_space_group_magn_transforms.id") {
      if (!Require(h + 1, 2, {"_space_group_magn_transforms"}, " Error reading _space_group_magn_transforms in loop"))
        return false;
      // Exactly two rows; the first names the way to the standard setting when it is marked BNS.
      if (h + 3 < n_) {
        // The header takes lines h to h + 2 and the rows h + 3 and h + 4. A row gives an id, a
        // transformation and its kind; the second row is stepped over unread.
        const auto words = words_of(lines_[std::size_t(h + 3)]);
        if (words.size() >= 3 && words[2].rfind("BNS", 0) == 0)
          g.Transform_To_Standard = Cut(words[1], Transformation_Text_Length);
      }
      next = std::min(h + 5, n_);
      return true;
    }
    if (first == "_irrep_id") {
      auto& c = s.Irrep_Columns;
      // Columns left by an earlier irrep loop are wiped, since an item missing from this header
      // must stay at its default.
      c = {};
      int column = 1, j = h + 1;
      for (int k = 0; k < 6 && j < n_; ++k, ++j) {
        // The small dimension has to be tested first, because "_small_irrep_dimension" also
        // contains "_irrep_dimension". Column 1 is the id, so a header of id, dimension and action
        // gives Dimension = 2 and Action = 3. The first line that names none of the items is taken
        // as the first row.
        if (Contains(j, {"_small_irrep_dimension", "_irrep_small_dimension"})) c.Small_Dimension = ++column;
        else if (Contains(j, {"_irrep_dimension"})) c.Dimension = ++column;
        else if (Contains(j, {"_irrep_direction_type"})) c.Direction_Type = ++column;
        else if (Contains(j, {"_irrep_action"})) c.Action = ++column;
        else if (Contains(j, {"_irrep_modes_number"})) c.Modes = ++column;
        else if (Contains(j, {"_irrep_presence"})) c.Presence = ++column;
        else break;
      }
      return Rows(j, s.Irrep_Rows, Short_Table_Rows, next);
    }
    if (first == "_magnetic_propagation_vector_seq_id") {
      // The vector is given either as one item holding all three components or as three items of
      // one component each, so the rows begin at h + 2 or at h + 4.
      int j = h + 1;
      s.Propagation_Triplet = false;
      for (int k = 0; k < 3; ++k) {
        if (!Contains(j, {"_magnetic_propagation_vector"}))
          return Fail(" Error reading the propagation vector loop", std::min(j, n_ - 1));
        // The name of the triplet item contains the general name, so it has already passed the
        // test above and needs this second look.
        const bool triplet = Contains(j, {"_magnetic_propagation_vector_kxkykz"});
        ++j;
        if (triplet) {
          s.Propagation_Triplet = true;
          break;
        }
      }
      if (!Rows(j, s.Propagation_Rows, Short_Table_Rows, next)) return false;
      // The group gets its count and empty entries here; Build::Propagation_Vectors fills them
      // from the rows.
      g.Propagation_Vector_Count = int(s.Propagation_Rows.size());
      g.Propagation_Vector_Labels.assign(s.Propagation_Rows.size(), std::string());
      g.Propagation_Vectors.assign(s.Propagation_Rows.size(), Vec3{});
      return true;
    }
    if (first == "_atom_type_symbol") {
      if (!Require(h + 1, 3, {"_atom_type_symbol"}, " Error reading the _atom_type_symbol in loop")) return false;
      return Rows(h + 4, s.Atom_Type_Rows, Short_Table_Rows, next);
    }
    if (first == "_magnetic_atom_site_moment_symmetry_constraints_label") {
      if (!Require(h + 1, 1, {"_atom_site_magnetic_moment_symmetry_constraints_mxmymz"},
                   " Error reading the magnetic_atom_site_moment_symmetry_constraints loop"))
        return false;
      g.Moment_Constraints_Given = true;
      return Rows(h + 2, s.Constraint_Rows, Short_Table_Rows, next);
    }
    if (first == "_magnetic_space_group_symop_id") {
      if (!Require(h + 1, 3, {"_magnetic_space_group_symop_operation"},
                   " Error reading the _magnetic_space_group_symop_operation loop"))
        return false;
      // Four header lines, h to h + 3, for the four columns: id, operator, moment part and time
      // inversion.
      return Operator_Rows(h + 4, true, true, next);
    }
    if (one_of(first, {"_space_group_symop_magn_operation.id", "_space_group_symop_magn.id"})) {
      if (!Require(h + 1, 1, {"_space_group_symop_magn_operation.xyz"},
                   " Error reading the _space_group_symop_magn_operation loop"))
        return false;
      return Operator_Rows(h + 2, true, false, next);
    }
    if (first == "_space_group_symop.magn_id") {
      const std::initializer_list<std::string_view> Items{"_space_group_symop.magn_operation",
                                                                     "_space_group_symop_magn_operation"};
      if (!Require(h + 1, 2, Items, " Error reading the _space_group_symop_magn_operation loop")) return false;
      // Two items after the id are required and further ones are allowed. After_Items steps over
      // them, so that a longer header is not read as operators.
      return Operator_Rows(After_Items(h + 3, Items), false, false, next);
    }
    if (first == "_space_group_magn_symop_operation.id") {
      // The operator loop of the files this library writes.
      const std::initializer_list<std::string_view> Items{"_space_group_magn_symop_operation"};
      if (!Require(h + 1, 2, Items, " Error reading the _space_group_magn_symop_operation loop")) return false;
      return Operator_Rows(After_Items(h + 3, Items), false, false, next);
    }
    if (first == "_space_group_symop_magn_id") {
      if (!Require(h + 1, 1, {"_space_group_symop.magn_operation", "_space_group_symop_magn_operation"},
                   " Error reading the _space_group_symop.magn_operation loop"))
        return false;
      return Operator_Rows(h + 2, false, false, next);
    }
    if (first == "_space_group_symop.magn_centering_id") {
      const std::initializer_list<std::string_view> Items{"_space_group_symop.magn_centering",
                                                                     "_space_group_symop_magn_centering"};
      if (!Require(h + 1, 2, Items, " Error reading the _space_group_symop_magn_centering loop")) return false;
      const int j = After_Items(h + 3, Items);
      // Only the presence of a moment column is noted. The rows are stored alike in both cases, as
      // the builder uses just the second word of a centring row.
      bool moment_item = false;
      for (int k = h + 1; k < j; ++k)
        moment_item = moment_item || Contains(k, {"_space_group_symop.magn_centering_mxmymz",
                                                  "_space_group_symop_magn_centering_mxmymz"});
      if (!moment_item) s.Centring_Moment_Missing = true;
      return Rows(j, s.Centring_Rows, Long_Table_Rows, next, false, &s.Centring_Line);
    }
    if (first == "_space_group_symop_magn_centering.id") {
      if (!Require(h + 1, 1, {"_space_group_symop_magn_centering.xyz"},
                   " Error reading the _space_group_symop_magn_centering.xyz loop"))
        return false;
      return Rows(h + 2, s.Centring_Rows, Long_Table_Rows, next, false, &s.Centring_Line);
    }
    if (one_of(first, {"_magnetic_atom_site_label", "_atom_site_label"})) return Atom_Site_Loop(h, next);
    if (one_of(first, {"_magnetic_atom_site_moment_label", "_atom_site_moment_label", "_atom_site_moment.label"})) {
      if (!Require(h + 1, 3, {"_atom_site_moment_crystalaxis", "_atom_site_moment.crystalaxis"},
                   " Error reading the magnetic_atom_site_moment loop"))
        return false;
      // The optional fifth header line. It moves the first row from h + 4 to h + 5 and makes
      // Moments expect five words in a row instead of four.
      s.Moment_Symmetry_Form = Contains(h + 4, {"_atom_site_moment.symmform"});
      return Rows(s.Moment_Symmetry_Form ? h + 5 : h + 4, s.Moment_Rows, Long_Table_Rows, next, false, &s.Moment_Line);
    }
    return true;  // a loop of no interest: its lines are read as ordinary lines
  }

  // The first line from j on that names none of the items: header lines are never rows.
  int After_Items(int j, std::initializer_list<std::string_view> items) const {
    while (Contains(j, items)) ++j;
    // Contains is false past the last line, so a header that ends the file leaves j at the number
    // of lines, and Rows then finds no rows.
    return j;
  }

  // The various operator loops share one table of rows but keep two counts, by the older or later
  // form of the names. With several such loops in a file, the rows and the four-column mark are
  // those of the last one, which is why the builder bounds its count by the rows present.
  bool Operator_Rows(int first, bool older, bool four_column, int& next) {
    if (!Rows(first, s_.Operator_Rows, Long_Table_Rows, next, false, &s_.Operator_Line)) return false;
    const int count = int(s_.Operator_Rows.size());
    (older ? s_.Older_Operator_Count : s_.Later_Operator_Count) = count;
    s_.Four_Column_Operators = four_column;
    // Four-column rows rely on this value as the order of the group; Comma_Operators sets its own,
    // which includes the centring copies.
    if (older) g_.General_Multiplicity = count;
    return true;
  }

  bool Atom_Site_Loop(int h, int& next) {
    auto& c = s_.Atom_Columns;
    c = {};
    int j = h + 1;
    // The header lasts as long as lines begin with an underscore, so the rows are found even when
    // the header holds items the reader does not know.
    auto item_line = [&](int k) {
      const std::string& line = lines_[std::size_t(k)];
      const std::size_t a = line.find_first_not_of(' ');
      return a != std::string::npos && line[a] == '_';
    };
    while (j < n_ && item_line(j)) ++j;
    // Names and slots go together by position and must be changed together. The search is for a
    // substring, so "_magnetic_atom_site_fract_x" also finds "_atom_site_fract_x".
    static constexpr std::array<std::string_view, 9> Names{
        "_atom_site_type_symbol", "_atom_site_fract_x",        "_atom_site_fract_y",
        "_atom_site_fract_z",     "_atom_site_U_iso_or_equiv", "_atom_site_B_iso_or_equiv",
        "_atom_site_occupancy",   "_atom_site_symmetry_multiplicity", "_atom_site_Wyckoff_label"};
    int* const slots[9] = {&c.Type_Symbol, &c.X, &c.Y, &c.Z, &c.U_Iso, &c.B_Iso, &c.Occupancy, &c.Multiplicity,
                           &c.Wyckoff};
    // The label is column 1. With the type symbol and x, y, z next in the header, they become
    // columns 2 to 5.
    int column = 1;
    for (int k = h + 1; k < j; ++k) {
      std::size_t found = Names.size();
      for (std::size_t m = 0; m < Names.size() && found == Names.size(); ++m)
        if (lines_[std::size_t(k)].find(Names[m]) != std::string::npos) found = m;
      // An unknown item ends the count, so the columns after it stay at 0, which means not given.
      // If a coordinate is among them, the test below refuses the loop.
      if (found == Names.size()) break;
      *slots[found] = ++column;
    }
    if (c.X == 0 || c.Y == 0 || c.Z == 0) return Fail(" Error reading the asymmetric unit of magnetic atoms", h);
    return Rows(j, s_.Atom_Rows, Long_Table_Rows, next, true);
  }

  const std::vector<std::string>& lines_;
  const int n_;
  const std::string file_;
  int at_ = 0;  // the line being scanned, from 0
  Mcif_Scan_Type& s_;
  Magnetic_Space_Group_Type& g_;
};

// ---------------------------------------------------------------- the building stage

class Build {
 public:
  // The scan record and the three results are held by reference and must outlive the builder.
  Build(const Mcif_Scan_Type& s, std::string_view file, Cell_Type& cell, Magnetic_Space_Group_Type& g,
        Magnetic_Atom_Set_Type& atoms)
      : s_(s), file_(Trim(file)), cell_(cell), g_(g), atoms_(atoms) {}

  // The order matters. Atoms needs the completed group for orbits and occupancies, Moments needs
  // the atom labels, Constraints works on the moments just read, and Form_Factors uses the
  // scattering symbols that Atom_Types may have replaced. The first failure ends the build and
  // leaves the earlier results in place.
  void Run() {
    if (g_.Magnetic_Cell_Given) {
      // Done before the operators are looked at, so the cell is set even when the group then
      // fails. Without a cell in the file, the caller's cell is left as it was.
      QZTV_Cell_Metrics::Set_Cell_Record({s_.Cell[0], s_.Cell[1], s_.Cell[2]}, {s_.Cell[3], s_.Cell[4], s_.Cell[5]},
                                         cell_);
      cell_.Length_Sigmas = {s_.Cell_Sigma[0], s_.Cell_Sigma[1], s_.Cell_Sigma[2]};
      cell_.Angle_Sigmas = {s_.Cell_Sigma[3], s_.Cell_Sigma[4], s_.Cell_Sigma[5]};
    }
    if (s_.Older_Operator_Count == 0 && s_.Later_Operator_Count == 0) {
      Set_Module_Error(" No symmetry operators have been provided in the MCIF file " + file_,
                       s_.Line_Count > 0 ? QZTV_Structure_Files::File_Place_Range(file_, 1, s_.Line_Count)
                                         : QZTV_Structure_Files::File_Place(file_, 1));
      return;
    }
    if (!(s_.Four_Column_Operators ? Four_Column_Operators() : Comma_Operators())) return;
    Complete_Magnetic_Space_Group(g_);
    if (Magnetic_Symmetry_Error_Flag) {
      // The group is wrong as a whole: the lines of its operator (and centring) rows.
      int last = s_.Operator_Line + int(s_.Operator_Rows.size()) - 1;
      if (!s_.Centring_Rows.empty()) last = std::max(last, s_.Centring_Line + int(s_.Centring_Rows.size()) - 1);
      const int first = s_.Centring_Rows.empty() ? s_.Operator_Line : std::min(s_.Operator_Line, s_.Centring_Line);
      // Added to the message rather than set anew, so the reason given by
      // Complete_Magnetic_Space_Group is kept.
      Magnetic_Symmetry_Error_Message += QZTV_Structure_Files::File_Place_Range(file_, first, last);
      return;
    }
    Irreps();
    Propagation_Vectors();
    // A file without atoms is a valid result; the remaining steps all work on the atom list.
    if (s_.Atom_Rows.empty()) return;
    Atoms();
    if (!Moments()) return;
    Constraints();
    Atom_Types();
    Form_Factors();
  }

 private:
  // The message quotes the row and ends with the file and its line.
  bool Fail(std::string_view message, std::string_view row, int line) {
    Set_Module_Error(std::string(message) + std::string(Trim(row)), QZTV_Structure_Files::File_Place(file_, line));
    return false;
  }

  // The four lists always get the same length, so one index means the same operation in each.
  // Earlier contents are wiped.
  void Size_Operators(int n) {
    const std::size_t size = std::size_t(std::max(n, 0));
    g_.Operator_Texts.assign(size, std::string());
    g_.Moment_Operator_Texts.assign(size, std::string());
    g_.Operators.assign(size, {});
    g_.Moment_Operators.assign(size, {});
  }

  // The operator text of a row, read into op; false with a message that quotes the row.
  bool Operator(std::string_view text, std::string_view row, int line, QZTV_Symmetry::Symmetry_Operator_Type& op) {
    QZTV_Symmetry::Read_Symop_Text(text, 1, op.Rotation, op.Translation);
    // When there was no error the || ends at true; otherwise Fail sets the message and supplies
    // the false.
    return !QZTV_Symmetry::Symmetry_Error || Fail(" Error reading the symmetry operator in line: ", row, line);
  }
  bool Moment(std::string_view text, std::string_view row, int line, Mat3I& rotation) {
    read_moment_text(text, rotation);
    return !QZTV_Symmetry::Symmetry_Error || Fail(" Error reading the moment operator in line: ", row, line);
  }

  // A time inversion is a sign, +1 or -1: any other number would scale the moments it turns
  // (and a large one overflow them), so it is refused at its row.
  bool Time_Inversion(std::string_view text, std::string_view row, int line, int& value) {
    if (platform::List_Read(text, value) != 0) return Fail(" Error reading the time inversion in line: ", row, line);
    if (value == 1 || value == -1) return true;
    return Fail(platform::Format("(A,I0,A)", " The time inversion ", value, " is neither +1 nor -1 in line: "), row, line);
  }

  // The second word of a row, "x,-y,z+1/2,-1": the operator text and its time inversion.
  bool Split_Time_Inversion(std::string_view row, int line, const std::vector<std::string>& words, std::string& text,
                            int& time_inversion) {
    const std::string word = words.size() >= 2 ? words[1] : std::string();
    // The last comma separates the sign: "x,-y,z+1/2,-1" gives the operator "x,-y,z+1/2" and the
    // tail "-1". A word without a comma is read as the sign alone, with an empty operator text.
    const std::size_t comma = word.rfind(',');
    const std::size_t from = comma == std::string::npos ? 0 : comma + 1;
    // The sign is read only from the first 40 characters of the word; a comma that stands later
    // leaves an empty tail.
    const std::string tail = from < 40 ? word.substr(from, 40 - from) : std::string();
    if (!Time_Inversion(tail, row, line, time_inversion)) return false;
    text = comma == std::string::npos ? std::string() : word.substr(0, comma);
    return true;
  }

  // Rows of four columns: id, operator, moment part, time inversion.
  bool Four_Column_Operators() {
    // The count and the rows may come from different loops, so the smaller number keeps the index
    // within the table.
    const int n = std::min(s_.Older_Operator_Count, int(s_.Operator_Rows.size()));
    Size_Operators(n);
    for (int k = 0; k < n; ++k) {
      const std::string& row = s_.Operator_Rows[std::size_t(k)];
      const int line = s_.Operator_Line + k;
      std::string rest = row, id, op_text, moment_text;
      // Each call takes one word off the front of rest, so the order of the cuts is the order of
      // the columns. The id is taken only to get past it, and what remains is the time inversion.
      QZTV_Strings::Cut_First_Word(rest, id);
      QZTV_Strings::Cut_First_Word(rest, op_text);
      QZTV_Strings::Cut_First_Word(rest, moment_text);
      int time_inversion = 0;
      if (!Time_Inversion(rest, row, line, time_inversion)) return false;
      g_.Operator_Texts[std::size_t(k)] = Cut(op_text, Operator_Text_Length);
      g_.Moment_Operator_Texts[std::size_t(k)] = Cut(moment_text, Operator_Text_Length);
      g_.Moment_Operators[std::size_t(k)].Phase = float(time_inversion);
      if (!Operator(op_text, row, line, g_.Operators[std::size_t(k)])) return false;
      if (!Moment(moment_text, row, line, g_.Moment_Operators[std::size_t(k)].Rotation)) return false;
    }
    return true;
  }

  // Rows whose operator word ends in its time inversion, with or without a moment word, and the
  // copies of every operator under the centring operations.
  bool Comma_Operators() {
    // The count of the later form wins when both are present; the smaller of it and the number of
    // rows is then used.
    int n = s_.Later_Operator_Count != 0 ? s_.Later_Operator_Count : s_.Older_Operator_Count;
    n = std::min(n, int(s_.Operator_Rows.size()));
    const int c = int(s_.Centring_Rows.size());
    // With 8 operators and 2 centring rows the group has 16 operations: 0 to 7 from the operator
    // rows and 8 to 15 as their copies. All lists get this size at once, because the loops below
    // write by index.
    g_.General_Multiplicity = c > 0 ? n * c : n;
    Size_Operators(g_.General_Multiplicity);
    for (int k = 0; k < n; ++k) {
      const std::string& row = s_.Operator_Rows[std::size_t(k)];
      const int line = s_.Operator_Line + k;
      const auto words = words_of(row);
      std::string text;
      int time_inversion = 0;
      if (!Split_Time_Inversion(row, line, words, text, time_inversion)) return false;
      auto& op = g_.Operators[std::size_t(k)];
      auto& mop = g_.Moment_Operators[std::size_t(k)];
      // Must be set before the moment part is worked out, since a row without a moment word takes
      // its sign from here.
      mop.Phase = float(time_inversion);
      g_.Operator_Texts[std::size_t(k)] = Cut(text, Operator_Text_Length);
      if (!Operator(text, row, line, op)) return false;
      if (words.size() >= 3) {
        g_.Moment_Operator_Texts[std::size_t(k)] = Cut(words[2], Operator_Text_Length);
        if (!Moment(words[2], row, line, mop.Rotation)) return false;
      } else {
        // The moment turns as an axial vector, reversed by time inversion.
        const int factor = QZTV_Math_3D::Determinant_3x3_I(op.Rotation) * int(std::lround(mop.Phase));
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) mop.Rotation[i][j] = factor * op.Rotation[i][j];
        g_.Moment_Operator_Texts[std::size_t(k)] = moment_text_of(mop.Rotation);
      }
    }
    // The first centring row is the identity.
    int m = n;
    // Row 0 is skipped without being read, as the operators themselves already stand for it. Each
    // further row appends n copies, with m running on from n across the rows.
    for (int r = 1; r < c; ++r) {
      const std::string& row = s_.Centring_Rows[std::size_t(r)];
      const int line = s_.Centring_Line + r;
      std::string text;
      int s = 0;
      if (!Split_Time_Inversion(row, line, words_of(row), text, s)) return false;
      QZTV_Symmetry::Symmetry_Operator_Type centring;
      if (!Operator(text, row, line, centring)) return false;
      for (int k = 0; k < n; ++k, ++m) {
        const auto& op = g_.Operators[std::size_t(k)];
        const auto& mop = g_.Moment_Operators[std::size_t(k)];
        QZTV_Symmetry::Symmetry_Operator_Type copy{op.Rotation, {}};
        // Only the translation of the centring is used; the rotation stays that of the operator.
        // Translations of 1/2 and 1/2 add up to 1, a whole lattice step, which is why the sum is
        // reduced on the next line.
        for (int i = 0; i < 3; ++i) copy.Translation[i] = op.Translation[i] + centring.Translation[i];
        copy.Translation = QZTV_Math_General::Modulo_Lat(copy.Translation);
        Magnetic_Operator_Type moment = mop;
        // A centring with time inversion -1 reverses the moment, so its sign multiplies both the
        // matrix and the phase. An operator with phase -1 then gives a copy with phase +1.
        for (auto& matrix_row : moment.Rotation)
          for (int& v : matrix_row) v *= s;
        moment.Phase = float(s) * mop.Phase;
        g_.Operators[std::size_t(m)] = copy;
        g_.Moment_Operators[std::size_t(m)] = moment;
        // The file has no text for a copy, so it is written from the reduced operator and matches
        // the numbers stored.
        g_.Operator_Texts[std::size_t(m)] = Cut(QZTV_Symmetry::Symop_To_Text(copy.Rotation, copy.Translation),
                                                Operator_Text_Length);
        g_.Moment_Operator_Texts[std::size_t(m)] = moment_text_of(moment.Rotation);
      }
    }
    return true;
  }

  void Irreps() {
    const int count = int(s_.Irrep_Rows.size());
    g_.Irrep_Count = count;
    if (count == 0) return;
    const std::size_t size = std::size_t(count);
    g_.Irrep_Ids.assign(size, std::string());
    g_.Irrep_Dimensions.assign(size, 0);
    g_.Small_Irrep_Dimensions.assign(size, 0);
    g_.Irrep_Mode_Counts.assign(size, 0);
    g_.Irrep_Direction_Types.assign(size, std::string());
    g_.Irrep_Actions.assign(size, std::string());
    const auto& c = s_.Irrep_Columns;
    for (std::size_t r = 0; r < size; ++r) {
      const auto words = words_of(s_.Irrep_Rows[r]);
      // Columns are counted from 1. A column of 0, or one beyond the end of a short row, gives an
      // empty word rather than an index out of range.
      auto word = [&](int column) { return column >= 1 && column <= int(words.size()) ? words[std::size_t(column - 1)] : std::string(); };
      auto integer = [&](int column) {
        int v = 0;
        // An entry that does not read as an integer counts as 0 and does not stop the build.
        if (platform::List_Read(word(column), v) != 0) v = 0;
        return v;
      };
      g_.Irrep_Ids[r] = Cut(word(c.Id), Irrep_Id_Length);
      // A question mark is CIF's sign for an unknown value. The count goes back to 0 while the
      // lists keep their size, so Irrep_Count tells whether there is anything to use.
      if (g_.Irrep_Ids[r] == "?") {
        g_.Irrep_Count = 0;
        return;
      }
      if (c.Dimension > 0) g_.Irrep_Dimensions[r] = integer(c.Dimension);
      if (c.Small_Dimension > 0) g_.Small_Irrep_Dimensions[r] = integer(c.Small_Dimension);
      if (c.Modes > 0) g_.Irrep_Mode_Counts[r] = integer(c.Modes);
      if (c.Direction_Type > 0) g_.Irrep_Direction_Types[r] = Cut(word(c.Direction_Type), Irrep_Kind_Length);
      if (c.Action > 0) g_.Irrep_Actions[r] = Cut(word(c.Action), Irrep_Kind_Length);
    }
  }

  void Propagation_Vectors() {
    const int count = int(s_.Propagation_Rows.size());
    g_.Propagation_Vector_Count = count;
    g_.Propagation_Vector_Labels.resize(std::size_t(count));
    g_.Propagation_Vectors.resize(std::size_t(count));
    for (std::size_t i = 0; i < std::size_t(count); ++i) {
      const std::string row = cif_left_adjusted(s_.Propagation_Rows[i]);
      const std::size_t b = row.find(' ');
      g_.Propagation_Vector_Labels[i] = Cut(row.substr(0, b), Propagation_Label_Length);
      // Everything after the label, which is the first word of the row, is the vector.
      std::string text = b == std::string::npos ? std::string() : cif_left_adjusted(row.substr(b));
      const int last = Len_Trim(text);
      char separator = ',';
      if (s_.Propagation_Triplet) {
        // Without the brackets or quotes around the three components.
        text = last >= 2 ? text.substr(1, std::size_t(last - 2)) : std::string();
      } else {
        // Components separated by blanks; a run of blanks separates once.
        separator = ' ';
        // Runs of blanks are reduced to one because each separator found below counts as the
        // border of a component; two blanks in a row would shift the components.
        std::string single;
        for (char ch : std::string(Trim(text)))
          if (ch != ' ' || single.empty() || single.back() != ' ') single += ch;
        text = single;
      }
      std::array<int, 5> positions{};
      int found = 0;
      QZTV_Strings::Char_Positions(text, separator, positions, found);
      Vec3 k{};
      // With fewer than two separators there are not three components, and the vector stays zero.
      if (found >= 2) {
        const std::size_t p1 = std::size_t(positions[0]), p2 = std::size_t(positions[1]);
        // The positions count from 1. For "1/2,0,0" they are 4 and 6, and the pieces join to
        // "1/2a,0b,0c", so the reader of axis triplets can deal with the fractions. Each component
        // has its own letter in its own place, so the three values lie on the diagonal of the
        // matrix.
        const std::string triplet = text.substr(0, p1 - 1) + "a," + text.substr(p1, p2 - p1 - 1) + "b," +
                                    std::string(Trim(text.substr(p2))) + "c";
        QZTV_Strings::Matrix3 matrix{};
        QZTV_Strings::Matrix_From_Triplet_Text(Trim(QZTV_Strings::Remove_Blanks(triplet)), matrix, "abc");
        k = {matrix[0][0], matrix[1][1], matrix[2][2]};
      }
      g_.Propagation_Vectors[i] = k;
    }
  }

  // Gives the first number of a word and its deviation. Unlike Scan::Number it does not look at
  // the error flag, so it sets no message of its own.
  static std::pair<float, float> number(std::string_view word) {
    std::array<float, 6> v{}, s{};
    int count = 0;
    QZTV_Strings::Get_Numbers_Sigma(word, v, s, count);
    return {v[0], s[0]};
  }

  static std::string chemical_symbol(std::string_view word) {
    if (word.empty()) return std::string();
    // The cast matters: toupper is undefined for a negative char, which a byte outside ASCII can
    // be.
    std::string symbol(1, char(std::toupper(static_cast<unsigned char>(word[0]))));
    // A digit or sign in second place is not part of the symbol: "O1" gives O, while "MN3+" gives
    // Mn.
    if (word.size() >= 2 && std::string_view("1234567890+-").find(word[1]) == std::string_view::npos)
      symbol += char(std::tolower(static_cast<unsigned char>(word[1])));
    return std::string(Trim(symbol));
  }

  // Number of distinct images of x under the group, up to lattice translations.
  int Orbit_Size(const Vec3& x) const {
    std::vector<Vec3> orbit{x};
    // The point itself stands for the first operator, so the images start with the second. The
    // completed group must be in place, with as many operators as General_Multiplicity says.
    for (int j = 2; j <= g_.General_Multiplicity; ++j) {
      const Vec3 y = QZTV_Math_General::Modulo_Lat(QZTV_Symmetry::Apply_Symop(g_.Operators[std::size_t(j - 1)], x));
      // Images that differ by whole cell steps count as one. Under the identity and the inversion,
      // the origin has an orbit of 1 and a general point one of 2. The lattice is taken as
      // primitive because the centring copies are operators of their own.
      const bool known = std::any_of(orbit.begin(), orbit.end(), [&](const Vec3& q) {
        return QZTV_Symmetry::Lattice_Vector_Test({q[0] - y[0], q[1] - y[1], q[2] - y[2]}, "P");
      });
      if (!known) orbit.push_back(y);
    }
    return int(orbit.size());
  }

  void Atoms() {
    const auto& c = s_.Atom_Columns;
    QZTV_Atoms::Magnetic_Atom_List_Allocate(int(s_.Atom_Rows.size()), atoms_);
    for (std::size_t i = 0; i < s_.Atom_Rows.size(); ++i) {
      auto& atom = atoms_.Atom[i];
      const auto words = words_of(s_.Atom_Rows[i]);
      auto word = [&](int column) { return column >= 1 && column <= int(words.size()) ? words[std::size_t(column - 1)] : std::string(); };
      atom.Label = Cut(word(1), Atom_Label_Length);
      if (c.Type_Symbol > 0) {
        // The scattering symbol keeps the charge as the file gives it, "Mn3+" for example, while
        // the chemical symbol is reduced to Mn.
        atom.Scatt_Symbol = Cut(word(c.Type_Symbol), 4);
        atom.Chem_Symbol = chemical_symbol(word(c.Type_Symbol));
      } else {
        // Without a type column the element is taken from the start of the label, so "Fe1" gives
        // Fe for both symbols.
        atom.Chem_Symbol = chemical_symbol(word(1));
        atom.Scatt_Symbol = atom.Chem_Symbol;
      }
      const int axes[3] = {c.X, c.Y, c.Z};
      for (int k = 0; k < 3; ++k) std::tie(atom.X[k], atom.X_Sigma[k]) = number(word(axes[k]));
      // U is preferred when the file has both. U = 0.01 gives B of about 0.79, and the deviation
      // takes the same factor because the relation is linear.
      if (c.U_Iso > 0) {
        const auto [u, s] = number(word(c.U_Iso));
        atom.Ueq = u;
        atom.Biso = Eight_Pi_Squared * u;
        atom.Biso_Sigma = Eight_Pi_Squared * s;
      } else if (c.B_Iso > 0) {
        std::tie(atom.Biso, atom.Biso_Sigma) = number(word(c.B_Iso));
        atom.Ueq = atom.Biso / Eight_Pi_Squared;
      }
      atom.Aniso_Kind = "u_ij";
      if (c.Occupancy > 0) std::tie(atom.Occ, atom.Occ_Sigma) = number(word(c.Occupancy));
      else atom.Occ = 1.0f, atom.Occ_Sigma = 0.0f;
      // A multiplicity that does not read (or reads as no site) is the size of the orbit.
      int multiplicity = 0;
      // The tests run from left to right, so the word is read only when the column exists, and the
      // comparison with 1 sees a value that was read.
      if (c.Multiplicity == 0 || platform::List_Read(word(c.Multiplicity), multiplicity) != 0 || multiplicity < 1)
        multiplicity = Orbit_Size(atom.X);
      atom.Mult = multiplicity;
      // Occupancies per general position; the deviation scales with the value.
      const float scale = float(multiplicity) / float(g_.General_Multiplicity);
      // A fully occupied site of multiplicity 4 in a group of 8 operations gets 1 * 4 / 8 = 0.5.
      // The group's multiplicity must be final by now, centring copies included.
      atom.Occ = atom.Occ * float(multiplicity) / float(g_.General_Multiplicity);
      atom.Occ_Sigma *= scale;
      if (c.Wyckoff > 0 && !word(c.Wyckoff).empty()) atom.Wyckoff_Letter = word(c.Wyckoff).substr(0, 1);
    }
  }

  std::string label_of(std::string_view word) const { return Cut(word, Atom_Label_Length); }

  bool Moments() {
    // The label and three components, plus the symmetry form when the header names it.
    const std::size_t expected = s_.Moment_Symmetry_Form ? 5 : 4;
    for (std::size_t r = 0; r < s_.Moment_Rows.size(); ++r) {
      const std::string& row = s_.Moment_Rows[r];
      const auto words = words_of(row);
      // The number of words must match exactly, so a missing component stops the read instead of
      // moving the others into the wrong place.
      if (words.size() != expected) {
        Set_Module_Error(" Error reading magnetic moment #" + std::to_string(r + 1) +
                             " -> 4-5 items expected in this line: 'Label mx my mz', read: " + std::string(Trim(row)),
                         QZTV_Structure_Files::File_Place(file_, s_.Moment_Line + int(r)));
        return false;
      }
      const std::string label = label_of(words[0]);
      // Every atom with this label gets the moment, as there is no break. A label that no atom has
      // is passed over without a message.
      for (auto& atom : atoms_.Atom) {
        if (Cut(atom.Label, Atom_Label_Length) != label) continue;
        // These act as views of the atom's first coefficient set: writing to their elements
        // changes the atom. The imaginary part is set to zero because the file gives one real
        // moment.
        auto re = Real_Part(atom, 1), sre = Real_Sigma(atom, 1), im = Imaginary_Part(atom, 1),
             sim = Imaginary_Sigma(atom, 1);
        for (std::size_t j = 0; j < 3; ++j) {
          std::tie(re[j], sre[j]) = number(words[j + 1]);
          im[j] = 0.0f;
          sim[j] = 0.0f;
        }
        atom.Moment = Magnetic_Atom_Moment;
      }
    }
    return true;
  }

  void Constraints() {
    for (const std::string& stored : s_.Constraint_Rows) {
      std::string rest = cif_left_adjusted(stored), label;
      QZTV_Strings::Cut_First_Word(rest, label);
      rest = cif_left_adjusted(rest);
      std::array<int, 5> commas{};
      int found = 0;
      QZTV_Strings::Char_Positions(rest, ',', commas, found);
      // No comma means the components are separated by blanks; joining them with commas lets one
      // reader serve both ways of writing.
      if (found == 0) {
        // "mx my 0" is "mx,my,0".
        std::string first, second;
        QZTV_Strings::Cut_First_Word(rest, first);
        QZTV_Strings::Cut_First_Word(rest, second);
        rest = first + "," + second + "," + std::string(Trim(rest));
      }
      // Blanking the m and then removing the blanks makes "mx,-mx,0" into "x,-x,0", which reads as
      // a matrix that acts on the moment.
      std::replace(rest.begin(), rest.end(), 'm', ' ');
      QZTV_Strings::Matrix3 constraint{};
      QZTV_Strings::Matrix_From_Triplet_Text(Trim(QZTV_Strings::Remove_Blanks(rest)), constraint, "xyz");
      const std::string key = label_of(label);
      for (auto& atom : atoms_.Atom) {
        if (Cut(atom.Label, Atom_Label_Length) != key) continue;
        for (int k = 1; k <= Max_Coefficient_Sets; ++k) {
          auto v = Real_Part(atom, k);
          // The old components are copied first because each new one may need them all. Under
          // "mx,mx,0" the moment (1,3,2) becomes (1,1,0); without the copy, later rows would use
          // values already changed.
          const Vec3 old{v[0], v[1], v[2]};
          for (int i = 0; i < 3; ++i)
            v[std::size_t(i)] = constraint[i][0] * old[0] + constraint[i][1] * old[1] + constraint[i][2] * old[2];
        }
        // The whole constraint row, label included, is kept with the atom as text, as far as the
        // length allows.
        atom.Info = Cut(stored, Info_Length);
        atom.Moment = Magnetic_Atom_Moment;
        // Only the first atom with the label is constrained, whereas Moments sets all of them.
        break;
      }
    }
  }

  void Atom_Types() {
    for (const std::string& row : s_.Atom_Type_Rows) {
      const auto words = words_of(row);
      if (words.empty()) continue;
      const std::string symbol = words.size() >= 2 ? words[1] : std::string();
      for (auto& atom : atoms_.Atom) {
        // Capitals count: the chemical symbol was stored as "Fe", so a row that begins with "FE"
        // matches no atom. A matching row applies to every atom of that element.
        if (std::string(Trim(atom.Chem_Symbol)) != words[0]) continue;
        atom.Scatt_Symbol = Cut(symbol, 4);
        // A full stop is CIF's sign for a value that does not apply; the atom's moment value then
        // stays as the earlier steps left it.
        if (symbol != ".") atom.Moment = Magnetic_Atom_Moment;
      }
    }
  }

  void Form_Factors() {
    // The tables must be loaded before a row is looked up in them.
    QZTV_Element_Tables::Load_Magnetic_Form_Tables();
    for (auto& atom : atoms_.Atom) {
      std::string symbol = atom.Scatt_Symbol;
      // The label is made from a symbol of exactly four characters, so a short one such as "Fe" is
      // filled with blanks.
      symbol.resize(4, ' ');
      const int row = QZTV_Element_Tables::Magnetic_j0_Row(Magnetic_Form_Factor_Label(symbol).substr(0, 4));
      // No row found is not an error: the atom just gets no form factor index from this step.
      if (row > 0) Set_Form_Factor_Index(atom, row);
    }
  }

  const Mcif_Scan_Type& s_;
  const std::string file_;
  Cell_Type& cell_;
  Magnetic_Space_Group_Type& g_;
  Magnetic_Atom_Set_Type& atoms_;
};

}  // namespace

void Read_Magnetic_CIF(std::string_view file_name, Cell_Type& cell, Magnetic_Space_Group_Type& group,
                       Magnetic_Atom_Set_Type& atoms) {
  // Atoms and group are emptied first, so a failed read cannot leave data of an earlier file in
  // them. The cell is not reset here and changes only when the file gives one.
  atoms = Magnetic_Atom_Set_Type{};
  group = Magnetic_Space_Group_Type{};
  Clear_Module_Error();
  std::vector<std::string> lines;
  {
    QZTV_Structure_Files::File_Lines_Type file;
    QZTV_Structure_Files::Read_File_Lines(file_name, file);
    // A file that cannot be opened, is empty or holds a line no file holds says so, rather
    // than that it gives no symmetry operators.
    if (QZTV_Structure_Files::Structure_Files_Error) {
      const std::string& text = QZTV_Structure_Files::Structure_Files_Error_Message;
      // Splits the text into message and place. If the marker is missing, rfind gives npos, the
      // bound turns it into the full length, and the place is empty.
      const std::size_t place = std::min(text.rfind(" (file: "), text.size());
      Set_Module_Error(" " + text.substr(0, place), std::string_view(text).substr(place));
      return;
    }
    lines = std::move(file.Line_Texts);
  }
  for (std::string& line : lines) {
    line = first_chars(line, File_Line_Length);
    // The scan looks for blanks only, so a tab between an item and its value would otherwise
    // become part of the name.
    std::replace(line.begin(), line.end(), '\t', ' ');
  }
  Mcif_Scan_Type scan;
  // Lets the message about missing operators name the whole range of lines.
  scan.Line_Count = int(lines.size());
  // Has to come before the scan, which writes symbols, flags and counts straight into the group.
  Init_Magnetic_Space_Group(group);
  // A failed scan has already set its message; nothing is built from an incomplete record.
  if (!Scan(lines, file_name, scan, group).Run()) return;
  Build(scan, file_name, cell, group, atoms).Run();
}

}  // namespace QZTV_Magnetic_Symmetry

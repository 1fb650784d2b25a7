// The "mag_structure" ... "end_mag" block of a KXQ file: a magnetic model with its atoms, domains
// and optionally a Shubnikov group, read keyword line by keyword line.
//
// Keywords are matched at the start of the line in lower case, left-adjusted ("prepared"); the
// values after a keyword are read in free format.  Some keywords read a group of consecutive lines
// of their own kind and are then not honoured again until another keyword opens them anew
// ("symm" opens "msym" and "basr", "matom" opens "skp" and "bfcoef", "irreps" opens "icomp"), and
// "kvect" and the domain lines count only in their first group.  Every message names the line of
// the file at fault.
#include "magnetic/QZTV_Magnetic_Symmetry_Model.h"
#include "magnetic/QZTV_Magnetic_Atom_Data.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"

#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "scattering/QZTV_Element_Tables.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <algorithm>

namespace QZTV_Magnetic_Symmetry {

namespace {

using QZTV_Atoms::Magnetic_Atom_Entry_Type;
using QZTV_Atoms::Magnetic_Atom_Set_Type;
using QZTV_Structure_Files::File_Lines_Type;

constexpr std::size_t Prepared_Length = 132;
constexpr int Max_Counted_Moment_Lines = 8;

bool begins(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// Only blanks are stripped on the left, so a tab stays and would keep a keyword from matching. A
// text that is empty or all blanks gives an empty string.
std::string left_adjusted(std::string_view text) {
  const std::size_t a = text.find_first_not_of(' ');
  return a == std::string_view::npos ? std::string() : std::string(text.substr(a));
}

// Columns from..to (from 1) of a text; to = npos for the rest of it.
std::string columns(std::string_view text, std::size_t from, std::size_t to = std::string_view::npos) {
  // A start past the end of the text, or a range that runs backwards, gives an empty text instead
  // of an exception from substr. A keyword with nothing after it therefore reaches List_Read as
  // empty input.
  if (from < 1 || from > text.size() || to < from) return {};
  const std::size_t last = std::min(to, text.size());
  return std::string(text.substr(from - 1, last - from + 1));
}

// The operator text of a "symm" or "msym" line: its 40 columns after the keyword, left-adjusted.
std::string operator_text(std::string_view line) {
  // Column 5 is the first one after the four letters of the keyword. For "symm x,-y,z" columns 5
  // to 11 give " x,-y,z", and left-adjusting leaves "x,-y,z".
  return detail::Cut(left_adjusted(columns(line, 5, 44)), Operator_Text_Length);
}

// The message is cut and trimmed before the place is appended, so a long message can't push the
// line number out of the stored text.
std::string with_place(std::string_view message, std::string_view place) {
  return std::string(QZTV_Strings::Trim(message.substr(0, std::min(message.size(), Magnetic_Message_Length)))) +
         std::string(place);
}

// The module error state with the message (cut to its field) and where the fault is.
void fail_at(std::string_view message, int line) {
  Magnetic_Symmetry_Error_Flag = true;
  Magnetic_Symmetry_Error_Message = with_place(message, QZTV_Structure_Files::detail::Place(line));
}

// For faults that belong to a range of lines and not to one of them, such as a block that isn't
// found.
void fail_in(std::string_view message, int first, int last) {
  Magnetic_Symmetry_Error_Flag = true;
  Magnetic_Symmetry_Error_Message = with_place(message, QZTV_Structure_Files::detail::Place_Range(first, last));
}

// The symmetry module rejected a text read from `line`.
bool symmetry_failed(int line) {
  // The flag belongs to the symmetry module and isn't tied to one call, so this must be asked
  // directly after each call that can set it. A set flag is turned into this module's error with
  // the line; the symmetry flag itself isn't cleared here.
  if (!QZTV_Symmetry::Symmetry_Error) return false;
  fail_at(" Error reading symmetry: " + std::string(QZTV_Strings::Trim(QZTV_Symmetry::Symmetry_Error_Message)),
          line);
  return true;
}

// Reads one block in passes that depend on each other: size_lists makes room, read stores the
// values and the operator texts, applied_field_operators may replace those operators by the ones
// of the space group, build_operators turns texts into matrices, and centring derives the
// multiplicity. The counters and the line numbers kept in the members link the passes, so one
// object serves one block only.
class Block_Reader {
 public:
  // Only references and pointers are kept, so the caller's objects must outlive the reader. The
  // domains and the cell may be null: domain lines are then skipped, and spherical components are
  // reported as lacking a cell.
  Block_Reader(const File_Lines_Type& lines, Magnetic_Model_Type& model, Magnetic_Atom_Set_Type& atoms,
               Magnetic_Domain_List_Type* domains, const QZTV_Cell_Metrics::Cell_Type* cell)
      : lines_(lines), model_(model), atoms_(atoms), domains_(domains), cell_(cell) {
    // The smaller of the declared count and the number of stored texts is used, so a count larger
    // than the list can't lead past its end.
    count_ = std::min<int>(lines.Line_Count, int(lines.Line_Texts.size()));
  }

  int line_count() const { return count_; }

  // Lines are numbered from 1 as in the file, and a number outside the file gives an empty text,
  // so callers may look ahead without a check.
  std::string_view raw(int i) const {
    return i >= 1 && i <= count_ ? std::string_view(lines_.Line_Texts[std::size_t(i - 1)]) : std::string_view();
  }

  // Lower case suits keywords, operators and numbers but loses the case of names. Branches that
  // need the original spelling, such as atom labels and Shubnikov symbols, go back to raw. What
  // lies beyond the prepared length is dropped.
  std::string prepared(int i) const {
    std::string t = left_adjusted(QZTV_Strings::Lower_Case(raw(i)));
    if (t.size() > Prepared_Length) t.resize(Prepared_Length);
    return t;
  }

  static bool comment(std::string_view prepared_line) {
    return !prepared_line.empty() && (prepared_line[0] == '!' || prepared_line[0] == '#');
  }

  bool blank(int i) const { return QZTV_Strings::Trim(raw(i)).empty(); }

  // The next line after i that is not a comment (inside a group an empty line counts).
  int next_in_group(int i, int last) const {
    // At least one line is always stepped over, and the search stops at last, which callers treat
    // as outside the block. An empty line is returned as it is; it matches no keyword and so ends
    // the group.
    int j = i + 1;
    while (j < last && comment(prepared(j))) ++j;
    return j;
  }

  void size_lists(int first, int last);
  bool read(int first, int last, Shubnikov_Group_Type& shubnikov, bool& shubnikov_read);
  bool applied_field_operators();
  bool build_operators();
  void centring();

 private:
  // The group readers below return false only after the module error state has been set, so a
  // caller just passes the false on.
  bool read_domain(int i, const std::string& line);
  bool read_basis_functions(int& i, int last, int j, int r);
  bool read_fourier(int i, const std::string& line, int s);
  bool read_basis_coefficients(int i, const std::string& line, int s);

  // Needs at least one "matom" line read before; with a count of zero the index would wrap around.
  // The guard on moment data in read keeps this rule.
  Magnetic_Atom_Entry_Type& atom() { return atoms_.Atom[std::size_t(atom_count_ - 1)]; }

  const File_Lines_Type& lines_;
  Magnetic_Model_Type& model_;
  Magnetic_Atom_Set_Type& atoms_;
  Magnetic_Domain_List_Type* domains_;
  const QZTV_Cell_Metrics::Cell_Type* cell_;
  int count_ = 0;

  // Set by size_lists, it is both the room for moment operators per crystal operator and the upper
  // limit for the magnetic operator index of a "skp" line. Zero means that there are no such
  // operators and the index isn't checked.
  int counted_moment_lines_ = 0;            // magnetic operators per operator the lists hold
  int operator_count_ = 0;
  int moment_count_ = 0;                    // "msym" lines of the current operator
  int propagation_count_ = 0;
  int domain_count_ = 0;
  // Runs on across domains and their chirality halves, so that every population gets a label of
  // its own.
  int label_serial_ = 0;
  int atom_count_ = 0;
  // Kept because the texts are parsed only in build_operators, long after their lines were read,
  // and a message must still name the right line.
  std::vector<int> operator_lines_;                 // line of each operator text
  std::vector<std::vector<int>> moment_lines_;      // line of each moment text
};

// Must run before read, which stores by index without growing the lists. Both passes recognise
// "symm" and "matom" by the same test, so read can't meet more of them than were counted here.
void Block_Reader::size_lists(int first, int last) {
  int n = 0, atoms = 0;
  bool settled = false;
  for (int i = first; i <= last; ++i) {
    const std::string line = prepared(i);
    if (begins(line, "matom")) ++atoms;
    if (!begins(line, "symm")) continue;
    ++n;
    if (settled) continue;
    // The magnetic operators of the first operator fix the room of every operator; a run that
    // fills the whole count is counted again after the next operator.
    int m = 0;
    while (m < Max_Counted_Moment_Lines && i + m + 1 <= last && begins(prepared(i + m + 1), "msym")) ++m;
    counted_moment_lines_ = m;
    settled = m < Max_Counted_Moment_Lines;
  }
  // Twice the number of "symm" lines, because a centric crystal needs a second half for the images
  // through the centre. Four lines give eight places: read fills 0 to 3 and build_operators writes
  // 4 to 7 when the centre code is 2.
  const auto ops = std::size_t(2 * n);
  if (ops > 0) {
    model_.Operators.assign(ops, QZTV_Symmetry::Symmetry_Operator_Type{});
    model_.Operator_Texts.assign(ops, std::string());
    if (counted_moment_lines_ > 0) {
      model_.Moment_Operators.assign(ops, std::vector<Magnetic_Operator_Type>(std::size_t(counted_moment_lines_)));
      model_.Moment_Operator_Texts.assign(ops, std::vector<std::string>(std::size_t(counted_moment_lines_)));
    }
  }
  operator_lines_.assign(ops, 0);
  // Zero marks a moment operator without a line of its own; build_operators then names the line of
  // the crystal operator.
  moment_lines_.assign(ops, std::vector<int>(std::size_t(counted_moment_lines_), 0));
  QZTV_Atoms::Magnetic_Atom_List_Allocate(atoms, atoms_);
  // The domain list is reset here, so a call that finds no block leaves the caller's list as it
  // was.
  if (domains_) Init_Magnetic_Domains(*domains_);
}

bool Block_Reader::read_domain(int i, const std::string& line) {
  Magnetic_Domain_List_Type& dl = *domains_;
  // The number is only tried here. The stored counts move on at the end, when the whole line has
  // been read, so a faulty line isn't counted as a domain.
  const int d = domain_count_ + 1;
  if (d > Max_Domains) {
    fail_at(" Too many magnetic S-domains, the maximum allowed is 24! ", i);
    return false;
  }
  if (line.find("twin") != std::string::npos) dl.Is_Twin = true;
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) {
    fail_at(" Error reading magnetic S-domains", i);
    return false;
  }
  // The colon parts the operator from the populations. In "magdom x,y,z:1.0" it stands in column
  // 13, so columns 8 to 12 hold "x,y,z" and the populations start at column 14.
  const std::size_t q = colon + 1;   // column of the colon
  Mat3I matrix{};
  float chirality = 0.0f;
  // This form must be tested apart, since its keyword is one letter longer and its operator may
  // carry a translation. The operator therefore starts at column 9 instead of 8.
  if (line.find("magdomt") != std::string::npos) {
    std::string text = columns(line, 9, q - 1);
    std::array<int, 5> commas{};
    int n = 0;
    QZTV_Strings::Char_Positions(text, ',', commas, n);
    // Two commas part the three coordinates, so a third one announces a chirality value. "x,y,z,1"
    // has commas in columns 2, 4 and 6: column 7 on gives 1, and columns 1 to 5 give back "x,y,z"
    // for the operator parser. An unreadable value counts as 0.
    if (n == 3) {
      if (platform::List_Read(columns(text, std::size_t(commas[2]) + 1), chirality) != 0) chirality = 0.0f;
      text = columns(text, 1, std::size_t(commas[2]) - 1);
    }
    Vec3 translation{};
    QZTV_Symmetry::Read_Symop_Text(text, 1, matrix, translation);
    if (symmetry_failed(i)) return false;
    dl.Translation_Form = true;
  } else {
    QZTV_Symmetry::Read_Magnetic_Rotation_Text(columns(line, 8, q - 1), matrix, chirality);
    if (symmetry_failed(i)) return false;
    dl.Translation_Form = false;
  }
  const auto k = std::size_t(d - 1);
  dl.Domain_Matrices[k] = matrix;
  dl.Domain_Translations[k] = Vec3{};
  dl.Chirality_Domains = chirality > 0.001f;

  const std::string populations = columns(line, q + 1);
  // With chirality domains two populations are expected, one for each chirality half; otherwise a
  // single number is read and the second is left alone.
  const int ios = dl.Chirality_Domains ? platform::List_Read(populations, dl.Populations[k][0], dl.Populations[k][1])
                                       : platform::List_Read(populations, dl.Populations[k][0]);
  // With chirality the first domain takes magdom01 and magdom02 and the next one starts at
  // magdom03; without it each domain takes one number.
  dl.Domain_Labels[k][0] = "magdom" + platform::Format("(I2.2)", ++label_serial_);
  if (dl.Chirality_Domains) dl.Domain_Labels[k][1] = "magdom" + platform::Format("(I2.2)", ++label_serial_);
  if (ios != 0) {
    fail_at(" Error reading magnetic S-domains", i);
    return false;
  }
  domain_count_ = d;
  dl.Domain_Count = d;
  return true;
}

// A "basr" line (and its "basi" line for complex functions) of representation r for operator j;
// i moves to the last line read.
bool Block_Reader::read_basis_functions(int& i, int last, int j, int r) {
  // Both limits are tested before any indexing, because the basis function arrays have fixed sizes
  // and r and j count lines of the file.
  if (r > Max_Irreps) {
    fail_at(" Too many BASR lines for one symmetry operator, the maximum allowed is 4! ", i);
    return false;
  }
  if (j > Max_Basis_Operators) {
    fail_at(" Too many symmetry operators with basis functions, the maximum allowed is 48! ", i);
    return false;
  }
  // The sign carries the kind: a negative count means complex functions, whose imaginary parts
  // stand on a "basi" line. A count of -2 asks for six numbers on each of the two lines, a count
  // of 2 for six on the "basr" line alone.
  const int nb = model_.Basis_Function_Counts[std::size_t(r - 1)];
  const auto count = std::size_t(std::abs(nb));
  std::vector<float> re(3 * count, 0.0f), im(3 * count, 0.0f);
  if (platform::List_Read(columns(prepared(i), 5), re) != 0) {
    fail_at(platform::Format("(2(A,I3))", " Error reading basis fuctions (BASR) of irrep ", r,
                             " for symmetry operator # ", j),
            i);
    return false;
  }
  if (nb < 0) {
    // The "basi" line must follow directly; unlike elsewhere in a group, a comment line in between
    // isn't skipped.
    const int k = i + 1;
    const std::string next = k < last ? prepared(k) : std::string();
    if (!begins(next, "basi")) {
      fail_at(platform::Format("(2(A,I3))", " Lacking BASI keyword of irrep ", r, " for symmetry operator # ", j), i);
      return false;
    }
    // Moving the caller's index past the "basi" line lets the group loop go on with the next
    // "basr" line; it also makes the messages below name the imaginary line.
    i = k;
    if (platform::List_Read(columns(next, 5), im) != 0) {
      fail_at(platform::Format("(2(A,I3))", " Error reading basis fuctions (BASI) of irrep ", r,
                               " for symmetry operator # ", j),
              i);
      return false;
    }
  }
  auto& functions = model_.Basis_Functions[std::size_t(r - 1)][std::size_t(j - 1)];
  // The numbers run function by function with three components each, so the second function starts
  // at number 3 of the buffers. For real functions the imaginary buffer is still all zeros.
  for (std::size_t b = 0; b < count; ++b)
    for (std::size_t c = 0; c < 3; ++c) functions[b][c] = {re[3 * b + c], im[3 * b + c]};
  return true;
}

// The s-th "skp" line of the current atom: the vector index k, the magnetic operator index m,
// three real and three imaginary components, and a phase. The values are stored under k, while s
// only becomes the number of sets.
bool Block_Reader::read_fourier(int i, const std::string& line, int s) {
  int k = 0, m = 0;
  Vec3 r{}, im{};
  float phase = 0.0f;
  if (platform::List_Read(columns(line, 4), k, m, r, im, phase) != 0) {
    fail_at(platform::Format("(A,I3)", " Error reading Fourier Coefficient #", s), i);
    return false;
  }
  if (k < 1 || k > Max_Coefficient_Sets) {
    fail_at(platform::Format("(A,I3)", " The index k must be from 1 to 12 in Fourier Coefficient #", s), i);
    return false;
  }
  // The index counts from 1 and must have a place in the lists that size_lists made.
  if (counted_moment_lines_ > 0 && (m < 1 || m > counted_moment_lines_)) {
    fail_at(platform::Format("(A,I3)", " Magnetic operator index out of its list in Fourier Coefficient #", s), i);
    return false;
  }
  Magnetic_Atom_Entry_Type& a = atom();
  Set_Coefficient_Set_Count(a, s);
  Set_Coefficient_Set_Index(a, k, m);
  Coefficient_Phase(a, k) = phase;
  // The frame is looked up as each line is read, so a "spherical" line acts only on the
  // coefficients that come after it.
  if (model_.Coefficient_Frame != "Spherical_Frame") {
    std::copy(r.begin(), r.end(), Real_Part(a, k).begin());
    std::copy(im.begin(), im.end(), Imaginary_Part(a, k).begin());
    return true;
  }
  // The spherical values are kept as given beside the converted ones, so both descriptions of the
  // moment are available.
  std::copy(r.begin(), r.end(), Spherical_Real_Part(a, k).begin());
  std::copy(im.begin(), im.end(), Spherical_Imaginary_Part(a, k).begin());
  // (modulus, phi, theta) in degrees to components along the cell axes, in the cell's units.
  const auto to_crystal = [this](const Vec3& v, std::span<float, 3> out) {
    QZTV_Math_3D::Vector3 u{};
    // The file gives phi before theta but the conversion takes them the other way round, hence the
    // swapped second and third values.
    QZTV_Math_3D::Get_Cartesian_From_Spherical(v[0], v[2], v[1], u, "D");
    const QZTV_Cell_Metrics::Cell_Type no_cell{};
    const auto& c = cell_ ? *cell_ : no_cell;
    for (std::size_t n = 0; n < 3; ++n) {
      float x = 0.0f;
      for (std::size_t p = 0; p < 3; ++p) x += c.Orth_Cr_cel[n][p] * u[p];
      // The matrix product gives components in fractions of the axes; multiplying by the axis
      // length turns them into lengths along the axes, in the unit of the modulus.
      out[n] = c.Cell_Lengths[n] * x;
    }
  };
  to_crystal(r, Real_Part(a, k));
  to_crystal(im, Imaginary_Part(a, k));
  return true;
}

// The line is read twice. The first pass takes only k and the representation, whose number of
// basis functions tells how many coefficients the second pass has to expect before the phase.
bool Block_Reader::read_basis_coefficients(int i, const std::string& line, int s) {
  const std::string text = columns(line, 7);
  int k = 0, r = 0;
  const auto fail = [&] {
    fail_at(platform::Format("(A,I3)", " Error reading Coefficient of Basis Functions #", s), i);
    return false;
  };
  if (platform::List_Read(text, k, r) != 0) return fail();
  if (k < 1 || k > Max_Coefficient_Sets) {
    fail_at(platform::Format("(A,I3)", " The index k must be from 1 to 12 in Coefficient of Basis Functions #", s), i);
    return false;
  }
  // The "irreps" line must come earlier in the block: until it is read the number of
  // representations can't admit any index.
  if (r < 1 || r > std::min(model_.Irrep_Count, Max_Irreps)) {
    fail_at(platform::Format("(A,I3)", " Irreducible representation out of its list in Coefficient of Basis Functions #",
                             s),
            i);
    return false;
  }
  std::vector<float> values(std::size_t(std::abs(model_.Basis_Function_Counts[std::size_t(r - 1)])), 0.0f);
  float phase = 0.0f;
  if (platform::List_Read(text, k, r, values, phase) != 0) return fail();
  Magnetic_Atom_Entry_Type& a = atom();
  Set_Coefficient_Set_Count(a, s);
  Set_Coefficient_Set_Index(a, k, r);
  // Only as many values are written as the representation has functions. The magnitude of the
  // count is used, since its sign tells only whether the functions are complex.
  std::copy(values.begin(), values.end(), Basis_Coefficients(a, k).begin());
  Coefficient_Phase(a, k) = phase;
  return true;
}

// One pass over the lines strictly between the two block keywords. Each branch either handles its
// line and falls to the increment at the end, or reads a whole group, sets i to the first line
// after it and continues. Lines that match no branch are passed over silently. False means that an
// error has been set and the model is only partly filled.
bool Block_Reader::read(int first, int last, Shubnikov_Group_Type& shubnikov, bool& shubnikov_read) {
  bool kvect_open = true, magdom_open = true, icomp_open = false, msym_open = false, basr_open = false,
       skp_open = false, bfcoef_open = false;
  // Numbers the coefficient sets of the current atom and is shared by "skp" and "bfcoef" lines, so
  // an atom with both kinds has them counted together against the same limit. A new atom starts it
  // again.
  int set_count = 0;

  int i = first + 1;
  while (i < last) {
    if (blank(i)) {
      ++i;
      continue;
    }
    const std::string line = prepared(i);
    if (comment(line)) {
      ++i;
      continue;
    }

    if (begins(line, "magmod")) {
      std::string name;
      if (platform::List_Read(columns(line, 8), name) != 0) {
        fail_at(" Error reading magnetic model name in magnetic phase", i);
        return false;
      }
      // The name comes from the prepared line and is therefore stored in lower case.
      model_.Model_Name = detail::Cut(left_adjusted(detail::Cut(name, 50)), Model_Name_Length);
    } else if (begins(line, "mag_field")) {
      float strength = 0.0f;
      Vec3 direction{};
      if (platform::List_Read(columns(line, 10), strength, direction) != 0) {
        fail_at(" Error reading magnetic field in magnetic phase", i);
        return false;
      }
      Set_Field_Strength(atoms_, strength);
      atoms_.Direction = direction;
      // A field of 0.0001 or less is stored but doesn't set the mark that later makes the space
      // group supply the operators.
      if (strength > 1.0e-4f) Set_Field_Applied(atoms_, true);
    } else if (begins(line, "lattice")) {
      std::string lattice;
      if (platform::List_Read(columns(line, 9), lattice) != 0 || lattice.empty()) {
        fail_at(" Error reading lattice type in magnetic phase", i);
        return false;
      }
      // A leading minus announces a centre of symmetry: "-i" gives centre code 2 and the letter
      // "I", while "i" gives code 1 and the same letter. A minus with no letter is stored as a
      // blank, which matches no centred lattice.
      lattice = detail::Cut(left_adjusted(lattice), 2);
      const bool centric = lattice[0] == '-';
      model_.Crystal_Centre_Code = centric ? 2 : 1;
      const std::string letter = centric ? lattice.substr(1, 1) : lattice.substr(0, 1);
      model_.Lattice_Letter = letter.empty() ? " " : QZTV_Strings::Upper_Case(letter);
    } else if (begins(line, "spherical")) {
      model_.Coefficient_Frame = "Spherical_Frame";
      if (!cell_)
        fail_at(" Cell argument is needed when Spherical components are used for Fourier Coefficients!", i);
    } else if (begins(line, "magcent")) {
      model_.Magnetic_Centre_Code = 2;
    } else if (kvect_open && begins(line, "kvect")) {
      // The whole group is taken here and the flag then closed, so a "kvect" line further down,
      // parted from these by another keyword or an empty line, is ignored.
      int j = i;
      while (j < last && begins(prepared(j), "kvect")) {
        if (propagation_count_ >= Max_Propagation_Vectors) {
          fail_at(" Too many propagation vectors, the maximum allowed is 12! ", j);
          return false;
        }
        Vec3& k = model_.Propagation_Vectors[std::size_t(propagation_count_)];
        if (platform::List_Read(columns(prepared(j), 6), k) != 0) {
          fail_at(" Error reading propagation vectors", j);
          return false;
        }
        ++propagation_count_;
        j = next_in_group(j, last);
      }
      kvect_open = false;
      i = j;
      continue;
    } else if (domains_ && magdom_open && begins(line, "magdom")) {
      int j = i;
      while (j < last && begins(prepared(j), "magdom")) {
        if (!read_domain(j, prepared(j))) return false;
        j = next_in_group(j, last);
      }
      magdom_open = false;
      i = j;
      continue;
    } else if (begins(line, "irreps")) {
      int n = 0;
      const std::string text = columns(line, 7);
      // The number of representations has to be known before a list of the right length can be
      // read, so the same text is read once for n and again for n and the counts.
      if (platform::List_Read(text, n) != 0) {
        fail_at(" Error reading number of irreducible representations", i);
        return false;
      }
      if (n > Max_Irreps) {
        fail_at(" Too many irreducible representations, the maximum allowed is 4! ", i);
        return false;
      }
      model_.Irrep_Count = n;
      std::vector<int> counts(std::size_t(std::max(n, 0)), 0);
      if (platform::List_Read(text, n, counts) != 0) {
        fail_at(" Error reading number of basis functions of irreducible representations", i);
        return false;
      }
      for (std::size_t r = 0; r < counts.size(); ++r) {
        // The magnitude is compared because a negative count is allowed and marks complex
        // functions.
        if (std::abs(counts[r]) > Max_Basis_Functions) {
          fail_at(" Too many basis functions in an irreducible representation, the maximum allowed is 12! ", i);
          return false;
        }
        model_.Basis_Function_Counts[r] = counts[r];
      }
      icomp_open = true;
    } else if (icomp_open && begins(line, "icomp")) {
      // The position of the line in its group is the number of the representation: the first
      // "icomp" line belongs to representation 1. It carries one flag for each of its basis
      // functions.
      int j = i, r = 0;
      while (j < last && begins(prepared(j), "icomp")) {
        if (++r > Max_Irreps) {
          fail_at(" Too many ICOMP lines, the maximum allowed is 4! ", j);
          return false;
        }
        std::vector<int> flags(std::size_t(std::abs(model_.Basis_Function_Counts[std::size_t(r - 1)])), 0);
        if (platform::List_Read(columns(prepared(j), 6), flags) != 0) {
          fail_at(" Error reading real/imaginary indicators of BF coeff. of irreducible representations", j);
          return false;
        }
        std::copy(flags.begin(), flags.end(), model_.Basis_Imaginary_Flags[std::size_t(r - 1)].begin());
        j = next_in_group(j, last);
      }
      icomp_open = false;
      i = j;
      continue;
    } else if (begins(line, "shubnikov")) {
      // The original line is used because the symbol depends on upper and lower case.
      std::string symbol = columns(left_adjusted(raw(i)), 10);
      symbol = detail::Cut(left_adjusted(symbol), Shubnikov_Symbol_Length);
      // A scratch model: what the lines before this one set stays in the model read.
      Magnetic_Model_Type scratch;
      Set_Shubnikov_Group(symbol, shubnikov, scratch, int(symbol.size()));
      if (symmetry_failed(i)) return false;
      // From here on "symm", "msym" and "basr" lines are ignored, since the group brings its own
      // operators. Those that stand before this line have already been stored.
      shubnikov_read = true;
    } else if (!shubnikov_read && begins(line, "symm")) {
      const int j = ++operator_count_;
      model_.Operator_Texts[std::size_t(j - 1)] = operator_text(line);
      operator_lines_[std::size_t(j - 1)] = i;
      // Moment operators are counted anew for each crystal operator, and both dependent groups are
      // opened again for it.
      moment_count_ = 0;
      msym_open = basr_open = true;
    } else if (!shubnikov_read && msym_open && begins(line, "msym")) {
      int j = i;
      while (j < last && begins(prepared(j), "msym")) {
        // The lists have the same room for every operator, fixed by size_lists, so an excess line
        // is refused before it can be stored outside them.
        if (moment_count_ >= counted_moment_lines_) {
          fail_at(platform::Format("(A,I3,A)", " More MSYM lines than after the first SYMM line (", counted_moment_lines_,
                                   ")"),
                  j);
          return false;
        }
        const auto o = std::size_t(operator_count_ - 1), m = std::size_t(moment_count_++);
        model_.Moment_Operator_Texts[o][m] = operator_text(prepared(j));
        moment_lines_[o][m] = j;
        j = next_in_group(j, last);
      }
      msym_open = false;
      i = j;
      continue;
    } else if (!shubnikov_read && basr_open && begins(line, "basr")) {
      int j = i, r = 0;
      while (j < last && begins(prepared(j), "basr")) {
        // The index goes in by reference and may come back on a "basi" line, so the search for the
        // next line starts after the last one really read.
        if (!read_basis_functions(j, last, operator_count_, ++r)) return false;
        j = next_in_group(j, last);
      }
      basr_open = false;
      i = j;
      continue;
    } else if (begins(line, "matom")) {
      ++atom_count_;
      set_count = 0;
      skp_open = bfcoef_open = true;
      // The increment above makes this the new atom's entry, whose place was allocated by
      // size_lists.
      Magnetic_Atom_Entry_Type& a = atom();
      std::string label, symbol;
      Vec3 x{};
      // Labels and scattering symbols keep their case by reading the original line; the values
      // after them are the position, Biso and Occ.
      if (platform::List_Read(columns(left_adjusted(raw(i)), 6), label, symbol, x, a.Biso, a.Occ) != 0) {
        fail_at(platform::Format("(A,I4)", " Error reading magnetic atom #", atom_count_), i);
        return false;
      }
      a.Label = detail::Cut(label, 10);
      a.Scatt_Symbol = detail::Cut(symbol, 4);
      a.X = x;
    } else if (atom_count_ == 0 && (begins(line, "skp") || begins(line, "chi") || begins(line, "bfcoef"))) {
      fail_at(" Moment data given before any magnetic atom (MATOM line)", i);
      return false;
    } else if (skp_open && begins(line, "skp")) {
      int j = i;
      while (j < last && begins(prepared(j), "skp")) {
        // The count is raised before the test, so twelve sets pass and the thirteenth line is
        // reported.
        if (++set_count > Max_Coefficient_Sets) {
          fail_at(" Too many Fourier Coefficients, the maximum allowed is 12! ", j);
          return false;
        }
        if (!read_fourier(j, prepared(j), set_count)) return false;
        j = next_in_group(j, last);
      }
      skp_open = false;
      i = j;
      continue;
    } else if (begins(line, "chi")) {
      Magnetic_Atom_Entry_Type& a = atom();
      if (platform::List_Read(columns(line, 4), a.Chi) != 0) {
        fail_at(platform::Format("(A,I3)", " Error reading Local Susceptibility Coefficient for atom #", atom_count_), i);
        return false;
      }
      const auto& c = a.Chi;
      // Three equal diagonal values and vanishing last three ones mean an isotropic tensor: 0.2
      // 0.2 0.2 0 0 0 gives "isotr", while 0.2 0.2 0.3 0 0 0 gives "aniso". The tolerance absorbs
      // rounding in the text.
      const bool isotropic = std::abs(c[0] - c[1]) < 1.0e-5f && std::abs(c[1] - c[2]) < 1.0e-5f &&
                             std::abs(c[3]) + std::abs(c[4]) + std::abs(c[5]) < 1.0e-5f;
      a.Magnetic_Kind = isotropic ? "isotr" : "aniso";
    } else if (bfcoef_open && begins(line, "bfcoef")) {
      int j = i;
      // The first line is already known to be a "bfcoef" line, so the test stands at the end,
      // after the echo of the line looked at.
      while (true) {
        if (++set_count > Max_Coefficient_Sets) {
          fail_at(" Too many sets of Coefficients, the maximum allowed is 12! ", j);
          return false;
        }
        if (!read_basis_coefficients(j, prepared(j), set_count)) return false;
        j = next_in_group(j, last);
        if (j >= last) break;
        // Every line looked at for a further set is echoed.
        platform::Write(6, "(I6,A)", j, "  -> " + std::string(QZTV_Strings::Trim(prepared(j))));
        if (!begins(prepared(j), "bfcoef")) break;
      }
      bfcoef_open = false;
      i = j;
      continue;
    }
    ++i;
  }
  return true;
}

// Under an applied field the operators of the crystal's space group replace those read from the
// block. Its line is looked for in the whole file, since it belongs to the crystal description and
// not to the block. If there is none, the operators of the block stay in force.
bool Block_Reader::applied_field_operators() {
  int found = 0;
  for (int i = 1; i <= count_ && found == 0; ++i)
    if (const std::string line = prepared(i); begins(line, "spg") || begins(line, "spaceg")) found = i;
  if (found == 0) return true;
  const std::string text = left_adjusted(raw(found));
  // The symbol is what follows the first blank, in its original case: "Spgr P 21/c" gives "P
  // 21/c". A line without a blank gives an empty symbol.
  const std::size_t blank_at = text.find(' ');
  const std::string symbol = blank_at == std::string::npos ? std::string() : text.substr(blank_at + 1);
  QZTV_Symmetry::SpaceGroup_Type group;
  QZTV_Symmetry::Set_SpaceGroup(symbol, group);
  if (symmetry_failed(found)) return false;

  // The smaller number protects the loop below from a count that exceeds the list of texts.
  const int o = std::min<int>(group.Reduced_Count, int(group.Operator_Texts.size()));
  // A centre off the origin: the reduced operators already hold the centric ones.
  const int c = group.Centro_Code == 2 ? 2 : 1;
  model_.Crystal_Centre_Code = c;
  model_.Magnetic_Centre_Code = 1;
  model_.Lattice_Letter = group.HM_Symbol.empty() ? "P" : group.HM_Symbol.substr(0, 1);
  // The counters collected from the block are overwritten too, because build_operators takes its
  // sizes from them: one moment operator per crystal operator and one propagation vector.
  operator_count_ = o;
  moment_count_ = 1;
  propagation_count_ = 1;
  const auto size = std::size_t(o * c);
  model_.Operators.assign(size, QZTV_Symmetry::Symmetry_Operator_Type{});
  model_.Operator_Texts.assign(size, std::string());
  model_.Moment_Operators.assign(size, std::vector<Magnetic_Operator_Type>(1));
  model_.Moment_Operator_Texts.assign(size, std::vector<std::string>(1));
  // Every text now comes from the space group line, so that line is named if one of them is
  // rejected.
  operator_lines_.assign(size, found);
  moment_lines_.assign(size, std::vector<int>(1, found));
  for (std::size_t j = 0; j < std::size_t(o); ++j) {
    model_.Operator_Texts[j] = detail::Cut(group.Operator_Texts[j], Operator_Text_Length);
    // The translation is left out because it doesn't act on a moment. A rotation "x,-y,z" becomes
    // "u,-v,w" and, with the zero phase appended, "u,-v,w, 0.0", the form that the magnetic
    // rotation parser reads.
    const std::string rotation = QZTV_Symmetry::Symop_To_Text(group.Operators[j].Rotation, Vec3{});
    model_.Moment_Operator_Texts[j][0] = detail::Cut(Magnetic_Symop_Text(rotation, false) + ", 0.0", Operator_Text_Length);
  }
  return true;
}

// Publishes the counters in the model and parses the stored texts, whichever pass put them there.
// It must come after applied_field_operators, which may have changed both.
bool Block_Reader::build_operators() {
  model_.Moment_Matrix_Count = moment_count_;
  model_.Reduced_Operator_Count = operator_count_;
  model_.Propagation_Vector_Count = propagation_count_;
  const int n = operator_count_;
  for (std::size_t j = 0; j < std::size_t(n); ++j) {
    auto& op = model_.Operators[j];
    QZTV_Symmetry::Read_Symop_Text(model_.Operator_Texts[j], 1, op.Rotation, op.Translation);
    if (symmetry_failed(operator_lines_[j])) return false;
    for (std::size_t m = 0; m < std::size_t(model_.Moment_Matrix_Count); ++m) {
      auto& mop = model_.Moment_Operators[j][m];
      QZTV_Symmetry::Read_Magnetic_Rotation_Text(model_.Moment_Operator_Texts[j][m], mop.Rotation, mop.Phase);
      if (symmetry_failed(moment_lines_[j][m] > 0 ? moment_lines_[j][m] : operator_lines_[j])) return false;
    }
  }
  // Only a centre code of 2 calls for images; otherwise the lists are complete with the n
  // operators read.
  if (model_.Crystal_Centre_Code != 2) return true;
  for (std::size_t j = 0; j < std::size_t(n); ++j) {
    const auto& op = model_.Operators[j];
    // The image of operator j is put n places further on, so the first half stays as read and the
    // pairs are found by a fixed offset. With n = 4, operator 1 and its image 5 belong together.
    auto& image = model_.Operators[std::size_t(n) + j];
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t c = 0; c < 3; ++c) image.Rotation[r][c] = -op.Rotation[r][c];
    image.Translation = QZTV_Math_General::Modulo_Lat(Vec3{-op.Translation[0], -op.Translation[1], -op.Translation[2]});
    // The text is made anew from the matrix so that both descriptions of the image agree; "x,-y,z"
    // has the image "-x,y,-z".
    model_.Operator_Texts[std::size_t(n) + j] =
        detail::Cut(QZTV_Symmetry::Symop_To_Text(image.Rotation, image.Translation), Operator_Text_Length);
    for (std::size_t m = 0; m < std::size_t(model_.Moment_Matrix_Count); ++m) {
      Magnetic_Operator_Type mop = model_.Moment_Operators[j][m];
      // With magnetic centre code 1 the moment operator and its phase change sign along with the
      // crystal operator. With code 2, set by a "magcent" line, the image takes over the moment
      // operator unchanged.
      if (model_.Magnetic_Centre_Code == 1) {
        for (auto& row : mop.Rotation)
          for (int& v : row) v = -v;
        mop.Phase = -mop.Phase;
      }
      model_.Moment_Operators[std::size_t(n) + j][m] = mop;
    }
  }
  return true;
}

// Needs the operator count that build_operators stores in the model, so it runs last.
void Block_Reader::centring() {
  // One lattice point with a null vector is the starting value, and it stays when the letter isn't
  // in the table of centred lattices.
  model_.Lattice_Point_Count = 1;
  model_.Centring_Vectors = {};
  for (const auto& set : QZTV_Symmetry::Lattice_Translations) {
    if (model_.Lattice_Letter != std::string(1, set.Letter)) continue;
    model_.Lattice_Point_Count = set.Count;
    for (int v = 0; v < set.Count && v < Max_Model_Lattice_Points; ++v)
      model_.Centring_Vectors[std::size_t(v)] = set.Vectors[std::size_t(v)];
  }
  // The multiplicity counts lattice points and the centre besides the operators: four operators on
  // a lattice with two points give 8, and 16 with centre code 2. Any other centre code gives 0.
  const int base = model_.Reduced_Operator_Count * model_.Lattice_Point_Count;
  model_.General_Multiplicity = model_.Crystal_Centre_Code == 1 ? base : model_.Crystal_Centre_Code == 2 ? 2 * base : 0;
}

}  // namespace

void Read_Magnetic_Structure_Block(const QZTV_Structure_Files::File_Lines_Type& lines, int& first, int& last,
                                   Magnetic_Model_Type& model, QZTV_Atoms::Magnetic_Atom_Set_Type& atoms,
                                   Shubnikov_Group_Type* shubnikov, Magnetic_Domain_List_Type* domains,
                                   const QZTV_Cell_Metrics::Cell_Type* cell) {
  // The results are blanked before anything can fail, so after an early return the caller doesn't
  // find data of an earlier phase in them.
  if (shubnikov) *shubnikov = Shubnikov_Group_Type{};
  atoms = QZTV_Atoms::Magnetic_Atom_Set_Type{};
  model = Magnetic_Model_Type{};
  Clear_Module_Error();

  Block_Reader reader(lines, model, atoms, domains, cell);
  // Zero or negative limits ask for the whole file, and an end beyond the file is drawn back to
  // its last line.
  if (first <= 0) first = 1;
  if (last <= 0 || last > reader.line_count()) last = reader.line_count();
  // The range searched is kept for messages, because first and last are about to be overwritten
  // with the lines of the block.
  const int range_first = first, range_last = last;
  if (first > last) {
    first = last = 0;
    fail_in(" No magnetic phase found in file!", range_first, range_last);
    return;
  }

  int start = 0, end = 0;
  // The search ends at the first "end_mag"; if several "mag_structure" lines precede it, the last
  // of them opens the block.
  for (int i = range_first; i <= range_last; ++i) {
    const std::string_view raw = reader.raw(i);
    if (!raw.empty() && (raw[0] == '!' || raw[0] == '#')) continue;
    const std::string line = reader.prepared(i);
    if (begins(line, "mag_structure")) start = i;
    if (begins(line, "end_mag")) {
      end = i;
      break;
    }
  }
  // The caller gets the place of the block back through the same arguments; a zero tells which of
  // the two keywords is missing.
  first = start;
  last = end;
  if (start == 0 || end == 0) {
    fail_in(" No magnetic phase found in file!", range_first, range_last);
    return;
  }

  Init_Magnetic_Structure(model);
  // The model is initialised first and sized second, because the lists made here must survive
  // until read fills them.
  reader.size_lists(start, end);

  Shubnikov_Group_Type work;
  bool shubnikov_read = false;
  // A "spherical" line without a cell leaves its failure reported while reading goes on.
  if (!reader.read(start, end, work, shubnikov_read)) return;

  // The field strength is known only after the whole block has been read, and the operators must
  // be exchanged before build_operators parses them.
  if (Field_Applied(atoms) && !reader.applied_field_operators()) return;

  // The tables must be loaded before the rows are looked up below. The symbol is put in upper case
  // for the search, and an atom without a row keeps the index it has, with no error raised.
  QZTV_Element_Tables::Load_Magnetic_Form_Tables();
  for (auto& a : atoms.Atom) {
    const int row = QZTV_Element_Tables::Magnetic_j0_Row(QZTV_Strings::Upper_Case(detail::Cut(a.Scatt_Symbol, 4)));
    if (row > 0) Set_Form_Factor_Index(a, row);
  }

  // The order matters: centring multiplies the operator count that build_operators has just
  // stored.
  if (!reader.build_operators()) return;
  reader.centring();

  // A caller that passes a group record expects a "shubnikov" line in the block. If there is none
  // the error is set, although the model and the atoms have been filled completely by then.
  if (shubnikov) {
    if (shubnikov_read)
      *shubnikov = std::move(work);
    else
      fail_in(" Shubnikov Group has not been provided ", start, end);
  }
}

}  // namespace QZTV_Magnetic_Symmetry

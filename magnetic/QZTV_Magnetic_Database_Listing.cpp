// Listings of one group of the magnetic group table: the full listing (common, BNS and OG
// descriptions, Seitz symbols, lattice translations, Wyckoff positions, and the positions in a
// non-standard setting), a short listing one item a line, and free-form records.
#include "magnetic/QZTV_Magnetic_Database.h"
#include "magnetic/QZTV_Magnetic_Database_Internal.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <cmath>

namespace QZTV_Magnetic_Database {

namespace {

// Wide enough for the longest label: 4 characters of prefix, 12 of number, a blank and 14 of
// symbol make 31.
constexpr std::size_t Label_Length = 34;
constexpr std::size_t Seitz_Length = 30;
constexpr std::size_t Translation_Length = 30;
constexpr std::size_t Position_Length = 35;

std::string trimmed(std::string_view t) { return std::string(QZTV_Strings::Trim(t)); }
// The text is shortened first and trimmed afterwards, so a blank left at the cut does not stay at
// the end.
std::string cut(std::string_view t, std::size_t n) { return trimmed(t.substr(0, std::min(t.size(), n))); }
// Gives exactly n characters, cutting a longer text and filling a shorter one with blanks; the
// fixed-width labels and the dump records depend on this.
std::string padded(std::string_view t, std::size_t n) {
  std::string s(t.substr(0, std::min(t.size(), n)));
  s.resize(n, ' ');
  return s;
}
// A text right-aligned in n columns, cut to its first n characters when longer.
std::string right(std::string_view t, int n) { return platform::Format("(A" + std::to_string(n) + ")", trimmed(t)); }

// Each numerator is converted before dividing, since integer division would turn 1/3 into 0. For
// example {1, 2, 0} over 3 gives about 0.3333, 0.6667 and 0. The denominator must not be zero.
Vec3 fraction(const Vec3I& v, int d) { return {float(v[0]) / float(d), float(v[1]) / float(d), float(v[2]) / float(d)}; }

// Common entry test of the three public listings. It clears the old error state, then sets a new
// one and returns false when no table is held or the number is out of range. The callers index
// Groups with the number less one right after it, so it has to come first.
bool check_group(int group_number) {
  detail::Clear_Error();
  if (!Magnetic_Database_Loaded()) {
    detail::Set_Error(" => No magnetic group table is held: read it before listing a group");
    return false;
  }
  if (group_number < 1 || group_number > Magnetic_Group_Count) {
    detail::Set_Error(platform::Format("(A,I0,A)", " => The magnetic group number ", group_number,
                                       " is outside 1 to 1651"));
    return false;
  }
  return true;
}

// Both labels are filled to the same width, so the OG label starts at a fixed column when the full
// listing joins the two.
std::array<std::string, 2> labels_of(const Magnetic_Group_Entry& g) {
  return {padded("BNS:" + trimmed(g.BNS_Number_Text) + " " + trimmed(g.BNS_Symbol), Label_Length),
          padded(" OG:" + trimmed(g.OG_Number_Text) + " " + trimmed(g.OG_Symbol), Label_Length)};
}

std::string seitz_text(const Magnetic_Operator_Entry& op) {
  return cut(QZTV_Symmetry::Seitz_Symbol_Of_Symop(op.Point, op.Time_Inversion, fraction(op.Translation, op.Denominator)),
             Seitz_Length);
}

std::string lattice_text(const Lattice_Vector_Entry& v) {
  return cut(QZTV_Symmetry::Translation_To_Text(fraction(v.Vector, v.Denominator)), Translation_Length);
}

std::string position_text(const Mat3I& r, const Mat3I& m, const Vec3& t) {
  return cut(QZTV_Symmetry::Get_Shubnikov_Operator_Text(r, m, t), Position_Length);
}

std::string transformation_text(const Magnetic_Group_Entry& g) {
  return trimmed(QZTV_Symmetry::Transformation_To_Text(
      g.BNS_To_OG_Matrix, fraction(g.BNS_To_OG_Shift, g.BNS_To_OG_Shift_Denominator)));
}

// Records of a unit, with entries put on the current line until a record ends it.
class Lines {
 public:
  explicit Lines(int unit) : unit_(unit) {}
  // Writes out entries still waiting when the listing ends. Wyckoff positions go three to a
  // record, so a last site with four positions leaves one pending when write_magnetic_data returns
  // straight after the block.
  ~Lines() {
    if (!partial_.empty()) platform::Write_Line(unit_, partial_);
  }
  void put(const std::string& text) { partial_ += text; }
  // Ends the current record with the pending entries followed by the text. With nothing pending
  // and no text it writes an empty record, which is how blank lines are made.
  void line(const std::string& text = {}) {
    platform::Write_Line(unit_, partial_ + text);
    partial_.clear();
  }

 private:
  int unit_;
  std::string partial_;
};

std::string entry_head(int i) { return platform::Format("(A,I3,A)", "   #", i, ": "); }

// Puts four entries on a record. The closing call ends a partly filled record; when the count is a
// multiple of four it gives a blank line instead. Six operators take a record of four and one of
// two, eight take two full records and a blank one.
void operator_entries(Lines& out, const std::vector<Magnetic_Operator_Entry>& ops) {
  for (std::size_t i = 1; i <= ops.size(); ++i) {
    out.put(entry_head(int(i)) + right(seitz_text(ops[i - 1]), 25));
    if (i % 4 == 0) out.line("  ");
  }
  out.line("  ");
}

// With a unit given, each vector has its own record with the decimal values added. Otherwise four
// share a record, and a remainder stays pending in the Lines object: three centring vectors are
// written by the next call of line, which the caller has to make before starting other text.
void lattice_entries(Lines& out, const std::vector<Lattice_Vector_Entry>& vectors, bool unit_given) {
  for (std::size_t i = 1; i <= vectors.size(); ++i) {
    const auto& v = vectors[i - 1];
    const std::string text = entry_head(int(i)) + right(lattice_text(v), 20);
    if (unit_given) {
      out.line(text + "    " + platform::Format("(3F8.4)", fraction(v.Vector, v.Denominator)));
    } else {
      out.put(text);
      if (i % 4 == 0) out.line("  ");
    }
  }
}

// T holds the transpose of the caller's setting matrix and T_inverse its inverse. The flag direct
// chooses which of them multiplies from the left in transform_position.
struct Setting_Transform {
  Mat3R T{}, T_inverse{};
  Vec3 origin{};
  bool direct = true;
};

Mat3R product(const Mat3R& a, const Mat3R& b) {
  Mat3R r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

Mat3R real(const Mat3I& m) {
  Mat3R r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = float(m[i][j]);
  return r;
}

// Rounds to the nearest integer instead of truncating, because products with an inverted matrix
// may come out as 0.9999, which a plain conversion would turn into 0. Halves go away from zero.
Mat3I rounded(const Mat3R& m) {
  Mat3I r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = int(std::lround(m[i][j]));
  return r;
}

// A Wyckoff position carried into the non-standard setting; the rounded new matrix enters the
// translation.
void transform_position(const Setting_Transform& s, Mat3I& r, Mat3I& m, Vec3& t) {
  // In the direct case the matrix becomes T_inverse r T, in the other case T r T_inverse. The swap
  // of A and B, with the sign of the shift below, is all that separates the two directions.
  const Mat3R& A = s.direct ? s.T_inverse : s.T;
  const Mat3R& B = s.direct ? s.T : s.T_inverse;
  r = rounded(product(product(A, real(r)), B));
  // The moment matrix undergoes the same change of basis as the coordinate matrix, so the two stay
  // in step.
  m = rounded(product(product(A, real(m)), B));
  Vec3 u{};
  for (int i = 0; i < 3; ++i) {
    float shift = 0.0f;
    // Adds (r - I) times the origin shift, with r already in the new setting. For an inversion
    // with T the identity and an origin of 0.25 along x, this is (-1 - 1) * 0.25 = -0.5 in the
    // direct case and +0.5 in the other.
    for (int j = 0; j < 3; ++j) shift += (float(r[i][j]) - (i == j ? 1.0f : 0.0f)) * s.origin[j];
    u[i] = t[i] + (s.direct ? shift : -shift);
  }
  // The result goes into a separate vector because each component needs all three values of u
  // unchanged.
  Vec3 w{};
  for (int i = 0; i < 3; ++i) w[i] = A[i][0] * u[0] + A[i][1] * u[1] + A[i][2] * u[2];
  // Lattice reduction comes last, after the change of basis, since a whole translation of the old
  // lattice need not be one of the new.
  t = QZTV_Math_General::Modulo_Lat(w);
}

// Lists the sites of one description. A null setting leaves the positions as stored; otherwise
// each one is transformed before it is turned into text. The bns flag affects just the alignment,
// and that only when a unit was given.
void wyckoff_block(Lines& out, const Magnetic_Description_Entry& d, const std::string& title, bool unit_given,
                   bool bns, const Setting_Transform* setting) {
  out.line("  ");
  out.line(title + platform::Format("(I3)", int(d.Wyckoff_Sites.size())));
  for (std::size_t k = 1; k <= d.Wyckoff_Sites.size(); ++k) {
    const auto& site = d.Wyckoff_Sites[k - 1];
    out.line("  ");
    out.line(platform::Format("(A,I3,A,2I4,A1)", "   Wyckoff site #", int(k), ": ", int(site.Positions.size()),
                              site.Multiplicity, std::string(1, site.Letter)));
    for (std::size_t j = 1; j <= site.Positions.size(); ++j) {
      const auto& p = site.Positions[j - 1];
      // The matrices are copied because transform_position overwrites its arguments, and the held
      // table must not change.
      Mat3I r = p.Matrix, m = p.Moment_Matrix;
      Vec3 t = fraction(p.Translation, p.Denominator);
      if (setting) transform_position(*setting, r, m, t);
      const std::string text = position_text(r, m, t);
      if (unit_given) {
        // With a unit given, each position has its own record: BNS texts follow the number
        // directly, OG texts are right-aligned in 35 columns.
        out.line(entry_head(int(j)) + (bns ? text : right(text, 35)));
      } else {
        out.put(entry_head(int(j)) + right(text, 35));
        // Three entries of 9 + 35 columns fill 132. A remainder is ended by the blank line before
        // the next site, by the caller's next record or by the destructor of Lines.
        if (j % 3 == 0) out.line("  ");
      }
    }
  }
}

void hyphens(Lines& out, int n) { out.line("   " + std::string(std::size_t(n), '-') + " "); }

void titled(Lines& out, const std::string& title, int n) {
  // Ends a record that is still pending, or else leaves a blank line above the title.
  out.line();
  hyphens(out, n);
  out.line(title);
  hyphens(out, n);
  out.line();
}

}  // namespace

// Full listing of one group, in two exclusive branches. With both matrix and shift given it lists
// just the transformed Wyckoff positions and returns; otherwise it lists operators, lattice
// translations and Wyckoff positions in the standard setting. Giving one of the two without the
// other counts as the standard case, and Direct then has no effect.
void write_magnetic_data(int Group_Number, std::optional<int> Unit, const std::optional<Mat3R>& Setting_Matrix,
                         const std::optional<Vec3>& Origin_Shift, std::optional<bool> Direct,
                         std::optional<std::string_view> Description_Choice) {
  if (!check_group(Group_Number)) return;
  const Magnetic_Group_Entry& g = Magnetic_Database.Groups[std::size_t(Group_Number - 1)];
  const int unit = Unit.value_or(platform::Stdout_Unit);
  // Kept apart from the unit number, because naming the standard output unit explicitly also
  // selects the layout with one entry per record.
  const bool unit_given = Unit.has_value();
  const bool non_standard = Setting_Matrix.has_value() && Origin_Shift.has_value();
  Setting_Transform setting;
  Mat3I N{};
  if (non_standard) {
    // N keeps the caller's row and column order for the printed transformation, whereas setting.T
    // is the transpose used in the calculation.
    N = rounded(*Setting_Matrix);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) setting.T[i][j] = (*Setting_Matrix)[j][i];
    // A singular matrix has no inverse to transform with. The listing stops before Lines is
    // created, so the requested unit receives nothing; the message goes to standard output and the
    // error state stays clear.
    int singular = 0;
    QZTV_Math_3D::Invert_Matrix_3x3(setting.T, setting.T_inverse, singular);
    if (singular != 0) {
      platform::Write_Line(platform::Stdout_Unit, " => Inversion Matrix Failed in: write_magnetic_data!");
      return;
    }
    setting.origin = *Origin_Shift;
    setting.direct = Direct.value_or(true);
  }
  // The choice of description counts for type 4 alone; the other types keep BNS, where their data
  // are. The text is cut to three characters and trimmed, so "OG" and "OG " are equal, and case
  // matters. A value that is neither BNS nor OG is accepted, but no Wyckoff block is then printed.
  std::string selector = "BNS";
  if (g.Group_Type == 4 && Description_Choice) selector = padded(*Description_Choice, 3);
  selector = trimmed(selector);

  const auto labels = labels_of(g);
  Lines out(unit);
  out.line(" ");
  out.line();
  out.line(platform::Format("(A,I4)", " Group Ordering Number (BNS): ", Group_Number));
  out.line(platform::Format("(A,I4)", "         Magnetic Group type: ", g.Group_Type));
  out.line("      Magnetic Group Symbols: " + labels[0] + labels[1]);

  if (non_standard) {
    const bool bns = selector == "BNS", og = selector == "OG";
    if (g.Group_Type != 4 || bns) {
      titled(out,
             g.Group_Type == 4 ? "   Belov-Neronova-Smirnova Description in non-standard setting "
                               : "   Common BNS/OG Description in non-standard setting ",
             59);
    } else if (og) {
      titled(out, "   Opechowski-Guccione Description in a non-standard setting ", 57);
    }
    if (g.Group_Type != 4 || bns || og) {
      std::string text;
      if (setting.direct) {
        text = QZTV_Symmetry::Transformation_To_Text(N, setting.origin, true);
      } else {
        // States the substitution that transform_position makes when direct is false: the inverse
        // matrix together with the negated shift.
        const Mat3R inverse = QZTV_Math_3D::Inverse_3x3(*Setting_Matrix);
        const Vec3 minus{-setting.origin[0], -setting.origin[1], -setting.origin[2]};
        text = QZTV_Symmetry::Transformation_To_Text(rounded(inverse), minus, true);
      }
      out.line("   The operators are transformed from the standard setting to: " + trimmed(text));
      if (g.Group_Type != 4) {
        wyckoff_block(out, g.BNS, "  Number of Wyckoff positions: ", unit_given, true, &setting);
        // These types have a single description, so the listing ends here; entries still pending
        // are written when out is destroyed.
        return;
      }
      if (bns) wyckoff_block(out, g.BNS, "  Number of BNS Wyckoff positions: ", unit_given, true, &setting);
      if (og) wyckoff_block(out, g.OG, "  Number of OG Wyckoff positions: ", unit_given, false, &setting);
    }
    out.line("  ");
    return;
  }

  // Types other than 4 have one description, held in g.BNS, and g.OG is left out.
  if (g.Group_Type != 4) {
    titled(out, "   Common BNS-OG Description ", 25);
    out.line(platform::Format("(A,I3)", "   Number of operators: ", int(g.BNS.Operators.size())));
    operator_entries(out, g.BNS.Operators);
    out.line(platform::Format("(A,I3)", "  Number of lattice translations: ", int(g.BNS.Lattice_Vectors.size())));
    lattice_entries(out, g.BNS.Lattice_Vectors, unit_given);
    wyckoff_block(out, g.BNS, "  Number of Wyckoff positions: ", unit_given, true, nullptr);
    return;
  }
  out.line("       OG-BNS transformation: " + transformation_text(g));
  titled(out, "   Belov-Neronova-Smirnova Description ", 35);
  out.line(platform::Format("(A,I3)", "   Number of BNS operators: ", int(g.BNS.Operators.size())));
  // For type 4 the operators and lattice translations of both descriptions are printed whatever
  // the selector says; it decides which Wyckoff block appears.
  operator_entries(out, g.BNS.Operators);
  out.line(platform::Format("(A,I3)", "  Number of BNS lattice translations: ", int(g.BNS.Lattice_Vectors.size())));
  lattice_entries(out, g.BNS.Lattice_Vectors, unit_given);
  if (selector == "BNS") wyckoff_block(out, g.BNS, "  Number of BNS Wyckoff positions: ", unit_given, true, nullptr);
  // Needed when the BNS Wyckoff block is left out: it ends a record of lattice entries that may
  // still be pending.
  out.line("  ");
  titled(out, "   Opechowski-Guccione Description ", 31);
  out.line(platform::Format("(A,I3)", "   Number of OG operators: ", int(g.OG.Operators.size())));
  operator_entries(out, g.OG.Operators);
  out.line(platform::Format("(A,I3)", "  Number of OG lattice translations: ", int(g.OG.Lattice_Vectors.size())));
  lattice_entries(out, g.OG.Lattice_Vectors, unit_given);
  if (selector == "OG") wyckoff_block(out, g.OG, "  Number of OG Wyckoff positions: ", unit_given, false, nullptr);
  out.line("  ");
}

namespace {

// Writes each count ahead of its items and one item a line, with texts at their natural length.
// The headings are passed in so that the BNS and OG parts of a type 4 group can be told apart.
void list_description(int unit, const Magnetic_Description_Entry& d, const char* operators, const char* lattice,
                      const char* sites) {
  platform::Write(unit, "(A,I4)", operators, int(d.Operators.size()));
  for (const auto& op : d.Operators) platform::Write_Line(unit, seitz_text(op));
  platform::Write(unit, "(A,I4)", lattice, int(d.Lattice_Vectors.size()));
  for (const auto& v : d.Lattice_Vectors) platform::Write_Line(unit, lattice_text(v));
  platform::Write(unit, "(A,I4)", sites, int(d.Wyckoff_Sites.size()));
  for (std::size_t k = 1; k <= d.Wyckoff_Sites.size(); ++k) {
    const auto& site = d.Wyckoff_Sites[k - 1];
    platform::Write(unit, "(A,I3,A,2I4,A1)", "Wyckoff site #", int(k), ": ", int(site.Positions.size()),
                    site.Multiplicity, std::string(1, site.Letter));
    for (const auto& p : site.Positions)
      platform::Write_Line(unit, position_text(p.Matrix, p.Moment_Matrix, fraction(p.Translation, p.Denominator)));
  }
}

// A text record of the dump: the field at its full width, quoted so that a free-format read
// gives it back whole.
void dump_text(int unit, std::string_view text, std::size_t width) {
  platform::List_Write(unit, "\"" + padded(text, width) + "\"");
}

// Follows the order of list_description but without headings: a reader finds its way by the
// counts, each of which goes before the records it covers.
void dump_description(int unit, const Magnetic_Description_Entry& d) {
  platform::List_Write(unit, int(d.Operators.size()));
  for (const auto& op : d.Operators) dump_text(unit, seitz_text(op), Seitz_Length);
  platform::List_Write(unit, int(d.Lattice_Vectors.size()));
  for (const auto& v : d.Lattice_Vectors) dump_text(unit, lattice_text(v), Translation_Length);
  platform::List_Write(unit, int(d.Wyckoff_Sites.size()));
  for (const auto& site : d.Wyckoff_Sites) {
    // Position count, multiplicity and letter share one record; the count tells how many quoted
    // position records follow.
    platform::List_Write(unit, int(site.Positions.size()), site.Multiplicity, std::string(1, site.Letter));
    for (const auto& p : site.Positions)
      dump_text(unit, position_text(p.Matrix, p.Moment_Matrix, fraction(p.Translation, p.Denominator)), Position_Length);
  }
}

}  // namespace

// Short listing in the standard setting. For type 4 a transformation line and a second description
// are added.
void List_Magnetic_Group(int Group_Number, int Unit) {
  if (!check_group(Group_Number)) return;
  const Magnetic_Group_Entry& g = Magnetic_Database.Groups[std::size_t(Group_Number - 1)];
  const auto labels = labels_of(g);
  platform::Write_Line(Unit, platform::Format("(A,I5)", "Group Number:", Group_Number) + " " + trimmed(labels[0]) + " " +
                                 trimmed(labels[1]));
  platform::Write(Unit, "(A,I5)", "Group Type:", g.Group_Type);
  if (g.Group_Type == 4) platform::Write_Line(Unit, transformation_text(g));
  list_description(Unit, g.BNS, "# Operators:", "# Lattice vectors:", "# Wyckoff sites:");
  if (g.Group_Type == 4)
    list_description(Unit, g.OG, "# Operators (OG) :", "# Lattice vectors (OG):", "# Wyckoff sites (OG):");
}

// The records have no headings, so their order is the format: number, type, two labels, for type 4
// the transformation, then the BNS description and for type 4 the OG one. The type has to come
// early because it tells a reader which of these to expect.
void Dump_Magnetic_Group(int Group_Number, int Unit) {
  if (!check_group(Group_Number)) return;
  const Magnetic_Group_Entry& g = Magnetic_Database.Groups[std::size_t(Group_Number - 1)];
  const auto labels = labels_of(g);
  platform::List_Write(Unit, Group_Number);
  platform::List_Write(Unit, g.Group_Type);
  dump_text(Unit, labels[0], Label_Length);
  dump_text(Unit, labels[1], Label_Length);
  // Quoted at its trimmed length, unlike the other texts, which are filled to a fixed width.
  if (g.Group_Type == 4) platform::List_Write(Unit, "\"" + transformation_text(g) + "\"");
  dump_description(Unit, g.BNS);
  if (g.Group_Type == 4) dump_description(Unit, g.OG);
}

}  // namespace QZTV_Magnetic_Database

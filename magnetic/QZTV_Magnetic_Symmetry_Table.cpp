// A magnetic space group of the magnetic group table, named by its BNS symbol, its OG symbol or
// its number: identification, point group, parent group, lattice, the operators of the general
// Wyckoff site with their centring copies, anti-translations and the inversion centre.
#include "magnetic/QZTV_Magnetic_Database.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <cmath>

namespace QZTV_Magnetic_Symmetry {

namespace {

namespace DB = QZTV_Magnetic_Database;
using QZTV_Symmetry::Mat3I;
using detail::Cut;

std::string trimmed(std::string_view t) { return std::string(QZTV_Strings::Trim(t)); }

// Leading blanks go first and trimmed does the rest; a text of blanks alone returns early, since
// substr with npos as its start would throw.
std::string table_left_justified(std::string_view t) {
  const std::size_t a = t.find_first_not_of(' ');
  return a == std::string_view::npos ? std::string() : trimmed(t.substr(a));
}

// The first blank-delimited word of a left-justified text, and the left-justified rest.
void split_first_word(std::string_view text, std::string& word, std::string& rest) {
  // With no blank in the text, find gives npos: the word is then the whole text and the rest is
  // empty.
  const std::string t = table_left_justified(text);
  const std::size_t b = t.find(' ');
  word = t.substr(0, b);
  rest = b == std::string::npos ? std::string() : table_left_justified(std::string_view(t).substr(b));
}

// The integer before the first full stop of a number text.
int number_before_stop(std::string_view text) {
  // "62.441" gives 62. Without a full stop the whole text is read, and a text that does not read
  // as an integer gives 0.
  int n = 0;
  const std::string head(text.substr(0, text.find('.')));
  if (platform::List_Read(head, n) != 0) n = 0;
  return n;
}

// Strips the lattice symbol and the translation parts: glide letters become m and a screw
// subscript goes with its underscore. "P2_1'/c" of type 3 loses P and "_1" and gives "2'/m";
// "P_C4_2/ncm" of type 4 loses "P_C" and "_2" and gives "4/mmm1'".
std::string point_group_of(const std::string& bns_symbol, int type) {
  const std::size_t skip = type == 4 ? 3 : 1;
  std::string s = bns_symbol.size() > skip ? bns_symbol.substr(skip) : std::string();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == 'a' || c == 'b' || c == 'c' || c == 'd' || c == 'e' || c == 'g' || c == 'n') {
      s[i] = 'm';
    } else if (c == '_') {
      s[i] = ' ';
      // Moves i on as well, so the subscript digit is blanked with its underscore; the bound
      // covers an underscore that ends the text.
      if (i + 1 < s.size()) s[++i] = ' ';
    }
  }
  // A type 4 group joins the time inversion to a translation; the point group drops the
  // translation, so 1' itself belongs to it.
  if (type == 4) s += "1'";
  return Cut(QZTV_Strings::Remove_Blanks(s), Symbol_Text_Length);
}

// Splits the caller's text into symbol, optional number and transformation. "Pnma 62 a,b,2c;0,0,0"
// gives Pnma, 62 and "a,b,2c;0,0,0"; without the 62 the second word does not read as an integer,
// so the number is 0 and the whole rest is the transformation. With no text the parent comes from
// the table entry and Transform_From_Parent is left as it was.
void set_parent(const DB::Magnetic_Group_Entry& entry, std::optional<std::string_view> parent,
                Magnetic_Space_Group_Type& g) {
  if (parent) {
    std::string symbol, rest, word, after;
    split_first_word(*parent, symbol, rest);
    g.Parent_Group_Symbol = Cut(symbol, Parent_Symbol_Length);
    split_first_word(rest, word, after);
    int number = 0;
    if (!word.empty() && platform::List_Read(word, number) == 0) {
      g.Parent_Group_Number = number;
      g.Transform_From_Parent = Cut(after, Transformation_Text_Length);
    } else {
      g.Parent_Group_Number = 0;
      g.Transform_From_Parent = Cut(rest, Transformation_Text_Length);
    }
    return;
  }
  std::string symbol;
  // Number and symbol are taken from the same notation: OG for type 4, BNS for the other types.
  if (entry.Group_Type != 4) {
    g.Parent_Group_Number = number_before_stop(entry.BNS_Number_Text);
    symbol = entry.BNS_Symbol.substr(0, std::min<std::size_t>(entry.BNS_Symbol.size(), Parent_Symbol_Length));
    // The closing "1'" must go before the primes are blanked below, or its digit would stay in the
    // parent symbol.
    if (entry.Group_Type == 2) symbol = symbol.substr(0, symbol.size() >= 2 ? symbol.size() - 2 : 0);
  } else {
    g.Parent_Group_Number = number_before_stop(entry.OG_Number_Text);
    symbol = entry.OG_Symbol.substr(0, std::min<std::size_t>(entry.OG_Symbol.size(), Parent_Symbol_Length));
    // Padding to four characters keeps the accesses to characters 1 to 3 inside the text.
    // "P_2cm'mn" loses "_2c" and then its prime and ends as "Pmmn"; "P_cmmm" loses just "_c" and
    // ends as "Pmmm".
    symbol.resize(std::max<std::size_t>(symbol.size(), 4), ' ');
    // The lattice subscript: "_2c" or "_c" after the lattice letter.
    if (symbol[2] == '2') symbol[3] = ' ';
    symbol[1] = ' ';
    symbol[2] = ' ';
  }
  for (char& c : symbol)
    if (c == '\'') c = ' ';
  g.Parent_Group_Symbol = Cut(QZTV_Strings::Remove_Blanks(symbol), Parent_Symbol_Length);
}

// The ranges follow the order of the table and join without gaps from 1 to 1651, so "Unknown" is
// left for numbers outside it. A reordered table would need new limits here.
std::string crystal_system_of(int t) {
  if (t >= 1 && t <= 7) return "Triclinic";
  if (t >= 8 && t <= 98) return "Monoclinic";
  if (t >= 99 && t <= 660) return "Orthorhombic";
  if (t >= 661 && t <= 1230) return "Tetragonal";
  if (t >= 1231 && t <= 1338) return "Trigonal";
  if (t >= 1339 && t <= 1502) return "Hexagonal";
  if (t >= 1503 && t <= 1651) return "Cubic";
  return "Unknown";
}

Vec3 fraction(const DB::Vec3I& numerators, int denominator) {
  return {float(numerators[0]) / float(denominator), float(numerators[1]) / float(denominator),
          float(numerators[2]) / float(denominator)};
}

Mat3I negated(const Mat3I& m) {
  Mat3I r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = -m[i][j];
  return r;
}

Mat3I identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// Builds group t of the table in its standard setting.  False (with the module error set) when
// the entry does not have the shape the construction relies on.
bool build_from_table(int t, std::optional<std::string_view> parent, bool magnetic_cif, Magnetic_Space_Group_Type& g) {
  const DB::Magnetic_Group_Entry& entry = DB::Magnetic_Database.Groups[std::size_t(t - 1)];
  const DB::Magnetic_Description_Entry& bns = entry.BNS;
  const int lattice_count = int(bns.Lattice_Vectors.size());
  const int npos = bns.Wyckoff_Sites.empty() ? 0 : int(bns.Wyckoff_Sites[0].Positions.size());
  const int multiplicity = bns.Wyckoff_Sites.empty() ? 0 : bns.Wyckoff_Sites[0].Multiplicity;
  // The first three lattice vectors are the unit cell's; the centrings follow.  The operator
  // list is sized from the general site, so its multiplicity must match positions x centrings.
  if (lattice_count < 3 || npos < 1 || multiplicity != npos * (lattice_count - 2)) {
    Set_Module_Error(platform::Format("(A,I4,A,A,A)", " => The table entry of the Shubnikov group: ", t, " (",
                                      entry.BNS_Symbol, ") has no consistent general site and lattice!"));
    return false;
  }

  g.Shubnikov_Number = t;
  g.BNS_Number_Text = Cut(entry.BNS_Number_Text, Number_Text_Length);
  g.OG_Number_Text = Cut(entry.OG_Number_Text, Number_Text_Length);
  g.BNS_Symbol_Text = Cut(entry.BNS_Symbol, Symbol_Text_Length);
  g.OG_Symbol_Text = Cut(entry.OG_Symbol, Symbol_Text_Length);
  g.Group_Type = entry.Group_Type;
  g.Is_Standard_Setting = true;
  g.Magnetic_CIF_Texts = magnetic_cif;
  g.Magnetic_Cell_Given = true;
  g.Moment_Constraints_Given = false;
  g.Transform_To_Parent.clear();
  // The table's own setting is the standard one, so both transformations are the identity.
  g.Transform_To_Standard = "a,b,c;0,0,0";
  g.Transform_From_Standard = "a,b,c;0,0,0";
  g.Point_Group_Symbol = point_group_of(entry.BNS_Symbol, entry.Group_Type);
  set_parent(entry, parent, g);
  g.Crystal_System = crystal_system_of(t);
  // A type 4 lattice symbol has three characters, as "P_C"; the other types have the lattice
  // letter alone.
  g.Lattice_Type = Cut(entry.BNS_Symbol.substr(0, entry.Group_Type == 4 ? 3 : 1), Lattice_Type_Length);
  g.Lattice_Type_Symbol = g.Lattice_Type;

  g.Lattice_Point_Count = lattice_count - 2;
  // Element 0 stays the null translation and is counted in Lattice_Point_Count; table vector 3
  // goes to element 1. The copy loop below starts at L = 1 for the same reason.
  g.Centring_Vectors.assign(std::size_t(g.Lattice_Point_Count), Vec3{});
  for (int j = 3; j < lattice_count; ++j)
    g.Centring_Vectors[std::size_t(j - 2)] =
        fraction(bns.Lattice_Vectors[std::size_t(j)].Vector, bns.Lattice_Vectors[std::size_t(j)].Denominator);

  // The general site's positions, then one copy of them per centring vector.
  g.General_Multiplicity = multiplicity;
  const std::size_t m = std::size_t(multiplicity);
  g.Operators.assign(m, {});
  g.Moment_Operators.assign(m, {});
  g.Operator_Texts.assign(m, {});
  g.Moment_Operator_Texts.assign(m, {});
  const Mat3I one = identity();
  int anti_count = 0;
  for (int k = 0; k < npos; ++k) {
    const DB::Wyckoff_Position_Entry& p = bns.Wyckoff_Sites[0].Positions[std::size_t(k)];
    auto& op = g.Operators[std::size_t(k)];
    auto& mop = g.Moment_Operators[std::size_t(k)];
    op.Rotation = p.Matrix;
    op.Translation = fraction(p.Translation, p.Denominator);
    mop.Rotation = p.Moment_Matrix;
    // A moment is an axial vector, so without time inversion its matrix is the rotation times its
    // determinant. For the mirror diag(1,-1,1) the determinant is -1: a moment matrix
    // diag(-1,1,-1) gives phase +1, and diag(1,-1,1) gives -1.
    const int d = QZTV_Math_3D::Determinant_3x3_I(p.Matrix);
    const bool keeps = QZTV_Math_General::Equal_Matrix_I(p.Moment_Matrix, d < 1 ? negated(p.Matrix) : p.Matrix, 3);
    mop.Phase = keeps ? 1.0f : -1.0f;
    const std::string text =
        QZTV_Symmetry::Get_Shubnikov_Operator_Text(op.Rotation, mop.Rotation, op.Translation, magnetic_cif);
    detail::Split_Shubnikov_Text(text, magnetic_cif, g.Operator_Texts[std::size_t(k)],
                                 g.Moment_Operator_Texts[std::size_t(k)]);
    // An identity rotation with time inversion is an anti-translation. Type 2 is left out because
    // there the time inversion stands by itself, without a translation.
    if (g.Group_Type != 2 && QZTV_Math_General::Equal_Matrix_I(op.Rotation, one, 3) && mop.Phase < 0.0f)
      ++anti_count;
  }
  for (int L = 1; L < g.Lattice_Point_Count; ++L)
    for (int k = 0; k < npos; ++k) {
      // The copies for centring L fill the block that starts at L * npos, in the order of the
      // first block: with npos 8, position 3 under centring 2 is operator 19.
      const std::size_t n = std::size_t(L * npos + k);
      const std::size_t kk = std::size_t(k);
      g.Operators[n].Rotation = g.Operators[kk].Rotation;
      Vec3 t2{};
      for (int i = 0; i < 3; ++i) t2[i] = g.Operators[kk].Translation[i] + g.Centring_Vectors[std::size_t(L)][i];
      g.Operators[n].Translation = QZTV_Math_General::Modulo_Lat(t2);
      g.Moment_Operators[n] = g.Moment_Operators[kk];
      // The moment part carries no translation, so its text is copied, and the moment half of the
      // split below is dropped.
      g.Moment_Operator_Texts[n] = g.Moment_Operator_Texts[kk];
      std::string unused;
      detail::Split_Shubnikov_Text(
          QZTV_Symmetry::Get_Shubnikov_Operator_Text(g.Operators[n].Rotation, g.Moment_Operators[n].Rotation,
                                                     g.Operators[n].Translation),
          false, g.Operator_Texts[n], unused);
    }
  // An anti-translation plus a centring vector is again an anti-translation: one in the first
  // block of a lattice with two points makes 2.
  anti_count *= g.Lattice_Point_Count;

  g.Anti_Translation_Count = anti_count;
  g.Anti_Centring_Vectors.clear();
  // This scan covers the centring copies too, so it collects as many vectors as anti_count states.
  if (g.Group_Type != 2)
    for (std::size_t k = 0; k < m; ++k)
      if (QZTV_Math_General::Equal_Matrix_I(g.Operators[k].Rotation, one, 3) && g.Moment_Operators[k].Phase < 0.0f)
        g.Anti_Centring_Vectors.push_back(g.Operators[k].Translation);
  g.Anti_Centring_Vectors.resize(std::size_t(anti_count));

  // Inversion centre among the general positions.
  const Mat3I minus_one = negated(one);
  g.Centre_Code = 0;
  Vec3 centre{};
  // Looks for -1 without time inversion; -1' does not count as a centre. One at the origin ends
  // the search, otherwise the last one found is kept.
  for (int k = 0; k < npos; ++k) {
    const auto& op = g.Operators[std::size_t(k)];
    if (!QZTV_Math_General::Equal_Matrix_I(op.Rotation, minus_one, 3) || g.Moment_Operators[std::size_t(k)].Phase < 0.0f)
      continue;
    if (g.Centre_Code < 2) g.Centre_Code = 1;
    centre = op.Translation;
    if (std::fabs(centre[0]) + std::fabs(centre[1]) + std::fabs(centre[2]) < 0.001f) {
      g.Centre_Code = 2;
      break;
    }
  }
  g.Reduced_Operator_Count = npos;
  g.Centrosymmetry_Text = "Non-Centrosymmetric";
  if (g.Centre_Code == 1) {
    g.Centrosymmetry_Text = "Centrosymmetric, -1 not @the origin";
    // The operator -x + t leaves the point t/2 fixed, so a translation (1/2,0,0) puts the centre
    // at (1/4,0,0).
    g.Centre_Position = {0.5f * centre[0], 0.5f * centre[1], 0.5f * centre[2]};
  } else if (g.Centre_Code == 2) {
    g.Centrosymmetry_Text = "Centrosymmetric, -1@the origin";
    // With -1 at the origin half of the operators follow from the others by a change of sign, so 8
    // positions leave 4. The routines that walk the reduced set need the first half of the
    // positions to hold one operator of each such pair.
    g.Reduced_Operator_Count = npos / 2;
  }
  return true;
}

}  // namespace

void Set_Magnetic_Space_Group(std::string_view Symbol, std::string_view Setting, Magnetic_Space_Group_Type& Group,
                              std::optional<std::string_view> Parent, std::optional<bool> Magnetic_CIF,
                              std::optional<bool> /*Retain_Table*/, std::optional<bool> To_Standard) {
  // The early returns below leave the caller this empty record together with the module error.
  Group = Magnetic_Space_Group_Type{};
  Clear_Module_Error();
  // The table is read once and kept; a failed read leaves no table to look groups up in.
  if (!DB::Magnetic_Database_Loaded()) {
    DB::Allocate_Magnetic_Database();
    DB::Read_Magnetic_Database();
  }
  if (DB::Magnetic_Database_Error_Flag || !DB::Magnetic_Database_Loaded()) {
    Set_Module_Error(DB::Magnetic_Database_Error_Message);
    // Without this fallback an empty database message would end the call with no usable error
    // text.
    if (!Magnetic_Symmetry_Error_Flag || Magnetic_Symmetry_Error_Message.empty())
      Set_Module_Error(" => The magnetic group table could not be read!");
    return;
  }

  int t = 0;
  // A Symbol that reads as an integer is taken as the table number; the range check comes before
  // it is used as index t - 1.
  if (platform::List_Read(Symbol, t) == 0) {
    if (t < 1 || t > DB::Magnetic_Group_Count) {
      Set_Module_Error(platform::Format("(A,I4,A)", " => The number of the Shubnikov group: ", t, " is illegal!"));
      return;
    }
  } else {
    const std::string wanted = trimmed(Symbol);
    // The failed read may have changed t, and the search runs while t is 0. The first entry that
    // matches in either notation wins, so a text that is the BNS symbol of one group and the OG
    // symbol of another gives the lower number.
    t = 0;
    for (int i = 1; i <= DB::Magnetic_Group_Count && t == 0; ++i) {
      const auto& e = DB::Magnetic_Database.Groups[std::size_t(i - 1)];
      if (wanted == e.BNS_Symbol || wanted == e.OG_Symbol) t = i;
    }
    if (t == 0) {
      Set_Module_Error(" => The BNS symbol: " + wanted + " is illegal! ");
      return;
    }
  }

  const std::string setting = trimmed(Setting);
  const bool change = !setting.empty() && setting != "a,b,c;0,0,0";
  // The group is built apart from the result, so a failed build leaves Group empty and a setting
  // change reads one record while it writes another.
  Magnetic_Space_Group_Type work;
  if (!build_from_table(t, Parent, Magnetic_CIF.value_or(false), work)) return;
  if (change)
    Magnetic_Setting_Change(Setting, work, Group, To_Standard);
  else
    Group = std::move(work);
}

}  // namespace QZTV_Magnetic_Symmetry

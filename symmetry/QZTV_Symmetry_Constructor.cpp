// The space-group constructor Set_SpaceGroup: the mode is chosen from what the caller gave,
// a generating routine produces the reduced operator list, and the record is completed with
// the full operator list, its texts, the point group and the special Wyckoff positions.
#include "symmetry/QZTV_Symmetry.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "symmetry/QZTV_Symmetry_Tables.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace QZTV_Symmetry {

namespace {

using QZTV_Symmetry_Tables::SpaceGroup_Info_Table;
using QZTV_Symmetry_Tables::Wyckoff_Table;

// Work areas of the constructor, shared with the generating routines through arguments.
struct Constructor_Work {
  std::array<Mat3I, Max_Work_Operators> rotations{};
  std::array<Vec3, Max_Work_Operators> translations{};
};
Constructor_Work work_lists;

// Records that are always built from their Hall symbols (counted from 1).
constexpr int Hall_Only_Records[] = {211, 213, 215, 375, 429, 457, 463};

// The first record with a number, a Hermann-Mauguin symbol (upper case) or a Hall symbol (case
// ignored); -1 when there is none.
int first_record_with_number(int n) {
  const int r = QZTV_Symmetry_Tables::Info_Index_From_Number(n);
  return r > 0 ? r : -1;
}

int first_record_with_hm(std::string_view work) {
  const int r = QZTV_Symmetry_Tables::Info_Index_From_HM_Symbol(work);
  return r > 0 ? r : -1;
}

// A table setting named by its Hall symbol: the whole text must be the table's symbol, which
// holds at most 16 characters.
int first_record_with_hall(std::string_view text) {
  if (detail::Trim(text).size() > 16) return -1;
  const int r = QZTV_Symmetry_Tables::Info_Index_From_Hall_Symbol(text);
  return r > 0 ? r : -1;
}

bool is_hall_only_record(int d) {
  for (int r : Hall_Only_Records)
    if (d == r) return true;
  return false;
}

// Compares two symbols with their blanks and the case of their letters ignored.
bool same_without_blanks(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == ' ') ++i;
    while (j < b.size() && b[j] == ' ') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (std::toupper(static_cast<unsigned char>(a[i++])) != std::toupper(static_cast<unsigned char>(b[j++])))
      return false;
  }
}

// Symbols as users and structure files write them ("P21/c", "Fm-3m", "Fd-3m:2", "R-3m:H") miss
// the table only by their blanks.  The work symbol is compared with every record's symbol with
// the blanks removed; a setting suffix must agree, either with the suffix of the record's symbol
// or, for a record whose symbol has none, with its setting text.  Returns the first matching
// record when all the matches are one setting (one Hall symbol); 0 when none match; -1 when the
// symbol names several settings.
int record_with_compact_hm(std::string_view work) {
  const std::size_t colon = work.find(':');
  const std::string_view base = work.substr(0, colon);
  const std::string_view suffix =
      colon == std::string_view::npos ? std::string_view() : QZTV_Strings::Trim(work.substr(colon + 1));
  // A ":" names a setting: with nothing after it the text names none ("C C:").
  if (colon != std::string_view::npos && suffix.empty()) return 0;
  int found = 0;
  for (int r = 1; r <= int(SpaceGroup_Info_Table.size()); ++r) {
    const auto& rec = SpaceGroup_Info_Table[r - 1];
    const std::string_view hm(rec.HM_Symbol);
    const std::size_t rc = hm.find(':');
    if (!same_without_blanks(base, hm.substr(0, rc))) continue;
    bool same_setting = false;
    if (rc != std::string_view::npos) same_setting = same_without_blanks(suffix, hm.substr(rc + 1));
    else if (suffix.empty()) same_setting = true;
    else same_setting = same_without_blanks(suffix, rec.Setting_Text);
    if (!same_setting) continue;
    if (found == 0) found = r;
    else if (SpaceGroup_Info_Table[found - 1].Hall_Symbol != rec.Hall_Symbol) return -1;
  }
  return found;
}

// The table record that a Hermann-Mauguin text names, as written or compact: > 0 the record,
// 0 none, -1 several settings.
int table_record_of_hm(std::string_view text) {
  const int d = first_record_with_hm(text);
  return d > 0 ? d : record_with_compact_hm(text);
}

// Spellings users type that the table writes otherwise, upper case: screw axes as "2_1" or
// "2(1)", a rhombohedral or hexagonal setting given as a last word "H" or "R" instead of a
// suffix, and the e glide of the 2005 symbols (Cmce, Aem2, ...), which the table writes by one
// of its two glides: the letters a, b, c are tried in turn and the first that names a table
// setting is taken.  Returns the table record (> 0), 0 when no spelling names one, -1 when one
// names several settings.
int table_record_of_spelling(const std::string& work, std::string& spelled) {
  std::string t;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const char c = work[i];
    const bool after_digit = i > 0 && std::isdigit(static_cast<unsigned char>(work[i - 1]));
    if (c == '_' && after_digit && i + 1 < work.size() && std::isdigit(static_cast<unsigned char>(work[i + 1]))) continue;
    if (c == '(' && after_digit && i + 2 < work.size() && std::isdigit(static_cast<unsigned char>(work[i + 1])) &&
        work[i + 2] == ')') {
      t += work[i + 1];
      i += 2;
      continue;
    }
    t += c;
  }
  if (!t.empty() && t[0] == 'R' && t.find(':') == std::string::npos && t.size() > 2 && t[t.size() - 2] == ' ' &&
      (t.back() == 'H' || t.back() == 'R'))
    t = detail::Trim(t.substr(0, t.size() - 2)) + ":" + t.back();
  if (t.size() > 1 && t.find('E', 1) != std::string::npos) {
    for (char letter : {'A', 'B', 'C'}) {
      std::string v = t;
      for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] == 'E') v[i] = letter;
      const int r = table_record_of_hm(v);
      if (r != 0) {
        spelled = v;
        return r;
      }
    }
    return 0;
  }
  if (t == work) return 0;
  spelled = t;
  return table_record_of_hm(t);
}

// A whole space-group number as a text: digits, a sign, and at most a decimal point followed by
// zeros ("14", "14."); "3.5", "1e5" and "230.0000001" are no group numbers.
bool is_group_number_text(std::string_view text) {
  const std::string t = detail::Trim(detail::Left_Justify(text));
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  const std::size_t digits_from = i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  if (i == digits_from) return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] == '0') ++i;
  }
  return i == t.size();
}

// A Hall symbol given with a change of origin ends at its closing parenthesis: text after it
// would otherwise be dropped unseen with the part beyond the symbol's field.
bool text_after_origin_shift(std::string_view symbol) {
  const std::size_t close = symbol.find(')');
  return close != std::string_view::npos && !detail::Trim(symbol.substr(close + 1)).empty();
}

// What a Hermann-Mauguin text outside the table must be to be built: a lattice letter and one
// to three positions, each a rotation (1 to 6, a bar, a screw digit below the order) with or
// without "/" and a plane letter, or a plane letter alone; a glide letter never names the axis
// normal to its plane (a glide b normal to b has no glide part).  Returns the reason of a
// refusal, empty when the text may be built.
std::string why_not_a_hm_symbol(std::string_view text) {
  std::vector<std::string> words;
  {
    std::string w;
    for (char c : text) {
      if (c == ' ') {
        if (!w.empty()) words.push_back(w);
        w.clear();
      } else {
        w += char(std::toupper(static_cast<unsigned char>(c)));
      }
    }
    if (!w.empty()) words.push_back(w);
  }
  if (words.empty() || words[0].size() != 1 || std::string_view("PABCIRF").find(words[0][0]) == std::string_view::npos)
    return "it does not begin with a lattice letter P, A, B, C, I, R or F and a blank";
  if (words.size() < 2) return "it has no symmetry direction after the lattice letter";
  if (words.size() > 4) return "it has more than three symmetry directions";
  const std::string_view planes = "ABCDEMN";
  auto valid_position = [&](const std::string& w) {
    if (w.size() == 1 && planes.find(w[0]) != std::string_view::npos) return true;
    std::size_t i = w[0] == '-' ? 1 : 0;
    if (i >= w.size() || w[i] < '1' || w[i] > '6' || w[i] == '5') return false;
    const int order = w[i] - '0';
    ++i;
    if (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) {
      if (w[0] == '-' || w[i] - '0' < 1 || w[i] - '0' >= order) return false;
      ++i;
    }
    if (i == w.size()) return true;
    return w[i] == '/' && i + 2 == w.size() && planes.find(w[i + 1]) != std::string_view::npos;
  };
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (!valid_position(words[k])) return "\"" + words[k] + "\" is no symmetry direction";
    // The rotoinversion of order 2 is the mirror, which a symbol writes m.
    if (words[k].rfind("-2", 0) == 0) return "\"" + words[k] + "\" is written m";
  }
  // A tetragonal or hexagonal symbol gives its main axis alone or all three directions.
  if (words.size() == 3 && words[1].find_first_of("46") != std::string::npos)
    return "a tetragonal or hexagonal symbol has one or three symmetry directions";
  // The axes normal to the planes of the positions, where a position stands for one axis.
  auto has = [&](std::size_t k, std::string_view digits) {
    return k < words.size() && words[k].find_first_of(digits) != std::string::npos;
  };
  std::array<char, 3> normal{' ', ' ', ' '};
  if (words.size() == 4 && !has(1, "346") && !has(2, "346")) normal = {'A', 'B', 'C'};      // ortho., monoclinic full
  else if (words.size() == 2 && !has(1, "346")) normal = {'B', ' ', ' '};                    // monoclinic, unique b
  else if (has(1, "4")) normal = {'C', 'A', ' '};                                             // tetragonal
  else if (has(1, "36")) normal = {'C', 'A', ' '};                                            // trigonal, hexagonal
  else if (has(2, "3")) normal = {'C', ' ', ' '};                                             // cubic
  for (std::size_t k = 1; k < words.size() && k <= 3; ++k) {
    const char letter = words[k].back();
    if (letter != ' ' && letter == normal[k - 1] && planes.find(letter) != std::string_view::npos &&
        !std::isdigit(static_cast<unsigned char>(letter)))
      return std::string("a glide ") + char(std::tolower(letter)) + " cannot lie in the plane normal to " +
             char(std::tolower(letter));
  }
  return {};
}

void fill_from_record(SpaceGroup_Type& spg, int d) {
  const auto& rec = SpaceGroup_Info_Table[d - 1];
  // The symbol routines clear the error state; a failure of the generating routine must
  // survive the filling.
  const bool error = Symmetry_Error;
  const std::string message = Symmetry_Error_Message;
  spg.Number = rec.Group_Number;
  spg.HM_Symbol = detail::Cut(rec.HM_Symbol, 20);
  spg.Hall_Symbol = detail::Cut(rec.Hall_Symbol, 16);
  Laue_Class_Symbol(rec.Laue_Number, spg.Laue_Class);
  Point_Group_Symbol(rec.Point_Group_Number, spg.Point_Group);
  spg.Setting_Choice = detail::Cut(rec.Setting_Text, 5);
  for (int c = 0; c < 3; ++c) {
    spg.Asym_Min[c] = float(rec.Asym_Unit[c]) / 24.0f;
    spg.Asym_Max[c] = float(rec.Asym_Unit[c + 3]) / 24.0f;
  }
  if (error) {
    Symmetry_Error = true;
    Symmetry_Error_Message = message;
  }
}

void lattice_fields(SpaceGroup_Type& spg, const std::string& bravais) {
  spg.Lattice_Letter = Lattice_State.Letter == '\0' ? std::string() : std::string(1, Lattice_State.Letter);
  spg.Bravais_Symbol = detail::Cut(bravais, 2);
  spg.Lattice_Count = Lattice_State.Count;
  spg.Centring_Vectors.assign(Lattice_State.Vectors.begin(),
                              Lattice_State.Vectors.begin() + std::max(0, std::min(Lattice_State.Count, Max_Lattice_Points)));
}

std::string crystal_system_name(int index) {
  return (index >= 1 && index <= 7) ? std::string(Crystal_System_Names[index - 1]) : std::string();
}

void common_fields(SpaceGroup_Type& spg, int lattice_index, int code, const Vec3& centre, int count, int generators) {
  spg.Bravais_Text = (lattice_index >= 1 && lattice_index <= 8) ? std::string(Bravais_Texts[lattice_index - 1]) : "";
  spg.Centro_Text = (code >= 0 && code <= 2) ? std::string(Centrosymmetry_Texts[code]) : "";
  spg.Centro_Code = code;
  spg.Centre = centre;
  spg.Reduced_Count = count;
  spg.Generator_Count = std::max(0, generators);
}

// Reads operator texts into the work lists.  Every text is read; the first failing one is
// reported, whatever follows it.
bool read_operator_texts(std::span<const std::string> texts, int count) {
  if (count > Max_Work_Operators) {
    Set_Symmetry_Error(" Too many operators: at most 384 can be given");
    return false;
  }
  bool failed = false;
  std::string first_message;
  for (int i = 0; i < count && i < int(texts.size()); ++i) {
    Read_Symop_Text(texts[i], 1, work_lists.rotations[i], work_lists.translations[i]);
    if (Symmetry_Error && !failed) {
      failed = true;
      first_message = Symmetry_Error_Message;
    }
  }
  if (failed) {
    Set_Symmetry_Error(first_message);
    return false;
  }
  Init_Err_Symmetry();
  return true;
}

int generators_of_group_number(int number) {
  if (number <= 2) return 0;
  if (number <= 15) return 1;
  if (number <= 74) return 2;
  if (number <= 88) return 1;
  if (number <= 142) return 2;
  if (number <= 148) return 1;
  if (number <= 167) return 2;
  if (number <= 176) return 1;
  if (number <= 194) return 2;
  return 3;
}

// The reduced list of a generated group, made fit to be expanded: an operator that repeats an
// earlier one up to a centring translation, or (centric groups) up to the centre, is dropped, so
// that no operator of the record is counted twice; then the list, the centre and the centring
// must close into a group.  A symbol that describes no group (a glide or screw at odds with the
// lattice, generators whose products leave the list) is an error, never a wrong record.
bool reduce_to_group(SpaceGroup_Type& spg) {
  const bool centric = spg.Centro_Code == 0 || spg.Centro_Code == 2;
  spg.Reduced_Count = detail::Drop_Repeated_Cosets(spg.Reduced_Count, work_lists.rotations, work_lists.translations,
                                                   centric, spg.Centre);
  if (spg.Reduced_Count * std::max(1, Lattice_State.Count) * (centric ? 2 : 1) > Max_Work_Operators) {
    Set_Symmetry_Error(" The operators do not form a group within 384 operators");
    return false;
  }
  const std::string why = detail::Why_Cosets_Are_Not_A_Group(spg.Reduced_Count, work_lists.rotations,
                                                             work_lists.translations, centric, spg.Centre);
  if (why.empty()) return true;
  Set_Symmetry_Error(" The operators do not form a group: " + why);
  return false;
}

// The last steps of the construction, from the reduced list in the work lists.
void complete_record(SpaceGroup_Type& spg, const std::string& mode, int d) {
  const int n = spg.Reduced_Count;
  spg.Hexagonal_Axes = Has_Hexagonal_Rotations(n, work_lists.rotations);
  Lattice_State.Hexagonal = spg.Hexagonal_Axes;

  const int N = Lattice_State.Count;
  if (mode == "FIX") spg.Multiplicity = n;
  else spg.Multiplicity = (spg.Centro_Code == 1) ? n * N : 2 * n * N;
  spg.Operators.assign(std::size_t(std::max(0, spg.Multiplicity)), Symmetry_Operator_Type{});
  spg.Operator_Texts.assign(std::size_t(std::max(0, spg.Multiplicity)), std::string());
  for (int i = 0; i < n; ++i) {
    spg.Operators[i].Rotation = work_lists.rotations[i];
    spg.Operators[i].Translation = work_lists.translations[i];
  }
  if (mode != "FIX") {
    const Vec3& c = spg.Centre;
    if (spg.Centro_Code == 0 || spg.Centro_Code == 2) {
      for (int i = 0; i < n; ++i) {
        Symmetry_Operator_Type& op = spg.Operators[n + i];
        op.Rotation = detail::Negate(spg.Operators[i].Rotation);
        const Vec3& t = spg.Operators[i].Translation;
        Vec3 v{};
        for (int q = 0; q < 3; ++q) v[q] = (spg.Centro_Code == 0) ? 2.0f * c[q] - t[q] : -t[q];
        op.Translation = QZTV_Math_General::Modulo_Lat(v);
      }
    }
    const int m = (spg.Centro_Code == 1) ? n : 2 * n;
    for (int L = 2; L <= spg.Lattice_Count; ++L)
      for (int i = 0; i < m; ++i) {
        Symmetry_Operator_Type& op = spg.Operators[(L - 1) * m + i];
        op.Rotation = spg.Operators[i].Rotation;
        Vec3 v{};
        for (int q = 0; q < 3; ++q) v[q] = spg.Operators[i].Translation[q] + spg.Centring_Vectors[L - 1][q];
        op.Translation = QZTV_Math_General::Modulo_Lat(v);
      }
  }
  for (int i = 0; i < spg.Multiplicity; ++i)
    spg.Operator_Texts[i] =
        detail::Cut(Symop_To_Text(spg.Operators[i].Rotation, spg.Operators[i].Translation), Operator_Text_Length);

  if (d < 0) Point_Group_From_Symops(spg, spg.Laue_Class, spg.Point_Group);
  if (spg.Centro_Code == 0 && mode != "FIX" && n < spg.Multiplicity)
    spg.Centro_Text = detail::Cut(detail::Trim(spg.Centro_Text) + "  Gen(-1):" + spg.Operator_Texts[n], 80);
  if (mode == "GEN") Identify_Group_Setting(spg);
  if (detail::Trim(spg.HM_Symbol).empty()) return;

  // Special Wyckoff positions of a tabulated symbol.  The table keys monoclinic groups by their
  // short symbols; a group named by its full symbol (as one built from its number is) finds the
  // record of the same setting under the short symbol.
  const int w = QZTV_Symmetry_Tables::Wyckoff_Index_From_Symbol(spg.HM_Symbol) - 1;
  if (w >= 0) {
    const auto& rec = Wyckoff_Table[w];
    Wyckoff_Block_Type& block = spg.Wyckoff;
    block.Orbit_Count = std::min(rec.Num_Orbit, Max_Wyckoff_Orbits);
    const int per_block = spg.Lattice_Count > 0 ? spg.Multiplicity / spg.Lattice_Count : 0;
    for (int j = 0; j < block.Orbit_Count; ++j) {
      Wyckoff_Orbit_Type& orbit = block.Orbits[j];
      for (auto& p : orbit.Positions) p.clear();
      orbit.Position_Count = 0;
      const std::string p = detail::Trim(detail::Left_Justify(rec.Orbit_Text[j]));
      if (p.empty()) {
        orbit.Multiplicity = 0;
        continue;
      }
      orbit.Position_Count = 1;
      orbit.Positions[0] = detail::Cut(p, Position_Text_Length);
      Mat3I rp{};
      Vec3 tp{};
      Read_Symop_Text(p, 1, rp, tp);
      // A special position has a singular matrix; that is no failure here, and no message of
      // it may outlive a construction that succeeds.
      Init_Err_Symmetry();
      // The positions listed so far, in numbers: writing a position's text is the costly step,
      // so a candidate is compared by its numbers, itself and its centring translates, and only
      // a new position is written.
      struct Position_Numbers {
        Mat3R m;
        Vec3 t;
      };
      std::vector<Position_Numbers> numbers;
      numbers.reserve(Max_Orbit_Positions);
      {
        Mat3R m0{};
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) m0[a][b] = float(rp[a][b]);
        const Vec3 t0 = QZTV_Math_General::Modulo_Lat(tp);
        // The first position is the table's text; it stands for its numbers only when the
        // library writes them the same way.
        if (detail::Cut(Real_Symop_To_Text(m0, t0), Position_Text_Length) == orbit.Positions[0])
          numbers.push_back({m0, t0});
      }
      auto same_t = [](const Vec3& a, const Vec3& b) {
        constexpr float tolerance = 1.0e-4f;
        return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
               std::abs(a[2] - b[2]) <= tolerance;
      };
      std::array<Vec3, Max_Lattice_Points> translates{};
      for (int k = 2; k <= per_block; ++k) {
        const Symmetry_Operator_Type& op = spg.Operators[k - 1];
        Mat3R M{};
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b)
            M[a][b] = float(op.Rotation[a][0] * rp[0][b] + op.Rotation[a][1] * rp[1][b] + op.Rotation[a][2] * rp[2][b]);
        Vec3 t{};
        for (int a = 0; a < 3; ++a)
          t[a] = float(op.Rotation[a][0]) * tp[0] + float(op.Rotation[a][1]) * tp[1] + float(op.Rotation[a][2]) * tp[2] +
                 op.Translation[a];
        t = QZTV_Math_General::Modulo_Lat(t);
        bool known = false;
        bool translated = false;  // the centring translates are formed when first needed
        for (std::size_t q = 0; q < numbers.size() && !known; ++q) {
          if (numbers[q].m != M) continue;
          known = same_t(numbers[q].t, t);
          if (!translated) {
            for (int L = 2; L <= spg.Lattice_Count; ++L) {
              Vec3 tl{};
              for (int a = 0; a < 3; ++a) tl[a] = t[a] + spg.Centring_Vectors[L - 1][a];
              translates[L - 1] = QZTV_Math_General::Modulo_Lat(tl);
            }
            translated = true;
          }
          for (int L = 2; L <= spg.Lattice_Count && !known; ++L) known = same_t(numbers[q].t, translates[L - 1]);
        }
        if (known) continue;
        const std::string s = detail::Cut(Real_Symop_To_Text(M, t), Position_Text_Length);
        if (orbit.Position_Count == Max_Orbit_Positions) {
          Set_Symmetry_Error(" An orbit of special positions exceeds 48 positions");
          return;
        }
        orbit.Positions[orbit.Position_Count++] = s;
        numbers.push_back({M, t});
      }
      orbit.Multiplicity = spg.Lattice_Count * orbit.Position_Count;
    }
  }

  // Letters after the lattice letter in lower case; a setting suffix (":R", ":H") as it is.
  if (spg.HM_Symbol.size() > 1) {
    const std::size_t colon = std::min(spg.HM_Symbol.find(':'), spg.HM_Symbol.size());
    spg.HM_Symbol = spg.HM_Symbol.substr(0, 1) +
                    QZTV_Strings::Lower_Case(std::string_view(spg.HM_Symbol).substr(1, colon - 1)) +
                    spg.HM_Symbol.substr(colon);
  }
}

}  // namespace

bool Same_Space_Group(const SpaceGroup_Type& g1, const SpaceGroup_Type& g2) {
  if (g1.Multiplicity == 0 || g2.Multiplicity == 0 || g1.Multiplicity != g2.Multiplicity) return false;
  return QZTV_Strings::Same_Text_Sets(g1.Operator_Texts, g1.Multiplicity, g2.Operator_Texts, g2.Multiplicity);
}

void Set_SpaceGroup(std::string_view symbol, SpaceGroup_Type& spg, std::optional<std::span<const std::string>> generators,
                    std::optional<int> count, std::optional<std::string_view> mode_arg, bool prefer_hall) {
  spg = SpaceGroup_Type{};
  Init_Err_Symmetry();
  spg.Asym_Max = Vec3{1.0f, 1.0f, 1.0f};
  // The tables are constant: fill them once per process (again only after a removal).
  if (SpaceGroup_Info_Table.empty()) QZTV_Symmetry_Tables::Set_SpaceGroup_Info_Table();
  if (Wyckoff_Table.empty()) QZTV_Symmetry_Tables::Set_Wyckoff_Table();

  std::string mode;
  std::string work = detail::Trim(QZTV_Strings::Upper_Case(detail::Cut(detail::Left_Justify(symbol), 20)));
  // A Hall symbol is read whole (with a change of origin it may be longer than the work symbol),
  // unless the table's symbol of a setting replaces it.
  std::string hall_text = detail::Trim(QZTV_Strings::Upper_Case(detail::Left_Justify(symbol)));
  // A refusal quotes the text whole, not the 20 characters of the work symbol.
  const std::string quoted = hall_text;
  auto use_table_hall = [&](int r) {
    work = detail::Cut(SpaceGroup_Info_Table[r - 1].Hall_Symbol, 16);
    hall_text = work;
  };
  int d = -1;
  // The Hermann-Mauguin text that mode "HMS" reads: the caller's symbol, or the table's symbol
  // of the setting that a compact spelling names.
  std::string hm_text(symbol);
  // A text that is neither a table symbol nor a number is read as a Hall symbol; its error
  // then says so.
  bool tried_as_hall = false;
  // The table record that a spelling of the symbol names becomes the setting read (r > 0);
  // a spelling that names several settings is an error (r < 0).
  auto take_record = [&](int r) {
    if (r < 0) {
      Set_Symmetry_Error(" The symbol " + quoted + " names more than one setting of the table");
      return false;
    }
    if (r > 0) {
      d = r;
      hm_text = SpaceGroup_Info_Table[d - 1].HM_Symbol;
    }
    return true;
  };
  // A symbol that misses the table only by its blanks is read as the table's setting.
  auto match_compact = [&]() { return take_record(record_with_compact_hm(work)); };
  // So is a common spelling of a table symbol ("P2_1/c", "Cmce", "R -3 c H").
  auto match_spelling = [&]() {
    std::string spelled;
    return take_record(table_record_of_spelling(work, spelled));
  };

  if (mode_arg) {
    mode = detail::Trim(QZTV_Strings::Upper_Case(detail::Cut(detail::Left_Justify(*mode_arg), 3)));
    if (mode == "HMS") {
      d = first_record_with_hm(work);
      if (d < 0 && !match_compact()) return;
      if (d < 0 && !match_spelling()) return;
      // A text outside the table is built from its own letters: only when it is a symbol.
      if (d < 0) {
        const std::size_t colon = work.find(':');
        std::string why = colon != std::string::npos
                              ? "the setting \"" + detail::Trim(quoted.substr(quoted.find(':'))) + "\" is not one of the table"
                              : why_not_a_hm_symbol(work);
        if (!why.empty()) {
          Set_Symmetry_Error(" The Hermann-Mauguin symbol \"" + quoted + "\" cannot be read: " + why);
          return;
        }
      }
    } else if (mode == "ITC") {
      int n = 0;
      if (platform::List_Read(work, n) == 0) {
        // A list read takes the first number of "12 13" and drops the rest.
        if (!is_group_number_text(work)) {
          Set_Symmetry_Error(" The space group number \"" + quoted + "\" is not a whole number from 1 to 230");
          return;
        }
        if (n < 1 || n > 230) {
          Set_Symmetry_Error(" The number of the space group should be in the interval [1,230]");
          return;
        }
        // The generator table describes the origin-choice-2 setting of a group with two
        // origins: the record that names the group must be that setting, not origin choice 1.
        d = first_record_with_number(n);
        while (d > 0 && d < int(SpaceGroup_Info_Table.size()) && SpaceGroup_Info_Table[d].Group_Number == n &&
               SpaceGroup_Info_Table[d - 1].HM_Symbol.find(':') != std::string::npos)
          ++d;
      } else {
        d = first_record_with_hm(work);
      }
    } else if (mode == "HAL") {
      d = first_record_with_hall(hall_text);
      if (text_after_origin_shift(symbol)) {
        Set_Symmetry_Error(" The Hall symbol \"" + quoted + "\" cannot be read: text follows its change of origin");
        return;
      }
    }
  } else {
    std::array<float, 20> reals{};
    std::array<int, 20> ints{};
    int numbers = 0;
    QZTV_Strings::GETNUM(work, reals, ints, numbers);
    if (numbers == 1) {
      if (!is_group_number_text(work)) {
        Set_Symmetry_Error(" The space group number \"" + quoted + "\" is not a whole number from 1 to 230");
        return;
      }
      const int n = ints[0];
      if (n < 1 || n > 230) {
        Set_Symmetry_Error(" Number of Space Group out of limits");
        return;
      }
      d = first_record_with_number(n);
      use_table_hall(d);
      mode = "HAL";
    } else {
      d = first_record_with_hm(work);
      if (d < 0 && first_record_with_hall(hall_text) < 0 && !match_compact()) return;
      if (d < 0 && first_record_with_hall(hall_text) < 0 && !match_spelling()) return;
      if (d < 0 && text_after_origin_shift(symbol)) {
        Set_Symmetry_Error(" The Hall symbol \"" + quoted + "\" cannot be read: text follows its change of origin");
        return;
      }
      if (d < 0 && first_record_with_hall(hall_text) < 0) tried_as_hall = true;
      if (d > 0) {
        mode = "HMS";
        if (prefer_hall || is_hall_only_record(d)) {
          mode = "HAL";
          use_table_hall(d);
        }
      } else {
        d = first_record_with_hall(hall_text);
        if (d > 0) mode = "HAL";
        else mode = generators ? "GEN" : "HAL";
      }
    }
  }

  int crystal_system = 0, code = 1, lattice_index = 0, n = 0, ngen = 0;
  Vec3 centre{};
  std::string bravais;
  std::span<Mat3I> rot(work_lists.rotations);
  std::span<Vec3> trn(work_lists.translations);

  if (mode == "FIX") {
    if (!generators || !count) {
      Set_Symmetry_Error(" Generators should be provided if FIX option is Used");
      return;
    }
    n = *count;
    if (!read_operator_texts(*generators, n)) return;
    n = std::min<int>(n, int(generators->size()));
    std::string letter;
    if (detail::Trim(symbol).empty())
      Analyse_Fixed_Symops_Z(crystal_system, code, lattice_index, n, rot, trn, bravais, centre, letter);
    else
      Analyse_Fixed_Symops(crystal_system, code, lattice_index, n, rot, trn, bravais, centre, letter,
                           symbol.substr(0, 1));
    spg.HM_Symbol = "unknown";
    spg.Hall_Symbol = "unknown";
    spg.Laue_Class.clear();
    spg.Crystal_System.clear();
    spg.Setting_Choice = "Fixed";
    spg.Setting_Text = "Non-Conventional (user-given operators)";
    lattice_fields(spg, bravais);
    common_fields(spg, lattice_index, code, centre, n, *count - 1);
  } else if (mode == "GEN") {
    if (!generators || !count) {
      Set_Symmetry_Error(" Generators should be provided in GEN calling Set_SpaceGroup");
      return;
    }
    const int given = std::min<int>(*count, int(generators->size()));
    for (int i = 0; i < given; ++i) {
      bool valid = false;
      Check_Generator_Matrix((*generators)[i], valid);
      if (!valid) return;
    }
    if (!read_operator_texts(*generators, given)) return;
    n = given;
    std::string lattice_symbol;
    Complete_Group_From_Generators(crystal_system, code, lattice_index, n, rot, trn, bravais, centre, ngen,
                                   lattice_symbol);
    spg.HM_Symbol = "unknown";
    spg.Crystal_System = crystal_system_name(crystal_system);
    spg.Setting_Text = "Non-Conventional (user-given operators)";
    lattice_fields(spg, bravais);
    common_fields(spg, lattice_index, code, centre, n, ngen);
  } else if (mode == "HAL") {
    Hall_Symbol_To_Symops(crystal_system, code, lattice_index, n, rot, trn, bravais, centre, ngen, hall_text);
    if (d > 0) fill_from_record(spg, d);
    else spg.Hall_Symbol = hall_text;
    spg.Crystal_System = crystal_system_name(crystal_system);
    spg.Setting_Text = "Generated from Hall symbol";
    lattice_fields(spg, bravais);
    common_fields(spg, lattice_index, code, centre, n, ngen);
  } else if (mode == "HMS") {
    const std::size_t colon = hm_text.find(':');
    // A suffixed setting of the table, and the seven settings that the Hermann-Mauguin reading
    // gets wrong, are built from their Hall symbols.
    const bool hall_route = d > 0 && (colon != std::string::npos || is_hall_only_record(d));
    if (hall_route) {
      work = detail::Cut(SpaceGroup_Info_Table[d - 1].Hall_Symbol, 16);
      Hall_Symbol_To_Symops(crystal_system, code, lattice_index, n, rot, trn, bravais, centre, ngen, work);
    } else {
      const std::string_view part = std::string_view(hm_text).substr(0, colon);
      HM_Symbol_To_Generators(crystal_system, code, lattice_index, n, rot, trn, bravais, part);
    }
    if (d > 0) {
      fill_from_record(spg, d);
    } else {
      spg.HM_Symbol = detail::Cut(symbol, 20);
    }
    spg.Crystal_System = crystal_system_name(crystal_system);
    if (hall_route) {
      spg.Setting_Text = "Generated from Hall symbol";
      ngen = std::max(0, ngen);
    } else {
      spg.Setting_Text = "IT (Generated from Hermann-Mauguin symbol)";
      ngen = d > 0 ? generators_of_group_number(spg.Number) : 0;
    }
    lattice_fields(spg, bravais);
    common_fields(spg, lattice_index, code, centre, n, ngen);
  } else if (mode == "ITC") {
    std::string buffer;
    QZTV_Symmetry_Tables::Generators_From_Table(work, buffer);
    if (QZTV_Symmetry_Tables::Symmetry_Tables_Error_Flag) {
      Set_Symmetry_Error(" Problems in SpaceGroup: " + quoted +
                         " => the HM symbol or the number is incorrect ");
      return;
    }
    std::vector<std::string> pieces;
    const std::string text = detail::Cut(buffer, 130);
    std::size_t from = 0;
    for (;;) {
      const std::size_t semi = text.find(';', from);
      if (semi == std::string::npos) {
        pieces.push_back(detail::Cut(text.substr(from), 20));
        break;
      }
      pieces.push_back(detail::Cut(detail::Left_Justify(text.substr(from, semi - from)), 20));
      from = semi + 1;
    }
    if (!read_operator_texts(pieces, int(pieces.size()))) return;
    n = int(pieces.size());
    std::string lattice_symbol;
    Complete_Group_From_Generators(crystal_system, code, lattice_index, n, rot, trn, bravais, centre, ngen,
                                   lattice_symbol);
    if (d > 0) {
      fill_from_record(spg, d);
      spg.Setting_Text = "Generated from explicit IT generators";
    } else {
      spg.HM_Symbol = detail::Cut(symbol, 20);
    }
    spg.Crystal_System = crystal_system_name(crystal_system);
    lattice_fields(spg, bravais);
    common_fields(spg, lattice_index, code, centre, n, ngen);
  } else {
    Set_Symmetry_Error(" Problems in SpaceGroup");
    return;
  }

  if (Symmetry_Error) {
    if (detail::Trim(Symmetry_Error_Message).empty())
      Symmetry_Error_Message = "Error in the provided symbol/number of the space group";
    // The Hall reader's own account of a text it cannot read names the text a Hall symbol;
    // for a text that was read so only because nothing else fits, it says what was tried.  The
    // reader's other fixed messages stay as they are.
    const std::string hall_account = " The Hall symbol \"";
    // The Hall reader's lattice message names a variable, not the text: a text without a
    // lattice letter where one must stand ("X Y Z", "12 13", "222") is said to be no symbol.
    if (Symmetry_Error_Message == " IBRAVL is Equal Zero")
      Symmetry_Error_Message =
          tried_as_hall
              ? " The symbol \"" + quoted + "\" is not a space-group symbol (no table symbol, group number or Hall symbol)"
              : " The text \"" + quoted + "\" is not a Hall symbol: no lattice letter (P A B C I R F) leads it";
    const std::size_t at = Symmetry_Error_Message.find("cannot be read: ");
    if (tried_as_hall && Symmetry_Error_Message.rfind(hall_account, 0) == 0 && at != std::string::npos)
      Symmetry_Error_Message = " The symbol \"" + detail::Trim(detail::Left_Justify(symbol)) +
                               "\" is no Hermann-Mauguin symbol of the table, no space group number and no Hall " +
                               "symbol (as a Hall symbol: " + Symmetry_Error_Message.substr(at + 16) + ")";
    return;
  }
  if (mode != "FIX" && !reduce_to_group(spg)) return;
  complete_record(spg, mode, d);
}

}  // namespace QZTV_Symmetry

// Shubnikov groups from a Hermann-Mauguin symbol whose time-reversed elements carry a prime.
//
// The symbol without primes gives the space group; each primed element then marks one operator of
// that group as combined with time inversion: the first operator after the identity whose
// symmetry-element text fits the element under the rules of its crystal system.  The rules read
// the element's direction from its place among the three direction symbols after the lattice.
#include "magnetic/QZTV_Magnetic_Symmetry_Model.h"
#include "magnetic/QZTV_Magnetic_Symmetry_Internal.h"

#include "numerics/QZTV_Strings.h"

#include <algorithm>

namespace QZTV_Magnetic_Symmetry {

namespace {

struct Primed_Element {
  std::string text;      // at most 4 characters, e.g. "2", "21", "m", "-4"
  int direction = 0;     // 0 lattice part, 1..3 the direction symbols
  bool matched = false;
  int operator_number = 0;
};

bool has(std::string_view s, std::string_view key) { return s.find(key) != std::string_view::npos; }

bool one_of(std::string_view e, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), e) != list.end();
}

// Does the primed element designate the operator of symmetry-element text s?
bool element_matches(const Primed_Element& el, std::string_view system, std::string_view s) {
  const std::string_view e = el.text;
  const int d = el.direction;
  if (e.empty()) return false;
  const std::string e1(1, e[0]);
  const std::string e1_plus = e1 + "+";
  if (e[0] == '-') {
    if (e.size() < 2) return false;
    const std::string rotoinversion = e1 + e[1] + "+";
    return has(s, rotoinversion) && (system != "Cubi" || has(s, "x,x,x"));
  }
  const bool twofold = one_of(e, {"2", "21"});
  const bool plane = one_of(e, {"m", "a", "b", "c", "d", "n"});
  const bool hex_plane = one_of(e, {"m", "c"});
  // Planes of the axial systems: the first direction is the main axis, the second the x axis,
  // the third the diagonal -x.
  const auto axial_plane = [&] {
    if (!has(s, e1)) return false;
    if (d == 1) return !has(s, "z");
    if (d == 2) return !has(s, "x");
    if (d == 3) return !has(s, "-x");
    return false;
  };
  if (system == "Mono") return has(s, e1);
  if (system == "Orth") {
    if (!(twofold || plane) || !has(s, e1) || d < 1 || d > 3) return false;
    const std::string axis = d == 1 ? "x" : d == 2 ? "y" : "z";
    return twofold ? has(s, axis) : !has(s, axis);
  }
  if (system == "Tetr") {
    if (one_of(e, {"4", "41", "42", "43"})) return has(s, e1_plus);
    if (twofold) return has(s, e1) && ((d == 2 && has(s, "x")) || (d == 3 && has(s, "-x")));
    if (plane) return axial_plane();
    return false;
  }
  if (system == "Rhom" || system == "Hexa") {
    const bool main_axis = system == "Rhom" ? one_of(e, {"3", "31", "32"})
                                            : one_of(e, {"6", "61", "62", "63", "64", "65"});
    if (main_axis) return has(s, e1_plus);
    if (twofold) return has(s, e1) && ((d == 2 && has(s, "x,0")) || (d == 3 && has(s, "-x")));
    if (hex_plane) return axial_plane();
    return false;
  }
  if (system == "Cubi") {
    if (one_of(e, {"4", "41", "42", "43"})) return has(s, e1_plus) && has(s, "z");
    if (e == "3") return has(s, "3+") && has(s, "x,x,x");
    if (twofold) return has(s, e1) && ((d == 1 && has(s, "z")) || (d == 3 && has(s, "-x")));
    if (plane) return has(s, e1) && ((d == 1 && has(s, "x,y,0")) || (d == 3 && has(s, "x,x,z")));
    return false;
  }
  return false;
}

}  // namespace

void Set_Shubnikov_Group(std::string_view symbol, Shubnikov_Group_Type& group, Magnetic_Model_Type& model,
                         int length) {
  group = Shubnikov_Group_Type{};

  std::string_view given = symbol.substr(0, std::size_t(std::clamp<int>(length, 0, int(symbol.size()))));
  const std::size_t a = given.find_first_not_of(' ');
  given = a == std::string_view::npos ? std::string_view() : given.substr(a);
  std::string sym = detail::Cut(given, Shubnikov_Symbol_Length);
  const int l = int(sym.size());

  // Columns (from 1) of the first three blanks; a missing blank counts as the last column.
  std::array<int, 3> blank{l, l, l};
  for (int k = 1, found = 0; k <= l && found < 3; ++k)
    if (sym[std::size_t(k - 1)] == ' ') blank[std::size_t(found++)] = k;

  // The lattice symbol keeps its case; the rest is read in lower case.
  if (l > 0) {
    const std::size_t b1 = std::size_t(blank[0] - 1);
    sym = sym.substr(0, b1) + QZTV_Strings::Lower_Case(sym.substr(b1));
  }
  group.Shubnikov_Symbol = sym;

  // The symbol without primes, and one element per prime.
  std::string plain;
  std::vector<Primed_Element> primed;
  for (int k = 1; k <= l; ++k) {
    const char c = sym[std::size_t(k - 1)];
    if (c != '\'') {
      plain += c;
      continue;
    }
    const std::size_t start = plain.find_last_of(" /");
    const std::string before = start == std::string::npos ? plain : plain.substr(start + 1);
    Primed_Element el;
    el.text = detail::Cut(before, 4);
    for (int i = 0; i < 3; ++i)
      if (blank[std::size_t(i)] < k) el.direction = i + 1;
    primed.push_back(el);
  }

  // A lattice symbol with a subscript (P_c) stands for its letter alone.
  const std::size_t q = plain.find(' ');
  if (q != std::string::npos && q + 1 > 2) plain.erase(1, q - 1);

  QZTV_Symmetry::Set_SpaceGroup(plain, group.Space_Group);
  group.Time_Inversion_Codes.fill(1);
  // A symbol the constructor rejected has no operators to mark; its error state stays for the
  // caller (reading operator texts below would clear it).
  if (QZTV_Symmetry::Symmetry_Error) {
    Init_Magnetic_Structure(model);
    return;
  }
  const auto& spg = group.Space_Group;
  const int m = std::min<int>({spg.Multiplicity, int(spg.Operator_Texts.size()), Max_Shubnikov_Operators});
  const int n = spg.Reduced_Count;

  for (Primed_Element& el : primed) {
    if (el.text != "-1") continue;
    el.matched = true;
    el.operator_number = n + 1;
    // A group without the inversion has no operator n + 1 to mark.
    if (n + 1 <= m) group.Time_Inversion_Codes[std::size_t(n)] = -1;
  }

  const std::string system(QZTV_Strings::Field(spg.Crystal_System, 4));
  for (int j = 2; j <= m && !primed.empty(); ++j) {
    if (std::all_of(primed.begin(), primed.end(), [](const Primed_Element& el) { return el.matched; })) break;
    const std::string s = QZTV_Symmetry::Symmetry_Element_Symbol_Text(spg.Operator_Texts[std::size_t(j - 1)]);
    for (Primed_Element& el : primed) {
      if (el.matched || !element_matches(el, system, s)) continue;
      el.matched = true;
      el.operator_number = j;
      group.Time_Inversion_Codes[std::size_t(j - 1)] = -1;
      break;
    }
  }

  Init_Magnetic_Structure(model);
}

}  // namespace QZTV_Magnetic_Symmetry

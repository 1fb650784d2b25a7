// Hall symbols: the explicit-generator notation of a space group read into the coset
// representatives of its operators, in integer Seitz form with translations in twelfths.
#include "symmetry/QZTV_Symmetry.h"

#include "numerics/QZTV_Strings.h"

#include <cstdlib>
#include <vector>

namespace QZTV_Symmetry {

namespace {

using detail::Mod12;
using detail::Seitz;
using detail::Seitz_Product;

Mat3I from_rows(std::array<int, 9> v) {
  return Mat3I{{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}}};
}

// Axis codes: 1 a, 2 b, 3 c, 4 "'", 5 double quote, 6 "*".
// The rotation of an order on an axis; `first_axis` is the axis of the first rotation symbol
// (for the diagonal two-folds).  Returns false for a combination that does not exist.
bool hall_rotation(int order, int axis, int first_axis, Mat3I& m) {
  if (order == 1) {
    m = detail::Identity();
    return true;
  }
  switch (order) {
    case 2:
      if (axis == 1) m = from_rows({1, 0, 0, 0, -1, 0, 0, 0, -1});
      else if (axis == 2) m = from_rows({-1, 0, 0, 0, 1, 0, 0, 0, -1});
      else if (axis == 3) m = from_rows({-1, 0, 0, 0, -1, 0, 0, 0, 1});
      else if (axis == 4) {
        if (first_axis == 1) m = from_rows({-1, 0, 0, 0, 0, -1, 0, -1, 0});
        else if (first_axis == 2) m = from_rows({0, 0, -1, 0, -1, 0, -1, 0, 0});
        else if (first_axis == 3 || first_axis == 6) m = from_rows({0, -1, 0, -1, 0, 0, 0, 0, -1});
        else return false;
      } else if (axis == 5) {
        if (first_axis == 1) m = from_rows({-1, 0, 0, 0, 0, 1, 0, 1, 0});
        else if (first_axis == 2) m = from_rows({0, 0, 1, 0, -1, 0, 1, 0, 0});
        else if (first_axis == 3) m = from_rows({0, 1, 0, 1, 0, 0, 0, 0, -1});
        else return false;
      } else return false;
      return true;
    case 3:
      if (axis == 1) m = from_rows({1, 0, 0, 0, 0, -1, 0, 1, -1});
      else if (axis == 2) m = from_rows({-1, 0, 1, 0, 1, 0, -1, 0, 0});
      else if (axis == 3) m = from_rows({0, -1, 0, 1, -1, 0, 0, 0, 1});
      else if (axis == 6) m = from_rows({0, 0, 1, 1, 0, 0, 0, 1, 0});
      else return false;
      return true;
    case 4:
      if (axis == 1) m = from_rows({1, 0, 0, 0, 0, -1, 0, 1, 0});
      else if (axis == 2) m = from_rows({0, 0, 1, 0, 1, 0, -1, 0, 0});
      else if (axis == 3) m = from_rows({0, -1, 0, 1, 0, 0, 0, 0, 1});
      else return false;
      return true;
    case 6:
      if (axis == 1) m = from_rows({1, 0, 0, 0, 1, -1, 0, 1, 0});
      else if (axis == 2) m = from_rows({0, 0, 1, 0, 1, 0, -1, 0, 1});
      else if (axis == 3) m = from_rows({1, -1, 0, 1, 0, 0, 0, 0, 1});
      else return false;
      return true;
    default:
      return false;
  }
}

bool translation_letter(char c, Vec3I& v) {
  switch (c) {
    case 'A': v = {6, 0, 0}; return true;
    case 'B': v = {0, 6, 0}; return true;
    case 'C': v = {0, 0, 6}; return true;
    case 'N': v = {6, 6, 6}; return true;
    case 'U': v = {3, 0, 0}; return true;
    case 'V': v = {0, 3, 0}; return true;
    case 'W': v = {0, 0, 3}; return true;
    case 'D': v = {3, 3, 3}; return true;
    default: return false;
  }
}

// Subtracts at most one centring vector from a translation in twelfths.
void reduce_by_centring(char lattice, Vec3I& t) {
  switch (lattice) {
    case 'A': if (t[1] >= 6 && t[2] >= 6) { t[1] -= 6; t[2] -= 6; } break;
    case 'B': if (t[0] >= 6 && t[2] >= 6) { t[0] -= 6; t[2] -= 6; } break;
    case 'C': if (t[0] >= 6 && t[1] >= 6) { t[0] -= 6; t[1] -= 6; } break;
    case 'I': if (t[0] >= 6 && t[1] >= 6 && t[2] >= 6) { t[0] -= 6; t[1] -= 6; t[2] -= 6; } break;
    case 'R':
      if (t[0] >= 8 && t[1] >= 4 && t[2] >= 4) { t[0] -= 8; t[1] -= 4; t[2] -= 4; }
      else if (t[0] >= 4 && t[1] >= 8 && t[2] >= 8) { t[0] -= 4; t[1] -= 8; t[2] -= 8; }
      break;
    case 'F':
      if (t[1] >= 6 && t[2] >= 6) { t[1] -= 6; t[2] -= 6; }
      else if (t[1] >= 6 && t[0] >= 6) { t[0] -= 6; t[1] -= 6; }
      else if (t[0] >= 6 && t[2] >= 6) { t[0] -= 6; t[2] -= 6; }
      break;
    default: break;
  }
}

// True when the components that the lattice's centring touches are all zero.
bool touched_components_zero(char lattice, const Vec3I& t) {
  switch (lattice) {
    case 'A': return t[1] == 0 && t[2] == 0;
    case 'B': return t[0] == 0 && t[2] == 0;
    case 'C': return t[0] == 0 && t[1] == 0;
    case 'I': case 'R': case 'F': return t[0] == 0 && t[1] == 0 && t[2] == 0;
    default: return false;
  }
}

// A difference of translations (twelfths, mod 12) that is a centring translation.
bool shows_centring(char lattice, const Vec3I& d) {
  auto pair = [](int a, int b) { return (a == 6 && b == 6) || (a == 0 && b == 0); };
  switch (lattice) {
    case 'A': return pair(d[1], d[2]);
    case 'B': return pair(d[0], d[2]);
    case 'C': return pair(d[0], d[1]);
    case 'I': return d == Vec3I{6, 6, 6} || d == Vec3I{0, 0, 0};
    case 'R': return d == Vec3I{8, 4, 4} || d == Vec3I{4, 8, 8} || d == Vec3I{0, 0, 0};
    case 'F': {
      int sixes = 0, zeros = 0;
      for (int v : d) {
        sixes += v == 6;
        zeros += v == 0;
      }
      return sixes == 2 && zeros == 1;
    }
    default: return false;
  }
}

constexpr int Max_Hall_Table = 24;
constexpr int Max_Hall_Generators = 4;

void unreadable_hall_symbol(std::string_view sym, std::string_view why) {
  Set_Symmetry_Error(" The Hall symbol \"" + detail::Trim(sym) + "\" cannot be read: " + std::string(why));
}

// "(p q r)": three blank-separated components, each an optional "-" and a whole number of
// twelfths, the last character of the symbol.  Any integer is a change of origin; twelve
// twelfths are a lattice translation, so each component is kept modulo 12.
bool read_origin_shift(std::string_view text, Vec3I& shift) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  const std::string_view inside = text.substr(1, text.size() - 2);
  int comp = 0;
  std::size_t i = 0;
  while (comp < 3) {
    while (i < inside.size() && inside[i] == ' ') ++i;
    int sign = 1;
    if (i < inside.size() && inside[i] == '-') {
      sign = -1;
      ++i;
    }
    if (i >= inside.size() || inside[i] < '0' || inside[i] > '9') return false;
    int twelfths = 0;  // reduced as it is read, so that no number of digits overflows it
    while (i < inside.size() && inside[i] >= '0' && inside[i] <= '9') twelfths = (twelfths * 10 + (inside[i++] - '0')) % 12;
    shift[comp++] = Mod12(sign * twelfths);
    if (i < inside.size() && inside[i] != ' ') return false;
  }
  while (i < inside.size() && inside[i] == ' ') ++i;
  return i == inside.size();
}

}  // namespace

void Hall_Symbol_To_Symops(int& crystal_system, int& centro_code, int& lattice_index, int& count,
                           std::span<Mat3I> rotations, std::span<Vec3> translations, std::string& bravais,
                           Vec3& centre, int& generator_count, std::string_view hall_symbol) {
  crystal_system = 0;
  centro_code = 1;
  lattice_index = 0;
  count = 0;
  generator_count = 1;
  for (auto& r : rotations) r = Mat3I{};
  for (auto& t : translations) t = Vec3{};
  bravais.clear();
  centre = Vec3{};
  Init_Err_Symmetry();

  // The whole text is read: a symbol with a change of origin is often longer than the 16
  // characters of the table's column, and a cut one would be read as another group.
  std::string sym(hall_symbol);
  QZTV_Strings::Upper_Case_In_Place(sym);
  sym = detail::Trim(detail::Left_Justify(sym));

  // The change of origin "(p q r)" ends the symbol, set off by a blank.
  Vec3I shift{0, 0, 0};
  bool shifted = false;
  std::string body = sym;
  if (const std::size_t paren = sym.find('('); paren != std::string::npos) {
    if (paren == 0 || sym[paren - 1] != ' ' || !read_origin_shift(std::string_view(sym).substr(paren), shift)) {
      unreadable_hall_symbol(sym, "the origin shift must read (p q r), each a whole number of twelfths");
      return;
    }
    shifted = true;
    body = detail::Trim(sym.substr(0, paren));
  }
  // The words of the symbol; as in a Hermann-Mauguin symbol, any run of blanks parts two words.
  std::vector<std::string> words;
  for (std::size_t i = 0; i < body.size();) {
    while (i < body.size() && body[i] == ' ') ++i;
    std::size_t j = i;
    while (j < body.size() && body[j] != ' ') ++j;
    if (j > i) words.push_back(body.substr(i, j - i));
    i = j;
  }

  // Centre of symmetry, as the translation of the inversion (twelfths).  A text is accepted only
  // when every character of it is read: a stray character would otherwise leave a wrong group
  // behind with no error.
  std::string lattice_word = words.empty() ? std::string() : words[0];
  Vec3I inversion{0, 0, 0};
  if (!lattice_word.empty() && lattice_word[0] == '-') {
    centro_code = 2;
    lattice_word.erase(0, 1);
  } else {
    // Only a word of its own after the lattice is an inversion; "-1" inside a term is not.
    std::size_t k = words.size();
    while (k > 1 && words[k - 1].rfind("-1", 0) != 0) --k;
    if (k > 1) {
      const std::size_t m = k - 1;
      bool letters_only = m + 1 == words.size();
      for (std::size_t w = m; w < words.size(); ++w)
        for (std::size_t p = (w == m ? 2 : 0); p < words[w].size(); ++p) {
          Vec3I v;
          if (translation_letter(words[w][p], v))
            for (int c = 0; c < 3; ++c) inversion[c] += v[c];
          else letters_only = false;
        }
      for (int c = 0; c < 3; ++c) inversion[c] = Mod12(inversion[c]);
      if (inversion == Vec3I{0, 0, 0}) {
        // The inversion at the origin stays a word and is read below as a generator.
        centro_code = 2;
      } else {
        // The shifted inversion ends the symbol: what follows it could not be read.
        if (!letters_only) {
          unreadable_hall_symbol(sym, "only translation letters may follow -1");
          return;
        }
        centro_code = 0;
        words.resize(m);
      }
    }
  }

  // Lattice.
  static const std::string lattices = "PABCIRF";
  const char lattice = lattice_word.empty() ? ' ' : lattice_word[0];
  const std::size_t li = lattices.find(lattice);
  if (lattice == ' ' || li == std::string::npos) {
    Set_Symmetry_Error(" IBRAVL is Equal Zero");
    return;
  }
  lattice_index = int(li) + 1;
  if (lattice_word.size() > 1) {
    unreadable_hall_symbol(sym, "a blank must follow the lattice letter");
    return;
  }

  // Rotation symbols.
  std::array<Seitz, Max_Hall_Generators> gens{};
  std::array<int, Max_Hall_Generators> orders{};
  std::array<int, Max_Hall_Generators> axes{};
  int g = 0;
  for (std::size_t w = 1; w < words.size(); ++w) {
    const std::string& term = words[w];
    if (g == Max_Hall_Generators) {
      // Only four generators have room; a further term is refused, not written past them.
      Set_Symmetry_Error(" More than four rotation symbols in the Hall symbol");
      return;
    }
    std::size_t k = 0;
    bool improper = false;
    if (term[k] == '-') {
      improper = true;
      ++k;
    }
    static const std::string order_chars = "12346";
    const char oc = k < term.size() ? term[k] : ' ';
    const std::size_t oi = order_chars.find(oc);
    if (oc == ' ' || oi == std::string::npos) {
      Set_Symmetry_Error("");
      return;
    }
    const int order = oc - '0';
    ++k;
    int axis = 0;
    Vec3I tv{0, 0, 0};
    int screw = 0;
    for (; k < term.size(); ++k) {
      const char ch = term[k];
      Vec3I v;
      const std::size_t ai = std::string_view("XYZ'\"*").find(ch);
      if (ai != std::string_view::npos) {
        if (axis != 0) {
          unreadable_hall_symbol(sym, "a rotation symbol names one axis");
          return;
        }
        axis = int(ai) + 1;
      } else if (translation_letter(ch, v)) {
        for (int c = 0; c < 3; ++c) tv[c] += v[c];
      } else if (ch >= '1' && ch <= '5') {
        if (order != 3 && order != 4 && order != 6) {
          Set_Symmetry_Error("");
          return;
        }
        if (screw != 0 || ch - '0' >= order) {
          unreadable_hall_symbol(sym, "a screw part is one digit below the order of the rotation");
          return;
        }
        tv = {0, 0, 0};
        screw = ch - '0';
      } else {
        unreadable_hall_symbol(sym, std::string("the character \"") + ch + "\" is not part of a rotation symbol");
        return;
      }
    }
    if (axis == 0) {
      if (g == 0) axis = 3;
      else if (g == 1) axis = (order == 2 && (orders[0] == 3 || orders[0] == 6)) ? 4 : 1;
      else if (g == 2) axis = (order == 3) ? 6 : 1;
      else axis = 1;
    }
    if (screw != 0) {
      if (axis > 3) {
        Set_Symmetry_Error(" A screw digit cannot stand on a diagonal axis of the Hall symbol");
        return;
      }
      tv[axis - 1] = 12 * screw / order;
    }
    Mat3I m;
    if (!hall_rotation(order, axis, g == 0 ? axis : axes[0], m)) {
      Set_Symmetry_Error("");
      return;
    }
    if (improper) m = detail::Negate(m);
    gens[g].r = m;
    gens[g].t = tv;
    orders[g] = order;
    axes[g] = axis;
    ++g;
  }

  if (shifted) {
    // Hall's change of origin V moves every operator, the inversion too:
    // S G S^-1 gives t' = t + (I - R) V, and the inversion -x + t becomes -x + t + 2V.
    for (int i = 0; i < g; ++i)
      for (int c = 0; c < 3; ++c) {
        int rs = 0;
        for (int j = 0; j < 3; ++j) rs += gens[i].r[c][j] * shift[j];
        gens[i].t[c] += shift[c] - rs;
      }
    if (centro_code != 1) {
      for (int c = 0; c < 3; ++c) inversion[c] = Mod12(inversion[c] + 2 * shift[c]);
      centro_code = inversion == Vec3I{0, 0, 0} ? 2 : 0;
    }
  }
  if (centro_code == 0)
    for (int c = 0; c < 3; ++c) centre[c] = float(inversion[c]) / 24.0f;

  std::array<Seitz, Max_Hall_Table> table{};
  int n = 1;
  table[0].r = detail::Identity();
  generator_count = g;
  const bool identity_only = (g == 1 && orders[0] == 1);
  if (!identity_only) {
    for (int i = 0; i < g; ++i) {
      Seitz s = gens[i];
      for (int c = 0; c < 3; ++c) s.t[c] = Mod12(s.t[c]);
      table[n++] = s;
    }
    // Powers of each generator.
    for (int i = 0; i < g; ++i) {
      const Seitz& G = table[i + 1];
      const int type = Get_Rotation_Type(G.r);
      const int order = type == -1 ? 2 : type == -3 ? 6 : std::abs(type);
      Seitz P = G;
      for (int k = 2; k <= order - 1; ++k) {
        P = Seitz_Product(P, G);
        bool listed = false;
        for (int e = 0; e < n && !listed; ++e) listed = table[e] == P;
        if (listed) continue;
        Seitz Q = P;
        reduce_by_centring(lattice, Q.t);
        if (touched_components_zero(lattice, Q.t)) continue;
        // A power that is a centring translate of a listed operator would be listed twice.
        bool translate = false;
        for (int e = 0; e < n && !translate; ++e)
          if (table[e].r == Q.r) {
            const Vec3I d{Mod12(Q.t[0] - table[e].t[0]), Mod12(Q.t[1] - table[e].t[1]), Mod12(Q.t[2] - table[e].t[2])};
            translate = d == Vec3I{0, 0, 0} || shows_centring(lattice, d);
          }
        if (translate) continue;
        if (n == Max_Hall_Table) {
          Set_Symmetry_Error(" Dimension of Table exceeded (I)");
          return;
        }
        table[n++] = Q;
      }
    }
    // Products until nothing new appears.
    for (;;) {
      const int m = n;
      bool added = false;
      for (int i = 0; i < m; ++i)
        for (int j = i; j < m; ++j) {
          Seitz P = Seitz_Product(table[i], table[j]);
          reduce_by_centring(lattice, P.t);
          bool present = false;
          for (int e = 0; e < n && !present; ++e) {
            if (table[e] == P) present = true;
            else if (table[e].r == P.r) {
              const Vec3I d{Mod12(P.t[0] - table[e].t[0]), Mod12(P.t[1] - table[e].t[1]),
                            Mod12(P.t[2] - table[e].t[2])};
              present = shows_centring(lattice, d);
            }
          }
          if (present) continue;
          if (n == Max_Hall_Table) {
            Set_Symmetry_Error(" Dimension of Table exceeded (II)");
            return;
          }
          table[n++] = P;
          added = true;
        }
      if (!added) break;
    }
  }

  if (n > int(rotations.size()) || n > int(translations.size())) {
    Set_Symmetry_Error(" Dimension of Table exceeded (II)");
    return;
  }
  count = n;
  for (int k = 0; k < n; ++k) {
    rotations[k] = table[k].r;
    for (int c = 0; c < 3; ++c) translations[k][c] = float(table[k].t[c]) / 12.0f;
  }
  std::string family(1, ' ');
  Crystal_System_From_Symops(n, rotations, crystal_system, family);
  bravais = std::string(1, family[0]) + lattice;
  Set_Conventional_Lattice(std::string(1, lattice));
}

}  // namespace QZTV_Symmetry

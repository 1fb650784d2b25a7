// Codewords of an atom made compatible with the symmetry of its site: coordinates from the
// locations of the stabiliser's symmetry elements, displacement tensors from the pattern of
// a tensor summed over the stabiliser.
#include "crystal/QZTV_Atoms.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Math_General_Relations.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace Refinement_Codes {

using QZTV_Symmetry::SpaceGroup_Type;
using platform::Write;

namespace {

// The last three characters of a text, right-justified in three.
std::string Right3(std::string_view text) {
  std::string t(QZTV_Strings::Trim(text));
  if (t.size() > 3) t = t.substr(0, 3);
  return std::string(3 - t.size(), ' ') + t;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// One component of an element's location reduced to the free coordinate that drives it:
// blank when it holds none ("  0"), else "x", "-x", "2x", ... left-justified.
std::string Clean_Component(std::string_view component) {
  std::string c(component);
  for (char& ch : c)
    if (ch != ' ' && ch != 'x' && ch != 'y' && ch != 'z' && ch != '-' && ch != '2') ch = ' ';
  if (c.find_first_of("xyz") == std::string::npos) return "";
  auto cut_if_last = [&c](char ch) {
    const std::size_t first = c.find(ch);
    const std::size_t last = c.find_last_not_of(' ');
    if (first != std::string::npos && first == last) c[first] = ' ';
  };
  cut_if_last('2');
  cut_if_last('-');
  const std::size_t start = c.find_first_not_of(' ');
  return start == std::string::npos ? "" : c.substr(start);
}

// The three components of an element's location: after ")" (when there is one), the text
// between the first blank and the first comma, between the two commas, and after them.
std::array<std::string, 3> Location_Components(std::string_view symbol) {
  std::array<std::string, 3> parts{};
  const std::size_t paren = symbol.find(')');
  std::string_view rest = paren == std::string_view::npos ? symbol : symbol.substr(paren + 1);
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return parts;
  rest = rest.substr(blank + 1);
  const std::size_t c1 = rest.find(',');
  const std::size_t c2 = c1 == std::string_view::npos ? c1 : rest.find(',', c1 + 1);
  auto ten = [](std::string_view t) { return std::string(t.substr(0, 10)); };
  parts[0] = ten(rest.substr(0, c1));
  if (c1 != std::string_view::npos) parts[1] = ten(rest.substr(c1 + 1, c2 == std::string_view::npos ? c2 : c2 - c1 - 1));
  if (c2 != std::string_view::npos) parts[2] = ten(rest.substr(c2 + 1));
  return parts;
}

const Site_Stabilizer_Lists& Given_Or_Computed(const Vec3& x, const SpaceGroup_Type& group,
                                               const Site_Stabilizer_Lists* given, Site_Stabilizer_Lists& own) {
  if (given) return *given;
  own = Stabilizer_Of(x, group);
  return own;
}

const QZTV_Symmetry::Symmetry_Operator_Type* Operator_Of(const SpaceGroup_Type& group, int index) {
  if (index < 1 || index > int(group.Operators.size())) return nullptr;
  return &group.Operators[std::size_t(index - 1)];
}

}  // namespace

Site_Stabilizer_Lists Stabilizer_Of(const Vec3& x, const SpaceGroup_Type& group) {
  Site_Stabilizer_Lists s;
  QZTV_Symmetry::Site_Stabilizer(x, group, s.Order, s.Operators, s.Translations);
  s.Order = std::min(s.Order, int(s.Operators.size()));
  return s;
}

namespace {
bool Usable_Codeword(float c) {
  int n = 0;
  float m = 0.0f;
  return Split_Codeword(c, n, m);
}

// The relations of the code strings: a coordinate held at "  0", coordinates 2 and 3 following
// coordinate 1 when its string holds "a" (with the sign and the factor 2 or 1/2 their strings
// show), else coordinate 3 following coordinate 2 when both hold "b".
void Text_Relations(const std::array<std::string, 3>& ss, std::array<int, 3>& n, Vec3& m) {
  for (int i = 0; i < 3; ++i)
    if (ss[std::size_t(i)] == "  0") {
      n[std::size_t(i)] = 0;
      m[std::size_t(i)] = 0.0f;
    }
  if (Contains(ss[0], "a")) {
    for (int i = 1; i <= 2; ++i) {
      const std::string& s = ss[std::size_t(i)];
      if (Contains(s, "-a")) {
        n[std::size_t(i)] = n[0];
        m[std::size_t(i)] = -m[0];
      } else if (Contains(s, "a")) {
        n[std::size_t(i)] = n[0];
        m[std::size_t(i)] = m[0];
        if (Contains(s, "2"))
          m[std::size_t(i)] = 2.0f * m[0];
        else if (Contains(ss[0], "2"))
          m[std::size_t(i)] = 0.5f * m[0];
      }
    }
  } else if (Contains(ss[1], "b") && Contains(ss[2], "b")) {
    n[2] = n[1];
    if (ss[1] == ss[2])
      m[2] = m[1];
    else if ((ss[1] == "  b" && ss[2] == " -b") || (ss[1] == " -b" && ss[2] == "  b"))
      m[2] = -m[1];
  }
}

// How each coordinate of a site follows the free ones: follows[i] the coordinate (from 1) that
// drives coordinate i, factor[i] its factor (0: held), follows[i] = 0 for a coordinate that
// two free ones drive at once (no codeword can say that: it is held); `free` the number of
// free coordinates.
struct Site_Relations {
  std::array<int, 3> follows{};
  std::array<float, 3> factor{};
  int free = 0;
  std::vector<std::array<double, 3>> conditions;  // rows of R - 1 of every element
};

Site_Relations Relations_Of_Site(const SpaceGroup_Type& group, const Site_Stabilizer_Lists& st) {
  Site_Relations s;
  for (int j = 2; j <= st.Order; ++j) {
    const auto* op = Operator_Of(group, st.Operators[std::size_t(j - 1)]);
    if (!op) continue;
    for (std::size_t a = 0; a < 3; ++a) {
      std::array<double, 3> row{};
      for (std::size_t b = 0; b < 3; ++b) row[b] = double(op->Rotation[a][b]) - (a == b ? 1.0 : 0.0);
      s.conditions.push_back(row);
    }
  }
  std::array<int, 3> codes{};
  QZTV_Math_General::Linear_Relations(s.conditions, codes, s.factor);
  for (int i = 0; i < 3; ++i) {
    s.follows[std::size_t(i)] = std::max(codes[std::size_t(i)], 0);
    if (codes[std::size_t(i)] == i + 1 && s.factor[std::size_t(i)] != 0.0f) ++s.free;
  }
  return s;
}

// Whether the relations of the code strings keep every shift on the site and leave it all its
// freedom: each coordinate coded with a parameter of its own, the shift of each parameter must
// obey every element's rotation, and there must be as many parameters left as free
// coordinates.
bool Text_Relations_Fit(const std::array<std::string, 3>& ss, const Site_Relations& site) {
  std::array<int, 3> n = {1, 2, 3};
  Vec3 m = {1.0f, 1.0f, 1.0f};
  Text_Relations(ss, n, m);
  int parameters = 0;
  for (int p = 1; p <= 3; ++p) {
    std::array<double, 3> shift{};
    bool moves = false;
    for (std::size_t i = 0; i < 3; ++i)
      if (n[i] == p && std::fabs(m[i]) >= 0.001f) {
        shift[i] = m[i];
        moves = true;
      }
    if (!moves) continue;
    ++parameters;
    for (const auto& row : site.conditions)
      if (std::fabs(row[0] * shift[0] + row[1] * shift[1] + row[2] * shift[2]) > 1.0e-4) return false;
  }
  return parameters == site.free;
}

// Code strings of the solved relations, for the trace: "  0" held, else the driving
// coordinate's letter with the factor's sign and a 2 ("  a", " -a", " 2a").
std::array<std::string, 3> Site_Code_Strings(const Site_Relations& site) {
  std::array<std::string, 3> ss;
  for (std::size_t i = 0; i < 3; ++i) {
    const int d = site.follows[i];
    const float f = site.factor[i];
    if (d < 1 || f == 0.0f) {
      ss[i] = "  0";
      continue;
    }
    const char letter = char('a' + d - 1);
    const float a = std::fabs(f);
    std::string t = std::string(f < 0.0f ? "-" : "") + (std::fabs(a - 2.0f) < 1.0e-4f ? "2" : "") + letter;
    ss[i] = Right3(t);
  }
  return ss;
}
}  // namespace

void Get_atompos_ctr(const Vec3& x_in, const SpaceGroup_Type& group, int& counter, Vec3& codes,
                     const Site_Stabilizer_Lists* stabilizer, std::optional<int> unit) {
  const Vec3 x = QZTV_Math_General::Modulo_Lat(x_in);
  Site_Stabilizer_Lists own;
  const Site_Stabilizer_Lists& st = Given_Or_Computed(x, group, stabilizer, own);
  std::array<int, 3> n{};
  Vec3 m{};
  // A codeword that gives no parameter number (1e20, NaN) is left as it was read: the decode
  // refuses it with its line, and no constraint may turn it into a number of its own.
  for (int i = 0; i < 3; ++i)
    if (!Usable_Codeword(codes[std::size_t(i)])) return;
  for (int i = 0; i < 3; ++i) {
    const float c = codes[std::size_t(i)];
    n[std::size_t(i)] = int(std::fabs(c) / 10.0f);
    m[std::size_t(i)] = (std::fabs(c) - 10.0f * float(n[std::size_t(i)])) * Codeword_Sign(c);
  }
  for (int i = 0; i < 3; ++i)
    if (std::abs(n[std::size_t(i)]) < 1 && std::fabs(m[std::size_t(i)]) > 0.001f) n[std::size_t(i)] = ++counter;

  std::array<std::string, 3> ss = {"  x", "  y", "  z"};
  if (unit) {
    Write(*unit, "(a)", "");
    Write(*unit, "(a,3f10.5)", " => Atom Position:", x);
  }
  if (st.Order < 2) {
    ss = {"  a", "  b", "  c"};
  } else {
    if (unit) Write(*unit, "(a)", " => List of symmetry element of the stabilizer without identity:");
    static const std::array<std::vector<std::string_view>, 3> kept = {{
        {"  0", "  a"},
        {"  0", "  a", "  b", " -a", " 2a"},
        {"  0", "  a", "  b", "  c", " 2a", " 2b", " -a", " -b"},
    }};
    for (int j = 2; j <= st.Order; ++j) {
      const auto* op = Operator_Of(group, st.Operators[std::size_t(j - 1)]);
      if (!op) continue;
      Vec3 t = op->Translation;
      for (int i = 0; i < 3; ++i) t[std::size_t(i)] += st.Translations[std::size_t(j - 1)][std::size_t(i)];
      const std::string op_text = QZTV_Symmetry::Symop_To_Text(op->Rotation, t);
      const std::string symbol = QZTV_Symmetry::Symmetry_Element_Symbol_Text(op_text);
      auto operator_line = [&] {
        if (unit)
          Write(*unit, "(a,i2,a,t20,a,t55,a,t90,a,3(a,2x))", "     Operator ", j, ": ", op_text, symbol,
                "  ssymb:", ss[0], ss[1], ss[2]);
      };
      std::string_view location = symbol;
      const std::size_t semicolon = symbol.find(';');
      if (semicolon != std::string::npos) {
        QZTV_Symmetry::Mat3I r{};
        Vec3 point{};
        QZTV_Symmetry::Read_Symop_Text(std::string_view(symbol).substr(semicolon + 1), 1, r, point);
        if (std::fabs(x[0] - point[0]) + std::fabs(x[1] - point[1]) + std::fabs(x[2] - point[2]) < 0.001f) {
          ss = {"  0", "  0", "  0"};
          operator_line();
          continue;
        }
        location = std::string_view(symbol).substr(0, semicolon);
      }
      const std::array<std::string, 3> parts = Location_Components(location);
      for (int l = 0; l < 3; ++l) {
        const std::string comp = Clean_Component(parts[std::size_t(l)]);
        std::string& s = ss[std::size_t(l)];
        if (comp.empty()) {
          s = "  0";
          continue;
        }
        const auto& keep = kept[std::size_t(l)];
        if (std::find(keep.begin(), keep.end(), std::string_view(s)) == keep.end()) s = Right3(comp.substr(0, 3));
      }
      for (std::string& s : ss) {
        if (s[2] == 'x') s[2] = 'a';
        if (s[2] == 'y') s[2] = 'b';
        if (s[2] == 'z') s[2] = 'c';
      }
      operator_line();
    }
  }

  const std::array<int, 3> own_n = n;
  const Vec3 own_m = m;
  Text_Relations(ss, n, m);
  // The relations read from the elements' locations hold for most sites; where they let the
  // atom leave its site, or hold a coordinate the site leaves free, the relations solved from
  // the stabiliser's rotations take their place.
  const Site_Relations site = Relations_Of_Site(group, st);
  if (!Text_Relations_Fit(ss, site)) {
    for (int i = 0; i < 3; ++i) {
      const int d = site.follows[std::size_t(i)] - 1;
      const float f = site.factor[std::size_t(i)];
      n[std::size_t(i)] = d < 0 || f == 0.0f ? 0 : own_n[std::size_t(d)];
      m[std::size_t(i)] = d < 0 || f == 0.0f ? 0.0f : f * own_m[std::size_t(d)];
    }
    ss = Site_Code_Strings(site);
  }
  for (int i = 0; i < 3; ++i) {
    const float mi = m[std::size_t(i)];
    codes[std::size_t(i)] = std::fabs(mi) < 0.001f ? 0.0f : Codeword_Sign(mi) * (10.0f * float(std::abs(n[std::size_t(i)])) + std::fabs(mi));
  }
  if (unit) {
    Write(*unit, "(a,3f10.4)", "     Codes positions: ", codes);
    Write(*unit, "(5a)", "     Codes   string : ( ", ss[0], ss[1], ss[2], " )");
  }
}

namespace {
// The site of a position written as its coordinates read: a fixed one by its value, one that
// follows another by that one's letter with the factor ("x,1/4,z", "x,2x,0", "x,-x,z").
std::string Site_Form(const Vec3& x, const Site_Relations& site) {
  std::string text;
  for (std::size_t i = 0; i < 3; ++i) {
    const int d = site.follows[i];
    const float f = site.factor[i];
    std::string c;
    if (d < 1 || f == 0.0f) {
      c = QZTV_Strings::Trim(QZTV_Strings::Real_To_Fraction_Text(x[i]));
      c.erase(0, c.find_first_not_of(" "));
      if (c.size() > 1 && c[0] == '+') c.erase(0, 1);
    } else {
      const float a = std::fabs(f);
      c = std::string(f < 0.0f ? "-" : "") +
          (std::fabs(a - 1.0f) < 1.0e-4f ? std::string() : platform::Format("(F0.1)", a)) + "xyz"[d - 1];
      if (c.find(".0") != std::string::npos) c.erase(c.find(".0"), 2);
    }
    text += (i == 0 ? "" : ",") + c;
  }
  return text;
}
}  // namespace

namespace {
// The codes that keep N components on their site: follows[i] the component (from 1) that drives
// component i and factor[i] its factor (0: held).  Each driving component leads its followers:
// the group takes the number and multiplier of the driver when that one is refined, else those
// of the first refined follower, so that what the user refined is refined still, now on the
// site; a group none of whose members is refined stays unrefined.
template <std::size_t N>
void Codes_On_Site(const std::array<int, N>& follows, const std::array<float, N>& factor, const std::array<int, N>& n,
                   const std::array<float, N>& m, std::array<int, N>& want_n, std::array<float, N>& want_m) {
  want_n.fill(0);
  want_m.fill(0.0f);
  for (std::size_t i = 0; i < N; ++i) {
    const int d = follows[i];
    if (d < 1 || factor[i] == 0.0f) continue;
    std::size_t source = N;
    if (n[std::size_t(d - 1)] != 0 && factor[std::size_t(d - 1)] != 0.0f) source = std::size_t(d - 1);
    for (std::size_t k = 0; k < N && source == N; ++k)
      if (follows[k] == d && factor[k] != 0.0f && n[k] != 0) source = k;
    if (source == N) continue;
    want_n[i] = n[source];
    want_m[i] = factor[i] * m[source] / factor[source];
  }
}

// The codewords of components first..first+N-1 of an atom's slots put on its site, each change
// said with a line naming the atom, the component, its value and the site; the numbers that no
// slot carries any more are released afterwards (released).
template <std::size_t N>
void Apply_Site_Codes(Engine_State::Atom_Record& atom, int phase, std::size_t first, const char* const (&names)[N],
                      const std::array<int, N>& follows, const std::array<float, N>& factor, const std::string& form,
                      std::vector<int>& released) {
  auto& code = atom.Slots.Mult;
  std::array<int, N> n{}, want_n{};
  std::array<float, N> m{}, want_m{};
  for (std::size_t i = 0; i < N; ++i) {
    // A codeword without a number refines nothing when the numbers are the user's.
    if (!Split_Codeword(code[first + i], n[i], m[i])) return;
    if (std::fabs(m[i]) < 0.001f) n[i] = 0;
  }
  Codes_On_Site(follows, factor, n, m, want_n, want_m);
  const std::string who = " of atom " + std::string(QZTV_Strings::Trim(atom.Atom_Label)) +
                          platform::Format("(A,I0,A)", " (phase ", phase, ")");
  for (std::size_t i = 0; i < N; ++i) {
    if (want_n[i] == n[i] && (n[i] == 0 || std::fabs(want_m[i] - m[i]) < 1.0e-4f)) continue;
    if (n[i] != 0) released.push_back(n[i]);
    float& c = code[first + i];
    if (want_n[i] == 0) {
      c = 0.0f;
      // A coordinate is fixed at its value; a displacement term at the value the site gives it.
      const std::string fixed =
          first == 0 ? " is fixed at " + std::string(QZTV_Strings::Strip(platform::Format("(F9.5)", atom.Slots.Value[first + i]))) +
                           " by its site ("
                     : std::string(" is fixed by its site (");
      Write_Constraint_Line(" => " + std::string(names[i]) + who + fixed + form + "): held, not refined");
      continue;
    }
    c = Join_Codeword(float(want_n[i]), want_m[i]);
    Write_Constraint_Line(" => " + std::string(names[i]) + who + " follows " + names[follows[i] - 1] + " on its site (" +
                          form + platform::Format("(A,F0.2,A)", "): refined with it (codeword ", c, "), not on its own"));
  }
}
}  // namespace

void Hold_Site_Fixed_Codes(int phase, int g) {
  Engine_State::Atom_Record& atom = Engine_State::Atom(g);
  const auto& value = atom.Slots.Value;
  const Vec3 x = QZTV_Math_General::Modulo_Lat({value[0], value[1], value[2]});
  const SpaceGroup_Type& group = Engine_State::Phase(phase).Phase_Space_Group;
  const Site_Stabilizer_Lists st = Stabilizer_Of(x, group);
  if (st.Order < 2) return;
  const Site_Relations site = Relations_Of_Site(group, st);
  const std::string form = Site_Form(x, site);
  std::vector<int> released;
  static const char* const Coordinates[3] = {"x", "y", "z"};
  Apply_Site_Codes(atom, phase, 0, Coordinates, site.follows, site.factor, form, released);
  if (atom.N_t == 2 || atom.N_t == 3 || atom.N_t == 5) {
    // The tie pattern of the displacement tensor, as the automatic numbering finds it.
    std::array<int, 6> follows = {1, 2, 3, 4, 5, 6};
    QZTV_Atoms::Tensor6 probe{}, factor = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int no_counter = 0;
    QZTV_Atoms::Tensor_Site_Constraints(x, probe, group, no_counter, follows, factor, st.Order,
                                        std::span<const int>(st.Operators.data(), std::size_t(st.Order)));
    static const char* const Betas[6] = {"beta11", "beta22", "beta33", "beta12", "beta13", "beta23"};
    std::array<float, 6> f{};
    std::copy(factor.begin(), factor.end(), f.begin());
    Apply_Site_Codes(atom, phase, 12, Betas, follows, f, form, released);
  }
  // The highest numbers first: releasing a number moves those above it down.
  std::sort(released.begin(), released.end(), std::greater<int>());
  for (int number : released) Release_Parameter_Number(number);
}

void get_atombet_ctr(const Vec3& x_in, Beta6& betas, const SpaceGroup_Type& group, int& counter, Beta6& codes,
                     const Site_Stabilizer_Lists* stabilizer, std::optional<int> unit) {
  std::array<int, 6> n{};
  Beta6 m{};
  float total = 0.0f;
  for (std::size_t k = 0; k < 6; ++k)
    if (!Usable_Codeword(codes[k])) return;
  for (std::size_t k = 0; k < 6; ++k) {
    m[k] = std::fmod(codes[k], 10.0f);
    n[k] = int(std::fabs(codes[k]) / 10.0f);
    total += std::fabs(codes[k]);
  }
  for (std::size_t k = 0; k < 6; ++k)
    if (n[k] < 1 && std::fabs(m[k]) > 0.01f) n[k] = ++counter;
  if (total < 0.01f) return;

  const Vec3 x = QZTV_Math_General::Modulo_Lat(x_in);
  Site_Stabilizer_Lists own;
  const Site_Stabilizer_Lists& st = Given_Or_Computed(x, group, stabilizer, own);

  // The tie pattern of the site: the tensor classifier of the atom module, run on components
  // numbered 1..6, tells which component each follows (0: held at zero) and with what
  // multiplier.
  std::array<int, 6> follows = {1, 2, 3, 4, 5, 6};
  QZTV_Atoms::Tensor6 probe{}, M = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  int no_counter = 0;
  QZTV_Atoms::Tensor_Site_Constraints(x, probe, group, no_counter, follows, M, st.Order,
                                      std::span<const int>(st.Operators.data(), std::size_t(std::max(st.Order, 0))));
  std::string letters = "abcdef";
  const Beta6 old = betas;
  for (std::size_t k = 0; k < 6; ++k) {
    const int from = follows[k];
    if (from == 0 || M[k] == 0.0f) {
      letters[k] = k < 3 ? letters[k] : '0';
      if (k >= 3) {
        betas[k] = 0.0f;
        n[k] = 0;
      }
      continue;
    }
    letters[k] = char('a' + from - 1);
    if (from - 1 != int(k)) {
      betas[k] = M[k] * old[std::size_t(from - 1)];
      n[k] = n[std::size_t(from - 1)];
    }
  }
  for (std::size_t k = 0; k < 6; ++k) {
    const bool fixed = std::fabs(m[k]) < 0.01f || (k >= 3 && letters[k] == '0');
    codes[k] = fixed ? 0.0f : Codeword_Sign(M[k]) * (10.0f * float(std::abs(n[k])) + std::fabs(M[k]));
  }
  if (unit) {
    // The weighted tensor summed over the stabiliser, whose pattern gave the ties.
    const int w[3][3] = {{17, 7, 3}, {7, 13, 5}, {3, 5, 11}};
    std::array<std::array<float, 3>, 3> tot{};
    for (int j = 1; j <= st.Order; ++j) {
      const auto* op = j == 1 ? nullptr : Operator_Of(group, st.Operators[std::size_t(j - 1)]);
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          int sum = 0;
          if (!op)
            sum = j == 1 ? w[a][b] : 0;
          else
            for (int k = 0; k < 3; ++k)
              for (int l = 0; l < 3; ++l) sum += op->Rotation[a][k] * w[k][l] * op->Rotation[b][l];
          tot[std::size_t(a)][std::size_t(b)] += float(sum);
        }
    }
    Write(*unit, "(a,6f10.4)", "     Codes on Betas       : ", codes);
    Write(*unit, "(a,6(a1,1x),6f7.3)", "     Codes and multipliers:  ", letters.substr(0, 1), letters.substr(1, 1),
          letters.substr(2, 1), letters.substr(3, 1), letters.substr(4, 1), letters.substr(5, 1), M);
    Write(*unit, "(a)", "     Beta_TOT matrix:  ");
    for (const auto& row : tot) Write(*unit, "(22x,3f12.4)", row);
  }
}

void Biso_To_Betas(int phase, float b, float b_code, Beta6& betas, Beta6& codes) {
  const float t = 0.25f * b;
  const auto& g = Engine_State::Phase(phase).Phase_Cell_Record.Orth_Cr_cel;
  auto gg = [&g](int i, int j) {
    float s = 0.0f;
    for (int k = 0; k < 3; ++k) s += g[std::size_t(i)][std::size_t(k)] * g[std::size_t(j)][std::size_t(k)];
    return s;
  };
  betas = {t * gg(0, 0), t * gg(1, 1), t * gg(2, 2), t * gg(0, 1), t * gg(0, 2), t * gg(1, 2)};
  if (std::fabs(b_code) > 1.0e-5f)
    codes = {b_code, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  else
    codes = {};
}

}  // namespace Refinement_Codes

// Reflection conditions of a space group worked out from its operators alone: the integral
// conditions of centred lattices, the zonal conditions of glide planes and the serial
// conditions of screw axes, each reported as a numbered line of a fixed table.
#include "crystal/QZTV_Reflections.h"

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <functional>

namespace QZTV_Reflections {

// Tests each condition by brute force: the reflections a condition forbids are generated inside a
// small index window, Hkl_Is_Absent judges them one by one, and the condition holds when all of
// them are absent. A condition's number links its test to its text in the table. The public
// searches fill that table, let a report builder collect the numbers that hold, and then write the
// finished lines to a unit or copy them into the caller's lines. The table and its loaded flag are
// shared by all searches, and the table must be filled before a report reads it.
std::array<std::string, Condition_Text_Count> Reflection_Condition_Texts;
bool Condition_Texts_Loaded = false;

namespace {

// The position of a text is its condition number minus one, and those numbers are written out
// again in Integral_Report, Zonal_Report and Serial_Report. Inserting or moving an entry therefore
// means renumbering the tests there. The texts are only printed: changing "l=2n" here does not
// change the reflections that are tested.
const std::array<const char*, Condition_Text_Count> Condition_Texts = {
    // integral
    "(h k l)    h+k=2n : xy0 centred face (C)",
    "(h k l)    k+l=2n : 0yz centred face (A)",
    "(h k l)    h+l=2n : x0z centred face (B)",
    "(h k l)  h+k+l=2n : body centred (I)",
    "(h k l)  h,k,l same parity: all-face centred (F)",
    "(h k l) -h+k+l=3n : rhombohedrally centred (R)",
    // zonal
    "(  0  k  l)     k=2n : (100) glide plane with b/2 translation (b)",
    "(  0  k  l)     l=2n : (100) glide plane with c/2 translation (c)",
    "(  0  k  l)   k+l=2n : (100) glide plane with b/2 + c/2 translations (n)",
    "(  0  k  l)   k+l=4n : (100) glide plane with b/4 +- c/4 translations (d)",
    "(  h  0  l)     h=2n : (010) glide plane with a/2 translation (a)",
    "(  h  0  l)     l=2n : (010) glide plane with c/2 translation (c)",
    "(  h  0  l)   l+h=2n : (010) glide plane with c/2 + a/2 translations (n)",
    "(  h  0  l)   l+h=4n : (010) glide plane with c/4 +- a/4 translations (d)",
    "(  h  k  0)     h=2n : (001) glide plane with a/2 translation (a)",
    "(  h  k  0)     k=2n : (001) glide plane with b/2 translation (b)",
    "(  h  k  0)   h+k=2n : (001) glide plane with a/2 + b/2 translations (n)",
    "(  h  k  0)   h+k=4n : (001) glide plane with a/4 +- b/4 translations (d)",
    "(  h  -h   0 l) l=2n : (11-20) glide plane with c/2 translation (c)",
    "(  0   k  -k l) l=2n : (-2110) glide plane with c/2 translation (c)",
    "( -h   0   h l) l=2n : (1-210) glide plane with c/2 translation (c)",
    "(  h   h -2h l) l=2n : (1-100) glide plane with c/2 translation (c)",
    "(-2h   h   h l) l=2n : (01-10) glide plane with c/2 translation (c)",
    "(  h -2h   h l) l=2n : (-1010) glide plane with c/2 translation (c)",
    "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
    "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
    "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
    "(  h  h  l)     l=2n : (1-10) glide plane with c/2 translation (c,n)",
    "(  h  h  l)  2h+l=4n : (1-10) glide plane with a/4 +- b/4 +- c/4 translation (d)",
    "(  h -h  l)     l=2n : (110)  glide plane with c/2 translation (c,n)",
    "(  h -h  l)  2h+l=4n : (110)  glide plane with a/4 +- b/4 +- c/4 translation (d)",
    "(  h  k  k)     h=2n : (01-1) glide plane with a/2 translation (a,n)",
    "(  h  k  k)  2k+h=4n : (01-1) glide plane with +-a/4 + b/4 +- c/4 translation(d)",
    "(  h  k -k)     h=2n : (011)  glide plane with a/2 translation (a,n)",
    "(  h  k -k)  2k+h=4n : (011)  glide plane with +-a/4 + b/4 +- c/4 translation(d)",
    "(  h  k  h)     k=2n : (-101) glide plane with b/2 translation (b,n)",
    "(  h  k  h)  2h+k=4n : (-101) glide plane with +-a/4 +- b/4 + c/4 translation(d)",
    "( -h  k  h)     k=2n : (101)  glide plane with b/2 translation (b,n)",
    "( -h  k  h)  2h+k=4n : (101)  glide plane with +-a/4 +- b/4 + c/4 translation(d)",
    // serial
    "(h 0 0)      h=2n : screw axis // [100] with  a/2 translation (21)",
    "(h 0 0)      h=2n : screw axis // [100] with 2a/4 translation (42)",
    "(h 0 0)      h=4n : screw axis // [100] with  a/4 translation (41)",
    "(h 0 0)      h=4n : screw axis // [100] with 3a/4 translation (43)",
    "(0 k 0)      k=2n : screw axis // [010] with  b/2 translation (21)",
    "(0 k 0)      k=2n : screw axis // [010] with 2b/4 translation (42)",
    "(0 k 0)      k=4n : screw axis // [010] with  b/4 translation (41)",
    "(0 k 0)      k=4n : screw axis // [010] with 3b/4 translation (43)",
    "(0 0 l)      l=2n : screw axis // [00l] with  c/2 translation (21)",
    "(0 0 l)      l=2n : screw axis // [00l] with 2c/4 translation (42)",
    "(0 0 l)      l=4n : screw axis // [00l] with  c/4 translation (41)",
    "(0 0 l)      l=4n : screw axis // [00l] with 3c/4 translation (43)",
    "(0 0 0 l)    l=2n : screw axis // [00l] axis with 3c/6 translation (63)",
    "(0 0 0 l)    l=3n : screw axis // [00l] axis with  c/3 translation (31)",
    "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/3 translation (32)",
    "(0 0 0 l)    l=3n : screw axis // [00l] axis with 2c/6 translation (62)",
    "(0 0 0 l)    l=3n : screw axis // [00l] axis with 4c/6 translation (64)",
    "(0 0 0 l)    l=6n : screw axis // [00l] axis with  c/6 translation (61)",
    "(0 0 0 l)    l=6n : screw axis // [00l] axis with 5c/6 translation (65)",
};

// Thirteen values per index give 169 pairs for a zone and 2197 triples for the integral
// conditions. The window must reach at least 5, so that every remainder of the largest modulus
// used, 6, occurs among the tested indices.
constexpr int Window = 6;  // free indices run from -6 to 6

// Comparing with zero rather than with 1 matters for negative indices: -3 % 2 is -1 in C++, which
// still counts as odd. The three tests below rely on the same rule. Zero passes none of the four,
// so 0 0 0 is never among the forbidden reflections.
bool Odd(int x) { return x % 2 != 0; }
bool Not_3n(int x) { return x % 3 != 0; }
bool Not_4n(int x) { return x % 4 != 0; }
bool Not_6n(int x) { return x % 6 != 0; }

// The flag is set here and not in Reflection_Conditions_Table. After a direct call of that routine
// the first search fills the table once more, replacing any text changed in between; later
// searches leave the table as it is.
void Ensure_Table() {
  if (!Condition_Texts_Loaded) {
    Reflection_Conditions_Table();
    Condition_Texts_Loaded = true;
  }
}

// A report under construction: the condition lines of the conditions that hold.
struct Report {
  // Kept in the order of the Add calls, which is the order of printing. An empty list is what
  // makes Report_Lines print the closing line.
  std::vector<std::string> conditions;

  // number counts from 1 and must lie in 1 to 58, as it indexes the table unchecked. The text is
  // cut or padded to exactly 80 characters, so the condition lines have equal length: with number
  // 7 the line starts with "     # 7: ", ten characters, and is 90 long.
  void Add(int number) {
    const std::string text(QZTV_Strings::Trim(Reflection_Condition_Texts[std::size_t(number - 1)]));
    std::string padded = text.substr(0, std::size_t(Condition_Text_Length));
    padded.resize(std::size_t(Condition_Text_Length), ' ');
    conditions.push_back(platform::Format("(A,I2,A,A)", "     #", number, ": ", padded));
  }
};

std::string Free_Line(std::string_view text) { return " " + std::string(text); }

// The whole report of one search: heading, the condition lines or the closing line.
std::vector<std::string> Report_Lines(std::string_view title, int dashes, std::string_view closing,
                                      const Report& report) {
  // Four heading lines are followed by at least one more, either conditions or the closing line,
  // so a report never has fewer than five lines.
  std::vector<std::string> lines;
  lines.push_back(Free_Line(" "));
  lines.push_back(Free_Line(title));
  lines.push_back(Free_Line(std::string(std::size_t(dashes), '-')));
  lines.push_back(Free_Line(" "));
  for (const std::string& l : report.conditions) lines.push_back(l);
  if (report.conditions.empty()) lines.push_back(Free_Line(closing));
  return lines;
}

void Emit(const std::vector<std::string>& lines, std::optional<int> unit) {
  if (!unit) return;
  for (const std::string& l : lines) platform::Write_Line(*unit, l);
}

// Every reflection of the tested set absent?  The set: the zone (u, v) -> hkl over the window
// restricted to the forbidden reflections.
bool Zone_Extinct(const SpaceGroup_Type& g, const std::function<Vec3I(int, int)>& zone,
                  const std::function<bool(int, int)>& forbidden) {
  // Only forbidden pairs are counted in n; the permitted ones are not looked at, since a permitted
  // reflection may be absent for another reason without affecting this condition.
  int n = 0, absent = 0;
  for (int u = -Window; u <= Window; ++u)
    for (int v = -Window; v <= Window; ++v) {
      if (!forbidden(u, v)) continue;
      ++n;
      if (Hkl_Is_Absent(zone(u, v), g)) ++absent;
    }
  // A single forbidden reflection that is present makes the result false. An empty forbidden set
  // would give 0 == 0 and so true, which means a new predicate must accept at least one pair
  // inside the window.
  return absent == n;
}

// The one-dimensional counterpart of Zone_Extinct, with axis 0, 1 or 2 selecting h, k or l. For
// axis 2 and Odd it tests 0 0 l with l = -5, -3, -1, 1, 3 and 5, and all six must be absent.
bool Row_Extinct(const SpaceGroup_Type& g, int axis, const std::function<bool(int)>& forbidden) {
  int n = 0, absent = 0;
  for (int u = -Window; u <= Window; ++u) {
    if (!forbidden(u)) continue;
    Vec3I h{0, 0, 0};
    h[std::size_t(axis)] = u;
    ++n;
    if (Hkl_Is_Absent(h, g)) ++absent;
  }
  return absent == n;
}

// Switches that decide which tests are tried for a crystal system, so that a condition is not
// reported in a setting its text does not describe. Apart from hex and six_m the names give the
// systems let through: motc is monoclinic, orthorhombic, tetragonal or cubic, oc orthorhombic or
// cubic, tc tetragonal or cubic.
struct Gates {
  bool motc, oc, tc, c, hex, mono_ortho_cubic, six_m;
};

Gates Gates_Of(const SpaceGroup_Type& g) {
  const std::string sys(QZTV_Strings::Trim(g.Crystal_System));
  // Comparing only the first five characters makes trailing blanks harmless; the other systems are
  // compared whole, hence the trimmed copy. All these comparisons are case-sensitive.
  const bool cubic = g.Crystal_System.substr(0, 5) == "Cubic";
  const bool mono = sys == "Monoclinic", tetra = sys == "Tetragonal", ortho = sys == "Orthorhombic";
  Gates gt{};
  gt.motc = mono || tetra || ortho || cubic;
  gt.oc = ortho || cubic;
  gt.tc = tetra || cubic;
  gt.c = cubic;
  // The emptiness check comes first because the first character is read directly. Only a
  // lower-case 'h' opens the gate.
  gt.hex = !g.Bravais_Symbol.empty() && g.Bravais_Symbol[0] == 'h';
  gt.mono_ortho_cubic = mono || ortho || cubic;
  // The prefix covers both Laue classes 6/m and 6/mmm.
  gt.six_m = g.Laue_Class.substr(0, 3) == "6/m";
  return gt;
}

std::vector<std::string> Integral_Report(const SpaceGroup_Type& g) {
  Report r;
  // The order must follow entries 1 to 6 of the text table, because the loop below reports
  // position c as number c + 1.
  const std::array<std::function<bool(int, int, int)>, 6> forbidden = {
      [](int h, int k, int) { return Odd(h + k); },
      [](int, int k, int l) { return Odd(k + l); },
      [](int h, int, int l) { return Odd(h + l); },
      [](int h, int k, int l) { return Odd(h + k + l); },
      [](int h, int k, int l) {
        // Mixed parity is what all-face centring forbids: 1 1 0 is tested, while 1 1 1 and 2 0 0
        // are skipped.
        const bool all_even = !Odd(h) && !Odd(k) && !Odd(l);
        const bool all_odd = Odd(h) && Odd(k) && Odd(l);
        return !(all_even || all_odd);
      },
      [](int h, int k, int l) { return Not_3n(-h + k + l); },
  };
  for (int c = 0; c < 6; ++c) {
    int n = 0, absent = 0;
    for (int h = -Window; h <= Window; ++h)
      for (int k = -Window; k <= Window; ++k)
        for (int l = -Window; l <= Window; ++l) {
          if (!forbidden[std::size_t(c)](h, k, l)) continue;
          ++n;
          if (Hkl_Is_Absent({h, k, l}, g)) ++absent;
        }
    // Several conditions can hold together. If all reflections of mixed parity are absent, h+k,
    // k+l and h+l can be odd only for absent ones, so numbers 1, 2, 3 and 5 are all reported.
    // Number 4 is not implied, because 1 1 1 has an odd sum but unmixed parity.
    if (absent == n) r.Add(c + 1);
  }
  return Report_Lines(" >>> Integral reflections conditions for centred lattices:", 58,
                      "     =====>>> no general reflection condition", r);
}

std::vector<std::string> Zonal_Report(const SpaceGroup_Type& g) {
  const Gates gt = Gates_Of(g);
  // One row of the test table: the number to report, the gate, the map from two free indices to
  // hkl, and the predicate on those same indices. The last two are plain function pointers, so the
  // lambdas assigned to them must not capture anything.
  struct Zonal {
    int number;
    bool gate;
    Vec3I (*zone)(int, int);
    bool (*forbidden)(int, int);
  };
  // The names spell the three indices, with m for minus: zone_um2uv is u, -2u, v. The four-index
  // hexagonal texts lose their third index here, as it is fixed by the other two. With the factor
  // 2 an index can reach 12, beyond the window of the free ones.
  const auto zone_0uv = [](int u, int v) { return Vec3I{0, u, v}; };
  const auto zone_u0v = [](int u, int v) { return Vec3I{u, 0, v}; };
  const auto zone_uv0 = [](int u, int v) { return Vec3I{u, v, 0}; };
  const auto zone_umuv = [](int u, int v) { return Vec3I{u, -u, v}; };
  const auto zone_uuv = [](int u, int v) { return Vec3I{u, u, v}; };
  const auto zone_m2uuv = [](int u, int v) { return Vec3I{-2 * u, u, v}; };
  const auto zone_um2uv = [](int u, int v) { return Vec3I{u, -2 * u, v}; };
  const auto zone_uvv = [](int u, int v) { return Vec3I{u, v, v}; };
  const auto zone_uvu = [](int u, int v) { return Vec3I{u, v, u}; };
  const auto zone_uvmv = [](int u, int v) { return Vec3I{u, v, -v}; };
  const auto zone_muvu = [](int u, int v) { return Vec3I{-u, v, u}; };
  const auto u_odd = [](int u, int) { return Odd(u); };
  const auto v_odd = [](int, int v) { return Odd(v); };
  const auto uv_odd = [](int u, int v) { return Odd(u + v); };
  const auto uv_not4 = [](int u, int v) { return Not_4n(u + v); };
  // The doubled index is the one that occurs twice in the reflection. For h h l the condition is
  // 2h+l=4n: 1 1 2 gives 4 and is skipped, 1 1 1 gives 3 and 0 0 2 gives 2, so both must be
  // absent.
  const auto u2v_not4 = [](int u, int v) { return Not_4n(2 * u + v); };
  const auto uv2_not4 = [](int u, int v) { return Not_4n(u + 2 * v); };
  // u and v are the free indices in the order the zone uses them, so the same predicate means
  // different things: u_odd is k odd for zone_0uv but h odd for zone_uvv. Entries 25 to 27 have no
  // gate and run for every system. The array size must be raised along with any new row.
  const std::array<Zonal, 33> tests = {{
      {7, gt.motc, zone_0uv, u_odd},      {8, gt.motc, zone_0uv, v_odd},
      {9, gt.motc, zone_0uv, uv_odd},     {10, gt.oc, zone_0uv, uv_not4},
      {11, gt.motc, zone_u0v, u_odd},     {12, gt.motc, zone_u0v, v_odd},
      {13, gt.motc, zone_u0v, uv_odd},    {14, gt.oc, zone_u0v, uv_not4},
      {15, gt.motc, zone_uv0, u_odd},     {16, gt.motc, zone_uv0, v_odd},
      {17, gt.motc, zone_uv0, uv_odd},    {18, gt.oc, zone_uv0, uv_not4},
      {19, gt.hex, zone_umuv, v_odd},     {20, gt.hex, zone_0uv, v_odd},
      {21, gt.hex, zone_u0v, v_odd},      {22, gt.hex, zone_uuv, v_odd},
      {23, gt.hex, zone_m2uuv, v_odd},    {24, gt.hex, zone_um2uv, v_odd},
      {25, true, zone_uuv, v_odd},        {26, true, zone_uvv, u_odd},
      {27, true, zone_uvu, v_odd},        {28, gt.tc, zone_uuv, v_odd},
      {29, gt.tc, zone_uuv, u2v_not4},    {30, gt.tc, zone_umuv, v_odd},
      {31, gt.tc, zone_umuv, u2v_not4},   {32, gt.c, zone_uvv, u_odd},
      {33, gt.c, zone_uvv, uv2_not4},     {34, gt.c, zone_uvmv, u_odd},
      {35, gt.c, zone_uvmv, uv2_not4},    {36, gt.c, zone_uvu, v_odd},
      {37, gt.c, zone_uvu, u2v_not4},     {38, gt.c, zone_muvu, v_odd},
      {39, gt.c, zone_muvu, u2v_not4},
  }};
  Report r;
  // The gate is checked first, which spares up to 169 absence tests for a zone that does not
  // apply.
  for (const Zonal& t : tests)
    if (t.gate && Zone_Extinct(g, t.zone, t.forbidden)) r.Add(t.number);
  return Report_Lines(" >>> Zonal reflections conditions for glide planes:", 51,
                      "     =====>>> no zonal reflection condition", r);
}

std::vector<std::string> Serial_Report(const SpaceGroup_Type& g) {
  const Gates gt = Gates_Of(g);
  Report r;
  // Rows along a, b and c: 0, 1, 2.
  for (int axis = 0; axis < 2; ++axis) {
    const int base = axis == 0 ? 40 : 44;
    if (gt.motc && Row_Extinct(g, axis, Odd)) r.Add(base);
    if (gt.c) {
      if (Row_Extinct(g, axis, Odd)) r.Add(base + 1);
      // Absences cannot tell a 41 axis from a 43 axis, since both leave only h=4n, so the two
      // numbers are added as a pair. Odd values are also not multiples of 4, so a cubic row that
      // passes here has passed the Odd tests too and reports all four of its numbers.
      if (Row_Extinct(g, axis, Not_4n)) {
        r.Add(base + 2);
        r.Add(base + 3);
      }
    }
  }
  if (gt.mono_ortho_cubic && Row_Extinct(g, 2, Odd)) r.Add(48);
  if (gt.tc) {
    if (Row_Extinct(g, 2, Odd)) r.Add(49);
    if (Row_Extinct(g, 2, Not_4n)) {
      r.Add(50);
      r.Add(51);
    }
  }
  // The conditions nest. If only l=6n survives in a 6/m or 6/mmm group, the Odd, Not_3n and Not_6n
  // tests all succeed and numbers 52 to 58 are added. If only l=3n survives without a sixfold Laue
  // class, l=3 is present, so Odd fails and just 53 and 54 appear.
  if (gt.hex) {
    if (Row_Extinct(g, 2, Odd)) r.Add(52);
    if (Row_Extinct(g, 2, Not_3n)) {
      r.Add(53);
      r.Add(54);
      if (gt.six_m) {
        r.Add(55);
        r.Add(56);
      }
    }
    if (gt.six_m && Row_Extinct(g, 2, Not_6n)) {
      r.Add(57);
      r.Add(58);
    }
  }
  return Report_Lines(" >>> Serial reflections conditions for screw axes:", 51,
                      "     =====>>> no serial reflection condition", r);
}

}  // namespace

// Copies the fixed texts over the whole public table, so a repeated call restores any entry that
// was changed.
void Reflection_Conditions_Table() {
  for (int i = 0; i < Condition_Text_Count; ++i) Reflection_Condition_Texts[std::size_t(i)] = Condition_Texts[std::size_t(i)];
}

// A search called on its own fills the table first, so that it never prints empty texts.
void Search_Integral_Conditions(const SpaceGroup_Type& group, std::optional<int> unit) {
  Ensure_Table();
  Emit(Integral_Report(group), unit);
}

void Search_Zonal_Conditions(const SpaceGroup_Type& group, std::optional<int> unit) {
  Ensure_Table();
  Emit(Zonal_Report(group), unit);
}

void Search_Serial_Conditions(const SpaceGroup_Type& group, std::optional<int> unit) {
  Ensure_Table();
  Emit(Serial_Report(group), unit);
}

void Write_Reflection_Conditions(const SpaceGroup_Type& group, std::optional<int> unit) {
  Ensure_Table();
  // The order integral, zonal, serial matches the line order of Reflection_Conditions_Search.
  Search_Integral_Conditions(group, unit);
  Search_Zonal_Conditions(group, unit);
  Search_Serial_Conditions(group, unit);
}

// The reports are collected in memory: no file of the caller's directory is created,
// overwritten or deleted on the way.
void Reflection_Conditions_Search(const SpaceGroup_Type& group, int& n, std::span<std::string> lines,
                                  int line_length) {
  // Clearing first means that lines beyond the returned n are empty and not left over from an
  // earlier call.
  for (std::string& l : lines) l.clear();
  n = 0;
  Ensure_Table();
  std::vector<std::string> all = Integral_Report(group);
  // Elements of a braced list are evaluated from left to right, so the zonal report precedes the
  // serial one, and the list keeps both alive for the whole loop.
  for (const auto& part : {Zonal_Report(group), Serial_Report(group)}) all.insert(all.end(), part.begin(), part.end());
  // A negative length is raised to 0 before the conversion, which would otherwise turn it into a
  // huge width and disable the cut. With width 0 the lines come out empty but are still counted in
  // n.
  const std::size_t width = std::size_t(std::max(line_length, 0));
  for (const std::string& l : all) {
    // An empty span stops here at once and leaves n at 0. The three reports together need at least
    // 15 lines, and more when several conditions hold; n cannot show whether anything was cut off.
    if (n >= int(lines.size())) break;
    std::string text(QZTV_Strings::Trim(l));
    if (text.size() > width) text.resize(width);
    // The blank heading lines are stored and counted as well, so n is the number of report lines
    // and not the number of conditions.
    lines[std::size_t(n)] = text;
    ++n;
  }
}

}  // namespace QZTV_Reflections

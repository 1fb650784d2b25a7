// The description of the reciprocal asymmetric unit, the allocation of structure-factor sets
// and the reflection-list writer.
#include "crystal/QZTV_Reflections.h"

#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <climits>

namespace QZTV_Reflections {

// Describes the reciprocal asymmetric unit of a group in words, empties or sizes structure-factor
// sets, and prints such a set as a table. The description is picked by space-group number when
// that lies in 1 to 230, and by the padded Laue label otherwise. It is left in the shared string
// below as well as printed, so each successful call replaces the text of the one before. Both
// writers send their lines to the unit given, or to standard output without one.
std::string Asu_Description_Text(std::size_t(Asu_Description_Length), ' ');

namespace {

// Cuts or blank-fills to exactly length characters: "-3" at length 5 gains three blanks. The Laue
// lookup and the fixed columns of the description depend on that width.
std::string Pad(std::string_view text, std::size_t length) {
  std::string s(text.substr(0, std::min(text.size(), length)));
  s.resize(length, ' ');
  return s;
}

constexpr const char* Triclinic_Text = "hkl: l >=0    hk0: h >=0    0k0: k >=0";
constexpr const char* Mono_B_Text = "hkl: k >=0, l >=0   hk0: h >=0";
constexpr const char* Mono_C_Text = "hkl: k >=0, l >=0   h0l: h >=0";
constexpr const char* Mono_A_Text = "hkl: h >=0, l >=0   0kl: l >=0";
constexpr const char* Ortho_Text = "hkl: h >=0, k >=0, l >=0";
constexpr const char* Tetra_Low_Text = "hkl: h >=0, l >=0 with k >=0 if h =0 and k >0 if h >0";
constexpr const char* Tetra_High_Text = "hkl: h >=0, k >=0, l >=0 and h >=k";
constexpr const char* Trig_Text = "hkl: h+k>0, l>0    hk0: h>0, k>=0";
constexpr const char* Trig_31m_Text = "hkl: h >=0, h >=k >0   and  h0l: h >=0, l >=0";
constexpr const char* Trig_3m_Text = "hkl: h >=0  h >=k  and   hhl: h >=0, l >=0 ";
constexpr const char* Hex_Low_Text = "hkl: h > 0, k > 0, l >=0   and  0kl: k >=0, l >=0 ";
constexpr const char* Hex_High_Text = "hkl: h >=0, k >=0, l >=0 with h >=k";
constexpr const char* Cubic_Low_Text = "hkl: h > l, k > l, l >=0  and   hkk: k >=0, h >=k";
constexpr const char* Cubic_High_Text = "hkl: h >=0, k >=0, l >=0 with h >=k  and k >=l";

// The bounds rise, so each test relies on the earlier ones having failed: 150 gets past 148, stops
// at 167 and takes the default of the switch. The caller admits only 1 to 230.
const char* Description_By_Number(const SpaceGroup_Type& g) {
  const int n = g.Number;
  if (n <= 2) return Triclinic_Text;
  if (n <= 15) {
    // The unique axis: the first two characters of the setting, left-adjusted, past a "-".
    std::string s = g.Setting_Choice.substr(0, std::min<std::size_t>(2, g.Setting_Choice.size()));
    // For an all-blank setting the search returns npos; the minimum turns that into the string's
    // size, so the whole string is erased. A setting "-c1" is cut to "-c", loses its sign and is
    // read as c.
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    if (!s.empty() && s[0] == '-') s.erase(0, 1);
    const char c = s.empty() ? ' ' : s[0];
    if (c == 'c') return Mono_C_Text;
    if (c == 'a') return Mono_A_Text;
    // Any other letter is read as the b axis, as the asymmetric-unit test of the reflections
    // reads it.
    return Mono_B_Text;
  }
  if (n <= 74) return Ortho_Text;
  if (n <= 88) return Tetra_Low_Text;
  if (n <= 142) return Tetra_High_Text;
  if (n <= 148) return Trig_Text;
  if (n <= 167) {
    switch (n) {
      case 149: case 151: case 153: case 157: case 159: case 162: case 163:
        return Trig_31m_Text;
      default:
        return Trig_3m_Text;
    }
  }
  if (n <= 176) return Hex_Low_Text;
  if (n <= 194) return Hex_High_Text;
  if (n <= 206) return Cubic_Low_Text;
  return Cubic_High_Text;
}

// Compares whole five-character labels, so the argument must come padded: a bare "m-3" would match
// nothing. No setting is consulted, so "2/m" gets the b-axis text. A null result tells the caller
// that the label is unknown.
const char* Description_By_Laue(std::string_view laue5) {
  struct Entry {
    const char* laue;
    const char* text;
  };
  static const Entry table[] = {
      {"-1   ", Triclinic_Text}, {"2/m  ", Mono_B_Text},      {"mmm  ", Ortho_Text},
      {"4/m  ", Tetra_Low_Text}, {"4/mmm", Tetra_High_Text}, {"-3   ", Trig_Text},
      {"-3m  ", Trig_3m_Text},   {"-31m ", Trig_31m_Text},   {"6/m  ", Hex_Low_Text},
      {"6/mmm", Hex_High_Text},  {"m-3  ", Cubic_Low_Text},  {"m-3m ", Cubic_High_Text},
  };
  for (const Entry& e : table)
    if (laue5 == e.laue) return e.text;
  return nullptr;
}

}  // namespace

void Write_Asu_Description(const SpaceGroup_Type& group, std::optional<int> unit) {
  const int u = unit.value_or(platform::Stdout_Unit);
  const std::string laue = Pad(group.Laue_Class, 5);
  // The string can be changed from outside this function; restoring its length keeps position 10
  // valid for the second replace, which would throw on a shorter string.
  Asu_Description_Text.resize(std::size_t(Asu_Description_Length), ' ');
  // The prefix has 2 + 5 + 3 = 10 characters and fills positions 0 to 9, so the total length stays
  // the same.
  Asu_Description_Text.replace(0, 10, " [" + laue + "]  ");
  const char* text = nullptr;
  if (group.Number >= 1 && group.Number <= 230) {
    text = Description_By_Number(group);
  } else {
    text = Description_By_Laue(laue);
    if (!text) {
      Reflections_Error_Flag = true;
      Reflections_Error_Message = " SpaceGroup Laue Wrong";
      return;
    }
  }
  Asu_Description_Text.replace(10, std::string::npos, Pad(text, std::size_t(Asu_Description_Length - 10)));
  platform::Write_Line(u, " => Reciprocal Asymmetric Unit ");
  platform::Write_Line(u, "   " + Asu_Description_Text);
}

void Allocate_Hkl_SF_Set(Hkl_SF_Set_Type& set, std::optional<int> n) {
  set.Ref.clear();
  set.Ref.shrink_to_fit();
  set.Nref = 0;
  if (!n) return;
  // A count of zero or less is stored as given, but leaves Ref empty.
  set.Nref = *n;
  if (*n <= 0) return;
  // Every field starts at zero, sin(theta)/lambda included, until the caller sets it.
  set.Ref.assign(std::size_t(*n), Hkl_SF_Entry_Type{});
}

void Write_Reflection_List(const Hkl_SF_Set_Type& set, std::optional<int> unit, std::optional<std::string_view> mode) {
  const int u = unit.value_or(platform::Stdout_Unit);
  auto line = [u](std::string_view text) { platform::Write_Line(u, text); };
  // Only these two spellings select the neutron heading; any other mode gets the X-ray one.
  // Without a mode the two leading blank lines are dropped as well.
  if (mode && (*mode == "NUC" || *mode == "nuc")) {
    line("");
    line("");
    line("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
    line("    ===================================================");
  } else {
    if (mode) {
      line("");
      line("");
    }
    line("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
    line("    =================================================");
  }
  // Starting from the opposite extremes makes the first reflection set both limits, whatever the
  // signs of its indices.
  Vec3I hmax{INT_MIN, INT_MIN, INT_MIN}, hmin{INT_MAX, INT_MAX, INT_MAX};
  for (const Hkl_SF_Entry_Type& r : set.Ref)
    for (int i = 0; i < 3; ++i) {
      hmax[i] = std::max(hmax[i], r.H[i]);
      hmin[i] = std::min(hmin[i], r.H[i]);
    }
  line("");
  line("   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta");
  line("");
  // Nref can be set independently of the vector, so the smaller of the two bounds the rows: Nref
  // 10 with 4 entries prints 4.
  const int n = std::min<int>(set.Nref, int(set.Ref.size()));
  for (int i = 0; i < n; ++i) {
    const Hkl_SF_Entry_Type& r = set.Ref[std::size_t(i)];
    platform::Write(u, "(3I4,I5,5F12.5)", r.H, r.Mult, r.S, r.Fo, r.SFo, r.Fc, r.Fo - r.Fc);
  }
  line(" ");
  line(" ");
  platform::Write(u, "(A,I6)", " => Number of Reflections: ", set.Nref);
  platform::Write(u, "(A,I4,A,I4,A,I4)", " => H_max: ", hmax[0], "    K_max: ", hmax[1], "    L_max: ", hmax[2]);
  platform::Write(u, "(A,I4,A,I4,A,I4)", " => H_min: ", hmin[0], "    K_min: ", hmin[1], "    L_min: ", hmin[2]);
  line(" ");
}

}  // namespace QZTV_Reflections

// Listing of a magnetic space group.
#include "magnetic/QZTV_Symmetry_Magnetic_Listing.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>

namespace QZTV_Symmetry {

namespace {

using QZTV_Magnetic_Symmetry::Magnetic_Space_Group_Type;

constexpr int Half_Width = 50;

// Texts without their trailing blanks, and at their full field width, trailing blanks included.
using detail::Trim;
using detail::Pad;

// Two entries a line: odd entries in columns 1-50, even ones in columns 51-100.  A section with an
// even number of entries ends with a line of blanks, as the listing has always shown it.
void write_paged(int unit, const std::vector<std::string>& entries) {
  // One blank line exists from the start, so an empty section still writes a line; three entries
  // give two lines, the second half filled.
  std::vector<std::string> lines(1, std::string(2 * Half_Width, ' '));
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const std::string half = Pad(entries[j], Half_Width);
    if (j % 2 == 0) {
      lines.back().replace(0, Half_Width, half);
    } else {
      lines.back().replace(Half_Width, Half_Width, half);
      // The next line is opened as soon as the right half is filled, which is where the closing
      // blank line after an even number of entries comes from.
      lines.emplace_back(2 * Half_Width, ' ');
    }
  }
  for (const auto& line : lines) platform::Write(unit, "(A)", line);
}

std::string vector_text(const std::array<float, 3>& v) {
  return Trim(QZTV_Strings::Vector_To_Fraction_Text_9(v));
}

// Zero rows of a rotation leave empty components; the listing shows them as "0".
void fill_empty_components(std::string& text) {
  text = Trim(text);
  // The two ends are filled before the middle, so at most one ",," is left of three components:
  // ",y,z" becomes "0,y,z", and ",," goes through "0,," and "0,,0" to "0,0,0". The trimming above
  // matters because the test for an empty last component needs the comma to be the final
  // character.
  const std::size_t first = text.find(',');
  if (first == 0) text.insert(0, "0");
  const std::size_t last = text.rfind(',');
  if (last != std::string::npos && last + 1 == text.size()) text += "0";
  const std::size_t pair = text.find(",,");
  if (pair != std::string::npos) text.insert(pair + 1, "0");
  text = Trim(QZTV_Strings::Remove_Blanks(text));
}

}  // namespace

void Write_Magnetic_Group_Info(const Magnetic_Space_Group_Type& group, std::optional<int> unit_in, bool full) {
  const int unit = unit_in.value_or(6);
  auto label_text = [&](std::string_view label, std::string_view text) {
    platform::Write(unit, "(A,A)", label, text);
  };
  auto label_int = [&](std::string_view label, int value) { platform::Write(unit, "(A,I3)", label, value); };

  platform::Write(unit, "(/,/,A)", "        Information on Magnetic Space Group: ");
  platform::Write(unit, "(A,/)", "        ------------------------------------ ");
  platform::Write(unit, "(A,I4)", " =>              Shubnikov Number: ", group.Shubnikov_Number);
  label_text(" =>                    BNS Number: ", Trim(group.BNS_Number_Text));
  label_text(" =>                     OG Number: ", Trim(group.OG_Number_Text));
  label_text(" =>                    BNS Symbol: ", Trim(group.BNS_Symbol_Text));
  label_text(" =>                     OG Symbol: ", Trim(group.OG_Symbol_Text));
  label_int(" =>        Type of Magnetic group: ", group.Group_Type);
  label_int(" =>           Parent group number: ", group.Parent_Group_Number);
  label_text(" =>           Parent group Symbol: ", Trim(group.Parent_Group_Symbol));
  label_text(" =>   Magnetic point group Symbol: ", Trim(group.Point_Group_Symbol));
  label_text(" =>    Transformation   to parent: ", Trim(group.Transform_To_Parent));
  label_text(" =>    Transformation from parent: ", Trim(group.Transform_From_Parent));
  label_text(" =>    Transformation to standard: ", Trim(group.Transform_To_Standard));
  label_text(" =>  Transformation from standard: ", Trim(group.Transform_From_Standard));
  label_text(" =>                Crystal system: ", Pad(group.Crystal_System, 12));
  label_text(" =>                  Lattice type: ", Pad(group.Lattice_Type, 3));
  label_text(" =>           Lattice type Symbol: ", Pad(group.Lattice_Type_Symbol, 4));
  // The stored count includes the null translation, so one is taken off; the floor of 0 keeps an
  // unfilled record from printing -1.
  label_int(" =>    Number of centring vectors: ", std::max(group.Lattice_Point_Count - 1, 0));
  label_int(" =>   Number of anti-translations: ", group.Anti_Translation_Count);
  label_int(" => Number of reduced set of S.O.: ", group.Reduced_Operator_Count);
  label_int(" =>         General Multiplicitiy: ", group.General_Multiplicity);
  label_int(" =>                       Centred: ", group.Centre_Code);
  // The table construction fills the centre position just for code 1; for code 2 the centre is the
  // origin, as the centrosymmetry text says.
  if (group.Centre_Code == 1)
    label_text(" =>                     Centre at: ", vector_text(group.Centre_Position));
  label_text(" =>                Centrosymmetry: ", Pad(group.Centrosymmetry_Text, 80));
  label_int(" =>        Generators (exc. -1&L): ", group.Generator_Count);

  if (group.Group_Type == 2)
    platform::Write(unit, "(/,A)",
                    " =>  This is a Paramagnetic Space Group: the number of cosets should be doubled with "
                    "TimeReversal = +1");

  if (group.Lattice_Point_Count >= 2) {
    label_int(" => Centring vectors:", group.Lattice_Point_Count - 1);
    std::vector<std::string> entries;
    // Starts at the second element because the first is the null translation: a count of 3 prints
    // Latt(1) and Latt(2) from elements 1 and 2. The second bound stops at the vectors present
    // when the count is larger.
    for (int i = 2; i <= group.Lattice_Point_Count && i <= int(group.Centring_Vectors.size()); ++i)
      entries.push_back(platform::Format("(A,I2,A,A)", " => Latt(", i - 1, "): ",
                                         vector_text(group.Centring_Vectors[std::size_t(i - 1)])));
    write_paged(unit, entries);
  }
  if (group.Anti_Translation_Count >= 1) {
    platform::Write(unit, "(/,A,I3)", " => Anti-Centring vectors:", group.Anti_Translation_Count);
    std::vector<std::string> entries;
    // The anti-centring list has no null element in front, so entry k comes from element k - 1,
    // starting with the first.
    for (int k = 1; k <= group.Anti_Translation_Count && k <= int(group.Anti_Centring_Vectors.size()); ++k)
      entries.push_back(platform::Format("(A,I2,A,A)", " => aLatt(", k, "): ",
                                         vector_text(group.Anti_Centring_Vectors[std::size_t(k - 1)])));
    write_paged(unit, entries);
  }

  const int listed = full ? group.General_Multiplicity : group.Reduced_Operator_Count;
  // The heading depends on the count and not on full: a group whose reduced set is its whole set
  // is announced as complete either way.
  if (listed == group.General_Multiplicity)
    platform::Write(unit, "(/,A,/)", " => List of all Symmetry Operators and Symmetry Symbols");
  else
    platform::Write(unit, "(/,A,/)", " => Reduced set (no centring) of Symmetry Operators and Symmetry Symbols");

  // Texts, operators and moment operators are read in parallel, so the shortest of the three
  // bounds the loop, whatever the record's counts state.
  const int available = int(std::min({group.Operator_Texts.size(), group.Moment_Operators.size(),
                                      group.Operators.size()}));
  for (int k = 1; k <= listed && k <= available; ++k) {
    Mat3I rotation{};
    Vec3 translation{};
    // The symmetry-element symbol is worked out from the stored text read back into numbers, while
    // the printed operator is written from the numeric record; a change to one has to be made to
    // the other.
    Read_Symop_Text(group.Operator_Texts[std::size_t(k - 1)], 1, rotation, translation);
    std::string symbol = Trim(Symmetry_Element_Symbol(rotation, translation));

    const auto& op = group.Operators[std::size_t(k - 1)];
    const auto& moment = group.Moment_Operators[std::size_t(k - 1)];
    std::string a = Trim(Symop_To_Text(op.Rotation, op.Translation)).substr(0, 40);
    // The moment matrix is written with a null translation through the ordinary operator text and
    // its letters are then renamed: "x,y,z" becomes "u,v,w" here and "mx,my,mz" further down.
    std::string b = Trim(Symop_To_Text(moment.Rotation, Vec3{})).substr(0, 40);
    for (char& c : b) {
      if (c == 'x') c = 'u';
      else if (c == 'y') c = 'v';
      else if (c == 'z') c = 'w';
    }
    // Both texts are filled before they are joined, while their commas still separate just three
    // components.
    fill_empty_components(a);
    fill_empty_components(b);

    // Without time inversion the moment matrix equals the determinant times the rotation. A
    // two-fold rotation diag(-1,-1,1) has determinant 1, so the same moment matrix prints +1 and
    // diag(1,1,-1) prints -1.
    const int det = QZTV_Math_3D::Determinant_3x3_I(op.Rotation);
    bool keeps_time = true;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) keeps_time = keeps_time && det * op.Rotation[i][j] == moment.Rotation[i][j];

    // Expands each moment letter to two characters and copies signs, digits and commas unchanged.
    std::string d;
    for (char c : b) {
      if (c == 'u') d += "mx";
      else if (c == 'v') d += "my";
      else if (c == 'w') d += "mz";
      else d += c;
    }
    const std::string text = Trim((a + " " + d + " " + (keeps_time ? "+1" : "-1")).substr(0, 80));

    // The prime follows the stored phase, whereas the +1 or -1 above is worked out from the
    // matrices. The table construction sets the phase by the same determinant rule, so the two
    // agree there; code that fills the record in another way must keep them in step.
    if (moment.Phase < 0.0f) {
      // An operator with time reversal: the prime goes after the first word of its symbol.
      std::size_t start = symbol.find_first_not_of(' ');
      // Leading blanks are removed first, or the search for the end of the first word would stop
      // at once and put the prime before the symbol. "m x,0,z" becomes "m' x,0,z", and a symbol of
      // one word gets the prime at its end.
      symbol = start == std::string::npos ? std::string() : symbol.substr(start);
      const std::size_t blank = symbol.find(' ');
      if (blank == std::string::npos) symbol += "'";
      else symbol.insert(blank, "'");
    }
    platform::Write(unit, "(A,I3,A,A,T60,A,A)", " => SYMM(", k, "): ", text, "Symbol: ", Trim(symbol));
  }
}

}  // namespace QZTV_Symmetry

// Listings of a space group: the description written into the run's listing, the special
// Wyckoff positions, and a one-line table entry of an operator.
#include "symmetry/QZTV_Symmetry.h"

#include "numerics/QZTV_Math_General.h"
#include "platform/format.h"

#include <cmath>

namespace QZTV_Symmetry {

namespace {

// Turns space-group data into text lines and sends them to an output unit. Write_SpaceGroup_Info
// writes a header and then one of two endings: every operator with its symbol and the Wyckoff
// table, or a short two-column list of the reduced operators. Two-column parts are gathered in a
// Page first, because two entries share a line, and are written when complete.
// Write_Symop_Table_Line works on a single operator and depends on the current lattice:
// Lattice_State.Hexagonal selects the tables it quotes.
constexpr int Page_Lines = 192;
constexpr int Half_Width = 50;

// A page of lines with two entries each: odd entries on the left, even ones on the right.
struct Page {
  std::vector<std::string> lines = std::vector<std::string>(Page_Lines, std::string(2 * Half_Width, ' '));
  // The 1-based number of the line being filled, which moves on only after a right-hand entry.
  // After three entries it is 2; after four it is 3, a line that is still blank. After 384 entries
  // it is 193, past the last line, so callers must check it before adding more.
  int counter = 1;
  int entries = 0;
  void add(const std::string& entry) {
    ++entries;
    // The replacements below swap out exactly Half_Width characters, so the text must have that
    // length for the right-hand column to stay in place.
    const std::string text = detail::Pad(entry, Half_Width);
    std::string& line = lines[counter - 1];
    if (entries % 2 == 1) {
      line.replace(0, Half_Width, text);
    } else {
      line.replace(Half_Width, Half_Width, text);
      ++counter;
    }
  }
};

void write(int unit, const std::string& text) { platform::Write(unit, "(A)", text); }

}  // namespace

void Write_Wyckoff_Special_Positions(const Wyckoff_Block_Type& block, std::string_view symbol, std::optional<int> unit_arg,
                                     std::optional<bool> sorted) {
  const int unit = unit_arg.value_or(6);
  const int n = std::min(block.Orbit_Count, Max_Wyckoff_Orbits);
  if (n <= 0) return;
  // Holds 1-based orbit numbers, which is why the lookup below subtracts 1. Unless sorting by
  // position count is asked for, it stays 1 to n and the orbits keep their stored order.
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[i] = i + 1;
  if (sorted && *sorted) {
    std::vector<int> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) keys[i] = block.Orbits[i].Position_Count;
    QZTV_Math_General::Sort_I(keys, n, order);
  }
  write(unit, "");
  write(unit, " => Special Wyckoff Positions for " + detail::Trim(symbol));
  write(unit, " ");
  write(unit, "    Multp     Site        Representative Coordinates (centring translations excluded)");
  static const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  // The list runs backwards, and the site letter follows the place k rather than the orbit's own
  // number: with three orbits the lines are lettered c, b, a.
  for (int k = n; k >= 1; --k) {
    const Wyckoff_Orbit_Type& orbit = block.Orbits[order[k - 1] - 1];
    std::string mult = platform::Format("(I3)", orbit.Multiplicity);
    std::string site = detail::Pad(std::string(1, letters[k - 1]), 12);
    const int p = std::min(orbit.Position_Count, Max_Orbit_Positions);
    // Rounds up to rows of three: four positions take two rows, and an orbit without positions
    // prints none.
    for (int j = 0; j < (p + 2) / 3; ++j) {
      auto position = [&](int i) {
        // The last row may ask for up to two positions beyond p, so the index is checked against
        // the array's size and a blank field is used past its end.
        return detail::Pad(i < Max_Orbit_Positions ? orbit.Positions[i] : std::string(), Position_Text_Length);
      };
      platform::Write(unit, "(A,A,T15,A,T30,A,T50,A,T70,A)", "    ", mult, site, position(3 * j), position(3 * j + 1),
                      position(3 * j + 2));
      // Multiplicity and site letter appear only on an orbit's first row; blanks of the same width
      // keep later rows aligned.
      mult = "   ";
      site = std::string(12, ' ');
    }
    write(unit, " ");
  }
}

// The header is common to both forms. With full set, the centring vectors are listed for any
// lattice and the function returns after the complete operator list; otherwise they are listed
// only for a Z lattice and the reduced operators follow.
void Write_SpaceGroup_Info(const SpaceGroup_Type& g, std::optional<int> unit_arg, bool full) {
  const int unit = unit_arg.value_or(6);
  auto text_line = [&](const char* label, const std::string& value) {
    platform::Write(unit, "(A,A)", label, detail::Trim(value));
  };
  auto int_line = [&](const char* label, int value) { platform::Write(unit, "(A,I3)", label, value); };
  write(unit, "");
  write(unit, "");
  write(unit, "        Information on Space Group: ");
  write(unit, "        --------------------------- ");
  write(unit, "");
  int_line(" =>   Number of Space group: ", g.Number);
  text_line(" =>  Hermann-Mauguin Symbol: ", g.HM_Symbol);
  text_line(" =>             Hall Symbol: ", g.Hall_Symbol);
  // A text of fewer than two characters is treated as absent and its line is left out; the setting
  // choice follows the same rule.
  if (detail::Trim(g.Generalised_Hall).size() >= 2) text_line(" => Generalized Hall Symbol: ", g.Generalised_Hall);
  if (detail::Trim(g.Setting_Choice).size() >= 2) text_line(" =>    Table Setting Choice: ", g.Setting_Choice);
  text_line(" =>            Setting Type: ", g.Setting_Text);
  text_line(" =>          Crystal System: ", g.Crystal_System);
  text_line(" =>              Laue Class: ", g.Laue_Class);
  text_line(" =>             Point Group: ", g.Point_Group);
  text_line(" =>         Bravais Lattice: ", g.Lattice_Letter);
  text_line(" =>          Lattice Symbol: ", g.Bravais_Symbol);
  int_line(" =>  Reduced Number of S.O.: ", g.Reduced_Count);
  int_line(" =>    General multiplicity: ", g.Multiplicity);
  text_line(" =>          Centrosymmetry: ", g.Centro_Text);
  int_line(" =>  Generators (exc. -1&L): ", g.Generator_Count);
  platform::Write(unit, "(A,F6.3,A,F6.3)", " =>         Asymmetric unit: ", g.Asym_Min[0], " <= x <= ", g.Asym_Max[0]);
  platform::Write(unit, "(A,F6.3,A,F6.3)", std::string(29, ' '), g.Asym_Min[1], " <= y <= ", g.Asym_Max[1]);
  platform::Write(unit, "(A,F6.3,A,F6.3)", std::string(29, ' '), g.Asym_Min[2], " <= z <= ", g.Asym_Max[2]);
  // Code 0 is what Hall_Symbol_To_Symops sets for an inversion centre away from the origin, the
  // case in which it fills in the centre.
  if (g.Centro_Code == 0) text_line(" =>               Centre at: ", detail::Vector_Fraction_Text_9(g.Centre));

  const bool z_lattice = detail::Trim(g.Lattice_Letter) == "Z";
  if (z_lattice || full) {
    if (z_lattice)
      platform::Write(unit, "(A,I3)", " => Non-conventional Centring vectors:", g.Lattice_Count);
    else
      platform::Write(unit, "(A,I3)", " => Centring vectors:", g.Lattice_Count - 1);
    Page page;
    const int vectors = std::min<int>(g.Lattice_Count, int(g.Centring_Vectors.size()));
    // The first centring vector is the null one and is not listed, so Latt(1) shows the second
    // element of the array.
    for (int i = 2; i <= vectors; ++i) {
      // A page has room for 384 entries; a larger lattice does not occur.
      if (page.counter > Page_Lines) break;
      const std::string v = detail::Cut(detail::Vector_Fraction_Text_9(g.Centring_Vectors[i - 1]), 40);
      page.add(platform::Format("(A,I2,A,A)", " => Latt(", i - 1, "): ", v));
    }
    // The limit is needed because a completely filled page leaves the counter at 193. After an
    // even number of entries the counter's own line is blank and is written too.
    for (int l = 1; l <= std::min(page.counter, Page_Lines); ++l) write(unit, page.lines[l - 1]);
  }

  if (full) {
    write(unit, "");
    write(unit, " => List of all Symmetry Operators and Symmetry Symbols");
    write(unit, "");
    // The multiplicity and the stored texts are separate sizes, so both bound the loop.
    for (int k = 1; k <= g.Multiplicity && k <= int(g.Operator_Texts.size()); ++k) {
      Mat3I r{};
      Vec3 t{};
      // The operator is read back from its text because the element symbol is worked out from a
      // rotation and a translation.
      Read_Symop_Text(g.Operator_Texts[k - 1], 1, r, t);
      const std::string symbol = detail::Cut(Symmetry_Element_Symbol(r, t), 100);
      platform::Write(unit, "(A,I3,A,A,T50,A,A)", " => SYMM(", k, "): ", detail::Trim(g.Operator_Texts[k - 1]),
                      "Symbol: ", symbol);
    }
    // No sorting is requested, so the orbits keep their stored order.
    if (g.Wyckoff.Orbit_Count > 0) Write_Wyckoff_Special_Positions(g.Wyckoff, g.HM_Symbol, unit);
    return;
  }

  write(unit, "");
  write(unit, " => List of S.O. without inversion and lattice centring translations");
  Page page;
  for (int k = 1; k <= g.Reduced_Count && k <= int(g.Operator_Texts.size()); ++k) {
    page.add(platform::Format("(A,I3,A,A)", " => SYMM(", k, "): ", detail::Trim(g.Operator_Texts[k - 1])));
    // After 382 entries 191 lines are full and the counter reaches 192. That last line is kept for
    // the note, so the list stops here and the counter stays within the page for the loop that
    // writes it.
    if (page.counter >= Page_Lines) {
      page.counter = Page_Lines;
      page.lines[Page_Lines - 1] = detail::Trim(page.lines[Page_Lines - 1]) + "   <= Maximum number of lines exhausted!";
      break;
    }
  }
  for (int l = 1; l <= page.counter; ++l) write(unit, detail::Trim(page.lines[l - 1]));
}

void Write_Symop_Table_Line(int unit, int number, const Mat3I& rot, const Vec3& trans, float phase, bool magnetic) {
  // Clears any earlier error, so that one found after the call arose here.
  Init_Err_Symmetry();
  const bool hex = Lattice_State.Hexagonal;
  int e = 0;
  // The search covers table entries 25 to 36 on hexagonal axes and 1 to 24 otherwise. The sign of
  // the result is kept and used below; 0 means no match.
  Get_Rotation_Index(rot, hex ? 25 : 1, hex ? 36 : 24, e);
  const std::string text = detail::Cut(Symop_To_Text(rot, trans), 35);
  int i = 0;
  // Folds the signed index into one 1-based row, with negative indices in the second half. On
  // hexagonal axes 25 to 36 become 1 to 12 and -25 to -36 become 13 to 24; otherwise 5 stays 5 and
  // -5 becomes 29. Index 0 leaves row 0, which the range test below rejects.
  if (e != 0) i = hex ? (e > 0 ? e - 24 : -e - 12) : (e > 0 ? e : -e + 24);
  const bool found = hex ? (i >= 1 && i <= 24) : (i >= 1 && i <= 48);
  // A rotation outside the tables has no entry to quote; the error state tells the caller.
  const std::string element = found ? std::string(hex ? Hexagonal_Element_Symbols[i - 1] : Cubic_Element_Symbols[i - 1]) : "";
  const std::string label = found ? std::string(hex ? Hexagonal_Operator_Labels[i - 1] : Cubic_Operator_Labels[i - 1]) : "";
  std::string seitz = "{";
  // The first character of the table text is dropped and a fixed width taken, 12 on hexagonal axes
  // and 8 otherwise. Without a table entry the rotation part of the symbol stays empty.
  if (found) seitz += hex ? std::string(Hexagonal_Operator_Texts[i - 1].substr(1, 12))
                          : std::string(Cubic_Operator_Texts[i - 1].substr(1, 8));
  seitz += "|";
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 16; ++k)
      if (std::fabs(std::fabs(trans[c]) - Special_Fractions[k]) < 0.0002f) {
        // The magnitude was matched without its sign, so the sign is written separately: -0.5
        // finds the entry for 0.5 and gets a minus in front. A component that matches no listed
        // fraction adds nothing to the symbol.
        seitz += trans[c] < 0.0f ? "-" : " ";
        seitz += Special_Fraction_Texts[k];
        break;
      }
  seitz += "}";
  platform::Write(unit, "(I4,8A)", number, " :: ", detail::Trim(element), " :: ", detail::Trim(label), " :: ",
                  detail::Trim(text), " :: ", detail::Trim(seitz));
  // The phase is used only in this second line. For a rotation outside the tables the line is
  // still written, with an empty moment text.
  if (magnetic) {
    const std::string moment =
        found ? (hex ? Hexagonal_Moment_Texts[i - 1] : Cubic_Moment_Texts[i - 1].substr(0, 13)) : std::string();
    platform::Write(unit, "(A,I2,3A,F12.4)", "      (", number, "): ", moment, " MPhas: ", phase);
  }
}

}  // namespace QZTV_Symmetry

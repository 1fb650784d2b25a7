// Naming a group built from generators: a Hall symbol is written from its operators and
// looked up among the tabulated settings.
#include "symmetry/QZTV_Symmetry.h"

#include "symmetry/QZTV_Symmetry_Tables.h"

#include <cstdlib>

namespace QZTV_Symmetry {

namespace {

// Each table row holds a proper rotation (determinant 1), so an improper operator has to be
// negated before it is compared. `reference` is blank except for the two diagonal marks, where it
// names the axis the diagonal is perpendicular to.
struct Axis_Row {
  int order;
  Mat3I rotation;
  char mark;
  char reference;
};

Mat3I rows(std::array<int, 9> v) { return Mat3I{{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}}}; }

// The rotations a Hall generator may have, with the axis mark and reference axis naming them.
const std::array<Axis_Row, 19> Hall_Axis_Rotations = {{
    {2, rows({1, 0, 0, 0, -1, 0, 0, 0, -1}), 'x', ' '},
    {2, rows({-1, 0, 0, 0, 1, 0, 0, 0, -1}), 'y', ' '},
    {2, rows({-1, 0, 0, 0, -1, 0, 0, 0, 1}), 'z', ' '},
    {2, rows({-1, 0, 0, 0, 0, -1, 0, -1, 0}), '\'', 'x'},
    {2, rows({0, 0, -1, 0, -1, 0, -1, 0, 0}), '\'', 'y'},
    {2, rows({0, -1, 0, -1, 0, 0, 0, 0, -1}), '\'', 'z'},
    {2, rows({-1, 0, 0, 0, 0, 1, 0, 1, 0}), '"', 'x'},
    {2, rows({0, 0, 1, 0, -1, 0, 1, 0, 0}), '"', 'y'},
    {2, rows({0, 1, 0, 1, 0, 0, 0, 0, -1}), '"', 'z'},
    {3, rows({1, 0, 0, 0, 0, -1, 0, 1, -1}), 'x', ' '},
    {3, rows({-1, 0, 1, 0, 1, 0, -1, 0, 0}), 'y', ' '},
    {3, rows({0, -1, 0, 1, -1, 0, 0, 0, 1}), 'z', ' '},
    {3, rows({0, 0, 1, 1, 0, 0, 0, 1, 0}), '*', ' '},
    {4, rows({1, 0, 0, 0, 0, -1, 0, 1, 0}), 'x', ' '},
    {4, rows({0, 0, 1, 0, 1, 0, -1, 0, 0}), 'y', ' '},
    {4, rows({0, -1, 0, 1, 0, 0, 0, 0, 1}), 'z', ' '},
    {6, rows({1, 0, 0, 0, 1, -1, 0, 1, 0}), 'x', ' '},
    {6, rows({0, 0, 1, 0, 1, 0, -1, 0, 1}), 'y', ' '},
    {6, rows({1, -1, 0, 1, 0, 0, 0, 0, 1}), 'z', ' '},
}};

// Shifts are in twelfths of a cell edge: {6, 0, 0} is half of the first edge, {3, 3, 3} a quarter
// of all three.
struct Letter {
  char name;
  Vec3I v;
};
// The order matters, because translation_letters takes the first entry that fits. With 'n' ahead
// of 'a', 'b' and 'c', {6, 6, 6} is written "n" and not "abc"; 'd' stands before 'u', 'v' and 'w'
// for the same reason.
const std::array<Letter, 8> Hall_Translation_Letters = {{{'n', {6, 6, 6}},
                                                         {'a', {6, 0, 0}},
                                                         {'b', {0, 6, 0}},
                                                         {'c', {0, 0, 6}},
                                                         {'d', {3, 3, 3}},
                                                         {'u', {3, 0, 0}},
                                                         {'v', {0, 3, 0}},
                                                         {'w', {0, 0, 3}}}};

// One generator of the symbol being built. The order is signed: negative for an improper
// operation, with -1 for an inversion that lies off the origin.
struct Descriptor {
  int order = 0;
  char mark = ' ';
  char reference = ' ';
  std::string translation;
};

// Brings a count of twelfths into 0..11. The remainder of a negative number is negative in C++,
// hence the added 48: -3 gives 45 and then 9.
int mod12(int v) { return ((v % 12) + 48) % 12; }

Vec3I reduce_by_lattice(const Vec3I& t, char lattice) {
  std::vector<Vec3I> centrings;
  switch (lattice) {
    case 'A': centrings = {{0, 6, 6}}; break;
    case 'B': centrings = {{6, 0, 6}}; break;
    case 'C': centrings = {{6, 6, 0}}; break;
    case 'I': centrings = {{6, 6, 6}}; break;
    case 'R': centrings = {{8, 4, 4}, {4, 8, 8}}; break;
    case 'F': centrings = {{6, 6, 0}, {6, 0, 6}, {0, 6, 6}}; break;
    default: return t;
  }
  Vec3I held = t;
  for (const Vec3I& v : centrings) {
    const Vec3I candidate{(t[0] - v[0] + 48) % 12, (t[1] - v[1] + 48) % 12, (t[2] - v[2] + 48) % 12};
    if (candidate[0] + candidate[1] + candidate[2] < held[0] + held[1] + held[2]) held = candidate;
  }
  return held;
}

// Greedy split into at most three letters: each pass subtracts the first letter that fits in all
// components. {9, 3, 3} takes 'a', leaving {3, 3, 3}, which is 'd', so the result is "ad". A
// remainder that no letter fits is dropped without a sign to the caller.
std::string translation_letters(Vec3I t) {
  std::string out;
  for (int pass = 0; pass < 3 && t != Vec3I{0, 0, 0}; ++pass) {
    for (const Letter& l : Hall_Translation_Letters)
      if (l.v[0] <= t[0] && l.v[1] <= t[1] && l.v[2] <= t[2]) {
        out += l.name;
        for (int c = 0; c < 3; ++c) t[c] -= l.v[c];
        break;
      }
  }
  return out;
}

// The identity and its negative are not in the table, and neither is the opposite sense of a 3-,
// 4- or 6-fold, so such operators are passed over when generators are chosen.
bool in_axis_table(const Mat3I& r) {
  const Mat3I m = detail::Negate(r);
  for (const Axis_Row& row : Hall_Axis_Rotations)
    if (row.rotation == r || row.rotation == m) return true;
  return false;
}

}  // namespace

// Sorts a copy of the reduced operators by rotation order, selects up to four generators as
// descriptors, orders and writes them, then searches the table. Both error exits leave `group` and
// `symbol_out` as they were.
void Identify_Group_Setting(SpaceGroup_Type& group, std::string& symbol_out) {
  std::string symbol;
  std::vector<Descriptor> desc;
  const int n = std::min<int>(group.Reduced_Count, int(group.Operators.size()));
  if (n > 24) {
    Set_Symmetry_Error(" Too many operators in the reduced set to identify the setting");
    return;
  }
  std::vector<Symmetry_Operator_Type> ops(group.Operators.begin(), group.Operators.begin() + n);
  const char lattice = group.Lattice_Letter.empty() ? ' ' : group.Lattice_Letter[0];

  if (group.Centro_Code == 0 || group.Centro_Code == 1) symbol = std::string(1, lattice);
  else if (group.Centro_Code == 2) symbol = std::string("-") + lattice;

  if (group.Centro_Code == 0) {
    Vec3I t{};
    // An inversion at c carries the translation 2c, and 2c in twelfths is 24c. A centre at 1/4
    // along the first axis gives 6, written 'a'.
    for (int c = 0; c < 3; ++c) t[c] = detail::Nint(24.0f * group.Centre[c]);
    Descriptor d;
    d.order = -1;
    d.mark = 'z';
    d.translation = translation_letters(reduce_by_lattice(t, lattice));
    desc.push_back(d);
  }

  // Keep the operators whose rotation (or its negative) names a Hall axis.
  for (auto& op : ops)
    if (!in_axis_table(op.Rotation)) op.Rotation = Mat3I{};
  // The zero matrix marks an operator discarded just above. It counts as order 0, so the loop over
  // 6, 4, 3 and 2 skips it.
  auto abs_order = [](const Mat3I& r) { return r == Mat3I{} ? 0 : std::abs(Get_Rotation_Type(r)); };
  int counts[7] = {};
  for (const auto& op : ops) counts[abs_order(op.Rotation)]++;
  int s = 0;
  // Gathers the usable operators at the front, highest order first; s ends as their number. s
  // cannot overtake k, so a swap moves back just an operator already scanned and found to be of
  // another order.
  for (int o : {6, 4, 3, 2}) {
    if (counts[o] == 0) continue;
    for (int k = 0; k < n; ++k)
      if (ops[k].Rotation != Mat3I{} && abs_order(ops[k].Rotation) == o) {
        std::swap(ops[k], ops[s]);
        ++s;
      }
  }
  // With no axis operator the group is described by a one-fold, which gives "P 1" or "-P 1".
  if (s == 0) {
    Descriptor d;
    d.order = 1;
    d.mark = 'z';
    desc.push_back(d);
  }
  int front[7] = {};
  for (int l = 0; l < s; ++l) front[abs_order(ops[l].Rotation)]++;
  // The square of a 6-fold is already a 3-fold, so 3-folds add nothing here; zeroing their count
  // makes the loop below skip them.
  if (front[6] > 0) front[3] = 0;

  for (int l = 0; l < s; ++l) {
    const Mat3I& r = ops[l].Rotation;
    const int type = Get_Rotation_Type(r);
    const int o = std::abs(type);
    if (front[o] == 0) continue;
    // An improper operator is named after the rotation it contains: the mirror with diagonal 1, 1,
    // -1 negates to the 2-fold along z and is recorded with order -2.
    const Mat3I proper = type < 0 ? detail::Negate(r) : r;
    char mark = ' ', reference = ' ';
    for (const Axis_Row& row : Hall_Axis_Rotations)
      if (row.order == o && row.rotation == proper) {
        mark = row.mark;
        reference = row.reference;
        break;
      }
    Vec3I t{};
    for (int c = 0; c < 3; ++c) t[c] = mod12(detail::Nint(12.0f * ops[l].Translation[c]));
    t = reduce_by_lattice(t, lattice);
    std::string part;
    // A 3- or 6-fold whose shift lies wholly along its axis is written with a screw digit: for a
    // 6-fold a shift of 2 twelfths is 1/6 and gives '1'. Clearing t[a] keeps the same shift from
    // being written again as letters. A half shift (6) has no digit here and goes on to the
    // letters.
    if ((o == 3 || o == 6) && (mark == 'x' || mark == 'y' || mark == 'z')) {
      const int a = mark - 'x';
      if (t[(a + 1) % 3] == 0 && t[(a + 2) % 3] == 0) {
        char digit = ' ';
        if (o == 3) digit = t[a] == 4 ? '1' : t[a] == 8 ? '2' : ' ';
        else digit = t[a] == 2 ? '1' : t[a] == 4 ? '2' : t[a] == 8 ? '4' : t[a] == 10 ? '5' : ' ';
        if (digit != ' ') {
          part = std::string(1, digit);
          t[a] = 0;
        }
      }
    }
    part += translation_letters(t);

    // The highest order present decides which axes generate the group: 6 along z with a diagonal
    // about z, 4 along z with the '*' 3-fold and 2 along x, and so on. A lone operator is kept
    // whatever its axis. The reference is kept for diagonals because the removal step below reads
    // it.
    bool record = false;
    bool keep_reference = false;
    if (s == 1) {
      record = true;
    } else if (front[6] > 0) {
      if (o == 6 && mark == 'z') record = true;
      if (o == 2 && (mark == '\'' || mark == '"') && reference == 'z') record = keep_reference = true;
    } else if (front[4] > 0) {
      record = (o == 4 && mark == 'z') || (o == 3 && mark == '*') || (o == 2 && mark == 'x');
    } else if (front[3] > 0) {
      if (o == 3 && (mark == 'z' || mark == '*')) record = true;
      if (o == 2 && (mark == 'z' || mark == 'x' || mark == '\'' || mark == '"')) record = keep_reference = true;
    } else {
      record = o == 2 && (mark == 'z' || mark == 'x');
    }
    if (!record) continue;
    if (desc.size() == 4) {
      Set_Symmetry_Error(" Error in generators");
      return;
    }
    Descriptor d;
    d.order = type;
    d.mark = mark;
    d.reference = keep_reference ? reference : ' ';
    d.translation = part.substr(0, 3);
    desc.push_back(d);
  }

  // Of a "'" and a double-quote diagonal only one stays.
  if (desc.size() >= 2) {
    int Y = -1, Z = -1;
    for (int i = 0; i < int(desc.size()); ++i) {
      if (desc[i].mark == '\'') Y = i;
      if (desc[i].mark == '"') Z = i;
    }
    // The diagonal whose reference is z is preferred: if "'" has it, the double-quote entry goes,
    // otherwise "'" goes.
    if (Y >= 0 && Z >= 0) desc.erase(desc.begin() + (desc[Y].reference == 'z' ? Z : Y));
  }

  // The order of the notation: higher orders first, 3-folds and the inversion last.
  auto ao = [&](int i) { return std::abs(desc[i].order); };
  auto move_to_end = [&](int i) {
    // The copy must come before the erase, which overwrites the element.
    Descriptor d = desc[i];
    desc.erase(desc.begin() + i);
    desc.push_back(d);
  };
  // Puts the higher order first and, at equal order, the z axis first, since the writing step
  // leaves out the mark of a leading z.
  auto two_term = [&]() {
    if (ao(0) < ao(1) || (ao(0) == ao(1) && desc[1].mark == 'z')) std::swap(desc[0], desc[1]);
  };
  if (desc.size() == 2) {
    two_term();
  } else if (desc.size() == 3) {
    // For example 4z, 3*, 2x becomes 4z, 2x, 3* by the second test and is written "4 2 3".
    if (ao(0) == 1 || ao(0) == 3) move_to_end(0);
    if (ao(1) == 1 || ao(1) == 3) std::swap(desc[1], desc[2]);
    two_term();
  } else if (desc.size() == 4) {
    if (ao(0) == 1) move_to_end(0);
    if (ao(1) == 1) move_to_end(1);
    if (ao(2) == 1) std::swap(desc[2], desc[3]);
    if (ao(0) == 3) {
      Descriptor d = desc[0];
      desc.erase(desc.begin());
      desc.insert(desc.begin() + 2, d);
    }
    if (ao(1) == 3) std::swap(desc[1], desc[2]);
    two_term();
  }

  // Writing the symbol.
  for (int i = 0; i < int(desc.size()); ++i) {
    const Descriptor& d = desc[i];
    symbol += ' ';
    symbol += std::to_string(d.order);
    bool write_mark = true;
    const int o = std::abs(d.order);
    // A mark is left out where position and preceding order imply it: z on the first generator, x
    // on a 2-fold after order 2 or 4, "'" on a 2-fold after order 3 or 6. Dropping a different
    // mark would make the symbol name another axis.
    if (i == 0) {
      write_mark = d.mark != 'z';
    } else if (i == 1) {
      if (o == 2) {
        const int o1 = ao(0);
        if (((o1 == 2 || o1 == 4) && d.mark == 'x') || ((o1 == 3 || o1 == 6) && d.mark == '\'') || o1 == 1)
          write_mark = false;
      } else if (o == 1) {
        write_mark = false;
      }
    } else if (i == 2) {
      write_mark = !(o == 3 || o == 1);
    } else {
      write_mark = false;
    }
    if (write_mark && d.mark != ' ') symbol += d.mark;
    symbol += d.translation;
  }
  const std::size_t first_minus = symbol.find('-');
  const std::size_t last_minus = symbol.rfind('-');
  // With the centre already given by the leading minus, "-P -2c" and "-P 2c" are the same group;
  // the last minus is the one removed.
  if (first_minus != std::string::npos && last_minus != first_minus) symbol.erase(last_minus, 1);

  // Look the symbol up among the tabulated settings.
  using QZTV_Symmetry_Tables::SpaceGroup_Info_Table;
  // The key is taken before the leading blank is added below, so it starts at the lattice letter
  // or the minus.
  const std::string key = detail::Cut(symbol, 16);
  int match = 0;
  for (int r = 1; r <= int(SpaceGroup_Info_Table.size()); ++r)
    if (detail::Trim(SpaceGroup_Info_Table[r - 1].Hall_Symbol) == key) {
      match = r;
      break;
    }
  if (match > 0) {
    // Rows up to 502 also imply the size of the reduced set, for instance 2 operators for rows 15
    // to 162. A different size cancels the match; later rows are not tested.
    int required = -1;
    if (match <= 14) required = 1;
    else if (match <= 162) required = 2;
    else if (match <= 426) required = 4;
    else if (match <= 494) required = 8;
    else if (match <= 502) required = 3;
    if (required >= 0 && group.Reduced_Count != required) match = 0;
  }
  if (symbol.empty() || symbol[0] != '-') symbol = " " + symbol;
  symbol = detail::Cut(symbol, 40);

  if (match > 0) {
    const auto& rec = SpaceGroup_Info_Table[match - 1];
    group.Number = rec.Group_Number;
    group.HM_Symbol = detail::Cut(rec.HM_Symbol, 20);
    group.Hall_Symbol = detail::Cut(rec.Hall_Symbol, 16);
    Laue_Class_Symbol(rec.Laue_Number, group.Laue_Class);
    Point_Group_Symbol(rec.Point_Group_Number, group.Point_Group);
    group.Setting_Choice = detail::Cut(rec.Setting_Text, 5);
    group.Setting_Text = "Tabulated Setting";
    for (int c = 0; c < 3; ++c) {
      // The table stores asymmetric unit limits in 24ths, so 12 becomes 0.5. The first three
      // entries are minima, the next three maxima.
      group.Asym_Min[c] = float(rec.Asym_Unit[c]) / 24.0f;
      group.Asym_Max[c] = float(rec.Asym_Unit[c + 3]) / 24.0f;
    }
  } else {
    // Without a match the number, Hall symbol, Laue class and point group keep the values they
    // came with.
    group.HM_Symbol = "Unknown";
    group.Setting_Choice = "Gen.";
    group.Setting_Text = "Non-standard Setting";
  }
  symbol_out = symbol;
}

void Identify_Group_Setting(SpaceGroup_Type& group) {
  std::string symbol;
  Identify_Group_Setting(group, symbol);
}

}  // namespace QZTV_Symmetry

// Rotation types, the rotations of the cubic and hexagonal tables, crystal systems, point
// groups and Laue classes, also of any set of rotations.
#include "symmetry/QZTV_Symmetry_Laue.h"

#include "numerics/QZTV_Math_General.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace QZTV_Symmetry {

// The determinant separates proper from improper rotations and the trace gives the order, because
// a proper rotation by an angle x has the trace 1 + 2 cos x on whatever axes it is written. A
// quarter turn has the trace 1 and gives 4. The improper cases are the same table for the negated
// matrix, so a mirror with trace 1 is minus a two-fold axis (trace -1) and gives -2. A determinant
// other than 1 or -1, or a trace outside the lists, gives 0, which callers take as "no
// crystallographic rotation".
int Get_Rotation_Type(const Mat3I& rot) {
  const int det = detail::Determinant_I(rot);
  const int trace = QZTV_Math_General::Trace_I(rot);
  if (det == 1) {
    switch (trace) {
      case 3: return 1;
      case -1: return 2;
      case 0: return 3;
      case 1: return 4;
      case 2: return 6;
      default: return 0;
    }
  }
  if (det == -1) {
    switch (trace) {
      case -3: return -1;
      case 1: return -2;
      case 0: return -3;
      case -1: return -4;
      case -2: return -6;
      default: return 0;
    }
  }
  return 0;
}

// Searches the 1-based table range for the matrix itself, then for its negative, and reports the
// second kind with a minus sign: a mirror whose negative is entry 34 gives -34. The whole range is
// searched for a direct match before a negated one counts. Positions outside 1 to 36 are skipped.
void Get_Rotation_Index(const Mat3I& rot, int first, int last, int& index) {
  Init_Err_Symmetry();
  for (int j = first; j <= last; ++j)
    if (j >= 1 && j <= 36 && rot == Rotation_Matrices[j - 1]) {
      index = j;
      return;
    }
  const Mat3I minus = detail::Negate(rot);
  for (int j = first; j <= last; ++j)
    if (j >= 1 && j <= 36 && minus == Rotation_Matrices[j - 1]) {
      index = -j;
      return;
    }
  // An empty range is no error: index keeps the value the caller gave it.
  if (first > last) return;
  index = 0;
  std::string message = " Try to re-write your S.O. using a rotational part";
  if (first == 1 && last == 24)
    message += " identical to a S.O. of the space group P m -3 m";
  else if (first == 25 && last == 36)
    message += " identical to a S.O. of the space group P 6/m m m";
  else
    message += " identical to a S.O. of the space group P m -3 m or P 6/m m m";
  Set_Symmetry_Error(message);
}

// Counts the rotation types and takes the highest symmetry whose axis count fits. The counts
// suppose one operator per rotation and one of each pair R and -R: the cubic class m-3 has to come
// as 12 operators with 8 three-fold ones, since the full 24 would give 16 and miss the first test.
void Crystal_System_From_Symops(int n, std::span<const Mat3I> rotations, int& crystal_system, std::string& family) {
  int p2 = 0, p3 = 0, p4 = 0, p6 = 0, m2 = 0, m3 = 0, m4 = 0, m6 = 0;
  for (int i = 0; i < n && i < int(rotations.size()); ++i) {
    switch (Get_Rotation_Type(rotations[i])) {
      case 2: ++p2; break;
      case 3: ++p3; break;
      case 4: ++p4; break;
      case 6: ++p6; break;
      case -2: ++m2; break;
      case -3: ++m3; break;
      case -4: ++m4; break;
      case -6: ++m6; break;
      case 1: case -1: break;
      default:
        // A matrix of type 0 ends the search with an error, and crystal_system and family stay as
        // they came in.
        Set_Symmetry_Error(" Axes rotation wrong");
        return;
    }
  }
  char letter;
  // The order of the tests matters. A six-fold group also holds two three-fold rotations (the
  // square and the fourth power), so hexagonal has to be asked before trigonal; the squares of
  // four-fold rotations are two-fold, so tetragonal comes before the two-fold counts.
  if (p3 + m3 == 8) { crystal_system = 7; letter = 'c'; }
  else if (p6 + m6 == 2) { crystal_system = 6; letter = 'h'; }
  else if (p3 + m3 == 2) { crystal_system = 5; letter = 'h'; }
  else if (p4 + m4 == 2) { crystal_system = 4; letter = 't'; }
  else if (p2 + m2 == 3) { crystal_system = 3; letter = 'o'; }
  else if (p2 + m2 == 1) { crystal_system = 2; letter = 'm'; }
  else { crystal_system = 1; letter = 'a'; }
  // Just the first character is replaced, so an empty string first needs one to write to.
  if (family.empty()) family = " ";
  family[0] = letter;
}

void Crystal_System_From_Symop_Texts(int n, std::span<const std::string> texts, int& crystal_system,
                                     std::string& family) {
  // The matrices start as zero. If fewer than n texts are given, the rest stay zero, have type 0
  // and make the call below report an error.
  std::vector<Mat3I> rotations(std::size_t(std::max(n, 0)));
  for (int i = 0; i < n && i < int(texts.size()); ++i) Read_Symop_Text(texts[i], 1, rotations[i]);
  Crystal_System_From_Symops(n, rotations, crystal_system, family);
}

// Finds the classes from the number of reduced operators, the counts of each rotation type and,
// where one group has several settings, the table index of a symmetry element. N leaves out the
// centre, so m-3 is met with N = 12 and m-3m with N = 24. A combination that fits no branch leaves
// both strings empty.
void Point_Group_From_Symops(const SpaceGroup_Type& group, std::string& laue_class, std::string& point_group) {
  laue_class.clear();
  point_group.clear();
  Init_Err_Symmetry();
  const int N = group.Reduced_Count;
  if (N == 0) {
    Set_Symmetry_Error(" No symmetry operators are given");
    return;
  }
  // Indexed directly by the order of the rotation, proper ones in p and improper ones in m, hence
  // seven places for the orders up to 6.
  int p[7] = {}, m[7] = {};
  const int limit = std::min<int>(N, int(group.Operators.size()));
  for (int i = 0; i < limit; ++i) {
    const int t = Get_Rotation_Type(group.Operators[i].Rotation);
    if (t == 0) {
      Set_Symmetry_Error(" Rotation Not Determined");
      return;
    }
    if (t > 0) ++p[t];
    else ++m[-t];
  }
  // Code 0 (centre away from the origin) and code 2 (centre at the origin) both count as centric.
  const bool centric = group.Centro_Code != 1;
  // The table index of the first operator of a rotation type, over a range of the tables.
  auto first_index = [&](int type, int first, int last, bool& found) {
    found = false;
    for (int i = 0; i < limit; ++i)
      if (Get_Rotation_Type(group.Operators[i].Rotation) == type) {
        found = true;
        int index = 0;
        Get_Rotation_Index(group.Operators[i].Rotation, first, last, index);
        return index;
      }
    return 0;
  };
  bool found = false;
  if (p[3] + m[3] == 8) {
    if (N == 12) {
      point_group = centric ? "m-3" : "23";
      laue_class = "m-3";
    } else if (N == 24) {
      // The three four-fold axes give two quarter turns each, so six operators of type 4 or of
      // type -4 tell 432 from -43m.
      if (centric) point_group = "m-3m";
      else if (p[4] == 6) point_group = "432";
      else if (m[4] == 6) point_group = "-43m";
      laue_class = "m-3m";
    }
  } else if (p[6] + m[6] == 2) {
    if (N == 6) {
      if (centric) point_group = "6/m";
      else if (p[6] == 2) point_group = "6";
      else if (m[6] == 2) point_group = "-6";
      laue_class = "6/m";
    } else if (N == 12) {
      if (centric) {
        point_group = "6/mmm";
      } else {
        if (m[6] == 2) {
          // The orientation of the two-fold axes, read from the hexagonal part of the table,
          // separates the two settings of this group.
          const int index = first_index(2, 25, 36, found);
          if (found) point_group = index == 31 ? "-62m" : "-6m2";
        }
        // Seven two-fold rotations are the six across the main axis and the cube of the six-fold
        // rotation.
        if (p[6] == 2 && p[2] == 7) point_group = "622";
        if (p[6] == 2 && m[2] == 6) point_group = "6mm";
      }
      laue_class = "6/mmm";
    }
  } else if (p[3] + m[3] == 2) {
    if (N == 3) {
      point_group = centric ? "-3" : "3";
      // On rhombohedral axes the settings 32 and 312 are not told apart, so no table index is
      // needed here.
      laue_class = "-3";
    } else if (N == 6 && !group.Hexagonal_Axes) {
      if (centric) point_group = "-3m";
      else if (p[2] == 3) point_group = "32";
      else if (m[2] == 3) point_group = "3m";
      laue_class = "-3m";
    } else if (N == 6) {
      if (centric) {
        const int index = first_index(-2, 25, 36, found);
        if (found) point_group = laue_class = (index == -34) ? "-31m" : "-3m";
      } else {
        if (p[2] == 3) {
          const int index = first_index(2, 25, 36, found);
          if (index == 34) {
            point_group = "312";
            laue_class = "-31m";
          } else {
            point_group = "32";
            laue_class = "-3m";
          }
        }
        if (m[2] == 3) {
          const int index = first_index(-2, 25, 36, found);
          // Mirrors are found through their negated matrix, so the entry that is 34 for a two-fold
          // axis appears as -34 here.
          if (index == -34) {
            point_group = "31m";
            laue_class = "-31m";
          } else {
            point_group = "3m";
            laue_class = "-3m";
          }
        }
      }
    }
  } else if (p[4] + m[4] == 2) {
    if (N == 4) {
      if (centric) point_group = "4/m";
      else if (p[4] == 2) point_group = "4";
      else if (m[4] == 2) point_group = "-4";
      laue_class = "4/m";
    } else if (N == 8) {
      if (centric) {
        point_group = "4/mmm";
      } else {
        if (m[4] == 2) {
          const int index = first_index(-2, 1, 24, found);
          if (found) point_group = index == -4 ? "-4m2" : "-42m";
        }
        // Five two-fold rotations are the four across the main axis and the square of the
        // four-fold one.
        if (p[4] == 2 && p[2] == 5) point_group = "422";
        if (p[4] == 2 && m[2] == 4) point_group = "4mm";
      }
      laue_class = "4/mmm";
    }
  } else if (p[2] + m[2] == 3) {
    if (centric) {
      point_group = "mmm";
    } else {
      if (p[2] == 3) point_group = "222";
      if (m[2] == 2) {
        // The single two-fold axis decides where the 2 stands in the symbol: entry 4 puts it
        // first, entry 3 second, another entry third.
        const int index = first_index(2, 1, 24, found);
        if (found) point_group = index == 4 ? "2mm" : index == 3 ? "m2m" : "mm2";
      }
    }
    laue_class = "mmm";
  } else if (p[2] + m[2] == 1) {
    if (centric) point_group = "2/m";
    else if (p[2] == 1) point_group = "2";
    else if (m[2] == 1) point_group = "m";
    laue_class = "2/m";
  } else if (N == 1) {
    point_group = centric ? "-1" : "1";
    laue_class = "-1";
  }
}

namespace {

// The distinct proper rotations det(R) R of a set: the rotation group of its Laue class.
std::vector<Mat3I> Proper_Rotations(std::span<const Mat3I> rotations) {
  std::vector<Mat3I> proper;
  for (const Mat3I& r : rotations) {
    const int d = detail::Determinant_I(r);
    if (d != 1 && d != -1) continue;
    // Negating a 3 x 3 matrix changes the sign of its determinant: the mirror diag(1, -1, 1)
    // becomes the two-fold rotation diag(-1, 1, -1). R and -R thus fall together, which is the
    // centre a Laue class adds.
    const Mat3I p = d == 1 ? r : detail::Negate(r);
    if (std::find(proper.begin(), proper.end(), p) == proper.end()) proper.push_back(p);
  }
  return proper;
}

// Each row and column holds one entry, +1 or -1: the rotation maps the cell edges onto each
// other, as a three-fold axis along a body diagonal does on rhombohedral axes.
bool Signed_Permutation(const Mat3I& r) {
  for (int i = 0; i < 3; ++i) {
    int row = 0, column = 0;
    for (int j = 0; j < 3; ++j) {
      row += std::abs(r[i][j]);
      column += std::abs(r[j][i]);
    }
    // With integer entries a sum of absolute values of 1 leaves one entry of +1 or -1 and two
    // zeros. The three-fold rotation on hexagonal axes has a row with two non-zero entries and
    // fails.
    if (row != 1 || column != 1) return false;
  }
  return true;
}

}  // namespace

std::string Laue_Class_From_Rotations(std::span<const Mat3I> rotations) {
  const std::vector<Mat3I> proper = Proper_Rotations(rotations);
  // The products of the set must stay in it: a set that is no group has no Laue class.
  for (const Mat3I& a : proper)
    for (const Mat3I& b : proper) {
      Mat3I c{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
      // A finite, non-empty set of invertible matrices closed under products also holds the
      // identity and the inverses, so no further group test is needed. The identity with a quarter
      // turn alone returns an empty class, as the half turn is missing.
      if (std::find(proper.begin(), proper.end(), c) == proper.end()) return {};
    }
  // The class is given in the orientation the cell ties take: the principal axis along c (on
  // hexagonal axes, or of a tetragonal cell), the three-fold axis along a + b + c on
  // rhombohedral axes, the two-fold axes of an orthorhombic group along the edges and those of a
  // cubic one too. A group described on other axes has no class here, and its cell no ties.
  int fours = 0, sixes = 0;
  bool rhombohedral = false, two_fold_along_a = false, off_axis = false;
  // The columns are the images of the cell edges, so a third column of (0, 0, 1) means that c is
  // left in place.
  const auto along_c = [](const Mat3I& r) { return r[2][2] == 1 && r[0][2] == 0 && r[1][2] == 0; };
  const auto along_body_diagonal = [](const Mat3I& r) {
    for (const auto& row : r)
      for (int v : row)
        if (v < 0) return false;
    return true;
  };
  bool diagonal = true;
  for (const Mat3I& r : proper) {
    const int t = Get_Rotation_Type(r);
    if (t == 4) ++fours;
    if (t == 6) ++sixes;
    if (t == 3 && Signed_Permutation(r)) rhombohedral = true;
    if (t == 2 && r[0][0] == 1 && r[1][0] == 0 && r[2][0] == 0) two_fold_along_a = true;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (i != j && r[i][j] != 0) diagonal = false;
  }
  // A second pass, because the tests depend on sixes and rhombohedral, which are final only after
  // the whole set was seen.
  for (const Mat3I& r : proper) {
    const int t = Get_Rotation_Type(r);
    // Twelve or more rotations without a six-fold one are cubic; 622 also has twelve but two of
    // them are six-fold.
    const bool cubic = proper.size() >= 12 && sixes == 0;
    if ((t == 4 && !cubic) || t == 6 || (t == 3 && !rhombohedral && !cubic)) off_axis = off_axis || !along_c(r);
    if (t == 3 && rhombohedral && !cubic) off_axis = off_axis || !along_body_diagonal(r);
    if (t == 3 && cubic) off_axis = off_axis || !Signed_Permutation(r);
  }
  if (off_axis) return {};
  // The cases are the orders of the proper rotation group, half the order of the Laue class. The
  // empty set, size 0, ends in the default.
  switch (proper.size()) {
    case 1: return "-1";
    case 2: return "2/m";
    case 3: return rhombohedral ? "-3 R" : "-3";
    case 4:
      if (fours > 0) return "4/m";
      return diagonal ? "mmm" : std::string();
    case 6:
      if (sixes > 0) return "6/m";
      if (rhombohedral) return "-3m R";
      return two_fold_along_a ? "-3m1" : "-31m";
    case 8: return "4/mmm";
    case 12: return sixes > 0 ? "6/mmm" : "m-3";
    case 24: return "m-3m";
    default: return {};
  }
}

// Gives 'a', 'b' or 'c' for a set with one two-fold rotation besides the identity, and a blank
// otherwise. For diag(-1, 1, -1) the entry 1 stands in the second place and gives 'b'.
char Unique_Axis_From_Rotations(std::span<const Mat3I> rotations) {
  const std::vector<Mat3I> proper = Proper_Rotations(rotations);
  if (proper.size() != 2) return ' ';
  for (const Mat3I& r : proper) {
    if (Get_Rotation_Type(r) != 2) continue;
    for (int i = 0; i < 3; ++i)
      if (r[i][i] == 1) return char('a' + i);
  }
  return ' ';
}

// Numbers run from 1 to 16; outside them an error is set and symbol keeps its old value.
void Laue_Class_Symbol(int number, std::string& symbol) {
  Init_Err_Symmetry();
  if (number < 1 || number > 16) {
    Set_Symmetry_Error(" Laue Number Incorrect");
    return;
  }
  symbol = detail::Trim(std::string_view(Laue_Class_List[number - 1]));
}

void Point_Group_Symbol(int number, std::string& symbol) {
  Init_Err_Symmetry();
  if (number < 1 || number > 41) {
    Set_Symmetry_Error(" Point Group Number Incorrect");
    return;
  }
  symbol = detail::Trim(std::string_view(Point_Group_List[number - 1]));
}

namespace {

template <class List>
int symbol_number(std::string_view symbol, const List& list, int short1, int long1, int short2, int long2) {
  // Key and entries are padded to the same width, so trailing blanks make no difference.
  const std::string key = detail::Pad(detail::Left_Justify(symbol), 5);
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (detail::Pad(std::string_view(list[k]), 5) == key) {
      const int number = int(k) + 1;
      // An entry that is a second spelling of another one is reported under the number of that
      // other: Laue entries 15 and 16 give 13 and 14, point group entries 40 and 41 give 36 and
      // 39. Number to symbol and back therefore need not return the number started from.
      if (number == short1) return long1;
      if (number == short2) return long2;
      return number;
    }
  }
  return 0;
}

}  // namespace

int Laue_Symbol_To_Number(std::string_view symbol) { return symbol_number(symbol, Laue_Class_List, 15, 13, 16, 14); }

int Point_Group_Symbol_To_Number(std::string_view symbol) {
  return symbol_number(symbol, Point_Group_List, 40, 36, 41, 39);
}

}  // namespace QZTV_Symmetry

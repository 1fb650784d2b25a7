// Hermann-Mauguin symbols: a symbol such as "P 21/c" or "F d -3 m" read into the lattice,
// the crystal system, the centrosymmetry and the operators that generate the group together
// with the lattice centring and, for a centric group, the inversion at the origin.
#include "symmetry/QZTV_Symmetry.h"

#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>

namespace QZTV_Symmetry {

namespace {

// A symmetry operator acting as x' = r·x + t, with an integer matrix r and t in fractions of the
// cell edges.
struct Op {
  Mat3I r{};
  Vec3 t{};
};

// Nine integers in row order, so {0,-1,0, 1,0,0, 0,0,1} reads as (-y, x, z).
Mat3I rows(std::array<int, 9> v) { return Mat3I{{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}}}; }

// a applied after b.
Op after(const Op& a, const Op& b) {
  // The translation is a.r·b.t + a.t and is not reduced here. Chained products may therefore give
  // components that are negative or above 1 until the final reduction.
  Op c;
  c.r = detail::Multiply(a.r, b.r);
  for (int i = 0; i < 3; ++i)
    c.t[i] = float(a.r[i][0]) * b.t[0] + float(a.r[i][1]) * b.t[1] + float(a.r[i][2]) * b.t[2] + a.t[i];
  return c;
}

// Two-fold rotation about and mirror perpendicular to axis d (0, 1, 2).
Mat3I two_fold(int d) {
  // Minus identity with one sign restored gives determinant +1. The mirror flips a single sign of
  // the identity and has determinant -1, so for the same axis each is the negative of the other.
  Mat3I m = detail::Negate(detail::Identity());
  m[d][d] = 1;
  return m;
}
Mat3I mirror(int d) {
  Mat3I m = detail::Identity();
  m[d][d] = -1;
  return m;
}

// Only capitals match, so the symbol must already be in upper case when this is used.
bool is_plane(char c) { return c == 'A' || c == 'B' || c == 'C' || c == 'D' || c == 'M' || c == 'N'; }
bool is_axis_digit(char c) { return c >= '1' && c <= '6'; }

}  // namespace

// Brings the first count translations through Modulo_Lat, stopping at the end of the span if it is
// shorter. The code is 2 when acentric is 0 and 1 for any other value; a null centro_code skips
// that output.
void Reduce_Generator_Translations(int count, int acentric, std::span<Vec3> translations, int* centro_code) {
  for (int i = 0; i < count && i < int(translations.size()); ++i)
    translations[i] = QZTV_Math_General::Modulo_Lat(translations[i]);
  if (centro_code) *centro_code = (acentric == 0) ? 2 : 1;
}

// Works in stages: scan into a 3x4 grid, choose the crystal system, check the syntax, build
// operators in a local array, then copy them out. Refusals go through Set_Symmetry_Error and
// return at once. Since centro_code is written only by the last statement and bravais only after
// the scan, callers should consult the error state before using the outputs.
void HM_Symbol_To_Generators(int& crystal_system, int& centro_code, int& lattice_index, int& count,
                             std::span<Mat3I> rotations, std::span<Vec3> translations, std::string& bravais,
                             std::string_view symbol) {
  count = 1;
  lattice_index = 0;
  const int room = int(std::min(rotations.size(), translations.size()));
  // Clearing runs before the size test, so even lists that are too short lose their old contents.
  // After success, entries from count to 23 remain zero matrices, not identities.
  for (int i = 0; i < 24 && i < room; ++i) {
    rotations[i] = Mat3I{};
    translations[i] = Vec3{};
  }
  // The cubic groups with three positions fill 24 entries, and the final copy relies on this test
  // instead of checking bounds.
  if (room < 24) {
    Set_Symmetry_Error(" The operator lists need room for 24 operators");
    return;
  }
  rotations[0] = detail::Identity();
  char grid[3][4];
  for (auto& row : grid)
    for (char& c : row) c = ' ';
  bool acentric = true;
  Init_Err_Symmetry();

  std::string work = detail::Pad(detail::Left_Justify(symbol), 20);
  QZTV_Strings::Upper_Case_In_Place(work);
  // An empty or blank symbol gives 0 here, the scan does not run, and the blank lattice letter is
  // refused after it.
  const int last = int(detail::Trim(work).size());

  // Scan the symbol into the lattice letter and up to three positions of four characters.
  char lattice = ' ';
  int npos = 0;
  int counter = 0;
  // Starts as true so that the first character after the lattice letter opens a position even
  // without a space: "P21/c" and "P 21/c" scan alike.
  bool new_position = true;
  for (int p = 0; p < last; ++p) {
    const char ch = work[p];
    if (lattice == ' ') {
      if (ch == ' ') continue;
      static const std::string letters = "PABCFIR";
      static const int index_of[7] = {1, 2, 3, 4, 7, 5, 6};
      const std::size_t k = letters.find(ch);
      if (k == std::string::npos) {
        Set_Symmetry_Error(" Wrong space-group symbol: " + std::string(symbol));
        return;
      }
      lattice = ch;
      lattice_index = index_of[k];
      continue;
    }
    // Several spaces in a row still open only one new position, because the flag is merely set
    // again.
    if (ch == ' ') {
      new_position = true;
      continue;
    }
    // A fourth position, or a fifth character in one, has no place in the grid: such a text
    // is refused rather than read as a different symbol.
    if (new_position) {
      if (npos == 3) {
        Set_Symmetry_Error(" Wrong space-group symbol: " + std::string(symbol) + " (more than three positions)");
        return;
      }
      ++npos;
      counter = 0;
      new_position = false;
    }
    if (counter == 4) {
      Set_Symmetry_Error(" Wrong space-group symbol: " + std::string(symbol) + " (a position of more than four characters)");
      return;
    }
    ++counter;
    // "F d -3 m" ends as the rows "D", "-3" and "M", and "P 21/c" as the single row "21/C". Cells
    // not reached keep their blank.
    grid[npos - 1][counter - 1] = ch;
    // A slash in any position marks the group as centric. Other centric forms, such as "-1", "-3"
    // or three planes, are recognised in the switch below.
    if (ch == '/') acentric = false;
  }
  if (lattice == ' ') {
    Set_Symmetry_Error(" Wrong space-group symbol: " + std::string(symbol));
    return;
  }
  // These helpers count rows from 1, and g also counts columns from 1. They capture the grid by
  // reference, so they see the rearrangement of short monoclinic symbols made further down.
  auto g = [&](int row, int col) { return grid[row - 1][col - 1]; };
  auto begins = [&](int row, char c) { return grid[row - 1][0] == c; };
  auto contains = [&](int row, char c) {
    for (int j = 0; j < 4; ++j)
      if (grid[row - 1][j] == c) return true;
    return false;
  };

  // Crystal system.  A 3 anywhere in the second position makes the group cubic, also in the
  // full symbols whose first position holds a 4 ("P 4/m -3 2/m").
  char family = ' ';
  crystal_system = 0;
  for (int j = 1; j <= 4 && crystal_system == 0; ++j)
    if (g(2, j) == '3') {
      crystal_system = 7;
      family = 'c';
    }
  // Characters are tried from left to right and the first hit decides: "P 63" meets the 6 before
  // the 3 and is hexagonal, while "P 31" and "P -3" are trigonal.
  for (int j = 1; j <= 4 && crystal_system == 0; ++j) {
    if (g(1, j) == '3') {
      crystal_system = 5;
      family = 'h';
    } else if (g(1, j) == '6') {
      crystal_system = 6;
      family = 'h';
    } else if (g(1, j) == '4') {
      crystal_system = 4;
      family = 't';
    }
  }
  if (crystal_system == 0) {
    if (npos < 2) {
      if (g(1, 1) == '1' || g(1, 1) == '-') {
        crystal_system = 1;
        family = 'a';
      } else {
        // A short monoclinic symbol is expanded to its full form with the second axis unique: the
        // row "21/C" becomes "1", "21/C", "1". npos keeps its old value, which the monoclinic case
        // does not use.
        crystal_system = 2;
        family = 'm';
        for (int j = 0; j < 4; ++j) {
          grid[1][j] = grid[0][j];
          grid[0][j] = ' ';
          grid[2][j] = ' ';
        }
        grid[0][0] = '1';
        grid[2][0] = '1';
      }
    } else if (g(1, 1) == '1' || g(2, 1) == '1') {
      // A 1 in the first or second position leaves one of the other directions as the unique axis,
      // as in "P 1 2 1", "P 1 1 2" or "P 2 1 1".
      crystal_system = 2;
      family = 'm';
    } else {
      crystal_system = 3;
      family = 'o';
    }
  }
  // Examples are "cF" for "F d -3 m" and "hR" for a trigonal group on an R lattice.
  bravais = (crystal_system == 6) ? std::string("hP") : std::string(1, family) + lattice;

  // Syntax of the positions.
  static const std::string allowed = "123456ABCDMNP/- ";
  for (int r = 1; r <= 3; ++r)
    for (int j = 1; j <= 4; ++j) {
      const char ch = g(r, j);
      // Only a leading 5 is refused, since 5 is valid as a screw subscript in "65".
      if (j == 1 && ch == '5') {
        Set_Symmetry_Error(" The fivefold axis is not allowed");
        return;
      }
      if (allowed.find(ch) == std::string::npos) {
        Set_Symmetry_Error(std::string(" The symbol: ") + ch + " is not allowed");
        return;
      }
    }
  for (int r = 1; r <= 3; ++r)
    for (int j = 1; j <= 3; ++j) {
      const char ch = g(r, j);
      if (ch == ' ') continue;
      bool repeated = false;
      // Comparing with all later cells also catches symbols written without spaces between
      // directions: "P mmm" puts "MMM" into one position and is refused.
      for (int l = j + 1; l <= 4; ++l) repeated = repeated || g(r, l) == ch;
      if (repeated) {
        Set_Symmetry_Error(std::string(" The symbol: ") + ch + " has been repeated within the same symmetry direction");
        return;
      }
      // An axis and the plane normal to it must be separated by the slash, so "2/M" passes and
      // "2M" does not.
      if (is_axis_digit(ch) && is_plane(g(r, j + 1))) {
        Set_Symmetry_Error(" A rotation axis cannot be immediately followed by a plane\r within the same symmetry direction");
        return;
      }
      if (is_plane(ch) && is_axis_digit(g(r, j + 1))) {
        Set_Symmetry_Error(
            " A mirror plane cannot be immediately followed by a rotation axis\r within the same symmetry direction");
        return;
      }
    }
  for (int r = 1; r <= 3; ++r) {
    // Repeated letters were refused above, so this catches different ones in one position, such as
    // "MN".
    int planes = 0;
    for (int j = 1; j <= 4; ++j) planes += is_plane(g(r, j));
    if (planes > 1) {
      Set_Symmetry_Error(" There is more than one plane within the same symmetry direction");
      return;
    }
  }
  for (int r = 1; r <= 3; ++r) {
    int digits = 0;
    for (int j = 1; j <= 4; ++j) digits += is_axis_digit(g(r, j));
    // A screw subscript must be smaller than the axis order. The digits compare as characters:
    // "21" passes because '2' is not below '1', while "23" is refused.
    if (digits > 1 && g(r, 1) < g(r, 2)) {
      Set_Symmetry_Error(std::string(" Screw axis: ") + g(r, 1) + " " + g(r, 2) + " not allowed");
      return;
    }
  }

  // Reached only when the syntax checks have passed, so a symbol refused above does not trigger
  // this call.
  Set_Conventional_Lattice(std::string(1, lattice));

  std::array<Op, 24> ops{};
  ops[0].r = detail::Identity();
  int n = 1;
  const float half = 0.5f, quarter = 0.25f;

  switch (crystal_system) {
    case 1: {
      // The inversion itself is not listed; "P -1" yields the identity alone and is told apart by
      // the centro code.
      if (g(1, 1) == '-') acentric = false;
      n = 1;
      break;
    }
    case 2: {
      // The last position that does not begin with 1 is the unique axis: 2 for "1", "21/C", "1".
      int u = (g(3, 1) != '1') ? 3 : (g(2, 1) != '1') ? 2 : 1;
      if (g(1, 1) == '1' && g(2, 1) == '1' && g(3, 1) == '1') {
        // Three positions of "1" name no unique axis.
        Set_Symmetry_Error(" A monoclinic symbol needs a unique axis other than 1");
        return;
      }
      Op o;
      o.r = (g(u, 1) == '2') ? two_fold(u - 1) : mirror(u - 1);
      // Screw and glide parts are collected in one translation. "21/C" on the second axis gives
      // (0, 1/2, 1/2) with the two-fold; combined with the inversion at the origin, that same
      // operator supplies the c glide.
      for (int d = 1; d <= 3; ++d) {
        if (g(d, 1) == '2' && g(d, 2) == '1') o.t[d - 1] = half;
        for (int j = 1; j <= 4; ++j) {
          const char ch = g(d, j);
          if (ch == 'A') o.t[0] = half;
          else if (ch == 'B') o.t[1] = half;
          else if (ch == 'C') o.t[2] = half;
          else if (ch == 'N')
            for (int c = 0; c < 3; ++c)
              if (c != d - 1) o.t[c] = half;
        }
      }
      ops[1] = o;
      n = 2;
      break;
    }
    case 3: {
      bool any_two = begins(1, '2') || begins(2, '2') || begins(3, '2');
      Op gd[3];
      // If no position begins with 2, all three operators are two-folds although the symbol names
      // planes. Such a group is centric, and each plane is its two-fold times the inversion. With
      // a 2 present, as in "P m a 2", the other positions stay mirrors.
      for (int d = 0; d < 3; ++d) gd[d].r = (!any_two || begins(d + 1, '2')) ? two_fold(d) : mirror(d);
      if (!any_two) acentric = false;
      bool has_d = false;
      for (int d = 1; d <= 3; ++d) {
        Vec3& t = gd[d - 1].t;
        if (g(d, 1) == '2' && g(d, 2) == '1') t[d - 1] = half;
        for (int j = 1; j <= 4; ++j) {
          const char ch = g(d, j);
          if (ch == 'A') t[0] = half;
          else if (ch == 'B') t[1] = half;
          else if (ch == 'C') t[2] = half;
          else if (ch == 'N') {
            for (int c = 0; c < 3; ++c)
              if (c != d - 1) t[c] = half;
          } else if (ch == 'D') {
            has_d = true;
            // An acentric d plane takes 1/4 in all three components, as in "F d d 2"; a centric
            // one leaves out the component along its own axis.
            for (int c = 0; c < 3; ++c)
              if (acentric || c != d - 1) t[c] = quarter;
          }
        }
      }
      const bool all_rotations = Get_Rotation_Type(gd[0].r) == 2 && Get_Rotation_Type(gd[1].r) == 2 &&
                                 Get_Rotation_Type(gd[2].r) == 2;
      // Indices wrap cyclically from -3 upwards, so d - 1 and d + 2 are valid. The result is a
      // reference and assigning to it changes gd.
      auto T = [&](int d, int c) -> float& { return gd[(d + 3) % 3].t[(c + 3) % 3]; };
      if (has_d) {
        // The d-glide translations stand as read.
      } else if (acentric && all_rotations) {
        // Each 21 axis adds 1/2, so s counts them, and the branches place the axes so that the
        // product of two operators gives the third. "P 21 21 21" has s = 1.5 and gets (1/2,1/2,0),
        // (0,1/2,1/2), (1/2,0,1/2). "P 21 21 2" has s = 1 and gives both screw axes (1/2,1/2,0).
        const float s = gd[0].t[0] + gd[1].t[1] + gd[2].t[2];
        if (s >= 2.0e-4f) {
          if (s > 1.0f) {
            for (int d = 0; d < 3; ++d) T(d, d + 1) = half;
          } else if (s > 0.5f) {
            for (int d = 0; d < 3; ++d)
              if (std::fabs(T(d, d)) < 1.0e-6f) {
                T(d + 1, d + 2) = half;
                T(d + 2, d + 1) = half;
              }
          } else {
            for (int d = 0; d < 3; ++d)
              if (std::fabs(T(d, d)) >= 2.0e-4f) T(d - 1, d) = half;
          }
        }
      } else if (acentric) {
        const bool mn = (begins(1, 'M') && begins(2, 'N')) || (begins(2, 'M') && begins(3, 'N')) ||
                        (begins(3, 'M') && begins(1, 'N'));
        int L = -1;
        for (int d = 2; d >= 0 && L < 0; --d)
          if (Get_Rotation_Type(gd[d].r) == 2) L = d;
        // For each component the three translations must add up to 0 or 1, otherwise the product
        // of two operators misses the third. In "P m a 2" the first component sums to 1/2, so both
        // planes get 1/2 there. In "P m n 21" the m-n pair instead moves the 1/2 onto the
        // two-fold.
        for (int k = 0; k < 3; ++k) {
          const float sum = gd[0].t[k] + gd[1].t[k] + gd[2].t[k];
          if (std::fabs(sum) <= 2.0e-4f || std::fabs(sum - 1.0f) <= 2.0e-4f) continue;
          if (mn) {
            if (k == 0) gd[2].t[0] = half;
            else if (k == 1) gd[0].t[1] = half;
            else gd[1].t[2] = half;
          } else {
            for (int d = 0; d < 3; ++d)
              if (d != L) gd[d].t[k] = half;
          }
        }
      } else {
        for (int d = 0; d < 3; ++d) {
          // The component along each axis follows from the other two operators. For "P n m a" this
          // gives (1/2,1/2,1/2), (0,1/2,0) and (1/2,0,1/2). Only diagonal elements are written and
          // only off-diagonal ones read, so the loop order does not matter.
          float v = T(d + 1, d) + T(d + 2, d);
          if (std::fabs(v - 1.0f) <= 2.0e-4f) v = 0.0f;
          T(d, d) = v;
        }
      }
      // Some centred groups need the origin moved by p. Twice p is itself a centring vector,
      // (1/2,1/2,0) for C or (1/2,1/2,1/2) for I, so an inversion stays at the origin. Any other p
      // would break that.
      if (!acentric && !has_d) {
        int m = 0;
        for (int d = 1; d <= 3; ++d) m += contains(d, 'M');
        Vec3 p{};
        bool shift = false;
        if ((lattice == 'A' || lattice == 'B' || lattice == 'C') && (m == 1 || m == 2)) {
          const int own = lattice == 'A' ? 1 : lattice == 'B' ? 2 : 3;
          if (!contains(own, 'M')) {
            shift = true;
            for (int c = 0; c < 3; ++c) p[c] = (c == own - 1) ? 0.0f : quarter;
          }
        } else if (lattice == 'I' && m == 2) {
          shift = true;
          p = Vec3{quarter, quarter, quarter};
        }
        if (shift)
          for (int d = 0; d < 3; ++d) {
            for (int c = 0; c < 3; ++c) {
              const float rp = float(gd[d].r[c][0]) * p[0] + float(gd[d].r[c][1]) * p[1] + float(gd[d].r[c][2]) * p[2];
              // Moving the origin changes t by p - r·p. For "C m c a", p = (1/4,1/4,0) adds
              // (1/2,1/2,0) to the two-fold along the third axis.
              gd[d].t[c] += p[c] - rp;
            }
            gd[d].t = QZTV_Math_General::Modulo_Lat(gd[d].t);
          }
      }
      for (int d = 0; d < 3; ++d) ops[d + 1] = gd[d];
      n = 4;
      break;
    }
    case 4: {
      Op gen;
      gen.r = rows({0, -1, 0, 1, 0, 0, 0, 0, 1});
      const bool bar = begins(1, '-');
      if (bar) {
        gen.r = detail::Negate(gen.r);
      } else {
        float tx = 0, ty = 0, tz = 0;
        if (g(1, 2) == '1') tz = quarter;
        else if (g(1, 2) == '2') tz = half;
        else if (g(1, 2) == '3') tz = 0.75f;
        // A label for the decision still open: 4 sorts by screw type, 5 treats 41 axes, 6 looks at
        // the second position and 0 means finished. It runs through the tests below in that order,
        // so they cannot be rearranged.
        int step = 0;
        if (g(1, 3) == 'N') {
          tx = half;
          step = 4;
        } else if (g(1, 4) == 'N') {
          if (npos == 3) tx = half;
          if (npos == 1) {
            ty = half;
            step = (g(1, 2) == '1') ? 5 : 6;
          } else {
            step = 4;
          }
        } else {
          step = 4;
        }
        if (step == 4) {
          if (g(1, 2) == '1') {
            // "I 41" obtains (0, 1/2, 1/4) here.
            if (acentric && lattice == 'I') ty = half;
            step = 5;
          } else {
            step = 6;
          }
        }
        if (step == 5) {
          if (!acentric && lattice == 'I') {
            if (npos == 1) {
              tx = 0.75f;
              ty = quarter;
            } else {
              tx = quarter;
              ty = 0.75f;
            }
            step = 0;
          } else {
            step = 6;
          }
        }
        if (step == 6) {
          // Covers "P 4 21 2" with (1/2,1/2,0), and through the next test "P 42/m n m" with
          // (1/2,1/2,1/2).
          if (g(2, 2) == '1') {
            tx = ty = half;
          } else if (g(1, 4) != 'N' && begins(2, 'N') && begins(3, 'M')) {
            tx = ty = half;
          }
        }
        gen.t = Vec3{tx, ty, tz};
      }
      // Successive powers of the four-fold generator, starting from the identity in ops[0].
      for (int k = 1; k < 4; ++k) ops[k] = after(ops[k - 1], gen);
      n = 4;
      if (npos == 3) {
        Op h;
        Vec3 plane{};
        if (begins(2, 'C')) plane = Vec3{0, 0, half};
        else if (begins(2, 'N')) plane = Vec3{half, half, half};
        else if (begins(2, 'B')) plane = Vec3{half, half, 0};
        if (!acentric) {
          h.r = rows({-1, 0, 0, 0, 1, 0, 0, 0, 1});
          h.t = plane;
          if (g(1, 3) == 'N' || g(1, 4) == 'N') h.t[0] += half;
        } else if (begins(2, '2') && begins(3, '2')) {
          h.r = rows({0, 1, 0, 1, 0, 0, 0, 0, -1});
          float z = 0;
          if (g(1, 2) == '1') z = 0.75f;
          else if (g(1, 2) == '2') z = half;
          else if (g(1, 2) == '3') z = quarter;
          if (g(2, 2) != ' ' || lattice == 'I') z = 0;
          h.t = Vec3{0, 0, z};
        } else if (begins(2, '2')) {
          h.r = rows({1, 0, 0, 0, -1, 0, 0, 0, -1});
          if (begins(3, 'C')) h.t = Vec3{0, 0, half};
          else if (begins(3, 'D')) h.t = Vec3{0, half, quarter};
          if (g(2, 2) == '1') {
            h.t[0] = half;
            h.t[1] = half;
          }
        } else {
          h.r = rows({-1, 0, 0, 0, 1, 0, 0, 0, 1});
          h.t = plane;
        }
        // The second generator times each of the four powers gives the other half of the group.
        for (int k = 0; k < 4; ++k) ops[4 + k] = after(h, ops[k]);
        n = 8;
      }
      break;
    }
    case 5:
    case 6: {
      int N = 6;
      if (begins(1, '3')) N = 3;
      else if (g(1, 1) == '-' && g(1, 2) == '3') {
        // -3 is the three-fold plus the inversion, so three operators are listed and the centro
        // code carries the rest.
        N = 3;
        acentric = false;
      }
      const bool digit2 = g(1, 2) >= '0' && g(1, 2) <= '9';
      Op gen;
      if (begins(1, '6')) {
        gen.r = rows({1, -1, 0, 1, 0, 0, 0, 0, 1});
        if (digit2) gen.t[2] = float(g(1, 2) - '0') / 6.0f;
        for (int k = 1; k < 6; ++k) ops[k] = after(ops[k - 1], gen);
      } else {
        gen.r = rows({0, -1, 0, 1, -1, 0, 0, 0, 1});
        // The test for a leading 3 matters because in "-6" and "-3" the second character is the
        // axis order, not a screw subscript. "P 31" gives 1/3.
        if (begins(1, '3') && digit2) gen.t[2] = float(g(1, 2) - '0') / 3.0f;
        for (int k = 1; k < 3; ++k) ops[k] = after(ops[k - 1], gen);
        // Only -6 gets here with N = 6. It is built as the three-fold times a mirror normal to the
        // axis, raised by 1/2 when a c plane follows.
        if (N == 6) {
          Op m;
          m.r = rows({1, 0, 0, 0, 1, 0, 0, 0, -1});
          if (npos > 1 && (begins(2, 'C') || begins(3, 'C'))) m.t[2] = half;
          for (int k = 0; k < 3; ++k) ops[3 + k] = after(m, ops[k]);
        }
      }
      n = (npos == 1) ? N : 2 * N;
      if (npos > 1) {
        const float tgz = gen.t[2];
        Op h;
        if (begins(2, '1')) {
          if (begins(3, '2')) {
            h.r = rows({0, -1, 0, -1, 0, 0, 0, 0, -1});
            h.t[2] = 2.0f * tgz;
          } else {
            h.r = rows({0, 1, 0, 1, 0, 0, 0, 0, 1});
            if (begins(3, 'C')) h.t[2] = half;
          }
        } else if (begins(2, '2')) {
          h.r = rows({0, 1, 0, 1, 0, 0, 0, 0, -1});
          // "P 31 2 1" keeps this two-fold at z = 0, while "P 61 2 2" gets 2 · 1/6 = 1/3.
          h.t[2] = (begins(1, '3') && (g(1, 2) == '1' || g(1, 2) == '2')) ? 0.0f : 2.0f * tgz;
        } else {
          h.r = rows({0, -1, 0, -1, 0, 0, 0, 0, 1});
          if (begins(2, 'C')) h.t[2] = half;
        }
        for (int k = 0; k < N; ++k) ops[N + k] = after(h, ops[k]);
      }
      break;
    }
    case 7: {
      if (!(begins(1, '2') || begins(1, '4') || begins(1, '-'))) acentric = false;
      ops[1].r = two_fold(0);
      ops[2].r = two_fold(1);
      ops[3].r = two_fold(2);
      if (begins(1, 'N') || begins(1, 'D')) {
        const float v = begins(1, 'N') ? half : quarter;
        ops[1].t = Vec3{0, v, v};
        ops[2].t = Vec3{v, 0, v};
        ops[3].t = Vec3{v, v, 0};
      }
      // F lattices are left out because (1/2,1/2,0) and its permutations are already their
      // centring vectors. Otherwise the pattern equals that of "P 21 21 21".
      if (lattice != 'F' && (begins(1, 'A') || begins(3, 'D') || g(1, 2) == '1' || g(1, 2) == '3')) {
        ops[1].t[0] = half;
        ops[1].t[1] = half;
        ops[2].t[1] = half;
        ops[2].t[2] = half;
        ops[3].t[2] = half;
        ops[3].t[0] = half;
      }
      // The two cyclic permutations (y,z,x) and (z,x,y) turn the four operators into twelve.
      Op three1, three2;
      three1.r = rows({0, 1, 0, 0, 0, 1, 1, 0, 0});
      three2.r = rows({0, 0, 1, 1, 0, 0, 0, 1, 0});
      for (int k = 0; k < 4; ++k) {
        ops[4 + k] = after(three1, ops[k]);
        ops[8 + k] = after(three2, ops[k]);
      }
      n = 12;
      if (npos == 3) {
        Op h;
        h.r = begins(3, '2') ? rows({0, 1, 0, 1, 0, 0, 0, 0, -1}) : rows({0, 1, 0, 1, 0, 0, 0, 0, 1});
        // Later assignments override earlier ones, so the order counts. "P 41 3 2" first gets 1/4
        // throughout and then 3/4 in the first component, whereas "I 41 3 2" ends at
        // (1/4,3/4,3/4).
        if (begins(3, 'C')) h.t = Vec3{0, 0, half};
        if (begins(3, 'N') || g(1, 2) == '2') h.t = Vec3{half, half, half};
        if (begins(3, 'D') || g(1, 2) == '1' || g(1, 2) == '3') h.t = Vec3{quarter, quarter, quarter};
        if (g(1, 2) == '1') {
          if (lattice == 'P') h.t[0] = 0.75f;
          if (lattice == 'I') h.t[1] = h.t[2] = 0.75f;
        } else if (g(1, 2) == '3' && lattice == 'P') {
          h.t[1] = h.t[2] = 0.75f;
        }
        for (int k = 0; k < 12; ++k) ops[12 + k] = after(h, ops[k]);
        n = 24;
      }
      break;
    }
    default:
      break;
  }

  count = n;
  for (int i = 0; i < n; ++i) {
    rotations[i] = ops[i].r;
    translations[i] = ops[i].t;
  }
  // Must follow the copy, since it reduces the caller's translations in place.
  Reduce_Generator_Translations(count, acentric ? 1 : 0, translations, &centro_code);
}

}  // namespace QZTV_Symmetry

// Constant tables of the symmetry module: the point operations of the cubic and hexagonal
// holohedries with their texts, symbols and labels, the proper rotations as matrices, the
// names of crystal systems and lattices, centring translations and fraction texts.
#include "symmetry/QZTV_Symmetry.h"

namespace QZTV_Symmetry {

// The position in this table is the key to the cubic tables that follow it, up to the axis
// symbols, so reordering one means reordering them all. Entries 0 to 23 are proper rotations, and
// entry e + 24 is entry e with every sign reversed: entry 5 is ( z,-x,-y) and entry 29 is (-z, x,
// y). The text builders and the matrix parser below read these strings too, so the punctuation and
// the lower-case letters matter.
const std::array<std::string_view, 48> Cubic_Operator_Texts = {
    "( x, y, z)",
    "(-x,-y, z)",
    "(-x, y,-z)",
    "( x,-y,-z)",
    "( z, x, y)",
    "( z,-x,-y)",
    "(-z,-x, y)",
    "(-z, x,-y)",
    "( y, z, x)",
    "(-y, z,-x)",
    "( y,-z,-x)",
    "(-y,-z, x)",
    "( y, x,-z)",
    "(-y,-x,-z)",
    "( y,-x, z)",
    "(-y, x, z)",
    "( x, z,-y)",
    "(-x, z, y)",
    "(-x,-z,-y)",
    "( x,-z, y)",
    "( z, y,-x)",
    "( z,-y, x)",
    "(-z, y, x)",
    "(-z,-y,-x)",
    "(-x,-y,-z)",
    "( x, y,-z)",
    "( x,-y, z)",
    "(-x, y, z)",
    "(-z,-x,-y)",
    "(-z, x, y)",
    "( z, x,-y)",
    "( z,-x, y)",
    "(-y,-z,-x)",
    "( y,-z, x)",
    "(-y, z, x)",
    "( y, z,-x)",
    "(-y,-x, z)",
    "( y, x, z)",
    "(-y, x,-z)",
    "( y,-x,-z)",
    "(-x,-z, y)",
    "( x,-z,-y)",
    "( x, z, y)",
    "(-x, z,-y)",
    "(-z,-y, x)",
    "(-z, y,-x)",
    "( z,-y,-x)",
    "( z, y, x)",
};

// The geometric element of the operator at the same index. The 3+ and 3- blocks do not list their
// axes in the same order: the inverse of entry 5, 3+ about (-x, x,-x), is entry 11, not entry 9.
// Inverses therefore cannot be found by adding 4.
const std::array<std::string_view, 48> Cubic_Element_Symbols = {
    "  1           ",
    "  2 ( 0, 0, z)",
    "  2 ( 0, y, 0)",
    "  2 ( x, 0, 0)",
    " 3+ ( x, x, x)",
    " 3+ (-x, x,-x)",
    " 3+ ( x,-x,-x)",
    " 3+ (-x,-x, x)",
    " 3- ( x, x, x)",
    " 3- ( x,-x,-x)",
    " 3- (-x,-x, x)",
    " 3- (-x, x,-x)",
    "  2 ( x, x, 0)",
    "  2 ( x,-x, 0)",
    " 4- ( 0, 0, z)",
    " 4+ ( 0, 0, z)",
    " 4- ( x, 0, 0)",
    "  2 ( 0, y, y)",
    "  2 ( 0, y,-y)",
    " 4+ ( x, 0, 0)",
    " 4+ ( 0, y, 0)",
    "  2 ( x, 0, x)",
    " 4- ( 0, y, 0)",
    "  2 (-x, 0, x)",
    " -1           ",
    "  m ( x, y, 0)",
    "  m ( x, 0, z)",
    "  m ( 0, y, z)",
    "-3+ ( x, x, x)",
    "-3+ (-x, x,-x)",
    "-3+ ( x,-x,-x)",
    "-3+ (-x,-x, x)",
    "-3- ( x, x, x)",
    "-3- ( x,-x,-x)",
    "-3- (-x,-x, x)",
    "-3- (-x, x,-x)",
    "  m ( x,-x, z)",
    "  m ( x, x, z)",
    "-4- ( 0, 0, z)",
    "-4+ ( 0, 0, z)",
    "-4- ( x, 0, 0)",
    "  m ( x, y,-y)",
    "  m ( x, y, y)",
    "-4+ ( x, 0, 0)",
    "-4+ ( 0, y, 0)",
    "  m (-x, y, x)",
    "-4- ( 0, y, 0)",
    "  m ( x, y, x)",
};

// The numbers do not follow the index, but the inversion offset survives: the label at e + 24 is
// the label at e plus 24. Index 6 is h12 and index 30 is h36.
const std::array<std::string_view, 48> Cubic_Operator_Labels = {
    " h1",
    " h4",
    " h3",
    " h2",
    " h9",
    "h10",
    "h12",
    "h11",
    " h5",
    " h7",
    " h6",
    " h8",
    "h16",
    "h13",
    "h15",
    "h14",
    "h20",
    "h18",
    "h17",
    "h19",
    "h24",
    "h23",
    "h22",
    "h21",
    "h25",
    "h28",
    "h27",
    "h26",
    "h33",
    "h34",
    "h36",
    "h35",
    "h29",
    "h31",
    "h30",
    "h32",
    "h40",
    "h37",
    "h39",
    "h38",
    "h44",
    "h42",
    "h41",
    "h43",
    "h48",
    "h47",
    "h46",
    "h45",
};

// The same numbers as in the label table, without the "h" and right-aligned in two characters; a
// change to one cubic table has to be repeated in the other.
const std::array<std::string_view, 48> Cubic_Label_Numbers = {
    " 1",
    " 4",
    " 3",
    " 2",
    " 9",
    "10",
    "12",
    "11",
    " 5",
    " 7",
    " 6",
    " 8",
    "16",
    "13",
    "15",
    "14",
    "20",
    "18",
    "17",
    "19",
    "24",
    "23",
    "22",
    "21",
    "25",
    "28",
    "27",
    "26",
    "33",
    "34",
    "36",
    "35",
    "29",
    "31",
    "30",
    "32",
    "40",
    "37",
    "39",
    "38",
    "44",
    "42",
    "41",
    "43",
    "48",
    "47",
    "46",
    "45",
};

// Multiplying by the inversion changes the sense shown for three-fold and four-fold axes, and
// turns order 3 into 6: C+_31 at index 4 pairs with S-_61 at index 28, and C-_4z at index 14 with
// S+_4z at index 38.
const std::array<std::string_view, 48> Cubic_Schoenflies_Symbols = {
    "  E  ",
    " C_2z",
    " C_2y",
    " C_2x",
    "C+_31",
    "C+_34",
    "C+_33",
    "C+_32",
    "C-_31",
    "C-_33",
    "C-_32",
    "C-_34",
    " C_2a",
    " C_2b",
    "C-_4z",
    "C+_4z",
    "C-_4x",
    " C_2d",
    " C_2f",
    "C+_4x",
    "C+_4y",
    " C_2c",
    "C-_4y",
    " C_2e",
    "  I  ",
    " s_z ",
    " s_y ",
    " s_x ",
    "S-_61",
    "S-_64",
    "S-_63",
    "S-_62",
    "S+_61",
    "S+_63",
    "S+_62",
    "S+_64",
    " s_da",
    " s_db",
    "S+_4z",
    "S-_4z",
    "S+_4x",
    " s_dd",
    " s_df",
    "S-_4x",
    "S-_4y",
    " s_dc",
    "S+_4y",
    " s_de",
};

// A digit inside the parentheses is a power of the basic operation, not a coordinate. Index 15 is
// C(z)_4, a quarter turn, and index 14 is C(3z)_4, three quarter turns forward, which equals the
// 4- of the element symbol table.
const std::array<std::string_view, 48> Cubic_Axis_Symbols = {
    "     E     ",
    "    U(z)   ",
    "    U(y)   ",
    "    U(x)   ",
    "  C(xyz)_3 ",
    " C(-xy-z)_3",
    " C(x-y-z)_3",
    " C(-x-yz)_3",
    " C(2xyz)_3 ",
    "C(2x-y-z)_3",
    " C(2x-yz)_3",
    "C(-2xy-z)_3",
    "    U(xy)  ",
    "   U(-xy)  ",
    "   C(3z)_4 ",
    "   C(z)_4  ",
    "   C(3x)_4 ",
    "    U(yz)  ",
    "   U(y-z)  ",
    "   C(x)_4  ",
    "   C(y)_4  ",
    "    U(xz)  ",
    "   C(3y)_4 ",
    "   U(x-z)  ",
    "      I    ",
    "    s(z)   ",
    "    s(y)   ",
    "    s(x)   ",
    " S(5xyz)_6 ",
    "S(-5xy-z)_6",
    "S(5x-y-z)_6",
    "S(-5x-yz)_6",
    "  S(xyz)_6 ",
    " S(x-y-z)_6",
    " S(-x-yz)_6",
    " S(-xy-z)_6",
    "    s(xy)  ",
    "   s(-xy)  ",
    "   S(z)_4  ",
    "  S(3z)_4  ",
    "   S(x)_4  ",
    "    s(yz)  ",
    "   s(y-z)  ",
    "  S(3x)_4  ",
    "  S(3y)_4  ",
    "    s(xz)  ",
    "   S(y)_4  ",
    "   s(x-z)  ",
};

// Column positions count here: the fields take 4, 4 and 2 characters, with x in the second column
// of a field and y in the fourth, and hexagonal_component_texts cuts at those offsets. Entries 0
// to 11 are proper rotations; entry e + 12 is entry e with all signs reversed, so 1, (  -y, x-y,
// z), gives 13, (   y,-x+y,-z).
const std::array<std::string_view, 24> Hexagonal_Operator_Texts = {
    "( x  ,   y, z)",
    "(  -y, x-y, z)",
    "(-x+y,-x  , z)",
    "(-x  ,  -y, z)",
    "(   y,-x+y, z)",
    "( x-y, x  , z)",
    "(   y, x  ,-z)",
    "( x-y,  -y,-z)",
    "(-x  ,-x+y,-z)",
    "(  -y,-x  ,-z)",
    "(-x+y,   y,-z)",
    "( x  , x-y,-z)",
    "(-x  ,  -y,-z)",
    "(   y,-x+y,-z)",
    "( x-y, x  ,-z)",
    "( x  ,   y,-z)",
    "(  -y, x-y,-z)",
    "(-x+y,-x  ,-z)",
    "(  -y,-x  , z)",
    "(-x+y,   y, z)",
    "( x  , x-y, z)",
    "(   y, x  , z)",
    "( x-y,  -y, z)",
    "(-x  ,-x+y, z)",
};

// Here 2x is a coordinate on hexagonal axes. Entry 10, 2 ( x,2x, 0), can be checked against its
// operator (-x+y, y,-z): the point (1, 2, 0) goes to (-1+2, 2, 0), which is itself.
const std::array<std::string_view, 24> Hexagonal_Element_Symbols = {
    "  1           ",
    " 3+ ( 0, 0, z)",
    " 3- ( 0, 0, z)",
    "  2 ( 0, 0, z)",
    " 6- ( 0, 0, z)",
    " 6+ ( 0, 0, z)",
    "  2 ( x, x, 0)",
    "  2 ( x, 0, 0)",
    "  2 ( 0, y, 0)",
    "  2 ( x,-x, 0)",
    "  2 ( x,2x, 0)",
    "  2 (2x, x, 0)",
    " -1           ",
    "-3+ ( 0, 0, z)",
    "-3- ( 0, 0, z)",
    "  m ( x, y, 0)",
    "-6- ( 0, 0, z)",
    "-6+ ( 0, 0, z)",
    "  m ( x,-x, z)",
    "  m ( x,2x, z)",
    "  m (2x, x, z)",
    "  m ( x, x, z)",
    "  m ( x, 0, z)",
    "  m ( 0, y, z)",
};

// Adding the inversion adds 12 to the label, as it does to the index: index 6 is h11 and index 18
// is h23.
const std::array<std::string_view, 24> Hexagonal_Operator_Labels = {
    " h1",
    " h3",
    " h5",
    " h4",
    " h6",
    " h2",
    "h11",
    " h9",
    " h7",
    " h8",
    "h12",
    "h10",
    "h13",
    "h15",
    "h17",
    "h16",
    "h18",
    "h14",
    "h23",
    "h21",
    "h19",
    "h20",
    "h24",
    "h22",
};

// Unlike the cubic pair, this is a numbering separate from the "h" labels. Index 6 has label h11
// but number 9, so neither table can be derived from the other. The offset of 12 between an
// operator and its product with the inversion holds here as well.
const std::array<std::string_view, 24> Hexagonal_Label_Numbers = {
    " 1",
    " 3",
    " 5",
    " 4",
    " 6",
    " 2",
    " 9",
    " 7",
    "11",
    "12",
    "10",
    " 8",
    "13",
    "15",
    "17",
    "16",
    "18",
    "14",
    "21",
    "19",
    "23",
    "24",
    "22",
    "20",
};

// The quote character carries meaning: C'_21 at index 7 and C`_21 at index 10 are different
// two-fold axes. Their products with the inversion, 12 places later, are s_v1 and s_d1.
const std::array<std::string_view, 24> Hexagonal_Schoenflies_Symbols = {
    "  E  ",
    " C+_3",
    " C-_3",
    " C_2 ",
    " C-_6",
    " C+_6",
    "C'_23",
    "C'_21",
    "C'_22",
    "C`_23",
    "C`_21",
    "C`_22",
    "  I  ",
    " S-_6",
    " S+_6",
    " s_h ",
    " S+_3",
    " S-_3",
    " s_v3",
    " s_v1",
    " s_v2",
    " s_d3",
    " s_d1",
    " s_d2",
};

// The digits in U(1), U(2) and U(3) do not match the Schoenflies subscripts. Index 10 is U(2) here
// but C`_21 there, and index 11 is U(1) here but C`_22 there.
const std::array<std::string_view, 24> Hexagonal_Axis_Symbols = {
    "   E   ",
    " C(z)_3",
    "C(2z)_3",
    "  C_2  ",
    "C(5z)_6",
    " C(z)_6",
    "  U(xy)",
    "  U(x) ",
    "  U(y) ",
    "  U(3) ",
    "  U(2) ",
    "  U(1) ",
    "   I   ",
    "S(5z)_6",
    " S(z)_6",
    "  s(z) ",
    " S(z)_3",
    "S(2z)_3",
    " s(xy) ",
    "  s(x) ",
    "  s(y) ",
    "  s(3) ",
    "  s(2) ",
    "  s(1) ",
};

// This table and the next one share an order of their own, which is not that of
// Cubic_Operator_Texts: index 1 is 2x here and the two-fold axis along z there. A trailing -1
// marks the inverse, as in 4z-1, while a leading minus marks the product with the inversion, as in
// -4z.
const std::array<std::string_view, 48> Cubic_Seitz_Names = {
    "1       ",
    "2x      ",
    "2y      ",
    "2z      ",
    "3xyz-1  ",
    "3xy-z   ",
    "3-xyz   ",
    "3x-yz   ",
    "3xyz    ",
    "3x-yz-1 ",
    "3xy-z-1 ",
    "3-xyz-1 ",
    "2-xy    ",
    "4z      ",
    "4z-1    ",
    "2xy     ",
    "2-yz    ",
    "2yz     ",
    "4x      ",
    "4x-1    ",
    "2-xz    ",
    "4y-1    ",
    "2xz     ",
    "4y      ",
    "-1      ",
    "mx      ",
    "my      ",
    "mz      ",
    "-3xyz-1 ",
    "-3xy-z  ",
    "-3-xyz  ",
    "-3x-yz  ",
    "-3xyz   ",
    "-3x-yz-1",
    "-3xy-z-1",
    "-3-xyz-1",
    "m-xy    ",
    "-4z     ",
    "-4z-1   ",
    "mxy     ",
    "m-yz    ",
    "myz     ",
    "-4x     ",
    "-4x-1   ",
    "m-xz    ",
    "-4y-1   ",
    "mxz     ",
    "-4y     ",
};

// Parallel to Cubic_Seitz_Names, again with the negated operator 24 places later: index 13 is
// -y,x,z for 4z and index 37 is y,-x,-z for -4z. These texts have no parentheses and are padded at
// the end, so matrix_of_table_text cannot take them as they stand.
const std::array<std::string_view, 48> Cubic_Seitz_Operators = {
    "x,y,z   ",
    "x,-y,-z ",
    "-x,y,-z ",
    "-x,-y,z ",
    "y,z,x   ",
    "y,-z,-x ",
    "-y,z,-x ",
    "-y,-z,x ",
    "z,x,y   ",
    "z,-x,-y ",
    "-z,x,-y ",
    "-z,-x,y ",
    "-y,-x,-z",
    "-y,x,z  ",
    "y,-x,z  ",
    "y,x,-z  ",
    "-x,-z,-y",
    "-x,z,y  ",
    "x,-z,y  ",
    "x,z,-y  ",
    "-z,-y,-x",
    "-z,y,x  ",
    "z,-y,x  ",
    "z,y,-x  ",
    "-x,-y,-z",
    "-x,y,z  ",
    "x,-y,z  ",
    "x,y,-z  ",
    "-y,-z,-x",
    "-y,z,x  ",
    "y,-z,x  ",
    "y,z,-x  ",
    "-z,-x,-y",
    "-z,x,y  ",
    "z,-x,y  ",
    "z,x,-y  ",
    "y,x,z   ",
    "y,-x,-z ",
    "-y,x,-z ",
    "-y,-x,z ",
    "x,z,y   ",
    "x,-z,-y ",
    "-x,z,-y ",
    "-x,-z,y ",
    "z,y,x   ",
    "z,-y,-x ",
    "-z,y,-x ",
    "-z,-y,x ",
};

// Also ordered independently of the other hexagonal tables: index 1 is 6z here but a three-fold
// rotation in Hexagonal_Operator_Texts.
const std::array<std::string_view, 24> Hexagonal_Seitz_Names = {
    "1    ",
    "6z   ",
    "3z   ",
    "2z   ",
    "3z-1 ",
    "6z-1 ",
    "2x   ",
    "21   ",
    "2xy  ",
    "22   ",
    "2y   ",
    "23   ",
    "-1   ",
    "-6z  ",
    "-3z  ",
    "mz   ",
    "-3z-1",
    "-6z-1",
    "mx   ",
    "m1   ",
    "mxy  ",
    "m2   ",
    "my   ",
    "m3   ",
};

// The order is systematic. Entry k from 0 to 5 is 6z applied k times, and entry 6 + k is 2x
// followed by k such turns. For example, 6z sends x-y,-y,-z (entry 6) to x,x-y,-z (entry 7).
// Entries 12 to 23 negate entries 0 to 11.
const std::array<std::string_view, 24> Hexagonal_Seitz_Operators = {
    "x,y,z     ",
    "x-y,x,z   ",
    "-y,x-y,z  ",
    "-x,-y,z   ",
    "-x+y,-x,z ",
    "y,-x+y,z  ",
    "x-y,-y,-z ",
    "x,x-y,-z  ",
    "y,x,-z    ",
    "-x+y,y,-z ",
    "-x,-x+y,-z",
    "-y,-x,-z  ",
    "-x,-y,-z  ",
    "-x+y,-x,-z",
    "y,-x+y,-z ",
    "x,y,-z    ",
    "x-y,x,-z  ",
    "-y,x-y,-z ",
    "-x+y,y,z  ",
    "-x,-x+y,z ",
    "-y,-x,z   ",
    "x-y,-y,z  ",
    "x,x-y,z   ",
    "y,x,z     ",
};

namespace {

// "M" (or "D") before every letter of a cubic operator text, padded to 19 characters.
std::array<std::string, 48> cubic_component_texts(char prefix) {
  std::array<std::string, 48> out;
  for (std::size_t e = 0; e < 48; ++e) {
    std::string s;
    for (char ch : Cubic_Operator_Texts[e]) {
      // Signs, blanks and punctuation are copied unchanged, so only letters gain a prefix: with
      // 'M', "(-x, y,-z)" becomes "(-Mx, My,-Mz)".
      if (ch == 'x' || ch == 'y' || ch == 'z') s += prefix;
      s += ch;
    }
    // Ten characters plus three prefixes make 13, and six blanks bring the text to 19, the same
    // width that the hexagonal builder produces.
    s.resize(19, ' ');
    out[e] = s;
  }
  return out;
}

// The hexagonal texts are built field by field: "(" 6 "," 6 "," 3 ")".  A one-letter field
// of the operator text is widened on the side where the operator field had its blank.
std::array<std::string, 24> hexagonal_component_texts(char prefix) {
  std::array<std::string, 24> out;
  for (std::size_t e = 0; e < 24; ++e) {
    const std::string_view op = Hexagonal_Operator_Texts[e];
    // The offsets skip the opening parenthesis and the commas at columns 5 and 10. The views point
    // into the constant table, so they stay valid while the pieces are built.
    const std::string_view fields[3] = {op.substr(1, 4), op.substr(6, 4), op.substr(11, 2)};
    std::string s = "(";
    for (int f = 0; f < 3; ++f) {
      std::string piece;
      for (char ch : fields[f]) {
        if (ch == 'x' || ch == 'y' || ch == 'z') piece += prefix;
        piece += ch;
      }
      // A field with two letters already grows from 4 to 6, while one with a single letter reaches
      // only 5. "(  -y, x-y, z)" thus gives "   -My" and " Mx-My", each 6 wide. The third field
      // needs no padding because it always holds one letter and always becomes 3 wide.
      if (f < 2 && piece.size() < 6) {
        if (fields[f].back() == ' ')
          piece += ' ';
        else
          piece = " " + piece;
      }
      s += piece;
      s += (f < 2) ? "," : ")";
    }
    out[e] = s;
  }
  return out;
}

// The matrix of an operator text such as "(  -y, x-y, z)": row i holds the coefficients of
// x, y, z in component i.
Mat3I matrix_of_table_text(std::string_view text) {
  // Starts from zeros because letters that do not occur in a component are never visited. "(  -y,
  // x-y, z)" yields the rows (0,-1,0), (1,-1,0) and (0,0,1).
  Mat3I m{};
  int row = 0;
  int sign = 1;
  // The first and last characters are dropped as parentheses, so the argument must be enclosed in
  // them and hold no more than three components. Blanks match no branch and leave the pending sign
  // alone.
  for (char ch : text.substr(1, text.size() - 2)) {
    if (ch == ',') {
      ++row;
      sign = 1;
    } else if (ch == '-') {
      sign = -1;
    } else if (ch == '+') {
      sign = 1;
    } else if (ch == 'x' || ch == 'y' || ch == 'z') {
      // The column comes from the consecutive codes of x, y and z: 'y' - 'x' is 1. Only
      // coefficients of -1, 0 and 1 can result, as a digit in the text would be ignored.
      m[row][ch - 'x'] = sign;
      sign = 1;
    }
  }
  return m;
}

std::array<Mat3I, 36> rotation_matrices() {
  std::array<Mat3I, 36> out{};
  // Only the first half of each operator table is read, which leaves out the products with the
  // inversion.
  for (std::size_t j = 0; j < 24; ++j) out[j] = matrix_of_table_text(Cubic_Operator_Texts[j]);
  // Hexagonal operator j lands at 24 + j, expressed on hexagonal axes. Some matrices occur twice:
  // 24 repeats the identity at 0, and 27 (-x,-y, z) equals entry 1, so a search from the front
  // finds the cubic index first.
  for (std::size_t j = 0; j < 12; ++j) out[24 + j] = matrix_of_table_text(Hexagonal_Operator_Texts[j]);
  return out;
}

}  // namespace

// This and the four tables after it are filled by code at program start, in the order written, and
// must stay below the operator texts they read. Static initialisers in other source files cannot
// rely on them being filled yet.
const std::array<std::string, 48> Cubic_Moment_Texts = cubic_component_texts('M');
const std::array<std::string, 48> Cubic_Displacement_Texts = cubic_component_texts('D');
const std::array<std::string, 24> Hexagonal_Moment_Texts = hexagonal_component_texts('M');
const std::array<std::string, 24> Hexagonal_Displacement_Texts = hexagonal_component_texts('D');
const std::array<Mat3I, 36> Rotation_Matrices = rotation_matrices();

const std::array<std::string_view, 7> Crystal_System_Names = {
    "Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal", "Trigonal", "Hexagonal", "Cubic"};

const std::array<std::string_view, 8> Bravais_Texts = {
    "  P: { 000 }",
    "  A: { 000;  0  1/2 1/2 }+",
    "  B: { 000; 1/2  0  1/2 }+",
    "  C: { 000; 1/2 1/2  0  }+",
    "  I: { 000; 1/2 1/2 1/2 }+",
    "  R: { 000; 2/3 1/3 1/3; 1/3 2/3 2/3   }+",
    "  F: { 000;  0  1/2 1/2; 1/2  0  1/2; 1/2 1/2  0 }+",
    "  Z: { 000;  Unconventional Z-centering vectors  }+"};

// Three states, not a yes or no flag: both 0 and 2 mean centric, and only 1 means acentric.
const std::array<std::string_view, 3> Centrosymmetry_Texts = {
    "Centric (-1 not at origin)", "Acentric", "Centric (-1 at origin)"};

// Grouped by denominator and not sorted by size, so a lookup has to scan. Thirds and sixths are
// rounded in float, so a computed value should be compared with a tolerance; halves, quarters and
// eighths are exact.
const std::array<float, 16> Special_Fractions = {
    0.0f,   0.5f,   1.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.75f, 1.0f / 6.0f, 5.0f / 6.0f,
    0.125f, 0.375f, 0.625f,      0.875f,      1.0f,  2.0f,  3.0f,        4.0f};

// Matches Special_Fractions index by index, each text three characters wide: index 7 is 5/6 in
// both. The last four are whole numbers, not fractions of a cell.
const std::array<std::string_view, 16> Special_Fraction_Texts = {
    " 0 ", "1/2", "1/3", "2/3", "1/4", "3/4", "1/6", "5/6",
    "1/8", "3/8", "5/8", "7/8", "1  ", "2  ", "3  ", "4  "};

// The count includes the zero vector, hence 2 for A and 4 for F. P and Z have no entry, so a
// search by letter must allow for finding nothing. Each set is closed under addition modulo whole
// cells: twice the second R vector is (4/3, 2/3, 2/3), which reduces to the third, (1/3, 2/3,
// 2/3).
const std::array<Lattice_Translation_Set, 6> Lattice_Translations = {{
    {'A', 2, {{{0, 0, 0}, {0, 0.5f, 0.5f}}}},
    {'B', 2, {{{0, 0, 0}, {0.5f, 0, 0.5f}}}},
    {'C', 2, {{{0, 0, 0}, {0.5f, 0.5f, 0}}}},
    {'I', 2, {{{0, 0, 0}, {0.5f, 0.5f, 0.5f}}}},
    {'R', 3, {{{0, 0, 0}, {2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}}}},
    {'F', 4, {{{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}}}},
}};

}  // namespace QZTV_Symmetry

// Texts of magnetic operators, Seitz symbols, symmetry codes and transformation texts.
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <gtest/gtest.h>

namespace settings_texts_test {

using namespace QZTV_Symmetry;

namespace {

// Matrices are listed row by row, and row i holds the coefficients of output component i.
const Mat3I I3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Mat3I Minus_I3{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};

Mat3I diag(int a, int b, int c) { return Mat3I{{{a, 0, 0}, {0, b, 0}, {0, 0, c}}}; }

// Restores the hexagonal flag of the current lattice after a test that sets it.
struct Hexagonal_Flag {
  // The member initializer runs before the constructor body, so it captures the old flag before
  // the new value overwrites it.
  bool saved = Lattice_State.Hexagonal;
  explicit Hexagonal_Flag(bool value) { Lattice_State.Hexagonal = value; }
  ~Hexagonal_Flag() { Lattice_State.Hexagonal = saved; }
};

}  // namespace

TEST(MagneticOperatorText, BothNotationsAndTimeInversion) {
  int inversion = 0;
  EXPECT_EQ(Get_Shubnikov_Operator_Text(I3, I3, Vec3{}, false, &inversion), "(x,y,z;u,v,w)");
  EXPECT_EQ(inversion, 1);
  // The moment matrix is compared with det(R) times R. Here R is the identity with determinant +1,
  // so a reversed moment means time inversion -1.
  EXPECT_EQ(Get_Shubnikov_Operator_Text(I3, Minus_I3, Vec3{}, false, &inversion), "(x,y,z;-u,-v,-w)");
  EXPECT_EQ(inversion, -1);
  // An axial moment is unchanged by the inversion: no time reversal.
  EXPECT_EQ(Get_Shubnikov_Operator_Text(Minus_I3, I3, Vec3{}, true, &inversion), "-x,-y,-z mx,my,mz +1");
  EXPECT_EQ(inversion, 1);
  // The two-fold along z has determinant +1 and would turn a moment into -mx,-my,mz. The matrix
  // given is the negative of that, hence -1.
  EXPECT_EQ(Get_Shubnikov_Operator_Text(diag(-1, -1, 1), diag(1, 1, -1), Vec3{0, 0, 0.5f}, true),
            "-x,-y,z+1/2 mx,my,-mz -1");
  EXPECT_EQ(Get_Shubnikov_Operator_Text(diag(-1, 1, -1), diag(-1, 1, -1), Vec3{0.5f, 0, 0}),
            "(-x+1/2,y,-z;-u,v,-w)");
}

TEST(MagneticOperatorText, ZeroRowsBecomeZeroComponents) {
  // A zero row still fills its place with 0, so the text keeps three components.
  EXPECT_EQ(Get_Shubnikov_Operator_Text(I3, diag(1, 0, 1), Vec3{}), "(x,y,z;u,0,w)");
  EXPECT_EQ(Get_Shubnikov_Operator_Text(I3, diag(0, 1, 1), Vec3{}), "(x,y,z;0,v,w)");
  EXPECT_EQ(Get_Shubnikov_Operator_Text(I3, diag(1, 0, 0), Vec3{}), "(x,y,z;u,0,0)");
  EXPECT_EQ(Get_Shubnikov_Operator_Text(I3, diag(0, 0, 0), Vec3{}), "(x,y,z;0,0,0)");
  EXPECT_EQ(Get_Shubnikov_Operator_Text(I3, diag(0, 0, 1), Vec3{}, true), "x,y,z 0,0,mz -1");
}

TEST(SeitzSymbol, CubicAndHexagonalNames) {
  {
    Hexagonal_Flag flag(false);
    EXPECT_EQ(Seitz_Symbol_Of_Symop(2, 1, Vec3{0.5f, 0, 0}), "(2x|1/2,0,0)");
    EXPECT_EQ(Seitz_Symbol_Of_Symop(5, 1, Vec3{}), "(3xyz-1|0,0,0)");
    EXPECT_EQ(Seitz_Symbol_Of_Symop(38, 1, Vec3{0, 0, 0.25f}), "(-4z|0,0,1/4)");
    // Time inversion -1 shows as a prime after the closing parenthesis, and the translation keeps
    // its sign.
    EXPECT_EQ(Seitz_Symbol_Of_Symop(38, -1, Vec3{0, 0, -0.25f}), "(-4z|0,0,-1/4)'");
  }
  // The inner block has ended and restored the flag, so this guard saves the original value.
  // Operator numbers depend on the flag: 2 was 2x above and is 6z here.
  Hexagonal_Flag flag(true);
  EXPECT_EQ(Seitz_Symbol_Of_Symop(2, 1, Vec3{0, 0, 0.5f}), "(6z|0,0,1/2)");
  EXPECT_EQ(Seitz_Symbol_Of_Symop(24, -1, Vec3{}), "(m3|0,0,0)'");
}

TEST(MagneticRotationText, ReadsMomentPartAndValue) {
  Mat3I rm{};
  // A start value that no case expects, so a reader that left it untouched would fail.
  int value = 7;
  Read_Magnetic_Rotation_Text("u,-v,w,+1", rm, value);
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(rm, diag(1, -1, 1));
  EXPECT_EQ(value, 1);

  Read_Magnetic_Rotation_Text("msym -v,u,w,-1", rm, value);
  EXPECT_FALSE(Symmetry_Error);
  // Each component fills one row: -v gives (0,-1,0) and u gives (1,0,0).
  EXPECT_EQ(rm, (Mat3I{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}));
  EXPECT_EQ(value, -1);

  Read_Magnetic_Rotation_Text("  MSYM u,v,-w,-1", rm, value);
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(rm, diag(1, 1, -1));
  EXPECT_EQ(value, -1);

  // Without a value after the moment part, each row still reads its own component.
  Read_Magnetic_Rotation_Text("u,v,w", rm, value);
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(rm, I3);
  // The previous call left -1 here, so 0 shows that a missing value is written as zero and not
  // left stale.
  EXPECT_EQ(value, 0);
  Read_Magnetic_Rotation_Text("msym -v,u,-w", rm, value, true);
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(rm, (Mat3I{{{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}}));
  EXPECT_EQ(value, 0);

  float phase = 0.0f;
  Read_Magnetic_Rotation_Text("dsym u,v,w,0.25", rm, phase);
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(rm, I3);
  EXPECT_FLOAT_EQ(phase, 0.25f);
}

TEST(MagneticRotationText, Errors) {
  Mat3I rm{};
  int value = 0;
  Read_Magnetic_Rotation_Text("u,v,x,+1", rm, value);
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Symmetry_Error_Message, " Invalid character... x in Sym. Op.");

  Read_Magnetic_Rotation_Text("u,,w,+1", rm, value);
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Symmetry_Error_Message, " Blank operator field u,,w,+1");

  // Two equal rows make the determinant 0. The last argument true turns this into an error.
  Read_Magnetic_Rotation_Text("u,u,w,+1", rm, value, true);
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Symmetry_Error_Message, " The above operator is wrong u,u,w,+1");

  // The same text is accepted without the check, and the error flag set by the previous call is
  // cleared.
  Read_Magnetic_Rotation_Text("u,u,w,+1", rm, value, false);
  EXPECT_FALSE(Symmetry_Error);
}

TEST(SymmetryCode, WriteAndRead) {
  struct Case {
    int n;
    Vec3 l;
    const char* code;
  };
  // Each digit after the point is 5 plus the cell shift, so (-1,0,0) gives 455. A zero shift drops
  // the digits, operator 1 without shift gives an empty code, and so does number 0 whatever its
  // shift.
  for (const Case& c : {Case{1, {0, 0, 0}, ""}, Case{1, {0, 0, 1}, "_1.556"}, Case{12, {-1, 0, 0}, "_12.455"},
                        Case{0, {1, 1, 1}, ""}, Case{2, {0, 0, 0}, "_2"}, Case{2, {1, 0, 0}, "_2.655"}})
    EXPECT_EQ(Get_Symmetry_Code(c.n, c.l), c.code) << c.n;

  int n = 0;
  Vec3 t{};
  Read_Symmetry_Code("_2.655", n, t);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(t, (Vec3{1, 0, 0}));
  // Text before the underscore does not enter the number: O1 is passed over and 3 is read.
  Read_Symmetry_Code("O1_3.565", n, t);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(t, (Vec3{0, 1, 0}));
  Read_Symmetry_Code("_7", n, t);
  EXPECT_EQ(n, 7);
  // The shift (0,1,0) of the previous read must be reset when the code has no digits.
  EXPECT_EQ(t, (Vec3{0, 0, 0}));
  Read_Symmetry_Code("   ", n, t);
  // A blank code means operator 1, matching the empty text written for it.
  EXPECT_EQ(n, 1);
  // Every code that is written reads back.
  Read_Symmetry_Code(Get_Symmetry_Code(12, Vec3{-1, 0, 2}), n, t);
  // The code in between is _12.457.
  EXPECT_EQ(n, 12);
  EXPECT_EQ(t, (Vec3{-1, 0, 2}));
}

TEST(TransformationText, MatrixAndOrigin) {
  EXPECT_EQ(Transformation_To_Text(I3, Vec3{0.5f, 0, -0.25f}), "(1/2,0,-1/4; a,b,c)");
  EXPECT_EQ(Transformation_To_Text(I3, Vec3{0.5f, 0, -0.25f}, true), "(a,b,c; 1/2,0,-1/4)");
  // Rows, not columns, give the new axes: (1,-1,0) becomes a-b. Reading columns would give
  // b,-a-b,c.
  EXPECT_EQ(Transformation_To_Text(Mat3I{{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}}, Vec3{}), "(0,0,0; -b,a-b,c)");
  EXPECT_EQ(Transformation_To_Text(diag(2, 1, 1), Vec3{}, true), "(2a,b,c; 0,0,0)");
  EXPECT_EQ(Transformation_To_Text(Mat3I{{{1, 1, 0}, {-2, 1, 0}, {0, 0, -3}}}, Vec3{}, true), "(a+b,-2a+b,-3c; 0,0,0)");
}

TEST(TranslationText, KeepsBlanksOfPlusSigns) {
  // A positive fraction keeps a blank where its plus sign stood, while a zero has none.
  EXPECT_EQ(Translation_To_Text(Vec3{0.5f, 0, 0.25f}), "( 1/2,0, 1/4)");
  EXPECT_EQ(Translation_To_Text(Vec3{-0.5f, 0, 0}), "(-1/2,0,0)");
  EXPECT_EQ(Translation_To_Text(Vec3{0, 0, 0}), "(0,0,0)");
}

}  // namespace settings_texts_test

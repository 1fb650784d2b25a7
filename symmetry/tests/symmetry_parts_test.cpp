// Operators, texts, lattices, symbol readers, closure, classes, setting names, orbits,
// element symbols and listings of the symmetry module.
#include "symmetry/QZTV_Symmetry.h"
#include "symmetry/tests/test_support.h"

#include "numerics/QZTV_Math_General.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace symmetry_parts_test {

using namespace QZTV_Symmetry;
using namespace symmetry_test;

namespace {

// Joins rotation and translation into one triplet, so a failing comparison prints readable
// operators. The text keeps whole-cell shifts: the product checked below prints x+1, not x.
std::string Text(const Symmetry_Operator_Type& op) { return Symop_To_Text(op.Rotation, op.Translation); }

// A set drops the order of the operators and would also hide repeats, so a test that compares two
// groups this way has to check the multiplicity separately.
std::set<std::string> Texts(const SpaceGroup_Type& g) { return {g.Operator_Texts.begin(), g.Operator_Texts.end()}; }

}  // namespace

// The reader reports through the shared Symmetry_Error flag and message, not through a return
// value. Each check of them therefore has to stand right after the call it belongs to, before the
// next read replaces them.
TEST(OperatorTexts, ReadingAndWriting) {
  Mat3I r;
  Vec3 t;
  Read_Symop_Text("-y,x-y,z+1/3", 1, r, t);
  // Each comma-separated field becomes one matrix row with the coefficients of x, y and z. The
  // field x-y gives (1,-1,0), and the constant 1/3 of the third field goes to t[2].
  EXPECT_EQ(r, (Mat3I{{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}}));
  EXPECT_FLOAT_EQ(t[2], 1.0f / 3.0f);
  Read_Symop_Text(" X , Y ,Z ", 1, r, t);
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(r, detail::Identity());
  // The last argument false lets through a rotation part that the reader otherwise refuses, as the
  // two x,x,z reads below show. The factor 2 then lands in r[0][0] as it stands.
  Read_Symop_Text("2x,y,z", 1, r, t, false);
  EXPECT_EQ(r[0][0], 2);
  // The constant may stand before or after the letter, so 1/2-z yields t[2] = 0.5. A negative
  // shift keeps its sign: y-1/4 gives -0.25 and is not folded to 0.75.
  Read_Symop_Text("x+1/12,y-1/4,1/2-z", 1, r, t);
  EXPECT_FLOAT_EQ(t[0], 1.0f / 12.0f);
  EXPECT_FLOAT_EQ(t[1], -0.25f);
  EXPECT_FLOAT_EQ(t[2], 0.5f);
  Read_Symop_Text("x+0.25,y,z", 1, r, t);
  EXPECT_FLOAT_EQ(t[0], 0.25f);
  // The second argument is the 1-based position where reading starts. In "op: -x,-y,z" the fifth
  // character is the first minus, so the label in front is never parsed.
  Read_Symop_Text("op: -x,-y,z", 5, r, t);
  EXPECT_EQ(Symop_To_Text(r, t), "-x,-y,z");

  // One text has too few fields and the other an empty one in the middle. Both end in the same
  // message, so a caller cannot tell the two cases apart by it.
  for (const char* bad : {"x,y", "x,,z"}) {
    Read_Symop_Text(bad, 1, r, t);
    EXPECT_EQ(Symmetry_Error_Message, " Blank operator field") << bad;
  }
  Read_Symop_Text("x,y,w", 1, r, t);
  EXPECT_EQ(Symmetry_Error_Message, " Invalid character... w in operator string");
  // A fraction beyond an integer, or one that is no number, is refused, not wrapped round.
  Read_Symop_Text("-x,y+1/2147483647,-z", 1, r, t);
  // 2147483647 is the largest 32-bit int, so this denominator still reads, while the first refused
  // row below is one larger. The cleared flag also shows that a good read removes the error left
  // by x,y,w.
  EXPECT_FALSE(Symmetry_Error);
  // The first two rows exceed the integer range; the last two fit it but divide by zero. In
  // floating point 1/0 would give infinity and 0/0 not-a-number, and either would spoil later
  // comparisons of translations. The messages quote the whole operator text.
  const struct {
    const char* text;
    const char* message;
  } refused[] = {{"-x,y+1/2147483648,-z", " The fraction in the operator string has too many digits: -x,y+1/2147483648,-z"},
                 {"x,y,z+1/99999999999999", " The fraction in the operator string has too many digits: x,y,z+1/99999999999999"},
                 {"x+1/0,y,z", " The translation in the operator string is not a number: x+1/0,y,z"},
                 {"x,y+0/0,z", " The translation in the operator string is not a number: x,y+0/0,z"}};
  for (const auto& c : refused) {
    Read_Symop_Text(c.text, 1, r, t);
    EXPECT_TRUE(Symmetry_Error) << c.text;
    EXPECT_EQ(Symmetry_Error_Message, c.message);
  }
  // Two equal rows make the determinant 0, so this map has no inverse. With the check on it is
  // refused; with false as last argument the same text passes and the flag is clear again.
  Read_Symop_Text("x,x,z", 1, r, t);
  EXPECT_EQ(Symmetry_Error_Message, " The above operator is wrong: x,x,z");
  Read_Symop_Text("x,x,z", 1, r, t, false);
  EXPECT_FALSE(Symmetry_Error);

  EXPECT_EQ(Text(Op("-x+1/2,-y,z")), "-x+1/2,-y,z");
  // The writer drops a shift as small as 1.0e-4 as rounding noise, keeps the full cell step as
  // y+1, and turns 0.5 into the fraction 1/2.
  EXPECT_EQ(Symop_To_Text(detail::Identity(), Vec3{1.0e-4f, 1.0f, 0.5f}), "x,y+1,z+1/2");
  // A matrix row of zeros leaves just the constant, so the second field is 1/2 with no letter. The
  // real-valued writer below follows the same rule, prints 0 when the constant is zero too, and
  // writes fractional coefficients as z/2 or 2x/3.
  EXPECT_EQ(Symop_To_Text(Mat3I{{{2, 0, 0}, {0, 0, 0}, {0, 0, 1}}}, Vec3{0, 0.5f, 0}), "2x,1/2,z");
  EXPECT_EQ(Real_Symop_To_Text(Mat3R{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}}, Vec3{0, 0.25f, 0}), "x,1/4,z");
  EXPECT_EQ(Real_Symop_To_Text(Mat3R{{{-1, 1, 0}, {0, -1, 0}, {0, 0, 0.5f}}}, Vec3{0.5f, 0, 0}), "-x+y+1/2,-y,z/2");
  EXPECT_EQ(Real_Symop_To_Text(Mat3R{{{0.5f, 0, 0}, {0, 0, 0}, {2.0f / 3.0f, 0, 0}}}, Vec3{}), "x/2,0,2x/3");
}

TEST(Operators, Algebra) {
  // Equal_Symop compares translations as they stand, so a whole-cell difference makes two
  // operators unequal. Callers that want equality up to lattice shifts need
  // Equal_Symop_Modulo_Lattice or reduced translations.
  EXPECT_FALSE(Equal_Symop(Op("x,y,z"), Op("x+1,y,z")));
  Symmetry_Operator_Type a = Op("x,y,z"), b = a;
  a.Translation[0] = 0.5f;
  // A difference of 0.0002 still counts as equal and 0.0003 does not, so the tolerance lies
  // between them. Widening or narrowing it past either value fails one of these two checks.
  b.Translation[0] = 0.5002f;
  EXPECT_TRUE(Equal_Symop(a, b));
  b.Translation[0] = 0.5003f;
  EXPECT_FALSE(Equal_Symop(a, b));
  // The count, not the vector size, says how many operators are looked at. With count 0 the
  // operator is new even though the vector holds an identical one.
  EXPECT_TRUE(Is_New_Symop(a, 0, std::vector<Symmetry_Operator_Type>{a}));
  EXPECT_EQ(Text(Symop_Product(Op("-x,-y,z"), Op("-x,-y,z"))), "x,y,z");
  // Applying a half step twice gives 1/2 + 1/2 = 1. The plain product keeps it as x+1, and the
  // reduced product folds it back into the cell as x.
  EXPECT_EQ(Text(Symop_Product(Op("x+1/2,y,z"), Op("x+1/2,y,z"))), "x+1,y,z");
  EXPECT_EQ(Text(Symop_Product_Reduced(Op("x+1/2,y,z"), Op("x+1/2,y,z"))), "x,y,z");

  Symmetry_Operator_Type inv;
  // The inverse of a threefold rotation is its square, here -x+y,-x,z. The new translation is
  // minus the inverse rotation applied to (0,0,1/3), which is -1/3 and is not folded to 2/3.
  const Symmetry_Operator_Type three = Op("-y,x-y,z+1/3");
  Inverse_Symop(three.Rotation, three.Translation, inv.Rotation, inv.Translation);
  EXPECT_EQ(Text(inv), "-x+y,-x,z-1/3");
  // The zero row makes the matrix singular. The variable inv still holds the threefold inverse
  // from the call before, so comparing with a zero matrix shows that a failure overwrites the
  // output instead of leaving the old result.
  Inverse_Symop(Mat3I{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}}, Vec3{}, inv.Rotation, inv.Translation);
  EXPECT_EQ(Symmetry_Error_Message, "Inversion Matrix Failed");
  EXPECT_EQ(inv.Rotation, Mat3I{});

  // The rotation z,x,y is threefold as well, but it merely permutes the axes; -y,x-y,z mixes two
  // of them in one row. In the last call the hexagonal rotation stands first and alone, and the
  // answer is false, so the lists are expected to begin with the identity.
  EXPECT_FALSE(Has_Hexagonal_Rotations(2, std::vector<Mat3I>{detail::Identity(), Op("z,x,y").Rotation}));
  EXPECT_TRUE(Has_Hexagonal_Rotations(2, std::vector<Mat3I>{detail::Identity(), Op("-y,x-y,z").Rotation}));
  EXPECT_FALSE(Has_Hexagonal_Rotations(1, std::vector<Mat3I>{Op("-y,x-y,z").Rotation}));
}

TEST(Tables, RotationsAndTexts) {
  // The matrix table holds 24 cubic rotations followed by 12 hexagonal ones, while their texts sit
  // in two tables. Index 24 of the matrices therefore pairs with hexagonal text 0.
  for (int j = 0; j < 36; ++j) {
    const std::string_view text = j < 24 ? Cubic_Operator_Texts[j] : Hexagonal_Operator_Texts[j - 24];
    Mat3I r;
    // The slice removes the first and last character of the entry so that the reader gets the bare
    // triplet. Comparing at the same index ties the tables together: reordering one without the
    // other breaks this loop.
    Read_Symop_Text(text.substr(1, text.size() - 2), 1, r);
    EXPECT_EQ(r, Rotation_Matrices[j]) << text;
    // A positive type means a proper rotation; improper ones give negative values and a matrix
    // that is no crystallographic rotation gives 0. The table thus holds no operator that contains
    // the inversion.
    EXPECT_EQ(Get_Rotation_Type(r) > 0, true);
  }
  EXPECT_EQ(Rotation_Matrices[25], (Mat3I{{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}}));
  // The blanks belong to the entries. The strings compared here are all 19 characters wide, the
  // cubic ones filled up at the end and the hexagonal ones inside their fields.
  EXPECT_EQ(Cubic_Moment_Texts[0], "( Mx, My, Mz)      ");
  EXPECT_EQ(Cubic_Displacement_Texts[1], "(-Dx,-Dy, Dz)      ");
  EXPECT_EQ(Hexagonal_Moment_Texts[1], "(   -My, Mx-My, Mz)");
  EXPECT_EQ(Hexagonal_Moment_Texts[2], "(-Mx+My,-Mx   , Mz)");
  EXPECT_EQ(Hexagonal_Moment_Texts[12], "(-Mx   ,   -My,-Mz)");
  EXPECT_EQ(Hexagonal_Displacement_Texts[12], "(-Dx   ,   -Dy,-Dz)");
}

// The setters write to the shared Lattice_State, so each group of checks reads what the latest
// call left there. Count includes the lattice point at the origin, which is why P gives 1 and F
// gives 4.
TEST(Lattice, SettersAndClassification) {
  // Case, a leading blank and a leading minus sign do not change the lattice: the three spellings
  // end as capital P with one point.
  for (const char* s : {"p", " P", "-P"}) {
    Set_Lattice_From_Symbol(s);
    EXPECT_EQ(Lattice_State.Type, 1);
    EXPECT_EQ(Lattice_State.Letter, 'P');
    EXPECT_EQ(Lattice_State.Count, 1);
  }
  Set_Lattice_From_Symbol("-F");
  ASSERT_EQ(Lattice_State.Count, 4);
  EXPECT_EQ(Lattice_State.Vectors[1], (Vec3{0.5f, 0.5f, 0}));
  EXPECT_EQ(Lattice_State.Vectors[3], (Vec3{0, 0.5f, 0.5f}));
  // Two vectors from the caller plus the origin give three lattice points. Letter Z marks a
  // centring defined by its vectors, so the next call, which passes none, is an error.
  const std::vector<Vec3> two = {{0.5f, 0.5f, 0}, {0.25f, 0.25f, 0.25f}};
  Set_Lattice_From_Symbol("z", 2, two);
  EXPECT_EQ(Lattice_State.Letter, 'Z');
  EXPECT_EQ(Lattice_State.Type, 8);
  EXPECT_EQ(Lattice_State.Count, 3);
  Set_Lattice_From_Symbol("z");
  EXPECT_EQ(Symmetry_Error_Message, "Unconventional Lattice Symbol Z needs centring vectors");
  EXPECT_EQ(Lattice_State.Letter, 'z');
  // An unknown letter leaves the state with one lattice point. The three points of the Z lattice
  // loaded above do not survive the refusal, so later loops over Count stay short.
  Set_Lattice_From_Symbol("Q");
  EXPECT_EQ(Symmetry_Error_Message, "Wrong Lattice Symbol Q");
  EXPECT_EQ(Lattice_State.Type, 8);
  EXPECT_EQ(Lattice_State.Count, 1);
  // More lattice points than the lattice holds are refused, not written past its end.
  const std::vector<Vec3> many(192, Vec3{0.1f, 0, 0});
  // The origin is added to the vectors from the caller, so 192 of them would need 193 places.
  Set_Lattice_From_Symbol("Z", 192, many);
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Lattice_State.Count, 1);

  struct Case {
    std::vector<Vec3> in;
    int count;
    std::string letter;
  };
  // The count excludes the origin. For F, (1/2,1/2,0) + (1/2,0,1/2) folds to (0,1/2,1/2), the
  // third vector. For R, twice (2/3,1/3,1/3) folds to (1/3,2/3,2/3), which makes two. A repeated
  // vector counts once, and a list holding just the zero vector shrinks to 0 with letter Z.
  const std::vector<Case> cases = {
      {{{0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}}, 3, "F"},
      {{{2.0f / 3, 1.0f / 3, 1.0f / 3}}, 2, "R"},
      {{{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}, 1, "C"},
      {{{0, 0, 0}}, 0, "Z"},
  };
  for (const Case& c : cases) {
    // The closure appends vectors to the list it is given and updates n in place. The vector is
    // therefore sized to the largest lattice first, and just its front is filled from the case.
    std::vector<Vec3> v(Max_Lattice_Points);
    std::copy(c.in.begin(), c.in.end(), v.begin());
    int n = int(c.in.size());
    std::string letter;
    Lattice_Type_Of_Centring(n, v, letter);
    EXPECT_EQ(n, c.count);
    EXPECT_EQ(letter, c.letter);
  }
  std::string letter;
  // An empty list means a primitive lattice and gives P. That differs from the zero-vector case
  // above, where a vector was supplied but turned out to be no centring.
  int zero = 0;
  std::vector<Vec3> room(4);
  Lattice_Type_Of_Centring(zero, room, letter);
  EXPECT_EQ(letter, "P");
  // A negative count is an empty list, not a range to copy.
  int negative = -1;
  Lattice_Type_Of_Centring(negative, room, letter);
  EXPECT_EQ(negative, 0);
  EXPECT_EQ(letter, "Z");
  // A closure that outgrows the caller's list is reported.
  std::vector<Vec3> small = {{0.125f, 0, 0}, {}};
  int n = 1;
  // The flag is cleared first so that it can only come from the next call. Steps of 1/8 along x
  // generate seven vectors, 1/8 to 7/8, but the list has room for two, so n stops at 2.
  Init_Err_Symmetry();
  Lattice_Type_Of_Centring(n, small, letter);
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(n, 2);

  Lattice_Letter_From_Centring(2, std::vector<Vec3>{{0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}, letter);
  EXPECT_EQ(letter, "I");
  Lattice_Letter_From_Centring(1, std::vector<Vec3>{{0, 0, 0}}, letter);
  EXPECT_EQ(letter, "Z");
  Conventional_Lattice_Letter(2, std::vector<Vec3>{{0, 0, 0}, {0.5f, 0.5f, 0}}, letter);
  EXPECT_EQ(letter, "C");
  Conventional_Lattice_Letter(4, std::vector<Vec3>{{0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
                              letter);
  EXPECT_EQ(letter, "F");
  EXPECT_TRUE(Lattice_Vector_Test(Vec3{0.5f, 0.5f, 0.5f}, "i"));
  EXPECT_FALSE(Lattice_Vector_Test(Vec3{0.5f, 0.5f, 0.5f}, "P"));
  EXPECT_TRUE(Lattice_Vector_Test(Vec3{1, 0, -2}, "P"));
  // The rotation parts agree and the translations differ by (1/2,1/2,0), which is exactly the C
  // centring vector, so both describe one operator of a C lattice.
  EXPECT_TRUE(Equal_Symop_Modulo_Lattice(Op("-x+1/2,-y+1/2,z"), Op("-x,-y,z"), "C"));
}

TEST(HermannMauguin, SymbolsAndErrors) {
  std::vector<Mat3I> r(24);
  std::vector<Vec3> t(24);
  int cs, code, lat, n;
  std::string bravais;
  // Case, leading blanks and a missing blank after the lattice letter do not matter. The list
  // holds the identity at index 0 and the screw axis at 1; the inversion is not in it but is
  // signalled by code 2.
  for (const char* s : {"p 21/c", "  P 21/c", "P21/c"}) {
    HM_Symbol_To_Generators(cs, code, lat, n, r, t, bravais, s);
    EXPECT_EQ(cs, 2);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(bravais, "mP");
    EXPECT_EQ(Symop_To_Text(r[1], t[1]), "-x,y+1/2,-z+1/2");
  }
  struct Error_Case {
    const char* symbol;
    const char* message;
  };
  // Blanks separate symmetry directions, and several rows fail for lack of them: 12 reads as a
  // screw axis, m2 and 2m put plane and axis into one direction, and Pnma puts three planes there.
  // After a failure n is 1, so no half-built list is offered.
  for (const Error_Case& e : std::vector<Error_Case>{
           {"X 2", " Wrong space-group symbol: X 2"},
           {"x 2", " Wrong space-group symbol: x 2"},
           {"P 5", " The fivefold axis is not allowed"},
           {"P E", " The symbol: E is not allowed"},
           {"P 12", " Screw axis: 1 2 not allowed"},
           {"P m2", " A mirror plane cannot be immediately followed by a rotation axis\r within the same symmetry direction"},
           {"P 2m", " A rotation axis cannot be immediately followed by a plane\r within the same symmetry direction"},
           {"Pnma", " There is more than one plane within the same symmetry direction"}}) {
    HM_Symbol_To_Generators(cs, code, lat, n, r, t, bravais, e.symbol);
    EXPECT_EQ(Symmetry_Error_Message, e.message) << e.symbol;
    EXPECT_EQ(n, 1);
  }
  struct Op_Case {
    const char* symbol;
    int index;
    const char* text;
  };
  // In the orthorhombic rows, index 1, 2 or 3 follows the x, y or z direction. P m a 2 at 1 is
  // thus a plane normal to x. In centric groups the stored operator is the rotation instead: P n m
  // a at 3 is the screw axis along z.
  for (const Op_Case& c : std::vector<Op_Case>{{"P 21 21 21", 1, "x+1/2,-y+1/2,-z"},
                                               {"C 2 2 21", 2, "-x,y,-z+1/2"},
                                               {"P m a 2", 1, "-x+1/2,y,z"},
                                               {"P n m a", 3, "-x+1/2,-y,z+1/2"},
                                               {"C m c a", 1, "x+1/2,-y+1/2,-z"},
                                               {"I 41/a m d", 1, "-y+1/4,x+3/4,z+1/4"},
                                               {"P -4 21 c", 4, "x+1/2,-y+1/2,-z+1/2"},
                                               {"P 31 1 2", 3, "-y,-x,-z+2/3"},
                                               {"P 43 3 2", 12, "y+1/4,x+3/4,-z+3/4"},
                                               {"F d -3 m", 1, "x,-y+1/4,-z+1/4"}}) {
    HM_Symbol_To_Generators(cs, code, lat, n, r, t, bravais, c.symbol);
    // The arrays are reused for each symbol, so after a failure they could still hold operators of
    // an earlier one. Stopping here keeps the text comparison from reading them.
    ASSERT_FALSE(Symmetry_Error) << c.symbol;
    EXPECT_EQ(Symop_To_Text(r[c.index], t[c.index]), c.text) << c.symbol;
  }
  HM_Symbol_To_Generators(cs, code, lat, n, r, t, bravais, "P 21 / c");
  EXPECT_EQ(cs, 3);
  HM_Symbol_To_Generators(cs, code, lat, n, r, t, bravais, "R -3 m");
  // The class -3m has 12 operations. The inversion is expressed by code 2, which leaves 6, and the
  // R centring translations are not counted either.
  EXPECT_EQ(n, 6);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(bravais, "hR");
}

TEST(HermannMauguin, FullCubicSymbolIsCubic) {
  SpaceGroup_Type full;
  // The two nullopt arguments say that no generator list or count is supplied, and HMS forces the
  // text to be read as a Hermann-Mauguin symbol. The full symbol must then give the same operators
  // as the short one, whatever their order.
  Set_SpaceGroup("P 4/m -3 2/m", full, std::nullopt, std::nullopt, "HMS");
  ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
  const SpaceGroup_Type short_symbol = Group("P m -3 m");
  EXPECT_EQ(full.Crystal_System, "Cubic");
  EXPECT_EQ(full.Bravais_Symbol, "cP");
  EXPECT_EQ(full.Multiplicity, 48);
  EXPECT_EQ(full.Point_Group, "m-3m");
  EXPECT_EQ(Texts(full), Texts(short_symbol));
}

TEST(Hall, SymbolsAndErrors) {
  std::vector<Mat3I> r(384);
  std::vector<Vec3> t(384);
  int cs, code, lat, n, ngen;
  std::string bravais;
  Vec3 centre;
  // The leading minus stands for an inversion at the origin. It shows up as code 2 and not as an
  // operator, so the list still has one entry.
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "-P 1");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(ngen, 1);
  EXPECT_EQ(bravais, "aP");
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "c 2y");
  EXPECT_EQ(lat, 4);
  EXPECT_EQ(Lattice_State.Letter, 'C');
  EXPECT_EQ(Symop_To_Text(r[1], t[1]), "-x,y,-z");
  // A 2 that follows a 6 and names no axis is taken along a diagonal of the hexagonal plane,
  // giving -y,-x,-z.
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "P 6 2");
  EXPECT_EQ(Symop_To_Text(r[2], t[2]), "-y,-x,-z");
  // The bracket shifts the origin in twelfths of the cell. An operator that reverses z changes by
  // twice the shift, 2 * (-1/12) = -1/6, which folds to 5/6. The sixfold screw keeps z, so its 1/6
  // is unaffected.
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "P 61 2 (0 0 -1)");
  EXPECT_EQ(Symop_To_Text(r[1], t[1]), "x-y,x,z+1/6");
  EXPECT_EQ(Symop_To_Text(r[2], t[2]), "-y,-x,-z+5/6");
  // Here the inversion carries the n translation (1/2,1/2,1/2). An inversion with translation t
  // has its centre at t/2, hence 1/4 on each axis, and code 0 says that the centre is off the
  // origin.
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "P 2 -1n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(centre, (Vec3{0.25f, 0.25f, 0.25f}));
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "Q 2");
  EXPECT_EQ(Symmetry_Error_Message, " IBRAVL is Equal Zero");
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "P 5");
  EXPECT_TRUE(Symmetry_Error);
  // A run of blanks parts two terms, as in a Hermann-Mauguin symbol.
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "P 2  2");
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(ngen, 2);
  // A shifted centre: the inversion of -P moves to the change of origin.
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "-P 2ybc (3 0 0)");
  // The shift of 3 is 3/12 = 1/4 along x, and the centre moves by the same amount. Code therefore
  // changes from 2 to 0, and callers must take the position from centre.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(centre, (Vec3{0.25f, 0.0f, 0.0f}));
  // Only four generators have room.
  Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, "P 2 2 2 2 2");
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_FALSE(Symmetry_Error_Message.empty());

  // Default and diagonal axes, screws and translations, case and runs of blanks: the operators
  // in the order the symbol generates them.
  struct List_Case {
    const char* symbol;
    std::vector<std::string> texts;
  };
  // Each list starts with the identity and the generators, followed by products. In the last row
  // -x,y+1/2,-z applied after x,-y,-z gives -x,-y+1/2,z. The double quote selects the diagonal
  // y,x,-z, the star the body-diagonal threefold z,x,y. Inversions implied by a leading minus are
  // not listed.
  for (const List_Case& c : std::vector<List_Case>{
           {"P 2yb", {"x,y,z", "-x,y+1/2,-z"}},
           {"-p 2ac 2n", {"x,y,z", "-x+1/2,-y,z+1/2", "x+1/2,-y+1/2,-z+1/2", "-x,y+1/2,-z"}},
           {"P 3 2\"", {"x,y,z", "-y,x-y,z", "y,x,-z", "-x+y,-x,z", "-x,-x+y,-z", "x-y,-y,-z"}},
           {"P 3* 2", {"x,y,z", "z,x,y", "-y,-x,-z", "y,z,x", "-z,-y,-x", "-x,-z,-y"}},
           {"P 31 2c (0 0 1)", {"x,y,z", "-y,x-y,z+1/3", "-y,-x,-z+2/3", "-x+y,-x,z+2/3", "x,x-y,-z", "-x+y,y,-z+1/3"}},
           {"P 2yb           2x", {"x,y,z", "-x,y+1/2,-z", "x,-y,-z", "-x,-y+1/2,z"}}}) {
    Hall_Symbol_To_Symops(cs, code, lat, n, r, t, bravais, centre, ngen, c.symbol);
    ASSERT_FALSE(Symmetry_Error) << c.symbol;
    std::vector<std::string> texts;
    // Just the first n entries belong to this symbol; the arrays are larger and keep operators of
    // earlier cases behind them.
    for (int k = 0; k < n; ++k) texts.push_back(Symop_To_Text(r[k], t[k]));
    EXPECT_EQ(texts, c.texts) << c.symbol;
  }
}

TEST(Closure, GeneratorsAndFixedLists) {
  std::vector<Mat3I> r(384);
  std::vector<Vec3> t(384);
  int cs, code, lat, n, kept;
  std::string bravais, symbol;
  Vec3 centre;
  // Fills the front of the shared arrays and sets n, which the routines below take as the input
  // count and overwrite with the number of operators found. Each case must reload, since the
  // previous call has changed both.
  auto load = [&](std::vector<std::string> texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) Read_Symop_Text(texts[i], 1, r[i], t[i]);
    n = int(texts.size());
  };
  load({});
  Complete_Group_From_Generators(cs, code, lat, n, r, t, bravais, centre, kept, symbol);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(bravais, "aP");
  // The three generators are sorted by kind. The pure translation becomes the C centring, giving
  // two lattice points with the origin, the inversion becomes code 2, and the twofold axis is the
  // one generator kept. Two operators remain.
  load({"x+1/2,y+1/2,z", "-x,-y,z", "-x,-y,-z"});
  Complete_Group_From_Generators(cs, code, lat, n, r, t, bravais, centre, kept, symbol);
  EXPECT_EQ(symbol, "C");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Lattice_State.Count, 2);
  // No inversion is given, but the product of the axis and the plane is -x,-y,-z. The closure has
  // to find it and move it into code 2, which leaves two operators.
  load({"-x,-y,z", "x,y,-z"});
  Complete_Group_From_Generators(cs, code, lat, n, r, t, bravais, centre, kept, symbol);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(bravais, "mP");
  load({"-x+1/2,-y,-z"});
  Complete_Group_From_Generators(cs, code, lat, n, r, t, bravais, centre, kept, symbol);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(centre, (Vec3{0.25f, 0, 0}));
  // A centring translation with no positive component cannot bound the reduction.
  load({"x,y-1/2,z-1/2", "-x,-y,z"});
  Complete_Group_From_Generators(cs, code, lat, n, r, t, bravais, centre, kept, symbol);
  EXPECT_TRUE(Symmetry_Error);

  std::string letter;
  // The list contains a C translation while the caller claims P, and the letter becomes Z. With a
  // blank letter, as in the next case, it is derived from the translations: two face centres imply
  // the third, hence F.
  load({"x,y,z", "x+1/2,y+1/2,z"});
  Analyse_Fixed_Symops(cs, code, lat, n, r, t, bravais, centre, letter, "P");
  EXPECT_EQ(letter, "Z");
  load({"x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2"});
  Analyse_Fixed_Symops(cs, code, lat, n, r, t, bravais, centre, letter, " ");
  EXPECT_EQ(letter, "F");
  load({"-x,-y,-z", "-x+1/2,-y+1/2,-z"});
  Analyse_Fixed_Symops(cs, code, lat, n, r, t, bravais, centre, letter, " ");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(centre, (Vec3{0.25f, 0.25f, 0}));
}

TEST(SetSpaceGroup, ModesAndErrors) {
  SpaceGroup_Type g;
  // Without a mode the kind of text is worked out from the text itself: symbol, number or Hall
  // symbol. A symbol is kept as written, whereas the number 14 yields the full spelling of the
  // first tabulated setting.
  Set_SpaceGroup("P 21/c", g);
  EXPECT_EQ(g.Number, 14);
  EXPECT_EQ(g.HM_Symbol, "P 21/c");
  EXPECT_EQ(g.Setting_Text, "IT (Generated from Hermann-Mauguin symbol)");
  Set_SpaceGroup("14", g);
  EXPECT_EQ(g.HM_Symbol, "P 1 21/c 1");
  Set_SpaceGroup("-P 2ybc", g);
  EXPECT_EQ(g.Number, 14);
  // The suffix :1 selects an origin choice. Although the mode is HMS, the setting text reports
  // that the operators came from a Hall symbol, and the part after the colon is stored as the
  // choice.
  Set_SpaceGroup("P 4/N B M:1", g, std::nullopt, std::nullopt, "HMS");
  EXPECT_EQ(g.Setting_Text, "Generated from Hall symbol");
  EXPECT_EQ(g.Setting_Choice, "1");
  for (const char* bad : {"0", "231"}) {
    Set_SpaceGroup(bad, g);
    EXPECT_EQ(Symmetry_Error_Message, " Number of Space Group out of limits");
  }
  Set_SpaceGroup("231", g, std::nullopt, std::nullopt, "ITC");
  EXPECT_EQ(Symmetry_Error_Message, " The number of the space group should be in the interval [1,230]");
  Set_SpaceGroup("P 1", g, std::nullopt, std::nullopt, "XYZ");
  EXPECT_EQ(Symmetry_Error_Message, " Problems in SpaceGroup");
  Set_SpaceGroup(" ", g, std::nullopt, std::nullopt, "FIX");
  EXPECT_EQ(Symmetry_Error_Message, " Generators should be provided if FIX option is Used");

  const std::vector<std::string> gens = {"-x,-y,z", "x,-y,-z"};
  // The mode name may be lower case. A group built from generators alone is matched against the
  // tables afterwards, which is where number 16 and the symbol P 2 2 2 come from.
  Set_SpaceGroup(" ", g, gens, 2, "gen");
  ASSERT_FALSE(Symmetry_Error);
  EXPECT_EQ(g.Number, 16);
  EXPECT_EQ(g.HM_Symbol, "P 2 2 2");
  EXPECT_EQ(g.Setting_Text, "Tabulated Setting");

  // A bad text anywhere in a fixed list is reported, not only at its end.
  const std::vector<std::string> fixed = {"x,y,z", "x,y,w", "-x,-y,z"};
  Set_SpaceGroup(" ", g, fixed, 3, "FIX");
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Symmetry_Error_Message, " Invalid character... w in operator string");
  // A fixed list is taken as complete, centring translations included, so the multiplicity is the
  // 4 texts given. The symbol stays "unknown" here, unlike in the generator mode above.
  const std::vector<std::string> good = {"x,y,z", "-x,-y,z", "x+1/2,y+1/2,z", "-x+1/2,-y+1/2,z"};
  Set_SpaceGroup(" C", g, good, 4, "FIX");
  ASSERT_FALSE(Symmetry_Error);
  EXPECT_EQ(g.Lattice_Letter, "C");
  EXPECT_EQ(g.Multiplicity, 4);
  EXPECT_EQ(g.HM_Symbol, "unknown");
  EXPECT_EQ(g.Generator_Count, 3);

  g = Group("P -1");
  EXPECT_EQ(g.Operator_Texts, (std::vector<std::string>{"x,y,z", "-x,-y,-z"}));
  g = Group("I 41/a:1");
  EXPECT_EQ(g.Centro_Code, 0);
  EXPECT_EQ(g.Centro_Text.substr(0, 36), "Centric (-1 not at origin)  Gen(-1):");
  g = Group("P 6/m m m");
  EXPECT_TRUE(g.Hexagonal_Axes);
  g = Group("R 3:R");
  EXPECT_FALSE(g.Hexagonal_Axes);
  g = Group("I 4/m m m");
  ASSERT_EQ(g.Multiplicity, 32);
  EXPECT_EQ(g.Operator_Texts[16], "x+1/2,y+1/2,z+1/2");
}

TEST(Classes, RotationsAndSymbols) {
  EXPECT_EQ(Get_Rotation_Type(Op("-y,x-y,z").Rotation), 3);
  // Negating -x+y,-x,-z gives x-y,x,z, a sixfold rotation, so the type is 6 with a minus sign. A
  // matrix such as diag(2,1,1) belongs to no rotation type and gives 0.
  EXPECT_EQ(Get_Rotation_Type(Op("-x+y,-x,-z").Rotation), -6);
  EXPECT_EQ(Get_Rotation_Type(Op("-x,-y,-z").Rotation), -1);
  EXPECT_EQ(Get_Rotation_Type(Mat3I{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}), 0);
  // The start value 99 is no possible index, so it shows that the call writes its result. Indices
  // are 1-based: 26 is Rotation_Matrices[25]. A minus sign marks the rotation combined with the
  // inversion, and 0 means nothing was found in the given range.
  int e = 99;
  Get_Rotation_Index(Op("-x,-y,-z").Rotation, 1, 24, e);
  EXPECT_EQ(e, -1);
  Get_Rotation_Index(Op("-y,x-y,z").Rotation, 25, 36, e);
  EXPECT_EQ(e, 26);
  Get_Rotation_Index(Op("-y,x-y,z").Rotation, 1, 24, e);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(Symmetry_Error_Message,
            " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P m -3 m");
  std::string s;
  Laue_Class_Symbol(16, s);
  EXPECT_EQ(s, "m3m");
  Laue_Class_Symbol(0, s);
  EXPECT_EQ(Symmetry_Error_Message, " Laue Number Incorrect");
  // Entry 16 is spelled m3m, yet the spelling maps to 14, the number the settings table also
  // stores for that class. Going from number to symbol and back therefore need not return the same
  // number.
  EXPECT_EQ(Laue_Symbol_To_Number("  m3m"), 14);
  EXPECT_EQ(Laue_Symbol_To_Number("-3m"), 0);
  EXPECT_EQ(Point_Group_Symbol_To_Number("m3"), 36);
  EXPECT_EQ(Point_Group_Symbol_To_Number("6/mmm"), 34);
}

TEST(SettingIdentification, WorkedOutcomes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"P 1", " P 1"},          {"P -1", "-P 1"},          {"P 1 21 1", " P 2yb"},    {"P m m 2", " P 2 -2"},
      {"P c a 21", " P 2c -2ac"}, {"P 4 m m", " P 4 -2"},  {"P 6 2 2", " P 6 2"},     {"P 3 2 1", " P 3 2\""},
      {"P 2 3", " P 2 2 3"},    {"P 4 3 2", " P 4 2 3"},   {"I 41/a:1", " I 4bw -1bw"}};
  for (const auto& [hm, hall] : cases) {
    SpaceGroup_Type g = Group(hm), gen;
    // The second group is rebuilt from the operator texts of the first, so its Hall symbol has to
    // be deduced from operators and cannot be copied. Symbols without a leading minus come back
    // with a blank in that place, which the comparison includes.
    Set_SpaceGroup(" ", gen, g.Operator_Texts, g.Multiplicity, "GEN");
    std::string symbol;
    Identify_Group_Setting(gen, symbol);
    EXPECT_EQ(symbol, hall) << hm;
    EXPECT_EQ(gen.Setting_Text, "Tabulated Setting") << hm;
    EXPECT_EQ(gen.Number, g.Number) << hm;
  }
}

TEST(Orbits, MultiplicitiesAndStabilisers) {
  const SpaceGroup_Type f = Group("F m -3 m");
  // A general position has as many images as operators: 48 rotations times 4 lattice points. Each
  // special position divides this by the order of its site symmetry, so (0,0,0) with 48 gives 4
  // and (0.2,0,0) with 8 gives 24.
  EXPECT_EQ(Position_Multiplicity(Vec3{0.11f, 0.23f, 0.37f}, f), 192);
  EXPECT_FLOAT_EQ(Site_Occupancy_Factor(Vec3{0.11f, 0.23f, 0.37f}, f), 1.0f);
  // x,-z+1/2,-y+1/2 fixes (0.1, 0.2, 0.3): a point on a glide plane.
  EXPECT_EQ(Position_Multiplicity(Vec3{0.1f, 0.2f, 0.3f}, f), 96);
  EXPECT_EQ(Position_Multiplicity(Vec3{0, 0, 0}, f), 4);
  EXPECT_EQ(Position_Multiplicity(Vec3{0.25f, 0.25f, 0.25f}, f), 8);
  EXPECT_EQ(Position_Multiplicity(Vec3{0.2f, 0, 0}, f), 24);
  QZTV_Math_General::Set_Epsg(0.01f);
  // A point 0.0003 off the origin still counts as the origin here. Site_Stabilizer is stricter:
  // further down the same point has just the identity.
  EXPECT_EQ(Position_Multiplicity(Vec3{0.0003f, 0, 0}, f), 4);
  EXPECT_FLOAT_EQ(QZTV_Math_General::eps, 1.0e-5f);

  const SpaceGroup_Type c2c = Group("C 2/c");
  EXPECT_EQ(Position_Multiplicity(Vec3{0, 0.3f, 0.25f}, c2c), 4);
  const SpaceGroup_Type p63 = Group("P 63/m m c");
  EXPECT_EQ(Position_Multiplicity(Vec3{1.0f / 3, 2.0f / 3, 0.25f}, p63), 2);
  EXPECT_EQ(Position_Multiplicity(Vec3{0.2f, 0.4f, 0.1f}, p63), 12);

  const SpaceGroup_Type i = Group("I 2 2 2");
  std::vector<Vec3> orbit(8);
  int count = 0;
  Point_Orbit(Vec3{0.1f, 0.2f, 0.3f}, i, count, orbit);
  EXPECT_EQ(count, 8);
  Point_Orbit(Vec3{0.1f, 0.2f, 0.3f}, i, count, orbit, {}, {.use_lattice = true});
  EXPECT_EQ(count, 4);
  Point_Orbit(Vec3{0.75f, 0.4999f, 0}, Group("P 1"), count, orbit, {}, {.centre = true});
  EXPECT_FLOAT_EQ(orbit[0][0], -0.25f);
  EXPECT_FLOAT_EQ(orbit[0][1], 0.4999f);
  // Room for fewer images than the orbit has is reported.
  std::vector<Vec3> small(3);
  Point_Orbit(Vec3{0.1f, 0.2f, 0.3f}, i, count, small);
  EXPECT_TRUE(Symmetry_Error);

  std::vector<int> ops(48);
  std::vector<Vec3> trans(48);
  int order = 0;
  Site_Stabilizer(Vec3{0.1f, 0.2f, 0.3f}, c2c, order, ops, trans);
  EXPECT_EQ(order, 1);
  Site_Stabilizer(Vec3{0, 0, 0}, Group("P -1"), order, ops, trans);
  EXPECT_EQ(order, 2);
  // The entries are operator numbers counted from 1, so 2 is the inversion of P -1. The order
  // includes the identity, which fixes any point, and is therefore at least 1 for a successful
  // call.
  EXPECT_EQ(ops[1], 2);
  Site_Stabilizer(Vec3{0.0003f, 0, 0}, Group("P -1"), order, ops, trans);
  EXPECT_EQ(order, 1);
  std::vector<int> one(1);
  std::vector<Vec3> one_t(1);
  // Earlier calls may have left the flag set, so it is cleared before the check. The stabiliser
  // has two members and the arrays have room for one.
  Init_Err_Symmetry();
  Site_Stabilizer(Vec3{0, 0, 0}, Group("P -1"), order, one, one_t);
  EXPECT_TRUE(Symmetry_Error);
}

TEST(ElementSymbols, KindsSensesAndLocations) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x,y,z", "1"},
      {"x+1/2,y+1/2,z", "t (1/2,1/2,0)"},
      {"-x+1/2,-y,-z", "-1 1/4,0,0"},
      {"-x,-y,z+1/2", "2 (0,0,1/2) 0,0,z"},
      {"-x,-y,z", "2 0,0,z"},
      {"-y,x-y,z", "3+ 0,0,z"},
      {"y,-x,z", "4- 0,0,z"},
      {"-y,x,z", "4+ 0,0,z"},
      {"-y,x,-z", "-4- 0,0,z; 0,0,0"},
      {"x,y,-z", "m x,y,0"},
      {"x+1/2,y,-z", "a x,y,0"},
      {"x+1/2,y+1/2,-z+1/2", "n (1/2,1/2,0) x,y,1/4"},
      {"x+1/2,-y+1/2,z+1/2", "n (1/2,0,1/2) x,1/4,z"}};
  // The translation is split into a part along the element and a part that locates it. For
  // x+1/2,y+1/2,-z+1/2 the glide is (1/2,1/2,0), and the remaining 1/2 along z puts the plane at z
  // = 1/4. The inversion -x+1/2,-y,-z likewise lies at x = 1/4.
  for (const auto& [op, symbol] : cases) EXPECT_EQ(Symmetry_Element_Symbol_Text(op), symbol) << op;
  EXPECT_EQ(Symmetry_Element_Symbol(detail::Identity(), Vec3{0.0002f, 0.0002f, 0.0001f}), "1");

  bool valid = false;
  std::string type;
  Check_Generator_Matrix("x,y,z", valid, type);
  EXPECT_TRUE(valid);
  EXPECT_EQ(type, "1  [undet. loc.]");
  // The verdict rests on the rotation part. A plane with a shift is reported as m or g, because
  // the translation is not analysed and mirror and glide cannot be told apart. Doubling x makes
  // the determinant 2, which is not a valid generator.
  Check_Generator_Matrix("1/2-x,y,z", valid, type);
  EXPECT_TRUE(valid);
  EXPECT_EQ(type, "m or g  [undet. loc.]");
  Check_Generator_Matrix("2x,y,z", valid, type);
  EXPECT_FALSE(valid);
  EXPECT_EQ(Symmetry_Error_Message,
            "The matrix corresponding to a generator has a determinant with absolute value different of 1.0");

  std::vector<std::string> texts;
  std::vector<int> numbers;
  int count = 0;
  Operators_For_HM_Symbol(Group("14"), texts, numbers, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(texts[0], "-x,y+1/2,-z+1/2");
  EXPECT_EQ(texts[1], "x,-y+1/2,z+1/2");

  // The flag belongs to the shared lattice state and may have been changed by a group set up
  // earlier, so it is fixed here before the labels are read.
  Lattice_State.Hexagonal = false;
  EXPECT_EQ(Rotation_Element_Label(Op("-x,-y,z").Rotation), "  2 ( 0, 0, z) ->  h4");
  EXPECT_EQ(Tabulated_Symop_Text(2, Vec3{0, 0, 0.5f}), "{-x,-y, z|  0   0  1/2}");
}

namespace {

// Formats a bound as the listing prints it, six columns with three decimals, so 0.5 becomes "
// 0.500". snprintf cuts the text at the buffer size instead of writing past it.
std::string Bound(float v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%6.3f", double(v));
  return buf;
}

}  // namespace

TEST(Listing, ReducedListOfACentricGroup) {
  const SpaceGroup_Type g = Group("P -1");
  // 29 is the width of the label before the x bounds, so the y and z lines fall under it. The
  // bounds come from the group itself, which means this test fixes the layout of the listing but
  // not their values.
  const std::string blank29(29, ' ');
  const std::vector<std::string> expected = {
      "",
      "",
      "        Information on Space Group: ",
      "        --------------------------- ",
      "",
      " =>   Number of Space group:   2",
      " =>  Hermann-Mauguin Symbol: P -1",
      " =>             Hall Symbol: -P 1",
      " =>            Setting Type: IT (Generated from Hermann-Mauguin symbol)",
      " =>          Crystal System: Triclinic",
      " =>              Laue Class: -1",
      " =>             Point Group: -1",
      " =>         Bravais Lattice: P",
      " =>          Lattice Symbol: aP",
      " =>  Reduced Number of S.O.:   1",
      " =>    General multiplicity:   2",
      " =>          Centrosymmetry: Centric (-1 at origin)",
      " =>  Generators (exc. -1&L):   0",
      " =>         Asymmetric unit: " + Bound(g.Asym_Min[0]) + " <= x <= " + Bound(g.Asym_Max[0]),
      blank29 + Bound(g.Asym_Min[1]) + " <= y <= " + Bound(g.Asym_Max[1]),
      blank29 + Bound(g.Asym_Min[2]) + " <= z <= " + Bound(g.Asym_Max[2]),
      "",
      " => List of S.O. without inversion and lattice centring translations",
      " => SYMM(  1): x,y,z"};
  EXPECT_EQ(Listing(g, false, 71, "symmetry_listing.txt"), expected);
}

TEST(Listing, FullListOfACentredGroup) {
  const std::vector<std::string> lines = Listing(Group("C 2/c"), true, 71, "symmetry_listing.txt");
  // Returns the first line that begins with the text, or lines.size() when there is none. The
  // ASSERT_LT checks rely on that value to stop before a missing line is indexed, and they include
  // the offset of the furthest line read afterwards.
  auto at = [&](const std::string& start) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(start, 0) == 0) return i;
    return lines.size();
  };
  const std::size_t c = at(" => Centring vectors:");
  ASSERT_LT(c + 1, lines.size());
  EXPECT_EQ(lines[c], " => Centring vectors:  1");
  // One entry on the left half of a 100-column page line.
  EXPECT_EQ(lines[c + 1], " => Latt( 1): (1/2,1/2,0)" + std::string(100 - 25, ' '));
  const std::size_t s = at(" => SYMM(  4)");
  ASSERT_LT(s, lines.size());
  // The symbol stands at column 50 whatever the length of the operator text.
  EXPECT_EQ(lines[s], " => SYMM(  4): x,-y,z+1/2" + std::string(49 - 25, ' ') + "Symbol: c x,0,z");
  const std::size_t w = at(" => Special Wyckoff Positions for C 2/c");
  ASSERT_LT(w + 4, lines.size());
  EXPECT_EQ(lines[w + 1], " ");
  EXPECT_EQ(lines[w + 2], "    Multp     Site        Representative Coordinates (centring translations excluded)");
  // Stored orbits are listed from the last one, lettered by their place in the listing.
  const std::string first_orbit = lines[w + 3];
  EXPECT_EQ(first_orbit.substr(0, 29), "      4       e              ");
  // After the 29 leading columns 80 remain for coordinates, four fields of 20. The next check
  // shows one such field: 0,y,1/4 takes 7 columns and 13 blanks fill it up.
  EXPECT_EQ(first_orbit.size(), 109u);
  EXPECT_EQ(first_orbit.substr(29, 20), std::string("0,y,1/4") + std::string(13, ' '));
  EXPECT_EQ(lines[w + 4], " ");
}

}  // namespace symmetry_parts_test

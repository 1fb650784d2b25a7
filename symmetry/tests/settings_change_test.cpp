// Setting conventions, setting changes by a matrix and an origin shift, a group rebuilt in a new
// cell, and the generalised symbol.
#include "symmetry/QZTV_Symmetry_Settings.h"
#include "symmetry/tests/test_support.h"

#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace settings_change_test {

using namespace QZTV_Symmetry;
using symmetry_test::Group;

namespace {

// An operator as a key: rotation entries and the translation in 24ths reduced into the cell.
using Key = std::array<int, 12>;
// Turns an operator into integers so that two groups can be compared without float noise. The 1e-4
// in the floor lets a value just below an integer count as that integer: 0.99999 gives floor 1 and
// then 0. The final % 24 catches what still rounds up: 0.99 gives 23.76, rounded to 24, so 0.
// Rotation entries are rounded too, so a key means something only for integral rotations.
Key key_of(const Mat3R& r, const Vec3& t) {
  Key k{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) k[std::size_t(3 * i + j)] = int(std::lround(r[i][j]));
  for (int i = 0; i < 3; ++i) k[std::size_t(9 + i)] = int(std::lround(24.0 * (t[i] - std::floor(t[i] + 1e-4))) % 24);
  return k;
}
// Widens integer rotations so that both kinds of group record go through the same key_of and their
// keys can be compared with each other.
Mat3R real_of(const Mat3I& r) {
  Mat3R m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = float(r[i][j]);
  return m;
}
// The keys are sorted, so a comparison ignores the order of the operators but still notices a
// missing or repeated one.
std::vector<Key> keys(const SpaceGroup_Type& g) {
  std::vector<Key> k;
  for (const auto& op : g.Operators) k.push_back(key_of(real_of(op.Rotation), op.Translation));
  std::sort(k.begin(), k.end());
  return k;
}
std::vector<Key> keys(const NonConv_SpaceGroup_Type& g) {
  std::vector<Key> k;
  for (const auto& op : g.Operators) k.push_back(key_of(op.Rotation, op.Translation));
  std::sort(k.begin(), k.end());
  return k;
}

const Mat3R Unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

}  // namespace

TEST(SettingConvention, ThereAndBackGivesTheGroup) {
  for (const char* symbol : {"14", "62", "68", "141", "166", "227", "230"}) {
    const SpaceGroup_Type original = Group(symbol);
    for (const char* code : {"ML", "KO", "BC", "ZA"}) {
      SpaceGroup_Type g = original;
      std::string entry, second;
      // entry receives the transformation text that was applied, written like an operator; it must
      // not be empty for a change between two different known codes.
      Change_Setting_Convention("IT", code, g, entry, second);
      ASSERT_FALSE(Symmetry_Error) << symbol << code << Symmetry_Error_Message;
      ASSERT_FALSE(entry.empty());
      // Only a table entry that keeps the cell volume can be undone on translations in 24ths.
      Mat3I rotation{};
      // The entry can be parsed as an operator, and the determinant of its rotation part is the
      // ratio of the cell volumes.
      Read_Symop_Text(entry, 1, rotation);
      const int det = QZTV_Math_3D::Determinant_3x3_I(rotation);
      EXPECT_EQ(g.Setting_Text, std::string("Changed from IT to ") + code);
      // The lower-case target must be accepted too: a target code that is not recognised ends in
      // an error, as the failure test below shows.
      Change_Setting_Convention(code, "it", g, entry, second);
      ASSERT_FALSE(Symmetry_Error);
      // The skip stands after the way back, so both calls are checked for errors with every entry
      // and only the comparison of operators is left out.
      if (det != 1 && det != -1) continue;
      EXPECT_EQ(keys(g), keys(original)) << symbol << " " << code;
      for (std::size_t i = 0; i < g.Operators.size(); ++i) {
        // The texts must be rewritten together with the operators, otherwise the record would
        // describe two different groups.
        EXPECT_EQ(g.Operator_Texts[i], Symop_To_Text(g.Operators[i].Rotation, g.Operators[i].Translation));
        for (float t : g.Operators[i].Translation) EXPECT_TRUE(t >= 0.0f && t < 1.0f);
      }
    }
    // X to Y directly equals X to IT followed by IT to Y.
    SpaceGroup_Type direct = original, stepwise = original;
    std::string entry, second;
    Change_Setting_Convention("IT", "ML", direct, entry, second);
    Change_Setting_Convention("IT", "ML", stepwise, entry, second);
    Change_Setting_Convention("ML", "KO", direct, entry, second);
    Change_Setting_Convention("ML", "IT", stepwise, entry, second);
    Change_Setting_Convention("IT", "KO", stepwise, entry, second);
    if (std::string_view(symbol) == "166") continue;  // its KO entry changes the cell volume
    // Unlike the sorted keys, the texts are compared in sequence, so both routes must also keep
    // the order of the operators.
    EXPECT_EQ(direct.Operator_Texts, stepwise.Operator_Texts) << symbol;
  }
}

TEST(SettingConvention, CodesAndOutputTexts) {
  const SpaceGroup_Type original = Group("62");
  // Both strings start with old content to show that a call overwrites them even when it has no
  // transformation to report.
  std::string entry = "old", second = "old";

  SpaceGroup_Type g = original;
  Change_Setting_Convention("ML", "ML", g, entry, second);
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(g.Setting_Text, "Changed from ML to ML");
  EXPECT_EQ(g.Operator_Texts, original.Operator_Texts);
  EXPECT_EQ(entry, "");
  EXPECT_EQ(second, "");

  // An unknown code passes the operators through the identity: translations reduced only.
  g = original;
  // One case each of the clean-up: -0.25 wraps to 3/4, 1.0 wraps to 0, and 0.1 is rounded to the
  // fraction 1/12.
  g.Operators[0].Translation = Vec3{-0.25f, 1.0f, 0.1f};
  Change_Setting_Convention("XY", "IT", g, entry, second);
  EXPECT_FALSE(Symmetry_Error);
  EXPECT_EQ(entry, "");
  EXPECT_EQ(second, "x,y,z");
  EXPECT_FLOAT_EQ(g.Operators[0].Translation[0], 0.75f);
  EXPECT_FLOAT_EQ(g.Operators[0].Translation[1], 0.0f);
  EXPECT_NEAR(g.Operators[0].Translation[2], 1.0f / 12.0f, 1e-6f);
  EXPECT_EQ(g.Operator_Texts[0], "x+3/4,y,z+1/12");
}

TEST(SettingConvention, FailuresLeaveTheRecordAsItWas) {
  const SpaceGroup_Type original = Group("62");
  std::string entry, second;

  SpaceGroup_Type g = original;
  // An unknown code is tolerated as the source but not as the target, where it surfaces as a
  // matrix that cannot be inverted.
  Change_Setting_Convention("IT", "XY", g, entry, second);
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Symmetry_Error_Message, "Inversion Matrix Failed");
  EXPECT_EQ(g.Setting_Text, original.Setting_Text);
  EXPECT_EQ(g.Operator_Texts, original.Operator_Texts);
  EXPECT_EQ(second, "");

  Change_Setting_Convention(" ", "IT", g, entry, second);
  EXPECT_EQ(Symmetry_Error_Message, " Blank Option");
  // A default-constructed record counts as undefined, and the refused call must not write its
  // "Changed from" text into it.
  SpaceGroup_Type none;
  Change_Setting_Convention("IT", "ML", none, entry, second);
  EXPECT_EQ(Symmetry_Error_Message, " Space Group Not Defined...");
  EXPECT_EQ(none.Setting_Text, "");
}

TEST(SettingChangeText, AxesAndOrigin) {
  EXPECT_EQ(Setting_Change_Text(Unit, Vec3{}), "a'=a, b'=b, c'=c  -> Origin: (0,0,0)");
  const Mat3R m{{{1, 1, 0}, {-1, 1, 0}, {0, 0, 2}}};
  // Each row holds one new axis in terms of the old ones, so the row (-1,1,0) reads b'=-a+b.
  EXPECT_EQ(Setting_Change_Text(m, Vec3{0, 0, 0.25f}), "a'=a+b, b'=-a+b, c'=2c  -> Origin: (0,0,1/4)");
  // The same matrix read by columns.
  EXPECT_EQ(Setting_Change_Text(m, Vec3{}, "IT"), "a'=a-b, b'=a+b, c'=2c  -> Origin: (0,0,0)");
  // Only text is formed here, so a singular matrix is no error; its zero row is written as 0.
  EXPECT_EQ(Setting_Change_Text(Mat3R{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}}, Vec3{}), "a'=a, b'=0, c'=c  -> Origin: (0,0,0)");
  // Entries are recognised as fractions and the numerator 1 is dropped: 0.5 gives a/2, but 0.75
  // gives 3a/4.
  EXPECT_EQ(Setting_Change_Text(Mat3R{{{0.5f, 0, 0}, {0, -1.0f / 3.0f, 0}, {0.75f, 0, 11.0f / 12.0f}}}, Vec3{}),
            "a'=a/2, b'=-b/3, c'=3a/4+11c/12  -> Origin: (0,0,0)");
}

TEST(SettingChangeNonConv, LargerCellIsCentred) {
  const SpaceGroup_Type g = Group("P 1 2/m 1");
  NonConv_SpaceGroup_Type r;
  // The determinant is 1*1 - 1*(-1) = 2, so the new cell holds two old lattice points. The old a
  // is (a'-b')/2, which is (1/2,1/2,0) within the cell: the C centring expected below, with twice
  // as many operators.
  Setting_Change_NonConv(Mat3R{{{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}}, Vec3{}, g, r);
  ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
  EXPECT_EQ(r.Lattice_Letter, "C");
  EXPECT_EQ(r.Lattice_Count, 2);
  EXPECT_EQ(r.Multiplicity, 2 * g.Multiplicity);
  EXPECT_NE(r.Setting_Text.find(" det:   2.00"), std::string::npos) << r.Setting_Text;
  EXPECT_EQ(r.Hall_Symbol.substr(0, 5), "From:");
  // The call also updates the shared Lattice_State, not just the record it returns.
  EXPECT_EQ(Lattice_State.Letter, 'C');

  // Back to the old cell with the inverse transformation gives the group again.
  SpaceGroup_Type c;
  // The setting change takes its input with integer rotations, so its result has to be copied into
  // that form before it can be changed again.
  Copy_NonStandard_SpaceGroup(r, c);
  ASSERT_FALSE(Symmetry_Error);
  NonConv_SpaceGroup_Type back;
  // The rows express the old axes in the new ones, a = a'/2 - b'/2 and b = a'/2 + b'/2. The cell
  // is halved, so the centring vector becomes a full lattice translation and must vanish from the
  // list.
  Setting_Change_NonConv(Mat3R{{{0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, 1}}}, Vec3{}, c, back);
  ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
  EXPECT_EQ(back.Lattice_Letter, "P");
  EXPECT_EQ(keys(back), keys(g));
}

TEST(SettingChangeNonConv, OriginShiftMovesTheCentre) {
  const SpaceGroup_Type g = Group("P 1 2/m 1");
  NonConv_SpaceGroup_Type r;
  // Seen from the new origin the old centre lies at -1/4 on each axis. Centres repeat every 1/2,
  // so the one at 1/4 is reported.
  Setting_Change_NonConv(Unit, Vec3{0.25f, 0.25f, 0.25f}, g, r);
  ASSERT_FALSE(Symmetry_Error);
  // Code 0 goes with a centre away from the origin; the way back below gives 2, a centre at the
  // origin.
  EXPECT_EQ(r.Centro_Code, 0);
  EXPECT_EQ(r.Centre, (Vec3{0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(r.Centro_Text, "Centric, -1 at (1/4,1/4,1/4)");
  EXPECT_EQ(r.HM_Symbol, "P12/m1");
  EXPECT_EQ(r.Setting_Text.substr(0, 17), "a'=a, b'=b, c'=c ");

  // Shifting back brings the centre to the origin; setting change and its inverse give the group.
  SpaceGroup_Type c;
  Copy_NonStandard_SpaceGroup(r, c);
  NonConv_SpaceGroup_Type back;
  Setting_Change_NonConv(Unit, Vec3{-0.25f, -0.25f, -0.25f}, c, back);
  EXPECT_EQ(back.Centro_Code, 2);
  EXPECT_EQ(back.Centre, (Vec3{0, 0, 0}));
  EXPECT_EQ(keys(back), keys(g));
}

TEST(SettingChangeNonConv, SingularMatrix) {
  const SpaceGroup_Type g = Group("P 1 2/m 1");
  NonConv_SpaceGroup_Type r;
  // The preset number shows that a failed call resets the result instead of leaving earlier
  // content in it.
  r.Number = 5;
  Setting_Change_NonConv(Mat3R{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}}, Vec3{}, g, r);
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Symmetry_Error_Message, "Inversion Matrix Failed on: Setting_Change_NonConv");
  EXPECT_EQ(r.Number, 0);
  EXPECT_EQ(r.Multiplicity, 0);
  EXPECT_EQ(r.Lattice_Count, 1);
}

TEST(GroupInNewCell, SameCellGivesTheGroup) {
  const SpaceGroup_Type g = Group("P 1 21/c 1");
  SpaceGroup_Type r;
  kovarin_SG(Unit, Vec3{}, g, r);
  EXPECT_EQ(keys(r), keys(g));
  EXPECT_EQ(r.Setting_Text, "a'=a, b'=b, c'=c  -> Origin: (0,0,0)");

  SpaceGroup_Type singular;
  kovarin_SG(Mat3R{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}}, Vec3{}, g, singular);
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Symmetry_Error_Message, "Inversion Matrix Failed on: kovarin_SG");
  EXPECT_EQ(singular.Multiplicity, 0);
}

TEST(GroupInNewCell, DoubledAxisAndGivenLattice) {
  const SpaceGroup_Type g = Group("P 1 1 21");
  SpaceGroup_Type r;
  // The screw shift of c/2 is only 1/4 of the doubled axis. Applied twice it gives 1/2, which is
  // no lattice translation of a primitive cell.
  kovarin_SG(Mat3R{{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}}, Vec3{}, g, r);
  // The screw along the doubled axis no longer fits the cell: only the identity is left.
  EXPECT_EQ(r.Lattice_Letter, "P");
  EXPECT_EQ(r.Multiplicity, 1);

  const SpaceGroup_Type m = Group("P 1 2/m 1");
  SpaceGroup_Type c;
  // With the letter given, the C centring is imposed on the unchanged cell and doubles the number
  // of operators.
  kovarin_SG(Unit, Vec3{}, m, c, {}, "C");
  EXPECT_EQ(c.Lattice_Letter, "C");
  EXPECT_EQ(c.Multiplicity, 2 * m.Multiplicity);
}

TEST(GeneralisedSymbol, LatticePartGeneratorsAndCentre) {
  auto symbol = [](std::vector<std::string> texts) {
    return Generalised_Hall_From_Generators(texts, int(texts.size()));
  };
  EXPECT_EQ(symbol({"P"}), "P");
  // The inversion -x+1/2 leaves x = 1/4 fixed, so the symbol carries the position of the centre,
  // half the translation.
  EXPECT_EQ(symbol({"C", "-x+1/2,-y+1/2,-z+1/2"}), "C -1(1/4,1/4,1/4)");
  // Without a letter in the list, the lattice is found from the pure translation (1/2,1/2,0), and
  // the inversion at the origin becomes the leading minus.
  EXPECT_EQ(symbol({"x,y,z", "x+1/2,y+1/2,z", "-x,-y,-z"}), "-C");
  const std::string two = symbol({"-P", "-x,-y,z"});
  EXPECT_EQ(two.substr(0, 3), "-P ");
  // The search starts behind "-P ", so finding no further blank means that the single generator
  // added exactly one term.
  EXPECT_EQ(two.find(' ', 3), std::string::npos) << two;
  EXPECT_EQ(symbol({"X,Y,Z"}), "Z");
}

}  // namespace settings_change_test

// Completion of a flat operator list into the canonical magnetic group: cases worked by hand.
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace magnetic_cif_complete_test {

using namespace QZTV_Magnetic_Symmetry;

namespace {

// A hand-written operator with its time inversion, +1 or -1. flat_group turns a list of these into
// an uncompleted group, Complete_Magnetic_Space_Group then sorts and classifies that group in
// place, and the tests compare the outcome with hand-worked values.
struct Listed {
  const char* op;
  int time_inversion;
};

// The operators as a magnetic CIF lists them: the moment turns as an axial vector, reversed by
// time inversion.
Magnetic_Space_Group_Type flat_group(const std::vector<Listed>& list) {
  Magnetic_Space_Group_Type g;
  Init_Magnetic_Space_Group(g);
  for (const auto& l : list) {
    QZTV_Symmetry::Symmetry_Operator_Type op;
    QZTV_Symmetry::Read_Symop_Text(l.op, 1, op.Rotation, op.Translation);
    const auto& r = op.Rotation;
    // The determinant is +1 for a proper rotation and -1 for an improper one. It is the factor by
    // which an axial vector differs from a polar one.
    const int det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                    r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    Magnetic_Operator_Type m{{}, float(l.time_inversion)};
    // Moment matrix = determinant x time inversion x rotation. For -x,-y,-z with +1 the factor is
    // -1, which cancels the signs and leaves mx,my,mz; with -1 the factor is +1 and the moment
    // becomes -mx,-my,-mz.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m.Rotation[i][j] = det * l.time_inversion * r[i][j];
    g.Operators.push_back(op);
    g.Moment_Operators.push_back(m);
    g.Operator_Texts.push_back(l.op);
    // A blank keeps the four lists parallel by index. The completion has to fill it, since the
    // cases expect texts such as mx,my,mz afterwards.
    g.Moment_Operator_Texts.push_back("");
  }
  // Before completion this is just the length of the list. A list that does not close is reported
  // by comparing it with the count found by multiplication, 3 against 4 in the case below.
  g.General_Multiplicity = int(list.size());
  return g;
}

struct Completion_Case {
  const char* name;
  std::vector<Listed> list;
  // The message also decides which kind of case this is: a row with a message stops after the
  // error checks, so its remaining fields can stay at their defaults.
  const char* message;  // blank on success
  // The counts multiply up to the number of operators: reduced x (2 if the centre code is 2, else
  // 1) x (lattice points + anti-translations). The centred case gives 2 x 1 x (2 + 0) = 4. A
  // centre off the origin has code 1 and its inversion stays in the reduced set, so that case
  // gives 2 x 1 x 1 = 2.
  int group_type = 0, lattice_points = 0, anti_translations = 0, centre_code = 0, reduced = 0;
  const char* centre_text = "";
  // The inversion centre is the point the operator leaves in place: x = -x+1/2 gives x = 1/4, half
  // the translation.
  Vec3 centre_position{};
  std::vector<std::pair<std::string, std::string>> texts{};  // operator and moment texts, in order
};

// Several lists put the identity late on purpose, because the completed group must start with it.
// The set that does not close lacks x,y,-z, the product of -x,-y,z and -x,-y,-z, hence the
// calculated 4.
const Completion_Case Cases[] = {
    {"identity alone", {{"x,y,z", 1}}, "", 1, 1, 0, 0, 1, "Acentric", {}, {{"x,y,z", "mx,my,mz"}}},
    {"inversion at the origin", {{"-x,-y,-z", 1}, {"x,y,z", 1}}, "", 1, 1, 0, 2, 1, "Centric (-1 at origin)", {},
     {{"x,y,z", "mx,my,mz"}, {"-x,-y,-z", "mx,my,mz"}}},
    {"primed inversion", {{"x,y,z", 1}, {"-x,-y,-z", -1}}, "", 3, 1, 0, 0, 2, "Acentric", {},
     {{"x,y,z", "mx,my,mz"}, {"-x,-y,-z", "-mx,-my,-mz"}}},
    {"time inversion as an anti-translation", {{"x,y,z", 1}, {"x,y,z", -1}}, "", 4, 1, 1, 0, 1, "Acentric", {},
     {{"x,y,z", "mx,my,mz"}, {"x,y,z", "-mx,-my,-mz"}}},
    {"time inversion listed before the identity", {{"x,y,z", -1}, {"x,y,z", 1}}, "", 4, 1, 1, 0, 1, "Acentric", {},
     {{"x,y,z", "mx,my,mz"}, {"x,y,z", "-mx,-my,-mz"}}},
    {"inversion off the origin", {{"x,y,z", 1}, {"-x+1/2,-y,-z", 1}}, "", 1, 1, 0, 1, 2,
     "Centric (-1 not at origin)", {0.25f, 0.0f, 0.0f}, {{"x,y,z", "mx,my,mz"}, {"-x+1/2,-y,-z", "mx,my,mz"}}},
    {"centred", {{"x+1/2,y+1/2,z", 1}, {"-x+1/2,-y+1/2,z", 1}, {"-x,-y,z", 1}, {"x,y,z", 1}}, "", 1, 2, 0, 0, 2,
     "Acentric", {},
     {{"x,y,z", "mx,my,mz"}, {"-x,-y,z", "-mx,-my,mz"}, {"x+1/2,y+1/2,z", "mx,my,mz"},
      {"-x+1/2,-y+1/2,z", "-mx,-my,mz"}}},
    {"a set that does not close", {{"x,y,z", 1}, {"-x,-y,z", 1}, {"-x,-y,-z", 1}},
     " Warning! Multip=   3 Calculated Multip:    4"},
    {"no identity", {{"x+1/2,y,z", 1}, {"-x+1/2,-y,-z", 1}}, "The identity operator is not provided in the mCIF file"},
    {"empty list", {}, "The identity operator is not provided in the mCIF file"},
};

}  // namespace

TEST(MagneticCIFComplete, CasesWorkedByHand) {
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.name);
    Magnetic_Space_Group_Type g = flat_group(c.list);
    // The error flag and message are shared module state and some rows fail by design, so each row
    // starts from a cleared state.
    Clear_Module_Error();
    Complete_Magnetic_Space_Group(g);
    // Flag and message must agree: a blank message demands an unset flag.
    EXPECT_EQ(Magnetic_Symmetry_Error_Flag, std::string(c.message) != "");
    EXPECT_EQ(Magnetic_Symmetry_Error_Message, c.message);
    // Moves on to the next row instead of leaving the test, so a row that fails as expected does
    // not hide those after it.
    if (Magnetic_Symmetry_Error_Flag) continue;
    EXPECT_EQ(g.Group_Type, c.group_type);
    EXPECT_EQ(g.Lattice_Point_Count, c.lattice_points);
    EXPECT_EQ(g.Anti_Translation_Count, c.anti_translations);
    EXPECT_EQ(g.Centre_Code, c.centre_code);
    EXPECT_EQ(g.Reduced_Operator_Count, c.reduced);
    EXPECT_EQ(g.Centrosymmetry_Text, c.centre_text);
    EXPECT_EQ(g.Centre_Position, c.centre_position);
    // The zero translation holds the first place of the table and is counted as a lattice point,
    // which is why a primitive group has one.
    EXPECT_EQ(g.Centring_Vectors[0], (Vec3{}));
    // The loop below indexes the group's texts up to this count, so a mismatch must stop the test
    // here.
    ASSERT_EQ(g.General_Multiplicity, int(c.texts.size()));
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(g.Operator_Texts[i], c.texts[i].first) << i;
      EXPECT_EQ(g.Moment_Operator_Texts[i], c.texts[i].second) << i;
    }
  }
}

// Eight operators reduce to one: 1 reduced x 2 for the centre at the origin x (2 lattice points +
// 2 anti-translations) = 8.
TEST(MagneticCIFComplete, CentredCopiesAndAntiTranslations) {
  Magnetic_Space_Group_Type g = flat_group({{"x,y,z", 1}, {"-x,-y,-z", 1}, {"x+1/2,y+1/2,z", 1},
                                            {"-x+1/2,-y+1/2,-z", 1}, {"x,y,z+1/2", -1}, {"-x,-y,-z+1/2", -1},
                                            {"x+1/2,y+1/2,z+1/2", -1}, {"-x+1/2,-y+1/2,-z+1/2", -1}});
  Clear_Module_Error();
  Complete_Magnetic_Space_Group(g);
  ASSERT_FALSE(Magnetic_Symmetry_Error_Flag) << Magnetic_Symmetry_Error_Message;
  EXPECT_EQ(g.Group_Type, 4);
  EXPECT_EQ(g.Lattice_Point_Count, 2);
  // The first real centring stands at index 1, after the zero translation; the anti-translations
  // below have no such leading entry and start at 0.
  EXPECT_EQ(g.Centring_Vectors[1], (Vec3{0.5f, 0.5f, 0.0f}));
  // Both pure translations with time inversion are anti-translations of the flat list.
  ASSERT_EQ(g.Anti_Translation_Count, 2);
  EXPECT_EQ(g.Anti_Centring_Vectors[0], (Vec3{0.0f, 0.0f, 0.5f}));
  // Only the identity is left, because the inversion at the origin is carried by the centre code
  // and its images are generated again.
  EXPECT_EQ(g.Reduced_Operator_Count, 1);
  // Order: reduced set, inversion images, one block per anti-translation, one per centring.
  const std::vector<std::string> texts = {"x,y,z", "-x,-y,-z", "x,y,z+1/2", "-x,-y,-z+1/2", "x+1/2,y+1/2,z+1/2",
                                          "-x+1/2,-y+1/2,-z+1/2", "x+1/2,y+1/2,z", "-x+1/2,-y+1/2,-z"};
  const std::vector<std::string> moments = {"mx,my,mz",    "mx,my,mz",    "-mx,-my,-mz", "-mx,-my,-mz",
                                            "-mx,-my,-mz", "-mx,-my,-mz", "mx,my,mz",    "mx,my,mz"};
  EXPECT_EQ(g.Operator_Texts, texts);
  EXPECT_EQ(g.Moment_Operator_Texts, moments);
  // Index 4 is x+1/2,y+1/2,z+1/2, the start of the second anti-translation block, so its phase is
  // -1.
  EXPECT_EQ(g.Moment_Operators[4].Phase, -1.0f);
}

TEST(MagneticCIFComplete, MoreCentringTranslationsThanTheTableHoldsFail) {
  std::vector<std::string> texts;
  std::vector<Listed> list{{"x,y,z", 1}};
  // The fractions 1/194 to 193/194 are all different and none is a whole cell, so no two of these
  // translations are equivalent.
  for (int k = 1; k <= 193; ++k) texts.push_back("x+" + std::to_string(k) + "/194,y,z");
  // A separate loop, because Listed keeps only a pointer: growing the vector of texts could move
  // the strings and leave earlier pointers dangling.
  for (const auto& t : texts) list.push_back({t.c_str(), 1});
  Magnetic_Space_Group_Type g = flat_group(list);
  Complete_Magnetic_Space_Group(g);
  EXPECT_TRUE(Magnetic_Symmetry_Error_Flag);
  EXPECT_EQ(Magnetic_Symmetry_Error_Message,
            " Too many centring translations in the magnetic group, the maximum is 192");
}

TEST(MagneticCIFComplete, ListedTranslation) {
  const std::vector<Vec3> table{{0.5f, 0.5f, 0.0f}, {0.0f, 0.5f, 0.5f}};
  int index = -1;
  // A translation by whole cells counts as listed without being in the table, and reports index 0.
  EXPECT_TRUE(Is_Listed_Translation({1.0f, 0.0f, -2.0f}, table, 2, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(Is_Listed_Translation({0.0f, 1.5f, 0.5f}, table, 2, index));
  // Components are compared modulo 1, so 1.5 matches 0.5. The index is one-based: 2 means the
  // second vector.
  EXPECT_EQ(index, 2);
  // The count, not the size of the vector, limits the search: with 1 the matching second entry is
  // not seen. Index 0 then comes with false, so only the return value separates this from a
  // whole-cell translation.
  EXPECT_FALSE(Is_Listed_Translation({0.0f, 1.5f, 0.5f}, table, 1, index));
  EXPECT_EQ(index, 0);
}

}  // namespace magnetic_cif_complete_test

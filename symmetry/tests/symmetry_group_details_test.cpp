// Closer checks of the group machinery: the order of the operators a closure returns, point
// groups decided by the order of the operators, names of generated groups, sub-orbits and
// stabiliser translations, element symbols of glides and rotoinversions, and complete listings
// written out by hand from the layout of the listing.
#include "platform/tests/scratch.h"
#include "symmetry/QZTV_Symmetry.h"
#include "symmetry/tests/test_support.h"

#include "platform/units.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace symmetry_group_details_test {

using namespace QZTV_Symmetry;
using namespace symmetry_test;

namespace {

// A record holding only what the point-group rule reads.
SpaceGroup_Type Reduced(const std::vector<std::string>& texts, int code, bool hexagonal) {
  // Operator order is kept exactly as given, since the point-group rule depends on it.
  // Reduced_Count covers the whole list, so each text passed in takes part in the decision.
  SpaceGroup_Type g;
  for (const std::string& t : texts) g.Operators.push_back(Op(t));
  g.Reduced_Count = int(texts.size());
  g.Centro_Code = code;
  g.Hexagonal_Axes = hexagonal;
  return g;
}

// Text already at or beyond width n comes back uncut. The comparison comes first because n -
// s.size() is unsigned and would wrap to a huge count for longer text. Pad("x,0,0", 20) appends 15
// blanks.
std::string Pad(const std::string& s, std::size_t n) { return s + std::string(n > s.size() ? n - s.size() : 0, ' '); }

}  // namespace

// Each closure starts from a few generator texts and compares the complete returned list, so a
// change in the search order fails here even when the group itself is still right.
TEST(ClosureDetails, OrderOfTheReturnedOperators) {
  // These buffers serve every closure below and are not cleared between calls. Entries from n
  // onward may be left over from an earlier group, so the code reads the first n alone.
  std::vector<Mat3I> r(384);
  std::vector<Vec3> t(384);
  int cs = 0, code = 0, lat = 0, n = 0, kept = 0;
  std::string bravais, symbol;
  Vec3 centre{};
  // The generators overwrite the front of r and t, and n goes in as their count and comes back as
  // the number of operators. The other results are captured by reference, so the checks after each
  // call see the values of the latest closure.
  auto close = [&](const std::vector<std::string>& gens) {
    for (std::size_t i = 0; i < gens.size(); ++i) Read_Symop_Text(gens[i], 1, r[i], t[i]);
    n = int(gens.size());
    Complete_Group_From_Generators(cs, code, lat, n, r, t, bravais, centre, kept, symbol);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(Symop_To_Text(r[i], t[i]));
    return out;
  };
  // I 41: the square of the screw reduces to a null translation and is dropped among the
  // powers, the cube is kept; the two-fold comes from the closure pass.
  EXPECT_EQ(close({"-y+1/2,x,z+1/4", "x+1/2,y+1/2,z+1/2"}),
            (std::vector<std::string>{"x,y,z", "-y+1/2,x,z+1/4", "y,-x+1/2,z+3/4", "-x,-y,z"}));
  // Applying the screw twice gives -x+1/2,-y+1/2,z+1/2, which is -x,-y,z plus the body centring,
  // and a third time gives y,-x+1/2,z+3/4. The translation generator appears in the lattice symbol
  // instead of the list, which leaves one kept generator.
  EXPECT_EQ(bravais, "tI");
  EXPECT_EQ(kept, 1);
  // P 63 with the inversion: generators first, then the powers of each generator in turn.
  EXPECT_EQ(close({"-y,x-y,z", "-x,-y,z+1/2", "-x,-y,-z"}),
            (std::vector<std::string>{"x,y,z", "-y,x-y,z", "-x,-y,z+1/2", "-x+y,-x,z", "y,-x+y,z+1/2",
                                      "x-y,x,z+1/2"}));
  // The inversion is recorded in the code instead of being listed, so the six operators returned
  // stand for a group of twelve.
  EXPECT_EQ(code, 2);
  EXPECT_EQ(bravais, "hP");
  // A power that only differs from a listed generator by a centring vector is no new operator.
  EXPECT_EQ(close({"-y,x,z", "-x+1/2,-y+1/2,z", "x+1/2,y+1/2,z"}),
            (std::vector<std::string>{"x,y,z", "-y,x,z", "-x+1/2,-y+1/2,z", "y,-x,z"}));
  // The square of the four-fold is -x,-y,z, which equals the second generator up to (1/2,1/2,0).
  // The generator's own form stays in the list, and the cube y,-x,z is the one power added.
  EXPECT_EQ(bravais, "tC");
  // A shear never closes: the table of 24 fills and the generators stay as they were given.
  Init_Err_Symmetry();
  // Successive powers give x+2y, x+3y and so on, all different, so no repeat ends the search. The
  // failed call leaves n at 1, which is why the helper still returns the shear itself.
  EXPECT_EQ(close({"x+y,y,z"}), (std::vector<std::string>{"x+y,y,z"}));
  EXPECT_TRUE(Symmetry_Error);
  EXPECT_EQ(Symmetry_Error_Message, " Dimension of Table exceeded (II):    25");
  // The tC of the previous closure must not survive a failure, or a caller could take a stale
  // lattice for the result.
  EXPECT_EQ(cs, 0);
  EXPECT_EQ(bravais, "");
  // A translation of (0,1/2,-1/2) matches no standard centring row.
  std::string letter;
  // The shift (0,1/2,-1/2) differs from (0,1/2,1/2) by a whole cell, yet it is compared as
  // written, so this list falls through to the letter Z with lattice code 8.
  const std::vector<std::string> fixed = {"x,y,z", "x,y+1/2,z-1/2", "x+1/2,y,z+1/2"};
  for (std::size_t i = 0; i < fixed.size(); ++i) Read_Symop_Text(fixed[i], 1, r[i], t[i]);
  Analyse_Fixed_Symops(cs, code, lat, 3, r, t, bravais, centre, letter, " ");
  EXPECT_EQ(letter, "Z");
  EXPECT_EQ(lat, 8);
}

// The classification sees rotation parts alone, without translations or a centring code. A list
// that includes the inversion copies therefore gives another answer than the reduced list of the
// same group.
TEST(ClassesDetails, CrystalSystemsCountOperators) {
  struct Case {
    std::vector<std::string> ops;
    int system;
    char family;
  };
  // The last two non-empty rows share the family letter h and are told apart by the system number,
  // 6 against 5. An empty list gives the same fallback as the full mmm list, system 1 with letter
  // a.
  const std::vector<Case> cases = {
      // mmm given in full: six operators of order two make no orthorhombic count.
      {{"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "-x,-y,-z", "x,y,-z", "x,-y,z", "-x,y,z"}, 1, 'a'},
      {{"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 3, 'o'},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x,y,-z", "-y,x-y,-z", "-x+y,-x,-z"}, 6, 'h'},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z", "x-y,-y,-z", "-x,-x+y,-z"}, 5, 'h'},
      {{}, 1, 'a'}};
  for (const Case& c : cases) {
    std::vector<Mat3I> rot;
    for (const auto& s : c.ops) rot.push_back(Op(s).Rotation);
    int system = 0;
    std::string family = "  ";
    Crystal_System_From_Symops(int(rot.size()), rot, system, family);
    EXPECT_EQ(system, c.system) << c.ops.size();
    // The family is a field of two characters, so the expected text is the letter followed by a
    // blank.
    EXPECT_EQ(family, std::string(1, c.family) + " ");
  }
}

// The operator list alone does not fix the answer: the centring code and the axes flag count too.
// The first two rows have the same four rotations, and code 1 makes them 222 while code 2 makes
// them mmm.
TEST(ClassesDetails, PointGroupFollowsTheOrderOfTheOperators) {
  struct Case {
    std::vector<std::string> ops;
    int code;
    bool hexagonal;
    const char* point_group;
    const char* laue;
  };
  // The first -4m2 and -42m rows hold the same eight rotations; swapping the fifth and sixth is
  // enough to change the name. Code that sorts or regroups operators before the point group is
  // derived would therefore change the result.
  const std::vector<Case> cases = {
      {{"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 1, false, "222", "mmm"},
      {{"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z", "x+1/2,-y+1/2,-z+1/2"}, 2, false, "mmm", "mmm"},
      {{"x,y,z", "-x,-y,z", "-x,y,z", "x,-y,z"}, 1, false, "mm2", "mmm"},
      {{"x,y,z", "x,-y,-z", "x,-y,z", "x,y,-z"}, 1, false, "2mm", "mmm"},
      {{"x,y,z", "-x,y,-z", "-x,y,z", "x,y,-z"}, 1, false, "m2m", "mmm"},
      // -4 with its first mirror normal to x, then normal to y, then diagonal.
      {{"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z", "-x,y,z", "x,-y,z", "y,x,-z", "-y,-x,-z"}, 1, false, "-4m2", "4/mmm"},
      {{"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z", "x,-y,z", "-x,y,z", "y,x,-z", "-y,-x,-z"}, 1, false, "-42m", "4/mmm"},
      {{"x,y,z", "-x,-y,z", "y,-x,-z", "-y,x,-z", "y,x,z", "-y,-x,z", "x,-y,-z", "-x,y,-z"}, 1, false, "-42m", "4/mmm"},
      {{"x,y,z", "-x,-y,z", "-y,x,z", "y,-x,z", "x,-y,-z", "-x,y,-z", "y,x,-z", "-y,-x,-z"}, 1, false, "422", "4/mmm"},
      {{"x,y,z", "-x,-y,z", "-y,x,z", "y,-x,z"}, 2, false, "4/m", "4/m"},
      // Trigonal groups on hexagonal axes: the first two-fold or mirror names the setting.
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,-z", "-x+y,y,-z", "x,x-y,-z"}, 1, true, "312", "-31m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z", "x-y,-y,-z", "-x,-x+y,-z"}, 1, true, "32", "-3m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,z", "x-y,-y,z", "-x,-x+y,z"}, 1, true, "31m", "-31m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "-y,-x,z", "-x+y,y,z", "x,x-y,z"}, 1, true, "3m", "-3m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,z", "x-y,-y,z", "-x,-x+y,z"}, 2, true, "-31m", "-31m"},
      // A centric trigonal reduced set without a mirror leaves both blank.
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z", "x-y,-y,-z", "-x,-x+y,-z"}, 2, true, "", ""},
      // The same groups on rhombohedral axes.
      {{"x,y,z", "z,x,y", "y,z,x", "-y,-x,-z", "-x,-z,-y", "-z,-y,-x"}, 1, false, "32", "-3m"},
      {{"x,y,z", "z,x,y", "y,z,x", "y,x,z", "x,z,y", "z,y,x"}, 1, false, "3m", "-3m"},
      {{"x,y,z", "-y,x-y,z", "-x+y,-x,z", "x,y,-z", "-y,x-y,-z", "-x+y,-x,-z"}, 1, true, "-6", "6/m"},
      {{"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "z,x,y", "z,-x,-y", "-z,-x,y", "-z,x,-y", "y,z,x", "-y,z,-x",
        "y,-z,-x", "-y,-z,x"},
       2, false, "m-3", "m-3"},
      {{"x,y,z", "-x,-y,-z"}, 1, false, "", ""},
      {{"x,y,z"}, 2, false, "-1", "-1"}};
  for (const Case& c : cases) {
    // Starting from "old" shows that both outputs are overwritten, including in the rows where the
    // expected answer is blank.
    std::string laue = "old", pg = "old";
    Point_Group_From_Symops(Reduced(c.ops, c.code, c.hexagonal), laue, pg);
    // The fourth operator identifies the failing row, since in the trigonal rows it is the first
    // one after the three-fold powers. The modulo keeps the index valid for short lists, as 3 % 2
    // is 1 and 3 % 1 is 0. A row with no operators must not be added, because 3 % 0 is undefined.
    EXPECT_EQ(pg, c.point_group) << c.ops[3 % c.ops.size()] << " " << c.ops.size();
    EXPECT_EQ(laue, c.laue) << c.ops[3 % c.ops.size()] << " " << c.ops.size();
  }
  // The 48 operators of a full cubic list are not a reduced set: nothing is decided, no error.
  const SpaceGroup_Type full = Group("P m -3 m");
  // Raising Reduced_Count to the full multiplicity makes the rule read the inversion copies as
  // well, which are normally implied by the centring code.
  SpaceGroup_Type all = full;
  all.Reduced_Count = full.Multiplicity;
  std::string laue, pg;
  Point_Group_From_Symops(all, laue, pg);
  EXPECT_EQ(laue, "");
  EXPECT_EQ(pg, "");
  EXPECT_FALSE(Symmetry_Error);
  Point_Group_From_Symops(SpaceGroup_Type{}, laue, pg);
  EXPECT_EQ(Symmetry_Error_Message, " No symmetry operators are given");
  // The second rotation is replaced by a matrix of determinant 2. No crystallographic rotation has
  // that determinant, so its order cannot be found.
  SpaceGroup_Type odd = Reduced({"x,y,z", "x,y,z"}, 1, false);
  odd.Operators[1].Rotation = Mat3I{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Point_Group_From_Symops(odd, laue, pg);
  EXPECT_EQ(Symmetry_Error_Message, " Rotation Not Determined");
  Point_Group_Symbol(42, pg);
  EXPECT_EQ(Symmetry_Error_Message, " Point Group Number Incorrect");
  EXPECT_EQ(pg, "");
}

// Each group is built from its symbol, stripped down to its operator texts and built again, so the
// name has to be found from the operators alone.
TEST(SettingDetails, NamesOfGeneratedGroups) {
  // The blank symbol gives the constructor nothing to go on, and the complete operator list serves
  // as the generators. Expectations inside the lambda do not stop the caller, which still receives
  // the record after a failure.
  auto generated = [](const std::string& symbol) {
    const SpaceGroup_Type g = Group(symbol);
    SpaceGroup_Type gen;
    Set_SpaceGroup(" ", gen, g.Operator_Texts, g.Multiplicity, "GEN");
    EXPECT_FALSE(Symmetry_Error) << symbol << ": " << Symmetry_Error_Message;
    return gen;
  };
  // The three-operator check covers records 495 to 502 only.
  SpaceGroup_Type g = generated("P 3 1 2");
  EXPECT_EQ(g.Number, 149);
  EXPECT_EQ(g.HM_Symbol, "P 3 1 2");
  EXPECT_EQ(g.Setting_Text, "Tabulated Setting");
  // Records sharing a Hall symbol resolve to the first of them.
  g = generated("P 2");
  EXPECT_EQ(g.HM_Symbol, "P 1 2 1");
  EXPECT_EQ(g.Setting_Choice, "b");
  // A tabulated Hall symbol with an origin shift is never matched.
  g = generated("P 61 2 2");
  EXPECT_EQ(g.HM_Symbol, "Unknown");
  EXPECT_EQ(g.Setting_Choice, "Gen.");
  EXPECT_EQ(g.Setting_Text, "Non-standard Setting");
  EXPECT_EQ(g.Number, 0);
  // The point group and Laue class are derived from the operators, so they are filled in even when
  // no table record matches. The number and the special positions depend on a match and stay at
  // zero.
  EXPECT_EQ(g.Point_Group, "622");
  EXPECT_EQ(g.Laue_Class, "6/mmm");
  EXPECT_EQ(g.Wyckoff.Orbit_Count, 0);
  // A recognised group gets the table's symbol in mixed case and its special positions.
  g = generated("P 21/c");
  // The table's full symbol comes back, not the short one the group was first built from.
  EXPECT_EQ(g.HM_Symbol, "P 1 21/c 1");
  g = generated("P 4/m m m");
  EXPECT_EQ(g.HM_Symbol, "P 4/m m m");
  EXPECT_GT(g.Wyckoff.Orbit_Count, 0);
  // The inversion of -4 about z stands where 4 would: the second minus sign goes.
  SpaceGroup_Type m;
  // Multiplying -y,x,-z by the inversion gives y,-x,z, a plain four-fold, so these two generators
  // produce 4/m.
  const std::vector<std::string> gens = {"-y,x,-z", "-x,-y,-z"};
  Set_SpaceGroup(" ", m, gens, 2, "GEN");
  std::string symbol;
  Identify_Group_Setting(m, symbol);
  EXPECT_EQ(symbol, "-P 4");
  // Called directly, the identification leaves the table's symbol in upper case, hence the M. The
  // mixed case seen in the checks above belongs to the finished result of Set_SpaceGroup.
  EXPECT_EQ(m.HM_Symbol, "P 4/M");
}

TEST(OrbitDetails, SuborbitsAndStabiliserTranslations) {
  const SpaceGroup_Type p1 = Group("P -1");
  std::vector<Vec3> orbit(4);
  std::vector<int> labels(4, 7);
  int count = 0;
  const Vec3 x{0.1f, 0.2f, 0.3f};
  // The zero ends the list of subgroup operators, so the 2 behind it is not used. With the
  // identity alone, each of the two points forms its own sub-orbit. Label entries beyond the orbit
  // are reset from 7 to 0.
  Point_Orbit_Suborbits(x, p1, std::vector<int>{1, 0, 2}, count, orbit, labels);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(labels, (std::vector<int>{1, 2, 0, 0}));
  // With the inversion in the subgroup, x and -x are linked and share label 1.
  Point_Orbit_Suborbits(x, p1, std::vector<int>{1, 2}, count, orbit, labels);
  EXPECT_EQ(labels, (std::vector<int>{1, 1, 0, 0}));

  std::vector<int> ops(4), indices(4);
  std::vector<Vec3> trans(4);
  int order = 0;
  // The inversion takes (1/2,0,0) to (-1/2,0,0), and adding (1,0,0) brings it back to the starting
  // point. That lattice step is the translation stored beside the operator, whose number counts
  // from 1.
  Site_Stabilizer(Vec3{0.5f, 0, 0}, p1, order, ops, trans);
  ASSERT_EQ(order, 2);
  EXPECT_EQ(ops[1], 2);
  EXPECT_EQ(trans[1], (Vec3{1, 0, 0}));

  // Indices name the operator that produced each new position.
  const SpaceGroup_Type c2 = Group("C 1 2 1");
  Point_Orbit(x, c2, count, orbit, indices);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(indices, (std::vector<int>{1, 2, 3, 4}));
  // The point lies on the two-fold axis. With use_lattice the centred copy counts as the same
  // point, so the orbit has one member, while Position_Multiplicity counts both. The occupancy
  // factor is then 2 of 4, or 0.5.
  Point_Orbit(Vec3{0, 0.3f, 0}, c2, count, orbit, indices, {.use_lattice = true});
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Position_Multiplicity(Vec3{0, 0.3f, 0}, c2), 2);
  EXPECT_FLOAT_EQ(Site_Occupancy_Factor(Vec3{0, 0.3f, 0}, c2), 0.5f);
}

TEST(ElementDetails, GlidesRotoinversionsAndPointSets) {
  // The bracketed vector is the glide or screw part, and the rest is the location. For x,-y+1/2,-z
  // the fixed line satisfies y = -y+1/2, hence 1/4. The sign of a glide matters: (1/2,1/2,0) is
  // named n, but (1/2,-1/2,0) is named g although the two differ by a cell translation.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x+1/2,y+1/2,-z", "n (1/2,1/2,0) x,y,0"},
      {"x+1/2,y-1/2,-z", "g (1/2,-1/2,0) x,y,0"},
      {"x+1/4,y+1/4,-z", "d (1/4,1/4,0) x,y,0"},
      {"x,y+1/2,-z", "b x,y,0"},
      {"-x,y,z+1/2", "c 0,y,z"},
      {"y,x,z", "m x,x,z"},
      {"-z,-x,-y", "-3+ x,x,x; 0,0,0"},
      {"-y,-z,-x", "-3- x,x,x; 0,0,0"},
      {"y,-x+y,-z", "-3+ 0,0,z; 0,0,0"},
      {"-y,x-y,-z", "-6- 0,0,z; 0,0,0"},
      {"z,x,y", "3+ x,x,x"},
      {"-y,x,z+1/4", "4+ (0,0,1/4) 0,0,z"},
      {"x-y,x,z+1/6", "6+ (0,0,1/6) 0,0,z"},
      {"-x,-y,-z+1/2", "-1 0,0,1/4"},
      {"-y,-x,-z", "2 x,-x,0"},
      {"x,-y+1/2,-z", "2 x,1/4,0"}};
  for (const auto& [op, symbol] : cases) EXPECT_EQ(Symmetry_Element_Symbol_Text(op), symbol) << op;
  // The shear has the determinant 1 and trace 3 of the identity and gets its symbol. The matrix
  // after it has determinant 2 and gets an empty one.
  EXPECT_EQ(Symmetry_Element_Symbol(Mat3I{{{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}}, Vec3{}), "1");
  EXPECT_EQ(Symmetry_Element_Symbol(Mat3I{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, Vec3{}), "");

  // Each coordinate joins a constant with a multiple of the parameter: 0.5 with -1 becomes -x+1/2,
  // and a zero multiple leaves the bare constant 1/4.
  EXPECT_EQ(Point_Set_Text(Vec3{0, 0.5f, 0.25f}, Vec3{1, -1, 0}, Vec3I{1, 1, 0}), "x,-x+1/2,1/4");
  // A multiple of one half is cleared by doubling the whole direction, so (1,1/2,0) is written
  // 2x,x,0.
  EXPECT_EQ(Point_Set_Text(Vec3{0, 0, 0}, Vec3{1, 0.5f, 0}, Vec3I{1, 1, 0}), "2x,x,0");

  bool valid = true;
  std::string type = "keep";
  Check_Generator_Matrix("1/2x,y,z", valid, type);
  EXPECT_FALSE(valid);
  EXPECT_EQ(Symmetry_Error_Message, "The matrix corresponding to a generator has non-integer values!");
  // The blank after the second comma is accepted. The text names both 2 and 21 because the kind of
  // axis is left open here.
  Check_Generator_Matrix("-x+1/2,-y, z-1/2", valid, type);
  EXPECT_TRUE(valid);
  EXPECT_EQ(type, "2 or 21  [undet. loc.]");
  // Resetting the text means the type from the previous call cannot be mistaken for a new result.
  type = "keep";
  Check_Generator_Matrix("-x,-y,-z", valid, type);
  EXPECT_EQ(type, "-1  [undet. loc.]");
}

TEST(ElementDetails, TableLookups) {
  // This shared flag selects the hexagonal or the cubic lookup table, so it has to be set before
  // the lookups. The same kind of call reads another table after the switch below.
  Lattice_State.Hexagonal = true;
  EXPECT_EQ(Rotation_Element_Symbol(Op("-y,x-y,z").Rotation), " 3+ ( 0, 0, z)");
  EXPECT_EQ(Rotation_Element_Label(Op("y,-x+y,-z").Rotation), "-3+ ( 0, 0, z) -> h15");
  EXPECT_EQ(Rotation_Moment_Text(Op("-y,x-y,z").Rotation), "(   -My, Mx-My, Mz)");
  // The three-fold along the cube diagonal has no row in the hexagonal table, so the lookup
  // reports an error; its return value is of no interest here.
  Rotation_Element_Symbol(Op("z,x,y").Rotation);
  EXPECT_EQ(Symmetry_Error_Message,
            " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P 6/m m m");
  Lattice_State.Hexagonal = false;
  EXPECT_EQ(Rotation_Moment_Text(Op("-x,-y,-z").Rotation), Cubic_Moment_Texts[24]);
  EXPECT_EQ(Rotation_Element_Symbol(Op("x,y,-z").Rotation), "  m ( x, y, 0)");
}

TEST(ListingDetails, TableLineOfAnOperator) {
  const std::string file = test_scratch::Path("symmetry_details_table_line.txt");
  platform::Open_Unit(73, file, {platform::File_Status::Replace});
  // The flag is global and another test may have left it set. The h4 label expected below comes
  // from the non-hexagonal table.
  Lattice_State.Hexagonal = false;
  const Symmetry_Operator_Type op = Op("-x,-y,z");
  const Vec3 t{0.1f, 0.9999f, -0.5f};
  Write_Symop_Table_Line(73, 3, op.Rotation, t, -1.0f, true);
  EXPECT_FALSE(Symmetry_Error);
  // The unit is closed before the file is read back, so that everything written has reached the
  // file.
  platform::Close_Unit(73);
  const std::vector<std::string> lines = Read_Back(file);
  ASSERT_EQ(lines.size(), 2u);
  // The operator text is taken from Symop_To_Text, so this check fixes the layout around it and
  // leaves the number format of that field to the function itself.
  EXPECT_EQ(lines[0], "   3 ::   2 ( 0, 0, z) ::  h4 :: " + Symop_To_Text(op.Rotation, t) + " :: {-x,-y, z| 1  -1/2}");
  EXPECT_EQ(lines[1], "      ( 3): (-Mx,-My, Mz) MPhas:      -1.0000");
}

TEST(ListingDetails, SortedSpecialPositions) {
  Wyckoff_Block_Type block;
  // The orbits are entered with 3, 1 and 2 positions, in neither rising nor falling order, so a
  // listing that skipped the sort would fail.
  block.Orbit_Count = 3;
  const std::vector<std::vector<std::string>> positions = {{"x,0,0", "-x,0,0", "0,x,0"}, {"0,0,0"}, {"1/2,0,0", "0,1/2,0"}};
  for (int k = 0; k < 3; ++k) {
    block.Orbits[k].Position_Count = int(positions[k].size());
    // Twice the position count gives multiplicities 6, 2 and 4, which makes the multiplicity
    // column distinct from the number of coordinates printed.
    block.Orbits[k].Multiplicity = 2 * int(positions[k].size());
    for (std::size_t p = 0; p < positions[k].size(); ++p) block.Orbits[k].Positions[p] = positions[k][p];
  }
  const std::string file = test_scratch::Path("symmetry_details_wyckoff.txt");
  platform::Open_Unit(74, file, {platform::File_Status::Replace});
  // The trailing blanks of the symbol are dropped in the heading, as the expected text ends right
  // after the last 2.
  Write_Wyckoff_Special_Positions(block, "P 4 2 2  ", 74, true);
  platform::Close_Unit(74);
  // Sorted by the number of positions: the letters run from the smallest orbit, the listing
  // starts with the largest.
  const std::string head = "    ";
  // A row holds four coordinate columns of 20 characters. Unused columns are still written as
  // blanks, so the last text of a row is padded to cover them.
  const std::vector<std::string> expected = {
      "",
      " => Special Wyckoff Positions for P 4 2 2",
      " ",
      "    Multp     Site        Representative Coordinates (centring translations excluded)",
      head + "  6       c              " + Pad("x,0,0", 20) + Pad("-x,0,0", 20) + Pad("0,x,0", 40),
      " ",
      head + "  4       b              " + Pad("1/2,0,0", 20) + Pad("0,1/2,0", 20) + std::string(40, ' '),
      " ",
      head + "  2       a              " + Pad("0,0,0", 20) + std::string(60, ' '),
      " "};
  EXPECT_EQ(Read_Back(file), expected);
}

TEST(ListingDetails, FullListingOfAMonoclinicGroup) {
  const std::string b29(29, ' ');
  // The operator text is filled up to 49 characters so that the symbols line up whatever its
  // length.
  auto symm = [](int k, const std::string& op, const std::string& symbol) {
    char head[32];
    std::snprintf(head, sizeof head, " => SYMM(%3d): ", k);
    return Pad(head + op, 49) + "Symbol: " + symbol;
  };
  auto site = [](const char* mult, char letter, const std::string& p1, const std::string& p2) {
    return std::string("    ") + mult + "       " + letter + std::string(14, ' ') + Pad(p1, 20) + Pad(p2, 20) +
           std::string(40, ' ');
  };
  // Operators 3 and 4 are the first two multiplied by the inversion: -x,y+1/2,-z+1/2 becomes
  // x,-y+1/2,z+1/2 once reduced into the cell. This is how a reduced number of 2 gives a
  // multiplicity of 4, and the asymmetric unit is likewise a quarter of the cell, with y up to
  // 0.25.
  const std::vector<std::string> expected = {
      "",
      "",
      "        Information on Space Group: ",
      "        --------------------------- ",
      "",
      " =>   Number of Space group:  14",
      " =>  Hermann-Mauguin Symbol: P 21/c",
      " =>             Hall Symbol: -P 2ybc",
      " =>    Table Setting Choice: b1",
      " =>            Setting Type: IT (Generated from Hermann-Mauguin symbol)",
      " =>          Crystal System: Monoclinic",
      " =>              Laue Class: 2/m",
      " =>             Point Group: 2/m",
      " =>         Bravais Lattice: P",
      " =>          Lattice Symbol: mP",
      " =>  Reduced Number of S.O.:   2",
      " =>    General multiplicity:   4",
      " =>          Centrosymmetry: Centric (-1 at origin)",
      " =>  Generators (exc. -1&L):   1",
      " =>         Asymmetric unit:  0.000 <= x <=  1.000",
      b29 + " 0.000 <= y <=  0.250",
      b29 + " 0.000 <= z <=  1.000",
      " => Centring vectors:  0",
      std::string(100, ' '),
      "",
      " => List of all Symmetry Operators and Symmetry Symbols",
      "",
      symm(1, "x,y,z", "1"),
      symm(2, "-x,y+1/2,-z+1/2", "2 (0,1/2,0) 0,y,1/4"),
      symm(3, "-x,-y,-z", "-1 0,0,0"),
      symm(4, "x,-y+1/2,z+1/2", "c x,1/4,z"),
      "",
      " => Special Wyckoff Positions for P 21/c",
      " ",
      "    Multp     Site        Representative Coordinates (centring translations excluded)",
      site("  2", 'd', "1/2,0,1/2", "1/2,1/2,0"),
      " ",
      site("  2", 'c', "0,0,1/2", "0,1/2,0"),
      " ",
      site("  2", 'b', "1/2,0,0", "1/2,1/2,1/2"),
      " ",
      site("  2", 'a', "0,0,0", "0,1/2,1/2"),
      " "};
  // The true flag asks for every operator with its symmetry symbol; with false, as in the next
  // test, the reduced list is written in two columns without symbols.
  EXPECT_EQ(Listing(Group("P 21/c"), true, 72, "symmetry_details_listing.txt"), expected);
}

TEST(ListingDetails, FixedListOnAnUnconventionalLattice) {
  // The three translations 0, (1/3,1/3,0) and (2/3,2/3,0) are closed under addition, and each is
  // paired with an inversion, which gives six operators.
  const std::vector<std::string> ops = {"x,y,z",         "-x,-y,-z",         "x+1/3,y+1/3,z",
                                        "-x+1/3,-y+1/3,-z", "x+2/3,y+2/3,z", "-x+2/3,-y+2/3,-z"};
  SpaceGroup_Type g;
  // FIX takes the list as it stands, without reducing it. The reduced number therefore equals the
  // multiplicity of 6, and the generator count is the 5 operators other than the identity.
  Set_SpaceGroup("Z", g, ops, 6, "FIX");
  ASSERT_FALSE(Symmetry_Error) << Symmetry_Error_Message;
  const std::string b29(29, ' ');
  // The count of 3 centring vectors includes the null vector, so two Latt entries follow. Entries
  // are set in pairs, with the left one padded to 50 characters.
  const std::vector<std::string> expected = {
      "",
      "",
      "        Information on Space Group: ",
      "        --------------------------- ",
      "",
      " =>   Number of Space group:   0",
      " =>  Hermann-Mauguin Symbol: unknown",
      " =>             Hall Symbol: unknown",
      " =>    Table Setting Choice: Fixed",
      " =>            Setting Type: Non-Conventional (user-given operators)",
      " =>          Crystal System: ",
      " =>              Laue Class: ",
      " =>             Point Group: ",
      " =>         Bravais Lattice: Z",
      " =>          Lattice Symbol: aZ",
      " =>  Reduced Number of S.O.:   6",
      " =>    General multiplicity:   6",
      " =>          Centrosymmetry: Centric (-1 not at origin)",
      " =>  Generators (exc. -1&L):   5",
      " =>         Asymmetric unit:  0.000 <= x <=  1.000",
      b29 + " 0.000 <= y <=  1.000",
      b29 + " 0.000 <= z <=  1.000",
      " =>               Centre at: (1/3,1/3,0)",
      " => Non-conventional Centring vectors:  3",
      Pad(" => Latt( 1): (1/3,1/3,0)", 50) + Pad(" => Latt( 2): (2/3,2/3,0)", 50),
      std::string(100, ' '),
      "",
      " => List of S.O. without inversion and lattice centring translations",
      Pad(" => SYMM(  1): x,y,z", 50) + " => SYMM(  2): -x,-y,-z",
      Pad(" => SYMM(  3): x+1/3,y+1/3,z", 50) + " => SYMM(  4): -x+1/3,-y+1/3,-z",
      Pad(" => SYMM(  5): x+2/3,y+2/3,z", 50) + " => SYMM(  6): -x+2/3,-y+2/3,-z",
      ""};
  EXPECT_EQ(Listing(g, false, 72, "symmetry_details_listing.txt"), expected);
}

}  // namespace symmetry_group_details_test

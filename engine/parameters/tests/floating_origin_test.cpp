// The free origin of the polar groups.
#include "engine/parameters/Symmetry_Constraints.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace floating_origin_test {

namespace {

using Directions = std::vector<std::array<int, 3>>;
constexpr std::array<int, 3> X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};

// The ten polar point groups (1, 2, m, mm2, 4, 4mm, 3, 3m, 6, 6mm) leave the origin free along
// their polar axis (every direction for 1, the mirror plane for m); the other 22 fix it.
TEST(FloatingOrigin, PolarPointGroupsLeaveTheirAxisFree) {
  struct Case {
    const char* symbol;
    Directions free;
  };
  const Case cases[] = {
      {"P 1", {X, Y, Z}},       {"C 1", {X, Y, Z}},       {"P 1 2 1", {Y}},         {"P 1 21 1", {Y}},
      {"C 1 2 1", {Y}},         {"P 1 1 2", {Z}},         {"P 1 m 1", {X, Z}},      {"C 1 c 1", {X, Z}},
      {"P m c 21", {Z}},        {"F d d 2", {Z}},         {"P 2 m m", {X}},         {"P 4", {Z}},
      {"I 41", {Z}},            {"P 4 m m", {Z}},         {"I 41 m d", {Z}},        {"P 3", {Z}},
      {"P 31", {Z}},            {"R 3", {Z}},             {"R 3 :R", {{1, 1, 1}}},  {"P 3 m 1", {Z}},
      {"P 3 1 m", {Z}},         {"R 3 c", {Z}},           {"P 6", {Z}},             {"P 63", {Z}},
      {"P 6 m m", {Z}},         {"P 63 m c", {Z}},
      // Not polar: centric, or acentric with no direction every operator keeps.
      {"P -1", {}},             {"P 1 21/c 1", {}},       {"P n m a", {}},          {"P 21 21 21", {}},
      {"P 2 2 2", {}},          {"P -4", {}},             {"P 4 2 2", {}},          {"P -4 2 m", {}},
      {"P 3 2 1", {}},          {"P -6", {}},             {"P 6 2 2", {}},          {"P 2 3", {}},
      {"P 4 3 2", {}},          {"F -4 3 m", {}},         {"I 21 3", {}},           {"F m -3 m", {}},
  };
  for (const Case& c : cases) {
    QZTV_Symmetry::SpaceGroup_Type group;
    QZTV_Symmetry::Set_SpaceGroup(c.symbol, group);
    ASSERT_GT(group.Multiplicity, 0) << c.symbol;
    EXPECT_EQ(Refinement_Codes::Floating_Origin_Directions(group), c.free) << c.symbol;
  }
}

}  // namespace

}  // namespace floating_origin_test

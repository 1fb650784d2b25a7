// The tables of the profile functions (Npr) and of the phase kinds (Jbt), walked row by row:
// every code has one row and a name, and every property answers for exactly the codes that the
// places reading it tested in place before (so that a code outside the tables, or a code of the
// other sign, is answered as it was).
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace kinds_test {

namespace {

using namespace Engine_State;

TEST(ProfileKinds, EveryCodeFrom0To13HasOneRowAndAName) {
  int expected = 0;
  for (const Profile_Shape& s : Profile_Shapes()) {
    EXPECT_EQ(s.code, expected++);
    EXPECT_FALSE(s.name.empty()) << s.code;
    EXPECT_EQ(&Profile_Kind(s.code), &s);
  }
  EXPECT_EQ(expected, Last_Profile_Code + 1);
  for (const int unknown : {-1, Last_Profile_Code + 1, 99})
    EXPECT_TRUE(Profile_Kind(unknown).name.empty()) << unknown;
}

TEST(ProfileKinds, PropertiesHoldForTheCodesTestedBefore) {
  for (int npr = -30; npr <= 30; ++npr) {
    SCOPED_TRACE(npr);
    const Profile_Shape& s = Profile_Kind(npr);
    EXPECT_EQ(s.two_regimes, npr == 10);
    EXPECT_EQ(s.thompson_cox_hastings, npr == 7);
    EXPECT_EQ(s.sl_dl_with_asymmetry, npr == 7);
    EXPECT_EQ(s.split, npr == 11);
    EXPECT_EQ(s.ikeda_carpenter, npr == 13);
    EXPECT_EQ(s.axial_divergence, npr == 12 || npr == 7);
    EXPECT_EQ(s.on_time_of_flight_pattern, npr == 7 || npr == 9 || npr == 10 || npr == 13);
    EXPECT_EQ(s.time_of_flight, npr == 9 || npr == 10 || npr == 13);
    EXPECT_EQ(s.no_shape_parameters, npr >= 0 && npr < 4);
    EXPECT_EQ(s.separate_widths, npr >= 7 && npr <= Last_Profile_Code);
    // The line of slots 41 and 42 (read before for Npr 4 and above 7), S_L and D_L for 12.
    EXPECT_EQ(s.pair_line, npr == 12                                          ? Pair_Line::Asymmetry
                           : npr == 4 || (npr > 7 && npr <= Last_Profile_Code) ? Pair_Line::Shape
                                                                              : Pair_Line::None);
    // A shape of time of flight is one that a time-of-flight pattern takes.
    EXPECT_TRUE(!s.time_of_flight || s.on_time_of_flight_pattern);
  }
}

TEST(PhaseKinds, EveryKindHasOneRowAndAName) {
  std::set<int> codes;
  for (const Phase_Kind_Row& k : Phase_Kinds()) {
    SCOPED_TRACE(k.code);
    EXPECT_TRUE(codes.insert(k.code).second);
    EXPECT_FALSE(k.name.empty());
    EXPECT_EQ(&Phase_Kind(k.code), &k);
    // Profile matching has no structure factor; every other kind has one.
    EXPECT_NE(k.has_structure_factor(), k.profile_matching());
  }
  EXPECT_EQ(codes, (std::set<int>{0, 1, -1, 2, -2, 3, -3, 4, 5, -5, 6, -6, 10, -10, 15, -15}));
  // -4 and any code without a row: no structure factor, nothing else.
  for (const int none : {-4, 7, 20, -99}) {
    EXPECT_TRUE(Phase_Kind(none).name.empty()) << none;
    EXPECT_FALSE(Phase_Kind(none).has_structure_factor()) << none;
  }
}

TEST(PhaseKinds, PropertiesHoldForTheCodesTestedBefore) {
  for (int jbt = -30; jbt <= 30; ++jbt) {
    SCOPED_TRACE(jbt);
    const Phase_Kind_Row& k = Phase_Kind(jbt);
    const int a = std::abs(jbt);
    EXPECT_EQ(k.profile_matching_fixed_scale, a == 2);
    EXPECT_EQ(k.profile_matching_variable_scale, a == 3);
    EXPECT_EQ(k.profile_matching(), a == 2 || a == 3);
    EXPECT_EQ(k.conical_spiral, a == 5);
    EXPECT_EQ(k.crystal_and_magnetic, a == 10);
    EXPECT_EQ(k.modulated, a == 15);
    EXPECT_EQ(k.magnetic_modes, jbt == -6);
    EXPECT_EQ(k.symmetry_modes, a == 6);
    EXPECT_EQ(k.rigid_body, jbt == 4);
    EXPECT_EQ(k.spherical_moments, jbt == -1 || jbt == -10 || jbt == -15);
  }
}

}  // namespace

}  // namespace kinds_test

// The multipliers a codeword cannot carry, and a multiplier the repairs halved to nothing
// written held.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/tests/test_support.h"
#include "engine/services/Run_IO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanished_multiplier_test {

namespace {

using namespace Engine_State;

// A codeword is written with two decimals or five significant figures, whichever shows more:
// 190.004 reads back as 190.00, 50.0004 as 50.000.
TEST(VanishedMultipliers, MultipliersTheCodewordCannotCarry) {
  struct Case {
    int n;
    float m;
    bool vanishes;
  };
  const Case cases[] = {{19, 0.004f, true},  {19, 0.006f, false}, {19, -0.004f, true}, {5, 0.0004f, true},
                        {5, 0.0006f, false}, {5, 0.004f, false},  {1, 1.0f, false},    {0, 0.0f, false},
                        {150, 0.004f, true}, {150, 0.01f, false}, {19, 0.0f, true}};
  for (const Case& c : cases)
    EXPECT_EQ(Refinement_Codes::Multiplier_Vanishes(c.n, c.m), c.vanishes) << c.n << " " << c.m;
}

// Four refined coordinates; the repairs halve the multiplier of parameter 2 twelve times (to
// 1/4096, which 20.000 cannot carry) and of parameter 3 three times; parameter 4 was given as
// 40.0001 and is written back as read.  Only parameter 2 is held, the numbers above it move down.
TEST(VanishedMultipliers, HalvedMultiplierIsHeldBeforeTheRewrite) {
  param_test::Fresh_Job(1, 1);
  Phase(1).Nat = 1;
  param_test::Atom_Code(1, 1) = 11.0f;
  param_test::Atom_Code(1, 2) = 21.0f;
  param_test::Atom_Code(1, 3) = 31.0f;
  param_test::Atom_Code(1, 4) = 40.0001f;
  Job.N_Refined_Par = 4;
  Refinement_Codes::Decode_Codewords();
  std::vector<std::string> screen;
  static std::vector<std::string>* lines = nullptr;
  lines = &screen;
  Run_IO::Screen_Line_Form = [](std::string_view t) { lines->push_back(std::string(t)); };
  for (int k = 0; k < 12; ++k) Refinement_Codes::Halve_Multiplier(Atom(1).Slots.Mult[1]);
  for (int k = 0; k < 3; ++k) Refinement_Codes::Halve_Multiplier(Atom(1).Slots.Mult[2]);
  Refinement_Codes::Hold_Vanished_Multipliers();
  Run_IO::Screen_Line_Form = nullptr;
  Refinement_Codes::Encode_Codewords();
  EXPECT_EQ(param_test::Atom_Code(1, 1), 11.0f);
  EXPECT_EQ(param_test::Atom_Code(1, 2), 0.0f);
  EXPECT_EQ(param_test::Atom_Code(1, 3), 20.125f);
  EXPECT_NEAR(param_test::Atom_Code(1, 4), 30.0001f, 1e-5f);
  EXPECT_EQ(Job.N_Refined_Par, 3);
  ASSERT_EQ(screen.size(), 1u);
  EXPECT_NE(screen[0].find(" is written held (code 0): its multiplier, halved by the repairs of the run"),
            std::string::npos)
      << screen[0];
}

}  // namespace

}  // namespace vanished_multiplier_test

#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace codeword_test {

using namespace Refinement_Codes;
using namespace Engine_State;
using namespace param_test;
using Run_Dimensions::VALX;

TEST(Codewords, SplitExamples) {
  struct Case {
    float c;
    int n;
    float m;
  };
  for (const Case& k : {Case{21.0f, 2, 1.0f}, Case{-11.0f, 1, -1.0f}, Case{0.5f, 0, 0.5f}, Case{10.0f, 1, 0.0f},
                        Case{0.0f, 0, 0.0f}, Case{21.5f, 2, 1.5f}, Case{-0.0f, 0, 0.0f}, Case{5001.0f, 500, 1.0f}}) {
    int n = -1;
    float m = -99.0f;
    ASSERT_TRUE(Split_Codeword(k.c, n, m)) << k.c;
    EXPECT_EQ(n, k.n) << k.c;
    EXPECT_EQ(m, k.m) << k.c;
    EXPECT_FALSE(std::signbit(m) && k.m == 0.0f) << "zero multipliers count as positive: " << k.c;
  }
  int n = 0;
  float m = 0.0f;
  EXPECT_FALSE(Split_Codeword(std::numeric_limits<float>::quiet_NaN(), n, m));
  EXPECT_FALSE(Split_Codeword(1.0e20f, n, m));
  EXPECT_EQ(Codeword_Number(-1.0e20f), 0);
}

// Decoding then encoding gives every codeword of the grid back to the bit.
TEST(Codewords, DecodeEncodeRoundTripOverAGrid) {
  int checked = 0;
  for (int n = 0; n <= 2000; n += (n < 40 ? 1 : 37)) {
    for (float m : {0.0f, 0.001f, 0.0005f, 0.25f, 0.5f, 0.7f, 1.0f, 1.5f, 2.0f, 3.3f, 9.5f, 9.99f}) {
      for (float sign : {1.0f, -1.0f}) {
        const float c = Join_Codeword(float(n), sign * m);
        // A multiplier below the codeword's precision is no part of it.
        if (float(10 * n) + m == float(10 * n) && m != 0.0f) continue;
        int n2 = -1;
        float m2 = 0.0f;
        ASSERT_TRUE(Split_Codeword(c, n2, m2));
        EXPECT_EQ(n2, n) << c;
        EXPECT_EQ(Join_Codeword(float(n2), m2), c) << c;
        ++checked;
      }
    }
  }
  for (int k = -20000; k <= 20000; ++k) {
    const float c = float(k) * 0.05f;
    int n = 0;
    float m = 0.0f;
    ASSERT_TRUE(Split_Codeword(c, n, m));
    // A negative whole multiple of 10 has multiplier -0, which counts as positive.
    const bool negative_zero_multiplier = c < 0.0f && m == 0.0f;
    EXPECT_EQ(Join_Codeword(float(n), m), negative_zero_multiplier ? -c : c) << c;
  }
  EXPECT_GT(checked, 1000);
}

// Initial values: the first value above 1e-6 of a slot with a positive multiplier.
TEST(Codewords, InitialValuesInWalkOrder) {
  struct Case {
    float v1, v2, expected;
  };
  for (const Case& k : {Case{0.0f, 5.0f, 5.0f}, Case{4.0f, 5.0f, 4.0f}}) {
    Fresh_Job(1, 1);
    Phase(1).Nat = 2;
    Atom_Code(1, 1) = 31.0f;
    Atom_Val(1, 1) = k.v1;
    Atom_Code(2, 1) = 32.0f;
    Atom_Val(2, 1) = k.v2;
    Decode_Codewords();
    EXPECT_EQ(VALX(3), k.expected);
    EXPECT_EQ(Atom_Num(2, 1), 3);
    EXPECT_EQ(Atom_Code(2, 1), 2.0f);
    EXPECT_TRUE(Codes_Decoded);
    EXPECT_EQ(Maximum_Lcode, 3);
  }
  // Multiplier 0 (10.0) and negative multipliers (-11.0) never give the initial value.
  Fresh_Job(1, 1);
  Phase(1).Nat = 1;
  Atom_Code(1, 1) = 10.0f;
  Atom_Val(1, 1) = 0.3f;
  Atom_Code(1, 2) = -11.0f;
  Atom_Val(1, 2) = 0.4f;
  Decode_Codewords();
  EXPECT_EQ(VALX(1), 0.0f);
  EXPECT_EQ(Atom_Num(1, 1), 1);
  EXPECT_EQ(Atom_Code(1, 2), -1.0f);
}

TEST(Codewords, ExcludedPatternRenumbers) {
  Fresh_Job(2, 1);
  Pattern(2).Pattern_Flag = 0;
  Job.N_Refined_Par = 3;
  Phase_Code(1, 2, 1) = 11.0f;  // parameter 1: only in pattern 2
  Global_Code(2, 1) = 11.0f;
  Phase_Code(1, 1, 6) = 21.0f;
  Phase_Val(1, 1, 6) = 5.43f;
  Global_Code(1, 1) = 31.0f;
  Global_Val(1, 1) = -0.02f;
  Decode_Codewords();
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 0);
  EXPECT_TRUE(Job.Aut);
  EXPECT_EQ(Phase_Num(1, 2, 1), 0);
  EXPECT_EQ(Phase_Code(1, 2, 1), 0.0f);
  EXPECT_EQ(Global_Num(2, 1), 0);
  EXPECT_EQ(Phase_Num(1, 1, 6), 2);
  EXPECT_EQ(Global_Num(1, 1), 1);
  EXPECT_EQ(VALX(1), -0.02f);
  EXPECT_EQ(Job.N_Refined_Par, 2);
  EXPECT_EQ(Maximum_Lcode, 3);
  // A job that refines nothing stays so, although the excluded pattern switched the
  // numbering on.
  Fresh_Job(2, 1);
  Pattern(2).Pattern_Flag = 0;
  Decode_Codewords();
  EXPECT_FALSE(Job.Aut);
  EXPECT_EQ(Job.N_Refined_Par, 0);
}

TEST(Codewords, AutomaticNumberingFillsGapsThenGoesOn) {
  Fresh_Job(1, 1);
  Job.Aut = true;
  Phase(1).Nat = 1;
  Atom_Code(1, 1) = 11.0f;
  Atom_Code(1, 2) = 21.0f;
  Atom_Code(1, 3) = 51.0f;
  Atom_Code(1, 4) = 1.0f;
  Atom_Val(1, 4) = 0.8f;
  Atom_Code(1, 5) = 0.5f;
  Atom_Val(1, 5) = 0.9f;
  Decode_Codewords();
  EXPECT_EQ(Atom_Num(1, 4), 3);
  EXPECT_EQ(Atom_Num(1, 5), 4);
  EXPECT_EQ(Atom_Code(1, 4), 1.0f);
  EXPECT_EQ(Atom_Code(1, 5), 0.5f);
  EXPECT_EQ(VALX(3), 0.8f);
  EXPECT_EQ(VALX(4), 0.9f);
  EXPECT_EQ(Job.N_Refined_Par, 5);

  // Multipliers of unnumbered slots: 2.0 gives 1.0, -1.5 gives -0.5, 0.0005 stays fixed;
  // beyond the gaps the numbers go on above the top.
  Fresh_Job(1, 1);
  Job.Aut = true;
  Phase(1).Nat = 1;
  Atom_Code(1, 1) = 11.0f;
  Atom_Code(1, 2) = 2.0f;
  Atom_Code(1, 3) = -1.5f;
  Atom_Code(1, 4) = 0.0005f;
  Decode_Codewords();
  EXPECT_EQ(Atom_Num(1, 2), 2);
  EXPECT_EQ(Atom_Code(1, 2), 1.0f);
  EXPECT_EQ(Atom_Num(1, 3), 3);
  EXPECT_EQ(Atom_Code(1, 3), -0.5f);
  EXPECT_EQ(Atom_Num(1, 4), 0);
  EXPECT_EQ(Job.N_Refined_Par, 3);

  // Gaps left after the new numbers are closed from the top; the last positive slot in
  // walk order gives the value.
  Fresh_Job(1, 1);
  Job.Aut = true;
  Phase(1).Nat = 2;
  Global_Code(1, 1) = 11.0f;
  Atom_Code(1, 1) = 61.0f;
  Atom_Val(1, 1) = 0.1f;
  Atom_Code(2, 1) = 61.0f;
  Atom_Val(2, 1) = 0.2f;
  Atom_Code(2, 2) = -41.0f;
  Atom_Val(2, 2) = 0.3f;
  Decode_Codewords();
  EXPECT_EQ(Job.N_Refined_Par, 3);
  EXPECT_EQ(Atom_Num(1, 1), 2);
  EXPECT_EQ(Atom_Num(2, 1), 2);
  EXPECT_EQ(VALX(2), 0.2f);
  EXPECT_EQ(Atom_Num(2, 2), 3);
  EXPECT_EQ(Maximum_Lcode, 6);
}

TEST(Codewords, NumberBeyondMaxParamIsReported) {
  Fresh_Job(1, 1);
  Phase(1).Nat = 1;
  Atom_Code(1, 1) = 5001.0f;  // number 500 = MaxPARAM: accepted
  Decode_Codewords();
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 0);
  EXPECT_EQ(Atom_Num(1, 1), 500);

  Fresh_Job(1, 1);
  Phase(1).Nat = 1;
  Atom_Code(1, 1) = 21.0f;
  Atom_Code(1, 2) = 5011.0f;
  Atom_Code(1, 3) = 31.0f;
  Global_Code(1, 1) = 41.0f;
  Decode_Codewords();
  const auto& report = QZTV_Strings::FindFMT_Report;
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 100);
  EXPECT_EQ(report.count, 3);
  EXPECT_EQ(report.lines[0].find("                        Error in a code: "), 1u) << report.lines[0];
  EXPECT_NE(report.lines[0].find("5011."), std::string::npos) << report.lines[0];
  EXPECT_EQ(report.lines[1].find("    The maximum number of parameters is: "), 1u) << report.lines[1];
  EXPECT_NE(report.lines[1].find("500"), std::string::npos) << report.lines[1];
  // The slot is named (the second atom slot, y); the codeword came from no control-file line.
  EXPECT_EQ(report.lines[2], " => Parameter: Y__ph1");
  // The slot keeps its codeword; the atom's later slots are left, the walk goes on.
  EXPECT_EQ(Atom_Code(1, 2), 5011.0f);
  EXPECT_EQ(Atom_Num(1, 1), 2);
  EXPECT_EQ(Atom_Code(1, 3), 31.0f);
  EXPECT_EQ(Global_Num(1, 1), 4);
  EXPECT_TRUE(Codes_Decoded);
  EXPECT_EQ(Maximum_Lcode, 0);

  // A codeword that is not a number, or too large for any number, is reported alike.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), 3.0e10f}) {
    Fresh_Job(1, 1);
    Global_Code(1, 5) = bad;
    Decode_Codewords();
    EXPECT_EQ(QZTV_Strings::FindFMT_Status, 100);
    EXPECT_EQ(Global_Num(1, 5), 0);
  }
}

TEST(Codewords, AutomaticNumberingStopsAtMaxParam) {
  Fresh_Job(1, 1, 3);
  Job.Aut = true;
  Phase(1).Nat = 1;
  for (int s = 1; s <= 5; ++s) {
    Atom_Code(1, s) = 1.0f;
    Atom_Val(1, s) = float(s);
  }
  Decode_Codewords();
  EXPECT_EQ(QZTV_Strings::FindFMT_Status, 100);
  EXPECT_EQ(QZTV_Strings::FindFMT_Report.count, 2);
  EXPECT_NE(QZTV_Strings::FindFMT_Report.lines[0].find("41."), std::string::npos);
  EXPECT_EQ(Atom_Num(1, 3), 3);
  EXPECT_EQ(Atom_Num(1, 4), 0);
  EXPECT_EQ(VALX.ubound(), 3);
  EXPECT_EQ(VALX(3), 3.0f);
}

TEST(Codewords, ExcludedPhaseAndDomainSets) {
  Fresh_Job(2, 2);
  Pattern(2).Pattern_Flag = 0;
  Phase_Pattern(2, 1).Phase_Contrib = 0;  // phase 2 only in the excluded pattern
  Phase(1).Nat = 1;
  Phase(2).Nat = 1;
  Job.N_Refined_Par = 5;
  Phase(2).Nvk = 1;
  Phase(2).Kvec_Mult[0][2] = 21.0f;
  Atom_Code(2, 1) = 31.0f;
  Phase_Code(2, 1, 1) = 41.0f;
  Phase(2).Domain_Set_Index = 2;
  Magnetic_Domain_Set& set = Magnetic_Domain_Sets(2);
  set.N_Dom = 2;
  set.Pop_Mult = {{{51.0f, 61.0f}, {71.0f, 81.0f}}};
  Decode_Codewords();
  EXPECT_TRUE(Phase(2).Phase_Excluded);
  EXPECT_FALSE(Phase(1).Phase_Excluded);
  EXPECT_EQ(Phase(2).Kvec_Lcode[0][2], 0);
  EXPECT_EQ(Atom_Num(2, 1), 0);
  // Without chirality: every partner population and the last domain's population are fixed.
  EXPECT_EQ(set.Pop_Mult[0][0], 1.0f);
  EXPECT_EQ(set.Pop_Mult[0][1], 0.0f);
  EXPECT_EQ(set.Pop_Mult[1][0], 0.0f);
  EXPECT_GT(set.Pop_Lcode[0][0], 0.0f);
  EXPECT_EQ(set.Pop_Lcode[0][1], 0.0f);
  EXPECT_EQ(Phase_Num(2, 1, 1), 2);  // kept: pattern 1 is refined
  EXPECT_EQ(Job.N_Refined_Par, 2);

  Fresh_Job(1, 1);
  Phase(1).Domain_Set_Index = 1;
  Magnetic_Domain_Set& chiral = Magnetic_Domain_Sets(1);
  chiral.N_Dom = 2;
  chiral.Chirality = true;
  chiral.Pop_Mult = {{{11.0f, 21.0f}, {31.0f, 41.0f}}};
  Decode_Codewords();
  EXPECT_EQ(chiral.Pop_Lcode[0][1], 2.0f);
  EXPECT_EQ(chiral.Pop_Lcode[1][0], 3.0f);
  EXPECT_EQ(chiral.Pop_Mult[1][1], 0.0f);
  EXPECT_EQ(chiral.Pop_Lcode[1][1], 0.0f);
}

TEST(Codewords, PerpendicularMoments) {
  Fresh_Job(1, 1);
  Phase(1).Nat = 2;
  Phase(1).Jbt = -1;
  Phase(1).Hel = 1;
  Phase_Val(1, 1, 9) = 90.0f;
  Phase_Val(1, 1, 10) = 90.0f;
  Phase_Val(1, 1, 11) = 90.0f;
  Atom_Code(1, 7) = 21.0f;  // real phi refined
  Atom_Val(1, 7) = 40.0f;
  Atom_Val(1, 8) = 30.0f;   // theta_R
  Atom_Val(1, 11) = 150.0f;  // theta_I
  Atom_Code(1, 10) = 31.0f;
  // Both angles 30: no angle is perpendicular, the nearest is taken.
  Atom_Code(2, 7) = 41.0f;
  Atom_Val(2, 7) = 10.0f;
  Atom_Val(2, 8) = 30.0f;
  Atom_Val(2, 11) = 30.0f;
  Decode_Codewords();
  EXPECT_EQ(Atom_Val(1, 11), 120.0f);
  EXPECT_EQ(Atom_Val(1, 10), 40.0f);
  EXPECT_EQ(Atom_Num(1, 10), 0);
  EXPECT_EQ(Atom_Code(1, 10), 0.0f);
  EXPECT_FLOAT_EQ(Atom_Val(2, 10), 190.0f);

  // Jbt 1: Iz from the other components; a vanishing denominator leaves it.
  Fresh_Job(1, 1);
  Phase(1).Nat = 2;
  Phase(1).Jbt = 1;
  Phase(1).Hel = 1;
  for (int s : {9, 10, 11}) Phase_Val(1, 1, s) = 90.0f;
  Atom_Code(1, 8) = 21.0f;
  Atom_Val(1, 6) = 1.0f;
  Atom_Val(1, 7) = 2.0f;
  Atom_Val(1, 8) = 2.0f;
  Atom_Val(1, 9) = 3.0f;
  Atom_Val(1, 10) = 1.0f;
  Atom_Code(1, 11) = 31.0f;
  Atom_Code(2, 8) = 41.0f;
  Atom_Val(2, 11) = 7.0f;
  Atom_Code(2, 11) = 51.0f;
  Decode_Codewords();
  EXPECT_FLOAT_EQ(Atom_Val(1, 11), -(1.0f * 3.0f + 2.0f * 1.0f) / 2.0f);
  EXPECT_EQ(Atom_Num(1, 11), 0);
  EXPECT_EQ(Atom_Val(2, 11), 7.0f);
  EXPECT_EQ(Atom_Num(2, 11), 0);
  EXPECT_EQ(Atom_Code(2, 11), 0.0f);
}

TEST(Codewords, EncodeAndUnrefinedPhases) {
  Fresh_Job(1, 1);
  Phase(1).Nat = 1;
  Atom_Code(1, 1) = 21.5f;
  Atom_Code(1, 2) = -31.25f;
  Atom_Code(1, 3) = 0.7f;
  Decode_Codewords();
  Encode_Codewords();
  EXPECT_FALSE(Codes_Decoded);
  EXPECT_EQ(Atom_Code(1, 1), 21.5f);
  EXPECT_EQ(Atom_Code(1, 2), -31.25f);
  EXPECT_EQ(Atom_Code(1, 3), 0.0f);  // unnumbered: the multiplier is lost without Aut
  Atom_Code(1, 3) = 0.7f;
  Atom_Num(1, 3) = 0;
  Job.Aut = true;
  Encode_Codewords();
  EXPECT_EQ(Atom_Code(1, 3), 0.7f);

  // Rigid-body phase: refined only through a further parameter of pattern 1.
  for (int pattern : {1, 2}) {
    Fresh_Job(2, 1);
    Phase(1).Jbt = 4;
    Phase(1).Furth = 3;
    Phase(1).Nat = 1;
    Phase_Num(1, pattern, 99) = 5;
    Flag_Unrefined_Phases();
    EXPECT_EQ(Phase(1).Unrefined_Phase, pattern == 2) << pattern;
  }
}

TEST(Codewords, HighestNumberAndDecodeOnly) {
  Fresh_Job(2, 1);
  Phase(1).Nat = 1;
  Pattern(2).Pattern_Flag = 0;
  Atom_Code(1, 64) = 71.0f;
  Global_Code(2, 300) = -121.0f;
  int highest = -1;
  Highest_Codeword_Number(highest);
  EXPECT_EQ(highest, 12);
  EXPECT_EQ(Atom_Code(1, 64), 71.0f);
  Job.N_Refined_Par = 9;
  Decode_Codewords_Only(highest);
  EXPECT_EQ(highest, 7);  // the excluded pattern's codeword is cleared first
  EXPECT_FALSE(Codes_Decoded);
  EXPECT_FALSE(Job.Aut);
  EXPECT_EQ(Job.N_Refined_Par, 9);
  EXPECT_EQ(Atom_Num(1, 64), 7);
  Phase(1).Nat = 0;
  Pattern(1).Global.Mult.fill(0.0f);
  Pattern(2).Global.Mult.fill(0.0f);
  Atom_Code(1, 64) = 0.0f;
  Highest_Codeword_Number(highest);
  EXPECT_EQ(highest, 0);
}

}  // namespace codeword_test

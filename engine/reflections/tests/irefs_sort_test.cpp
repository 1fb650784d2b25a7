// The packed reflection code over every index, wavelength and phase, and the ordering of
// reflection rows with the arrays carried along.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/tests/test_support.h"

namespace irefs_sort_test {

namespace ri = Reflection_Input;
using namespace Run_Dimensions;

TEST(Irefs, PacksAndDecodesEveryIndexWavelengthAndPhase) {
  for (int phase = 1; phase <= 16; ++phase)
    for (int w = 1; w <= 2; ++w)
      for (int h = -128; h <= 127; ++h) {
        const int k = -1 - h, l = (h * 7) % 128;
        const int code = ri::Pack_Irefs(h, k, l, w, phase);
        EXPECT_EQ(code > 0, phase <= 8);
        const auto f = ri::Decode_Irefs(code);
        ASSERT_EQ(f.h, h);
        ASSERT_EQ(f.k, k);
        ASSERT_EQ(f.l, l);
        ASSERT_EQ(f.wavelength, w);
        ASSERT_EQ(f.phase, phase);
      }
  // The three worked words.
  EXPECT_EQ(ri::Pack_Irefs(0, 0, 0, 1, 8), 8421504 + (1 << 24) + 8 * (1 << 27));
  EXPECT_EQ(ri::Pack_Irefs(0, 0, 0, 1, 9), -(8421504 + (1 << 24) + (1 << 27)));
  EXPECT_EQ(ri::Decode_Irefs(-(8421504 + (1 << 24) + (1 << 27))).phase, 9);
  EXPECT_EQ(ri::Decode_Irefs(ri::Pack_Irefs(-128, 127, 0, 2, 3)).wavelength, 2);
}

namespace {

// Rows 1..n of pattern 1 with the given positions; every carried array holds the row's old
// number (times a factor), so that a moved value tells where it came from.
void Fill_Rows(const std::vector<float>& keys) {
  for (int r = 1; r <= int(keys.size()); ++r) {
    REFS(r, 2, 1) = keys[std::size_t(r - 1)];
    for (int c : {1, 3, 4, 5, 6}) REFS(r, c, 1) = 10.0f * float(r) + float(c);
    IREFS(r, 1) = r;
    for (auto* a : {&MLT, &IHKL, &ICOD}) (*a)(r, 1) = r;
    for (auto* a : {&GAM, &HALFL, &HALFG, &CCI, &GGI, &SL_I, &DL_I, &ALFI, &BETI, &FF, &CORR, &ASFA, &BSFA, &PHASEN,
                    &FOBS, &SIGM})
      (*a)(r, 1) = float(r);
    SPEC_REF(r, 1) = r == 1;
  }
}

}  // namespace

TEST(SortReflections, StableOrderOfOnePhaseWithTheArraysCarried) {
  refl_test::New_Job(1, 2);
  Engine_State::Phase_Pattern(1, 1).NREF = 2;
  Engine_State::Phase_Pattern(2, 1).NREF = 5;
  Engine_State::Phase_Pattern(2, 1).Npr = 7;
  // Phase 2 occupies rows 3..7; the equal positions 20 keep their order (rows 4, 6).
  Fill_Rows({50.0f, 10.0f, 30.0f, 20.0f, 40.0f, 20.0f, 5.0f});
  ri::Sort_Reflections(1, MaxREFLX, 2);
  const std::vector<int> order{1, 2, 7, 4, 6, 3, 5};
  for (int r = 1; r <= 7; ++r) {
    const int from = order[std::size_t(r - 1)];
    EXPECT_EQ(IREFS(r, 1), from) << r;
    EXPECT_EQ(MLT(r, 1), from);
    EXPECT_FLOAT_EQ(REFS(r, 5, 1), 10.0f * float(from) + 5.0f);
    EXPECT_FLOAT_EQ(HALFL(r, 1), float(from));   // Npr 7 carries the widths
    EXPECT_FLOAT_EQ(PHASEN(r, 1), float(from));  // a phase read from a file follows its reflection
    EXPECT_FLOAT_EQ(FOBS(r, 1), float(r));       // not carried
    EXPECT_FLOAT_EQ(CCI(r, 1), float(r));        // Res 0: instrumental terms stay
  }
}

TEST(SortReflections, InstrumentalArraysFollowProfileCodeResolutionAndKind) {
  struct Case {
    int npr, res, uni, phase;
    bool widths, cw_inst, tof_inst;
  };
  const Case cases[] = {
      {5, 1, 0, 1, false, false, false},   // profile code below 7, single phase
      {5, 1, 0, 1000, true, true, false},  // all phases: always the widths
      {7, 1, 0, 1, true, true, false},     // constant wavelength: CCI, GGI, SL_I, DL_I
      {9, 5, 1, 1, true, false, true},     // time of flight, Res 5: CCI, GGI, ALFI, BETI
      {9, 4, 1, 1, true, false, false},    // time of flight, other Res: none of them
  };
  for (const Case& c : cases) {
    refl_test::New_Job(1, 1);
    Engine_State::Pattern(1).Res = c.res;
    Engine_State::Pattern(1).Uni = c.uni;
    Engine_State::Phase_Pattern(1, 1).Npr = c.npr;
    Engine_State::Phase_Pattern(1, 1).NREF = 3;
    Fill_Rows({3.0f, 2.0f, 1.0f});
    ri::Sort_Reflections(1, MaxREFLX, c.phase);
    SCOPED_TRACE(c.npr * 1000 + c.res * 100 + c.uni * 10);
    EXPECT_EQ(IREFS(1, 1), 3);
    EXPECT_FLOAT_EQ(FF(1, 1), 3.0f);
    EXPECT_FLOAT_EQ(HALFG(1, 1), c.widths ? 3.0f : 1.0f);
    EXPECT_EQ(SPEC_REF(3, 1), c.widths);
    EXPECT_FLOAT_EQ(SL_I(1, 1), c.cw_inst ? 3.0f : 1.0f);
    EXPECT_FLOAT_EQ(ALFI(1, 1), c.tof_inst ? 3.0f : 1.0f);
    EXPECT_FLOAT_EQ(CCI(1, 1), c.cw_inst || c.tof_inst ? 3.0f : 1.0f);
  }
}

TEST(SortReflections, AllPhasesInterleaveByPositionKeepingTies) {
  refl_test::New_Job(1, 2);
  Engine_State::Phase_Pattern(1, 1).NREF = 3;
  Engine_State::Phase_Pattern(2, 1).NREF = 2;
  // A doublet's second line (row 2) falls between the first lines of higher reflections.
  Fill_Rows({10.0f, 10.5f, 20.0f, 10.2f, 20.0f});
  ri::Sort_Reflections(1, MaxREFLX, ri::All_Phases);
  const std::vector<int> order{1, 4, 2, 3, 5};
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(IREFS(r, 1), order[std::size_t(r - 1)]);
  // Three phases, the middle one out of order and the last running backwards (ties in both): the
  // order of one stable sort over all rows, the earlier phase first at a tie.
  refl_test::New_Job(1, 3);
  Engine_State::Phase_Pattern(1, 1).NREF = 3;
  Engine_State::Phase_Pattern(2, 1).NREF = 3;
  Engine_State::Phase_Pattern(3, 1).NREF = 4;
  Fill_Rows({1.0f, 4.0f, 6.0f, 4.0f, 2.0f, 4.0f, 9.0f, 4.0f, 4.0f, 1.0f});
  ri::Sort_Reflections(1, MaxREFLX, ri::All_Phases);
  const std::vector<int> three{1, 10, 5, 2, 4, 6, 8, 9, 3, 7};
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(IREFS(r, 1), three[std::size_t(r - 1)]) << r;
  // A position that is not a number goes after every number; the others keep their order.
  refl_test::New_Job(1, 1);
  Engine_State::Phase_Pattern(1, 1).NREF = 4;
  Fill_Rows({std::nanf(""), 3.0f, std::nanf(""), -1.0f});
  ri::Sort_Reflections(1, MaxREFLX, 1);
  const std::vector<int> nan_last{4, 2, 1, 3};
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(IREFS(r, 1), nan_last[std::size_t(r - 1)]) << r;
  // One row, or none: nothing changes.
  refl_test::New_Job(1, 1);
  Engine_State::Phase_Pattern(1, 1).NREF = 1;
  Fill_Rows({5.0f, 1.0f});
  ri::Sort_Reflections(1, MaxREFLX, 1);
  EXPECT_EQ(IREFS(1, 1), 1);
  EXPECT_EQ(IREFS(2, 1), 2);
}

}  // namespace irefs_sort_test
